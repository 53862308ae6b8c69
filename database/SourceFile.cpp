/*
 * Turns RegularFile::open's outcome into a message that names the file by its last path part, and
 * builds Stamps from stat data. check() is open() on a local QFile, which goes away when check()
 * returns.
 */
#include "database/SourceFile.h"

#include "core/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace SourceFile {

QString notRegularText(const QString &path)
{
    return QStringLiteral("The file %1 is not a regular file.").arg(QFileInfo(path).fileName());
}

bool open(const QString &path, QFile *file, QString *reason)
{
    QString why;
    // Only Opened returns true; the other outcomes replace or wrap RegularFile's own reason.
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

namespace {

Stamp stampOfStat(const struct stat &info)
{
    Stamp stamp;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    // Seconds times 1e9 plus nanoseconds: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

} // namespace

Stamp stampOf(const QFile &file)
{
    struct stat info;
    // A QFile that is not open has handle -1, so it gives a null Stamp (size -1) without calling
    // fstat.
    if (file.handle() < 0 || ::fstat(file.handle(), &info) != 0)
        return Stamp();
    return stampOfStat(info);
}

Stamp stampOf(const QString &path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return Stamp();
    return stampOfStat(info);
}

bool check(const QString &path, QString *reason)
{
    QFile file;
    return open(path, &file, reason);
}

} // namespace SourceFile
