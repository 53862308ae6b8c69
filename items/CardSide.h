#pragma once

#include <QList>

class QGraphicsItem;

// What a card item may ask of the card side (scene) that holds it. The side
// implements this; items never know the scene class itself.
class CardSide
{
public:
    virtual ~CardSide() = default;

    // Horizontal resolution of the side, dots per inch.
    virtual double sideDpi() const = 0;
    // Tells the side's listeners that an item's properties changed.
    virtual void announceItemPropertiesChanged() = 0;
    // The items directly on the side (not inside groups), topmost first.
    virtual QList<QGraphicsItem *> sideTopLevelItems() const = 0;
    // An item of the side is about to be selected or deselected.
    virtual void selectionAboutToChange() {}
    // An item on the side itself (not inside a group) has been selected or
    // deselected: the side keeps the order the operator selected in.
    virtual void itemSelectionChanged(QGraphicsItem *item, bool selected)
    {
        Q_UNUSED(item);
        Q_UNUSED(selected);
    }

    // The card side holding the item, or null when it is on none.
    static CardSide *of(const QGraphicsItem *item);
};
