/*
 * Draws an ellipse filling the inherited rectangle, or a pie slice of it between a start and an
 * end angle in whole degrees. Handles 9 and 10 sit on the rim at those angles; dragging one turns
 * the pointer's direction from the centre into that angle, then reorders the pair. The outline is
 * a full ellipse when the sweep is a whole turn, otherwise a closed pie from the centre. The end
 * angle is written and read under the attribute name "spanAngle".
 */
#include "items/GraphicsEllipseItem.h"

#include "items/AttributeReader.h"
#include "items/ItemOps.h"

#include <QPainter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

GraphicsEllipseItem::GraphicsEllipseItem(const QRect &rect, QGraphicsItem *parent)
    : GraphicsRectItem(rect, false, parent)
{
    applyTypeDefaults();
    // 40 to 400 sweeps exactly 360 degrees, so a new item draws a full ellipse until a handle is
    // dragged.
    m_startAngle = 40;
    m_endAngle = 400;
    m_handles.append(new SizeHandleRect(this, 9, SizeHandleRect::RoundMark));
    m_handles.append(new SizeHandleRect(this, 10, SizeHandleRect::RoundMark));
    updateHandles();
}

QRectF GraphicsEllipseItem::boundingRect() const
{
    return outlinePath().controlPointRect();
}

QPainterPath GraphicsEllipseItem::outlinePath() const
{
    QPainterPath path;
    const int a = qMax(m_startAngle, m_endAngle);
    const int b = qMin(m_startAngle, m_endAngle);
    const QRectF local = localRect();
    if (local.width() == 0 && local.height() == 0)
        return path;
    // The sweep is capped at one turn: start -90 and end 400 give 490, capped to 360, so a full
    // ellipse. Start 40 and end 130 give a 90-degree pie starting at 40.
    const int sweep = qMin(a - b, 360);
    const QRectF r = pixelRect();
    if (sweep % 360 != 0) {
        const QPointF c = local.center();
        path.moveTo(std::round(c.x()), std::round(c.y()));
        path.arcTo(r, b, sweep);
        path.closeSubpath();
    } else {
        path.addEllipse(r);
    }
    return path;
}

void GraphicsEllipseItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintShape(painter, true);
}

void GraphicsEllipseItem::updateHandles()
{
    GraphicsItem::updateHandles();
    const QPointF c = localRect().center();
    for (SizeHandleRect *handle : qAsConst(m_handles)) {
        int angle = 0;
        if (handle->handleId() == 9)
            angle = m_startAngle;
        else if (handle->handleId() == 10)
            angle = m_endAngle;
        else
            continue;
        // The angle is negated because screen y grows downwards. At 90 degrees the sine is -1, so
        // the handle lands at the top of the rim, at c.y - height/2.
        const double rad = -angle * kPi / 180.0;
        handle->move(c.x() + m_width / 2 * std::cos(rad), c.y() + m_height / 2 * std::sin(rad));
    }
}

void GraphicsEllipseItem::moveControlPoint(int handle, const QPointF &scenePos)
{
    const QPointF p = mapFromScene(scenePos);
    const QPointF c = localRect().center();
    // The negated atan2 gives screen-counter-clockwise degrees in (-180, 180], truncated toward
    // zero. A point straight above the centre gives 90.
    const int angle = int(std::trunc(-std::atan2(p.y() - c.y(), p.x() - c.x()) * 180.0 / kPi));
    if (handle == 9)
        m_startAngle = angle;
    else if (handle == 10)
        m_endAngle = angle;
    prepareGeometryChange();
    // The start is brought below the end: start 170 and end 10 become -190 and 10, a 200-degree
    // sweep. If the start is still above the end, the two are swapped. A span wider than one turn
    // falls back to the default full ellipse.
    if (m_startAngle > m_endAngle)
        m_startAngle -= 360;
    if (m_startAngle > m_endAngle)
        std::swap(m_startAngle, m_endAngle);
    if (std::abs(m_endAngle - m_startAngle) > 360) {
        m_startAngle = 40;
        m_endAngle = 400;
    }
    updateHandles();
}

QGraphicsItem *GraphicsEllipseItem::clone()
{
    // Built from the pixel rectangle; takeOverFrom then replaces the place and settings, and the
    // angles are copied before normalising.
    auto *copy = new GraphicsEllipseItem(pixelRect().toRect(), nullptr);
    copy->takeOverFrom(this);
    copy->m_startAngle = m_startAngle;
    copy->m_endAngle = m_endAngle;
    copy->normalizeKeepingStoredGeometry();
    return copy;
}

bool GraphicsEllipseItem::writeXml(QXmlStreamWriter *writer)
{
    writer->writeStartElement(QStringLiteral("ellipse"));
    writer->writeAttribute(QStringLiteral("startAngle"), QString::number(m_startAngle));
    writer->writeAttribute(QStringLiteral("spanAngle"), QString::number(m_endAngle));
    writeBaseAttributes(writer);
    writer->writeEndElement();
    return true;
}

bool GraphicsEllipseItem::readXml(QXmlStreamReader *reader)
{
    // Angles beyond two turns either way mean nothing more.
    const QXmlStreamAttributes attrs = reader->attributes();
    const AttributeReader a(attrs);
    m_startAngle = a.integer("startAngle", -720, 720);
    m_endAngle = a.integer("spanAngle", -720, 720);
    readBaseAttributes(reader);
    // Normalising re-centres the rectangle read by the base, keeping the stored size and corner
    // when only rounding changed them.
    normalizeKeepingStoredGeometry();
    reader->skipCurrentElement();
    return true;
}
