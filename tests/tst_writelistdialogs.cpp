/*
 * Drives the Mifare, NTAG and SLE4442/4428 write-list dialogs through their public slots as an
 * operator would. Every message box and file dialog is answered from UiPrompt's reply queue or a
 * handler, and each request is read back from its history. A case builds a dialog, often bound to
 * a DrawScene, ticks and fills row editors, then calls Add, Import, Export or Write. It then
 * checks the list, the table, the prompt texts and the files or virtual card that result. The
 * dialogs read and write AppSettings and the device state folder, so init resets both before every
 * case.
 */
#include "support/ChipEntries.h"
#include "support/ChipJobs.h"
#include "support/SpecialFiles.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"
#include "support/XmlTexts.h"

#include "app/MainWindow.h"
#include "core/AppSettings.h"
#include "core/ProtectedValue.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "smartcard/ChipSecrets.h"
#include "smartcard/SCardReader.h"
#include "smartcardui/Card4442Dialog.h"
#include "smartcardui/HexLineEdit.h"
#include "smartcardui/MifareBlockWidget.h"
#include "smartcardui/MifareDialog.h"
#include "smartcardui/NtagDialog.h"
#include "smartcardui/NtagPageWidget.h"
#include "smartcardui/PageListDialog.h"
#include "smartcardui/WriteListTables.h"

#include "platform/dcrf32/control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <map>
#include <memory>

using namespace ChipEntries;

// The Mifare, NTAG and SLE4442/4428 write-list dialogs, their files, and the
// main window's commands that open them.
namespace {

// Hex text that a fresh Mifare trailer row holds; mifareStart reads it from row 3 of sector 0. The
// range cases compare record 3 with it to show that a refused value left sector 0's trailer as it
// started.
const QString kTrailer = "FFFFFFFFFFFFFF078069FFFFFFFFFFFF";

// Returns the settings file as text, so a case can search it for keys or PINs in the clear. The
// sync comes first so that values set moments before are on disk when it is read. A file that
// cannot be opened gives an empty string.
QString settingsText()
{
    AppSettings::sync();
    QFile file(AppSettings::filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Returns the whole file as UTF-8 text, or an empty string when it cannot be opened. It serves
// both exact comparisons of exported XML and the failure context of QVERIFY2 messages.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Collects the text of column 0 for every table row, top to bottom. That is the sector for a
// Mifare list, the page for an NTAG list, and "New Password" or the byte offset for an SLE list.
// Every row must have an item in column 0, as the dialogs' tables fill it.
QStringList column0(QTableWidget *table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, 0)->text();
    return out;
}

// Sets the row's Write box. A dialog may react to the change at once: ticking a changed trailer
// asks a question. So a reply may have to be queued before the tick.
void tick(ChipRowWidget *row, bool on = true)
{
    row->writeBox()->setChecked(on);
}

// Types an entry into its editor row as an operator would.
void enter(ChipRowWidget *row, bool isWrite, int source, const QString &data, const QString &column)
{
    row->dataField()->setText(data);
    // Any source value but 1 selects index 0, the typed value.
    row->sourceCombo()->setCurrentIndex(source == 1 ? 1 : 0);
    // A column the combo does not list is not chosen: findText gives -1, and the combo keeps its
    // current column.
    const int index = row->columnCombo()->findText(column);
    if (index >= 0)
        row->columnCombo()->setCurrentIndex(index);
    // The Write box is set last and set to isWrite, so an entry not meant for writing leaves its
    // row unticked.
    tick(row, isWrite);
}

// The dialog of a list kind: "m1", "ntag", or an SLE list.
std::unique_ptr<WriteListDialog> dialogOf(const QString &kind)
{
    if (kind == "m1")
        return std::make_unique<MifareDialog>(QStringList());
    if (kind == "ntag")
        return std::make_unique<NtagDialog>(QStringList());
    // Every other kind, "sle" and "sle5" among them, gets the SLE dialog. Each dialog starts with
    // no data-source columns.
    return std::make_unique<Card4442Dialog>(QStringList());
}

// A write-list file whose chip elements hold every attribute their writer
// writes, but for those the case is about (ChipEntries::complete).
bool writeList(const QString &path, const QByteArray &xml, const QByteArrayList &without = {})
{
    return TestHarness::writeFile(path, ChipEntries::complete(xml, without));
}

// Mifare dialogs keep BlockValue entries and the page dialogs keep NtagPageValue ones, so the list
// is reached through the concrete type. A failed dynamic_cast is taken to mean an NTAG or SLE
// dialog, both PageListDialog, as dialogOf builds them.
bool listIsEmpty(WriteListDialog *dlg)
{
    if (auto *m1 = dynamic_cast<MifareDialog *>(dlg))
        return m1->writeList().isEmpty();
    return static_cast<PageListDialog *>(dlg)->writeList().isEmpty();
}

} // namespace

// Qt runs the private slots in declaration order and calls init before each one. m_sharedDialogs
// outlives single cases, so unwritableListsRefused can reuse one dialog across its data rows.
class TestWriteListDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Gives every case a fresh virtual-reader state folder and program folder. It removes the card
    // types, key lists and PINs earlier dialogs saved, so each dialog starts from its defaults.
    // The prompt history is cleared, so history() and lastRequest() see only this case's prompts.
    void init()
    {
        Dcrf32Control::setStateFolder(TestHarness::makeFolder("devices"));
        AppSettings::instance()->appDirPath = TestHarness::makeFolder("program");
        // Each group loses all three keys, whether or not a dialog of that kind stores them.
        for (const char *group : {"SmartCard/M1", "SmartCard/Ntag", "SmartCard/Card4442", "SmartCard/4442",
                                  "SmartCard/4428"}) {
            for (const char *key : {"CardType", "DefaultKeys", "Key"})
                AppSettings::remove(group, key);
        }
        // With SCard_Adv set, the Mifare dialog shows its Write button (writeAndDumpBack). With it
        // removed, mifareStart finds the button hidden.
        AppSettings::remove("Application", "SCard_Adv");
        AppSettings::remove("Application", "ContactCardType");   // a closed SLE dialog sets it
        // The folder the file dialogs start in. mifareFileRoundTrip checks that an export stores
        // it and that the next import opens there.
        AppSettings::remove("File", "SCardFilePath");
        UiPrompt::clearHistory();
    }

    // ---- Mifare ------------------------------------------------------------

    void mifareStart()
    {
        // A fresh dialog is an S50 card: 16 sectors, each shown through four of the 16 row
        // editors. The rest stay hidden until an S70's large sector needs them.
        MifareDialog dlg({});
        QCOMPARE(dlg.sectorCombo()->count(), 16);
        const QList<MifareBlockWidget *> rows = dlg.rowEditors();
        QCOMPARE(rows.size(), 16);
        for (int j = 0; j < 16; ++j)
            QCOMPARE(rows.at(j)->isHidden(), j > 3);
        // Row 0 of sector 0 is block 0, which holds the serial number (see
        // unwritableListsRefused), so its editor is disabled.
        QVERIFY(!rows.at(0)->isEnabled());
        QVERIFY(rows.at(3)->isTrailer);
        QCOMPARE(rows.at(3)->dataField()->text(), kTrailer);
        QVERIFY(!rows.at(1)->writeBox()->isChecked());
        QCOMPARE(dlg.keyTypeCombo()->currentIndex(), 0);
        QCOMPARE(dlg.keyCombo()->currentText(), QString("FFFFFFFFFFFF"));
        QVERIFY(dlg.writeButton()->isHidden());

        // As an S70 (type 1), sector 32 shows all 16 rows. The trailer moves to row 15, and row 3
        // becomes a plain data block.
        dlg.setCardType(1);
        dlg.sectorCombo()->setCurrentIndex(32);
        for (int j = 0; j < 16; ++j)
            QVERIFY(!rows.at(j)->isHidden());
        QVERIFY(rows.at(15)->isTrailer);
        QVERIFY(!rows.at(3)->isTrailer);
        // A row carries the sector it shows, so its block address follows the sector combo.
        QCOMPARE(rows.at(15)->sector, 32);
    }

    void mifareCardTypeSwitch()
    {
        // A saved card type of 1 makes the next dialog an S70 with 40 sectors.
        AppSettings::setValue("SmartCard/M1", "CardType", 1);
        MifareDialog dlg({});
        QCOMPARE(dlg.sectorCombo()->count(), 40);
        dlg.sectorCombo()->setCurrentIndex(35);
        // Switching to S50 while sector 35 is shown resets the combo to sector 0, since 35 is past
        // 16 sectors. The new type is written to the settings.
        dlg.cardTypeCombo()->setCurrentIndex(0);
        QCOMPARE(dlg.sectorCombo()->count(), 16);
        QCOMPARE(dlg.sectorCombo()->currentIndex(), 0);
        QCOMPARE(AppSettings::value("SmartCard/M1", "CardType").toInt(), 0);
        // Sector 7 exists on both cards, so a switch from S70 back to S50 leaves it shown.
        dlg.setCardType(1);
        dlg.sectorCombo()->setCurrentIndex(7);
        dlg.setCardType(0);
        QCOMPARE(dlg.sectorCombo()->currentIndex(), 7);

        // A switch to the smaller card with entries it does not take names
        // them; No keeps the type and the list, Yes takes them out of the
        // list and their rows. Every list exported then imports whole.
        dlg.setCardType(1);
        // Block 1 of sectors 2 and 35 is listed. Only sector 35 lies past an S50's sectors 0 to
        // 15, so the switch names that one.
        for (const int sector : {2, 35}) {
            dlg.sectorCombo()->setCurrentIndex(sector);
            tick(dlg.rowEditors().at(1));
            dlg.onBtnAddToList();
        }
        const QList<BlockValue> both = dlg.writeList();
        QCOMPARE(both.size(), 2);
        const QString path = TestHarness::makeFolder("m1switch") + "/list.xml";
        // Both answers run on the same dialog: first No, which leaves both entries and the S70
        // type, then Yes, which takes sector 35 out.
        for (const bool yes : {false, true}) {
            UiPrompt::clearHistory();
            // The reply is queued before the combo changes, because the switch asks at once.
            UiPrompt::queueReply(UiPrompt::Reply::button_(yes ? QMessageBox::Yes : QMessageBox::No));
            dlg.cardTypeCombo()->setCurrentIndex(0);
            QCOMPARE(UiPrompt::history().size(), 1);
            QVERIFY2(UiPrompt::lastRequest().text.contains("Sector 35, Block 1: An S50(1K) has sectors 0 to 15."),
                     qPrintable(UiPrompt::lastRequest().text));
            QCOMPARE(dlg.cardType(), yes ? 0 : 1);
            QCOMPARE(dlg.cardTypeCombo()->currentIndex(), dlg.cardType());
            QCOMPARE(dlg.sectorCombo()->count(), yes ? 16 : 40);
            QVERIFY(dlg.writeList() == (yes ? both.mid(0, 1) : both));
            // The editor record of sector 35, block 1 loses its tick only with Yes.
            QCOMPARE(dlg.blockRecord(MifareDialog::blockAddress(35, 1)).isWrite, !yes);
            // The old export is removed, so the import reads this round's file and not the last
            // one.
            QFile::remove(path);
            UiPrompt::queueReply(UiPrompt::Reply::file(path));
            dlg.onBtnExportToFile();
            // A new dialog, started from the settings, imports the file. Its list and card type
            // must match the exporter's, so the type travels in the file.
            MifareDialog back({});
            UiPrompt::queueReply(UiPrompt::Reply::file(path));
            back.onBtnImportToList();
            QVERIFY2(back.writeList() == dlg.writeList(), qPrintable(readFile(path) + UiPrompt::lastRequest().text));
            QCOMPARE(back.cardType(), dlg.cardType());
        }
        // A file whose card type does not take its entries is refused whole.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // This file names an S50 (M1Type 0) yet holds sector 35. The import refuses it with the
        // same text the switch shows and takes no entry.
        file.write("<M1Sectors M1Type=\"0\"><M1Block SectorID=\"35\" BlockID=\"1\" KeyType=\"0\" "
                   "Key=\"FFFFFFFFFFFF\" SourceType=\"0\" IsWrite=\"1\" data=\"00000000000000000000000000000000\" "
                   "dbColumn=\"\"/></M1Sectors>");
        file.close();
        MifareDialog refusing({});
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        refusing.onBtnImportToList();
        QVERIFY2(UiPrompt::lastRequest().text.contains("Sector 35, Block 1: An S50(1K) has sectors 0 to 15."),
                 qPrintable(UiPrompt::lastRequest().text));
        QVERIFY(refusing.writeList().isEmpty());
    }

    // Add to list keeps sector order with spans, replaces a sector's
    // entries, and Delete sector removes all of them.
    void mifareAddAndDelete()
    {
        MifareDialog dlg({});
        // Shows the sector and ticks exactly the given blocks among rows 0 to 2 before Add. Row 3,
        // the trailer, is left as it is.
        auto addSector = [&](int sector, QList<int> blocks) {
            dlg.sectorCombo()->setCurrentIndex(sector);
            for (int b = 0; b < 3; ++b)
                tick(dlg.rowEditors().at(b), blocks.contains(b));
            dlg.onBtnAddToList();
        };
        addSector(4, {1, 2});
        QCOMPARE(dlg.writeList().size(), 2);
        // The two rows of sector 4 share one cell in columns 0 and 2 (span 2). Column 3 has a cell
        // per block.
        QCOMPARE(dlg.table()->rowSpan(0, 0), 2);
        QCOMPARE(dlg.table()->rowSpan(0, 2), 2);
        QCOMPARE(dlg.table()->rowSpan(0, 3), 1);
        // Adding sector 4 again with only block 1 ticked replaces both of its entries, leaving
        // one.
        addSector(4, {1});
        QCOMPARE(dlg.writeList().size(), 1);
        addSector(9, {0, 1});
        addSector(2, {1});
        addSector(5, {0});
        // The table sorts by sector whatever the Add order: sectors 9, 2 and 5 came after 4, yet
        // read 2, 4, 5, 9, 9.
        QCOMPARE(column0(dlg.table()), (QStringList{"2", "4", "5", "9", "9"}));
        // Table row 3 is the first of sector 9's two rows, and column 3 shows its block, 0.
        QCOMPARE(dlg.table()->item(3, 3)->text(), QString("0"));

        // The current cell is sector 9's second row. Delete sector removes both of its rows, not
        // only the selected one.
        dlg.table()->setCurrentCell(4, 3);
        dlg.delOneWriteSector();
        QCOMPARE(column0(dlg.table()), (QStringList{"2", "4", "5"}));
        QCOMPARE(dlg.writeList().size(), 3);
        // Row 0 is sector 2's single entry, so deleting that block leaves sector 4 first.
        dlg.table()->setCurrentCell(0, 0);
        dlg.delOneWriteBlock();
        QCOMPARE(dlg.writeList().first().sector, 4);
        dlg.delAllWriteData();
        QCOMPARE(dlg.table()->rowCount(), 0);
        QVERIFY(dlg.writeList().isEmpty());
        // The editor records stay.
        QVERIFY(dlg.blockRecord(MifareDialog::blockAddress(9, 1)).isWrite);
    }

    // Keys: a new key goes first and becomes the sector's; the settings file
    // never holds a key in the clear.
    void mifareKeys()
    {
        {
            MifareDialog dlg({});
            // "ABC" has 3 characters where a key needs 12, so the save stops with the error text.
            dlg.keyCombo()->setCurrentText("ABC");
            dlg.onBtnSaveKey();
            QCOMPARE(UiPrompt::lastRequest().text, QString("Key length must be 12."));
            // Saving this key leaves DefaultKeys unwritten. The combo only grows to 7 with the key
            // saved below.
            dlg.keyCombo()->setCurrentText("A0A1A2A3A4A5");
            dlg.onBtnSaveKey();
            QVERIFY(!AppSettings::contains("SmartCard/M1", "DefaultKeys"));

            // With sector 3 shown and key type B chosen, a new key goes to the top of the combo
            // and becomes sector 3's key and key type. The next Add carries both into the entry.
            dlg.sectorCombo()->setCurrentIndex(3);
            dlg.keyTypeCombo()->setCurrentIndex(1);
            dlg.keyCombo()->setCurrentText("C1C2C3C4C5C6");
            dlg.onBtnSaveKey();
            QCOMPARE(dlg.keyCombo()->itemText(0), QString("C1C2C3C4C5C6"));
            QCOMPARE(dlg.keyCombo()->count(), 7);
            QCOMPARE(dlg.sectorKey(3), QString("C1C2C3C4C5C6"));
            QCOMPARE(dlg.sectorKeyType(3), 1);
            tick(dlg.rowEditors().at(1));
            dlg.onBtnAddToList();
            QCOMPARE(dlg.writeList().first().key, QString("C1C2C3C4C5C6"));
            // Column 1 shows the entry's key type as a letter: type 1 reads as B.
            QCOMPARE(dlg.table()->item(0, 1)->text(), QString("B"));
        }
        // The first dialog is destroyed by now, so whatever it saved is in the file before the
        // search. No key appears as plain text, not even the factory key FFFFFFFFFFFF.
        const QString ini = settingsText();
        for (const char *key : {"C1C2C3C4C5C6", "A0A1A2A3A4A5", "FFFFFFFFFFFF"})
            QVERIFY2(!ini.contains(key), key);
        // A new dialog reads the stored list back through ChipSecrets, with the key saved last
        // first.
        MifareDialog again({});
        QCOMPARE(again.keyCombo()->itemText(0), QString("C1C2C3C4C5C6"));

        // A plain list written by an older version is still read.
        AppSettings::setValue("SmartCard/M1", "DefaultKeys", QStringList{"111111111111", "222222222222"});
        MifareDialog legacy({});
        // Two plain keys give a combo of exactly two, so such a list is read as it stands.
        QCOMPARE(legacy.keyCombo()->count(), 2);
    }

    // Without a usable key file nothing is stored: no plain key, and the
    // list saved before stays.
    void secretsNeedTheKeyFile()
    {
        // A first list is stored while the key file is usable, so there is a value the failed save
        // must leave.
        ChipSecrets::writeList("SmartCard/M1", "DefaultKeys", {"A1A1A1A1A1A1"});
        const QVariant before = AppSettings::value("SmartCard/M1", "DefaultKeys");
        // Widening the key file's read access makes it unusable. The guard removes the file when
        // the case ends, however it ends.
        QFile key(ProtectedValue::keyFilePath());
        const auto removeKey = qScopeGuard([&key] { key.remove(); });
        QVERIFY(key.setPermissions(key.permissions() | QFileDevice::ReadOther));
        // Both warnings are expected; QTest fails the case if one of them is not emitted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a private key file"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("SmartCard/M1/DefaultKeys was not saved"));
        ChipSecrets::writeList("SmartCard/M1", "DefaultKeys", {"B2B2B2B2B2B2"});
        // The stored value is the one from before, and the new key appears nowhere in the settings
        // file.
        QCOMPARE(AppSettings::value("SmartCard/M1", "DefaultKeys"), before);
        QVERIFY(!settingsText().contains("B2B2B2B2B2B2"));
    }

    // A key file that cannot be used: Save Key and the remembered PIN tell
    // the operator that nothing was saved and why, and show nothing new.
    void keysNotSavedAreReported()
    {
        // Storing the defaults first means a key file exists for the permission change below.
        ChipSecrets::writeList("SmartCard/M1", "DefaultKeys", MifareDialog::defaultKeys());
        QFile key(ProtectedValue::keyFilePath());
        const auto removeKey = qScopeGuard([&key] { key.remove(); });
        // Group read access is enough to make the file unusable, as other users' access is in the
        // case before.
        QVERIFY(key.setPermissions(key.permissions() | QFileDevice::ReadGroup));

        MifareDialog m1({});
        m1.keyCombo()->setCurrentText("C1C2C3C4C5C6");
        m1.onBtnSaveKey();
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Error"));
        QVERIFY2(UiPrompt::lastRequest().text.startsWith("The key was not saved.\nThe key file "),
                 qPrintable(UiPrompt::lastRequest().text));
        QVERIFY(UiPrompt::lastRequest().text.contains("can be used by other users"));
        // The combo does not gain the key the save could not store.
        QVERIFY(m1.keyCombo()->findText("C1C2C3C4C5C6") < 0);

        Card4442Dialog sle({});
        sle.pinCombo()->setCurrentText("A1B2C3");
        sle.onBtnSaveKey();
        QVERIFY(UiPrompt::lastRequest().text.startsWith("The PIN was not saved.\n"));
        QVERIFY(sle.pinCombo()->findText("A1B2C3") < 0);
        UiPrompt::clearHistory();
        // The type switch stores the SLE4442 PIN, a further save that fails, so it too reports
        // exactly once.
        sle.cardTypeCombo()->setCurrentIndex(1);   // remembers the SLE4442 PIN
        QCOMPARE(UiPrompt::history().size(), 1);
        QVERIFY(UiPrompt::lastRequest().text.startsWith("The PIN was not saved.\n"));
    }

    // A changed sector trailer: No keeps it ticked and it enters the list
    // with its keys, also after further editing; access bytes that do not
    // match their complements never enter it.
    void mifareTrailerKeys()
    {
        MifareDialog dlg({});
        dlg.sectorCombo()->setCurrentIndex(4);
        // Row 3 of sector 4 is its trailer, which holds the keys and the access bytes.
        ChipRowWidget *trailer = dlg.rowEditors().at(3);
        // The keys differ from the default trailer's, so ticking this row asks a question.
        const QString keys = "A0A1A2A3A4A5FF078069B0B1B2B3B4B5";
        trailer->dataField()->setText(keys);
        // The No reply is queued before the tick, which asks at once. processEvents lets the
        // dialog finish handling the change before Add reads the row.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        tick(trailer);
        QCoreApplication::processEvents();
        dlg.onBtnAddToList();
        QCOMPARE(dlg.writeList().size(), 1);
        QCOMPARE(dlg.writeList().at(0).block, 3);
        QCOMPARE(dlg.writeList().at(0).data, keys);

        const QString other = "C0C1C2C3C4C5FF078069B0B1B2B3B4B5";
        // Editing the data of a ticked trailer keeps its tick. The next Add replaces the sector's
        // single entry with the new text.
        trailer->dataField()->setText(other);
        QCoreApplication::processEvents();
        QVERIFY(trailer->writeBox()->isChecked());
        dlg.onBtnAddToList();
        QCOMPARE(dlg.writeList().size(), 1);
        QCOMPARE(dlg.writeList().at(0).data, other);

        // Access bytes that do not match: left out, and the operator is told
        // why; the row stays ticked as the operator left it.
        trailer->dataField()->setText("C0C1C2C3C4C5FF078169B0B1B2B3B4B5");
        UiPrompt::clearHistory();
        // The text typed above differs from the trailer before only in its ninth byte (81 for 80).
        // The refused trailer was the sector's only entry, so the list ends empty: Add replaces a
        // sector's entries and does not keep the old trailer.
        dlg.onBtnAddToList();
        QVERIFY(dlg.writeList().isEmpty());
        QCOMPARE(UiPrompt::history().size(), 1);
        QVERIFY2(UiPrompt::lastRequest().text.contains("access bytes of this trailer do not match")
                     && UiPrompt::lastRequest().text.contains("Sector 4, Block 3"),
                 qPrintable(UiPrompt::lastRequest().text));
        // Leaving sector 4 and coming back reloads the row from its record, which still carries
        // the tick.
        dlg.sectorCombo()->setCurrentIndex(5);
        dlg.sectorCombo()->setCurrentIndex(4);
        QVERIFY(trailer->writeBox()->isChecked());
    }

    // Entries that lock the card for good enter the list only when the
    // operator agrees, from the editor and from a file, and the table marks
    // them.
    void lockingEntriesAsked()
    {
        // A trailer text the dialog treats as locking the card for good, as the question below
        // shows.
        const QString locking = "C0C1C2C3C4C500F0FF69D0D1D2D3D4D5";
        MifareDialog dlg({});
        dlg.sectorCombo()->setCurrentIndex(2);
        // Block 1 is a plain data entry, so No to the lock question still leaves it in the list.
        dlg.rowEditors().at(1)->dataField()->setText(QString(32, '1'));
        tick(dlg.rowEditors().at(1));
        ChipRowWidget *trailer = dlg.rowEditors().at(3);
        trailer->dataField()->setText(locking);
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));   // keep the keys
        tick(trailer);
        QCoreApplication::processEvents();
        // Cleared after the key question, so the count below sees only the question Add asks.
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        dlg.onBtnAddToList();
        QCOMPARE(UiPrompt::history().size(), 1);
        QVERIFY2(UiPrompt::lastRequest().text.contains("lock the card for good")
                     && UiPrompt::lastRequest().text.contains("Sector 2, Block 3"),
                 qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(dlg.writeList().size(), 1);
        QCOMPARE(dlg.writeList().at(0).block, 1);
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        // With Yes, a second Add takes the trailer in. Its row in column 4 carries the lock mark,
        // and block 1's row does not.
        dlg.onBtnAddToList();
        QCOMPARE(dlg.writeList().size(), 2);
        QVERIFY(dlg.table()->item(1, 4)->text().contains(WriteListTable::locksMark()));
        QVERIFY(!dlg.table()->item(0, 4)->text().contains(WriteListTable::locksMark()));

        // From a file: No keeps the list as it was.
        const QString folder = TestHarness::makeFolder("locking");
        writeList(folder + "/m1.xml", ("<M1Sectors M1Type=\"0\"><M1Block SectorID=\"5\" BlockID=\"3\" "
                                                    "Key=\"FFFFFFFFFFFF\" IsWrite=\"1\" data=\"" + locking + "\"/></M1Sectors>").toUtf8());
        const QList<BlockValue> before = dlg.writeList();
        UiPrompt::clearHistory();
        // The three replies answer, in order: the question about the current list, the file
        // dialog, and the lock question.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/m1.xml"));
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        dlg.onBtnImportToList();
        QVERIFY(UiPrompt::lastRequest().text.contains("Sector 5, Block 3"));
        // No to the lock question refuses the whole file. The list is the one from before, not the
        // file's non-locking part.
        QCOMPARE(dlg.writeList(), before);
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/m1.xml"));
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        // With Yes, the file's single entry replaces the old list and is marked as locking.
        dlg.onBtnImportToList();
        QCOMPARE(dlg.writeList().size(), 1);
        QVERIFY(dlg.table()->item(0, 4)->text().contains(WriteListTable::locksMark()));

        // NTAG213: lock bytes, the dynamic lock page, CFGLCK and page 3.
        writeList(folder + "/ntag.xml",
                               "<NtagPages NtagCardType=\"0\">"
                               "<NTagPageData PageNum=\"2\" IsWrite=\"1\" data=\"0000FFFF\"/>"
                               "<NTagPageData PageNum=\"3\" IsWrite=\"1\" data=\"E1101200\"/>"
                               "<NTagPageData PageNum=\"5\" IsWrite=\"1\" data=\"01020304\"/>"
                               "<NTagPageData PageNum=\"40\" IsWrite=\"1\" data=\"FFFFFF00\"/>"
                               "<NTagPageData PageNum=\"42\" IsWrite=\"1\" data=\"40000000\"/></NtagPages>");
        // The file was written above with one plain page (5) and four the dialog treats as
        // locking.
        NtagDialog ntag({});
        // Type 2 shows 231 pages and so takes every page number in the file; the only question is
        // about locking.
        ntag.setCardType(2);
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/ntag.xml"));
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        ntag.onBtnImportToList();
        QVERIFY(ntag.writeList().isEmpty());
        const QString asked = UiPrompt::lastRequest().text;
        // Pages 2, 3, 40 and 42 are named and page 5 is not, yet No refuses all five entries.
        for (const char *page : {"Page 2:", "Page 3:", "Page 40:", "Page 42:"})
            QVERIFY2(asked.contains(page), qPrintable(asked));
        QVERIFY(!asked.contains("Page 5:"));
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/ntag.xml"));
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        ntag.onBtnImportToList();
        QCOMPARE(ntag.writeList().size(), 5);
        // Table row 2 is page 5 in file order, shown without the mark; page 40 in row 3 carries
        // it.
        QCOMPARE(ntag.table()->item(2, 1)->text(), QString("01020304"));
        QVERIFY(ntag.table()->item(3, 1)->text().contains(WriteListTable::locksMark()));

        // In the editor: No leaves the locking page out, the others enter.
        NtagDialog editor({});
        // The dialog is left on type 0, where row 40 is the NTAG213 page the file case above
        // counts as locking.
        editor.setCardType(1);
        editor.setCardType(0);
        editor.rowEditors().at(40)->dataField()->setText("FFFFFF00");
        tick(editor.rowEditors().at(40));
        editor.rowEditors().at(6)->dataField()->setText("06060606");
        tick(editor.rowEditors().at(6));
        // No leaves page 40 out while page 6 enters: in the editor, the lock question filters
        // entries instead of refusing the Add.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        editor.onBtnAddToList();
        QCOMPARE(editor.writeList().size(), 1);
        QCOMPARE(editor.writeList().at(0).pageNum, 6);
    }

    // Import refuses a list with two entries for one block or page, or two
    // keys for one sector, naming it.
    void repeatedEntriesRefused_data()
    {
        // Each row gives the dialog kind, the entries that go inside the list's root, and a text
        // the refusal must contain.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("message");
        QTest::newRow("one block twice")
            << "m1" << "<M1Block SectorID=\"2\" BlockID=\"1\" IsWrite=\"0\"/><M1Block SectorID=\"2\" BlockID=\"1\" IsWrite=\"0\"/>"
            << "Two entries name the same block (SectorID=2, BlockID=1)";
        // The second entry's KeyType is whatever ChipEntries::complete fills in. The expected
        // message shows that it counts as a different key from type 1.
        QTest::newRow("one sector, two keys")
            << "m1" << "<M1Block SectorID=\"2\" BlockID=\"1\" Key=\"FFFFFFFFFFFF\" IsWrite=\"0\"/>"
                       "<M1Block SectorID=\"2\" BlockID=\"2\" Key=\"A0A1A2A3A4A5\" IsWrite=\"0\"/>"
            << "Entries of one sector carry different keys (SectorID=2)";
        QTest::newRow("one sector, two key types")
            << "m1" << "<M1Block SectorID=\"2\" BlockID=\"1\" KeyType=\"1\" IsWrite=\"0\"/><M1Block SectorID=\"2\" BlockID=\"2\" IsWrite=\"0\"/>"
            << "Entries of one sector carry different keys (SectorID=2)";
        QTest::newRow("one page twice") << "ntag" << "<NTagPageData PageNum=\"7\" IsWrite=\"0\"/><NTagPageData PageNum=\"7\" IsWrite=\"0\"/>"
                                        << "Two entries name the same block (PageNum=7)";
        // SLE lists use NTagPageData entries too; PageNum -1 is the new-PIN row, given twice here.
        QTest::newRow("one row twice") << "sle" << "<NTagPageData PageNum=\"-1\" IsWrite=\"0\"/><NTagPageData PageNum=\"-1\" IsWrite=\"0\"/>"
                                       << "Two entries name the same block (PageNum=-1)";
    }
    void repeatedEntriesRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, entries);
        QFETCH(QString, message);
        const QString path = TestHarness::makeFolder("repeated") + "/list.xml";
        // The root element follows the kind, so one row format serves all three dialogs.
        const QString root = kind == "m1" ? "M1Sectors" : kind == "ntag" ? "NtagPages" : "Pages4442";
        writeList(path, QString("<%1>%2</%1>").arg(root, entries).toUtf8());
        const std::unique_ptr<WriteListDialog> dlg = dialogOf(kind);
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        dlg->onBtnImportToList();
        QVERIFY2(UiPrompt::lastRequest().text.contains(message), qPrintable(UiPrompt::lastRequest().text));
        // The dialog started empty, so an empty list shows the whole file was refused, not just
        // the repeated entry.
        QVERIFY(listIsEmpty(dlg.get()));
    }

    // Numbers outside every card: a file holding one is refused with a
    // message and changes nothing; from the side they reach no editor
    // record and no sector key.
    void outOfRangeEntries_data()
    {
        // Sectors and blocks outside an S70, pages past 230, and SLE rows past 63 or below -1 (-1
        // being the new PIN) lie on no card.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entry");
        QTest::newRow("sector INT_MAX") << "m1" << "<M1Block SectorID=\"2147483647\" BlockID=\"0\" IsWrite=\"1\"/>";
        QTest::newRow("sector 1, block -1")
            << "m1" << "<M1Block SectorID=\"1\" BlockID=\"-1\" Key=\"A0A1A2A3A4A5\" IsWrite=\"1\" data=\"" + kTrailer + "\"/>";
        QTest::newRow("sector -1") << "m1" << "<M1Block SectorID=\"-1\" BlockID=\"3\" IsWrite=\"1\"/>";
        QTest::newRow("sector 2, block 4") << "m1" << "<M1Block SectorID=\"2\" BlockID=\"4\" IsWrite=\"1\"/>";
        QTest::newRow("page 231") << "ntag" << "<NTagPageData PageNum=\"231\" IsWrite=\"1\"/>";
        QTest::newRow("page INT_MAX") << "ntag" << "<NTagPageData PageNum=\"2147483647\" IsWrite=\"1\"/>";
        QTest::newRow("page -1") << "ntag" << "<NTagPageData PageNum=\"-1\" IsWrite=\"1\"/>";
        QTest::newRow("row 64") << "sle" << "<NTagPageData PageNum=\"64\" IsWrite=\"1\"/>";
        QTest::newRow("row INT_MAX") << "sle" << "<NTagPageData PageNum=\"2147483647\" IsWrite=\"1\"/>";
        QTest::newRow("row -2") << "sle" << "<NTagPageData PageNum=\"-2\" IsWrite=\"1\"/>";
        // Numbers that are no whole number in range, or missing: never read as 0.
        const QString keys = "data=\"C0C1C2C3C4C5FF078069D0D1D2D3D4D5\"";
        // 4294967296 is 2^32. Cut to 32 bits it would read as 0, and with BlockID 3 it would land
        // on sector 0's trailer, the record the side check below watches.
        QTest::newRow("sector 2^32") << "m1" << "<M1Block SectorID=\"4294967296\" BlockID=\"3\" IsWrite=\"1\" " + keys + "/>";
        QTest::newRow("sector 99999999999") << "m1" << "<M1Block SectorID=\"99999999999\" BlockID=\"1\" IsWrite=\"1\"/>";
        QTest::newRow("sector abc") << "m1" << "<M1Block SectorID=\"abc\" BlockID=\"3\" IsWrite=\"1\" " + keys + "/>";
        QTest::newRow("sector 1.5") << "m1" << "<M1Block SectorID=\"1.5\" BlockID=\"1\" IsWrite=\"1\"/>";
        QTest::newRow("sector +1") << "m1" << "<M1Block SectorID=\"+1\" BlockID=\"1\" IsWrite=\"1\"/>";
        QTest::newRow("sector missing") << "m1" << "<M1Block BlockID=\"3\" IsWrite=\"1\" " + keys + "/>";
        QTest::newRow("block missing") << "m1" << "<M1Block SectorID=\"0\" IsWrite=\"1\"/>";
        // 4294967299 is 2^32 + 3; cut to 32 bits it would read as block 3.
        QTest::newRow("block 2^32+3") << "m1" << "<M1Block SectorID=\"0\" BlockID=\"4294967299\" IsWrite=\"1\" " + keys + "/>";
        QTest::newRow("key type abc") << "m1" << "<M1Block SectorID=\"0\" BlockID=\"1\" KeyType=\"abc\" IsWrite=\"1\"/>";
        QTest::newRow("key type 2") << "m1" << "<M1Block SectorID=\"0\" BlockID=\"1\" KeyType=\"2\" IsWrite=\"1\"/>";
        QTest::newRow("source -1") << "m1" << "<M1Block SectorID=\"0\" BlockID=\"1\" SourceType=\"-1\" IsWrite=\"1\"/>";
        QTest::newRow("write flag true") << "m1" << "<M1Block SectorID=\"0\" BlockID=\"1\" IsWrite=\"true\"/>";
        QTest::newRow("write flag 2^32") << "m1" << "<M1Block SectorID=\"0\" BlockID=\"1\" IsWrite=\"4294967296\"/>";
        QTest::newRow("page 9999999999") << "ntag" << "<NTagPageData PageNum=\"9999999999\" IsWrite=\"1\"/>";
        // 4294967302 is 2^32 + 6; cut to 32 bits it would read as page 6.
        QTest::newRow("page 2^32+6") << "ntag" << "<NTagPageData PageNum=\"4294967302\" IsWrite=\"1\"/>";
        QTest::newRow("page abc") << "ntag" << "<NTagPageData PageNum=\"abc\" IsWrite=\"1\"/>";
        QTest::newRow("page 1.5") << "ntag" << "<NTagPageData PageNum=\"1.5\" IsWrite=\"1\"/>";
        QTest::newRow("page +6") << "ntag" << "<NTagPageData PageNum=\"+6\" IsWrite=\"1\"/>";
        QTest::newRow("page missing") << "ntag" << "<NTagPageData IsWrite=\"1\"/>";
        QTest::newRow("page empty") << "ntag" << "<NTagPageData PageNum=\"\" IsWrite=\"1\"/>";
        QTest::newRow("page source x") << "ntag" << "<NTagPageData PageNum=\"6\" SourceType=\"x\" IsWrite=\"1\"/>";
        QTest::newRow("row 2^32") << "sle" << "<NTagPageData PageNum=\"4294967296\" IsWrite=\"1\"/>";
        QTest::newRow("row abc") << "sle" << "<NTagPageData PageNum=\"abc\" IsWrite=\"1\"/>";
        QTest::newRow("row 1.5") << "sle" << "<NTagPageData PageNum=\"1.5\" IsWrite=\"1\"/>";
        QTest::newRow("row +1") << "sle" << "<NTagPageData PageNum=\"+1\" IsWrite=\"1\"/>";
        QTest::newRow("row missing") << "sle" << "<NTagPageData IsWrite=\"1\"/>";
        QTest::newRow("row -7") << "sle" << "<NTagPageData PageNum=\"-7\" IsWrite=\"1\"/>";
    }
    void outOfRangeEntries()
    {
        QFETCH(QString, kind);
        QFETCH(QString, entry);
        const QString path = TestHarness::makeFolder("ranges") + "/list.xml";
        // Queues Yes for the question about the current list, then the file, since every dialog in
        // this case already holds an entry.
        auto import = [&path](WriteListDialog *dlg) {
            UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
            UiPrompt::queueReply(UiPrompt::Reply::file(path));
            dlg->onBtnImportToList();
            QCOMPARE(UiPrompt::lastRequest().title, QString("Load File"));
            // A setting of 0 or 1 that is not is told as such.
            const QString tag = QTest::currentDataTag();
            // A tag naming a key type, source or write flag is a setting; "missing" is tested
            // first. For example, "sector missing" expects the lacking-attribute text and "key
            // type abc" expects the text about neither 0 nor 1.
            const bool setting = tag.contains("type") || tag.contains("source") || tag.contains("flag");
            const char *told = tag.contains("missing") ? "lacks an attribute it needs"
                               : setting                ? "is neither 0 nor 1"
                                                        : "An entry lies outside the card";
            QVERIFY2(UiPrompt::lastRequest().text.contains(told), qPrintable(UiPrompt::lastRequest().text));
        };
        // A number the case leaves out is not filled in.
        const QString tag = QTest::currentDataTag();
        // The attribute that a "missing" row leaves out is passed here and again when the file is
        // written, so complete does not supply it.
        const QByteArrayList without = tag == "sector missing"  ? QByteArrayList{"SectorID"}
                                       : tag == "block missing" ? QByteArrayList{"BlockID"}
                                       : tag.contains("missing") ? QByteArrayList{"PageNum"}
                                                                 : QByteArrayList{};
        // The entry is completed in the same way, so the side check below parses the same element
        // the file holds.
        entry = QString::fromUtf8(ChipEntries::complete(entry.toUtf8(), without));
        if (kind == "m1") {
            // The file starts with a valid entry and names an S70. A refusal must therefore also
            // leave the dialog's card type at 0.
            writeList(path, ("<M1Sectors M1Type=\"1\"><M1Block SectorID=\"5\" BlockID=\"1\" IsWrite=\"0\"/>" + entry
                                          + "</M1Sectors>").toUtf8(), without);
            DrawScene scene;
            // The scene's two entries become the dialog's list, which the failed import must leave
            // unchanged.
            scene.m_m1Blocks = {m1Block(2, 1, QString(32, '2')), m1Block(3, 1, QString(32, '3'))};
            MifareDialog dlg({});
            dlg.setScene(&scene);
            const QList<BlockValue> before = dlg.writeList();
            import(&dlg);
            QCOMPARE(dlg.writeList(), before);
            QCOMPARE(dlg.cardType(), 0);

            // The same entry from the side.
            QXmlStreamReader reader(entry);
            reader.readNextStartElement();
            BlockValue value;
            // Parsing the entry on its own must fail as well.
            QVERIFY(!value.readXml(&reader));
            // An entry whose sector and block are in range was refused for some other attribute,
            // such as its key type or write flag. No record check applies to it.
            if (value.inRange())
                return;   // only another number was refused
            // The value that failed to parse is still put into a scene, as a document could hold
            // it. The dialog must not touch record 3 (sector 0's trailer) or set a key on sectors
            // 0 to 2.
            DrawScene side;
            side.m_m1Blocks = {value};
            MifareDialog fromSide({});
            fromSide.setScene(&side);
            QCOMPARE(fromSide.blockRecord(3).data, kTrailer);
            QVERIFY(!fromSide.blockRecord(3).isWrite);
            for (int sector : {0, 1, 2})
                QCOMPARE(fromSide.sectorKey(sector), QString("FFFFFFFFFFFF"));
        } else {
            const bool sle = kind == "sle";
            writeList(path, (QString(sle ? "<Pages4442 CardType4442=\"1\" Key4442=\"1234\">" : "<NtagPages NtagCardType=\"2\">")
                                             + QString("<NTagPageData PageNum=\"5\" IsWrite=\"0\"/>") + entry
                                             + (sle ? "</Pages4442>" : "</NtagPages>")).toUtf8(), without);
            DrawScene side;   // outlives the dialogs, which hand their list back to it
            std::unique_ptr<PageListDialog> dlg;
            if (sle)
                dlg.reset(new Card4442Dialog({}));
            else
                dlg.reset(new NtagDialog({}));
            // Row 6 is ticked and added, so the dialog holds an entry the import must keep.
            dlg->rowEditors().at(6)->writeBox()->setChecked(true);
            dlg->onBtnAddToList();
            const QList<NtagPageValue> before = dlg->writeList();
            import(dlg.get());
            QCOMPARE(dlg->writeList(), before);
            QCOMPARE(dlg->cardType(), 0);

            // The same entry from the side reaches no record.
            QXmlStreamReader reader(entry);
            reader.readNextStartElement();
            NtagPageValue value;
            const bool read = value.readXml(&reader);
            // Whether the number lies on the card is judged by the value's own range check for its
            // kind.
            const bool onCard = sle ? value.isContactRow() : value.isNtagPage();
            // A value may parse, or lie on the card, but not both.
            QVERIFY(!(read && onCard));
            if (onCard)
                return;   // only another number was refused
            // The scene's contact chip is set to type 1, the SLE4428 with 65 rows, the larger of
            // the two.
            if (sle) {
                side.m_pCard4442->cardType = 1;
                side.m_pCard4442->rows = {value};
                auto *fromSide = new Card4442Dialog({});
                fromSide->setScene(&side);
                dlg.reset(fromSide);
            } else {
                side.m_ntagPages = {value};
                auto *fromSide = new NtagDialog({});
                fromSide->setScene(&side);
                dlg.reset(fromSide);
            }
            // The scene's entry becomes the dialog's list unchanged, yet none of the 65 SLE or 256
            // NTAG records is ticked because of it.
            QCOMPARE(dlg->writeList().size(), 1);
            for (int i = 0; i < (sle ? 65 : 256); ++i)
                QVERIFY(!dlg->record(i).isWrite);
        }
    }

    // Files beyond what a card can hold are refused before their entries
    // are taken; a full S70 list is read.
    void importLimits()
    {
        const QString folder = TestHarness::makeFolder("limits");
        // 300 KiB of data in one attribute puts the file past the 262144 bytes an import reads;
        // the export size case shows that figure.
        writeList(folder + "/huge.xml",
                               "<M1Sectors M1Type=\"1\"><M1Block SectorID=\"1\" BlockID=\"1\" IsWrite=\"1\" data=\""
                                   + QByteArray(300 * 1024, 'A') + "\"/></M1Sectors>");
        // Builds an S70 list in address order. The first 128 entries cover sectors 0 to 31 at 4
        // blocks each, and the next 128 cover sectors 32 to 39 at 16 each, so 256 fill the card.
        // For example, entry 5 is sector 1, block 1 and entry 130 is sector 32, block 2. Entry 256
        // would be sector 40, which % 40 turns into sector 0, block 0, so every number stays in
        // range.
        auto list = [](int entries) {
            QByteArray xml = "<M1Sectors M1Type=\"1\">";
            for (int i = 0; i < entries; ++i) {
                const int sector = (i < 128 ? i / 4 : 32 + (i - 128) / 16);
                const int block = i < 128 ? i % 4 : (i - 128) % 16;
                // Trailers take kTrailer and data blocks take 32 C's, so every entry is one the
                // card takes.
                const bool trailer = block == (sector < 32 ? 3 : 15);
                xml += QString("<M1Block SectorID=\"%1\" BlockID=\"%2\" Key=\"FFFFFFFFFFFF\" IsWrite=\"%3\" data=\"%4\"/>")
                           .arg(sector % 40)
                           .arg(block)
                           .arg(i == 0 ? 0 : 1)   // block 0 is never written
                           .arg(trailer ? kTrailer : QString(32, 'C'))
                           .toUtf8();
            }
            return xml + "</M1Sectors>";
        };
        writeList(folder + "/full.xml", list(256));
        writeList(folder + "/more.xml", list(257));
        // 232 entries are one more than the 231 pages of tag type 2.
        QByteArray pages = "<NtagPages NtagCardType=\"2\">";
        for (int i = 0; i < 232; ++i)
            pages += "<NTagPageData PageNum=\"4\" IsWrite=\"1\"/>";
        writeList(folder + "/pages.xml", pages + "</NtagPages>");

        // A listed sector 5 shows that each refused file left the list alone.
        MifareDialog dlg({});
        dlg.sectorCombo()->setCurrentIndex(5);
        tick(dlg.rowEditors().at(1));
        dlg.onBtnAddToList();
        for (const char *name : {"huge.xml", "more.xml"}) {
            // Yes answers the question about the current list; the refusal then comes from reading
            // the file.
            UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
            UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/" + name));
            dlg.onBtnImportToList();
            QCOMPARE(UiPrompt::lastRequest().title, QString("Load File"));
            QVERIFY(UiPrompt::lastRequest().text.startsWith("Cannot read file " + folder + "/" + name));
            QCOMPARE(column0(dlg.table()), QStringList{"5"});
        }
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/full.xml"));
        dlg.onBtnImportToList();
        // No Load File prompt appears for the full list, and all 256 entries reach the table.
        for (const UiPrompt::Request &request : UiPrompt::history())
            QVERIFY(request.title != "Load File");
        QCOMPARE(dlg.writeList().size(), 256);
        QCOMPARE(dlg.table()->rowCount(), 256);

        NtagDialog ntag({});
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/pages.xml"));
        ntag.onBtnImportToList();
        QCOMPARE(UiPrompt::lastRequest().title, QString("Load File"));
        QVERIFY(ntag.writeList().isEmpty());
    }

    // At the dialog's minimum size every row editor shows its whole data
    // field and its Write box, without a horizontal scroll bar.
    void rowsReadableAtMinimumSize_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("type");
        QTest::newRow("SLE4442") << "sle" << 0;
        QTest::newRow("SLE4428") << "sle" << 1;
        QTest::newRow("Mifare S70, sector 32") << "m1" << 1;
        QTest::newRow("NTAG216") << "ntag" << 2;
    }
    void rowsReadableAtMinimumSize()
    {
        QFETCH(QString, kind);
        QFETCH(int, type);
        // A long column name widens each row's column combo; the rows must still fit with it.
        const QStringList columns{"Employee number of the card holder", "Id"};
        std::unique_ptr<WriteListDialog> dlg;
        QList<ChipRowWidget *> rows;
        if (kind == "sle") {
            auto *sle = new Card4442Dialog(columns);
            sle->setCardType(type);
            for (NtagPageWidget *row : sle->rowEditors())
                rows << row;
            dlg.reset(sle);
        } else if (kind == "m1") {
            auto *m1 = new MifareDialog(columns);
            m1->setCardType(type);
            m1->sectorCombo()->setCurrentIndex(32);
            for (MifareBlockWidget *row : m1->rowEditors())
                rows << row;
            dlg.reset(m1);
        } else {
            auto *ntag = new NtagDialog(columns);
            ntag->setCardType(type);
            for (NtagPageWidget *row : ntag->rowEditors())
                rows << row;
            dlg.reset(ntag);
        }
        // The dialog is resized to its minimum and the test waits until it is exposed, so layouts
        // settle before widths are read. The size must still be the minimum afterwards.
        dlg->resize(dlg->minimumSize());
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        QCoreApplication::processEvents();
        QCOMPARE(dlg->size(), dlg->minimumSize());
        QScrollArea *area = dlg->scrollArea();
        QVERIFY(!area->horizontalScrollBar()->isVisible());
        int shown = 0;
        for (ChipRowWidget *row : rows) {
            // Rows of other sectors or card types are hidden and skipped.
            if (!row->isVisibleTo(dlg.get()))
                continue;
            ++shown;
            // The Write box's rectangle in viewport coordinates must end inside the viewport, so
            // it can be reached without horizontal scrolling.
            const QRect box(row->writeBox()->mapTo(area->viewport(), QPoint(0, 0)), row->writeBox()->size());
            QVERIFY2(box.right() < area->viewport()->width(),
                     qPrintable(QString("%1 > %2").arg(box.right()).arg(area->viewport()->width())));
            QVERIFY2(row->dataField()->width() >= row->dataField()->fullTextWidth(),
                     qPrintable(QString("%1 < %2").arg(row->dataField()->width()).arg(row->dataField()->fullTextWidth())));
        }
        // At least 16 rows were checked, so the loop did not pass by skipping them all.
        QVERIFY(shown >= 16);
    }

    // The dialog edits a copy; when it goes the list returns to the side as
    // one undo step, also after Escape.
    void mifareSceneCopyAndUndo()
    {
        DrawScene scene;
        QUndoStack stack;
        scene.setUndoStack(&stack);
        // A bound entry of sector 6 with key type B and its own key, naming a column the dialog's
        // sources lack.
        BlockValue bound = m1Block(6, 1, QString());
        bound.source = 1;
        bound.dbColumn = "Gone";
        bound.keyType = 1;
        bound.key = "B0B1B2B3B4B5";
        scene.m_m1Blocks = {bound};
        {
            MifareDialog dlg({"Name", "Code"});
            dlg.setScene(&scene);
            // Showing sector 6 loads that sector's key type and key from its entry into the
            // combos.
            dlg.sectorCombo()->setCurrentIndex(6);
            // The column the data source lacks shows as the entry's own.
            QCOMPARE(dlg.rowEditors().at(1)->columnCombo()->currentText(), QString("Gone"));
            QCOMPARE(dlg.table()->item(0, 4)->text(), QString("Gone"));
            QCOMPARE(dlg.keyTypeCombo()->currentIndex(), 1);
            QCOMPARE(dlg.keyCombo()->currentText(), QString("B0B1B2B3B4B5"));
            QCOMPARE(stack.count(), 0);
        }
        QCOMPARE(stack.count(), 0);   // nothing changed: no step
        QCOMPARE(scene.m_m1Blocks.size(), 1);
        {
            MifareDialog dlg({});
            dlg.setScene(&scene);
            dlg.sectorCombo()->setCurrentIndex(7);
            tick(dlg.rowEditors().at(2));
            dlg.onBtnAddToList();
            // Escape rejects the dialog. On destruction it still hands its changed list back to
            // the side as one undo step.
            QTest::keyClick(&dlg, Qt::Key_Escape);
        }
        QCOMPARE(scene.m_m1Blocks.size(), 2);
        QCOMPARE(stack.count(), 1);
        QVERIFY(!stack.isClean());
        // Undo restores the single entry the scene started with.
        stack.undo();
        QCOMPARE(scene.m_m1Blocks.size(), 1);
    }

    void mifareDumpFillsRecords()
    {
        MifareDialog dlg({});
        // A ticked default trailer does not take the dump's key area (key A
        // reads as zeros) into the list.
        dlg.sectorCombo()->setCurrentIndex(1);
        // Sector 1's trailer is record 7 (1 × 4 + 3).
        tick(dlg.rowEditors().at(3));
        QVERIFY(dlg.blockRecord(7).isWrite);
        dlg.sectorCombo()->setCurrentIndex(0);
        QString dump;
        // Block b of the dump holds b as 32 hex digits, so block 63 reads as 000…03F. The 64
        // blocks are an S50's whole memory.
        for (int b = 0; b < 64; ++b)
            dump += QString("%1").arg(b, 32, 16, QChar('0')).toUpper();
        dlg.updateCardData(dump);
        QCOMPARE(dlg.blockRecord(63).data, QString("%1").arg(63, 32, 16, QChar('0')).toUpper());
        // Record 64 lies past the S50 dump and keeps 32 zeros.
        QCOMPARE(dlg.blockRecord(64).data, QString(32, '0'));
        QCOMPARE(dlg.rowEditors().at(1)->dataField()->text(), dlg.blockRecord(1).data);
        // The dump leaves the card type at S50.
        QCOMPARE(dlg.cardType(), 0);
        QVERIFY(!dlg.blockRecord(7).isWrite);
    }

    // Block 0 and a trailer with broken access bytes, listed in a document,
    // stay in its list. Block 0 is never ticked in the editor, so Add to
    // list drops it; a broken trailer shows as listed, and Add refuses it
    // until the operator unticks it.
    void mifareBlockZeroAndBrokenTrailer()
    {
        DrawScene scene;
        // The scene holds block 0; sector 1, block 1; sector 1's trailer with unmatched access
        // bytes; and sector 2's trailer with changed keys.
        scene.m_m1Blocks = {m1Block(0, 0, QString(32, '1')), m1Block(1, 1, QString(32, '2')),
                            m1Block(1, 3, "FFFFFFFFFFFFFF078169FFFFFFFFFFFF"),
                            m1Block(2, 3, "A0A1A2A3A4A5FF078069B0B1B2B3B4B5")};
        MifareDialog dlg({});
        dlg.setScene(&scene);
        QCOMPARE(dlg.writeList().size(), 4);
        // Records follow sector × 4 + block, so 5, 7 and 11 are sector 1 block 1, sector 1's
        // trailer and sector 2's trailer.
        QVERIFY(!dlg.blockRecord(0).isWrite);
        QVERIFY(dlg.blockRecord(5).isWrite);
        QVERIFY(dlg.blockRecord(7).isWrite);    // shown as the document has it
        QVERIFY(dlg.blockRecord(11).isWrite);   // a well-formed trailer from the document
        // After this Add, with sector 0 shown, block 0 is gone from the list; the table below
        // reads sectors 1, 1 and 2.
        dlg.onBtnAddToList();
        dlg.sectorCombo()->setCurrentIndex(1);
        QVERIFY(dlg.rowEditors().at(3)->writeBox()->isChecked());
        UiPrompt::clearHistory();
        // With sector 1 shown, Add names the trailer's access bytes and refuses, and the table
        // keeps its three rows.
        dlg.onBtnAddToList();
        QVERIFY(UiPrompt::lastRequest().text.contains("Sector 1, Block 3: The access bytes"));
        QCOMPARE(column0(dlg.table()), (QStringList{"1", "1", "2"}));
        // Unticked, sector 1's trailer leaves the list on the next Add, and no prompt appears.
        tick(dlg.rowEditors().at(3), false);
        UiPrompt::clearHistory();
        dlg.onBtnAddToList();
        QVERIFY(UiPrompt::history().isEmpty());
        QCOMPARE(column0(dlg.table()), (QStringList{"1", "2"}));
        QCOMPARE(dlg.writeList().at(0).block, 1);
    }

    // ---- NTAG ----------------------------------------------------------------

    void ntagTypesAndList()
    {
        NtagDialog dlg({});
        // Type 0 shows 45 rows, pages 0 to 44. Pages 0 to 3 are disabled, and page 4 is the first
        // editable one.
        QCOMPARE(dlg.rowsShown(), 45);
        QVERIFY(dlg.rowEditors().at(44)->isVisibleTo(&dlg) || !dlg.rowEditors().at(44)->isHidden());
        QVERIFY(dlg.rowEditors().at(45)->isHidden());
        for (int p = 0; p < 4; ++p)
            QVERIFY(!dlg.rowEditors().at(p)->isEnabled());
        QVERIFY(dlg.rowEditors().at(4)->isEnabled());

        // Type 2 shows 231 rows and is saved as the NTAG card type.
        dlg.cardTypeCombo()->setCurrentIndex(2);
        QCOMPARE(dlg.rowsShown(), 231);
        QCOMPARE(AppSettings::value("SmartCard/Ntag", "CardType").toInt(), 2);

        for (int p : {4, 5, 10, 200})
            tick(dlg.rowEditors().at(p));
        dlg.onBtnAddToList();
        QCOMPARE(column0(dlg.table()), (QStringList{"4", "5", "10", "200"}));
        // Page 6 is ticked but not added. The refused switch leaves it unlisted, and the Add after
        // the Yes brings it in.
        tick(dlg.rowEditors().at(6));
        // A smaller tag that an entry does not fit: the entry is named, and
        // No keeps the type and the list (an Add then drops nothing).
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        // Page 200 is the only entry past type 0's 45 pages, so the question names only that page.
        dlg.cardTypeCombo()->setCurrentIndex(0);
        QCOMPARE(UiPrompt::history().size(), 1);
        QVERIFY2(UiPrompt::lastRequest().text.contains("Page 200: An NTAG 213 has pages 0 to 44."),
                 qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(dlg.cardType(), 2);
        QCOMPARE(dlg.cardTypeCombo()->currentIndex(), 2);
        QCOMPARE(dlg.rowsShown(), 231);
        QCOMPARE(AppSettings::value("SmartCard/Ntag", "CardType").toInt(), 2);
        QCOMPARE(column0(dlg.table()), (QStringList{"4", "5", "10", "200"}));
        // Yes: the entry leaves the list and its row's tick.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        dlg.cardTypeCombo()->setCurrentIndex(0);
        QCOMPARE(dlg.cardType(), 0);
        // With Yes, page 200's row is hidden under type 0 and its entry leaves the list. The
        // pending tick of page 6 enters on the next Add, in page order.
        QVERIFY(dlg.rowEditors().at(200)->isHidden());
        QCOMPARE(column0(dlg.table()), (QStringList{"4", "5", "10"}));
        dlg.onBtnAddToList();
        QCOMPARE(column0(dlg.table()), (QStringList{"4", "5", "6", "10"}));
        UiPrompt::clearHistory();
        // Going back to type 2 asks nothing, and page 200's row is no longer ticked.
        dlg.cardTypeCombo()->setCurrentIndex(2);
        QVERIFY(UiPrompt::history().isEmpty());
        QVERIFY(!dlg.rowEditors().at(200)->writeBox()->isChecked());

        // A list from a document that its tag type does not take: Add
        // drops none of it, and says what no tag of the type takes.
        AppSettings::setValue("SmartCard/Ntag", "CardType", 0);
        // The saved type 0 makes the next dialog an NTAG213, while the document lists page 200.
        DrawScene scene;
        scene.m_ntagPages = {chipPage(7, "07070707"), chipPage(200, "C8C8C8C8")};
        NtagDialog small({});
        small.setScene(&scene);
        tick(small.rowEditors().at(8));
        UiPrompt::clearHistory();
        // Add refuses because of page 200. The whole list, page 7 included, is kept, and page 8
        // does not enter.
        small.onBtnAddToList();
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().text,
                 QString("No card could take the list as it stands:\nPage 200: An NTAG 213 has pages 0 to 44."));
        QCOMPARE(column0(small.table()), (QStringList{"7", "200"}));
        // Under type 2, the same Add takes page 8 and keeps both document entries.
        small.cardTypeCombo()->setCurrentIndex(2);
        small.onBtnAddToList();
        QCOMPARE(column0(small.table()), (QStringList{"7", "8", "200"}));
        small.setScene(nullptr);
    }

    void ntagDumpAndForeignPages()
    {
        AppSettings::setValue("SmartCard/Ntag", "CardType", 0);
        NtagDialog dlg({});
        QString dump;
        // 20 pages of 8 hex digits, where page p holds p; page 19 reads 00000013.
        for (int p = 0; p < 20; ++p)
            dump += QString("%1").arg(p, 8, 16, QChar('0')).toUpper();
        // Type 3 shows 20 rows, the length of this dump.
        AppSettings::setValue("SmartCard/Ntag", "CardType", 3);   // as the dump stores it
        dlg.updateCardData(dump);
        QCOMPARE(dlg.cardType(), 3);
        QCOMPARE(dlg.rowsShown(), 20);
        QCOMPARE(dlg.record(19).data, QString("00000013"));
        QCOMPARE(dlg.rowEditors().at(19)->dataField()->text(), QString("00000013"));

        DrawScene scene;
        // Page 240 is past every tag type but stays in the document's list, in its order. Page 7
        // fills its record, and all 231 editors are built.
        scene.m_ntagPages = {chipPage(240, "AABBCCDD"), chipPage(7, "01020304")};
        NtagDialog withScene({});
        withScene.setScene(&scene);
        QCOMPARE(column0(withScene.table()), (QStringList{"240", "7"}));
        QCOMPARE(withScene.record(7).data, QString("01020304"));
        QCOMPARE(withScene.rowEditors().size(), 231);
    }

    // ---- SLE4442 / 4428 ---------------------------------------------------

    void contactRows()
    {
        Card4442Dialog dlg({});
        // SLE4442: the new-PIN row plus 16 rows of 16 bytes, at offsets 0 to 240.
        QCOMPARE(dlg.rowsShown(), 17);
        const QList<NtagPageWidget *> rows = dlg.rowEditors();
        QCOMPARE(rows.at(0)->rowLabel()->text(), QString("New Password"));
        QCOMPARE(rows.at(1)->rowLabel()->text(), QString("Offset 0"));
        QCOMPARE(rows.at(16)->rowLabel()->text(), QString("Offset 240"));
        QVERIFY(rows.at(17)->isHidden());
        QCOMPARE(rows.at(0)->dataField()->digits(), 6);
        QCOMPARE(dlg.pinCombo()->currentText(), QString("FFFFFF"));

        // SLE4428: the new-PIN row plus 64 rows, the last at offset 63 × 16 = 1008. Its PIN has 4
        // digits, and every row is editable.
        dlg.cardTypeCombo()->setCurrentIndex(1);
        QCOMPARE(dlg.rowsShown(), 65);
        QCOMPARE(rows.at(64)->rowLabel()->text(), QString("Offset 1008"));
        QCOMPARE(rows.at(0)->dataField()->digits(), 4);
        for (NtagPageWidget *row : rows)
            QVERIFY(row->isEnabled());

        // Back to SLE4442: the new-PIN field holds six digits again, and so
        // does the entry it gives.
        dlg.cardTypeCombo()->setCurrentIndex(0);
        // The new-PIN field is refilled with six zeros and does not keep the four digits the
        // SLE4428 showed.
        QCOMPARE(rows.at(0)->dataField()->text(), QString("000000"));
        tick(rows.at(0));
        dlg.onBtnAddToList();
        QCOMPARE(dlg.writeList().size(), 1);
        QCOMPARE(dlg.writeList().first().data, QString("000000"));
    }

    // PINs: the length check, the saved list and the PIN remembered per type,
    // none of them in the clear in the settings.
    void contactPins()
    {
        {
            Card4442Dialog dlg({});
            // "ABCDE" has 5 characters where an SLE4442 PIN needs 6.
            dlg.pinCombo()->setCurrentText("ABCDE");
            dlg.onBtnSaveKey();
            QCOMPARE(UiPrompt::lastRequest().title, QString("Error"));
            QCOMPARE(UiPrompt::lastRequest().text, QString("Key length must be 6."));
            dlg.pinCombo()->setCurrentText("A1B2C3");
            dlg.onBtnSaveKey();
            QCOMPARE(dlg.pinCombo()->itemText(0), QString("A1B2C3"));
            // Each type keeps its own PIN: the SLE4428 starts at FFFF, and the PIN typed there
            // comes back after a round trip through the SLE4442.
            dlg.cardTypeCombo()->setCurrentIndex(1);
            QCOMPARE(dlg.pinCombo()->currentText(), QString("FFFF"));
            dlg.pinCombo()->setCurrentText("B4C5");
            dlg.cardTypeCombo()->setCurrentIndex(0);
            QCOMPARE(dlg.pinCombo()->currentText(), QString("A1B2C3"));
            dlg.cardTypeCombo()->setCurrentIndex(1);
            QCOMPARE(dlg.pinCombo()->currentText(), QString("B4C5"));
        }
        // Read after the dialog is destroyed: neither typed PIN nor the factory one appears in
        // plain text.
        const QString ini = settingsText();
        for (const char *pin : {"A1B2C3", "B4C5", "FFFFFF"})
            QVERIFY2(!ini.contains(pin), pin);
        // The PIN shown at the start is the factory one.
        AppSettings::setValue("SmartCard/Card4442", "CardType", 0);
        // The saved list still offers A1B2C3 first, though it is not the PIN shown.
        Card4442Dialog fresh({});
        QCOMPARE(fresh.pinCombo()->currentText(), QString("FFFFFF"));
        QCOMPARE(fresh.pinCombo()->itemText(0), QString("A1B2C3"));
    }

    // A list is always one its card type takes: a switch of the SLE type
    // that some entries do not fit names them and asks; No keeps the type
    // and the list, Yes takes them out. What is exported then imports whole.
    void contactTypeSwitchKeepsListWritable_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QStringList>("entries");   // "row:data", row -1 the new PIN
        QTest::addColumn<QStringList>("named");     // the refusals the question names
        QTest::addColumn<int>("left");              // entries left after Yes
        // 32 hex digits, one full 16-byte row.
        const QString d = QString(32, 'D');
        // Row 2 fits both types; only the 6-digit new PIN is named, and Yes leaves row 2 alone.
        QTest::newRow("SLE4442 new PIN of 6 digits and row 2 to SLE4428")
            << 0 << QStringList{"-1:123456", "2:" + d}
            << QStringList{"New Password: The data has 6 digits; a PIN of an SLE4428 has 4 digits."} << 1;
        // Row 20 is offset 20 × 16 = 320, past the 256 bytes of an SLE4442.
        QTest::newRow("SLE4428 row 20 to SLE4442") << 1 << QStringList{"20:" + d, "3:" + d}
                                                   << QStringList{"Offset 320: The row is not on an SLE4442."} << 1;
        QTest::newRow("SLE4428 row 0 to SLE4442")
            << 1 << QStringList{"0:" + d} << QStringList{"Offset 0: Bytes 0 to 3 of an SLE4442"} << 0;
        QTest::newRow("SLE4428 new PIN of 4 digits to SLE4442")
            << 1 << QStringList{"-1:1234"}
            << QStringList{"New Password: The data has 4 digits; a PIN of an SLE4442 has 6 digits."} << 0;
        // Row 15 is offset 240, the last SLE4442 row. Nothing is asked, and both entries stay.
        QTest::newRow("SLE4428 rows that fit both") << 1 << QStringList{"1:" + d, "15:AB"} << QStringList() << 2;
    }
    void contactTypeSwitchKeepsListWritable()
    {
        QFETCH(int, from);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, named);
        QFETCH(int, left);
        const QString path = TestHarness::makeFolder("switch") + "/list.xml";
        for (const bool yes : {false, true}) {
            Card4442Dialog dlg({});
            // The type is set first, so the rows typed next belong to it.
            dlg.cardTypeCombo()->setCurrentIndex(from);
            for (const QString &entry : entries) {
                const int row = entry.section(':', 0, 0).toInt();
                // The editor index is row + 1, because index 0 is the new-PIN row, row -1.
                enter(dlg.rowEditors().at(row + 1), true, 0, entry.section(':', 1), QString());
            }
            dlg.onBtnAddToList();
            QCOMPARE(dlg.writeList().size(), entries.size());
            const QList<NtagPageValue> before = dlg.writeList();
            UiPrompt::clearHistory();
            // A reply is queued only when a question is expected.
            if (!named.isEmpty())
                UiPrompt::queueReply(UiPrompt::Reply::button_(yes ? QMessageBox::Yes : QMessageBox::No));
            dlg.cardTypeCombo()->setCurrentIndex(1 - from);
            if (named.isEmpty()) {
                QVERIFY(UiPrompt::history().isEmpty());
            } else {
                QCOMPARE(UiPrompt::history().size(), 1);
                for (const QString &refusal : named)
                    QVERIFY2(UiPrompt::lastRequest().text.contains(refusal), qPrintable(UiPrompt::lastRequest().text));
            }
            // With nothing named, the switch needs no answer and goes through.
            const bool switched = yes || named.isEmpty();
            QCOMPARE(dlg.cardType(), switched ? 1 - from : from);
            QCOMPARE(dlg.cardTypeCombo()->currentIndex(), dlg.cardType());
            QCOMPARE(dlg.writeList().size(), switched ? left : entries.size());
            if (!switched)
                QVERIFY(dlg.writeList() == before);
            // The entries taken out are no longer ticked in their rows.
            if (switched) {
                // Every shown row's tick must equal whether its page number is still listed.
                for (int i = 0; i < dlg.rowsShown(); ++i) {
                    bool listed = false;
                    for (const NtagPageValue &e : dlg.writeList())
                        listed = listed || e.pageNum == dlg.record(i).pageNum;
                    QCOMPARE(dlg.record(i).isWrite, listed);
                }
            }
            // An empty list is not exported; the round ends here.
            if (dlg.writeList().isEmpty())
                continue;
            QFile::remove(path);
            UiPrompt::queueReply(UiPrompt::Reply::file(path));
            dlg.onBtnExportToFile();
            Card4442Dialog back({});
            UiPrompt::queueReply(UiPrompt::Reply::file(path));
            back.onBtnImportToList();
            QVERIFY2(back.writeList() == dlg.writeList(), qPrintable(readFile(path) + UiPrompt::lastRequest().text));
            QCOMPARE(back.cardType(), dlg.cardType());
        }
    }

    // Export writes only what Import takes back: a list whose PIN the card
    // type does not take is not written, and the operator is told why.
    void exportRefusesWhatImportRefuses()
    {
        const QString path = TestHarness::makeFolder("export") + "/list.xml";
        Card4442Dialog dlg({});
        // Editor index 3 is offset 32, a row the SLE4442 takes.
        enter(dlg.rowEditors().at(3), true, 0, QString(32, 'D'), QString());
        dlg.onBtnAddToList();
        QCOMPARE(dlg.writeList().size(), 1);
        // A 4-digit PIN on an SLE4442 makes the list one no card takes, so Export writes no file.
        dlg.pinCombo()->setCurrentText("FFFF");
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        dlg.onBtnExportToFile();
        QVERIFY(!QFile::exists(path));
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().text,
                 QString("The list was not exported: no card could take it as it stands:\n"
                         "Password: The PIN has 4 digits; a PIN of an SLE4442 has 6 digits."));
        // With six digits, the same list exports.
        dlg.pinCombo()->setCurrentText("FFFFFF");
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        dlg.onBtnExportToFile();
        QVERIFY(QFile::exists(path));
    }

    // Export writes no file larger than Import reads: the list is not
    // exported and the operator is told the size; a list within the limit
    // exports and imports whole.
    void exportRefusesAFileImportWouldRefuseForItsSize()
    {
        const QString path = TestHarness::makeFolder("large") + "/list.xml";
        // Each entry carries the 1200-character column. 227 entries need 227 × 1200 = 272400 bytes
        // for the names alone, above 262144; 150 entries need 180000 and leave room.
        const QString column = QString(1200, 'C');
        for (const int entries : {227, 150}) {
            NtagDialog dlg({column});
            dlg.setCardType(2);
            // Pages 4 up to 4 + entries - 1; with 227 that reaches page 230, the last of type 2's
            // 231.
            for (int p = 4; p < 4 + entries; ++p)
                enter(dlg.rowEditors().at(p), true, 1, QString(), column);
            UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));   // lock pages bound to a column
            dlg.onBtnAddToList();
            QCOMPARE(dlg.writeList().size(), entries);
            QFile::remove(path);
            UiPrompt::clearHistory();
            UiPrompt::queueReply(UiPrompt::Reply::file(path));
            dlg.onBtnExportToFile();
            if (entries == 227) {
                QVERIFY(!QFile::exists(path));
                QCOMPARE(UiPrompt::history().size(), 1);
                // The size in the message is six digits starting with 2, as 272400 and more are.
                QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(
                                                "The list was not exported:\nThe file is larger than a write list can "
                                                "be \\(2\\d{5} > 262144\\)"))
                             .match(UiPrompt::lastRequest().text)
                             .hasMatch(),
                         qPrintable(UiPrompt::lastRequest().text));
                continue;
            }
            QVERIFY(QFile::exists(path));
            // The import dialog lists the same column, so the bound entries read back alike.
            NtagDialog back({column});
            UiPrompt::queueReply(UiPrompt::Reply::file(path));
            UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
            back.onBtnImportToList();
            QVERIFY2(back.writeList() == dlg.writeList(), qPrintable(UiPrompt::lastRequest().text));
        }
    }

    // Add order (new PIN first), the dump, and what closing leaves in the side.
    void contactListAndClose()
    {
        DrawScene scene;
        QUndoStack stack;
        scene.setUndoStack(&stack);
        QCOMPARE(int(scene.contactCardType()), 0);
        {
            Card4442Dialog dlg({});
            dlg.setScene(&scene);
            dlg.rowEditors().at(0)->dataField()->setText("123456");
            tick(dlg.rowEditors().at(3));
            tick(dlg.rowEditors().at(0));
            dlg.onBtnAddToList();
            QCOMPARE(dlg.writeList().size(), 2);
            QCOMPARE(dlg.writeList().at(0).pageNum, -1);
            QCOMPARE(dlg.writeList().at(0).data, QString("123456"));
            QCOMPARE(column0(dlg.table()), (QStringList{"New Password", "32"}));
            // 512 hex digits are the 256 bytes of an SLE4442. Characters 32 to 63 are bytes 16 to
            // 31, the row of record 2 at offset 16.
            QString dump(512, 'A');
            dump.replace(32, 32, QString(32, 'B'));
            dlg.updateCardData(dump);
            QCOMPARE(dlg.record(2).data, QString(32, 'B'));
            // Record 16 is offset 240, the last SLE4442 row; record 17 lies past the dump and
            // stays zeros.
            QCOMPARE(dlg.record(16).data, QString(32, 'A'));
            QCOMPARE(dlg.record(17).data, QString(32, '0'));
        }
        // Closing made the scene an SLE4442 card with both rows and the factory PIN, recorded as
        // an undoable change.
        QCOMPARE(int(scene.contactCardType()), int(DrawScene::Card4442));
        QCOMPARE(scene.m_pCard4442->rows.size(), 2);
        QCOMPARE(scene.m_pCard4442->key, QString("FFFFFF"));
        QVERIFY(!stack.isClean());

        // An empty list never makes a side a contact chip card.
        DrawScene mifare;
        mifare.setContactlessCardType(DrawScene::M1);
        mifare.setContactCardType(DrawScene::CTNone);
        {
            Card4442Dialog dlg({});
            dlg.setScene(&mifare);
            // The switch to SLE4428 reaches the scene's contact data, while the contact card type
            // stays none because the list is empty.
            dlg.cardTypeCombo()->setCurrentIndex(1);
        }
        QCOMPARE(int(mifare.contactCardType()), 0);
        QCOMPARE(mifare.m_pCard4442->cardType, 1);
    }

    // ---- files -----------------------------------------------------------------

    void mifareFileRoundTrip()
    {
        const QString folder = TestHarness::makeFolder("lists");
        QString path;
        {
            MifareDialog dlg({});
            // A name without an extension gets .xml. An empty S50 list is written as a root
            // element carrying only its type.
            UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/empty"));
            dlg.onBtnExportToFile();
            QCOMPARE(readFile(folder + "/empty.xml"),
                     QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<M1Sectors M1Type=\"0\"/>\n"));

            dlg.setCardType(1);
            dlg.sectorCombo()->setCurrentIndex(33);
            dlg.keyCombo()->setCurrentText("A0A1A2A3A4A5");
            dlg.rowEditors().at(4)->dataField()->setText(QString(32, 'C'));
            tick(dlg.rowEditors().at(4));
            dlg.onBtnAddToList();
            // "m1.XML" does not end in lower-case .xml, so the file written is m1.XML.xml.
            UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/m1.XML"));
            dlg.onBtnExportToFile();
            path = folder + "/m1.XML.xml";
        }
        QCOMPARE(readFile(path),
                 QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<M1Sectors M1Type=\"1\">\n"
                         "    <M1Block SectorID=\"33\" BlockID=\"4\" KeyType=\"0\" Key=\"A0A1A2A3A4A5\" "
                         "SourceType=\"0\" IsWrite=\"1\" data=\"%1\" dbColumn=\"\"/>\n"
                         "</M1Sectors>\n")
                     .arg(QString(32, 'C')));
        QCOMPARE(AppSettings::value("File", "SCardFilePath").toString(), folder);

        // A saved S50 type is overridden by the file's M1Type of 1.
        AppSettings::setValue("SmartCard/M1", "CardType", 0);
        MifareDialog dlg({});
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        dlg.onBtnImportToList();
        QCOMPARE(UiPrompt::lastRequest().directory, folder);
        QCOMPARE(dlg.cardType(), 1);
        QCOMPARE(dlg.writeList().size(), 1);
        QCOMPARE(dlg.blockRecord(MifareDialog::blockAddress(33, 4)).data, QString(32, 'C'));
        QCOMPARE(dlg.sectorKey(33), QString("A0A1A2A3A4A5"));
        QCOMPARE(column0(dlg.table()), QStringList{"33"});
    }

    // Every text of an exported list reads back exactly on import, or the
    // export is refused before the file is touched, naming the entry, the
    // attribute and the first character XML cannot hold. The columns draw
    // every class of code point (XmlTexts). TOMBRA_XMLTEXT_ROUNDS=n runs n
    // times as many. The rounds come in shares that the parts of the program
    // run side by side: each share draws every round, and exports and imports
    // its own.
    void generatedListTextsReadBackOrExportRefused_data() { TestParts::addShares(4); }
    void generatedListTextsReadBackOrExportRefused()
    {
        const QString folder = TestHarness::makeFolder("listtexts");
        const QString path = folder + "/list.xml";
        // Every file dialog is answered with the one path. Every question gets Yes where it is
        // offered, else Ok.
        UiPrompt::setHandler([&path](const UiPrompt::Request &request) {
            if (request.kind == UiPrompt::SaveFile || request.kind == UiPrompt::OpenFile)
                return UiPrompt::Reply::file(path);
            return UiPrompt::Reply::button_(request.buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok);
        });
        const auto restore = qScopeGuard([] { UiPrompt::setHandler({}); });
        // Debug output is switched off for the loop, and the guard restores the rules.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        const auto noDebug = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        // 60 rounds times the factor from the environment, the factor being at least 1.
        const int rounds = qMax(1, qEnvironmentVariableIntValue("TOMBRA_XMLTEXT_ROUNDS")) * 60;
        // A fixed seed makes every run, and every share, draw the same rounds.
        QRandomGenerator random(1512);
        const QByteArray old = "the list exported before\n";
        int readBack = 0;
        int refused = 0;
        for (int round = 0; round < rounds; ++round) {
            // Half the rounds draw only writable column names. In the others, a name is taken as
            // drawn one time in three, writable or not, and otherwise drawn again until it is
            // writable.
            const bool clean = random.bounded(2) == 0;
            auto column = [&random, clean]() {
                for (;;) {
                    const QString text = "C" + XmlTexts::drawText(random);
                    if ((!clean && random.bounded(3) == 0) || XmlTexts::firstUnwritable(text).isEmpty())
                        return text;
                }
            };
            QObject owner;
            auto *scene = new DrawScene(&owner);
            QString expected;
            // Records the first entry whose column holds a character XML cannot take, as "place,
            // dbColumn: character", the text the refusal must contain.
            auto expect = [&expected](const QString &place, const QString &text) {
                const QString character = XmlTexts::firstUnwritable(text);
                if (expected.isEmpty() && !character.isEmpty())
                    expected = QString("%1, dbColumn: %2").arg(place, character);
            };
            // A Mifare list in sector 1 or a tag list from page 4, with one to three entries.
            const bool mifare = random.bounded(2) == 0;
            const int count = 1 + random.bounded(3);
            for (int i = 0; i < count; ++i) {
                if (mifare) {
                    scene->m_m1Blocks << m1Block(1, i, QString(32, '0'), column());
                    expect(QString("M1Block SectorID=1, BlockID=%1").arg(i), scene->m_m1Blocks.last().dbColumn);
                } else {
                    scene->m_ntagPages << chipPage(4 + i, "00000000", column());
                    expect(QString("NTagPageData PageNum=%1").arg(4 + i), scene->m_ntagPages.last().dbColumn);
                }
            }
            // Rounds of other shares are drawn all the same, keeping the random sequence in step.
            // They are counted by their expectation, so every share reports the same totals.
            if (!TestParts::inShare(round)) {
                ++(expected.isEmpty() ? readBack : refused);
                continue;
            }
            std::unique_ptr<WriteListDialog> dlg;
            if (mifare) {
                auto *m1 = new MifareDialog({});
                m1->setScene(scene);
                dlg.reset(m1);
            } else {
                auto *tag = new NtagDialog({});
                tag->setScene(scene);
                dlg.reset(tag);
            }
            {
                // The file first holds older text, so a refused export can be shown to leave it
                // untouched.
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(old);
            }
            UiPrompt::clearHistory();
            dlg->onBtnExportToFile();
            const QString context = QString("round %1: %2").arg(round).arg(UiPrompt::lastRequest().text);
            if (!expected.isEmpty()) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY2(file.readAll() == old, qPrintable(context));
                QVERIFY2(UiPrompt::lastRequest().text.contains(expected), qPrintable(context + "\nexpected " + expected));
                // No temporary or hidden file is left beside list.xml.
                QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"list.xml"});
                ++refused;
                continue;
            }
            // A successful export must have replaced the old text.
            QVERIFY2(readFile(path).toUtf8() != old, qPrintable(context));
            std::unique_ptr<WriteListDialog> back = dialogOf(mifare ? "m1" : "ntag");
            // The new dialog imports the same path through the handler; its list must equal the
            // scene's.
            back->onBtnImportToList();
            if (mifare)
                QVERIFY2(static_cast<MifareDialog *>(back.get())->writeList() == scene->m_m1Blocks, qPrintable(context));
            else
                QVERIFY2(static_cast<PageListDialog *>(back.get())->writeList() == scene->m_ntagPages, qPrintable(context));
            ++readBack;
        }
        qInfo("Lists read back: %d; exports refused: %d", readBack, refused);
        // Both outcomes must be common: with 60 rounds, at least 20 read back and at least 12
        // refused.
        QVERIFY(readBack >= rounds / 3 && refused >= rounds / 5);
    }

    // A list file with an element it does not know (an entry's name damaged
    // or in another case) is refused whole, naming the element and its line;
    // the list stays as it was and no entry goes missing without a word.
    void damagedEntryNamesRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("damaged");
        QTest::newRow("Mifare, letter damaged") << "m1" << "M1B_ock";
        QTest::newRow("Mifare, lower case") << "m1" << "m1block";
        QTest::newRow("NTAG, letter damaged") << "ntag" << "NTagPag_Data";
        QTest::newRow("NTAG, lower case") << "ntag" << "ntagpagedata";
    }

    void damagedEntryNamesRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, damaged);
        const QString path = TestHarness::makeFolder("damaged") + "/list.xml";
        // Mifare: sectors 1 to 8, blocks 0 to 2 (24 entries), sector 5 block
        // 0 damaged; NTAG: pages 4 to 13, page 8 damaged. One entry a line,
        // the first on line 3.
        QString text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        // Line of the damaged element: the line feeds written so far, plus one, because it starts
        // the next line.
        int line = 0;
        if (kind == "m1") {
            text += "<M1Sectors M1Type=\"0\">\n";
            for (int sector = 1; sector <= 8; ++sector) {
                for (int block = 0; block < 3; ++block) {
                    const bool hit = sector == 5 && block == 0;
                    if (hit)
                        line = text.count('\n') + 1;
                    text += QString("<%1 SectorID=\"%2\" BlockID=\"%3\" KeyType=\"0\" Key=\"FFFFFFFFFFFF\" SourceType=\"0\" "
                                    "IsWrite=\"1\" data=\"%4\" dbColumn=\"\"/>\n")
                                .arg(hit ? damaged : "M1Block").arg(sector).arg(block).arg(QString(32, 'A'));
                }
            }
            text += "</M1Sectors>\n";
        } else {
            text += "<NtagPages NtagCardType=\"2\">\n";
            for (int page = 4; page <= 13; ++page) {
                if (page == 8)
                    line = text.count('\n') + 1;
                text += QString("<%1 PageNum=\"%2\" SourceType=\"0\" IsWrite=\"1\" data=\"0000000%3\" dbColumn=\"\"/>\n")
                            .arg(page == 8 ? damaged : "NTagPageData").arg(page).arg(page % 10);
            }
            text += "</NtagPages>\n";
        }
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
        }
        // The same file with the name mended imports whole.
        QString mended = text;
        // Only the damaged start tag is renamed; the blank after the name keeps the replace from
        // touching other text.
        mended.replace("<" + damaged + " ", kind == "m1" ? "<M1Block " : "<NTagPageData ");
        std::unique_ptr<WriteListDialog> dlg = dialogOf(kind);
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        dlg->onBtnImportToList();
        QCOMPARE(UiPrompt::lastRequest().text,
                 QString("Cannot read file %1:\nThe list holds an element that is not one of its entries <%2> (line %3).")
                     .arg(path, damaged)
                     .arg(line));
        QVERIFY(listIsEmpty(dlg.get()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(mended.toUtf8());
        }
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        // The list is still empty, so no question about it is asked. The mended file brings all 24
        // or 10 entries.
        dlg->onBtnImportToList();
        if (kind == "m1")
            QCOMPARE(static_cast<MifareDialog *>(dlg.get())->writeList().size(), 24);
        else
            QCOMPARE(static_cast<PageListDialog *>(dlg.get())->writeList().size(), 10);
    }

    // Exporting onto a FIFO is refused before it is opened: the dialog does
    // not wait for a reader of the pipe.
    void exportOntoFifoIsRefused()
    {
        const QString path = TestHarness::makeFolder("fifo list") + "/list.xml";
        QVERIFY(SpecialFiles::makeFifo(path));
        MifareDialog dlg({});
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        // The guard watches the FIFO for TestHarness::EventWaitMs while the export runs. fired()
        // tells whether it had to act because the export was waiting on the pipe.
        SpecialFiles::FifoGuard guard(path, TestHarness::EventWaitMs, SpecialFiles::FifoGuard::Writer);
        dlg.onBtnExportToFile();
        // Dismissed before the check, so it does nothing once the export has returned.
        guard.dismiss();
        QVERIFY2(!guard.fired(), "the export waited for a reader of the FIFO");
        QCOMPARE(UiPrompt::lastRequest().title, QString("Save File"));
        QCOMPARE(UiPrompt::lastRequest().text, "Cannot write file " + path + ":\nNot a regular file.");
    }

    // Import: No keeps the list, so do Cancel, a file of another kind (which
    // the operator is told), an unreadable one and one holding a foreign
    // element (refused, naming it and its line); a truncated file is refused
    // with its XML error and line, and nothing of it is taken.
    void mifareImportGuards()
    {
        const QString folder = TestHarness::makeFolder("imports");
        // An NTAG list offered to the Mifare dialog.
        writeList(folder + "/ntag.xml", "<NtagPages NtagCardType=\"1\"><NTagPageData PageNum=\"4\"/></NtagPages>");
        writeList(folder + "/foreign.xml",
                               "<M1Sectors M1Type=\"0\"><M1Block SectorID=\"1\" BlockID=\"0\" IsWrite=\"1\"/>"
                               "<Other/><M1Block SectorID=\"2\" BlockID=\"0\" IsWrite=\"1\"/></M1Sectors>");
        writeList(folder + "/cut.xml",
                               "<M1Sectors M1Type=\"0\"><M1Block SectorID=\"3\" BlockID=\"1\" IsWrite=\"1\"/>"
                               "<M1Block SectorID=\"4\" Bl");
        MifareDialog dlg({});
        dlg.sectorCombo()->setCurrentIndex(5);
        tick(dlg.rowEditors().at(1));
        dlg.onBtnAddToList();
        QCOMPARE(dlg.writeList().size(), 1);

        // No to the question about the current list ends the import before any file dialog.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        dlg.onBtnImportToList();
        QCOMPARE(dlg.writeList().size(), 1);
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        // Cancel in the file dialog also keeps the list.
        UiPrompt::queueReply(UiPrompt::Reply::cancel());
        dlg.onBtnImportToList();
        QCOMPARE(dlg.writeList().size(), 1);
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/ntag.xml"));
        dlg.onBtnImportToList();
        QCOMPARE(dlg.writeList().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Load File"));
        QCOMPARE(UiPrompt::lastRequest().text, "Cannot read file " + folder
                                                   + "/ntag.xml:\nThe file holds an NTAG write list, not a Mifare write list.");
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        // A file that does not exist is reported under Load File, and the list is kept.
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/missing.xml"));
        dlg.onBtnImportToList();
        QCOMPARE(UiPrompt::lastRequest().title, QString("Load File"));
        QCOMPARE(dlg.writeList().size(), 1);

        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/foreign.xml"));
        dlg.onBtnImportToList();
        // <Other> between two valid entries refuses the whole file, so neither sector 1 nor sector
        // 2 enters.
        QCOMPARE(column0(dlg.table()), QStringList{"5"});
        QCOMPARE(UiPrompt::lastRequest().text, "Cannot read file " + folder + "/foreign.xml:\nThe list holds an element "
                                                   "that is not one of its entries <Other> (line 1).");

        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/cut.xml"));
        dlg.onBtnImportToList();
        QCOMPARE(column0(dlg.table()), QStringList{"5"});
        QCOMPARE(UiPrompt::lastRequest().title, QString("Load File"));
        QVERIFY2(UiPrompt::lastRequest().text.startsWith("Cannot read file " + folder + "/cut.xml:\n")
                     && UiPrompt::lastRequest().text.endsWith("(line 1)."),
                 qPrintable(UiPrompt::lastRequest().text));
    }

    // A list no card could take as it stands is refused on import, naming
    // the entry and the reason, and the dialog's list stays.
    void unwritableListsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("reason");
        const QString d = QString(32, 'D');
        // Template of one entry: sector, block, key and data.
        const QString block = "<M1Block SectorID=\"%1\" BlockID=\"%2\" Key=\"%3\" IsWrite=\"1\" data=\"%4\"/>";
        // The first entry is valid; only the second, with an empty key, is named.
        QTest::newRow("no key") << "m1"
                                << block.arg(1).arg(0).arg("FFFFFFFFFFFF", d)
                                       + "<M1Block SectorID=\"2\" BlockID=\"0\" Key=\"\" IsWrite=\"1\" data=\"" + d + "\"/>"
                                << "Sector 2, Block 0: The key has 0 characters";
        QTest::newRow("key of 5 digits") << "m1" << block.arg(2).arg(0).arg("12345", d)
                                         << "Sector 2, Block 0: The key has 5 characters";
        // 32 hex digits and 8 more make 40.
        QTest::newRow("40 digits") << "m1" << block.arg(2).arg(1).arg("FFFFFFFFFFFF", d + "01234567")
                                   << "Sector 2, Block 1: The data has 40 digits";
        // A trailer two digits short of 32.
        QTest::newRow("trailer of 30 digits") << "m1" << block.arg(2).arg(3).arg("FFFFFFFFFFFF", "FFFFFFFFFFFF7F0788FFFFFFFFFFFF")
                                              << "Sector 2, Block 3: The data has 30 digits";
        QTest::newRow("block 0") << "m1" << block.arg(0).arg(0).arg("FFFFFFFFFFFF", d)
                                 << "Sector 0, Block 0: Block 0 holds the card's serial number";
        QTest::newRow("page 1") << "ntag" << "<NTagPageData PageNum=\"1\" IsWrite=\"1\" data=\"01020304\"/>"
                                << "Page 1: Pages 0 and 1 hold the tag's serial number";
        QTest::newRow("page of 16 digits") << "ntag" << "<NTagPageData PageNum=\"6\" IsWrite=\"1\" data=\"0102030405060708\"/>"
                                           << "Page 6: The data has 16 digits";
        QTest::newRow("new PIN of 8 digits") << "sle" << "<NTagPageData PageNum=\"-1\" IsWrite=\"1\" data=\"12345678\"/>"
                                             << "New Password: The data has 8 digits; a PIN of an SLE4442 has 6 digits.";
        QTest::newRow("row 0 of an SLE4442") << "sle" << "<NTagPageData PageNum=\"0\" IsWrite=\"1\" data=\"" + d + "\"/>"
                                             << "Offset 0: Bytes 0 to 3 of an SLE4442";
        // "sle5" uses the SLE dialog, with a 5-digit Key4442 in the root.
        QTest::newRow("PIN of 5 digits") << "sle5" << "<NTagPageData PageNum=\"2\" IsWrite=\"1\" data=\"" + d + "\"/>"
                                         << "Password: The PIN has 5 digits";
        // A value is read whole: a line feed written as a character
        // reference is a character like any other.
        QTest::newRow("31 digits and a line feed")
            << "m1" << block.arg(2).arg(1).arg("FFFFFFFFFFFF", d.left(31) + "&#10;")
            << "Sector 2, Block 1: The data is not hexadecimal.";
        // 11 key digits and a line feed make 12 characters, a key's length, so the refusal names
        // the line break instead of a count. The data rows work alike: 31 digits and a line feed
        // make 32.
        QTest::newRow("key, 11 digits and a line feed")
            << "m1" << block.arg(2).arg(1).arg("FFFFFFFFFFF&#10;", d)
            << "Sector 2, Block 1: The key is not hexadecimal. It holds a line break; a key is 12 hexadecimal digits.";
        QTest::newRow("tag page, 7 digits and a line feed")
            << "ntag" << "<NTagPageData PageNum=\"6\" IsWrite=\"1\" data=\"1122334&#10;\"/>"
            << "Page 6: The data is not hexadecimal.";
        QTest::newRow("new PIN, 5 digits and a line feed")
            << "sle" << "<NTagPageData PageNum=\"-1\" IsWrite=\"1\" data=\"12345&#10;\"/>"
            << "New Password: The data is not hexadecimal.";
    }
    void unwritableListsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, entries);
        QFETCH(QString, reason);
        const QString path = TestHarness::makeFolder("unwritable") + "/list.xml";
        // The SLE root gives card type 0, the SLE4442, and the factory PIN; "sle5" then cuts the
        // PIN to five digits.
        QString root = kind == "m1" ? "M1Sectors M1Type=\"0\"" : kind == "ntag" ? "NtagPages NtagCardType=\"0\""
                                                                                  : "Pages4442 CardType4442=\"0\" Key4442=\"FFFFFF\"";
        if (kind == "sle5")
            root.replace("FFFFFF", "FFFFF");
        // The closing tag is the root's first word, the element name.
        writeList(path, QString("<%1>%2</%3>").arg(root, entries, root.section(' ', 0, 0)).toUtf8());
        // One dialog of each kind for all rows: a refused file leaves it as it was.
        std::unique_ptr<WriteListDialog> &dlg = m_sharedDialogs[kind.left(3)];
        if (!dlg)
            dlg = dialogOf(kind);
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        dlg->onBtnImportToList();
        QCOMPARE(UiPrompt::lastRequest().title, QString("Load File"));
        QVERIFY2(UiPrompt::lastRequest().text.contains("No card could take the list as it stands:\n" + reason),
                 qPrintable(UiPrompt::lastRequest().text));
        // The shared dialog must still be empty, so each row also checks that no earlier refused
        // file left an entry.
        QVERIFY(listIsEmpty(dlg.get()));
    }

    // Numbers of a write list are read whole, as its values are: a blank
    // or line feed around a number refuses the file, naming it.
    void listNumbersReadWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        const QString d = QString(32, 'D');
        // &#10; in the attribute becomes a real line feed, which the message shows inside the
        // value.
        QTest::newRow("sector with a line feed")
            << "m1" << "<M1Sectors M1Type=\"0\"><M1Block SectorID=\"2&#10;\" BlockID=\"1\" IsWrite=\"1\" data=\"" + d + "\"/></M1Sectors>"
            << "An entry lies outside the card (SectorID=2\n, BlockID=1)";
        QTest::newRow("page with a blank")
            << "ntag" << "<NtagPages NtagCardType=\"0\"><NTagPageData PageNum=\" 6\" IsWrite=\"1\" data=\"01020304\"/></NtagPages>"
            << "An entry lies outside the card (PageNum= 6)";
        QTest::newRow("card type with a line feed")
            << "m1" << "<M1Sectors M1Type=\"1&#10;\"><M1Block SectorID=\"33\" BlockID=\"1\" IsWrite=\"1\" data=\"" + d + "\"/></M1Sectors>"
            << "The card type of the list is not valid (M1Type=1\n)";
        // The tag types run 0 to 4, so 7 is refused.
        QTest::newRow("tag type out of range")
            << "ntag" << "<NtagPages NtagCardType=\"7\"/>" << "The card type of the list is not valid (NtagCardType=7)";
        QTest::newRow("SLE card type with a blank")
            << "sle" << "<Pages4442 CardType4442=\"1 \" Key4442=\"FFFF\"/>"
            << "The card type of the list is not valid (CardType4442=1 )";
        // IsWrite must be there, and 0 or 1; so are the other settings of
        // an entry where they are given.
        const QString page = "<NtagPages NtagCardType=\"0\"><NTagPageData PageNum=\"6\" %1 data=\"01020304\"/></NtagPages>";
        QTest::newRow("IsWrite 2") << "ntag" << page.arg("IsWrite=\"2\"")
                                   << "An entry's IsWrite is neither 0 nor 1 (PageNum=6, IsWrite=2)";
        QTest::newRow("IsWrite missing") << "ntag" << page.arg("")
                                         << "<NTagPageData PageNum=6> lacks an attribute it needs: IsWrite (line 1)";
        QTest::newRow("IsWrite misspelt") << "ntag" << page.arg("IsWrite=\"yes\"")
                                          << "An entry's IsWrite is neither 0 nor 1 (PageNum=6, IsWrite=yes)";
        QTest::newRow("MayLock 2") << "ntag" << page.arg("IsWrite=\"1\" MayLock=\"2\"")
                                   << "An entry's MayLock is neither 0 nor 1 (PageNum=6, MayLock=2)";
        QTest::newRow("SLE row with IsWrite -1")
            << "sle" << "<Pages4442 CardType4442=\"0\" Key4442=\"FFFFFF\"><NTagPageData PageNum=\"2\" IsWrite=\"-1\" data=\"AB\"/></Pages4442>"
            << "An entry's IsWrite is neither 0 nor 1 (PageNum=2, IsWrite=-1)";
        QTest::newRow("Mifare key type 2")
            << "m1" << "<M1Sectors M1Type=\"0\"><M1Block SectorID=\"2\" BlockID=\"1\" KeyType=\"2\" IsWrite=\"1\" data=\"" + d + "\"/></M1Sectors>"
            << "An entry's KeyType is neither 0 nor 1 (SectorID=2, BlockID=1, KeyType=2)";
        QTest::newRow("Mifare IsWrite with a line feed")
            << "m1" << "<M1Sectors M1Type=\"0\"><M1Block SectorID=\"2\" BlockID=\"1\" IsWrite=\"1&#10;\" data=\"" + d + "\"/></M1Sectors>"
            << "An entry's IsWrite is neither 0 nor 1 (SectorID=2, BlockID=1, IsWrite=1\n)";
    }
    void listNumbersReadWhole()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        const QString path = TestHarness::makeFolder("numbers") + "/list.xml";
        // Only the "IsWrite missing" row keeps complete from adding IsWrite.
        writeList(path, text.toUtf8(), QTest::currentDataTag() == QByteArray("IsWrite missing") ? QByteArrayList{"IsWrite"}
                                                                                                : QByteArrayList{});
        std::unique_ptr<WriteListDialog> dlg = dialogOf(kind);
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        dlg->onBtnImportToList();
        QCOMPARE(UiPrompt::lastRequest().title, QString("Load File"));
        // The whole message is compared: the path, the reason and a closing full stop.
        QCOMPARE(UiPrompt::lastRequest().text, "Cannot read file " + path + ":\n" + reason + ".");
        QVERIFY(listIsEmpty(dlg.get()));
    }

    // Add to list takes only what an import takes and a write would: one
    // plan decides. What no card could take is not added; the operator is
    // told the entry and the reason, and the list stays as it was.
    void addRefusesWhatImportRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");      // the editor row; Mifare: the block of sector 2
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("key");  // the Mifare key or the SLE PIN; "=" keeps the dialog's
        QTest::addColumn<QString>("reason");
        const QString d = QString(32, 'D');
        // "=" keeps the dialog's key or PIN, so the refusal comes from the data.
        QTest::newRow("Mifare data BB") << "m1" << 1 << "BB" << "=" << "Sector 2, Block 1: The data has 2 digits";
        QTest::newRow("Mifare data of 30 digits") << "m1" << 1 << d.left(30) << "="
                                                  << "Sector 2, Block 1: The data has 30 digits";
        QTest::newRow("Mifare key 12345") << "m1" << 1 << d << "12345" << "Sector 2, Block 1: The key has 5 characters";
        QTest::newRow("Mifare key empty") << "m1" << 1 << d << "" << "Sector 2, Block 1: The key has 0 characters";
        QTest::newRow("NTAG page 1122") << "ntag" << 6 << "1122" << "="
                                        << "Page 6: The data has 4 digits; a tag page takes exactly 8.";
        // SLE editor index 1 is offset 0, which an SLE4442 refuses.
        QTest::newRow("SLE4442 row 0") << "sle" << 1 << d << "=" << "Offset 0: Bytes 0 to 3 of an SLE4442";
        QTest::newRow("new PIN 12") << "sle" << 0 << "12" << "="
                                    << "New Password: The data has 2 digits; a PIN of an SLE4442 has 6 digits.";
        // Index 3 is offset (3 - 1) × 16 = 32.
        QTest::newRow("row ABC") << "sle" << 3 << "ABC" << "=" << "Offset 32: The data has 3 digits";
        QTest::newRow("PIN 12345") << "sle" << 3 << d << "12345" << "Password: The PIN has 5 digits";
    }
    void addRefusesWhatImportRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        QFETCH(QString, data);
        QFETCH(QString, key);
        QFETCH(QString, reason);
        std::unique_ptr<WriteListDialog> dlg = dialogOf(kind);
        ChipRowWidget *editor = nullptr;
        // For Mifare, row is a block of sector 2; for the page dialogs it is the editor index.
        // Only the SLE dialog has a PIN combo, which a key other than "=" reaches through the
        // cast.
        if (auto *m1 = dynamic_cast<MifareDialog *>(dlg.get())) {
            m1->sectorCombo()->setCurrentIndex(2);
            if (key != "=")
                m1->keyCombo()->setCurrentText(key);
            editor = m1->rowEditors().at(row);
        } else {
            auto *pages = static_cast<PageListDialog *>(dlg.get());
            if (key != "=")
                static_cast<Card4442Dialog *>(pages)->pinCombo()->setCurrentText(key);
            editor = pages->rowEditors().at(row);
        }
        editor->dataField()->setText(data);
        tick(editor);
        UiPrompt::clearHistory();
        dlg->onBtnAddToList();
        QCOMPARE(UiPrompt::history().size(), 1);
        // The refusal is a Warning, and the dialog's list stays empty.
        QCOMPARE(UiPrompt::lastRequest().title, QString("Warning"));
        QVERIFY2(UiPrompt::lastRequest().text.startsWith("No card could take the list as it stands:\n" + reason),
                 qPrintable(UiPrompt::lastRequest().text));
        QVERIFY(listIsEmpty(dlg.get()));
    }

    // The generated check of the lists the dialogs accept: the entries of
    // generated chip jobs (every shape a value, key or PIN takes, line
    // breaks and blanks too) are typed into the editor rows and added;
    // every list Add takes is exported, imported into a new dialog and must
    // come back unchanged. Now and then the editor's card type is switched
    // after Add, as an operator would: entries the new type does not take
    // are named and leave the list (Yes), or the type stays (No), and an
    // Add after it changes nothing; either way the list exported is one the
    // import takes back whole, or nothing is exported. Now and then many
    // more entries, bound to a long column name, take the file past the
    // size an import reads: it is not exported then.
    // TOMBRA_CHIPLIST_ROUNDS=n runs n times as many.
    void generatedListsSurviveExportAndImport()
    {
        const QString folder = TestHarness::makeFolder("generated");
        // 40 rounds times the environment factor, the factor being at least 1.
        const int rounds = qMax(1, qEnvironmentVariableIntValue("TOMBRA_CHIPLIST_ROUNDS")) * 40;
        // The editor's debug lines (one a hidden row) stay out of the output.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        const auto noDebug = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        // Every question is answered Yes, every file dialog with the list's
        // file; the question of a type switch as the round draws.
        const QString path = folder + "/list.xml";
        bool switchAnswer = true;
        QString switchQuestion;
        UiPrompt::setHandler([&path, &switchAnswer, &switchQuestion](const UiPrompt::Request &request) {
            if (request.kind == UiPrompt::SaveFile || request.kind == UiPrompt::OpenFile)
                return UiPrompt::Reply::file(path);
            // A ticked key area keeps the operator's data.
            if (request.text.contains("key area"))
                return UiPrompt::Reply::button_(QMessageBox::No);
            if (request.text.contains("do not fit")) {
                // The question text is kept, so the oracle can check which entries it names.
                switchQuestion = request.text;
                return UiPrompt::Reply::button_(switchAnswer ? QMessageBox::Yes : QMessageBox::No);
            }
            return UiPrompt::Reply::button_(request.buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok);
        });
        const auto restore = qScopeGuard([] { UiPrompt::setHandler({}); });
        // A fixed seed draws the same jobs in every run.
        SeededDraw draw(5656);
        // Counters indexed by job.kind: 0 Mifare, 1 tag, 2 SLE, as the summary prints them.
        int taken[3] = {};
        int refused[3] = {};
        int switched = 0;
        int kept = 0;
        int dropped = 0;
        int notExported = 0;
        int large = 0;
        int tooLarge = 0;
        const qint64 maxFile = 256 * 1024;
        for (int i = 0; i < rounds; ++i) {
            const ChipJob job = ChipJobs::generate(draw);
            QStringList columns{"Chip", "Serial", "Code", "Missing"};
            for (auto it = job.record.constBegin(); it != job.record.constEnd(); ++it)
                columns << it.key();
            // Many entries bound to one long column name: a file near the
            // size an import reads, on either side of it.
            const int bulk = draw.chance(15) ? 60 + draw.below(job.kind == ChipJob::Contact ? 5 : 170) : 0;
            // In 15% of rounds, 60 to 64 bulk entries (SLE) or 60 to 229 (otherwise) share a name
            // 70% to 129% of an equal share of 262144 long. With 100 entries that is 2621 × 70 /
            // 100 = 1834 to 2621 × 129 / 100 = 3381 characters, 183400 to 338100 in all.
            const QString longColumn(bulk ? int(maxFile / bulk * (70 + draw.below(60)) / 100) : 0, QChar('L'));
            if (bulk) {
                columns << longColumn;
                ++large;
            }
            // A record key that repeats a fixed column name is listed once.
            columns.removeDuplicates();
            std::unique_ptr<WriteListDialog> dlg;
            if (job.kind == ChipJob::Mifare) {
                auto *m1 = new MifareDialog(columns);
                dlg.reset(m1);
                // As an S70, the dialog has an editor for every in-range sector of the job.
                m1->setCardType(1);
                // One Add for each sector, with the first entry's key.
                QList<int> sectors;
                for (const BlockValue &e : job.blocks) {
                    // Out-of-range entries are typed into no row.
                    if (e.inRange() && !sectors.contains(e.sector))
                        sectors << e.sector;
                }
                for (const int s : qAsConst(sectors)) {
                    m1->sectorCombo()->setCurrentIndex(s);
                    // All rows of the sector are unticked first, so only the job's entries are
                    // written.
                    for (MifareBlockWidget *row : m1->rowEditors())
                        tick(row, false);
                    for (const BlockValue &e : job.blocks) {
                        if (e.sector != s || !e.inRange())
                            continue;
                        // The key combos are set for each entry in turn; the Add reads them as the
                        // sector's last entry left them.
                        m1->keyTypeCombo()->setCurrentIndex(e.keyType == 1 ? 1 : 0);
                        m1->keyCombo()->setCurrentText(e.key);
                        enter(m1->rowEditors().at(e.block), e.isWrite, e.source, e.data, e.dbColumn);
                    }
                    m1->onBtnAddToList();
                }
                // The bulk: data blocks of sectors the job leaves alone.
                int left = bulk;
                // Bulk sectors start at 1, which skips block 0. Each gives its data blocks, 3
                // below sector 32 and 15 from it, and ticks only as many as are still left.
                for (int s = 1; s < 40 && left > 0; ++s) {
                    if (sectors.contains(s))
                        continue;
                    m1->sectorCombo()->setCurrentIndex(s);
                    m1->keyCombo()->setCurrentText("FFFFFFFFFFFF");
                    const int blocks = s < 32 ? 3 : 15;
                    for (int b = 0; b < blocks; ++b)
                        enter(m1->rowEditors().at(b), b < left, 1, QString(), longColumn);
                    left -= qMin(left, blocks);
                    m1->onBtnAddToList();
                }
            } else {
                PageListDialog *pages = nullptr;
                if (job.kind == ChipJob::Tag) {
                    pages = new NtagDialog(columns);
                    pages->setCardType(2);
                } else {
                    auto *contact = new Card4442Dialog(columns);
                    // Contact type 1 makes an SLE4428, and any other makes an SLE4442. The job's
                    // PIN goes in as drawn, fitting or not.
                    contact->setCardType(job.contactType == 1 ? 1 : 0);
                    contact->pinCombo()->setCurrentText(job.pin);
                    pages = contact;
                }
                dlg.reset(pages);
                // The SLE editor index is pageNum + 1, because the new-PIN row takes index 0.
                const int offset = job.kind == ChipJob::Tag ? 0 : 1;
                QSet<int> used;
                for (const NtagPageValue &e : job.pages) {
                    const int index = e.pageNum + offset;
                    // Entries whose index falls outside the shown rows are left out.
                    if (index >= 0 && index < pages->rowsShown()) {
                        enter(pages->rowEditors().at(index), e.isWrite, e.source, e.data, e.dbColumn);
                        used.insert(index);
                    }
                }
                // The bulk: rows the job leaves alone (not an SLE4442's row 0).
                for (int index = job.kind == ChipJob::Tag ? 4 : 2, left = bulk;
                     left > 0 && index < pages->rowsShown(); ++index) {
                    if (used.contains(index))
                        continue;
                    // Tag bulk starts at page 4, the first editable page. SLE bulk starts at index
                    // 2, which skips offset 0 that an SLE4442 refuses.
                    enter(pages->rowEditors().at(index), true, 1, QString(), longColumn);
                    --left;
                }
                pages->onBtnAddToList();
            }
            // An empty list after Add counts as refused for the job's kind.
            if (listIsEmpty(dlg.get())) {
                ++refused[job.kind];
                continue;
            }
            ++taken[job.kind];
            // Half the lists are switched, and 70% of those switch questions are answered Yes.
            if (draw.chance(50)) {
                // The card type switched after Add, by its combo box.
                switchAnswer = draw.chance(70);
                switchQuestion.clear();
                ++switched;
                // The oracle of a switch: exactly the entries that write
                // something where the new type has no room are named; No
                // keeps type and list, Yes takes the named ones out.
                auto checkSwitch = [&](auto *dialog, const auto &before, int from, int to, auto describe, auto fits) {
                    const QString context = QStringLiteral("switch of list %1 from %2 to %3:\n%4")
                                                .arg(i).arg(from).arg(to).arg(switchQuestion);
                    bool anyNamed = false;
                    for (const auto &e : before) {
                        // An entry writes something when it is ticked and either bound or carrying
                        // data. Exactly those of them that the new type has no room for must be
                        // named.
                        const bool writes = e.isWrite && (e.source == 1 || !e.data.isEmpty());
                        const bool named = switchQuestion.contains(describe(e) + ": ");
                        QVERIFY2(named == (writes && !fits(e)), qPrintable(context));
                        anyNamed = anyNamed || named;
                    }
                    // No, with something named, keeps both the type and the list.
                    if (anyNamed && !switchAnswer) {
                        QCOMPARE(dialog->cardType(), from);
                        QVERIFY2(dialog->writeList() == before, qPrintable(context));
                        ++kept;
                        return;
                    }
                    // Otherwise the type changed, and exactly the named entries left the list.
                    QCOMPARE(dialog->cardType(), to);
                    for (const auto &e : before) {
                        const bool named = switchQuestion.contains(describe(e) + ": ");
                        QVERIFY2(dialog->writeList().contains(e) != named, qPrintable(context));
                        dropped += named ? 1 : 0;
                    }
                };
                if (job.kind == ChipJob::Mifare) {
                    auto *m1 = static_cast<MifareDialog *>(dlg.get());
                    const QList<BlockValue> before = m1->writeList();
                    const int from = m1->cardType();
                    m1->cardTypeCombo()->setCurrentIndex(1 - from);
                    // Leaving an S70 keeps sectors below 16; leaving an S50 keeps all 40.
                    checkSwitch(m1, before, from, 1 - from,
                                [](const BlockValue &e) { return QString("Sector %1, Block %2").arg(e.sector).arg(e.block); },
                                [from](const BlockValue &e) { return e.sector < (from == 1 ? 16 : 40); });
                    // A failed check inside the lambda only returns from the lambda, so the case
                    // returns here.
                    if (QTest::currentTestFailed())
                        return;
                } else if (job.kind == ChipJob::Tag) {
                    auto *tag = static_cast<NtagDialog *>(dlg.get());
                    const QList<NtagPageValue> before = tag->writeList();
                    const int from = tag->cardType();
                    const int to = draw.below(5);
                    tag->cardTypeCombo()->setCurrentIndex(to);
                    // Pages of tag types 0 to 4. For example, type 0 has 45, pages 0 to 44, as the
                    // NTAG 213 refusal names them.
                    const int pagesOf[] = {45, 135, 231, 20, 41};
                    checkSwitch(tag, before, from, to,
                                [](const NtagPageValue &e) { return QString("Page %1").arg(e.pageNum); },
                                [&](const NtagPageValue &e) { return e.pageNum < pagesOf[to]; });
                    if (QTest::currentTestFailed())
                        return;
                } else {
                    auto *contact = static_cast<Card4442Dialog *>(dlg.get());
                    const QList<NtagPageValue> before = contact->writeList();
                    const int from = contact->cardType();
                    contact->cardTypeCombo()->setCurrentIndex(1 - from);
                    const QString context = QStringLiteral("switch of list %1 from %2:\n%3")
                                                .arg(i)
                                                .arg(from)
                                                .arg(switchQuestion);
                    // For SLE, the named entries are not predicted. A question answered No keeps
                    // everything as it was.
                    if (!switchQuestion.isEmpty() && !switchAnswer) {
                        // Kept: the type and the list as they were.
                        QCOMPARE(contact->cardType(), from);
                        QCOMPARE(contact->cardTypeCombo()->currentIndex(), from);
                        QVERIFY2(contact->writeList() == before, qPrintable(context));
                        ++kept;
                    } else {
                        // Switched: each entry that left the list was named.
                        QCOMPARE(contact->cardType(), 1 - from);
                        for (const NtagPageValue &e : before) {
                            if (!contact->writeList().contains(e)) {
                                ++dropped;
                                // The new PIN is named as such; row n is named Offset n × 16, so
                                // row 20 reads Offset 320.
                                QVERIFY2(switchQuestion.contains(
                                             (e.pageNum < 0 ? QString("New Password") : QString("Offset %1").arg(e.pageNum * 16)) + ": "),
                                         qPrintable(context));
                            }
                        }
                    }
                }
            }
            // An Add now, the rows as they are, changes nothing: a switch
            // has left a list its type takes, and Add drops no entry.
            if (auto *m1 = dynamic_cast<MifareDialog *>(dlg.get())) {
                const QList<BlockValue> before = m1->writeList();
                m1->onBtnAddToList();
                QVERIFY2(m1->writeList() == before, qPrintable(QString("Add after list %1: %2 entries, %3 before")
                                                                   .arg(i).arg(m1->writeList().size()).arg(before.size())));
            } else {
                auto *pages = static_cast<PageListDialog *>(dlg.get());
                const QList<NtagPageValue> before = pages->writeList();
                pages->onBtnAddToList();
                // (A bound entry's data is not written: the SLE new-PIN
                // field takes the length of the type shown.)
                QStringList differs;
                // Entries are compared by position, and a missing side compares as a default
                // value.
                for (int k = 0; k < qMax(before.size(), pages->writeList().size()); ++k) {
                    NtagPageValue a = before.value(k), b = pages->writeList().value(k);
                    if (a.source == 1 && b.source == 1)
                        b.data = a.data;
                    // Each difference gives page, source, data, the start of the column and the
                    // lock flag, before and after.
                    if (!(a == b))
                        differs << QString("%1: %2/%3/%4/%5/%6 -> %7/%8/%9/%10/%11")
                                       .arg(k).arg(a.pageNum).arg(a.source).arg(a.data, a.dbColumn.left(20)).arg(a.mayLock)
                                       .arg(b.pageNum).arg(b.source).arg(b.data, b.dbColumn.left(20)).arg(b.mayLock);
                }
                QVERIFY2(differs.isEmpty(), qPrintable(QString("Add after list %1 (kind %2): %3")
                                                                      .arg(i).arg(job.kind).arg(differs.join('\n'))));
            }
            // The file's size: at least the column names it holds, at most
            // those and a few hundred bytes an entry.
            qint64 columnBytes = 0;
            // Names and data are counted in UTF-8, as the file will hold them.
            int entries = 0;
            if (auto *m1 = dynamic_cast<MifareDialog *>(dlg.get())) {
                for (const BlockValue &e : m1->writeList())
                    columnBytes += e.dbColumn.toUtf8().size() + e.data.toUtf8().size();
                entries = m1->writeList().size();
            } else {
                for (const NtagPageValue &e : static_cast<PageListDialog *>(dlg.get())->writeList())
                    columnBytes += e.dbColumn.toUtf8().size() + e.data.toUtf8().size();
                entries = static_cast<PageListDialog *>(dlg.get())->writeList().size();
            }
            QFile::remove(path);
            UiPrompt::clearHistory();
            dlg->onBtnExportToFile();
            const bool sizeRefused = UiPrompt::lastRequest().text.startsWith(
                "The list was not exported:\nThe file is larger than a write list can be");
            // Names and data alone past 262144 bytes must be refused.
            if (columnBytes > maxFile)
                QVERIFY2(sizeRefused, qPrintable(QString("list %1: %2").arg(i).arg(UiPrompt::lastRequest().text)));
            // With room for 400 bytes per entry and 400 for the file, a list must export. For
            // example, 100 entries with 200000 bytes of names come to 240400.
            if (columnBytes + 400 * entries + 400 <= maxFile)
                QVERIFY2(!sizeRefused, qPrintable(QString("list %1: %2").arg(i).arg(UiPrompt::lastRequest().text)));
            tooLarge += sizeRefused ? 1 : 0;
            if (!QFile::exists(path)) {
                // Nothing exported: the operator was told why.
                QVERIFY2(UiPrompt::lastRequest().text.startsWith("The list was not exported"),
                         qPrintable(UiPrompt::lastRequest().text));
                ++notExported;
                continue;
            }
            // An exported file never exceeds the size an import reads.
            QVERIFY(QFileInfo(path).size() <= maxFile);
            // A fresh dialog of the job's kind imports the file; its list and card type must
            // match.
            std::unique_ptr<WriteListDialog> back = dialogOf(job.kind == ChipJob::Mifare ? "m1" : job.kind == ChipJob::Tag ? "ntag" : "sle");
            UiPrompt::clearHistory();
            back->onBtnImportToList();
            const QString context = QStringLiteral("list %1:\n%2\n%3").arg(i).arg(readFile(path), UiPrompt::lastRequest().text);
            if (job.kind == ChipJob::Mifare) {
                QVERIFY2(static_cast<MifareDialog *>(back.get())->writeList() == static_cast<MifareDialog *>(dlg.get())->writeList(),
                         qPrintable(context));
                QCOMPARE(static_cast<MifareDialog *>(back.get())->cardType(), static_cast<MifareDialog *>(dlg.get())->cardType());
            } else {
                QVERIFY2(static_cast<PageListDialog *>(back.get())->writeList() == static_cast<PageListDialog *>(dlg.get())->writeList(),
                         qPrintable(context));
                QCOMPARE(static_cast<PageListDialog *>(back.get())->cardType(), static_cast<PageListDialog *>(dlg.get())->cardType());
            }
        }
        qInfo("Lists taken by Add (Mifare, tag, SLE): %d %d %d; refused: %d %d %d; card type switched %d times (%d "
              "kept by No, %d entries named and taken out); not exported: %d; long lists %d, %d of them too large "
              "to export",
              taken[0], taken[1], taken[2], refused[0], refused[1], refused[2], switched, kept, dropped, notExported,
              large, tooLarge);
        // Each kind must be taken at least four times and refused at least twice, so the draws
        // reached both outcomes.
        for (int kind = 0; kind < 3; ++kind)
            QVERIFY2(taken[kind] >= 4 && refused[kind] >= 2, qPrintable(QString::number(kind)));
    }

    // Add to list replaces a sector's entries wherever a list not in sector
    // order holds them: one entry per block, which the import takes back.
    void mifareAddAfterUnsortedImport()
    {
        const QString folder = TestHarness::makeFolder("unsorted");
        writeList(folder + "/list.xml",
                               ("<M1Sectors M1Type=\"0\">"
                                "<M1Block SectorID=\"5\" BlockID=\"0\" Key=\"FFFFFFFFFFFF\" IsWrite=\"1\" data=\"" + QString(32, '5') + "\"/>"
                                "<M1Block SectorID=\"1\" BlockID=\"0\" Key=\"FFFFFFFFFFFF\" IsWrite=\"1\" data=\"" + QString(32, 'A') + "\"/>"
                                "</M1Sectors>").toUtf8());
        MifareDialog dlg({});
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/list.xml"));
        dlg.onBtnImportToList();
        // The import keeps the file's order, sector 5 before sector 1.
        QCOMPARE(column0(dlg.table()), (QStringList{"5", "1"}));
        dlg.sectorCombo()->setCurrentIndex(1);
        // Row 0 of sector 1 is still ticked from the import; only its data changes.
        dlg.rowEditors().at(0)->dataField()->setText(QString(32, 'B'));
        dlg.onBtnAddToList();
        QCOMPARE(dlg.writeList().size(), 2);
        // The Add replaces sector 1's entry and sorts, so sector 1 comes first with the new data.
        QCOMPARE(dlg.writeList().at(0).data, QString(32, 'B'));
        QCOMPARE(dlg.writeList().at(1).sector, 5);
        QCOMPARE(column0(dlg.table()), (QStringList{"1", "5"}));
        // Written, block 4 holds the new data.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Mifare1K));
        // Sector 1, block 0 is card block 4 (1 × 4 + 0); 32 B's are 16 bytes of 0xBB.
        QCOMPARE(SCardReader().writeM1Blocks(dlg.writeList(), {}), 0);
        QCOMPARE(Dcrf32Control::card().block(4), QByteArray(16, char(0xBB)));
        // The program's own import takes the list back.
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/again.xml"));
        dlg.onBtnExportToFile();
        UiPrompt::clearHistory();
        // Yes clears the current list before the re-import, which must bring no Load File error.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/again.xml"));
        dlg.onBtnImportToList();
        for (const UiPrompt::Request &request : UiPrompt::history())
            QVERIFY2(request.title != "Load File", qPrintable(request.text));
        // Unticked and added again: no entry of sector 1 is left.
        tick(dlg.rowEditors().at(0), false);
        // With block 0 unticked, sector 1 has no entry left.
        dlg.onBtnAddToList();
        QCOMPARE(column0(dlg.table()), QStringList{"5"});
    }

    // Whether an entry may lock the card does not depend on the tag type a
    // list or the editor names: a page that locks any tag is asked about,
    // and keeps its mark when the editor shows another tag.
    void lockQuestionForEveryTag()
    {
        const QString path = TestHarness::makeFolder("ntag216") + "/list.xml";
        writeList(path, "<NtagPages NtagCardType=\"2\">"
                                     "<NTagPageData PageNum=\"40\" IsWrite=\"1\" data=\"FFFFFF00\"/>"
                                     "<NTagPageData PageNum=\"42\" IsWrite=\"1\" data=\"40050000\"/></NtagPages>");
        NtagDialog dlg({});
        // The list names type 2, and the question is asked whatever the type.
        dlg.setCardType(2);
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        dlg.onBtnImportToList();
        QVERIFY(dlg.writeList().isEmpty());
        // The question shows each page with its data.
        QVERIFY2(UiPrompt::lastRequest().text.contains("Page 40: FFFFFF00")
                     && UiPrompt::lastRequest().text.contains("Page 42: 40050000"),
                 qPrintable(UiPrompt::lastRequest().text));
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        dlg.onBtnImportToList();
        QCOMPARE(dlg.writeList().size(), 2);
        QVERIFY(dlg.writeList().at(0).mayLock && dlg.writeList().at(1).mayLock);
        // Under types 0, 3 and back to 2, both rows keep the mark. Type 3 has only 20 pages, so
        // pages 40 and 42 are not on it.
        for (int type : {0, 3, 2}) {
            dlg.setCardType(type);
            QVERIFY(dlg.table()->item(0, 1)->text().contains(WriteListTable::locksMark()));
            QVERIFY(dlg.table()->item(1, 1)->text().contains(WriteListTable::locksMark()));
        }
        // Written on an NTAG213 with the operator's permission.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Ntag213));
        // The reader writes both pages to a virtual NTAG213 and returns 0.
        QCOMPARE(SCardReader().writeNtagPages(dlg.writeList(), {}), 0);
        QCOMPARE(Dcrf32Control::card().page(40), QByteArray::fromHex("FFFFFFBD"));
    }

    // An entry taking its value from a column where a value can lock the
    // card is asked about when it is added; the answer goes with the entry
    // into the file (export, import, export read the same) and decides what
    // a record's value may do.
    void boundEntriesAskToLock()
    {
        const QString folder = TestHarness::makeFolder("bound");
        DrawScene scene;
        // The Keys column holds the locking trailer of lockingEntriesAsked; the Lock column holds
        // a value for the tag's page 40.
        scene.m_dbDataMap.insert("Keys", "C0C1C2C3C4C500F0FF69D0D1D2D3D4D5");
        scene.m_dbDataMap.insert("Lock", "FF000000");
        MifareDialog m1({"Keys"});
        m1.setScene(&scene);
        m1.sectorCombo()->setCurrentIndex(2);
        ChipRowWidget *trailer = m1.rowEditors().at(3);
        // Source 1 binds the trailer to the dialog's only column, Keys.
        trailer->sourceCombo()->setCurrentIndex(1);
        tick(trailer);
        QCoreApplication::processEvents();
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        m1.onBtnAddToList();
        QCOMPARE(UiPrompt::history().size(), 1);
        // A bound entry is named with its column in brackets.
        QVERIFY2(UiPrompt::lastRequest().text.contains("Sector 2, Block 3 (Keys)"), qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(m1.writeList().size(), 1);
        QVERIFY(m1.writeList().at(0).mayLock);
        QVERIFY(m1.table()->item(0, 4)->text().contains(WriteListTable::locksMark()));
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/m1.xml"));
        m1.onBtnExportToFile();
        const QString exported = readFile(folder + "/m1.xml");
        // The answer is stored as MayLock="1" after dbColumn.
        QVERIFY2(exported.contains("dbColumn=\"Keys\" MayLock=\"1\"/>"), qPrintable(exported));
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));   // clear the list
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/m1.xml"));
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));   // may lock
        m1.onBtnImportToList();
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/m1-again.xml"));
        m1.onBtnExportToFile();
        // Export, import and export again give identical text.
        QCOMPARE(readFile(folder + "/m1-again.xml"), exported);
        // The record's locking value is written: the entry may lock.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Mifare1K));
        QCOMPARE(SCardReader().writeM1Blocks(m1.writeList(), scene.m_dbDataMap), 0);

        // No: a record whose value would lock the tag is refused, and the
        // Write button's box says which entry and why.
        AppSettings::setValue("Application", "SCard_Adv", true);
        // The advanced setting is on, as in writeAndDumpBack, for the write from the dialog below.
        NtagDialog ntag({"Lock"});
        ntag.setScene(&scene);
        ntag.setCardType(0);
        ntag.rowEditors().at(40)->sourceCombo()->setCurrentIndex(1);   // the dynamic lock bytes of an NTAG213
        tick(ntag.rowEditors().at(40));
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        ntag.onBtnAddToList();
        QVERIFY2(UiPrompt::lastRequest().text.contains("Page 40 (Lock)"), qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(ntag.writeList().size(), 1);
        // No keeps the entry, but without leave to lock.
        QVERIFY(!ntag.writeList().at(0).mayLock);
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Ntag213));
        // The card's state is captured, so the refused write can be shown to change nothing.
        const QJsonObject before = Dcrf32Control::card().toJson();
        ntag.onBtnWriteToCard();
        QCOMPARE(UiPrompt::lastRequest().title, QString("Write UL/NTag blocks"));
        QVERIFY2(UiPrompt::lastRequest().text.contains("Page 40: This value would lock the tag for good"),
                 qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(Dcrf32Control::card().toJson(), before);
    }

    void ntagAndContactFiles()
    {
        const QString folder = TestHarness::makeFolder("pages");
        // A file in page order 9, 5, with page 5 bound to the column Id.
        writeList(folder + "/ntag.xml",
                               "<?xml version=\"1.0\"?><NtagPages NtagCardType=\"2\">"
                               "<NTagPageData PageNum=\"9\" SourceType=\"0\" IsWrite=\"1\" data=\"0A0B0C0D\"/>"
                               "<NTagPageData PageNum=\"5\" SourceType=\"1\" IsWrite=\"1\" data=\"\" dbColumn=\"Id\"/>"
                               "</NtagPages>");
        NtagDialog ntag({});
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/ntag.xml"));
        ntag.onBtnImportToList();
        QCOMPARE(ntag.cardType(), 2);
        QCOMPARE(ntag.record(5).dbColumn, QString("Id"));
        QCOMPARE(ntag.record(9).data, QString("0A0B0C0D"));
        // The list keeps the file's order, 9 before 5.
        QCOMPARE(column0(ntag.table()), (QStringList{"9", "5"}));
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/ntag-out.xml"));
        ntag.onBtnExportToFile();
        // Export writes every attribute, empty ones included, with four-space indentation.
        QCOMPARE(readFile(folder + "/ntag-out.xml"),
                 QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<NtagPages NtagCardType=\"2\">\n"
                         "    <NTagPageData PageNum=\"9\" SourceType=\"0\" IsWrite=\"1\" data=\"0A0B0C0D\" dbColumn=\"\"/>\n"
                         "    <NTagPageData PageNum=\"5\" SourceType=\"1\" IsWrite=\"1\" data=\"\" dbColumn=\"Id\"/>\n"
                         "</NtagPages>\n"));

        QString contactFile;
        {
            Card4442Dialog contact({});
            // SLE4428 with PIN 1A2B and new PIN 3C4D. Index 64 is row 63 at offset 1008, exported
            // with its default 32 zeros.
            contact.cardTypeCombo()->setCurrentIndex(1);
            contact.pinCombo()->setCurrentText("1A2B");
            contact.rowEditors().at(0)->dataField()->setText("3C4D");
            tick(contact.rowEditors().at(0));
            tick(contact.rowEditors().at(64));
            contact.onBtnAddToList();
            contactFile = folder + "/sle.xml";
            UiPrompt::queueReply(UiPrompt::Reply::file(contactFile));
            contact.onBtnExportToFile();
        }
        QCOMPARE(readFile(contactFile),
                 QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<Pages4442 CardType4442=\"1\" Key4442=\"1A2B\">\n"
                         "    <NTagPageData PageNum=\"-1\" SourceType=\"0\" IsWrite=\"1\" data=\"3C4D\" dbColumn=\"\"/>\n"
                         "    <NTagPageData PageNum=\"63\" SourceType=\"0\" IsWrite=\"1\" data=\"%1\" dbColumn=\"\"/>\n"
                         "</Pages4442>\n")
                     .arg(QString(32, '0')));
        // A saved type 0 is overridden by the file's CardType4442 of 1, and the PIN comes from
        // Key4442.
        AppSettings::setValue("SmartCard/Card4442", "CardType", 0);
        Card4442Dialog back({});
        UiPrompt::queueReply(UiPrompt::Reply::file(contactFile));
        back.onBtnImportToList();
        QCOMPARE(back.cardType(), 1);
        QCOMPARE(back.pinCombo()->currentText(), QString("1A2B"));
        QCOMPARE(back.record(0).data, QString("3C4D"));
        QCOMPARE(column0(back.table()), (QStringList{"New Password", "1008"}));
    }

    // ---- writing a card from the dialogs -----------------------------------------

    void writeAndDumpBack()
    {
        AppSettings::setValue("Application", "SCard_Adv", true);
        // The virtual card holds both an S50 and an SLE4442 chip.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Mifare1K, VirtualCard::Sle4442));
        DrawScene scene;
        scene.m_dbDataMap.insert("Code", QString("C0DE").leftJustified(32, '0'));
        MifareDialog m1Dialog({"Code"});
        QVERIFY(!m1Dialog.writeButton()->isHidden());
        m1Dialog.setScene(&scene);
        m1Dialog.sectorCombo()->setCurrentIndex(2);
        // Sector 2: block 0 typed, block 1 bound to Code, block 2 unticked.
        m1Dialog.rowEditors().at(0)->dataField()->setText(QString("0123456789ABCDEF").repeated(2));
        m1Dialog.rowEditors().at(1)->sourceCombo()->setCurrentIndex(1);
        tick(m1Dialog.rowEditors().at(2), false);
        tick(m1Dialog.rowEditors().at(0));
        tick(m1Dialog.rowEditors().at(1));
        m1Dialog.onBtnAddToList();
        m1Dialog.onBtnWriteToCard();
        // A successful write shows no message.
        QVERIFY(UiPrompt::history().isEmpty());
        QString dump;
        QCOMPARE(SCardReader().dumpM1Card(0, dump), 0);
        // Block 8 is sector 2, block 0 (2 × 4). Block 9 holds the column's value, and block 10
        // stays zeros.
        QCOMPARE(dump.mid(8 * 32, 32), QString("0123456789ABCDEF").repeated(2));
        QCOMPARE(dump.mid(9 * 32, 32), QString("C0DE").leftJustified(32, '0'));
        QCOMPARE(dump.mid(10 * 32, 32), QString(32, '0'));

        Card4442Dialog sle({});
        sle.setScene(&scene);
        sle.rowEditors().at(3)->dataField()->setText(QString(32, 'E'));
        tick(sle.rowEditors().at(3));
        sle.onBtnAddToList();
        sle.onBtnWriteToCard();
        QVERIFY(UiPrompt::history().isEmpty());
        QCOMPARE(SCardReader().dump4442Card(0, dump), 0);
        // Index 3 is offset 32; in the hex dump, at two digits a byte, it starts at character 64.
        QCOMPARE(dump.mid(64, 32), QString(32, 'E'));

        // A failure shows the reader's code under the dialog's title.
        Dcrf32Control::takeCard();
        // With the card taken away, the tag write fails and the message shows the reader's code in
        // brackets.
        NtagDialog ntag({});
        ntag.setScene(&scene);
        tick(ntag.rowEditors().at(4));
        ntag.onBtnAddToList();
        ntag.onBtnWriteToCard();
        QCOMPARE(UiPrompt::lastRequest().title, QString("Write UL/NTag blocks"));
        QVERIFY(UiPrompt::lastRequest().text.contains(QString("(%1)").arg(0x31001)));

        // An SLE card with one PIN attempt left: nothing is presented, and
        // the box names the attempts left.
        VirtualCard worn = VirtualCard::factory(VirtualCard::NoContactless, VirtualCard::Sle4442);
        Dcrf32Control::placeCard(worn);
        // Two presentations of a wrong PIN each return 4 and leave one attempt, as pinTries()
        // confirms below.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(SCardReader().write4442Data(0, "123456", {chipPage(2, "22")}, {}), 4);
        // The journal is cleared, so it shows only what the dialog's write did: no PIN was
        // presented.
        Dcrf32Control::clearJournal();
        sle.onBtnWriteToCard();
        QVERIFY2(UiPrompt::lastRequest().text.contains("1 PIN attempt left"), qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(Dcrf32Control::card().pinTries(), 1);
        QVERIFY(Dcrf32Control::journalNames().filter("verifypin").isEmpty());
    }

    // ---- the main window's commands ---------------------------------------------

    void mainWindowCommands()
    {
        auto *window = new MainWindow(nullptr, nullptr);
        window->applyPermissions({}, {}, {}, {}, false);
        DrawView *view = window->activeMdiChild();
        QVERIFY(view);
        DrawScene *front = view->frontScene();
        // The front side is a Mifare card without a contact chip, and the undo stack is clean, so
        // any change shows as a modification.
        front->setContactlessCardType(DrawScene::M1);
        front->setContactCardType(DrawScene::CTNone);
        view->undoStack()->setClean();

        // The reply runs the lambda on the open Mifare dialog and then rejects it; the entry it
        // added still reaches the side.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [](QDialog *d) {
            auto *dlg = qobject_cast<MifareDialog *>(d);
            QVERIFY(dlg);
            dlg->sectorCombo()->setCurrentIndex(1);
            dlg->rowEditors().at(0)->writeBox()->setChecked(true);
            dlg->onBtnAddToList();
        }));
        window->cardM1();
        QCOMPARE(UiPrompt::lastRequest().title, QString("Set Mifare Card"));
        QCOMPARE(front->m_m1Blocks.size(), 1);
        QVERIFY(view->isModified());

        // Cancelling the NTAG and SLE dialogs untouched leaves the side with no contact chip.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected));
        window->cardUl();
        QCOMPARE(UiPrompt::lastRequest().title, QString("Setup UL/NTag card information"));
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected));
        window->card4442();
        QCOMPARE(UiPrompt::lastRequest().title, QString("Setup 4442/4428 information"));
        QCOMPARE(int(front->contactCardType()), 0);   // nothing listed: no contact chip

        // Clean again, so the window is deleted with its document unmodified.
        view->undoStack()->setClean();
        delete window;
    }

    // Destroys the shared dialogs when the test case ends, before the test object itself goes.
    void cleanupTestCase() { m_sharedDialogs.clear(); }

private:
    // Dialogs reused across the rows of one data-driven case, keyed by the first three letters of
    // the kind.
    std::map<QString, std::unique_ptr<WriteListDialog>> m_sharedDialogs;
};

TOMBRA_TEST_MAIN(TestWriteListDialogs)
#include "tst_writelistdialogs.moc"
