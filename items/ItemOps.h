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

double layoutDpi(const QGraphicsItem *item);

// What an item draws on the card, in scene coordinates: a card item's own
// rectangle; for a group, those of the items it holds, at every depth (its
// frame also takes in the grips of its members).
inline QRectF drawnRect(QGraphicsItem *item)
{
    if (GraphicsItem *card = cardItem(item))
        return card->mapRectToScene(card->localRect());
    if (groupItem(item)) {
        QRectF drawn;
        for (QGraphicsItem *child : item->childItems()) {
            if (cardItem(child) || groupItem(child))
                drawn |= drawnRect(child);
        }
        return drawn;
    }
    return item ? item->mapRectToScene(item->boundingRect()) : QRectF();
}

inline QGraphicsItem *clone(QGraphicsItem *item)
{
    // Built at the original's resolution, as its pixels are laid out.
    const GraphicsItem::LaidOutAt laidOut(layoutDpi(item));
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

// Normalises an item whose drawing stays as it is (it only takes a new
// parent, or is written): a card item keeps the lengths it stores where its
// pixels give them back but for their way through pixels, also each member of
// a group, so that grouping, ungrouping and writing change no stored digit.
inline void normalizeKeepingStored(QGraphicsItem *item)
{
    if (GraphicsItem *card = cardItem(item))
        card->normalizeKeepingStoredGeometry();
    else if (GraphicsItemGroup *group = groupItem(item))
        group->normalizeGeometry();
}

// The lock rule for every item of a card side: a locked card item, and a
// group that holds one at any depth, keep their place, size, turn and
// mirror, whatever asks them to change.
inline bool locked(const QGraphicsItem *item)
{
    if (!item)
        return false;
    if (item->type() == GraphicsItem::Type)
        return static_cast<const GraphicsItem *>(item)->itemLock();
    if (item->type() == GraphicsItemGroup::Type)
        return static_cast<const GraphicsItemGroup *>(item)->hasLockedMember();
    return false;
}

// Moves an item of a card side by an offset, unless it is locked.
inline void moveByOffset(QGraphicsItem *item, const QPointF &offset)
{
    if (!item || locked(item))
        return;
    if (GraphicsItem *card = cardItem(item))
        card->moveByOffset(offset.x(), offset.y());
    else if (groupItem(item))
        item->moveBy(offset.x(), offset.y());
}

inline void resize(QGraphicsItem *item, int handle, qreal sx, qreal sy, const QPointF &origin)
{
    if (locked(item))
        return;
    if (GraphicsItem *card = cardItem(item))
        card->resizeByHandle(handle, sx, sy, origin);
    else if (GraphicsItemGroup *group = groupItem(item))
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
    if (locked(item))
        return;
    if (GraphicsItem *card = cardItem(item))
        card->moveControlPoint(handle, scenePos);
    else if (GraphicsItemGroup *group = groupItem(item))
        group->moveControlPoint(handle, scenePos);
}

// Lays an item out again for a new resolution, with everything it holds at
// every depth of groups, turned or mirrored: each item's pixels (place in its
// parent, size, outline, pen, the shift of its transformation) follow the
// resolution, its stored lengths in tenths of a millimetre stay, so it is
// drawn at the same size and place on the card. Every change of a side's
// resolution and every item that enters a side of another resolution goes
// through here. Nothing happens for a resolution that is not positive.
void relayoutForDpi(QGraphicsItem *item, double fromDpi, double toDpi);

// The resolution the pixels of an item (and its members) are laid out at:
// that of the side holding it, else the one it was laid out at off a side
// (that of the side it left, the item it copies, or the one it was built
// at); 0 for a group without card items.
double layoutDpi(const QGraphicsItem *item);

// Lays out an item that is not on a side for the resolution of the side it
// is about to enter, so that it enters laid out for it.
void layOutFor(QGraphicsItem *item, double dpi);

// After a top-level item entered a card side: laid out for the side's
// resolution when its pixels were laid out for another.
void enterSide(QGraphicsItem *item);

} // namespace ItemOps
