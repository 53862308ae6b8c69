#pragma once

// Operations on any item of a card side, card item or group: the two share
// AbstractShapeType's virtual operations without a common class.

#include "items/GraphicsItem.h"
#include "items/GraphicsItemGroup.h"

#include <cmath>

namespace ItemOps {

inline GraphicsItem *cardItem(QGraphicsItem *item)
{
    return (item && item->type() == GraphicsItem::Type) ? static_cast<GraphicsItem *>(item) : nullptr;
}

inline GraphicsItemGroup *groupItem(QGraphicsItem *item)
{
    return (item && item->type() == GraphicsItemGroup::Type) ? static_cast<GraphicsItemGroup *>(item)
                                                              : nullptr;
}

// True for a member of a group.
inline bool inGroup(const QGraphicsItem *item)
{
    return dynamic_cast<QGraphicsItemGroup *>(item->parentItem()) != nullptr;
}

inline QObject *object(QGraphicsItem *item)
{
    if (GraphicsItem *card = cardItem(item))
        return card;
    return groupItem(item);
}

inline QGraphicsItem *clone(QGraphicsItem *item)
{
    if (GraphicsItem *card = cardItem(item))
        return card->clone();
    if (GraphicsItemGroup *group = groupItem(item))
        return group->clone();
    return nullptr;
}

inline void normalize(QGraphicsItem *item)
{
    if (GraphicsItem *card = cardItem(item))
        card->normalizeGeometry();
    else if (GraphicsItemGroup *group = groupItem(item))
        group->normalizeGeometry();
}

// A locked card item is neither resized nor reshaped by its handles; a
// member of a group follows its group.
inline bool handlesLocked(const GraphicsItem *card)
{
    return card->itemLock() && !inGroup(card);
}

inline void resize(QGraphicsItem *item, int handle, qreal sx, qreal sy, const QPointF &origin)
{
    if (GraphicsItem *card = cardItem(item)) {
        if (!handlesLocked(card))
            card->resizeByHandle(handle, sx, sy, origin);
    } else if (GraphicsItemGroup *group = groupItem(item))
        group->resizeByHandle(handle, sx, sy, origin);
}

inline QPointF oppositeHandlePos(QGraphicsItem *item, int handle)
{
    if (GraphicsItem *card = cardItem(item))
        return card->oppositeHandlePos(handle);
    if (GraphicsItemGroup *group = groupItem(item))
        return group->oppositeHandlePos(handle);
    return QPointF();
}

inline void moveControlPoint(QGraphicsItem *item, int handle, const QPointF &scenePos)
{
    if (GraphicsItem *card = cardItem(item)) {
        if (!handlesLocked(card))
            card->moveControlPoint(handle, scenePos);
    } else if (GraphicsItemGroup *group = groupItem(item))
        group->moveControlPoint(handle, scenePos);
}

} // namespace ItemOps
