#include "core/FileLock.h"

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileLock {

namespace {
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

Result lockExclusive(int fd, int waitMs, QString *reason)
{
    const auto unusable = [reason](int error) {
        if (reason)
            *reason = systemText(error);
        return Unusable;
    };
    const auto busy = [reason] {
        if (reason)
            *reason = QStringLiteral("Another program holds the file locked");
        return Busy;
    };
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return Held;
    if (errno != EWOULDBLOCK)
        return unusable(errno);
    if (waitMs <= 0)
        return busy();

    // The wait is the system's own (programs waiting take the lock in turn
    // as it is let go, where trying again now and then could miss it every
    // time), made by a helper thread on a second descriptor of the same
    // open file, which shares its lock. Should the wait end first, the
    // helper lets the lock go as soon as it has it.
    struct Wait
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        int error = 0;
    };
    const int second = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (second < 0)
        return unusable(errno);
    const auto wait = std::make_shared<Wait>();
    std::thread([wait, second] {
        int result;
        do
            result = ::flock(second, LOCK_EX);
        while (result != 0 && errno == EINTR);
        const int error = result == 0 ? 0 : errno;
        std::lock_guard<std::mutex> lock(wait->mutex);
        if (wait->abandoned && result == 0)
            ::flock(second, LOCK_UN);
        ::close(second);
        wait->error = error;
        wait->finished = true;
        wait->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(wait->mutex);
    if (!wait->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&wait] { return wait->finished; })) {
        wait->abandoned = true;
        return busy();
    }
    return wait->error == 0 ? Held : unusable(wait->error);
}

FolderLock::FolderLock(const QString &folder, int waitMs)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    m_fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        // A folder that may be written but not read (mode 0733) takes files
        // but no lock.
        m_reason = error == EACCES || error == EPERM
                       ? QStringLiteral("This account may not read the folder, so it cannot lock it against other "
                                        "programs' writes")
                       : systemText(error);
        return;
    }
    m_result = lockExclusive(m_fd, waitMs, &m_reason);
}

HeldLock::~HeldLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

LockFile::LockFile(const QString &path, int waitMs)
{
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A lock file that is there is opened as it is; one is made only where
    // none is, so that one that cannot be opened is never mistaken for a
    // place where no lock file can be made.
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_fd = ::open(name.constData(), flags);
        if (m_fd >= 0)
            break;
        int error = errno;
        if (error == EINTR)
            continue;
        if (error == ENOENT) {
            m_fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0600);
            if (m_fd >= 0)
                break;
            error = errno;
            // Made by another program meanwhile: open that one.
            if ((error == EEXIST || error == EINTR) && attempt < 100)
                continue;
            refuse(SystemRefused, error);
            return;
        }
        struct stat there {};
        if (::lstat(name.constData(), &there) != 0)
            refuse(SystemRefused, error);
        else if (!S_ISREG(there.st_mode) || there.st_uid != ::geteuid())
            refuse(NotOwnRegularFile);
        else
            refuse(error == EACCES || error == EPERM ? MayNotOpen : SystemRefused, error);
        return;
    }
    struct stat opened {};
    if (::fstat(m_fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
        refuse(NotOwnRegularFile);
        return;
    }
    m_result = lockExclusive(m_fd, waitMs, &m_reason);
    if (m_result == Unusable)
        m_refusal = SystemRefused;
}

void LockFile::refuse(Refusal why, int error)
{
    m_result = Unusable;
    m_refusal = why;
    if (error != 0)
        m_reason = systemText(error);
}

} // namespace FileLock
