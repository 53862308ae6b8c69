#include "items/GraphicsPrintBlockItem.h"

#include "items/ItemOps.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

GraphicsPrintBlockItem::GraphicsPrintBlockItem(const QRect &rect, QGraphicsItem *parent)
    : GraphicsItem(rect, parent)
{
    updateHandles();
    shapetype = Shape_NO;
    penstyle = NoPen;
    pencapstyle = SquareCap;
    penWidth = 0;
    updatePen(false);
    m_brush = QBrush(Qt::white, Qt::SolidPattern);
    setZValue(1001);
}

void GraphicsPrintBlockItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintShape(painter, true);
}

QGraphicsItem *GraphicsPrintBlockItem::clone()
{
    auto *copy = new GraphicsPrintBlockItem(QRectF(localRect().toRect()).toRect(), nullptr);
    copy->takeOverFrom(this);
    copy->normalizeKeepingStoredGeometry();
    return copy;
}

bool GraphicsPrintBlockItem::writeXml(QXmlStreamWriter *writer)
{
    writer->writeStartElement(QStringLiteral("printBlock"));
    writeBaseAttributes(writer);
    writer->writeEndElement();
    return true;
}

bool GraphicsPrintBlockItem::readXml(QXmlStreamReader *reader)
{
    readBaseAttributes(reader);
    normalizeKeepingStoredGeometry();
    reader->skipCurrentElement();
    return true;
}
