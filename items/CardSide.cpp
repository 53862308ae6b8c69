/*
 * Finds the card side that holds an item by casting the item's scene to CardSide.
 */
#include "items/CardSide.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

CardSide *CardSide::of(const QGraphicsItem *item)
{
    if (!item || !item->scene())
        return nullptr;
    return dynamic_cast<CardSide *>(item->scene());
}
