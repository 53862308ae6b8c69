// Chip and magnetic encoding inside the print run, against the printer and
// the reader devices: each printed card's chip holds its record's data, its
// tracks reach the printer, and no key or PIN leaks into a log.

#include "support/ChipEntries.h"
#include "support/TestHarness.h"

#include "tst_printfixture.h"

#include "items/GraphicsMagTrackItem.h"
#include "printing/PrintChip.h"
#include "smartcardui/PrintChipLink.h"

#include "platform/dcrf32/control.h"

#include <QDirIterator>

using namespace ChipEntries;
using namespace PrintFixture;

namespace {

QStringList capturedDebug;
QMutex capturedMutex;
void captureDebug(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&capturedMutex);
    capturedDebug << message;
}

VirtualCard chipOf(int card)
{
    QFile file(cardFile(duplex(), card, QStringLiteral("chip.json")));
    if (!file.open(QIODevice::ReadOnly))
        return VirtualCard();
    return VirtualCard::fromJson(QJsonDocument::fromJson(file.readAll()).object());
}

// Every log and journal file below a folder, as one text.
QString allLogs(const QString &folder)
{
    QString text;
    QDirIterator it(folder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

} // namespace

class TestPrintChip : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        startAfresh();
        Dcrf32Control::setStateFolder(QString());   // the printer's folder
        AppSettings::instance()->appDirPath = TestHarness::makeFolder(QStringLiteral("program"));
        installPrintChipLink();
    }
    void cleanup()
    {
        PrintChip::setUidReader({});
        PrintChip::setWorkBuilder({});
    }

    void threeTickedRecords_data()
    {
        QTest::addColumn<int>("stripe");
        QTest::newRow("HICO") << int(DrawScene::HICO);
        QTest::newRow("LOCO") << int(DrawScene::LOCO);
    }
    void threeTickedRecords()
    {
        QFETCH(int, stripe);
        AppSettings::setValue("Application", "WriteLog", true);
        AppSettings::setValue("Application", "WriteDebugLog", true);
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Mifare1K, VirtualCard::Sle4442);

        PrintDocument doc;
        const QStringList chip{QString("A1").repeated(16), QString("B2").repeated(16), QString("C3").repeated(16)};
        FakeRecords records({"name", "chip", "track"},
                            {{"Ann", chip.at(0), "1111"}, {"Bob", chip.at(1), "2222"}, {"Cy", chip.at(2), "3333"}});
        records.m_checked = {0, 1, 2};
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 2;
        doc.addColumnText(doc.front, QRect(40, 40, 700, 120), QStringLiteral("name"))->setOutput2Log(true);

        // Mifare: a block from the record, a fixed block, and new sector keys.
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 0, QString(), "chip"), m1Block(1, 1, QString(32, 'D')),
                                 m1Block(2, 3, "A0A1A2A3A4A5FF078069B0B1B2B3B4B5")};
        // SLE4442: the PIN, a new PIN and a row from the record.
        doc.front->setContactCardType(DrawScene::Card4442);
        doc.front->m_pCard4442->cardType = 0;
        doc.front->m_pCard4442->key = "FFFFFF";
        doc.front->m_pCard4442->rows = {chipPage(-1, "13579B"), chipPage(2, QString(), "chip")};

        doc.back->setMagCardType(DrawScene::MagneticStripeCardType(stripe));
        for (QGraphicsItem *item : doc.back->items()) {
            auto *track = dynamic_cast<GraphicsMagTrackItem *>(item);
            if (track && track->objectName() == QLatin1String("Track 2")) {
                track->setTextSource(GraphicsItem::Database);
                track->setDbColumn(QStringLiteral("track"));
                track->setOutput2Log(true);
            }
        }

        capturedDebug.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
        doc.print();
        const bool finished = doc.finish();
        qInstallMessageHandler(previous);
        QVERIFY(finished);
        QVERIFY2(UiPrompt::history().size() <= 1, qPrintable(UiPrompt::lastRequest().text));   // the options dialog
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 3);

        const QStringList tracks{"1111", "2222", "3333"};
        for (int card = 1; card <= 3; ++card) {
            const VirtualCard image = chipOf(card);
            QCOMPARE(image.uid().toHex().toUpper().toStdString(), cardJson(duplex(), card).value("uid").toString().toStdString());
            QCOMPARE(image.block(4), QByteArray::fromHex(chip.at(card - 1).toLatin1()));
            QCOMPARE(image.block(5), QByteArray(16, char(0xDD)));
            QCOMPARE(image.block(11).mid(0, 6), QByteArray::fromHex("A0A1A2A3A4A5"));
            QCOMPARE(image.memory().mid(32, 16), QByteArray::fromHex(chip.at(card - 1).toLatin1()));
            QCOMPARE(image.pin(), QByteArray::fromHex("13579B"));

            QFile file(cardFile(duplex(), card, QStringLiteral("tracks.txt")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY(text.contains(QStringLiteral("coercivity: %1\n").arg(stripe == DrawScene::HICO ? "HICO" : "LOCO")));
            QVERIFY(text.contains("track2: " + tracks.at(card - 1) + "\n"));
        }
        // The chip was written at the stations, before the card was printed.
        QStringList order = callTexts().filter(QRegularExpression("^(ExecCommandW [23]|EncodeTrackW|PrintOneCard2W)"));
        order.replaceInStrings(QRegularExpression("^EncodeTrackW.*"), "EncodeTrackW");
        QCOMPARE(order.mid(0, 4),
                 (QStringList{"ExecCommandW 3", "ExecCommandW 2", "EncodeTrackW", "PrintOneCard2W"}));
        QCOMPARE(order.size(), 12);

        // No key or PIN of the test in any log, journal or debug line.
        QString everything = allLogs(TestHarness::sandbox()) + Dcrf32Control::journalLines().join('\n');
        for (const auto &e : hvxprinter::journal())
            everything += QString::fromStdString(e.args);
        {
            QMutexLocker lock(&capturedMutex);
            everything += capturedDebug.join('\n');
        }
        QVERIFY(everything.contains("dc_write_hex"));
        QVERIFY(everything.contains("Ann"));   // the data log is there
        for (const char *secret : {"FFFFFFFFFFFF", "A0A1A2A3A4A5", "B0B1B2B3B4B5", "FFFFFF", "13579B"})
            QVERIFY2(!everything.contains(QLatin1String(secret)), secret);
    }

    // A reader failure ends the card with the reader's code; a Mifare
    // document without contact rows never presents a PIN.
    void readerCodesAndNoStrayPin()
    {
        PrintDocument doc;
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->setContactCardType(DrawScene::Card4442);   // left over, but no rows
        doc.front->m_m1Blocks = {m1Block(1, 0, QString("0102").leftJustified(32, '0'))};
        doc.print();
        QVERIFY(doc.finish());
        QVERIFY(!Dcrf32Control::journalNames().join(',').contains("verifypin"));
        QCOMPARE(chipOf(1).block(4).left(2), QByteArray::fromHex("0102"));

        // Cards without a Mifare chip: no card in the field ends the card with
        // the reader's 1, shown as 0x31001.
        Dcrf32Control::setPrinterCardKinds(VirtualCard::NoContactless, VirtualCard::Sle4442);
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        QVERIFY2(UiPrompt::lastRequest().text.contains(QString("(%1)").arg(0x31001)),
                 qPrintable(UiPrompt::lastRequest().text));
    }

    // A PIN the card refuses ends the run: over three records it is
    // presented once, to the first card, and never again.
    void refusedPinPresentedOnce()
    {
        Dcrf32Control::setPrinterCardKinds(VirtualCard::NoContactless, VirtualCard::Sle4442);
        PrintDocument doc;
        FakeRecords records({"name"}, {{"Ann"}, {"Bob"}, {"Cy"}});
        records.m_checked = {0, 1, 2};
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 2;
        doc.front->setContactCardType(DrawScene::Card4442);
        doc.front->m_pCard4442->cardType = 0;
        doc.front->m_pCard4442->key = "123456";
        doc.front->m_pCard4442->rows = {chipPage(2, "AB")};
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        QVERIFY2(UiPrompt::lastRequest().text.contains(QString("(%1)").arg(0x31004)),
                 qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(Dcrf32Control::journalNames().filter("verifypin").size(), 1);
        QCOMPARE(Dcrf32Control::journalNames().filter("readpincount").size(), 1);
    }

    // The card in the station decides what a list may write, not the chip
    // type another document, dialog or dump left in the settings.
    void cardInTheStationDecides()
    {
        AppSettings::setValue("SmartCard/M1", "CardType", 0);
        AppSettings::setValue("SmartCard/Ntag", "CardType", 0);
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Mifare4K, VirtualCard::NoContact);
        {
            PrintDocument doc;
            doc.front->setContactlessCardType(DrawScene::M1);
            doc.front->m_m1Blocks = {m1Block(33, 0, QString("3300").leftJustified(32, '0'))};
            doc.print();
            QVERIFY(doc.finish());
            QVERIFY2(!UiPrompt::lastRequest().text.contains("0x310"), qPrintable(UiPrompt::lastRequest().text));
            QCOMPARE(chipOf(1).block(128 + 16).left(2), QByteArray::fromHex("3300"));
        }
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Ntag216, VirtualCard::NoContact);
        PrintDocument doc;
        doc.front->setContactlessCardType(DrawScene::ULNtag);
        doc.front->m_ntagPages = {chipPage(100, "0100CAFE")};
        doc.print();
        QVERIFY(doc.finish());
        QCOMPARE(chipOf(hvxprinter::lastCardNumber(duplex())).page(100), QByteArray::fromHex("0100CAFE"));
    }

    // A record whose chip value the plan refuses is refused alone: the
    // error box names the entry and the reason, nothing reaches its chip,
    // and its card goes to the reject tray; the cards before it are
    // printed and encoded. Without its column in the data source, or with a
    // value that would lock the card without the entry's permission, a
    // record is refused the same way.
    void refusedRecordToTheRejectTray_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("reason");
        const QStringList chip{"name", "chip"};
        QTest::newRow("value of 40 digits") << chip << QString("0123456789ABCDEF").repeated(3).left(40)
                                            << "Sector 1, Block 3: The data has 40 digits";
        QTest::newRow("value that locks the sector")
            << chip << "C0C1C2C3C4C500F0FF69D0D1D2D3D4D5"
            << "Sector 1, Block 3: This trailer would lock the sector for good, and the entry may not lock the card.";
        QTest::newRow("no chip column") << QStringList{"name", "other"} << QString(32, 'F')
                                        << "Sector 1, Block 3: The column \"chip\" is not in the data source.";
    }
    void refusedRecordToTheRejectTray()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, bad);
        QFETCH(QString, reason);
        const QString keys = "A0A1A2A3A4A5FF078069B0B1B2B3B4B5";
        PrintDocument doc;
        FakeRecords records(columns, {{"Ann", keys}, {"Bob", bad}, {"Cy", keys}});
        records.m_checked = {0, 1, 2};
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 2;
        doc.addColumnText(doc.front, QRect(40, 40, 700, 120), QStringLiteral("name"));
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 0, QString(32, '1')), m1Block(1, 3, QString(), "chip")};
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        const QString box = UiPrompt::lastRequest().text;
        if (columns.contains("chip")) {
            QVERIFY2(box.contains(QString("(%1)").arg(0x31064)) && box.contains(reason), qPrintable(box));
            // The first card: printed with its chip written.
            QVERIFY(cardJson(duplex(), 1).value("finished").toBool());
            QCOMPARE(chipOf(1).block(4), QByteArray(16, char(0x11)));
            QCOMPARE(chipOf(1).block(7).mid(6), QByteArray::fromHex("FF078069B0B1B2B3B4B5"));
            QVERIFY(QFile::exists(cardFile(duplex(), 1, "front-color.png")));
        } else {
            QVERIFY2(box.contains(reason), qPrintable(box));
        }
        // The refused card: nothing on its chip, not printed, in the reject tray.
        const int refused = columns.contains("chip") ? 2 : 1;
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), refused);
        QCOMPARE(cardJson(duplex(), refused).value("destination").toString(), QString("reject tray"));
        QVERIFY(!QFile::exists(cardFile(duplex(), refused, "front-color.png")));
        const VirtualCard untouched = chipOf(refused);
        QCOMPARE(untouched.block(4), QByteArray(16, '\0'));
        QCOMPARE(untouched.block(7), QByteArray::fromHex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));
    }
};

TOMBRA_TEST_MAIN(TestPrintChip)
#include "tst_printchip.moc"
