/*
 * Writes the card-reader debug log. writeSdkDebugLog reads the setting on each call and appends to
 * the default path, while appendSdkDebugLog does the append itself for callers that chose the path
 * earlier. A failed open costs only that line, and a process-wide flag lets only the first failure
 * warn until resetSdkDebugLogWarning clears it.
 */
#include "smartcard/ReaderDebugLog.h"

#include "core/AppSettings.h"
#include "core/FileWriteWarning.h"
#include "core/ProgramFiles.h"
#include "core/SafeFile.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>

#include <atomic>

namespace {
// Shared by every thread that appends. It stays true once a failure has warned.
std::atomic<bool> s_warned{false};
} // namespace

QString sdkDebugLogPath()
{
    return ProgramFiles::writablePath(QStringLiteral("ScardSDKdebug.log"));
}

void resetSdkDebugLogWarning()
{
    s_warned = false;
}

void writeSdkDebugLog(const QString &message)
{
    if (!AppSettings::value(QStringLiteral("Application"), QStringLiteral("WriteDebugLog"), false).toBool())
        return;
    appendSdkDebugLog(sdkDebugLogPath(), message);
}

void appendSdkDebugLog(const QString &path, const QString &message)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("[yyyy/MM/dd hh:mm:ss]"));
    QFile file;
    QString reason;
    // A regular file only: a pipe there would hold the reader operation, a
    // link could send the lines anywhere.
    if (!SafeFile::openForAppend(path, &file, SafeFile::Shared, &reason)) {
        // exchange sets the flag and returns its old value in one step, so when two appends fail
        // at the same time only one of them shows the warning.
        if (!s_warned.exchange(true))
            warnCannotWriteFile(path, reason);
        return;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << stamp << '\t' << message << '\n';
}
