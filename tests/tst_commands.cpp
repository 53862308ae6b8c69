/*
 * Tests the undo commands of a drawing scene. Each test builds a scene tied to an undo stack,
 * changes items directly the way the editor does, and then pushes the matching command. It then
 * checks what undo and redo give back: geometry, stacking numbers, command texts, merging of
 * successive steps, and whether taken-out items are freed, watched through QPointer. The helpers
 * build rectangles and drawn shapes and compare outlines within a tolerance, or as six-decimal
 * text. Data-driven tests repeat edits across units, resolutions and item kinds, and init resets
 * dpi and unit before every test.
 */
#include "support/TestHarness.h"

#include "tst_panelcompare.h"

#include "core/AppEvent.h"
#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "editor/DrawScene.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsBezier.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsLineItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"
#include "items/ItemOps.h"
#include "items/ShapeMimeData.h"

#include <QPointer>
#include <QSignalSpy>
#include <QUndoStack>

#include <memory>

// Undo commands of a card side: pushing, undoing, redoing, merging, texts,
// stacking numbers and who frees the items taken out of the scene.
class TestCommands : public QObject
{
    Q_OBJECT

    struct Side
    {
        DrawScene scene;
        // Declared after the scene, so the stack is destroyed first; the destructor clears it even
        // earlier, so commands free the items they hold while the scene still exists.
        QUndoStack stack;
        Side()
        {
            // Card side 1 is also the number ChangeCardSideCommand(2) emits on undo in
            // changeCardSide.
            scene.setCardSide(1);
            // Gives the scene its card rectangle, which setShapeRect and fitToCardUndoneExactly
            // read back through sceneRect().
            scene.updateCardRect();
            // Without this link, alignItems in moveBelowTheStoredPlaceIsNoStep would have no stack
            // to leave a step on, and the count checks there would mean nothing.
            scene.setUndoStack(&stack);
        }
        ~Side()
        {
            // The document goes: its stack first, then its sides.
            stack.clear();
        }
    };

    // Builds a normalized w by h rectangle centred on centre, since addPutsTheItemOnTop reads
    // pos() back as the centre passed. A null scene leaves it unattached, for an AddShapeCommand
    // to place.
    static GraphicsRectItem *rectAt(DrawScene *scene, const QPointF &centre, qreal w = 60, qreal h = 40)
    {
        // The sizes are truncated to int: a width of 60.9 gives 60.
        auto *item = new GraphicsRectItem(QRect(0, 0, int(w), int(h)), false);
        item->normalizeGeometry();
        item->setItemPos(centre);
        if (scene)
            scene->addItem(item);
        return item;
    }

    // Checks each coordinate separately, so the points must lie within a square of side 2 *
    // tolerance, not within a circle of that radius.
    static bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
    {
        return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
    }

    // Compares point by point in order, so the same corners starting at another vertex fail, and
    // so do polygons with different point counts.
    static bool samePolygon(const QPolygonF &a, const QPolygonF &b, double tolerance = 1e-6)
    {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (!near(a.at(i), b.at(i), tolerance))
                return false;
        }
        return true;
    }

    // mapToScene of a rectangle gives its four corners in scene coordinates, so rotation, flips
    // and position all show in the result.
    static QPolygonF outline(QGraphicsItem *item) { return item->mapToScene(item->boundingRect()); }

    // Everything of an item's geometry that a document or the screen shows.
    static QString geometryOf(GraphicsItem *item)
    {
        // Every value is written with six decimals, so QCOMPARE on the joined text treats two
        // geometries as equal when they differ by less than the rounding, and a diff shows which
        // value moved.
        QStringList out;
        for (const QPointF &p : item->mapToScene(item->outlinePath().toFillPolygon()))
            out << QString::number(p.x(), 'f', 6) + "," + QString::number(p.y(), 'f', 6);
        // The stored points of a polygon are listed in item coordinates, so a change inside the
        // item that leaves its outline alone still shows.
        if (auto *polygon = dynamic_cast<GraphicsPolygonItem *>(item)) {
            for (const QPointF &p : polygon->m_points)
                out << "point " + QString::number(p.x(), 'f', 6) + "," + QString::number(p.y(), 'f', 6);
        }
        // The stored width, height and corner come last, so a change to what the document saves is
        // caught even when the drawn outline is the same.
        out << QString("size %1 x %2 at %3,%4")
                   .arg(item->widthU, 0, 'f', 6)
                   .arg(item->heightU, 0, 'f', 6)
                   .arg(item->leftTop.x(), 0, 'f', 6)
                   .arg(item->leftTop.y(), 0, 'f', 6);
        return out.join('\n');
    }

    // A line, a pie, a polygon, a polyline and a curve with a wide pen, as
    // the drawing tools leave them.
    static GraphicsItem *shapeOfKind(const QString &kind, DrawScene *scene)
    {
        // Any kind not matched by name, "curve" included, falls to GraphicsBezier(true).
        GraphicsItem *item = nullptr;
        if (kind == "pie") {
            auto *pie = new GraphicsEllipseItem(QRect(0, 0, 160, 90));
            pie->m_startAngle = 30;
            pie->m_endAngle = 300;
            item = pie;
        } else {
            // A line, a polygon and both curve kinds are all handled through the
            // GraphicsPolygonItem interface for placing their points.
            GraphicsPolygonItem *points = kind == "line"       ? new GraphicsLineItem
                                          : kind == "polygon"  ? new GraphicsPolygonItem
                                          : kind == "polyline" ? new GraphicsBezier(false)
                                                               : new GraphicsBezier(true);
            // A line gets two points; every other kind gets four.
            const QList<QPointF> at = kind == "line" ? QList<QPointF>{{100, 100}, {260, 140}}
                                                     : QList<QPointF>{{100, 100}, {220, 90}, {250, 180}, {130, 200}};
            for (const QPointF &p : at)
                points->addPoint(p);
            // As the tool leaves it: the last point placed by a drag.
            points->moveControlPoint(points->handleCount(), at.last());
            points->endPoints(QPointF());
            item = points;
        }
        scene->addItem(item);
        // The pen is widened only after the item is in the scene, and normalizeGeometry follows,
        // so the tests start from an item whose stored geometry already takes in the 8-pixel pen.
        item->setPenWidth(8);
        item->normalizeGeometry();
        // Every shape is centred at (300, 200), whatever its kind.
        item->setItemPos(QPointF(300, 200));
        return item;
    }

private slots:
    // Runs before every test and every data row. Tests change the unit, and setDocDpi writes the
    // settings (pasteIntoAnotherResolution checks this), so each test starts again from 300 dpi
    // and millimetres.
    void init()
    {
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppSettings::setValue("Application", "DocDpiY", 300.0);
        AppUnit::setUnit(AppUnit::MM);
    }

    void addPutsTheItemOnTopAndFreesItWhenDropped()
    {
        Side side;
        rectAt(&side.scene, QPointF(100, 100));
        rectAt(&side.scene, QPointF(200, 100));
        // The item starts outside any scene; the QPointer turns null once something deletes it,
        // which is how freeing is observed.
        QPointer<GraphicsRectItem> item = rectAt(nullptr, QPointF(150, 80));
        side.stack.push(new AddShapeCommand(item, &side.scene));
        QCOMPARE(item->scene(), &side.scene);
        // It lands above the two rectangles already in the scene, so its stacking number is 2.
        QCOMPARE(item->zValue(), 2.0);
        QVERIFY(item->objectName().startsWith("Item "));
        // The command text carries the item's position at the time of the push.
        QCOMPARE(side.stack.text(0), QString("Add Item at (150, 80)"));

        // A print block keeps its z value.
        auto *block = new GraphicsPrintBlockItem(QRect(0, 0, 20, 20));
        // The print block gets 1001 from its own kind, not from its place on top.
        side.stack.push(new AddShapeCommand(block, &side.scene));
        QCOMPARE(block->zValue(), 1001.0);

        // The first undo takes out the print block and the second takes out the item, in reverse
        // order of the pushes.
        side.stack.undo();
        side.stack.undo();
        QVERIFY(!item->scene());
        // Undone, the item is out of the scene but still alive: the command holds it.
        QVERIFY(item);
        side.stack.redo();
        QCOMPARE(item->scene(), &side.scene);
        QCOMPARE(item->pos(), QPointF(150, 80));
        side.stack.undo();
        // Another command drops the undone addition, which frees its item.
        side.stack.push(new MoveShapeCommand(static_cast<QGraphicsItem *>(nullptr), QPointF(1, 1), false));
        QVERIFY(!item);
    }

    void removeTakesUnlockedItemsOnly()
    {
        Side side;
        QPointer<GraphicsRectItem> a = rectAt(&side.scene, QPointF(100, 100));
        GraphicsRectItem *b = rectAt(&side.scene, QPointF(200, 100));
        GraphicsRectItem *locked = rectAt(&side.scene, QPointF(300, 100));
        GraphicsRectItem *c = rectAt(&side.scene, QPointF(400, 100));
        GraphicsRectItem *d = rectAt(&side.scene, QPointF(500, 100));
        // Gives the five rectangles consecutive stacking numbers before the group is made, so the
        // saved numbers below are distinct.
        StackingOrder::number(StackingOrder::items(&side.scene));
        locked->setItemLock(true);
        GraphicsItemGroup *group = side.scene.createGroup({c, d});
        const QList<QGraphicsItem *> all = {a.data(), b, locked};
        QMap<QGraphicsItem *, qreal> z;
        for (QGraphicsItem *item : all)
            z[item] = item->zValue();

        // Selects two free items, a locked one and a group; the command takes only the first two.
        for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(a.data()), static_cast<QGraphicsItem *>(b),
                                    static_cast<QGraphicsItem *>(locked), static_cast<QGraphicsItem *>(group)})
            item->setSelected(true);
        side.stack.push(new RemoveShapeCommand(&side.scene));
        QCOMPARE(side.stack.text(0), QString("Delete 2"));
        QVERIFY(!a->scene() && !b->scene());
        QCOMPARE(locked->scene(), &side.scene);
        QCOMPARE(group->scene(), &side.scene);
        // Before the removal, locked sat above a and b; once they are gone it moves down to 0.
        QCOMPARE(locked->zValue(), 0.0); // renumbered without the removed ones

        // Undo restores every saved stacking number, not just the one item's position in the
        // scene.
        side.stack.undo();
        QCOMPARE(a->scene(), &side.scene);
        for (QGraphicsItem *item : all)
            QCOMPARE(item->zValue(), z[item]);

        // Only locked items and groups selected: a command without targets.
        side.scene.clearSelection();
        locked->setSelected(true);
        group->setSelected(true);
        // Even with nothing it can take, the command is still pushed: the stack gets a step with
        // the text "Delete 0".
        side.stack.push(new RemoveShapeCommand(&side.scene));
        QCOMPARE(side.stack.text(0), QString("Delete 0"));

        // Removed and then dropped from the stack: freed by the command.
        side.stack.undo();
        side.scene.clearSelection();
        a->setSelected(true);
        side.stack.push(new RemoveShapeCommand(&side.scene));
        QVERIFY(!a->scene());
        // Clearing deletes the removal command, which owns a because it is out of the scene, so
        // the QPointer turns null.
        side.stack.clear();
        QVERIFY(!a);
    }

    void moveMergesKeyStepsOfTheSameTargets()
    {
        Side side;
        GraphicsRectItem *a = rectAt(&side.scene, QPointF(100, 100));
        GraphicsRectItem *b = rectAt(&side.scene, QPointF(200, 100));
        a->setSelected(true);
        b->setSelected(true);
        // The spy counts itemPropertieschanged emissions from the scene during the merged steps.
        QSignalSpy changed(&side.scene, &DrawScene::itemPropertieschanged);
        // Three arrow-key steps, each already made by the scene.
        for (int i = 0; i < 3; ++i) {
            // The items are moved before each push, since a key step is already applied by the
            // scene; the command only records the offset.
            a->moveByOffset(1, 2);
            b->moveByOffset(1, 2);
            // The cast selects the overload that moves the scene's selection. The true flag marks
            // a key step, which is the kind that merges.
            side.stack.push(new MoveShapeCommand(static_cast<QGraphicsScene *>(&side.scene), QPointF(1, 2), true));
        }
        // Three steps of (1, 2) on the same two items merge into one command of (3, 6).
        QCOMPARE(side.stack.count(), 1);
        QCOMPARE(side.stack.text(0), QString("Move 3,6"));
        QCOMPARE(a->pos(), QPointF(103, 106));
        QVERIFY(changed.count() >= 3);
        side.stack.undo();
        QCOMPARE(a->pos(), QPointF(100, 100));
        QCOMPARE(b->pos(), QPointF(200, 100));
        // After the single merged undo, nothing is left to undo.
        QCOMPARE(side.stack.undoText(), QString());
        // Unlike the rotate text, the move text follows the last direction applied: after undo it
        // shows the negated offset.
        QCOMPARE(side.stack.text(0), QString("Move -3,-6"));
        side.stack.redo();
        QCOMPARE(b->pos(), QPointF(203, 106));

        // Key steps of another selection are a step of their own.
        side.scene.clearSelection();
        a->setSelected(true);
        // With only a selected, the targets differ from the merged command, so this key step
        // starts a second entry.
        side.stack.push(new MoveShapeCommand(static_cast<QGraphicsScene *>(&side.scene), QPointF(1, 0), true));
        QCOMPARE(side.stack.count(), 2);

        // Mouse drags never merge.
        side.stack.push(new MoveShapeCommand(a, QPointF(5, 0), false));
        side.stack.push(new MoveShapeCommand(a, QPointF(5, 0), false));
        QCOMPARE(side.stack.count(), 4);
    }

    // A move below what an item keeps its stored place for (the loss of the
    // way through pixels) changes nothing of the document: an alignment that
    // would move an item so little leaves it where it is drawn and saved,
    // and is no step. A text fitted to the card at 600 dpi stands 0.012
    // pixels left of the card's middle, where the items it is aligned with
    // stand.
    void moveBelowTheStoredPlaceIsNoStep()
    {
        Side side;
        // At 600 dpi, a pixel is a smaller share of a stored length than at the default 300.
        side.scene.setDocDpi(600, 600);
        auto *text = new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), QStringLiteral("Name"), false);
        text->normalizeGeometry();
        side.scene.addItem(text);
        // A 2024 by 1296 rectangle centred at (1012, 648) spans 0..2024 by 0..1296, so its middle
        // is the place the text is aligned to.
        GraphicsRectItem *rect = rectAt(&side.scene, QPointF(1012, 648), 2024, 1296);
        {
            // As in storedValue further down, the writes inside this scoped StoredLengths give
            // widthU and leftTop as stored numbers.
            const AppUnit::StoredLengths stored;
            text->setProperty("widthU", 856.8182);
            text->setProperty("leftTop", QPointF(0, 0));
        }
        const QPointF place = text->pos();
        // Guards the premise: the text really is off the middle by more than 1e-3 pixels, so
        // alignment has something to do.
        QVERIFY(qAbs(place.x() - 1012) > 1e-3);
        text->setSelected(true);
        rect->setSelected(true);
        // Aligning the middles must report that nothing moved: the shift is smaller than what the
        // stored place can hold.
        QVERIFY(!side.scene.alignItems(1)); // the middles across
        QCOMPARE(side.stack.count(), 0);
        // The position compares exactly, not within a tolerance: no rounding step was applied.
        QCOMPARE(text->pos(), place);
        {
            const AppUnit::StoredLengths stored;
            // The stored corner is still (0, 0), so the saved document is unchanged too.
            QCOMPARE(text->property("leftTop").toPointF(), QPointF(0, 0));
        }
        // A move the stored place takes is one step, undone exactly.
        text->moveByOffset(5, 0);
        // recordStep is the harness helper for pushing a step; it must report true for a move the
        // stored place can hold.
        QVERIFY(recordStep(&side.stack, new MoveShapeCommand(text, QPointF(5, 0), false)));
        QCOMPARE(side.stack.count(), 1);
    }

    void rotate()
    {
        Side side;
        GraphicsRectItem *a = rectAt(&side.scene, QPointF(100, 100));
        // The rotation is applied first; the command gets only the angle it replaces, 0, and reads
        // the new one from the item.
        a->setRotation(30);
        side.stack.push(new RotateShapeCommand(a, 0));
        QCOMPARE(side.stack.text(0), QString("Rotate 30"));
        side.stack.undo();
        QCOMPARE(a->itemAngle(), 0.0);
        // The rotate text names the angle rotated to, and it stays the same after undo.
        QCOMPARE(side.stack.text(0), QString("Rotate 30"));
        side.stack.redo();
        QCOMPARE(a->rotation(), 30.0);
    }

    // A drag of the top-left handle that ends past the right edge.
    void resizeDragIsOneExactStep()
    {
        Side side;
        // A fractional centre and a 20-degree turn make any rounding in the undo path show within
        // the 1e-9 tolerance below.
        GraphicsRectItem *a = rectAt(&side.scene, QPointF(100.3, 100.7), 60, 40);
        a->setRotation(20);
        const QPolygonF start = outline(a);
        const QPointF startPos = a->pos();
        // The opposite handle is fixed once at the press, and every step of the drag scales about
        // it.
        const QPointF origin = a->oppositeHandlePos(1);
        for (const QPointF scale : {QPointF(1.3, 1.2), QPointF(0.4, 1.1), QPointF(-0.7, 1.5)}) {
            a->resizeByHandle(1, scale.x(), scale.y(), origin);
            // Each push carries the scale of the drag so far. The merged step keeps the last one,
            // (-0.7, 1.5), as its text shows.
            side.stack.push(new ResizeShapeCommand(a, 1, scale));
        }
        // normalizeGeometry stands for the mouse release; the end outline is taken after it, so
        // redo must reproduce the normalized state.
        a->normalizeGeometry(); // the release
        const QPolygonF end = outline(a);
        QCOMPARE(side.stack.count(), 1);
        const auto *command = static_cast<const ResizeShapeCommand *>(side.stack.command(0));
        // An x scale of -0.7 flips the box, so undo is driven from handle 3; the "1 x" data row
        // gives the same pair.
        QCOMPARE(command->m_undoHandle, 3);
        QCOMPARE(side.stack.text(0), QString("Resize    -0.70,    1.50,1,3"));

        side.stack.undo();
        // Undo must come back to the exact start, to 1e-9, rather than apply the inverse scale,
        // which would drift.
        QVERIFY(samePolygon(outline(a), start, 1e-9));
        QVERIFY(near(a->pos(), startPos, 1e-9));
        QCOMPARE(a->m_width, 60.0);
        side.stack.redo();
        QVERIFY(samePolygon(outline(a), end, 1e-6));

        // The next drag of the same handle is its own step.
        const QPointF origin2 = a->oppositeHandlePos(1);
        // A new press gives a new origin. Pushed after the release, this step does not merge with
        // the previous one, giving two entries.
        a->resizeByHandle(1, 2, 2, origin2);
        side.stack.push(new ResizeShapeCommand(a, 1, QPointF(2, 2)));
        a->normalizeGeometry();
        QCOMPARE(side.stack.count(), 2);
        side.stack.undo();
        QVERIFY(samePolygon(outline(a), end, 1e-6));
    }

    void groupResizeUndoesExactly()
    {
        Side side;
        GraphicsRectItem *a = rectAt(&side.scene, QPointF(100, 100), 60, 40);
        auto *b = new GraphicsPolygonItem;
        for (const QPointF &p : {QPointF(150, 120), QPointF(200, 120), QPointF(170, 170)})
            b->addPoint(p);
        // The last point is placed through the last handle, as shapeOfKind does, before the points
        // are ended and normalized.
        b->moveControlPoint(b->handleCount(), QPointF(170, 170));
        b->endPoints(QPointF());
        b->normalizeGeometry();
        side.scene.addItem(b);
        GraphicsItemGroup *group = side.scene.createGroup({a, b});
        // The group is turned so that the members' scene geometry depends on the group transform
        // as well as on the scale.
        group->setRotation(15);
        const QPolygonF aStart = outline(a), bStart = b->mapToScene(b->m_points);
        const QPointF origin = group->oppositeHandlePos(5);
        for (const QPointF scale : {QPointF(1.2, 1.4), QPointF(1.5, 0.8)}) {
            group->resizeByHandle(5, scale.x(), scale.y(), origin);
            side.stack.push(new ResizeShapeCommand(group, 5, scale));
        }
        group->normalizeGeometry();
        QCOMPARE(side.stack.count(), 1);
        const QPolygonF aEnd = outline(a), bEnd = b->mapToScene(b->m_points);
        // Confirms that the resize moved a by more than a pixel, so a passing undo check is not
        // trivially true.
        QVERIFY(!samePolygon(aEnd, aStart, 1));
        side.stack.undo();
        QVERIFY(samePolygon(outline(a), aStart, 1e-9));
        // The polygon's points are compared in scene coordinates, so the exact undo must cover
        // stored points inside a turned group, not only a's box.
        QVERIFY(samePolygon(b->mapToScene(b->m_points), bStart, 1e-9));
        side.stack.redo();
        QVERIFY(samePolygon(outline(a), aEnd, 1e-6));
        QVERIFY(samePolygon(b->mapToScene(b->m_points), bEnd, 1e-6));
    }

    void resizeOfZeroIsRefusedAndUndoneSafely()
    {
        Side side;
        GraphicsRectItem *a = rectAt(&side.scene, QPointF(100, 100), 60, 40);
        const QPolygonF start = outline(a);
        // A zero x scale must be refused: the outline stays as it was.
        a->resizeByHandle(5, 0, 1, a->oppositeHandlePos(5));
        QVERIFY(samePolygon(outline(a), start));
        // The command is still pushed for the refused drag, and undo and redo of a zero scale must
        // not divide the size into infinity or NaN.
        side.stack.push(new ResizeShapeCommand(a, 5, QPointF(0, 1)));
        a->normalizeGeometry();
        side.stack.undo();
        side.stack.redo();
        side.stack.undo();
        QVERIFY(samePolygon(outline(a), start));
        // The width is checked as finite and exactly 60 after the undo, redo and undo.
        QVERIFY(std::isfinite(a->m_width) && a->m_width == 60.0);
    }

    void undoHandleAfterAFlip_data()
    {
        // Each row gives a dragged handle, the scale it ended with, and the handle undo must use.
        // For example, handle 1 with x negated gives 3, with y negated gives 7, and with both
        // gives 5.
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<int>("expected");
        QTest::newRow("1 x") << 1 << QPointF(-1, 1) << 3;
        QTest::newRow("1 y") << 1 << QPointF(1, -1) << 7;
        QTest::newRow("1 both") << 1 << QPointF(-1, -1) << 5;
        QTest::newRow("2 x") << 2 << QPointF(-1, 1) << 0;
        QTest::newRow("4 x") << 4 << QPointF(-1, 1) << 8;
        QTest::newRow("5 y") << 5 << QPointF(1, -1) << 3;
        QTest::newRow("7 both") << 7 << QPointF(-1, -1) << 3;
        QTest::newRow("8 both") << 8 << QPointF(-1, -1) << 4;
        // A zero factor is not a flip: with neither factor below zero the result is 0, as in the
        // "no flip" row.
        QTest::newRow("zero is not negative") << 3 << QPointF(0, 1) << 0;
        QTest::newRow("no flip") << 6 << QPointF(2, 2) << 0;
    }

    void undoHandleAfterAFlip()
    {
        QFETCH(int, handle);
        QFETCH(QPointF, scale);
        QFETCH(int, expected);
        QCOMPARE(ResizeShapeCommand::undoHandleFor(handle, scale), expected);
    }

    void controlDragIsOneStep()
    {
        Side side;
        // The true flag builds a rounded rectangle, whose handle 10 controls the corner radius,
        // starting at a ratio of 0.1.
        auto *round = new GraphicsRectItem(QRect(0, 0, 100, 60), true);
        round->normalizeGeometry();
        round->setItemPos(QPointF(200, 200));
        side.scene.addItem(round);
        const QPointF press = round->mapToScene(round->handlePos(10));
        QCOMPARE(round->m_radiusRatioX, 0.1);
        // Both moves come from the same press point, which is what lets the second push merge into
        // the first.
        for (const QPointF to : {press + QPointF(-10, 0), press + QPointF(-20, 3)}) {
            round->moveControlPoint(10, to);
            // The arguments are the item, the handle, where it is now and where it was pressed.
            // The move is already applied, so the command records it.
            side.stack.push(new ControlShapeCommand(round, 10, to, press));
        }
        round->normalizeGeometry();
        QCOMPARE(side.stack.count(), 1);
        // Moving the handle 20 pixels left in total raises the ratio from 0.1 to 0.3.
        QCOMPARE(round->m_radiusRatioX, 0.3);
        // While done, the text gives the last point reached and the handle number; after undo
        // (next check) it gives the press point alone.
        QCOMPARE(side.stack.text(0), QString("Control %1,%2,10").arg(press.x() - 20).arg(press.y() + 3));
        side.stack.undo();
        QCOMPARE(round->m_radiusRatioX, 0.1);
        QCOMPARE(side.stack.text(0), QString("Control %1,%2").arg(press.x()).arg(press.y()));
        side.stack.redo();
        QCOMPARE(round->m_radiusRatioX, 0.3);

        // A new press starts a new step.
        const QPointF press2 = round->mapToScene(round->handlePos(10));
        round->moveControlPoint(10, press2 + QPointF(5, 0));
        side.stack.push(new ControlShapeCommand(round, 10, press2 + QPointF(5, 0), press2));
        QCOMPARE(side.stack.count(), 2);

        // A polygon point.
        auto *polygon = new GraphicsPolygonItem;
        for (const QPointF &p : {QPointF(10, 10), QPointF(90, 10), QPointF(50, 80)})
            polygon->addPoint(p);
        // The triangle is finished the way the tool leaves it, with its last point placed through
        // handle 11.
        polygon->moveControlPoint(11, QPointF(50, 80));
        polygon->endPoints(QPointF());
        polygon->normalizeGeometry();
        side.scene.addItem(polygon);
        // For this three-point polygon, handle 11 drives the third point, m_points.at(2), as the
        // check after the push shows.
        polygon->moveControlPoint(11, QPointF(50, 120));
        side.stack.push(new ControlShapeCommand(polygon, 11, QPointF(50, 120), QPointF(50, 80)));
        polygon->normalizeGeometry();
        QVERIFY(near(polygon->mapToScene(polygon->m_points.at(2)), QPointF(50, 120)));
        side.stack.undo();
        QVERIFY(near(polygon->mapToScene(polygon->m_points.at(2)), QPointF(50, 80)));
    }

    void groupAndUngroupKeepTheGeometry()
    {
        Side side;
        GraphicsRectItem *a = rectAt(&side.scene, QPointF(100, 100));
        GraphicsRectItem *b = rectAt(&side.scene, QPointF(220, 160), 30, 30);
        // createGroup builds the group in the scene; the command then records it and takes over
        // its lifetime.
        GraphicsItemGroup *group = side.scene.createGroup({a, b});
        side.stack.push(new GroupShapeCommand(group, &side.scene));
        QCOMPARE(side.stack.text(0), QString("Group 2"));
        QVERIFY(group->isSelected());
        QVERIFY(GroupShapeCommand::isReferenced(group));
        // destroyGroup refuses a group a command still refers to and returns false.
        QVERIFY(!side.scene.destroyGroup(group));

        side.stack.undo();
        QVERIFY(!group->scene());
        QVERIFY(!a->parentItem() && a->scene() == &side.scene && a->isSelected());
        // The eight resize handles stay as the group's children while it is out of the scene,
        // ready for redo.
        QCOMPARE(group->m_handles.size(), 8);
        QCOMPARE(group->m_handles.first()->parentItem(), group); // the handles stay with it
        side.stack.redo();
        QCOMPARE(a->parentItem(), group);
        QCOMPARE(group->scene(), &side.scene);

        // Rotated, then ungrouped: every member stays where it is.
        group->setRotation(30);
        const QPolygonF aShape = outline(a), bShape = outline(b);
        side.stack.push(new UnGroupShapeCommand(group, &side.scene));
        // The ungroup command is the second on the stack, so its text sits at index 1.
        QCOMPARE(side.stack.text(1), QString("UnGroup 2"));
        QVERIFY(!a->parentItem() && !group->scene());
        QVERIFY(samePolygon(outline(a), aShape, 1e-6) && samePolygon(outline(b), bShape, 1e-6));
        QVERIFY(a->isSelected() && b->isSelected());
        side.stack.undo();
        QCOMPARE(b->parentItem(), group);
        QVERIFY(samePolygon(outline(a), aShape, 1e-6) && samePolygon(outline(b), bShape, 1e-6));
        side.stack.redo();
        // The stack is cleared with the group dissolved: the command frees it,
        // and the scene frees the members.
    }

    void groupUndoneThenDroppedIsFreed()
    {
        Side side;
        GraphicsRectItem *a = rectAt(&side.scene, QPointF(100, 100));
        GraphicsRectItem *b = rectAt(&side.scene, QPointF(220, 160));
        QPointer<GraphicsItemGroup> group = side.scene.createGroup({a, b});
        side.stack.push(new GroupShapeCommand(group, &side.scene));
        side.stack.undo();
        // The push discards the undone group command, which deletes its group; the members stay in
        // the scene.
        side.stack.push(new MoveShapeCommand(a, QPointF(1, 0), false));
        QVERIFY(!group);
        QCOMPARE(a->scene(), &side.scene);

        // Without a command referring to it a group can be destroyed.
        GraphicsItemGroup *other = side.scene.createGroup({a, b});
        QVERIFY(side.scene.destroyGroup(other));
        QVERIFY(!a->parentItem() && a->scene() == &side.scene);
    }

    // Whichever goes first, every item is freed once: the scene frees what
    // is in it, the commands what they took out.
    void sceneGoesBeforeTheStack()
    {
        QUndoStack stack;
        // The scene is on the heap so it can be deleted before the stack; with double frees the
        // test crashes rather than fails a check.
        auto *scene = new DrawScene;
        scene->setUndoStack(&stack);
        GraphicsRectItem *a = rectAt(scene, QPointF(100, 100));
        GraphicsRectItem *b = rectAt(scene, QPointF(200, 100));
        GraphicsRectItem *c = rectAt(scene, QPointF(300, 100));
        GraphicsRectItem *d = rectAt(scene, QPointF(400, 100));
        // The added item is in the scene, so the scene frees it.
        stack.push(new AddShapeCommand(rectAt(nullptr, QPointF(50, 50)), scene));
        GraphicsItemGroup *group = scene->createGroup({c, d});
        stack.push(new GroupShapeCommand(group, scene));
        // The group is grouped, then dissolved: it ends out of the scene, owned by the ungroup
        // command.
        stack.push(new UnGroupShapeCommand(group, scene));
        scene->clearSelection();
        a->setSelected(true);
        stack.push(new RemoveShapeCommand(scene));
        // a is already gone, so this second removal takes only b.
        b->setSelected(true);
        stack.push(new RemoveShapeCommand(scene));
        // b is back in the scene and is freed with it; a and the dissolved group are freed by the
        // commands when the stack clears.
        stack.undo(); // b back in the scene
        delete scene;
        stack.clear();
    }

    void orderCommand()
    {
        Side side;
        GraphicsRectItem *a = rectAt(&side.scene, QPointF(100, 100));
        GraphicsRectItem *b = rectAt(&side.scene, QPointF(200, 100));
        auto *block = new GraphicsPrintBlockItem(QRect(0, 0, 10, 10));
        side.scene.addItem(block);
        // The current order is block (1001), then a (7), then b (3); the list passed first matches
        // it from the top.
        a->setZValue(7);
        b->setZValue(3);
        QSignalSpy layers(AppEvent::instance(), &AppEvent::updateLayerOrder);
        // The order a side has already is no step.
        side.stack.push(new ShapeOrderCommand(&side.scene, {block, a, b}));
        QCOMPARE(side.stack.count(), 0);
        QCOMPARE(a->zValue(), 7.0);

        // With b listed above a, the stacking numbers are given from the bottom: a 0, b 1. The
        // block keeps its 1001.
        side.stack.push(new ShapeOrderCommand(&side.scene, {block, b, a}));
        QCOMPARE(side.stack.count(), 1);
        QCOMPARE(side.stack.text(0), QString("Redo re-order"));
        // Numbers run from 0 upwards, as reading a document gives them; the
        // print block takes none.
        QCOMPARE(b->zValue(), 1.0);
        QCOMPARE(a->zValue(), 0.0);
        QCOMPARE(block->zValue(), 1001.0);
        side.stack.undo();
        QCOMPARE(side.stack.text(0), QString("Undo re-order"));
        // The spy has seen three updateLayerOrder signals by the end of the undo.
        QCOMPARE(layers.count(), 3);
        // The stacking numbers themselves come back.
        QCOMPARE(a->zValue(), 7.0);
        QCOMPARE(b->zValue(), 3.0);
        side.stack.redo();
        QCOMPARE(b->zValue(), 1.0);
        QCOMPARE(a->zValue(), 0.0);
    }

    void setShapeRect()
    {
        Side side;
        GraphicsRectItem *a = rectAt(&side.scene, QPointF(100, 100));
        GraphicsRectItem *b = rectAt(&side.scene, QPointF(200, 100));
        const QRectF aBefore = a->sceneBoundingRect();
        a->setSelected(true);
        b->setSelected(true);
        const QRectF card = side.scene.sceneRect();
        // With two items selected, each one is fitted to the rectangle; the true flag lets the
        // next fit of the same selection merge.
        side.stack.push(new SetShapeRectCommand(&side.scene, QRectF(0, 0, 100, 50), true));
        side.stack.push(new SetShapeRectCommand(&side.scene, card, true));
        QCOMPARE(side.stack.count(), 1);
        // The merged step keeps the last rectangle, the card, in its text.
        QCOMPARE(side.stack.text(0), QString("SetRect(0,0,%1,%2)").arg(card.width()).arg(card.height()));
        QVERIFY(qAbs(a->sceneBoundingRect().width() - card.width()) < 1e-6);
        side.stack.undo();
        QVERIFY(qAbs(a->sceneBoundingRect().width() - aBefore.width()) < 1e-6);
        // Undo gives back both the width and the centre of the box, within 1e-6.
        QVERIFY(near(a->sceneBoundingRect().center(), aBefore.center()));
        // Another selection does not merge.
        b->setSelected(false);
        side.stack.push(new SetShapeRectCommand(&side.scene, card, true));
        // One command targets the selection, now only a, and the other targets a directly; they do
        // not merge.
        side.stack.push(new SetShapeRectCommand(a, QRectF(0, 0, 100, 50), true));
        QCOMPARE(side.stack.count(), 2);
        // A fit that changes nothing leaves no step.
        side.stack.push(new SetShapeRectCommand(a, QRectF(0, 0, 100, 50), false));
        QCOMPARE(side.stack.count(), 2);
    }

    void changeCardSide()
    {
        QSignalSpy sides(AppEvent::instance(), &AppEvent::changeCardSideSignal);
        QUndoStack stack;
        // This command needs no scene: it works only through the AppEvent signal, emitted with 2
        // on push and with 1 on undo.
        stack.push(new ChangeCardSideCommand(2));
        QCOMPARE(stack.text(0), QString("Back side"));
        stack.undo();
        QCOMPARE(stack.text(0), QString("Front side"));
        QCOMPARE(sides.count(), 2);
        QCOMPARE(sides.at(0).at(0).toInt(), 2);
        QCOMPARE(sides.at(1).at(0).toInt(), 1);
    }

    void setItemParameters()
    {
        Side side;
        GraphicsRectItem *a = rectAt(&side.scene, QPointF(100, 100));
        GraphicsRectItem *b = rectAt(&side.scene, QPointF(200, 100));
        a->setPenColor(Qt::black);
        b->setPenColor(Qt::blue);
        a->setSelected(true);
        b->setSelected(true);
        // The pen colour goes to every selected item; two pushes with the true flag merge, and the
        // text names the property label.
        side.stack.push(new SetItemParametersCommand(&side.scene, "pen", "Pen", QColor(Qt::red), true));
        side.stack.push(new SetItemParametersCommand(&side.scene, "pen", "Pen", QColor(Qt::green), true));
        QCOMPARE(side.stack.count(), 1);
        QCOMPARE(side.stack.text(0), QString("Set Pen"));
        QCOMPARE(a->penColor(), QColor(Qt::green));
        side.stack.undo();
        // Undo restores each item's own colour (black for a, blue for b), not one shared value.
        QCOMPARE(a->penColor(), QColor(Qt::black));
        QCOMPARE(b->penColor(), QColor(Qt::blue));

        // Edits of a row that come back to where the first started leave no
        // step.
        side.stack.push(new SetItemParametersCommand(a, "pen", "Pen", QColor(Qt::red), true));
        // Red followed by black on the same item merges into a step that changes nothing, and the
        // stack drops it: the count is 0.
        side.stack.push(new SetItemParametersCommand(a, "pen", "Pen", QColor(Qt::black), true));
        QCOMPARE(side.stack.count(), 0);
        QCOMPARE(a->penColor(), QColor(Qt::black));

        // The layout always belongs to the card.
        const int direction = side.scene.cardDirection();
        // The test flips to whichever layout the card does not have, so the push is always a real
        // change.
        const int other = direction == DrawScene::Landscape ? DrawScene::Portrait : DrawScene::Landscape;
        // The items are still selected, yet "carddirection" is set on the scene.
        side.stack.push(new SetItemParametersCommand(&side.scene, "carddirection", "Layout", other, true));
        QCOMPARE(int(side.scene.cardDirection()), other);
        side.stack.undo();
        QCOMPARE(int(side.scene.cardDirection()), direction);

        // A new name refreshes the layer list.
        QSignalSpy names(AppEvent::instance(), &AppEvent::updateLayerName);
        side.stack.push(new SetItemParametersCommand(a, "objectName", "Name", QString("Logo"), true));
        QCOMPARE(a->objectName(), QString("Logo"));
        // updateLayerName fires once when the name is set and once when it is undone.
        QCOMPARE(names.count(), 1);
        side.stack.undo();
        QCOMPARE(names.count(), 2);

        // Nothing selected: the card's own property.
        side.scene.clearSelection();
        const QSizeF grid = side.scene.gridSize();
        // With nothing selected, "gridsize" is set on the scene itself and restored on undo.
        side.stack.push(new SetItemParametersCommand(&side.scene, "gridsize", "Grid", QSizeF(2, 2), true));
        QCOMPARE(side.scene.gridSize(), QSizeF(2, 2));
        side.stack.undo();
        QCOMPARE(side.scene.gridSize(), grid);
    }

    // Undo of Fit to card gives lines, pies, polygons and curves their own
    // geometry back, not the pen-widened rectangle around them.
    void lengthsUndoneInAnotherUnit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("property");
        QTest::addColumn<int>("typedIn");
        QTest::addColumn<int>("undoneIn");
        QTest::addColumn<QVariant>("typed");
        // The operator's example first: a rectangle's pen width from 0.5 to
        // 2.5 mm, undone and done again in inches.
        const QList<int> units = {AppUnit::MM, AppUnit::IN, AppUnit::PX};
        const QStringList unitNames = {"mm", "px", "in"}; // by code
        struct Row
        {
            const char *kind;
            const char *property;
            QVariant mm; // what is typed, in millimetres
        };
        // Rows cover item lengths, a point, a barcode scale and two card lengths. Each is given in
        // millimetres and converted per row.
        const Row rows[] = {
            {"rectangle", "penWidth", 2.5},
            {"text", "penWidth", 2.5},
            {"rectangle", "shaperoundx", 3.25},
            {"rectangle", "widthU", 41.37},
            {"text", "heightU", 12.7},
            {"rectangle", "leftTop", QPointF(12.34, 56.78)},
            {"barcode", "xScale", 0.33},
            {"card", "roundRadius", 3.3},
            {"card", "gridsize", QSizeF(2.5, 5)},
        };
        for (const Row &row : rows) {
            for (int typedIn : units) {
                for (int undoneIn : units) {
                    // Each row is paired with every other unit, giving 6 ordered pairs; 9 rows
                    // make 54 test rows.
                    if (undoneIn == typedIn)
                        continue;
                    // The value as the panel takes it in the unit shown.
                    AppUnit::setUnit(typedIn);
                    QVariant typed = row.mm;
                    // toUnit gives the factor for TenthsPerMM at 300 dpi in the unit just set.
                    // Points and sizes are scaled component by component with the same factor.
                    const double k = AppUnit::toUnit(AppUnit::TenthsPerMM, 300);
                    if (typed.userType() == QMetaType::QPointF)
                        typed = typed.toPointF() * k;
                    else if (typed.userType() == QMetaType::QSizeF)
                        typed = typed.toSizeF() * k;
                    else
                        typed = typed.toDouble() * k;
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2, %3 then %4")
                                                 .arg(QLatin1String(row.kind), QLatin1String(row.property),
                                                      unitNames.at(typedIn), unitNames.at(undoneIn))))
                        << QString::fromLatin1(row.kind) << QString::fromLatin1(row.property) << typedIn << undoneIn
                        << typed;
                }
            }
        }
        // The unit is reset because building the rows left it at the last typed unit.
        AppUnit::setUnit(AppUnit::MM);
    }

    // A panel edit kept by its step in the form the item stores: undone and
    // done again in another unit, the item holds the stored values it held,
    // and the saved document says so.
    void lengthsUndoneInAnotherUnit()
    {
        QFETCH(QString, kind);
        QFETCH(QString, property);
        QFETCH(int, typedIn);
        QFETCH(int, undoneIn);
        QFETCH(QVariant, typed);
        Side side;
        // For the card kind, no item is made and the scene stays the target.
        QObject *target = &side.scene;
        GraphicsItem *item = nullptr;
        if (kind == "rectangle")
            item = rectAt(&side.scene, QPointF(300, 200), 180, 90);
        else if (kind == "text")
            item = new GraphicsSimpleTextItem(QRect(0, 0, 200, 80), QStringLiteral("Name"), false);
        else if (kind == "barcode")
            item = new GraphicsBarCodeItem(QRect(0, 0, 200, 80), false, QStringLiteral("0123"));
        if (item) {
            if (!item->scene())
                side.scene.addItem(item);
            item->normalizeGeometry();
            // Inside this scope the starting values are set in stored form, so every row starts
            // from the same stored numbers, whatever unit is shown.
            const AppUnit::StoredLengths stored;
            item->setPenWidth(5); // 0.5 mm
            item->setShapeRoundX(11.111);
            item->setWidthU(177.777);
            item->setLeftTop(QPointF(677.333, 123.457));
            item->setSelected(true);
            target = item;
        } else {
            const AppUnit::StoredLengths stored;
            side.scene.setRoundRadius(31.75);
            side.scene.setGridSize(QSizeF(12.7, 10));
        }
        // The grid keeps a gap for each unit: the gaps of all of them are
        // what the step keeps and gives back.
        const QByteArray name = property == "gridsize" ? QByteArray("gridsizes") : property.toLatin1();
        // Reads in stored form, so values compare exactly whatever unit is set at the moment.
        auto storedValue = [&] {
            const AppUnit::StoredLengths stored;
            return target->property(name.constData());
        };
        const QVariant before = storedValue();
        const QByteArray xmlBefore = item ? itemXml(item) : QByteArray();

        AppUnit::setUnit(typedIn);
        // The command targets the scene, which passes the value on to the selected item, or keeps
        // it when none is selected; the property name doubles as its text.
        side.stack.push(new SetItemParametersCommand(&side.scene, property, property, typed, true));
        const QVariant after = storedValue();
        const QByteArray xmlAfter = item ? itemXml(item) : QByteArray();
        // Guards the premise: the edit really changed the stored value.
        QVERIFY(after != before);

        AppUnit::setUnit(undoneIn);
        side.stack.undo();
        // Undone in a different unit, the stored value must be the one held before, with no round
        // trip through the shown unit.
        QCOMPARE(storedValue(), before);
        QCOMPARE(item ? itemXml(item) : QByteArray(), xmlBefore);
        side.stack.redo();
        QCOMPARE(storedValue(), after);
        QCOMPARE(item ? itemXml(item) : QByteArray(), xmlAfter);
        // A second undo, in the typed unit, checks that the redo left nothing that depends on the
        // unit.
        AppUnit::setUnit(typedIn);
        side.stack.undo();
        QCOMPARE(storedValue(), before);
        AppUnit::setUnit(AppUnit::MM);
        // Only the millimetre rows are checked against the XML, where 0.5 and 2.5 mm are exactly 5
        // and 25 tenths.
        if (kind == "rectangle" && property == "penWidth" && typedIn == AppUnit::MM) {
            QVERIFY(xmlBefore.contains("PenWidth=\"5\""));
            QVERIFY(xmlAfter.contains("PenWidth=\"25\""));
        }
    }

    static QByteArray itemXml(GraphicsItem *item)
    {
        QByteArray xml;
        // Writes just the item's element, with no document start, so two snapshots compare byte
        // for byte.
        QXmlStreamWriter writer(&xml);
        item->writeXml(&writer);
        return xml;
    }

    void fitToCardUndoneExactly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("angle");
        // Five kinds, upright and turned 90 degrees: 10 rows.
        for (const char *kind : {"line", "pie", "polygon", "polyline", "curve"}) {
            QTest::newRow(kind) << QString(kind) << 0.0;
            QTest::newRow(qPrintable(QString(kind) + " turned")) << QString(kind) << 90.0;
        }
    }

    void fitToCardUndoneExactly()
    {
        QFETCH(QString, kind);
        QFETCH(double, angle);
        Side side;
        GraphicsItem *item = shapeOfKind(kind, &side.scene);
        item->setRotation(angle);
        const QString before = geometryOf(item);
        // The false flag fits the item to the card without a mergeable step; the geometry must
        // differ from before, or the undo check proves nothing.
        side.stack.push(new SetShapeRectCommand(item, side.scene.sceneRect(), false));
        QVERIFY(geometryOf(item) != before);
        side.stack.undo();
        QCOMPARE(geometryOf(item), before);
        side.stack.redo();
        // Redo followed by undo must land on the same text as the first undo.
        side.stack.undo();
        QCOMPARE(geometryOf(item), before);
    }

    // A width or height of 0 flattens the points; undo brings the shape back.
    void zeroSizeUndone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("property");
        for (const char *kind : {"polygon", "polyline", "curve"}) {
            QTest::newRow(qPrintable(QString(kind) + " width")) << QString(kind) << "widthU";
            QTest::newRow(qPrintable(QString(kind) + " height")) << QString(kind) << "heightU";
        }
    }

    void zeroSizeUndone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, property);
        Side side;
        GraphicsItem *item = shapeOfKind(kind, &side.scene);
        const QString before = geometryOf(item);
        // Setting a width or height of 0 flattens the points. Undo must restore them from the
        // recorded geometry, since rescaling a zero size cannot.
        side.stack.push(new SetItemParametersCommand(item, property, "Size", 0.0, false));
        QCOMPARE(item->property(property.toUtf8()).toDouble(), 0.0);
        side.stack.undo();
        QCOMPARE(geometryOf(item), before);
        side.stack.redo();
        side.stack.undo();
        QCOMPARE(geometryOf(item), before);
    }

    // Copy in a document of one resolution, paste into one of another (the
    // document opened last sets the resolution of the settings): the pasted
    // item keeps its size in millimetres, is drawn as its stored lengths say
    // (what is drawn is what is saved and reopened) and lands where the copy
    // lay, give or take the paste offset. A group with turned and mirrored
    // members taken whole from one side into the other is laid out the same
    // way.
    void pasteIntoAnotherResolution_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("fromDpi");
        QTest::addColumn<double>("toDpi");
        // Each kind is pasted across four resolution pairs, including 610 and 305 dpi, which do
        // not divide evenly: 8 kinds give 32 rows.
        const QList<QPair<double, double>> pairs{{600, 300}, {300, 600}, {300, 610}, {305, 300}};
        for (const char *kind : {"rectangle", "text", "picture", "barcode", "line", "polygon", "curve", "group"}) {
            for (const auto &pair : pairs)
                QTest::newRow(qPrintable(QString("%1 %2 to %3").arg(kind).arg(pair.first).arg(pair.second)))
                    << QString::fromLatin1(kind) << pair.first << pair.second;
        }
    }

    void pasteIntoAnotherResolution()
    {
        QFETCH(QString, kind);
        QFETCH(double, fromDpi);
        QFETCH(double, toDpi);
        Side from;
        Side to;
        from.scene.setDocDpi(fromDpi, fromDpi);
        to.scene.setDocDpi(toDpi, toDpi);
        // The scene given its dpi last, to, sets the dpi in the settings.
        QCOMPARE(AppSettings::value("Application", "DocDpiX").toDouble(), toDpi);

        auto make = [&](const QString &what) -> GraphicsItem * {
            const QRect rect(0, 0, 160, 90);
            GraphicsItem *item = nullptr;
            if (what == "rectangle")
                item = new GraphicsRectItem(rect, false);
            else if (what == "text")
                item = new GraphicsSimpleTextItem(rect, QStringLiteral("Text"), false);
            else if (what == "picture")
                item = new GraphicsPixmapItem(rect);
            else if (what == "barcode")
                item = new GraphicsBarCodeItem(rect, false, QStringLiteral("0"));
            if (item) {
                item->normalizeGeometry();
                from.scene.addItem(item);
            } else {
                item = shapeOfKind(what, &from.scene);
            }
            // Typed in millimetres.
            item->setWidthU(25.32);
            item->setHeightU(12.5);
            item->setLeftTop(QPointF(15, 20));
            return item;
        };
        QGraphicsItem *copied = nullptr;
        // The group nests a flipped, turned polygon and a flipped, turned line inside a turned
        // group, together with a plain rectangle.
        if (kind == "group") {
            GraphicsItem *a = make("rectangle");
            GraphicsItem *b = make("polygon");
            GraphicsItem *c = make("line");
            b->setLeftTop(QPointF(40, 10));
            b->setHorFlip(true);
            b->setAngle(30);
            c->setVerFlip(true);
            c->setAngle(110);
            GraphicsItemGroup *inner = from.scene.createGroup({b, c});
            inner->setRotation(20);
            inner->normalizeGeometry();
            copied = from.scene.createGroup({a, inner});
        } else {
            copied = make(kind);
        }
        // Outlines before the paste, in the units PanelCompare works in; its failure message
        // reports tenths of a millimetre.
        const QVector<QPolygonF> before = PanelCompare::outlines(from.scene);

        QGraphicsItem *pasted = copied;
        if (kind == "group") {
            // Taken out of one side and put into the other whole.
            from.scene.removeItem(copied);
        } else {
            const ShapeMimeData payload({copied});
            QCOMPARE(payload.items().size(), 1);
            // Every kind except the group is pasted as a clone of the payload's one item.
            pasted = ItemOps::clone(payload.items().first());
        }
        QVERIFY(pasted);
        const QPointF offset(10, 10);
        // The paste offset is in pixels of the document copied from.
        ItemOps::moveByOffset(pasted, offset);
        to.stack.push(new AddShapeCommand(pasted, &to.scene));

        // Where the copy lay, moved by the offset in the pixels it was
        // copied with.
        QVector<QPolygonF> expected = before;
        for (QPolygonF &corners : expected)
            corners.translate(offset * 254.0 / fromDpi);
        const QVector<QPolygonF> after = PanelCompare::outlines(to.scene);
        // The outlines must agree within a thousandth of a tenth of a millimetre.
        QVERIFY2(PanelCompare::farthest(after, expected) < 1e-3,
                 qPrintable(QString("drawn %1 tenths of a millimetre away").arg(PanelCompare::farthest(after, expected))));
        for (QGraphicsItem *each : to.scene.items()) {
            GraphicsItem *item = ItemOps::cardItem(each);
            if (!item)
                continue;
            if (kind != "group") {
                // As the document writes them (six digits).
                QCOMPARE(QString::number(item->widthU, 'g', 6), QString("253.2"));
                QCOMPARE(QString::number(item->heightU, 'g', 6), QString("125"));
                // Drawn as stored: the size and the corner the reader places
                // it by.
                const double px = toDpi * 0.003937;
                QVERIFY(qAbs(item->m_width - item->widthU * px) < 1e-6);
                QVERIFY(qAbs(item->m_height - item->heightU * px) < 1e-6);
                // pos() is the centre, so half the drawn size is taken off to reach the top-left
                // corner that leftTop stores.
                const QPointF corner = item->pos() - QPointF(item->m_width, item->m_height) / 2;
                QVERIFY2(qAbs(corner.x() - item->leftTop.x() * px) < 1e-2
                             && qAbs(corner.y() - item->leftTop.y() * px) < 1e-2,
                         qPrintable(QString("drawn at (%1, %2), stored at (%3, %4)")
                                        .arg(corner.x()).arg(corner.y())
                                        .arg(item->leftTop.x() * px).arg(item->leftTop.y() * px)));
            }
            // Its outline follows the side's resolution.
            QCOMPARE(item->documentDpi(), toDpi);
            // The pen width in pixels is rounded to nearest: a stored 8 at 300 dpi gives 8 *
            // 1.181, about 9.45, plus 0.5 truncated to 9.
            QCOMPARE(item->penWidthPixels(), int(toDpi * item->penWidth * 0.003937 + 0.5));
        }
        // Undone and done again, it stays where it was pasted.
        to.stack.undo();
        to.stack.redo();
        // Undo and redo must restore the pasted outlines to 1e-9, with nothing recomputed through
        // the resolution.
        QVERIFY(PanelCompare::farthest(PanelCompare::outlines(to.scene), after) < 1e-9);
    }

    // Copy into the clipboard's payload, then paste into another document
    // as the main window does (a clone of the payload's item, moved by the
    // paste offset and added): the sizes typed stay exactly as typed.
    void copyAndPasteKeepTheSizes_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"rectangle", "ellipse", "print block", "text", "picture", "barcode", "line",
                                 "polygon", "polyline", "curve", "pie"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void copyAndPasteKeepTheSizes()
    {
        QFETCH(QString, kind);
        Side from;
        Side to;
        const QRect rect(0, 0, 160, 90);
        GraphicsItem *item = nullptr;
        if (kind == "rectangle")
            item = new GraphicsRectItem(rect, false);
        else if (kind == "ellipse")
            item = new GraphicsEllipseItem(rect);
        else if (kind == "print block")
            item = new GraphicsPrintBlockItem(rect);
        else if (kind == "text")
            item = new GraphicsSimpleTextItem(rect, QStringLiteral("Text"), false);
        else if (kind == "picture")
            item = new GraphicsPixmapItem(rect);
        else if (kind == "barcode")
            item = new GraphicsBarCodeItem(rect, false, QStringLiteral("0"));
        if (item) {
            item->normalizeGeometry();
            from.scene.addItem(item);
        } else {
            item = shapeOfKind(kind, &from.scene);
        }
        // Typed in millimetres: 10 x 7.5 at (15, 20), exactly.
        item->setWidthU(10);
        item->setHeightU(7.5);
        item->setLeftTop(QPointF(15, 20));
        QCOMPARE(QString::number(item->widthU, 'g', 6), QString("100"));
        QCOMPARE(QString::number(item->heightU, 'g', 6), QString("75"));

        const ShapeMimeData payload({item});
        QCOMPARE(payload.items().size(), 1);
        // The payload hands back QGraphicsItem pointers; the cast gives access to the stored
        // sizes.
        auto *copied = dynamic_cast<GraphicsItem *>(payload.items().first());
        QVERIFY(copied);
        auto *pasted = dynamic_cast<GraphicsItem *>(copied->clone());
        QVERIFY(pasted);
        // The paste offset is 10 pixels each way, the same as in pasteIntoAnotherResolution.
        pasted->moveByOffset(10, 10);
        to.stack.push(new AddShapeCommand(pasted, &to.scene));
        // As the document writes them (six digits).
        QCOMPARE(QString::number(pasted->widthU, 'g', 6), QString("100"));
        QCOMPARE(QString::number(pasted->heightU, 'g', 6), QString("75"));
        // Beyond the six-digit text, the stored sizes must be bit-for-bit those of the original.
        QCOMPARE(pasted->widthU, item->widthU);
        QCOMPARE(pasted->heightU, item->heightU);
        QVERIFY(near(pasted->pos(), item->pos() + QPointF(10, 10), 1e-9));
        // A copy of what was pasted is the same again.
        std::unique_ptr<QGraphicsItem> again(pasted->clone());
        QCOMPARE(static_cast<GraphicsItem *>(again.get())->widthU, item->widthU);
        QCOMPARE(static_cast<GraphicsItem *>(again.get())->heightU, item->heightU);
    }
};

TOMBRA_TEST_MAIN(TestCommands)
#include "tst_commands.moc"
