#include "items/GraphicsItemGroup.h"

#include "items/GraphicsItem.h"

#include <QXmlStreamWriter>

#include <cstdlib>

GraphicsItemGroup::GraphicsItemGroup(QGraphicsItem *parent)
    : QObject(nullptr)
    , AbstractShapeType<QGraphicsItemGroup>(parent)
{
    const int r = (std::rand() % 32) * 8;
    const int g = (std::rand() % 32) * 8;
    const int b = (std::rand() % 32) * 8;
    m_brush = QBrush(QColor(r, g, b, 255), Qt::SolidPattern);
    m_pen = QPen(Qt::NoPen);
    for (int id = 1; id <= 8; ++id)
        m_handles.append(new SizeHandleRect(this, id, SizeHandleRect::SquareMark));
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    setAcceptHoverEvents(true);
}

GraphicsItemGroup::~GraphicsItemGroup() = default;

void GraphicsItemGroup::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
}

void GraphicsItemGroup::updateHandles()
{
    const qreal x = m_rect.x(), y = m_rect.y(), w = m_rect.width(), h = m_rect.height();
    for (SizeHandleRect *handle : qAsConst(m_handles)) {
        switch (handle->handleId()) {
        case 1: handle->move(x, y); break;
        case 2: handle->move(x + w / 2, y); break;
        case 3: handle->move(x + w, y); break;
        case 4: handle->move(x + w, y + h / 2); break;
        case 5: handle->move(x + w, y + h); break;
        case 6: handle->move(x + w / 2, y + h); break;
        case 7: handle->move(x, y + h); break;
        case 8: handle->move(x, y + h / 2); break;
        default: break;
        }
    }
}

QVariant GraphicsItemGroup::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == QGraphicsItem::ItemSelectedHasChanged) {
        if (dynamic_cast<QGraphicsItemGroup *>(parentItem())) {
            setSelected(false);
            return QVariant(false);
        }
        const bool selected = value.toBool();
        for (SizeHandleRect *handle : qAsConst(m_handles))
            handle->setState(selected ? 2 : 0);
        if (selected)
            updateHandles();
    }
    return QGraphicsItemGroup::itemChange(change, value);
}

bool GraphicsItemGroup::readXml(QXmlStreamReader *reader)
{
    Q_UNUSED(reader);
    return true;
}

bool GraphicsItemGroup::writeXml(QXmlStreamWriter *writer)
{
    writer->writeStartElement(QStringLiteral("group"));
    writer->writeAttribute(QStringLiteral("x"), QString::number(pos().x(), 'g', 6));
    writer->writeAttribute(QStringLiteral("y"), QString::number(pos().y(), 'g', 6));
    writer->writeAttribute(QStringLiteral("rotate"), QString::number(rotation(), 'g', 6));
    const QList<QGraphicsItem *> children = childItems();
    for (QGraphicsItem *child : children) {
        if (child->type() == SizeHandleRect::Type)
            continue;
        // Out of the group the member carries the group's transformation, so
        // it is written as it would be at the top level.
        removeFromGroup(child);
        if (child->type() == GraphicsItem::Type) {
            auto *item = static_cast<GraphicsItem *>(child);
            item->normalizeGeometry();
            item->writeXml(writer);
        } else if (child->type() == GraphicsItemGroup::Type) {
            auto *group = static_cast<GraphicsItemGroup *>(child);
            group->normalizeGeometry();
            group->writeXml(writer);
        }
        addToGroup(child);
    }
    writer->writeEndElement();
    return true;
}
