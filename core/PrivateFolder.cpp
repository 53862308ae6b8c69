#include "core/PrivateFolder.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

Result make(const QString &dir)
{
    const QByteArray native = QFile::encodeName(dir);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        // Another program may make it between the look and the mkdir: a
        // folder that exists by then is judged as any existing one.
        if ((::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) || ::lstat(native.constData(), &st) != 0)
            return CannotCreate;
    }
    // lstat: a symbolic link is not a folder.
    if (!S_ISDIR(st.st_mode))
        return NotAFolder;
    if (st.st_uid != ::getuid())
        return OtherOwner;
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return CannotNarrow;
    return Ready;
}

QString reason(Result result)
{
    switch (result) {
    case Ready:
        break;
    case CannotCreate:
        return QStringLiteral("The folder cannot be created");
    case NotAFolder:
        return QStringLiteral("The path is a link or not a folder");
    case OtherOwner:
        return QStringLiteral("The folder belongs to another account");
    case CannotNarrow:
        return QStringLiteral("The folder cannot be made private");
    }
    return QString();
}

} // namespace PrivateFolder
