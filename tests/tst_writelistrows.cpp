/*
 * Exercises the hex line edit, the Mifare block and Ntag page row widgets, and the two write-list
 * tables by sending key events, ticking boxes, changing combos and triggering context-menu
 * actions, then checks their text, flags and the value reports they emit. Each test builds its own
 * widgets on the stack. Rows report through a valueChanged signal, which a lambda appends to a
 * local list, so the checks look at the list's size and its last entry. Any question a row asks
 * goes through UiPrompt, which keeps a history and can be given a queued reply before the question
 * is raised.
 */
#include "support/TestHarness.h"

#include "core/UiPrompt.h"
#include "smartcardui/HexLineEdit.h"
#include "smartcardui/MifareBlockWidget.h"
#include "smartcardui/NtagPageWidget.h"
#include "smartcardui/WriteListTables.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>

#include <memory>

// The hexadecimal field, the row editors and the write-list tables.
class TestWriteListRows : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so the history().size() and isEmpty() checks below count
    // only the prompts raised by the current test.
    void init() { UiPrompt::clearHistory(); }

    void hexTyping_data()
    {
        // The start position of the cursor or of the selection, from 0 to 12.
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("selectTo");   // -1: no selection
        // The Qt key code; the next column is the text the key event carries, and that text is
        // what a printable key inserts.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("cursorAfter");
        // The field starts as twelve zeros. The expectations show that typing overwrites the digit
        // under the cursor in upper case rather than inserting one, so the length stays 12.
        QTest::newRow("digit at 0, upper case") << 0 << -1 << int(Qt::Key_A) << "a" << "A00000000000" << 1;
        // A non-hex key changes nothing and leaves the cursor where it was.
        QTest::newRow("not hex swallowed") << 4 << -1 << int(Qt::Key_G) << "G" << "000000000000" << 4;
        QTest::newRow("backspace does nothing") << 4 << -1 << int(Qt::Key_Backspace) << "" << "000000000000" << 4;
        QTest::newRow("delete does nothing") << 4 << -1 << int(Qt::Key_Delete) << "" << "000000000000" << 4;
        // At the last position the digit is written but the cursor stays at 11, because there is
        // no position after it to move to.
        QTest::newRow("last position stays") << 11 << -1 << int(Qt::Key_5) << "5" << "000000000005" << 11;
        // A cursor at 12, past the end, still writes the last digit and comes back to 11.
        QTest::newRow("past the end: last digit") << 12 << -1 << int(Qt::Key_7) << "7" << "000000000007" << 11;
        // With digits 3 to 5 selected, the key replaces only the first selected digit, and the
        // cursor lands just after it, at 4.
        QTest::newRow("selection: its first digit") << 3 << 6 << int(Qt::Key_F) << "f" << "000F00000000" << 4;
    }
    void hexTyping()
    {
        QFETCH(int, cursor);
        QFETCH(int, selectTo);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(int, cursorAfter);
        // A width of 12 gives twelve digits, all zero at the start, which the next line checks
        // before any key is sent.
        HexLineEdit edit(12);
        QCOMPARE(edit.text(), QString("000000000000"));
        // setSelection takes a start and a length, so cursor 3 with selectTo 6 selects three
        // digits.
        if (selectTo >= 0)
            edit.setSelection(cursor, selectTo - cursor);
        else
            edit.setCursorPosition(cursor);
        // The event is sent directly, not through QTest key clicks, so that its accepted flag can
        // be read afterwards.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&edit, &press);
        QCOMPARE(edit.text(), expected);
        QCOMPARE(edit.cursorPosition(), cursorAfter);
        // Backspace and Delete must stay unaccepted, so the key passes on to the parent instead of
        // clearing a digit.
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
            QVERIFY(!press.isAccepted());
    }

    // A paste goes to the line edit's own handling under the mask.
    void hexPaste()
    {
        HexLineEdit edit(12);
        // Six hex digits go on the clipboard. Selecting everything first makes the paste start at
        // position 0.
        QApplication::clipboard()->setText("abcdef");
        edit.selectAll();
        // Ctrl+V together with its control-character text is the standard paste shortcut, which
        // QLineEdit handles itself.
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QApplication::sendEvent(&edit, &paste);
        // The case is ignored here, so the check holds whether or not the mask upper-cases pasted
        // text.
        QVERIFY2(edit.text().startsWith("abcdef", Qt::CaseInsensitive), qPrintable(edit.text()));
    }

    void mifareRowFlags()
    {
        // The rows get a parent panel so that they are child widgets. An unshown child reports
        // isHidden false unless it hid itself, which gives the two isHidden checks their meaning.
        QWidget panel;
        // Sector 0, block 0 is expected to be disabled outright.
        MifareBlockWidget maker(0, 0, &panel);
        // In a small sector, block 3 is the trailer. It starts unticked and filled with the
        // default trailer text checked below.
        MifareBlockWidget trailer(5, 3, &panel);
        // In sector 33, block 3 is ordinary data and starts ticked, while only block 15 is the
        // trailer there.
        MifareBlockWidget largeData(33, 3, &panel);
        MifareBlockWidget largeTrailer(33, 15, &panel);
        // Block 7 does not exist in sector 2, so the row is expected to hide itself.
        MifareBlockWidget beyond(2, 7, &panel);
        QVERIFY(!maker.isEnabled());
        QVERIFY(trailer.isTrailer);
        QVERIFY(!trailer.writeBox()->isChecked());
        QCOMPARE(trailer.dataField()->text(), QString("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));
        QVERIFY(!largeData.isTrailer);
        QVERIFY(largeData.writeBox()->isChecked());
        QVERIFY(largeTrailer.isTrailer);
        QVERIFY(beyond.isHidden());
        QVERIFY(!largeData.isHidden());
        QCOMPARE(trailer.rowLabel()->text(), QString("Block 3"));
    }

    // Ticking a changed key area asks: Yes puts the default trailer back and
    // unticks the row; No keeps it ticked with its own keys.
    void trailerQuestion_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("dataAfter");
        QTest::addColumn<bool>("tickedAfter");
        // The two trailers differ only in their first twelve hex digits. That is enough for the
        // row to treat the key area as changed.
        const QString def = "FFFFFFFFFFFFFF078069FFFFFFFFFFFF";
        const QString own = "A0A1A2A3A4A5FF078069FFFFFFFFFFFF";
        // An answer of 0 queues no reply. No question is expected for the default trailer anyway.
        QTest::newRow("default trailer: no question") << false << 0 << def << true;
        QTest::newRow("changed, Yes: default again") << true << int(QMessageBox::Yes) << def << false;
        QTest::newRow("changed, No: ticked with its keys") << true << int(QMessageBox::No) << own << true;
    }
    void trailerQuestion()
    {
        QFETCH(bool, changed);
        QFETCH(int, answer);
        QFETCH(QString, dataAfter);
        QFETCH(bool, tickedAfter);
        // A row with no parent is enough here, because nothing in this test checks visibility.
        MifareBlockWidget row(5, 3);
        QList<BlockValue> reports;
        connect(&row, &MifareBlockWidget::valueChanged, this, [&](const BlockValue &v) { reports << v; });
        if (changed)
            row.dataField()->setText("A0A1A2A3A4A5FF078069FFFFFFFFFFFF");
        // The reply is queued before the tick, so it is already waiting when the row raises its
        // question.
        if (answer)
            UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::StandardButton(answer)));
        // This drops the report caused by setText, so the count below covers only the effect of
        // ticking.
        reports.clear();
        row.writeBox()->setChecked(true);
        QCoreApplication::processEvents();
        // The question is recorded in the history only when the trailer was changed.
        QCOMPARE(UiPrompt::history().size(), changed ? 1 : 0);
        if (changed) {
            const UiPrompt::Request question = UiPrompt::lastRequest();
            QCOMPARE(question.title, QString("Warning"));
            QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
            // The question has no default button, so the operator has to choose Yes or No.
            QCOMPARE(question.defaultButton, QMessageBox::NoButton);
        }
        QCOMPARE(row.writeBox()->isChecked(), tickedAfter);
        // Exactly one report follows the tick whatever the answer. With Yes, that report already
        // carries the unticked state and the restored default data.
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.last().isWrite, tickedAfter);
        QCOMPARE(reports.last().data, dataAfter);
        QCOMPARE(reports.last().sector, 5);
        QCOMPARE(reports.last().block, 3);
    }

    // Editing the key area of a ticked trailer row keeps it ticked and
    // reports each change, like any other row.
    void trailerEditedWhileTicked()
    {
        MifareBlockWidget trailer(5, 3);
        QList<BlockValue> reports;
        connect(&trailer, &MifareBlockWidget::valueChanged, this, [&](const BlockValue &v) { reports << v; });
        // The trailer still holds the default data, so ticking it raises no question and reports
        // isWrite at once.
        trailer.writeBox()->setChecked(true);
        QVERIFY(reports.last().isWrite);
        reports.clear();
        // Editing while ticked must not untick the row, and it must report the new data once.
        trailer.dataField()->setText("A0A1A2A3A4A5FF078069FFFFFFFFFFFF");
        QCoreApplication::processEvents();
        QVERIFY(trailer.writeBox()->isChecked());
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.last().isWrite);
        QCOMPARE(reports.last().data, QString("A0A1A2A3A4A5FF078069FFFFFFFFFFFF"));
        // Neither the tick nor the edit may raise a prompt.
        QVERIFY(UiPrompt::history().isEmpty());
    }

    void sourceAndReport()
    {
        MifareBlockWidget row(4, 1);
        // These are the database columns the column combo offers, in this order.
        row.setColumns({"Name", "Code"});
        QList<BlockValue> reports;
        connect(&row, &MifareBlockWidget::valueChanged, this, [&](const BlockValue &v) { reports << v; });
        // Source index 1 enables the column combo. The report carries its first column, Name, and
        // a key of twelve F digits.
        row.sourceCombo()->setCurrentIndex(1);
        QVERIFY(row.columnCombo()->isEnabled());
        QCOMPARE(reports.last().source, 1);
        QCOMPARE(reports.last().dbColumn, QString("Name"));
        QCOMPARE(reports.last().key, QString("FFFFFFFFFFFF"));
        QVERIFY(reports.last().isWrite);
        // Going back to source 0 disables the column combo again.
        row.sourceCombo()->setCurrentIndex(0);
        QVERIFY(!row.columnCombo()->isEnabled());
        // Showing an entry reports nothing.
        const int count = reports.size();
        // showEntry fills the row from a stored entry without emitting valueChanged, so the report
        // count must stay the same.
        row.showEntry(true, 1, QString(32, 'A'), "Code");
        QCOMPARE(reports.size(), count);
        QCOMPARE(row.columnCombo()->currentText(), QString("Code"));
        // A column the data source no longer has shows as the entry's own
        // and stays so when the operator changes the row otherwise; the
        // next entry shown offers the source's columns again.
        row.showEntry(true, 1, QString(32, 'A'), "Gone");
        QCOMPARE(row.columnCombo()->currentText(), QString("Gone"));
        // Unticking makes a report, and that report still carries the stale column name.
        row.writeBox()->setChecked(false);
        QCOMPARE(reports.last().dbColumn, QString("Gone"));
        // The next entry shown gets back the two source columns, so "Gone" is no longer offered.
        row.showEntry(true, 1, QString(32, 'A'), "Name");
        QCOMPARE(row.columnCombo()->count(), 2);
        QCOMPARE(row.columnCombo()->currentText(), QString("Name"));
        // An entry that takes no column shows the first, and takes it when
        // it is given the source Database.
        row.showEntry(true, 0, QString(32, 'A'), "Gone");
        // The source here is 0, so the unknown column is not shown; the combo falls back to the
        // first column.
        QCOMPARE(row.columnCombo()->currentText(), QString("Name"));
        row.sourceCombo()->setCurrentIndex(1);
        // Switching the source to the database then reports that first column.
        QCOMPARE(reports.last().dbColumn, QString("Name"));

        NtagPageWidget page(3, 8);
        QList<NtagPageValue> pages;
        connect(&page, &NtagPageWidget::valueChanged, this, [&](const NtagPageValue &v) { pages << v; });
        // A page row reports once per tick, and it carries its own page number.
        page.writeBox()->setChecked(true);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.last().pageNum, 3);
        QVERIFY(pages.last().isWrite);
    }

    void pageLabels()
    {
        NtagPageWidget offset(3, 32);
        // The label becomes the prefix followed by the page number times the multiplier: 3 times
        // 16 gives "Offset 48".
        offset.labelPrefix = "Offset";
        offset.labelMultiplier = 16;
        // retranslateUi rebuilds the label, so it has to run after the label fields are set.
        offset.retranslateUi();
        QCOMPARE(offset.rowLabel()->text(), QString("Offset 48"));
        // Page -1 shows only the prefix, with no number, and starts unticked.
        NtagPageWidget pin(-1, 6);
        pin.labelPrefix = "New Password";
        pin.retranslateUi();
        QCOMPARE(pin.rowLabel()->text(), QString("New Password"));
        QVERIFY(!pin.writeBox()->isChecked());
    }

    void tables()
    {
        M1TableWidget m1;
        // Five columns are needed so that the item in column 4, the database column, exists.
        m1.setColumnCount(5);
        BlockValue entry;
        entry.sector = 4;
        entry.block = 2;
        entry.keyType = 2;
        entry.source = 1;
        entry.dbColumn = "Name";
        m1.insertBlockRow(0, entry);
        // Key type 2 is expected to show as "?".
        QCOMPARE(m1.item(0, 1)->text(), QString("?"));
        QCOMPARE(m1.item(0, 4)->text(), QString("Name"));
        QCOMPARE(m1.item(0, 0)->textAlignment(), int(Qt::AlignCenter));

        QSignalSpy sector(&m1, &M1TableWidget::deleteOneSector);
        // The caller owns the menu that createContextMenu returns; unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(m1.createContextMenu());
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions().at(1)->text(), QString("Delete sector"));
        // Triggering "Delete sector" only emits deleteOneSector. The row stays, because removal is
        // left to whoever handles the signal.
        menu->actions().at(1)->trigger();
        QCOMPARE(sector.size(), 1);
        QCOMPARE(m1.rowCount(), 1);   // the table removes nothing itself

        NtagTableWidget empty;
        std::unique_ptr<QMenu> emptyMenu(empty.createContextMenu());
        // A table without rows still offers its two actions, but all of them are disabled.
        QCOMPARE(emptyMenu->actions().size(), 2);
        for (QAction *action : emptyMenu->actions())
            QVERIFY(!action->isEnabled());

        NtagTableWidget rows;
        rows.setColumnCount(2);
        // Page 2 times the multiplier 16 shows as "32". Page -1 shows offsetRowLabel instead of a
        // number.
        rows.rowMultiplier = 16;
        rows.offsetRowLabel = "New Password";
        NtagPageValue pin;
        pin.pageNum = -1;
        pin.data = "123456";
        NtagPageValue row2;
        row2.pageNum = 2;
        rows.insertPageRow(0, pin);
        rows.insertPageRow(1, row2);
        QCOMPARE(rows.item(0, 0)->text(), QString("New Password"));
        QCOMPARE(rows.item(1, 0)->text(), QString("32"));
        QCOMPARE(rows.item(0, 1)->text(), QString("123456"));
    }
};

TOMBRA_TEST_MAIN(TestWriteListRows)
#include "tst_writelistrows.moc"
