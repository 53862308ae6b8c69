/*
 * Turns document element names into card items and reads each one from XML. createItem maps a name
 * to a new item with a placeholder rectangle. readItem builds that item under the document's
 * resolution, puts it in an optional host scene, then lets it read its own element. On failure it
 * takes the item out again, deletes it and leaves the reader past the element. takesStackingNumber
 * picks out the two kinds whose element fixes their stacking order.
 */
#include "document/ItemFactory.h"

#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsItem.h"
#include "items/GraphicsBezier.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsLineItem.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"

#include <QGraphicsScene>
#include <QXmlStreamReader>

namespace ItemFactory {

// Names are compared case-sensitively against fixed spellings, so "Rect" or "magtrack" falls
// through to null just like an unknown name.
GraphicsItem *createItem(const QString &name, const QRectF &cardRect)
{
    // The element sets the real geometry.
    const QRect placeholder(0, 0, 10, 10);
    if (name == QLatin1String("rect"))
        return new GraphicsRectItem(placeholder, false);
    if (name == QLatin1String("roundrect"))
        return new GraphicsRectItem(placeholder, true);
    if (name == QLatin1String("ellipse"))
        return new GraphicsEllipseItem(placeholder);
    if (name == QLatin1String("polygon"))
        return new GraphicsPolygonItem;
    if (name == QLatin1String("bezier"))
        return new GraphicsBezier(true);
    if (name == QLatin1String("polyline"))
        return new GraphicsBezier(false);
    if (name == QLatin1String("line"))
        return new GraphicsLineItem;
    if (name == QLatin1String("text"))
        return new GraphicsSimpleTextItem(placeholder, false);
    if (name == QLatin1String("date"))
        return new GraphicsSimpleTextItem(placeholder, true);
    if (name == QLatin1String("image"))
        return new GraphicsPixmapItem(placeholder);
    if (name == QLatin1String("barcode"))
        return new GraphicsBarCodeItem(placeholder, false);
    if (name == QLatin1String("barcode2d"))
        return new GraphicsBarCodeItem(placeholder, true);
    if (name == QLatin1String("printBlock"))
        return new GraphicsPrintBlockItem(placeholder);
    if (name == QLatin1String("MagTrack"))
        return new GraphicsMagTrackItem(&cardRect, GraphicsMagTrackItem::track1);
    return nullptr;
}

GraphicsItem *readItem(QXmlStreamReader *reader, const QRectF &cardRect, double dpi, QGraphicsScene *host)
{
    // The name is copied now because the reader moves on while the item reads, and it is still
    // needed to recognise a start element left unfinished.
    const QString elementName = reader->name().toString();
    // Laid out at the document's resolution from the start, whatever a new
    // document's would be: a member of a group is read and grouped before
    // the group enters the side.
    const GraphicsItem::LaidOutAt laidOut(dpi);
    GraphicsItem *item = createItem(elementName, cardRect);
    if (!item) {
        // Skipping the unknown element whole keeps the caller's loop on the next sibling instead
        // of descending into its children.
        reader->skipCurrentElement();
        return nullptr;
    }
    // The item joins the scene before readXml, so it reads its element while it is already in that
    // scene.
    if (host)
        host->addItem(item);
    if (!item->readXml(reader)) {
        // The item is taken out of the host scene before deletion, undoing the add above.
        if (host)
            host->removeItem(item);
        delete item;
        // Go on with the next element, wherever the item stopped.
        if (reader->isStartElement() && reader->name() == elementName)
            reader->skipCurrentElement();
        return nullptr;
    }
    return item;
}

bool takesStackingNumber(const QString &elementName)
{
    // Any other name, an unknown one included, gives true.
    return elementName != QLatin1String("printBlock") && elementName != QLatin1String("MagTrack");
}

} // namespace ItemFactory
