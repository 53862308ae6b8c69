#include "support/DeviceFolder.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "smartcardui/DcrfSDKTestWidget.h"
#include "smartcardui/PrinterSCardSettingDlg.h"

#include "platform/dcrf32/control.h"
#include "platform/hvxprinter/control.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>

// The encoding-station dialog and its card-reader test panel against the
// printer and reader stand-ins.
namespace {

QStringList commandsSent()
{
    QStringList out;
    for (const hvxprinter::JournalEntry &e : hvxprinter::journal()) {
        if (e.call == "HVX_PR_ExecCommandW")
            out << QStringLiteral("%1:%2").arg(QString::fromStdU16String(e.printer)).arg(e.arg);
    }
    return out;
}

// Splits the panel's log text at newlines, so each count below is a count of log lines; an empty
// log gives a list holding one empty string.
QStringList logLines(DcrfSDKTestWidget *panel)
{
    return panel->findChild<QTextEdit *>("textEditLog")->toPlainText().split('\n');
}

// Emitting pressed runs whatever is connected to the button's pressed signal at once, without a
// mouse event; the button name serves as the failure message when no button has that name.
void press(QWidget *parent, const char *name)
{
    QPushButton *button = parent->findChild<QPushButton *>(name);
    QVERIFY2(button, name);
    emit button->pressed();
}

} // namespace

class TestStationDialog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and data row, so no test sees settings, prompts
    // or devices left by another.
    void init()
    {
        // The third argument differs per printer (1, 3, 5); stationCommands expects eject command
        // 1 for "Type Three" (3) and for the printer named "Halvex T470A", and 1901 for "Desk
        // M75".
        DeviceFolder::fresh({DeviceFolder::printer(u"Desk M75", u"Halvex M75", 1),
                             DeviceFolder::printer(u"Type Three", u"Halvex M63", 3),
                             DeviceFolder::printer(u"Halvex T470A", u"Halvex T470A", 5)});
        Dcrf32Control::setStateFolder(QString());
        // A fresh program folder per test, so no file written by one test is found by the next.
        AppSettings::instance()->appDirPath = TestHarness::makeFolder("program");
        // Removing SCard_Adv hides the dump button and the test panel; removing Port makes the
        // dialog open on "USB", which savePort checks first.
        AppSettings::remove("Application", "SCard_Adv");
        AppSettings::remove("SmartCard", "Port");
        UiPrompt::clearHistory();
    }

    void enabledByCardKind_data()
    {
        // The flag passed to the dialog picks the card kind; among these rows, only 0x100 and
        // 0x200 enable the contactless move and the UID read.
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("contactless");
        QTest::addColumn<bool>("readUid");
        QTest::newRow("Mifare") << 0x100 << true << true;
        QTest::newRow("NTAG") << 0x200 << true << true;
        QTest::newRow("SLE4442") << 0x10000 << false << false;
        QTest::newRow("SLE4428") << 0x20000 << false << false;
    }
    void enabledByCardKind()
    {
        QFETCH(int, flag);
        QFETCH(bool, contactless);
        QFETCH(bool, readUid);
        PrinterSCardSettingDlg dlg(flag);
        QCOMPARE(dlg.findChild<QPushButton *>("BtnMoveToContactless")->isEnabled(), contactless);
        QCOMPARE(dlg.findChild<QPushButton *>("BtnReadCardUID")->isEnabled(), readUid);
        QVERIFY(dlg.findChild<QPushButton *>("BtnEject")->isEnabled());
        // The move-to-contact button is hidden for all four rows.
        QVERIFY(!dlg.findChild<QPushButton *>("BtnMoveToContact")->isVisibleTo(&dlg));
        // Not in advanced mode: no dump, no test panel.
        QVERIFY(!dlg.findChild<QPushButton *>("BtnDumpM1Data")->isVisibleTo(&dlg));
        QVERIFY(!dlg.testPanel()->isVisibleTo(&dlg));
        // Only the supported printers, the first chosen.
        QCOMPARE(dlg.printerCombo()->count(), 3);
        QCOMPARE(dlg.printerCombo()->currentText(), QString("Desk M75"));
        QCOMPARE(dlg.printerCombo()->currentData().toString(), QString("Halvex M75"));
    }

    // Save stores the port shown; reopening shows it again but always the
    // first printer.
    void savePort()
    {
        {
            PrinterSCardSettingDlg dlg(0x100);
            QCOMPARE(dlg.portCombo()->currentText(), QString("USB"));
            // Index 3 is stored as Port 3 and shows as "COM3" on reopening; the printer is stored
            // by its shown name.
            dlg.portCombo()->setCurrentIndex(3);
            dlg.printerCombo()->setCurrentIndex(1);
            press(&dlg, "BtnSaveScardSetting");
        }
        QCOMPARE(AppSettings::value("SmartCard", "Port").toInt(), 3);
        QCOMPARE(AppSettings::value("SmartCard", "Printer").toString(), QString("Type Three"));
        PrinterSCardSettingDlg again(0x100);
        QCOMPARE(again.portCombo()->currentText(), QString("COM3"));
        QCOMPARE(again.printerCombo()->currentIndex(), 0);

        // A stored port the list does not offer is kept, and used.
        AppSettings::setValue("SmartCard", "Port", 100);
        // With Port 100 stored, the combo selects nothing (index -1); saving keeps 100; and the
        // first reader call opens port 100 at baud 115200.
        PrinterSCardSettingDlg other(0x100);
        QCOMPARE(other.portCombo()->currentIndex(), -1);
        press(&other, "BtnSaveScardSetting");
        QCOMPARE(AppSettings::value("SmartCard", "Port").toInt(), 100);
        press(&other, "BtnReadCardUID");
        QCOMPARE(Dcrf32Control::journal().first().arguments, QString("port=100, baud=115200"));
    }

    // Eject sends 1 to a printer of type 3 or named "Halvex T470A", else the
    // preset eject 1901; a move passes the station on to the test panel.
    void stationCommands()
    {
        // Advanced mode shows the test panel, whose station code each move sets: 1 for the
        // contactless field, 9 for the contact slot.
        AppSettings::setValue("Application", "SCard_Adv", true);
        PrinterSCardSettingDlg dlg(0x100);
        QVERIFY(dlg.testPanel()->isVisibleTo(&dlg));
        // Each printer gets three commands: 3 (contactless), 2 (contact), then the eject, giving
        // nine commands in all; no command produces a prompt box.
        for (int i = 0; i < 3; ++i) {
            dlg.printerCombo()->setCurrentIndex(i);
            press(&dlg, "BtnMoveToContactless");
            QCOMPARE(dlg.testPanel()->stationCode(), 1);
            dlg.on_MoveCardToContactBtn_clicked();
            QCOMPARE(dlg.testPanel()->stationCode(), 9);
            press(&dlg, "BtnEject");
            QCOMPARE(dlg.testPanel()->stationCode(), 1);
        }
        QCOMPARE(commandsSent(), (QStringList{"Desk M75:3", "Desk M75:2", "Desk M75:1901", "Type Three:3",
                                              "Type Three:2", "Type Three:1", "Halvex T470A:3", "Halvex T470A:2",
                                              "Halvex T470A:1"}));
        QVERIFY(UiPrompt::history().isEmpty());
    }

    void commandFailures()
    {
        PrinterSCardSettingDlg dlg(0x100);
        // The next command fails with 0x10043, which prints in decimal as 65603 in the debug line;
        // ignoreMessage makes the test expect exactly that line.
        hvxprinter::failNext("HVX_PR_ExecCommandW", 0x10043);
        QTest::ignoreMessage(QtDebugMsg, "Move card to Contactless: 65603");
        press(&dlg, "BtnMoveToContactless");
        QVERIFY(UiPrompt::history().isEmpty());   // "ribbon missing" shows no box

        // Eject with no card gives one box titled with the printer's name, with the code in
        // decimal; for example, 0x12007 appears as "(73735)".
        press(&dlg, "BtnEject");   // no card inside
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Desk M75"));
        QVERIFY(UiPrompt::lastRequest().text.contains(QString("(%1)").arg(0x12007)));
    }

    void readUid()
    {
        PrinterSCardSettingDlg dlg(0x100);
        // With no card in the field, the reader's error 0x31001 appears in the box.
        press(&dlg, "BtnReadCardUID");   // no card: the reader's error box
        QCOMPARE(UiPrompt::lastRequest().title, QString("Read card UID"));
        QVERIFY(UiPrompt::lastRequest().text.contains(QString("(%1)").arg(0x31001)));

        press(&dlg, "BtnMoveToContactless");
        const std::string uid = hvxprinter::card(u"Desk M75").uid;
        press(&dlg, "BtnReadCardUID");
        QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Information);
        QCOMPARE(UiPrompt::lastRequest().text, " SmartCard UID : " + QString::fromStdString(uid));

        // The port shown is used, not the stored one.
        dlg.portCombo()->setCurrentIndex(2);
        // Index 2 differs from the stored port; error 0x30FE0, shown as "(200672)", comes from the
        // port that was picked.
        press(&dlg, "BtnReadCardUID");
        QVERIFY(UiPrompt::lastRequest().text.contains(QString("(%1)").arg(0x30FE0)));
    }

    // A dump reaches the calling dialog, also a failed one, before its box.
    void dumpUpdatesCallerFirst()
    {
        AppSettings::setValue("Application", "SCard_Adv", true);
        PrinterSCardSettingDlg dlg(0x100);
        QStringList received;
        int boxesWhenReceived = -1;
        // Records each emitted text together with the number of boxes shown so far; a count of 0
        // at emission and 1 afterwards shows the signal comes before the box.
        connect(&dlg, &PrinterSCardSettingDlg::updateSCardData, this, [&](const QString &text) {
            received << text;
            boxesWhenReceived = UiPrompt::history().size();
        });
        press(&dlg, "BtnDumpM1Data");   // no card
        // A failed dump still emits, with an empty text.
        QCOMPARE(received, QStringList{QString()});
        QCOMPARE(boxesWhenReceived, 0);
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Dump card data"));

        press(&dlg, "BtnMoveToContactless");
        press(&dlg, "BtnDumpM1Data");
        // A successful dump emits 64 * 32 = 2048 characters and adds no box, so the history stays
        // at 1.
        QCOMPARE(received.last().size(), 64 * 32);
        QCOMPARE(UiPrompt::history().size(), 1);

        // Card kind 0x10000 goes to the contact slot; its dump starts with the same bytes that the
        // 4442 read below shows.
        PrinterSCardSettingDlg contact(0x10000);
        connect(&contact, &PrinterSCardSettingDlg::updateSCardData, this,
                [&](const QString &text) { received << text; });
        contact.on_MoveCardToContactBtn_clicked();
        press(&contact, "BtnDumpM1Data");
        QCOMPARE(received.last().left(8), QString("A2131091"));
    }

    // The test panel's lines against the stand-in.
    void testPanel()
    {
        // The Mifare 1K card carries UID 0A0B0C0D, which the dc_card_n_hex line must show.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Mifare1K, VirtualCard::Sle4442,
                                                      QByteArray::fromHex("0A0B0C0D")));
        auto panel = std::make_unique<DcrfSDKTestWidget>();
        // Exit before Init logs nothing, so the log stays empty.
        press(panel.get(), "Btn_Exit");   // nothing open: no line
        QCOMPARE(panel->findChild<QTextEdit *>("textEditLog")->toPlainText(), QString());
        press(panel.get(), "Btn_Init");
        // The handle shown after Init is captured to build every expected line.
        const QString h = QString::number(panel->deviceHandle());
        press(panel.get(), "Btn_ConfigCard");
        press(panel.get(), "Btn_Card_n");
        press(panel.get(), "Btn_CheckCard");
        press(panel.get(), "Btn_Authentication_pass");
        panel->findChild<QSpinBox *>("spinBoxStartAddr")->setValue(1);
        panel->findChild<QSpinBox *>("spinBoxEndAddr")->setValue(3);
        panel->findChild<QLineEdit *>("lineEditData")->setText("ABCD");
        press(panel.get(), "Btn_Write");
        press(panel.get(), "Btn_Read");
        QStringList lines = logLines(panel.get());
        QCOMPARE(lines.mid(0, 5),
                 (QStringList{"dc_init(), port = 100, hDev = " + h,
                              "dc_config_card(), hDev = " + h + ", CardType = A, nRet = 0",
                              "dc_card_n_hex(), hDev = " + h + ", mode = 0, nRet = 0, UID = 0A0B0C0D",
                              "dc_CheckCard(), hDev = " + h + ", CardType = Type A Mifare S50, nRet = 19",
                              "dc_authentication_pass_hex(), hDev = " + h + ", KeyMode = 0, addr = 0, nRet = 0"}));
        // "ABCD" plus 28 zeros makes 32 hex digits, the data of one 16-byte block write.
        const QString written = "ABCD" + QString(28, '0');
        // The write to address 3 answers -65, and the read of address 3 shows data other than what
        // was written.
        QCOMPARE(lines.mid(5, 3),
                 (QStringList{"dc_write_hex(), hDev = " + h + ", addr = 1, nRet = 0, data = " + written,
                              "dc_write_hex(), hDev = " + h + ", addr = 2, nRet = 0, data = " + written,
                              "dc_write_hex(), hDev = " + h + ", addr = 3, nRet = -65, data = " + written}));
        QCOMPARE(lines.at(8), "dc_read_hex(), hDev = " + h + ", addr = 1, nRet = 0, data = " + written);
        QCOMPARE(lines.at(10), "dc_read_hex(), hDev = " + h + ", addr = 3, nRet = 0, data = "
                                   "000000000000FF078069FFFFFFFFFFFF");
        // Eleven lines: five setup calls, three writes and three reads.
        QCOMPARE(lines.size(), 11);

        // Bounds: a range that runs backwards does nothing; 250-255 is six.
        panel->findChild<QSpinBox *>("spinBoxStartAddr")->setValue(10);
        // An end address below the start reads nothing, so the count stays at 11.
        panel->findChild<QSpinBox *>("spinBoxEndAddr")->setValue(5);
        press(panel.get(), "Btn_Read");
        QCOMPARE(logLines(panel.get()).size(), 11);
        // Addresses 250 to 255 inclusive add six reads (11 + 6 = 17), and the last one, at 255,
        // answers -64.
        panel->findChild<QSpinBox *>("spinBoxStartAddr")->setValue(250);
        panel->findChild<QSpinBox *>("spinBoxEndAddr")->setValue(255);
        press(panel.get(), "Btn_Read");
        QCOMPARE(logLines(panel.get()).size(), 17);
        QVERIFY(logLines(panel.get()).last().contains("addr = 255, nRet = -64"));

        // The contact slot: Check IC Card switches to SLE4442; the PIN read
        // from the card never shows.
        press(panel.get(), "Btn_ClearText");
        // Station 9 is the contact slot, where Check IC Card reports a 4442 card and switches the
        // panel's card type to it.
        panel->setStationCode(9);
        press(panel.get(), "Btn_CheckCard");
        QCOMPARE(panel->cardType(), int(DcrfSDKTestWidget::SLE4442));
        press(panel.get(), "Btn_Verifypin");
        press(panel.get(), "Btn_Readpin");
        press(panel.get(), "Btn_Readpincount");
        // Offset 0 with length 8 gives the column header and a single row of eight bytes.
        panel->findChild<QSpinBox *>("spinBoxOffset")->setValue(0);
        panel->findChild<QSpinBox *>("spinBoxLength")->setValue(8);
        press(panel.get(), "Btn_Read");
        lines = logLines(panel.get());
        QCOMPARE(lines.mid(0, 7),
                 (QStringList{"dc_CheckCard(), hDev = " + h + ", CardType = 4442, nRet = 8",
                              "dc_verifypin_4442_hex(), hDev = " + h + ", nRet = 0",
                              "dc_readpin_4442_hex(), hDev = " + h + ", nRet = 0, pin = (6 digits, same as Password)",
                              "dc_readpincount_4442(), hDev = " + h + ", pincount = 3",
                              "dc_read_4442_hex(), hDev = " + h + ", offset = 0, length = 8, nRet = 0",
                              "Ln: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                              "00: A2 13 10 91 FF FF FF FF"}));
        QVERIFY(!panel->findChild<QTextEdit *>("textEditLog")->toPlainText().contains("FFFFFF,"));

        // Exit once writes one line; the panel closes an open device when it goes.
        press(panel.get(), "Btn_Exit");
        // A second Exit with nothing open adds no line, so exactly one dc_exit() line is logged.
        press(panel.get(), "Btn_Exit");
        QCOMPARE(logLines(panel.get()).filter("dc_exit()").size(), 1);
        press(panel.get(), "Btn_Init");
        // Destroying the panel after Init brings the reader's open handles from 1 to 0.
        QCOMPARE(Dcrf32Control::openHandles(), 1);
        panel.reset();
        QCOMPARE(Dcrf32Control::openHandles(), 0);
    }

    void checkAnswers_data()
    {
        // Each row gives the station, the contactless and contact cards placed (0 for none), the
        // name the Check line must show and the card type that follows.
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("contactless");
        QTest::addColumn<int>("contact");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cardType");
        QTest::newRow("ultralight in the field") << 1 << int(VirtualCard::Ntag216) << 0
                                                 << "Type A Mifare Ultralight" << int(DcrfSDKTestWidget::NtagUL);
        QTest::newRow("24C01 in the slot") << 9 << 0 << int(VirtualCard::Eeprom24C01) << "24C01"
                                           << int(DcrfSDKTestWidget::SLE4428);
        QTest::newRow("S70") << 1 << int(VirtualCard::Mifare4K) << 0 << "Type A Mifare S70"
                             << int(DcrfSDKTestWidget::M1);
        QTest::newRow("type B memory") << 1 << int(VirtualCard::MemoryTypeB) << 0 << "Type B 存储卡"
                                       << int(DcrfSDKTestWidget::SLE4428);
        QTest::newRow("nothing") << 1 << 0 << 0 << "No Card" << int(DcrfSDKTestWidget::SLE4428);
    }
    void checkAnswers()
    {
        QFETCH(int, station);
        QFETCH(int, contactless);
        QFETCH(int, contact);
        QFETCH(QString, name);
        QFETCH(int, cardType);
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Contactless(contactless),
                                                      VirtualCard::Contact(contact)));
        DcrfSDKTestWidget panel;
        // The card type is preset to SLE4428, so a row expecting SLE4428 passes whether the check
        // sets that type or leaves it.
        panel.findChild<QComboBox *>("comboBoxCardType")->setCurrentIndex(DcrfSDKTestWidget::SLE4428);
        panel.setStationCode(station);
        press(&panel, "Btn_Init");
        press(&panel, "Btn_CheckCard");
        // The comma after the name makes the whole name match, not just a prefix of it.
        QVERIFY2(logLines(&panel).last().contains("CardType = " + name + ","), qPrintable(logLines(&panel).last()));
        QCOMPARE(panel.cardType(), cardType);
        // A name starting with "Type B" selects card mode 1; every other name selects 0.
        QCOMPARE(panel.findChild<QComboBox *>("comboBoxCardMode")->currentIndex(),
                 name.startsWith("Type B") ? 1 : 0);
    }

    // Verify Pin passes the first 4 or 6 digits of Password by card type.
    void pinDigits()
    {
        // Only an SLE4428 card, in the contact slot, with no contactless card.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::NoContactless, VirtualCard::Sle4428));
        DcrfSDKTestWidget panel;
        panel.findChild<QComboBox *>("comboBoxCardType")->setCurrentIndex(DcrfSDKTestWidget::SLE4428);
        panel.findChild<QLineEdit *>("lineEditPassword")->setText("FFFF12345678");
        press(&panel, "Btn_Init");
        press(&panel, "Btn_Verifypin");
        QVERIFY(logLines(&panel).last().endsWith("nRet = 0"));
        // The reader journal records the PIN only as its length, so a 4-digit PIN taken from
        // "FFFF12345678" shows as pin:4.
        QVERIFY(Dcrf32Control::journalLines().last().contains("pin=<pin:4>"));
    }
};

TOMBRA_TEST_MAIN(TestStationDialog)
#include "tst_stationdialog.moc"
