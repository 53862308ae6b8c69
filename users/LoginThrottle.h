#pragma once

#include <QHash>
#include <QString>

#include <functional>

// Slows down guessing: after each failed login for a name, the next attempt
// for that name must wait longer (1 s, 2 s, 4 s ... at most 30 s). A
// successful login clears the name. Kept in memory only, so a restart of the
// program starts afresh. Names that show alike are one name
// (UserName::same): "guest" with a zero-width space waits as GUEST does.
//
// GUI thread only.
class LoginThrottle
{
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    static LoginThrottle &instance();

    // Milliseconds until the next attempt for the name may be checked; 0 when
    // it may be checked now.
    qint64 remainingMs(const QString &name) const;
    // Whole seconds of the wait, rounded up.
    int remainingSeconds(const QString &name) const;

    void failed(const QString &name);
    void succeeded(const QString &name);
    void clear();

    // The wait after so many failures in a row.
    static qint64 delayAfter(int failures);
    static constexpr qint64 FirstDelayMs = 1000;
    static constexpr qint64 LongestDelayMs = 30000;

    // Tests drive the clock; an empty one restores the monotonic clock.
    void setClock(Clock clock);

private:
    LoginThrottle();
    qint64 now() const;

    struct Entry
    {
        int failures = 0;
        qint64 notBefore = 0;
    };
    QHash<QString, Entry> m_entries;
    Clock m_clock;
};
