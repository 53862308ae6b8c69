// The card printer device: answers, card movement, what it writes, its
// refusals, failure injection, the gate and the journal.

#include "support/DeviceFolder.h"
#include "support/TestHarness.h"

#include "platform/hvxprinter/control.h"
#include "platform/hvxprinter/hvxprinter.h"
#include "platform/system/messages.h"
#include "platform/system/spooler.h"
#include "printing/PrintRecords.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtConcurrent>

#include <array>

namespace {

// Names of the two printers that init sets up again before each test.
const std::u16string kDuplex = u"Desk Duplex";
const std::u16string kSimplex = u"Desk Simplex";

QString qs(const std::u16string &s)
{
    return QString::fromStdU16String(s);
}

// Only the first character is set to 'x', and the rest of the buffer is zero, so the string ends
// there. If a call writes nothing, the caller sees "x".
QString readInfo(const std::u16string &printer, uint32_t id, uint32_t *result)
{
    std::array<hvx_char, 64> buffer{};
    buffer[0] = u'x';
    *result = HVX_PR_GetPrinterInfoW(printer.c_str(), id, buffer.data());
    return QString::fromUtf16(buffer.data());
}

// Returns an empty object when the card's file cannot be opened, so lookups on it give empty
// strings and false.
QJsonObject cardJson(const std::u16string &printer, int number)
{
    QFile file(QString::fromStdString(hvxprinter::cardFolder(printer, number)) + QStringLiteral("/card.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A filled panel image and the records of one print call.
struct PrintCall
{
    QImage color{64, 40, QImage::Format_ARGB32_Premultiplied};
    PrintImageInfo info;
    PrintSideImages sides;
    std::array<uint8_t, HVX_CONFIG_SIZE> config{};

    PrintCall()
    {
        color.fill(Qt::red);
        info.fill(&color);
        sides.setImage(0, &info);
        config[0] = 2;
        config[2] = 0x01;
        config[12] = 1;
    }
    uint32_t send(const std::u16string &printer) const
    {
        return HVX_PR_PrintOneCard2W(printer.c_str(), sides.data(), config.data(), 0);
    }
};

std::vector<std::string> callNames()
{
    std::vector<std::string> names;
    for (const auto &e : hvxprinter::journal())
        names.push_back(e.call);
    return names;
}

} // namespace

class TestHvxPrinter : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The duplex printer is set up with type 7 and resolution choice 1, and with a wait value
        // that keepsConfigurationValues reads back as id 18. The simplex printer has capabilities
        // 6, no reader, no magnetic module and a single card.
        hvxprinter::PrinterSetup duplex = DeviceFolder::printer(kDuplex, u"Halvex M75", 7);
        duplex.resolutionChoice = 1;
        duplex.config[HVX_CONFIG_WAIT_BACK] = (12u << 16) | 40u;
        hvxprinter::PrinterSetup simplex = DeviceFolder::printer(kSimplex, u"Halvex M63", 2, 6);
        simplex.cardReader = false;
        simplex.magnetic = false;
        simplex.cards = 1;
        // Each test starts from a new device folder that holds just these two printers.
        DeviceFolder::fresh({duplex, simplex});
    }

    void defaultFolderGetsTwoPrinters()
    {
        // A state folder without devices.ini gets the default printers, and
        // the folder comes from the settings file.
        const QString folder = TestHarness::makeFolder(QStringLiteral("fresh"));
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvex"),
                           QStringLiteral("TOMBRA"));
        settings.setValue(QStringLiteral("Device/Folder"), folder);
        settings.sync();
        // An empty folder makes the next lookup take the folder from the settings file, so
        // stateFolder returns the folder stored above.
        hvxprinter::setStateFolder(std::string());
        const auto list = hvxprinter::printers();
        QCOMPARE(int(list.size()), 2);
        QCOMPARE(qs(list[0].driver), QStringLiteral("Halvex M75"));
        QVERIFY(QFile::exists(folder + QStringLiteral("/devices.ini")));
        QCOMPARE(QString::fromStdString(hvxprinter::stateFolder()), folder);

        // A settings file with a value that claims more than it holds (a
        // list of texts of 185 million items in a few bytes) is read by the
        // program's reader, which takes nothing of it: the default folder.
        const QString file = settings.fileName();
        QFile ini(file);
        QVERIFY(ini.open(QIODevice::Append));
        QVERIFY(ini.write("[Editor]\nColors=@Variant(\\0\\0\\0\\xb\\xb\\xb\\xb\\xb\\0\\0\\0\\x2\\0\\x61)\n") > 0);
        ini.close();
        hvxprinter::setStateFolder(std::string());
        // With the bad value appended, the folder falls back to the application data location
        // followed by "/devices".
        QCOMPARE(QString::fromStdString(hvxprinter::stateFolder()),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/devices"));
        QVERIFY(QFile::remove(file));
    }

    void answersInformationAndConfiguration_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<uint>("id");
        QTest::addColumn<uint>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("capabilities") << qs(kSimplex) << 801u << 0u << "6";
        QTest::newRow("type") << qs(kDuplex) << 802u << 0u << "7";
        QTest::newRow("resolution choice") << qs(kDuplex) << 803u << 0u << "1";
        QTest::newRow("reader, card elsewhere") << qs(kDuplex) << 4u << 0u << "1";
        QTest::newRow("no reader") << qs(kSimplex) << 4u << 0u << "0";
        QTest::newRow("unknown id leaves the buffer") << qs(kDuplex) << 805u << 0x12003u << "x";
        QTest::newRow("unknown printer") << "Nobody" << 801u << 0x120FFu << "x";
    }
    void answersInformationAndConfiguration()
    {
        QFETCH(QString, printer);
        QFETCH(uint, id);
        QFETCH(uint, result);
        QFETCH(QString, text);
        uint32_t code = 0;
        QCOMPARE(readInfo(printer.toStdU16String(), id, &code), text);
        QCOMPARE(code, result);
    }

    void keepsConfigurationValues()
    {
        uint32_t value = 0;
        QCOMPARE(HVX_PR_GetPrinterConfigW(kDuplex.c_str(), 18, &value), 0u);
        QCOMPARE(value, (12u << 16) | 40u);
        QCOMPARE(HVX_PR_SetPrinterConfigW(kDuplex.c_str(), 17, (80u << 16) | 600u), 0u);
        // An id the printer does not know gives 0x12003, both when reading and when setting, the
        // same code as an unknown info id.
        QCOMPARE(HVX_PR_GetPrinterConfigW(kDuplex.c_str(), 99, &value), 0x12003u);
        QCOMPARE(HVX_PR_SetPrinterConfigW(kDuplex.c_str(), 99, 1), 0x12003u);
        // The printer still has the value after the program starts again.
        hvxprinter::reset();
        QCOMPARE(HVX_PR_GetPrinterConfigW(kDuplex.c_str(), 17, &value), 0u);
        QCOMPARE(value, (80u << 16) | 600u);
    }

    void movesCardsThroughItsStations()
    {
        QVector<int> stations;
        // Records the station while a card is inside and 0 otherwise. The seven entries expected
        // below match the first feed (1, 3), the contact station (9), the front slot (0), the
        // second feed (1, 3) and the cancel (0).
        const int listener = hvxprinter::addCardListener(
            [&](const std::u16string &, const hvxprinter::CardState &c) {
                stations << (c.inside ? int(c.station) : 0);
            });
        const hvx_char *p = kDuplex.c_str();
        QCOMPARE(HVX_PR_ExecCommandW(p, 1), 0x12007u); // nothing to eject
        QCOMPARE(HVX_PR_ExecCommandW(p, 77), 0x12002u);
        QCOMPARE(HVX_PR_ExecCommandW(p, 3), 0u);        // fed, contactless station
        const hvxprinter::CardState first = hvxprinter::card(kDuplex);
        QVERIFY(first.inside);
        QCOMPARE(first.number, 1);
        // Each fed card gets an 8-byte uid. The second card's uid differs from the first.
        QCOMPARE(int(first.uid.size()), 8);
        QCOMPARE(HVX_PR_ExecCommandW(p, 2), 0u); // contact station
        uint32_t code = 0;
        QCOMPARE(readInfo(kDuplex, 4, &code), QStringLiteral("9"));
        QCOMPARE(HVX_PR_ExecCommandW(p, 8), 0u); // front slot, wait for removal
        QVERIFY(!hvxprinter::card(kDuplex).inside);
        QCOMPARE(cardJson(kDuplex, 1).value(QStringLiteral("destination")).toString(),
                 QStringLiteral("front manual feed slot"));
        QVERIFY(cardJson(kDuplex, 1).value(QStringLiteral("waitForRemoval")).toBool());

        // A sticky error blocks movement until it is cleared; cancel sends a
        // card inside to the reject tray.
        QCOMPARE(HVX_PR_ExecCommandW(p, 3), 0u);
        QVERIFY(hvxprinter::card(kDuplex).uid != first.uid);
        hvxprinter::setStatus(kDuplex, 0x10021);
        uint32_t status = 0;
        HVX_PR_GetPrinterStatusW(p, &status);
        QCOMPARE(status, 0x10021u);
        // While the status is set, a movement command returns that status. Command 21 then clears
        // the status and sends card 2 to the reject tray.
        QCOMPARE(HVX_PR_ExecCommandW(p, 1), 0x10021u);
        QCOMPARE(HVX_PR_ExecCommandW(p, 21), 0u);
        QCOMPARE(hvxprinter::status(kDuplex), 0u);
        QCOMPARE(cardJson(kDuplex, 2).value(QStringLiteral("destination")).toString(),
                 QStringLiteral("reject tray"));
        hvxprinter::removeCardListener(listener);
        QCOMPARE(stations, (QVector<int>{1, 3, 9, 0, 1, 3, 0}));

        // An empty input: the one card of the simplex printer, then none.
        QCOMPARE(HVX_PR_ExecCommandW(kSimplex.c_str(), 3), 0u);
        QCOMPARE(HVX_PR_ExecCommandW(kSimplex.c_str(), 6), 0u);
        QCOMPARE(HVX_PR_ExecCommandW(kSimplex.c_str(), 3), 0x11014u);
    }

    void refusesMalformedPrintCalls_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<uint>("code");
        QTest::newRow("record size") << 0 << 0x12003u;
        QTest::newRow("image tag") << 1 << 0x12003u;
        QTest::newRow("24 bits per pixel") << 2 << 0x12003u;
        QTest::newRow("line shorter than the width") << 3 << 0x12003u;
        QTest::newRow("no side printed") << 4 << 0x12003u;
        QTest::newRow("300 x 600 not offered") << 5 << 0x11008u;
    }
    void refusesMalformedPrintCalls()
    {
        QFETCH(int, fault);
        QFETCH(uint, code);
        PrintCall call;
        // Every row prints on the duplex printer except the resolution row, which needs the
        // simplex printer.
        std::u16string printer = kDuplex;
        switch (fault) {
        case 0: call.sides.bytes[1] = 0; break; // size 0 instead of 256
        case 1: call.info.bytes[1] = 0x53; break;
        case 2: call.info.bytes[HVX_IMAGE_OFF_BITS] = 24; break;
        // Sets the bytes per line to 4, which is fewer than the 64-pixel image needs.
        case 3: call.info.bytes[HVX_IMAGE_OFF_BYTES_PER_LINE] = 4; call.info.bytes[HVX_IMAGE_OFF_BYTES_PER_LINE + 1] = 0; break;
        case 4: call.config[2] = 0; break;
        case 5: call.config[13] = 1; printer = kSimplex; break;
        }
        QCOMPARE(call.send(printer), code);
        // After a refusal no card is fed and no card number is used.
        QVERIFY(!hvxprinter::card(printer).inside);
        QCOMPARE(hvxprinter::lastCardNumber(printer), 0);
    }

    void writesWhatItPrinted()
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvex"),
                           QStringLiteral("TOMBRA"));
        // One side, then the other side in a second call.
        PrintCall front;
        front.config[12] = 0;
        front.config[10] = 5; // down exit
        front.config[11] = 1;
        // The first call leaves the card inside, waiting for the other side. The second call, with
        // the same configuration, prints the back and ejects the card.
        front.sides.setAnotherSideFollows(true);
        QCOMPARE(front.send(kSimplex), 0u);
        QVERIFY(hvxprinter::card(kSimplex).inside);
        PrintCall back;
        back.color.fill(Qt::blue);
        back.config = front.config;
        QCOMPARE(back.send(kSimplex), 0u);
        QVERIFY(!hvxprinter::card(kSimplex).inside);

        const QString folder = QString::fromStdString(hvxprinter::cardFolder(kSimplex, 1));
        QImage printedFront(folder + QStringLiteral("/front-color.png"));
        QImage printedBack(folder + QStringLiteral("/back-color.png"));
        QCOMPARE(printedFront.size(), QSize(64, 40));
        QCOMPARE(QColor(printedFront.pixel(10, 10)), QColor(Qt::red));
        QCOMPARE(QColor(printedBack.pixel(10, 10)), QColor(Qt::blue));
        QFile config(folder + QStringLiteral("/config-2.bin"));
        QVERIFY(config.open(QIODevice::ReadOnly));
        // The configuration file written for the card holds 256 bytes.
        QCOMPARE(config.readAll().size(), 256);
        const QJsonObject json = cardJson(kSimplex, 1);
        QCOMPARE(json.value(QStringLiteral("destination")).toString(), QStringLiteral("down exit"));
        QVERIFY(json.value(QStringLiteral("waitForRemoval")).toBool());
        const QJsonArray calls = json.value(QStringLiteral("calls")).toArray();
        QCOMPARE(calls.size(), 2);
        QVERIFY(calls[0].toObject().value(QStringLiteral("anotherSideFollows")).toBool());
    }

    void encodesTracks_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QStringList>("tracks");
        QTest::addColumn<uint>("code");
        const QString ok = QStringLiteral("%B1234^DOE/JANE^2512?");
        QTest::newRow("encoded") << qs(kDuplex) << QStringList{ok, QString(), QStringLiteral(";123=45?")} << 0u;
        QTest::newRow("no module") << qs(kSimplex) << QStringList{ok, QString(), QString()} << 0x11005u;
        QTest::newRow("all empty") << qs(kDuplex) << QStringList{QString(), QString(), QString()} << 0x11001u;
        QTest::newRow("track 1 lower case") << qs(kDuplex) << QStringList{QStringLiteral("abc"), QString(), QString()}
                                            << 0x11002u;
        QTest::newRow("track 2 letter") << qs(kDuplex) << QStringList{QString(), QStringLiteral("12A"), QString()}
                                        << 0x11003u;
        QTest::newRow("track 3 letter") << qs(kDuplex) << QStringList{QString(), QString(), QStringLiteral("9%")}
                                        << 0x11004u;
    }
    void encodesTracks()
    {
        QFETCH(QString, printer);
        QFETCH(QStringList, tracks);
        QFETCH(uint, code);
        const std::u16string t1 = tracks[0].toStdU16String(), t2 = tracks[1].toStdU16String(),
                             t3 = tracks[2].toStdU16String();
        const std::u16string p = printer.toStdU16String();
        QCOMPARE(HVX_PR_EncodeTrackW(p.c_str(), 1, t1.c_str(), t2.c_str(), t3.c_str(), 1), code);
        // Track contents never reach the journal, only their lengths.
        const QString args = QString::fromStdString(hvxprinter::journal().back().args);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(args.contains(QStringLiteral("<track%1:%2>").arg(i + 1).arg(tracks[i].size())));
            if (tracks[i].size() > 2)
                QVERIFY(!args.contains(tracks[i]));
        }
        // tracks.txt is written only for an encoding that succeeded. The empty track 2 appears as
        // an empty line.
        if (code == 0) {
            QFile file(QString::fromStdString(hvxprinter::card(p).folder) + QStringLiteral("/tracks.txt"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(file.readAll()),
                     QStringLiteral("coercivity: HICO\ntrack1: %1\ntrack2: \ntrack3: %2\n").arg(tracks[0], tracks[2]));
        }
    }

    void failsOnRequest()
    {
        const hvx_char *p = kDuplex.c_str();
        // The third argument picks which coming call fails; here only the second ExecCommandW call
        // does, and the third runs normally.
        hvxprinter::failNext("HVX_PR_ExecCommandW", 0x10051, 2);
        QCOMPARE(HVX_PR_ExecCommandW(p, 3), 0u);
        QCOMPARE(HVX_PR_ExecCommandW(p, 2), 0x10051u);
        QCOMPARE(HVX_PR_ExecCommandW(p, 2), 0u);

        // With the last argument true, the failure stays for every call until clearFailures is
        // called, so both status reads fail.
        hvxprinter::failNext("HVX_PR_GetPrinterStatusW", 0x120FD, 1, true);
        for (int i = 0; i < 2; ++i) {
            uint32_t status = 0;
            QCOMPARE(HVX_PR_GetPrinterStatusW(p, &status), 0x120FDu);
            QCOMPARE(status, 0u); // a failed exchange reports no status
        }
        hvxprinter::clearFailures();

        // The same through the file in the state folder, for manual runs.
        const QString file = QString::fromStdString(hvxprinter::stateFolder()) + QStringLiteral("/failnext.txt");
        QVERIFY(TestHarness::writeFile(file, "HVX_PR_PrintOneCard2W 0x10041\n"));
        PrintCall call;
        QCOMPARE(call.send(kDuplex), 0x10041u);
        // The file is used up by one failure, so the next print succeeds.
        QVERIFY(!QFile::exists(file));
        QCOMPARE(call.send(kDuplex), 0u);

        const auto entries = hvxprinter::journal();
        // entries[1] is the failed second ExecCommandW call. It records its argument 2 and the
        // injected code.
        QCOMPARE(entries[1].arg, 2u);
        QCOMPARE(entries[1].result, 0x10051u);
        QVERIFY(QFile::exists(QString::fromStdString(hvxprinter::stateFolder()) + QStringLiteral("/journal.log")));
    }

    void holdsACallAtTheGate()
    {
        // Holds the second ExecCommandW call. The worker's feed passes, and its command 6 waits
        // until release, for at most 5 seconds here.
        hvxprinter::gate("HVX_PR_ExecCommandW", 2);
        QFuture<uint32_t> worker = QtConcurrent::run([] {
            HVX_PR_ExecCommandW(kDuplex.c_str(), 3);
            return HVX_PR_ExecCommandW(kDuplex.c_str(), 6);
        });
        QVERIFY(hvxprinter::waitUntilHeld(5000));
        // Other calls go on while one is held.
        uint32_t status = 1;
        HVX_PR_GetPrinterStatusW(kDuplex.c_str(), &status);
        QCOMPARE(status, 0u);
        // The held call does not appear in the journal yet, while the status call from the test
        // thread does.
        QCOMPARE(callNames(), (std::vector<std::string>{"HVX_PR_ExecCommandW", "HVX_PR_GetPrinterStatusW"}));
        hvxprinter::release();
        worker.waitForFinished();
        QCOMPARE(worker.result(), 0u);
        QCOMPARE(cardJson(kDuplex, 1).value(QStringLiteral("destination")).toString(), QStringLiteral("reject tray"));
        const auto entries = hvxprinter::journal();
        // The first and last entries come from the worker thread, and the status call between them
        // from the test thread.
        QCOMPARE(entries.back().thread, entries.front().thread);
        QVERIFY(entries[1].thread != entries[0].thread);
    }

    void spoolerAndSystemTexts()
    {
        const auto listed = spooler::installedPrinters();
        // The spooler lists three printers: the two from the device folder plus one with a generic
        // driver. An empty list replaces them until resetInstalledPrinters restores the default.
        QCOMPARE(int(listed.size()), 3);
        QCOMPARE(qs(listed[0].name), qs(kDuplex));
        QCOMPARE(qs(listed[2].driver), QStringLiteral("Generic PCL"));
        spooler::setInstalledPrinters({});
        QVERIFY(spooler::installedPrinters().empty());
        spooler::resetInstalledPrinters();

        // Message 1801 has its text, 0x10020 has none, and no text ends in a newline.
        QCOMPARE(qs(sysmessages::systemMessageText(1801)), QStringLiteral("The printer name is invalid."));
        QVERIFY(sysmessages::systemMessageText(0x10020).empty());
        QVERIFY(!qs(sysmessages::systemMessageText(5)).endsWith(QLatin1Char('\n')));
    }
};

TOMBRA_TEST_MAIN(TestHvxPrinter)
#include "tst_hvxprinter.moc"
