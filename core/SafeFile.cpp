#include "core/SafeFile.h"

#include "core/AppTranslation.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

bool isWritableTarget(const QString &path, QString *errorText)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return true;
    if (errorText)
        *errorText = tr_("Not a regular file");
    return false;
}

bool openForAppend(const QString &path, QFile *file, Privacy privacy, QString *errorText)
{
    const auto fail = [errorText](const QString &reason) {
        if (errorText)
            *errorText = reason;
        return false;
    };
    // Without blocking: a FIFO with no reader fails at once (ENXIO), one
    // with a reader opens and is refused below.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          privacy == Private ? 0600 : 0666);
    if (fd < 0) {
        const int code = errno;
        if (code == ELOOP || code == ENXIO || code == EISDIR)
            return fail(tr_("Not a regular file"));
        return fail(QString::fromLocal8Bit(std::strerror(code)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(tr_("Not a regular file"));
    }
    if (privacy == Private) {
        // What holds keys goes only into a file of the user's, readable by
        // no one else.
        if (st.st_uid != ::geteuid()) {
            ::close(fd);
            return fail(tr_("The file belongs to another account"));
        }
        if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
            const int code = errno;
            ::close(fd);
            return fail(QString::fromLocal8Bit(std::strerror(code)));
        }
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        const QString reason = file->errorString();
        ::close(fd);
        return fail(reason);
    }
    return true;
}

bool write(const QString &path, const QByteArray &data, QString *errorText)
{
    if (!isWritableTarget(path, errorText))
        return false;
    QSaveFile file(path);
    // A file the user may write inside a folder they may not write is
    // written in place, keeping the file and its permissions.
    file.setDirectWriteFallback(true);
    auto fail = [&](const QString &reason) {
        if (errorText)
            *errorText = reason;
        return false;
    };
    // Unbuffered: every write reaches the system here, so a failure is seen
    // where it happens and not inside commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    // A short write (a disk filling up) is written on until the system says
    // why it stopped; a short write alone reports no reason.
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        if (written <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            file.commit();
            return fail(reason);
        }
        done += written;
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace SafeFile
