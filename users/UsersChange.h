#pragma once

#include <QList>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class QSqlTableModel;

// One change of the users database, stored whole or not at all: a user or
// a group saved or deleted, with everything it brings along (a group's
// denied keys, the accounts that lose a deleted group). Every write of the
// change goes through it and runs in one transaction, committed only when
// every write succeeded; otherwise the transaction is rolled back and each
// model written through is reverted and read again, so that what the forms
// show is what is stored.
//
// A change made while another is open joins it: its writes become part of
// the outer change, and only the outer one commits. A write to the
// database without an open change makes one of its own.
//
// The transaction takes the database's write lock when the change opens
// (other programs wait for it, a few seconds at most, and fail the change
// when it is not let go), so what a change reads before it writes (the
// management guard's question) is what it writes over: no other program
// writes in between. A change is therefore opened after every question to
// the operator, and given up (cancel) before a refusal is shown.
//
// GUI thread only, like the models.
class UsersChange
{
public:
    explicit UsersChange(const QSqlDatabase &db);
    // Rolls back what was not committed.
    ~UsersChange();

    UsersChange(const UsersChange &) = delete;
    UsersChange &operator=(const UsersChange &) = delete;

    // Submits the model's pending rows (submitAll) or its current row
    // (submit) as one write of the change; nothing is written once a write
    // of the change has failed. False when this or an earlier write failed.
    bool submitAll(QSqlTableModel *model);
    bool submitRow(QSqlTableModel *model);
    // Records a failure found outside the database (a password that could
    // not be hashed): the change is not stored.
    void fail(const QString &reason);

    bool ok() const;
    // Commits the change (for a joined change: tells whether the outer one
    // is still whole). False, with everything rolled back and the models
    // read again, when a write or the commit failed.
    bool commit();
    // Gives the change up: a change of its own is rolled back now; a joined
    // one fails the change it joined. Nothing has to have been written.
    void cancel();
    // Why the change failed, from the database; empty while it has not.
    QString errorText() const;
    // Whether this change joined another (whose owner tells a failure).
    bool joined() const { return m_outer != nullptr; }

    // Tests: asked before each write with the table it goes to ("users",
    // "groups", "permissions"); a write for which it returns true fails
    // as one the database refused.
    static void setFaultInjector(std::function<bool(const QString &table)> injector);

private:
    bool write(QSqlTableModel *model, bool all);
    void rollBack();
    UsersChange *root();
    const UsersChange *root() const;

    QSqlDatabase m_db;
    UsersChange *m_outer = nullptr;
    bool m_open = false;     // the transaction is running
    bool m_finished = false; // committed or rolled back
    bool m_failed = false;
    QString m_error;
    QList<QPointer<QSqlTableModel>> m_models;
};
