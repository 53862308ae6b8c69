/*
 * Opens a path for reading only when it names a regular file, telling a file that cannot be opened
 * apart from a link (when links are refused), folder, device or pipe. The descriptor that fstat
 * checks is the same one handed to QFile, so the file that is checked is the file that is read;
 * check opens it the same way and closes it again.
 */
#include "core/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

Result open(const QString &path, QFile *file, QString *systemError, Links links)
{
    const auto failed = [systemError](int code) {
        if (systemError)
            *systemError = QString::fromLocal8Bit(std::strerror(code));
        return OpenFailed;
    };
    if (path.isEmpty())
        return failed(ENOENT);
    // O_NONBLOCK keeps opening a pipe or device from blocking before fstat can refuse it; the flag
    // is cleared once the file is known to be regular, so reads then block normally.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == RefuseLinks ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        // O_NOFOLLOW refuses a link in the file's place with ELOOP.
        if (errno == ELOOP && links == RefuseLinks)
            return NotRegular;
        return failed(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(code);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return NotRegular;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile owns the descriptor after a successful open; on failure it is
    // closed here, and the QFile's error text is reported instead of errno.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (systemError)
            *systemError = file->errorString();
        return OpenFailed;
    }
    return Opened;
}

Result check(const QString &path, QString *systemError, Links links)
{
    QFile file;
    return open(path, &file, systemError, links);
}

} // namespace RegularFile
