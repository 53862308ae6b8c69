/*
 * Checks how the group-box browser lays out properties in its grid. Each top-level property gets a
 * row with its name in column 0 and its value cell in column 1. A property that gains
 * sub-properties turns its row into a group box with a nested grid of its own. The tests build
 * properties through the fixture's managers, read the grid back cell by cell with the probe
 * helpers and rowsOf, and compare names, widgets, spans and flags. Removal is checked in two
 * steps: widgets leave the grid and hide at once, then QTest::qWait(0) lets the event loop delete
 * them, which QPointer makes visible.
 */
#include "support/TestHarness.h"

#include "propertybrowser/QtGroupBoxPropertyBrowser.h"
#include "support/BrowserFixture.h"
#include "support/GridProbe.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>

using namespace GridProbe;

namespace {

// The names down a grid, one entry per row: a label's text, "[title]" for a
// group box, "=" for a group's editor and "-" for its separator line.
QStringList rowsOf(QLayout *layout)
{
    // The cast assumes the browser and its group boxes use a QGridLayout. A grid's rowCount does
    // not shrink after removals, and the spacer row has no widget, so such rows come back as empty
    // strings.
    auto *grid = static_cast<QGridLayout *>(layout);
    QStringList rows;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Order matters here: QLabel derives from QFrame, so labels must be matched before the
        // QFrame branch, or every name would read as a separator. Any other widget is an editor.
        QWidget *w = widgetAt(layout, row, 0);
        if (auto *box = qobject_cast<QGroupBox *>(w))
            rows << "[" + box->title() + "]";
        else if (auto *label = qobject_cast<QLabel *>(w))
            rows << label->text();
        else if (auto *line = qobject_cast<QFrame *>(w))
            rows << (line->frameShape() == QFrame::HLine ? "-" : "?");
        else if (w)
            rows << "=";
        else
            rows << QString();
    }
    // Only trailing empty rows are dropped, so a gap inside the grid still shows, as in {"top",
    // "", "below"} while a group box waits for deletion.
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

} // namespace

class TestPropertyBrowserGroupBox : public QObject
{
    Q_OBJECT

    struct Fixture : BrowserFixture<QtGroupBoxPropertyBrowser>
    {
        // Taken once when the fixture is built; the tests rely on the browser keeping this same
        // layout object.
        QLayout *main = browser.layout();
    };

private slots:
    void rowsAndValueCells()
    {
        Fixture f;
        // With no properties the spacer sits in row 0. It is expected to sit just below the last
        // property row: 3 with three rows, 2 after one is removed.
        QCOMPARE(spacerRow(f.main), 0);
        QtProperty *a = f.edited("a");
        f.ints.setValue(a, 7);
        QtProperty *b = f.shown("b");
        f.plain.setValue(b, 34);
        QtProperty *c = f.group("c");
        f.browser.addProperty(a);
        f.browser.addProperty(c);
        // insertProperty places b right after a, so the order is a, b, c even though b is added
        // last.
        f.browser.insertProperty(b, a);
        QCOMPARE(rowsOf(f.main), QStringList({"a", "b", "c"}));
        QCOMPARE(spacerRow(f.main), 3);

        auto *spin = qobject_cast<QSpinBox *>(widgetAt(f.main, 0, 1));
        QVERIFY(spin);
        QCOMPARE(spin->value(), 7);
        // The editor's tooltip follows the property's value text.
        QCOMPARE(spin->toolTip(), QString("7"));
        auto *value = qobject_cast<QLabel *>(widgetAt(f.main, 1, 1));
        QCOMPARE(value->text(), QString("34"));
        // The value label shows plain text, so a value is never read as rich text.
        QCOMPARE(value->textFormat(), Qt::PlainText);
        // A property without a value still gets its (empty) value cell.
        auto *empty = qobject_cast<QLabel *>(widgetAt(f.main, 2, 1));
        QVERIFY(empty);
        QVERIFY(empty->text().isEmpty());
        // A childless group's name label spans one column, unlike its group box, which spans both
        // (checked in groupBoxComesAndGoes).
        QCOMPARE(cellOf(f.main, widgetAt(f.main, 2, 0)), (Cell{2, 0, 1, 1}));

        // Removing b closes the gap: c moves up to row 1 and the spacer to row 2.
        f.browser.removeProperty(b);
        QCOMPARE(rowsOf(f.main), QStringList({"a", "c"}));
        QCOMPARE(spacerRow(f.main), 2);
    }

    // The first child turns a row into a group box; losing the last child
    // turns it back after the next turn of the event loop.
    void groupBoxComesAndGoes()
    {
        Fixture f;
        QtProperty *top = f.shown("top");
        QtProperty *group = f.group("group");
        QtProperty *below = f.shown("below");
        for (QtProperty *p : {top, group, below})
            f.browser.addProperty(p);

        QtProperty *child = f.shown("child");
        group->addSubProperty(child);
        // A QPointer is used so the box's later deletion can be observed without touching a
        // dangling pointer.
        QPointer<QGroupBox> box = qobject_cast<QGroupBox *>(widgetAt(f.main, 1, 0));
        QVERIFY(box);
        QCOMPARE(cellOf(f.main, box), (Cell{1, 0, 1, 2}));
        QCOMPARE(rowsOf(f.main), QStringList({"top", "[group]", "below"}));
        QCOMPARE(rowsOf(box->layout()), QStringList({"child"}));

        // Groups nest.
        QtProperty *inner = f.group("inner");
        group->addSubProperty(inner);
        inner->addSubProperty(f.shown("deep"));
        // The inner box is row 1 of the outer box's grid, right below "child".
        auto *innerBox = qobject_cast<QGroupBox *>(widgetAt(box->layout(), 1, 0));
        QVERIFY(innerBox);
        QCOMPARE(rowsOf(innerBox->layout()), QStringList({"deep"}));
        // inner goes first so that child is the group's last child at the next step.
        group->removeSubProperty(inner);

        group->removeSubProperty(child);
        // Out of the grid at once, deleted back in the event loop.
        QVERIFY(box && box->isHidden() && f.main->indexOf(box) < 0);
        // Row 1 stays empty until the event loop runs; only then is the name label rebuilt.
        QCOMPARE(rowsOf(f.main), QStringList({"top", "", "below"}));
        // A single turn of the event loop is enough for the deferred deletion and the row rebuild.
        QTest::qWait(0);
        QVERIFY(box.isNull());
        QCOMPARE(rowsOf(f.main), QStringList({"top", "group", "below"}));
        QVERIFY(qobject_cast<QLabel *>(widgetAt(f.main, 1, 1)));
    }

    // A group whose property has an editor shows it above a sunken line;
    // the editor is back, visible, in its row once the last child is gone.
    void groupWithEditor()
    {
        Fixture f;
        QtProperty *group = f.edited("group");
        f.ints.setValue(group, 5);
        f.browser.addProperty(group);
        // Shown so that the isVisible check after the editor moves back is meaningful.
        f.browser.show();
        auto *spin = qobject_cast<QSpinBox *>(widgetAt(f.main, 0, 1));
        QVERIFY(spin);

        group->addSubProperty(f.shown("first"));
        group->addSubProperty(f.shown("second"));
        auto *box = qobject_cast<QGroupBox *>(widgetAt(f.main, 0, 0));
        QVERIFY(box);
        QCOMPARE(rowsOf(box->layout()), QStringList({"=", "-", "first", "second"}));
        // The group's editor leaves column 1 of the main grid and becomes row 0 of the box,
        // spanning both columns.
        QCOMPARE(widgetAt(box->layout(), 0, 0), spin);
        QCOMPARE(cellOf(box->layout(), spin), (Cell{0, 0, 1, 2}));
        auto *line = qobject_cast<QFrame *>(widgetAt(box->layout(), 1, 0));
        QCOMPARE(line->frameShadow(), QFrame::Sunken);
        QCOMPARE(cellOf(box->layout(), line), (Cell{1, 0, 1, 2}));

        // Removing one of two children keeps the box; only its rows shift up.
        group->removeSubProperty(group->subProperties().first());
        QCOMPARE(rowsOf(box->layout()), QStringList({"=", "-", "second"}));
        group->removeSubProperty(group->subProperties().first());
        QTest::qWait(0);
        QCOMPARE(rowsOf(f.main), QStringList({"group"}));
        QCOMPARE(widgetAt(f.main, 0, 1), spin);
        // After the rebuild the editor is re-parented to the browser, not deleted, and stays tied
        // to its manager, as the value 6 shows.
        QCOMPARE(spin->parentWidget(), &f.browser);
        QVERIFY(spin->isVisible());
        f.ints.setValue(group, 6);
        QCOMPARE(spin->value(), 6);

        // A property that goes while its row waits for the event loop.
        group->addSubProperty(f.shown("again"));
        group->removeSubProperty(group->subProperties().first());
        QPointer<QSpinBox> waiting = spin;
        f.browser.removeProperty(group);
        QVERIFY(waiting && waiting->isHidden());
        QTest::qWait(0);
        QVERIFY(waiting.isNull());
        QCOMPARE(rowsOf(f.main), QStringList());
    }

    void flagsAndVisibility()
    {
        Fixture f;
        QtProperty *a = f.edited("a");
        QtProperty *b = f.shown("b");
        QtProperty *group = f.group("group");
        group->addSubProperty(f.shown("inner"));
        for (QtProperty *p : {a, b, group})
            f.browser.addProperty(p);
        f.browser.show();

        // The visibility flag leaves rows on screen.
        b->setVisible(false);
        group->setVisible(false);
        QVERIFY(widgetAt(f.main, 1, 0)->isVisible());
        QVERIFY(widgetAt(f.main, 1, 1)->isVisible());
        QVERIFY(widgetAt(f.main, 2, 0)->isVisible());

        b->setModified(true);
        group->setModified(true);
        // The modified flag underlines the name cell only, for a plain row and for a group box
        // alike; the value cell keeps its font.
        QVERIFY(widgetAt(f.main, 1, 0)->font().underline());
        QVERIFY(!widgetAt(f.main, 1, 1)->font().underline());
        QVERIFY(widgetAt(f.main, 2, 0)->font().underline());
        // Disabling a property disables both its name and its editor.
        a->setEnabled(false);
        QVERIFY(!widgetAt(f.main, 0, 0)->isEnabled());
        QVERIFY(!widgetAt(f.main, 0, 1)->isEnabled());
        group->setToolTip("tip");
        QCOMPARE(widgetAt(f.main, 2, 0)->toolTip(), QString("tip"));
        group->setPropertyName("renamed");
        // A group's name is its box title, so renaming updates the title in place.
        QCOMPARE(rowsOf(f.main).last(), QString("[renamed]"));
    }

    // A row may go while its own editor, or an editor inside its group box,
    // handles the event that removed its property: they are deleted back in
    // the event loop.
    void rowWidgetsOutliveTheirLastEvent()
    {
        Fixture f;
        QtProperty *removed = nullptr;
        // Reacts only to the value 5 and chooses by name: "a" removes itself, "child" removes
        // itself from the group held in removed, and any other name removes the whole group.
        connect(&f.ints, &QtIntPropertyManager::valueChanged, &f.browser,
                [&](QtProperty *property, int value) {
                    if (value != 5)
                        return;
                    if (property->propertyName() == "a")
                        f.browser.removeProperty(property);
                    else if (property->propertyName() == "child")
                        removed->removeSubProperty(property); // the group's last child
                    else
                        f.browser.removeProperty(removed); // the group with its child
                });

        QtProperty *a = f.edited("a");
        f.browser.addProperty(a);
        QPointer<QSpinBox> spin = qobject_cast<QSpinBox *>(widgetAt(f.main, 0, 1));
        QVERIFY(spin);
        // The spin box emits the change, and the property is removed from inside its own signal;
        // the editor must outlive that call.
        spin->setValue(5);
        QCOMPARE(f.ints.value(a), 5);
        QVERIFY(spin && spin->isHidden());
        // The property leaves the browser at once, even though its editor is still alive.
        QVERIFY(f.browser.topLevelItems().isEmpty());
        QTest::qWait(0);
        QVERIFY(spin.isNull());

        // The last child's editor inside a group box: the box waits too.
        removed = f.group("group");
        QtProperty *child = f.edited("child");
        removed->addSubProperty(child);
        f.browser.addProperty(removed);
        QPointer<QGroupBox> box = qobject_cast<QGroupBox *>(widgetAt(f.main, 0, 0));
        QVERIFY(box);
        QPointer<QSpinBox> childSpin = qobject_cast<QSpinBox *>(widgetAt(box->layout(), 0, 1));
        QVERIFY(childSpin);
        // The child is the group's last child, so its removal also retires the box while the
        // child's spin box is still handling its signal.
        childSpin->setValue(5);
        QVERIFY(removed->subProperties().isEmpty());
        QVERIFY(box && childSpin && box->isHidden());
        QTest::qWait(0);
        QVERIFY(box.isNull() && childSpin.isNull());
        // The group row comes back as a plain label once the deferred deletions run.
        QCOMPARE(rowsOf(f.main), QStringList({"group"}));

        // A group's own editor, waiting outside the grid when the group goes.
        QtProperty *edited = f.edited("edited group");
        edited->addSubProperty(f.shown("inner"));
        removed = edited;
        f.browser.addProperty(edited);
        // Row 1, because the plain "group" row from the previous step still holds row 0.
        box = qobject_cast<QGroupBox *>(widgetAt(f.main, 1, 0));
        QVERIFY(box);
        QPointer<QSpinBox> groupSpin = qobject_cast<QSpinBox *>(widgetAt(box->layout(), 0, 0));
        QVERIFY(groupSpin);
        // The name is neither "a" nor "child", so the whole edited group is removed while its own
        // editor is handling the change.
        groupSpin->setValue(5);
        QCOMPARE(rowsOf(f.main), QStringList({"group"}));
        // The editor is hidden and out of the grid but still has a parent until the event loop
        // deletes it.
        QVERIFY(groupSpin && groupSpin->isHidden() && groupSpin->parent());
        QTest::qWait(0);
        QVERIFY(box.isNull() && groupSpin.isNull());
        QCOMPARE(rowsOf(f.main), QStringList({"group"}));
    }

    void editorDeletedFromOutside()
    {
        Fixture f;
        QtProperty *a = f.edited("a");
        f.browser.addProperty(a);
        // The editor is deleted behind the browser's back; later updates to the property must
        // leave the empty cell alone and still reach the name label.
        delete widgetAt(f.main, 0, 1);
        a->setToolTip("still fine");
        f.ints.setValue(a, 3);
        QVERIFY(!widgetAt(f.main, 0, 1));
        QCOMPARE(widgetAt(f.main, 0, 0)->toolTip(), QString("still fine"));
    }
};

TOMBRA_TEST_MAIN(TestPropertyBrowserGroupBox)
#include "tst_propertybrowser_groupbox.moc"
