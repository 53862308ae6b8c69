#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <Qt>

class QGraphicsItem;
class QGraphicsScene;

// The stacking order of a card side: where each card item and group stands
// among its siblings (the items at the top level of the side, or the
// members of one group). It is the order the side is drawn in and the order
// a save writes.
//
// A card item or group takes a stacking number, its z value: the siblings
// that take one are numbered 0 (the lowest) upwards, as reading a document
// numbers them. A print block and a magnetic track keep their own z value
// (drawn above the rest) and take none. Every step that changes which items
// stand where among some siblings numbers them again here; every step keeps
// the whole order it found and the one it left (StackingState), which its
// undo and redo give back as they were.
namespace StackingOrder {

// Whether the item takes a stacking number: a card item other than a print
// block or a magnetic track, or a group.
bool takesNumber(const QGraphicsItem *item);

// The top-level card items and groups of a side in stacking order, the
// magnetic tracks left out (they keep their place on the card).
QList<QGraphicsItem *> items(const QGraphicsScene *scene, Qt::SortOrder order = Qt::DescendingOrder);

// The card items and groups a group holds, in stacking order.
QList<QGraphicsItem *> membersOf(const QGraphicsItem *group, Qt::SortOrder order = Qt::DescendingOrder);

// The siblings' order once a group has let its members go: the group's
// siblings, topmost first, with its members, topmost first, in its place.
QList<QGraphicsItem *> releasedOrder(const QGraphicsItem *group);

// The card items and groups among the siblings of an item (the top level of
// its side, or the members of its group), the item included, in stacking
// order; the magnetic tracks left out.
QList<QGraphicsItem *> siblingsOf(const QGraphicsItem *item, Qt::SortOrder order = Qt::DescendingOrder);

// Numbers siblings in the order given, topmost first: those that take a
// number get count - 1 down to 0, the others keep their z value.
void number(const QList<QGraphicsItem *> &descending);

} // namespace StackingOrder

// The stacking order of a side as it stands: the z value of every card item
// and group at every depth, and the order of siblings that share one.
// Restoring it gives each item that is still a sibling of the same items its
// z value and its place among them back.
class StackingState
{
public:
    static StackingState capture(const QGraphicsScene *scene);
    void restore() const;
    bool operator==(const StackingState &other) const;
    bool isEmpty() const { return m_siblings.isEmpty(); }

private:
    struct Entry
    {
        QGraphicsItem *item = nullptr;
        QPointer<QObject> object; // the item's QObject: a freed item is passed over
        qreal z = 0;
        bool operator==(const Entry &other) const { return item == other.item && z == other.z; }
    };
    // One list for the top level and one for each group, lowest first.
    QList<QList<Entry>> m_siblings;
    static void captureSiblings(const QList<QGraphicsItem *> &ascending, QList<QList<Entry>> *into);
};
