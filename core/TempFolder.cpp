/*
 * Finds the program's private temporary folder, creating it through PrivateFolder::make when
 * needed, and deletes the files the program leaves there. path() returns the location from
 * candidate() only when make() reports Ready; clear() calls path() itself, so each clearing
 * creates or checks the folder first.
 */
#include "core/TempFolder.h"

#include "core/PrivateFolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <unistd.h>

namespace TempFolder {

// The runtime folder needs no uid in its name, but the shared temp folder does, so each user gets
// a separate folder: uid 1000 gives "<temp>/Halvex-1000".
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
    // Each refusal is logged with its reason and falls through to the empty return, which callers
    // take as "cannot be used".
    switch (PrivateFolder::make(dir)) {
    case PrivateFolder::Ready:
        return dir;
    case PrivateFolder::CannotCreate:
        qWarning() << "Cannot create the temporary folder" << dir;
        break;
    case PrivateFolder::NotAFolder:
        qWarning() << "Temporary folder refused (not a plain folder):" << dir;
        break;
    case PrivateFolder::OtherOwner:
        qWarning() << "Temporary folder refused (owned by another user):" << dir;
        break;
    case PrivateFolder::CannotNarrow:
        qWarning() << "Temporary folder refused (cannot be made private):" << dir;
        break;
    }
    return QString();
}

bool isProgramFile(const QString &name)
{
    // Camera photos ("acquired_image_" and the time), raw print panels
    // ("tmb_"), and the copies of a document's pictures (a counter and the
    // picture's suffix, "001.png").
    static const QRegularExpression forms(QRegularExpression::anchoredPattern(
        QStringLiteral("acquired_image_[0-9_]+\\.jpg|tmb_[A-Za-z0-9_]+\\.bmp|[0-9]{3,}\\.[A-Za-z0-9]{1,8}")));
    // The pattern is anchored, so the whole name must fit one form: "001.png" and "1234.jpeg"
    // match, while "01.png" or "001.png.bak" do not.
    return forms.match(name).hasMatch();
}

int clear()
{
    const QString dir = path();
    if (dir.isEmpty())
        return 0;
    int removed = 0;
    // Hidden also lists dot-names, and System adds FIFOs, sockets, devices and broken links, which
    // the check below then skips.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : entries) {
        // Only regular files: links and anything else stay untouched.
        if (info.isSymLink() || !info.isFile() || !isProgramFile(info.fileName()))
            continue;
        // A failed removal is not counted, and clearing goes on with the next entry.
        if (QFile::remove(info.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace TempFolder

