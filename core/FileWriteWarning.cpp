/*
 * Warns about files that cannot be read or written by translating a title and leading words and
 * handing them to UiPrompt on the application's thread. openProgramData opens program data only as
 * a regular file and decides which failures deserve a warning.
 */
#include "core/FileWriteWarning.h"

#include "core/AppTranslation.h"
#include "core/RegularFile.h"
#include "core/UiPrompt.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <sys/stat.h>

namespace {

void warnAboutFile(const char *title, const char *what, const QString &path, const QString &errorText)
{
    // The title and leading words are translated, while the path and error text are shown as
    // given.
    const QString caption = AppTranslation::translate(QString::fromLatin1(title));
    const QString text = QStringLiteral("%1 %2:\n%3.")
                             .arg(AppTranslation::translate(QString::fromLatin1(what)), path, errorText);
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object nothing is shown.
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        UiPrompt::warning(nullptr, caption, text);
        return;
    }
    // Caption and text are captured by value because the caller returns before the queued call
    // runs.
    QMetaObject::invokeMethod(
        app, [caption, text] { UiPrompt::warning(nullptr, caption, text); }, Qt::QueuedConnection);
}

} // namespace

void warnCannotWriteFile(const QString &path, const QString &errorText)
{
    warnAboutFile("Save File", "Cannot write file", path, errorText);
}

void warnCannotReadFile(const QString &path, const QString &errorText)
{
    warnAboutFile("Load File", "Cannot read file", path, errorText);
}

bool openProgramData(const QString &path, QFile *file)
{
    QString why;
    switch (RegularFile::open(path, file, &why)) {
    case RegularFile::Opened:
        return true;
    case RegularFile::NotRegular:
        warnCannotReadFile(path, tr_("Not a regular file"));
        return false;
    // A failed open falls through to decide whether the name is there at all.
    case RegularFile::OpenFailed:
        break;
    }
    // A name that is there (a link to nothing included) names a fault.
    struct stat info {};
    // lstat, not stat, so a link to nothing counts as present and is warned about, while an absent
    // name gives false silently.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        warnCannotReadFile(path, why);
    return false;
}
