// Enciphers the template document with the default document key.
//
//   templatemaker TEMPLATE.xml KEYS.ini OUT.tmb OUT.key
//
// The key is read from KEYS.ini alone ([Security] DocumentKey, 16 hex
// digits), never from the user's settings, so the build does not depend on
// who builds it. The XML must be a card document (root element "view").
// OUT.key receives the key the template was written with (16 hex digits):
// it is compiled in beside the template, so that the program opens its
// built-in templates whatever document key the site sets.

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/DataCipher.h"
#include "core/IniFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "templatemaker: %s\n", qPrintable(message));
    return 1;
}

bool writeWhole(const QString &path, const QByteArray &data, QString *reason)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *reason = out.errorString();
        return false;
    }
    if (out.write(data) != data.size() || !out.flush()) {
        *reason = out.errorString();
        out.cancelWriting();
        out.commit();
        return false;
    }
    if (!out.commit()) {
        *reason = out.errorString();
        return false;
    }
    return true;
}

} // namespace

// The settings code compiled in here words its reasons through the
// program's translation; the build tool speaks English only.
QString tr_(const char *english)
{
    return QString::fromUtf8(english);
}

namespace {

bool readDefaultKey(const QString &keysPath, quint64 *key)
{
    IniFile::Values keys;
    if (IniFile::read(keysPath, IniFile::AnyRegularFile, &keys) != IniFile::Read)
        return false;
    return AppSettings::parseKeyText(keys.value(QStringLiteral("Security/DocumentKey")).toString(), key);
}

bool isCardDocument(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("view"))
        return false;
    reader.skipCurrentElement();
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return fail(QStringLiteral("usage: templatemaker TEMPLATE.xml KEYS.ini OUT.tmb OUT.key"));

    QFile source(args.at(1));
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(args.at(1), source.errorString()));
    const QByteArray xml = source.readAll();
    if (!isCardDocument(xml))
        return fail(QStringLiteral("%1 is no card document").arg(args.at(1)));

    quint64 key = 0;
    if (!readDefaultKey(args.at(2), &key))
        return fail(QStringLiteral("no valid DocumentKey in %1").arg(args.at(2)));

    // The document form: always compressed, SHA-1 digest.
    DataCipher cipher(key);
    cipher.setCompressionMode(DataCipher::CompressionAlways);
    cipher.setIntegrityMode(DataCipher::ProtectionHash);
    const QByteArray container = cipher.encrypt(xml);
    if (cipher.lastError() != DataCipher::ErrorNoError)
        return fail(QStringLiteral("enciphering failed with code %1").arg(cipher.lastError()));

    QString reason;
    if (!writeWhole(args.at(3), container, &reason))
        return fail(QStringLiteral("cannot write %1: %2").arg(args.at(3), reason));
    const QByteArray keyText = QByteArray::number(key, 16).rightJustified(16, '0').toUpper() + '\n';
    if (!writeWhole(args.at(4), keyText, &reason))
        return fail(QStringLiteral("cannot write %1: %2").arg(args.at(4), reason));
    return 0;
}
