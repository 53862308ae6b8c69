#pragma once

#include <QSqlDatabase>
#include <QList>
#include <QSet>
#include <QString>

// Keeps user management reachable: a change of the users, groups or denied
// permissions is refused when, before it, some active account could manage
// users and, after it, none could. An account can when it is active, its
// group is a row of the groups table, and that group may open the user
// management and there edit users and edit groups: the lists its login
// yields hold none of managedObjectNames().
//
// The guard reads the tables as they are (inside a change's transaction,
// before and after its writes); a table that cannot be read allows nothing.
class ManagementGuard
{
public:
    explicit ManagementGuard(const QSqlDatabase &db);

    // Whether some account can manage users now. False, with readFailed(),
    // when the tables cannot be read; readBusy() tells whether that was
    // because another program held the database.
    bool anyManager() const;
    bool readFailed() const { return m_readFailed; }
    bool readBusy() const { return m_readBusy; }

    // The text of a refusal.
    static QString refusalText();
    // The object names of which any one, denied, keeps a group out of user
    // management: the user-account command and editing users and groups in
    // its dialog. The main window and the dialog's pages test these names.
    static QStringList managedObjectNames();
    // Whether a login's denied menu actions and dialog items keep the user
    // out of user management.
    static bool namesDenyManagement(const QStringList &menuActions, const QStringList &dialogItems);
    // The permission keys that map to those names.
    static QStringList managementKeys();
    // Whether a group denied these keys is kept out of user management.
    static bool deniesManagement(const QStringList &deniedKeys);

private:
    struct Account
    {
        QString name;
        QString group;
        bool active = false;
    };
    QList<Account> accounts() const;
    // The first column of a read; a read that fails allows nothing.
    QSet<QString> names(const QString &sql, const QStringList &values = {}) const;
    QSet<QString> groupsDenyingManagement() const;

    QSqlDatabase m_db;
    // Records a read that did not run; false when it did not.
    bool judged(int result) const;

    // A table that could not be read: the guard then allows nothing.
    mutable bool m_readFailed = false;
    mutable bool m_readBusy = false;
};
