#pragma once

// The ways a test (or a person) makes a device's calls fail, wait or hang.
//
// failNext(call, code, nth, sticky): the nth next call of that name
// (counted from now) fails with code; a sticky failure goes on failing every
// later call of that name until clearFailures() or clear().
// A failure file does the same for manual runs: lines of
// "<call> <code> [nth] [sticky]" (codes decimal or 0x hex, '#' starts a
// comment line), read and removed at the next call.
// setLatency(call, ms): every call of that name takes at least this long.
// gate(call, nth): holds the nth next call of that name at its start until
// release(), which lets every call held at that moment go on; a gate armed
// later holds again. Other calls go on while one is held.
// The name "*" stands for any call.

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

// Each device library keeps its own copy of the kit, unseen from outside.
#pragma GCC visibility push(hidden)

namespace devicekit {

class DeviceFaults
{
public:
    void failNext(const QString &call, long long code, int nth = 1, bool sticky = false);
    void clearFailures();
    void setLatency(const QString &call, int milliseconds);
    void gate(const QString &call, int nth = 1);
    // True once a call is held; false after the timeout.
    bool waitUntilHeld(int timeoutMs);
    void release();
    // Forgets failures, latencies and gates, and lets held calls go on.
    void clear();

    // Run at the start of a call, before it touches the device: reads the
    // failure file (a path; it may not exist), waits at a gate, waits out
    // the latency and tells whether an injected failure is due, with its
    // code.
    bool enter(const QString &call, const QString &failFile, long long *code);

private:
    struct Failure
    {
        QString call;
        long long code = 0;
        int countdown = 1; // calls still to come, counting the one that fails
        bool sticky = false;
    };
    struct Gate
    {
        QString call;
        int countdown = 1;
    };
    static bool matches(const QString &planned, const QString &call);
    void readFailFile(const QString &path);

    QMutex m_mutex;
    QWaitCondition m_changed;
    QList<Failure> m_failures;
    QList<Gate> m_gates;
    QHash<QString, int> m_latency;
    int m_held = 0;
    quint64 m_releases = 0;
};

} // namespace devicekit

#pragma GCC visibility pop
