// The main window's print command: every document can print, and a printing
// document cannot start a second job; and every way a run ends tells which
// records it printed and which not.

#include "support/TestHarness.h"

#include "tst_printfixture.h"

#include "app/MainWindow.h"
#include "items/GraphicsPixmapItem.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>

using namespace PrintFixture;

namespace {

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
    void everyEndOfARunTellsItsRecords_data();
    void everyEndOfARunTellsItsRecords();

private:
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
    auto *photo = place(view->frontScene(), new GraphicsPixmapItem(QRect(600, 40, 200, 200)));
    photo->setImageSource(GraphicsItem::FromDatabase);
    photo->setfileFolder(m_photos);
    photo->setTextSource(GraphicsItem::Database);
    photo->setDbColumn(QStringLiteral("Photo"));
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
