#pragma once

#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QSqlError;

// The notice that the program waits on another program (a helper that says
// nothing, a database that another program holds), with Cancel. It is shown
// modal while the wait (core/Wait.h) goes on, which hands it the operator's
// input: the wait closes it when it is over; Cancel ends the wait. In the
// prompt helper's test mode it is a request answered at once (a rejected
// dialog is a Cancel).
class WaitNotice
{
public:
    // How long a wait goes before it is told, and before it ends, in
    // milliseconds of the clock; a negative tellAfterMs tells nothing. The
    // clock gives milliseconds from any fixed start; none: the monotonic
    // clock (a test sets its own, so that no test waits for real).
    struct Waits
    {
        Waits(int tell = 2000, int giveUp = 60000, std::function<qint64()> ownClock = {})
            : tellAfterMs(tell)
            , giveUpAfterMs(giveUp)
            , clock(std::move(ownClock))
        {
        }
        int tellAfterMs;
        int giveUpAfterMs;
        std::function<qint64()> clock;
        qint64 now() const;
    };
    // The waits of one kind of wait: those the program starts with, or
    // those a test set. In the prompt helper's test mode a wait is told only
    // once a test set the waits (a slow start on a loaded machine is no
    // wait on another program).
    class Setting
    {
    public:
        Waits get() const;
        void set(const Waits &waits);
        void reset();

    private:
        Waits m_waits;
        bool m_set = false;
    };

    // The code a statement's error carries (QSqlError::nativeErrorCode)
    // where the statement could not run because a wait on another program
    // was cancelled or gave up, and the code of one whose reading the
    // operator cancelled. Either way nothing is wrong with what it reads:
    // ended() tells both, and whoever holds what it read before keeps it.
    static QString endedCode();
    static QString cancelledCode();
    static bool ended(const QSqlError &error);
    // Whether the operator cancelled the statement's reading.
    static bool cancelled(const QSqlError &error);

    WaitNotice(const QString &title, const QString &text);
    ~WaitNotice();
    WaitNotice(const WaitNotice &) = delete;
    WaitNotice &operator=(const WaitNotice &) = delete;

    // Shows the notice, and returns: the wait goes on.
    void show();
    // Whether the operator cancelled.
    bool cancelled() const { return m_cancelled; }
    // Closes a notice that is shown: the wait is over (no Cancel).
    void close();
    bool isShown() const { return m_dialog != nullptr; }

private:
    QString m_title;
    QString m_text;
    std::unique_ptr<QDialog> m_dialog;
    bool m_closing = false;
    bool m_cancelled = false;
};
