#include "items/GraphicsPrintBlockItem.h"

#include "items/ItemOps.h"

#include <QPainter>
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
    // A block is drawn and printed as every block made here is: white,
    // without an outline, in every pass (so the overlay is left out under
    // it). A fill, an outline or a print flag that a document stores for it,
    // which the Property panel neither shows nor changes, is kept as read
    // and written back, but changes neither the card nor the print.
    if (!painter)
        return;
    const QPainterPath path = shape();
    if (path.isEmpty())
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(printBrush(painter, QBrush(Qt::white, Qt::SolidPattern)));
    painter->drawPath(path);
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
