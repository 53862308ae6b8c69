#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>

// A figure of the process's memory that /proc tells ("VmHWM:", "VmRSS:"),
// in MB (-1 where /proc cannot tell).
inline long statusMegabytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const int length = int(qstrlen(key));
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(length).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}

// The process's peak resident memory, in MB.
inline long peakMegabytes()
{
    return statusMegabytes("VmHWM:");
}

// The process's resident memory now, in MB, once what it freed went back.
inline long residentMegabytes()
{
    malloc_trim(0);
    return statusMegabytes("VmRSS:");
}
