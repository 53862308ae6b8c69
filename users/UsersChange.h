#pragma once

#include "users/AccountRights.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QSqlQuery;
class QWidget;

// One change of the users database, worked out and stored whole inside one
// write transaction, or not stored at all. The transaction takes the write
// lock when the change opens (another program's lock is waited for as
// UsersWait does: bounded, the window kept alive); everything the change
// judges (the acting account and its rights, the rows the operator saw, the
// rows it writes over, the management guard) is read inside it, so what it
// reads is what it writes over: no other program writes in between.
//
// The change is refused (a reason the operator is told) or fails (the
// database's reason) as soon as one of its steps does; nothing after that
// is written, and the transaction is rolled back. At commit the guard
// compares who could manage users before and after the writes.
//
// A change opened while another is open joins it: its steps become part of
// the outer change, and only the outer one commits.
//
// GUI thread only.
class UsersChange
{
public:
    enum Outcome {
        Open,      // not finished yet
        Stored,    // committed
        Refused,   // a rule of the change refused it (refusal())
        Failed,    // the database did not take it (errorText())
        Busy,      // another program held the database for the whole wait
        Cancelled, // the operator gave up waiting
    };

    // `window`: where the wait for the lock is shown; `wait` false gives up
    // at once when another program holds the lock (Busy).
    explicit UsersChange(const QSqlDatabase &db, QWidget *window = nullptr, bool wait = true);
    // Rolls back what was not committed.
    ~UsersChange();

    UsersChange(const UsersChange &) = delete;
    UsersChange &operator=(const UsersChange &) = delete;

    // Whether the change may still be stored.
    bool ok() const;
    Outcome outcome() const;
    // Why it was refused, or the database's reason it failed.
    QString refusal() const;
    QString errorText() const;

    // The acting account (no id and no name: no login, nothing to check)
    // as the database holds it now, by its id once known: it must exist, be
    // active, have an existing group that grants every one of `needed`
    // (object names). Otherwise the change is refused with the reason.
    // *rights receives what was read.
    bool checkActor(const AccountRights::Account &account, const QStringList &needed,
                    AccountRights *rights = nullptr);
    // Whether a refusal came from the acting account being gone.
    bool actorGone() const;

    // Reads inside the change (empty on failure, which fails the change).
    QList<QVariantList> read(const QString &sql, const QVariantList &values = {});
    // The first row of a read, every column by name; empty when none.
    QVariantMap readRow(const QString &sql, const QVariantList &values = {});
    // One write to `table`; false (and nothing more written) when this or
    // an earlier step failed.
    bool exec(const QString &table, const QString &sql, const QVariantList &values = {});
    // Refuses the change with a reason for the operator.
    void refuse(const QString &reason);
    // Records a failure found outside the database.
    void fail(const QString &reason);

    // Commits (for a joined change: tells whether the outer one is still
    // whole). The guard is asked first.
    bool commit();

    // Tests: asked before each write with the table it goes to ("users",
    // "groups", "permissions"); a write for which it returns true fails as
    // one the database refused.
    static void setFaultInjector(std::function<bool(const QString &table)> injector);
    // The change open now, or null.
    static UsersChange *current();

private:
    // Runs one statement inside the change; false (the change failed) when
    // the database refused it.
    bool run(QSqlQuery &query, const QString &sql, const QVariantList &values);
    void rollBack();
    // Records a step that did not run: another program's lock ends the
    // change as Busy, anything else as Failed.
    void stopped(int result, const QString &reason);
    UsersChange *root();
    const UsersChange *root() const;

    QSqlDatabase m_db;
    QWidget *m_window = nullptr;
    UsersChange *m_outer = nullptr;
    bool m_open = false; // the transaction is running
    Outcome m_outcome = Open;
    QString m_reason;
    bool m_actorGone = false;
    bool m_managedBefore = false;
};
