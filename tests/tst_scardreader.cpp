#include "support/ChipEntries.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "items/GraphicsTextItem.h"
#include "smartcard/ChipWritePlan.h"
#include "smartcard/ReaderDebugLog.h"
#include "smartcard/SCardReader.h"

#include "platform/dcrf32/control.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent>

using namespace ChipEntries;

Q_DECLARE_METATYPE(QList<BlockValue>)
Q_DECLARE_METATYPE(QList<NtagPageValue>)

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
        const int result = call == "dc_RfCrcModeConfig" ? SCardReader().writeNtagPages({chipPage(4, "00000000")}, {})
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
            expected.insert(sector * 4 + 1, pad32("C0DE15"));   // the column's value
            BlockValue skipped = m1(sector, 2, QString(32, 'E'));
            skipped.isWrite = false;
            list << skipped;
        }
        int count = -1;
        QCOMPARE(SCardReader().writeM1Blocks(list, Record{{"Code", pad32("C0DE15")}}, &count), 0);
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
        QCOMPARE(SCardReader().writeNtagPages(list, Record{{"Serial", 42000000}}, &count), 0);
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
        const QList<NtagPageValue> row{chipPage(2, "22")};
        QCOMPARE(SCardReader().write4442Data(0, "13579B", row, {}), 0);
        QCOMPARE(Dcrf32Control::card().pinTries(), 3);
        QCOMPARE(SCardReader().write4442Data(0, "FFFFFF", row, {}), 4);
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
        // An entry without data writes nothing: its sector is not opened.
        Dcrf32Control::clearJournal();
        QCOMPARE(SCardReader().writeM1Blocks({m1(3, 0, QString(), "A0A1A2A3A4A5")}, {}), 0);
        QVERIFY(!Dcrf32Control::journalNames().contains("dc_authentication_pass_hex"));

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
        // A PIN longer than the card's is refused, not cut; the right one
        // restores the attempts.
        Dcrf32Control::clearJournal();
        QCOMPARE(SCardReader().write4442Data(0, "FFFFFF99", {chipPage(2, d)}, {}), 1);
        QVERIFY(!Dcrf32Control::journalNames().join(',').contains("verifypin"));
        QCOMPARE(SCardReader().write4442Data(0, "FFFFFF", {chipPage(2, d)}, {}), 0);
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
        QTest::newRow("Ultralight 41 page 35") << "ntag" << 4 << QPoint(35, 0) << "01020304" << 0;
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
        // A value is read whole: a final line feed, a blank or a control
        // character is no digit, whatever the length says.
        QTest::newRow("Mifare data, 31 digits and a line feed") << "m1" << 0 << QPoint(2, 0) << QString(31, '1') + "\n" << 100;
        QTest::newRow("Mifare data ending in a carriage return") << "m1" << 0 << QPoint(2, 0) << QString(31, '1') + "\r" << 100;
        QTest::newRow("NTAG page, 7 digits and a line feed") << "ntag" << 2 << QPoint(6, 0) << "1122334\n" << 100;
        QTest::newRow("NTAG page, a line feed first") << "ntag" << 2 << QPoint(6, 0) << "\n1122334" << 100;
        QTest::newRow("NTAG page with a tab") << "ntag" << 2 << QPoint(6, 0) << "112233\t4" << 100;
        QTest::newRow("SLE row, 3 digits and a line feed") << "sle" << 0 << QPoint(3, 0) << "ABC\n" << 100;
        QTest::newRow("SLE new PIN, 5 digits and a line feed") << "sle" << 0 << QPoint(-1, 0) << "12345\n" << 100;
        QTest::newRow("SLE4428 new PIN with a NUL") << "sle" << 1 << QPoint(-1, 0) << QString("123") + QChar(0) << 100;
        QTest::newRow("SLE row ending in a blank") << "sle" << 0 << QPoint(3, 0) << "ABC " << 100;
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

    // A chip job is written whole or not at all: each case names what the
    // writer refuses before the first write (and why), or what the card
    // holds after it. "b4", "p40", "m16" and "pin" name a block, a page, the
    // SLE memory at an offset and its PIN; a value is compared with the end
    // of what the card holds there.
    void wholeJobOrNothing_data()
    {
        QTest::addColumn<int>("card");          // VirtualCard::Contactless, or -Contact for SLE cards
        QTest::addColumn<QList<BlockValue>>("blocks");
        QTest::addColumn<QList<NtagPageValue>>("pages");
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("after");
        const int s50 = VirtualCard::Mifare1K;
        const int ntag213 = VirtualCard::Ntag213;
        const int sle4442 = -VirtualCard::Sle4442;
        const QString d = pad32("11");
        const QString keys = "A0A1A2A3A4A5FF078069B0B1B2B3B4B5";
        const QString locking = "C0C1C2C3C4C500F0FF69D0D1D2D3D4D5";
        const QString forty = QString("0123456789ABCDEF").repeated(3).left(40);
        auto allowed = [](auto entry) {
            entry.mayLock = true;
            return entry;
        };
        const QList<NtagPageValue> none;
        const QList<BlockValue> noBlocks;
        // A trailer listed before its sector's data block: the data is
        // written with the old key, the trailer last.
        QTest::newRow("trailer before its data block")
            << s50 << QList<BlockValue>{m1(1, 3, keys), m1(1, 0, d)} << none << QVariantMap() << "" << 0 << ""
            << QStringList{"b4:" + d, "b7:" + keys};
        // Keys are checked before the first write, the card's answer too.
        QTest::newRow("key of 5 digits")
            << s50 << QList<BlockValue>{m1(1, 0, d), m1(2, 0, d, "12345")} << none << QVariantMap() << "" << 100
            << "Sector 2, Block 0: The key has 5 characters" << QStringList();
        QTest::newRow("no key") << s50 << QList<BlockValue>{m1(1, 0, d), m1(2, 0, d, "")} << none << QVariantMap()
                                << "" << 100 << "Sector 2, Block 0: The key has 0 characters" << QStringList();
        // What is wrong is told: the character that is no digit, before a
        // length that only counts it.
        QTest::newRow("key not hexadecimal")
            << s50 << QList<BlockValue>{m1(1, 0, d), m1(2, 0, d, "GGGGGGGGGGGG")} << none << QVariantMap() << ""
            << 100
            << "Sector 2, Block 0: The key is not hexadecimal. It holds \"G\" (U+0047), which is not a hexadecimal "
               "digit; a key is 12 hexadecimal digits."
            << QStringList();
        QTest::newRow("key, 11 digits and a line feed")
            << s50 << QList<BlockValue>{m1(1, 0, d), m1(2, 0, d, "FFFFFFFFFFF\n")} << none << QVariantMap() << ""
            << 100 << "Sector 2, Block 0: The key is not hexadecimal. It holds a line break; a key is 12 hexadecimal digits."
            << QStringList();
        QTest::newRow("key with a blank")
            << s50 << QList<BlockValue>{m1(1, 0, d), m1(2, 0, d, "FFFFFF FFFFF")} << none << QVariantMap() << ""
            << 100 << "Sector 2, Block 0: The key is not hexadecimal. It holds a blank; a key is 12 hexadecimal digits."
            << QStringList();
        QTest::newRow("PIN, 5 digits and CR LF")
            << sle4442 << noBlocks << QList<NtagPageValue>{chipPage(2, d)} << QVariantMap() << "FFFFF\r\n" << 100
            << "Password: The PIN is not hexadecimal. It holds a line break." << QStringList{};
        QTest::newRow("value from a column with a digit of another script")
            << s50 << QList<BlockValue>{m1(1, 0, d), m1Block(2, 0, QString(), "Chip")} << none
            << QVariantMap{{"Chip", QString(31, '2') + QChar(0x0661)}} << "" << 100
            << "Sector 2, Block 0: The data is not hexadecimal. It holds \"\u0661\" (U+0661), which is not a "
               "hexadecimal digit."
            << QStringList();
        QTest::newRow("value from a column with a tab")
            << s50 << QList<BlockValue>{m1(1, 0, d), m1Block(2, 0, QString(), "Chip")} << none
            << QVariantMap{{"Chip", QString(31, '2') + "\t"}} << "" << 100
            << "Sector 2, Block 0: The data is not hexadecimal. It holds a tab." << QStringList();
        QTest::newRow("value from a column, 31 digits and a line feed")
            << s50 << QList<BlockValue>{m1(1, 0, d), m1Block(2, 0, QString(), "Chip")} << none
            << QVariantMap{{"Chip", QString(31, '2') + "\n"}} << "" << 100
            << "Sector 2, Block 0: The data is not hexadecimal. It holds a line break." << QStringList();
        QTest::newRow("PIN, 5 digits and a line feed")
            << sle4442 << noBlocks << QList<NtagPageValue>{chipPage(2, d)} << QVariantMap() << "FFFFF\n" << 100
            << "Password: The PIN is not hexadecimal. It holds a line break." << QStringList{};
        QTest::newRow("key the card refuses")
            << s50 << QList<BlockValue>{m1(1, 0, d), m1(2, 0, d, "A0A1A2A3A4A5")} << none << QVariantMap() << ""
            << 4 << "Sector 2: The card refused key A" << QStringList();
        // Lengths that do not match are refused, not cut or padded.
        QTest::newRow("40 digits") << s50 << QList<BlockValue>{m1(1, 1, d), m1(1, 0, forty)} << none
                                   << QVariantMap() << "" << 100
                                   << "Sector 1, Block 0: The data has 40 digits; a Mifare block takes exactly 32."
                                   << QStringList();
        QTest::newRow("40 digits from a column")
            << s50 << QList<BlockValue>{m1(1, 1, d), m1Block(1, 0, QString(), "Chip")} << none
            << QVariantMap{{"Chip", forty}} << "" << 100 << "The data has 40 digits" << QStringList();
        QTest::newRow("8 digits from a column")
            << s50 << QList<BlockValue>{m1Block(1, 0, QString(), "Chip")} << none << QVariantMap{{"Chip", "A1A1A1A1"}}
            << "" << 100 << "The data has 8 digits" << QStringList();
        QTest::newRow("trailer of 30 digits")
            << s50 << QList<BlockValue>{m1(1, 0, d), m1(1, 3, "FFFFFFFFFFFF7F0788FFFFFFFFFFFF")} << none
            << QVariantMap() << "" << 100 << "Sector 1, Block 3: The data has 30 digits" << QStringList();
        QTest::newRow("tag page of 16 digits from a column")
            << ntag213 << noBlocks << QList<NtagPageValue>{chipPage(4, "04040404"), chipPage(5, QString(), "Chip")}
            << QVariantMap{{"Chip", "0102030405060708"}} << "" << 100
            << "Page 5: The data has 16 digits; a tag page takes exactly 8." << QStringList();
        QTest::newRow("new PIN of 8 digits") << sle4442 << noBlocks
                                             << QList<NtagPageValue>{chipPage(1, d), chipPage(-1, "12345678")}
                                             << QVariantMap() << "FFFFFF" << 100
                                             << "New Password: The data has 8 digits" << QStringList();
        // An SLE's rows before its PIN change; row 0 of an SLE4442 refused
        // before anything is written.
        QTest::newRow("new PIN, row 1, row 0")
            << sle4442 << noBlocks << QList<NtagPageValue>{chipPage(-1, "123456"), chipPage(1, d), chipPage(0, "00")}
            << QVariantMap() << "FFFFFF" << 100 << "Offset 0: Bytes 0 to 3 of an SLE4442" << QStringList();
        QTest::newRow("row 2, row 0") << sle4442 << noBlocks
                                      << QList<NtagPageValue>{chipPage(2, d), chipPage(0, d)} << QVariantMap()
                                      << "FFFFFF" << 100 << "Offset 0: Bytes 0 to 3" << QStringList();
        QTest::newRow("new PIN listed first, set last")
            << sle4442 << noBlocks << QList<NtagPageValue>{chipPage(-1, "123456"), chipPage(1, d)} << QVariantMap()
            << "FFFFFF" << 0 << "" << QStringList{"m16:" + d, "pin:123456"};
        // Lock entries follow the card in the station, and a value from a
        // column locks only where the entry allows it.
        QTest::newRow("page 40 locks an NTAG213")
            << ntag213 << noBlocks << QList<NtagPageValue>{chipPage(20, "20202020"), chipPage(40, "FFFFFF00")}
            << QVariantMap() << "" << 100 << "Page 40: This value would lock the tag for good" << QStringList();
        QTest::newRow("CFGLCK of an NTAG213")
            << ntag213 << noBlocks << QList<NtagPageValue>{chipPage(42, "40050000")} << QVariantMap() << "" << 100
            << "Page 42: This value would lock" << QStringList();
        QTest::newRow("page 40 is data on an NTAG216")
            << int(VirtualCard::Ntag216) << noBlocks << QList<NtagPageValue>{chipPage(40, "FFFFFF00")} << QVariantMap()
            << "" << 0 << "" << QStringList{"p40:FFFFFF00"};
        QTest::newRow("page 40 allowed to lock an NTAG213, after the page it locks")
            << ntag213 << noBlocks << QList<NtagPageValue>{allowed(chipPage(40, "01000000")), chipPage(16, "16161616")}
            << QVariantMap() << "" << 0 << "" << QStringList{"p40:010000BD", "p16:16161616"};
        QTest::newRow("page 2 from a column") << ntag213 << noBlocks
                                              << QList<NtagPageValue>{chipPage(2, QString(), "Lock")}
                                              << QVariantMap{{"Lock", "0000FFFF"}} << "" << 100
                                              << "Page 2: This value would lock" << QStringList();
        QTest::newRow("page 2 from a column, allowed")
            << ntag213 << noBlocks << QList<NtagPageValue>{allowed(chipPage(2, QString(), "Lock")), chipPage(6, "06060606")}
            << QVariantMap{{"Lock", "0000F000"}} << "" << 0 << "" << QStringList{"p2:F000", "p6:06060606"};
        QTest::newRow("trailer from a column") << s50 << QList<BlockValue>{m1Block(1, 3, QString(), "Keys")} << none
                                               << QVariantMap{{"Keys", locking}} << "" << 100
                                               << "Sector 1, Block 3: This trailer would lock the sector for good"
                                               << QStringList();
        QTest::newRow("trailer from a column, allowed")
            << s50 << QList<BlockValue>{allowed(m1Block(1, 3, QString(), "Keys")), m1(1, 1, d)} << none
            << QVariantMap{{"Keys", locking}} << "" << 0 << "" << QStringList{"b5:" + d, "b7:" + locking};
        // A bound column missing from the data source.
        QTest::newRow("column missing, Mifare")
            << s50 << QList<BlockValue>{m1Block(1, 0, QString(), "Chip")} << none << QVariantMap{{"Name", "Ann"}} << ""
            << 100 << "Sector 1, Block 0: The column \"Chip\" is not in the data source." << QStringList();
        QTest::newRow("column missing, SLE") << sle4442 << noBlocks
                                             << QList<NtagPageValue>{chipPage(2, QString(), "Chip")}
                                             << QVariantMap() << "FFFFFF" << 100 << "Offset 32: The column \"Chip\""
                                             << QStringList();
        // Nothing ticked: no PIN is presented, not even a wrong one.
        NtagPageValue unticked = chipPage(2, d);
        unticked.isWrite = false;
        QTest::newRow("no row ticked, wrong PIN") << sle4442 << noBlocks << QList<NtagPageValue>{unticked}
                                                  << QVariantMap() << "123456" << 0 << "" << QStringList{"tries:3"};
    }
    void wholeJobOrNothing()
    {
        QFETCH(int, card);
        QFETCH(QList<BlockValue>, blocks);
        QFETCH(QList<NtagPageValue>, pages);
        QFETCH(QVariantMap, record);
        QFETCH(QString, pin);
        QFETCH(int, expected);
        QFETCH(QString, refusal);
        QFETCH(QStringList, after);
        if (card < 0)
            place(VirtualCard::NoContactless, VirtualCard::Contact(-card));
        else
            place(VirtualCard::Contactless(card));
        const QJsonObject before = Dcrf32Control::card().toJson();
        Dcrf32Control::clearJournal();
        SCardReader reader;
        int result = -999;
        if (!blocks.isEmpty())
            result = reader.writeM1Blocks(blocks, record);
        else if (card > 0)
            result = reader.writeNtagPages(pages, record);
        else
            result = reader.write4442Data(card == -VirtualCard::Sle4428 ? 1 : 0, pin, pages, record);
        QCOMPARE(result, expected);
        QVERIFY2(reader.refusal().startsWith(refusal) || reader.refusal().contains(refusal),
                 qPrintable(reader.refusal()));
        QCOMPARE(Dcrf32Control::openHandles(), 0);
        const QStringList calls = Dcrf32Control::journalNames();
        if (expected != 0) {
            QVERIFY(!refusal.isEmpty() && !reader.refusal().isEmpty());
            QCOMPARE(Dcrf32Control::card().toJson(), before);
            QVERIFY2(calls.filter(QRegularExpression("write|changepin")).isEmpty(), qPrintable(calls.join(',')));
            return;
        }
        const VirtualCard now = Dcrf32Control::card();
        for (const QString &want : after) {
            const QString where = want.section(':', 0, 0);
            const QString value = want.section(':', 1);
            QString held;
            if (where.startsWith('b'))
                held = blockHex(where.mid(1).toInt());
            else if (where.startsWith('p') && where != "pin")
                held = pageHex(where.mid(1).toInt());
            else if (where.startsWith('m'))
                held = QString::fromLatin1(now.memory().mid(where.mid(1).toInt(), value.size() / 2).toHex().toUpper());
            else if (where == "pin")
                held = QString::fromLatin1(now.pin().toHex().toUpper());
            else if (where == "tries")
                held = QString::number(now.pinTries());
            QVERIFY2(held.endsWith(value), qPrintable(where + " holds " + held));
        }
        if (card < 0 && after.contains("tries:3"))
            QVERIFY2(calls.filter("pin").isEmpty(), qPrintable(calls.join(',')));
    }

    // What the card in the station refuses is found before the first write:
    // a sector whose access conditions keep key A from writing its blocks,
    // a trailer whose access bits the key may not change, a locked page.
    void cardRefusalsBeforeWriting()
    {
        place(VirtualCard::Mifare1K);
        VirtualCard card = Dcrf32Control::card();
        // Sector 2: data blocks read-only, trailer as it leaves the factory.
        card.setBlock(11, bytes("FFFFFFFFFFFF8F078769FFFFFFFFFFFF"));
        // Sector 3: access bits that key A may not change (keys it may).
        card.setBlock(15, bytes("FFFFFFFFFFFFFF0F0069FFFFFFFFFFFF"));
        Dcrf32Control::placeCard(card);
        const QJsonObject before = Dcrf32Control::card().toJson();
        SCardReader reader;
        QCOMPARE(reader.writeM1Blocks({m1(1, 0, pad32("11")), m1(2, 1, pad32("21"))}, {}), -65);
        QCOMPARE(reader.refusal(),
                 QString("Sector 2, Block 1: The sector's access conditions do not let key A write this block."));
        QCOMPARE(reader.writeM1Blocks({m1(1, 0, pad32("11")), m1(3, 3, "A0A1A2A3A4A5FF078069FFFFFFFFFFFF")}, {}), -65);
        QVERIFY2(reader.refusal().startsWith("Sector 3, Block 3: The sector's access conditions keep its access bits"),
                 qPrintable(reader.refusal()));
        QCOMPARE(Dcrf32Control::card().toJson(), before);
        // Keys it may change, with the access bits as they are: the sector
        // is locked already, the write locks nothing, no permission needed.
        const BlockValue sameAccessBits = m1(3, 3, "A0A1A2A3A4A5FF0F0069B0B1B2B3B4B5");
        QCOMPARE(reader.writeM1Blocks({sameAccessBits}, {}), 0);
        QCOMPARE(blockHex(15), QString("A0A1A2A3A4A5FF0F0069B0B1B2B3B4B5"));

        place(VirtualCard::Ntag213);
        card = Dcrf32Control::card();
        card.setPage(2, card.page(2).left(2) + bytes("2000"));   // page 5 locked
        Dcrf32Control::placeCard(card);
        QCOMPARE(reader.writeNtagPages({chipPage(4, "04040404"), chipPage(5, "05050505")}, {}), -65);
        QCOMPARE(reader.refusal(), QString("Page 5: The page is locked on the tag in the station."));
        QCOMPARE(pageHex(4), QString("00000000"));
    }

    // A read that fails while the writer learns the tag's size and lock
    // bits is a reader fault: nothing is written and the refusal names the
    // page read, however the fault came (a call of the test, or the
    // stand-in's failure file). The tag's size comes from its memory, so a
    // failed read is never taken for the end of it; only the reads of the
    // page after the roll-over, which the tag refuses anyway, fail alike
    // with and without the fault.
    void tagReadFaultWritesNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("nth");       // the read that fails, counted from the first
        QTest::addColumn<bool>("byFile");
        // Dynamic lock bits that lock the page the list writes last (pages
        // 16-31 on the larger tags, 20-21 on the NTAG213).
        const struct { VirtualCard::Contactless kind; const char *name; } tags[] = {
            {VirtualCard::Ntag213, "NTAG213"}, {VirtualCard::Ntag215, "NTAG215"}, {VirtualCard::Ntag216, "NTAG216"}};
        for (const auto &tag : tags) {
            for (int nth = 1; nth <= 7; ++nth) {
                QTest::newRow(qPrintable(QString("%1, read %2 fails").arg(tag.name).arg(nth)))
                    << int(tag.kind) << nth << false;
            }
            QTest::newRow(qPrintable(QString("%1, read 2 fails by the failure file").arg(tag.name)))
                << int(tag.kind) << 2 << true;
        }
    }
    void tagReadFaultWritesNothing()
    {
        QFETCH(int, kind);
        QFETCH(int, nth);
        QFETCH(bool, byFile);
        place(VirtualCard::Contactless(kind));
        VirtualCard card = Dcrf32Control::card();
        const int dynamic = ChipWritePlan::tagDynamicLockPage(card.pageCount());
        card.setPage(dynamic, bytes(kind == VirtualCard::Ntag213 ? "040000BD" : "010000BD"));
        Dcrf32Control::placeCard(card);
        const QJsonObject before = Dcrf32Control::card().toJson();
        const QList<NtagPageValue> list{chipPage(5, "05050505"), chipPage(20, "20202020")};
        SCardReader reader;
        // Without a fault the locked page is found before anything is written.
        QCOMPARE(reader.writeNtagPages(list, {}), -65);
        QCOMPARE(reader.refusal(), QString("Page 20: The page is locked on the tag in the station."));
        const int reads = Dcrf32Control::journalNames().count("dc_read2_hex");
        QVERIFY2(nth <= reads, qPrintable(QString("only %1 reads").arg(reads)));
        QStringList pagesRead;
        for (const DeviceCall &call : Dcrf32Control::journal()) {
            if (call.name == "dc_read2_hex")
                pagesRead << call.arguments.section("page=", 1);
        }
        const bool pastTheEnd = pagesRead.value(nth - 1).toInt() == card.pageCount();
        Dcrf32Control::clearJournal();
        if (byFile) {
            QFile fail(Dcrf32Control::readerFolder() + "/fail.txt");
            QVERIFY(fail.open(QIODevice::WriteOnly));
            fail.write(QString("# one failed read\ndc_read2_hex -64 %1\n").arg(nth).toLatin1());
        } else {
            Dcrf32Control::failNext("dc_read2_hex", -64, nth);
        }
        int count = -1;
        QCOMPARE(reader.writeNtagPages(list, {}, &count), pastTheEnd ? -65 : -64);
        QCOMPARE(count, 0);
        QVERIFY2(reader.refusal().contains(pastTheEnd ? "Page 20: The page is locked"
                                                      : "The reader could not read the tag, so nothing was written."),
                 qPrintable(reader.refusal()));
        QVERIFY(Dcrf32Control::journalNames().filter("write").isEmpty());
        QCOMPARE(Dcrf32Control::card().toJson(), before);
        QCOMPARE(Dcrf32Control::openHandles(), 0);
        // The next job reads the tag whole again.
        QCOMPARE(reader.writeNtagPages({chipPage(5, "05050505")}, {}), 0);
        QCOMPARE(pageHex(5), QString("05050505"));
    }

    // A job writes only on a tag whose size is certain: its capability
    // container, the roll-over of its memory and the page after it agree.
    // Where they do not, nothing is written, the reason says so, and a
    // second try says the same.
    void tagSizeMustBeCertain_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("container");   // page 3; empty: the tag's own
        QTest::addColumn<int>("repeatAt");        // pages 0-2 repeated from this page on; 0: none
        QTest::addColumn<bool>("certain");
        QTest::newRow("NTAG213 naming an NTAG216") << int(VirtualCard::Ntag213) << "E1106D00" << 0 << false;
        QTest::newRow("NTAG216 naming an NTAG213") << int(VirtualCard::Ntag216) << "E1101200" << 0 << false;
        QTest::newRow("NTAG215 naming an Ultralight of 41 pages") << int(VirtualCard::Ntag215) << "E1101000" << 0 << false;
        QTest::newRow("NTAG216, blank container, pages 41-43 as pages 0-2")
            << int(VirtualCard::Ntag216) << "00000000" << 41 << false;
        QTest::newRow("NTAG216, its own container, pages 41-43 as pages 0-2")
            << int(VirtualCard::Ntag216) << "" << 41 << false;
        QTest::newRow("NTAG215, blank container, pages 20-22 as pages 0-2")
            << int(VirtualCard::Ntag215) << "00000000" << 20 << false;
        QTest::newRow("NTAG216, blank container") << int(VirtualCard::Ntag216) << "00000000" << 0 << true;
        QTest::newRow("NTAG213, its own container") << int(VirtualCard::Ntag213) << "" << 0 << true;
        QTest::newRow("Ultralight of 41 pages, blank container") << int(VirtualCard::UltralightEV1_41) << "" << 0 << true;
        QTest::newRow("Ultralight of 20 pages, a container naming it")
            << int(VirtualCard::UltralightEV1_20) << "E1100600" << 0 << true;
    }
    void tagSizeMustBeCertain()
    {
        QFETCH(int, kind);
        QFETCH(QString, container);
        QFETCH(int, repeatAt);
        QFETCH(bool, certain);
        place(VirtualCard::Contactless(kind));
        VirtualCard card = Dcrf32Control::card();
        if (!container.isEmpty())
            card.setPage(3, bytes(container));
        for (int i = 0; repeatAt > 0 && i < 3; ++i)
            card.setPage(repeatAt + i, card.page(i));
        // Pages 16-31 locked on the larger tags (the first dynamic lock bit).
        const int dynamic = ChipWritePlan::tagDynamicLockPage(card.pageCount());
        if (card.pageCount() > 45)
            card.setPage(dynamic, bytes("010000BD"));
        Dcrf32Control::placeCard(card);
        const QJsonObject before = Dcrf32Control::card().toJson();
        const QList<NtagPageValue> list{chipPage(5, "05050505"), chipPage(card.pageCount() > 45 ? 32 : 6, "20202020")};
        SCardReader reader;
        for (int attempt = 0; attempt < 2; ++attempt) {
            int count = -1;
            const int result = reader.writeNtagPages(list, {}, &count);
            QCOMPARE(Dcrf32Control::openHandles(), 0);
            if (certain) {
                QCOMPARE(result, 0);
                QCOMPARE(count, 2);
                QCOMPARE(pageHex(5), QString("05050505"));
                break;
            }
            QCOMPARE(result, -1);
            QCOMPARE(count, 0);
            QCOMPARE(reader.refusal(), QString("The size of the tag in the station cannot be told: its capability "
                                               "container and its memory do not agree, so nothing was written."));
            QVERIFY(Dcrf32Control::journalNames().filter("write").isEmpty());
            QCOMPARE(Dcrf32Control::card().toJson(), before);
        }
        // The locked pages are refused as such on the same tag once its
        // size is certain.
        if (repeatAt > 0 && card.pageCount() > 45) {
            card.setPage(repeatAt, bytes("00000000"));
            Dcrf32Control::placeCard(card);
            QCOMPARE(reader.writeNtagPages({chipPage(5, "05050505"), chipPage(20, "20202020")}, {}), -65);
            QCOMPARE(reader.refusal(), QString("Page 20: The page is locked on the tag in the station."));
        }
    }

    // A write that changes nothing that locks goes ahead without the
    // permission to lock; one that would lock is refused as such, and one
    // the card's conditions keep from coming out is refused for that.
    void lockingFollowsTheCard_data()
    {
        QTest::addColumn<QString>("held");   // the trailer of sector 1 or page 3, as the card holds it
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("refusal");
        // Trailer condition 100: key B writes both keys, nobody the access bits.
        const QString locked100 = "A0A1A2A3A4A5F78F0069B0B1B2B3B4B5";
        QTest::newRow("condition 100, keys changed by key B")
            << locked100 << "keyB" << "C0C1C2C3C4C5F78F0069D0D1D2D3D4D5" << 0 << "";
        QTest::newRow("condition 100, access bits changed")
            << locked100 << "keyB" << "C0C1C2C3C4C5FF0F0069D0D1D2D3D4D5" << -65
            << "Sector 1, Block 3: The sector's access conditions keep its access bits as it is";
        QTest::newRow("condition 100, key A may write nothing")
            << locked100 << "keyA" << "C0C1C2C3C4C5F78F0069D0D1D2D3D4D5" << -65
            << "Sector 1, Block 3: The sector's access conditions do not let key A write its trailer.";
        // Condition 000: key A writes both keys.
        QTest::newRow("condition 000, keys changed by key A")
            << "FFFFFFFFFFFFFF0F0069FFFFFFFFFFFF" << "keyA" << "FFFFFFFFFFFFFF0F0069D0D1D2D3D4D5" << 0 << "";
        QTest::newRow("transport trailer to condition 000")
            << "FFFFFFFFFFFFFF078069FFFFFFFFFFFF" << "keyA" << "FFFFFFFFFFFFFF0F0069D0D1D2D3D4D5" << 100
            << "Sector 1, Block 3: This trailer would lock the sector for good";
        // NTAG213 page 3: its own capability container turns no bit on.
        QTest::newRow("page 3, the tag's own container") << "E1101200" << "tag" << "E1101200" << 0 << "";
        QTest::newRow("page 3, a bit more") << "E1101200" << "tag" << "E1101201" << 100
                                            << "Page 3: This value would lock the tag for good";
        QTest::newRow("page 3, fewer bits") << "E1101200" << "tag" << "E1100000" << 0 << "";
        QTest::newRow("page 3 locked") << "locked" << "tag" << "E1101200" << -65
                                       << "Page 3: The page is locked on the tag in the station.";
    }
    void lockingFollowsTheCard()
    {
        QFETCH(QString, held);
        QFETCH(QString, kind);
        QFETCH(QString, written);
        QFETCH(int, expected);
        QFETCH(QString, refusal);
        SCardReader reader;
        if (kind == "tag") {
            place(VirtualCard::Ntag213);
            VirtualCard card = Dcrf32Control::card();
            if (held == "locked")
                card.setPage(2, card.page(2).left(2) + bytes("0800"));
            Dcrf32Control::placeCard(card);
            const QJsonObject before = Dcrf32Control::card().toJson();
            QCOMPARE(reader.writeNtagPages({chipPage(4, "04040404"), chipPage(3, written)}, {}), expected);
            QVERIFY2(refusal.isEmpty() ? reader.refusal().isEmpty() : reader.refusal().startsWith(refusal),
                     qPrintable(reader.refusal()));
            if (expected != 0)
                QCOMPARE(Dcrf32Control::card().toJson(), before);
            else
                QCOMPARE(pageHex(4), QString("04040404"));
            return;
        }
        place(VirtualCard::Mifare1K);
        VirtualCard card = Dcrf32Control::card();
        card.setBlock(7, bytes(held));
        Dcrf32Control::placeCard(card);
        const QJsonObject before = Dcrf32Control::card().toJson();
        const bool keyB = kind == "keyB";
        const QString key = keyB ? held.mid(20) : held.left(12);
        QCOMPARE(reader.writeM1Blocks({m1(1, 1, pad32("11"), key, keyB), m1(1, 3, written, key, keyB)}, {}),
                 expected);
        QVERIFY2(refusal.isEmpty() ? reader.refusal().isEmpty() : reader.refusal().startsWith(refusal),
                     qPrintable(reader.refusal()));
        if (expected != 0) {
            QCOMPARE(Dcrf32Control::card().toJson(), before);
            return;
        }
        QCOMPARE(blockHex(5), pad32("11"));
        QCOMPARE(blockHex(7).mid(12, 8), written.mid(12, 8));
        // The keys as listed: the new key opens the sector.
        QCOMPARE(reader.writeM1Blocks({m1(1, 2, pad32("22"), keyB ? written.mid(20) : written.left(12), keyB)}, {}), 0);
    }

    // Bytes the SLE card protects are read before the PIN is presented: a
    // list that touches one is refused, naming the entry and the byte, and
    // nothing is written (no row, no new PIN, no attempt used).
    void protectedBytesFoundBeforeWriting_data()
    {
        QTest::addColumn<int>("cardType");
        QTest::addColumn<int>("protectedByte");
        QTest::addColumn<QList<NtagPageValue>>("rows");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("refusal");
        const QString d = pad32("5A");
        QTest::newRow("SLE4442 bytes 20-21, row 2 then row 1")
            << 0 << 20 << QList<NtagPageValue>{chipPage(2, d), chipPage(1, d), chipPage(-1, "123456")} << -65
            << "Offset 16: Byte 20 is protected on the card in the station.";
        QTest::newRow("SLE4428 byte 40")
            << 1 << 40 << QList<NtagPageValue>{chipPage(1, d), chipPage(2, d), chipPage(-1, "1234")} << -65
            << "Offset 32: Byte 40 is protected on the card in the station.";
        QTest::newRow("SLE4428 byte 40, a row that stops before it")
            << 1 << 40 << QList<NtagPageValue>{chipPage(2, "0102030405060708"), chipPage(-1, "1234")} << 0 << "";
        QTest::newRow("SLE4442 byte 20, rows past the protection memory")
            << 0 << 20 << QList<NtagPageValue>{chipPage(2, d), chipPage(15, d)} << 0 << "";
    }
    void protectedBytesFoundBeforeWriting()
    {
        QFETCH(int, cardType);
        QFETCH(int, protectedByte);
        QFETCH(QList<NtagPageValue>, rows);
        QFETCH(int, expected);
        QFETCH(QString, refusal);
        place(VirtualCard::NoContactless, cardType ? VirtualCard::Sle4428 : VirtualCard::Sle4442);
        VirtualCard card = Dcrf32Control::card();
        card.setProtected(protectedByte, true);
        card.setProtected(protectedByte + 1, true);
        Dcrf32Control::placeCard(card);
        const QJsonObject before = Dcrf32Control::card().toJson();
        Dcrf32Control::clearJournal();
        SCardReader reader;
        QCOMPARE(reader.write4442Data(cardType, cardType ? "FFFF" : "FFFFFF", rows, {}), expected);
        QCOMPARE(reader.refusal(), refusal);
        QCOMPARE(Dcrf32Control::openHandles(), 0);
        const QStringList calls = Dcrf32Control::journalNames();
        QVERIFY2(calls.contains(cardType ? "dc_readprotect_4428_hex" : "dc_readprotect_4442_hex"), qPrintable(calls.join(',')));
        if (expected != 0) {
            QCOMPARE(Dcrf32Control::card().toJson(), before);
            QVERIFY2(calls.filter(QRegularExpression("write|pin_")).isEmpty(), qPrintable(calls.join(',')));
            return;
        }
        QCOMPARE(Dcrf32Control::card().memory().mid(32, 8), bytes(rows.first().data).left(8));
    }

    // The card's order: a sector's data blocks before its trailer, a tag's
    // lock pages after the pages they lock, an SLE's new PIN after its rows.
    void writingOrder()
    {
        place(VirtualCard::Mifare1K);
        QCOMPARE(SCardReader().writeM1Blocks({m1(1, 3, "A0A1A2A3A4A5FF078069B0B1B2B3B4B5"), m1(1, 1, pad32("11")),
                                              m1(1, 0, pad32("10"))},
                                             {}),
                 0);
        QStringList writes = Dcrf32Control::journalLines().filter("dc_write_hex");
        QCOMPARE(writes.size(), 3);
        QVERIFY(writes.at(0).contains("addr=5") && writes.at(1).contains("addr=4") && writes.at(2).contains("addr=7"));

        place(VirtualCard::Ntag213);
        Dcrf32Control::clearJournal();
        NtagPageValue lockPage4 = chipPage(2, "00001000");
        lockPage4.mayLock = true;
        QCOMPARE(SCardReader().writeNtagPages({lockPage4, chipPage(4, "04040404")}, {}), 0);
        writes = Dcrf32Control::journalLines().filter("dc_write2_hex");
        QCOMPARE(writes.size(), 2);
        QVERIFY(writes.at(0).contains("page=4") && writes.at(1).contains("page=2"));
        QCOMPARE(pageHex(4), QString("04040404"));

        place(VirtualCard::NoContactless, VirtualCard::Sle4442);
        Dcrf32Control::clearJournal();
        QCOMPARE(SCardReader().write4442Data(0, "FFFFFF", {chipPage(-1, "123456"), chipPage(3, "33")}, {}), 0);
        const QStringList names = Dcrf32Control::journalNames();
        QVERIFY(names.indexOf("dc_write_4442_hex") < names.indexOf("dc_changepin_4442_hex"));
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
            QCOMPARE(ChipWritePlan::trailerLocksSector(data), locks);
        else
            QCOMPARE(ChipWritePlan::tagPageLocks(page, data, pages), locks);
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
    // text), an empty value nothing; SLE rows land at 16 x row and the
    // length counts hex characters.
    void entryData()
    {
        place(VirtualCard::Ntag216);
        QCOMPARE(SCardReader().writeNtagPages({chipPage(4, QString(), "Number"), chipPage(5, QString(), "Empty"),
                                               chipPage(6, "0a0b0c0d")},
                                              Record{{"Number", 12345678}, {"Empty", QVariant(QVariant::String)}}),
                 0);
        QCOMPARE(pageHex(4), QString("12345678"));
        QCOMPARE(pageHex(5), QString("00000000"));
        QCOMPARE(pageHex(6), QString("0A0B0C0D"));
        // A number whose text is not hexadecimal refuses the list.
        SCardReader reader;
        QCOMPARE(reader.writeNtagPages({chipPage(7, QString(), "Price")}, Record{{"Price", 1.5}}), 100);
        QCOMPARE(reader.refusal(),
                 QString("Page 7: The data is not hexadecimal. It holds \".\" (U+002E), which is not a hexadecimal digit."));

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
            m1(1, 2, pad32("0102"), "FFFFFFFFFFFF", 1), m1(1, 3, "A1A2A3A4A5A6FF078069B1B2B3B4B5B6"),
            m1(32, 14, pad32("0304")), m1(32, 15, "C1C2C3C4C5C6FF078069D1D2D3D4D5D6")};
        const int m1Result = SCardReader().writeM1Blocks({list.at(0)}, {});
        const int sleResult =
            SCardReader().write4442Data(0, "FFFFFF", {chipPage(-1, "7E7E7E"), chipPage(2, "AA")}, {});
        qInstallMessageHandler(previous);
        // Key B of the factory trailer is readable: the card refuses access
        // with it, which shows before anything is written.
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
                              "dc_read_hex(), hDev = " + h + ", addr = 7, nRet = -64"}));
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
        QVERIFY(trailers.contains("addr = 142, data = " + pad32("0304") + ", nRet = 0"));
        QVERIFY(trailers.contains(QRegularExpression("dc_write_hex\\(\\), hDev = \\d+, addr = 143, nRet = 0")));

        const QString everything = log + trailers + capturedDebug.join('\n');
        for (const char *secret : {"FFFFFFFFFFFF", "A1A2A3A4A5A6", "B1B2B3B4B5B6", "C1C2C3C4C5C6",
                                      "D1D2D3D4D5D6", "FFFFFF", "7E7E7E"})
            QVERIFY2(!everything.contains(secret), qPrintable(secret));
        QVERIFY(capturedDebug.filter("writeBlock").isEmpty());   // nothing was written
        QVERIFY(log.contains("dc_write_4442_hex()"));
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
