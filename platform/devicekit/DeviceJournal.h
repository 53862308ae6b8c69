#pragma once

// The journal of a device's calls: kept in memory for tests and appended,
// one line a call, to "journal.log" in a folder for a person to read.
// Callers write secrets masked (see devicekit::masked).

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

// Each device library keeps its own copy of the kit, unseen from outside.
#pragma GCC visibility push(hidden)

namespace devicekit {

// Appends "<ISO time> <line>" to "<folder>/journal.log" (UTF-8).
void appendJournalLine(const QString &folder, const QString &line);

template <typename Entry>
class DeviceJournal
{
public:
    void record(const Entry &entry, const QString &folder, const QString &line)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.append(entry);
        appendJournalLine(folder, line);
    }

    QList<Entry> entries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
};

} // namespace devicekit

#pragma GCC visibility pop
