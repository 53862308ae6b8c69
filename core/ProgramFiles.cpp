/*
 * Picks where a program file is written: beside the program when the file there, or else the
 * program folder, can be written; otherwise in the user's local data folder, made first with any
 * missing parents.
 */
#include "core/ProgramFiles.h"

#include "core/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ProgramFiles::writablePath(const QString &fileName)
{
    const QString programDir = AppSettings::programDir();
    const QFileInfo inProgram(programDir + QLatin1Char('/') + fileName);
    const QFileInfo dir(programDir);
    if (inProgram.exists() ? inProgram.isWritable() : (dir.isDir() && dir.isWritable()))
        return inProgram.filePath();
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dataDir);
    return dataDir + QLatin1Char('/') + fileName;
}
