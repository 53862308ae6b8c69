#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "editor/DrawScene.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/ItemOps.h"

#include <QUndoStack>

// Editing operations of a card side: grouping, stacking order, alignment,
// distribution, sizing and fitting to the card.
class TestSceneEditing : public QObject
{
    Q_OBJECT

    struct Side
    {
        DrawScene scene;
        QUndoStack stack;
        Side()
        {
            scene.setCardSide(1);
            scene.updateCardRect();
            scene.setUndoStack(&stack);
        }
        ~Side() { stack.clear(); }

        // Items from the top down, given z values from count - 1 down.
        QList<GraphicsRectItem *> layers(int count)
        {
            QList<GraphicsRectItem *> items;
            for (int i = 0; i < count; ++i) {
                auto *item = new GraphicsRectItem(QRect(0, 0, 20, 20), false);
                item->normalizeGeometry();
                item->setItemPos(QPointF(50 + 30 * i, 50));
                item->setObjectName(QString(QChar('A' + i)));
                item->setZValue(count - 1 - i);
                scene.addItem(item);
                items.append(item);
            }
            return items;
        }

        // The side's items and groups from the top down.
        QString order()
        {
            QString names;
            for (QGraphicsItem *item : StackingOrder::items(&scene))
                names += ItemOps::object(item)->objectName();
            return names;
        }
    };

    // A w x h item whose local rectangle starts at (x, y) on the scene.
    static GraphicsRectItem *rectAt(DrawScene &scene, qreal x, qreal y, qreal w, qreal h)
    {
        auto *item = new GraphicsRectItem(QRect(0, 0, 1, 1), false);
        item->m_width = w;
        item->m_height = h;
        item->updateSizeU();
        item->m_localRect = QRectF(-w / 2, -h / 2, w, h);
        item->normalizeGeometry();
        item->setItemPos(QPointF(x + w / 2, y + h / 2));
        scene.addItem(item);
        return item;
    }

    static QRectF sceneRectOf(GraphicsItem *item) { return item->mapRectToScene(item->localRect()); }

private slots:
    void init()
    {
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppSettings::setValue("Application", "DocDpiY", 300.0);
        AppUnit::setUnit(AppUnit::MM);
    }

    void bringToFrontAndUndo()
    {
        Side side;
        QList<GraphicsRectItem *> items = side.layers(4); // A B C S
        items[3]->setObjectName("S");
        items[3]->setSelected(true);
        QVERIFY(side.scene.bringToFront());
        QCOMPARE(side.order(), QString("SABC"));
        QCOMPARE(items[3]->zValue(), 3.0);
        QCOMPARE(items[2]->zValue(), 0.0);
        QCOMPARE(side.stack.count(), 1);
        side.stack.undo();
        QCOMPARE(side.order(), QString("ABCS"));
        side.stack.redo();
        QCOMPARE(side.order(), QString("SABC"));
    }

    void stacking_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("grouped"); // grouped first, as G
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("expected");
        // Layers from the top: A B C D E F.
        QTest::newRow("forward joins the selection as a block") << "forward" << "" << "CE" << "ACEBDF";
        QTest::newRow("forward from second place goes to the front") << "forward" << "" << "BD" << "BDACEF";
        QTest::newRow("front") << "front" << "" << "DF" << "DFABCE";
        QTest::newRow("back") << "back" << "" << "AC" << "BDEFAC";
        QTest::newRow("backward") << "backward" << "" << "BD" << "ACEBDF";
        QTest::newRow("backward from second place goes to the back") << "backward" << "" << "CE" << "ABDFCE";
        // A group stands where its topmost member stood and keeps its place
        // among the items moved around it.
        QTest::newRow("front past a group") << "front" << "BC" << "E" << "EAGDF";
        QTest::newRow("back past a group") << "back" << "CD" << "A" << "BGEFA";
        QTest::newRow("forward over a group") << "forward" << "CD" << "E" << "ABEGF";
        QTest::newRow("backward under a group") << "backward" << "CD" << "B" << "AGBEF";
        QTest::newRow("a selected group stays") << "front" << "CD" << "GE" << "EABGF";
        QTest::newRow("a group at the top") << "back" << "AB" << "C" << "GDEFC";
    }

    void stacking()
    {
        QFETCH(QString, operation);
        QFETCH(QString, grouped);
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        Side side;
        const QList<GraphicsRectItem *> items = side.layers(6);
        if (!grouped.isEmpty()) {
            QList<QGraphicsItem *> members;
            for (GraphicsRectItem *item : items) {
                if (grouped.contains(item->objectName()))
                    members << item;
            }
            side.scene.createGroup(members)->setObjectName("G");
        }
        const QString before = side.order();
        for (QGraphicsItem *item : StackingOrder::items(&side.scene))
            item->setSelected(selected.contains(ItemOps::object(item)->objectName()));
        if (operation == "forward")
            side.scene.bringForward();
        else if (operation == "front")
            side.scene.bringToFront();
        else if (operation == "back")
            side.scene.sendToBack();
        else
            side.scene.sendBackward();
        QCOMPARE(side.order(), expected);
        QCOMPARE(side.stack.count(), 1);
        // Whole numbers from the count down, as a reopened document has them.
        const QList<QGraphicsItem *> layers = StackingOrder::items(&side.scene);
        for (int i = 0; i < layers.size(); ++i)
            QCOMPARE(layers.at(i)->zValue(), double(layers.size() - 1 - i));
        side.stack.undo();
        QCOMPARE(side.order(), before);
    }

    void printBlockKeepsItsPlace()
    {
        Side side;
        QList<GraphicsRectItem *> items = side.layers(3);
        auto *block = new GraphicsPrintBlockItem(QRect(0, 0, 10, 10));
        block->setObjectName("P");
        side.scene.addItem(block);
        items[2]->setSelected(true);
        side.scene.bringToFront();
        side.scene.sendToBack();
        side.scene.bringForward();
        side.scene.sendBackward();
        QCOMPARE(block->zValue(), 1001.0);
        QCOMPARE(side.order().left(1), QString("P"));
    }

    void nothingToReorder()
    {
        Side side;
        const QList<GraphicsRectItem *> items = side.layers(3);
        side.scene.bringToFront(); // nothing selected
        for (GraphicsRectItem *item : items)
            item->setSelected(true);
        side.scene.bringToFront();
        side.scene.sendToBack();
        side.scene.bringForward();
        side.scene.sendBackward();
        QCOMPARE(side.stack.count(), 0);
        // Only a group selected: forward and backward find no block.
        side.scene.clearSelection();
        GraphicsItemGroup *group = side.scene.createGroup({items[0], items[1]});
        group->setSelected(true);
        side.scene.bringForward();
        side.scene.sendBackward();
        QCOMPARE(side.stack.count(), 0);
    }

    void alignModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRectF>("a");
        QTest::addColumn<QRectF>("b");
        // A at (0, 0) 40 x 20, B at (100, 50) 60 x 30: the selection is
        // (0, 0, 160, 80) with its centre at (80, 40).
        QTest::newRow("top") << 0 << "Align Top" << QRectF(0, 0, 40, 20) << QRectF(100, 0, 60, 30);
        QTest::newRow("hcenter") << 1 << "Align HCenter" << QRectF(60, 0, 40, 20) << QRectF(50, 50, 60, 30);
        QTest::newRow("vcenter") << 2 << "Align VCenter" << QRectF(0, 30, 40, 20) << QRectF(100, 25, 60, 30);
        QTest::newRow("bottom") << 3 << "Align Bottom" << QRectF(0, 60, 40, 20) << QRectF(100, 50, 60, 30);
        QTest::newRow("left") << 4 << "Align Left" << QRectF(0, 0, 40, 20) << QRectF(0, 50, 60, 30);
        QTest::newRow("right") << 5 << "Align Right" << QRectF(120, 0, 40, 20) << QRectF(100, 50, 60, 30);
        QTest::newRow("center") << 6 << "Align Center" << QRectF(60, 30, 40, 20) << QRectF(50, 25, 60, 30);
        QTest::newRow("unknown") << 42 << "Align" << QRectF(0, 0, 40, 20) << QRectF(100, 50, 60, 30);
    }

    void alignModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QRectF, a);
        QFETCH(QRectF, b);
        Side side;
        GraphicsRectItem *itemA = rectAt(side.scene, 0, 0, 40, 20);
        GraphicsRectItem *itemB = rectAt(side.scene, 100, 50, 60, 30);
        itemA->setSelected(true);
        itemB->setSelected(true);
        side.scene.alignItems(mode);
        QCOMPARE(DrawScene::alignModeName(mode), name);
        QCOMPARE(sceneRectOf(itemA), a);
        QCOMPARE(sceneRectOf(itemB), b);
        // An alignment that moved nothing leaves no step.
        if (a == QRectF(0, 0, 40, 20) && b == QRectF(100, 50, 60, 30)) {
            QCOMPARE(side.stack.count(), 0);
            return;
        }
        QCOMPARE(side.stack.count(), 1);
        QCOMPARE(side.stack.text(0), name);
        QCOMPARE(sceneRectOf(itemA), a);
        QCOMPARE(sceneRectOf(itemB), b);
        side.stack.undo();
        QCOMPARE(sceneRectOf(itemA), QRectF(0, 0, 40, 20));
        QCOMPARE(sceneRectOf(itemB), QRectF(100, 50, 60, 30));
        side.stack.redo();
        QCOMPARE(sceneRectOf(itemA), a);
    }

    // The edges aligned to are the selection's own, exactly (no middle cut
    // to whole pixels): the item on the edge stays, the other comes to it.
    void edgeModesAlignToTheSelectionsEdge()
    {
        Side side;
        GraphicsRectItem *a = rectAt(side.scene, 10, 0, 40, 20);
        GraphicsRectItem *b = rectAt(side.scene, 90.6, 40, 40, 20);
        a->setSelected(true);
        b->setSelected(true);
        const QPointF aWas = a->pos();
        QVERIFY(side.scene.alignItems(4));
        QCOMPARE(a->pos(), aWas);
        QCOMPARE(sceneRectOf(b).left(), 10.0);
        // The one item moved is the one step's only child.
        QCOMPARE(side.stack.count(), 1);
        QCOMPARE(side.stack.command(0)->childCount(), 1);
    }

    // Items on the edge already (both at Left 10.03 mm, each of its own
    // height): no alignment moves them or records a step, and the places
    // they store stay to the last digit; an alignment moves along its own
    // axis only: the other coordinate stays as stored.
    void itemsInPlaceStayAndAnAlignmentKeepsItsAxis_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        // Corners (tenths of a millimetre) where the mode finds both in
        // place: sizes 40 x 20 and 60 x 30 mm.
        QTest::newRow("left") << 4 << QPointF(100.3, 300.7) << QPointF(100.3, 612.35);
        QTest::newRow("right") << 5 << QPointF(300.3, 300.7) << QPointF(100.3, 612.35);
        QTest::newRow("top") << 0 << QPointF(100.3, 300.7) << QPointF(512.9, 300.7);
        QTest::newRow("bottom") << 3 << QPointF(100.3, 400.7) << QPointF(512.9, 300.7);
        QTest::newRow("hcenter") << 1 << QPointF(200.3, 300.7) << QPointF(100.3, 612.35);
        QTest::newRow("vcenter") << 2 << QPointF(100.3, 350.7) << QPointF(512.9, 300.7);
    }

    void itemsInPlaceStayAndAnAlignmentKeepsItsAxis()
    {
        QFETCH(int, mode);
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        Side side;
        auto place = [&side](const QPointF &corner, double w, double h) {
            GraphicsRectItem *item = rectAt(side.scene, 0, 0, 10, 10);
            const AppUnit::StoredLengths stored;
            item->setProperty("widthU", w);
            item->setProperty("heightU", h);
            item->setProperty("leftTop", corner);
            item->setSelected(true);
            return item;
        };
        GraphicsRectItem *first = place(a, 400, 200);
        GraphicsRectItem *second = place(b, 600, 300);
        QCOMPARE(first->leftTop, a);
        QCOMPARE(second->leftTop, b);
        QVERIFY2(!side.scene.alignItems(mode), qPrintable(DrawScene::alignModeName(mode)));
        QCOMPARE(side.stack.count(), 0);
        QCOMPARE(first->leftTop, a);
        QCOMPARE(second->leftTop, b);
        // Off by less than the place it stores holds (a thousandth of a
        // pixel): in place too.
        const bool horizontal = mode == 1 || mode == 4 || mode == 5;
        second->moveByOffset(horizontal ? 0.001 : 0, horizontal ? 0 : 0.001);
        QCOMPARE(second->leftTop, b);
        const QPointF off = second->pos();
        QVERIFY2(!side.scene.alignItems(mode), qPrintable(DrawScene::alignModeName(mode)));
        QCOMPARE(side.stack.count(), 0);
        QCOMPARE(second->pos(), off);

        // Out of place along the mode's axis (inside the other's extent, so
        // that the other gives the edge), and in place after it: the other
        // coordinate as stored.
        const double by = mode == 5 || mode == 3 ? -123.45 : 123.45;
        const QPointF away = horizontal ? QPointF(b.x() + by, b.y()) : QPointF(b.x(), b.y() + by);
        {
            const AppUnit::StoredLengths stored;
            second->setProperty("leftTop", away);
        }
        QVERIFY(side.scene.alignItems(mode));
        QCOMPARE(side.stack.count(), 1);
        auto near = [](double x, double y) { return qAbs(x - y) <= 1e-5 * qAbs(y); };
        if (horizontal) {
            QCOMPARE(first->leftTop.y(), a.y());
            QCOMPARE(second->leftTop.y(), b.y());
            QVERIFY(near(sceneRectOf(first).center().x(), sceneRectOf(second).center().x()) || mode != 1);
        } else {
            QCOMPARE(first->leftTop.x(), a.x());
            QCOMPARE(second->leftTop.x(), b.x());
            QVERIFY(near(sceneRectOf(first).center().y(), sceneRectOf(second).center().y()) || mode != 2);
        }
        if (mode != 1 && mode != 2) {
            // The edge is the first's, which stays; the second comes back.
            QCOMPARE(first->leftTop, a);
            QVERIFY2(near(second->leftTop.x(), b.x()) && near(second->leftTop.y(), b.y()),
                     qPrintable(QStringLiteral("(%1, %2)").arg(second->leftTop.x()).arg(second->leftTop.y())));
        }
        // Aligned already now.
        QVERIFY(!side.scene.alignItems(mode));
        QCOMPARE(side.stack.count(), 1);
    }

    // A middle alignment of items around one it leaves where it is (locked,
    // or a group) takes that one's middle: aligned, they are in place for
    // the next alignment too.
    void middlesAlignToTheItemsThatStay()
    {
        for (int mode : {1, 2}) {
            Side side;
            GraphicsRectItem *locked = rectAt(side.scene, 0, 0, 40, 20);
            GraphicsRectItem *a = rectAt(side.scene, 100, 50, 60, 30);
            GraphicsRectItem *b = rectAt(side.scene, 300, 200, 20, 10);
            locked->setItemLock(true);
            for (GraphicsRectItem *item : {a, locked, b})
                item->setSelected(true);
            QVERIFY(side.scene.alignItems(mode));
            const QPointF middle = sceneRectOf(locked).center();
            for (GraphicsRectItem *item : {a, b})
                QCOMPARE(mode == 1 ? sceneRectOf(item).center().x() : sceneRectOf(item).center().y(),
                         mode == 1 ? middle.x() : middle.y());
            QVERIFY(!side.scene.alignItems(mode));
            QCOMPARE(side.stack.count(), 1);
        }
    }

    void sizeModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("width");
        QTest::addColumn<bool>("height");
        QTest::newRow("width") << 9 << true << false;
        QTest::newRow("height") << 10 << false << true;
        QTest::newRow("size") << 11 << true << true;
    }

    void sizeModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, width);
        QFETCH(bool, height);
        // Every order the three items can be selected in: the first selected
        // gives the size, whatever order the scene keeps them in.
        const QList<QList<int>> orders{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (const QList<int> &order : orders) {
            Side side;
            QList<GraphicsRectItem *> items{rectAt(side.scene, 0, 0, 40, 20), rectAt(side.scene, 100, 50, 60, 30),
                                            rectAt(side.scene, 200, 100, 80, 10)};
            GraphicsRectItem *locked = rectAt(side.scene, 300, 100, 70, 70);
            locked->setItemLock(true);
            {
                const AppUnit::StoredLengths stored;
                items[1]->setProperty("widthU", 123.45);
                items[1]->setProperty("heightU", 67.891);
            }
            for (int index : order)
                items[index]->setSelected(true);
            locked->setSelected(true);
            GraphicsRectItem *reference = items[order.first()];
            const double w = reference->m_width, h = reference->m_height;
            const double wU = reference->widthU, hU = reference->heightU;
            QList<QRectF> before;
            for (GraphicsRectItem *item : items)
                before.append(sceneRectOf(item));
            const QRectF lockedBefore = sceneRectOf(locked);
            side.scene.alignItems(mode);
            QCOMPARE(side.stack.count(), 1);
            const QString where = QStringLiteral("selected in the order %1%2%3")
                                      .arg(order[0]).arg(order[1]).arg(order[2]);
            for (int i = 0; i < items.size(); ++i) {
                const QRectF r = sceneRectOf(items[i]);
                if (reference == items[i]) {
                    QVERIFY2(r == before[i], qPrintable(where));
                    continue;
                }
                QVERIFY2(qAbs(r.width() - (width ? w : before[i].width())) < 1e-6, qPrintable(where));
                QVERIFY2(qAbs(r.height() - (height ? h : before[i].height())) < 1e-6, qPrintable(where));
                // It stores the reference's length as the reference does.
                if (width)
                    QVERIFY2(items[i]->widthU == wU, qPrintable(where));
                if (height)
                    QVERIFY2(items[i]->heightU == hU, qPrintable(where));
                // Sized from the top-left corner.
                QVERIFY(qAbs(r.left() - before[i].left()) < 1e-6 && qAbs(r.top() - before[i].top()) < 1e-6);
            }
            QCOMPARE(sceneRectOf(locked), lockedBefore);
            side.stack.undo();
            for (int i = 0; i < items.size(); ++i)
                QCOMPARE(sceneRectOf(items[i]), before[i]);
        }
    }

    // Sizes that differ by the rounding of pixel sizes only are alike: no
    // resize and no step.
    void sizeModesWithinRoundingChangeNothing()
    {
        for (int mode : {9, 10, 11}) {
            Side side;
            GraphicsRectItem *a = rectAt(side.scene, 0, 0, 40, 20);
            GraphicsRectItem *b = rectAt(side.scene, 100, 50, 40 + 1e-9, 20 - 1e-9);
            a->setSelected(true);
            b->setSelected(true);
            const QRectF before = sceneRectOf(b);
            side.scene.alignItems(mode);
            QVERIFY2(side.stack.count() == 0, qPrintable(DrawScene::alignModeName(mode)));
            QCOMPARE(sceneRectOf(b), before);
        }
    }

    void distribute()
    {
        Side side;
        GraphicsRectItem *a = rectAt(side.scene, 0, 0, 20, 20);
        GraphicsRectItem *b = rectAt(side.scene, 40, 30, 20, 20);
        GraphicsRectItem *c = rectAt(side.scene, 200, 60, 20, 20);
        for (GraphicsRectItem *item : {a, b, c})
            item->setSelected(true);
        side.scene.alignItems(7);
        QCOMPARE(sceneRectOf(b).left(), 100.0);
        QCOMPARE(sceneRectOf(a).left(), 0.0);
        QCOMPARE(sceneRectOf(c).left(), 200.0);
        QCOMPARE(side.stack.text(0), QString("Horizontal Even"));
        side.stack.undo();
        QCOMPARE(sceneRectOf(b).left(), 40.0);

        // Vertical, with a locked item keeping its place in the sequence.
        b->setItemLock(true);
        side.scene.alignItems(8);
        QCOMPARE(sceneRectOf(b).top(), 30.0);
        QCOMPARE(sceneRectOf(c).top(), 60.0);
        QCOMPARE(side.stack.count(), 1);

        // One item has nothing to share out.
        side.scene.clearSelection();
        a->setSelected(true);
        side.scene.alignItems(7);
        side.scene.alignItems(8);
        QCOMPARE(sceneRectOf(a).left(), 0.0);
        QCOMPARE(side.stack.count(), 1);
    }

    void groupAsReferenceDoesNothing()
    {
        Side side;
        GraphicsRectItem *a = rectAt(side.scene, 0, 0, 20, 20);
        GraphicsRectItem *b = rectAt(side.scene, 40, 30, 20, 20);
        GraphicsItemGroup *group = side.scene.createGroup({a, b});
        group->setSelected(true);
        for (int mode = 0; mode < 12; ++mode)
            side.scene.alignItems(mode);
        QCOMPARE(side.stack.count(), 0);
        side.scene.clearSelection();
        side.scene.alignItems(0); // nothing selected
        QCOMPARE(side.stack.count(), 0);
    }

    void fitToCard()
    {
        Side side;
        QVERIFY(!side.scene.fitToCard());
        QCOMPARE(side.stack.count(), 0);
        GraphicsRectItem *a = rectAt(side.scene, 10, 10, 40, 20);
        a->setSelected(true);
        QVERIFY(side.scene.fitToCard());
        QCOMPARE(side.stack.count(), 1);
        const QRectF card = side.scene.sceneRect();
        QVERIFY(qAbs(sceneRectOf(a).width() - card.width()) < 1e-6);
        QVERIFY(qAbs(sceneRectOf(a).center().x() - card.center().x()) < 1e-6);
        side.stack.undo();
        QVERIFY(qAbs(sceneRectOf(a).width() - 40) < 1e-6);
        QVERIFY(qAbs(sceneRectOf(a).left() - 10) < 1e-6);
    }

    void createGroup()
    {
        Side side;
        GraphicsRectItem *a = rectAt(side.scene, 0, 0, 20, 20);
        GraphicsRectItem *b = rectAt(side.scene, 40, 30, 20, 20);
        GraphicsRectItem *c = rectAt(side.scene, 80, 30, 20, 20);
        a->setSelected(true);
        GraphicsItemGroup *inner = side.scene.createGroup({a, b});
        QCOMPARE(inner->scene(), &side.scene);
        QVERIFY(!a->isSelected());
        QCOMPARE(a->parentItem(), inner);
        QCOMPARE(inner->transformOriginPoint(), inner->m_rect.center());
        GraphicsItemGroup *outer = side.scene.createGroup({inner, c});
        QCOMPARE(inner->parentItem(), outer);
        // An item already in a group stays in it.
        GraphicsItemGroup *third = side.scene.createGroup({a}, false);
        QCOMPARE(a->parentItem(), inner);
        QVERIFY(!third->scene());
        delete third;
    }
};

TOMBRA_TEST_MAIN(TestSceneEditing)
#include "tst_sceneediting.moc"
