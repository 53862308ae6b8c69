/*
 * Wraps one SQLite write transaction of the users database as a change with a single outcome. The
 * constructor issues BEGIN IMMEDIATE, waiting through UsersWait when asked, then checks the schema
 * and records whether any account could manage users. It registers itself in s_current, so a
 * change constructed while another is open joins that one and sends every outcome to that root.
 * Steps do nothing once the root's outcome has left Open, and the first refusal or failure is the
 * one kept. commit compares the management guard before and after the writes and then commits;
 * every other ending is a ROLLBACK, from commit or from the destructor.
 */
#include "users/UsersChange.h"

#include "core/AppTranslation.h"
#include "users/ManagementGuard.h"
#include "users/UsersSchema.h"
#include "users/UsersWait.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QtDebug>

namespace {
// The open outermost change: set when BEGIN succeeds, cleared by a successful commit and by
// rollBack.
UsersChange *s_current = nullptr;
// An empty function means no write is made to fail.
std::function<bool(const QString &)> s_faultInjector;
} // namespace

void UsersChange::setFaultInjector(std::function<bool(const QString &table)> injector)
{
    s_faultInjector = std::move(injector);
}

UsersChange *UsersChange::current()
{
    return s_current;
}

UsersChange::UsersChange(const QSqlDatabase &db, QWidget *window, bool wait)
    : m_db(db)
    , m_window(window)
{
    // A joined change takes no transaction of its own; m_open stays false, so its destructor rolls
    // nothing back.
    if (s_current) {
        m_outer = s_current;
        return;
    }
    if (!m_db.isOpen()) {
        m_outcome = Failed;
        m_reason = tr_("The users database is not open");
        return;
    }
    // The write lock is taken now, not at the first write, so that what the
    // change reads first is still so when it writes.
    QString error;
    const auto begin = [&] { return UsersWait::exec(m_db, QStringLiteral("BEGIN IMMEDIATE"), &error); };
    // With wait false the statement runs once, so a lock held by another program gives Busy at
    // once.
    const UsersWait::Result result = wait ? UsersWait::run(m_window, begin) : begin();
    // Only Done opens the transaction and registers the change; every other result leaves m_open
    // false.
    switch (result) {
    case UsersWait::Done:
        m_open = true;
        s_current = this;
        break;
    case UsersWait::Busy:
        m_outcome = Busy;
        m_reason = error;
        return;
    case UsersWait::Cancelled:
        m_outcome = Cancelled;
        return;
    case UsersWait::Failed:
        m_outcome = Failed;
        m_reason = error;
        return;
    }
    // Nothing is written to a database that is not whole as it is now (one
    // another program changed since it was opened here).
    QStringList missing;
    QString why;
    // From here on the transaction is open, so a failure goes through stopped and the rollback is
    // left to commit or the destructor.
    const UsersWait::Result judged = UsersSchema::inspect(m_db, &missing, &why);
    if (judged != UsersWait::Done) {
        stopped(judged, judged == UsersWait::Busy ? AccountRights::reasonText(AccountRights::Busy)
                                                  : AccountRights::reasonText(AccountRights::Unreadable, why));
        return;
    }
    const ManagementGuard guard(m_db);
    // Read inside the transaction before any write, as the baseline that commit compares against.
    m_managedBefore = guard.anyManager();
    if (guard.readFailed())
        stopped(guard.readBusy() ? UsersWait::Busy : UsersWait::Failed, tr_("The users database cannot be read."));
}

UsersChange::~UsersChange()
{
    // Only an outermost change whose transaction still runs rolls back; after a commit m_open is
    // false.
    if (!m_outer && m_open)
        rollBack();
}

UsersChange *UsersChange::root()
{
    return m_outer ? m_outer : this;
}

const UsersChange *UsersChange::root() const
{
    return m_outer ? m_outer : this;
}

bool UsersChange::ok() const
{
    return root()->m_outcome == Open;
}

UsersChange::Outcome UsersChange::outcome() const
{
    return root()->m_outcome;
}

QString UsersChange::refusal() const
{
    return root()->m_outcome == Refused ? root()->m_reason : QString();
}

QString UsersChange::errorText() const
{
    return root()->m_reason;
}

bool UsersChange::actorGone() const
{
    return root()->m_actorGone;
}

void UsersChange::refuse(const QString &reason)
{
    UsersChange *r = root();
    // Only the first ending is kept: after fail, a later refuse leaves the outcome Failed with
    // fail's reason.
    if (r->m_outcome == Open) {
        r->m_outcome = Refused;
        r->m_reason = reason;
    }
}

void UsersChange::stopped(int result, const QString &reason)
{
    UsersChange *r = root();
    if (r->m_outcome == Open) {
        r->m_outcome = result == UsersWait::Busy ? Busy : Failed;
        r->m_reason = reason;
    }
}

void UsersChange::fail(const QString &reason)
{
    UsersChange *r = root();
    if (r->m_outcome == Open) {
        r->m_outcome = Failed;
        r->m_reason = reason;
    }
}

bool UsersChange::checkActor(const AccountRights::Account &account, const QStringList &needed,
                             AccountRights *rights)
{
    if (!ok())
        return false;
    // With no id and no name nothing is read, and *rights is left as the caller passed it.
    if (account.id < 0 && account.name.isEmpty())
        return true;
    const AccountRights now = AccountRights::read(m_db, account, AccountRights::CallersTransaction);
    if (rights)
        *rights = now;
    if (now.standing == AccountRights::Unreadable || now.standing == AccountRights::Busy) {
        stopped(now.standing == AccountRights::Busy ? UsersWait::Busy : UsersWait::Failed, now.reason);
        return false;
    }
    if (!now.granted()) {
        // Recorded before refuse, so actorGone describes this refusal even if refuse keeps an
        // earlier reason.
        root()->m_actorGone = now.accountGone();
        refuse(now.toldText(account.name));
        return false;
    }
    for (const QString &name : needed) {
        if (!now.allows(name)) {
            refuse(tr_("Your group may no longer make this change. The change is not saved."));
            return false;
        }
    }
    return true;
}

bool UsersChange::run(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!ok())
        return false;
    query.setForwardOnly(true);
    QString error;
    const UsersWait::Result result = UsersWait::exec(query, sql, values, &error);
    if (result == UsersWait::Done)
        return true;
    stopped(result, error);
    return false;
}

QList<QVariantList> UsersChange::read(const QString &sql, const QVariantList &values)
{
    QList<QVariantList> rows;
    QSqlQuery query(m_db);
    if (!run(query, sql, values))
        return rows;
    // Rows fetched before a fetch error are still returned, but the change has ended.
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        for (int c = 0; c < columns; ++c)
            row << query.value(c);
        rows << row;
    }
    if (query.lastError().isValid())
        stopped(UsersWait::judge(query.lastError()), query.lastError().text());
    return rows;
}

QVariantMap UsersChange::readRow(const QString &sql, const QVariantList &values)
{
    QVariantMap row;
    QSqlQuery query(m_db);
    if (!run(query, sql, values))
        return row;
    // Only the first row is fetched; no row and no error gives an empty map with the change still
    // open.
    if (query.next()) {
        const QSqlRecord record = query.record();
        for (int c = 0; c < record.count(); ++c)
            row.insert(record.fieldName(c), query.value(c));
    } else if (query.lastError().isValid()) {
        stopped(UsersWait::judge(query.lastError()), query.lastError().text());
    }
    return row;
}

bool UsersChange::exec(const QString &table, const QString &sql, const QVariantList &values)
{
    if (!ok())
        return false;
    // Only writes through exec reach the injector; read and readRow never do.
    if (s_faultInjector && s_faultInjector(table)) {
        fail(QStringLiteral("A write to %1 was refused").arg(table));
        return false;
    }
    QSqlQuery query(m_db);
    return run(query, sql, values);
}

bool UsersChange::commit()
{
    // A joined change commits nothing and reports whether the root is still whole.
    if (m_outer)
        return ok();
    // A second commit after success returns true without touching the database.
    if (m_outcome == Stored)
        return true;
    if (m_outcome == Open) {
        // Who could manage users before the writes and who can after them,
        // as the tables are inside the transaction.
        const ManagementGuard guard(m_db);
        // Read inside the transaction after the writes. If accounts could manage users before and
        // none can now, the change is refused and rolled back below.
        const bool managedAfter = guard.anyManager();
        if (guard.readFailed())
            stopped(guard.readBusy() ? UsersWait::Busy : UsersWait::Failed,
                    tr_("The users database cannot be read."));
        else if (m_managedBefore && !managedAfter)
            refuse(ManagementGuard::refusalText());
    }
    if (m_outcome == Open) {
        // The commit waits for the readers of other programs to finish.
        QString error;
        const UsersWait::Result result
            = UsersWait::run(m_window, [&] { return UsersWait::exec(m_db, QStringLiteral("COMMIT"), &error); });
        if (result == UsersWait::Done) {
            m_outcome = Stored;
            m_open = false;
            s_current = nullptr;
            return true;
        }
        // Cancelled and Busy keep their meaning; every other result of COMMIT counts as Failed.
        m_outcome = result == UsersWait::Cancelled ? Cancelled : result == UsersWait::Busy ? Busy : Failed;
        m_reason = error;
        qWarning().noquote() << "The users database could not commit a change:" << error;
    }
    // Reached by every outcome except Stored, including a commit refused by the guard.
    if (m_open)
        rollBack();
    return false;
}

void UsersChange::rollBack()
{
    // A failed ROLLBACK is only logged; the change counts as closed either way.
    s_current = nullptr;
    if (m_open) {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("ROLLBACK")))
            qWarning().noquote() << "The users database could not roll back a change:" << query.lastError().text();
    }
    m_open = false;
}
