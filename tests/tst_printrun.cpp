// The print run of a document against the printer device: cards per record
// and copy, stop, pause, Retry and Cancel, one job per printer, closing while
// printing, the chip UID per copy, the failure paths of printing side by side
// and of the magnetic stripe, and the data log (also on a full disk).

#include "support/ChildProcess.h"
#include "support/CountingProgress.h"
#include "support/Decoders.h"
#include "support/SpecialFiles.h"
#include "support/TestHarness.h"

#include "tst_printfixture.h"

#include "document/DocumentFile.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "printing/PrintChip.h"
#include "printing/PrintTask.h"

#include <QApplication>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>

#include <cerrno>
#include <cstring>

using namespace PrintFixture;

namespace {

// The right end of the dark pixels in a band of rows: where a left-aligned
// text line stops.
int textEnd(const QImage &image, int top, int bottom)
{
    int end = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                end = std::max(end, x);
        }
    }
    return end;
}

int counterOf(GraphicsItem *item)
{
    return item->getCounterCurrent();
}

// A counter text on the front that moves on before or after each card.
GraphicsSimpleTextItem *addCounter(PrintDocument &doc, const QRect &rect, GraphicsItem::TextUpdated timing,
                                   int current)
{
    auto *counter = doc.add(doc.front, new GraphicsSimpleTextItem(rect, QString(), false));
    counter->setTextSource(GraphicsItem::PrintCounter);
    counter->setTextUpdated(timing);
    counter->setCounterCurrent(current);
    return counter;
}

// The data log switched on, without time stamps and with ";" before each
// field, with `folder` standing for the program folder until the end of
// the scope.
struct DataLogOn
{
    QString programDir = AppSettings::instance()->appDirPath;
    explicit DataLogOn(const QString &folder)
    {
        AppSettings::instance()->appDirPath = folder;
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("WriteLog"), true);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("WriteLogTimeStamp"), false);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("LogDelimiter"), 1);
    }
    ~DataLogOn() { AppSettings::instance()->appDirPath = programDir; }
};

// The one data log file in a folder, empty when there is none.
QString dataLogIn(const QString &folder)
{
    const QStringList logs = QDir(folder).entryList({QStringLiteral("Data_*.log")}, QDir::Files);
    return logs.size() == 1 ? folder + QLatin1Char('/') + logs[0] : QString();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<UiPrompt::Request> saveFileWarnings()
{
    QList<UiPrompt::Request> found;
    for (const UiPrompt::Request &r : UiPrompt::history()) {
        if (r.title == QLatin1String("Save File"))
            found << r;
    }
    return found;
}

GraphicsSimpleTextItem *addLoggedText(PrintDocument &doc, DrawScene *side, const QString &text)
{
    auto *item = doc.add(side, new GraphicsSimpleTextItem(QRect(40, 40, 700, 120), text, false));
    item->setOutput2Log(true);
    return item;
}

GraphicsMagTrackItem *track(DrawScene *side, const QString &name)
{
    for (QGraphicsItem *item : side->items()) {
        auto *t = dynamic_cast<GraphicsMagTrackItem *>(item);
        if (t && t->objectName() == name)
            return t;
    }
    return nullptr;
}

} // namespace

class TestPrintRun : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        startAfresh();
        PrintChip::setUidReader({});
    }

    void oneCardPerRecordAndCopy()
    {
        PrintDocument doc;
        FakeRecords records({"name", "code"}, {{"A", "REC-001"}, {"AAAA", "REC-002"}, {"AAAAAAA", "REC-003"}});
        doc.printer->setRecordSource(&records);
        // The text prints in colour, the barcode's bars in black resin.
        GraphicsSimpleTextItem *name = doc.addColumnText(doc.front, QRect(40, 40, 700, 120), QStringLiteral("name"));
        name->setBlackType(GraphicsItem::YMC);
        auto *barcode = doc.add(doc.front, new GraphicsBarCodeItem(QRect(40, 250, 700, 260), false, QStringLiteral("x")));
        barcode->setTextSource(GraphicsItem::Database);
        barcode->setDbColumn(QStringLiteral("code"));
        doc.printer->m_printJob.DbPrintMode = 1;
        doc.printer->m_printJob.Copies = 2;

        doc.print();
        QVERIFY(doc.view->m_bPrinting);
        QCOMPARE(doc.printer->progressDialog()->totalCount(), 6);
        QVERIFY(doc.finish());
        QCOMPARE(doc.printer->progressDialog()->completeCount(), 6);
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 6);
        QCOMPARE(records.rowsSet, (QList<int>{0, 1, 2}));

        QVector<int> ends;
        for (int card = 1; card <= 6; ++card) {
            const QImage color(cardFile(duplex(), card, QStringLiteral("front-color.png")));
            QCOMPARE(color.size(), QSize(1012, 648));
            const auto symbols =
                Decoders::zbar(QImage(cardFile(duplex(), card, QStringLiteral("front-black.png"))));
            QCOMPARE(symbols.size(), 1);
            QCOMPARE(symbols[0].second, QStringLiteral("REC-00%1").arg((card + 1) / 2));
            ends << textEnd(color, 40, 160);
            QCOMPARE(cardJson(duplex(), card).value(QStringLiteral("destination")).toString(),
                     QStringLiteral("preset output"));
        }
        // Both copies of a record show its text; each record's is longer.
        QCOMPARE(ends[0], ends[1]);
        QCOMPARE(ends[2], ends[3]);
        QCOMPARE(ends[4], ends[5]);
        QVERIFY(ends[0] > 40 && ends[0] < ends[2] && ends[2] < ends[4]);

        // The items paint their own colours again, and one rendering served
        // both copies of a card.
        QCOMPARE(name->m_renderRibbon, GraphicsItem::RbYMC);
        QCOMPARE(barcode->m_renderRibbon, GraphicsItem::RbYMC);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(doc.printer->progressDialog()->isHidden());
    }

    // An empty table has no card to print in any mode, not even a current
    // record.
    void noCardNoJob_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("current record") << 0;
        QTest::newRow("all records") << 1;
        QTest::newRow("ticked records") << 2;
        QTest::newRow("range") << 3;
    }
    void noCardNoJob()
    {
        QFETCH(int, mode);
        PrintDocument doc;
        FakeRecords empty({"name"}, {});
        doc.printer->setRecordSource(&empty);
        doc.printer->m_printJob.DbPrintMode = mode;
        doc.print();
        QVERIFY(!doc.view->m_bPrinting);
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("There is no card to print."));
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 0);
    }

    void tickedRowsAreTakenWhenTheJobStarts()
    {
        PrintDocument doc;
        FakeRecords records({"name"}, {{"Ann"}, {"Bob"}, {"Cy"}});
        records.m_checked = {0, 2};
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 2;
        hvxprinter::gate("HVX_PR_PrintOneCard2W");
        doc.print();
        QVERIFY(hvxprinter::waitUntilHeld(10000));
        // Ticks changed while the job runs do not move its cards.
        records.m_checked = {1};
        hvxprinter::release();
        QVERIFY(doc.finish());
        QCOMPARE(records.rowsSet, (QList<int>{0, 2}));
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 2);
    }

    // A job prints the records as they stood when it began. The table
    // sorted and reloaded (a record gone, one changed) and the items given
    // another record, while a card prints, while a failed card's box is up
    // (Retry takes it again), or between the copies of a card that reads
    // its chip's UID, move no card; the summary names the records by their
    // rows then, and the current record at the end is the last record
    // printed, where the table shows it now.
    void recordsAsTheJobBegan_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("while a card prints") << "printing";
        QTest::newRow("in the box of a failed card") << "retry";
        QTest::newRow("between the copies of a card with its UID") << "uid";
    }
    void recordsAsTheJobBegan()
    {
        QFETCH(QString, when);
        const QList<QStringList> rows{{"R1", "1111"}, {"R2", "2222"}, {"R3", "3333"},
                                      {"R4", "4444"}, {"R5", "5555"}, {"R6", "6666"}};
        FakeRecords records({"code", "track"}, rows);
        PrintDocument doc;
        doc.printer->setRecordSource(&records);
        auto *code = doc.add(doc.front, new GraphicsBarCodeItem(QRect(40, 250, 700, 260), false, QStringLiteral("x")));
        code->setTextSource(GraphicsItem::Database);
        code->setDbColumn(QStringLiteral("code"));
        doc.back->setMagCardType(DrawScene::LOCO);
        track(doc.back, QStringLiteral("Track 2"))->setTextSource(GraphicsItem::Database);
        track(doc.back, QStringLiteral("Track 2"))->setDbColumn(QStringLiteral("track"));
        doc.printer->m_printJob.DbPrintMode = 1;
        // What a sort and a reload make of the table meanwhile, and the
        // record the table then makes current.
        const auto changeTable = [&] {
            records.setRows({{"R6", "9999"}, {"R5", "5555"}, {"R4", "4444"}, {"R3", "3333"}, {"R2", "2222"}});
            emit doc.view->databaseSelectionChanged(records.record(0));
        };
        int changeAt = 3; // the print calls held: the table changes, then the job is stopped
        int stopAt = 5;
        QString told = QStringLiteral("Records printed: 1-5\nRecords not printed: 6");
        if (when == QLatin1String("retry")) {
            hvxprinter::failNext("HVX_PR_PrintOneCard2W", 0x10041, 3);
            UiPrompt::setHandler([&](const UiPrompt::Request &request) {
                if (request.text.startsWith(QLatin1String("Ribbon out")))
                    changeTable();
                return UiPrompt::Reply::button_(request.text.startsWith(QLatin1String("Ribbon out"))
                                                     ? QMessageBox::Retry
                                                     : QMessageBox::Ok);
            });
            changeAt = 0;
            stopAt = 6;
        } else if (when == QLatin1String("uid")) {
            int reads = 0;
            PrintChip::setUidReader([reads](const ChipSettings &, QString *uid) mutable {
                *uid = QStringLiteral("04A1B2C%1").arg(++reads);
                return 0;
            });
            doc.front->setContactlessCardType(DrawScene::M1);
            doc.add(doc.front, new GraphicsSimpleTextItem(QRect(40, 40, 700, 120), QString(), false))
                ->setTextSource(GraphicsItem::SmartCardUID);
            doc.printer->m_printJob.Copies = 2;
            changeAt = 1;
            stopAt = 9;
            told = QStringLiteral("Records printed: 1-4\nRecords printed in part: 5 (1 of 2 copies)\n"
                                  "Records not printed: 6");
        }
        const auto restore = qScopeGuard([] { UiPrompt::setHandler(nullptr); });
        hvxprinter::gate("HVX_PR_PrintOneCard2W", changeAt > 0 ? changeAt : stopAt);
        doc.print();
        if (changeAt > 0) {
            QVERIFY(heldWhilePreparing());
            changeTable();
            hvxprinter::gate("HVX_PR_PrintOneCard2W", stopAt - changeAt);
            hvxprinter::release();
        }
        QTRY_VERIFY(calls("HVX_PR_PrintOneCard2W") >= stopAt - 1);
        QVERIFY(heldWhilePreparing());
        QMetaObject::invokeMethod(doc.printer->progressDialog()->findChild<QPushButton *>(QStringLiteral("BtnCancelJob")),
                                  "pressed");
        hvxprinter::release();
        QVERIFY(doc.finish());

        QStringList codes;
        QStringList tracks;
        for (int card = 1; card <= hvxprinter::lastCardNumber(duplex()); ++card) {
            if (cardJson(duplex(), card).value(QStringLiteral("destination")).toString() == QLatin1String("reject tray"))
                continue;
            const auto symbols = Decoders::zbar(QImage(cardFile(duplex(), card, QStringLiteral("front-black.png"))));
            codes << (symbols.size() == 1 ? symbols[0].second : QStringLiteral("?"));
            QFile file(cardFile(duplex(), card, QStringLiteral("tracks.txt")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            tracks << QString::fromUtf8(file.readAll()).section(QStringLiteral("track2: "), 1).section(QLatin1Char('\n'), 0, 0);
        }
        const QStringList planned = when == QLatin1String("uid")
                                        ? QStringList{"R1", "R1", "R2", "R2", "R3", "R3", "R4", "R4", "R5"}
                                        : QStringList{"R1", "R2", "R3", "R4", "R5"};
        QCOMPARE(codes, planned);
        QStringList plannedTracks;
        for (const QString &id : planned)
            plannedTracks << QString(4, id.at(1));
        QCOMPARE(tracks, plannedTracks);
        QCOMPARE(UiPrompt::lastRequest().text, "Printing ended before every card was printed.\n" + told);
        // R5 is row 1 now.
        QCOMPARE(records.currentRow(), 1);
        QCOMPARE(doc.front->m_dbDataMap.value(QStringLiteral("code")).toString(), QStringLiteral("R5"));
    }

    void stopDuringAHeldCall()
    {
        PrintDocument doc;
        doc.printer->m_printJob.CounterMode = 1;
        doc.printer->m_printJob.CounterCounts = 2;
        doc.printer->m_printJob.Copies = 2;
        hvxprinter::gate("HVX_PR_PrintOneCard2W");
        doc.print();
        QVERIFY(hvxprinter::waitUntilHeld(10000));
        doc.printer->stopPrinting();
        // The job stays active while its worker is in the printer.
        QVERIFY(doc.view->m_bPrinting);
        QVERIFY(doc.printer->progressDialog()->isHidden());
        // Print is refused meanwhile: no options dialog opens.
        UiPrompt::clearHistory();
        doc.printer->on_print();
        QVERIFY(UiPrompt::history().isEmpty());
        hvxprinter::release();
        QVERIFY(doc.finish());
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 1);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void pauseHoldsBeforeTheNextCopy()
    {
        PrintDocument doc;
        doc.printer->m_printJob.Copies = 2;
        hvxprinter::gate("HVX_PR_PrintOneCard2W");
        doc.print();
        QVERIFY(hvxprinter::waitUntilHeld(10000));
        doc.printer->progressDialog()->findChild<QPushButton *>(QStringLiteral("BtnPauseJob"))->click();
        QVERIFY(doc.printer->isPaused());
        hvxprinter::gate("HVX_PR_PrintOneCard2W");
        hvxprinter::release();
        QTRY_COMPARE(doc.printer->progressDialog()->completeCount(), 1);
        // Paused: the second copy does not reach the printer.
        QVERIFY(!hvxprinter::waitUntilHeld(200));
        doc.printer->pausePrinting(false);
        QVERIFY(hvxprinter::waitUntilHeld(10000));
        hvxprinter::release();
        QVERIFY(doc.finish());
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 2);
    }

    // A print job that advances a counter ends while the document is being
    // saved: the file holds the document as the save began, and the
    // counter's advance stays a change of the document, so that closing
    // asks and the next save keeps it.
    void counterAdvanceDuringASaveStaysAChange()
    {
        struct EndingTheJob : CountingProgress
        {
            PrintDocument *doc = nullptr;
            bool ended = false;
            bool step(qint64 done, qint64 total) override
            {
                if (done == 2 && !ended) {
                    hvxprinter::release();
                    ended = doc->finish();
                }
                return CountingProgress::step(done, total);
            }
        };
        const auto textOf = [](const QString &path) {
            QByteArray data;
            return DocumentFile::read(path, &data) ? DocumentFile::decipher(path, data) : QByteArray();
        };
        PrintDocument doc;
        auto *counter = addCounter(doc, QRect(40, 40, 400, 80), GraphicsItem::afterPrint, 1);
        const QString path = TestHarness::makeFolder(QStringLiteral("savewhileprinting")) + "/card.tmb";
        QVERIFY(doc.view->saveFile(path));
        QVERIFY(!doc.view->isModified());

        hvxprinter::gate("HVX_PR_PrintOneCard2W");
        doc.print();
        const auto released = qScopeGuard([&doc] {
            hvxprinter::release();
            doc.finish();
        });
        QVERIFY(hvxprinter::waitUntilHeld(10000));
        const int counted = counterOf(counter);
        const QByteArray begun = doc.view->documentXml();
        EndingTheJob progress;
        progress.doc = &doc;
        QVERIFY(doc.view->saveFile(path, &progress));
        QVERIFY(progress.ended);
        QVERIFY(counterOf(counter) != counted);

        QCOMPARE(textOf(path), begun);
        QVERIFY(doc.view->documentXml() != begun);
        QVERIFY(doc.view->isModified());
        QVERIFY(doc.view->isWindowModified());
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Cancel));
        QVERIFY(!doc.view->maybeSave());
        QVERIFY(UiPrompt::lastRequest().text.contains(QStringLiteral("has been modified")));

        QVERIFY(doc.view->saveFile(path));
        QCOMPARE(textOf(path), doc.view->documentXml());
        QVERIFY(!doc.view->isModified());
    }

    void retryResumesAtTheFailedCopy()
    {
        PrintDocument doc;
        auto *counter = addCounter(doc, QRect(40, 40, 400, 80), GraphicsItem::beforePrint, 1);
        QSignalSpy sourceText(doc.view.data(), &DrawView::updateSourceText);
        doc.printer->m_printJob.Copies = 3;
        hvxprinter::failNext("HVX_PR_PrintOneCard2W", 0x10041, 2);
        doc.print();
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Retry));
        QVERIFY(doc.finish());

        const UiPrompt::Request box = UiPrompt::lastRequest();
        QCOMPARE(box.text, QStringLiteral("Ribbon out (41) \n(65601)"));
        QCOMPARE(box.buttons, QMessageBox::Retry | QMessageBox::Cancel);
        QStringList after = callTexts();
        after = after.mid(after.indexOf(QStringLiteral("PrintOneCard2W")) + 1);
        // The second copy failed; it is printed again, then the third.
        QCOMPARE(after, (QStringList{"PrintOneCard2W", "GetPrinterInfoW 4", "ExecCommandW 1902", "ExecCommandW 50",
                                     "ExecCommandW 22", "PrintOneCard2W", "PrintOneCard2W"}));
        // Three cards came out, and the counter moved on once.
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 3);
        QCOMPARE(counterOf(counter), 2);
        QCOMPARE(sourceText.size(), 2);
        QCOMPARE(sourceText[0][0].toInt(), 2);
        QCOMPARE(sourceText[1][0].toInt(), 3);
        QVERIFY(doc.view->isModified());
    }

    void errorAnswers_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("prints");
        QTest::newRow("magnetic error, cancelled") << 0x11005u << int(QMessageBox::Cancel)
                                                   << QStringList{"1902"} << 1;
        QTest::newRow("ribbon out, cancelled") << 0x10041u << int(QMessageBox::Cancel)
                                               << QStringList{"1902", "21"} << 1;
        QTest::newRow("reader error, cancelled") << 0x31004u << int(QMessageBox::Cancel)
                                                 << QStringList{"1902"} << 1;
        QTest::newRow("no card, retried") << 0x11014u << int(QMessageBox::Retry)
                                          << QStringList{"1902", "50", "22"} << 2;
    }
    void errorAnswers()
    {
        QFETCH(uint, code);
        QFETCH(int, answer);
        QFETCH(QStringList, commands);
        QFETCH(int, prints);
        PrintDocument doc;
        hvxprinter::failNext("HVX_PR_PrintOneCard2W", code);
        doc.print();
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::StandardButton(answer)));
        QVERIFY(doc.finish());
        QStringList sent;
        for (const auto &e : hvxprinter::journal()) {
            if (e.call == "HVX_PR_ExecCommandW")
                sent << QString::number(e.arg);
        }
        QCOMPARE(sent, commands);
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), prints);
    }

    // A card that cannot be made of its record is not printed: the error
    // box names the record and why, the run goes no further on Cancel, and
    // nothing of it reaches the printer. The designer keeps showing the
    // error text on screen.
    void recordErrors_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("failing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Code 128 of an empty value") << "code128" << "" << 2 << "Error 778: No input data";
        QTest::newRow("QR Code of an empty value") << "qr" << "" << 2 << "No input data";
        QTest::newRow("Code 128 of other digits") << "code128" << QStringLiteral("١٢٣") << 2 << "Invalid character";
        QTest::newRow("QR Code of a value that begins with U+FEFF") << "qr" << QStringLiteral("\uFEFFBOM first") << 2
                                                                  << "The data begins with U+FEFF";
        QTest::newRow("a column the records lack") << "missing column" << "x" << 1
                                                   << "The record has no column \"nothing\".";
        QTest::newRow("a picture that cannot be read") << "picture" << "no-such-photo.png" << 2
                                                       << "The picture \"no-such-photo.png\" cannot be read.";
        // The File Folder holds the names of the records' pictures: a full
        // path or a name that leads out of it is refused for that reason,
        // though the file is there.
        const QString outside = QStringLiteral("The picture \"%1\" is not the name of a file inside the File Folder "
                                               "\"%FOLDER%\": with a File Folder, the column holds the name of a file "
                                               "in that folder, never a full path or a name that leads out of the "
                                               "folder.");
        QTest::newRow("a picture's full path") << "picture" << "%FOLDER%/1001.png" << 2
                                               << outside.arg(QStringLiteral("%FOLDER%/1001.png"));
        QTest::newRow("a picture's name that leads out of the folder")
            << "picture" << "../elsewhere/1001.png" << 2 << outside.arg(QStringLiteral("../elsewhere/1001.png"));
        QTest::newRow("a picture's link that leads out of the folder")
            << "picture" << "link.png" << 2 << outside.arg(QStringLiteral("link.png"));
        QTest::newRow("a track character") << "track" << "12a4" << 2 << "Track 2 cannot hold the character \"a\".";
        // The column's name is no value of the track: the one reason.
        QTest::newRow("a track's column the records lack") << "track of a missing column" << "12" << 1
                                                           << "The record has no column \"T2\".";
        QTest::newRow("a track too long") << "track" << QString(41, QLatin1Char('7')) << 2
                                          << "Track 2 holds at most 40 characters; the text has 41.";
    }
    void recordErrors()
    {
        QFETCH(QString, item);
        QFETCH(QString, value);
        QFETCH(int, failing);
        QFETCH(QString, reason);
        FakeRecords records({"name", "value"}, {});
        PrintDocument doc;
        QList<QStringList> rows{{"Ann", "1001"}, {"Bob", value}, {"Cy", "1003"}};
        GraphicsItem *bound = nullptr;
        if (item == QLatin1String("code128") || item == QLatin1String("qr")) {
            bound = doc.add(doc.front, new GraphicsBarCodeItem(QRect(40, 250, 600, 300), item == "qr", "x"));
        } else if (item == QLatin1String("missing column")) {
            bound = doc.addColumnText(doc.front, QRect(40, 40, 700, 120), QStringLiteral("nothing"));
        } else if (item == QLatin1String("picture")) {
            const QString folder = TestHarness::makeFolder(QStringLiteral("photos"));
            QImage photo(40, 40, QImage::Format_RGB32);
            photo.fill(Qt::darkBlue);
            for (const QString &name : {QStringLiteral("1001.png"), QStringLiteral("1003.png")})
                QVERIFY(photo.save(folder + QLatin1Char('/') + name));
            const QString elsewhere = TestHarness::makeFolder(QStringLiteral("elsewhere")) + QStringLiteral("/1001.png");
            QVERIFY(photo.save(elsewhere));
            QVERIFY(QFile::link(elsewhere, folder + QStringLiteral("/link.png")));
            value.replace(QStringLiteral("%FOLDER%"), folder);
            reason.replace(QStringLiteral("%FOLDER%"), folder);
            rows = {{"Ann", "1001.png"}, {"Bob", value}, {"Cy", "1003.png"}};
            auto *picture = doc.add(doc.front, new GraphicsPixmapItem(QRect(700, 40, 200, 200)));
            picture->setImageSource(GraphicsItem::FromDatabase);
            picture->setfileFolder(folder);
            bound = picture;
        } else {
            doc.back->setMagCardType(DrawScene::LOCO);
            bound = track(doc.back, QStringLiteral("Track 2"));
        }
        const bool isTrack = item.startsWith(QLatin1String("track"));
        if (item != QLatin1String("missing column")) {
            bound->setTextSource(GraphicsItem::Database);
            bound->setDbColumn(item == QLatin1String("track of a missing column") ? QStringLiteral("T2")
                                                                                 : QStringLiteral("value"));
        }
        // Tracks are known by their names.
        if (!isTrack)
            bound->setObjectName(QStringLiteral("Bound"));
        records = FakeRecords({"name", "value"}, rows);
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        auto *counter = addCounter(doc, QRect(40, 560, 300, 60), GraphicsItem::beforePrint, 7);

        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        // Cancel ends the run, which then names what it printed and what it
        // left.
        const QList<UiPrompt::Request> told = UiPrompt::history();
        QVERIFY(told.size() >= 2);
        QCOMPARE(told.last().text, QStringLiteral("Printing ended before every card was printed.\n"
                                                  "Records printed: %1\nRecords not printed: %2-3")
                                       .arg(failing == 1 ? QStringLiteral("none") : QStringLiteral("1"))
                                       .arg(failing));
        const UiPrompt::Request box = told.at(told.size() - 2);
        QVERIFY2(box.text.startsWith(QStringLiteral("Record %1 cannot be printed:\n").arg(failing)),
                 qPrintable(box.text));
        QVERIFY2(box.text.contains(reason), qPrintable(box.text));
        // The one reason, and no other.
        if (isTrack || item == QLatin1String("picture")) {
            const QString line = box.text.section(QLatin1Char('\n'), 1, 1);
            QVERIFY2(line == reason || line.endsWith(QStringLiteral(": ") + reason), qPrintable(box.text));
            QCOMPARE(box.text.section(QLatin1Char('\n'), 2, 2), QString());
        }
        if (!isTrack)
            QVERIFY2(box.text.contains(QStringLiteral("Bound: ")), qPrintable(box.text));
        // A card follows: it may be left out.
        QCOMPARE(box.buttons, QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Cancel);
        QCOMPARE(box.icon, QMessageBox::Critical);
        // The records before it are printed; it is not fed, nor what follows.
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), failing - 1);
        QCOMPARE(doc.printer->progressDialog()->completeCount(), failing - 1);
        QVERIFY(!hvxprinter::card(duplex()).inside);
        // It took no number; the current record is the last printed (none
        // printed: the one current before).
        QCOMPARE(counterOf(counter), 7 + failing - 1);
        QCOMPARE(records.currentRow(), 0);

        // Retry draws the record again, which fails again.
        UiPrompt::clearHistory();
        doc.print({QMessageBox::Retry, QMessageBox::Cancel});
        QVERIFY(doc.finish());
        QCOMPARE(UiPrompt::history().size(), 4);
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 2 * (failing - 1));
        QCOMPARE(counterOf(counter), 7 + 2 * (failing - 1));

        // Ignore leaves the record out alone: every other record that can
        // be made prints, with the counter numbers of the cards printed.
        const int before = hvxprinter::lastCardNumber(duplex());
        const int counterBefore = counterOf(counter);
        const int printable = failing == 2 ? 2 : 0;
        UiPrompt::clearHistory();
        doc.print({QMessageBox::Ignore, QMessageBox::Ignore, QMessageBox::Ignore});
        QVERIFY(doc.finish());
        QStringList named;
        for (const UiPrompt::Request &request : UiPrompt::history()) {
            if (request.kind == UiPrompt::Message && request.icon == QMessageBox::Critical)
                named << request.text.section(QLatin1Char('\n'), 0, 0);
        }
        // Every record refused: the last one's Cancel ends the run before it.
        if (failing == 1)
            QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Printing ended before every card was printed.\n"
                                                                  "Records printed: none\nRecords not printed: 1-3"));
        const QStringList refused = failing == 2 ? QStringList{"Record 2 cannot be printed:"}
                                                 : QStringList{"Record 1 cannot be printed:",
                                                               "Record 2 cannot be printed:",
                                                               "Record 3 cannot be printed:"};
        QCOMPARE(named, refused);
        // The last record has no card after it to go on with.
        if (failing == 1) {
            const QList<UiPrompt::Request> told = UiPrompt::history();
            QCOMPARE(told.at(told.size() - 2).buttons, QMessageBox::Retry | QMessageBox::Cancel);
        }
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), before + printable);
        QCOMPARE(doc.printer->progressDialog()->completeCount(), printable);
        QCOMPARE(counterOf(counter), counterBefore + printable);
        QCOMPARE(records.currentRow(), failing == 2 ? 2 : 0);
        QVERIFY(!hvxprinter::card(duplex()).inside);
    }

    // Pause after a card, then Cancel printing: the next card, already
    // prepared, is not printed, takes no counter number, and the current
    // record is the card printed last, as after a plain stop.
    void pauseThenCancelPrintsNoFurtherCard_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("pause, then cancel") << true;
        QTest::newRow("stop") << false;
    }
    void pauseThenCancelPrintsNoFurtherCard()
    {
        QFETCH(bool, paused);
        FakeRecords records({"name"}, {{"Ann"}, {"Bob"}, {"Cy"}, {"Dee"}});
        PrintDocument doc;
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 3;
        auto *counter = addCounter(doc, QRect(40, 40, 400, 80), GraphicsItem::beforePrint, 1678);
        auto *after = addCounter(doc, QRect(40, 140, 400, 80), GraphicsItem::afterPrint, 50);
        hvxprinter::gate("HVX_PR_PrintOneCard2W", 2);
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
            dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonDbPrintRange"))->setChecked(true);
            dialog->findChild<QSpinBox *>(QStringLiteral("spinBoxDbRangeMin"))->setValue(1);
            dialog->findChild<QSpinBox *>(QStringLiteral("spinBoxDbRangeMax"))->setValue(4);
            dialog->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
        }));
        doc.printer->on_print();
        QVERIFY(heldWhilePreparing());
        PrintingProgressDlg *progress = doc.printer->progressDialog();
        if (paused) {
            progress->findChild<QPushButton *>(QStringLiteral("BtnPauseJob"))->click();
            hvxprinter::release();
            // Card 2 is out; card 3 is prepared and waits for the pause.
            QTRY_COMPARE(records.rowsSet, (QList<int>{0, 1, 2}));
            QCOMPARE(progress->completeCount(), 2);
            QCOMPARE(counterOf(counter), 1681);
            QMetaObject::invokeMethod(progress->findChild<QPushButton *>(QStringLiteral("BtnCancelJob")), "pressed");
        } else {
            QMetaObject::invokeMethod(progress->findChild<QPushButton *>(QStringLiteral("BtnCancelJob")), "pressed");
            hvxprinter::release();
        }
        QVERIFY(doc.finish());
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 2);
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 2);
        // The records of the range still to print are named.
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Printing ended before every card was printed.\n"
                                                              "Records printed: 1-2\nRecords not printed: 3-4"));
        QCOMPARE(counterOf(counter), 1680);
        QCOMPARE(counterOf(after), 52);
        QCOMPARE(records.currentRow(), 1);
        QVERIFY(doc.view->isModified());
    }

    // Stopped while a copy of two is on its way: the summary names a record
    // that got one of its copies as printed in part, not among those
    // printed, and one that got both as printed.
    void recordPrintedInPartIsNamed_data()
    {
        QTest::addColumn<int>("heldCall");
        QTest::addColumn<QString>("told");
        QTest::newRow("first copy of record 3") << 5
                                                << "Records printed: 1-2\nRecords printed in part: 3 (1 of 2 copies)\n"
                                                   "Records not printed: 4-5";
        QTest::newRow("second copy of record 3") << 6 << "Records printed: 1-3\nRecords not printed: 4-5";
        QTest::newRow("first copy of record 1") << 1
                                                << "Records printed: none\nRecords printed in part: 1 (1 of 2 copies)\n"
                                                   "Records not printed: 2-5";
    }
    void recordPrintedInPartIsNamed()
    {
        QFETCH(int, heldCall);
        QFETCH(QString, told);
        FakeRecords records({"name"}, {{"Ann"}, {"Bob"}, {"Cy"}, {"Dee"}, {"Eve"}});
        PrintDocument doc;
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        doc.printer->m_printJob.Copies = 2;
        addCounter(doc, QRect(40, 40, 400, 80), GraphicsItem::beforePrint, 1);
        hvxprinter::gate("HVX_PR_PrintOneCard2W", heldCall);
        doc.print();
        QVERIFY(heldWhilePreparing());
        QMetaObject::invokeMethod(doc.printer->progressDialog()->findChild<QPushButton *>(QStringLiteral("BtnCancelJob")),
                                  "pressed");
        hvxprinter::release();
        QVERIFY(doc.finish());
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), heldCall);
        QCOMPARE(UiPrompt::lastRequest().text, "Printing ended before every card was printed.\n" + told);
    }

    // A card cancelled after a printer error is not counted either; a card
    // of which a copy came out is.
    void cancelledCardTakesNoNumber_data()
    {
        QTest::addColumn<int>("failingCall");
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("current");
        QTest::newRow("first copy of the second card") << 3 << 2 << 0;
        QTest::newRow("second copy of the second card") << 4 << 3 << 1;
    }
    void cancelledCardTakesNoNumber()
    {
        QFETCH(int, failingCall);
        QFETCH(int, counter);
        QFETCH(int, current);
        FakeRecords records({"name"}, {{"Ann"}, {"Bob"}, {"Cy"}});
        PrintDocument doc;
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        doc.printer->m_printJob.Copies = 2;
        auto *item = addCounter(doc, QRect(40, 40, 400, 80), GraphicsItem::beforePrint, 1);
        hvxprinter::failNext("HVX_PR_PrintOneCard2W", 0x10041, failingCall);
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        QCOMPARE(counterOf(item), counter);
        QCOMPARE(records.currentRow(), current);
    }

    // A stripe the printer cannot encode spoils the card that the chip steps
    // fed: it goes to the reject tray, and the next job starts on a new card.
    void failedStripeRejectsTheCard_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("printer without reader or encoder") << false << QStringList{"3", "2", "22", "22"};
        QTest::newRow("printer with both") << true << QStringList{"3", "2", "1902", "1902"};
    }
    void failedStripeRejectsTheCard()
    {
        QFETCH(bool, reader);
        QFETCH(QStringList, commands);
        PrintChip::setWorkBuilder([](DrawScene *, const ChipSettings &) {
            ChipWork work;
            work.contactless = [] { return 0; };
            return work;
        });
        PrintDocument doc;
        doc.printer->m_printJob.setPrinterName(QString::fromStdU16String(reader ? duplex() : simplex()));
        doc.back->setMagCardType(DrawScene::HICO);
        track(doc.back, QStringLiteral("Track 2"))->setTrackText(QStringLiteral("12345"));
        if (reader)
            hvxprinter::failNext("HVX_PR_EncodeTrackW", 0x11006);
        doc.print({QMessageBox::Cancel});
        const bool finished = doc.finish();
        PrintChip::setWorkBuilder({});
        QVERIFY(finished);
        QVERIFY2(UiPrompt::lastRequest().text.endsWith(
                     QStringLiteral("(%1)").arg(reader ? 0x11006 : 0x11005)),
                 qPrintable(UiPrompt::lastRequest().text));
        QStringList sent;
        for (const auto &e : hvxprinter::journal()) {
            if (e.call == "HVX_PR_ExecCommandW")
                sent << QString::number(e.arg);
        }
        QCOMPARE(sent, commands);
        const std::u16string &printer = reader ? duplex() : simplex();
        QVERIFY(!hvxprinter::card(printer).inside);
        QCOMPARE(cardJson(printer, 1).value(QStringLiteral("finished")).toBool(), true);
        QCOMPARE(cardJson(printer, 1).value(QStringLiteral("destination")).toString(), QStringLiteral("reject tray"));
    }

    // A command that should take the spoiled card out fails: cancelling
    // takes it to the reject tray; when that fails too, the operator is told
    // to take it out.
    void cardTheRecoveryCannotTakeOut_data()
    {
        QTest::addColumn<bool>("sticky");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("destination");
        QTest::newRow("the release fails") << false << QStringList{"3", "1902", "21"} << "reject tray";
        QTest::newRow("the cancel fails too") << true << QStringList{"3", "1902", "21"} << QString();
    }
    void cardTheRecoveryCannotTakeOut()
    {
        QFETCH(bool, sticky);
        QFETCH(QStringList, commands);
        QFETCH(QString, destination);
        PrintChip::setWorkBuilder([](DrawScene *, const ChipSettings &) {
            ChipWork work;
            work.contactless = [] { return -1; };
            return work;
        });
        PrintDocument doc;
        hvxprinter::failNext("HVX_PR_ExecCommandW", 0x10041, 2, sticky);
        doc.print({QMessageBox::Cancel});
        const bool finished = doc.finish();
        PrintChip::setWorkBuilder({});
        QVERIFY(finished);
        QStringList sent;
        for (const auto &e : hvxprinter::journal()) {
            if (e.call == "HVX_PR_ExecCommandW")
                sent << QString::number(e.arg);
        }
        QCOMPARE(sent, commands);
        QCOMPARE(cardJson(duplex(), 1).value(QStringLiteral("destination")).toString(), destination);
        QCOMPARE(hvxprinter::card(duplex()).inside, destination.isEmpty());
        const bool told = UiPrompt::lastRequest().text.startsWith(
            QStringLiteral("A card that was not printed could not be taken out of the printer"));
        QCOMPARE(told, destination.isEmpty());
    }

    void onePrinterOneJob()
    {
        PrintDocument first;
        PrintDocument second;
        hvxprinter::gate("HVX_PR_PrintOneCard2W");
        first.print();
        QVERIFY(hvxprinter::waitUntilHeld(10000));
        second.print();
        QVERIFY(!second.view->m_bPrinting);
        QCOMPARE(UiPrompt::lastRequest().text,
                 QStringLiteral("The printer Desk Duplex is printing another document."));
        hvxprinter::release();
        QVERIFY(first.finish());
        // Free again once the first job ended.
        second.print();
        QVERIFY(second.finish());
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 2);
    }

    void closingWhilePausedStopsTheJob()
    {
        PrintDocument doc;
        doc.printer->m_printJob.Copies = 2;
        hvxprinter::gate("HVX_PR_PrintOneCard2W");
        doc.print();
        QVERIFY(hvxprinter::waitUntilHeld(10000));
        doc.printer->pausePrinting(true);
        hvxprinter::release();
        QTRY_COMPARE(doc.printer->progressDialog()->completeCount(), 1);

        // No: the document stays open and printing.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        QVERIFY(!doc.view->close());
        QVERIFY(doc.view->m_bPrinting);
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        QVERIFY(doc.view->close());
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Printing is in progress. Do you want to cancel printing?"));
        QVERIFY(!doc.view->m_bPrinting);
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 1);
    }

    void everyCopyReadsItsOwnUid()
    {
        int reads = 0;
        PrintChip::setUidReader([&reads](const ChipSettings &, QString *uid) {
            *uid = QStringLiteral("04A1B2C%1").arg(++reads);
            return 0;
        });
        PrintDocument doc;
        doc.front->setContactlessCardType(DrawScene::M1);
        auto *uid = doc.add(doc.front, new GraphicsSimpleTextItem(QRect(40, 40, 700, 120), QString(), false));
        uid->setTextSource(GraphicsItem::SmartCardUID);
        uid->setBlackType(GraphicsItem::YMC);
        doc.printer->m_printJob.Copies = 2;
        doc.print();
        QVERIFY(doc.finish());
        QCOMPARE(reads, 2);
        QCOMPARE(calls("HVX_PR_ExecCommandW", 3), 2);
        const QImage first(cardFile(duplex(), 1, QStringLiteral("front-color.png")));
        const QImage second(cardFile(duplex(), 2, QStringLiteral("front-color.png")));
        QVERIFY(!first.isNull() && first != second);

        // Without a reader the card cannot be made.
        PrintChip::setUidReader({});
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Open port error. \n(200672)"));
    }

    void aCopyLogsIntoTheDayItStarted()
    {
        // Two copies of a card that only logs: the first starts a second
        // before midnight and ends after it, the second starts the next day.
        PrintCard card;
        card.endCopy = 2;
        card.writeLog = true;
        card.logFolder = TestHarness::makeFolder(QStringLiteral("program"));
        PrintRunControl control;
        control.running = true;
        int ticks = 0;
        control.clock = [&ticks] {
            return ticks++ == 0 ? QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59))
                                : QDateTime(QDate(2024, 3, 2), QTime(0, 0, 1));
        };
        QCOMPARE(PrintTask::DoProcessOneCard(card, control), 0u);
        auto read = [&card](const char *day) {
            QFile file(card.logFolder + QStringLiteral("/Data_%1.log").arg(QLatin1String(day)));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QCOMPARE(read("20240301"), QStringLiteral("[23:59:59]\n"));
        QCOMPARE(read("20240302"), QStringLiteral("[00:00:01]\n"));
    }

    void dataLogFallsBackOncePerJob()
    {
        // A program folder that cannot take files.
        const QString blocked = TestHarness::sandbox() + QStringLiteral("/not-a-folder");
        QVERIFY(TestHarness::writeFile(blocked, "x"));
        const QString programDir = AppSettings::instance()->appDirPath;
        AppSettings::instance()->appDirPath = blocked + QStringLiteral("/bin");
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("WriteLog"), true);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("WriteLogTimeStamp"), false);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("LogDelimiter"), 1);

        PrintDocument doc;
        FakeRecords records({"name"}, {{"Ann"}, {"Bob"}});
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        GraphicsSimpleTextItem *name = doc.addColumnText(doc.front, QRect(40, 40, 700, 120), QStringLiteral("name"));
        name->setOutput2Log(true);
        doc.print();
        QVERIFY(doc.finish());
        QCoreApplication::processEvents();
        AppSettings::instance()->appDirPath = programDir;

        int warnings = 0;
        for (const UiPrompt::Request &r : UiPrompt::history())
            warnings += r.title == QLatin1String("Save File");
        QCOMPARE(warnings, 1);
        const QString path =
            AppSettings::value(QStringLiteral("Application"), QStringLiteral("DataLogFileName")).toString();
        QVERIFY2(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)), qPrintable(path));
        QFile log(path);
        QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral("Ann")) && !lines[0].startsWith(QLatin1Char('[')));
        QVERIFY(lines[1].endsWith(QStringLiteral("Bob")));
    }

    // What stands in the place of the day's data log and is not a regular
    // file is not written: the print run does not wait for a reader of a
    // pipe, a link's target stays as it was (the file is opened and checked
    // as one step, never through a link), and the line goes to the fallback
    // folder with a word to the operator.
    void dataLogSpecialTargetIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "FIFO";
        QTest::newRow("link to a file") << "link to a file";
    }
    void dataLogSpecialTargetIsRefused()
    {
        QFETCH(QString, kind);
        PrintCard card;
        card.endCopy = 1;
        card.writeLog = true;
        card.logFolder = TestHarness::makeFolder(kind + QStringLiteral(" log"));
        card.logFallbackFolder = TestHarness::makeFolder(kind + QStringLiteral(" log fallback"));
        const QString path = card.logFolder + QStringLiteral("/Data_20240301.log");
        const QString target = TestHarness::sandbox() + QStringLiteral("/elsewhere.txt");
        if (kind == QLatin1String("FIFO")) {
            QVERIFY(SpecialFiles::makeFifo(path));
        } else {
            QVERIFY(TestHarness::writeFile(target, "kept"));
            QVERIFY(QFile::link(target, path));
        }
        PrintRunControl control;
        control.running = true;
        control.clock = [] { return QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0)); };
        QStringList failed;
        control.logWriteFailed = [&failed](const QString &path, const QString &error, const QString &writtenTo) {
            failed << path << error << writtenTo;
        };
        if (kind == QLatin1String("FIFO")) {
            SpecialFiles::FifoGuard guard(path, TestHarness::EventWaitMs, SpecialFiles::FifoGuard::Writer);
            QCOMPARE(PrintTask::DoProcessOneCard(card, control), 0u);
            guard.dismiss();
            QVERIFY2(!guard.fired(), "the data log waited for a reader of the FIFO");
        } else {
            QCOMPARE(PrintTask::DoProcessOneCard(card, control), 0u);
            QCOMPARE(contents(target), QByteArray("kept"));
        }
        const QString fallback = card.logFallbackFolder + QStringLiteral("/Data_20240301.log");
        QCOMPARE(failed, (QStringList{path, QStringLiteral("Not a regular file"), fallback}));
        QCOMPARE(contents(fallback), QByteArray("[12:00:00]\n"));
    }

    // Neither the program folder nor the fallback folder takes the line: it
    // is lost, and each failing file is told once per job, with no file
    // reported as written.
    void dataLogLineLost()
    {
        const QString blocked = TestHarness::sandbox() + QStringLiteral("/not-a-folder");
        QVERIFY(TestHarness::writeFile(blocked, "x"));
        PrintCard card;
        card.endCopy = 2;
        card.writeLog = true;
        card.logFolder = blocked + QStringLiteral("/bin");
        card.logFallbackFolder = blocked + QStringLiteral("/data");
        PrintRunControl control;
        control.running = true;
        QStringList failed;
        QStringList used;
        control.logWriteFailed = [&failed](const QString &path, const QString &error, const QString &writtenTo) {
            failed << path.section(QLatin1Char('/'), -2, -2) + QLatin1Char(' ') + writtenTo;
            QVERIFY(!error.isEmpty());
        };
        control.logFileUsed = [&used](const QString &path) { used << path; };
        QCOMPARE(PrintTask::DoProcessOneCard(card, control), 0u);
        QCOMPARE(failed, (QStringList{"bin ", "data "}));
        QVERIFY(used.isEmpty());
    }

    // Each copy's line goes whole into the day's file in the program
    // folder, front fields first; the file is remembered.
    void dataLogLinesInTheProgramFolder()
    {
        const QString folder = TestHarness::makeFolder(QStringLiteral("program"));
        DataLogOn on(folder);
        PrintDocument doc;
        doc.printer->m_printJob.PrintBackSide = true;
        addLoggedText(doc, doc.front, QStringLiteral("Front"));
        addLoggedText(doc, doc.back, QStringLiteral("Back"));
        doc.printer->m_printJob.Copies = 2;
        doc.print();
        QVERIFY(doc.finish());
        QCoreApplication::processEvents();

        const QString path = dataLogIn(folder);
        QVERIFY(!path.isEmpty());
        QCOMPARE(contents(path), QByteArray(";Front;Back\n;Front;Back\n"));
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("DataLogFileName")).toString(), path);
        QVERIFY(saveFileWarnings().isEmpty());
    }

    // Side by side: a failing front ends the card with its code and the
    // back is not sent; a failing back leaves the front's fields in the
    // line. Either way the line is ended.
    void sideBySideFailures_data()
    {
        QTest::addColumn<int>("failingCall");
        QTest::addColumn<int>("prints");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("front fails") << 1 << 1 << QByteArray("\n");
        QTest::newRow("back fails") << 2 << 2 << QByteArray(";Front\n");
    }
    void sideBySideFailures()
    {
        QFETCH(int, failingCall);
        QFETCH(int, prints);
        QFETCH(QByteArray, line);
        const QString folder = TestHarness::makeFolder(QStringLiteral("program"));
        DataLogOn on(folder);
        PrintDocument doc;
        PrintOptionData &job = doc.printer->m_printJob;
        job.setPrinterName(QString::fromStdU16String(simplex()));
        job.PrintBackSide = true;
        job.Copies = 2;
        addLoggedText(doc, doc.front, QStringLiteral("Front"));
        addLoggedText(doc, doc.back, QStringLiteral("Back"));
        hvxprinter::failNext("HVX_PR_PrintOneCard2W", 0x10041, failingCall);
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());

        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Ribbon out (41) \n(65601)"));
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), prints);
        // The second copy is not started.
        QCOMPARE(doc.printer->progressDialog()->completeCount(), 0);
        QCOMPARE(contents(dataLogIn(folder)), line);
    }

    // A failing magnetic encoding ends the card with the encoder's code:
    // before the error box the worker releases the card from the encoder
    // when the printer has a reader, else rejects it as a card still inside;
    // nothing is printed.
    void failedMagneticEncoding_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::addColumn<QStringList>("beforeTheBox");
        QTest::newRow("printer with a reader")
            << true << QStringList{"EncodeTrackW", "GetPrinterInfoW 4", "ExecCommandW 1902"};
        QTest::newRow("printer without one")
            << false << QStringList{"EncodeTrackW", "GetPrinterInfoW 4", "ExecCommandW 22"};
    }
    void failedMagneticEncoding()
    {
        QFETCH(bool, reader);
        QFETCH(QStringList, beforeTheBox);
        const QString folder = TestHarness::makeFolder(QStringLiteral("program"));
        DataLogOn on(folder);
        PrintDocument doc;
        if (!reader)
            doc.printer->m_printJob.setPrinterName(QString::fromStdU16String(simplex()));
        doc.back->setMagCardType(DrawScene::LOCO);
        GraphicsMagTrackItem *track2 = track(doc.back, QStringLiteral("Track 2"));
        QVERIFY(track2);
        track2->setTrackText(QStringLiteral("12345"));
        track2->setOutput2Log(true);
        addLoggedText(doc, doc.front, QStringLiteral("Front"));

        QStringList atTheBox;
        UiPrompt::setHandler([&atTheBox](const UiPrompt::Request &) {
            atTheBox = callTexts();
            return UiPrompt::Reply::button_(QMessageBox::Cancel);
        });
        hvxprinter::failNext("HVX_PR_EncodeTrackW", 0x11002);
        doc.print();
        const bool finished = doc.finish();
        UiPrompt::setHandler({});
        QVERIFY(finished);

        QCOMPARE(UiPrompt::history().size(), 2); // the options, the error box
        QVERIFY2(UiPrompt::lastRequest().text.endsWith(QStringLiteral("\n(69634)")),
                 qPrintable(UiPrompt::lastRequest().text));
        atTheBox = atTheBox.mid(atTheBox.indexOf(QStringLiteral("EncodeTrackW")));
        QCOMPARE(atTheBox, beforeTheBox);
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 0);
        // Neither side's fields: the card was not printed.
        QCOMPARE(contents(dataLogIn(folder)), QByteArray("\n"));
    }

    // A full disk under the program folder: a line that does not fit is not
    // left cut in the file; the whole line goes to the fallback file, and so
    // do the job's later lines. The operator is told once per job. The small
    // file system comes from a mount namespace; where none can be made the
    // test is skipped.
    void dataLogOnAFullDisk()
    {
        if (ChildProcess::task() == QLatin1String("full disk")) {
            dataLogOnAFullDiskInChild(qEnvironmentVariable("TOMBRA_FULL_DISK"));
            return;
        }
        const QString disk = TestHarness::makeFolder(QStringLiteral("fulldisk"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_FULL_DISK"), disk);
        QByteArray output;
        const int code = ChildProcess::onSmallDisk(disk, QStringLiteral("16k"), QStringLiteral("dataLogOnAFullDisk"),
                                                   QStringLiteral("full disk"), env, &output);
        if (code == ChildProcess::NoSmallDisk)
            QSKIP("no mount namespace with a small file system here");
        QVERIFY2(code == 0, output.constData());
    }

private:
    void dataLogOnAFullDiskInChild(const QString &disk)
    {
        DataLogOn on(disk);
        const QString fallbackFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));

        // A line longer than the whole disk, twice.
        const QString longText(20000, QLatin1Char('x'));
        {
            PrintDocument doc;
            addLoggedText(doc, doc.front, longText);
            doc.printer->m_printJob.Copies = 2;
            doc.print();
            QVERIFY(doc.finish());
            QCoreApplication::processEvents();
        }
        const QString file = dataLogIn(disk);
        const QString fallback = dataLogIn(fallbackFolder);
        QVERIFY(!file.isEmpty() && !fallback.isEmpty());
        QCOMPARE(QFileInfo(file).size(), 0);
        const QByteArray longLine = ";" + longText.toUtf8() + "\n";
        QCOMPARE(contents(fallback), longLine + longLine);
        QCOMPARE(saveFileWarnings().size(), 1);
        QCOMPARE(saveFileWarnings()[0].text, QStringLiteral("Cannot write file %1:\n%2.\nThe print data log is written to %3")
                                                 .arg(file, noSpace, fallback));
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("DataLogFileName")).toString(),
                 fallback);

        // A disk filled to the last byte: a short line does not fit either;
        // the next job tells it again.
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) > 0) {
        }
        filler.close();
        {
            PrintDocument doc;
            addLoggedText(doc, doc.front, QStringLiteral("Ann"));
            doc.printer->m_printJob.Copies = 1;
            doc.print();
            QVERIFY(doc.finish());
            QCoreApplication::processEvents();
        }
        QCOMPARE(QFileInfo(file).size(), 0);
        QCOMPARE(contents(fallback), longLine + longLine + ";Ann\n");
        QCOMPARE(saveFileWarnings().size(), 2);
        QCOMPARE(saveFileWarnings()[1].text, saveFileWarnings()[0].text);
    }
};

TOMBRA_TEST_MAIN(TestPrintRun)
#include "tst_printrun.moc"
