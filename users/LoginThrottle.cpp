#include "users/LoginThrottle.h"

#include "users/UserName.h"

#include <QElapsedTimer>

namespace {

qint64 steadyNow()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// Names tried so far are kept; a flood of invented names is bounded.
constexpr int MaxNames = 4096;

} // namespace

LoginThrottle::LoginThrottle() : m_clock(steadyNow) {}

LoginThrottle &LoginThrottle::instance()
{
    static LoginThrottle throttle;
    return throttle;
}

void LoginThrottle::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(steadyNow);
}

qint64 LoginThrottle::now() const
{
    return m_clock();
}

qint64 LoginThrottle::delayAfter(int failures)
{
    if (failures <= 0)
        return 0;
    qint64 delay = FirstDelayMs;
    for (int i = 1; i < failures && delay < LongestDelayMs; ++i)
        delay *= 2;
    return qMin(delay, LongestDelayMs);
}

qint64 LoginThrottle::remainingMs(const QString &name) const
{
    const auto it = m_entries.constFind(UserName::key(name));
    if (it == m_entries.constEnd())
        return 0;
    return qMax<qint64>(0, it->notBefore - now());
}

int LoginThrottle::remainingSeconds(const QString &name) const
{
    return int((remainingMs(name) + 999) / 1000);
}

void LoginThrottle::failed(const QString &typed)
{
    // A name typed otherwise that shows alike is the same name.
    const QString name = UserName::key(typed);
    if (!m_entries.contains(name) && m_entries.size() >= MaxNames) {
        // Drop the names whose wait is over; their next failure starts again
        // at the shortest wait.
        const qint64 t = now();
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it->notBefore <= t ? m_entries.erase(it) : std::next(it);
    }
    Entry &entry = m_entries[name];
    ++entry.failures;
    entry.notBefore = now() + delayAfter(entry.failures);
}

void LoginThrottle::succeeded(const QString &name)
{
    m_entries.remove(UserName::key(name));
}

void LoginThrottle::clear()
{
    m_entries.clear();
}
