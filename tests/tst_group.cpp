/*
 * Tests for group items built from rectangle, ellipse and polygon items. Most tests follow the
 * same order: build members with the helpers, add them to a scene, join them with
 * GraphicsItemGroup::groupItems, add the group to the scene, then call normalizeGeometry before
 * checking anything. The checks cover the group's rectangle, handle-driven resizing, turning,
 * selection, clone, XML writing and reading through fromElement, locking, and the clipboard
 * payload. init runs before every test function, so each one starts from the same settings.
 */
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/GraphicsRectItem.h"
#include "items/ShapeMimeData.h"

#include <QGraphicsScene>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

// Groups: their rectangle, resizing and rotating as a whole, selection,
// cloning, XML, and the clipboard payload.
class TestGroup : public QObject
{
    Q_OBJECT

    static GraphicsRectItem *rectAt(const QPointF &centre, qreal w, qreal h)
    {
        // Builds a w by h rectangle at the origin and normalizes it before placing it. The tests
        // treat the given point as the rectangle's centre: (100, 100) with 60 by 40 spans 70..130
        // by 80..120.
        auto *item = new GraphicsRectItem(QRect(0, 0, int(w), int(h)), false);
        item->normalizeGeometry();
        item->setItemPos(centre);
        return item;
    }

    // Makes a 40 by 30 triangle whose top-left corner is a, from the points a, a+(40,0) and
    // a+(20,30).
    static GraphicsPolygonItem *triangleAt(const QPointF &a)
    {
        auto *item = new GraphicsPolygonItem;
        for (const QPointF &p : {a, a + QPointF(40, 0), a + QPointF(20, 30)})
            item->addPoint(p);
        item->moveControlPoint(item->handleCount(), a + QPointF(20, 30));
        item->endPoints(QPointF());
        item->normalizeGeometry();
        return item;
    }

    // Compares x, y, width and height separately, each within the tolerance. The default is 1e-6;
    // the clone test passes 1e-2.
    static bool near(const QRectF &a, const QRectF &b, double tolerance = 1e-6)
    {
        return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance
            && qAbs(a.width() - b.width()) <= tolerance && qAbs(a.height() - b.height()) <= tolerance;
    }

    // A group's children include its SizeHandleRect handles. Dropping them leaves only the grouped
    // items, so the counts in the tests are member counts.
    static QList<QGraphicsItem *> members(QGraphicsItem *group)
    {
        QList<QGraphicsItem *> result;
        for (QGraphicsItem *child : group->childItems()) {
            if (child->type() != SizeHandleRect::Type)
                result.append(child);
        }
        return result;
    }

private slots:
    void init()
    {
        // QtTest calls init before each test function, so every test sees a document DPI of 300
        // and millimetres as the unit.
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppUnit::setUnit(AppUnit::MM);
    }

    void newGroupTakesTheMembersRectangle()
    {
        QGraphicsScene scene;
        GraphicsRectItem *a = rectAt(QPointF(100, 100), 60, 40);
        GraphicsEllipseItem *b = new GraphicsEllipseItem(QRect(0, 0, 80, 20));
        b->normalizeGeometry();
        b->setItemPos(QPointF(200, 150));
        scene.addItem(a);
        scene.addItem(b);
        // Both members are in the scene before they are grouped. The group itself is added to the
        // scene only afterwards.
        GraphicsItemGroup *group = GraphicsItemGroup::groupItems({a, b});
        scene.addItem(group);
        group->normalizeGeometry();
        // The test expects the group to report UserType + 2 as its type, 255 as its item kind and
        // "Group" as its type name.
        QCOMPARE(group->type(), QGraphicsItem::UserType + 2);
        QCOMPARE(group->itemKind(), 255);
        QCOMPARE(group->typeName(), QString("Group"));
        // What QGraphicsItemGroup keeps for the added items: their rectangles
        // together with their children, the handles.
        QRectF kept;
        for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(a), static_cast<QGraphicsItem *>(b)})
            kept |= item->mapRectToScene(item->boundingRect() | item->childrenBoundingRect());
        // a spans 70..130 by 80..120 and b spans 160..240 by 140..160, so together they cover
        // QRectF(70, 80, 170, 80). The check uses contains rather than equality because the
        // handles can reach past the items.
        QVERIFY(kept.contains(QRectF(70, 80, 170, 80)));
        QVERIFY(near(group->sceneBoundingRect(), kept));
        // After normalizeGeometry the group turns about its own rectangle's centre, its width
        // matches the kept rectangle, and the saved rectangle equals the current one.
        QCOMPARE(group->transformOriginPoint(), group->m_rect.center());
        QCOMPARE(group->m_width, kept.width());
        QCOMPARE(group->m_savedRect, group->m_rect);
        // Handle 5 is the bottom-right corner; the resize rows also use 4 for the right edge and 6
        // for the bottom edge.
        QCOMPARE(group->handlePos(5), group->m_rect.bottomRight());
        QCOMPARE(members(group).size(), 2);
    }

    void resizeScalesEveryMember_data()
    {
        // Every row passes the same factors, 1.5 across and 2.0 down. The handle decides which of
        // them take effect: the bottom handle ignores the horizontal factor and the right handle
        // ignores the vertical one.
        QTest::addColumn<int>("handle");
        QTest::addColumn<double>("widthFactor");
        QTest::addColumn<double>("heightFactor");
        QTest::newRow("bottom: vertical only") << 6 << 1.0 << 2.0;
        QTest::newRow("right: horizontal only") << 4 << 1.5 << 1.0;
        QTest::newRow("corner: both") << 5 << 1.5 << 2.0;
    }

    void resizeScalesEveryMember()
    {
        QFETCH(int, handle);
        QFETCH(double, widthFactor);
        QFETCH(double, heightFactor);
        QGraphicsScene scene;
        GraphicsRectItem *a = rectAt(QPointF(100, 100), 60, 40);
        GraphicsPolygonItem *b = triangleAt(QPointF(150, 120));
        scene.addItem(a);
        scene.addItem(b);
        GraphicsItemGroup *group = GraphicsItemGroup::groupItems({a, b});
        scene.addItem(group);
        group->normalizeGeometry();
        const QRectF before = group->sceneBoundingRect();
        // The polygon is measured by its points' bounds mapped to the scene, so its handles do not
        // enter the comparison.
        const QRectF aBefore = a->sceneBoundingRect(), bBefore = b->mapRectToScene(b->m_points.boundingRect());

        // The handle opposite the dragged one is passed as the fixed point of the scaling.
        group->resizeByHandle(handle, 1.5, 2.0, group->oppositeHandlePos(handle));
        group->normalizeGeometry();
        const QRectF after = group->sceneBoundingRect();
        QVERIFY(qAbs(after.width() - before.width() * widthFactor) < 1e-6);
        QVERIFY(qAbs(after.height() - before.height() * heightFactor) < 1e-6);
        // Each member must scale by the same factors as the group, not just keep its place inside
        // it.
        QVERIFY(qAbs(a->sceneBoundingRect().width() - aBefore.width() * widthFactor) < 1e-6);
        QVERIFY(qAbs(a->sceneBoundingRect().height() - aBefore.height() * heightFactor) < 1e-6);
        const QRectF bAfter = b->mapRectToScene(b->m_points.boundingRect());
        QVERIFY(qAbs(bAfter.width() - bBefore.width() * widthFactor) < 1e-6);
        QVERIFY(qAbs(bAfter.height() - bBefore.height() * heightFactor) < 1e-6);
        // The opposite corner stays put.
        QVERIFY(qAbs(after.left() - before.left()) < 1e-6 || handle == 6);
        // The top edge is checked in every row, since none of the three handles lies on it.
        QVERIFY(qAbs(after.top() - before.top()) < 1e-6);

        // A zero factor is refused.
        group->resizeByHandle(5, 0, 1, group->oppositeHandlePos(5));
        // After the refused call the group must still have the rectangle measured just before it.
        QVERIFY(near(group->sceneBoundingRect(), after));
    }

    void rotatedGroupKeepsItsMembersInPlace()
    {
        QGraphicsScene scene;
        GraphicsRectItem *a = rectAt(QPointF(100, 100), 60, 40);
        GraphicsRectItem *b = rectAt(QPointF(220, 160), 30, 30);
        scene.addItem(a);
        scene.addItem(b);
        GraphicsItemGroup *group = GraphicsItemGroup::groupItems({a, b});
        scene.addItem(group);
        group->normalizeGeometry();
        // The group's centre in scene coordinates is recorded before the turn, so the check below
        // can show the turn happens about that point.
        const QPointF centre = group->mapToScene(group->m_rect.center());
        group->setRotation(90);
        // The group turns about its centre.
        QVERIFY((group->mapToScene(group->m_rect.center()) - centre).manhattanLength() < 1e-6);
        const QPolygonF aShape = a->mapToScene(a->boundingRect());
        // After a leaves the turned group and is normalized, each of its four scene corners must
        // match the corner it had inside the group.
        group->removeFromGroup(a);
        a->normalizeGeometry();
        const QPolygonF aAfter = a->mapToScene(a->boundingRect());
        for (int i = 0; i < 4; ++i)
            QVERIFY((aShape.at(i) - aAfter.at(i)).manhattanLength() < 1e-6);
    }

    void selection()
    {
        QGraphicsScene scene;
        GraphicsRectItem *a = rectAt(QPointF(100, 100), 60, 40);
        GraphicsRectItem *b = rectAt(QPointF(200, 100), 60, 40);
        GraphicsRectItem *c = rectAt(QPointF(300, 100), 60, 40);
        for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(a), static_cast<QGraphicsItem *>(b),
                                    static_cast<QGraphicsItem *>(c)})
            scene.addItem(item);
        GraphicsItemGroup *inner = GraphicsItemGroup::groupItems({a, b});
        scene.addItem(inner);
        inner->normalizeGeometry();
        GraphicsItemGroup *outer = GraphicsItemGroup::groupItems({inner, c});
        scene.addItem(outer);
        outer->normalizeGeometry();
        // inner becomes a child of outer when the two groups are grouped together.
        QCOMPARE(inner->parentItem(), outer);

        a->setSelected(true);
        // Only the outermost group can be selected. Asking a member or a nested group to become
        // selected leaves it unselected.
        QVERIFY(!a->isSelected());
        inner->setSelected(true);
        QVERIFY(!inner->isSelected());
        outer->setSelected(true);
        QVERIFY(outer->isSelected());
        // The test expects a handle state of 2 while the group is selected and 0 after it is
        // deselected.
        QCOMPARE(outer->m_handles.first()->state(), 2);
        outer->setSelected(false);
        QCOMPARE(outer->m_handles.first()->state(), 0);
    }

    void cloneCopiesLookPlaceAndMembers()
    {
        QGraphicsScene scene;
        GraphicsRectItem *a = rectAt(QPointF(100, 100), 60, 40);
        GraphicsPolygonItem *b = triangleAt(QPointF(150, 120));
        scene.addItem(a);
        scene.addItem(b);
        GraphicsItemGroup *group = GraphicsItemGroup::groupItems({a, b});
        scene.addItem(group);
        group->normalizeGeometry();
        // Colour, position, turn and z value are all changed from their defaults, so the clone
        // test can tell that each one was copied.
        group->setBrushColor(QColor(10, 20, 30));
        group->setPos(group->pos() + QPointF(15, 5));
        group->setRotation(30);
        group->setZValue(7);

        // The clone is outside any scene, so nothing else frees it; the unique_ptr deletes it at
        // the end of the test.
        std::unique_ptr<GraphicsItemGroup> copy(static_cast<GraphicsItemGroup *>(group->clone()));
        QVERIFY(!copy->scene());
        QCOMPARE(copy->brushColor(), QColor(10, 20, 30));
        QCOMPARE(copy->pos(), group->pos());
        QCOMPARE(copy->rotation(), 30.0);
        QCOMPARE(copy->zValue(), 7.0);
        QCOMPARE(copy->m_width, group->m_width);
        const QList<QGraphicsItem *> copied = members(copy.get());
        const QList<QGraphicsItem *> source = members(group);
        QCOMPARE(copied.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // Each copied member is a new object of the same type in nearly the same place. The
            // tolerance is 1e-2 because the members sit in a turned and moved group.
            QVERIFY(copied.at(i) != source.at(i));
            QCOMPARE(copied.at(i)->type(), source.at(i)->type());
            QVERIFY2(near(copied.at(i)->sceneBoundingRect(), source.at(i)->sceneBoundingRect(), 1e-2),
                     qPrintable(QString::number(i)));
        }
        // The second copied member is still the polygon, so the clone keeps the members' order.
        QVERIFY(dynamic_cast<GraphicsPolygonItem *>(static_cast<GraphicsItem *>(copied.at(1))));
    }

    void writesMembersWithoutTheGroupsRotation()
    {
        QGraphicsScene scene;
        GraphicsRectItem *a = rectAt(QPointF(100, 100), 60, 40);
        GraphicsRectItem *b = rectAt(QPointF(200, 100), 60, 40);
        scene.addItem(a);
        scene.addItem(b);
        GraphicsItemGroup *group = GraphicsItemGroup::groupItems({a, b});
        scene.addItem(group);
        group->normalizeGeometry();
        group->setRotation(30);
        QString xml;
        {
            // The writer lives in its own block, so it has finished with xml before the string is
            // checked.
            QXmlStreamWriter writer(&xml);
            group->writeXml(&writer);
        }
        // The group's tag carries the turn of 30, while each of the two rect members is written
        // with rotate="0". Writing leaves both members in the group.
        QVERIFY2(xml.startsWith("<group x=\"") && xml.contains(" rotate=\"30\" "), qPrintable(xml));
        QCOMPARE(xml.count("<rect "), 2);
        QCOMPARE(xml.count("rotate=\"0\""), 2);
        QCOMPARE(members(group).size(), 2);
    }

    // Read back as the document reader does (members, then the group, then
    // its turn), a turned group's members are where they were.
    void turnedGroupReadsBackInPlace()
    {
        QGraphicsScene scene;
        GraphicsRectItem *a = rectAt(QPointF(100, 100), 60, 40);
        GraphicsRectItem *b = rectAt(QPointF(220, 160), 30, 30);
        scene.addItem(a);
        scene.addItem(b);
        GraphicsItemGroup *group = GraphicsItemGroup::groupItems({a, b});
        scene.addItem(group);
        group->normalizeGeometry();
        group->setRotation(30);
        // The scene shapes are taken before writing. The checks that follow show that writing
        // changes neither the group's turn nor where a sits.
        const QPolygonF aShape = a->mapToScene(a->boundingRect()), bShape = b->mapToScene(b->boundingRect());
        QString xml;
        {
            QXmlStreamWriter writer(&xml);
            group->writeXml(&writer);
        }
        QCOMPARE(group->rotation(), 30.0);
        QVERIFY(a->mapToScene(a->boundingRect()) == aShape);

        QGraphicsScene again;
        QXmlStreamReader reader(xml);
        // This enters the group's element. Its attributes are saved now, because later reads move
        // the reader on to the child elements.
        QVERIFY(reader.readNextStartElement());
        const QXmlStreamAttributes attributes = reader.attributes();
        QList<QGraphicsItem *> read;
        while (reader.readNextStartElement()) {
            // Each child element is read into a new rectangle whose 1 by 1 rect is only a
            // placeholder; readXml fills it from the element.
            auto *item = new GraphicsRectItem(QRect(1, 1, 1, 1), false);
            QVERIFY(item->readXml(&reader));
            read.append(item);
        }
        QCOMPARE(read.size(), 2);
        // fromElement builds the group from the items read so far and the saved attributes, and it
        // restores the turn of 30.
        GraphicsItemGroup *copy = GraphicsItemGroup::fromElement(read, attributes);
        QVERIFY(copy);
        again.addItem(copy);
        QCOMPARE(copy->rotation(), 30.0);
        const QPolygonF aRead = read[0]->mapToScene(read[0]->boundingRect());
        const QPolygonF bRead = read[1]->mapToScene(read[1]->boundingRect());
        for (int i = 0; i < 4; ++i) {
            QVERIFY((aRead.at(i) - aShape.at(i)).manhattanLength() < 1e-2);
            QVERIFY((bRead.at(i) - bShape.at(i)).manhattanLength() < 1e-2);
        }
    }

    // A group that holds a locked item is locked as a whole: nothing moves,
    // turns, mirrors or resizes it. A turned one, as the document reader
    // builds it, is written and ungrouped with the locked item where it is
    // drawn.
    void lockedMemberHoldsTheGroup()
    {
        QGraphicsScene scene;
        GraphicsRectItem *a = rectAt(QPointF(100, 100), 60, 40);
        GraphicsRectItem *b = rectAt(QPointF(220, 160), 30, 30);
        // a is locked before grouping. Neither member is put in a scene first, and the group is
        // turned and normalized before it joins the scene, as the document reader builds it.
        a->setItemLock(true);
        GraphicsItemGroup *group = GraphicsItemGroup::groupItems({a, b});
        group->normalizeGeometry();
        group->setRotation(30);
        group->normalizeGeometry();
        scene.addItem(group);
        auto shapeOf = [](GraphicsItem *item) { return item->mapToScene(item->boundingRect()); };
        auto samePlace = [](const QPolygonF &p, const QPolygonF &q) {
            for (int i = 0; i < p.size(); ++i) {
                if ((p.at(i) - q.at(i)).manhattanLength() > 1e-6)
                    return false;
            }
            return p.size() == q.size();
        };
        const QPolygonF aShape = shapeOf(a), bShape = shapeOf(b);

        // Six kinds of change are tried in turn: setPos, moveBy, setRotation, a mirroring
        // transform, setScale and a handle resize. None of them may move either member or change
        // the group's turn.
        group->setPos(group->pos() + QPointF(40, 10));
        group->moveBy(5, 5);
        group->setRotation(75);
        group->setTransform(QTransform().scale(-1, 1), true);
        group->setScale(2);
        group->resizeByHandle(5, 1.5, 1.5, group->oppositeHandlePos(5));
        group->normalizeGeometry();
        QVERIFY(samePlace(shapeOf(a), aShape));
        QVERIFY(samePlace(shapeOf(b), bShape));
        QCOMPARE(group->rotation(), 30.0);

        QString xml;
        {
            QXmlStreamWriter writer(&xml);
            group->writeXml(&writer);
        }
        QVERIFY(samePlace(shapeOf(a), aShape));
        // releaseMember takes the locked item out of the group. It keeps its place and carries the
        // group's 30 degree turn as its own angle.
        group->releaseMember(a);
        a->normalizeGeometry();
        QVERIFY(samePlace(shapeOf(a), aShape));
        QCOMPARE(a->itemAngle(), 30.0);

        // Without a locked member the group moves again.
        const QPointF at = group->pos();
        group->setPos(at + QPointF(40, 10));
        QCOMPARE(group->pos(), at + QPointF(40, 10));
    }

    void propertiesOfTheGroup()
    {
        // The group is made with no parent and lives on the stack. It has the default no-line pen
        // and an opaque fill whose red part is a multiple of 8.
        GraphicsItemGroup group(nullptr);
        QCOMPARE(group.m_pen.style(), Qt::NoPen);
        QCOMPARE(group.brushColor().alpha(), 255);
        QCOMPARE(group.brushColor().red() % 8, 0);
        // Setting the pen property with a colour also gives the pen a solid style and a width of
        // 1.
        group.setProperty("pen", QColor(Qt::red));
        QCOMPARE(group.m_pen.color(), QColor(Qt::red));
        QCOMPARE(group.m_pen.width(), 1);
        QCOMPARE(group.m_pen.style(), Qt::SolidLine);
        group.setProperty("position", QPointF(5, 6));
        QCOMPARE(group.pos(), QPointF(5, 6));
        // A group has eight handles even without a scene or members.
        QCOMPARE(group.m_handles.size(), 8);
    }

    // What the panel shows of a group (its name, line and fill colours) is
    // written with it and read back; a group written before it kept them
    // keeps its own colours and takes the name the reader gives.
    void groupKeepsItsNameAndColours()
    {
        QGraphicsScene scene;
        GraphicsRectItem *a = rectAt(QPointF(100, 100), 60, 40);
        GraphicsRectItem *b = rectAt(QPointF(200, 100), 60, 40);
        GraphicsItemGroup *group = GraphicsItemGroup::groupItems({a, b});
        scene.addItem(group);
        group->normalizeGeometry();
        // The name holds quotes, an accented letter and <&>, so it must survive escaping in an XML
        // attribute.
        group->setObjectName(QStringLiteral("MyGroup \"é\" <&>"));
        group->setProperty("pen", QColor(10, 20, 30, 40));
        group->setProperty("brush", QColor(200, 100, 50));
        QString xml;
        {
            QXmlStreamWriter writer(&xml);
            group->writeXml(&writer);
        }
        // Reads text the way the document reader does: the group's attributes, then each member,
        // then fromElement. The unique_ptr frees the group and its members.
        auto readBack = [](const QString &text) {
            QXmlStreamReader reader(text);
            reader.readNextStartElement();
            const QXmlStreamAttributes attributes = reader.attributes();
            QList<QGraphicsItem *> read;
            while (reader.readNextStartElement()) {
                auto *item = new GraphicsRectItem(QRect(1, 1, 1, 1), false);
                item->readXml(&reader);
                read.append(item);
            }
            return std::unique_ptr<GraphicsItemGroup>(GraphicsItemGroup::fromElement(read, attributes));
        };
        const std::unique_ptr<GraphicsItemGroup> copy = readBack(xml);
        QVERIFY(copy);
        QCOMPARE(copy->objectName(), group->objectName());
        QCOMPARE(copy->property("pen").value<QColor>(), QColor(10, 20, 30, 40));
        QCOMPARE(copy->property("brush").value<QColor>(), QColor(200, 100, 50));

        // The group's own start tag as written before: position and turn.
        const int headEnd = xml.indexOf(QLatin1Char('>'));
        QString older = xml.left(headEnd);
        // Removing the three attributes leaves the tag as it was written before. Since this group
        // is not turned, it ends in rotate="0".
        older.remove(QRegularExpression(QStringLiteral(" (ObjectName|PenColor|BrushColor)=\"[^\"]*\"")));
        QVERIFY2(older.endsWith("rotate=\"0\""), qPrintable(older));
        older += xml.mid(headEnd);
        const std::unique_ptr<GraphicsItemGroup> old = readBack(older);
        QVERIFY(old);
        // A group read from the older tag has an empty name, no line and an opaque fill.
        QVERIFY(old->objectName().isEmpty());
        QCOMPARE(old->m_pen.style(), Qt::NoPen);
        QCOMPARE(old->brushColor().alpha(), 255);
        // fromElement gives null when there are no items and no attributes.
        QVERIFY(!GraphicsItemGroup::fromElement({}, QXmlStreamAttributes()));
    }

    void clipboardPayload()
    {
        const QRectF card(0, 0, 1012, 648);
        // rect and track are never put in a scene; the unique_ptrs free them at the end of the
        // test.
        std::unique_ptr<GraphicsRectItem> rect(rectAt(QPointF(100, 100), 60, 40));
        std::unique_ptr<GraphicsMagTrackItem> track(new GraphicsMagTrackItem(&card, GraphicsMagTrackItem::track1));
        QGraphicsScene scene;
        GraphicsRectItem *a = rectAt(QPointF(300, 100), 60, 40);
        GraphicsRectItem *b = rectAt(QPointF(400, 100), 60, 40);
        scene.addItem(a);
        scene.addItem(b);
        GraphicsItemGroup *group = GraphicsItemGroup::groupItems({a, b});
        scene.addItem(group);
        group->normalizeGeometry();

        // The payload gets a loose rectangle, a magnetic track and a group that is in a scene.
        auto *payload = new ShapeMimeData({rect.get(), track.get(), group});
        // Tracks are not copied; the rest are clones outside any scene.
        QCOMPARE(payload->items().size(), 2);
        // The first item is a new object, a clone of rect, not rect itself.
        QVERIFY(payload->items().at(0) != rect.get());
        QCOMPARE(payload->items().at(1)->type(), int(GraphicsItemGroup::Type));
        QVERIFY(!payload->items().at(1)->scene());
        // The payload offers no MIME formats and no text, but it stays a ShapeMimeData.
        QVERIFY(payload->formats().isEmpty());
        QVERIFY(!payload->hasText());
        QVERIFY(qobject_cast<ShapeMimeData *>(static_cast<QMimeData *>(payload)));
        delete payload; // frees its clones
    }
};

TOMBRA_TEST_MAIN(TestGroup)
#include "tst_group.moc"
