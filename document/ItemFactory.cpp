#include "document/ItemFactory.h"

#include "editor/DrawScene.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsBezier.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsLineItem.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"

namespace ItemFactory {

GraphicsItem *createItem(const QString &name, DrawScene *scene)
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
    if (name == QLatin1String("MagTrack")) {
        const QRectF card = scene ? scene->sceneRect() : QRectF();
        return new GraphicsMagTrackItem(scene ? &card : nullptr, GraphicsMagTrackItem::track1);
    }
    return nullptr;
}

bool takesStackingNumber(const QString &elementName)
{
    return elementName != QLatin1String("printBlock") && elementName != QLatin1String("MagTrack");
}

} // namespace ItemFactory
