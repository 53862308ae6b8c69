/*
 * Specializes TableManager for the users table: it captions the five columns, turns a model row
 * into a UserAccount, and writes an account through a UsersChange. It also groups stored names
 * that the same-name rule would now treat as one. Reads go through the model, while writes go only
 * through the change and never consult the model's rows.
 */
#include "users/UserManager.h"

#include "users/CUserGroupDataBase.h"
#include "users/UserName.h"
#include "users/UsersChange.h"

#include "core/AppTranslation.h"

#include <QMap>
#include <QtDebug>

UserManager::UserManager() = default;

void UserManager::setModel(QSqlTableModel *model)
{
    // The captions are only marked here for translation; setTableModel translates them when it
    // sets the headers.
    setTableModel(model, {{"username", QT_TR_NOOP("User name")},
                          {"description", QT_TR_NOOP("Description")},
                          {"groupname", QT_TR_NOOP("Group name")},
                          {"password", QT_TR_NOOP("Password")},
                          {"actived", QT_TR_NOOP("Actived")}});
}

int UserManager::findRow(const QString &name) const
{
    return findRowBy(QStringLiteral("username"), name);
}

UserAccount UserManager::userAccount(int row) const
{
    UserAccount account;
    if (!m_model)
        return account;
    // -1 is what findRow gives for no match, so the form for a new account starts with the group
    // DESIGNER and the account active.
    if (row == -1) {
        account.groupname = QStringLiteral("DESIGNER");
        account.actived = true;
        return account;
    }
    // Any other row out of range, -2 included, gives an account with every field empty and not
    // active.
    if (row < 0 || row >= rowCount())
        return account;
    account.username = value(row, QStringLiteral("username")).toString();
    account.description = value(row, QStringLiteral("description")).toString();
    account.groupname = value(row, QStringLiteral("groupname")).toString();
    account.actived = value(row, QStringLiteral("actived")).toBool();
    return account;
}

QString UserManager::userPassword(const QString &password)
{
    // The result is the storedPassword form that writeUser takes.
    return CUserGroupDataBase::hashPassword(password);
}

void UserManager::writeUser(UsersChange &change, const UserAccount &account, const QString &storedPassword,
                            bool existing)
{
    // A new row takes storedPassword as given, even when empty. For an existing row, an empty one
    // leaves the stored password untouched and the second statement is used. actived is written as
    // 1 or 0.
    if (!existing) {
        change.exec(QStringLiteral("users"),
                    QStringLiteral("INSERT INTO users (username, description, groupname, password, actived) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {account.username, account.description, account.groupname, storedPassword,
                     account.actived ? 1 : 0});
    } else if (storedPassword.isEmpty()) {
        // The row is matched by username exactly as given, so account.username must be the stored
        // spelling, not merely the same name.
        change.exec(QStringLiteral("users"),
                    QStringLiteral("UPDATE users SET description = ?, groupname = ?, actived = ? WHERE username = ?"),
                    {account.description, account.groupname, account.actived ? 1 : 0, account.username});
    } else {
        change.exec(QStringLiteral("users"),
                    QStringLiteral("UPDATE users SET description = ?, groupname = ?, actived = ?, password = ? "
                                   "WHERE username = ?"),
                    {account.description, account.groupname, account.actived ? 1 : 0, storedPassword,
                     account.username});
    }
}

QList<QStringList> UserManager::namesToTell() const
{
    QList<QStringList> sets;
    const int rows = rowCount();
    if (!m_model || m_model->fieldIndex(QStringLiteral("username")) < 0)
        return sets;
    // byKey collects names per key, while keys keeps the order keys were first met, because
    // iterating a QMap would go in key order.
    QMap<QString, QStringList> byKey;
    QStringList keys;
    for (int row = 0; row < rows; ++row) {
        const QString stored = value(row, QStringLiteral("username")).toString();
        const QString key = UserName::key(stored);
        if (!byKey.contains(key))
            keys << key;
        byKey[key] << stored;
    }
    for (const QString &key : qAsConst(keys)) {
        const QStringList names = byKey.value(key);
        // One direction control in any name of a set is enough to report that set, even a set of
        // one.
        bool turned = false;
        for (const QString &name : names) {
            for (const uint code : name.toUcs4())
                turned = turned || UserName::isDirectionControl(code);
        }
        // For rows "ANNA", "АNNA" (Cyrillic first letter) and "BOB", this gives one set ["ANNA",
        // "АNNA"]. "BOB" is alone and holds no control, so it is left out.
        if (names.size() > 1 || turned)
            sets << names;
    }
    return sets;
}
