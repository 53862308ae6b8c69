/*
 * Draws and stores a rectangle, plain or with rounded corners. The outline is the local rectangle
 * rounded to whole pixels, and each corner radius is its ratio times the width or height. Dragging
 * handle 9 or 10 sets a ratio, which updateHandles then uses to place that handle. writeXml and
 * readXml carry the ratios as the rx and ry attributes of a roundrect element.
 */
#include "items/GraphicsRectItem.h"

#include "items/AttributeReader.h"
#include "items/ItemOps.h"

#include <QPainter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

GraphicsRectItem::GraphicsRectItem(const QRect &rect, bool isRound, QGraphicsItem *parent)
    : GraphicsItem(rect, parent)
    , m_isRound(isRound)
{
    applyTypeDefaults();
    // Only a rounded rectangle gets the two radius handles, which are found later by their ids 9
    // and 10.
    if (m_isRound) {
        m_handles.append(new SizeHandleRect(this, 9, SizeHandleRect::RoundMark));
        m_handles.append(new SizeHandleRect(this, 10, SizeHandleRect::RoundMark));
    }
    updateHandles();
}

QString GraphicsRectItem::typeName() const
{
    return m_isRound ? QStringLiteral("RoundRect") : QStringLiteral("Rectangle");
}

QRectF GraphicsRectItem::pixelRect() const
{
    return QRectF(localRect().toRect());
}

QPainterPath GraphicsRectItem::outlinePath() const
{
    const QRectF r = pixelRect();
    QPainterPath path;
    if (!m_isRound) {
        path.addRect(r);
        return path;
    }
    // A zero ratio gives a square corner; any other ratio gets half a pixel added, so ratio 0.1 on
    // width 200 gives radius 20.5.
    const double rx = m_radiusRatioX > 0 ? m_radiusRatioX * m_width + 0.5 : 0.0;
    const double ry = m_radiusRatioY > 0 ? m_radiusRatioY * m_height + 0.5 : 0.0;
    path.addRoundedRect(r, rx, ry, Qt::AbsoluteSize);
    return path;
}

void GraphicsRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintShape(painter, true);
}

void GraphicsRectItem::updateHandles()
{
    GraphicsItem::updateHandles();
    if (!m_isRound)
        return;
    const QRectF r = localRect();
    const qreal right = r.x() + r.width();
    // For rect (0,0,200,90) with y ratio 1/3, handle 9 sits on the right edge at (200,30); handle
    // 10 sits on the top edge, the x radius left of the right edge.
    for (SizeHandleRect *handle : qAsConst(m_handles)) {
        if (handle->handleId() == 9)
            handle->move(right, r.y() + r.height() * m_radiusRatioY);
        else if (handle->handleId() == 10)
            handle->move(right - r.width() * m_radiusRatioX, r.y());
    }
}

void GraphicsRectItem::moveControlPoint(int handle, const QPointF &scenePos)
{
    const QPointF p = mapFromScene(scenePos);
    const QRectF r = localRect();
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (handle == 9) {
        // The y is truncated and held between the top and the vertical middle, so the ratio stays
        // within 0 to 0.5: with top 0 and height 90, a drag to y 60 is held at 45, giving 0.5. A
        // zero height divides by 1.
        double v = std::trunc(p.y());
        if (v > y + h / 2)
            v = std::trunc(y + h / 2);
        if (y > v)
            v = std::trunc(y);
        double d = std::trunc(h);
        if (d == 0)
            d = 1;
        m_radiusRatioY = std::fabs(y - v) / d;
    } else if (handle == 10) {
        // The x is held between the horizontal middle and the right edge: with left 0 and width
        // 200, x 150 gives 50 / 200 = 0.25.
        double v = std::trunc(p.x());
        if (v < x + w / 2)
            v = std::trunc(x + w / 2);
        if (v > x + w)
            v = std::trunc(x + w);
        double d = std::trunc(w);
        if (d == 0)
            d = 1;
        m_radiusRatioX = std::fabs((x + w) - v) / d;
    }
    prepareGeometryChange();
    updateHandles();
}

QGraphicsItem *GraphicsRectItem::clone()
{
    auto *copy = new GraphicsRectItem(pixelRect().toRect(), m_isRound, nullptr);
    copy->takeOverFrom(this);
    // The new item starts with the default ratios, so the source's are copied before its geometry
    // is normalised.
    copy->m_radiusRatioX = m_radiusRatioX;
    copy->m_radiusRatioY = m_radiusRatioY;
    copy->normalizeKeepingStoredGeometry();
    return copy;
}

bool GraphicsRectItem::writeXml(QXmlStreamWriter *writer)
{
    if (m_isRound) {
        writer->writeStartElement(QStringLiteral("roundrect"));
        writer->writeAttribute(QStringLiteral("rx"), QString::number(m_radiusRatioX, 'g', 6));
        writer->writeAttribute(QStringLiteral("ry"), QString::number(m_radiusRatioY, 'g', 6));
    } else {
        writer->writeStartElement(QStringLiteral("rect"));
    }
    writeBaseAttributes(writer);
    writer->writeEndElement();
    return true;
}

bool GraphicsRectItem::readXml(QXmlStreamReader *reader)
{
    // The element name, not the constructor's flag, decides whether the item is rounded.
    m_isRound = reader->name() == QLatin1String("roundrect");
    if (m_isRound) {
        // The radii are parts of the width and height: 0 to a half.
        const QXmlStreamAttributes attrs = reader->attributes();
        const AttributeReader a(attrs);
        m_radiusRatioX = a.number("rx", 0.0, 0.5);
        m_radiusRatioY = a.number("ry", 0.0, 0.5);
    }
    readBaseAttributes(reader);
    normalizeKeepingStoredGeometry();
    reader->skipCurrentElement();
    return true;
}
