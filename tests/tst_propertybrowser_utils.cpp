/*
 * Tests helpers used by the property browser: the shared cursor-shape table, the value text and
 * swatch pictures of QtValueDisplay, and the recording rules of QtKeySequenceEdit. The cursor
 * table is one instance that maps cursors to integer values, names and icons, and back. Data rows
 * give each shape with its expected value, name and icon size. The key-sequence test drives one
 * editor through key presses, focus loss and its context menu in order. Each step relies on the
 * sequence left by the step before it.
 */
#include "support/TestHarness.h"

#include "propertybrowser/QtCursorShapeTable.h"
#include "propertybrowser/QtKeySequenceEdit.h"
#include "propertybrowser/QtValueDisplay.h"

#include <QLineEdit>
#include <QMenu>
#include <QTimer>

class TestPropertyBrowserUtils : public QObject
{
    Q_OBJECT
private slots:
    // A value of -1 with an empty name marks a shape the table does not list; an iconSize of 0
    // means shapeIcon returns a null icon.
    void cursorTable_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("iconSize"); // 0: no icon
        QTest::newRow("arrow") << int(Qt::ArrowCursor) << 0 << "Arrow" << 25;
        QTest::newRow("backslash") << int(Qt::SizeFDiagCursor) << 7 << "Size Backslash" << 25;
        QTest::newRow("slash") << int(Qt::SizeBDiagCursor) << 8 << "Size Slash" << 25;
        QTest::newRow("blank") << int(Qt::BlankCursor) << 10 << "Blank" << 0;
        QTest::newRow("open hand") << int(Qt::OpenHandCursor) << 15 << "Open Hand" << 16;
        QTest::newRow("what's this") << int(Qt::WhatsThisCursor) << 17 << "What's This" << 32;
        QTest::newRow("busy") << int(Qt::BusyCursor) << 18 << "Busy" << 32;
        QTest::newRow("drag copy") << int(Qt::DragCopyCursor) << -1 << "" << 0;
    }

    void cursorTable()
    {
        QFETCH(int, shape);
        QFETCH(int, value);
        QFETCH(QString, name);
        QFETCH(int, iconSize);
        QtCursorShapeTable *table = QtCursorShapeTable::instance();
        QCOMPARE(table, QtCursorShapeTable::instance());
        // With 19 names the values run from 0 to 18, which is why cursorTableEdges uses 19 as the
        // first value past the end.
        QCOMPARE(table->shapeNames().size(), 19);
        const QCursor cursor(static_cast<Qt::CursorShape>(shape));
        QCOMPARE(table->valueOf(cursor), value);
        QCOMPARE(table->shapeName(cursor), name);
        const QIcon icon = table->shapeIcon(cursor);
        QCOMPARE(icon.isNull(), iconSize == 0);
        if (iconSize)
            QCOMPARE(icon.availableSizes().value(0), QSize(iconSize, iconSize));
        // The reverse mapping is checked only for listed shapes, because -1 has no cursor to map
        // back to.
        if (value >= 0)
            QCOMPARE(int(table->cursorOf(value).shape()), shape);
    }

    void cursorTableEdges()
    {
        QtCursorShapeTable *table = QtCursorShapeTable::instance();
        // A default-constructed cursor maps to value 0, the same value as the arrow row.
        QCOMPARE(table->valueOf(QCursor()), 0);
        // Values outside 0 to 18 at either end give back a default cursor instead of failing.
        QCOMPARE(table->cursorOf(19).shape(), QCursor().shape());
        QCOMPARE(table->cursorOf(-1).shape(), QCursor().shape());
        // Every drawn picture shows something.
        const QMap<int, QIcon> icons = table->shapeIcons();
        for (auto it = icons.cbegin(); it != icons.cend(); ++it) {
            // Value 10 is the Blank row, whose icon is null in cursorTable, so it has no picture
            // to check.
            if (it.key() == 10)
                continue;
            const QImage image = it.value().pixmap(32).toImage();
            bool painted = false;
            // The scan stops at the first pixel with nonzero alpha.
            for (int y = 0; y < image.height() && !painted; ++y)
                for (int x = 0; x < image.width() && !painted; ++x)
                    painted = qAlpha(image.pixel(x, y)) > 0;
            QVERIFY2(painted, qPrintable(table->shapeNames().at(it.key())));
        }
    }

    void valueTexts()
    {
        // The text shows the red, green and blue values in brackets and alpha in parentheses, so
        // an opaque colour reads 255.
        QCOMPARE(QtValueDisplay::colorText(QColor(10, 20, 30)), QString("[10, 20, 30] (255)"));
        QCOMPARE(QtValueDisplay::colorText(QColor(255, 0, 0, 128)), QString("[255, 0, 0] (128)"));
        QFont font("Arial");
        font.setPointSize(12);
        QCOMPARE(QtValueDisplay::fontText(font), QString("[Arial, 12]"));
    }

    void swatches()
    {
        // An opaque brush fills the 16x16 swatch from corner to centre with its own colour.
        const QImage opaque = QtValueDisplay::brushPixmap(QBrush(QColor(10, 20, 30))).toImage();
        QCOMPARE(opaque.size(), QSize(16, 16));
        QCOMPARE(opaque.pixelColor(0, 0), QColor(10, 20, 30));
        QCOMPARE(opaque.pixelColor(8, 8), QColor(10, 20, 30));

        const QImage translucent =
            QtValueDisplay::brushPixmap(QBrush(QColor(200, 0, 0, 128))).toImage();
        // With a translucent brush, (0,0) and (12,12) keep alpha 128 while (4,4) and (11,11) are
        // fully opaque, so the swatch shows both the translucent colour and a solid inner square.
        QCOMPARE(translucent.pixelColor(0, 0).alpha(), 128);
        QCOMPARE(translucent.pixelColor(4, 4), QColor(200, 0, 0));
        QCOMPARE(translucent.pixelColor(11, 11), QColor(200, 0, 0));
        QCOMPARE(translucent.pixelColor(12, 12).alpha(), 128);
        QVERIFY(!QtValueDisplay::brushIcon(QBrush(Qt::red)).isNull());

        // The font sample ignores the size of the font.
        QFont small("Arial"), large("Arial");
        small.setPointSize(6);
        large.setPointSize(40);
        const QImage a = QtValueDisplay::fontPixmap(small).toImage();
        QCOMPARE(a, QtValueDisplay::fontPixmap(large).toImage());
        QCOMPARE(a.size(), QSize(16, 16));
        QVERIFY(a != QImage(16, 16, a.format()));
    }

    void keySequenceRecording()
    {
        QtKeySequenceEdit edit;
        QSignalSpy changed(&edit, SIGNAL(keySequenceChanged(QKeySequence)));
        // Ctrl+A and then B make one two-key sequence.
        QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&edit, Qt::Key_B);
        QCOMPARE(edit.keySequence(), QKeySequence(Qt::CTRL | Qt::Key_A, Qt::Key_B));
        QTest::keyClick(&edit, Qt::Key_C);
        QTest::keyClick(&edit, Qt::Key_D);
        // A QKeySequence holds at most four keys, so the fifth press (E) starts a new sequence
        // that holds only E.
        QCOMPARE(edit.keySequence().count(), 4);
        QTest::keyClick(&edit, Qt::Key_E);
        QCOMPARE(edit.keySequence(), QKeySequence(Qt::Key_E));
        // Every one of the five presses emits, including the one that restarts the sequence.
        QCOMPARE(changed.count(), 5);

        // A lone modifier changes nothing.
        QTest::keyClick(&edit, Qt::Key_Shift, Qt::ShiftModifier);
        QCOMPARE(changed.count(), 5);

        // Shift that makes a printed symbol is left out; with a letter it stays.
        edit.setKeySequence(QKeySequence());
        // The event is built by hand so it can carry the text "!", which keyClick would not set.
        QKeyEvent bang(QEvent::KeyPress, Qt::Key_1, Qt::ShiftModifier, "!");
        QApplication::sendEvent(&edit, &bang);
        QCOMPARE(edit.keySequence(), QKeySequence(Qt::Key_1));
        edit.setKeySequence(QKeySequence());
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
        QApplication::sendEvent(&edit, &letter);
        QCOMPARE(edit.keySequence(), QKeySequence(Qt::SHIFT | Qt::Key_A));
        // The inner line edit shows the native text of the recorded sequence.
        QCOMPARE(edit.findChild<QLineEdit *>()->text(),
                 QKeySequence(Qt::SHIFT | Qt::Key_A).toString(QKeySequence::NativeText));

        // Setting the shown sequence again keeps the position; focus out restarts.
        QTest::keyClick(&edit, Qt::Key_B);
        // Setting the sequence that is already shown keeps the recording position, so C becomes
        // the third key instead of starting over.
        edit.setKeySequence(edit.keySequence());
        QTest::keyClick(&edit, Qt::Key_C);
        QCOMPARE(edit.keySequence().count(), 3);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(&edit, &out);
        QTest::keyClick(&edit, Qt::Key_D);
        QCOMPARE(edit.keySequence(), QKeySequence(Qt::Key_D));

        // The context menu opens with "Clear Shortcut", enabled only while there
        // is a sequence to clear.
        QLineEdit *line = edit.findChild<QLineEdit *>();
        // The check runs from a zero-delay timer so it can look at the popup while it is open
        // during sendEvent. `seen` is captured by reference and returned after sendEvent comes
        // back, holding the first entry's text, its enabled state and whether the second entry is
        // a separator. If no popup is active, `seen` stays empty and the comparison fails.
        auto openMenu = [&](bool chooseClear) {
            QStringList seen;
            QTimer::singleShot(0, [&] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                const QList<QAction *> actions = menu->actions();
                seen << actions.value(0)->text()
                     << (actions.value(0)->isEnabled() ? "enabled" : "disabled")
                     << (actions.value(1)->isSeparator() ? "separator" : "?");
                // No entry may carry a shortcut, and text after a tab is where a menu shows
                // shortcut text.
                for (QAction *a : actions)
                    if (!a->shortcut().isEmpty() || a->text().indexOf('\t') > 0)
                        seen << "shortcut left on " + a->text();
                if (chooseClear)
                    actions.value(0)->trigger();
                menu->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
            QApplication::sendEvent(line, &event);
            return seen;
        };
        // Clearing the spy makes the count cover only the clear done through the menu.
        changed.clear();
        QCOMPARE(openMenu(true), QStringList({"Clear Shortcut", "enabled", "separator"}));
        QVERIFY(edit.keySequence().isEmpty());
        QCOMPARE(changed.count(), 1);
        // The sequence is now empty, so the same entry is disabled and choosing it is skipped.
        QCOMPARE(openMenu(false), QStringList({"Clear Shortcut", "disabled", "separator"}));
        // D gives the editor a sequence again for the direct clear below.
        QTest::keyClick(&edit, Qt::Key_D);

        // Clearing emits once, and not for an empty sequence.
        changed.clear();
        // invokeMethod finds slotClearShortcut by name, so it must stay a slot or an invokable
        // method.
        QVERIFY(QMetaObject::invokeMethod(&edit, "slotClearShortcut"));
        QVERIFY(edit.keySequence().isEmpty());
        // A second clear on an empty sequence emits nothing, so the count stays at 1.
        QVERIFY(QMetaObject::invokeMethod(&edit, "slotClearShortcut"));
        QCOMPARE(changed.count(), 1);
    }
};

TOMBRA_TEST_MAIN(TestPropertyBrowserUtils)
#include "tst_propertybrowser_utils.moc"
