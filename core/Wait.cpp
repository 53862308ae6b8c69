#include "core/Wait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVector>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
const char kNoticeProperty[] = "tombraWaitNotice";

std::atomic<int> s_endingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the ending flag is set from a signal handler");

// Wakes a wait from its sleep between two rounds: work done aside that is
// over, or the program asked to end. -1 until made (then a wait sleeps its
// round whole).
std::atomic<int> s_wakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the wake-up is written from a signal handler");

int wakeFd()
{
    static std::once_flag made;
    std::call_once(made, [] { s_wakeFd.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); });
    return s_wakeFd.load();
}

// Safe in a signal handler.
void wakeUp()
{
    const int fd = s_wakeFd.load();
    if (fd < 0)
        return;
    const eventfd_t one = 1;
    if (::write(fd, &one, sizeof one) < 0) {
        // Already due to wake (the counter is full): nothing is lost.
    }
}

// Sleeps up to ms, or until woken; a wake-up that came before counts.
void sleepRound(int ms)
{
    const int fd = wakeFd();
    if (fd < 0) {
        QThread::msleep(ulong(ms));
        return;
    }
    pollfd woken{fd, POLLIN, 0};
    if (::poll(&woken, 1, ms) > 0) {
        eventfd_t count = 0;
        if (::read(fd, &count, sizeof count) < 0) {
            // Another wait took it: it polls again as well.
        }
    }
}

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

// A copy of the operator's input that arrived during a wait (a key, a
// click, a key's shortcut), to be delivered once it has ended; none for
// input that is dropped.
QEvent *inputCopy(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return new QKeyEvent(*static_cast<const QKeyEvent *>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return new QMouseEvent(*static_cast<const QMouseEvent *>(event));
    case QEvent::Wheel:
        return new QWheelEvent(*static_cast<const QWheelEvent *>(event));
    case QEvent::Shortcut: {
        const auto *shortcut = static_cast<const QShortcutEvent *>(event);
        return new QShortcutEvent(shortcut->key(), shortcut->shortcutId(), shortcut->isAmbiguous());
    }
    default:
        return nullptr;
    }
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

// While a wait runs, no window but a notice closes (the close would tear
// down what the wait works on); the operator may close it afterwards. Input
// for anything but a notice (a key typed ahead or posted, a shortcut it
// matched) waits for the wait's end, as the window system's own input
// waits in its queue: it would start work (a second save, a box) inside the
// wait.
class WaitGuard : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow() && !isNotice(watched)) {
            event->ignore();
            return true;
        }
        if (isInput(event->type()) && (watched->isWidgetType() || event->type() == QEvent::Shortcut)
            && !isNotice(watched)) {
            if (QEvent *copy = inputCopy(event)) {
                const std::shared_ptr<QEvent> kept(copy);
                Wait::whenFree(watched, [watched, kept] { QCoreApplication::sendEvent(watched, kept.get()); });
            }
            return true;
        }
        return false;
    }
};
QPointer<WaitGuard> s_closeGuard;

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
            s_closeGuard = new WaitGuard;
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
    wakeUp();
}

void Wait::wake()
{
    wakeFd();
    wakeUp();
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
            sleepRound(steps.pollMs);
    }
}
