#pragma once

#include <QSqlDatabase>
#include <QList>
#include <QSet>
#include <QString>

// Keeps user management reachable: a change of the users, groups or denied
// permissions is refused when, before it, some active account could manage
// users and, after it, none could. An account can when it is active, has a
// group, and its group may open the user management and there edit users and
// edit groups: the lists its login yields hold none of managedObjectNames().
//
// The change is described as what it does to the tables; nothing is written.
class ManagementGuard
{
public:
    explicit ManagementGuard(const QSqlDatabase &db);

    // One account saved as given (added, or replacing the row of that name).
    bool allowsUserSave(const QString &name, const QString &group, bool active) const;
    bool allowsUserDelete(const QString &name) const;
    // The group's denied keys replaced by the given set.
    bool allowsGroupDenial(const QString &group, const QStringList &deniedKeys) const;
    // The group removed: its accounts are left without a group.
    bool allowsGroupDelete(const QString &group) const;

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
    QSet<QString> groupsDenyingManagement() const;
    static bool anyManager(const QList<Account> &accounts, const QSet<QString> &denied);
    bool allows(const QList<Account> &after, const QSet<QString> &deniedAfter) const;

    QSqlDatabase m_db;
    // A table that could not be read: the guard then allows nothing.
    mutable bool m_readFailed = false;
};
