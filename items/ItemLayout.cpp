/*
 * Moves item trees between resolutions. relayoutForDpi scales every card item and group by
 * toDpi/fromDpi and records toDpi on each card item. layoutDpi, layOutFor and enterSide take the
 * source resolution from the side holding the item, or from the resolution a card item recorded. A
 * group records none of its own; the first card item found depth-first in it supplies one.
 */
#include "items/ItemOps.h"

#include "items/CardSide.h"

#include <cmath>

namespace ItemOps {

namespace {

bool usableDpi(double dpi)
{
    // Rejects NaN, infinities, zero and negative values.
    return std::isfinite(dpi) && dpi > 0;
}

// The resolution recorded off a side by the first card item of a tree.
double recordedDpi(const QGraphicsItem *item)
{
    if (item->type() == GraphicsItem::Type)
        return static_cast<const GraphicsItem *>(item)->m_layoutDpi;
    if (item->type() != GraphicsItemGroup::Type)
        return 0;
    const QList<QGraphicsItem *> children = item->childItems();
    for (const QGraphicsItem *child : children) {
        const double dpi = recordedDpi(child);
        // The first positive resolution found, searching depth-first, wins.
        if (dpi > 0)
            return dpi;
    }
    return 0;
}

void scaleTree(QGraphicsItem *item, double k, double toDpi)
{
    if (GraphicsItem *card = cardItem(item)) {
        // Off a side the item's own resolution is the one it is laid out at.
        card->m_layoutDpi = toDpi;
        card->scaleLayout(k);
    } else if (GraphicsItemGroup *group = groupItem(item)) {
        group->scaleLayout(k);
        const QList<QGraphicsItem *> children = group->childItems();
        for (QGraphicsItem *child : children)
            scaleTree(child, k, toDpi);
    }
}

} // namespace

void relayoutForDpi(QGraphicsItem *item, double fromDpi, double toDpi)
{
    if (!item || !usableDpi(fromDpi) || !usableDpi(toDpi))
        return;
    if (fromDpi == toDpi) {
        // With equal resolutions nothing is scaled; only a card item's record is set, and group
        // members are left as they are.
        if (GraphicsItem *card = cardItem(item))
            card->m_layoutDpi = toDpi;
        return;
    }
    // The scale factor is the ratio of the two resolutions: going from 300 to 600 dpi gives k = 2.
    scaleTree(item, toDpi / fromDpi, toDpi);
}

double layoutDpi(const QGraphicsItem *item)
{
    if (!item)
        return 0;
    if (const CardSide *side = CardSide::of(item))
        return side->sideDpi();
    return recordedDpi(item);
}

void layOutFor(QGraphicsItem *item, double dpi)
{
    // Acts only on items that are not yet in a scene.
    if (!item || item->scene())
        return;
    const double from = recordedDpi(item);
    if (from > 0)
        relayoutForDpi(item, from, dpi);
}

void enterSide(QGraphicsItem *item)
{
    const CardSide *side = CardSide::of(item);
    // Only top-level items on a side are laid out here.
    if (!side || item->parentItem())
        return;
    const double from = recordedDpi(item);
    if (from > 0 && from != side->sideDpi())
        relayoutForDpi(item, from, side->sideDpi());
}

} // namespace ItemOps
