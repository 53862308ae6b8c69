/*
 * Tests LayerWidget, the list that shows a card side's items in stacking order. The tests cover
 * the entries setScene builds, each entry's icon and drag flags by item kind, how a drop becomes a
 * new z order pushed as one ShapeOrderCommand, and how selection passes between the list and the
 * scene. Side pairs a DrawScene with its QUndoStack and adds TestItems with falling z, so the
 * first item added is topmost. wireAsMainWindow makes the list follow the scene. Tests that click
 * or use row positions show the list and wait until it is exposed. Drops arrive either through
 * DropTarget's public dropEvent or by calling the handle_item_dropped slot by name with the target
 * row.
 */
#include "support/TestHarness.h"

#include "tst_itemfixture.h"

#include "core/AppEvent.h"
#include "editor/DrawScene.h"
#include "editor/LayerWidget.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsItemGroup.h"
#include "items/ItemOps.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QUndoStack>

#include <memory>

namespace {

// One card side with named items stacked in the given order, topmost first.
struct Side
{
    DrawScene scene;
    QUndoStack stack;
    QList<TestItem *> items;

    // The scene keeps a pointer to this stack, so restacks pushed through it can be counted and
    // undone by the tests.
    Side() { scene.setUndoStack(&stack); }

    // kind goes with typeName as the test rows pair them, for example 7 with PrintBlock and 6 with
    // MagTrack.
    TestItem *add(const QString &name, const QString &typeName = QStringLiteral("Rectangle"), int kind = 1)
    {
        auto *item = new TestItem(QRect(0, 0, 100, 60), typeName, kind);
        item->setObjectName(name);
        scene.addItem(item);
        items.append(item);
        // Each new item goes below the ones before it.
        for (int i = 0; i < items.size(); ++i)
            items.at(i)->setZValue(items.size() - 1 - i);
        // After adding A, B and C the z values are 2, 1 and 0, so A is topmost.
        return item;
    }

    // Names in the scene's layer order, topmost first; the cast treats every layer item as a
    // GraphicsItem.
    QStringList layerNames() const
    {
        QStringList names;
        for (QGraphicsItem *item : scene.layerItems())
            names << static_cast<GraphicsItem *>(item)->objectName();
        return names;
    }
};

// Drops reach a list only after the drag manager accepted a real drag into
// it; the test hands its drop straight to the handler.
class DropTarget : public LayerWidget
{
public:
    using LayerWidget::dropEvent;
};

// What a drag of the list's own entries carries.
void setEntryData(QMimeData *mime)
{
    // This is the format QAbstractItemView uses for drags of its own rows. The payload is empty,
    // because the rows moved are the list's selected ones, as dropRestacksAsOneUndoStep shows by
    // selecting D before it drops.
    mime->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray());
}

QStringList entryTexts(const LayerWidget &list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

// The list as the main window wires it: the scene's selection mirrored into
// the list, and every order change rebuilding it.
void wireAsMainWindow(LayerWidget &list, DrawScene &scene)
{
    // The scene's selection is copied into the list, and every updateLayerOrder signal makes the
    // list rebuild from the scene.
    QObject::connect(&scene, &QGraphicsScene::selectionChanged, &list,
                     &LayerWidget::updateWidgetSelectFromScene);
    QObject::connect(AppEvent::instance(), &AppEvent::updateLayerOrder, &list,
                     &LayerWidget::updateWidgetOrderFromScene);
}

void clickEntry(LayerWidget &list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Clicks the centre of the row's rectangle, which is only meaningful once the list is shown
    // and laid out.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers,
                      list.visualItemRect(list.item(row)).center());
}

QStringList selectedNames(DrawScene &scene)
{
    QStringList names;
    for (QGraphicsItem *item : scene.selectedLayerItems())
        names << static_cast<GraphicsItem *>(item)->objectName();
    return names;
}

} // namespace

class TestLayerWidget : public QObject
{
    Q_OBJECT

private slots:
    void entriesFollowTheSide();
    void entryLooksByKind_data();
    void entryLooksByKind();
    void printBlockRefusesDragEnter();
    void dropOrder_data();
    void dropOrder();
    void dropRestacksAsOneUndoStep();
    void dropWithoutSceneOrStaleListDoesNothing();
    void dropOnSideWithoutStack();
    void userSelectionReachesScene();
    void rowClickLeavesNoGroupSelected();
    void sceneSelectionAndNamesReachList();
    void keysDoNothing();
    void sceneChangesAndClosing();
};

void TestLayerWidget::entriesFollowTheSide()
{
    Side side;
    side.add(QStringLiteral("Name"), QStringLiteral("Text"), 2);
    side.add(QStringLiteral("Photo"), QStringLiteral("Image"), 3);
    TestItem *track = side.add(QStringLiteral("Track 1"), QStringLiteral("MagTrack"), 6);
    side.add(QStringLiteral("Date"), QStringLiteral("Text"), 2);
    side.items.at(1)->setSelected(true);
    // Raising the track to z 100 puts it above all the others, yet it still gets no entry.
    track->setZValue(100); // a track has no entry wherever it is stacked

    LayerWidget list;
    // InternalMove and ExtendedSelection are the defaults that the later drag and Ctrl-click tests
    // rely on.
    QVERIFY(list.dragDropMode() == QAbstractItemView::InternalMove);
    QVERIFY(list.selectionMode() == QAbstractItemView::ExtendedSelection);
    list.setScene(&side.scene);
    QCOMPARE(entryTexts(list), QStringList({"Name", "Photo", "Date"}));
    // Photo was selected in the scene before setScene, so the selection is copied when the list is
    // built.
    QVERIFY(!list.item(0)->isSelected());
    QVERIFY(list.item(1)->isSelected());
}

void TestLayerWidget::entryLooksByKind_data()
{
    // hasEntry says whether makeEntry returns an entry at all; icon is the expected resource path,
    // empty for none.
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hasEntry");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("draggable");

    QTest::newRow("rectangle") << "Rectangle" << 1 << true << ":/icons/item_rectangle.png" << true;
    QTest::newRow("round rect") << "RoundRect" << 1 << true << ":/icons/item_roundrect.png" << true;
    QTest::newRow("ellipse") << "Ellipse" << 1 << true << ":/icons/item_ellipse.png" << true;
    QTest::newRow("polygon") << "Polygon" << 1 << true << ":/icons/item_polygon.png" << true;
    QTest::newRow("line") << "Line" << 1 << true << ":/icons/item_line.png" << true;
    QTest::newRow("polyline") << "Polyline" << 1 << true << ":/icons/item_polyline.png" << true;
    QTest::newRow("bezier") << "Bezier" << 1 << true << ":/icons/item_bezier.png" << true;
    QTest::newRow("text") << "Text" << 2 << true << ":/icons/item_text.png" << true;
    QTest::newRow("image") << "Image" << 3 << true << ":/icons/item_image.png" << true;
    QTest::newRow("barcode") << "BarCode1D" << 4 << true << ":/icons/item_barcode.png" << true;
    QTest::newRow("2d barcode") << "BarCode2D" << 5 << true << ":/icons/item_barcode2d.png" << true;
    QTest::newRow("print block") << "PrintBlock" << 7 << true << ":/icons/item_printblocking.png" << false;
    // A track gets no entry, so its icon and drag columns are never read.
    QTest::newRow("track") << "MagTrack" << 6 << false << "" << false;
    // An unknown type gets an entry with no icon and can still be dragged.
    QTest::newRow("unknown") << "Sticker" << 1 << true << "" << true;
}

void TestLayerWidget::entryLooksByKind()
{
    QFETCH(QString, typeName);
    QFETCH(int, kind);
    QFETCH(bool, hasEntry);
    QFETCH(QString, icon);
    QFETCH(bool, draggable);

    TestItem item(QRect(0, 0, 10, 10), typeName, kind);
    item.setObjectName(QStringLiteral("Item 7"));
    // makeEntry returns a new entry or null; the unique_ptr deletes it, since no list takes
    // ownership.
    std::unique_ptr<QListWidgetItem> entry(LayerWidget::makeEntry(&item));
    QCOMPARE(bool(entry), hasEntry);
    if (!entry)
        return;
    QCOMPARE(entry->text(), QStringLiteral("Item 7"));
    QCOMPARE(LayerWidget::iconPathForType(typeName), icon);
    QCOMPARE(entry->icon().isNull(), icon.isEmpty());
    if (!icon.isEmpty())
        QVERIFY(!QPixmap(icon).isNull());
    // An entry that cannot be dragged also refuses drops onto it, and the last check shows it with
    // a light red background.
    QCOMPARE(bool(entry->flags() & Qt::ItemIsDragEnabled), draggable);
    QCOMPARE(bool(entry->flags() & Qt::ItemIsDropEnabled), draggable);
    // An entry that is not moved says why where it shows.
    QCOMPARE(entry->toolTip().contains(QStringLiteral("not moved in the list")), !draggable);
    if (draggable)
        QCOMPARE(entry->background().style(), Qt::NoBrush);
    else
        QCOMPARE(entry->background().color(), QColor(255, 192, 192));
}

void TestLayerWidget::printBlockRefusesDragEnter()
{
    Side side;
    side.add(QStringLiteral("Block"), QStringLiteral("PrintBlock"), 7);
    side.add(QStringLiteral("Logo"));
    LayerWidget list;
    list.resize(200, 200);
    list.setScene(&side.scene);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QMimeData mime;
    setEntryData(&mime);
    const QPoint overBlock = list.visualItemRect(list.item(0)).center();
    QDragEnterEvent refused(overBlock, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The event is accepted beforehand, so a false result proves the handler ignored it.
    refused.accept();
    QApplication::sendEvent(list.viewport(), &refused);
    QVERIFY(!refused.isAccepted());

    const QPoint overLogo = list.visualItemRect(list.item(1)).center();
    QDragEnterEvent taken(overLogo, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // A drag over a movable entry logs a debug line; ignoreMessage both hides it and makes the
    // test expect that exact message.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^drag: \"Logo\" flag: .*ItemIsDragEnabled")));
    QApplication::sendEvent(list.viewport(), &taken);
}

void TestLayerWidget::dropOrder_data()
{
    // The side, topmost first: "c" card item, "b" print block, "g" a group
    // (which has no entry in the list).
    QTest::addColumn<QStringList>("kinds");
    // Rows of the list to move, in selection order.
    QTest::addColumn<QList<int>>("rows"); // entries of the list
    // The list row the moved entries land before; 4 with four entries means after the last one.
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("z"); // per item of the side, as given

    // Four plain items with z 3, 2, 1, 0 before the drop.
    const QStringList plain = {"c", "c", "c", "c"};
    // Item 3 (z 0) moves to the top and gets z 3, and the others shift down to 2, 1 and 0.
    QTest::newRow("bottom to top") << plain << QList<int>{3} << 0 << QList<int>{2, 1, 0, 3};
    QTest::newRow("top to bottom") << plain << QList<int>{0} << 4 << QList<int>{0, 3, 2, 1};
    // Rows 3 and then 0 land before row 2 in that order, giving 1, 3, 0, 2 from the top, so the z
    // values are item0 1, item1 3, item2 0, item3 2.
    QTest::newRow("two, in selection order") << plain << QList<int>{3, 0} << 2
                                             << QList<int>{1, 3, 0, 2};
    QTest::newRow("onto itself") << plain << QList<int>{1} << 1 << QList<int>{3, 2, 1, 0};
    // A print block (z 10) keeps its z and takes no number.
    QTest::newRow("print block stays") << QStringList{"c", "b", "c", "c"} << QList<int>{3} << 0
                                       << QList<int>{1, 10, 0, 2};
    // A group keeps its place among the items dragged around it.
    QTest::newRow("group stays") << QStringList{"c", "g", "c", "c"} << QList<int>{2} << 0
                                 << QList<int>{2, 1, 0, 3};
    // The list rows are items 0, 1 and 3. Moving row 0 to the end gives 1, g, 3, 0 from the top,
    // so the z values are 0, 3, 2, 1 and the group stays just below item 1.
    QTest::newRow("group stays, top to bottom") << QStringList{"c", "c", "g", "c"} << QList<int>{0} << 3
                                                << QList<int>{0, 3, 2, 1};
}

void TestLayerWidget::dropOrder()
{
    QFETCH(QStringList, kinds);
    QFETCH(QList<int>, rows);
    QFETCH(int, to);
    QFETCH(QList<int>, z);

    Side side;
    QList<QGraphicsItem *> items;
    for (int i = 0; i < kinds.size(); ++i) {
        const QString kind = kinds.at(i);
        const bool block = kind == QLatin1String("b");
        // The group built from two new items is the side item; its children are not in items and
        // are not numbered.
        if (kind == QLatin1String("g")) {
            auto *a = new TestItem(QRect(0, 0, 40, 40), QStringLiteral("Rectangle"), 1);
            auto *b = new TestItem(QRect(50, 0, 40, 40), QStringLiteral("Rectangle"), 1);
            side.scene.addItem(a);
            side.scene.addItem(b);
            items << side.scene.createGroup({a, b});
        } else {
            items << side.add(QString::number(i), block ? QStringLiteral("PrintBlock") : QStringLiteral("Rectangle"),
                              block ? 7 : 1);
        }
    }
    // This overrides the z values Side::add gave: print blocks get 10, and every other item, the
    // group included, gets its falling index.
    for (int i = 0; i < items.size(); ++i)
        items.at(i)->setZValue(ItemOps::cardItem(items.at(i)) && ItemOps::cardItem(items.at(i))->itemKind() == 7
                                   ? 10
                                   : items.size() - 1 - i);
    // The rows are captured before the command runs, as the list held them when the drag began.
    const QList<QGraphicsItem *> listed = side.scene.layerItems();
    // Pushing onto a QUndoStack runs the command's redo, which applies the computed order.
    side.stack.push(new ShapeOrderCommand(
        &side.scene, LayerWidget::dropOrder(StackingOrder::items(&side.scene), listed, rows, to)));
    QList<int> actual;
    for (QGraphicsItem *item : items)
        actual << int(item->zValue());
    QCOMPARE(actual, z);
}

void TestLayerWidget::dropRestacksAsOneUndoStep()
{
    Side side;
    for (const char *name : {"A", "B", "C", "D"})
        side.add(QLatin1String(name));
    DropTarget list;
    list.resize(200, 300);
    wireAsMainWindow(list, side.scene);
    list.setScene(&side.scene);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    // The user drags the bottom entry and drops it on the top one.
    clickEntry(list, 3);
    QCOMPARE(selectedNames(side.scene), QStringList({"D"}));
    // A file dropped there is no order: nothing moves.
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/logo.png"))});
    QDropEvent fileDrop(list.visualItemRect(list.item(0)).center(), Qt::CopyAction, &file, Qt::LeftButton,
                        Qt::NoModifier);
    // A copy of local files carries no rows of the list, so nothing may be restacked or pushed.
    list.dropEvent(&fileDrop);
    QCOMPARE(side.layerNames(), QStringList({"A", "B", "C", "D"}));
    QCOMPARE(side.stack.count(), 0);

    QMimeData mime;
    setEntryData(&mime);
    QDropEvent drop(list.visualItemRect(list.item(0)).center(), Qt::MoveAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    // The event is accepted beforehand, so the check after the call proves the handler cleared the
    // acceptance.
    drop.accept();
    list.dropEvent(&drop);
    // Left unaccepted, so the drag source removes no rows of its own.
    QVERIFY(!drop.isAccepted());

    QCOMPARE(side.layerNames(), QStringList({"D", "A", "B", "C"}));
    // D now has the highest z, 3, and A, moved down one place, has 2.
    QCOMPARE(side.items.at(3)->zValue(), 3.0);
    QCOMPARE(side.items.at(0)->zValue(), 2.0);
    QCOMPARE(entryTexts(list), QStringList({"D", "A", "B", "C"}));
    // The moved entry is still selected after the list rebuilt.
    QVERIFY(list.item(0)->isSelected());
    QCOMPARE(side.stack.count(), 1);

    // Undo and redo restore both the stack order and the entries, with no call to the list in
    // between.
    side.stack.undo();
    QCOMPARE(side.layerNames(), QStringList({"A", "B", "C", "D"}));
    QCOMPARE(entryTexts(list), QStringList({"A", "B", "C", "D"}));
    side.stack.redo();
    QCOMPARE(entryTexts(list), QStringList({"D", "A", "B", "C"}));
}

void TestLayerWidget::dropWithoutSceneOrStaleListDoesNothing()
{
    LayerWidget list;
    list.setScene(nullptr);
    QCOMPARE(list.count(), 0);
    // invokeMethod returns true when the slot exists and was called; with no scene the slot must
    // do nothing and not crash.
    QVERIFY(QMetaObject::invokeMethod(&list, "handle_item_dropped", Q_ARG(int, 0)));

    Side side;
    side.add(QStringLiteral("A"));
    side.add(QStringLiteral("B"));
    list.setScene(&side.scene);
    // B's entry is selected as the entry to move.
    list.item(1)->setSelected(true);
    // An item added behind the list's back: the drop rebuilds the list
    // instead of restacking by stale rows.
    side.add(QStringLiteral("C"));
    QVERIFY(QMetaObject::invokeMethod(&list, "handle_item_dropped", Q_ARG(int, 0)));
    // Nothing was pushed onto the stack, and the new item stays where it was added.
    QCOMPARE(side.stack.count(), 0);
    QCOMPARE(side.layerNames(), QStringList({"A", "B", "C"}));
    QCOMPARE(entryTexts(list), QStringList({"A", "B", "C"}));
}

void TestLayerWidget::dropOnSideWithoutStack()
{
    Side side;
    // Overrides the stack the Side constructor set, so the scene has none.
    side.scene.setUndoStack(nullptr);
    for (const char *name : {"A", "B", "C"})
        side.add(QLatin1String(name));
    LayerWidget list;
    wireAsMainWindow(list, side.scene);
    list.setScene(&side.scene);
    list.item(2)->setSelected(true);
    // C moves before row 1; without a stack the order is still applied, and the wiring rebuilds
    // the list.
    QVERIFY(QMetaObject::invokeMethod(&list, "handle_item_dropped", Q_ARG(int, 1)));
    QCOMPARE(side.layerNames(), QStringList({"A", "C", "B"}));
    QCOMPARE(entryTexts(list), QStringList({"A", "C", "B"}));
}

void TestLayerWidget::userSelectionReachesScene()
{
    Side side;
    for (const char *name : {"A", "B", "C"})
        side.add(QLatin1String(name));
    LayerWidget list;
    list.resize(200, 300);
    wireAsMainWindow(list, side.scene);
    list.setScene(&side.scene);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QSignalSpy sceneSelection(&side.scene, &QGraphicsScene::selectionChanged);
    clickEntry(list, 0);
    // Ctrl adds C to the selection instead of replacing A.
    clickEntry(list, 2, Qt::ControlModifier);
    QCOMPARE(selectedNames(side.scene), QStringList({"A", "C"}));
    QVERIFY(list.item(0)->isSelected() && !list.item(1)->isSelected() && list.item(2)->isSelected());
    // The scene emitted selectionChanged at least once, so the connection back to the list was
    // exercised.
    QVERIFY(sceneSelection.count() > 0);

    // A click on empty space below the entries clears both selections.
    const QRect last = list.visualItemRect(list.item(2));
    // 40 pixels below the last of the three rows is still inside the 300-pixel list but below
    // every entry.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(last.center().x(), last.bottom() + 40));
    QVERIFY(side.scene.selectedItems().isEmpty());
    QVERIFY(list.selectedItems().isEmpty());
}

// A click on a row selects that item alone, also where the side has a
// selected group, which has no row of its own.
void TestLayerWidget::rowClickLeavesNoGroupSelected()
{
    Side side;
    for (const char *name : {"Text", "R1", "R2"})
        side.add(QLatin1String(name));
    // R1 and R2 go into the group, so only Text keeps an entry of its own.
    GraphicsItemGroup *group = side.scene.createGroup({side.items.at(1), side.items.at(2)}, true);
    LayerWidget list;
    list.resize(200, 300);
    wireAsMainWindow(list, side.scene);
    list.setScene(&side.scene);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(entryTexts(list), QStringList({"Text"}));

    group->setSelected(true);
    // The click must also deselect the group, even though the group has no row.
    clickEntry(list, 0);
    QCOMPARE(side.scene.selectedItems(), QList<QGraphicsItem *>({side.items.at(0)}));
    QVERIFY(list.item(0)->isSelected());
}

void TestLayerWidget::sceneSelectionAndNamesReachList()
{
    Side side;
    for (const char *name : {"A", "B", "C"})
        side.add(QLatin1String(name));
    LayerWidget list;
    wireAsMainWindow(list, side.scene);
    list.setScene(&side.scene);
    // Kept to show that a rename updates this same entry instead of rebuilding the list.
    QListWidgetItem *firstEntry = list.item(0);

    // Selecting in the scene selects the entry; the list's own mirroring
    // does not flow back into the scene.
    side.items.at(1)->setSelected(true);
    side.items.at(2)->setSelected(true);
    QVERIFY(!list.item(0)->isSelected() && list.item(1)->isSelected() && list.item(2)->isSelected());
    // Only B and C stay selected; the list selecting its entries did not send a selection back to
    // the scene.
    QCOMPARE(selectedNames(side.scene), QStringList({"B", "C"}));

    // A renamed item shows its new name in the same entry.
    side.items.at(0)->setObjectName(QStringLiteral("Logo"));
    // Called directly, because a rename alone does not change the selection.
    list.updateWidgetSelectFromScene();
    QCOMPARE(list.item(0), firstEntry);
    QCOMPARE(entryTexts(list), QStringList({"Logo", "B", "C"}));

    // A deleted item: counts differ, so the list rebuilds.
    delete side.items.takeAt(1);
    list.updateWidgetSelectFromScene();
    QCOMPARE(entryTexts(list), QStringList({"Logo", "C"}));
    // C's selection survives the rebuild, now in row 1.
    QVERIFY(list.item(1)->isSelected());
}

void TestLayerWidget::keysDoNothing()
{
    Side side;
    for (const char *name : {"A", "B", "C"})
        side.add(QLatin1String(name));
    LayerWidget list;
    list.resize(200, 300);
    list.setScene(&side.scene);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    clickEntry(list, 1);
    const int row = list.currentRow();

    // Delete is among the keys, so neither the entry nor the item may be removed.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_Delete})
        QTest::keyClick(&list, key);
    QCOMPARE(list.currentRow(), row);
    QCOMPARE(selectedNames(side.scene), QStringList({"B"}));
    QCOMPARE(list.count(), 3);
}

void TestLayerWidget::sceneChangesAndClosing()
{
    Side front;
    front.add(QStringLiteral("Front 1"));
    // Kept on the heap so the side can be destroyed in the middle of the test.
    auto back = std::make_unique<Side>();
    back->add(QStringLiteral("Back 1"));
    back->add(QStringLiteral("Back 2"));

    LayerWidget list;
    list.setScene(&front.scene);
    QListWidgetItem *entry = list.item(0);
    list.setScene(&front.scene); // the same side: nothing rebuilt
    QCOMPARE(list.item(0), entry);

    list.setScene(&back->scene);
    QCOMPARE(entryTexts(list), QStringList({"Back 1", "Back 2"}));
    QCOMPARE(list.scene(), &back->scene);

    // The document closes before the main window switches the list.
    back.reset();
    // Destroying the scene clears the list's scene and empties its entries.
    QCOMPARE(list.scene(), nullptr);
    QCOMPARE(list.count(), 0);
    // Each update entry point and the drop slot must do nothing while no scene is set.
    list.updateWidgetItemFromScene();
    list.updateWidgetSelectFromScene();
    QVERIFY(QMetaObject::invokeMethod(&list, "handle_item_dropped", Q_ARG(int, 0)));
    QCOMPARE(list.count(), 0);

    list.setScene(&front.scene);
    QCOMPARE(entryTexts(list), QStringList({"Front 1"}));
    // Passing null clears the entries as well as the scene.
    list.setScene(nullptr);
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.scene(), nullptr);
}

TOMBRA_TEST_MAIN(TestLayerWidget)
#include "tst_layerwidget.moc"
