/*
 * Seals and opens values with libsodium secretbox under a key kept in a per-user file. protect
 * loads the key, creating the file when it is missing, draws a fresh nonce and returns the prefix
 * plus the Base64 of the nonce followed by the box. unprotect strips the prefix, checks the
 * length, loads the key without ever creating it and opens the box. Every call reads the key file
 * again, and key bytes and plaintext buffers are wiped once they have been used.
 */
#include "core/ProtectedValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sodiumReady()
{
    // sodium_init runs once per process through the function-local static; a failure is
    // remembered, and from then on loadKey returns an empty key.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// A key file is used only when it is a regular file of the user, readable by
// nobody else, of the right size.
bool privateKeyFile(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    // The mask 077 covers the group and other bits, so any of them set refuses the file, as does a
    // size other than the key length.
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0
           && st.st_size == off_t(crypto_secretbox_KEYBYTES);
}

QByteArray readKey(const QByteArray &path)
{
    // O_NOFOLLOW makes the open fail when the path is a symbolic link, so the key is never read
    // through one.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray key(int(crypto_secretbox_KEYBYTES), '\0');
    bool ok = privateKeyFile(fd);
    if (ok) {
        const ssize_t n = ::read(fd, key.data(), size_t(key.size()));
        ok = n == ssize_t(key.size());
    }
    ::close(fd);
    // A file that fails the private check, or a short read, gives an empty key, and the buffer is
    // zeroed before it is dropped.
    if (!ok) {
        sodium_memzero(key.data(), size_t(key.size()));
        qWarning("The key file %s is not a private key file of this user; protected values stay closed.",
                 path.constData());
        return QByteArray();
    }
    return key;
}

// Writes a fresh key; false when another process made the file first.
bool writeNewKey(const QByteArray &path)
{
    // O_EXCL lets only one of two racing processes create the file; the other fails here and then
    // reads the winner's key.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    QByteArray key(int(crypto_secretbox_KEYBYTES), '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    const bool ok = ::write(fd, key.constData(), size_t(key.size())) == ssize_t(key.size())
                    && ::fsync(fd) == 0;
    sodium_memzero(key.data(), size_t(key.size()));
    ::close(fd);
    // A partly written file is removed so that a later call can create it again instead of
    // refusing it for its size.
    if (!ok) {
        qWarning("The key file %s could not be written.", path.constData());
        ::unlink(path.constData());
    }
    return ok;
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace

QString ProtectedValue::keyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/protection.key");
}

QByteArray ProtectedValue::loadKey(bool create)
{
    if (!sodiumReady())
        return QByteArray();
    const QString path = keyFilePath();
    const QByteArray nativePath = QFile::encodeName(path);
    // Only protect asks for creation; unprotect never makes a key, since a fresh key could not
    // open anything sealed before.
    if (create && !QFile::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeNewKey(nativePath); // a lost race leaves the other process's key, read below
    }
    return readKey(nativePath);
}

QString ProtectedValue::protect(const QByteArray &plain)
{
    QByteArray key = loadKey(true);
    if (key.isEmpty())
        return QString();

    // Layout is nonce, then tag, then ciphertext: a 10-byte plain value gives 24 + 16 + 10 = 50
    // bytes, which becomes 68 Base64 characters after the 4-character prefix.
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    wipe(key);
    return QLatin1String(Prefix) + QString::fromLatin1(sealed.toBase64());
}

bool ProtectedValue::isProtected(const QString &stored)
{
    return stored.startsWith(QLatin1String(Prefix));
}

bool ProtectedValue::unprotect(const QString &stored, QByteArray *plain)
{
    plain->clear();
    if (!isProtected(stored))
        return false;
    // Text that decodes to fewer bytes than nonce plus tag is refused before the key file is read.
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(int(qstrlen(Prefix))).toLatin1());
    const int overhead = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (sealed.size() < overhead)
        return false;
    QByteArray key = loadKey(false);
    if (key.isEmpty())
        return false;

    QByteArray opened(sealed.size() - overhead, '\0');
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    // The length passed counts the tag and the ciphertext after the nonce; a changed byte or a
    // different key makes the call return nonzero.
    const int result = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(opened.data()), nonce + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce,
        reinterpret_cast<const unsigned char *>(key.constData()));
    wipe(key);
    if (result != 0) {
        wipe(opened);
        return false;
    }
    *plain = opened;
    return true;
}

QString ProtectedValue::unprotectText(const QString &stored, bool *ok)
{
    QByteArray plain;
    const bool opened = unprotect(stored, &plain);
    if (ok)
        *ok = opened;
    // On failure plain is empty, so the text is empty too; the UTF-8 bytes are wiped after the
    // conversion.
    const QString text = QString::fromUtf8(plain);
    wipe(plain);
    return text;
}
