#include "support/ChipEntries.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "items/GraphicsTextItem.h"
#include "smartcard/ReaderDebugLog.h"
#include "smartcard/SCardReader.h"

#include "platform/dcrf32/control.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent>

using namespace ChipEntries;

// The reader connection and the chip writers against the reader stand-in.
namespace {

using Record = QMap<QString, QVariant>;

// A block written with the given key.
BlockValue m1(int sector, int block, const QString &data, const QString &key = "FFFFFFFFFFFF", int keyType = 0)
{
    BlockValue b = m1Block(sector, block, data);
    b.key = key;
    b.keyType = keyType;
    return b;
}

QByteArray bytes(const QString &hex)
{
    return QByteArray::fromHex(hex.toLatin1());
}

// The hex of a block or page as the card holds it.
QString blockHex(int block)
{
    return QString::fromLatin1(Dcrf32Control::card().block(block).toHex().toUpper());
}

QString pageHex(int number)
{
    return QString::fromLatin1(Dcrf32Control::card().page(number).toHex().toUpper());
}

QString pad32(const QString &hex)
{
    return hex.leftJustified(32, '0');
}

void place(VirtualCard::Contactless cl, VirtualCard::Contact ct = VirtualCard::NoContact)
{
    Dcrf32Control::placeCard(VirtualCard::factory(cl, ct, cl == VirtualCard::NoContactless
                                                                  ? QByteArray()
                                                                  : QByteArray::fromHex("04A1B2C3")));
}

QString readLog()
{
    QFile file(sdkDebugLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList capturedDebug;
void captureDebug(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedDebug << message;
}

} // namespace

class TestSCardReader : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Dcrf32Control::setStateFolder(TestHarness::makeFolder("devices"));
        AppSettings::instance()->appDirPath = TestHarness::makeFolder("program");
        AppSettings::setValue("SmartCard", "Port", 0);
        AppSettings::setValue("SmartCard/M1", "CardType", 0);
        AppSettings::setValue("SmartCard/Ntag", "CardType", 2);
        AppSettings::remove("Application", "WriteDebugLog");
        UiPrompt::clearHistory();
        resetSdkDebugLogWarning();
    }

    void portMapping_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("libraryPort");
        QTest::newRow("USB") << 0 << 100;
        QTest::newRow("COM1") << 1 << 0;
        QTest::newRow("COM99") << 99 << 98;
        QTest::newRow("100 as is") << 100 << 100;
        QTest::newRow("negative as is") << -1 << -1;
        QTest::newRow("low 16 bits") << 0x10005 << 5;
    }
    void portMapping()
    {
        QFETCH(int, setting);
        QFETCH(int, libraryPort);
        Dcrf32Control::setPorts({libraryPort});
        place(VirtualCard::Mifare1K);
        AppSettings::setValue("SmartCard", "Port", setting);
        QString uid;
        QCOMPARE(SCardReader().readCardUid(setting, uid), 0);
        QCOMPARE(uid, QString("04A1B2C3"));
        QCOMPARE(Dcrf32Control::journal().first().arguments, QString("port=%1, baud=115200").arg(libraryPort));
        // The writers read the port from the settings.
        QCOMPARE(SCardReader().writeM1Blocks({}, {}), 0);
        QCOMPARE(Dcrf32Control::openHandles(), 0);
    }

    // Each failing step of the opening sequence gives its code and leaves
    // the connection closed (no close at all when the open failed).
    void openingFailures_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expected");
        QTest::newRow("init 0") << "dc_init" << 0 << -32;
        QTest::newRow("init -1") << "dc_init" << -1 << -32;
        QTest::newRow("reset") << "dc_reset" << 3 << 25;
        QTest::newRow("card type") << "dc_config_card" << 3 << -1;
        QTest::newRow("no card") << "dc_card_n_hex" << 1 << 1;
        QTest::newRow("select error") << "dc_card_n_hex" << 6 << 8;
        QTest::newRow("CRC mode") << "dc_RfCrcModeConfig" << 1 << 4;
    }
    void openingFailures()
    {
        QFETCH(QString, call);
        QFETCH(int, status);
        QFETCH(int, expected);
        place(VirtualCard::Ntag216);
        Dcrf32Control::failNext(call, status);
        QString uid = "stale";
        const int result = call == "dc_RfCrcModeConfig" ? SCardReader().writeNtagPages({chipPage(4, "00")}, {})
                                                         : SCardReader().readCardUid(0, uid);
        QCOMPARE(result, expected);
        const QStringList names = Dcrf32Control::journalNames();
        if (call == "dc_init") {
            QCOMPARE(names, QStringList{"dc_init"});
        } else {
            QCOMPARE(names.mid(names.size() - 2), (QStringList{"dc_beep", "dc_exit"}));
            QCOMPARE(names.count("dc_exit"), 1);
        }
        QCOMPARE(Dcrf32Control::openHandles(), 0);
        if (call == "dc_card_n_hex")
            QVERIFY(uid.isEmpty());
    }

    // A text item whose source is the chip UID shows the UID of the card in
    // the field, in each encoding.
    void uidReachesTextItem()
    {
        DrawScene scene;
        auto *item = new GraphicsSimpleTextItem(QRect(0, 0, 200, 50), false);
        scene.addItem(item);
        scene.connectItemSignals(item);
        item->setTextSource(GraphicsItem::SmartCardUID);

        QString uid;
        QCOMPARE(SCardReader().readCardUid(0, uid), 1);   // no card
        QVERIFY(uid.isEmpty());

        place(VirtualCard::Mifare1K);
        QCOMPARE(SCardReader().readCardUid(0, uid), 0);
        emit scene.updateSmardCardUID(uid);
        const QStringList expected{"04A1B2C3", "C3B2A104", QString::number(0x04A1B2C3u),
                                   QString::number(0xC3B2A104u)};
        for (int mode = 1; mode <= 4; ++mode) {
            item->setSmartCardUIDEncoding(GraphicsItem::UIDEncoding(mode));
            QCOMPARE(item->sourceText(true), expected.at(mode - 1));
        }
    }

    // A Mifare 1K list over sectors 1-15 with fixed data and a column: the
    // card holds exactly those bytes.
    void mifareList()
    {
        place(VirtualCard::Mifare1K);
        const VirtualCard before = Dcrf32Control::card();
        QList<BlockValue> list;
        QMap<int, QString> expected;
        for (int sector = 1; sector <= 15; ++sector) {
            const QString fixed = QString("%1%2").arg(sector, 2, 16, QChar('0')).arg(QString(30, 'A')).toUpper();
            list << m1(sector, 0, fixed);
            expected.insert(sector * 4, fixed);
            list << m1Block(sector, 1, QString(), "Code");
            expected.insert(sector * 4 + 1, pad32("C0DE15"));
            BlockValue skipped = m1(sector, 2, QString(32, 'E'));
            skipped.isWrite = false;
            list << skipped;
        }
        int count = -1;
        QCOMPARE(SCardReader().writeM1Blocks(list, Record{{"Code", "C0DE15"}}, &count), 0);
        QCOMPARE(count, 30);
        const VirtualCard after = Dcrf32Control::card();
        for (int b = 0; b < 64; ++b) {
            const QByteArray want = expected.contains(b) ? bytes(expected.value(b)) : before.block(b);
            QVERIFY2(after.block(b) == want, qPrintable(QString("block %1").arg(b)));
        }
    }

    // An NTAG216 list over pages 4-225; the pages around it stay as they were.
    void ntagList()
    {
        place(VirtualCard::Ntag216);
        const VirtualCard before = Dcrf32Control::card();
        QList<NtagPageValue> list;
        for (int p = 4; p <= 225; ++p)
            list << (p % 2 ? chipPage(p, QString("%1").arg(p, 8, 16, QChar('0')).toUpper())
                           : chipPage(p, QString(), "Serial"));
        int count = 0;
        QCOMPARE(SCardReader().writeNtagPages(list, Record{{"Serial", 42}}, &count), 0);
        QCOMPARE(count, 222);
        for (int p = 4; p <= 225; ++p)
            QCOMPARE(pageHex(p), p % 2 ? QString("%1").arg(p, 8, 16, QChar('0')).toUpper() : QString("42000000"));
        for (int p : {0, 1, 2, 3, 226, 227, 228})
            QCOMPARE(Dcrf32Control::card().page(p), before.page(p));
    }

    // SLE4442 rows 2-15 and a new PIN, which verifies on a new connection.
    void sleList()
    {
        place(VirtualCard::NoContactless, VirtualCard::Sle4442);
        QList<NtagPageValue> rows{chipPage(-1, "13579B")};
        for (int r = 2; r <= 15; ++r)
            rows << chipPage(r, QString(32, QChar('0' + r % 10)));
        QCOMPARE(SCardReader().write4442Data(0, "FFFFFF", rows, {}), 0);
        QByteArray expected;
        for (int r = 2; r <= 15; ++r)
            expected += bytes(QString(32, QChar('0' + r % 10)));
        const VirtualCard card = Dcrf32Control::card();
        QCOMPARE(card.memory().mid(32), expected);
        QCOMPARE(card.memory().left(4), bytes("A2131091"));
        QCOMPARE(SCardReader().write4442Data(0, "13579B", {}, {}), 0);
        QCOMPARE(Dcrf32Control::card().pinTries(), 3);
        QCOMPARE(SCardReader().write4442Data(0, "FFFFFF", {}, {}), 4);
    }

    void errorTable()
    {
        const QString d = pad32("01");
        // No reader: -32, no beep or exit.
        Dcrf32Control::setPorts({});
        QCOMPARE(SCardReader().writeM1Blocks({m1(1, 0, d)}, {}), -32);
        QCOMPARE(Dcrf32Control::journalNames(), QStringList{"dc_init"});
        Dcrf32Control::setPorts({100});

        // No card.
        QCOMPARE(SCardReader().writeM1Blocks({m1(1, 0, d)}, {}), 1);

        // Wrong key: the card is unchanged.
        place(VirtualCard::Mifare1K);
        const QJsonObject before = Dcrf32Control::card().toJson();
        QCOMPARE(SCardReader().writeM1Blocks({m1(2, 0, d, "A0A1A2A3A4A5")}, {}), 4);
        QCOMPARE(Dcrf32Control::card().toJson(), before);
        // An entry without data is still authenticated.
        QCOMPARE(SCardReader().writeM1Blocks({m1(3, 0, QString(), "A0A1A2A3A4A5")}, {}), 4);

        // Data that is not hexadecimal refuses the whole list.
        QCOMPARE(SCardReader().writeM1Blocks({m1(5, 0, d), m1(5, 1, "12 34")}, {}), 100);
        QCOMPARE(blockHex(20), pad32(""));
        QCOMPARE(Dcrf32Control::openHandles(), 0);

        // A write failing on the third entry: the first two stay on the card.
        Dcrf32Control::failNext("dc_write_hex", 1, 3);
        QCOMPARE(SCardReader().writeM1Blocks({m1(6, 0, pad32("61")), m1(6, 1, pad32("62")), m1(6, 2, pad32("63"))},
                                             {}),
                 -65);
        QCOMPARE(blockHex(24), pad32("61"));
        QCOMPARE(blockHex(25), pad32("62"));
        QCOMPARE(blockHex(26), pad32(""));
        QCOMPARE(Dcrf32Control::journalNames().mid(Dcrf32Control::journalNames().size() - 2),
                 (QStringList{"dc_beep", "dc_exit"}));

        // Contact cards.
        place(VirtualCard::NoContactless, VirtualCard::Sle4428);
        Dcrf32Control::clearJournal();
        QCOMPARE(SCardReader().write4442Data(0, "FFFFFF", {}, {}), -1);   // SLE4442 asked
        QVERIFY(!Dcrf32Control::journalNames().join(',').contains("verifypin"));
        QCOMPARE(SCardReader().write4442Data(7, "FFFF", {}, {}), -1);     // no such type

        place(VirtualCard::NoContactless, VirtualCard::Sle4442);
        Dcrf32Control::clearJournal();
        QCOMPARE(SCardReader().write4442Data(0, "FFFFF", {chipPage(2, d)}, {}), 1);
        QVERIFY(!Dcrf32Control::journalNames().join(',').contains("verifypin"));
        QCOMPARE(SCardReader().write4442Data(0, "123456", {chipPage(2, d)}, {}), 4);
        QCOMPARE(Dcrf32Control::card().pinTries(), 2);
        QCOMPARE(Dcrf32Control::card().memory().mid(32, 16), QByteArray(16, char(0xFF)));
        // A PIN longer than the card's is cut; an empty list still presents it.
        QCOMPARE(SCardReader().write4442Data(0, "FFFFFF99", {}, {}), 0);
        QCOMPARE(Dcrf32Control::card().pinTries(), 3);
        // A new PIN too short for the card refuses the rows before it too.
        const QByteArray row3 = Dcrf32Control::card().memory().mid(48, 1);
        QCOMPARE(SCardReader().write4442Data(0, "FFFFFF", {chipPage(3, pad32("33")), chipPage(-1, "123")}, {}), 100);
        QCOMPARE(Dcrf32Control::card().memory().mid(48, 1), row3);
        QCOMPARE(Dcrf32Control::card().pin(), bytes("FFFFFF"));
        QCOMPARE(Dcrf32Control::openHandles(), 0);
    }

    // Lists that would write outside the card, on block 0 or a broken
    // trailer are refused before anything is written. The card in the field
    // decides its size, never the chip-type settings (the setting is the
    // other type each time); numbers that would overflow are refused too.
    void refusedBeforeWriting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("cardType");
        QTest::addColumn<QPoint>("where");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("expected");
        const QString d = pad32("5A");
        QTest::newRow("sector 16 on S50") << "m1" << 0 << QPoint(16, 0) << d << 100;
        QTest::newRow("sector 33 on S70") << "m1" << 1 << QPoint(33, 0) << d << 0;
        QTest::newRow("sector 40 on S70") << "m1" << 1 << QPoint(40, 0) << d << 100;
        QTest::newRow("block 4 of a small sector") << "m1" << 1 << QPoint(1, 4) << d << 100;
        QTest::newRow("block 16 of a large sector") << "m1" << 1 << QPoint(32, 16) << d << 100;
        QTest::newRow("block -1 of sector 1") << "m1" << 0 << QPoint(1, -1) << d << 100;
        QTest::newRow("negative sector") << "m1" << 0 << QPoint(-1, 0) << d << 100;
        QTest::newRow("sector INT_MAX") << "m1" << 1 << QPoint(INT_MAX, 0) << d << 100;
        QTest::newRow("block 0") << "m1" << 0 << QPoint(0, 0) << d << 100;
        QTest::newRow("trailer, broken access bytes") << "m1" << 0 << QPoint(1, 3) << "FFFFFFFFFFFFFF078169FFFFFFFFFFFF" << 100;
        QTest::newRow("trailer, only a key") << "m1" << 0 << QPoint(1, 3) << "FFFFFFFFFFFF" << 100;
        QTest::newRow("trailer, valid") << "m1" << 0 << QPoint(1, 3) << "FFFFFFFFFFFFFF078069FFFFFFFFFFFF" << 0;
        QTest::newRow("S70 sector 39 block 15") << "m1" << 1 << QPoint(39, 15) << "FFFFFFFFFFFFFF078069FFFFFFFFFFFF" << 0;
        QTest::newRow("NTAG216 page 231") << "ntag" << 2 << QPoint(231, 0) << "01020304" << 100;
        QTest::newRow("NTAG216 page 100") << "ntag" << 2 << QPoint(100, 0) << "01020304" << 0;
        QTest::newRow("NTAG213 page 45") << "ntag" << 0 << QPoint(45, 0) << "01020304" << 100;
        QTest::newRow("NTAG213 page 100") << "ntag" << 0 << QPoint(100, 0) << "01020304" << 100;
        QTest::newRow("Ultralight 41 page 36") << "ntag" << 4 << QPoint(36, 0) << "01020304" << 0;
        QTest::newRow("Ultralight 20 page 36") << "ntag" << 3 << QPoint(36, 0) << "01020304" << 100;
        QTest::newRow("page 260") << "ntag" << 2 << QPoint(260, 0) << "01020304" << 100;
        QTest::newRow("page -1") << "ntag" << 2 << QPoint(-1, 0) << "01020304" << 100;
        QTest::newRow("SLE row of 34 digits") << "sle" << 0 << QPoint(2, 0) << QString(34, 'A') << 100;
        QTest::newRow("SLE row of odd length") << "sle" << 0 << QPoint(2, 0) << "ABCDE" << 100;
        QTest::newRow("SLE4442 row 16") << "sle" << 0 << QPoint(16, 0) << "AB" << 100;
        QTest::newRow("SLE4428 row 63") << "sle" << 1 << QPoint(63, 0) << QString(32, 'A') << 0;
        QTest::newRow("SLE4428 row 64") << "sle" << 1 << QPoint(64, 0) << "AB" << 100;
        // 16 x 268435458 wraps to 32.
        QTest::newRow("SLE4442 row 268435458") << "sle" << 0 << QPoint(268435458, 0) << "AB" << 100;
        QTest::newRow("SLE4442 row INT_MAX") << "sle" << 0 << QPoint(INT_MAX, 0) << "AB" << 100;
        // Pages 0-1 hold the serial number: refused before page 5 is written.
        QTest::newRow("NTAG213 page 0") << "ntag" << 0 << QPoint(0, 0) << "01020304" << 100;
        QTest::newRow("NTAG213 page 1") << "ntag" << 0 << QPoint(1, 0) << "01020304" << 100;
        QTest::newRow("NTAG213 page 2") << "ntag" << 0 << QPoint(2, 0) << "01020000" << 0;
        // Data that is not hexadecimal, after an entry that is.
        QTest::newRow("Mifare data not hex") << "m1" << 0 << QPoint(1, 2) << "12 34" << 100;
        QTest::newRow("NTAG data not hex") << "ntag" << 2 << QPoint(6, 0) << "0102030G" << 100;
        QTest::newRow("SLE data not hex") << "sle" << 0 << QPoint(3, 0) << "ABXY" << 100;
        // Below the new-PIN row, and a new PIN shorter than the card's.
        QTest::newRow("SLE4428 row -7") << "sle" << 1 << QPoint(-7, 0) << "1234" << 100;
        QTest::newRow("SLE4442 row -2") << "sle" << 0 << QPoint(-2, 0) << "123456" << 100;
        QTest::newRow("SLE4442 new PIN of 4 digits") << "sle" << 0 << QPoint(-1, 0) << "1234" << 100;
        QTest::newRow("SLE4428 new PIN") << "sle" << 1 << QPoint(-1, 0) << "1234" << 0;
    }
    void refusedBeforeWriting()
    {
        QFETCH(QString, kind);
        QFETCH(int, cardType);
        QFETCH(QPoint, where);
        QFETCH(QString, data);
        QFETCH(int, expected);
        int result = -999;
        // A valid entry first: nothing of the list may reach the card.
        if (kind == "m1") {
            AppSettings::setValue("SmartCard/M1", "CardType", 1 - cardType);
            place(cardType ? VirtualCard::Mifare4K : VirtualCard::Mifare1K);
            result = SCardReader().writeM1Blocks({m1(1, 1, pad32("11")), m1(where.x(), where.y(), data)}, {});
        } else if (kind == "ntag") {
            const VirtualCard::Contactless tags[] = {VirtualCard::Ntag213, VirtualCard::Ntag215, VirtualCard::Ntag216,
                                                     VirtualCard::UltralightEV1_20, VirtualCard::UltralightEV1_41};
            AppSettings::setValue("SmartCard/Ntag", "CardType", cardType == 2 ? 0 : 2);
            place(tags[cardType]);
            result = SCardReader().writeNtagPages({chipPage(5, "11111111"), chipPage(where.x(), data)}, {});
        } else {
            place(VirtualCard::NoContactless, cardType ? VirtualCard::Sle4428 : VirtualCard::Sle4442);
            result = SCardReader().write4442Data(cardType, cardType ? "FFFF" : "FFFFFF",
                                                 {chipPage(2, pad32("11")), chipPage(where.x(), data)}, {});
        }
        QCOMPARE(result, expected);
        if (expected != 0) {
            QVERIFY2(Dcrf32Control::journalNames().filter("write").isEmpty(),
                     qPrintable(Dcrf32Control::journalNames().join(',')));
            QVERIFY(Dcrf32Control::journalNames().filter("changepin").isEmpty());
            QCOMPARE(Dcrf32Control::openHandles(), 0);
        }
    }

    // The writer reads the attempts left before it presents a PIN: with one
    // or none left it presents nothing, so wrong PINs never use up a card.
    void pinAttemptsLeft_data()
    {
        QTest::addColumn<int>("cardType");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("wrong");
        QTest::newRow("SLE4442") << 0 << "FFFFFF" << "123456";
        QTest::newRow("SLE4428") << 1 << "FFFF" << "1234";
    }
    void pinAttemptsLeft()
    {
        QFETCH(int, cardType);
        QFETCH(QString, pin);
        QFETCH(QString, wrong);
        place(VirtualCard::NoContactless, cardType ? VirtualCard::Sle4428 : VirtualCard::Sle4442);
        const int full = Dcrf32Control::card().pinTries();
        const QList<NtagPageValue> rows{chipPage(4, pad32("44"))};
        const QByteArray memory = Dcrf32Control::card().memory();
        for (int tries = full; tries > 2; --tries)
            QCOMPARE(SCardReader().write4442Data(cardType, wrong, rows, {}), 4);
        QCOMPARE(Dcrf32Control::card().pinTries(), 2);
        // The last wrong PIN the writer presents leaves one attempt.
        QCOMPARE(SCardReader().write4442Data(cardType, wrong, rows, {}), 4);
        QCOMPARE(Dcrf32Control::card().pinTries(), 1);
        Dcrf32Control::clearJournal();
        for (const QString &tried : {wrong, pin}) {
            QCOMPARE(SCardReader().write4442Data(cardType, tried, rows, {}), int(SCardReader::OnePinAttemptLeft));
            QCOMPARE(Dcrf32Control::card().pinTries(), 1);
        }
        const QStringList calls = Dcrf32Control::journalNames();
        QVERIFY2(calls.filter("verifypin").isEmpty(), qPrintable(calls.join(',')));
        QVERIFY(calls.contains(cardType ? "dc_readpincount_4428" : "dc_readpincount_4442"));
        QCOMPARE(Dcrf32Control::card().memory(), memory);
        QCOMPARE(Dcrf32Control::openHandles(), 0);
    }

    // Entries that lock a card for good: a trailer no key can change again,
    // the lock bytes and CFGLCK of a tag, its one-time page 3.
    void lockingEntries_data()
    {
        QTest::addColumn<int>("page");   // -1: a Mifare trailer
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("locks");
        QTest::newRow("factory trailer") << -1 << "FFFFFFFFFFFFFF078069FFFFFFFFFFFF" << 0 << false;
        QTest::newRow("transport trailer, key B") << -1 << "FFFFFFFFFFFF7F078869FFFFFFFFFFFF" << 0 << false;
        QTest::newRow("trailer, all never") << -1 << "C0C1C2C3C4C500F0FF69D0D1D2D3D4D5" << 0 << true;
        QTest::newRow("trailer, read-only access bits") << -1 << "FFFFFFFFFFFFF78F0069FFFFFFFFFFFF" << 0 << true;
        QTest::newRow("broken trailer") << -1 << "FFFFFFFFFFFFFF078169FFFFFFFFFFFF" << 0 << false;
        QTest::newRow("page 2 lock bytes") << 2 << "0000FFFF" << 45 << true;
        QTest::newRow("page 2 without lock bytes") << 2 << "04480000" << 45 << false;
        QTest::newRow("page 3") << 3 << "E1101200" << 45 << true;
        QTest::newRow("NTAG213 dynamic lock") << 40 << "FFFFFF00" << 45 << true;
        QTest::newRow("NTAG215 page 40") << 40 << "FFFFFF00" << 135 << false;
        QTest::newRow("NTAG213 CFG1 with CFGLCK") << 42 << "40050000" << 45 << true;
        QTest::newRow("NTAG213 CFG1 without") << 42 << "80050000" << 45 << false;
        QTest::newRow("NTAG216 dynamic lock") << 226 << "01000000" << 231 << true;
        QTest::newRow("user page") << 10 << "FFFFFFFF" << 45 << false;
    }
    void lockingEntries()
    {
        QFETCH(int, page);
        QFETCH(QString, data);
        QFETCH(int, pages);
        QFETCH(bool, locks);
        if (page < 0)
            QCOMPARE(SCardReader::trailerLocksSector(data), locks);
        else
            QCOMPARE(SCardReader::ntagPageLocks(page, data, pages), locks);
    }

    // A tag's password (PWD) and acknowledge (PACK) pages, the last two of
    // each kind, reach neither the debug log nor the reader's journal.
    void tagPasswordsMasked_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pwd");
        QTest::newRow("NTAG213") << int(VirtualCard::Ntag213) << 43;
        QTest::newRow("NTAG215") << int(VirtualCard::Ntag215) << 133;
        QTest::newRow("NTAG216") << int(VirtualCard::Ntag216) << 229;
        QTest::newRow("Ultralight EV1, 20 pages") << int(VirtualCard::UltralightEV1_20) << 18;
        QTest::newRow("Ultralight EV1, 41 pages") << int(VirtualCard::UltralightEV1_41) << 39;
    }
    void tagPasswordsMasked()
    {
        QFETCH(int, kind);
        QFETCH(int, pwd);
        AppSettings::setValue("Application", "WriteDebugLog", true);
        place(VirtualCard::Contactless(kind));
        const QList<NtagPageValue> list{chipPage(4, "0A0B0C0D"), chipPage(pwd, "5EC12E7A"),
                                        chipPage(pwd + 1, "9A8B0000")};
        QCOMPARE(SCardReader().writeNtagPages(list, {}), 0);
        QCOMPARE(pageHex(pwd), QString("5EC12E7A"));
        const QString everything = readLog() + Dcrf32Control::journalLines().join('\n');
        QVERIFY(everything.contains("0A0B0C0D"));
        QVERIFY2(!everything.contains("5EC12E7A"), qPrintable(everything));
        QVERIFY2(!everything.contains("9A8B0000"), qPrintable(everything));
        QVERIFY(readLog().contains(QRegularExpression(
            QString("dc_write2_hex\\(\\), hDev = \\d+, addr = %1, nRet = 0").arg(pwd))));
    }

    void blockAddresses_data()
    {
        QTest::addColumn<int>("sector");
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("address");
        QTest::newRow("31/3") << 31 << 3 << 127;
        QTest::newRow("32/0") << 32 << 0 << 128;
        QTest::newRow("39/15") << 39 << 15 << 255;
        QTest::newRow("40/0 held") << 40 << 0 << 255;
        QTest::newRow("0/5 unchecked") << 0 << 5 << 5;
        QTest::newRow("negative held") << 0 << -3 << 0;
    }
    void blockAddresses()
    {
        QFETCH(int, sector);
        QFETCH(int, block);
        QFETCH(int, address);
        QCOMPARE(SCardReader::blockAddress(sector, block), address);
    }

    // What an entry writes: the record's column (a number as its decimal
    // text), padding and cutting to 32 digits, the key type.
    void entryData()
    {
        place(VirtualCard::Mifare1K);
        BlockValue missing = m1Block(1, 2, QString(), "Nope");
        BlockValue keyB = m1(2, 0, "AB", "FFFFFFFFFFFF", 2);   // not 1: key A
        const QString forty = QString("0123456789ABCDEF").repeated(3).left(40);
        QCOMPARE(SCardReader().writeM1Blocks({m1Block(1, 0, QString(), "Number"), missing, m1(1, 1, forty), keyB},
                                             Record{{"Number", 1234}}),
                 0);
        QCOMPARE(blockHex(4), pad32("1234"));
        QCOMPARE(blockHex(5), forty.left(32));
        QCOMPARE(blockHex(6), pad32(""));
        QCOMPARE(blockHex(8), pad32("AB"));
        for (const DeviceCall &call : Dcrf32Control::journal()) {
            if (call.name == "dc_authentication_pass_hex")
                QVERIFY2(call.arguments.contains("mode=0"), qPrintable(call.arguments));
        }
        // A number whose text is not hexadecimal stops the run.
        QCOMPARE(SCardReader().writeM1Blocks({m1Block(3, 0, QString(), "Price")}, Record{{"Price", 1.5}}), 100);

        // SLE rows land at 16 x row; the length counts hex characters.
        place(VirtualCard::NoContactless, VirtualCard::Sle4428);
        Dcrf32Control::clearJournal();
        QCOMPARE(SCardReader().write4442Data(1, "FFFF", {chipPage(0, "0A0B"), chipPage(63, QString(32, 'C'))}, {}), 0);
        const QStringList lines = Dcrf32Control::journalLines().filter("dc_write_4428_hex");
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).contains("offset=0, length=4"));
        QVERIFY(lines.at(1).contains("offset=1008, length=32"));
        QCOMPARE(Dcrf32Control::card().memory().right(16), QByteArray(16, char(0xCC)));
    }

    // The debug log: off by default, one line per call when on, never a key,
    // a PIN or a trailer.
    void debugLog()
    {
        place(VirtualCard::Mifare4K, VirtualCard::Sle4442);
        QString uid;
        QCOMPARE(SCardReader().readCardUid(0, uid), 0);
        QVERIFY(!QFile::exists(sdkDebugLogPath()));
        Dcrf32Control::clearJournal();

        AppSettings::setValue("Application", "WriteDebugLog", true);
        AppSettings::setValue("SmartCard/M1", "CardType", 1);
        capturedDebug.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
        const QList<BlockValue> list{
            m1(1, 2, "0102", "FFFFFFFFFFFF", 1), m1(1, 3, "A1A2A3A4A5A6FF078069B1B2B3B4B5B6", "FFFFFFFFFFFF", 0),
            m1(32, 14, "0304", "FFFFFFFFFFFF", 0), m1(32, 15, "C1C2C3C4C5C6FF078069D1D2D3D4D5D6")};
        const int m1Result = SCardReader().writeM1Blocks(list, {});
        const int sleResult =
            SCardReader().write4442Data(0, "FFFFFF", {chipPage(-1, "7E7E7E"), chipPage(2, "AA")}, {});
        qInstallMessageHandler(previous);
        // Key B of the factory trailer is readable: the card refuses data
        // writes with it.
        QCOMPARE(m1Result, -65);
        QCOMPARE(sleResult, 0);

        const QString log = readLog();
        const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
        const QRegularExpression stamp("^\\[\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\]\\t");
        QStringList messages;
        for (const QString &line : lines) {
            QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
            messages << line.mid(line.indexOf('\t') + 1);
        }
        const QString h = QString::number(Dcrf32Control::journal().first().result);
        QCOMPARE(messages.mid(0, 7),
                 (QStringList{"OpenScardReaderPort(), dc_init(), port = 0, hDev = " + h,
                              "dc_reset(), hDev = " + h + ", nRet = 0",
                              "dc_config_card(), hDev = " + h + ", CardType = 65, nRet = 0",
                              "dc_card_n_hex(), hDev = " + h + ", mode = 0, nRet = 0, UID = 04A1B2C3",
                              "dc_RfGetCardType(), hDev = " + h + ", return cardtype = Type A Mifare S70, nRet = 20",
                              "dc_authentication_pass_hex(), hDev = " + h + ", KeyMode = 4, Sector = 1, nRet = 0",
                              "dc_write_hex(), hDev = " + h + ", addr = 6, data = 0102, nRet = -65"}));
        QCOMPARE(messages.at(7), "CloseScardReaderPort(), dc_beep(), hDev = " + h + ", nRet = 0");
        QVERIFY(log.contains("dc_CheckCard(), hDev = " + QString::number(h.toInt() + 1)
                             + ", checkCardType = 8, return cardtype = 4442, nRet = 8"));
        QVERIFY(log.contains(", nRet = 0, data = AA"));
        QVERIFY(log.contains("dc_changepin_4442_hex(), hDev = "));

        // Trailers log no data: addresses 7 and 143 against 6 and 142.
        AppSettings::setValue("SmartCard/M1", "CardType", 1);
        QFile::remove(sdkDebugLogPath());
        QCOMPARE(SCardReader().writeM1Blocks({list.at(1), list.at(2), list.at(3)}, {}), 0);
        const QString trailers = readLog();
        QVERIFY(trailers.contains(QRegularExpression("dc_write_hex\\(\\), hDev = \\d+, addr = 7, nRet = 0")));
        QVERIFY(trailers.contains("addr = 142, data = 0304, nRet = 0"));
        QVERIFY(trailers.contains(QRegularExpression("dc_write_hex\\(\\), hDev = \\d+, addr = 143, nRet = 0")));

        const QString everything = log + trailers + capturedDebug.join('\n');
        for (const char *secret : {"FFFFFFFFFFFF", "A1A2A3A4A5A6", "B1B2B3B4B5B6", "C1C2C3C4C5C6",
                                      "D1D2D3D4D5D6", "FFFFFF", "7E7E7E"})
            QVERIFY2(!everything.contains(secret), qPrintable(secret));
        QVERIFY(capturedDebug.filter("writeBlock").size() >= 1);
    }

    // Without a writable program folder the log goes to the user's data
    // folder; a log file that cannot be written at all warns once per run,
    // also when the line comes from a worker thread.
    void debugLogUnwritable()
    {
        AppSettings::setValue("Application", "WriteDebugLog", true);
        // A "folder" that is a file: nothing can be created below it.
        const QString notAFolder = TestHarness::sandbox() + "/not-a-folder";
        TestHarness::writeFile(notAFolder, "x");
        AppSettings::instance()->appDirPath = notAFolder;
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        place(VirtualCard::Mifare1K);
        QString uid;
        QCOMPARE(SCardReader().readCardUid(0, uid), 0);
        QVERIFY(sdkDebugLogPath().startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
        QVERIFY(readLog().contains("dc_card_n_hex()"));

        qputenv("XDG_DATA_HOME", QFile::encodeName(notAFolder));
        QtConcurrent::run([] {
            QString uid;
            return SCardReader().readCardUid(0, uid);
        }).waitForFinished();
        QCOMPARE(UiPrompt::history().size(), 0);   // queued to the GUI thread
        QCoreApplication::processEvents();
        QCOMPARE(SCardReader().readCardUid(0, uid), 0);
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Save File"));
        QVERIFY(UiPrompt::lastRequest().text.startsWith("Cannot write file " + notAFolder));
        qputenv("XDG_DATA_HOME", dataHome);
    }
};

TOMBRA_TEST_MAIN(TestSCardReader)
#include "tst_scardreader.moc"
