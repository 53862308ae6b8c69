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

    // Inserts (result 0, the new top row) or updates (result its row); -2
    // without a model. Each write is one change of the database (or part of
    // the change open, see UsersChange); insertUser and updateUser tell
    // whether it was stored.
    int saveUser(const UserAccount &account);
    bool insertUser(const UserAccount &account);
    bool updateUser(int row, const UserAccount &account);
    // Asks first; true when the row was deleted. *failure: see
    // deleteNamedRow.
    bool deleteUser(int row, QString *failure = nullptr);
    // Accounts whose group is not in the list lose their group.
    void updateGroups(const QStringList &groups);

private:
    bool writeAccount(int row, const UserAccount &account, bool withPassword);
};
