#include "document/ItemFactory.h"

#include "editor/DrawScene.h"
#include "items/GraphicsItem.h"

namespace ItemFactory {

GraphicsItem *createItem(const QString &elementName, DrawScene *scene)
{
    Q_UNUSED(scene)
    Q_UNUSED(elementName)
    return nullptr;
}

bool takesStackingNumber(const QString &elementName)
{
    return elementName != QLatin1String("printBlock") && elementName != QLatin1String("MagTrack");
}

} // namespace ItemFactory
