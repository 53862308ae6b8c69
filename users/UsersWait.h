#pragma once

#include <QString>
#include <QVariantList>

#include <functional>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class QWidget;

// Waiting on another program that holds the users database. An attempt
// that finds the database busy is made again and again; events are
// processed between the attempts, so the window stays alive. A wait longer
// than a moment shows a notice that the program waits (with Cancel), to
// which the input then goes alone. The wait ends after WaitMs at most, and
// at once when the program is asked to end (a termination signal); it is
// one of the program's waits (core/Wait.h), which says what runs meanwhile.
//
// GUI thread only.
class UsersWait
{
public:
    enum Result {
        Done,      // the attempt succeeded
        Failed,    // the attempt failed for another reason
        Busy,      // the database stayed busy for the whole wait
        Cancelled, // the operator gave the wait up
    };

    // How long a wait may last: Patient waits up to WaitMs and shows the
    // notice after NoticeAfterMs; Brief (a check in the background) waits
    // up to NoticeAfterMs and never shows it.
    enum Patience {
        Patient,
        Brief,
    };

    static constexpr int WaitMs = 5000;
    static constexpr int RetryMs = 5;
    static constexpr int NoticeAfterMs = 300;

    // Runs `attempt` (which answers Done, Failed or Busy) until it is not
    // Busy, the wait is over or it is cancelled. `parent` is the window the
    // notice stands over.
    static Result run(QWidget *parent, const std::function<Result()> &attempt, Patience patience = Patient);
    // Whether a wait is under way (commands and background reads keep still).
    static bool waiting();
    // Whether the database refused because another connection holds it.
    static bool isBusy(const QSqlError &error);
    // Done for no error, Busy for another connection's lock, else Failed.
    static Result judge(const QSqlError &error);
    // One attempt at a statement that another program's lock may refuse:
    // Done, Busy, or Failed with the database's reason in *error.
    static Result exec(const QSqlDatabase &db, const QString &sql, QString *error = nullptr);
    // The same on a query of the caller's, with bound values. The prepare
    // is judged as the run is: a statement that cannot be prepared because
    // another program holds the database (its schema is read then) is Busy,
    // never a broken statement.
    static Result exec(QSqlQuery &query, const QString &sql, const QVariantList &values = {},
                       QString *error = nullptr);
    // The notice's text.
    static QString noticeText();

    // Tests: called after each round of events while waiting, with the
    // notice (null until it shows) and the number of busy attempts so far.
    static void setObserver(std::function<void(QWidget *notice, int busyAttempts)> observer);
    // Tests: the clock (ms) that bounds the wait.
    static void setClock(std::function<qint64()> clock);
};
