#include "core/SafeFile.h"

#include "core/AppTranslation.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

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
