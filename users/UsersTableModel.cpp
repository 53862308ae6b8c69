#include "users/UsersTableModel.h"

#include "users/AccountRights.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

UsersTableModel::UsersTableModel(const QString &table, const QSqlDatabase &db)
    : QSqlTableModel(nullptr, db)
    , m_table(table)
{
}

UsersWait::Result UsersTableModel::readOnce(QString *reason)
{
    QString unused;
    if (!reason)
        reason = &unused;
    // The columns come from the schema, which another program's lock can
    // keep from being read: a table without columns is asked of the
    // database itself, which tells busy from missing.
    if (record().isEmpty()) {
        setTable(m_table);
        if (record().isEmpty()) {
            // The table's own name, never operator text.
            QSqlQuery probe(database());
            const UsersWait::Result result
                = UsersWait::exec(probe, QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(m_table), {}, reason);
            probe.finish();
            if (result != UsersWait::Done)
                return result;
            // Readable now: the columns are read again at the next attempt.
            *reason = AccountRights::reasonText(AccountRights::Busy);
            return UsersWait::Busy;
        }
    }
    if (QSqlTableModel::select()) {
        while (canFetchMore())
            fetchMore();
        if (!lastError().isValid())
            return UsersWait::Done;
    }
    *reason = lastError().text();
    const UsersWait::Result result = UsersWait::judge(lastError());
    return result == UsersWait::Busy ? UsersWait::Busy : UsersWait::Failed;
}

bool UsersTableModel::readWaiting(QWidget *window)
{
    return UsersWait::run(window, [this] { return readOnce(); }) == UsersWait::Done;
}

bool UsersTableModel::select()
{
    return readWaiting(nullptr);
}
