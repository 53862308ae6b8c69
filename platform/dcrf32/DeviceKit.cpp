/*
 * Provides the common machinery of the reader's devices: the state folder, a per-device call
 * journal, and fault injection with latency and a gate. Each device owns a DeviceJournal and a
 * DeviceFaults, and each guards its own state with its own mutex. enter() runs at the start of a
 * device call: it picks up fail.txt, decides any injected failure, may block at the gate, then
 * sleeps for the latency. record() logs the call afterwards, both in memory and in journal.log.
 */
#include "DeviceKit.h"

#include "hvxprinter/control.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTextStream>
#include <QThread>

namespace {

// Guards s_folder, which setStateFolder and stateFolder may touch from different threads.
QMutex s_folderMutex;
QString s_folder;

} // namespace

namespace DeviceKit {

// The lock covers only the read of the override; the printer library's folder is fetched after it
// is released and decoded with the local file-name encoding.
QString stateFolder()
{
    {
        QMutexLocker lock(&s_folderMutex);
        if (!s_folder.isEmpty())
            return s_folder;
    }
    // The devices share one folder: the printer's.
    return QFile::decodeName(QByteArray::fromStdString(hvxprinter::stateFolder()));
}

void setStateFolder(const QString &path)
{
    QMutexLocker lock(&s_folderMutex);
    s_folder = path;
}

// Creates the folder on every call; a failed mkpath is not reported, and the path is returned
// anyway.
QString deviceFolder(const QString &device)
{
    const QString path = stateFolder() + QLatin1Char('/') + device;
    QDir().mkpath(path);
    return path;
}

// The hex address of the QThread object tells apart threads alive at the same time. Before
// QApplication exists, every thread, the main one included, gets the address form.
QString threadTag()
{
    QThread *current = QThread::currentThread();
    if (QCoreApplication::instance() && current == QCoreApplication::instance()->thread())
        return QStringLiteral("main");
    return QStringLiteral("thread-%1").arg(reinterpret_cast<quintptr>(current), 0, 16);
}

// Only the length reaches the output: masked("pin", "123456") gives "<pin:6>".
QString masked(const QString &kind, const QString &secret)
{
    return masked(kind, secret.size());
}

QString masked(const QString &kind, int length)
{
    return QStringLiteral("<%1:%2>").arg(kind).arg(length);
}

} // namespace DeviceKit

QString DeviceCall::line() const
{
    // Name and arguments are filled in one pass, then the result and the thread tag.
    return QStringLiteral("%1(%2) -> %3 [%4]").arg(name, arguments).arg(result).arg(thread);
}

// ---------------------------------------------------------------------------

DeviceJournal::DeviceJournal(const QString &device)
    : m_device(device)
{
}

// The mutex is held across both the memory append and the file write, so journal.log lines keep
// the same order as the entries. If the file cannot be opened, the call is still kept in memory.
void DeviceJournal::record(const DeviceCall &call)
{
    QMutexLocker lock(&m_mutex);
    m_entries.append(call);
    QFile file(DeviceKit::deviceFolder(m_device) + QStringLiteral("/journal.log"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        QTextStream out(&file);
        out << QDateTime::currentDateTime().toString(Qt::ISODateWithMs) << ' ' << call.line() << '\n';
    }
}

QList<DeviceCall> DeviceJournal::entries() const
{
    // Returns a copy taken under the lock; lines() and names() build from such a snapshot and so
    // never hold the mutex while formatting.
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

QStringList DeviceJournal::lines() const
{
    QStringList out;
    for (const DeviceCall &call : entries())
        out << call.line();
    return out;
}

QStringList DeviceJournal::names() const
{
    QStringList out;
    for (const DeviceCall &call : entries())
        out << call.name;
    return out;
}

void DeviceJournal::clear()
{
    // Empties only the in-memory list; journal.log keeps its lines.
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

// ---------------------------------------------------------------------------

DeviceFaults::DeviceFaults(const QString &device)
    : m_device(device)
{
}

void DeviceFaults::failNext(const QString &call, long long code, int nth, bool sticky)
{
    QMutexLocker lock(&m_mutex);
    Plan plan;
    plan.call = call;
    plan.code = code;
    // An nth below 1 counts as 1. Plans are appended, so earlier plans for the same call are
    // checked first.
    plan.remaining = qMax(1, nth);
    plan.sticky = sticky;
    m_plans.append(plan);
}

void DeviceFaults::setLatency(const QString &call, int milliseconds)
{
    QMutexLocker lock(&m_mutex);
    // Zero or a negative value removes the latency for that name.
    if (milliseconds > 0)
        m_latency.insert(call, milliseconds);
    else
        m_latency.remove(call);
}

// Only one gate exists at a time: a new gate replaces any earlier one and resets held and
// released.
void DeviceFaults::gate(const QString &call, int nth)
{
    QMutexLocker lock(&m_mutex);
    m_gateCall = call;
    m_gateRemaining = qMax(1, nth);
    m_held = false;
    m_released = false;
}

bool DeviceFaults::waitForGate(int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    QDeadlineTimer deadline(timeoutMs);
    // The loop absorbs spurious wake-ups; on timeout it reports whatever m_held is at that moment.
    while (!m_held) {
        if (!m_changed.wait(&m_mutex, deadline))
            return m_held;
    }
    return true;
}

void DeviceFaults::release()
{
    QMutexLocker lock(&m_mutex);
    m_released = true;
    m_changed.wakeAll();
}

// Setting released and waking all threads frees any call held at the gate, so no test thread stays
// blocked after clear.
void DeviceFaults::clear()
{
    QMutexLocker lock(&m_mutex);
    m_plans.clear();
    m_latency.clear();
    m_gateCall.clear();
    m_gateRemaining = 0;
    m_released = true;
    m_held = false;
    m_changed.wakeAll();
}

// Runs from enter() with m_mutex already held. The file is removed once read, so each of its lines
// takes effect once. Example: the line "read -5 2 sticky" lets the next call named read through,
// fails the one after with -5, and keeps failing later ones.
void DeviceFaults::readFailFile()
{
    const QString path = DeviceKit::deviceFolder(m_device) + QStringLiteral("/fail.txt");
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    file.remove();
    for (const QString &line : lines) {
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Lines with fewer than two words and comment lines starting with # are skipped.
        if (words.size() < 2 || words.first().startsWith(QLatin1Char('#')))
            continue;
        bool ok = false;
        // Base 0 accepts decimal, "0x" hex and leading-zero octal codes; a code that does not
        // parse drops the line.
        const long long code = words.at(1).toLongLong(&ok, 0);
        if (!ok)
            continue;
        Plan plan;
        plan.call = words.at(0);
        plan.code = code;
        if (words.size() > 2)
            plan.remaining = qMax(1, words.at(2).toInt());
        plan.sticky = words.size() > 3 && words.at(3) == QLatin1String("sticky");
        m_plans.append(plan);
    }
}

// Every plan that matches and still has a count above 1 is counted down, even when an earlier plan
// has already counted down for the same call. Only the first plan whose count is 1 fires. A sticky
// plan stays at 1 and fires on every later match. Example: a plan at 2 passes the first matching
// call, becoming 1, and fails the second.
bool DeviceFaults::enter(const QString &call, long long *code)
{
    int latency = 0;
    bool fail = false;
    {
        QMutexLocker lock(&m_mutex);
        readFailFile();
        // A latency set for this name wins over one set for "*"; with neither, there is no
        // latency.
        latency = m_latency.value(call, m_latency.value(QStringLiteral("*")));
        for (int i = 0; i < m_plans.size(); ++i) {
            Plan &plan = m_plans[i];
            if (plan.call != call && plan.call != QLatin1String("*"))
                continue;
            if (plan.remaining > 1) {
                --plan.remaining;
                continue;
            }
            *code = plan.code;
            fail = true;
            if (!plan.sticky)
                m_plans.removeAt(i);
            break;
        }
        // The gate call is cleared before waiting, so other calls made during the hold pass
        // straight through. wait() releases m_mutex while blocked, which lets release() and other
        // calls' enter() proceed. The failure decision has already been made, so a gated call that
        // was due to fail still fails after release.
        if (!m_gateCall.isEmpty() && (m_gateCall == call || m_gateCall == QLatin1String("*"))) {
            if (--m_gateRemaining == 0) {
                m_gateCall.clear();
                m_held = true;
                m_changed.wakeAll();
                while (!m_released)
                    m_changed.wait(&m_mutex);
                m_held = false;
            }
        }
    }
    // The sleep happens outside the lock, so a slow call does not delay other calls' checks.
    if (latency > 0)
        QThread::msleep(static_cast<unsigned long>(latency));
    return fail;
}
