/*
 * Assigns stacking numbers (z values) among sibling card items and groups, and records and replays
 * the z order of a whole scene. The listing helpers give siblings in order with magnetic tracks
 * left out, releasedOrder splices a group's members into its place, and number hands out
 * descending z values. StackingState keeps one list per sibling set and restores the z values
 * first, then re-sorts ties with stackBefore.
 */
#include "editor/StackingOrder.h"

#include "items/ItemOps.h"

#include <QGraphicsScene>

#include <algorithm>

namespace {

// These kinds follow the itemKind numbering: 6 is a magnetic track, 7 a print block.
constexpr int kMagTrackKind = 6;
constexpr int kPrintBlockKind = 7;

// A card item or group that stands in the order the operator changes.
bool stacked(const QGraphicsItem *item)
{
    // Print blocks are listed here but take no number; only magnetic tracks are left out of the
    // lists.
    if (item->type() == GraphicsItemGroup::Type)
        return true;
    return item->type() == GraphicsItem::Type
           && static_cast<const GraphicsItem *>(item)->itemKind() != kMagTrackKind;
}

} // namespace

namespace StackingOrder {

bool takesNumber(const QGraphicsItem *item)
{
    if (!item)
        return false;
    if (item->type() == GraphicsItemGroup::Type)
        return true;
    if (item->type() != GraphicsItem::Type)
        return false;
    const int kind = static_cast<const GraphicsItem *>(item)->itemKind();
    return kind != kMagTrackKind && kind != kPrintBlockKind;
}

QList<QGraphicsItem *> items(const QGraphicsScene *scene, Qt::SortOrder order)
{
    QList<QGraphicsItem *> result;
    if (!scene)
        return result;
    const QList<QGraphicsItem *> all = scene->items(order);
    for (QGraphicsItem *item : all) {
        // scene->items() also returns children, so only parentless items are kept.
        if (!item->parentItem() && stacked(item))
            result.append(item);
    }
    return result;
}

QList<QGraphicsItem *> membersOf(const QGraphicsItem *group, Qt::SortOrder order)
{
    QList<QGraphicsItem *> result;
    if (!group)
        return result;
    // childItems() lists them lowest first.
    for (QGraphicsItem *child : group->childItems()) {
        if (stacked(child))
            result.append(child);
    }
    if (order == Qt::DescendingOrder)
        std::reverse(result.begin(), result.end());
    return result;
}

QList<QGraphicsItem *> siblingsOf(const QGraphicsItem *item, Qt::SortOrder order)
{
    if (!item)
        return {};
    const QGraphicsItem *parent = item->parentItem();
    // An item in no scene gives an empty list, because items() returns nothing for a null scene.
    return parent ? membersOf(parent, order) : items(item->scene(), order);
}

// Example: siblings [A, G, B], topmost first, with G holding [m1, m2], give [A, m1, m2, B].
// Inserting at one index from the last member backwards keeps the members' order. A group not
// among the listed siblings leaves the order unchanged.
QList<QGraphicsItem *> releasedOrder(const QGraphicsItem *group)
{
    QList<QGraphicsItem *> order = siblingsOf(group);
    const int at = order.indexOf(const_cast<QGraphicsItem *>(group));
    if (at < 0)
        return order;
    order.removeAt(at);
    const QList<QGraphicsItem *> members = membersOf(group);
    for (int i = members.size() - 1; i >= 0; --i)
        order.insert(at, members.at(i));
    return order;
}

// Two passes: count the items that take a number, then count down. Example: [group, print block,
// card] gives the group 1 and the card 0, and the print block keeps its z.
void number(const QList<QGraphicsItem *> &descending)
{
    int n = 0;
    for (const QGraphicsItem *item : descending)
        n += takesNumber(item) ? 1 : 0;
    for (QGraphicsItem *item : descending) {
        if (takesNumber(item))
            item->setZValue(--n);
    }
}

} // namespace StackingOrder

// ---------------------------------------------------------------------------
// StackingState

void StackingState::captureSiblings(const QList<QGraphicsItem *> &ascending, QList<QList<Entry>> *into)
{
    // A group's member levels are appended before the level that holds the group, so deeper levels
    // come first and the top level comes last.
    QList<Entry> level;
    for (QGraphicsItem *item : ascending) {
        level.append({item, ItemOps::object(item), item->zValue()});
        if (ItemOps::groupItem(item))
            captureSiblings(StackingOrder::membersOf(item, Qt::AscendingOrder), into);
    }
    into->append(level);
}

StackingState StackingState::capture(const QGraphicsScene *scene)
{
    StackingState state;
    if (!scene)
        return state;
    // Every card item and group of the top level, the magnetic tracks and
    // print blocks included: they keep their own z values.
    QList<QGraphicsItem *> top;
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        if (!item->parentItem() && ItemOps::object(item))
            top.append(item);
    }
    captureSiblings(top, &state.m_siblings);
    return state;
}

void StackingState::restore() const
{
    for (const QList<Entry> &level : m_siblings) {
        for (const Entry &entry : level) {
            if (entry.object)
                entry.item->setZValue(entry.z);
        }
        // Siblings that share a z value stand in the order they had.
        for (int i = level.size() - 2; i >= 0; --i) {
            const Entry &lower = level.at(i);
            const Entry &upper = level.at(i + 1);
            if (!lower.object || !upper.object || lower.z != upper.z)
                continue;
            QGraphicsItem *a = lower.item;
            QGraphicsItem *b = upper.item;
            if (a->scene() && a->scene() == b->scene() && a->parentItem() == b->parentItem())
                a->stackBefore(b);
        }
    }
}

// Entry equality ignores the QPointer, so states compare by item addresses and z values alone.
bool StackingState::operator==(const StackingState &other) const
{
    return m_siblings == other.m_siblings;
}
