#include "core/SafeFile.h"

#include "core/AppTranslation.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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

namespace {

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Creates a file of a name not taken yet beside path; its descriptor, or -1
// with errno set.
int createBeside(const QByteArray &path, QByteArray *created)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            path + ".new-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            *created = name;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool replace(const QString &path, const QByteArray &data, QString *errorText)
{
    const auto fail = [errorText](const QString &reason) {
        if (errorText)
            *errorText = reason;
        return false;
    };
    const QByteArray target = QFile::encodeName(path);
    struct stat old {};
    const bool exists = ::lstat(target.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return fail(systemText(errno));
    if (exists && !S_ISREG(old.st_mode))
        return fail(tr_("Not a regular file"));

    QByteArray temporary;
    const int fd = createBeside(target, &temporary);
    if (fd < 0)
        return fail(systemText(errno));
    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(systemText(code));
    };
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0)
        return abandon(errno);
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        if (written == 0)
            return abandon(ENOSPC);
        done += written;
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(systemText(code));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(systemText(code));
    }
    // The new name on disk too.
    const QByteArray folderName = QFile::encodeName(QFileInfo(path).path());
    const int folder = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

} // namespace SafeFile
