#include "core/IniFile.h"

#include <QFile>
#include <QSettings>

#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace IniFile {

namespace {

// Parses INI bytes with Qt's reader: through an anonymous memory file, named
// by its descriptor, which nothing else can reach or change.
bool parse(const QByteArray &bytes, const char *codec, Values *values)
{
    const int fd = ::memfd_create("tombra-ini", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    {
        QSettings ini(QStringLiteral("/proc/self/fd/%1").arg(fd), QSettings::IniFormat);
        // The sections are parsed when first asked for, in this encoding.
        if (codec)
            ini.setIniCodec(codec);
        const QStringList keys = ini.allKeys();
        for (const QString &key : keys)
            values->insert(key, ini.value(key));
    }
    ::close(fd);
    return true;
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
    // Counted while reading: a file that grows after the check is cut off
    // here all the same.
    const QByteArray bytes = file.read(MaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse(Unreadable, file.errorString());
    if (bytes.size() > MaxBytes)
        return refuse(TooLarge, QStringLiteral("The file is too large"));
    if (!parse(bytes, codec, values))
        return refuse(Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    return Read;
}

} // namespace IniFile
