/*
 * Clones each given item through ItemOps::clone when the payload is made, skipping the items that
 * fail, and deletes the clones with the payload.
 */
#include "items/ShapeMimeData.h"

#include "items/ItemOps.h"

ShapeMimeData::ShapeMimeData(const QList<QGraphicsItem *> &items)
{
    for (QGraphicsItem *item : items) {
        if (QGraphicsItem *copy = ItemOps::clone(item))
            m_items.append(copy);
    }
}

ShapeMimeData::~ShapeMimeData()
{
    for (QGraphicsItem *item : qAsConst(m_items))
        delete item;
}
