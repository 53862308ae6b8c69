#include "core/HeldFile.h"

#include "core/AppTranslation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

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
    Holders &all = holders();
    QMutexLocker lock(&all.mutex);
    all.list.removeAll(this);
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
    Holders &all = holders();
    QMutexLocker lock(&all.mutex);
    m_place = place;
    listed();
}

void HeldFile::reserve(const QString &path)
{
    const QString place = placeOf(path);
    Holders &all = holders();
    QMutexLocker lock(&all.mutex);
    m_reserved = place;
    listed();
}

void HeldFile::release()
{
    Holders &all = holders();
    QMutexLocker lock(&all.mutex);
    m_place.clear();
    listed();
}

void HeldFile::listed()
{
    QList<const HeldFile *> &list = holders().list;
    const bool holds = !m_place.isEmpty() || !m_reserved.isEmpty();
    if (holds && !list.contains(this))
        list.append(this);
    else if (!holds)
        list.removeAll(this);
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
    if (place.isEmpty())
        return NotHeld;
    if (place == m_place || place == m_reserved)
        return SamePlace;
    if (m_place.isEmpty())
        return NotHeld;
    // The file held is the one at the place now: another name of it is
    // held, a name of a file moved away from the place is not.
    struct stat held {};
    if (file && fileAt(m_place, &held) && file->st_dev == held.st_dev && file->st_ino == held.st_ino)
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
            *reason = tr_("The file is open in another window (%1)")
                      .arg(holder->m_place.isEmpty() ? holder->m_reserved : holder->m_place);
        return true;
    }
    return false;
}
