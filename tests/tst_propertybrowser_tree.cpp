/*
 * Uses Qt Test to check how the tree property browser shows properties as rows in its internal
 * QTreeWidget. It covers default setup, resize modes, row structure and tips, marking of rows
 * without values, enabling, background colours, in-place editing and current-item syncing. Each
 * test builds its own Fixture, which sizes the browser to 400x300 and finds the view by type. Its
 * helpers map a property to its first browser item and that item's tree row. Tests that grab
 * pixels or send clicks show the browser and wait until it is exposed, so that the view is laid
 * out first.
 */
#include "support/TestHarness.h"

#include "propertybrowser/QtPropertyEditorDelegate.h"
#include "propertybrowser/QtPropertyEditorView.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "support/BrowserFixture.h"

#include <QHeaderView>
#include <QPointer>
#include <QSpinBox>
#include <QTreeWidget>

class TestPropertyBrowserTree : public QObject
{
    Q_OBJECT

    struct Fixture : BrowserFixture<QtTreePropertyBrowser>
    {
        // The default member initializer runs before the constructor body, so the view is looked
        // up once at construction; it is null if the browser has no such child, which setUp
        // checks.
        QTreeWidget *view = browser.findChild<QtPropertyEditorView *>();
        Fixture() { browser.resize(400, 300); }
        // value(0) yields null when the property has no item in this browser, and only the first
        // item is used if it has several.
        QTreeWidgetItem *item(QtProperty *p) { return browser.treeItem(browser.items(p).value(0)); }
        QtBrowserItem *browserItem(QtProperty *p) { return browser.items(p).value(0); }
        QRect rowRect(QtProperty *p) { return view->visualItemRect(item(p)); }
        // Grabs the whole viewport on every call, so the point must be in viewport coordinates, as
        // the rects from rowRect are.
        QRgb pixel(const QPoint &at) { return view->viewport()->grab().toImage().pixel(at); }
        // The open editor of the property, if any.
        QSpinBox *editorOf(QtProperty *p)
        {
            // The static_cast assumes the view's delegate is a QtPropertyEditorDelegate;
            // qobject_cast then gives null when no editor is open or it is not a spin box.
            auto *delegate = static_cast<QtPropertyEditorDelegate *>(view->itemDelegate());
            return qobject_cast<QSpinBox *>(delegate->editorOf(p));
        }
    };

private slots:
    // As a private slot without the init name, QtTest runs this as a test of the browser's
    // defaults, not as a per-test hook.
    void setUp()
    {
        Fixture f;
        QVERIFY(f.view);
        QCOMPARE(f.view->columnCount(), 2);
        QCOMPARE(f.view->headerItem()->text(0), QString("Property"));
        QCOMPARE(f.view->headerItem()->text(1), QString("Value"));
        QVERIFY(f.browser.alternatingRowColors());
        // Only EditKeyPressed is set, so a double-click does not start editing through the view
        // itself.
        QCOMPARE(f.view->editTriggers(), QAbstractItemView::EditTriggers(QAbstractItemView::EditKeyPressed));
        QCOMPARE(f.view->header()->sectionResizeMode(0), QHeaderView::Stretch);
        QVERIFY(!f.view->header()->sectionsMovable());
        QCOMPARE(f.browser.resizeMode(), QtTreePropertyBrowser::Stretch);
        QVERIFY(f.browser.isHeaderVisible());
        QVERIFY(!f.browser.propertiesWithoutValueMarked());
        QCOMPARE(f.view->iconSize(), QSize(18, 18));
        QCOMPARE(f.browser.focusProxy(), f.view);

        // The setter forwards to the view, and the value is also readable through the Qt property
        // system.
        f.browser.setIndentation(7);
        QCOMPARE(f.view->indentation(), 7);
        QCOMPARE(f.browser.property("indentation").toInt(), 7);
    }

    // Each mode number is cast straight to QtTreePropertyBrowser::ResizeMode, so it must be that
    // enum's value for the header mode on the same row.
    void resizeModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("header");
        QTest::newRow("interactive") << 0 << int(QHeaderView::Interactive);
        QTest::newRow("fixed") << 2 << int(QHeaderView::Fixed);
        QTest::newRow("contents") << 3 << int(QHeaderView::ResizeToContents);
    }

    void resizeModes()
    {
        QFETCH(int, mode);
        QFETCH(int, header);
        Fixture f;
        // Starting from Custom, which no row expects, proves that setResizeMode wrote the header
        // rather than the header already holding the mode.
        f.view->header()->setSectionResizeMode(QHeaderView::Custom);
        f.browser.setResizeMode(QtTreePropertyBrowser::ResizeMode(mode));
        QCOMPARE(int(f.browser.resizeMode()), mode);
        QCOMPARE(int(f.view->header()->sectionResizeMode(0)), header);
    }

    // Setters given the value they hold change nothing.
    void unchangedSettersDoNothing()
    {
        Fixture f;
        // The header is changed behind the browser's back; since the browser already stores
        // Stretch, setting Stretch again returns early and leaves Interactive.
        f.view->header()->setSectionResizeMode(QHeaderView::Interactive);
        f.browser.setResizeMode(QtTreePropertyBrowser::Stretch);
        QCOMPARE(f.view->header()->sectionResizeMode(0), QHeaderView::Interactive);

        f.view->header()->hide();
        f.browser.setHeaderVisible(true);
        QVERIFY(f.view->header()->isHidden());
        // Going through false forces a real change, after which true does show the header again.
        f.browser.setHeaderVisible(false);
        f.browser.setHeaderVisible(true);
        QVERIFY(!f.view->header()->isHidden());

        QtProperty *group = f.group("g");
        f.browser.addProperty(group);
        f.browser.setRootIsDecorated(false);
        f.item(group)->setIcon(0, QIcon());
        // Marking is already off, so no icons are refreshed and the icon cleared by hand stays
        // null.
        f.browser.setPropertiesWithoutValueMarked(false);
        QVERIFY(f.item(group)->icon(0).isNull());
    }

    void itemsFollowProperties()
    {
        Fixture f;
        QtProperty *a = f.edited("a");
        QtProperty *group = f.group("group");
        QtProperty *child = f.shown("child");
        f.plain.setValue(child, 42);
        group->addSubProperty(child);
        f.browser.addProperty(a);
        f.browser.addProperty(group);
        QtProperty *b = f.shown("b");
        // insertProperty places b after a, so b becomes the second of the three top-level rows.
        f.browser.insertProperty(b, a);

        QCOMPARE(f.view->topLevelItemCount(), 3);
        QCOMPARE(f.view->topLevelItem(1)->text(0), QString("b"));
        QTreeWidgetItem *childItem = f.item(child);
        QCOMPARE(childItem->parent(), f.item(group));
        // No display text: the value text, and no value tip.
        QCOMPARE(childItem->text(1), QString("42"));
        QVERIFY(childItem->toolTip(1).isEmpty());
        QCOMPARE(childItem->toolTip(0), QString("child"));
        QVERIFY(childItem->flags() & Qt::ItemIsEditable);
        QVERIFY(f.item(group)->isExpanded());
        // The group row spans both columns; the edited leaf does not.
        QVERIFY(f.item(group)->isFirstColumnSpanned());
        QVERIFY(!f.item(a)->isFirstColumnSpanned());

        // A tip set after the row exists is applied to the value column.
        child->setToolTip("tip");
        QCOMPARE(childItem->toolTip(1), QString("tip"));
        child->setStatusTip("status");
        QCOMPARE(childItem->statusTip(0), QString("status"));
        f.plain.setValue(child, 43);
        QCOMPARE(childItem->text(1), QString("43"));

        // The visibility flag has no effect; setItemVisible hides the row.
        child->setVisible(false);
        QVERIFY(!childItem->isHidden());
        QVERIFY(f.browser.isItemVisible(f.browserItem(child)));
        f.browser.setItemVisible(f.browserItem(child), false);
        QVERIFY(childItem->isHidden());
        QVERIFY(!f.browser.isItemVisible(f.browserItem(child)));
        // A null item counts as not visible rather than failing.
        QVERIFY(!f.browser.isItemVisible(nullptr));

        // With the child current, removing it from the group deletes its row and clears the
        // browser's current item.
        f.view->setCurrentItem(childItem);
        group->removeSubProperty(child);
        QCOMPARE(f.item(group)->childCount(), 0);
        QCOMPARE(f.browser.currentItem(), nullptr);
    }

    // Unmarked rows without value: expand icon, dark row, toggled by a
    // press near the left edge.
    void propertiesWithoutValueMarked()
    {
        Fixture f;
        QtProperty *group = f.group("group");
        group->addSubProperty(f.shown("child"));
        f.browser.addProperty(group);
        f.browser.addProperty(f.shown("leaf"));
        f.browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.browser));
        QTreeWidgetItem *item = f.item(group);
        // With marking off, the group row gets no icon.
        QVERIFY(item->icon(0).isNull());

        f.browser.setPropertiesWithoutValueMarked(true);
        QVERIFY(item->icon(0).isNull()); // the root is still decorated
        f.browser.setRootIsDecorated(false);
        // Marking takes effect only once the root is no longer decorated.
        QVERIFY(!item->icon(0).isNull());

        const QRect row = f.rowRect(group);
        const QColor dark = f.view->palette().color(QPalette::Dark);
        // A point near the row's right end lies in the value column, which a marked row fills with
        // the palette's Dark colour.
        QCOMPARE(f.pixel(QPoint(row.right() - 5, row.center().y())), dark.rgb());

        QSignalSpy collapsed(&f.browser, &QtTreePropertyBrowser::collapsed);
        // A press at x=10 toggles expansion and emits collapsed once with the group's browser
        // item; a press at x=30 below is outside that zone and changes nothing.
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, QPoint(10, row.center().y()));
        QVERIFY(!item->isExpanded());
        QCOMPARE(collapsed.count(), 1);
        QCOMPARE(collapsed.first().first().value<QtBrowserItem *>(), f.browserItem(group));
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, QPoint(30, row.center().y()));
        QVERIFY(!item->isExpanded());
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, QPoint(10, row.center().y()));
        QVERIFY(item->isExpanded());

        f.browser.setRootIsDecorated(true);
        // Decorating the root again removes the icon.
        QVERIFY(item->icon(0).isNull());
    }

    void disablingSubtrees()
    {
        Fixture f;
        QtProperty *group = f.group("group");
        QtProperty *first = f.edited("first");
        QtProperty *second = f.edited("second");
        group->addSubProperty(first);
        group->addSubProperty(second);
        f.browser.addProperty(group);
        f.browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.browser));

        // QPointer tracks the editor so that its deletion can be observed later.
        f.browser.editItem(f.browserItem(first));
        QPointer<QSpinBox> editor = f.editorOf(first);
        QVERIFY(editor);
        second->setEnabled(false);
        QVERIFY(!(f.item(second)->flags() & Qt::ItemIsEnabled));

        // Disabling the group disables every row under it and closes the open editor; the editor
        // is deleted asynchronously, hence QTRY_VERIFY.
        group->setEnabled(false);
        for (QtProperty *p : {group, first, second})
            QVERIFY(!(f.item(p)->flags() & Qt::ItemIsEnabled));
        QTRY_VERIFY(editor.isNull());

        // Re-enabling the group restores first, but second keeps its own disabled state.
        group->setEnabled(true);
        QVERIFY(f.item(group)->flags() & Qt::ItemIsEnabled);
        QVERIFY(f.item(first)->flags() & Qt::ItemIsEnabled);
        QVERIFY(!(f.item(second)->flags() & Qt::ItemIsEnabled));

        // A disabled row opens no editor.
        f.browser.editItem(f.browserItem(second));
        QVERIFY(!f.editorOf(second));
    }

    void backgroundColours()
    {
        Fixture f;
        QtProperty *group = f.group("group");
        QtProperty *child = f.shown("child");
        QtProperty *own = f.shown("own");
        group->addSubProperty(child);
        group->addSubProperty(own);
        f.browser.addProperty(group);
        f.browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.browser));

        const QColor blue(20, 40, 200);
        const QColor green(20, 200, 40);
        // The group's colour is inherited through effectiveBackgroundColor by children that have
        // no colour of their own, while own keeps its explicit green.
        f.browser.setBackgroundColor(f.browserItem(group), blue);
        f.browser.setBackgroundColor(f.browserItem(own), green);
        QCOMPARE(f.browser.backgroundColor(f.browserItem(child)), QColor());
        QCOMPARE(f.browser.effectiveBackgroundColor(f.browserItem(child)), blue);
        QCOMPARE(f.browser.effectiveBackgroundColor(f.browserItem(own)), green);

        // Rows 1 and 2 under the group: the second is an alternate row.
        const QRect childRow = f.rowRect(child);
        const QRect ownRow = f.rowRect(own);
        // The child row is drawn as blue lightened by factor 112, and own as plain green.
        QCOMPARE(f.pixel(QPoint(childRow.right() - 5, childRow.center().y())), blue.lighter(112).rgb());
        QCOMPARE(f.pixel(QPoint(ownRow.right() - 5, ownRow.center().y())), green.rgb());

        // An invalid colour clears the item's own setting, so own falls back to the group's blue.
        f.browser.setBackgroundColor(f.browserItem(own), QColor());
        QCOMPARE(f.browser.backgroundColor(f.browserItem(own)), QColor());
        QCOMPARE(f.browser.effectiveBackgroundColor(f.browserItem(own)), blue);
        // With a null item the setter has no effect and the getter returns an invalid colour.
        f.browser.setBackgroundColor(nullptr, green);
        QCOMPARE(f.browser.backgroundColor(nullptr), QColor());
    }

    // Editors open in the value column only, by press, key or call, and
    // write straight to the manager.
    void editingInPlace()
    {
        Fixture f;
        QtProperty *a = f.edited("a");
        QtProperty *b = f.edited("b");
        f.ints.setValue(a, 4);
        f.browser.addProperty(a);
        f.browser.addProperty(b);
        f.browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.browser));

        const QRect row = f.rowRect(a);
        // A point 10 pixels into the value section.
        const int valueX = f.view->header()->sectionPosition(1) + 10;
        // A press in the name column opens no editor.
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, QPoint(10, row.center().y()));
        QVERIFY(!f.editorOf(a));
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, QPoint(valueX, row.center().y()));
        QSpinBox *spin = f.editorOf(a);
        QVERIFY(spin);
        QCOMPARE(spin->value(), 4);
        QVERIFY(spin->autoFillBackground());
        // The value cell less its bottom pixel (the spin box is narrower).
        QCOMPARE(spin->geometry().topLeft(), QPoint(f.view->header()->sectionViewportPosition(1), row.y()));
        QCOMPARE(spin->height(), row.height() - 1);
        spin->setValue(9);
        // The spin box writes to the manager at once, and the row text follows.
        QCOMPARE(f.ints.value(a), 9);
        QCOMPARE(f.item(a)->text(1), QString("9"));

        // Leaving the editor closes it; then a key opens the next one.
        f.view->setFocus();
        QTRY_VERIFY(!f.editorOf(a));
        // The current cell is in column 0; Space opens the editor and moves the current index to
        // the value column.
        f.view->setCurrentItem(f.item(b), 0);
        QTest::keyClick(f.view, Qt::Key_Space);
        QTRY_VERIFY(f.editorOf(b));
        QCOMPARE(f.view->currentIndex().column(), 1);
    }

    void currentItemsFollowEachOther()
    {
        Fixture f;
        QtProperty *a = f.shown("a");
        QtProperty *b = f.shown("b");
        f.browser.addProperty(a);
        f.browser.addProperty(b);
        int viewChanges = 0;
        // Counts the view's own currentItemChanged signals.
        connect(f.view, &QTreeWidget::currentItemChanged, this, [&viewChanges] { ++viewChanges; });

        // A change made in the view updates the browser's current item.
        f.view->setCurrentItem(f.item(b));
        QCOMPARE(f.browser.currentItem(), f.browserItem(b));
        f.browser.setCurrentItem(f.browserItem(a));
        QCOMPARE(f.view->currentItem(), f.item(a));
        QCOMPARE(viewChanges, 1); // the view followed with its signals blocked
        // Null clears the view's current item as well.
        f.browser.setCurrentItem(nullptr);
        QCOMPARE(f.view->currentItem(), nullptr);
    }
};

// The macro supplies main; the moc include is needed because the Q_OBJECT class is defined in this
// .cpp file.
TOMBRA_TEST_MAIN(TestPropertyBrowserTree)
#include "tst_propertybrowser_tree.moc"
