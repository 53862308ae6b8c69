/*
 * Keeps one device's injected failures, latencies and gates under a single mutex, which every
 * public method takes. Tests arm them through failNext, setLatency and gate, and each device call
 * runs enter. enter first merges the failure file, then may park at a gate, sleeps out any
 * latency, and finally reports a failure that is due. A parked call sleeps on m_changed, which
 * gives up the mutex, so waitUntilHeld and release can run on the test thread meanwhile. m_held
 * counts parked calls, and m_releases is a generation number that parked calls wait to see change.
 */
#include "DeviceFaults.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

namespace devicekit {

void DeviceFaults::failNext(const QString &call, long long code, int nth, bool sticky)
{
    QMutexLocker lock(&m_mutex);
    // An nth below 1 becomes 1. With nth 3, two matching calls pass and the third fails.
    m_failures.append({call, code, qMax(1, nth), sticky});
}

void DeviceFaults::clearFailures()
{
    QMutexLocker lock(&m_mutex);
    m_failures.clear();
}

void DeviceFaults::setLatency(const QString &call, int milliseconds)
{
    QMutexLocker lock(&m_mutex);
    if (milliseconds > 0)
        m_latency.insert(call, milliseconds);
    else
        m_latency.remove(call);
}

void DeviceFaults::gate(const QString &call, int nth)
{
    QMutexLocker lock(&m_mutex);
    m_gates.append({call, qMax(1, nth)});
}

bool DeviceFaults::waitUntilHeld(int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    QDeadlineTimer deadline(timeoutMs);
    // The loop checks again after every wake, because release() and clear() also wake this wait.
    while (m_held == 0) {
        if (!m_changed.wait(&m_mutex, deadline))
            break;
    }
    return m_held > 0;
}

void DeviceFaults::release()
{
    QMutexLocker lock(&m_mutex);
    ++m_releases;
    m_changed.wakeAll();
}

void DeviceFaults::clear()
{
    QMutexLocker lock(&m_mutex);
    m_failures.clear();
    m_gates.clear();
    m_latency.clear();
    // Raising the generation frees the calls already held. m_held is not reset here; each held
    // call lowers it as it leaves.
    ++m_releases;
    m_changed.wakeAll();
}

bool DeviceFaults::matches(const QString &planned, const QString &call)
{
    return planned == call || planned == QLatin1String("*");
}

void DeviceFaults::readFailFile(const QString &path)
{
    // Only enter calls this, and enter already holds m_mutex. The file is removed after reading,
    // so each of its lines is armed only once.
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    file.remove();
    for (const QString &line : lines) {
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 2 || words.first().startsWith(QLatin1Char('#')))
            continue;
        bool ok = false;
        // Base 0 takes decimal, 0x hex and a leading 0 as octal. A code that does not parse drops
        // the whole line.
        const long long code = words.at(1).toLongLong(&ok, 0);
        if (!ok)
            continue;
        Failure failure;
        failure.call = words.at(0);
        failure.code = code;
        // An nth that does not parse reads as 0 and becomes 1. For example, "Foo 0x10 3" fails the
        // third Foo call with code 16.
        if (words.size() > 2)
            failure.countdown = qMax(1, words.at(2).toInt());
        failure.sticky = words.size() > 3 && words.at(3).compare(QLatin1String("sticky"), Qt::CaseInsensitive) == 0;
        m_failures.append(failure);
    }
}

bool DeviceFaults::enter(const QString &call, const QString &failFile, long long *code)
{
    QMutexLocker lock(&m_mutex);
    readFailFile(failFile);

    for (int i = 0; i < m_gates.size(); ++i) {
        Gate &gate = m_gates[i];
        // Every matching gate is counted down until one reaches zero. Gates after the one that
        // fires are not counted for this call.
        if (!matches(gate.call, call) || --gate.countdown > 0)
            continue;
        m_gates.removeAt(i);
        ++m_held;
        m_changed.wakeAll();
        // The call waits for the generation to change, not for m_held. So one release() frees
        // every call held at that moment, while a gate armed later holds again.
        const quint64 released = m_releases;
        while (m_releases == released)
            m_changed.wait(&m_mutex);
        --m_held;
        break;
    }

    // A latency set for this call wins over the "*" one. With neither set, the delay is 0.
    const int delay = m_latency.value(call, m_latency.value(QStringLiteral("*")));
    if (delay > 0) {
        // Sleeping without the lock lets other calls and the test thread go on.
        lock.unlock();
        QThread::msleep(static_cast<unsigned long>(delay));
        lock.relock();
    }

    for (int i = 0; i < m_failures.size(); ++i) {
        Failure &failure = m_failures[i];
        if (!matches(failure.call, call))
            continue;
        // Entries behind the one that fires are not counted down for this call. A sticky entry
        // stays at countdown 1, so it fails every later match.
        if (failure.countdown > 1) {
            --failure.countdown;
            continue;
        }
        *code = failure.code;
        if (!failure.sticky)
            m_failures.removeAt(i);
        return true;
    }
    return false;
}

} // namespace devicekit
