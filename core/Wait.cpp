#include "core/Wait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <utility>

namespace {
const char kNoticeProperty[] = "tombraWaitNotice";

std::atomic<int> s_endingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the ending flag is set from a signal handler");

int s_depth = 0;
std::function<void()> s_roundObserver;

struct Kept
{
    QPointer<QObject> context;
    std::function<void()> work;
};
QVector<Kept> s_kept;
QPointer<QTimer> s_release;

bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

qint64 monotonicMs()
{
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return start.elapsed();
}

bool isNotice(const QObject *object)
{
    for (; object; object = object->parent())
        if (object->property(kNoticeProperty).toBool())
            return true;
    return false;
}

// Whether a notice of a wait is the modal window on top: the operator's
// input then reaches it, and only it.
bool noticeShown()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QWidget *modal = QApplication::activeModalWidget();
    return modal && isNotice(modal);
}

// While a wait runs, no window but a notice closes (the close would tear
// down what the wait works on); the operator may close it afterwards.
class CloseGuard : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow() && !isNotice(watched)) {
            event->ignore();
            return true;
        }
        return false;
    }
};
QPointer<CloseGuard> s_closeGuard;

void releaseKept()
{
    if (s_depth > 0)
        return;
    const QVector<Kept> kept = std::exchange(s_kept, {});
    for (const Kept &one : kept) {
        if (one.context)
            one.work();
    }
}

// Kept work runs from the event loop: a timer, which no wait fires.
void scheduleRelease()
{
    if (s_kept.isEmpty() || !QCoreApplication::instance())
        return;
    if (!s_release) {
        s_release = new QTimer(QCoreApplication::instance());
        s_release->setSingleShot(true);
        s_release->setInterval(0);
        QObject::connect(s_release, &QTimer::timeout, s_release, [] {
            releaseKept();
            if (!s_kept.isEmpty() && s_depth == 0)
                scheduleRelease();
        });
    }
    s_release->start();
}
} // namespace

Wait::Scope::Scope()
{
    if (!onGuiThread())
        return;
    if (s_depth++ == 0) {
        if (!s_closeGuard) {
            s_closeGuard = new CloseGuard;
            s_closeGuard->setParent(QCoreApplication::instance());
        }
        QCoreApplication::instance()->installEventFilter(s_closeGuard);
    }
}

Wait::Scope::~Scope()
{
    if (!onGuiThread())
        return;
    if (--s_depth == 0) {
        if (s_closeGuard)
            QCoreApplication::instance()->removeEventFilter(s_closeGuard);
        scheduleRelease();
    }
}

bool Wait::waiting()
{
    return s_depth > 0;
}

void Wait::whenFree(QObject *context, std::function<void()> work)
{
    if (!work)
        return;
    if (s_depth == 0) {
        work();
        return;
    }
    s_kept.append({QPointer<QObject>(context), std::move(work)});
}

void Wait::markNotice(QWidget *notice)
{
    if (notice)
        notice->setProperty(kNoticeProperty, true);
}

void Wait::askToEnd(int signal)
{
    int none = 0;
    s_endingSignal.compare_exchange_strong(none, signal > 0 ? signal : 1);
}

bool Wait::ending()
{
    return s_endingSignal.load() != 0;
}

int Wait::endingSignal()
{
    return s_endingSignal.load();
}

void Wait::resetEnding()
{
    s_endingSignal.store(0);
}

void Wait::setRoundObserver(std::function<void()> observer)
{
    s_roundObserver = std::move(observer);
}

void Wait::handleEvents()
{
    if (!onGuiThread())
        return;
    // Work kept meanwhile (whenFree) runs once the program is back in its
    // event loop: never between two steps of long work.
    Scope scope;
    // No timer and no socket notifier: what they would start waits for the
    // end of the wait. Input only once a notice takes it.
    QEventLoop::ProcessEventsFlags flags = QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers;
    if (!noticeShown())
        flags |= QEventLoop::ExcludeUserInputEvents;
    QCoreApplication::processEvents(flags);
    if (s_roundObserver)
        s_roundObserver();
}

Wait::Outcome Wait::run(const Steps &steps)
{
    Scope scope;
    const auto now = [&steps] { return steps.clock ? steps.clock() : monotonicMs(); };
    const qint64 start = now();
    bool told = false;
    for (;;) {
        if (ending())
            return Cancelled;
        if (steps.over && steps.over())
            return Done;
        // (A wait inside `over` may have ended by the signal.)
        if (ending() || (steps.cancelled && steps.cancelled()))
            return Cancelled;
        const qint64 elapsed = now() - start;
        if (steps.giveUpAfterMs >= 0 && elapsed >= steps.giveUpAfterMs)
            return GaveUp;
        if (!told && steps.tell && steps.tellAfterMs >= 0 && elapsed >= steps.tellAfterMs) {
            told = true;
            steps.tell();
        }
        handleEvents();
        if (ending() || (steps.cancelled && steps.cancelled()))
            continue;
        if (steps.pollMs > 0)
            QThread::msleep(ulong(steps.pollMs));
    }
}
