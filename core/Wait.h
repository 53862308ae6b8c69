#pragma once

#include <QtGlobal>

#include <functional>

class QObject;
class QWidget;

// The one way the program waits: for another program (a database it holds,
// a lock, a helper that says nothing), for work done aside (a packing, a
// download), or between the steps of long work over rows. A wait runs no
// nested event loop. It polls what it waits for and, between two polls,
// handles one round of events that cannot change what it works on:
//
//  - the window goes on drawing (paints, layouts, window-system events that
//    are no input);
//  - the operator's input goes only to a notice of a wait (see markNotice),
//    and only once one is shown: until then it waits in the queue; input
//    for anything else that reaches the program meanwhile (keys typed
//    ahead and posted to the window, the shortcuts they match) is kept
//    and delivered, in order, once the wait has ended;
//  - a box asked for meanwhile (core/UiPrompt.h) is shown once the wait has
//    ended, or, where it asks a question, stands as the wait's notice;
//  - timers do not fire (they fire after the wait), and socket notifiers
//    are not handled;
//  - a window other than the notice is not closed (its close is refused);
//  - queued calls are delivered (a signal from another thread, an
//    invokeMethod, a zero-time QTimer::singleShot, which is one): work that
//    would change a document or its records, and may arrive that way while
//    a wait runs, is handed to whenFree() by whoever receives it (a print
//    job's end, a queued edit): it runs once the last wait has ended and
//    its caller is back in the event loop.
//
// The program being asked to end (a termination signal, see askToEnd) ends
// every wait at once, as cancelled, and every later wait too: its caller
// leaves everything as it was and returns, and the program then ends in
// order.
//
// GUI thread only, except askToEnd(), which a signal handler calls.
class Wait
{
public:
    enum Outcome {
        Done,      // what was waited for is there
        Cancelled, // the operator cancelled, or the program is asked to end
        GaveUp,    // the wait's limit passed first
    };

    struct Steps
    {
        // Polled: true once what is waited for is there.
        std::function<bool()> over;
        // Milliseconds of the clock after which the wait gives up (negative:
        // only `over`, a cancel or the end of the program end it) and after
        // which `tell` is called once (negative: never).
        qint64 giveUpAfterMs = -1;
        qint64 tellAfterMs = -1;
        // Shows the notice (without waiting for it: a widget shown modal,
        // marked with markNotice, whose input the wait then handles).
        std::function<void()> tell;
        // Polled: true once the operator cancelled (the notice's Cancel).
        std::function<bool()> cancelled;
        // Milliseconds from any fixed start; none: the monotonic clock.
        std::function<qint64()> clock;
        // How long one round sleeps when nothing is there yet, at most: a
        // wake() (work done aside that is over) or the program asked to end
        // ends the sleep at once.
        int pollMs = 10;
    };

    // Waits as steps says. The first poll of `over` is made at once.
    static Outcome run(const Steps &steps);

    // One round of events that a wait lets through (see above), as a wait
    // of its own: long work that keeps the window drawing between its steps
    // calls this. Work kept meanwhile runs once the program is back in its
    // event loop, so never between two steps.
    static void handleEvents();

    // Marks the time from its making to its end as a wait, for work that
    // must keep whatever whenFree is given until it is done. Waits nest.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };

    // Whether a wait is under way.
    static bool waiting();

    // Work done aside (on another thread) that a wait polls for calls this
    // once what it polls says it is over: the wait polls at once, not after
    // its round's sleep. Any thread.
    static void wake();

    // Runs work now when no wait is under way; otherwise keeps it, and runs
    // it once the last wait has ended and the program is back in its event
    // loop (never inside a later wait), in the order it was given. Work
    // whose context is destroyed meanwhile is dropped. Whatever must not
    // change or move what a wait works on, and may arrive while one runs (a
    // print job's end, a queued call from another thread), goes through
    // here:
    //     Wait::whenFree(document, [document] { document->markCounterAdvanced(); });
    static void whenFree(QObject *context, std::function<void()> work);

    // A widget that tells a wait and takes the operator's input meanwhile
    // (its Cancel): shown modal, it is the one window input reaches while
    // the wait runs.
    static void markNotice(QWidget *notice);

    // The program is asked to end by signal (a termination signal): every
    // wait ends at once, and every later one at once too. Safe in a signal
    // handler.
    static void askToEnd(int signal);
    static bool ending();
    // The signal the program was asked to end by, 0 while it was not.
    static int endingSignal();

    // Tests: called after each round of events of any wait.
    static void setRoundObserver(std::function<void()> observer);
    // Tests: forget that the program was asked to end.
    static void resetEnding();
};
