// The print options dialog against the printer device, and the progress
// dialog.

#include "support/DeviceFolder.h"
#include "support/ShippedGerman.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "platform/hvxprinter/control.h"
#include "printing/PrintOptionDlg.h"
#include "printing/PrintingProgressDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

namespace {

const std::u16string kSimple = u"Front Desk";   // type 1, both sides in one call
const std::u16string kRewrite = u"Rewrite Desk"; // capabilities 6, type 0

template <typename W>
W *child(QObject *dialog, const char *name)
{
    W *w = dialog->findChild<W *>(QLatin1String(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

int countCalls(const std::string &call, const std::u16string &printer)
{
    int n = 0;
    for (const auto &e : hvxprinter::journal())
        n += e.call == call && e.printer == printer;
    return n;
}

PrintOptionData documentJob()
{
    PrintOptionData job = PrintOptionData::initial();
    job.Orientation = 2;
    return job;
}

} // namespace

class TestPrintOptions : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Clears the stored settings, so no printer name or option chosen in an earlier test
        // carries over.
        AppSettings::settings()->clear();
        hvxprinter::PrinterSetup simple = DeviceFolder::printer(kSimple, u"Halvex M75", 1);
        // The high 16 bits of entry 18 hold 15 and the low 16 bits hold 8. These are read back as
        // WaitPos 15 and WaitTime 8 when no printer is stored.
        simple.config[18] = (15u << 16) | 8u;
        hvxprinter::PrinterSetup rewrite = DeviceFolder::printer(kRewrite, u"Halvex M63", 0, 6);
        rewrite.resolutionChoice = 1;
        // Only these two printers are set up. The count check below confirms that no other printer
        // is offered.
        DeviceFolder::fresh({simple, rewrite});
        UiPrompt::clearHistory();
    }

    // In German, with the program's style sheet, every tab of the dialog
    // shows its caption whole at once: the dialog is as wide as its tabs
    // (no tab pushed behind scroll buttons).
    void everyTabShowsInGerman()
    {
        // Loads the shipped German translation and style sheet for this scope. The check that
        // follows makes sure it actually loaded.
        const ShippedGerman german(QStringLiteral("program_tabs"));
        QVERIFY(german.ready);
        PrintOptionDlg dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTabBar *bar = child<QTabWidget>(&dialog, "PrinterOptionTab")->tabBar();
        QCOMPARE(bar->tabText(3), QStringLiteral("Bildfarbe"));
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            // A tab pushed behind the scroll buttons would have a rectangle outside the bar, or
            // one narrower than its caption.
            QVERIFY2(bar->rect().contains(tab), qPrintable(bar->tabText(i)));
            QVERIFY2(tab.width() >= bar->fontMetrics().horizontalAdvance(bar->tabText(i)), qPrintable(bar->tabText(i)));
        }
        QVERIFY(dialog.width() <= 1024);
    }

    void choosesTheStoredPrinter()
    {
        PrintOptionDlg dialog(nullptr);
        auto *printers = child<QComboBox>(&dialog, "comboBoxPrinter");
        // The foreign printer of the spooler is not offered.
        QCOMPARE(printers->count(), 2);
        // The journal is cleared so that only the calls made by setPrintJob are counted.
        hvxprinter::clearJournal();

        PrintOptionData job = documentJob();
        job.setPrinterName(QString::fromStdU16String(kRewrite));
        dialog.setPrintJob(&job);
        QCOMPARE(printers->currentIndex(), 1);
        // Choosing the stored printer makes exactly three info calls for it.
        QCOMPARE(countCalls("HVX_PR_GetPrinterInfoW", kRewrite), 3);
        QCOMPARE(dialog.printJob().driverName(), QStringLiteral("Halvex M63"));

        // The rewritable printer: short ribbon list, erase and rewrite
        // energies shown, ribbon and colour energies hidden.
        QCOMPARE(child<QComboBox>(&dialog, "comboBoxRibbonType")->count(), 3);
        QVERIFY(!child<QCheckBox>(&dialog, "checkBoxEraseFirst")->isHidden());
        QVERIFY(!child<QGroupBox>(&dialog, "groupBoxRewrite")->isHidden());
        QVERIFY(child<QGroupBox>(&dialog, "groupBoxRibbonType")->isHidden());
        QVERIFY(child<QGroupBox>(&dialog, "groupBoxEnergyFront")->isHidden());
        QVERIFY(!child<QGroupBox>(&dialog, "groupBoxResolution")->isHidden());

        // No stored printer: the first one, with its driver.
        PrintOptionDlg second(nullptr);
        PrintOptionData unnamed = documentJob();
        second.setPrintJob(&unnamed);
        QCOMPARE(second.printJob().printerName(), QString::fromStdU16String(kSimple));
        QCOMPARE(second.printJob().driverName(), QStringLiteral("Halvex M75"));
        // These values come from the packed entry 18 set in init: 15 in the high 16 bits and 8 in
        // the low bits.
        QVERIFY(second.printJob().WaitPos == 15 && second.printJob().WaitTime == 8);

        // A stored printer that is gone: none chosen and Print stays off.
        PrintOptionDlg third(nullptr);
        PrintOptionData gone = documentJob();
        gone.setPrinterName(QStringLiteral("Old Desk"));
        third.setPrintJob(&gone);
        // The index is -1 because no printer is chosen, and Print stays off.
        QCOMPARE(child<QComboBox>(&third, "comboBoxPrinter")->currentIndex(), -1);
        QVERIFY(!child<QPushButton>(&third, "pushButtonPrint")->isEnabled());
    }

    void ribbonDecidesThePanels()
    {
        PrintOptionDlg dialog(nullptr);
        PrintOptionData job = documentJob();
        dialog.setPrintJob(&job);
        auto *ribbon = child<QComboBox>(&dialog, "comboBoxRibbonType");
        auto *front = child<QComboBox>(&dialog, "comboBoxPrintPanelFront");
        auto *back = child<QComboBox>(&dialog, "comboBoxPrintPanelBack");
        auto *backSide = child<QGroupBox>(&dialog, "groupBoxBackSide");
        QCOMPARE(ribbon->count(), 13);
        // A single-colour ribbon hides both panel lists.
        ribbon->setCurrentText(QStringLiteral("Gold"));
        QVERIFY(front->isHidden() && back->isHidden());
        ribbon->setCurrentText(QStringLiteral("YMCKOK"));
        QCOMPARE(front->count(), 6);
        QVERIFY(!front->isHidden());
        QCOMPARE(front->currentIndex(), 0);
        // Both sides in one call: this ribbon prints K on the back.
        QVERIFY(backSide->isChecked());
        QCOMPARE(back->currentIndex(), 2);
        ribbon->setCurrentText(QStringLiteral("RYMCK"));
        QCOMPARE(front->itemText(5), QStringLiteral("YMCK+R"));
        // A ribbon not printed both sides in one call leaves the back side unticked.
        QVERIFY(!backSide->isChecked());

        // Reset leaves the panel choice alone.
        front->setCurrentIndex(3);
        child<QPushButton>(&dialog, "btnReset1")->click();
        QCOMPARE(front->currentIndex(), 3);
        QCOMPARE(ribbon->currentIndex(), 0);
        QVERIFY(!ribbon->isEnabled());

        // Choosing another printer starts its page afresh.
        child<QTabWidget>(&dialog, "PrinterOptionTab")->setCurrentIndex(3);
        backSide->setChecked(true);
        // Switching printer clears the back side, ticks ribbon auto-detect and the device card
        // in/out presets, and goes back to the first tab.
        child<QComboBox>(&dialog, "comboBoxPrinter")->setCurrentIndex(1);
        QVERIFY(!backSide->isChecked());
        QVERIFY(child<QCheckBox>(&dialog, "checkBoxAutoDetectRibbon")->isChecked());
        QVERIFY(child<QCheckBox>(&dialog, "checkBoxUseDeviceDefaultCardInOut")->isChecked());
        QCOMPARE(child<QTabWidget>(&dialog, "PrinterOptionTab")->currentIndex(), 0);
    }

    void waitForRemovalFollowsTheExit()
    {
        PrintOptionDlg dialog(nullptr);
        PrintOptionData job = documentJob();
        dialog.setPrintJob(&job);
        auto *presets = child<QCheckBox>(&dialog, "checkBoxUseDeviceDefaultCardInOut");
        auto *eject = child<QComboBox>(&dialog, "comboBoxEjectCard");
        auto *wait = child<QCheckBox>(&dialog, "checkBoxWaitForRemoval");
        // click() toggles the presets tick, which allows the eject and wait controls to be set by
        // hand.
        presets->click();
        eject->setCurrentIndex(0);
        wait->click();
        QVERIFY(child<QSpinBox>(&dialog, "spinBoxWaitPos")->isEnabled());
        child<QSpinBox>(&dialog, "spinBoxWaitPos")->setValue(20);
        auto *time = child<QSpinBox>(&dialog, "spinBoxWaitTime");
        time->setValue(120000);
        // 120000 does not fit into 16 bits, so the spin box stops at 0xFFFF, which is 65535.
        QCOMPARE(time->value(), 0xFFFF); // the printer holds 16 bits
        time->setValue(30);

        // Pressed from another page: the wait still goes to the printer.
        child<QTabWidget>(&dialog, "PrinterOptionTab")->setCurrentIndex(4);
        child<QPushButton>(&dialog, "pushButtonPrint")->click();
        QVERIFY(dialog.accepted());
        // Print writes the wait into entry 18: (20 << 16) | 30 = 1310750.
        QCOMPARE(hvxprinter::configValue(kSimple, 18), (20u << 16) | 30u);
        PrintOptionData taken;
        dialog.getPrintJob(&taken);
        QCOMPARE(int(taken.PrintConfig[11]), 1);
        QCOMPARE(int(taken.PrintConfig[10]), 0);

        // A type 1 printer offers no wait at its front slot: the tick kept
        // from the hopper does not apply there.
        PrintOptionDlg again(nullptr);
        again.setPrintJob(&taken);
        hvxprinter::clearJournal();
        child<QComboBox>(&again, "comboBoxEjectCard")->setCurrentIndex(1);
        QVERIFY(child<QCheckBox>(&again, "checkBoxWaitForRemoval")->isHidden());
        child<QPushButton>(&again, "pushButtonPrint")->click();
        again.getPrintJob(&taken);
        QVERIFY(!taken.WaitForRemoval);
        QCOMPARE(int(taken.PrintConfig[11]), 0);
        QCOMPARE(int(taken.PrintConfig[10]), 1);
        // With no wait on offer, Print leaves entry 18 alone and does not set the printer config.
        QCOMPARE(countCalls("HVX_PR_SetPrinterConfigW", kSimple), 0);
    }

    void typeZeroOffersWaitAtTheFrontSlot()
    {
        PrintOptionDlg dialog(nullptr);
        PrintOptionData job = documentJob();
        job.setPrinterName(QString::fromStdU16String(kRewrite));
        dialog.setPrintJob(&job);
        child<QComboBox>(&dialog, "comboBoxEjectCard")->setCurrentIndex(1);
        // On the type 0 printer the wait is offered at eject choice 1 but not at choice 2.
        QVERIFY(!child<QCheckBox>(&dialog, "checkBoxWaitForRemoval")->isHidden());
        child<QComboBox>(&dialog, "comboBoxEjectCard")->setCurrentIndex(2);
        QVERIFY(child<QCheckBox>(&dialog, "checkBoxWaitForRemoval")->isHidden());
    }

    void printRefusals_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The box text ends with the decimal form of the status that was set: 0x10021 is 65569.
        QTest::newRow("printer reports an error")
            << 0 << QString::fromStdU16String(kSimple) << QStringLiteral("Cover open \n(65569)");
        // 0x120FD, the failing code, is shown as 73981.
        QTest::newRow("status call fails") << 1 << QString::fromStdU16String(kSimple)
                                           << QStringLiteral("UART error. (82FD) \n(73981)");
        QTest::newRow("range backwards") << 2 << QStringLiteral("Printer Setting")
                                         << QStringLiteral("The first record of the range comes after its last record.");
        QTest::newRow("nothing to do") << 3 << QStringLiteral("Printer Setting")
                                       << QStringLiteral("No side is printed and nothing is encoded.");
    }
    void printRefusals()
    {
        QFETCH(int, fault);
        QFETCH(QString, title);
        QFETCH(QString, text);
        PrintOptionDlg dialog(nullptr);
        PrintOptionData job = documentJob();
        // Only the range row uses the database, so the range check runs only there.
        job.UseDatabase = fault == 2;
        job.DbPrintMode = 3;
        job.DbRangeMax = 9;
        dialog.setPrintJob(&job);
        // Copies are set to 4 before the failure, so the test can check that a refusal keeps what
        // was edited.
        child<QSpinBox>(&dialog, "spinBoxCopies")->setValue(4);
        switch (fault) {
        case 0: hvxprinter::setStatus(kSimple, 0x10021); break;
        case 1: hvxprinter::failNext("HVX_PR_GetPrinterStatusW", 0x120FD); break;
        case 2:
            child<QSpinBox>(&dialog, "spinBoxDbRangeMin")->setValue(6);
            child<QSpinBox>(&dialog, "spinBoxDbRangeMax")->setValue(3);
            break;
        case 3: child<QGroupBox>(&dialog, "groupBoxFrontSide")->setChecked(false); break;
        }
        UiPrompt::clearHistory();
        child<QPushButton>(&dialog, "pushButtonPrint")->click();
        QVERIFY(!dialog.accepted());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        const UiPrompt::Request box = UiPrompt::lastRequest();
        QCOMPARE(box.title, title);
        QCOMPARE(box.text, text);
        // Only the two printer faults are checked for a single Ok button.
        if (fault < 2)
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The edited values stay for another try.
        QCOMPARE(child<QSpinBox>(&dialog, "spinBoxCopies")->value(), 4);
    }

    void failedCapabilitiesWarnAndStopPrint()
    {
        hvxprinter::failNext("HVX_PR_GetPrinterInfoW", 0x120FF, 2);
        PrintOptionDlg dialog(nullptr);
        const UiPrompt::Request box = UiPrompt::lastRequest();
        // The failing code 0x120FF is shown as 73983.
        QCOMPARE(box.text, QStringLiteral("Not connected. (82FF) \n(73983)"));
        QCOMPARE(box.title, QString::fromStdU16String(kSimple));
        QVERIFY(!child<QPushButton>(&dialog, "pushButtonPrint")->isEnabled());
        // The next printer answers.
        child<QComboBox>(&dialog, "comboBoxPrinter")->setCurrentIndex(1);
        QVERIFY(child<QPushButton>(&dialog, "pushButtonPrint")->isEnabled());
    }

    void noPrinterNoPrint()
    {
        hvxprinter::configure({});
        PrintOptionDlg dialog(nullptr);
        QCOMPARE(child<QComboBox>(&dialog, "comboBoxPrinter")->count(), 0);
        QVERIFY(!child<QPushButton>(&dialog, "pushButtonPrint")->isEnabled());
    }

    void printRange()
    {
        PrintOptionDlg dialog(nullptr);
        PrintOptionData job = documentJob();
        job.UseDatabase = true;
        // The range bounds are zero-based in the job but one-based in the spin boxes, so a maximum
        // of 9 shows as 10.
        job.DbRangeMax = 9; // ten rows
        job.DbPrintMode = 2;
        job.NoCheckedRows = true;
        dialog.setPrintJob(&job);
        auto *from = child<QSpinBox>(&dialog, "spinBoxDbRangeMin");
        auto *to = child<QSpinBox>(&dialog, "spinBoxDbRangeMax");
        QCOMPARE(from->value(), 1);
        QCOMPARE(to->value(), 10);
        QCOMPARE(from->maximum(), 10);
        QCOMPARE(to->maximum(), 10);
        // NoCheckedRows switches off printing of selected rows.
        QVERIFY(!child<QRadioButton>(&dialog, "radioButtonDbPrintSelected")->isEnabled());
        QVERIFY(child<QGroupBox>(&dialog, "groupBoxPrintRange")->isHidden());
        child<QRadioButton>(&dialog, "radioButtonDbPrintRange")->setChecked(true);
        from->setValue(3);
        PrintOptionData taken;
        dialog.getPrintJob(&taken);
        QCOMPARE(taken.DbPrintMode, 3);
        // The spin box shows 3, which is stored as 2.
        QCOMPARE(taken.DbRangeMin, 2);
        QCOMPARE(taken.DbRangeMax, 9);

        // Without a database the record group is hidden, and a count of copies goes into
        // CounterMode 1.
        PrintOptionDlg counter(nullptr);
        PrintOptionData plain = documentJob();
        counter.setPrintJob(&plain);
        QVERIFY(child<QGroupBox>(&counter, "groupBoxDatabase")->isHidden());
        child<QRadioButton>(&counter, "radioButtonMultiple")->setChecked(true);
        child<QSpinBox>(&counter, "spinBoxMultiple")->setValue(5);
        counter.getPrintJob(&taken);
        QCOMPARE(taken.CounterMode, 1);
        QCOMPARE(taken.CounterCounts, 5);
    }

    void progressDialog()
    {
        PrintingProgressDlg progress(nullptr);
        // Pause emits true when pausing and false when continuing. Cancel emits once per press.
        QSignalSpy pause(&progress, &PrintingProgressDlg::pausePrintJob);
        QSignalSpy cancel(&progress, &PrintingProgressDlg::cancelPrintJob);
        auto *pauseButton = child<QPushButton>(&progress, "BtnPauseJob");
        auto *cancelButton = child<QPushButton>(&progress, "BtnCancelJob");
        // Six cards to print; each call to onePrintComplete adds one to the count printed.
        progress.setTotalCount(6);
        progress.onePrintComplete();
        progress.onePrintComplete();
        QCOMPARE(child<QLabel>(&progress, "labelPrintingProgressCompleted")->text(),
                 QStringLiteral("Number of printed cards : 2"));
        pauseButton->click();
        QCOMPARE(pauseButton->text(), QStringLiteral("Continue"));
        pauseButton->click();
        QCOMPARE(pauseButton->text(), QStringLiteral("Pause"));
        QCOMPARE(pause.size(), 2);
        QCOMPARE(pause[0][0].toBool(), true);
        QCOMPARE(pause[1][0].toBool(), false);

        // Cancel acts on press.
        QTest::mousePress(cancelButton, Qt::LeftButton);
        QCOMPARE(cancel.size(), 1);
        QTest::mouseRelease(cancelButton, Qt::LeftButton);
        // Releasing the button does not emit cancel a second time.
        QCOMPARE(cancel.size(), 1);

        // A new job starts from nothing, not paused.
        pauseButton->click();
        // setTotalCount unticks Pause and resets the printed count to 0.
        progress.setTotalCount(3);
        QVERIFY(!pauseButton->isChecked());
        QCOMPARE(child<QLabel>(&progress, "labelPrintingProgressTask")->text(),
                 QStringLiteral("Total number of cards : 3"));
        QCOMPARE(child<QLabel>(&progress, "labelPrintingProgressCompleted")->text(),
                 QStringLiteral("Number of printed cards : 0"));
    }
};

TOMBRA_TEST_MAIN(TestPrintOptions)
#include "tst_printoptions.moc"
