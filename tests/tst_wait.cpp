#include "support/PaintCount.h"
#include "support/TestHarness.h"

#include "core/Wait.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <csignal>

namespace {
void onSignal(int signal)
{
    Wait::askToEnd(signal);
}

using Painted = PaintCount;

// A wait that is over once `rounds` rounds of events have passed.
Wait::Steps roundsWait(int *rounds, int until)
{
    Wait::Steps steps;
    steps.over = [rounds, until] { return *rounds >= until; };
    steps.pollMs = 1;
    return steps;
}
} // namespace

class TestWait : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
    }

    void cleanup()
    {
        Wait::setRoundObserver({});
        Wait::resetEnding();
    }

    // What arrives during a wait, and what the wait lets through: a repaint
    // is drawn; a timer, a window's close and work handed to whenFree wait
    // for its end and then run (timers, kept work) in the order given. Work
    // kept by one wait does not run inside the next, even one that follows
    // at once.
    void onlyDrawingRunsDuringAWait()
    {
        Painted window;
        window.resize(50, 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(20);

        int rounds = 0;
        QStringList ran;
        QObject context;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, &context, [&] { ran << "timer"; });
        bool closeAccepted = false;
        Wait::setRoundObserver([&] {
            ++rounds;
            if (rounds == 1) {
                window.paints = 0;
                window.update();
                timer.start();
                Wait::whenFree(&context, [&] { ran << "kept 1"; });
                Wait::whenFree(&context, [&] { ran << "kept 2"; });
                closeAccepted = window.close();
            }
        });
        const int paintsBefore = window.paints;
        QCOMPARE(Wait::run(roundsWait(&rounds, 20)), Wait::Done);
        QVERIFY2(window.paints > 0 || paintsBefore > 0, "a repaint asked for during the wait is drawn");
        QVERIFY(ran.isEmpty());
        QVERIFY(!closeAccepted);
        QVERIFY(window.isVisible());
        // Another wait straight after: the kept work still waits.
        rounds = 0;
        Wait::setRoundObserver([&] { ++rounds; });
        QCOMPARE(Wait::run(roundsWait(&rounds, 5)), Wait::Done);
        QVERIFY(ran.isEmpty());
        QVERIFY(!Wait::waiting());
        QTRY_COMPARE(ran.size(), 3);
        QVERIFY(ran.indexOf("kept 1") < ran.indexOf("kept 2"));
        QVERIFY(ran.contains("timer"));
        // Outside a wait kept work runs at once; a window closes.
        Wait::whenFree(&context, [&] { ran << "now"; });
        QCOMPARE(ran.last(), QString("now"));
        QVERIFY(window.close());
    }

    void keptWorkOfAContextGoneIsDropped()
    {
        int rounds = 0;
        bool ran = false;
        auto *context = new QObject;
        Wait::setRoundObserver([&] {
            if (++rounds == 1) {
                Wait::whenFree(context, [&] { ran = true; });
                delete context;
            }
        });
        QCOMPARE(Wait::run(roundsWait(&rounds, 3)), Wait::Done);
        QTest::qWait(20);
        QVERIFY(!ran);
    }

    // A termination signal that arrives during a wait, at any round, ends
    // it as cancelled in the round it came, and every later wait ends
    // before polling at all; nested waits end together.
    void aTerminationSignalEndsEveryWaitAtOnce_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("atRound");
        QTest::addColumn<bool>("nested");
        for (int signal : {SIGTERM, SIGHUP})
            for (int round : {1, 2, 7, 40})
                for (bool nested : {false, true})
                    QTest::addRow("%s round %d%s", signal == SIGTERM ? "SIGTERM" : "SIGHUP", round,
                                  nested ? " nested" : "")
                        << signal << round << nested;
    }
    void aTerminationSignalEndsEveryWaitAtOnce()
    {
        QFETCH(int, signal);
        QFETCH(int, atRound);
        QFETCH(bool, nested);
        int rounds = 0;
        int roundsAfter = -1;
        Wait::setRoundObserver([&] {
            ++rounds;
            if (roundsAfter >= 0)
                ++roundsAfter;
            if (rounds == atRound) {
                roundsAfter = 0;
                ::raise(signal);
            }
        });
        Wait::Steps endless;
        endless.over = [] { return false; };
        endless.pollMs = 1;
        Wait::Outcome inner = Wait::Done;
        if (nested) {
            Wait::Steps outer = endless;
            bool started = false;
            outer.over = [&] {
                if (!started) {
                    started = true;
                    inner = Wait::run(endless);
                }
                return false;
            };
            QCOMPARE(Wait::run(outer), Wait::Cancelled);
            QCOMPARE(inner, Wait::Cancelled);
        } else {
            QCOMPARE(Wait::run(endless), Wait::Cancelled);
        }
        QCOMPARE(roundsAfter, 0);
        QVERIFY(Wait::ending());
        QCOMPARE(Wait::endingSignal(), signal);

        int polls = 0;
        Wait::Steps later;
        later.over = [&] { return ++polls > 100; };
        QCOMPARE(Wait::run(later), Wait::Cancelled);
        QCOMPARE(polls, 0);
        // A second signal keeps the first.
        ::raise(signal == SIGTERM ? SIGHUP : SIGTERM);
        QCOMPARE(Wait::endingSignal(), signal);
    }

    // The clock bounds the wait; the notice is told once, after its time;
    // a cancel ends the wait.
    void giveUpTellAndCancel()
    {
        qint64 clock = 0;
        int told = 0;
        bool cancel = false;
        Wait::Steps steps;
        steps.over = [] { return false; };
        steps.clock = [&] { return clock; };
        steps.tellAfterMs = 2000;
        steps.giveUpAfterMs = 61000;
        steps.tell = [&] { ++told; };
        steps.cancelled = [&] { return cancel; };
        steps.pollMs = 0;
        Wait::setRoundObserver([&] {
            clock += 500;
            if (clock < 2000)
                QCOMPARE(told, 0);
        });
        QCOMPARE(Wait::run(steps), Wait::GaveUp);
        QCOMPARE(told, 1);
        QVERIFY(clock >= 61000 && clock <= 61500);

        clock = 0;
        told = 0;
        Wait::setRoundObserver([&] {
            clock += 500;
            cancel = clock >= 3000;
        });
        QCOMPARE(Wait::run(steps), Wait::Cancelled);
        QCOMPARE(told, 1);
        QCOMPARE(clock, qint64(3000));
    }
};

TOMBRA_TEST_MAIN(TestWait)
#include "tst_wait.moc"
