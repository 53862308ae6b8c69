#include "core/IniFile.h"

#include <QFile>
#include <QSettings>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace IniFile {

namespace {

// Parses the open file with Qt's INI reader, through its descriptor: the
// file that was checked, whatever its name leads to by now.
void parse(const QFile &file, const char *codec, Values *values)
{
    QSettings ini(QStringLiteral("/proc/self/fd/%1").arg(file.handle()), QSettings::IniFormat);
    // The sections are parsed when first asked for, in this encoding.
    if (codec)
        ini.setIniCodec(codec);
    const QStringList keys = ini.allKeys();
    for (const QString &key : keys)
        values->insert(key, ini.value(key));
}

} // namespace

Result read(const QString &path, Trust trust, Values *values, QString *reason, const char *codec)
{
    values->clear();
    const auto refuse = [reason](Result result, const QString &why) {
        if (reason)
            *reason = why;
        return result;
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(native.constData(), &link) != 0) {
        // A path below something that is no folder names no file either.
        if (errno == ENOENT || errno == ENOTDIR)
            return Missing;
        return refuse(Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    }
    QFile file;
    QString systemError;
    const RegularFile::Links links = trust == OwnFileOnly ? RegularFile::RefuseLinks : RegularFile::FollowLinks;
    switch (RegularFile::open(path, &file, &systemError, links)) {
    case RegularFile::Opened:
        break;
    case RegularFile::NotRegular:
        if (trust == OwnFileOnly && S_ISLNK(link.st_mode))
            return refuse(Link, QStringLiteral("The file is a link"));
        return refuse(NotRegular, QStringLiteral("Not a regular file"));
    case RegularFile::OpenFailed:
        return refuse(Unreadable, systemError);
    }
    struct stat opened {};
    if (::fstat(file.handle(), &opened) != 0)
        return refuse(Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    if (trust == OwnFileOnly && opened.st_uid != ::geteuid())
        return refuse(OtherOwner, QStringLiteral("The file belongs to another account"));
    // Counted while reading, and the size checked again after the parse: a
    // file that grows meanwhile is refused all the same.
    qint64 size = 0;
    char buffer[64 * 1024];
    for (qint64 n; (n = file.read(buffer, sizeof buffer)) > 0;) {
        size += n;
        if (size > MaxBytes)
            return refuse(TooLarge, QStringLiteral("The file is too large"));
    }
    if (file.error() != QFileDevice::NoError)
        return refuse(Unreadable, file.errorString());
    parse(file, codec, values);
    struct stat after {};
    if (::fstat(file.handle(), &after) != 0 || after.st_size != size) {
        values->clear();
        return refuse(TooLarge, QStringLiteral("The file is too large"));
    }
    return Read;
}

} // namespace IniFile
