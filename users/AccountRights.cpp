#include "users/AccountRights.h"

#include "core/AppTranslation.h"
#include "users/CUserGroupDataBase.h"
#include "users/PermissionKeys.h"
#include "users/UsersSchema.h"
#include "users/UsersWait.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtDebug>

bool AccountRights::allows(const QString &objectName) const
{
    return granted() && !menuActions.contains(objectName) && !propertyGroups.contains(objectName)
           && !docks.contains(objectName) && !dialogItems.contains(objectName);
}

bool AccountRights::operator==(const AccountRights &other) const
{
    return standing == other.standing && reason == other.reason && menuActions == other.menuActions
           && propertyGroups == other.propertyGroups && docks == other.docks && dialogItems == other.dialogItems;
}

QString AccountRights::reasonText(Standing standing, const QString &detail)
{
    switch (standing) {
    case Granted:
        return QString();
    case NoAccount:
        return tr_("User name does not exist.");
    case Inactive:
        return tr_("User name is unavailable.");
    case NoGroup:
        return tr_("The user has no associated groups.");
    case GroupMissing:
        return tr_("The user's group does not exist.");
    case Unreadable:
        return detail.isEmpty() ? tr_("The users database cannot be read.")
                                : QStringLiteral("%1 (%2)").arg(tr_("The users database cannot be read."), detail);
    case Busy:
        return tr_("Another program is changing the users database.");
    }
    return QString();
}

QString AccountRights::toldText(const QString &account) const
{
    return QStringLiteral("%1: %2\n%3")
        .arg(account, reason, accountGone() ? tr_("You are logged out.") : tr_("The account has no rights."));
}

AccountRights AccountRights::fromKeys(const QStringList &keys)
{
    const PermissionKeys::KeyMaps &maps = PermissionKeys::keyMaps();
    AccountRights rights;
    rights.standing = Granted;
    rights.deniedKeys = keys;
    // The first map that holds a key takes it; a key in none (a parent) is
    // skipped.
    for (const QString &key : keys) {
        if (maps.menuActions.contains(key))
            rights.menuActions << maps.menuActions.value(key);
        else if (maps.propertyGroups.contains(key))
            rights.propertyGroups << maps.propertyGroups.value(key);
        else if (maps.docks.contains(key))
            rights.docks << maps.docks.value(key);
        else if (maps.dialogItems.contains(key))
            rights.dialogItems << maps.dialogItems.value(key);
    }
    return rights;
}

AccountRights AccountRights::none(Standing standing, const QString &reason)
{
    const PermissionKeys::KeyMaps &maps = PermissionKeys::keyMaps();
    AccountRights rights;
    rights.standing = standing;
    rights.reason = reason;
    rights.menuActions = maps.menuActions.values();
    rights.propertyGroups = maps.propertyGroups.values();
    rights.docks = maps.docks.values();
    rights.dialogItems = maps.dialogItems.values();
    return rights;
}

AccountRights AccountRights::read(const QSqlDatabase &db, const Account &account, View view)
{
    // The check of the whole file and the rights are one view of it: inside
    // the caller's transaction, or a read transaction of its own.
    if (view == OwnReadTransaction) {
        QString error;
        const UsersWait::Result begun = UsersWait::exec(db, QStringLiteral("BEGIN"), &error);
        if (begun != UsersWait::Done) {
            const Standing standing = begun == UsersWait::Busy ? Busy : Unreadable;
            return none(standing, reasonText(standing, error));
        }
        const AccountRights rights = read(db, account, CallersTransaction);
        QSqlQuery end(db);
        if (!end.exec(QStringLiteral("ROLLBACK")))
            qWarning().noquote() << "The users database could not end a read:" << end.lastError().text();
        return rights;
    }
    // Judged on a file the program can read whole, as every path judges it.
    QStringList missing;
    QString why;
    switch (UsersSchema::inspect(db, &missing, &why)) {
    case UsersWait::Done:
        break;
    case UsersWait::Busy:
        return none(Busy, reasonText(Busy));
    default:
        return none(Unreadable, reasonText(Unreadable, why));
    }
    // One statement: the account, whether its group is a row of groups, and
    // the group's denied keys in table order. The account by its id once
    // that is known, whatever it is named now.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The statement refused (its prepare included), or its first row:
    // another program's lock is Busy, anything else Unreadable.
    const auto refused = [&query] {
        const QSqlError error = query.lastError();
        const Standing standing = UsersWait::isBusy(error) ? Busy : Unreadable;
        return none(standing, reasonText(standing, error.text()));
    };
    if (UsersWait::exec(query,
                        QStringLiteral("SELECT u.actived, u.groupname, "
                                       "(SELECT count(*) FROM groups g WHERE g.groupname = u.groupname), p.action, "
                                       "u.id, u.username "
                                       "FROM users u LEFT JOIN permissions p ON p.groupname = u.groupname "
                                       "WHERE %1 ORDER BY p.rowid")
                            .arg(account.id >= 0 ? QStringLiteral("u.id = ?") : QStringLiteral("u.username = ?")),
                        {account.id >= 0 ? QVariant(account.id) : QVariant(account.name)})
        != UsersWait::Done)
        return refused();
    if (!query.next())
        return query.lastError().isValid() ? refused() : none(NoAccount, reasonText(NoAccount));
    const bool active = query.value(0).toInt() != 0;
    const QString group = query.value(1).toString();
    const bool groupExists = query.value(2).toLongLong() > 0;
    const qint64 id = query.value(4).toLongLong();
    const QString storedName = query.value(5).toString();
    QStringList keys;
    do {
        if (!query.value(3).isNull())
            keys << query.value(3).toString();
    } while (query.next());
    if (query.lastError().isValid())
        return refused();
    AccountRights rights = !active          ? none(Inactive, reasonText(Inactive))
                           : group.isEmpty() ? none(NoGroup, reasonText(NoGroup))
                           : !groupExists    ? none(GroupMissing, reasonText(GroupMissing))
                                             : fromKeys(keys);
    rights.accountId = id;
    rights.accountName = storedName;
    return rights;
}

AccountRights AccountRights::readNow(const Account &account)
{
    static QAtomicInt counter;
    const QString connection = QStringLiteral("tombra-rights-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    const QString path = CUserGroupDataBase::databasePath();
    AccountRights rights;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // Never waiting inside the database: another program's lock gives
        // Busy at once. Read only, unless a journal lies beside the file: a
        // program that ended in the middle of a write leaves one, which only
        // a connection that may write rolls back (a read-only one refuses
        // to read); the rights are judged on what is stored after that.
        const bool journal = QFileInfo(path + QStringLiteral("-journal")).size() > 0;
        db.setConnectOptions(journal ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=0")
                                     : QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
        // Judged by the rule of a login: a file that no login reads (a link,
        // another account's file) gives no rights either.
        QString problem;
        const CUserGroupDataBase::FileState state = CUserGroupDataBase::databaseFileState(&problem);
        if (state == CUserGroupDataBase::FileState::Missing)
            rights = none(Unreadable, reasonText(Unreadable, tr_("The users database does not exist.")));
        else if (state == CUserGroupDataBase::FileState::Refused)
            rights = none(Unreadable, reasonText(Unreadable, problem));
        else if (!db.open())
            rights = none(Unreadable, reasonText(Unreadable, db.lastError().text()));
        else
            rights = read(db, account);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return rights;
}
