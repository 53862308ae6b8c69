#include "items/GraphicsPolygonItem.h"

#include "items/AttributeReader.h"
#include "items/ItemOps.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

GraphicsPolygonItem::GraphicsPolygonItem(QGraphicsItem *parent)
    : GraphicsItem(parent)
{
    applyTypeDefaults();
}

QRectF GraphicsPolygonItem::boundingRect() const
{
    return outlinePath().controlPointRect();
}

QPainterPath GraphicsPolygonItem::outlinePath() const
{
    QPainterPath path;
    if (m_points.isEmpty())
        return path;
    path.addPolygon(QPolygonF(m_points.toPolygon()));
    path.closeSubpath();
    return path;
}

void GraphicsPolygonItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintShape(painter, true);
}

int GraphicsPolygonItem::pointHandleMark(int index) const
{
    Q_UNUSED(index);
    return SizeHandleRect::RoundMark;
}

void GraphicsPolygonItem::appendPointWithHandle(const QPointF &itemPos)
{
    m_points.append(itemPos);
    const int index = m_points.size() - 1;
    m_handles.append(new SizeHandleRect(this, m_points.size() + 8, pointHandleMark(index)));
}

void GraphicsPolygonItem::addPoint(const QPointF &scenePos)
{
    appendPointWithHandle(mapFromScene(scenePos));
    m_handles.last()->setState(2);
}

void GraphicsPolygonItem::dropLastPoint()
{
    if (m_points.isEmpty())
        return;
    prepareGeometryChange();
    m_points.removeLast();
    // The handle of the point is the last one, after any size handles.
    if (!m_handles.isEmpty() && m_handles.last()->handleId() == m_points.size() + 9)
        delete m_handles.takeLast();
    updateRectFromPoints();
    m_refPoints = m_points;
    updateHandles();
}

void GraphicsPolygonItem::endPoints(const QPointF &scenePos)
{
    Q_UNUSED(scenePos);
    const int n = m_points.size();
    if (n > 2) {
        const QPointF last = m_points.at(n - 1);
        const QPointF prev = m_points.at(n - 2);
        const bool repeated = std::fabs(last.x() - prev.x()) <= 1e-12 && std::fabs(last.y() - prev.y()) <= 1e-12;
        const bool rubber = last.x() - 1 == prev.x() && last.y() == prev.y();
        if (repeated || rubber) {
            m_points.removeLast();
            if (!m_handles.isEmpty())
                delete m_handles.takeLast();
        }
    }
    m_refPoints = m_points;
}

bool GraphicsPolygonItem::previousPointScenePos(int handle, QPointF *out) const
{
    if (handle < 10)
        return false;
    const int index = handle - 9;
    if (index - 1 >= m_points.size())
        return false;
    if (out)
        *out = mapToScene(m_points.at(index - 1));
    return true;
}

bool GraphicsPolygonItem::nextPointScenePos(int handle, QPointF *out) const
{
    if (handle <= 8)
        return false;
    const int index = handle - 9;
    if (index + 1 >= m_points.size())
        return false;
    if (out)
        *out = mapToScene(m_points.at(index + 1));
    return true;
}

void GraphicsPolygonItem::updateRectFromPoints()
{
    const QRectF r = m_points.boundingRect();
    m_localRect = r;
    m_width = r.width();
    m_height = r.height();
    updateSizeU();
}

void GraphicsPolygonItem::moveControlPoint(int handle, const QPointF &scenePos)
{
    if (handle <= 8)
        return;
    const int index = handle - 9;
    if (index >= m_points.size())
        return;
    prepareGeometryChange();
    m_points[index] = mapFromScene(scenePos);
    updateRectFromPoints();
    m_refPoints = m_points;
    updateHandles();
}

void GraphicsPolygonItem::resizeByHandle(int handle, qreal sx, qreal sy, const QPointF &origin)
{
    // A zero factor would flatten the points beyond recovery.
    if (!SizeHandleRect::usableFactors(handle, sx, sy))
        return;
    QTransform t;
    t.translate(origin.x(), origin.y());
    t.scale(sx, sy);
    t.translate(-origin.x(), -origin.y());
    prepareGeometryChange();
    // The identity gives the reference points back as they are.
    m_points = sx == 1 && sy == 1 ? m_refPoints : t.map(m_refPoints);
    updateRectFromPoints();
    updateHandles();
}

void GraphicsPolygonItem::fitPointsToSize()
{
    const QRectF r = m_points.boundingRect();
    double w = m_width;
    double h = m_height;
    // Points without extent along an axis cannot be scaled to a size: that
    // axis keeps its extent.
    if (r.width() <= 1e-12)
        w = r.width();
    if (r.height() <= 1e-12)
        h = r.height();
    // A size that differs from the points' extent only by the loss of its
    // way through tenths of a millimetre leaves them as they are; any other
    // size, however small the change, is the size they take.
    const double sx = sameLength(w, r.width()) ? 1.0 : w / r.width();
    const double sy = sameLength(h, r.height()) ? 1.0 : h / r.height();
    if (sx == 1.0 && sy == 1.0)
        return;
    // About the points' centre: whoever set the new size has placed the
    // item's centre where that size puts it (keeping the left or top edge,
    // or the card's centre), also when the item is turned or mirrored.
    const QPointF o = r.center();
    QTransform t;
    t.translate(o.x(), o.y());
    t.scale(sx, sy);
    t.translate(-o.x(), -o.y());
    prepareGeometryChange();
    m_points = t.map(m_refPoints);
    m_localRect = m_points.boundingRect();
}

void GraphicsPolygonItem::centrePointsOnOrigin()
{
    if (parentItem())
        return;
    // The points move by the same amount in item coordinates; only the
    // item's place is found through the scene. Points already centred stay
    // exactly as they are, so no rounding noise creeps in through a turned
    // or mirrored transform.
    const QPointF shift = transformOriginPoint() - m_points.boundingRect().center();
    if (std::fabs(shift.x()) <= 1e-9 && std::fabs(shift.y()) <= 1e-9) {
        updateRectFromPoints();
        return;
    }
    const QPointF d = mapToScene(transformOriginPoint()) - mapToScene(m_points.boundingRect().center());
    prepareGeometryChange();
    for (QPointF &p : m_points)
        p += shift;
    updateRectFromPoints();
    setTransform(transform().translate(d.x(), d.y()));
    moveByOffset(-d);
    setTransform(transform().translate(-d.x(), -d.y()));
}

void GraphicsPolygonItem::normalizeGeometry()
{
    fitPointsToSize();
    centrePointsOnOrigin();
    if (parentItem())
        updateRectFromPoints();
    else
        updateLeftTopFromPos(); // the corner of the size the points have now
    updateHandles();
    m_refPoints = m_points;
}

void GraphicsPolygonItem::scaleLayout(qreal k)
{
    prepareGeometryChange();
    const QTransform s = QTransform::fromScale(k, k);
    m_points = s.map(m_points);
    m_refPoints = s.map(m_refPoints);
    GraphicsItem::scaleLayout(k);
}

void GraphicsPolygonItem::updateHandles()
{
    GraphicsItem::updateHandles();
    for (int i = 0; i < m_points.size() && 8 + i < m_handles.size(); ++i)
        m_handles.at(8 + i)->move(m_points.at(i).x(), m_points.at(i).y());
}

QPainterPath GraphicsPolygonItem::strokedShape() const
{
    const QPainterPath outline = outlinePath();
    if (outline.isEmpty())
        return outline;
    QPainterPathStroker stroker;
    stroker.setCapStyle(m_pen.capStyle());
    stroker.setWidth(m_pen.widthF() <= 0 ? 1e-8 : m_pen.widthF());
    stroker.setJoinStyle(m_pen.joinStyle());
    stroker.setMiterLimit(m_pen.miterLimit());
    QPainterPath result = stroker.createStroke(outline);
    result.addPath(outline);
    return result;
}

void GraphicsPolygonItem::copyPointsFrom(const GraphicsPolygonItem *source)
{
    for (const QPointF &p : source->m_points)
        appendPointWithHandle(p);
    m_refPoints = m_points;
}

QGraphicsItem *GraphicsPolygonItem::clone()
{
    auto *copy = new GraphicsPolygonItem(nullptr);
    copy->takeOverFrom(this);
    copy->copyPointsFrom(this);
    copy->normalizeKeepingStoredGeometry();
    return copy;
}

bool GraphicsPolygonItem::writeXml(QXmlStreamWriter *writer)
{
    writer->writeStartElement(elementName());
    writeBaseAttributes(writer);
    const QPolygonF points = writtenPoints();
    for (const QPointF &p : points) {
        writer->writeStartElement(QStringLiteral("point"));
        writer->writeAttribute(QStringLiteral("x"), QString::number(p.x(), 'g', 6));
        writer->writeAttribute(QStringLiteral("y"), QString::number(p.y(), 'g', 6));
        writer->writeEndElement();
    }
    writer->writeEndElement();
    return true;
}

bool GraphicsPolygonItem::readXml(QXmlStreamReader *reader)
{
    readBaseAttributes(reader);
    while (reader->readNextStartElement()) {
        if (reader->name() == QLatin1String("point")) {
            const QXmlStreamAttributes attrs = reader->attributes();
            const AttributeReader a(attrs);
            const double m = AttributeReader::MaxPixels;
            appendPointWithHandle(QPointF(a.number("x", -m, m), a.number("y", -m, m)));
        }
        reader->skipCurrentElement();
    }
    // The points just read are the base that fitting them to the stored size scales.
    m_refPoints = m_points;
    normalizeKeepingStoredGeometry();
    // Points far beyond the stored size move the item while they are fitted
    // to it: it stays where a document can place it.
    const double m = AttributeReader::MaxLength;
    const QPointF corner(qBound(-m, leftTop.x(), m), qBound(-m, leftTop.y(), m));
    if (corner != leftTop)
        placeAtLeftTop(corner, true);
    return true;
}
