/*
 * Reads the reader port and, while WriteDebugLog is on, the debug log path into a fresh
 * ChipSettings value.
 */
#include "smartcard/ChipSettings.h"

#include "core/AppSettings.h"
#include "smartcard/ReaderDebugLog.h"

ChipSettings ChipSettings::current()
{
    ChipSettings s;
    s.port = AppSettings::value(QStringLiteral("SmartCard"), QStringLiteral("Port"), 0).toInt();
    if (AppSettings::value(QStringLiteral("Application"), QStringLiteral("WriteDebugLog"), false).toBool())
        s.debugLogPath = sdkDebugLogPath();
    return s;
}
