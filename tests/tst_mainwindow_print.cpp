// The main window's print command: every document can print, and a printing
// document cannot start a second job; a document whose data source cannot be
// read prints no card of a record; and every way a run ends tells which
// records it printed and which not.

#include "support/ChipEntries.h"
#include "support/OdbcFixture.h"
#include "support/SourceToBind.h"
#include "support/TestHarness.h"
#include "support/XlsxWriter.h"

#include "tst_printfixture.h"

#include "app/MainWindow.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>

#include <memory>

using namespace PrintFixture;

namespace {

const char kWaitTitle[] = "Waiting for the database";
const char kCancelPrinting[] = "Printing is in progress. Do you want to cancel printing?";
const char kSummaryStart[] = "Printing ended before every card was printed.";

// The options dialog of a print answered with Print.
UiPrompt::Reply pressPrint()
{
    return UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
    });
}

// The options dialog, asked for now (its dialog alive) or earlier.
bool isOptionsDialog(const UiPrompt::Request &request)
{
    return request.kind == UiPrompt::Dialog && request.title == QLatin1String("Printer Setting");
}

// The summaries the runs showed, in order.
QStringList summariesShown()
{
    QStringList found;
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        if (request.kind == UiPrompt::Message && request.text.startsWith(QLatin1String(kSummaryStart)))
            found << request.text;
    }
    return found;
}

int indexOfText(const QString &start)
{
    const QList<UiPrompt::Request> all = UiPrompt::history();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).kind == UiPrompt::Message && all.at(i).text.startsWith(start))
            return i;
    }
    return -1;
}

using OdbcFixture::WaitsToldAtOnce;

// Lines the program writes to its output, while one is alive.
QStringList s_output;
QtMessageHandler s_previousHandler = nullptr;
void keepOutput(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_output << message;
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}
struct OutputKept
{
    OutputKept()
    {
        s_output.clear();
        s_previousHandler = qInstallMessageHandler(keepOutput);
    }
    ~OutputKept() { qInstallMessageHandler(s_previousHandler); }
};

const QStringList kColumns{"id", "Name", "Photo", "Track", "Chip"};

} // namespace

class TestMainWindowPrint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init()
    {
        startAfresh();
        UiPrompt::setHandler(nullptr);
    }
    void cleanup() { UiPrompt::setHandler(nullptr); }

    void printsTheActiveDocumentOnce();
    void keptSourceThatCannotBeReadPrintsNoRecord_data();
    void keptSourceThatCannotBeReadPrintsNoRecord();
    void everyEndOfARunTellsItsRecords_data();
    void everyEndOfARunTellsItsRecords();

private:
    // The program that holds the registered database (started once: a
    // start takes long on a loaded machine).
    std::unique_ptr<OdbcFixture::LockHolder> m_holder;
    bool m_odbc = false;
    QString m_keptDatabase;
    QString m_goneDatabase;
    QString m_photos;
};

void TestMainWindowPrint::initTestCase()
{
    m_photos = TestHarness::makeFolder(QStringLiteral("photos"));
    for (int i = 0; i < 2; ++i) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(QStringLiteral("%1/photo%2.png").arg(m_photos).arg(i)));
    }
    m_odbc = OdbcFixture::registerSqliteDriver();
    if (!m_odbc)
        return;
    const QList<QVariantList> rows{{1, "Ann", "photo0.png", "1111", QString(32, 'A')},
                                   {2, "Bob", "photo1.png", "2222", QString(32, 'B')}};
    const QStringList columns{"id integer", "Name text", "Photo text", "Track text", "Chip text"};
    m_keptDatabase = TestHarness::sandbox() + QStringLiteral("/kept.sqlite");
    m_goneDatabase = TestHarness::sandbox() + QStringLiteral("/gone.sqlite");
    QVERIFY(OdbcFixture::makeTable(m_keptDatabase, QStringLiteral("People"), columns, rows));
    QVERIFY(OdbcFixture::makeTable(m_goneDatabase, QStringLiteral("People"), columns, rows));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("KeptPeople"), m_keptDatabase));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("GonePeople"), m_goneDatabase));
}

void TestMainWindowPrint::printsTheActiveDocumentOnce()
{
    MainWindow window(nullptr, nullptr);
    window.applyPermissions({}, {}, {}, {}, false);
    window.newFile();
    DrawView *view = window.activeMdiChild();
    QVERIFY(view);
    DocumentPrinter *printer = DocumentPrinter::of(view);
    QVERIFY(printer);
    window.updateActions();
    QVERIFY(window.printAct->isEnabled());

    hvxprinter::gate("HVX_PR_PrintOneCard2W");
    QStringList listed;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&listed](QDialog *dialog) {
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("comboBoxPrinter"));
        for (int i = 0; i < printers->count(); ++i)
            listed << printers->itemText(i);
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
    }));
    window.printAct->trigger();
    QVERIFY(hvxprinter::waitUntilHeld(10000));
    QVERIFY(view->m_bPrinting);
    // The options list the device's printers, not the foreign one.
    QCOMPARE(listed, (QStringList{"Desk Duplex", "Desk Simplex"}));

    window.updateActions();
    QVERIFY(!window.printAct->isEnabled());
    UiPrompt::clearHistory();
    window.on_print();
    QVERIFY(UiPrompt::history().isEmpty());

    hvxprinter::release();
    QTRY_VERIFY(!view->m_bPrinting);
    window.updateActions();
    QVERIFY(window.printAct->isEnabled());
    QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 1);
}

// A document bound to a text file, a workbook or a registered data source,
// saved, and opened again while its data source is gone, or while another
// program holds it and the wait is cancelled: it opens without its records
// and keeps its data source (it says so). Print then prints no card whose
// items would show the column names in place of a record: before the
// options, a box says that no card is printed, names the data source and
// why it cannot be read (what the open said). A document whose cards take
// nothing from a record (a fixed text only) prints as before, one card.
void TestMainWindowPrint::keptSourceThatCannotBeReadPrintsNoRecord_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("lost");
    QTest::addColumn<QString>("bound");
    const QList<QPair<const char *, const char *>> cases{
        {"text file", "gone"}, {"workbook", "gone"}, {"registered source", "gone"}, {"registered source", "held"}};
    for (const auto &c : cases) {
        for (const char *bound : {"nothing", "a text", "a barcode", "a picture", "a track", "a chip entry",
                                  "a grouped text"})
            QTest::addRow("%s %s, %s bound", c.first, c.second, bound)
                << QString::fromLatin1(c.first) << QString::fromLatin1(c.second) << QString::fromLatin1(bound);
    }
}

void TestMainWindowPrint::keptSourceThatCannotBeReadPrintsNoRecord()
{
    QFETCH(QString, source);
    QFETCH(QString, lost);
    QFETCH(QString, bound);
    const bool odbc = source == QLatin1String("registered source");
    if (odbc && !m_odbc)
        QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
    const bool held = lost == QLatin1String("held");
    const QString folder = TestHarness::makeFolder(QStringLiteral("kept"));

    // The records, in the source.
    SourceToBind bindTo;
    QString file;
    QString name;
    if (source == QLatin1String("text file")) {
        bindTo = SourceToBind::textFile(folder, QStringLiteral("people.csv"));
        file = folder + QLatin1Char('/') + bindTo.table;
        QVERIFY(TestHarness::writeFile(file, "id,Name,Photo,Track,Chip\n1,Ann,photo0.png,1111,"
                                                 + QByteArray(32, 'A') + "\n2,Bob,photo1.png,2222,"
                                                 + QByteArray(32, 'B') + "\n"));
        name = file;
    } else if (source == QLatin1String("workbook")) {
        file = folder + QStringLiteral("/people.xlsx");
        bindTo = SourceToBind::workbook(file, QStringLiteral("Staff"));
        QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        const QList<QStringList> rows{kColumns,
                                      {"1", "Ann", "photo0.png", "1111", QString(32, 'A')},
                                      {"2", "Bob", "photo1.png", "2222", QString(32, 'B')}};
        for (int row = 0; row < rows.size(); ++row) {
            const QByteArray number = QByteArray::number(row + 1);
            sheet += "<row r=\"" + number + "\">";
            for (int column = 0; column < rows.at(row).size(); ++column)
                sheet += "<c r=\"" + XlsxWriter::columnName(column).toLatin1() + number + "\" t=\"inlineStr\"><is><t>"
                         + XlsxWriter::escaped(rows.at(row).at(column)) + "</t></is></c>";
            sheet += "</row>";
        }
        QVERIFY(XlsxWriter::write(file, sheet + "</sheetData></worksheet>",
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                  "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"));
        name = file + QStringLiteral(" [ Sheet: Staff ]");
    } else {
        file = held ? m_keptDatabase : m_goneDatabase;
        name = QStringLiteral("ODBC[ %1 ] [ Table: People ]").arg(held ? "KeptPeople" : "GonePeople");
        bindTo = SourceToBind::odbc(held ? QStringLiteral("KeptPeople") : QStringLiteral("GonePeople"),
                                    QStringLiteral("People"));
    }

    // Bound, laid out and saved.
    const QString path = folder + QStringLiteral("/card.tmb");
    {
        MainWindow window(nullptr, nullptr);
        window.applyPermissions({}, {}, {}, {}, false);
        window.newFile();
        DrawView *view = window.activeMdiChild();
        bindTo.bind(window);
        QVERIFY2(view->m_dbControl.m_model && view->m_dbControl.m_model->rowCount() == 2,
                 qPrintable(UiPrompt::lastRequest().text));

        DrawScene *front = view->frontScene();
        DrawScene *back = view->backScene();
        place(front, new GraphicsSimpleTextItem(QRect(40, 300, 500, 80), QStringLiteral("Visitor"), false));
        GraphicsItem *item = nullptr;
        if (bound == QLatin1String("a text") || bound == QLatin1String("a grouped text")) {
            item = place(front, new GraphicsSimpleTextItem(QRect(40, 40, 500, 80), QStringLiteral("Name"), false));
            item->setTextSource(GraphicsItem::Database);
            item->setDbColumn(QStringLiteral("Name"));
        } else if (bound == QLatin1String("a barcode")) {
            item = place(front, new GraphicsBarCodeItem(QRect(40, 40, 500, 120), false, QStringLiteral("id")));
            item->setTextSource(GraphicsItem::Database);
            item->setDbColumn(QStringLiteral("id"));
        } else if (bound == QLatin1String("a picture")) {
            placeColumnPicture(front, QRect(40, 40, 200, 200), m_photos, QStringLiteral("Photo"));
        } else if (bound == QLatin1String("a track")) {
            bindTrack(back, 2, QStringLiteral("Track"));
        } else if (bound == QLatin1String("a chip entry")) {
            front->setContactlessCardType(DrawScene::M1);
            front->m_m1Blocks = {ChipEntries::m1Block(1, 0, QString(), QStringLiteral("Chip"))};
        }
        if (bound == QLatin1String("a grouped text")) {
            auto *other = place(front, new GraphicsSimpleTextItem(QRect(40, 140, 500, 80), QStringLiteral("x"), false));
            front->clearSelection();
            item->setSelected(true);
            other->setSelected(true);
            window.groupAct->trigger();
            QVERIFY(item->parentItem());
        }
        QVERIFY(view->saveFile(path));
        window.closeAllSubWindows();
    }

    // The source is lost, and the document opened again keeps it.
    const QString away = file + QStringLiteral(".away");
    const auto bringBack = [&] {
        if (!held && QFile::exists(away)) {
            QFile::remove(file);
            QFile::rename(away, file);
        }
    };
    const auto broughtBack = qScopeGuard(bringBack);
    UiPrompt::setHandler([](const UiPrompt::Request &request) {
        if (request.kind == UiPrompt::Dialog && request.title == QLatin1String(kWaitTitle))
            return UiPrompt::Reply::dialogDone(QDialog::Rejected);
        if (isOptionsDialog(request))
            return pressPrint();
        return UiPrompt::Reply();
    });
    const WaitsToldAtOnce toldAtOnce;
    if (held) {
        if (!m_holder)
            m_holder = std::make_unique<OdbcFixture::LockHolder>(m_keptDatabase);
        QVERIFY(m_holder->started());
        QVERIFY(m_holder->hold());
    } else {
        QVERIFY(QFile::rename(file, away));
    }
    MainWindow window(nullptr, nullptr);
    window.applyPermissions({}, {}, {}, {}, false);
    UiPrompt::clearHistory();
    const bool loaded = window.loadFile(path, false);
    if (held)
        QVERIFY(m_holder->release());
    QVERIFY(loaded);
    DrawView *view = window.activeMdiChild();
    QVERIFY(view);
    QVERIFY(!view->m_dbControl.isOpen());
    UiPrompt::Request told;
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        if (request.title == QLatin1String("Database Error"))
            told = request;
    }
    QCOMPARE(told.title, QStringLiteral("Database Error"));
    const QString note = QStringLiteral("The document keeps its data source: it is saved with it, and opens it "
                                        "again when the document is opened next.");
    QVERIFY2(told.text.endsWith(QLatin1Char('\n') + note), qPrintable(told.text));
    const QString reason = told.text.chopped(note.size() + 1);

    // Print.
    UiPrompt::clearHistory();
    window.updateActions();
    QVERIFY(window.printAct->isEnabled());
    window.printAct->trigger();
    QTRY_VERIFY(!view->m_bPrinting);
    const QList<UiPrompt::Request> asked = UiPrompt::history();
    if (bound == QLatin1String("nothing")) {
        // A card without a record's value: printed as a document without
        // records prints.
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 1);
        QCOMPARE(asked.size(), 1);
        QVERIFY(isOptionsDialog(asked.first()));
        return;
    }
    QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 0);
    QCOMPARE(calls("HVX_PR_ExecCommandW"), 0);
    QCOMPARE(asked.size(), 1);
    const UiPrompt::Request box = asked.first();
    QCOMPARE(box.kind, UiPrompt::Message);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("Print Warning"));
    QCOMPARE(box.text, QStringLiteral("No card is printed: the card takes values from database columns, and the "
                                      "records of the document's data source cannot be read.\n"
                                      "Data source: %1\n%2\n"
                                      "Connect the document to its data source again (Database > Connect) once it "
                                      "can be read.")
                           .arg(name, reason));
    // Still so when the source is back: the document holds no record of it
    // until it is connected.
    bringBack();
    UiPrompt::clearHistory();
    window.printAct->trigger();
    QCOMPARE(UiPrompt::history().size(), 1);
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Print Warning"));
    QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 0);
}

// A run of twelve records, stopped or ended at the fifth card, however it
// ends: Stop on its progress box; its window closed, answering No (and then
// Stop) or Yes to "Do you want to cancel printing?" and then Save, Discard
// or Cancel to the save question; the program quit (its window closed, or
// Exit) with Yes, then Discard or Cancel; or the program ending without
// questions (its window destroyed, as a termination signal does). Each
// tells once which records it printed and which not: in a box before the
// save question, or, without questions, in the program's output.
void TestMainWindowPrint::everyEndOfARunTellsItsRecords_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("cancelPrinting");   // the answer, or 0: not asked
    QTest::addColumn<int>("save");             // the answer, or 0: not asked
    QTest::addColumn<bool>("documentStays");
    QTest::newRow("Stop") << "stop" << 0 << 0 << true;
    QTest::newRow("close, No, then Stop") << "close" << int(QMessageBox::No) << 0 << true;
    QTest::newRow("close, Yes, Save") << "close" << int(QMessageBox::Yes) << int(QMessageBox::Save) << false;
    QTest::newRow("close, Yes, Discard") << "close" << int(QMessageBox::Yes) << int(QMessageBox::Discard) << false;
    QTest::newRow("close, Yes, Cancel") << "close" << int(QMessageBox::Yes) << int(QMessageBox::Cancel) << true;
    QTest::newRow("quit, Yes, Discard") << "quit" << int(QMessageBox::Yes) << int(QMessageBox::Discard) << false;
    QTest::newRow("quit, Yes, Cancel") << "quit" << int(QMessageBox::Yes) << int(QMessageBox::Cancel) << true;
    QTest::newRow("Exit, Yes, Discard") << "exit" << int(QMessageBox::Yes) << int(QMessageBox::Discard) << false;
    QTest::newRow("the program ends") << "end" << 0 << 0 << false;
}

void TestMainWindowPrint::everyEndOfARunTellsItsRecords()
{
    QFETCH(QString, how);
    QFETCH(int, cancelPrinting);
    QFETCH(int, save);
    QFETCH(bool, documentStays);
    const QString summary = QStringLiteral("Printing ended before every card was printed.\n"
                                           "Records printed: 1-5\nRecords not printed: 6-12");
    QList<QStringList> rows;
    for (int i = 1; i <= 12; ++i)
        rows << QStringList{QStringLiteral("Holder %1").arg(i), QStringLiteral("photo%1.png").arg(i % 2)};
    FakeRecords records({"name", "Photo"}, rows);

    auto window = std::make_unique<MainWindow>(nullptr, nullptr);
    window->applyPermissions({}, {}, {}, {}, false);
    window->newFile();
    const int documents = window->mdiArea->subWindowList().size();
    DrawView *view = window->activeMdiChild();
    DocumentPrinter *printer = DocumentPrinter::of(view);
    printer->setRecordSource(&records);
    printer->m_printJob.DbPrintMode = 1;
    // A counter that moves on with every card: the run changes the document.
    auto *counter = place(view->frontScene(), new GraphicsSimpleTextItem(QRect(40, 40, 400, 80), QString(), false));
    counter->setTextSource(GraphicsItem::PrintCounter);
    counter->setTextUpdated(GraphicsItem::beforePrint);
    counter->setCounterCurrent(1);
    // A picture of the record's: a record shown reaches the window.
    placeColumnPicture(view->frontScene(), QRect(600, 40, 200, 200), m_photos, QStringLiteral("Photo"));
    view->undoStack()->setClean();

    const QString savedAs = TestHarness::makeFolder(QStringLiteral("ends")) + QStringLiteral("/run.tmb");
    UiPrompt::setHandler([&](const UiPrompt::Request &request) {
        if (isOptionsDialog(request))
            return pressPrint();
        if (request.kind == UiPrompt::Message && request.text == QLatin1String(kCancelPrinting)) {
            // The card at the printer comes out once the job is told to stop.
            if (cancelPrinting == QMessageBox::Yes)
                hvxprinter::release();
            return UiPrompt::Reply::button_(QMessageBox::StandardButton(cancelPrinting));
        }
        if (request.kind == UiPrompt::Message && request.title == QLatin1String("Document")
            && request.text.contains(QLatin1String("Do you want to save your changes?")))
            return UiPrompt::Reply::button_(QMessageBox::StandardButton(save));
        if (request.kind == UiPrompt::SaveFile)
            return UiPrompt::Reply::file(savedAs);
        return UiPrompt::Reply();
    });
    hvxprinter::gate("HVX_PR_PrintOneCard2W", 5);
    window->printAct->trigger();
    QVERIFY(heldWhilePreparing());
    QVERIFY(view->m_bPrinting);
    UiPrompt::clearHistory();
    const auto stop = [&] {
        QMetaObject::invokeMethod(printer->progressDialog()->findChild<QPushButton *>(QStringLiteral("BtnCancelJob")),
                                  "pressed");
        hvxprinter::release();
    };

    QPointer<DrawView> document = view;
    const OutputKept output;
    if (how == QLatin1String("stop")) {
        stop();
    } else if (how == QLatin1String("close")) {
        window->mdiArea->closeActiveSubWindow();
        if (cancelPrinting == QMessageBox::No) {
            // The run goes on.
            QVERIFY(document && document->m_bPrinting);
            QVERIFY(summariesShown().isEmpty());
            stop();
        }
    } else if (how == QLatin1String("quit")) {
        window->close();
    } else if (how == QLatin1String("exit")) {
        window->show();
        window->exitAct->trigger();
    } else {
        // Another program changed the table meanwhile: the record current
        // after the job is not the one the card showed.
        QList<QStringList> changed = rows;
        changed.removeFirst();
        records.setRows(changed);
        hvxprinter::release();
        window.reset();
    }
    QTRY_VERIFY(!document || !document->m_bPrinting);
    QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 5);

    if (how == QLatin1String("end")) {
        // Nobody is asked anything: the summary is in the program's output.
        QVERIFY(summariesShown().isEmpty());
        QVERIFY2(s_output.contains(summary), qPrintable(s_output.join('\n')));
        return;
    }
    QCOMPARE(summariesShown(), QStringList{summary});
    // Told before the document's save question.
    if (save != 0) {
        const int asked = indexOfText(QStringLiteral("'"));
        QVERIFY(asked >= 0);
        QVERIFY(indexOfText(QLatin1String(kSummaryStart)) < asked);
    }
    // A window closed goes once the events posted are handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(bool(document), documentStays);
    if (document) {
        // Still one of the main window's documents (a quit closed the
        // others, which had nothing to ask).
        QVERIFY(window->mdiArea->subWindowList().contains(qobject_cast<QMdiSubWindow *>(document->parentWidget())));
        if (how != QLatin1String("quit"))
            QCOMPARE(window->mdiArea->subWindowList().size(), documents);
        QVERIFY(!document->m_bPrinting);
        // The counter's advance is still a change of the document.
        QVERIFY(document->isModified());
        document->undoStack()->setClean();
        document->setModified(false);
    }
    if (save == QMessageBox::Save)
        QVERIFY(QFile::exists(savedAs));
}

TOMBRA_TEST_MAIN(TestMainWindowPrint)
#include "tst_mainwindow_print.moc"
