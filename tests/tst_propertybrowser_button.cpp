/*
 * Checks how QtButtonPropertyBrowser lays out properties in a QGridLayout. Each top-level property
 * takes a row with its name in column 0 and an editor or value label in column 1, and a spacer row
 * follows the last one. A group becomes an expand button, and once expanded it gets a container
 * frame in the row below that holds a nested grid. The helpers read cells through GridProbe and
 * turn a grid into a list of row names, so most checks compare plain string lists. Several tests
 * also check that removed widgets leave the grid at once but are only deleted later, when the
 * event loop runs (QTest::qWait(0)).
 */
#include "support/TestHarness.h"

#include "propertybrowser/QtButtonPropertyBrowser.h"
#include "support/BrowserFixture.h"
#include "support/GridProbe.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QToolButton>

namespace {

using namespace GridProbe;

// Reads column 0 of a row: a label gives its text, a tool button (a group's expand button) gives
// its text in brackets, any other widget gives "?", and an empty cell gives an empty string. A row
// emptied by a removal therefore reads "".
QString nameAt(QLayout *layout, int row)
{
    QWidget *w = widgetAt(layout, row, 0);
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QToolButton *>(w))
        return "[" + button->text() + "]";
    return w ? QStringLiteral("?") : QString();
}

// The names down the grid, one entry per row, "|" for a container row.
QStringList rowsOf(QLayout *layout)
{
    // This assumes a QGridLayout, for the browser's main layout as for a container's layout. Every
    // row up to rowCount() is read, including rows that are now empty.
    auto *grid = static_cast<QGridLayout *>(layout);
    QStringList rows;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QWidget *w = widgetAt(layout, row, 0);
        // QLabel derives from QFrame, so without the label check every name row would read as a
        // container "|".
        if (qobject_cast<QFrame *>(w) && !qobject_cast<QLabel *>(w))
            rows << "|";
        else
            rows << nameAt(layout, row);
    }
    // Trailing empty rows are dropped, because QGridLayout's rowCount() does not shrink and the
    // spacer row has no widget. For example, after d is removed in rowsInOrder the raw list may
    // end in "" entries, and trimming leaves {"a","b","c"}.
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// A group's container sits in column 0 of the row just below its button. This returns null when
// that cell is empty or holds no frame.
QFrame *containerBelow(QLayout *layout, QWidget *button)
{
    return qobject_cast<QFrame *>(widgetAt(layout, cellOf(layout, button).row + 1, 0));
}

// Exists only to reach QObject::receivers(), which is protected.
class ButtonProbeIntManager : public QtIntPropertyManager
{
public:
    // Counts the connections to propertyChanged, so a test can see whether the browser is still
    // attached to this manager.
    int listeners() const { return receivers(SIGNAL(propertyChanged(QtProperty *))); }
};

} // namespace

class TestPropertyBrowserButton : public QObject
{
    Q_OBJECT

    struct Fixture : BrowserFixture<QtButtonPropertyBrowser, ButtonProbeIntManager>
    {
        // The browser's top-level grid, which every test reads through GridProbe.
        QLayout *main = browser.layout();
    };

private slots:
    void rowsInOrder()
    {
        Fixture f;
        // An empty browser already holds one item, the spacer, at row 0.
        QCOMPARE(f.main->count(), 1);
        QCOMPARE(spacerRow(f.main), 0);

        QtProperty *a = f.edited("a");
        f.ints.setValue(a, 12);
        QtProperty *b = f.shown("b");
        f.plain.setValue(b, 34);
        QtProperty *c = f.group("c");
        QtProperty *d = f.shown("d");
        f.browser.addProperty(a);
        QCOMPARE(spacerRow(f.main), 1);
        f.browser.addProperty(b);
        f.browser.addProperty(c);
        // insertProperty(d, a) puts d right after a, so d takes row 1 and b and c move down one
        // row each.
        f.browser.insertProperty(d, a);
        QCOMPARE(rowsOf(f.main), QStringList({"a", "d", "b", "c"}));
        // The spacer always follows the last property row: 1 with one row, 4 with four, and 3
        // after d is removed below.
        QCOMPARE(spacerRow(f.main), 4);

        // With an editor: name, then the editor with the value text as tip.
        auto *spin = qobject_cast<QSpinBox *>(widgetAt(f.main, 0, 1));
        QVERIFY(spin);
        QCOMPARE(spin->value(), 12);
        QCOMPARE(spin->toolTip(), QString("12"));
        QVERIFY(!spin->hasMouseTracking());
        // With an editor present, the name keeps to column 0 alone.
        QCOMPARE(cellOf(f.main, widgetAt(f.main, 0, 0)), (Cell{0, 0, 1, 1}));

        // A value without editor: a value label.
        auto *value = qobject_cast<QLabel *>(widgetAt(f.main, 2, 1));
        QVERIFY(value);
        QCOMPARE(value->text(), QString("34"));
        QCOMPARE(value->toolTip(), QString("34"));
        f.plain.setValue(b, 35);
        QCOMPARE(value->text(), QString("35"));

        // No value, no editor: the name takes both columns.
        QCOMPARE(cellOf(f.main, widgetAt(f.main, 3, 0)), (Cell{3, 0, 1, 2}));

        // The editor writes back.
        spin->setValue(20);
        // The editor writes into the manager, and the tooltip follows the new value.
        QCOMPARE(f.ints.value(a), 20);
        QCOMPARE(spin->toolTip(), QString("20"));

        f.browser.removeProperty(d);
        QCOMPARE(rowsOf(f.main), QStringList({"a", "b", "c"}));
        QCOMPARE(spacerRow(f.main), 3);
    }

    void groupsExpandAndCollapse()
    {
        Fixture f;
        QtProperty *top = f.edited("top");
        QtProperty *group = f.group("group");
        QtProperty *below = f.shown("below");
        f.browser.addProperty(top);
        f.browser.addProperty(group);
        f.browser.addProperty(below);
        QtBrowserItem *item = f.browser.topLevelItem(group);

        // The first sub-property turns the row into a collapsed group.
        group->addSubProperty(f.shown("child"));
        // The name label gives way to a tool button, which spans both columns because the group
        // has no value of its own.
        auto *button = qobject_cast<QToolButton *>(widgetAt(f.main, 1, 0));
        QVERIFY(button);
        QCOMPARE(button->text(), QString("group"));
        QVERIFY(!button->isChecked());
        QCOMPARE(button->arrowType(), Qt::DownArrow);
        QCOMPARE(cellOf(f.main, button), (Cell{1, 0, 1, 2}));
        QCOMPARE(rowsOf(f.main), QStringList({"top", "[group]", "below"}));
        QVERIFY(!f.browser.isExpanded(item));

        // A leaf with an editor keeps it beside its button.
        f.edited("x");
        QtProperty *sub = f.shown("sub");
        // top has a spin box, so its new button takes only column 0 and the editor stays in column
        // 1.
        top->addSubProperty(sub);
        auto *topButton = qobject_cast<QToolButton *>(widgetAt(f.main, 0, 0));
        QVERIFY(topButton);
        QCOMPARE(cellOf(f.main, topButton), (Cell{0, 0, 1, 1}));
        QVERIFY(qobject_cast<QSpinBox *>(widgetAt(f.main, 0, 1)));

        QSignalSpy expanded(&f.browser, SIGNAL(expanded(QtBrowserItem *)));
        QSignalSpy collapsed(&f.browser, SIGNAL(collapsed(QtBrowserItem *)));
        f.browser.setExpanded(item, true);
        // Expanding inserts the container row "|" under the group's button and pushes "below" down
        // one row.
        QCOMPARE(rowsOf(f.main), QStringList({"[top]", "[group]", "|", "below"}));
        QFrame *container = containerBelow(f.main, button);
        QVERIFY(container);
        QCOMPARE(cellOf(f.main, container), (Cell{2, 0, 1, 2}));
        QVERIFY(container->isVisibleTo(&f.browser));
        QCOMPARE(rowsOf(container->layout()), QStringList({"child"}));
        QVERIFY(button->isChecked());
        QCOMPARE(button->arrowType(), Qt::UpArrow);
        QVERIFY(f.browser.isExpanded(item));
        QCOMPARE(expanded.count(), 1);
        QCOMPARE(expanded.first().first().value<QtBrowserItem *>(), item);
        // Expanding an item that is already expanded emits nothing more.
        f.browser.setExpanded(item, true);
        QCOMPARE(expanded.count(), 1);

        f.browser.setExpanded(item, false);
        QCOMPARE(rowsOf(f.main), QStringList({"[top]", "[group]", "below"}));
        QVERIFY(!container->isVisibleTo(&f.browser));
        QCOMPARE(button->arrowType(), Qt::DownArrow);
        QCOMPARE(collapsed.count(), 1);
        QCOMPARE(expanded.count(), 1);

        // A click toggles and reports once.
        button->click();
        // A click goes through the same path as setExpanded, so each click gives exactly one
        // expanded or collapsed signal.
        QVERIFY(f.browser.isExpanded(item));
        QCOMPARE(expanded.count(), 2);
        button->click();
        QCOMPARE(collapsed.count(), 2);
        QCOMPARE(rowsOf(f.main), QStringList({"[top]", "[group]", "below"}));

        // Leaves and strangers are left alone.
        QtBrowserItem *leaf = f.browser.topLevelItem(below);
        // A leaf cannot expand, and a null item is ignored; neither emits a signal.
        f.browser.setExpanded(leaf, true);
        QVERIFY(!f.browser.isExpanded(leaf));
        f.browser.setExpanded(nullptr, true);
        QCOMPARE(expanded.count(), 2);
    }

    void lastChildRemoved()
    {
        Fixture f;
        QtProperty *group = f.group("group");
        QtProperty *child = f.shown("child");
        QtProperty *below = f.shown("below");
        group->addSubProperty(child);
        f.browser.addProperty(group);
        f.browser.addProperty(below);
        QtBrowserItem *item = f.browser.topLevelItem(group);
        f.browser.setExpanded(item, true);
        QPointer<QToolButton> button = qobject_cast<QToolButton *>(widgetAt(f.main, 0, 0));
        QPointer<QFrame> container = containerBelow(f.main, button);
        QVERIFY(button && container);

        group->removeSubProperty(child);
        // Out of the grid at once, deleted back in the event loop.
        QVERIFY(button && button->isHidden() && f.main->indexOf(button) < 0);
        QVERIFY(container && container->isHidden() && f.main->indexOf(container) < 0);
        QVERIFY(!f.browser.isExpanded(item));
        QCOMPARE(rowsOf(f.main), QStringList({"", "below"}));
        // Running the event loop deletes the old widgets and brings back a plain name label that
        // spans both columns.
        QTest::qWait(0);
        QVERIFY(button.isNull());
        QVERIFY(container.isNull());
        QCOMPARE(rowsOf(f.main), QStringList({"group", "below"}));
        QCOMPARE(cellOf(f.main, widgetAt(f.main, 0, 0)), (Cell{0, 0, 1, 2}));

        // Removed and re-added before the event loop: no label, a new button.
        group->addSubProperty(child);
        group->removeSubProperty(child);
        group->addSubProperty(f.shown("other"));
        QTest::qWait(0);
        QCOMPARE(rowsOf(f.main), QStringList({"[group]", "below"}));
        // Four items: the button, below's name label and value label, and the spacer.
        QCOMPARE(f.main->count(), 4); // the button, below's label and value label, the spacer
        for (QLabel *label : f.browser.findChildren<QLabel *>())
            QVERIFY(label->text() != "group");
    }

    void removingExpandedGroupLeavesNoGap()
    {
        Fixture f;
        QtProperty *first = f.shown("first");
        QtProperty *group = f.group("group");
        QtProperty *last = f.shown("last");
        group->addSubProperty(f.shown("c1"));
        group->addSubProperty(f.shown("c2"));
        f.browser.addProperty(first);
        f.browser.addProperty(group);
        f.browser.addProperty(last);
        f.browser.setExpanded(f.browser.topLevelItem(group), true);
        QCOMPARE(rowsOf(f.main), QStringList({"first", "[group]", "|", "last"}));

        // The button row and the container row both go, so "last" moves up to row 1 and the spacer
        // to row 2.
        f.browser.removeProperty(group);
        QCOMPARE(rowsOf(f.main), QStringList({"first", "last"}));
        QCOMPARE(spacerRow(f.main), 2);
        QTest::qWait(0);
        QCOMPARE(rowsOf(f.main), QStringList({"first", "last"}));
        // The value label of "last" moved up together with its name.
        QCOMPARE(cellOf(f.main, widgetAt(f.main, 1, 1)).row, 1);
    }

    void propertyUnderSeveralParents()
    {
        Fixture f;
        QtProperty *a = f.group("a");
        QtProperty *b = f.group("b");
        QtProperty *shared = f.edited("shared");
        a->addSubProperty(f.shown("a1"));
        b->addSubProperty(f.shown("b1"));
        f.browser.addProperty(a);
        f.browser.addProperty(b);
        f.browser.setExpanded(f.browser.topLevelItem(a), true);
        f.browser.setExpanded(f.browser.topLevelItem(b), true);

        a->addSubProperty(shared);
        // A null "after" puts shared first in b, while in a it was appended after a1.
        b->insertSubProperty(shared, nullptr);
        QFrame *aBox = containerBelow(f.main, widgetAt(f.main, 0, 0));
        QFrame *bBox = containerBelow(f.main, widgetAt(f.main, 2, 0));
        QCOMPARE(rowsOf(aBox->layout()), QStringList({"a1", "shared"}));
        QCOMPARE(rowsOf(bBox->layout()), QStringList({"shared", "b1"}));

        // Both editors follow the property.
        f.ints.setValue(shared, 9);
        // One row per parent, each with its own editor; both follow the single property value.
        QCOMPARE(qobject_cast<QSpinBox *>(widgetAt(aBox->layout(), 1, 1))->value(), 9);
        QCOMPARE(qobject_cast<QSpinBox *>(widgetAt(bBox->layout(), 0, 1))->value(), 9);

        a->removeSubProperty(shared);
        QCOMPARE(rowsOf(aBox->layout()), QStringList({"a1"}));
        QCOMPARE(rowsOf(bBox->layout()), QStringList({"shared", "b1"}));
        // shared is still shown under b, so the browser keeps its connection to the int manager.
        QVERIFY(f.ints.listeners() > 0);

        // Nothing of the manager shown any more: the browser lets go of it.
        b->removeSubProperty(shared);
        QCOMPARE(rowsOf(bBox->layout()), QStringList({"b1"}));
        // With no int property shown any more, the browser disconnects from the manager
        // completely.
        QCOMPARE(f.ints.listeners(), 0);
    }

    void visibilityAndFlags()
    {
        Fixture f;
        QtProperty *a = f.edited("a");
        QtProperty *b = f.shown("b");
        QtProperty *c = f.shown("c");
        QtProperty *group = f.group("group");
        group->addSubProperty(f.shown("inner"));
        for (QtProperty *p : {a, b, c, group})
            f.browser.addProperty(p);
        QWidget *aLabel = widgetAt(f.main, 0, 0);
        QWidget *aEditor = widgetAt(f.main, 0, 1);
        QWidget *bLabel = widgetAt(f.main, 1, 0);
        QWidget *bValue = widgetAt(f.main, 1, 1);

        a->setVisible(false);
        b->setVisible(false);
        QVERIFY(!aLabel->isVisibleTo(&f.browser) && !aEditor->isVisibleTo(&f.browser));
        QVERIFY(!bLabel->isVisibleTo(&f.browser) && !bValue->isVisibleTo(&f.browser));
        // Hidden rows keep their place in the grid, since only their widgets are hidden, so row
        // indexes of later rows do not move.
        QCOMPARE(rowsOf(f.main), QStringList({"a", "b", "c", "[group]"}));
        QVERIFY(widgetAt(f.main, 2, 0)->isVisibleTo(&f.browser));
        b->setVisible(true);
        QVERIFY(bLabel->isVisibleTo(&f.browser) && bValue->isVisibleTo(&f.browser));

        // A hidden expanded group hides its container with it; shown again,
        // both come back, and a group expanded while hidden stays hidden.
        QtBrowserItem *item = f.browser.topLevelItem(group);
        f.browser.setExpanded(item, true);
        auto *button = widgetAt(f.main, 3, 0);
        QFrame *box = containerBelow(f.main, button);
        group->setVisible(false);
        QVERIFY(!button->isVisibleTo(&f.browser));
        QVERIFY(!box->isVisibleTo(&f.browser));
        group->setVisible(true);
        QVERIFY(button->isVisibleTo(&f.browser) && box->isVisibleTo(&f.browser));
        f.browser.setExpanded(item, false);
        group->setVisible(false);
        // Expanding while hidden creates or shows no container until the group itself is visible
        // again.
        f.browser.setExpanded(item, true);
        QVERIFY(!box->isVisibleTo(&f.browser));
        group->setVisible(true);

        c->setModified(true);
        // The modified flag underlines the name only, not the value label.
        QVERIFY(widgetAt(f.main, 2, 0)->font().underline());
        QVERIFY(!widgetAt(f.main, 2, 1)->font().underline());
        a->setVisible(true);
        a->setEnabled(false);
        // Disabling a property disables both its name and its editor.
        QVERIFY(!aLabel->isEnabled() && !aEditor->isEnabled());
        a->setToolTip("tip");
        QCOMPARE(aLabel->toolTip(), QString("tip"));
    }

    // A row may go while its own editor or expand button handles the event
    // that removed its property: they are deleted back in the event loop.
    void rowWidgetsOutliveTheirLastEvent()
    {
        Fixture f;
        QtProperty *a = f.edited("a");
        f.browser.addProperty(a);
        QPointer<QSpinBox> spin = qobject_cast<QSpinBox *>(widgetAt(f.main, 0, 1));
        QVERIFY(spin);
        auto link = connect(&f.ints, &QtIntPropertyManager::valueChanged, &f.browser,
                            [&](QtProperty *property) { f.browser.removeProperty(property); });
        spin->setValue(5);
        disconnect(link);
        QCOMPARE(f.ints.value(a), 5);
        // After removal the spin box is hidden but still alive; it is deleted only when the event
        // loop runs.
        QVERIFY(spin && spin->isHidden());
        QVERIFY(f.browser.topLevelItems().isEmpty());
        QTest::qWait(0);
        QVERIFY(spin.isNull());

        QtProperty *group = f.group("group");
        group->addSubProperty(f.edited("inner"));
        f.browser.addProperty(group);
        QPointer<QToolButton> button = qobject_cast<QToolButton *>(widgetAt(f.main, 0, 0));
        QVERIFY(button);
        connect(&f.browser, &QtButtonPropertyBrowser::expanded, &f.browser,
                [&](QtBrowserItem *item) { f.browser.removeProperty(item->property()); });
        button->click();
        QVERIFY(button && button->isHidden());
        QVERIFY(f.browser.topLevelItems().isEmpty());
        QTest::qWait(0);
        QVERIFY(button.isNull());
        QCOMPARE(rowsOf(f.main), QStringList());
    }

    // A group expanded inside a group that never was: every container goes
    // exactly once with the browser.
    void destroyingBrowserWithNestedExpandedGroup()
    {
        QPointer<QFrame> outerBox, innerBox;
        {
            Fixture f;
            QtProperty *outer = f.group("outer");
            QtProperty *inner = f.group("inner");
            inner->addSubProperty(f.edited("leaf"));
            outer->addSubProperty(inner);
            f.browser.addProperty(outer);
            QtBrowserItem *outerItem = f.browser.topLevelItem(outer);
            // Expanding the inner item while the outer one stays collapsed builds the inner
            // container inside the outer container, which exists but stays hidden.
            f.browser.setExpanded(outerItem->children().first(), true);
            QVERIFY(!f.browser.isExpanded(outerItem));
            const QList<QFrame *> frames = f.browser.findChildren<QFrame *>(QString());
            for (QFrame *frame : frames) {
                if (qobject_cast<QLabel *>(frame))
                    continue;
                (frame->parent() == &f.browser ? outerBox : innerBox) = frame;
            }
            QVERIFY(outerBox && innerBox);
            QCOMPARE(innerBox->parentWidget(), outerBox.data());
            QVERIFY(innerBox->isVisibleTo(outerBox) && outerBox->isHidden());
        }
        // Destroying the browser takes both containers with it, the hidden outer one included.
        QVERIFY(outerBox.isNull() && innerBox.isNull());
    }

    void editorDeletedFromOutside()
    {
        Fixture f;
        QtProperty *a = f.edited("a");
        f.browser.addProperty(a);
        // The editor is deleted behind the browser's back. The cell must empty, and later tooltip
        // and value changes must not reach the dead widget.
        delete widgetAt(f.main, 0, 1);
        QVERIFY(!widgetAt(f.main, 0, 1));
        a->setToolTip("still fine");
        f.ints.setValue(a, 3);
        QVERIFY(!widgetAt(f.main, 0, 1));
        QCOMPARE(widgetAt(f.main, 0, 0)->toolTip(), QString("still fine"));
    }
};

TOMBRA_TEST_MAIN(TestPropertyBrowserButton)
#include "tst_propertybrowser_button.moc"
