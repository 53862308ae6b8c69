#include "core/HeldFile.h"

#include "core/AppTranslation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_PATH
#define O_PATH O_RDONLY
#endif

namespace {

// Every holder that holds a file now.
struct Holders
{
    QMutex mutex;
    QList<const HeldFile *> list;
};

Holders &holders()
{
    static Holders all;
    return all;
}

} // namespace

HeldFile::~HeldFile()
{
    release();
}

QString HeldFile::placeOf(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // Links are followed as a write follows them: the file it replaces.
    QFileInfo file(path);
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    const QString folder = file.absolutePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return QDir(canonical.isEmpty() ? QDir::cleanPath(folder) : canonical).filePath(file.fileName());
}

void HeldFile::hold(const QString &path)
{
    const QString place = placeOf(path);
    // A reference to the file itself, taken through every link.
    int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    Holders &all = holders();
    QMutexLocker lock(&all.mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_device = fd >= 0 ? st.st_dev : 0;
    m_inode = fd >= 0 ? st.st_ino : 0;
    m_place = place;
    if (!m_place.isEmpty() && !all.list.contains(this))
        all.list.append(this);
    else if (m_place.isEmpty())
        all.list.removeAll(this);
}

void HeldFile::release()
{
    Holders &all = holders();
    QMutexLocker lock(&all.mutex);
    all.list.removeAll(this);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_device = 0;
    m_inode = 0;
    m_place.clear();
}

namespace {

// The file a name leads to now, through every link; false when there is none.
bool fileAt(const QString &path, struct stat *file)
{
    return ::stat(QFile::encodeName(path).constData(), file) == 0;
}

} // namespace

HeldFile::Match HeldFile::matches(const QString &place, const struct stat *file) const
{
    if (m_place.isEmpty() || place.isEmpty())
        return NotHeld;
    if (place == m_place)
        return SamePlace;
    if (m_fd >= 0 && file && file->st_dev == m_device && file->st_ino == m_inode)
        return SameFile;
    return NotHeld;
}

HeldFile::Match HeldFile::match(const QString &path) const
{
    struct stat file {};
    return matches(placeOf(path), fileAt(path, &file) ? &file : nullptr);
}

bool HeldFile::heldByAnother(const QString &path, const HeldFile *asker, QString *reason)
{
    const QString place = placeOf(path);
    struct stat st {};
    const struct stat *file = fileAt(path, &st) ? &st : nullptr;
    if (asker && asker->matches(place, file) == SamePlace)
        return false;
    Holders &all = holders();
    QMutexLocker lock(&all.mutex);
    for (const HeldFile *holder : qAsConst(all.list)) {
        if (holder == asker || holder->matches(place, file) == NotHeld)
            continue;
        if (reason)
            *reason = tr_("The file is open in another window (%1)").arg(holder->m_place);
        return true;
    }
    return false;
}
