#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <cstdio>

// Runs this benchmark again with the arguments, in a process of its own, so
// that each measure's peak memory is its own; its output is this one's.
inline void runApart(const QStringList &arguments)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    std::fflush(stdout);
    run.start(QCoreApplication::applicationFilePath(), arguments);
    run.waitForFinished(-1);
}
