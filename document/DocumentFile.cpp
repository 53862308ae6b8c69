#include "document/DocumentFile.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/DataCipher.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The key the built-in templates were enciphered with, written beside them
// at build time.
bool builtInKey(quint64 *key)
{
    QFile file(QStringLiteral(":/Template/DocumentKey"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return AppSettings::parseKeyText(QString::fromLatin1(file.read(64)), key);
}

QString tooLarge()
{
    return QStringLiteral("%1 (%2 MiB)")
        .arg(tr_("The file is too large for a card document"))
        .arg(DocumentFile::MaxFileSize / (1024 * 1024));
}

bool fail(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return false;
}

// Reads at most MaxFileSize bytes of an open file, and tells a file that
// holds more.
bool readCapped(QFile *file, QByteArray *data, QString *reason)
{
    *data = file->read(DocumentFile::MaxFileSize + 1);
    if (file->error() != QFileDevice::NoError)
        return fail(reason, file->errorString());
    if (data->size() > DocumentFile::MaxFileSize) {
        data->clear();
        return fail(reason, tooLarge());
    }
    return true;
}

} // namespace

namespace DocumentFile {

bool isBuiltIn(const QString &path)
{
    return path.startsWith(QLatin1String(":/"));
}

bool read(const QString &path, QByteArray *data, QString *reason)
{
    data->clear();
    if (isBuiltIn(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(reason, file.errorString());
        return readCapped(&file, data, reason);
    }
    if (path.isEmpty())
        return fail(reason, tr_("No file name"));

    // Opened without blocking, so that a FIFO without a writer cannot hold
    // the program; the type and size are taken from the descriptor itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(reason, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return fail(reason, why);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(reason, tr_("The file is not a regular file"));
    }
    if (info.st_size > MaxFileSize) {
        ::close(fd);
        return fail(reason, tooLarge());
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(reason, file.errorString());
    }
    return readCapped(&file, data, reason);
}

QByteArray decipher(const QString &path, const QByteArray &data, int *error)
{
    if (isBuiltIn(path)) {
        quint64 key = 0;
        if (builtInKey(&key))
            return DataCipher::cryptDocumentWithKey(data, false, key, error);
    }
    return DataCipher::cryptDocument(data, false, error);
}

} // namespace DocumentFile
