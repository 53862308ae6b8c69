// The main window's print command: every document can print, and a printing
// document cannot start a second job.

#include "support/TestHarness.h"

#include "tst_printfixture.h"

#include "app/MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>

using namespace PrintFixture;

class TestMainWindowPrint : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        startAfresh();
    }

    void printsTheActiveDocumentOnce()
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
};

TOMBRA_TEST_MAIN(TestMainWindowPrint)
#include "tst_mainwindow_print.moc"
