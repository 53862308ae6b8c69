/*
 * Tests the dcrf32 reader library calls against VirtualCard cards placed through Dcrf32Control,
 * and the reader's link to the hvxprinter printer. Table rows feed step scripts to runScript,
 * which opens a handle with openSelected, sends each step through runStep and compares the decimal
 * status or hex text with the expected answer; the other test functions call the library directly.
 * Dcrf32Control holds the shared state: the card on the reader, its station, open handles, the
 * journal, injected failures and the folders. Scripts place the card before runScript because
 * openSelected is where the card gets selected.
 */
#include "support/DeviceFolder.h"
#include "support/TestHarness.h"

#include "platform/dcrf32/control.h"
#include "platform/dcrf32/dcrf32.h"
#include "platform/hvxprinter/control.h"
#include "platform/hvxprinter/hvxprinter.h"

#include <QFile>
#include <QJsonDocument>
#include <QtConcurrent>

// The card-reader stand-in, driven through its library calls. Each chip
// family runs a table of scripts: every step is "<call> <arguments> => <what
// it gives>", where a read gives its hex text and anything else its status.
namespace {

// Reads up to the first NUL byte, so every output array handed to the library is zero-initialized
// before the call.
QString hexOf(const char *buffer)
{
    return QString::fromLatin1(buffer);
}

// Runs one step against an open handle with a selected card.
QString runStep(DC_HANDLE h, const QString &step)
{
    // Splits on single spaces and drops empties, so "auth 1 A FFFFFFFFFFFF" gives op "auth",
    // sector 1, key letter A and the key hex; a missing word reads as empty through value()
    // instead of indexing out of range.
    const QStringList w = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString op = w.value(0);
    // Latin-1 copies keep each argument alive as a char pointer for the C calls below; a1 also
    // serves as the block, sector, page or start address.
    const QByteArray a1 = w.value(1).toLatin1(), a2 = w.value(2).toLatin1(), a3 = w.value(3).toLatin1();
    // Zeroed so any hex text the library writes here ends in NUL for hexOf.
    char out[2100] = {};
    int status = 0;
    if (op == "auth") {
        // Key letter B selects mode 4 and anything else mode 0, so "auth 2 B B0B1B2B3B4B5"
        // authenticates sector 2 with key B.
        status = dc_authentication_pass_hex(h, w.value(2) == "B" ? 4 : 0, uchar(a1.toInt()), a3.constData());
    } else if (op == "read") {
        status = dc_read_hex(h, uchar(a1.toInt()), out);
        // A nonzero status comes back as decimal text, so an expected "-64" matches a failed read
        // and hex text matches a successful one.
        return status ? QString::number(status) : hexOf(out);
    } else if (op == "write") {
        status = dc_write_hex(h, uchar(a1.toInt()), a2.constData());
    } else if (op == "pread") {
        // "pread 3" on a fresh NTAG216 returns 32 hex characters, four pages from page 3 to page
        // 6.
        status = dc_read2_hex(h, 255, 4, uchar(a1.toInt()), out);
        return status ? QString::number(status) : hexOf(out);
    } else if (op == "pwrite") {
        status = dc_write2_hex(h, 255, 4, uchar(a1.toInt()), a2.constData());
    } else if (op == "verify42") {
        status = dc_verifypin_4442_hex(h, a1.constData());
    } else if (op == "verify28") {
        status = dc_verifypin_4428_hex(h, a1.constData());
    } else if (op == "change42") {
        status = dc_changepin_4442_hex(h, a1.constData());
    } else if (op == "pin42") {
        status = dc_readpin_4442_hex(h, out);
        return status ? QString::number(status) : hexOf(out);
    } else if (op == "tries42") {
        // The tries count is the status itself, so "tries42 => 3" compares the count directly.
        status = dc_readpincount_4442(h);
    } else if (op == "tries28") {
        status = dc_readpincount_4428(h);
    } else if (op == "mread42" || op == "mread28") {
        // The second and third words are start address and byte count as 16-bit values; "mread42
        // 31 4" returns bytes 31 to 34 as eight hex characters.
        status = op == "mread42" ? dc_read_4442_hex(h, int16_t(a1.toInt()), int16_t(a2.toInt()), out)
                                 : dc_read_4428_hex(h, int16_t(a1.toInt()), int16_t(a2.toInt()), out);
        return status ? QString::number(status) : hexOf(out);
    } else if (op == "mwrite42" || op == "mwrite28") {
        // Without a fourth word the length is the number of hex characters, not bytes: "mwrite42
        // 32 0102" passes 4. With one, "mwrite28 0 AABBCCDD 4" passes 4, so only AABB is written.
        const int16_t len = int16_t(w.size() > 3 ? a3.toInt() : a2.size());
        status = op == "mwrite42" ? dc_write_4442_hex(h, int16_t(a1.toInt()), len, a2.constData())
                                  : dc_write_4428_hex(h, int16_t(a1.toInt()), len, a2.constData());
    } else if (op == "check") {
        // In these scripts dc_CheckCard answers 8 for an SLE4442, 9 for an SLE4428 and a negative
        // value when no contact chip answers.
        status = dc_CheckCard(h);
    } else if (op == "rftype") {
        status = dc_RfGetCardType(h);
    } else if (op == "nocrc") {
        // Turns off the CRC that openSelected turned on; the "no transmit CRC, no answer" row
        // expects every later page call to fail.
        status = dc_RfCrcModeConfig(h, 0, 0);
    } else if (op == "powercycle") {
        // A new connection powers the slot again.
        return QStringLiteral("reopen");
    } else {
        // An unknown op returns text that matches no expected answer, so a typo fails its row with
        // the op named.
        return QStringLiteral("unknown step ") + op;
    }
    return QString::number(status);
}

DC_HANDLE openSelected()
{
    // Port 100 is where the reader answers here; the connection test shows port 5 gives -1.
    const DC_HANDLE h = dc_init(100, 115200);
    // Returns of reset, type-A configuration and selection are ignored, so the handle opens even
    // with no card or a contact-only card and the later steps report the failure.
    dc_reset(h, 1);
    dc_config_card(h, 'A');
    uint32_t len = 0;
    char uid[64] = {};
    dc_card_n_hex(h, 0, &len, uid);
    // CRC mode 1 is the state the tag rows start from; the "nocrc" step sets it back to 0.
    dc_RfCrcModeConfig(h, 1, 0);
    return h;
}

// Runs the script on a fresh connection; "powercycle" closes and opens again.
void runScript(const QStringList &script)
{
    DC_HANDLE h = openSelected();
    for (const QString &line : script) {
        // Each line must split into exactly a step and its answer; the answer of "powercycle" is
        // never compared, hence "powercycle => -".
        const QStringList parts = line.split(QStringLiteral(" => "));
        QVERIFY2(parts.size() == 2, qPrintable(line));
        const QString got = runStep(h, parts.at(0));
        // Reopening drops what the card keeps only while powered, such as a verified SLE4442 PIN,
        // as the "locks again when powered" row expects.
        if (got == QLatin1String("reopen")) {
            dc_exit(h);
            h = openSelected();
            continue;
        }
        QVERIFY2(got == parts.at(1), qPrintable(QStringLiteral("%1: got %2").arg(line, got)));
    }
    dc_exit(h);
}

// A sector trailer as it reads back from a new card: its first six bytes, key A, come back as
// zeros even though that key authenticates.
const QString kFactoryTrailerShown = QStringLiteral("000000000000FF078069FFFFFFFFFFFF");
// An untouched 16-byte data block.
const QString kZero16 = QStringLiteral("00000000000000000000000000000000");

} // namespace

// Qt Test runs each private slot as a test function; a slot ending in _data fills the rows that
// its namesake reads with QFETCH, and init runs before every test function.
class TestDcrf32 : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The reader follows the printer's state folder.
        DeviceFolder::fresh();
        // printerStations checks the resulting path.
        Dcrf32Control::setStateFolder(QString());
    }

    void mifare_data()
    {
        // Kinds are stored as int and cast back to VirtualCard::Contactless when mifare() builds
        // the card.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("script");
        const int k1 = VirtualCard::Mifare1K, k4 = VirtualCard::Mifare4K;
        const QString d = QStringLiteral("00112233445566778899AABBCCDDEEFF");
        // Block 7 is sector 1's trailer and block 8 the first block of sector 2, so with only
        // sector 1 authenticated the read of block 8 fails.
        QTest::newRow("factory read and write") << k1 << QStringList{
            "rftype => 19", "auth 1 A FFFFFFFFFFFF => 0", "write 4 " + d + " => 0", "read 4 => " + d,
            "read 7 => " + kFactoryTrailerShown, "read 8 => -64"};
        // A failed authentication leaves the card selected: a retry with the right key works
        // without reselecting, and the untouched block reads as zeros.
        QTest::newRow("wrong key, card not halted") << k1 << QStringList{
            "auth 1 A A0A1A2A3A4A5 => 4", "read 4 => -64", "auth 1 A FFFFFFFFFFFF => 0", "read 4 => " + kZero16};
        // Sector 0 covers blocks 0 to 3: block 0 refuses writes even when authenticated, block 4
        // lies in sector 1, and block 1 accepts the data.
        QTest::newRow("block 0 and foreign sector refused") << k1 << QStringList{
            "auth 0 A FFFFFFFFFFFF => 0", "write 0 " + d + " => -65", "write 4 " + d + " => -65",
            "write 1 " + d + " => 0"};
        QTest::newRow("no sector 16 on 1K") << k1 << QStringList{"auth 16 A FFFFFFFFFFFF => 4"};
        // A four-character key, a four-character block and a block with a non-hex digit all give
        // 100.
        QTest::newRow("malformed data and key") << k1 << QStringList{
            "auth 1 A FFFF => 100", "auth 1 A FFFFFFFFFFFF => 0", "write 4 0011 => 100",
            "write 4 0011223344556677889XAABBCCDDEEFF => 100"};
        QTest::newRow("readable key B gives no data access") << k1 << QStringList{
            "auth 1 B FFFFFFFFFFFF => 0", "read 4 => -64", "write 4 " + d + " => -65"};
        // The refused trailer leaves the sector untouched, so block 7 still reads as from a new
        // card.
        QTest::newRow("trailer with broken access bytes refused") << k1 << QStringList{
            "auth 1 A FFFFFFFFFFFF => 0", "write 7 A0A1A2A3A4A5FF078169B0B1B2B3B4B5 => -65",
            "read 7 => " + kFactoryTrailerShown};
        // Writing block 11, sector 2's trailer, replaces both keys: the old key then fails, the
        // new key A opens the data and reads the trailer with both keys as zeros but cannot
        // rewrite it, key B can, and the last write restores the original keys.
        QTest::newRow("new keys, key B only for the trailer") << k1 << QStringList{
            "auth 2 A FFFFFFFFFFFF => 0", "write 11 A0A1A2A3A4A57F078869B0B1B2B3B4B5 => 0",
            "auth 2 A FFFFFFFFFFFF => 4", "auth 2 A A0A1A2A3A4A5 => 0", "write 8 " + d + " => 0",
            "read 11 => 0000000000007F078869000000000000",
            "write 11 FFFFFFFFFFFF7F078869FFFFFFFFFFFF => -65", "auth 2 B B0B1B2B3B4B5 => 0",
            "read 8 => " + d, "write 11 FFFFFFFFFFFFFF078069FFFFFFFFFFFF => 0", "auth 2 A FFFFFFFFFFFF => 0"};
        // From sector 32 on a 4K card has 16 blocks per sector: sector 32 spans 128 to 143, so 142
        // is data and 143 its trailer, and sector 39 spans 240 to 255.
        QTest::newRow("4K sector 32 has 16 blocks") << k4 << QStringList{
            "rftype => 20", "auth 32 A FFFFFFFFFFFF => 0", "write 142 " + d + " => 0", "read 142 => " + d,
            "read 143 => " + kFactoryTrailerShown, "auth 39 A FFFFFFFFFFFF => 0",
            "read 255 => " + kFactoryTrailerShown};
        // Page calls and contact-chip checks on a Mifare-only card both give -1.
        QTest::newRow("NTAG calls on Mifare") << k1 << QStringList{"pread 4 => -1", "check => -1"};
    }
    void mifare()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, script);
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Contactless(kind)));
        runScript(script);
    }

    void ntag_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("script");
        const int n216 = VirtualCard::Ntag216, n213 = VirtualCard::Ntag213;
        // A page holds four bytes: after 0102030405060708 goes to page 4, pread 3 shows 01020304
        // in page 4 and page 5 still zero.
        QTest::newRow("container and write") << n216 << QStringList{
            "rftype => 21", "pread 3 => E1106D00000000000000000000000000",
            "pwrite 4 0102030405060708 => 0", "pread 3 => E1106D00010203040000000000000000",
            "pwrite 225 AABBCCDD => 0", "pread 225 => AABBCCDD000000BD040000FF00050000"};
        // Password and acknowledge read as zeros; then pages 0 and 1.
        QTest::newRow("roll-over, password hidden") << n216 << QStringList{
            "pread 229 => 0000000000000000041122BF33445566"};
        // Pages 0, 1 and 231 refuse writes, page 231 also refuses reads, and a four-character
        // write gives 100.
        QTest::newRow("refused pages") << n216 << QStringList{
            "pwrite 0 00000000 => -65", "pwrite 1 00000000 => -65", "pwrite 231 00000000 => -65",
            "pread 231 => -64", "pwrite 4 0102 => 100"};
        // The container page only gains bits: writing 00000001 over E1101200 leaves E1101201.
        QTest::newRow("one-time container") << n213 << QStringList{
            "pread 3 => E1101200000000000000000000000000", "pwrite 3 00000001 => 0",
            "pread 3 => E1101201000000000000000000000000"};
        // Once lock bytes are set in page 2 and page 40, pages 4, 8, 16 and 17 refuse writes while
        // 5 and 18 still accept them.
        QTest::newRow("static and dynamic lock bits") << n213 << QStringList{
            "pwrite 2 00001001 => 0", "pwrite 4 11111111 => -65", "pwrite 8 11111111 => -65",
            "pwrite 5 11111111 => 0", "pwrite 40 01000000 => 0", "pwrite 16 11111111 => -65",
            "pwrite 17 11111111 => -65", "pwrite 18 11111111 => 0"};
        QTest::newRow("no transmit CRC, no answer") << n216 << QStringList{
            "nocrc => 0", "pread 4 => -64", "pwrite 4 00000000 => -65"};
        QTest::newRow("Mifare calls on NTAG") << n216 << QStringList{"auth 1 A FFFFFFFFFFFF => -1"};
    }
    void ntag()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, script);
        // Tags get a fixed seven-byte UID beginning 04, whose bytes the roll-over row expects in
        // pages 0 and 1.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Contactless(kind), VirtualCard::NoContact,
                                                      QByteArray::fromHex("04112233445566")));
        runScript(script);
    }

    void sle_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("script");
        const int s42 = VirtualCard::Sle4442, s28 = VirtualCard::Sle4428;
        // Writes fail before verification, a wrong PIN drops tries from 3 to 2 and the right one
        // restores 3; bytes 32 and 33 then take 0102 while bytes 0 and 1 refuse. An odd-length hex
        // string gives 100, two bytes at 255 run past the end and are refused, ten bytes read from
        // 250 give -64, and change42 shows through pin42.
        QTest::newRow("4442 PIN and writes") << s42 << QStringList{
            "check => 8", "mread42 0 4 => A2131091", "tries42 => 3", "mwrite42 32 0102 => -65",
            "pin42 => 4", "verify42 123456 => 4", "tries42 => 2", "verify42 FFFFFF => 0", "tries42 => 3",
            "mwrite42 32 0102 => 0", "mread42 31 4 => FF0102FF", "mwrite42 0 0000 => -65",
            "mread42 0 2 => A213", "mwrite42 40 012 => 100", "mwrite42 255 0102 => -65",
            "mread42 250 10 => -64", "change42 123456 => 0", "pin42 => 123456"};
        // After three wrong PINs with 0 tries left, even the PIN that opened the fresh card is
        // refused.
        QTest::newRow("4442 locked for good at 0 tries") << s42 << QStringList{
            "verify42 000000 => 4", "verify42 000000 => 4", "verify42 000000 => 4", "tries42 => 0",
            "verify42 FFFFFF => 4"};
        // Verification lasts only until the connection is reopened; the same write fails until the
        // PIN is given again.
        QTest::newRow("4442 locks again when powered") << s42 << QStringList{
            "verify42 FFFFFF => 0", "powercycle => -", "mwrite42 32 0102 => -65", "verify42 FFFFFF => 0",
            "mwrite42 32 0102 => 0"};
        QTest::newRow("4442 PIN length") << s42 << QStringList{"verify42 FFFF => 100", "verify28 FFFF => -1"};
        // Sixteen bytes written at 1008 fill 1008 to 1023; ten read from 1014 are bytes 6 to 15 of
        // them, and five from 1020 would need byte 1024 and fail.
        QTest::newRow("4428") << s28 << QStringList{
            "check => 9", "tries28 => 8", "verify28 FFFF => 0",
            "mwrite28 1008 000102030405060708090A0B0C0D0E0F => 0",
            "mread28 1014 10 => 060708090A0B0C0D0E0F", "mread28 1020 5 => -64"};
        // Only four hex characters, two bytes, are written, so bytes 2 and 3 keep FF.
        QTest::newRow("length counts hex characters") << s28 << QStringList{
            "verify28 FFFF => 0", "mwrite28 0 AABBCCDD 4 => 0", "mread28 0 4 => AABBFFFF"};
    }
    void sle()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, script);
        // Contact-only cards: the selection in openSelected fails and is ignored.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::NoContactless, VirtualCard::Contact(kind)));
        runScript(script);
    }

    // The card's protection, read as the chips answer it: the SLE4442's
    // protection memory (bytes 0-31, a 0 bit where a byte is protected), an
    // SLE4428's bytes with their protection bits. Neither needs the PIN.
    void protectionRead()
    {
        VirtualCard card = VirtualCard::factory(VirtualCard::NoContactless, VirtualCard::Sle4442);
        card.setProtected(20, true);
        Dcrf32Control::placeCard(card);
        DC_HANDLE h = openSelected();
        char bits[16] = {};
        char data[64] = {};
        // bits takes eight hex characters and the terminator; no PIN is given first.
        QCOMPARE(dc_readprotect_4442_hex(h, bits), int16_t(0));
        QCOMPARE(QString::fromLatin1(bits), QString("F0FFEFFF"));   // bytes 0-3 and 20
        // The 4428 call on a 4442 card answers -1.
        QCOMPARE(dc_readprotect_4428_hex(h, 0, 4, data, bits), int16_t(-1));
        // Reading protection used none of the three PIN tries.
        QCOMPARE(Dcrf32Control::card().pinTries(), 3);
        dc_exit(h);

        card = VirtualCard::factory(VirtualCard::NoContactless, VirtualCard::Sle4428);
        card.setProtected(40, true);
        // Bytes 38 to 42 get known values so the data text can be compared.
        card.setMemory(38, QByteArray::fromHex("0102030405"));
        Dcrf32Control::placeCard(card);
        h = openSelected();
        QCOMPARE(dc_readprotect_4428_hex(h, 38, 5, data, bits), int16_t(0));
        QCOMPARE(QString::fromLatin1(data), QString("0102030405"));
        QCOMPARE(QString::fromLatin1(bits), QString("1B"));   // bit 2, byte 40, is 0
        // 1020 + 5 runs past byte 1023, so the read fails.
        QCOMPARE(dc_readprotect_4428_hex(h, 1020, 5, data, bits), int16_t(-64));
        QCOMPARE(dc_readprotect_4442_hex(h, bits), int16_t(-1));
        QVERIFY(Dcrf32Control::journalNames().contains("dc_readprotect_4428_hex"));
        dc_exit(h);
    }

    // Connection, stations and card kinds that answer only their type.
    void connection()
    {
        QCOMPARE(dc_init(5, 115200), -1);   // no reader there
        const DC_HANDLE a = dc_init(100, 115200);
        const DC_HANDLE b = dc_init(100, 115200);
        // Two opens on one port give two distinct positive handles, both counted.
        QVERIFY(a > 0 && b > 0 && a != b);
        QCOMPARE(Dcrf32Control::openHandles(), 2);
        QCOMPARE(dc_exit(b), int16_t(0));
        // A closed handle and one never issued both give -32.
        QCOMPARE(dc_exit(b), int16_t(-32));
        QCOMPARE(dc_beep(12345, 10), int16_t(-32));

        uint32_t len = 0;
        char uid[64] = {};
        // dc_card_n_hex returns 1 when nothing answers in the field.
        QCOMPARE(dc_card_n_hex(a, 0, &len, uid), int16_t(1));   // no card
        QVERIFY(dc_CheckCard(a) < 0);

        // A dual card at the contact station only: the field sees nothing.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Mifare1K, VirtualCard::Sle4442,
                                                      QByteArray::fromHex("0A0B0C0D")),
                                 Dcrf32Control::ContactStation);
        QCOMPARE(dc_card_n_hex(a, 0, &len, uid), int16_t(1));
        // At the contact station only the SLE4442 answers, with 8 as in the scripts.
        QCOMPARE(dc_CheckCard(a), int16_t(8));
        Dcrf32Control::moveCard(Dcrf32Control::ContactlessStation);
        QVERIFY(dc_CheckCard(a) < 0);
        QCOMPARE(dc_config_card(a, 'B'), int16_t(0));
        QCOMPARE(dc_card_n_hex(a, 0, &len, uid), int16_t(1));   // type A card, type B asked
        QCOMPARE(dc_config_card(a, 'A'), int16_t(0));
        QCOMPARE(dc_card_n_hex(a, 0, &len, uid), int16_t(0));
        QCOMPARE(hexOf(uid), QString("0A0B0C0D"));
        // len counts bytes: 4 for the eight hex characters.
        QCOMPARE(len, 4u);
        dc_exit(a);
        QCOMPARE(Dcrf32Control::openHandles(), 0);

        // Kinds that only tell their type.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::CpuTypeA, VirtualCard::Eeprom24C02));
        // openSelected's ignored returns let a card open that answers little beyond its type.
        const DC_HANDLE h = openSelected();
        QCOMPARE(dc_RfGetCardType(h), int16_t(0x11));
        QCOMPARE(dc_authentication_pass_hex(h, 0, 1, "FFFFFFFFFFFF"), int16_t(-1));
        // Mifare and PIN calls give -1 while dc_CheckCard reports 22 for the 24C02 chip.
        QCOMPARE(dc_CheckCard(h), int16_t(22));
        QCOMPARE(dc_verifypin_4442_hex(h, "FFFFFF"), int16_t(-1));
        dc_exit(h);
    }

    // Keys, PINs and trailer data never reach the journal; injected
    // failures, the failure file and the gate.
    void journalAndFaults()
    {
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Mifare1K, VirtualCard::Sle4442));
        DC_HANDLE h = openSelected();
        // The failing key and wrong PIN put failed calls in the journal too; the block 7 write
        // sets sector 1's new keys, also checked below.
        QCOMPARE(dc_authentication_pass_hex(h, 0, 1, "A1B2C3D4E5F6"), int16_t(4));
        QCOMPARE(dc_authentication_pass_hex(h, 0, 1, "FFFFFFFFFFFF"), int16_t(0));
        QCOMPARE(dc_write_hex(h, 7, "A1B2C3D4E5F6FF078069C1C2C3C4C5C6"), int16_t(0));
        QCOMPARE(dc_verifypin_4442_hex(h, "ABCDEF"), int16_t(4));
        const QString journal = Dcrf32Control::journalLines().join('\n');
        QFile file(Dcrf32Control::readerFolder() + "/journal.log");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString onDisk = QString::fromLatin1(file.readAll());
        // Both the in-memory journal and journal.log in the reader folder are searched for every
        // key, the trailer's key B and the PIN.
        for (const char *secret : {"A1B2C3D4E5F6", "FFFFFFFFFFFF", "C1C2C3C4C5C6", "ABCDEF"}) {
            QVERIFY2(!journal.contains(secret), qPrintable(secret));
            QVERIFY2(!onDisk.contains(secret), qPrintable(secret));
        }
        // Redacted values keep their kind and hex length: 12 for a key, 32 for a trailer, 6 for a
        // PIN.
        QVERIFY(journal.contains("key=<key:12>"));
        QVERIFY(journal.contains("data=<trailer:32>"));
        QVERIFY(journal.contains("pin=<pin:6>"));

        // The third write fails, the others go through.
        Dcrf32Control::failNext("dc_write_hex", -65, 3);
        QCOMPARE(dc_authentication_pass_hex(h, 0, 2, "FFFFFFFFFFFF"), int16_t(0));
        QCOMPARE(dc_write_hex(h, 8, "11111111111111111111111111111111"), int16_t(0));
        QCOMPARE(dc_write_hex(h, 9, "22222222222222222222222222222222"), int16_t(0));
        QCOMPARE(dc_write_hex(h, 10, "33333333333333333333333333333333"), int16_t(-65));
        QCOMPARE(dc_write_hex(h, 10, "33333333333333333333333333333333"), int16_t(0));
        // Block 9 holds the second write, so the writes before the injected failure reached the
        // card.
        QCOMPARE(Dcrf32Control::card().block(9).toHex().toUpper(), QByteArray("22222222222222222222222222222222"));

        // A person or a script: the failure file.
        TestHarness::writeFile(Dcrf32Control::readerFolder() + "/fail.txt", "dc_reset 25\n");
        QCOMPARE(dc_reset(h, 1), int16_t(25));
        QCOMPARE(dc_reset(h, 1), int16_t(0));
        QVERIFY(!QFile::exists(Dcrf32Control::readerFolder() + "/fail.txt"));
        dc_exit(h);

        // The gate holds a call on another thread until released.
        Dcrf32Control::gate("dc_init");
        // dc_init runs on a pool thread and stops at the gate; waitForGate reports it is held and
        // no handle is open yet.
        QFuture<DC_HANDLE> pending = QtConcurrent::run([] { return dc_init(100, 115200); });
        QVERIFY(Dcrf32Control::waitForGate());
        QCOMPARE(Dcrf32Control::openHandles(), 0);
        Dcrf32Control::release();
        // result() waits for the released call; one handle is then open and the journal names the
        // pool thread.
        QVERIFY(pending.result() > 0);
        QCOMPARE(Dcrf32Control::openHandles(), 1);
        QVERIFY(Dcrf32Control::journal().last().thread.startsWith("thread-"));
        dc_exit(pending.result());
    }

    // The printer's card lies on the reader while the printer holds it at a
    // station, and leaves its chip image in the card's folder.
    void printerStations()
    {
        QCOMPARE(Dcrf32Control::readerFolder(),
                 QString::fromStdString(hvxprinter::stateFolder()) + "/reader");
        hvxprinter::PrinterSetup setup;
        setup.name = u"Card Printer";
        setup.driver = u"Halvex T470A";
        hvxprinter::configure({setup});
        const char16_t *printer = u"Card Printer";
        // While the printer holds its card this one is replaced: the UID read below is held.uid.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Ntag213));   // a card on the desk

        QCOMPARE(HVX_PR_ExecCommandW(printer, 3), 0u);   // feeds a card to the contactless station
        const hvxprinter::CardState held = hvxprinter::card(setup.name);
        QCOMPARE(Dcrf32Control::cardStation(), Dcrf32Control::ContactlessStation);
        DC_HANDLE h = openSelected();
        char uid[64] = {};
        uint32_t len = 0;
        QCOMPARE(dc_card_n_hex(h, 0, &len, uid), int16_t(0));
        QCOMPARE(hexOf(uid).toStdString(), held.uid);
        // Mifare calls work at this station while dc_CheckCard fails, the contact chip being out
        // of reach.
        QCOMPARE(dc_authentication_pass_hex(h, 0, 1, "FFFFFFFFFFFF"), int16_t(0));
        QCOMPARE(dc_write_hex(h, 4, "0123456789ABCDEF0123456789ABCDEF"), int16_t(0));
        QCOMPARE(dc_CheckCard(h), int16_t(-1));

        QCOMPARE(HVX_PR_ExecCommandW(printer, 2), 0u);   // on to the contact station
        // At the contact station the field sees nothing and the SLE4442 answers to the PIN.
        QCOMPARE(dc_card_n_hex(h, 0, &len, uid), int16_t(1));
        QCOMPARE(dc_CheckCard(h), int16_t(8));
        QCOMPARE(dc_verifypin_4442_hex(h, "FFFFFF"), int16_t(0));
        // Length 4 counts hex characters, two bytes, which chip.json shows at 32 and 33.
        QCOMPARE(dc_write_4442_hex(h, 32, 4, "ABCD"), int16_t(0));
        dc_exit(h);

        QCOMPARE(HVX_PR_ExecCommandW(printer, 1), 0u);   // ejected
        QVERIFY(Dcrf32Control::card().isNull());
        // After ejection the reader is empty and chip.json in the card's folder keeps both chips
        // and the UID.
        QFile file(QString::fromStdString(held.folder) + "/chip.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const VirtualCard chip = VirtualCard::fromJson(QJsonDocument::fromJson(file.readAll()).object());
        QCOMPARE(chip.block(4).toHex().toUpper(), QByteArray("0123456789ABCDEF0123456789ABCDEF"));
        QCOMPARE(chip.memory().mid(32, 2).toHex().toUpper(), QByteArray("ABCD"));
        QCOMPARE(chip.uid().toHex().toUpper().toStdString(), held.uid);

        // The next card is a fresh one with its own UID.
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Ntag216, VirtualCard::NoContact);
        QCOMPARE(HVX_PR_ExecCommandW(printer, 3), 0u);
        const VirtualCard second = Dcrf32Control::card();
        QCOMPARE(second.contactless(), VirtualCard::Ntag216);
        QCOMPARE(second.uid().size(), 7);
        // Bytes 1 to 4 of the new seven-byte UID differ from the old four-byte UID.
        QVERIFY(second.uid().mid(1, 4) != chip.uid());
        QCOMPARE(HVX_PR_ExecCommandW(printer, 21), 0u);   // cancel: the card goes to the reject tray
        QVERIFY(Dcrf32Control::card().isNull());
    }

    // The card's record names the UID its chip really has: the seven bytes
    // of a tag, the four of a Mifare card, none without a contactless chip;
    // so does the printer's state while the card is inside, and the UID the
    // program reads at the station.
    void cardRecordNamesTheChipUid_data()
    {
        // bytes is the UID length; held.uid is hex, so it holds twice that many characters.
        QTest::addColumn<int>("contactless");
        QTest::addColumn<int>("contact");
        QTest::addColumn<int>("bytes");
        QTest::newRow("NTAG213") << int(VirtualCard::Ntag213) << int(VirtualCard::NoContact) << 7;
        QTest::newRow("NTAG216 and SLE4442") << int(VirtualCard::Ntag216) << int(VirtualCard::Sle4442) << 7;
        QTest::newRow("Ultralight EV1") << int(VirtualCard::UltralightEV1_20) << int(VirtualCard::NoContact) << 7;
        QTest::newRow("Mifare 1K and SLE4442") << int(VirtualCard::Mifare1K) << int(VirtualCard::Sle4442) << 4;
        QTest::newRow("Mifare 4K") << int(VirtualCard::Mifare4K) << int(VirtualCard::NoContact) << 4;
        QTest::newRow("SLE4428 only") << int(VirtualCard::NoContactless) << int(VirtualCard::Sle4428) << 0;
        QTest::newRow("no chip") << int(VirtualCard::NoContactless) << int(VirtualCard::NoContact) << 0;
    }

    void cardRecordNamesTheChipUid()
    {
        QFETCH(int, contactless);
        QFETCH(int, contact);
        QFETCH(int, bytes);
        hvxprinter::PrinterSetup setup;
        setup.name = u"Card Printer";
        setup.driver = u"Halvex T470A";
        hvxprinter::configure({setup});
        const char16_t *printer = u"Card Printer";
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Contactless(contactless), VirtualCard::Contact(contact));
        // Returns card.json's uid, or a marker text that equals no UID when the file cannot be
        // opened.
        auto recorded = [](const std::string &folder) {
            QFile file(QString::fromStdString(folder) + "/card.json");
            return file.open(QIODevice::ReadOnly)
                       ? QJsonDocument::fromJson(file.readAll()).object().value("uid").toString()
                       : QStringLiteral("(no card.json)");
        };

        QCOMPARE(HVX_PR_ExecCommandW(printer, 3), 0u); // to the contactless station
        const hvxprinter::CardState held = hvxprinter::card(setup.name);
        const QString uid = QString::fromStdString(held.uid);
        QCOMPARE(uid.size(), 2 * bytes);
        QCOMPARE(recorded(held.folder), uid);
        // Rows without a contactless chip skip the reader checks; the others read the same UID at
        // the station.
        if (bytes > 0) {
            QCOMPARE(Dcrf32Control::card().uid().toHex().toUpper(), uid.toLatin1());
            DC_HANDLE h = openSelected();
            char read[64] = {};
            uint32_t len = 0;
            QCOMPARE(dc_card_n_hex(h, 0, &len, read), int16_t(0));
            QCOMPARE(hexOf(read), uid);
            dc_exit(h);
        }
        // Seven-byte UIDs begin with 04.
        if (bytes == 7)
            QVERIFY(uid.startsWith("04"));
        QCOMPARE(HVX_PR_ExecCommandW(printer, 1), 0u); // ejected
        // The record keeps the UID after ejection.
        QCOMPARE(recorded(held.folder), uid);

        // So is a card that goes to the reject tray.
        QCOMPARE(HVX_PR_ExecCommandW(printer, 3), 0u);
        const hvxprinter::CardState second = hvxprinter::card(setup.name);
        QCOMPARE(HVX_PR_ExecCommandW(printer, 21), 0u);
        // A card sent to the reject tray keeps its record too.
        QCOMPARE(recorded(second.folder), QString::fromStdString(second.uid));
        QCOMPARE(int(second.uid.size()), 2 * bytes);
        // setChipUid refuses text that is not hex and a folder that is not a card's.
        QVERIFY(!hvxprinter::setChipUid(held.folder, "not hex"));
        QVERIFY(!hvxprinter::setChipUid("/elsewhere", "0102"));
        // Puts back Mifare1K with SLE4442, as devicesIniNamesThePrintersChips does at its end.
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Mifare1K, VirtualCard::Sle4442);
    }

    // The chips of the printer's cards, as an operator sets them: a
    // "Reader" group added to the devices.ini the printer wrote, and a new
    // start. The printer keeps the operator's lines.
    void devicesIniNamesThePrintersChips()
    {
        hvxprinter::PrinterSetup setup;
        setup.name = u"Card Printer";
        setup.driver = u"Halvex T470A";
        hvxprinter::configure({setup});
        // devices.ini sits in the parent of the reader folder.
        const QString ini = QFileInfo(Dcrf32Control::readerFolder()).path() + "/devices.ini";
        QFile file(ini);
        // Appending keeps the printer's lines and adds the operator's group after them.
        QVERIFY(file.open(QIODevice::Append));
        file.write("\n[Reader]\nPrinterCardContactless=ntag213\nPrinterCardContact=sle4428\n");
        file.close();
        // After resetDevice the Reader group sets the kinds of the next card the printer feeds.
        Dcrf32Control::resetDevice(); // the program starts again

        const char16_t *printer = u"Card Printer";
        QCOMPARE(HVX_PR_ExecCommandW(printer, 3), 0u); // to the contactless station
        const hvxprinter::CardState held = hvxprinter::card(setup.name);
        QCOMPARE(Dcrf32Control::card().contactless(), VirtualCard::Ntag213);
        QCOMPARE(Dcrf32Control::card().contact(), VirtualCard::Sle4428);
        // 14 hex characters, the seven-byte tag UID.
        QCOMPARE(int(held.uid.size()), 14);
        QVERIFY(QString::fromStdString(held.uid).startsWith("04"));
        QCOMPARE(HVX_PR_ExecCommandW(printer, 1), 0u);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The operator's line is still there after the printer's run.
        QVERIFY(file.readAll().contains("PrinterCardContactless=ntag213"));
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Mifare1K, VirtualCard::Sle4442);
    }

    // A card loaded from a file stays in step with it; devices.ini lays one
    // on the reader and names its ports.
    void cardFiles()
    {
        const QString path = TestHarness::sandbox() + "/card.json";
        const VirtualCard blank = VirtualCard::factory(VirtualCard::Ntag213);
        TestHarness::writeFile(path, QJsonDocument(blank.toJson()).toJson());
        // The card in the file goes on the reader.
        QVERIFY(Dcrf32Control::loadCard(path));
        DC_HANDLE h = openSelected();
        // Page 6 is written through the page call; the file read after dc_exit must hold the new
        // page and the same UID.
        QCOMPARE(dc_write2_hex(h, 255, 4, 6, "CAFEBABE"), int16_t(0));
        dc_exit(h);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const VirtualCard saved = VirtualCard::fromJson(QJsonDocument::fromJson(file.readAll()).object());
        QCOMPARE(saved.page(6).toHex().toUpper(), QByteArray("CAFEBABE"));
        QCOMPARE(saved.uid(), blank.uid());

        TestHarness::writeFile(Dcrf32Control::readerFolder() + "/desk.json",
                               QJsonDocument(VirtualCard::factory(VirtualCard::Mifare4K).toJson()).toJson());
        TestHarness::writeFile(QFileInfo(Dcrf32Control::readerFolder()).path() + "/devices.ini",
                               "[Reader]\nPorts=100, 2\nCard=desk.json\n");
        Dcrf32Control::resetDevice();
        QCOMPARE(Dcrf32Control::ports(), (QList<int>{100, 2}));
        QCOMPARE(Dcrf32Control::card().contactless(), VirtualCard::Mifare4K);
        h = dc_init(2, 115200);
        QVERIFY(h > 0);
        // 0x14 is 20, the type the 4K script row expects, read through port 2 from the Ports list.
        QCOMPARE(dc_RfGetCardType(h), int16_t(0x14));
        dc_exit(h);
    }
};

TOMBRA_TEST_MAIN(TestDcrf32)
#include "tst_dcrf32.moc"
