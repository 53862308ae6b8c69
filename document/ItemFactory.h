#pragma once

#include <QRectF>
#include <QString>

class GraphicsItem;
class QGraphicsScene;
class QXmlStreamReader;

// Creates the card item that a document element stands for.
namespace ItemFactory {

// A new item for the element name, without parent and with a placeholder
// rectangle (its element sets the real geometry); a magnetic track lies on
// the card rectangle. Null when the name is no item kind. Groups are read by
// the document reader itself.
GraphicsItem *createItem(const QString &elementName, const QRectF &cardRect);

// Reads the item of the element the reader stands at, laid out at dpi (the
// resolution of the document it belongs to). With a host scene the item is
// placed there before it reads its element, else it is left without scene.
// An element that is no item kind, or that its item cannot read, is passed
// over: the result is null and the reader stands after the element.
GraphicsItem *readItem(QXmlStreamReader *reader, const QRectF &cardRect, double dpi,
                       QGraphicsScene *host = nullptr);

// False for the kinds that keep the stacking order their element gives them
// (print blocks and magnetic tracks), true for every other item.
bool takesStackingNumber(const QString &elementName);

} // namespace ItemFactory
