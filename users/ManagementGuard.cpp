/*
 * Answers whether user management stays reachable, both for a login's denied names and for the
 * database as it stands. The static helpers join PermissionKeys::keyMaps() with
 * managedObjectNames(): keys become object names, and any managed name among them denies
 * management. anyManager() reads the accounts, the existing groups and the denying groups. Each of
 * those reads reports to judged(), which sets the mutable failure flags that anyManager() resets
 * first and tests after all three reads.
 */
#include "users/ManagementGuard.h"

#include "core/AppTranslation.h"
#include "users/PermissionKeys.h"
#include "users/UsersWait.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

ManagementGuard::ManagementGuard(const QSqlDatabase &db)
    : m_db(db)
{
}

QStringList ManagementGuard::managedObjectNames()
{
    // The user-account command opens the dialog; the two edit items unlock
    // its forms. Without either edit item nothing can give a right back.
    return {QStringLiteral("UserAct"), QStringLiteral("UserManagement_EditUser"),
            QStringLiteral("UserManagement_EditGroup")};
}

bool ManagementGuard::namesDenyManagement(const QStringList &menuActions, const QStringList &dialogItems)
{
    // One managed name in either list is enough: dialogItems holding only
    // "UserManagement_EditGroup" gives true.
    for (const QString &name : managedObjectNames()) {
        if (menuActions.contains(name) || dialogItems.contains(name))
            return true;
    }
    return false;
}

QStringList ManagementGuard::managementKeys()
{
    // The keys that the login turns into those names: a key that no map
    // holds (a parent such as Dialog_UserManagement) denies nothing.
    const PermissionKeys::KeyMaps &maps = PermissionKeys::keyMaps();
    const QStringList names = managedObjectNames();
    QStringList keys;
    // Both maps are searched, and the three keys found are Menu_File_UserAccount,
    // Dialog_UserManagement_EditUser and Dialog_UserManagement_EditGroup; the property and dock
    // maps hold none of the names.
    for (const QMap<QString, QString> *map : {&maps.menuActions, &maps.dialogItems}) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            if (names.contains(it.value()))
                keys << it.key();
        }
    }
    return keys;
}

bool ManagementGuard::deniesManagement(const QStringList &deniedKeys)
{
    const PermissionKeys::KeyMaps &maps = PermissionKeys::keyMaps();
    QStringList menuActions, dialogItems;
    for (const QString &key : deniedKeys) {
        // value() of a key a map lacks is an empty string, which matches no managed name, so
        // parent or unknown keys add nothing that denies.
        menuActions << maps.menuActions.value(key);
        dialogItems << maps.dialogItems.value(key);
    }
    return namesDenyManagement(menuActions, dialogItems);
}

QString ManagementGuard::refusalText()
{
    return AppTranslation::translate(
        QStringLiteral("This change would leave no active account whose group may open the user management. "
                       "It is not saved."));
}

QList<ManagementGuard::Account> ManagementGuard::accounts() const
{
    QList<Account> list;
    QSqlQuery query(m_db);
    // A failed read gives no accounts, and judged() has already recorded the failure for
    // anyManager().
    if (!judged(UsersWait::exec(query, QStringLiteral("SELECT username, groupname, actived FROM users"))))
        return list;
    while (query.next())
        list.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toInt() != 0});
    return list;
}

QSet<QString> ManagementGuard::names(const QString &sql, const QStringList &values) const
{
    QSet<QString> found;
    QSqlQuery query(m_db);
    QVariantList bound;
    for (const QString &value : values)
        bound << value;
    if (!judged(UsersWait::exec(query, sql, bound)))
        return found;
    while (query.next())
        found.insert(query.value(0).toString());
    return found;
}

QSet<QString> ManagementGuard::groupsDenyingManagement() const
{
    const QStringList keys = managementKeys();
    QStringList marks;
    // One mark per key, so the three management keys give "IN (?, ?, ?)", bound in order through
    // names().
    for (int i = 0; i < keys.size(); ++i)
        marks << QStringLiteral("?");
    return names(QStringLiteral("SELECT DISTINCT groupname FROM permissions WHERE action IN (%1)")
                     .arg(marks.join(QStringLiteral(", "))),
                 keys);
}

bool ManagementGuard::judged(int result) const
{
    if (result == UsersWait::Done)
        return true;
    m_readFailed = true;
    // Busy stays set once any read of the same check was busy, even when a later read failed for
    // another reason.
    m_readBusy = m_readBusy || result == UsersWait::Busy;
    return false;
}

bool ManagementGuard::anyManager() const
{
    // Reset here so the flags describe only this check's reads.
    m_readFailed = false;
    m_readBusy = false;
    const QList<Account> list = accounts();
    const QSet<QString> existing = names(QStringLiteral("SELECT groupname FROM groups"));
    const QSet<QString> denied = groupsDenyingManagement();
    // Tested after all three reads, so a set that could not be read never passes as an empty one
    // that would deny nothing.
    if (m_readFailed)
        return false;
    for (const Account &a : list) {
        // An account counts only with a nonempty group that is a row of groups and has no
        // management key denied.
        if (a.active && !a.group.isEmpty() && existing.contains(a.group) && !denied.contains(a.group))
            return true;
    }
    return false;
}
