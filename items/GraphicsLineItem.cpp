#include "items/GraphicsLineItem.h"

#include "items/AttributeReader.h"

#include <QTransform>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

GraphicsLineItem::GraphicsLineItem(QGraphicsItem *parent)
    : GraphicsPolygonItem(parent)
{
    applyTypeDefaults();
    qDeleteAll(m_handles);
    m_handles.clear();
}

int GraphicsLineItem::pointHandleMark(int index) const
{
    return index == 0 ? SizeHandleRect::SquareMark : SizeHandleRect::RoundMark;
}

QRectF GraphicsLineItem::boundingRect() const
{
    return strokedShape().controlPointRect();
}

QPainterPath GraphicsLineItem::outlinePath() const
{
    QPainterPath path;
    if (m_points.size() < 2)
        return path;
    path.moveTo(m_points.at(0));
    path.lineTo(m_points.at(1));
    return path;
}

void GraphicsLineItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintShape(painter, false);
}

void GraphicsLineItem::updateHandles()
{
    for (int i = 0; i < m_handles.size() && i < m_points.size(); ++i)
        m_handles.at(i)->move(m_points.at(i).x(), m_points.at(i).y());
}

void GraphicsLineItem::normalizeGeometry()
{
    if (m_points.size() >= 2) {
        QPointF &p0 = m_points[0];
        QPointF &p1 = m_points[1];
        const double dx = p1.x() - p0.x();
        const double dy = p1.y() - p0.y();
        // A size that differs from the ends only by the loss of its way
        // through tenths of a millimetre leaves them where they are.
        const double w = sameLength(m_width, std::fabs(dx)) ? std::fabs(dx) : m_width;
        const double h = sameLength(m_height, std::fabs(dy)) ? std::fabs(dy) : m_height;
        if (w != std::fabs(dx) || h != std::fabs(dy)) {
            // The ends take the size about their middle, in their direction:
            // whoever set the size has placed the item's centre where that
            // size puts it (keeping the left or top edge whichever end lies
            // there).
            const QPointF middle = (p0 + p1) / 2;
            const QPointF half((dx < 0 ? -w : w) / 2, (dy < 0 ? -h : h) / 2);
            p0 = middle - half;
            p1 = middle + half;
        }
    }
    centrePointsOnOrigin();
    // The stored corner is the one of the size the ends have now, also where
    // they stayed centred (a member resized along its own height).
    if (parentItem())
        updateRectFromPoints();
    else
        updateLeftTopFromPos();
    updateHandles();
    m_refPoints = m_points;
}

QPointF GraphicsLineItem::oppositeHandlePos(int handle) const
{
    if ((handle >= 1 && handle <= 4) || handle == 8)
        return m_handles.size() > 1 ? m_handles.at(1)->pos() : QPointF();
    if (handle >= 5 && handle <= 7)
        return m_handles.isEmpty() ? QPointF() : m_handles.at(0)->pos();
    return QPointF();
}

QGraphicsItem *GraphicsLineItem::clone()
{
    auto *copy = new GraphicsLineItem(nullptr);
    copy->takeOverFrom(this);
    copy->copyPointsFrom(this);
    copy->m_refPoints = m_refPoints;
    // The copy is the line as it is: its size follows its ends already, and
    // it writes what the original writes (moved as far as it is).
    copy->m_asRead = m_asRead;
    copy->normalizeKeepingStoredGeometry();
    return copy;
}

namespace {

// Two places that differ by rounding only (pixels).
bool samePlace(qreal a, qreal b)
{
    return std::fabs(a - b) <= 1e-6 * std::max<qreal>(1.0, std::fabs(b));
}

} // namespace

bool GraphicsLineItem::drawnAsRead(QPointF *place) const
{
    if (!m_asRead.valid || m_points.size() < 2 || m_asRead.points.size() < 2)
        return false;
    // An element places its points about its position: turned, then
    // mirrored (as a reader lays it out: the turn about the item's origin,
    // then its own transformation).
    QTransform laid = QTransform().rotate(angle);
    laid *= QTransform::fromScale(horflip ? -1 : 1, verflip ? -1 : 1);
    const QPointF end0 = mapToScene(m_points.at(0));
    const QPointF end1 = mapToScene(m_points.at(1));
    const QPointF at = end0 - laid.map(m_asRead.points.at(0));
    const QPointF other = at + laid.map(m_asRead.points.at(1));
    if (!samePlace(end1.x(), other.x()) || !samePlace(end1.y(), other.y()))
        return false;
    *place = at;
    return true;
}

GraphicsItem::WrittenLengths GraphicsLineItem::writtenLengths() const
{
    QPointF place;
    if (!drawnAsRead(&place))
        return GraphicsItem::writtenLengths();
    // The element's own size, and its corner moved as far as the place it
    // gives (each axis on its own: one the line did not move along stays as
    // read).
    WrittenLengths lengths = m_asRead.lengths;
    const double tenthsPerPixel = 254.0 / documentDpi();
    if (!samePlace(place.x(), m_asRead.place.x()))
        lengths.leftTop.rx() += (place.x() - m_asRead.place.x()) * tenthsPerPixel;
    if (!samePlace(place.y(), m_asRead.place.y()))
        lengths.leftTop.ry() += (place.y() - m_asRead.place.y()) * tenthsPerPixel;
    return lengths;
}

QPolygonF GraphicsLineItem::writtenPoints() const
{
    QPointF place;
    return drawnAsRead(&place) ? m_asRead.points : m_points;
}

void GraphicsLineItem::scaleLayout(qreal k)
{
    // The element read is laid out anew with the line (its lengths stay).
    m_asRead.points = QTransform::fromScale(k, k).map(m_asRead.points);
    m_asRead.place *= k;
    GraphicsPolygonItem::scaleLayout(k);
}

bool GraphicsLineItem::readXml(QXmlStreamReader *reader)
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
    // A line needs both of its ends.
    if (m_points.size() < 2)
        return false;
    m_asRead.lengths = {leftTop, widthU, heightU};
    m_asRead.points = m_points;
    m_asRead.valid = true;
    drawnAsRead(&m_asRead.place);
    // The line is what its ends draw: its size and corner are theirs (the
    // stored ones where the ends give them back but for rounding), so that
    // the panel shows what prints and nothing fits the ends to a size they
    // never had. Its element is written back as read while its ends stay.
    m_refPoints = m_points;
    m_width = std::fabs(m_points.at(1).x() - m_points.at(0).x());
    m_height = std::fabs(m_points.at(1).y() - m_points.at(0).y());
    normalizeKeepingStoredGeometry();
    m_initialRect = m_localRect;
    return true;
}
