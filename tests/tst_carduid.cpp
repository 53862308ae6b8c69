/*
 * Table-driven checks of three free functions: reversing the bytes of a hex string, formatting a
 * card UID for a display mode, and laying hex text out as labelled dump lines. Each `_data` slot
 * lists rows, and the slot of the same name fetches each row and compares the function's result
 * with the expected text.
 */
#include "support/TestHarness.h"

#include "smartcard/CardUid.h"

class TestCardUid : public QObject
{
    Q_OBJECT
private slots:
    void reverse_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("expected");
        QTest::newRow("four bytes") << "04A1B2C3" << "C3B2A104";
        QTest::newRow("case kept") << "0a1B" << "1B0a";
        // Pairs are taken from the end: "ABCDE" gives DE, then BC, and the lone leading A is
        // dropped.
        QTest::newRow("odd length drops first") << "ABCDE" << "DEBC";
        QTest::newRow("one char") << "A" << "";
        QTest::newRow("empty") << "" << "";
    }
    void reverse()
    {
        QFETCH(QString, hex);
        QFETCH(QString, expected);
        QCOMPARE(reverseHexBytes(hex), expected);
    }

    void format_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mode 0 as read") << "04A1B2C3" << 0 << "04A1B2C3";
        QTest::newRow("negative as read") << "04A1B2C3" << -5 << "04A1B2C3";
        QTest::newRow("manchester as read") << "04A1B2C3" << 1 << "04A1B2C3";
        QTest::newRow("manchester inverted") << "04A1B2C3" << 2 << "C3B2A104";
        // Mode 3 reads the hex as one number: 0x04A1B2C3 is 77705923. Mode 4 reads the reversed
        // bytes C3B2A104, which is 3283263748.
        QTest::newRow("aba decimal") << "04A1B2C3" << 3 << "77705923";
        QTest::newRow("aba inverted decimal") << "04A1B2C3" << 4 << "3283263748";
        QTest::newRow("higher mode as aba") << "000000FF" << 9 << "255";
        QTest::newRow("leading zeros dropped") << "00000001" << 3 << "1";
        QTest::newRow("lower case hex") << "ff" << 3 << "255";
        // Sixteen hex digits reach 2^64 - 1, so the 20-digit rows below are expected to stay hex,
        // in mode 4 reversed.
        QTest::newRow("16 digits max") << "FFFFFFFFFFFFFFFF" << 3 << "18446744073709551615";
        QTest::newRow("10-byte uid stays hex") << "0102030405060708090A" << 3 << "0102030405060708090A";
        QTest::newRow("10-byte inverted stays reversed hex")
            << "0102030405060708090A" << 4 << "0A090807060504030201";
        QTest::newRow("non-hex stays") << "04G1" << 3 << "04G1";
        QTest::newRow("prefix is not hex") << "0x12" << 3 << "0x12";
        QTest::newRow("blank is not hex") << " 12" << 3 << " 12";
        // An empty UID stays empty for every mode from -1 to 5.
        for (int mode = -1; mode <= 5; ++mode)
            QTest::addRow("empty mode %d", mode) << "" << mode << "";
    }
    void format()
    {
        QFETCH(QString, uid);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QCOMPARE(formatCardUid(uid, mode), expected);
    }

    void hexDump_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("perLine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << 16 << "";
        // With 0 per line there are no labels or breaks, only a space after each pair.
        QTest::newRow("no lines") << "0a1B2c" << 0 << "0a 1B 2c ";
        QTest::newRow("odd length, last char a pair") << "ABC" << 0 << "AB C ";
        QTest::newRow("full line ends with a break") << "000102030405060708090A0B0C0D0E0F" << 16
                                                     << "00: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n";
        QTest::newRow("lines labelled in hex") << "0102030405" << 2 << "00: 01 02\n01: 03 04\n02: 05 ";
    }
    void hexDump()
    {
        QFETCH(QString, hex);
        QFETCH(int, perLine);
        QFETCH(QString, expected);
        QCOMPARE(formatHexDump(hex, perLine), expected);
    }

    void hexDumpLabelsGrowPastLine255()
    {
        const QString dump = formatHexDump(QString(257 * 2, QLatin1Char('A')), 1);
        QVERIFY(dump.contains("\nFF: AA\n100: AA\n"));
        QVERIFY(dump.startsWith("00: AA\n"));
    }
};

TOMBRA_TEST_MAIN(TestCardUid)
#include "tst_carduid.moc"
