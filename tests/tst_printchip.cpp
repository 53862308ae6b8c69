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

    // A chip list that the document's card type cannot take refuses the
    // job before a card is fed, and says why; it is never left out.
    void listTheCardTypeCannotTakeIsRefused_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("contactless");
        QTest::addColumn<QString>("text");
        QTest::newRow("Mifare list, no contactless type") << "m1" << int(DrawScene::CTLNone)
                                                          << "Mifare write list cannot be written: its contactless card type is None.";
        QTest::newRow("Mifare list, NTAG type") << "m1" << int(DrawScene::ULNtag) << "is UL/NTag.";
        QTest::newRow("NTAG list, Mifare type") << "ntag" << int(DrawScene::M1)
                                                << "NTAG write list cannot be written: its contactless card type is M1.";
        QTest::newRow("contact rows, no contact type") << "contact" << int(DrawScene::M1)
                                                       << "contact card write list cannot be written";
    }
    void listTheCardTypeCannotTakeIsRefused()
    {
        QFETCH(QString, list);
        QFETCH(int, contactless);
        QFETCH(QString, text);
        PrintDocument doc;
        doc.front->setContactlessCardType(DrawScene::ContactlessCardType(contactless));
        doc.front->setContactCardType(DrawScene::CTNone);
        if (list == QLatin1String("m1"))
            doc.front->m_m1Blocks = {m1Block(1, 0, "0102")};
        else if (list == QLatin1String("ntag"))
            doc.front->m_ntagPages = {chipPage(4, "0102")};
        else
            doc.front->m_pCard4442->rows = {chipPage(2, "AB")};
        doc.print();
        QVERIFY(doc.finish());
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Print Warning"));
        QVERIFY2(UiPrompt::lastRequest().text.contains(text), qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 0);
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 0);
        QVERIFY(Dcrf32Control::journalNames().isEmpty());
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

    // A record whose chip value the write plan refuses is refused alone,
    // before a card is fed for it: the error box names the record, the
    // entry and the reason, with Retry, Ignore and Cancel. On Ignore the
    // records after it print and get their chips. A value is read whole (a
    // quoted CSV field holding a line break is no hexadecimal value), and
    // without its column in the data source a record is refused the same
    // way.
    void refusedRecordIsLeftOut_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("reason");
        const QStringList chip{"name", "chip"};
        QTest::newRow("value of 40 digits") << chip << QString("0123456789ABCDEF").repeated(3).left(40)
                                            << "Sector 1, Block 3: The data has 40 digits";
        QTest::newRow("value of 31 digits and a line break")
            << chip << "A0A1A2A3A4A5FF078069B0B1B2B3B4B\n" << "Sector 1, Block 3: The data is not hexadecimal.";
        QTest::newRow("value of 30 digits and CR LF")
            << chip << "A0A1A2A3A4A5FF078069B0B1B2B3B4\r\n" << "Sector 1, Block 3: The data is not hexadecimal.";
        QTest::newRow("value not hexadecimal") << chip << QString(31, 'F') + "G" << "Sector 1, Block 3: ";
        QTest::newRow("no chip column") << QStringList{"name", "other"} << QString(32, 'F')
                                        << "Sector 1, Block 3: The column \"chip\" is not in the data source.";
    }
    void refusedRecordIsLeftOut()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, bad);
        QFETCH(QString, reason);
        const QString keys = "A0A1A2A3A4A5FF078069B0B1B2B3B4B5";
        const bool bound = columns.contains("chip");
        PrintDocument doc;
        FakeRecords records(columns, {{"Ann", keys}, {"Bob", bad}, {"Cy", keys}});
        records.m_checked = {0, 1, 2};
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 2;
        doc.addColumnText(doc.front, QRect(40, 40, 700, 120), QStringLiteral("name"));
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 0, QString(32, '1')), m1Block(1, 3, QString(), "chip")};
        doc.print({QMessageBox::Ignore, QMessageBox::Ignore, QMessageBox::Ignore});
        QVERIFY(doc.finish());
        QList<UiPrompt::Request> boxes;
        for (const UiPrompt::Request &request : UiPrompt::history()) {
            if (request.kind == UiPrompt::Message)
                boxes << request;
        }
        // With the column every record but Bob's prints; without it none.
        const QList<int> refusedRows = bound ? QList<int>{2} : QList<int>{1, 2, 3};
        QCOMPARE(boxes.size(), refusedRows.size());
        for (int i = 0; i < boxes.size(); ++i) {
            const UiPrompt::Request &box = boxes.at(i);
            QVERIFY2(box.text.startsWith(QString("Record %1 cannot be printed:\n").arg(refusedRows.at(i))),
                     qPrintable(box.text));
            QVERIFY2(box.text.contains(reason), qPrintable(box.text));
            QCOMPARE(box.icon, QMessageBox::Critical);
            const bool follows = refusedRows.at(i) < 3;
            QCOMPARE(box.buttons, follows ? QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Cancel
                                          : QMessageBox::Retry | QMessageBox::Cancel);
        }
        // Only the records printed were fed, each printed with its chip
        // written.
        const int printed = 3 - refusedRows.size();
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), printed);
        QVERIFY(!hvxprinter::card(duplex()).inside);
        for (int card = 1; card <= printed; ++card) {
            QVERIFY(cardJson(duplex(), card).value("finished").toBool());
            QVERIFY(QFile::exists(cardFile(duplex(), card, "front-color.png")));
            QCOMPARE(chipOf(card).block(4), QByteArray(16, char(0x11)));
            QCOMPARE(chipOf(card).block(7).mid(6), QByteArray::fromHex("FF078069B0B1B2B3B4B5"));
        }
        QCOMPARE(doc.printer->progressDialog()->completeCount(), printed);
        QCOMPARE(records.currentRow(), bound ? 2 : 0);
    }

    // A record refused on Cancel ends the job after the cards before it; on
    // Retry the record is drawn and checked again. No card is fed for it.
    void refusedRecordRetryAndCancel_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::addColumn<int>("boxes");
        QTest::newRow("cancel") << false << 1;
        QTest::newRow("retry, then cancel") << true << 2;
    }
    void refusedRecordRetryAndCancel()
    {
        QFETCH(bool, retry);
        QFETCH(int, boxes);
        PrintDocument doc;
        FakeRecords records({"name", "chip"}, {{"Ann", QString(32, '2')}, {"Bob", "22"}, {"Cy", QString(32, '2')}});
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 0, QString(), "chip")};
        if (retry)
            doc.print({QMessageBox::Retry, QMessageBox::Cancel});
        else
            doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        int shown = 0;
        for (const UiPrompt::Request &request : UiPrompt::history()) {
            if (request.kind == UiPrompt::Message) {
                ++shown;
                QVERIFY2(request.text.startsWith("Record 2 cannot be printed:\nSector 1, Block 0: "),
                         qPrintable(request.text));
            }
        }
        QCOMPARE(shown, boxes);
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 1);
        QCOMPARE(chipOf(1).block(4), QByteArray(16, char(0x22)));
        QCOMPARE(doc.printer->progressDialog()->completeCount(), 1);
        QCOMPARE(records.currentRow(), 0);
        QVERIFY(!hvxprinter::card(duplex()).inside);
    }

    // Whether a trailer value locks the sector depends on the card: the
    // card in the station decides before anything is written to it (a
    // sector locked already may have its keys changed). A value that would
    // lock a card without the entry's permission is refused there, naming
    // the entry and the reason, and that card goes to the reject tray.
    void lockingValueDecidedAtTheCard()
    {
        PrintDocument doc;
        FakeRecords records({"name", "chip"}, {{"Ann", "A0A1A2A3A4A5FF078069B0B1B2B3B4B5"},
                                               {"Bob", "C0C1C2C3C4C500F0FF69D0D1D2D3D4D5"}});
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 0, QString(32, '1')), m1Block(1, 3, QString(), "chip")};
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        const UiPrompt::Request box = UiPrompt::lastRequest();
        QVERIFY2(box.text.contains("Sector 1, Block 3: This trailer would lock the sector for good, and the entry may "
                                   "not lock the card."),
                 qPrintable(box.text));
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 2);
        QCOMPARE(chipOf(1).block(7).mid(6), QByteArray::fromHex("FF078069B0B1B2B3B4B5"));
        QCOMPARE(chipOf(2).block(4), QByteArray(16, '\0'));
        QCOMPARE(cardJson(duplex(), 2).value("destination").toString(), QString("reject tray"));
    }

    // A write the reader fails on the way, which no check could foresee, is
    // the reader's error: its code and text, Cancel only.
    void readerFailureStaysAReaderError()
    {
        PrintDocument doc;
        FakeRecords records({"name", "chip"}, {{"Ann", QString(32, '2')}, {"Bob", QString(32, '3')}});
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 0, QString(), "chip")};
        Dcrf32Control::failNext("dc_write_hex", 1, 2);
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        const UiPrompt::Request box = UiPrompt::lastRequest();
        QVERIFY2(!box.text.contains("cannot be printed"), qPrintable(box.text));
        QVERIFY2(box.text.startsWith("Write error.") && box.text.contains(QString("(%1)").arg(0x31000 - 65)), qPrintable(box.text));
        QCOMPARE(box.buttons, QMessageBox::Cancel);
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 2);
        QCOMPARE(cardJson(duplex(), 2).value("destination").toString(), QString("reject tray"));
    }
};

TOMBRA_TEST_MAIN(TestPrintChip)
#include "tst_printchip.moc"
