#pragma once

#include "users/UserAccount.h"

#include "users/TableManager.h"

// Reads and writes the users table through its model.
class UserManager : public TableManager
{
    Q_OBJECT
public:
    UserManager();

    // Keeps the model (a null one changes nothing) and gives its columns
    // their captions.
    void setModel(QSqlTableModel *model);

    // Row of the account (names compared exactly), -1 when there is none, -2
    // without a model or a username column.
    int findRow(const QString &name) const;
    // Row -1 gives the defaults of a new account.
    UserAccount userAccount(int row) const;
    static QString userPassword(const QString &password);

    // Writes the account inside the change: a new row, or the row of that
    // name. `storedPassword` (the hashed form) is written when not empty.
    static void writeUser(UsersChange &change, const UserAccount &account, const QString &storedPassword,
                          bool existing);

    // Names an earlier version stored that the forms would not take now,
    // for the administrator: each set of accounts whose names are one name
    // (UserName::same), and each name that holds a character turning the
    // direction of the text (a set of one), in table order.
    QList<QStringList> namesToTell() const;

};
