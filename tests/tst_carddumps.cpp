#include "support/FifoGuard.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "smartcard/ReaderDebugLog.h"
#include "smartcard/SCardReader.h"

#include "platform/dcrf32/control.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Card dumps against the reader stand-in: the returned text, the dump file
// and the types they store.
namespace {

QString dumpFile()
{
    QFile file(SCardReader::dumpFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void place(const VirtualCard &card)
{
    Dcrf32Control::placeCard(card);
}

// The permission bits of a path, not following a link.
QString modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return QString::number(st.st_mode & 07777, 8);
}

} // namespace

class TestCardDumps : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Dcrf32Control::setStateFolder(TestHarness::makeFolder("devices"));
        AppSettings::instance()->appDirPath = TestHarness::makeFolder("program");
        qputenv("XDG_DATA_HOME", QFile::encodeName(TestHarness::makeFolder("data")));
        AppSettings::remove("SmartCard/Ntag", "CardType");
        AppSettings::remove("SmartCard/Card4442", "CardType");
        AppSettings::remove("Application", "WriteDebugLog");
        UiPrompt::clearHistory();
    }

    // A factory 1K card: UID line, 16 sectors of 4 labelled blocks, trailers
    // with key A hidden, dash lines; a second dump goes below the first.
    void mifareFactory()
    {
        place(VirtualCard::factory(VirtualCard::Mifare1K, VirtualCard::NoContact, QByteArray::fromHex("0A0B0C0D")));
        QString text;
        QCOMPARE(SCardReader().dumpM1Card(0, text), 0);
        QCOMPARE(text.size(), 64 * 32);
        QCOMPARE(text.mid(3 * 32, 32), QString("000000000000FF078069FFFFFFFFFFFF"));
        QCOMPARE(text.left(10), QString("0A0B0C0D00"));   // UID and its check byte

        const QStringList lines = dumpFile().split('\n');
        QCOMPARE(lines.at(0), QString("Card UID : 0A0B0C0D"));
        QCOMPARE(lines.at(1), QString("Sector : 0"));
        QCOMPARE(lines.at(5), QString("0X03: 00 00 00 00 00 00 FF 07 80 69 FF FF FF FF FF FF "));
        QCOMPARE(lines.at(6), QString("--------------------------------"));
        QCOMPARE(lines.at(7), QString("Sector : 1"));
        QCOMPARE(lines.at(8), QString("0X04: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "));
        QCOMPARE(lines.count("--------------------------------"), 16);
        QVERIFY(lines.contains("0X3F: 00 00 00 00 00 00 FF 07 80 69 FF FF FF FF FF FF "));
        QCOMPARE(lines.size(), 1 + 16 * 6 + 1);

        QCOMPARE(SCardReader().dumpM1Card(0, text), 0);
        const QStringList twice = dumpFile().split('\n');
        QCOMPARE(twice.size(), 2 * (1 + 16 * 6) + 1);
        QCOMPARE(twice.at(1 + 16 * 6), QString("Card UID : 0A0B0C0D"));
    }

    // The debug log of a dump: data blocks with their data, trailers (key
    // B of a factory trailer reads back) without.
    void mifareDumpLogHidesTrailers()
    {
        AppSettings::setValue("Application", "WriteDebugLog", true);
        VirtualCard card = VirtualCard::factory(VirtualCard::Mifare1K);
        card.setBlock(5, QByteArray::fromHex("5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A"));
        place(card);
        QString text;
        QCOMPARE(SCardReader().dumpM1Card(0, text), 0);
        AppSettings::remove("Application", "WriteDebugLog");
        QFile file(sdkDebugLogPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        QCOMPARE(log.count("dc_read_hex()"), 64);
        QVERIFY(log.contains(QRegularExpression("dc_read_hex\\(\\), hDev = \\d+, addr = 5, data = (5A){16}, nRet = 0")));
        QVERIFY(log.contains(QRegularExpression("dc_read_hex\\(\\), hDev = \\d+, addr = 63, nRet = 0\n")));
        QVERIFY(!log.contains("FF078069"));
        QVERIFY(!log.contains("FFFFFFFFFFFF"));
    }

    void mifare4K()
    {
        place(VirtualCard::factory(VirtualCard::Mifare4K));
        QString text;
        QCOMPARE(SCardReader().dumpM1Card(0, text), 0);
        QCOMPARE(text.size(), 256 * 32);
        const QStringList lines = dumpFile().split('\n');
        QVERIFY(lines.contains("Sector : 39"));
        QVERIFY(lines.at(lines.size() - 3).startsWith("0XFF: "));
    }

    // A sector with a foreign key: the rest is dumped, the text is empty
    // and the first failure is reported, wherever it lies.
    void mifareForeignKey_data()
    {
        QTest::addColumn<int>("sector");
        QTest::newRow("sector 5") << 5;
        QTest::newRow("last sector") << 15;
    }
    void mifareForeignKey()
    {
        QFETCH(int, sector);
        VirtualCard card = VirtualCard::factory(VirtualCard::Mifare1K);
        card.setBlock(sector * 4 + 3, QByteArray::fromHex("A0A1A2A3A4A5FF078069B0B1B2B3B4B5"));
        place(card);
        QString text = "stale";
        QCOMPARE(SCardReader().dumpM1Card(0, text), 4);
        QVERIFY(text.isEmpty());
        const QStringList lines = dumpFile().split('\n');
        const int at = lines.indexOf(QString("Sector : %1").arg(sector));
        QCOMPARE(lines.at(at + 1), QString("Authentication failed!"));
        QCOMPARE(lines.count("--------------------------------"), 16);
        QCOMPARE(lines.filter(QRegularExpression("^0X[0-9A-F]{2}: ")).size(), 60);
        QCOMPARE(Dcrf32Control::openHandles(), 0);
    }

    void ntag_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("typeAfter");
        QTest::newRow("NTAG216 by its container") << int(VirtualCard::Ntag216) << 0 << 231 << 2;
        QTest::newRow("NTAG213 by its container") << int(VirtualCard::Ntag213) << 2 << 45 << 0;
        // An Ultralight EV1 has no NTAG container: the pages it answers name
        // it, whatever type the settings hold.
        QTest::newRow("Ultralight EV1 of 41 pages") << int(VirtualCard::UltralightEV1_41) << 2 << 41 << 4;
        QTest::newRow("Ultralight EV1 of 20 pages") << int(VirtualCard::UltralightEV1_20) << 2 << 20 << 3;
        QTest::newRow("Ultralight EV1, unknown stored type") << int(VirtualCard::UltralightEV1_20) << 7 << 20 << 3;
    }
    void ntag()
    {
        QFETCH(int, kind);
        QFETCH(int, stored);
        QFETCH(int, pages);
        QFETCH(int, typeAfter);
        AppSettings::setValue("SmartCard/Ntag", "CardType", stored);
        place(VirtualCard::factory(VirtualCard::Contactless(kind)));
        QString text;
        QCOMPARE(SCardReader().dumpNtagCard(0, text), 0);
        QCOMPARE(text.size(), pages * 8);
        QCOMPARE(text.mid(3 * 8, 8),
                 QString::fromLatin1(Dcrf32Control::card().page(3).toHex().toUpper()));
        QCOMPARE(AppSettings::value("SmartCard/Ntag", "CardType").toInt(), typeAfter);
        const QStringList lines = dumpFile().split('\n');
        QCOMPARE(lines.size(), 1 + pages + 1 + 1);
        QVERIFY(lines.at(pages).startsWith(QString("0X%1: ").arg(pages - 1, 2, 16, QChar('0')).toUpper()));
        QCOMPARE(lines.at(pages + 1), QString("--------------------------------"));
    }

    void ntagFailures()
    {
        AppSettings::setValue("SmartCard/Ntag", "CardType", 0);
        place(VirtualCard::factory(VirtualCard::Ntag213));
        // A page read failing in the middle: the rest is dumped, the text is
        // empty. (Reads 1-6: pages 0-3, the last pages of the smaller tags,
        // the last page, which rolls over to page 0, and twice the page
        // after it, which the tag refuses; 7 on: pages 0 on.)
        Dcrf32Control::failNext("dc_read2_hex", 1, 16);
        QString text;
        QCOMPARE(SCardReader().dumpNtagCard(0, text), -64);
        QVERIFY(text.isEmpty());
        QVERIFY(dumpFile().contains("0X09:  : Read Fail!\n0X0A: 00 00 00 00 \n"));
        // The container page failing ends the dump after the UID line.
        Dcrf32Control::failNext("dc_read2_hex", 1);
        QFile::remove(SCardReader::dumpFilePath());
        QCOMPARE(SCardReader().dumpNtagCard(0, text), -64);
        QVERIFY(dumpFile().startsWith("Card UID : "));
        QCOMPARE(dumpFile().count('\n'), 1);
        // Not a tag.
        place(VirtualCard::factory(VirtualCard::Mifare1K));
        QCOMPARE(SCardReader().dumpNtagCard(0, text), -1);
        QCOMPARE(Dcrf32Control::openHandles(), 0);
    }

    // The contact dump reads the card as what it is and stores its type.
    void contact()
    {
        AppSettings::setValue("SmartCard/Card4442", "CardType", 0);
        place(VirtualCard::factory(VirtualCard::NoContactless, VirtualCard::Sle4428));
        QString text;
        QCOMPARE(SCardReader().dump4442Card(0, text), 0);
        QCOMPARE(text.size(), 2048);
        QCOMPARE(AppSettings::value("SmartCard/Card4442", "CardType").toInt(), 1);
        const QStringList lines = dumpFile().split('\n');
        QCOMPARE(lines.at(0), QString("Card 4428 : "));
        QCOMPARE(lines.at(1), "00: " + QString("FF ").repeated(15) + "FF");
        QCOMPARE(lines.at(64), "3F: " + QString("FF ").repeated(15) + "FF");
        QCOMPARE(lines.at(65), QString());
        QCOMPARE(lines.at(66), QString("--------------------------------"));

        place(VirtualCard::factory(VirtualCard::NoContactless, VirtualCard::Sle4442));
        QCOMPARE(SCardReader().dump4442Card(0, text), 0);
        QVERIFY(text.startsWith("A2131091"));
        QCOMPARE(AppSettings::value("SmartCard/Card4442", "CardType").toInt(), 0);

        // Neither: nothing written.
        QFile::remove(SCardReader::dumpFilePath());
        place(VirtualCard::factory(VirtualCard::NoContactless, VirtualCard::Eeprom24C02));
        QCOMPARE(SCardReader().dump4442Card(0, text), -1);
        QVERIFY(!QFile::exists(SCardReader::dumpFilePath()));
        QCOMPARE(Dcrf32Control::openHandles(), 0);
    }

    // A dump can hold key B in the clear: the dump file is the user's alone,
    // made so when it is created and narrowed when an older one was not.
    void dumpFileIsPrivate()
    {
        const mode_t umask = ::umask(022);
        place(VirtualCard::factory(VirtualCard::Mifare1K));
        QString text;
        QCOMPARE(SCardReader().dumpM1Card(0, text), 0);
        QCOMPARE(modeOf(SCardReader::dumpFilePath()), QString("600"));
        QVERIFY(QFile::setPermissions(SCardReader::dumpFilePath(), QFile::ReadOwner | QFile::WriteOwner
                                                                      | QFile::ReadGroup | QFile::ReadOther));
        place(VirtualCard::factory(VirtualCard::NoContactless, VirtualCard::Sle4442));
        QCOMPARE(SCardReader().dump4442Card(0, text), 0);
        QCOMPARE(modeOf(SCardReader::dumpFilePath()), QString("600"));
        QCOMPARE(dumpFile().count("Card UID : "), 1);
        QCOMPARE(dumpFile().count("Card 4442 : "), 1);
        ::umask(umask);
    }

    // The dump file and the reader's debug log are written only to a
    // regular file: a FIFO (with or without a reader), a link (to /dev/null,
    // to a file) or a folder in their place is refused with the writers'
    // reason, at once, and nothing reaches what stands there. A refused
    // dump gives -1; a refused log line costs the line and warns once.
    void specialTargetsAreRefused_data()
    {
        QTest::addColumn<bool>("debugLog");
        QTest::addColumn<QString>("kind");
        for (const bool log : {false, true}) {
            for (const char *kind : {"FIFO", "FIFO with a reader", "link to /dev/null", "link to a file", "folder"})
                QTest::addRow("%s, %s", log ? "debug log" : "dump file", kind) << log << QString::fromLatin1(kind);
        }
    }

    void specialTargetsAreRefused()
    {
        QFETCH(bool, debugLog);
        QFETCH(QString, kind);
        resetSdkDebugLogWarning();
        if (debugLog)
            AppSettings::setValue("Application", "WriteDebugLog", true);
        const QString path = debugLog ? sdkDebugLogPath() : SCardReader::dumpFilePath();
        const QString target = TestHarness::makeFolder("elsewhere") + "/target";
        QVERIFY(TestHarness::writeFile(target, "kept\n"));
        int reader = -1;
        if (kind.startsWith("FIFO")) {
            QVERIFY(SpecialFiles::makeFifo(path));
            if (kind.endsWith("reader"))
                reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(QFile::link(kind.endsWith("/dev/null") ? QStringLiteral("/dev/null") : target, path));
        }
        // A writer that waits on a FIFO without a reader is let go by the
        // guard, and the test fails.
        SpecialFiles::FifoGuard guard(path, 2000, SpecialFiles::FifoGuard::Writer);
        place(VirtualCard::factory(VirtualCard::Mifare1K));
        QString text;
        const int result = SCardReader().dumpM1Card(0, text);
        QCoreApplication::processEvents();
        guard.dismiss();
        QVERIFY2(!guard.fired(), "a writer waited on the FIFO");
        AppSettings::remove("Application", "WriteDebugLog");

        QCOMPARE(result, debugLog ? 0 : -1);
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Save File"));
        QCOMPARE(UiPrompt::lastRequest().text, QString("Cannot write file %1:\nNot a regular file.").arg(path));
        if (reader >= 0) {
            char byte;
            QVERIFY(::read(reader, &byte, 1) <= 0);
            ::close(reader);
        }
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept\n"));
        QCOMPARE(Dcrf32Control::openHandles(), 0);
        QFile::remove(path);
        QDir(path).removeRecursively();
    }

    // Without a writable program folder the dump goes to the user's data
    // folder; when that fails too, the warning and -1.
    void unwritableFolders()
    {
        const QString notAFolder = TestHarness::sandbox() + "/program-file";
        TestHarness::writeFile(notAFolder, "x");
        AppSettings::instance()->appDirPath = notAFolder;
        place(VirtualCard::factory(VirtualCard::Mifare1K));
        QString text;
        QCOMPARE(SCardReader().dumpM1Card(0, text), 0);
        QVERIFY(SCardReader::dumpFilePath().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
        QVERIFY(dumpFile().startsWith("Card UID : "));

        qputenv("XDG_DATA_HOME", QFile::encodeName(notAFolder));
        QCOMPARE(SCardReader().dumpM1Card(0, text), -1);
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Save File"));
        QVERIFY(UiPrompt::lastRequest().text.startsWith("Cannot write file "));
        QCOMPARE(Dcrf32Control::openHandles(), 0);
        QCOMPARE(Dcrf32Control::journalNames().last(), QString("dc_exit"));
    }
};

TOMBRA_TEST_MAIN(TestCardDumps)
#include "tst_carddumps.moc"
