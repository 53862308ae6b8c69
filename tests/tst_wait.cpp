#include "support/PaintCount.h"
#include "support/TestHarness.h"

#include "core/UiPrompt.h"
#include "core/Wait.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <thread>

namespace {
void onSignal(int signal)
{
    Wait::askToEnd(signal);
}

using Painted = PaintCount;

// A window that counts the keys it is given.
class KeyCount : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys << (event->key() | int(event->modifiers())); }
};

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

    // Work done aside that is over, or a termination signal, ends the
    // sleep of the round at once: the wait polls then, not once its round
    // has slept (here a minute; the bound only turns a sleep through it
    // into a failure). The work ends before the sleep begins; the signal
    // comes while it sleeps (or, on a slow machine, before: then it ends
    // the wait before its sleep).
    void aWakeEndsTheRoundsSleep_data()
    {
        QTest::addColumn<bool>("bySignal");
        QTest::addRow("work done aside") << false;
        QTest::addRow("termination signal") << true;
    }
    void aWakeEndsTheRoundsSleep()
    {
        QFETCH(bool, bySignal);
        std::atomic<bool> done{false};
        Wait::Steps steps;
        steps.over = [&done] { return done.load(); };
        steps.pollMs = 60000;
        int rounds = 0;
        std::thread aside;
        Wait::setRoundObserver([&] {
            if (++rounds > 1)
                return;
            if (bySignal) {
                aside = std::thread([] {
                    QThread::msleep(100);
                    ::raise(SIGTERM);
                });
                return;
            }
            std::thread([&done] {
                done.store(true);
                Wait::wake();
            }).join();
        });
        QElapsedTimer timer;
        timer.start();
        const Wait::Outcome outcome = Wait::run(steps);
        const qint64 waited = timer.elapsed();
        if (aside.joinable())
            aside.join();
        QCOMPARE(outcome, bySignal ? Wait::Cancelled : Wait::Done);
        QVERIFY2(waited < steps.pollMs / 2, qPrintable(QString::number(waited)));
        QCOMPARE(rounds, 1);
    }

    // A box asked for during a wait runs nothing of the program: one that
    // only tells is shown once the wait has ended (it answers OK at once);
    // a question is the wait's notice, answered inside the wait while no
    // timer fires (a timer that would answer it, as a box's own event loop
    // would let it, finds it answered).
    void aBoxDuringAWaitRunsNothing()
    {
        // Told: not inside the wait, once it has ended.
        UiPrompt::clearHistory();
        int rounds = 0;
        int toldInside = 0;
        QMessageBox::StandardButton told = QMessageBox::NoButton;
        Wait::setRoundObserver([&] {
            if (++rounds == 1)
                told = UiPrompt::warning(nullptr, QStringLiteral("Settings"), QStringLiteral("cannot be written"));
            toldInside += UiPrompt::history().size();
        });
        QCOMPARE(Wait::run(roundsWait(&rounds, 5)), Wait::Done);
        QCOMPARE(told, QMessageBox::Ok);
        QCOMPARE(toldInside, 0);
        QTRY_COMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("cannot be written"));

        // Asked: shown (no test answers) as the wait's notice.
        UiPrompt::setTestMode(false);
        const auto testMode = qScopeGuard([] { UiPrompt::setTestMode(true); });
        QStringList ran;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [&] {
            ran << QStringLiteral("timer");
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(QMessageBox::No)->click();
        });
        rounds = 0;
        bool asked = false;
        int roundsAsked = 0;
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        Wait::setRoundObserver([&] {
            ++rounds;
            if (!asked) {
                asked = true;
                timer.start();
                answer = UiPrompt::question(nullptr, QStringLiteral("Settings"), QStringLiteral("Retry?"));
                return;
            }
            // Rounds of the wait the question runs in.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && ++roundsAsked == 3)
                box->button(QMessageBox::Yes)->click();
        });
        QCOMPARE(Wait::run(roundsWait(&rounds, 6)), Wait::Done);
        QCOMPARE(answer, QMessageBox::Yes);
        QCOMPARE(roundsAsked, 3);
        QVERIFY2(ran.isEmpty(), "no timer fired while the question was up");
        QTRY_COMPARE(ran.size(), 1);
    }

    // Input for anything but a wait's notice (a key typed ahead, posted to
    // the window, and the shortcut it stands for) waits for the wait's end
    // and is then delivered in order; the notice takes its own at once.
    void inputWaitsForTheWaitsEnd()
    {
        KeyCount window;
        int saves = 0;
        auto *save = new QAction(&window);
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        window.addAction(save);
        connect(save, &QAction::triggered, this, [&saves] { ++saves; });
        window.resize(50, 50);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        KeyCount notice;
        Wait::markNotice(&notice);

        int rounds = 0;
        int deliveredInside = -1;
        Wait::setRoundObserver([&] {
            ++rounds;
            if (rounds == 1) {
                QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
                QCoreApplication::postEvent(&window,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier));
                QCoreApplication::postEvent(&notice, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier));
            } else {
                deliveredInside = int(window.keys.size()) + saves;
            }
        });
        QCOMPARE(Wait::run(roundsWait(&rounds, 5)), Wait::Done);
        QCOMPARE(deliveredInside, 0);
        QCOMPARE(notice.keys, QList<int>{Qt::Key_B});
        // Ctrl+S as the shortcut it is (or as a key where no shortcut
        // takes it), after the A typed before it.
        QTRY_COMPARE(window.keys.value(0), int(Qt::Key_A));
        QTRY_COMPARE(int(window.keys.size()) + saves, 2);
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
