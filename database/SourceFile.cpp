#include "database/SourceFile.h"

#include "core/RegularFile.h"

#include <QFile>
#include <QFileInfo>

namespace SourceFile {

QString notRegularText(const QString &path)
{
    return QStringLiteral("The file %1 is not a regular file.").arg(QFileInfo(path).fileName());
}

bool open(const QString &path, QFile *file, QString *reason)
{
    QString why;
    switch (RegularFile::open(path, file, &why)) {
    case RegularFile::Opened:
        return true;
    case RegularFile::NotRegular:
        why = notRegularText(path);
        break;
    case RegularFile::OpenFailed:
        why = QStringLiteral("The file %1 cannot be read: %2.").arg(QFileInfo(path).fileName(), why);
        break;
    }
    if (reason)
        *reason = why;
    return false;
}

bool check(const QString &path, QString *reason)
{
    QFile file;
    return open(path, &file, reason);
}

} // namespace SourceFile
