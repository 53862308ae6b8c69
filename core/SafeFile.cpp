#include "core/SafeFile.h"

#include "core/AppTranslation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    // Held while the bytes are written, so that removeLeftovers() never takes
    // the named temporary file of a write still running for a leftover.
    ::flock(file.handle(), LOCK_EX | LOCK_NB);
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

// Closes a descriptor when it goes.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Whether the entry `name` of the open folder is a leftover to remove.
bool isLeftover(int dir, const QByteArray &name, const std::function<bool(const QByteArray &)> &isOurs)
{
    Descriptor file;
    file.fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0)
        return false;
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // A write still running holds its file locked. A file system without
    // such locks cannot tell: its leftovers are taken as they look.
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    char start[16];
    ssize_t got = 0;
    do
        got = ::read(file.fd, start, sizeof start);
    while (got < 0 && errno == EINTR);
    if (got < 0 || !isOurs(QByteArray(start, int(got))))
        return false;
    // The name still stands for the file that was checked.
    struct stat now;
    return ::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev
           && now.st_ino == st.st_ino;
}

} // namespace

int removeLeftovers(const QString &path, const std::function<bool(const QByteArray &start)> &isOurs)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    if (name.isEmpty() || !isOurs)
        return 0;
    // QSaveFile's temporary name: the target's, a dot and six letters.
    const QRegularExpression form(QStringLiteral("\\A%1\\.[A-Za-z]{6}\\z").arg(QRegularExpression::escape(name)));
    Descriptor dir;
    dir.fd = ::open(QFile::encodeName(target.absolutePath()).constData(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0)
        return 0;
    const int listing = ::dup(dir.fd);
    DIR *entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return 0;
    }
    QList<QByteArray> found;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray raw(entry->d_name);
        if (form.match(QFile::decodeName(raw)).hasMatch())
            found << raw;
    }
    ::closedir(entries);
    int removed = 0;
    for (const QByteArray &raw : qAsConst(found)) {
        if (isLeftover(dir.fd, raw, isOurs) && ::unlinkat(dir.fd, raw.constData(), 0) == 0)
            ++removed;
    }
    return removed;
}

} // namespace SafeFile
