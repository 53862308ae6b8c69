#pragma once

#include <QString>

#include <functional>

class QSqlDatabase;
class QSqlError;
class QWidget;

// Waiting on another program that holds the users database. An attempt
// that finds the database busy is made again and again; events are
// processed between the attempts, so the window stays alive. A wait longer
// than a moment shows a notice that the program waits (with Cancel), to
// which the input then goes alone. The wait ends after WaitMs at most.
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

    static constexpr int WaitMs = 5000;
    static constexpr int RetryMs = 5;
    static constexpr int NoticeAfterMs = 300;

    // Runs `attempt` (which answers Done, Failed or Busy) until it is not
    // Busy, the wait is over or it is cancelled. `parent` is the window the
    // notice stands over.
    static Result run(QWidget *parent, const std::function<Result()> &attempt);
    // Whether a wait is under way (commands and background reads keep still).
    static bool waiting();
    // Whether the database refused because another connection holds it.
    static bool isBusy(const QSqlError &error);
    // One attempt at a statement that another program's lock may refuse:
    // Done, Busy, or Failed with the database's reason in *error.
    static Result exec(const QSqlDatabase &db, const QString &sql, QString *error = nullptr);
    // The notice's text.
    static QString noticeText();

    // Tests: called after each round of events while waiting, with the
    // notice (null until it shows) and the number of busy attempts so far.
    static void setObserver(std::function<void(QWidget *notice, int busyAttempts)> observer);
    // Tests: the clock (ms) that bounds the wait.
    static void setClock(std::function<qint64()> clock);
};
