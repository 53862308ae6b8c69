/*
 * Tests for the polygon, line and curve items: each is built through the same calls the drawing
 * tool makes, then its local points, handle numbering, resizing, painting, cloning and XML reading
 * and writing are checked. Points are compared in scene coordinates, so normalising may move an
 * item's origin without breaking a test. init sets 300 dpi and millimetres before every test, and
 * pixelsToUnit and the XML width values depend on that setting.
 */
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "items/GraphicsBezier.h"
#include "items/GraphicsLineItem.h"
#include "items/GraphicsPolygonItem.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtMath>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <memory>

// Polygon, line and curve: drawing their points, reshaping, resizing,
// normalising, outlines, cloning and XML.
class TestShapesPolygon : public QObject
{
    Q_OBJECT

    template <typename T>
    static T *withPoints(T *item, const QList<QPointF> &points)
    {
        // As the drawing tool does: the last point is dragged into place.
        for (const QPointF &p : points)
            item->addPoint(p);
        // Handle numbers 1 to 8 are the size handles and point handles start at 9, so
        // handleCount() is the handle of the last point; here it is dragged to its own final
        // position.
        item->moveControlPoint(item->handleCount(), points.last());
        // endPoints closes the point list before normalizeGeometry recentres the points and sets
        // m_refPoints, which resizing and the drawing test rely on.
        item->endPoints(QPointF());
        item->normalizeGeometry();
        return item;
    }

    // Each local point goes through the item's transform, so results still match the drawn
    // positions after normalising or rotation moves the origin.
    static QList<QPointF> scenePoints(const GraphicsPolygonItem *item)
    {
        QList<QPointF> points;
        for (const QPointF &p : item->m_points)
            points.append(item->mapToScene(p));
        return points;
    }

    // The tolerance applies to each axis on its own, so this is a square box around b rather than
    // a distance.
    static bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
    {
        return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
    }

    // No document start is written, so the string starts with the item's own element, which
    // xmlRoundTrip checks.
    static QString toXml(GraphicsItem *item)
    {
        QString xml;
        QXmlStreamWriter writer(&xml);
        item->writeXml(&writer);
        return xml;
    }

    // The reader must sit on the item's element before readXml is called; an empty or element-less
    // string returns false without calling it.
    static bool readInto(GraphicsItem *item, const QString &xml)
    {
        QXmlStreamReader reader(xml);
        return reader.readNextStartElement() && item->readXml(&reader);
    }

    // px * 254 / 300 gives tenths of a millimetre at 300 dpi, for example 200 px to about 169.33,
    // before AppUnit converts it to the current unit.
    static double pixelsToUnit(double px) { return AppUnit::toUnit(px * 254 / 300.0, 300); }

private slots:
    // Qt Test runs this before every test function, so each test starts at 300 dpi in millimetres.
    void init()
    {
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppUnit::setUnit(AppUnit::MM);
    }

    // The polygon tool: every press adds the press point one pixel to the
    // right as a rubber point; a double click ends the list.
    void drawingDropsTheRubberPoint()
    {
        GraphicsPolygonItem polygon;
        // Each press adds a rubber point one pixel right, which the next move drags to the next
        // corner; the last rubber point, c + (1, 0), is dropped by endPoints(c).
        const QPointF a(10, 10), b(80, 20), c(40, 70);
        polygon.addPoint(a);
        polygon.addPoint(a + QPointF(1, 0));
        polygon.moveControlPoint(polygon.handleCount(), b);
        polygon.addPoint(b + QPointF(1, 0));
        polygon.moveControlPoint(polygon.handleCount(), c);
        polygon.addPoint(c + QPointF(1, 0));
        polygon.endPoints(c);
        polygon.normalizeGeometry();
        QCOMPARE(polygon.m_points.size(), 3);
        // 8 size handles plus one per point: 8 + 3 = 11.
        QCOMPARE(polygon.handleCount(), 11);
        const QList<QPointF> points = scenePoints(&polygon);
        QVERIFY(near(points.at(0), a) && near(points.at(1), b) && near(points.at(2), c));
        QCOMPARE(polygon.m_refPoints, polygon.m_points);
        // The local rectangle is the points' bounding rectangle, centred.
        QCOMPARE(polygon.localRect(), polygon.m_points.boundingRect());
        // The x span runs from 10 to 80, which is 70.
        QCOMPARE(polygon.m_width, 70.0);
        QVERIFY(near(polygon.localRect().center(), QPointF()));
    }

    void curveSegments_data()
    {
        QTest::addColumn<bool>("bezier");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("curves");
        QTest::addColumn<int>("lines");
        // A polyline joins n points with n - 1 lines.
        QTest::newRow("polyline of 2") << false << 2 << 0 << 1;
        QTest::newRow("polyline of 5") << false << 5 << 0 << 4;
        // A curve needs four points for a cubic, so three points fall back to two straight lines.
        QTest::newRow("curve of 3") << true << 3 << 0 << 2;
        QTest::newRow("curve of 4") << true << 4 << 1 << 0;
        // Points 0 to 3 form one cubic, and point 4, left over, is joined by a line.
        QTest::newRow("curve of 5") << true << 5 << 1 << 1;
        QTest::newRow("curve of 7") << true << 7 << 2 << 0;
        QTest::newRow("empty curve") << true << 0 << 0 << 0;
    }

    void curveSegments()
    {
        QFETCH(bool, bezier);
        QFETCH(int, points);
        QFETCH(int, curves);
        QFETCH(int, lines);
        GraphicsBezier curve(bezier);
        for (int i = 0; i < points; ++i)
            curve.addPoint(QPointF(i * 20, (i % 2) * 30));
        const QPainterPath path = curve.outlinePath();
        int curveCount = 0, lineCount = 0;
        QList<QPointF> ends;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.type == QPainterPath::CurveToElement) {
                ++curveCount;
                // QPainterPath stores a cubic as one CurveToElement and two data elements, so the
                // segment's end point is two elements on.
                const QPainterPath::Element end = path.elementAt(i + 2);
                ends.append(QPointF(end.x, end.y));
            } else if (e.type == QPainterPath::LineToElement) {
                ++lineCount;
            }
        }
        QCOMPARE(curveCount, curves);
        QCOMPARE(lineCount, lines);
        // Cubic segments end on points 3, 6, ...
        for (int k = 0; k < ends.size(); ++k)
            QCOMPARE(ends.at(k), curve.m_points.at(3 * (k + 1)));
        // The constructor flag alone decides the type name.
        QCOMPARE(curve.typeName(), bezier ? QString("Bezier") : QString("Polyline"));
    }

    void lineHandles()
    {
        std::unique_ptr<GraphicsLineItem> line(withPoints(new GraphicsLineItem, {QPointF(0, 0), QPointF(100, 0)}));
        QCOMPARE(line->m_handles.size(), 2);
        QCOMPARE(line->handleCount(), 10);
        // The square mark shows the first end and the round mark the second.
        QCOMPARE(line->m_handles.at(0)->roundMark(), int(SizeHandleRect::SquareMark));
        QCOMPARE(line->m_handles.at(1)->roundMark(), int(SizeHandleRect::RoundMark));

        const QList<QPointF> before = scenePoints(line.get());
        // Handle 10 is the second point (9 + 1); only that end moves, and the first stays put.
        line->moveControlPoint(10, before.at(1) + QPointF(0, 5));
        line->normalizeGeometry();
        const QList<QPointF> after = scenePoints(line.get());
        QVERIFY(near(after.at(0), before.at(0)));
        QVERIFY(near(after.at(1), before.at(1) + QPointF(0, 5)));
        // On a line, corner handles 1 and 5 report the position of the second and the first end
        // handle respectively.
        QCOMPARE(line->oppositeHandlePos(1), line->m_handles.at(1)->pos());
        QCOMPARE(line->oppositeHandlePos(5), line->m_handles.at(0)->pos());

        std::unique_ptr<GraphicsLineItem> copy(static_cast<GraphicsLineItem *>(line->clone()));
        QCOMPARE(copy->m_handles.at(0)->roundMark(), int(SizeHandleRect::SquareMark));
        QCOMPARE(copy->m_handles.at(1)->roundMark(), int(SizeHandleRect::RoundMark));
        const QList<QPointF> copied = scenePoints(copy.get());
        // The looser tolerance allows for rounding in the copy.
        QVERIFY(near(copied.at(0), after.at(0), 1e-2) && near(copied.at(1), after.at(1), 1e-2));
    }

    void neighbourPoints()
    {
        std::unique_ptr<GraphicsPolygonItem> polygon(
            withPoints(new GraphicsPolygonItem, {QPointF(0, 0), QPointF(50, 0), QPointF(50, 40)}));
        QPointF p;
        // Handle 9 is the first point and has no previous point, handle 11 is the last and has no
        // next, and handle 8 is a size handle, not a point.
        QVERIFY(!polygon->previousPointScenePos(9, &p));
        QVERIFY(!polygon->nextPointScenePos(11, &p));
        QVERIFY(!polygon->nextPointScenePos(8, &p));
        // Both neighbours asked from the ends come out as the middle point, still at its drawn
        // scene position.
        QVERIFY(polygon->nextPointScenePos(9, &p));
        QVERIFY(near(p, QPointF(50, 0)));
        QVERIFY(polygon->previousPointScenePos(11, &p));
        QVERIFY(near(p, QPointF(50, 0)));
    }

    void widthChangeScalesPoints()
    {
        std::unique_ptr<GraphicsBezier> polyline(
            withPoints(new GraphicsBezier(false), {QPointF(0, 0), QPointF(50, 20), QPointF(100, 0)}));
        QCOMPARE(polyline->m_width, 100.0);
        // Doubling the width from 100 to 200 px scales x about the left edge: 50 goes to 100 and
        // 100 goes to 200, while the y offsets stay the same.
        polyline->setWidthU(pixelsToUnit(200));
        const QPolygonF pts = polyline->m_points;
        const double x0 = pts.boundingRect().left();
        QVERIFY(qAbs((pts[1].x() - x0) - 100) < 1e-2);
        QVERIFY(qAbs((pts[2].x() - x0) - 200) < 1e-2);
        QVERIFY(qAbs(pts[1].y() - pts[0].y() - 20) < 1e-6);
    }

    void lineKeepsItsDirection()
    {
        // The line runs from lower right to upper left, and widening it must keep the second end
        // above and to the left of the first.
        std::unique_ptr<GraphicsLineItem> line(withPoints(new GraphicsLineItem, {QPointF(100, 100), QPointF(0, 0)}));
        line->setWidthU(pixelsToUnit(200));
        const QPointF p0 = line->m_points.at(0), p1 = line->m_points.at(1);
        QVERIFY(p1.x() < p0.x());
        QVERIFY(p1.y() < p0.y());
        QVERIFY(qAbs(p0.x() - p1.x() - 200) < 1e-2);
    }

    // Points without extent along an axis cannot be scaled to a size.
    void flatPolygonNormalisesSafely()
    {
        std::unique_ptr<GraphicsPolygonItem> polygon(
            withPoints(new GraphicsPolygonItem, {QPointF(10, 0), QPointF(10, 50), QPointF(10, 100)}));
        // All x values are 10, so the width is zero; scaling it must not divide by zero or produce
        // non-finite points.
        polygon->setWidthU(pixelsToUnit(80));
        for (const QPointF &p : polygon->m_points)
            QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
        QCOMPARE(polygon->m_width, 0.0);
        QVERIFY(qAbs(polygon->m_height - 100) < 1e-6);
        // The height stays 100 even though y is asked to double, so the whole call has no effect.
        polygon->resizeByHandle(5, 0, 2, polygon->oppositeHandlePos(5)); // refused
        QVERIFY(qAbs(polygon->m_height - 100) < 1e-6);
    }

    void resizeScalesFromTheReferencePoints()
    {
        std::unique_ptr<GraphicsPolygonItem> polygon(
            withPoints(new GraphicsPolygonItem, {QPointF(0, 0), QPointF(100, 0), QPointF(100, 50)}));
        // The corner opposite handle 5 stays fixed for every resize below.
        const QPointF origin = polygon->oppositeHandlePos(5);
        polygon->resizeByHandle(5, 3, 3, origin);
        polygon->resizeByHandle(5, 2, 1.5, origin); // from the same start, not from the previous step
        // 100 × 2 = 200 and 50 × 1.5 = 75; scaling the previous result would have given 600 ×
        // 112.5.
        QVERIFY(qAbs(polygon->m_width - 200) < 1e-6);
        QVERIFY(qAbs(polygon->m_height - 75) < 1e-6);
        polygon->resizeByHandle(6, 5, 2, origin); // handle 6 leaves x alone
        QVERIFY(qAbs(polygon->m_width - 100) < 1e-6);
        // Only y scales: 50 × 2 = 100, and the width returns to the reference 100 even though sx
        // is 5.
        QVERIFY(qAbs(polygon->m_height - 100) < 1e-6);
    }

    void selectedCurveShowsItsControlPolygon()
    {
        GraphicsBezier curve(true);
        // With a transparent pen the curve itself draws nothing, so any painted pixel comes from
        // the selection decoration.
        curve.setPenColor(Qt::transparent);
        for (const QPointF &p : {QPointF(10, 10), QPointF(10, 90), QPointF(90, 90), QPointF(90, 10)})
            curve.addPoint(p);
        // Any pixel that is not white is counted, whatever its colour.
        auto lightGrayPixels = [&curve](bool selected) {
            QImage image(100, 100, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionGraphicsItem option;
            if (selected)
                option.state |= QStyle::State_Selected;
            curve.paint(&painter, &option, nullptr);
            painter.end();
            int count = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x)
                    count += image.pixel(x, y) != QColor(Qt::white).rgb();
            return count;
        };
        QVERIFY(lightGrayPixels(true) > 100);
        QCOMPARE(lightGrayPixels(false), 0);
    }

    void xmlRoundTrip_data()
    {
        QTest::addColumn<QString>("element");
        QTest::newRow("polygon") << "polygon";
        QTest::newRow("line") << "line";
        QTest::newRow("bezier") << "bezier";
        QTest::newRow("polyline") << "polyline";
    }

    void xmlRoundTrip()
    {
        QFETCH(QString, element);
        auto make = [&element]() -> GraphicsPolygonItem * {
            if (element == "polygon")
                return new GraphicsPolygonItem;
            if (element == "line")
                return new GraphicsLineItem;
            // Polyline and bezier both construct a GraphicsBezier; the source flag is set below,
            // while the copy must take its kind from the element name when read.
            return new GraphicsBezier(true); // the element decides
        };
        std::unique_ptr<GraphicsPolygonItem> source(make());
        if (auto *curve = dynamic_cast<GraphicsBezier *>(source.get()))
            curve->m_isBezier = element == "bezier";
        withPoints(source.get(), {QPointF(100, 100), QPointF(180, 120), QPointF(150, 190), QPointF(90, 170)});
        // The rotation makes the round trip cover the item's transform as well as its points.
        source->setRotation(20);
        const QString xml = toXml(source.get());
        QVERIFY2(xml.startsWith("<" + element + " "), qPrintable(xml));
        QCOMPARE(xml.count("<point "), 4);

        std::unique_ptr<GraphicsPolygonItem> copy(make());
        QVERIFY(readInto(copy.get(), xml));
        QCOMPARE(copy->typeName(), source->typeName());
        QCOMPARE(copy->m_points.size(), 4);
        const QList<QPointF> a = scenePoints(source.get()), b = scenePoints(copy.get());
        for (int i = 0; i < 4; ++i)
            QVERIFY2(near(a.at(i), b.at(i), 1e-2), qPrintable(QString::number(i)));
        // Writing the copy gives the same text, so nothing is lost or reformatted when it is read.
        QCOMPARE(toXml(copy.get()), xml);
    }

    void lineNeedsTwoPoints()
    {
        GraphicsLineItem line;
        // A line element with a single point, or with none, is refused.
        QVERIFY(!readInto(&line, "<line width=\"10\" height=\"0\"><point x=\"1\" y=\"2\"/></line>"));
        GraphicsLineItem empty;
        QVERIFY(!readInto(&empty, "<line/>"));
        // Malformed coordinates read as 0 and other children are skipped.
        GraphicsPolygonItem polygon;
        // The points read as (0, 5) and (4, 5); the stored width 3.38667 is 4 × 254 / 300, which
        // matches their 4-pixel span.
        QVERIFY(readInto(&polygon, "<polygon width=\"3.38667\"><point x=\"a\" y=\"5\"/><note/>"
                                   "<point x=\"4\" y=\"5\"/></polygon>"));
        QCOMPARE(polygon.m_points.size(), 2);
        QVERIFY(qAbs(polygon.m_width - 4) < 1e-3);

        // Points that do not fit the stored width are scaled to it, not lost.
        GraphicsPolygonItem stretched;
        // The points span 10 × 5 pixels, but the stored 16.9333 × 8.46667 is 20 × 10 pixels, so
        // reading stretches the points to 20 wide.
        QVERIFY(readInto(&stretched, "<polygon width=\"16.9333\" height=\"8.46667\"><point x=\"0\" y=\"0\"/>"
                                     "<point x=\"10\" y=\"0\"/><point x=\"10\" y=\"5\"/></polygon>"));
        QCOMPARE(stretched.m_points.size(), 3);
        QVERIFY(qAbs(stretched.m_points.boundingRect().width() - 20) < 1e-2);
    }

    // A line whose element stores a size and corner apart from its ends (the
    // fixture's "Rule": 50 x 1 mm stored, ends 500 pixels apart on a level):
    // it is what its ends draw, and shows that size; a copy of it is the same
    // line, written as the original is; the element is written back as read
    // while the ends stay, moved by as far as the line moved.
    void aLineIsWhatItsEndsDraw_data()
    {
        QTest::addColumn<double>("turn");
        QTest::addColumn<bool>("mirrored");
        QTest::newRow("level") << 0.0 << false;
        QTest::newRow("turned") << 30.0 << false;
        QTest::newRow("turned and mirrored") << 30.0 << true;
    }

    void aLineIsWhatItsEndsDraw()
    {
        QFETCH(double, turn);
        QFETCH(bool, mirrored);
        // The width and height of 500 and 10 tenths of a millimetre are the stored 50 × 1 mm,
        // apart from the ends, which lie 500 pixels apart at ±250.
        const QString element = QStringLiteral(
            "<line ObjectName=\"Rule\" IsPrint=\"1\" RibbonType=\"0\" IsLock=\"0\" Opacity=\"100\" ShapeType=\"0\" "
            "ShapeRX=\"0\" ShapeRY=\"0\" PenWidth=\"2\" PenStyle=\"1\" PenCapStyle=\"16\" PenColor=\"#ff203040\" "
            "BrushColor=\"#ff80a0c0\" rotate=\"%1\" HorFlip=\"%2\" VerFlip=\"0\" Left=\"40\" Top=\"360\" z=\"4\" "
            "width=\"500\" height=\"10\" WriteLog=\"0\"><point x=\"-250\" y=\"0\"/><point x=\"250\" y=\"0\"/></line>")
                                    .arg(turn)
                                    .arg(mirrored ? 1 : 0);
        GraphicsLineItem line;
        QVERIFY(readInto(&line, element));
        const QList<QPointF> ends = scenePoints(&line);
        // A horizontal flip reverses the x direction from the first end to the second.
        const double direction = mirrored ? -1 : 1;
        QVERIFY(near(ends.at(1) - ends.at(0), QPointF(direction * 500 * std::cos(qDegreesToRadians(turn)),
                                                      500 * std::sin(qDegreesToRadians(turn))), 1e-9));
        // Its size is that of its ends: 500 pixels at 300 dpi, as it prints.
        QVERIFY(qAbs(line.widthU - 500 * 254 / 300.0) < 1e-3);
        QCOMPARE(line.heightU, 0.0);
        QVERIFY(qAbs(line.widthInUnit() - 42.3333) < 1e-3);
        // Untouched, the element is written back exactly as it was read, stored size included.
        QCOMPARE(toXml(&line), element);

        // A copy draws the same ends and is written as the original.
        std::unique_ptr<GraphicsItem> copy(static_cast<GraphicsItem *>(line.clone()));
        auto *copied = dynamic_cast<GraphicsLineItem *>(copy.get());
        QVERIFY(copied);
        const QList<QPointF> copiedEnds = scenePoints(copied);
        QVERIFY(near(copiedEnds.at(0), ends.at(0)) && near(copiedEnds.at(1), ends.at(1)));
        // (A copy is named by the side it goes on.)
        copied->setObjectName(line.objectName());
        QCOMPARE(toXml(copied), element);
        QCOMPARE(copied->widthU, line.widthU);

        // Moved to the right: written as read but for its corner.
        copied->moveByOffset(30, 0);
        QString moved = element;
        moved.replace(QStringLiteral("Left=\"40\""), QStringLiteral("Left=\"65.4\""));
        QCOMPARE(toXml(copied), moved);
        // Its end dragged: written as it is now.
        copied->moveControlPoint(10, copied->mapToScene(copied->m_points.at(1)) + QPointF(0, 40));
        QVERIFY(!toXml(copied).contains(QStringLiteral("width=\"500\"")));
    }
};

// The moc include that follows is needed because the Q_OBJECT test class is declared in this
// source file.
TOMBRA_TEST_MAIN(TestShapesPolygon)
#include "tst_shapes_polygon.moc"
