#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/DataCipher.h"
#include "core/PackedText.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace {

QString dataPath(const QString &name)
{
    return QStringLiteral(TOMBRA_TEST_DATA "/cipher/") + name;
}

QByteArray readData(const QString &name)
{
    QFile file(dataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return file.readAll();
}

// The key the golden files were made with, as its 16 hex digits.
QString goldenKeyText()
{
    return QString::fromLatin1(readData(QStringLiteral("key.txt")).trimmed());
}

quint64 goldenKey()
{
    return goldenKeyText().toULongLong(nullptr, 16);
}

QByteArray longXml()
{
    QByteArray xml("<?xml version=\"1.0\"?>\n<document>\n");
    for (int i = 0; i < 40; ++i)
        xml += "  <item type=\"text\" x=\"" + QByteArray::number(i * 10) + "\" text=\"Name\"/>\n";
    return xml + "</document>\n";
}

// Collects every message written while it lives.
class MessageLog
{
public:
    MessageLog() { s_log = this; m_previous = qInstallMessageHandler(handler); }
    ~MessageLog() { qInstallMessageHandler(m_previous); s_log = nullptr; }
    QStringList lines;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_log->lines << message;
        if (s_log->m_previous)
            s_log->m_previous(type, context, message);
    }
    static MessageLog *s_log;
    QtMessageHandler m_previous = nullptr;
};
MessageLog *MessageLog::s_log = nullptr;

} // namespace

class TestDataCipher : public QObject
{
    Q_OBJECT
    static QString programDir() { return AppSettings::instance()->appDirPath; }

    // A program folder of the test's own for the lifetime of the result.
    static auto ownProgramFolder()
    {
        const QString saved = programDir();
        AppSettings::instance()->appDirPath = TestHarness::makeFolder(QStringLiteral("keys program"));
        return qScopeGuard([saved] { AppSettings::instance()->appDirPath = saved; });
    }

private slots:
    void init()
    {
        AppSettings::remove(QStringLiteral("Security"), QStringLiteral("DocumentKey"));
        AppSettings::remove(QStringLiteral("Security"), QStringLiteral("PasswordKey"));
    }

    // Containers made by the independent reference script decipher here.
    void goldenContainers_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<char>("flags");
        QTest::newRow("document: compressed, SHA-1") << "golden_document.bin" << "plain_document.xml" << '5';
        QTest::newRow("short text: plain, CRC-16") << "golden_checksum.bin" << "plain_short.txt" << '2';
        QTest::newRow("empty document") << "golden_empty.bin" << QString() << '5';
    }

    void goldenContainers()
    {
        QFETCH(QString, container);
        QFETCH(QString, plain);
        QFETCH(char, flags);
        const QByteArray bytes = readData(container);
        QCOMPARE(bytes.at(0), char(0x09));
        QCOMPARE(bytes.at(1), flags);

        DataCipher cipher(goldenKey());
        cipher.setIntegrityMode(DataCipher::ProtectionNone); // modes only steer enciphering
        const QByteArray expected = plain.isEmpty() ? QByteArray() : readData(plain);
        QCOMPARE(cipher.decrypt(bytes), expected);
        QCOMPARE(cipher.lastError(), 0);
    }

    // The document transform takes its key from the settings, with the
    // program folder's keys.ini as default.
    void documentTransformKey()
    {
        const QByteArray golden = readData(QStringLiteral("golden_document.bin"));
        QVERIFY(DataCipher::cryptDocument(golden, false).isEmpty());

        AppSettings::setValue(QStringLiteral("Security"), QStringLiteral("DocumentKey"), goldenKeyText());
        QCOMPARE(DataCipher::cryptDocument(golden, false), readData(QStringLiteral("plain_document.xml")));

        // Written with the default key, read back only with it.
        AppSettings::remove(QStringLiteral("Security"), QStringLiteral("DocumentKey"));
        const QByteArray xml = longXml();
        const QByteArray container = DataCipher::cryptDocument(xml, true);
        QCOMPARE(container.left(2), QByteArray("\x09" "5"));
        QCOMPARE(DataCipher::cryptDocument(container, false), xml);
        DataCipher defaultKey(AppSettings::securityKey(QStringLiteral("DocumentKey")));
        QCOMPARE(defaultKey.decrypt(container), xml);
        AppSettings::setValue(QStringLiteral("Security"), QStringLiteral("DocumentKey"), goldenKeyText());
        QVERIFY(DataCipher::cryptDocument(container, false).isEmpty());
    }

    // A document container without checksum or digest is no document: the
    // integrity test could be skipped by a flag alone.
    void documentTransformNeedsADigest()
    {
        DataCipher writer(AppSettings::securityKey(QStringLiteral("DocumentKey")));
        writer.setCompressionMode(DataCipher::CompressionAlways);
        for (int integrity : {int(DataCipher::ProtectionNone), int(DataCipher::ProtectionChecksum)}) {
            writer.setIntegrityMode(integrity);
            const QByteArray container = writer.encrypt(longXml());
            QCOMPARE(writer.decrypt(container), longXml());
            QCOMPARE(DataCipher::cryptDocument(container, false).isEmpty(), integrity == DataCipher::ProtectionNone);
        }
    }

    // A key setting that is present but not 16 hexadecimal digits is an
    // error: no key at all is used (never keys.ini's shipped key), documents
    // are neither enciphered nor deciphered.
    // An empty value counts as absent and falls back to keys.ini.
    void unreadableKeySettingUsesNoKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("inKeysIni");
        const QVariant list = QStringList{"01234567", "89ABCDEF"};
        struct Case { const char *row; const char *name; QVariant value; bool inKeysIni; };
        const Case cases[] = {
            {"0x prefix", "DocumentKey", QString("0x0123456789ABCDEF"), false},
            {"0x prefix, 16 characters", "DocumentKey", QString("0x0123456789ABCD"), false},
            {"15 digits", "DocumentKey", QString("0123456789ABCDE"), false},
            {"17 digits", "DocumentKey", QString("0123456789ABCDEF0"), false},
            {"not hexadecimal", "DocumentKey", QString("0123456789ABCDEG"), false},
            {"sign", "DocumentKey", QString("+123456789ABCDEF"), false},
            {"blank inside", "DocumentKey", QString("01234567 9ABCDEF"), false},
            {"only blanks", "DocumentKey", QString("   "), false},
            {"a list (comma in the file)", "DocumentKey", list, false},
            {"password key", "PasswordKey", QString("0x0123456789ABCDEF"), false},
            {"in keys.ini", "DocumentKey", QString("0x0123456789ABCDEF"), true},
            {"password key in keys.ini", "PasswordKey", QString("12345"), true},
        };
        for (const Case &c : cases)
            QTest::newRow(c.row) << QString(c.name) << c.value << c.inKeysIni;
    }

    void unreadableKeySettingUsesNoKey()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(bool, inKeysIni);
        const auto restore = ownProgramFolder();
        QByteArray keys = "[Security]\nDocumentKey=00000000000000AA\nPasswordKey=00000000000000BB\n";
        if (inKeysIni) {
            keys.replace(name.toLatin1() + "=00000000000000" + (name == "DocumentKey" ? "AA" : "BB"),
                         name.toLatin1() + "=" + value.toString().toLatin1());
        } else {
            AppSettings::setValue("Security", name, value);
        }
        TestHarness::writeFile(programDir() + "/keys.ini", keys);
        quint64 key = 1;
        QString source;
        QCOMPARE(AppSettings::readSecurityKey(name, &key, &source), AppSettings::KeyUnreadable);
        QCOMPARE(key, quint64(0));
        QCOMPARE(source, inKeysIni ? programDir() + "/keys.ini" : AppSettings::filePath());
        bool ok = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
        QCOMPARE(AppSettings::securityKey(name, &ok), quint64(0));
        QVERIFY(!ok);
        if (name == "DocumentKey") {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
            QVERIFY(DataCipher::cryptDocument("<view/>", true).isEmpty());
        }

        AppSettings::remove("Security", name);
        QFile::remove(programDir() + "/keys.ini");
    }

    // Readable keys, and an empty value that stands for no value.
    void readableKeySetting_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("upper case") << "0123456789ABCDEF" << Q_UINT64_C(0x0123456789ABCDEF);
        QTest::newRow("lower case") << "0123456789abcdef" << Q_UINT64_C(0x0123456789ABCDEF);
        QTest::newRow("blanks around") << " 0123456789ABCDEF " << Q_UINT64_C(0x0123456789ABCDEF);
        QTest::newRow("empty: keys.ini's") << "" << Q_UINT64_C(0xAA);
    }

    void readableKeySetting()
    {
        QFETCH(QString, configured);
        QFETCH(quint64, expected);
        const auto restore = ownProgramFolder();
        TestHarness::writeFile(programDir() + "/keys.ini", "[Security]\nDocumentKey=00000000000000AA\n");
        AppSettings::setValue("Security", "DocumentKey", configured);
        quint64 key = 0;
        QCOMPARE(AppSettings::readSecurityKey("DocumentKey", &key), AppSettings::KeyValid);
        QCOMPARE(key, expected);
        AppSettings::remove("Security", "DocumentKey");
        QFile::remove(programDir() + "/keys.ini");
    }

    // The settings file is read from its own bytes each time a key is
    // asked for, as keys.ini is: a key edited there while the program runs
    // (even keeping the file's size and time) counts at once, a key taken
    // out leaves keys.ini's, and a change of this program not yet in the
    // file is its own.
    void aKeyEditedInTheSettingsFileCountsAtOnce()
    {
        const auto restore = ownProgramFolder();
        TestHarness::writeFile(programDir() + "/keys.ini", "[Security]\nDocumentKey=00000000000000AA\n");
        const auto cleanUp = qScopeGuard([] {
            AppSettings::remove("Security", "DocumentKey");
            AppSettings::sync();
        });
        AppSettings::setValue("Security", "DocumentKey", QStringLiteral("1111111111111111"));
        AppSettings::sync();
        QVERIFY(!AppSettings::hasUnwrittenChanges());
        quint64 key = 0;
        QCOMPARE(AppSettings::readSecurityKey("DocumentKey", &key), AppSettings::KeyValid);
        QCOMPARE(key, Q_UINT64_C(0x1111111111111111));
        const QByteArray first = DataCipher::cryptDocument(longXml(), true);

        // Edited by hand: the same size, the same time.
        const QString file = AppSettings::filePath();
        const QFileInfo before(file);
        QFile settings(file);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QByteArray bytes = settings.readAll();
        settings.close();
        QVERIFY(bytes.contains("1111111111111111"));
        bytes.replace("1111111111111111", "2222222222222222");
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(bytes);
        QVERIFY(settings.flush());
        QVERIFY(settings.setFileTime(before.lastModified(), QFileDevice::FileModificationTime));
        settings.close();
        QCOMPARE(QFileInfo(file).lastModified(), before.lastModified());
        QCOMPARE(QFileInfo(file).size(), before.size());
        QCOMPARE(AppSettings::readSecurityKey("DocumentKey", &key), AppSettings::KeyValid);
        QCOMPARE(key, Q_UINT64_C(0x2222222222222222));
        QVERIFY(DataCipher::cryptDocument(first, false).isEmpty());
        const QByteArray second = DataCipher::cryptDocument(longXml(), true);
        QCOMPARE(DataCipher(Q_UINT64_C(0x2222222222222222)).decrypt(second), longXml());

        // Taken out of the file: keys.ini's key.
        bytes.replace("DocumentKey=2222222222222222", "");
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(bytes);
        settings.close();
        QCOMPARE(AppSettings::readSecurityKey("DocumentKey", &key), AppSettings::KeyValid);
        QCOMPARE(key, Q_UINT64_C(0xAA));

        // This program's own change, before it is written, is its own.
        AppSettings::setValue("Security", "DocumentKey", QStringLiteral("3333333333333333"));
        QCOMPARE(AppSettings::readSecurityKey("DocumentKey", &key), AppSettings::KeyValid);
        QCOMPARE(key, Q_UINT64_C(0x3333333333333333));
        QFile::remove(programDir() + "/keys.ini");
    }

    // Without a configured key nothing is enciphered with a made-up one.
    void documentTransformWithoutKey()
    {
        AppSettings::setValue(QStringLiteral("Security"), QStringLiteral("DocumentKey"), QStringLiteral("nothex"));
        const QString savedDir = AppSettings::instance()->appDirPath;
        AppSettings::instance()->appDirPath = TestHarness::makeFolder(QStringLiteral("nokeys"));
        QVERIFY(DataCipher::cryptDocument(QByteArray("<document/>"), true).isEmpty());
        DataCipher cipher;
        QCOMPARE(cipher.passwdCryption(QStringLiteral("secret"), true), QString());
        QCOMPARE(cipher.lastError(), int(DataCipher::ErrorNoKeySet));
        AppSettings::instance()->appDirPath = savedDir;
    }

    // Containers written here are read by the reference script.
    void readByReference_data()
    {
        QTest::addColumn<int>("compression");
        QTest::addColumn<int>("integrity");
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("document modes") << 1 << 2 << longXml();
        QTest::newRow("document modes, empty") << 1 << 2 << QByteArray();
        QTest::newRow("automatic, CRC-16, compressed") << 0 << 1 << longXml();
        QTest::newRow("automatic, CRC-16, short") << 0 << 1 << QByteArray("0123456789");
        QTest::newRow("never, no integrity") << 2 << 0 << QByteArray("\x00\xff\x80 binary", 10);
    }

    void readByReference()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        QFETCH(int, compression);
        QFETCH(int, integrity);
        QFETCH(QByteArray, plain);

        DataCipher cipher(goldenKey());
        cipher.setCompressionMode(compression);
        cipher.setIntegrityMode(integrity);
        const QByteArray container = cipher.encrypt(plain);
        QCOMPARE(cipher.lastError(), 0);
        const QString file = TestHarness::makeFolder(QStringLiteral("reference")) + QStringLiteral("/c.tmb");
        QVERIFY(TestHarness::writeFile(file, container));

        QProcess process;
        process.start(python, {dataPath(QStringLiteral("make_golden.py")), QStringLiteral("--decrypt"), file});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), plain);
    }

    void documentFormOfEmptyInput()
    {
        AppSettings::setValue(QStringLiteral("Security"), QStringLiteral("DocumentKey"), goldenKeyText());
        // version + flags, then random byte, SHA-1 digest and the 4-byte length of the compressed form.
        const QByteArray container = DataCipher::cryptDocument(QByteArray(), true);
        QCOMPARE(container.size(), 2 + 1 + 20 + 4);
        QCOMPARE(container.left(2), QByteArray("\x09" "5"));

        DataCipher cipher(goldenKey());
        QVERIFY(cipher.decrypt(container).isEmpty());
        QCOMPARE(cipher.lastError(), 0);
    }

    void flagsAndSizes_data()
    {
        QTest::addColumn<int>("compression");
        QTest::addColumn<int>("integrity");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<char>("flags");
        QTest::addColumn<int>("size"); // -1: shorter than the input
        const QByteArray ten("0123456789");
        QTest::newRow("automatic keeps 10 bytes plain") << 0 << 1 << ten << '2' << 2 + 1 + 2 + 10;
        QTest::newRow("automatic compresses long XML") << 0 << 1 << longXml() << '3' << -1;
        QTest::newRow("always compresses 10 bytes") << 1 << 0 << ten << '1' << 2 + 1 + int(PackedText::pack(ten).size());
        QTest::newRow("never, SHA-1") << 2 << 2 << longXml() << '4' << 2 + 1 + 20 + int(longXml().size());
        QTest::newRow("unknown modes: plain, nothing added") << 7 << 9 << ten << '0' << 2 + 1 + 10;
    }

    void flagsAndSizes()
    {
        QFETCH(int, compression);
        QFETCH(int, integrity);
        QFETCH(QByteArray, plain);
        QFETCH(char, flags);
        QFETCH(int, size);
        DataCipher cipher(goldenKey());
        cipher.setCompressionMode(compression);
        cipher.setIntegrityMode(integrity);
        const QByteArray container = cipher.encrypt(plain);
        QCOMPARE(container.at(0), char(0x09));
        QCOMPARE(container.at(1), flags);
        if (size < 0)
            QVERIFY(container.size() < plain.size());
        else
            QCOMPARE(container.size(), size);
        QCOMPARE(cipher.decrypt(container), plain);
        QCOMPARE(cipher.lastError(), 0);
    }

    void randomFirstByte()
    {
        DataCipher cipher(goldenKey());
        QSet<QByteArray> seen;
        for (int i = 0; i < 16; ++i) {
            const QByteArray container = cipher.encrypt(QByteArray("same input"));
            QCOMPARE(cipher.decrypt(container), QByteArray("same input"));
            seen.insert(container);
        }
        QVERIFY(seen.size() > 1);
    }

    // Every single changed byte of a document container's block is caught.
    void changedByteFailsIntegrity()
    {
        DataCipher cipher(goldenKey());
        cipher.setCompressionMode(DataCipher::CompressionAlways);
        cipher.setIntegrityMode(DataCipher::ProtectionHash);
        const QByteArray container = cipher.encrypt(longXml());
        for (int i = 2; i < container.size(); ++i) {
            QByteArray changed = container;
            changed[i] = char(changed.at(i) ^ 0x01);
            QVERIFY2(cipher.decrypt(changed).isEmpty(), qPrintable(QString::number(i)));
            QCOMPARE(cipher.lastError(), int(DataCipher::ErrorIntegrityFailed));
        }
        QByteArray golden = readData(QStringLiteral("golden_document.bin"));
        golden[golden.size() / 2] = char(golden.at(golden.size() / 2) ^ 0x80);
        QVERIFY(cipher.decrypt(golden).isEmpty());
        QCOMPARE(cipher.lastError(), int(DataCipher::ErrorIntegrityFailed));
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("container");
        QTest::addColumn<int>("error");
        DataCipher writer(goldenKey());
        writer.setCompressionMode(DataCipher::CompressionNever);
        writer.setIntegrityMode(DataCipher::ProtectionNone);
        // The flags digit is stored in clear: marking a plain payload as compressed
        // leaves a corrupt compressed payload behind.
        QByteArray corrupt = writer.encrypt(QByteArray("\0\0\0\x10", 4) + "this is no zlib stream");
        corrupt[1] = '1';
        QByteArray tooShortForLength = writer.encrypt(QByteArray("\0\0", 2));
        tooShortForLength[1] = '1';
        // Stored length 5 followed by nothing.
        QByteArray lengthOnly = writer.encrypt(QByteArray("\0\0\0\5", 4));
        lengthOnly[1] = '1';
        QByteArray noChecksum = writer.encrypt(QByteArray("x"));
        noChecksum[1] = '2';
        QByteArray shortDigest = writer.encrypt(QByteArray(19, 'x'));
        shortDigest[1] = '4';
        // Stored lengths that would make qUncompress ask for far more than
        // the payload can hold: 1.5 GB, and 10 MB from 100 bytes.
        QByteArray hugeLength = writer.encrypt(QByteArray("\x5A\0\0\0", 4) + QByteArray(16, 'x'));
        hugeLength[1] = '1';
        QByteArray unreachableLength = writer.encrypt(QByteArray("\0\xA0\0\0", 4) + QByteArray(100, 'x'));
        unreachableLength[1] = '1';
        QByteArray unknownFlags = writer.encrypt(QByteArray("x"));
        unknownFlags[1] = '9';

        QTest::newRow("empty") << QByteArray() << 2;
        QTest::newRow("one byte") << QByteArray("\x09") << 2;
        QTest::newRow("two bytes") << QByteArray("\x09" "0") << 2;
        QTest::newRow("other version") << QByteArray("\x08" "2abcdef") << 2;
        QTest::newRow("text") << QByteArray("<?xml version=\"1.0\"?>") << 2;
        QTest::newRow("corrupt compressed payload") << corrupt << 3;
        QTest::newRow("compressed payload shorter than its length") << tooShortForLength << 3;
        QTest::newRow("compressed length without stream") << lengthOnly << 3;
        QTest::newRow("block without room for checksum") << noChecksum << 3;
        QTest::newRow("block without room for digest") << shortDigest << 3;
        QTest::newRow("stored length beyond the limit") << hugeLength << 4;
        QTest::newRow("stored length beyond deflate's reach") << unreachableLength << 3;
        QTest::newRow("unknown flag bits") << unknownFlags << 2;
        QTest::newRow("golden with another key") << readData(QStringLiteral("golden_document.bin")) << -3;
    }

    void errors()
    {
        QFETCH(QByteArray, container);
        QFETCH(int, error);
        // A negative code means: read with a key other than the golden one.
        DataCipher cipher(error < 0 ? goldenKey() ^ 0x0100000000000000ULL : goldenKey());
        QVERIFY(cipher.decrypt(container).isEmpty());
        QCOMPARE(cipher.lastError(), qAbs(error));
        // The code is the one of the last call.
        cipher.decrypt(cipher.encrypt(QByteArray("ok")));
        QCOMPARE(cipher.lastError(), 0);
    }

    void keys()
    {
        DataCipher none;
        QCOMPARE(none.lastError(), 0);
        QVERIFY(none.encrypt(QByteArray("x")).isEmpty());
        QCOMPARE(none.lastError(), int(DataCipher::ErrorNoKeySet));
        QVERIFY(none.encryptToBase64(QStringLiteral("x")).isEmpty());
        QVERIFY(none.decrypt(readData(QStringLiteral("golden_checksum.bin"))).isEmpty());
        QCOMPARE(none.lastError(), int(DataCipher::ErrorNoKeySet));

        DataCipher zero;
        zero.setKey(0);
        const QByteArray container = zero.encrypt(QByteArray("key zero"));
        QCOMPARE(zero.lastError(), 0);
        QCOMPARE(zero.decrypt(container), QByteArray("key zero"));

        // Halves join low first; key bytes go least significant first. With a
        // block of zeros after the random byte, c[i] ^ c[i - 1] is key byte i % 8.
        QCOMPARE(DataCipher::joinKey(0x4B5A6978u, 0x0F1E2D3Cu), goldenKey());
        DataCipher counting(DataCipher::joinKey(0x04030201u, 0x08070605u));
        counting.setIntegrityMode(DataCipher::ProtectionNone);
        counting.setCompressionMode(DataCipher::CompressionNever);
        const QByteArray block = counting.encrypt(QByteArray(9, '\0')).mid(2);
        QCOMPARE(block.size(), 10);
        for (int i = 1; i < block.size(); ++i)
            QCOMPARE(int(uchar(block.at(i) ^ block.at(i - 1))), i % 8 + 1);
    }

    void base64Forms()
    {
        DataCipher cipher(goldenKey());
        const QString text = QStringLiteral("Grüße, カード");
        const QString b64 = cipher.encryptToBase64(text);
        QVERIFY(!b64.isEmpty());
        const QByteArray container = QByteArray::fromBase64(b64.toLatin1());
        QCOMPARE(container.at(0), char(0x09));
        QCOMPARE(cipher.decryptToText(b64), text);
        QCOMPARE(cipher.decryptToText(container), text);
        QCOMPARE(cipher.decrypt(b64), text.toUtf8());
        QCOMPARE(cipher.decrypt(cipher.encrypt(text)), text.toUtf8());
        QCOMPARE(QString::fromLatin1(cipher.encryptToBase64(QByteArray("\x01\x02", 2)).toLatin1().left(2)),
                 QStringLiteral("CT")); // 0x09 '0'..'7' opens every Base64 form with "CT"

        const QString golden = QString::fromLatin1(readData(QStringLiteral("golden_password.txt")).trimmed());
        QCOMPARE(cipher.decryptToText(golden), QString::fromUtf8(readData(QStringLiteral("plain_password.txt")).trimmed()));
        QCOMPARE(cipher.decryptToText(QStringLiteral("not base64 at all")), QString());
        QCOMPARE(cipher.lastError(), int(DataCipher::ErrorUnknownVersion));
    }

    void passwords()
    {
        // Default password key from keys.ini.
        DataCipher cipher;
        const QString stored = cipher.passwdCryption(QStringLiteral("s3cret pässword"), true);
        QVERIFY(!stored.isEmpty());
        QCOMPARE(DataCipher().passwdCryption(stored, false), QStringLiteral("s3cret pässword"));

        // Stored passwords written elsewhere with the configured key.
        const QString golden = QString::fromLatin1(readData(QStringLiteral("golden_password.txt")).trimmed());
        const QString password = QString::fromUtf8(readData(QStringLiteral("plain_password.txt")).trimmed());
        QCOMPARE(DataCipher().passwdCryption(golden, false), QString());
        AppSettings::setValue(QStringLiteral("Security"), QStringLiteral("PasswordKey"), goldenKeyText());
        QCOMPARE(DataCipher().passwdCryption(golden, false), password);
    }

    // A failing call writes its code, never the text or the key.
    void passwordFailureLog()
    {
        AppSettings::setValue(QStringLiteral("Security"), QStringLiteral("PasswordKey"), goldenKeyText());
        QStringList lines;
        {
            MessageLog log;
            DataCipher cipher;
            QCOMPARE(cipher.passwdCryption(QStringLiteral("notAContainer"), false), QString());
            const QString other = DataCipher(goldenKey() + 1).encryptToBase64(QStringLiteral("Hunter2!"));
            QCOMPARE(cipher.passwdCryption(other, false), QString());
            lines = log.lines;
        }
        QVERIFY(lines.contains(QStringLiteral("passwdCryption() fail: 2")));
        QVERIFY(lines.contains(QStringLiteral("passwdCryption() fail: 3")));
        const QString all = lines.join(QLatin1Char('\n'));
        for (const QString &secret : {QStringLiteral("notAContainer"), QStringLiteral("Hunter2"),
                                      goldenKeyText(), goldenKeyText().toLower(),
                                      QString::number(goldenKey())})
            QVERIFY2(!all.contains(secret, Qt::CaseInsensitive), qPrintable(secret));
    }
};

TOMBRA_TEST_MAIN(TestDataCipher)
#include "tst_datacipher.moc"
