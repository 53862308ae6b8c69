/*
 * Reads, packs and deciphers card document files, and turns each failure into words for the
 * operator. read() opens built-in resource paths directly and every other path only through
 * RegularFile, then readCapped takes whatever the file yields up to the limit. pack() checks the
 * text limit, enciphers with DataCipher and refuses output larger than MaxFileSize. decipher()
 * gets its key from fileKey: built-in paths try the compiled key first and fall back to the site's
 * document key. Each reason goes through fail(), which writes it only when a reason pointer is
 * given and always returns false.
 */
#include "document/DocumentFile.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/DataCipher.h"
#include "core/RegularFile.h"
#include "core/SafeFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The key the built-in templates were enciphered with, written beside them
// at build time.
bool builtInKey(quint64 *key)
{
    QFile file(QStringLiteral(":/Template/DocumentKey"));
    // Without the resource key file there is no built-in key, and fileKey then falls back to the
    // site's document key.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // At most 64 bytes of key text are read; text that parseKeyText rejects also counts as no
    // built-in key.
    return AppSettings::parseKeyText(QString::fromLatin1(file.read(64)), key);
}

QString tooLarge()
{
    return QStringLiteral("%1 (%2 MiB)")
        .arg(tr_("The file is too large for a card document"))
        .arg(DocumentFile::MaxFileSize / (1024 * 1024));
}

// The limit of the unpacked text, as open and save name it.
QString textLimit()
{
    return tr_("a card document unpacks to at most %1 MiB").arg(DocumentFile::MaxTextSize / (1024 * 1024));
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
    // A read error is reported before the size, so a failed read is never mistaken for a short
    // file.
    if (file->error() != QFileDevice::NoError)
        return fail(reason, file->errorString());
    // One byte more than the limit is requested, so a file that yields more than the limit is told
    // apart from one exactly at it. With a limit of 8 MiB, reading 8 MiB + 1 bytes is refused,
    // while exactly 8 MiB is accepted.
    if (data->size() > DocumentFile::MaxFileSize) {
        // Cleared so that a caller never works on a truncated document.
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

QString suffix()
{
    return QStringLiteral("tmb");
}

bool hasDocumentSuffix(const QString &path)
{
    return QFileInfo(path).suffix().compare(suffix(), Qt::CaseInsensitive) == 0;
}

int removeKilledSaves()
{
    QStringList folders;
    {
        // The settings group lives only in this block, so the group is released before any files
        // are removed.
        const AppSettings::Group file(QStringLiteral("File"));
        for (const QString &recent : file.value(QStringLiteral("RecentFiles")).toStringList())
            folders << QFileInfo(recent).absolutePath();
        for (const char *key : {"SavePath", "OpenPath"}) {
            const QString folder = file.value(QLatin1String(key)).toString();
            if (!folder.isEmpty())
                folders << folder;
        }
    }
    // Folders are compared by canonical path, so one folder reached through several names is
    // scanned once. A folder that does not exist has an empty canonical path and is skipped.
    QStringList seen;
    int removed = 0;
    for (const QString &folder : qAsConst(folders)) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen << canonical;
        removed += SafeFile::removeLeftoversIn(canonical, [](const QString &name) { return hasDocumentSuffix(name); });
    }
    return removed;
}

QString suffixReason()
{
    return tr_("Only card documents are opened, and the name of a card document ends in .tmb");
}

bool read(const QString &path, QByteArray *data, QString *reason)
{
    data->clear();
    // Resource paths are not regular files on disk, so they skip the RegularFile check and only
    // the read cap applies.
    if (isBuiltIn(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(reason, file.errorString());
        return readCapped(&file, data, reason);
    }
    if (path.isEmpty())
        return fail(reason, tr_("No file name"));

    // A FIFO without a writer cannot hold the program; the size is the open
    // file's own.
    QFile file;
    QString why;
    switch (RegularFile::open(path, &file, &why)) {
    case RegularFile::OpenFailed:
        return fail(reason, why);
    case RegularFile::NotRegular:
        return fail(reason, tr_("The file is not a regular file"));
    case RegularFile::Opened:
        break;
    }
    // The opened file's size refuses a large file before any of it is read; readCapped still
    // catches a file that yields more than it reported.
    if (file.size() > MaxFileSize)
        return fail(reason, tooLarge());
    return readCapped(&file, data, reason);
}

QString mebibytes(qint64 bytes)
{
    // One decimal place, for example 73,728,000 bytes gives 70.3.
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}

bool documentKey(quint64 *key)
{
    bool ok = false;
    *key = AppSettings::securityKey(QStringLiteral("DocumentKey"), &ok);
    return ok;
}

bool pack(const QByteArray &xml, QByteArray *data, QString *reason)
{
    quint64 key = 0;
    if (!documentKey(&key)) {
        data->clear();
        return fail(reason, tr_("The document could not be enciphered; check the document key"));
    }
    return pack(xml, key, data, reason);
}

bool textWithinLimit(const QByteArray &xml, QString *reason)
{
    if (xml.size() <= MaxTextSize)
        return true;
    return fail(reason, tr_("The document's text would take %1 MiB, and %2").arg(mebibytes(xml.size()), textLimit()));
}

bool pack(const QByteArray &xml, quint64 key, QByteArray *data, QString *reason)
{
    data->clear();
    if (!textWithinLimit(xml, reason))
        return false;
    *data = DataCipher::cryptDocumentWithKey(xml, true, key);
    if (data->isEmpty())
        return fail(reason, tr_("The document could not be enciphered; check the document key"));
    // Ciphered output can exceed the file limit even when the text is within its own limit. The
    // size is kept before clearing so the message can name it.
    if (data->size() > MaxFileSize) {
        const qint64 size = data->size();
        data->clear();
        return fail(reason, tr_("The document's file would take %1 MiB, and a card document takes at most %2 MiB")
                                .arg(mebibytes(size))
                                .arg(MaxFileSize / (1024 * 1024)));
    }
    return true;
}

QByteArray decipher(const QString &path, const QByteArray &data, int *error)
{
    quint64 key = 0;
    if (!fileKey(path, &key)) {
        if (error)
            *error = DataCipher::ErrorNoKeySet;
        return QByteArray();
    }
    return decipher(data, key, error);
}

bool fileKey(const QString &path, quint64 *key)
{
    // A built-in path whose compiled key cannot be read still tries the site's document key.
    if (isBuiltIn(path) && builtInKey(key))
        return true;
    return documentKey(key);
}

QByteArray decipher(const QByteArray &data, quint64 key, int *error)
{
    return DataCipher::cryptDocumentWithKey(data, false, key, error);
}

QString decipherFailure(int error)
{
    switch (error) {
    case DataCipher::ErrorNoKeySet: {
        // A key that is there but cannot be read is named, with its file.
        const QString name = QStringLiteral("DocumentKey");
        quint64 key = 0;
        QString source;
        QString fileProblem;
        // Any key state other than KeyUnreadable is reported simply as no key set.
        if (AppSettings::readSecurityKey(name, &key, &source, &fileProblem) != AppSettings::KeyUnreadable)
            return tr_("No document key is set");
        QString text = QStringLiteral("%1 Security/%2 (%3)").arg(tr_("The key setting cannot be read"), name, source);
        if (!fileProblem.isEmpty())
            text += QStringLiteral(": ") + AppTranslation::translate(fileProblem);
        return text;
    }
    case DataCipher::ErrorUnknownVersion:
        return tr_("The file is not an enciphered card document");
    case DataCipher::ErrorTooLarge:
        return QStringLiteral("%1; %2").arg(tr_("The document is too large to open"), textLimit());
    default:
        // Every other DataCipher error, a wrong key among them, gets this one message.
        return tr_("The file is damaged, or it was written with another document key");
    }
}

} // namespace DocumentFile
