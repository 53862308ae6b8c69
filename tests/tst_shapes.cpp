/*
 * Unit tests for the rectangle, rounded rectangle, ellipse and print block items, plus handle
 * resizing of polygon and Bezier items, run as a Qt Test class. Most tests build an item, centre
 * its geometry, and then check one of these: outline paths, handle positions, control-point drags,
 * resizing under rotation, cloning or XML round trips. init runs before every test and sets the
 * document DPI to 300 and the unit to millimetres, so unit conversions in the XML tests give the
 * same numbers each time. Items added to a QGraphicsScene are owned and deleted by that scene; the
 * others sit in std::unique_ptr or are deleted by hand.
 */
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsLineItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsBezier.h"
#include "items/GraphicsPolygonItem.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

// Rectangle, rounded rectangle, ellipse and print block: outlines, control
// handles, clipped painting, cloning and their XML elements.
class TestShapes : public QObject
{
    Q_OBJECT

    template <typename T>
    static T *centred(T *item)
    {
        // After normalizeGeometry the local rectangle is centred on the origin, so QRect(0, 0,
        // 200, 90) becomes (-100, -45, 200, 90), which the expected paths below assume. Returning
        // the same pointer lets the call sit inside a unique_ptr constructor.
        item->normalizeGeometry();
        return item;
    }

    static QString toXml(GraphicsItem *item)
    {
        // The element is written into a string so tests can search and compare its text directly.
        QString xml;
        QXmlStreamWriter writer(&xml);
        item->writeXml(&writer);
        return xml;
    }

    static bool readInto(GraphicsItem *item, const QString &xml)
    {
        QXmlStreamReader reader(xml);
        // readXml expects the reader to stand on the item's start element, so the first start
        // element is consumed here; input with no element returns false without calling readXml.
        if (!reader.readNextStartElement())
            return false;
        return item->readXml(&reader);
    }

    static QPointF handleAt(GraphicsItem *item, int id) { return item->handlePos(id); }

private slots:
    void init()
    {
        // Both settings are global and outlive a test, so they are reset before each one to keep
        // conversions the same whatever ran earlier.
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppUnit::setUnit(AppUnit::MM);
    }

    void roundedRectangleRadiiAndHandles()
    {
        std::unique_ptr<GraphicsRectItem> item(centred(new GraphicsRectItem(QRect(0, 0, 200, 90), true)));
        QCOMPARE(item->typeName(), QString("RoundRect"));
        // A rounded rectangle has two more handles than a plain one: 9 sets the vertical radius
        // and 10 the horizontal one.
        QCOMPARE(item->handleCount(), 10);
        QPainterPath expected;
        // The default ratios are 0.1 of the width and 1/3 of the height, each radius plus 0.5,
        // giving 20.5 and 30.5 for this 200 x 90 rectangle.
        expected.addRoundedRect(QRectF(-100, -45, 200, 90), 200 * 0.1 + 0.5, 90 / 3.0 + 0.5, Qt::AbsoluteSize);
        QCOMPARE(item->outlinePath(), expected);
        // Handle 10 sits on the top edge, 0.1 x 200 = 20 left of the right corner; handle 9 sits
        // on the right edge, 90 / 3 = 30 below the top.
        QCOMPARE(handleAt(item.get(), 10), QPointF(100 - 20, -45));
        QCOMPARE(handleAt(item.get(), 9), QPointF(100, -45 + 30));

        std::unique_ptr<GraphicsRectItem> plain(new GraphicsRectItem(QRect(0, 0, 10, 10), false));
        QCOMPARE(plain->typeName(), QString("Rectangle"));
        QCOMPARE(plain->handleCount(), 8);
    }

    void radiusHandleDrag_data()
    {
        // Ratios are measured from the top-right corner. Along x, 60 gives (100 - 60) / 200 = 0.2,
        // -50 gives 0.75 which is capped at 0.5, and 150 lies past the corner and gives 0. Along
        // y, -15 gives (-15 + 45) / 90 = 1/3 and 30 gives 75 / 90, capped at 0.5.
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<double>("ratio");
        // Local rectangle (-100, -45, 200, 90) at the scene origin.
        QTest::newRow("x past the middle stops there") << 10 << QPointF(-50, -45) << 0.5;
        QTest::newRow("x past the corner is square") << 10 << QPointF(150, -45) << 0.0;
        QTest::newRow("x inside") << 10 << QPointF(60, -45) << 0.2;
        QTest::newRow("y past the middle stops there") << 9 << QPointF(100, 30) << 0.5;
        QTest::newRow("y above the top is square") << 9 << QPointF(100, -100) << 0.0;
        QTest::newRow("y inside") << 9 << QPointF(100, -15) << 30 / 90.0;
    }

    void radiusHandleDrag()
    {
        QFETCH(int, handle);
        QFETCH(QPointF, to);
        QFETCH(double, ratio);
        std::unique_ptr<GraphicsRectItem> item(centred(new GraphicsRectItem(QRect(0, 0, 200, 90), true)));
        // moveControlPoint takes a scene position, so the local target is mapped first.
        item->moveControlPoint(handle, item->mapToScene(to));
        // Handle 9 changes only the vertical ratio and handle 10 only the horizontal one.
        QCOMPARE(handle == 9 ? item->m_radiusRatioY : item->m_radiusRatioX, ratio);
    }

    void radiusDragOnFlatRectangleDividesByOne()
    {
        // With a height of 0 the vertical ratio has no span to divide by; the drag must still
        // leave a finite value, here 0.
        std::unique_ptr<GraphicsRectItem> item(centred(new GraphicsRectItem(QRect(0, 0, 200, 0), true)));
        item->moveControlPoint(9, item->mapToScene(QPointF(100, 7)));
        QVERIFY(std::isfinite(item->m_radiusRatioY));
        QCOMPARE(item->m_radiusRatioY, 0.0);
    }

    void ellipseAngles()
    {
        std::unique_ptr<GraphicsEllipseItem> item(centred(new GraphicsEllipseItem(QRect(0, 0, 200, 100))));
        QCOMPARE(item->typeName(), QString("Ellipse"));
        QPainterPath full;
        full.addEllipse(QRectF(-100, -50, 200, 100));
        QCOMPARE(item->outlinePath(), full); // 40/400 is a full ellipse

        // Handle 9 dragged to the top: a pie from 90 degrees, 310 degrees wide.
        item->moveControlPoint(9, item->mapToScene(QPointF(0, -50)));
        // Only the start moves. The end keeps its default 400, so the pie spans 400 - 90 = 310
        // degrees, as built below.
        QCOMPARE(item->m_startAngle, 90);
        QCOMPARE(item->m_endAngle, 400);
        QPainterPath pie;
        pie.moveTo(0, 0);
        pie.arcTo(QRectF(-100, -50, 200, 100), 90, 310);
        pie.closeSubpath();
        QCOMPARE(item->outlinePath(), pie);
        // The handle sits on the ellipse at the parametric angle.
        QVERIFY(qAbs(handleAt(item.get(), 9).y() + 50) < 1e-9);

        // Handle 10 of a new ellipse dragged to 30 degrees.
        std::unique_ptr<GraphicsEllipseItem> other(centred(new GraphicsEllipseItem(QRect(0, 0, 200, 100))));
        // The end angle becomes 30 and the start is expected at -320, which is 360 below its
        // default of 40.
        other->moveControlPoint(10, other->mapToScene(QPointF(86.6025, -50)));
        QCOMPARE(other->m_startAngle, -320);
        QCOMPARE(other->m_endAngle, 30);

        // Equal start and end angles give the full ellipse, not an empty pie.
        other->m_startAngle = other->m_endAngle = 100;
        QCOMPARE(other->outlinePath(), full);
    }

    void emptyEllipsePaintsNothing()
    {
        // A zero-size ellipse, even uncentred, must give an empty outline and an empty bounding
        // rect.
        std::unique_ptr<GraphicsEllipseItem> item(new GraphicsEllipseItem(QRect(0, 0, 0, 0)));
        QVERIFY(item->outlinePath().isEmpty());
        QVERIFY(item->boundingRect().isEmpty());
    }

    // A thick border stays inside a clipped outline; a line is not clipped.
    void strokeIsClippedToTheOutline()
    {
        // The scene rect and the render source and target rects are all 200 x 200 at the origin,
        // so scene coordinates equal image pixels.
        QGraphicsScene scene(0, 0, 200, 200);
        auto *rect = centred(new GraphicsRectItem(QRect(0, 0, 100, 60), false));
        auto *ellipse = centred(new GraphicsEllipseItem(QRect(0, 0, 100, 60)));
        auto *block = centred(new GraphicsPrintBlockItem(QRect(0, 0, 40, 40)));
        // Only the rectangle and the ellipse get the thick pen; the print block keeps its own.
        for (GraphicsItem *item : {static_cast<GraphicsItem *>(rect), static_cast<GraphicsItem *>(ellipse)}) {
            item->penWidth = 50; // about 6 px, doubled for these shapes
            item->setPenColor(Qt::black);
            item->setBrushColor(Qt::white);
        }
        // Centred at (60, 40), the 100 x 60 rectangle covers x 10 to 110 and y 10 to 70, so pixel
        // x 8 lies outside it and x 11 inside its border. The 40 x 40 block at (160, 40) covers y
        // 20 to 60, so y 18 lies above it.
        rect->setItemPos(QPointF(60, 40));
        ellipse->setItemPos(QPointF(60, 140));
        block->setItemPos(QPointF(160, 40));
        auto *line = new GraphicsLineItem;
        line->addPoint(QPointF(120, 150));
        line->addPoint(QPointF(190, 150));
        line->penWidth = 50;
        line->setPenColor(Qt::black);
        // addItem hands each item to the scene, which deletes them, so the raw pointers are never
        // freed here.
        for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(rect), static_cast<QGraphicsItem *>(ellipse),
                                    static_cast<QGraphicsItem *>(block), static_cast<QGraphicsItem *>(line)})
            scene.addItem(item);

        QImage image(200, 200, QImage::Format_ARGB32);
        // Green marks every pixel that no item painted.
        image.fill(Qt::green);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 200, 200), QRectF(0, 0, 200, 200));
        painter.end();

        const QRgb green = QColor(Qt::green).rgb();
        QCOMPARE(image.pixel(8, 40), green);   // 2 px left of the rectangle
        QCOMPARE(image.pixel(60, 8), green);   // 2 px above it
        QCOMPARE(image.pixel(11, 40), QColor(Qt::black).rgb()); // inside its border
        QCOMPARE(image.pixel(8, 140), green);  // left of the ellipse
        QCOMPARE(image.pixel(160, 40), QColor(Qt::white).rgb());
        QCOMPARE(image.pixel(160, 18), green); // above the print block
        QCOMPARE(image.pixel(150, 148), QColor(Qt::black).rgb()); // the line's stroke, unclipped
    }

    // Every kind, turned, resized by every size handle: the opposite handle
    // stays where it is on the card and the size follows the factors.
    void resizeByEachHandle_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("handle");
        // Six kinds times eight size handles gives 48 rows.
        for (const char *kind : {"rect", "roundrect", "ellipse", "printBlock", "polygon", "polyline"}) {
            for (int handle = 1; handle <= 8; ++handle)
                QTest::newRow(qPrintable(QString("%1 %2").arg(kind).arg(handle))) << QString(kind) << handle;
        }
    }

    void resizeByEachHandle()
    {
        QFETCH(QString, kind);
        QFETCH(int, handle);
        std::unique_ptr<GraphicsItem> item;
        if (kind == "ellipse") {
            item.reset(new GraphicsEllipseItem(QRect(0, 0, 100, 60)));
        } else if (kind == "printBlock") {
            item.reset(new GraphicsPrintBlockItem(QRect(0, 0, 100, 60)));
        } else if (kind == "polygon" || kind == "polyline") {
            // GraphicsBezier(false) is the polyline row; both polygon kinds get the same three
            // points.
            auto *polygon = kind == "polygon" ? new GraphicsPolygonItem : new GraphicsBezier(false);
            for (const QPointF &p : {QPointF(0, 0), QPointF(100, 20), QPointF(40, 60)})
                polygon->addPoint(p);
            polygon->moveControlPoint(polygon->handleCount(), QPointF(40, 60));
            polygon->endPoints(QPointF());
            polygon->penWidth = 0; // handles around the points themselves
            polygon->updatePen(false);
            item.reset(polygon);
        } else {
            item.reset(new GraphicsRectItem(QRect(0, 0, 100, 60), kind == "roundrect"));
        }
        item->normalizeGeometry();
        item->setItemPos(QPointF(300, 200));
        item->setRotation(30);
        // This finds the opposite handle among the eight around the box: handle 1 gives (1 + 3) %
        // 8 + 1 = 5, handle 4 gives 8 and handle 8 gives 4.
        const int opposite = (handle + 3) % 8 + 1;
        // The position is kept in scene coordinates so the check still holds with the 30 degree
        // rotation.
        const QPointF fixed = item->mapToScene(item->handlePos(opposite));
        const double w = item->m_width, h = item->m_height;

        // The item is scaled by 1.5 in x and 2 in y about the position of the opposite handle.
        item->resizeByHandle(handle, 1.5, 2.0, item->oppositeHandlePos(handle));
        // Normalised again so handle positions are read from centred geometry, as they were before
        // the resize.
        item->normalizeGeometry();
        // Handles 2 and 6 leave the width as it was and handles 4 and 8 the height, so a 100 x 60
        // item resized by handle 2 ends up 100 x 120.
        const double sx = (handle == 2 || handle == 6) ? 1.0 : 1.5;
        const double sy = (handle == 4 || handle == 8) ? 1.0 : 2.0;
        QVERIFY(qAbs(item->m_width - w * sx) < 1e-6);
        QVERIFY(qAbs(item->m_height - h * sy) < 1e-6);
        const QPointF now = item->mapToScene(item->handlePos(opposite));
        QVERIFY2((now - fixed).manhattanLength() < 1e-6,
                 qPrintable(QString("%1,%2 -> %3,%4").arg(fixed.x()).arg(fixed.y()).arg(now.x()).arg(now.y())));
        QCOMPARE(item->rotation(), 30.0);
    }

    void cloneKeepsGeometryAndOwnFields()
    {
        QGraphicsScene scene;
        auto *rect = centred(new GraphicsRectItem(QRect(0, 0, 120, 80), true));
        // The scene owns rect from here on.
        scene.addItem(rect);
        rect->m_radiusRatioX = 0.25;
        rect->setItemPos(QPointF(300, 200));
        rect->setRotation(30);
        rect->setZValue(4);
        // clone returns a new item that belongs to no scene; the unique_ptr owns it.
        std::unique_ptr<GraphicsRectItem> copy(static_cast<GraphicsRectItem *>(rect->clone()));
        QVERIFY(!copy->scene());
        QVERIFY(copy->m_isRound);
        QCOMPARE(copy->m_radiusRatioX, 0.25);
        // The position is compared within 0.01, not exactly.
        QVERIFY((copy->pos() - rect->pos()).manhattanLength() < 1e-2);
        QCOMPARE(copy->rotation(), 30.0);
        QCOMPARE(copy->zValue(), 4.0);
        QCOMPARE(copy->localRect(), rect->localRect());

        auto *ellipse = centred(new GraphicsEllipseItem(QRect(0, 0, 100, 50)));
        ellipse->m_startAngle = 10;
        ellipse->m_endAngle = 200;
        std::unique_ptr<GraphicsEllipseItem> ellipseCopy(static_cast<GraphicsEllipseItem *>(ellipse->clone()));
        QCOMPARE(ellipseCopy->m_startAngle, 10);
        QCOMPARE(ellipseCopy->m_endAngle, 200);
        // The ellipse was never added to a scene, so it is deleted by hand.
        delete ellipse;

        std::unique_ptr<GraphicsPrintBlockItem> block(centred(new GraphicsPrintBlockItem(QRect(0, 0, 50, 50))));
        // A print block starts at z 1001 with no pen, and its clone keeps that z.
        QCOMPARE(block->zValue(), 1001.0);
        QCOMPARE(block->itemKind(), 7);
        QCOMPARE(block->m_pen.style(), Qt::NoPen);
        std::unique_ptr<QGraphicsItem> blockCopy(block->clone());
        QCOMPARE(blockCopy->zValue(), 1001.0);
    }

    void xmlRoundTrip_data()
    {
        QTest::addColumn<QString>("element");
        QTest::newRow("rect") << "rect";
        QTest::newRow("roundrect") << "roundrect";
        QTest::newRow("ellipse") << "ellipse";
        QTest::newRow("printBlock") << "printBlock";
    }

    void xmlRoundTrip()
    {
        QFETCH(QString, element);
        // Every kind starts from a 1 x 1 rect, so any size the copy has afterwards can only come
        // from the XML.
        auto make = [&element]() -> GraphicsItem * {
            if (element == "ellipse")
                return new GraphicsEllipseItem(QRect(1, 1, 1, 1));
            if (element == "printBlock")
                return new GraphicsPrintBlockItem(QRect(1, 1, 1, 1));
            return new GraphicsRectItem(QRect(1, 1, 1, 1), element == "roundrect");
        };
        std::unique_ptr<GraphicsItem> source(make());
        // These unit values are the ones the copy is expected to read back as m_width 200 and
        // m_height 100.
        source->setWidthU(AppUnit::toUnit(200 * 254 / 300.0, 300));
        source->setHeightU(AppUnit::toUnit(100 * 254 / 300.0, 300));
        source->setItemPos(QPointF(400, 300));
        source->setRotation(45);
        source->setObjectName("Shape");
        if (auto *ellipse = dynamic_cast<GraphicsEllipseItem *>(source.get())) {
            ellipse->m_startAngle = -20;
            ellipse->m_endAngle = 250;
        } else if (auto *rect = dynamic_cast<GraphicsRectItem *>(source.get())) {
            rect->m_radiusRatioX = 0.2;
            rect->m_radiusRatioY = 0.4;
        }
        const QString xml = toXml(source.get());
        // The element name comes first, followed by a blank and the attributes.
        QVERIFY2(xml.startsWith("<" + element + " "), qPrintable(xml));

        std::unique_ptr<GraphicsItem> copy(make());
        QVERIFY(readInto(copy.get(), xml));
        QCOMPARE(copy->objectName(), QString("Shape"));
        QVERIFY(qAbs(copy->pos().x() - 400) < 1e-3 && qAbs(copy->pos().y() - 300) < 1e-3);
        QVERIFY(qAbs(copy->m_width - 200) < 1e-3 && qAbs(copy->m_height - 100) < 1e-3);
        QCOMPARE(copy->rotation(), 45.0);
        const QRectF a = copy->outlinePath().controlPointRect(), b = source->outlinePath().controlPointRect();
        // The outlines are compared by the bounds of their control points, with a tolerance of
        // 0.01 over x, y and width.
        QVERIFY(qAbs(a.x() - b.x()) + qAbs(a.y() - b.y()) + qAbs(a.width() - b.width()) < 1e-2);
        if (auto *rect = dynamic_cast<GraphicsRectItem *>(copy.get()))
            QCOMPARE(rect->m_radiusRatioX, element == "roundrect" ? 0.2 : 0.1);
        // Writing the copy must give the same text, so no value drifts through a read.
        QCOMPARE(toXml(copy.get()), xml); // saving again changes nothing
    }

    void roundRectangleAttributes()
    {
        std::unique_ptr<GraphicsRectItem> item(new GraphicsRectItem(QRect(0, 0, 10, 10), true));
        const QString xml = toXml(item.get());
        // The defaults 0.1 and 1/3 are written with six significant digits.
        QVERIFY(xml.contains("rx=\"0.1\""));
        QVERIFY(xml.contains("ry=\"0.333333\""));

        std::unique_ptr<GraphicsRectItem> read(new GraphicsRectItem(QRect(1, 1, 1, 1), true));
        // With rx and ry absent, reading sets both ratios to 0 rather than to the defaults 0.1 and
        // 1/3.
        QVERIFY(readInto(read.get(), "<roundrect width=\"10\" height=\"10\"/>"));
        QVERIFY(read->m_isRound);
        QCOMPARE(read->m_radiusRatioX, 0.0);
        QCOMPARE(read->m_radiusRatioY, 0.0);

        // The temporary unique_ptr deletes the block at the end of the statement, after toXml has
        // returned its text.
        const QString block = toXml(std::unique_ptr<GraphicsItem>(new GraphicsPrintBlockItem(QRect(0, 0, 5, 5))).get());
        // ObjectName is the first attribute written for a print block.
        QVERIFY(block.startsWith("<printBlock ObjectName="));
    }
};

TOMBRA_TEST_MAIN(TestShapes)
#include "tst_shapes.moc"
