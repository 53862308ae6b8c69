#pragma once

// Machinery of the reader stand-in: where its state lives, the journal of
// calls, and the ways a test makes a call fail, wait or hang.

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

namespace DeviceKit {

// The state folder of the device: the folder set by setStateFolder(), else
// the printer's (the setting "Device/Folder", default
// "<AppDataLocation>/devices").
QString stateFolder();
// An empty path returns to the printer's folder.
void setStateFolder(const QString &path);
// The folder of one device inside the state folder (created on demand).
QString deviceFolder(const QString &device);

// A tag for the calling thread, as the journal shows it: "main" for the
// application's thread, else "thread-<id>".
QString threadTag();

// Masked forms of secrets for journals: "<key:12>", "<pin:6>".
QString masked(const QString &kind, const QString &secret);
QString masked(const QString &kind, int length);

} // namespace DeviceKit

// One journalled call.
struct DeviceCall
{
    QString name;
    QString arguments;  // as written in the journal (secrets already masked)
    QString thread;
    long long result = 0;

    // "name(arguments) -> result [thread]"
    QString line() const;
};

// Calls in the order they returned, kept in memory and appended to
// "journal.log" in the device's folder.
class DeviceJournal
{
public:
    explicit DeviceJournal(const QString &device);

    void record(const DeviceCall &call);
    QList<DeviceCall> entries() const;
    QStringList lines() const;
    // Names of the calls in order.
    QStringList names() const;
    void clear();

private:
    QString m_device;
    mutable QMutex m_mutex;
    QList<DeviceCall> m_entries;
};

// Failure injection, per-call latency and the gate.
//
// failNext(call, code, nth, sticky): the nth next call of that name (counted
// from now) returns code without touching the device; with sticky every
// later call of that name does too. The name "*" matches any call.
// A file "fail.txt" in the device's folder does the same for a person or a
// script: each line "<call> <code> [nth] [sticky]"; it is read and removed
// at the next call.
//
// gate(call, nth): the nth next call of that name waits before it runs
// until release(); waitForGate() lets a test know the call is held.
class DeviceFaults
{
public:
    explicit DeviceFaults(const QString &device);

    void failNext(const QString &call, long long code, int nth = 1, bool sticky = false);
    void setLatency(const QString &call, int milliseconds);
    void gate(const QString &call, int nth = 1);
    // True once a gated call waits (within the timeout).
    bool waitForGate(int timeoutMs = 5000);
    void release();
    void clear();

    // Run by a call before it touches the device: applies the latency,
    // waits at the gate, and tells whether an injected failure is due
    // (with its code).
    bool enter(const QString &call, long long *code);

private:
    struct Plan
    {
        QString call;
        long long code = 0;
        int remaining = 1;  // calls still to let through, counting this one
        bool sticky = false;
    };
    void readFailFile();

    QString m_device;
    QMutex m_mutex;
    QWaitCondition m_changed;
    QList<Plan> m_plans;
    QHash<QString, int> m_latency;
    QString m_gateCall;
    int m_gateRemaining = 0;
    bool m_held = false;
    bool m_released = false;
};
