/*
 * Drives the editor's drawing tools through a ToolBoard, which sends mouse and key events to an
 * offscreen view and records what the scene reports: moves, resizes, rotations, control point
 * changes and additions, alongside an undo stack. Each test builds its own board and acts through
 * hover, press, drag, release, click and key calls. It then checks item geometry, the recorded
 * reports and the number of stack steps, and usually undoes and redoes to see that one step gives
 * back the exact state. The tool state lives on DrawTool and is shared by every test, so init
 * calls resetTools before each test runs. Each data-driven test pairs a _data method that fills
 * rows with a test that fetches them.
 */
#include "support/CameraFixture.h"
#include "support/PictureFiles.h"
#include "support/TestHarness.h"

#include "tst_toolboard.h"

#include "core/AppSettings.h"
#include "items/PictureData.h"
#include "core/AppUnit.h"
#include "editor/DrawToolRotation.h"
#include "editor/DrawToolSelect.h"
#include "core/UiPrompt.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/GraphicsTextItem.h"
#include "items/SizeHandleRect.h"

#include <QGraphicsPathItem>
#include <QImage>

// The drawing tools driven by mouse and key events through an offscreen view.
class TestDrawTools : public QObject
{
    Q_OBJECT

    static QPointF handleScenePos(const GraphicsItem *item, int id)
    {
        // Walks the item's handles and returns the scene position of the first one whose id
        // matches. A missing id falls through to a default QPointF, the scene origin, so asking
        // for an absent handle makes the test act at (0, 0) rather than stop here.
        for (const SizeHandleRect *h : item->m_handles) {
            if (h->handleId() == id)
                return h->scenePos();
        }
        return QPointF();
    }

private slots:
    void init()
    {
        // Fixes the document resolution and unit before every test, so conversions between pixels
        // and millimetres, and the sizes the tools work with, do not depend on settings left by
        // earlier runs or tests.
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppSettings::setValue("Application", "DocDpiY", 300.0);
        AppUnit::setUnit(AppUnit::MM);
        // The tools are registered once and shared by all tests, so whatever the previous test
        // left on them, such as the current shape or the editing switch, must be reset here before
        // this test steers them.
        resetTools();
    }

    void registryServesEachShapeIdOnce()
    {
        const QList<DrawTool *> &tools = DrawTool::toolList();
        QList<int> ids;
        for (const DrawTool *tool : tools)
            ids << tool->shapeId;
        // The exact order of the ids in toolList is checked, not only which ids are present, so a
        // change in registration order fails here even if every id is still served.
        QCOMPARE(ids, (QList<int>{0, 3, 4, 5, 9, 14, 10, 11, 12, 16, 17, 2, 7, 6, 8, 1}));
        QVERIFY(dynamic_cast<SelectTool *>(DrawTool::findTool(0)));
        QVERIFY(dynamic_cast<RotationTool *>(DrawTool::findTool(1)));
        // Ids 13, 15 and 18 fall inside the range of served ids but have no tool, and -1 lies
        // outside it; findTool must answer null for each of them.
        for (int id : {13, 15, 18, -1})
            QVERIFY2(!DrawTool::findTool(id), qPrintable(QString::number(id)));
        // Looking up again makes no new tools.
        const int count = tools.size();
        // A second lookup of an id that already has a tool must reuse the registered one, so the
        // list keeps the size it had before.
        DrawTool::findTool(0);
        QCOMPARE(DrawTool::toolList().size(), count);
    }

    void shapesWithoutToolIgnoreTheMouse()
    {
        ToolBoard board;
        TestItem *item = board.addItem(QPointF(200, 200));
        const QPointF before = item->pos();
        // Arrow and template shapes have no registered tool, so a drag with either one current
        // must neither select nor move the item, and must leave currentShape as it was set.
        for (int id : {DrawTool::ArrowShape, DrawTool::TemplateShape}) {
            DrawTool::currentShape = id;
            board.dragFromTo(QPointF(200, 200), QPointF(260, 230));
            QVERIFY(!item->isSelected());
            QCOMPARE(item->pos(), before);
            QCOMPARE(DrawTool::currentShape, id);
        }
        QVERIFY(board.moved.isEmpty());
    }

    void ctrlSnappingJudgesEachAxis_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QPointF>("snapped");
        const QPointF ref(100, 100);
        // Each axis is compared with the reference (100, 100) on its own. An offset strictly under
        // 10 snaps that axis, so 109.9 becomes 100 while 110 stays. In the row 'y only', x 130 is
        // 30 away and stays, while y 91 is 9 away and becomes 100.
        QTest::newRow("9.9 snaps") << QPointF(109.9, 150) << QPointF(100, 150);
        QTest::newRow("10 stays") << QPointF(110, 150) << QPointF(110, 150);
        QTest::newRow("-9.9 snaps") << QPointF(90.1, 150) << QPointF(100, 150);
        QTest::newRow("both axes") << QPointF(95, 104) << QPointF(100, 100);
        QTest::newRow("y only") << QPointF(130, 91) << QPointF(130, 100);
    }
    void ctrlSnappingJudgesEachAxis()
    {
        QFETCH(QPointF, point);
        QFETCH(QPointF, snapped);
        DrawTool *tool = DrawTool::findTool(0);
        // Without ctrlDown the point passes through unchanged, however close it is to the
        // reference.
        QCOMPARE(tool->ctrlSnapped(point, QPointF(100, 100)), point);
        tool->ctrlDown = true;
        QCOMPARE(tool->ctrlSnapped(point, QPointF(100, 100)), snapped);
        // The flag belongs to the shared registered tool, so it is cleared before the next row
        // runs and would otherwise snap every later point.
        tool->ctrlDown = false;
    }

    void ctrlAloneSetsTheToolsFlagUntilAnyKeyRelease()
    {
        ToolBoard board;
        DrawTool *tool = DrawTool::findTool(0);
        // A key event carries the state before the key itself changed it.
        board.keyPress(Qt::Key_Control);
        // Control pressed with no modifier already held sets the flag.
        QVERIFY(tool->ctrlDown);
        // Releasing any key clears the flag, here A while Control is still listed in the
        // modifiers.
        board.keyRelease(Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!tool->ctrlDown);
        // Control pressed while Shift is already held does not set the flag, so the flag needs
        // Control with no other modifier before it.
        board.keyPress(Qt::Key_Control, Qt::ShiftModifier);
        QVERIFY(!tool->ctrlDown);
    }

    void clickAndRubberBandSelectWithoutChanges()
    {
        ToolBoard board;
        TestItem *a = board.addItem(QPointF(150, 150));
        TestItem *b = board.addItem(QPointF(400, 150));
        TestItem *far = board.addItem(QPointF(400, 450));

        // A click on the body of an item selects that item alone and keeps the arrow cursor,
        // because the press was not on a handle.
        board.click(QPointF(150, 150));
        QVERIFY(a->isSelected());
        QVERIFY(!b->isSelected());
        QCOMPARE(board.cursor(), Qt::ArrowCursor);

        // A press on the empty card clears the selection and draws a band.
        board.dragFromTo(QPointF(20, 20), QPointF(500, 300), 6);
        // The band from (20, 20) to (500, 300) covers both items at y 150 but not the one at (400,
        // 450).
        QVERIFY(a->isSelected());
        QVERIFY(b->isSelected());
        QVERIFY(!far->isSelected());
        // Once the band ends, the view's drag mode is back to NoDrag, so a later press is not
        // taken as the start of another band.
        QCOMPARE(board.view.dragMode(), QGraphicsView::NoDrag);

        // A click on empty card clears the selection. Nothing here changed any geometry, so there
        // is no undo step and no move or resize report.
        board.click(QPointF(700, 550));
        QVERIFY(board.scene.selectedItems().isEmpty());
        QCOMPARE(board.stack.count(), 0);
        QVERIFY(board.moved.isEmpty());
        QVERIFY(board.resized.isEmpty());
        QCOMPARE(a->pos(), QPointF(150, 150));
    }

    void dragMovesTheItemAndReportsTheOffsetOnce()
    {
        ToolBoard board;
        TestItem *item = board.addItem(QPointF(200, 200));
        // The press is 10, 5 off the item's position and the release is at (250, 175), a move of
        // (40, -30), so the item ends at (240, 170) and the report carries that offset.
        board.dragFromTo(QPointF(210, 205), QPointF(250, 175));
        QCOMPARE(item->pos(), QPointF(240, 170));
        QCOMPARE(board.moved.size(), 1);
        QCOMPARE(board.moved[0].item, static_cast<QGraphicsItem *>(item));
        QCOMPARE(board.moved[0].offset, QPointF(40, -30));
        // The single report for this drag is not flagged to merge.
        QVERIFY(!board.moved[0].merge);
        QVERIFY(board.propertiesChanged > 0);
        // The whole drag, with all its intermediate moves, is one undo step, and undo and redo
        // give back the exact positions.
        QCOMPARE(board.stack.count(), 1);
        board.stack.undo();
        QCOMPARE(item->pos(), QPointF(200, 200));
        board.stack.redo();
        QCOMPARE(item->pos(), QPointF(240, 170));

        // A drag that ends where it started reports nothing.
        board.clearRecords();
        board.hover(QPointF(240, 170));
        board.press(QPointF(240, 170));
        board.drag(QPointF(260, 190));
        board.drag(QPointF(240, 170));
        board.release(QPointF(240, 170));
        // The item moved during the drag but came back, so the net offset is zero: there is no
        // report and no new stack step.
        QVERIFY(board.moved.isEmpty());
        QCOMPARE(item->pos(), QPointF(240, 170));
        QCOMPARE(board.stack.count(), 1);
    }

    void selectionMoveLeavesLockedItemsAndCountsGroups()
    {
        ToolBoard board;
        TestItem *a = board.addItem(QPointF(150, 150));
        TestItem *b = board.addItem(QPointF(400, 150));
        TestItem *locked = board.addItem(QPointF(150, 400));
        // A locked item stays where it is while the selection around it is dragged.
        locked->setItemLock(true);
        for (TestItem *i : {a, b, locked})
            i->setSelected(true);

        board.dragFromTo(QPointF(150, 150), QPointF(170, 160));
        QCOMPARE(a->pos(), QPointF(170, 160));
        QCOMPARE(b->pos(), QPointF(420, 160));
        QCOMPARE(locked->pos(), QPointF(150, 400));
        QCOMPARE(board.moved.size(), 1);
        // With several items moved, the report carries a null item and the one offset, (20, 10),
        // shared by all of them.
        QCOMPARE(board.moved[0].item, nullptr);
        QCOMPARE(board.moved[0].offset, QPointF(20, 10));
        QCOMPARE(board.stack.count(), 1);
        // One undo puts back both moved items, and the locked item is still where it started.
        board.stack.undo();
        QCOMPARE(a->pos(), QPointF(150, 150));
        QCOMPARE(b->pos(), QPointF(400, 150));
        QCOMPARE(locked->pos(), QPointF(150, 400));
    }

    void singleGroupMoveIsReported()
    {
        ToolBoard board;
        TestItem *a = board.addItem(QPointF(150, 150));
        TestItem *b = board.addItem(QPointF(300, 150));
        // The group is made at the scene origin, so its own position becomes the drag offset while
        // its children keep their scene positions.
        auto *group = new GraphicsItemGroup;
        board.scene.addItem(group);
        group->addToGroup(a);
        group->addToGroup(b);
        group->setSelected(true);

        board.dragFromTo(QPointF(150, 150), QPointF(180, 190));
        // Dragging a child of the selected group moves the group rather than the child: the
        // group's position goes from (0, 0) to (30, 40).
        QCOMPARE(group->pos(), QPointF(30, 40));
        QCOMPARE(board.moved.size(), 1);
        // A single selected group is named in the report, unlike a selection of several items.
        QCOMPARE(board.moved[0].item, static_cast<QGraphicsItem *>(group));
        QCOMPARE(board.moved[0].offset, QPointF(30, 40));
        QCOMPARE(board.stack.count(), 1);
        board.stack.undo();
        QCOMPARE(group->pos(), QPointF(0, 0));
        QCOMPARE(a->scenePos(), QPointF(150, 150));
        board.stack.redo();
        QCOMPARE(b->scenePos(), QPointF(330, 190));

        // A selection of a group and an item moves both, as one step.
        TestItem *c = board.addItem(QPointF(500, 400));
        c->setSelected(true);
        group->setSelected(true);
        // Group and c are both selected, so the report carries a null item. Each moves by (-10,
        // 20), so child a goes from (180, 190) to (170, 210).
        board.dragFromTo(QPointF(500, 400), QPointF(490, 420));
        QCOMPARE(board.moved.last().item, nullptr);
        QCOMPARE(c->pos(), QPointF(490, 420));
        QCOMPARE(a->scenePos(), QPointF(170, 210));
        QCOMPARE(board.stack.count(), 2);
        board.stack.undo();
        QCOMPARE(c->pos(), QPointF(500, 400));
        QCOMPARE(a->scenePos(), QPointF(180, 190));

        // The arrow keys move the group too, and undo puts it back.
        board.stack.redo();
        // Key_Down nudges the selection as a separate undo step. Only the direction is checked
        // here, not the size of the nudge.
        board.key(Qt::Key_Down);
        QCOMPARE(board.stack.count(), 3);
        QVERIFY(a->scenePos().y() > 210);
        // Undoing the nudge puts the group back where the mouse drag left it, and c stays at its
        // dragged place.
        board.stack.undo();
        QCOMPARE(a->scenePos(), QPointF(170, 210));
        QCOMPARE(c->pos(), QPointF(490, 420));
    }

    void resizeByEachHandleMovesItsEdges_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QRectF>("expected"); // scene rectangle after a drag by (+20, +10)
        // The item covers (150, 175)-(250, 225).
        QTest::newRow("1 top-left") << 1 << QRectF(QPointF(170, 185), QPointF(250, 225));
        // Handles go clockwise from the top-left: 1 to 3 along the top, 4 on the right, 5 to 7
        // along the bottom and 8 on the left. Each handle moves only the edges it touches; handle
        // 3, for example, takes the top from 175 to 185 and the right from 250 to 270.
        QTest::newRow("2 top") << 2 << QRectF(QPointF(150, 185), QPointF(250, 225));
        QTest::newRow("3 top-right") << 3 << QRectF(QPointF(150, 185), QPointF(270, 225));
        QTest::newRow("4 right") << 4 << QRectF(QPointF(150, 175), QPointF(270, 225));
        QTest::newRow("5 bottom-right") << 5 << QRectF(QPointF(150, 175), QPointF(270, 235));
        QTest::newRow("6 bottom") << 6 << QRectF(QPointF(150, 175), QPointF(250, 235));
        QTest::newRow("7 bottom-left") << 7 << QRectF(QPointF(170, 175), QPointF(250, 235));
        QTest::newRow("8 left") << 8 << QRectF(QPointF(170, 175), QPointF(250, 225));
    }
    void resizeByEachHandleMovesItsEdges()
    {
        QFETCH(int, handle);
        QFETCH(QRectF, expected);
        ToolBoard board;
        TestItem *item = board.addItem(QPointF(200, 200));
        item->setSelected(true);
        const QPointF grip = handleScenePos(item, handle);

        board.hover(grip);
        // Hovering over a handle must show the cursor that DrawTool::sizeCursor gives for that
        // handle.
        QCOMPARE(board.cursor(), DrawTool::sizeCursor(handle, false));
        board.dragFromTo(grip, grip + QPointF(20, 10));

        // near allows a small tolerance. On failure the message prints the actual rectangle as x,y
        // followed by its width and height.
        QVERIFY2(near(item->sceneBoundingRect(), expected),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(item->sceneBoundingRect().x())
                                .arg(item->sceneBoundingRect().y())
                                .arg(item->sceneBoundingRect().width())
                                .arg(item->sceneBoundingRect().height())));
        // Normalised: centred on its position again.
        QCOMPARE(item->localRect().center(), QPointF(0, 0));
        // A resize produces only resize reports, never a move report, even though normalising the
        // item shifts its position.
        QVERIFY(board.moved.isEmpty());
        QVERIFY(!board.resized.isEmpty());
        // Every report carries the dragged handle and finite scales, so no step of the drag
        // divided by a zero size.
        for (const auto &r : board.resized) {
            QCOMPARE(r.handle, handle);
            QVERIFY(qIsFinite(r.scale.x()) && qIsFinite(r.scale.y()));
        }
        QCOMPARE(board.resized.last().item, static_cast<QGraphicsItem *>(item));

        // One drag, one undo step; undo gives back the exact geometry.
        QCOMPARE(board.stack.count(), 1);
        board.stack.undo();
        // Undo gives back the starting 100 by 50 rectangle centred on (200, 200), exactly and not
        // only within the tolerance.
        QCOMPARE(item->sceneBoundingRect(), QRectF(150, 175, 100, 50));
        QCOMPARE(item->pos(), QPointF(200, 200));
        board.stack.redo();
        QVERIFY(near(item->sceneBoundingRect(), expected));
    }

    void resizeGuardsItsFixedPoint()
    {
        ToolBoard board;
        TestItem *item = board.addItem(QPointF(200, 200));
        item->setSelected(true);

        // The top handle's fixed point is (1, 25) in item coordinates: a
        // press at x 1 must not divide by zero on the unused axis.
        const QPointF grip = item->mapToScene(QPointF(1, -25));
        // Dragging 20 up takes the top edge from 175 to 155. Nothing happens on x, and the x scale
        // reported is exactly 1.
        board.dragFromTo(grip, grip + QPointF(0, -20));
        QVERIFY(near(item->sceneBoundingRect(), QRectF(QPointF(150, 155), QPointF(250, 225))));
        QCOMPARE(board.resized.last().scale.x(), 1.0);

        // Pulling the right edge exactly onto the left one is skipped.
        board.clearRecords();
        const QRectF before = item->sceneBoundingRect();
        const QPointF right = handleScenePos(item, 4);
        board.hover(right);
        board.press(right);
        board.drag(QPointF(before.left(), right.y()));
        // The skipped step leaves no report behind, and the rectangle keeps the size it had
        // before.
        QVERIFY(board.resized.isEmpty());
        QVERIFY(near(item->sceneBoundingRect(), before));
        // The next step of the same drag still resizes from the original left edge, which stays
        // fixed, so the rectangle ends 40 wide.
        board.drag(QPointF(before.left() + 40, right.y()));
        board.release(QPointF(before.left() + 40, right.y()));
        QVERIFY(near(item->sceneBoundingRect(), QRectF(before.left(), before.top(), 40, before.height())));
    }

    void ctrlResizeKeepsTheAspectUntilReleased()
    {
        ToolBoard board;
        TestItem *item = board.addItem(QPointF(200, 200));
        item->setSelected(true);
        const QPointF grip = handleScenePos(item, 5); // (250, 225), origin (150, 175)

        board.hover(grip);
        board.press(grip);
        // Ctrl is pressed after the handle is grabbed, in the middle of the drag, and still takes
        // effect on the next step.
        board.keyPress(Qt::Key_Control);
        board.drag(QPointF(350, 235)); // sx 2, sy 1.2
        // With Ctrl the smaller of the two scales, 1.2, is applied to both axes, so 100 by 50
        // becomes 120 by 60.
        QVERIFY(near(item->sceneBoundingRect(), QRectF(150, 175, 120, 60)));
        board.keyRelease(Qt::Key_Control, Qt::ControlModifier);
        board.drag(QPointF(350, 275)); // sx 2, sy 2
        // With Ctrl released, each axis follows its own scale again, giving 200 by 100.
        QVERIFY(near(item->sceneBoundingRect(), QRectF(150, 175, 200, 100)));
        // Going back to (350, 235) without Ctrl applies sx 2 and sy 1.2 separately, which gives
        // the 200 by 60 checked after the release.
        board.drag(QPointF(350, 235));
        // The drag is reported once, where it ended.
        QVERIFY(board.resized.isEmpty());
        board.release(QPointF(350, 235));
        // The one report is made on release and carries the per-axis scale of the last step.
        QCOMPARE(board.resized.size(), 1);
        QCOMPARE(board.resized.last().scale, QPointF(2, 1.2));
        QVERIFY(near(item->sceneBoundingRect(), QRectF(150, 175, 200, 60)));
    }

    // A picture's grip drag is reported once, where it ended; its undo gives
    // back the crop the picture had when the drag began (each step of the
    // drag cuts the picture anew), its redo the one it left.
    void pictureGripDragUndoesToItsCrop()
    {
        ToolBoard board;
        // A 400 by 100 pixmap placed in a 100 by 50 frame with CutToFit shows only part of the
        // image, so drawImageRange is a crop that a change of width alters.
        QPixmap pixmap(400, 100);
        pixmap.fill(Qt::darkCyan);
        auto *picture = new GraphicsPixmapItem(QRect(0, 0, 100, 50), pixmap);
        picture->setFitMode(GraphicsPixmapItem::CutToFit);
        picture->normalizeGeometry();
        board.scene.addItem(picture);
        picture->setItemPos(QPointF(200, 200));
        picture->setSelected(true);
        const QRectF cropped = picture->drawImageRange();
        const QPointF grip = handleScenePos(picture, 4);
        // Widening by 60 over six steps still gives one resize report and one undo step.
        board.dragFromTo(grip, grip + QPointF(60, 0), 6);
        QCOMPARE(board.resized.size(), 1);
        QCOMPARE(board.stack.count(), 1);
        const QRectF left = picture->drawImageRange();
        // The drag must change the crop; otherwise the undo and redo checks below would prove
        // nothing.
        QVERIFY(left != cropped);
        board.stack.undo();
        QCOMPARE(picture->drawImageRange(), cropped);
        board.stack.redo();
        QCOMPARE(picture->drawImageRange(), left);
    }

    void rectangleToolsDrawTheirItems_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("typeName");
        QTest::newRow("rectangle") << int(DrawTool::RectShape) << "Rectangle";
        QTest::newRow("round rectangle") << int(DrawTool::RoundRectShape) << "RoundRect";
        QTest::newRow("ellipse") << int(DrawTool::EllipseShape) << "Ellipse";
        QTest::newRow("text") << int(DrawTool::TextShape) << "Text";
        QTest::newRow("date") << int(DrawTool::DateShape) << "Text";
        QTest::newRow("barcode") << int(DrawTool::BarcodeShape) << "BarCode1D";
        QTest::newRow("2D barcode") << int(DrawTool::Barcode2DShape) << "BarCode2D";
        QTest::newRow("print block") << int(DrawTool::PrintBlockShape) << "PrintBlock";
    }
    void rectangleToolsDrawTheirItems()
    {
        QFETCH(int, shape);
        QFETCH(QString, typeName);
        ToolBoard board;
        QList<QString> order;
        // The order of the two signals is recorded so the test can check that properties are
        // announced before the item is added.
        connect(&board.scene, &DrawScene::itemPropertieschanged, [&order] { order << "properties"; });
        connect(&board.scene, &DrawScene::itemAdded, [&order] { order << "added"; });

        DrawTool::currentShape = shape;
        board.hover(QPointF(100, 100));
        board.press(QPointF(100, 100));
        board.drag(QPointF(150, 130));
        // A rectangle tool shows a cross cursor while it is drawing.
        QCOMPARE(board.cursor(), Qt::CrossCursor);
        board.drag(QPointF(200, 160));
        board.release(QPointF(200, 160));

        // No resize is announced while the item is drawn.
        QVERIFY(board.resized.isEmpty());
        QCOMPARE(order, (QList<QString>{"properties", "added"}));
        QCOMPARE(board.added.size(), 1);
        auto *item = dynamic_cast<GraphicsItem *>(board.added.first());
        QVERIFY(item);
        QCOMPARE(item->typeName(), typeName);
        // The fixed corner is one pixel inside the press point.
        QCOMPARE(item->m_width, 99.0);
        // Press at (100, 100) and release at (200, 160). The fixed corner is (101, 101), which
        // gives 99 by 59, and the position is the centre: (101 + 49.5, 101 + 29.5) = (150.5,
        // 130.5).
        QCOMPARE(item->m_height, 59.0);
        QCOMPARE(item->pos(), QPointF(150.5, 130.5));
        // After one item is drawn, the current shape falls back to selection.
        QCOMPARE(DrawTool::currentShape, int(DrawTool::SelectShape));
        // Text, date and barcode items start with default content set when they are drawn, checked
        // row by row.
        if (shape == DrawTool::TextShape)
            QCOMPARE(item->property("text").toString(), QStringLiteral("Key in Text..."));
        if (shape == DrawTool::DateShape)
            QVERIFY(static_cast<GraphicsSimpleTextItem *>(item)->isDate());
        if (shape == DrawTool::BarcodeShape || shape == DrawTool::Barcode2DShape)
            QCOMPARE(item->property("barcodedata").toString(), QStringLiteral("0"));

        QCOMPARE(board.stack.count(), 1);
        // Undo takes the new item out of the scene, and redo puts the same object back into this
        // board's scene.
        board.stack.undo();
        QVERIFY(!item->scene());
        board.stack.redo();
        QCOMPARE(item->scene(), static_cast<QGraphicsScene *>(&board.scene));
    }

    void rectangleToolClickDrawsNothing()
    {
        ToolBoard board;
        const int before = board.scene.items().size();
        DrawTool::currentShape = DrawTool::EllipseShape;
        // A click with no drag makes no item and records nothing, yet it still returns the current
        // shape to selection.
        board.click(QPointF(300, 300));
        QCOMPARE(board.scene.items().size(), before);
        QVERIFY(board.added.isEmpty());
        QCOMPARE(DrawTool::currentShape, int(DrawTool::SelectShape));
        QCOMPARE(board.stack.count(), 0);

        // A right button draws nothing.
        DrawTool::currentShape = DrawTool::EllipseShape;
        board.press(QPointF(300, 300), Qt::RightButton);
        board.drag(QPointF(340, 340));
        board.release(QPointF(340, 340), Qt::RightButton);
        // A right-button drag leaves the scene with the same number of items and no addition.
        QCOMPARE(board.scene.items().size(), before);
        QVERIFY(board.added.isEmpty());

        // Drawing needs no right to edit, and leaves the switch as it was.
        DrawTool::editingAllowed = false;
        DrawTool::currentShape = DrawTool::RectShape;
        board.dragFromTo(QPointF(300, 300), QPointF(360, 340));
        QCOMPARE(board.added.size(), 1);
        // A drag from (300, 300) to (360, 340) gives width 360 - 301 = 59, the same one-pixel
        // inset seen in the rectangle test.
        QCOMPARE(static_cast<GraphicsItem *>(board.added[0])->m_width, 59.0);
        QVERIFY(!DrawTool::editingAllowed);
    }

    void pictureToolsTakeAFileOrWaitForTheCamera()
    {
        const QString folder = TestHarness::makeFolder(QStringLiteral("pictures"));
        const QString path = folder + QStringLiteral("/face.png");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        // A real image on disk is needed because the placed item keeps the file name it was given.
        QVERIFY(image.save(path));
        // The stored picture folder is set to a fixed value so the test can see both the dialog's
        // starting directory and how the folder is updated afterwards.
        AppSettings::setValue("File", "PicPath", QStringLiteral("/nowhere"));

        ToolBoard board;
        DrawTool::currentShape = DrawTool::ImageShape;
        UiPrompt::clearHistory();
        // The queued reply answers the open-file request that the image tool makes, so no dialog
        // is shown.
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        board.dragFromTo(QPointF(100, 100), QPointF(200, 200));
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::OpenFile);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Open Image file"));
        QCOMPARE(UiPrompt::lastRequest().directory, QStringLiteral("/nowhere"));
        QCOMPARE(UiPrompt::lastRequest().filter,
                 QStringLiteral("Image Types (*.png *.bmp *.jpg *gif *jpeg *.tif *.tiff)"));
        QCOMPARE(board.added.size(), 1);
        QCOMPARE(static_cast<GraphicsItem *>(board.added[0])->property("filename").toString(), path);
        // Choosing a file stores its canonical folder as the starting directory for the next
        // request.
        QCOMPARE(AppSettings::value("File", "PicPath").toString(), QFileInfo(path).canonicalPath());

        // Cancelled: still added, without a picture, the folder kept.
        AppSettings::setValue("File", "PicPath", QStringLiteral("/nowhere"));
        DrawTool::currentShape = DrawTool::ImageShape;
        UiPrompt::queueReply(UiPrompt::Reply::cancel());
        board.dragFromTo(QPointF(300, 100), QPointF(400, 200));
        QCOMPARE(board.added.size(), 2);
        QVERIFY(static_cast<GraphicsItem *>(board.added[1])->property("filename").toString().isEmpty());
        QCOMPARE(AppSettings::value("File", "PicPath").toString(), QStringLiteral("/nowhere"));

        // The camera kind asks the camera; closed without a photo, the
        // picture is still added, waiting for one.
        CameraFixture::installOne();
        DrawTool::currentShape = DrawTool::CameraShape;
        const int asked = UiPrompt::history().size();
        board.dragFromTo(QPointF(300, 300), QPointF(400, 400));
        QCOMPARE(board.added.size(), 3);
        QCOMPARE(static_cast<GraphicsItem *>(board.added[2])->property("imageSource").toInt(), int(GraphicsItem::FromCamera));
        QCOMPARE(UiPrompt::history().size(), asked + 1);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Image Acquisition"));
        // Each of the three placements, the cancelled one and the camera one included, is its own
        // undo step.
        QCOMPARE(board.stack.count(), 3);
    }

    // A picture that is refused when placed (a limit of its own, or no room
    // left in the document file beside the other pictures) is told and
    // leaves nothing on the card; a picture given another file that is
    // refused keeps its own.
    void refusedPicturesLeaveNothingBehind()
    {
        const QString folder = TestHarness::makeFolder(QStringLiteral("refused"));
        // Pictures that take the file limit of a picture with bytes that do
        // not pack, and a small one.
        auto pictureFile = [&folder](const QString &name, qint64 size) {
            const QString path = folder + QLatin1Char('/') + name;
            // A failed write gives an empty path.
            return PictureFiles::writeUnpacking(path, size, quint32(name.size())) ? path : QString();
        };
        const QString first = pictureFile("first.png", PictureData::MaxEncodedBytes);
        const QString second = pictureFile("second.png", PictureData::MaxEncodedBytes);
        const QString small = pictureFile("small.png", 0);
        const QString wide = folder + QStringLiteral("/wide.png");
        // This image is one pixel wider than MaxEmbeddedSide, so it is refused by a limit of its
        // own, whatever its byte size.
        QImage tooWide(PictureData::MaxEmbeddedSide + 1, 1, QImage::Format_Mono);
        tooWide.fill(0);
        QVERIFY(tooWide.save(wide, "PNG"));

        ToolBoard board;
        // place selects the image tool, queues the file as the reply and draws a 60 by 60 frame
        // from the given point.
        auto place = [&board](const QString &path, const QPointF &at) {
            DrawTool::currentShape = DrawTool::ImageShape;
            UiPrompt::queueReply(UiPrompt::Reply::file(path));
            board.dragFromTo(at, at + QPointF(60, 60));
        };
        const int before = board.scene.items().size();
        place(wide, QPointF(20, 20));
        // The refused picture leaves no addition, no extra scene item and no undo step, and the
        // last request shown names the file.
        QVERIFY(board.added.isEmpty());
        QCOMPARE(board.scene.items().size(), before);
        QVERIFY(UiPrompt::lastRequest().text.contains(QLatin1String("The picture is not placed ") + wide));
        QCOMPARE(board.stack.count(), 0);

        // Two pictures of 32 MiB whose bytes do not pack take more than the
        // 64 MiB of a document file: the second is refused.
        place(first, QPointF(20, 20));
        QCOMPARE(board.added.size(), 1);
        const int items = board.scene.items().size();
        const int asked = UiPrompt::history().size();
        place(second, QPointF(120, 20));
        QCOMPARE(board.added.size(), 1);
        QCOMPARE(board.scene.items().size(), items);
        // The second file raises two requests: the file request and then the refusal message,
        // which is the last one and is checked below.
        QCOMPARE(UiPrompt::history().size(), asked + 2);
        QVERIFY(UiPrompt::lastRequest().text.contains(QLatin1String("The picture is not placed ") + second));
        QVERIFY(UiPrompt::lastRequest().text.contains(QLatin1String("a card document file takes at most 64 MiB")));
        QCOMPARE(board.stack.count(), 1);

        // Another file for a picture: its own bytes make room, a refused
        // file changes nothing.
        auto *picture = static_cast<GraphicsPixmapItem *>(board.added[0]);
        const QPointF inside = picture->sceneBoundingRect().center();
        UiPrompt::queueReply(UiPrompt::Reply::file(wide));
        // A double click on a picture asks for another file. The too-wide file is refused, and the
        // picture keeps its file, its full bytes and the stack count.
        board.doubleClick(inside);
        QCOMPARE(picture->fileName(), first);
        QCOMPARE(picture->sourceBytes().size(), PictureData::MaxEncodedBytes);
        QCOMPARE(board.stack.count(), 1);
        // Switching to the small file replaces the large bytes as one undo step, which frees room
        // so the second large picture can now be placed.
        UiPrompt::queueReply(UiPrompt::Reply::file(small));
        board.doubleClick(inside);
        QCOMPARE(picture->fileName(), small);
        QCOMPARE(board.stack.count(), 2);
        place(second, QPointF(220, 20));
        QCOMPARE(board.added.size(), 2);
    }

    void polygonEndsOnDoubleClickWithItsClickedPoints_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("typeName");
        QTest::newRow("polygon") << int(DrawTool::PolygonShape) << "Polygon";
        QTest::newRow("polyline") << int(DrawTool::PolylineShape) << "Polyline";
        QTest::newRow("curve") << int(DrawTool::BezierShape) << "Bezier";
    }
    void polygonEndsOnDoubleClickWithItsClickedPoints()
    {
        QFETCH(int, shape);
        QFETCH(QString, typeName);
        ToolBoard board;
        DrawTool::currentShape = shape;
        const QList<QPointF> clicks{{100, 100}, {200, 120}, {220, 220}, {120, 260}};
        // Three clicks place points, and the current shape stays on the point tool between them,
        // so drawing goes on.
        for (int i = 0; i < 3; ++i) {
            board.hover(clicks[i]);
            board.click(clicks[i]);
            QCOMPARE(DrawTool::currentShape, shape);
            board.hover(clicks[i + 1]);
        }
        // The double click adds the fourth point and ends the item.
        board.doubleClick(clicks[3]);

        QCOMPARE(board.added.size(), 1);
        auto *item = qobject_cast<GraphicsPolygonItem *>(static_cast<GraphicsItem *>(board.added[0]));
        QVERIFY(item);
        QCOMPARE(item->typeName(), typeName);
        QCOMPARE(item->m_points.size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(near(item->mapToScene(item->m_points[i]), clicks[i]), qPrintable(QString::number(i)));
        QCOMPARE(DrawTool::currentShape, int(DrawTool::SelectShape));
        // The whole item is one undo step, however many clicks it took.
        QCOMPARE(board.stack.count(), 1);
    }

    void lineEndsOnReleaseAndSnapsWithCtrl()
    {
        ToolBoard board;
        DrawTool::currentShape = DrawTool::LineShape;
        // A bare click with the line tool still adds a line, with its end one pixel to the right
        // of the start.
        board.click(QPointF(100, 100));
        QCOMPARE(board.added.size(), 1);
        auto *line = qobject_cast<GraphicsPolygonItem *>(static_cast<GraphicsItem *>(board.added[0]));
        QVERIFY(line);
        QCOMPARE(line->typeName(), QStringLiteral("Line"));
        QCOMPARE(line->m_points.size(), 2);
        QVERIFY(near(line->mapToScene(line->m_points[0]), QPointF(100, 100)));
        QVERIFY(near(line->mapToScene(line->m_points[1]), QPointF(101, 100)));
        QCOMPARE(DrawTool::currentShape, int(DrawTool::SelectShape));

        // With Ctrl an end within 10 pixels of the start lines up with it.
        DrawTool::currentShape = DrawTool::LineShape;
        board.keyPress(Qt::Key_Control);
        board.press(QPointF(300, 300));
        // The end at (400, 309) is 9 away from the start's y of 300, which is under 10, so with
        // Ctrl y snaps to 300.
        board.drag(QPointF(400, 309));
        board.release(QPointF(400, 309));
        board.keyRelease(Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(board.added.size(), 2);
        line = qobject_cast<GraphicsPolygonItem *>(static_cast<GraphicsItem *>(board.added[1]));
        QVERIFY(near(line->mapToScene(line->m_points[1]), QPointF(400, 300)));
        QCOMPARE(board.stack.count(), 2);
    }

    void controlPointDragIsOneStepAndSnapsToNeighbours()
    {
        ToolBoard board;
        DrawTool::currentShape = DrawTool::PolygonShape;
        for (const QPointF &p : {QPointF(100, 100), QPointF(300, 100)}) {
            board.hover(p);
            board.click(p);
        }
        board.hover(QPointF(200, 300));
        board.doubleClick(QPointF(200, 300));
        auto *poly = qobject_cast<GraphicsPolygonItem *>(static_cast<GraphicsItem *>(board.added[0]));
        QVERIFY(poly);
        QCOMPARE(poly->m_points.size(), 3);
        // Clearing the stack leaves only the steps of the point drag to be counted.
        board.stack.clear();
        poly->setSelected(true);
        const QPolygonF before = poly->mapToScene(poly->m_points);
        const QPointF startPos = poly->pos();

        // The middle point (handle 10) is dragged off its grip's centre.
        const QPointF grip = before[1] + QPointF(2, 1);
        // Hovering near a point's grip shows an open-hand cursor.
        board.hover(grip);
        QCOMPARE(board.cursor(), Qt::OpenHandCursor);
        board.dragFromTo(grip, QPointF(340, 180));
        QVERIFY(!board.controlled.isEmpty());
        QCOMPARE(board.controlled.last().handle, 10);
        // The point lands on the release position, not shifted by the 2, 1 by which the press
        // missed the grip's centre.
        QVERIFY(near(poly->mapToScene(poly->m_points[1]), QPointF(340, 180)));
        QCOMPARE(board.stack.count(), 1);
        // Undo gives back every point in scene terms and the item's position. They are compared
        // within 1e-6 because each is computed through the item's transform.
        board.stack.undo();
        const QPolygonF undone = poly->mapToScene(poly->m_points);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(near(undone[i], before[i], 1e-6), qPrintable(QString::number(i)));
        QVERIFY(near(poly->pos(), startPos, 1e-6));

        // With Ctrl it lines up with the point before it.
        board.stack.redo();
        const QPointF moved = poly->mapToScene(poly->m_points[1]);
        board.hover(moved);
        board.press(moved);
        board.keyPress(Qt::Key_Control);
        board.drag(QPointF(305, 250));
        board.release(QPointF(305, 250));
        board.keyRelease(Qt::Key_Control, Qt::ControlModifier);
        // (305, 250) is more than 10 away from both neighbours on each axis, so with Ctrl it stays
        // where it was dropped.
        QVERIFY(near(poly->mapToScene(poly->m_points[1]), QPointF(305, 250)));
        board.hover(poly->mapToScene(poly->m_points[1]));
        board.press(poly->mapToScene(poly->m_points[1]));
        board.keyPress(Qt::Key_Control);
        board.drag(QPointF(107, 295));
        board.release(QPointF(107, 295));
        board.keyRelease(Qt::Key_Control, Qt::ControlModifier);
        // x within 10 of the first point (100), y within 10 of the last (300).
        QVERIFY(near(poly->mapToScene(poly->m_points[1]), QPointF(100, 300)));
    }

    void lockedOrTurnedItemsAndTheEditingSwitch()
    {
        ToolBoard board;
        TestItem *item = board.addItem(QPointF(200, 200));
        item->setSelected(true);

        // A turned item shows the turned size cursors.
        item->setRotation(90);
        // Turned 90 degrees, the top handle shows horizontal sizing instead of vertical.
        board.hover(handleScenePos(item, 2));
        QCOMPARE(board.cursor(), Qt::SizeHorCursor);
        item->setRotation(0);

        // A locked item: a press on its handle starts a band, nothing resizes.
        item->setItemLock(true);
        const QRectF before = item->sceneBoundingRect();
        board.dragFromTo(handleScenePos(item, 5), handleScenePos(item, 5) + QPointF(30, 30));
        // The item keeps its size, and no resize is reported.
        QCOMPARE(item->sceneBoundingRect(), before);
        QVERIFY(board.resized.isEmpty());
        item->setItemLock(false);

        // Without the editing right a click still selects, but nothing moves,
        // resizes or bands, and the arrow keys do not nudge.
        DrawTool::editingAllowed = false;
        // Without the editing right, clicks on empty card and on the item still change the
        // selection.
        board.click(QPointF(700, 500));
        QVERIFY(!item->isSelected());
        board.click(QPointF(200, 200));
        QVERIFY(item->isSelected());
        board.hover(handleScenePos(item, 5));
        // Handles show no size cursor without the editing right.
        QCOMPARE(board.cursor(), Qt::ArrowCursor);
        // A drag from the item's centre, a drag from just inside its corner handle and a Right key
        // all leave the rectangle, the selection and the reports as they were.
        board.dragFromTo(QPointF(200, 200), QPointF(260, 260));
        const QPointF inside = handleScenePos(item, 5) - QPointF(2, 2);
        board.dragFromTo(inside, inside + QPointF(30, 30));
        board.key(Qt::Key_Right);
        QCOMPARE(item->sceneBoundingRect(), before);
        QVERIFY(item->isSelected());
        // None of those drags started a band either.
        QCOMPARE(board.view.dragMode(), QGraphicsView::NoDrag);
        QVERIFY(board.moved.isEmpty());
        QVERIFY(board.resized.isEmpty());
    }

    void rotationDragTurnsByWholeDegrees_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("horFlip");
        QTest::addColumn<bool>("verFlip");
        QTest::addColumn<double>("expected");
        // The drag turns the mouse about 10.76 degrees, and the item takes whole degrees, so 10.
        // Starting at 355 gives 365, which folds to 5. One flip turns the other way, 360 - 10 =
        // 350, and two flips cancel out.
        QTest::newRow("10.76 degrees give 10") << 0.0 << false << false << 10.0;
        QTest::newRow("past 360 folds") << 355.0 << false << false << 5.0;
        QTest::newRow("one flip turns back") << 0.0 << true << false << 350.0;
        QTest::newRow("two flips follow") << 0.0 << true << true << 10.0;
    }
    void rotationDragTurnsByWholeDegrees()
    {
        QFETCH(double, start);
        QFETCH(bool, horFlip);
        QFETCH(bool, verFlip);
        QFETCH(double, expected);
        ToolBoard board;
        TestItem *item = board.addItem(QPointF(300, 300));
        item->setHorFlip(horFlip);
        item->setVerFlip(verFlip);
        item->setRotation(start);
        item->setSelected(true);
        const QPointF centre = item->mapToScene(item->boundingRect().center());

        // Any handle is a grip; the drag turns the mouse 10.76 degrees about
        // the centre in the direction of a positive screen angle.
        const QPointF grip = handleScenePos(item, 4);
        const QPointF arm = grip - centre;
        // The angle of atan2(19, 100) is added to the arm's angle. The radius is doubled so the
        // end lies well outside the item; this does not change the angle.
        const double a = std::atan2(arm.y(), arm.x()) + std::atan2(19.0, 100.0);
        const double r = std::hypot(arm.x(), arm.y()) * 2;
        // The end is rounded to whole pixels, so the turn is close to 10.76 degrees rather than
        // exact, which stays well inside the same whole degree.
        const QPointF end(qRound(centre.x() + r * std::cos(a)), qRound(centre.y() + r * std::sin(a)));

        DrawTool::currentShape = DrawTool::RotateShape;
        board.hover(grip);
        board.press(grip);
        // Midway through the drag, exactly one outline path item is in the scene.
        board.drag((grip + end) / 2);
        int outlines = 0;
        for (QGraphicsItem *i : board.scene.items())
            outlines += i->type() == QGraphicsPathItem::Type ? 1 : 0;
        QCOMPARE(outlines, 1);
        board.drag(end);
        board.release(end);

        QCOMPARE(item->itemAngle(), expected);
        QCOMPARE(board.rotated.size(), 1);
        // The report carries the angle the item had before the drag.
        QCOMPARE(board.rotated[0].oldAngle, start);
        QCOMPARE(board.stack.count(), 1);
        board.stack.undo();
        QCOMPARE(item->itemAngle(), start);
        board.stack.redo();
        QCOMPARE(item->itemAngle(), expected);
        // The outline is gone and a drag keeps the rotation tool.
        for (QGraphicsItem *i : board.scene.items())
            QVERIFY(i->type() != QGraphicsPathItem::Type);
        QCOMPARE(DrawTool::currentShape, int(DrawTool::RotateShape));
    }

    void rotationClickBesideHandlesReturnsToSelection()
    {
        ToolBoard board;
        TestItem *item = board.addItem(QPointF(300, 300));
        TestItem *other = board.addItem(QPointF(500, 300));
        item->setSelected(true);
        DrawTool::currentShape = DrawTool::RotateShape;
        // A click on another item, away from the handles of the selected one, selects that item
        // and switches back to the select tool.
        board.click(QPointF(500, 300));
        QCOMPARE(DrawTool::currentShape, int(DrawTool::SelectShape));
        QVERIFY(other->isSelected());
        QVERIFY(!item->isSelected());
        QVERIFY(board.rotated.isEmpty());

        // Without the editing right the handles are no grips.
        DrawTool::editingAllowed = false;
        DrawTool::currentShape = DrawTool::RotateShape;
        // Without the editing right, a drag from handle 4 neither turns the item nor reports a
        // rotation.
        board.dragFromTo(handleScenePos(other, 4), handleScenePos(other, 4) + QPointF(0, 40));
        QCOMPARE(other->itemAngle(), 0.0);
        QVERIFY(board.rotated.isEmpty());
    }

    // A drag with the rotation tool that starts on no grip (on a group, on
    // one of several selected items, on an item not yet selected) is the
    // select tool's: what it moves is one recorded move.
    void rotationDragOffAGripIsARecordedMove_data()
    {
        QTest::addColumn<int>("selection"); // 0 a group, 1 both items, 2 nothing
        QTest::newRow("group") << 0;
        QTest::newRow("two items") << 1;
        QTest::newRow("unselected item") << 2;
    }
    void rotationDragOffAGripIsARecordedMove()
    {
        QFETCH(int, selection);
        ToolBoard board;
        TestItem *a = board.addItem(QPointF(150, 150));
        TestItem *b = board.addItem(QPointF(300, 150));
        if (selection == 0) {
            auto *group = new GraphicsItemGroup;
            board.scene.addItem(group);
            group->addToGroup(a);
            group->addToGroup(b);
            group->setSelected(true);
        } else if (selection == 1) {
            a->setSelected(true);
            b->setSelected(true);
        }
        DrawTool::currentShape = DrawTool::RotateShape;
        // In each row the press at (150, 150) is on item a but not on a rotation grip, so the
        // select tool moves by (30, 40). With nothing selected, only a moves.
        board.dragFromTo(QPointF(150, 150), QPointF(180, 190));
        QCOMPARE(a->scenePos(), QPointF(180, 190));
        QCOMPARE(b->scenePos(), selection == 2 ? QPointF(300, 150) : QPointF(330, 190));
        QCOMPARE(board.moved.size(), 1);
        QCOMPARE(board.moved[0].offset, QPointF(30, 40));
        QCOMPARE(board.stack.count(), 1);
        QVERIFY(board.rotated.isEmpty());
        // The drag ends with the select tool current, not the rotation tool.
        QCOMPARE(DrawTool::currentShape, int(DrawTool::SelectShape));
        board.stack.undo();
        QCOMPARE(a->scenePos(), QPointF(150, 150));
        QCOMPARE(b->scenePos(), QPointF(300, 150));
    }

    // A press is judged where it is, whatever the mouse hovered last: on a
    // grip it drags the grip alone, beside one it selects and moves. Each
    // change is one step, and a drag that moved nothing records none.
    void pressIsJudgedWhereItIs()
    {
        ToolBoard board;
        TestItem *item = board.addItem(QPointF(200, 200));
        TestItem *other = board.addItem(QPointF(450, 200));
        item->setSelected(true);
        const QPointF centre = item->pos();

        // Last hovered beside the grip: the size grip resizes, nothing moves.
        const QPointF grip = handleScenePos(item, 5);
        // The last hover is 9, 9 away from the grip, yet a press on the grip itself resizes.
        board.hover(grip + QPointF(9, 9));
        board.press(grip);
        board.drag(grip + QPointF(20, 10));
        board.release(grip + QPointF(20, 10));
        QVERIFY(board.moved.isEmpty());
        QCOMPARE(board.stack.count(), 1);
        QVERIFY(near(item->sceneBoundingRect(), QRectF(150, 175, 120, 60)));
        // The bottom-right grip is dragged by (20, 10), which gives a 120 by 60 rectangle with its
        // centre moved by half of that, (10, 5).
        QVERIFY(near(item->pos(), centre + QPointF(10, 5)));

        // Last hovered on the grip: a press on the other item selects it
        // and moves it, as one step.
        board.hover(handleScenePos(item, 5));
        // The last hover was on the grip, but the press on the other item selects it and moves it.
        board.press(QPointF(450, 200));
        board.drag(QPointF(470, 230));
        board.release(QPointF(470, 230));
        QVERIFY(other->isSelected());
        QCOMPARE(other->pos(), QPointF(470, 230));
        QCOMPARE(board.moved.size(), 1);
        QCOMPARE(board.moved[0].item, static_cast<QGraphicsItem *>(other));
        QCOMPARE(board.stack.count(), 2);

        // A drag over the empty card moves nothing and records nothing.
        board.hover(QPointF(470, 230));
        // A drag on empty card leaves the stack count and the other item's position unchanged.
        board.dragFromTo(QPointF(700, 500), QPointF(760, 540));
        QCOMPARE(board.stack.count(), 2);
        QCOMPARE(other->pos(), QPointF(470, 230));
    }

    // An unfinished polygon, polyline or curve ends when the tool changes or
    // the drawing goes on on another side: it keeps the points clicked, and
    // the next clicks make a new item on the side clicked.
    void unfinishedPointsItemEnds_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("otherSide");
        for (int shape : {int(DrawTool::PolygonShape), int(DrawTool::PolylineShape), int(DrawTool::BezierShape)}) {
            QTest::newRow(qPrintable(QString("shape %1, tool changes").arg(shape))) << shape << false;
            QTest::newRow(qPrintable(QString("shape %1, other side").arg(shape))) << shape << true;
        }
    }

    void unfinishedPointsItemEnds()
    {
        QFETCH(int, shape);
        QFETCH(bool, otherSide);
        // Two boards, each with its own scene and stack, act as two sides that share the
        // registered tools.
        ToolBoard first;
        ToolBoard second;
        DrawTool::currentShape = shape;
        const QList<QPointF> clicks{{100, 100}, {200, 120}, {220, 220}};
        for (const QPointF &p : clicks) {
            first.hover(p);
            first.click(p);
        }
        first.hover(QPointF(300, 300));
        // Three clicks with no double click leave the item unfinished, so nothing has been added
        // yet.
        QCOMPARE(first.added.size(), 0);

        ToolBoard &next = otherSide ? second : first;
        // The change of tool takes effect on the next mouse event, here a hover, and that ends the
        // unfinished item.
        if (!otherSide) {
            DrawTool::currentShape = DrawTool::SelectShape;
            first.hover(QPointF(400, 400));
            DrawTool::currentShape = shape;
        }
        next.hover(QPointF(500, 100));
        next.click(QPointF(500, 100));
        next.hover(QPointF(600, 150));
        next.click(QPointF(600, 150));
        next.hover(QPointF(550, 250));
        next.doubleClick(QPointF(550, 250));

        // The first item ended with the three points clicked, as one step of
        // its own side.
        QCOMPARE(first.added.size(), otherSide ? 1 : 2);
        auto *ended = qobject_cast<GraphicsPolygonItem *>(static_cast<GraphicsItem *>(first.added.first()));
        QVERIFY(ended);
        QCOMPARE(ended->scene(), &first.scene);
        QCOMPARE(ended->m_points.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(near(ended->mapToScene(ended->m_points[i]), clicks[i]));
        QCOMPARE(first.stack.count(), otherSide ? 1 : 2);
        // The next item is a new one on the side drawn on.
        auto *drawn = qobject_cast<GraphicsPolygonItem *>(static_cast<GraphicsItem *>(next.added.last()));
        QVERIFY(drawn && drawn != ended);
        QCOMPARE(drawn->scene(), &next.scene);
        // The new item has the three points clicked after the ending, starting at (500, 100).
        QCOMPARE(drawn->m_points.size(), 3);
        QVERIFY(near(drawn->mapToScene(drawn->m_points[0]), QPointF(500, 100)));
    }

    // A single click leaves nothing drawn: the item goes when the tool changes.
    void singleClickLeavesNothing()
    {
        ToolBoard board;
        DrawTool::currentShape = DrawTool::PolygonShape;
        board.hover(QPointF(100, 100));
        // One click is not enough for an item; the hover after the tool changes removes it.
        board.click(QPointF(100, 100));
        DrawTool::currentShape = DrawTool::SelectShape;
        board.hover(QPointF(200, 200));
        QCOMPARE(board.added.size(), 0);
        // No top-level item is left, and the shared drag mode is back to None, so the next tool
        // starts with no drag in progress.
        QVERIFY(board.scene.topLevelItems().isEmpty());
        QCOMPARE(DrawTool::dragMode, DrawTool::None);
    }
};

TOMBRA_TEST_MAIN(TestDrawTools)
#include "tst_drawtools.moc"
