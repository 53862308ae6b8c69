#include "core/TempFolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace TempFolder {

static QString candidate()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QFile::decodeName(runtime) + QStringLiteral("/Halvex");
    return QDir::tempPath() + QStringLiteral("/Halvex-") + QString::number(::getuid());
}

QString path()
{
    const QString dir = candidate();
    const QByteArray native = QFile::encodeName(dir);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (::mkdir(native.constData(), 0700) != 0 || ::lstat(native.constData(), &st) != 0) {
            qWarning() << "Cannot create the temporary folder" << dir;
            return QString();
        }
    }
    if (!S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
        qWarning() << "Temporary folder refused (not a plain folder):" << dir;
        return QString();
    }
    if (st.st_uid != ::getuid()) {
        qWarning() << "Temporary folder refused (owned by another user):" << dir;
        return QString();
    }
    if ((st.st_mode & 0777) != 0700)
        ::chmod(native.constData(), 0700);
    return dir;
}

int clear()
{
    const QString dir = path();
    if (dir.isEmpty())
        return 0;
    int removed = 0;
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : entries) {
        // Only regular files: links and anything else stay untouched.
        if (info.isSymLink() || !info.isFile())
            continue;
        if (QFile::remove(info.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace TempFolder

