/*
 * Reads the snapshot of a print run: the reader settings from ChipSettings and the data log
 * switches from the Application group, each with its default when unset.
 */
#include "printing/PrintRunSettings.h"

#include "core/AppSettings.h"

PrintRunSettings PrintRunSettings::current()
{
    const QString application = QStringLiteral("Application");
    PrintRunSettings s;
    s.reader = ChipSettings::current();
    s.saveRaw = AppSettings::value(application, QStringLiteral("SaveRaw"), false).toBool();
    s.writeLog = AppSettings::value(application, QStringLiteral("WriteLog"), false).toBool();
    // The time stamp defaults to on, the other switches to off.
    s.logTimeStamp = AppSettings::value(application, QStringLiteral("WriteLogTimeStamp"), true).toBool();
    s.logDelimiter = AppSettings::value(application, QStringLiteral("LogDelimiter"), 0).toInt();
    return s;
}
