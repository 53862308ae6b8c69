// The print job record: its stored settings, the configuration block built
// from it, the supported printers and the error box.

#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "platform/system/messages.h"
#include "platform/system/spooler.h"
#include "printing/ErrorMsg.h"
#include "printing/PrintConfigBlock.h"
#include "printing/PrintOptionData.h"
#include "printing/PrinterCatalog.h"

#include <QFile>
#include <initializer_list>
#include <utility>

Q_DECLARE_METATYPE(PrintOptionData)
Q_DECLARE_METATYPE(PrintConfigBlock)

namespace {

// A block of zeros with the listed bytes set.
PrintConfigBlock block(std::initializer_list<std::pair<int, int>> bytes)
{
    PrintConfigBlock b;
    for (const auto &byte : bytes)
        b[byte.first] = uint8_t(byte.second);
    return b;
}

// Every field of a job as text, for comparing whole records.
QString dump(const PrintOptionData &j)
{
    QStringList f{j.printerName(), j.driverName()};
    for (int v : {j.Orientation, j.Copies, j.PrinterCaps, j.PrinterType, j.ResolutionChoice, j.Resolution,
                  j.RibbonType, j.PrintPanelFront, j.PrintPanelBack, j.FeedCard, j.EjectCard, j.WaitPos,
                  j.WaitTime, j.RejectCard, j.CounterMode, j.CounterCounts, j.DbPrintMode, j.DbRangeMin,
                  j.DbRangeMax, j.Brightness, j.Contrast, j.Sharpness, j.Yellow, j.Magenta, j.Cyan, j.Saturation})
        f << QString::number(v);
    for (int n = 1; n <= 10; ++n)
        f << QString::number(j.energy(n));
    for (bool b : {j.AutoDetectRibbon, j.EraseFirst, j.PrintFrontSide, j.FrontRotate180, j.FrontMirror,
                   j.PrintBackSide, j.BackRotate180, j.BackMirror, j.CardInOutByDev, j.WaitForRemoval,
                   j.UseDatabase, j.KeepDbPosition, j.NoCheckedRows, j.GrayMode, j.DoPrint, j.DoMagEncoding,
                   j.DoContactEncoding, j.DoContactlessEncoding})
        f << (b ? QStringLiteral("1") : QStringLiteral("0"));
    f << QString::number(j.Gamma);
    f << QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(j.PrintConfig.bytes.data()), 256).toHex());
    return f.join(QLatin1Char(' '));
}

QByteArray hex(const PrintConfigBlock &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.bytes.data()), PrintConfigBlock::Size).toHex(' ');
}

// A new document's job on a fresh settings file: landscape, front only,
// ribbon detected, device presets.
PrintOptionData freshJob()
{
    PrintOptionData job = PrintOptionData::initial();
    job.Orientation = 2;
    job.setDriverName(QStringLiteral("Halvex M75"));
    job.PrinterCaps = 1;
    job.PrinterType = 1;
    return job;
}

} // namespace

class TestPrintJob : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        AppSettings::settings()->clear();
    }

    // Both sides go through dump, so a default-constructed record differs from initial() only in
    // the fields set below. If any other field or block byte changes its fresh default, the joined
    // texts stop matching.
    void freshSettingsGiveTheDefaults()
    {
        const PrintOptionData job = PrintOptionData::initial();
        PrintOptionData expected;
        expected.Copies = 1;
        expected.AutoDetectRibbon = true;
        expected.PrintFrontSide = true;
        expected.CardInOutByDev = true;
        expected.CounterCounts = 2;
        expected.Sharpness = 50;
        expected.Gamma = 1.0;
        expected.DoPrint = true;
        expected.DbRangeMin = 0;
        expected.DbRangeMax = 1;
        QCOMPARE(dump(job), dump(expected));
    }

    void storedSettingsComeBack()
    {
        PrintOptionData job = PrintOptionData::initial();
        job.setPrinterName(QStringLiteral("Card Desk 2"));
        job.setDriverName(QStringLiteral("Halvex M75"));
        // Every int field gets its own negative value: -3, -4, -5 and so on in list order. If a
        // field were saved or loaded under another field's key, the values would swap and the
        // comparison would fail.
        int value = 3;
        for (int *field : {&job.Copies, &job.Resolution, &job.RibbonType, &job.PrintPanelFront,
                           &job.PrintPanelBack, &job.FeedCard, &job.EjectCard, &job.WaitPos, &job.WaitTime,
                           &job.RejectCard, &job.DbPrintMode, &job.CounterMode, &job.CounterCounts, &job.Brightness,
                           &job.Contrast, &job.Sharpness, &job.Yellow, &job.Magenta, &job.Cyan, &job.Saturation})
            *field = -(value++);
        // Energies 1 to 10 become 101 to 110, so they are distinct from each other and from the
        // fields above.
        for (int n = 1; n <= 10; ++n)
            job.energy(n) = 100 + n;
        // These three flags are true in initial(), so setting them false checks that a stored
        // false wins over the default.
        for (bool *flag : {&job.AutoDetectRibbon, &job.PrintFrontSide, &job.CardInOutByDev})
            *flag = false;
        // These flags start false, so setting them true moves every flag away from its default.
        for (bool *flag : {&job.EraseFirst, &job.FrontRotate180, &job.FrontMirror, &job.PrintBackSide,
                           &job.BackRotate180, &job.BackMirror, &job.WaitForRemoval, &job.KeepDbPosition,
                           &job.GrayMode, &job.UseDatabase})
            *flag = true;
        job.Gamma = 1.5;
        job.DbRangeMin = 7;
        job.DbRangeMax = 9;
        savePrintSettings(job);

        // As after a restart: every value comes back as the file's text.
        AppSettings::sync();
        // The file is read after sync(), so the test sees what was written to disk and not an
        // in-memory cache.
        QFile ini(AppSettings::filePath());
        QVERIFY(ini.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(ini.readAll());
        QVERIFY(text.contains(QStringLiteral("PrintBackSide=true")));
        AppSettings::settings()->clear();
        QString group;
        // The file is re-parsed by hand into plain strings. A header such as [A%2FB] becomes group
        // A/B, and backslashes in keys become slashes. initial() must therefore turn text such as
        // "true" or "-5" back into bools and ints.
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1Char('['))) {
                group = line.mid(1, line.size() - 2).replace(QStringLiteral("%2F"), QStringLiteral("/"));
            } else if (line.contains(QLatin1Char('='))) {
                QString key = line.section(QLatin1Char('='), 0, 0).replace(QLatin1Char('\\'), QLatin1Char('/'));
                AppSettings::settings()->setValue(group + QLatin1Char('/') + key, line.section(QLatin1Char('='), 1));
            }
        }

        // initial() is read after the reload, so it sees only string values.
        PrintOptionData next = PrintOptionData::initial();
        // Names, range rows and the database flag start afresh in every
        // document; everything else comes back.
        QCOMPARE(next.driverName(), QString());
        QCOMPARE(next.DbRangeMin, 0);
        QCOMPARE(next.DbRangeMax, 1);
        QCOMPARE(next.UseDatabase, false);
        // DbRangeMax is still stored under PrintRange even though initial() resets the range.
        QVERIFY(AppSettings::contains(QStringLiteral("PrinterSetting/PrintRange"), QStringLiteral("DbRangeMax")));
        // The fields that initial() starts afresh are copied from job, so the whole-record
        // comparison checks everything else.
        next.setDriverName(job.driverName());
        next.DbRangeMin = job.DbRangeMin;
        next.DbRangeMax = job.DbRangeMax;
        next.UseDatabase = true;
        QCOMPARE(dump(next), dump(job));
        QCOMPARE(AppSettings::value(QStringLiteral("PrinterSetting/ImageColor"), QStringLiteral("Gamma")).toString(),
                 QStringLiteral("1.5"));
    }

    void storedPrinterNames_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("absent") << QVariant() << QString();
        QTest::newRow("placeholder") << QVariant(QStringLiteral("DefaultValue")) << QString();
        // A 300-character stored name comes back cut to its first 255 characters.
        QTest::newRow("too long") << QVariant(QString(300, QLatin1Char('n'))) << QString(255, QLatin1Char('n'));
    }
    void storedPrinterNames()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, name);
        // The absent row stores nothing, so initial() finds no key at all, unlike the placeholder
        // row.
        if (stored.isValid())
            AppSettings::setValue(QStringLiteral("PrinterSetting/Option"), QStringLiteral("PrinterName"), stored);
        QCOMPARE(PrintOptionData::initial().printerName(), name);
    }

    void configurationBlocks_data()
    {
        QTest::addColumn<PrintOptionData>("job");
        QTest::addColumn<PrintConfigBlock>("expected");
        // Bytes every block below shares: presets, ribbon detection,
        // sharpness 50, gamma 100.
        const std::initializer_list<std::pair<int, int>> base{{12, 1}, {15, 1}, {36, 50}, {46, 100}};
        // The extra pairs are written after base, so a pair for a byte already in base replaces
        // its value. The rows that turn detection off do this with {15, 0}.
        auto with = [&](std::initializer_list<std::pair<int, int>> extra) {
            PrintConfigBlock b = block(base);
            for (const auto &e : extra)
                b[e.first] = uint8_t(e.second);
            return b;
        };
        PrintOptionData job = freshJob();
        // With the defaults only, byte 0 holds the orientation (2) and byte 2 is 0x01. Byte 2
        // becomes 0x11 with both sides below, and stays 0 with neither side.
        QTest::newRow("front only, defaults") << job << with({{0, 2}, {2, 0x01}});

        job = freshJob();
        job.Orientation = 1;
        job.PrintBackSide = true;
        job.FrontRotate180 = true;
        job.BackMirror = true;
        QTest::newRow("both sides, front rotated, back mirrored")
            << job << with({{0, 1}, {2, 0x11}, {7, 0x01}, {16, 0x10}});

        job = freshJob();
        job.PrintFrontSide = false;
        QTest::newRow("neither side") << job << with({{0, 2}});

        job = freshJob();
        // The gamma byte is truncated, not rounded: 0.29 × 100 in double is 28.999…, which gives
        // 28. In the next row, 1.15 gives 114 the same way.
        job.Gamma = 0.29;
        // Negative values are stored as their low byte. Brightness -100 gives 256 − 100 = 0x9C at
        // byte 32, and Energy1 -127 gives 256 − 127 = 0x81 at byte 48. Energy10 127 lands at byte
        // 57.
        job.Brightness = -100;
        job.Energy1 = -127;
        job.Energy10 = 127;
        job.GrayMode = true;
        QTest::newRow("gamma truncated, negative values")
            << job << with({{0, 2}, {2, 1}, {18, 1}, {32, 0x9C}, {33, 0xFF}, {46, 28}, {48, 0x81}, {57, 127}});
        // The same job is reused, so the fields changed above are put back to their fresh values
        // and only gamma differs from the defaults.
        job.Gamma = 1.15;
        job.Brightness = 0;
        job.Energy1 = 0;
        job.Energy10 = 0;
        job.GrayMode = false;
        QTest::newRow("gamma 1.15") << job << with({{0, 2}, {2, 1}, {46, 114}});

        job = freshJob();
        job.PrinterCaps = 2;
        job.EraseFirst = true;
        // Besides bytes 1 and 14, this row expects byte 15 to drop to 0 even though
        // AutoDetectRibbon stays true.
        QTest::newRow("rewritable cards") << job << with({{0, 2}, {1, 255}, {2, 1}, {14, 1}, {15, 0}});

        job = freshJob();
        job.setDriverName(QStringLiteral("Halvex M75S"));
        job.AutoDetectRibbon = false;
        job.PrintPanelFront = 4;
        // This job differs from freshJob only in the driver name, detection off and front panel 4.
        // It expects 9 in byte 1 and 4 in byte 3.
        QTest::newRow("M75S, panels still follow detection") << job << with({{0, 2}, {1, 9}, {2, 1}, {3, 4}, {15, 0}});

        job = freshJob();
        job.PrinterCaps = 4;
        job.AutoDetectRibbon = false;
        job.RibbonType = 1;
        job.PrintBackSide = true;
        job.PrintPanelFront = 2;
        job.PrintPanelBack = 1;
        // Ribbon type 1 on the short list gives code 101, matching the row {4, 1, 101} in
        // ribbonCodes.
        QTest::newRow("short list YMCKK, both sides")
            << job << with({{0, 2}, {1, 101}, {2, 0x11}, {3, 2}, {4, 1}, {15, 0}});

        job = freshJob();
        job.PrinterType = 9;
        job.CardInOutByDev = false;
        job.WaitForRemoval = true;
        job.FeedCard = 1;
        job.EjectCard = 1;
        // Type 9 has no feed positions, so bytes 8 and 10 stay zero. Byte 12 drops to 0 here.
        QTest::newRow("type 9, own positions") << job << with({{0, 2}, {2, 1}, {11, 1}, {12, 0}});

        job = freshJob();
        job.Resolution = 1;
        QTest::newRow("300 x 600") << job << with({{0, 2}, {2, 1}, {13, 1}});
    }
    void configurationBlocks()
    {
        QFETCH(PrintOptionData, job);
        QFETCH(PrintConfigBlock, expected);
        // Both sides are compared as spaced hex, so a failure shows which byte differs.
        QCOMPARE(hex(buildPrintConfig(job)), hex(expected));
    }

    void ribbonCodes()
    {
        // (capabilities, ribbon type, code): the long list skips 9, the
        // short list has three entries, an index outside gives 0.
        const int rows[][3] = {{0, 0, 0}, {0, 8, 8}, {0, 9, 10}, {0, 12, 13}, {0, 13, 0}, {0, -1, 0},
                               {4, 0, 100}, {4, 1, 101}, {4, 2, 1}, {4, 3, 0}};
        // Detection is off in every row, so byte 15 is absent from the expected block, and byte 1
        // carries the looked-up code.
        for (const auto &row : rows) {
            PrintOptionData job = freshJob();
            job.PrinterCaps = row[0];
            job.AutoDetectRibbon = false;
            job.RibbonType = row[1];
            // The whole block: the ribbon code and nothing else moves.
            QCOMPARE(hex(buildPrintConfig(job)),
                     hex(block({{0, 2}, {1, row[2]}, {2, 1}, {12, 1}, {36, 50}, {46, 100}})));
        }
    }

    void cardPositionCodes()
    {
        // (type, feed, eject, input code, output code)
        const int rows[][5] = {{0, 0, 0, 1, 2},  {0, 5, 5, 1, 2},  {1, 1, 2, 2, 3},  {4, 1, 0, 1, 1},
                               {6, 0, 3, 0, 5},  {7, 2, 3, 3, 5},  {8, 2, 2, 3, 5},  {8, 0, 3, 1, 4},
                               {8, -1, 9, 1, 2}, {2, 3, 1, 0, 3},  {9, 1, 1, 0, 0}};
        // Detection stays on, so byte 15 keeps 1 while bytes 8 and 10 take the input and output
        // codes.
        for (const auto &row : rows) {
            // Values outside a type's table fall back as shown in the rows. Type 8 with feed -1
            // and eject 9 gives input 1 and output 2, the same as type 0.
            PrintOptionData job = freshJob();
            job.CardInOutByDev = false;
            job.PrinterType = row[0];
            job.FeedCard = row[1];
            job.EjectCard = row[2];
            QCOMPARE(hex(buildPrintConfig(job)),
                     hex(block({{0, 2}, {2, 1}, {8, row[3]}, {10, row[4]}, {15, 1}, {36, 50}, {46, 100}})));
        }
        // An empty feed list for type 9 matches its row giving 0 and 0 for both codes.
        QVERIFY(PrinterCatalog::cardPositions(9).feed.isEmpty());
        QCOMPARE(PrinterCatalog::cardPositions(8).eject[2].text, "Down end manual feed slot");
    }

    void supportedPrinters()
    {
        using spooler::InstalledPrinter;
        // Three of the five are counted. The generic driver is left out, and so is "halvex m75",
        // whose case differs from "Halvex M75".
        spooler::setInstalledPrinters({{u"Desk A", u"Halvex M75"},
                                       {u"Office", u"Generic PCL"},
                                       {u"Desk B", u"Halvex M75"},
                                       {u"Desk C", u"halvex m75"},
                                       {u"Desk D", u"Halvex T470A"}});
        QStringList names{QStringLiteral("kept")};
        QStringList drivers;
        // The return value is the count of supported printers.
        QCOMPARE(enumSupportedPrinters(&names, &drivers), 3);
        // The names found are appended after the entry already in the list.
        QCOMPARE(names, (QStringList{"kept", "Desk A", "Desk B", "Desk D"}));
        QCOMPARE(drivers, (QStringList{"Halvex M75", "Halvex M75", "Halvex T470A"}));

        spooler::setInstalledPrinters({{u"Office", u"Generic PCL"}});
        names.clear();
        QCOMPARE(enumSupportedPrinters(&names, &drivers), 0);
        QVERIFY(names.isEmpty());

        // With no installed printers at all, the call returns -3012 and leaves names as it was,
        // unlike the empty result above.
        spooler::setInstalledPrinters({});
        names = QStringList{QStringLiteral("untouched")};
        QCOMPARE(enumSupportedPrinters(&names, &drivers), -3012);
        QCOMPARE(names, QStringList{QStringLiteral("untouched")});
        // The installed list is reset so later tests see the default spooler.
        spooler::resetInstalledPrinters();
    }

    void errorBox_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<bool>("okOnly");
        QTest::addColumn<int>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        const int retryCancel = QMessageBox::Retry | QMessageBox::Cancel;
        const int cancel = QMessageBox::Cancel;
        // The decimal in parentheses is the whole code: 0x10041 = 65601. A Retry reply makes
        // showError return 1237.
        QTest::newRow("ribbon out, retried") << 0x10041u << false << int(QMessageBox::Retry)
                                             << "Ribbon out (41) \n(65601)" << retryCancel << 1237;
        // Closing the box without a button returns 1223, the same as Cancel.
        QTest::newRow("ribbon out, closed") << 0x10041u << false << int(QMessageBox::NoButton)
                                            << "Ribbon out (41) \n(65601)" << retryCancel << 1223;
        // Some codes offer only Cancel, not Retry and Cancel.
        QTest::newRow("flipper") << 0x10033u << false << int(QMessageBox::Cancel) << "Flipper error \n(65587)"
                                 << cancel << 1223;
        QTest::newRow("memory full") << 0x100A5u << false << int(QMessageBox::Cancel)
                                     << "The printer memory is full. \n(65701)" << cancel << 1223;
        QTest::newRow("no card") << 0x11014u << false << int(QMessageBox::Retry)
                                 << "There is no card in printer. \n(69652)" << retryCancel << 1237;
        QTest::newRow("outside the card") << 0x11013u << false << int(QMessageBox::Cancel)
                                          << "The drawing text or image is outside the scope of the card. \n(69651)"
                                          << cancel << 1223;
        QTest::newRow("reader -1") << 0x30FFFu << false << int(QMessageBox::Cancel)
                                   << "Card type is wrong. \n(200703)" << cancel << 1223;
        // A code outside the printer's ranges takes the system's message text, with the code on
        // the same line.
        QTest::newRow("system text") << 5u << false << int(QMessageBox::Cancel) << "Access is denied. (5)" << cancel
                                     << 1223;
        // A code with no text of its own still gets the box with Retry: only " (65568)" appears.
        QTest::newRow("gap in a range") << 0x10020u << false << int(QMessageBox::Retry) << " (65568)"
                                        << retryCancel << 1237;
        // The code is printed as a signed int, so 0xFFFFFFFF shows as -1.
        QTest::newRow("signed") << 0xFFFFFFFFu << false << int(QMessageBox::Cancel) << " (-1)" << cancel << 1223;
        // With okOnly the box has only Ok, the default becomes Ok, and the call returns 0.
        QTest::newRow("Ok only") << 0x10041u << true << int(QMessageBox::Ok) << "Ribbon out (41) \n(65601)"
                                 << int(QMessageBox::Ok) << 0;
    }
    void errorBox()
    {
        QFETCH(uint, code);
        QFETCH(bool, okOnly);
        QFETCH(int, reply);
        QFETCH(QString, text);
        QFETCH(int, buttons);
        QFETCH(int, answer);
        // The history is cleared first so that lastRequest() is the box this call raises.
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::StandardButton(reply)));
        QCOMPARE(ErrorMsg::showError(nullptr, code, QStringLiteral("Desk A"), okOnly), answer);
        const UiPrompt::Request r = UiPrompt::lastRequest();
        QCOMPARE(r.icon, QMessageBox::Critical);
        QCOMPARE(r.title, QStringLiteral("Desk A"));
        QCOMPARE(r.text, text);
        QCOMPARE(int(r.buttons), buttons);
        QCOMPARE(r.defaultButton, okOnly ? QMessageBox::Ok : QMessageBox::Cancel);
    }

    void noBoxForSuccess()
    {
        UiPrompt::clearHistory();
        // Code 0 returns 0 without raising any box.
        QCOMPARE(ErrorMsg::showError(nullptr, 0, QString(), false), 0);
        QVERIFY(UiPrompt::history().isEmpty());
    }
};

TOMBRA_TEST_MAIN(TestPrintJob)
#include "tst_printjob.moc"
