#include "items/GraphicsLineItem.h"

#include "items/AttributeReader.h"

#include <QXmlStreamReader>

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
    copy->normalizeKeepingStoredGeometry();
    return copy;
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
    m_refPoints = m_points;
    updateHandles();
    // The line as read is where its edits start from: its ends, and the
    // size and corner it stores, also where that size does not follow the
    // ends (as other programs write it). An edit that comes back gives both
    // back as they were.
    m_initialRect = m_localRect;
    return true;
}
