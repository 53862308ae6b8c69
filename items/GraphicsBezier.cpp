/*
 * Draws an open shape through the point list inherited from the polygon item, either as chained
 * cubic Bezier segments or as a plain polyline. The m_isBezier flag picks the path, the type name
 * and the XML element name. The bounds and the hit shape both come from the stroked outline. When
 * selected, the raw control polygon is drawn over the shape.
 */
#include "items/GraphicsBezier.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QXmlStreamReader>

GraphicsBezier::GraphicsBezier(bool isBezier, QGraphicsItem *parent)
    : GraphicsPolygonItem(parent)
    , m_isBezier(isBezier)
{
    applyTypeDefaults();
}

QString GraphicsBezier::typeName() const
{
    return m_isBezier ? QStringLiteral("Bezier") : QStringLiteral("Polyline");
}

QString GraphicsBezier::elementName() const
{
    return m_isBezier ? QStringLiteral("bezier") : QStringLiteral("polyline");
}

QRectF GraphicsBezier::boundingRect() const
{
    return strokedShape().controlPointRect();
}

QPainterPath GraphicsBezier::outlinePath() const
{
    QPainterPath path;
    const int n = m_points.size();
    if (n == 0)
        return path;
    const QPolygon p = m_points.toPolygon();
    path.moveTo(p.at(0));
    int i = 1;
    if (m_isBezier) {
        // Each cubic segment takes three points after the current one. With 6 points, points 1, 2
        // and 3 form one curve and i becomes 4; 4 + 2 < 6 fails, so points 4 and 5 are joined by
        // lines. A polyline skips this loop, and every point after the first becomes a line.
        while (i + 2 < n) {
            path.cubicTo(p.at(i), p.at(i + 1), p.at(i + 2));
            i += 3;
        }
    }
    for (; i < n; ++i)
        path.lineTo(p.at(i));
    return path;
}

void GraphicsBezier::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    paintShape(painter, false);
    // Width 0 is Qt's cosmetic one-pixel pen, so the guide stays thin at any zoom.
    if (option && (option->state & QStyle::State_Selected)) {
        painter->setPen(QPen(QBrush(Qt::lightGray), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPolyline(m_points);
    }
}

QGraphicsItem *GraphicsBezier::clone()
{
    // Built as a curve; the common settings are copied under that type name.
    auto *copy = new GraphicsBezier(true, nullptr);
    copy->takeOverFrom(this);
    copy->m_isBezier = m_isBezier;
    copy->copyPointsFrom(this);
    copy->normalizeKeepingStoredGeometry();
    return copy;
}

bool GraphicsBezier::readXml(QXmlStreamReader *reader)
{
    // The element name sets the flag before the base reads the rest of the element, so a
    // "polyline" element comes back as a polyline.
    m_isBezier = reader->name() == QLatin1String("bezier");
    return GraphicsPolygonItem::readXml(reader);
}
