#include "core/SafeFile.h"

#include "core/AppTranslation.h"
#include "core/HeldFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QVector>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace SafeFile {

namespace {

// How much is handed to the system at once, so that a write is seen (and
// can be stopped) part-way.
constexpr qint64 kPiece = 16 * 1024;

std::function<void(qint64, qint64)> &writeObserver()
{
    static std::function<void(qint64, qint64)> observer;
    return observer;
}

} // namespace

void setWriteObserver(std::function<void(qint64 done, qint64 total)> observer)
{
    writeObserver() = std::move(observer);
}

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
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        const QString reason = file->errorString();
        ::close(fd);
        return fail(reason);
    }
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

// Removes the entry `name` of the open folder, one of the program's
// temporary names, when it is a leftover: a regular file of this user's
// that no write still running holds, still the file that was checked. The
// file is removed while its lock is held, so that a write that is just
// taking the file sees it gone and makes another.
bool removeIfLeftover(int dir, const QByteArray &name)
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
    struct stat now;
    return ::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev
           && now.st_ino == st.st_ino && ::unlinkat(dir, name.constData(), 0) == 0;
}

bool fail(QString *errorText, const QString &reason)
{
    if (errorText)
        *errorText = reason;
    return false;
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The mark of the program's temporary files: a save of card.tmb writes
// ".card.tmb.tombra-" and six letters or digits beside it. No one else
// chooses such a name, so only these are ever taken for leftovers.
const char kMark[] = ".tombra-";
constexpr int kMarkLetters = 6;

QByteArray temporaryName(const QByteArray &fileName)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = '.' + fileName + kMark;
    for (int i = 0; i < kMarkLetters; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return name;
}

bool isTemporaryNameOf(const QByteArray &entry, const QByteArray &fileName)
{
    const QByteArray stem = '.' + fileName + kMark;
    if (entry.size() != stem.size() + kMarkLetters || !entry.startsWith(stem))
        return false;
    for (int i = stem.size(); i < entry.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(entry.at(i))))
            return false;
    }
    return true;
}

// Creates a temporary file of a name not taken yet beside path, locked
// (flock) so that removeLeftovers() of any program leaves it alone; its
// descriptor, or -1 with errno set. The lock is taken once the file exists:
// a clean-up that came in between and took the file is seen (the name is no
// longer this file) and another name is made.
int createBeside(const QByteArray &path, QByteArray *created, mode_t createMode = 0666)
{
    const int slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : path.left(slash + 1);
    const QByteArray fileName = path.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = folder + temporaryName(fileName);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *created = name;
            return -1;
        }
        // Waits only for a clean-up that holds the file for a moment. A file
        // system without such locks cannot tell.
        int locked;
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat mine {};
        struct stat named {};
        if (::fstat(fd, &mine) == 0 && ::lstat(name.constData(), &named) == 0 && mine.st_dev == named.st_dev
            && mine.st_ino == named.st_ino) {
            *created = name;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Writes the bytes to a new file beside the regular file or free name
// `target` and renames it over target once all of them are on disk. `old`
// is target's state when it exists: the account must be allowed to write
// it, and the new file keeps its owner, group and permissions.
bool commit(const QByteArray &target, const struct stat *old, const QByteArray &data, QString *errorText,
            Refusal *refusal, int mode = -1)
{
    const auto refuse = [&](Refusal why, const QString &reason) {
        if (refusal)
            *refusal = why;
        return fail(errorText, reason);
    };
    // As the toolkit's own safe save: a file the account may not write is
    // not replaced either, although the folder would let the rename through.
    if (old && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0
        && (errno == EACCES || errno == EPERM))
        return refuse(FileNotWritable, tr_("This account may not write the file"));
    QByteArray temporary;
    // A file of a given mode is never more open than that, not even before
    // it is whole.
    const int fd = createBeside(target, &temporary, mode >= 0 ? mode_t(mode) & 0666 : 0666);
    if (fd < 0) {
        const int code = errno;
        // The folder takes no new file: the file is never written over in
        // place instead, where a failure would leave it cut short.
        if (code == EACCES || code == EPERM || code == EROFS)
            return refuse(NoNewFile, systemText(code));
        return fail(errorText, systemText(code));
    }
    Descriptor file;
    file.fd = fd;
    const auto abandon = [&](int code) {
        ::unlink(temporary.constData());
        return fail(errorText, systemText(code));
    };
    // The new file is the account's, in the folder's group where the folder
    // gives its own: where the old one differs, it is given the old owner.
    struct stat made {};
    if (old && ::fstat(fd, &made) == 0 && (made.st_uid != old->st_uid || made.st_gid != old->st_gid)
        && ::fchown(fd, old->st_uid, old->st_gid) != 0) {
        ::unlink(temporary.constData());
        // Replaced, the file would change hands.
        return refuse(FileNotWritable, old->st_uid != ::geteuid() ? tr_("The file belongs to another account")
                                                                   : tr_("The file belongs to a group of "
                                                                         "which this account is not a member"));
    }
    if ((mode >= 0 || old) && ::fchmod(fd, mode >= 0 ? mode_t(mode) & 07777 : old->st_mode & 07777) != 0)
        return abandon(errno);
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.constData() + done, size_t(qMin(kPiece, data.size() - done)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        if (written == 0)
            return abandon(ENOSPC);
        done += written;
        if (writeObserver())
            writeObserver()(done, data.size());
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    // The lock goes with the last descriptor of the file: a second one keeps
    // it until the rename is done, so that no clean-up takes the file in
    // between, while closing the first reports what the system reports then.
    Descriptor holder;
    holder.fd = ::dup(fd);
    file.fd = -1;
    if (::close(fd) != 0)
        return abandon(errno);
    if (writeObserver())
        writeObserver()(done, data.size());
    if (::rename(temporary.constData(), target.constData()) != 0)
        return abandon(errno);
    // The new name on disk too.
    const int slash = target.lastIndexOf('/');
    const QByteArray folderName = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const int folder = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

} // namespace

namespace {

// The file a temporary name of the program was made for ("card.tmb" of
// ".card.tmb.tombra-aB3dEf"); empty for any other name.
QByteArray fileOfTemporaryName(const QByteArray &entry)
{
    const int stem = entry.size() - kMarkLetters - int(sizeof kMark - 1);
    if (stem < 2 || !entry.startsWith('.') || entry.mid(stem, int(sizeof kMark - 1)) != kMark)
        return QByteArray();
    const QByteArray fileName = entry.mid(1, stem - 1);
    return isTemporaryNameOf(entry, fileName) ? fileName : QByteArray();
}

// Removes the leftovers in the folder whose entries `taken` accepts.
int removeFolderLeftovers(const QString &folder, const std::function<bool(const QByteArray &entry)> &taken)
{
    Descriptor dir;
    dir.fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        if (taken(raw))
            found << raw;
    }
    ::closedir(entries);
    int removed = 0;
    for (const QByteArray &raw : qAsConst(found)) {
        if (removeIfLeftover(dir.fd, raw))
            ++removed;
    }
    return removed;
}

} // namespace

int removeLeftoversIn(const QString &folder, const std::function<bool(const QString &fileName)> &ofFile)
{
    if (folder.isEmpty())
        return 0;
    return removeFolderLeftovers(folder, [&](const QByteArray &entry) {
        const QByteArray fileName = fileOfTemporaryName(entry);
        return !fileName.isEmpty() && ofFile(QFile::decodeName(fileName));
    });
}

int removeLeftovers(const QString &path)
{
    const QFileInfo target(path);
    const QByteArray name = QFile::encodeName(target.fileName());
    if (name.isEmpty())
        return 0;
    return removeFolderLeftovers(target.absolutePath(),
                                 [&](const QByteArray &entry) { return isTemporaryNameOf(entry, name); });
}

namespace {

// A file a document other than the writer holds is not replaced.
bool refuseHeld(const QString &path, const HeldFile *writer, QString *errorText, Refusal *refusal)
{
    QString reason;
    if (!HeldFile::heldByAnother(path, writer, &reason))
        return false;
    if (refusal)
        *refusal = HeldElsewhere;
    fail(errorText, reason);
    return true;
}

} // namespace

NewFile::NewFile(const QString &path, int mode)
    : m_target(path)
{
    QByteArray created;
    m_fd = createBeside(QFile::encodeName(path), &created, mode_t(mode) & 0666);
    if (m_fd < 0) {
        m_error = systemText(errno);
        return;
    }
    // Exactly that mode, whatever the umask.
    if (::fchmod(m_fd, mode_t(mode) & 07777) != 0) {
        m_error = systemText(errno);
        ::unlink(created.constData());
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_name = QFile::decodeName(created);
}

NewFile::~NewFile()
{
    if (m_fd < 0)
        return;
    if (!m_placed)
        ::unlink(QFile::encodeName(m_name).constData());
    ::close(m_fd);
}

NewFile::Placing NewFile::place()
{
    if (m_fd < 0)
        return PlaceFailed;
    const QByteArray from = QFile::encodeName(m_name);
    const QByteArray to = QFile::encodeName(m_target);
    const auto failed = [&](int code) {
        m_error = systemText(code);
        ::unlink(from.constData());
        return PlaceFailed;
    };
    if (::fsync(m_fd) != 0)
        return failed(errno);
    // Never over what is there by then: renamed without replacing, or,
    // where the file system cannot, linked and then unnamed.
    int placed = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (placed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        placed = ::link(from.constData(), to.constData());
        if (placed == 0)
            ::unlink(from.constData());
    }
    if (placed != 0) {
        if (errno == EEXIST) {
            ::unlink(from.constData());
            return TargetExists;
        }
        return failed(errno);
    }
    m_placed = true;
    const QByteArray folderName = QFile::encodeName(QFileInfo(m_target).absolutePath());
    const int folder = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return Placed;
}

bool write(const QString &path, const QByteArray &data, QString *errorText, Refusal *refusal, const HeldFile *writer)
{
    if (refusal)
        *refusal = NotRefused;
    if (!isWritableTarget(path, errorText) || refuseHeld(path, writer, errorText, refusal))
        return false;
    // A link is followed: its target is replaced and the link stays.
    QFileInfo file(path);
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    const QByteArray target = QFile::encodeName(file.isSymLink() ? path : file.filePath());
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return fail(errorText, tr_("Not a regular file"));
    if (!commit(target, exists ? &old : nullptr, data, errorText, refusal))
        return false;
    removeLeftovers(QFile::decodeName(target));
    return true;
}

namespace {

// What is at path, not followed: *exists and *old when something is; false
// with the reason when it may not be replaced (not a regular file, a link
// included, or a name the system cannot look at).
bool replaceableAt(const QByteArray &target, bool *exists, struct stat *old, QString *errorText)
{
    *exists = ::lstat(target.constData(), old) == 0;
    if (!*exists && errno != ENOENT)
        return fail(errorText, systemText(errno));
    if (*exists && !S_ISREG(old->st_mode))
        return fail(errorText, tr_("Not a regular file"));
    return true;
}

} // namespace

bool isReplaceableTarget(const QString &path, QString *errorText)
{
    bool exists = false;
    struct stat old {};
    const QByteArray target = QFile::encodeName(path);
    if (!replaceableAt(target, &exists, &old, errorText))
        return false;
    // What the write would refuse for the account is told before anything
    // is asked: a file it may not write, another account's file (whose
    // owner a replacement could not keep), a folder that takes no new file.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
        const int code = errno;
        if (code == EROFS)
            return fail(errorText, systemText(code));
        if (code == EACCES || code == EPERM)
            return fail(errorText, tr_("This account may not write the file"));
    }
    if (exists && ::geteuid() != 0 && old.st_uid != ::geteuid())
        return fail(errorText, tr_("The file belongs to another account"));
    if (exists && ::geteuid() != 0 && old.st_gid != ::getegid()) {
        // The replacement is given the old group, which only a member may.
        QVector<gid_t> groups(qMax(0, ::getgroups(0, nullptr)));
        const int count = ::getgroups(groups.size(), groups.data());
        if (count < 0 || !std::count(groups.cbegin(), groups.cbegin() + count, old.st_gid))
            return fail(errorText, tr_("The file belongs to a group of which this account is not a member"));
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int code = errno;
        if (code == EACCES || code == EPERM || code == EROFS)
            return fail(errorText, systemText(code));
    }
    return true;
}

bool replace(const QString &path, const QByteArray &data, QString *errorText, Refusal *refusal, int mode)
{
    if (refusal)
        *refusal = NotRefused;
    const QByteArray target = QFile::encodeName(path);
    struct stat old {};
    bool exists = false;
    if (!replaceableAt(target, &exists, &old, errorText))
        return false;
    if (refuseHeld(path, nullptr, errorText, refusal))
        return false;

    if (!commit(target, exists ? &old : nullptr, data, errorText, refusal, mode))
        return false;
    removeLeftovers(path);
    return true;
}

} // namespace SafeFile
