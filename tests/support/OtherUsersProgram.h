#pragma once

// Another program on the users database: it makes an account of a group of
// its own, takes rights away and gives them back, turns the account off and
// on, and deletes and restores the group, while the main window runs. The
// window learns of it as it does in use, by its check of the account.

#include "users/CUserGroupDataBase.h"
#include "users/PermissionKeys.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace OtherUsersProgram {

// One statement of the other program.
inline bool run(const QString &sql, const QVariantList &values = {})
{
    bool ran = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other users program"));
        db.setDatabaseName(CUserGroupDataBase::databasePath());
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            ran = q.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other users program"));
    return ran;
}

// A fresh users database holding, beside the built-in accounts, `account`
// of `group` (which denies nothing) with `password`.
inline bool makeAccount(const QString &account, const QString &group, const QString &password)
{
    QFile::remove(CUserGroupDataBase::databasePath());
    {
        CUserGroupDataBase store;
        if (!store.isOpen())
            return false;
    }
    return run(QStringLiteral("INSERT INTO groups (groupname, description) VALUES (?, '')"), {group})
           && run(QStringLiteral("INSERT INTO users (username, groupname, password, actived) VALUES (?, ?, ?, 1)"),
                  {account, group, CUserGroupDataBase::hashPassword(password)});
}

inline bool deny(const QString &group, const QString &key)
{
    return run(QStringLiteral("INSERT INTO permissions (groupname, action, permissions) VALUES (?, ?, 1)"),
               {group, key});
}

inline bool giveBack(const QString &group, const QString &key)
{
    return run(QStringLiteral("DELETE FROM permissions WHERE groupname = ? AND action = ?"), {group, key});
}

inline bool setActive(const QString &account, bool active)
{
    return run(QStringLiteral("UPDATE users SET actived = ? WHERE username = ?"), {active ? 1 : 0, account});
}

// The group's row goes; its denied keys stay, as they do when a program
// deletes only the group.
inline bool deleteGroup(const QString &group)
{
    return run(QStringLiteral("DELETE FROM groups WHERE groupname = ?"), {group});
}

inline bool restoreGroup(const QString &group)
{
    return run(QStringLiteral("INSERT INTO groups (groupname, description) VALUES (?, '')"), {group});
}

} // namespace OtherUsersProgram
