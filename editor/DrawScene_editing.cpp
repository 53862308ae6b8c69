// Editing operations of a card side: grouping, stacking order, alignment,
// distribution, sizing and fitting to the card.

#include "editor/DrawScene.h"

#include "core/AppTranslation.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsItemGroup.h"
#include "items/ItemOps.h"
#include "items/ShapeMimeData.h"

#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

void pushOrApply(QUndoStack *stack, QUndoCommand *command)
{
    if (stack) {
        stack->push(command);
        return;
    }
    command->redo();
    delete command;
}

// An offset of an alignment that moves no item: below a millionth of a
// pixel (what the arithmetic of the targets leaves over).
bool negligible(const QPointF &offset)
{
    return std::fabs(offset.x()) < 1e-6 && std::fabs(offset.y()) < 1e-6;
}

// The factor that scales a length to another; 1 for a length without
// extent, which no factor changes, and for one that is within a millionth of
// a pixel of the other already (the rounding of the pixel sizes).
qreal sizeFactor(qreal target, qreal length)
{
    if (length == 0 || std::fabs(target - length) < 1e-6)
        return 1.0;
    return target / length;
}

// Moves a card item by an offset of an alignment, recorded under parent. An
// item the move leaves storing the place it stores (a move within the loss
// of the way through pixels) is in place already: its step, recorded, puts
// it back where it was and is none (MoveShapeCommand), and an alignment
// made only of such steps is no step (recordStep).
void moveAligned(GraphicsItem *card, const QPointF &offset, QUndoCommand *parent)
{
    if (negligible(offset) || ItemOps::locked(card))
        return;
    card->moveByOffset(offset.x(), offset.y());
    new MoveShapeCommand(card, offset, false, parent);
}

// An alignment is recorded only when it changed an item: one that moved or
// resized nothing (locked items, all in place already) is no step.
bool pushChanges(QUndoStack *stack, QUndoCommand *parent)
{
    if (parent->childCount() == 0) {
        delete parent;
        return false;
    }
    return recordStep(stack, parent);
}

} // namespace

GraphicsItemGroup *DrawScene::createGroup(const QList<QGraphicsItem *> &items, bool addToScene)
{
    const GraphicsItemGroup::KeepingDrawing keeping;
    // What the grouping finds, which the command recording it gives back.
    keepStartOf(items);
    QGraphicsItem *parent = GraphicsItemGroup::commonAncestor(items);
    // The siblings as they stand, topmost first: the group takes the place
    // of its topmost member among them, and the members keep their order.
    const QList<QGraphicsItem *> siblings = parent ? StackingOrder::membersOf(parent) : StackingOrder::items(this);
    QList<QGraphicsItem *> joining;
    for (QGraphicsItem *item : items) {
        if (!ItemOps::inGroup(item))
            joining.append(item);
    }
    auto *group = new GraphicsItemGroup(parent);
    if (!parent && addToScene)
        addItem(group);
    QList<QGraphicsItem *> order;
    QList<QGraphicsItem *> ascending;
    for (QGraphicsItem *item : siblings) {
        if (!joining.contains(item)) {
            order.append(item);
            continue;
        }
        if (!order.contains(group))
            order.append(group);
        ascending.prepend(item);
    }
    // Items from outside the order (none a side holds) go in after it.
    for (QGraphicsItem *item : qAsConst(joining)) {
        if (!ascending.contains(item))
            ascending.append(item);
    }
    for (QGraphicsItem *item : items)
        item->setSelected(false);
    // Groups taken in keep the places written for them.
    const GraphicsItemGroup::WrittenPlaces places = GraphicsItemGroup::placesAsWritten(ascending);
    for (QGraphicsItem *item : qAsConst(ascending))
        group->addToGroup(item);
    group->normalizeGeometry();
    GraphicsItemGroup::keepPlaces(ascending, places);
    if (!order.contains(group))
        order.prepend(group);
    StackingOrder::number(order);
    StackingOrder::number(StackingOrder::membersOf(group));
    return group;
}

bool DrawScene::selectionGroupable() const
{
    const QList<QGraphicsItem *> selected = selectedItems();
    if (selected.size() < 2)
        return false;
    for (QGraphicsItem *item : selected) {
        const GraphicsItem *card = ItemOps::cardItem(item);
        if (card && (card->itemKind() == 6 || card->itemKind() == 7))
            return false;
    }
    return true;
}

bool DrawScene::destroyGroup(GraphicsItemGroup *group)
{
    if (!group || GroupShapeCommand::isReferenced(group))
        return false;
    group->setSelected(false);
    const QList<QGraphicsItem *> children = group->childItems();
    for (QGraphicsItem *child : children) {
        if (child->type() != SizeHandleRect::Type)
            group->releaseMember(child);
    }
    if (group->scene())
        group->scene()->removeItem(group);
    delete group;
    return true;
}

namespace {

// The selected items among a side's order that a restacking moves: card
// items (a group keeps its place).
QList<QGraphicsItem *> movedInOrder(const QList<QGraphicsItem *> &order)
{
    QList<QGraphicsItem *> moved;
    for (QGraphicsItem *item : order) {
        if (item->isSelected() && ItemOps::cardItem(item))
            moved.append(item);
    }
    return moved;
}

QList<QGraphicsItem *> without(QList<QGraphicsItem *> list, const QList<QGraphicsItem *> &taken)
{
    for (QGraphicsItem *item : taken)
        list.removeAll(item);
    return list;
}

QList<QGraphicsItem *> reversed(QList<QGraphicsItem *> list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

// The selection moved one place up: above the item directly above its
// topmost member, as one block (all topmost first).
QList<QGraphicsItem *> forwardOrder(const QList<QGraphicsItem *> &all, const QList<QGraphicsItem *> &sel)
{
    const int t = all.indexOf(sel.first());
    if (t <= 1)
        return sel + without(all, sel);
    QList<QGraphicsItem *> order = all.mid(0, t - 1);
    order += sel;
    order += without(all.mid(t - 1), sel);
    return order;
}

} // namespace

bool DrawScene::restack(const QList<QGraphicsItem *> &order)
{
    auto *command = new ShapeOrderCommand(this, order);
    if (!command->changesOrder()) {
        delete command;
        return false;
    }
    pushOrApply(m_pUndoStack, command);
    update();
    return true;
}

bool DrawScene::bringToFront()
{
    const QList<QGraphicsItem *> all = StackingOrder::items(this, Qt::DescendingOrder);
    const QList<QGraphicsItem *> sel = movedInOrder(all);
    return !sel.isEmpty() && restack(sel + without(all, sel));
}

bool DrawScene::sendToBack()
{
    const QList<QGraphicsItem *> all = StackingOrder::items(this, Qt::DescendingOrder);
    const QList<QGraphicsItem *> sel = movedInOrder(all);
    return !sel.isEmpty() && restack(without(all, sel) + sel);
}

bool DrawScene::bringForward()
{
    const QList<QGraphicsItem *> all = StackingOrder::items(this, Qt::DescendingOrder);
    const QList<QGraphicsItem *> sel = movedInOrder(all);
    return !sel.isEmpty() && restack(forwardOrder(all, sel));
}

bool DrawScene::sendBackward()
{
    // The mirror of bring forward, over the order lowest first.
    const QList<QGraphicsItem *> all = StackingOrder::items(this, Qt::AscendingOrder);
    const QList<QGraphicsItem *> sel = movedInOrder(all);
    return !sel.isEmpty() && restack(reversed(forwardOrder(all, sel)));
}

QString DrawScene::alignModeName(int mode)
{
    static const char *const names[] = {"Align Top",       "Align HCenter",   "Align VCenter",
                                        "Align Bottom",    "Align Left",      "Align Right",
                                        "Align Center",    "Horizontal Even", "Vertical Even",
                                        "Align Width",     "Align Height",    "Align Size"};
    const char *name = (mode >= 0 && mode < 12) ? names[mode] : "Align";
    return AppTranslation::translate(QString::fromLatin1(name));
}

namespace {

struct DistributeRecord
{
    QGraphicsItem *item;
    double key;
    double start;
    double end;
    double size;
    QRectF rect;
    int mode;
};

} // namespace

GraphicsItem *DrawScene::alignReference(const QList<QGraphicsItem *> &selected)
{
    // The first selected card item: a group is aligned with, never to.
    for (QGraphicsItem *item : selected) {
        if (ItemOps::cardItem(item) && !ItemOps::inGroup(item))
            return ItemOps::cardItem(item);
    }
    return nullptr;
}

QString DrawScene::sizeReferenceNote(int mode) const
{
    const GraphicsItem *reference = alignReference(selectionInOrder());
    if (!reference || mode < 9 || mode > 11)
        return QString();
    QStringList note;
    if (mode != 10 && std::fabs(reference->m_width) < 1e-6)
        note << tr_("The item selected first has no width to give (a line that stands upright): the widths stay as they are.");
    if (mode != 9 && std::fabs(reference->m_height) < 1e-6)
        note << tr_("The item selected first has no height to give (a level line): the heights stay as they are.");
    return note.join(QLatin1Char(' '));
}

bool DrawScene::alignItems(int mode)
{
    // The operator's order: the reference of a same-size command is the
    // item selected first, whatever order the scene keeps them in.
    const QList<QGraphicsItem *> selected = selectionInOrder();
    // Where the items started, which the steps recording them give back.
    keepStartOf(selected);
    GraphicsItem *reference = alignReference(selected);
    if (!reference)
        return false;

    if (mode == 7 || mode == 8) {
        QList<DistributeRecord> records;
        for (QGraphicsItem *item : selected) {
            if (ItemOps::inGroup(item))
                continue;
            // A group by what it draws (its frame takes in its grips).
            const QRectF r = ItemOps::groupItem(item) ? ItemOps::drawnRect(item)
                                                      : item->mapRectToScene(item->boundingRect());
            DistributeRecord rec{item, 0, 0, 0, 0, r, mode};
            if (mode == 7) {
                rec.start = r.x();
                rec.end = r.x() + r.width();
                rec.size = r.width();
            } else {
                rec.start = r.y();
                rec.end = r.y() + r.height();
                rec.size = r.height();
            }
            rec.key = rec.start / 2 + rec.end / 2;
            records.append(rec);
        }
        // One item has no gaps to share out.
        if (records.size() < 2)
            return false;
        // Equal middles keep the operator's order, whatever order the scene
        // lists them in.
        std::stable_sort(records.begin(), records.end(),
                         [](const DistributeRecord &a, const DistributeRecord &b) { return a.key < b.key; });
        // In double precision: items spaced evenly already stay where they
        // are (single precision would move them by its rounding).
        const double span = records.last().end - records.first().start;
        double total = 0;
        for (const DistributeRecord &rec : qAsConst(records))
            total += rec.size;
        const double gap = (span - total) / double(records.size() - 1);
        auto *parent = new QUndoCommand(alignModeName(mode));
        double pos = records.first().start;
        for (const DistributeRecord &rec : qAsConst(records)) {
            const double d = pos - rec.start;
            const QPointF offset = mode == 7 ? QPointF(d, 0) : QPointF(0, d);
            if (GraphicsItem *card = ItemOps::cardItem(rec.item))
                moveAligned(card, offset, parent);
            pos = pos + rec.size + gap;
        }
        return pushChanges(m_pUndoStack, parent);
    }

    // The edges and middles aligned to are those of the items themselves
    // (each as it is moved: a card item by its own rectangle, a group by
    // what it draws, its members' rectangles), exactly: an item on the edge already stays where it is. The
    // middle is that of the items the alignment leaves where they are
    // (groups, locked items) when it holds some: aligned to it, the others
    // are in place for the next alignment too.
    QRectF s;
    QRectF staying;
    for (QGraphicsItem *item : selected) {
        if (ItemOps::inGroup(item))
            continue;
        const GraphicsItem *card = ItemOps::cardItem(item);
        const QRectF r = ItemOps::drawnRect(item);
        s |= r;
        if (!card || ItemOps::locked(item))
            staying |= r;
    }
    const QPointF sc = staying.isNull() ? s.center() : staying.center();
    const double w = reference->m_width;
    const double h = reference->m_height;
    auto *parent = new QUndoCommand(alignModeName(mode));
    for (QGraphicsItem *item : selected) {
        GraphicsItem *card = ItemOps::cardItem(item);
        if (!card || ItemOps::inGroup(item))
            continue;
        if ((mode == 9 || mode == 10 || mode == 11) && !ItemOps::locked(card)) {
            // An item without extent along an axis cannot be scaled to a size.
            qreal sx = mode != 10 ? sizeFactor(w, card->m_width) : 1.0;
            qreal sy = mode != 9 ? sizeFactor(h, card->m_height) : 1.0;
            const int handle = mode == 9 ? 4 : (mode == 10 ? 6 : 5);
            // A reference without extent gives a factor of 0, which no item
            // can take.
            // A reference without extent along an axis (a level line's
            // height) has no length to give there: that axis is left as it
            // is (the operator is told, sizeReferenceNote).
            if (sx == 0)
                sx = 1.0;
            if (sy == 0)
                sy = 1.0;
            if (SizeHandleRect::usableFactors(handle, sx, sy) && (sx != 1.0 || sy != 1.0)) {
                const GraphicsItem::StoredBox stored = card->storedBox();
                // Made before the change, so that its undo restores the geometry as it is now.
                new ResizeShapeCommand(item, handle, QPointF(sx, sy), parent);
                // About the edge of its own rectangle that the command keeps
                // (the grips of some items stand around their stroke).
                const QRectF r = card->localRect();
                const QPointF origin = handle == 4 ? QPointF(r.left(), r.center().y())
                                       : handle == 6 ? QPointF(r.center().x(), r.top())
                                                     : r.topLeft();
                ItemOps::resize(card, handle, sx, sy, origin);
                card->normalizeGeometry();
                // The length it does not name, and the corner where the
                // grip it sizes from kept it, stay as stored; it stores the
                // reference's length, not that length taken through pixels
                // and back.
                card->keepStoredWhereUnchanged(stored);
                card->takeStoredSizeOf(reference, sx != 1.0, sy != 1.0);
            }
            continue;
        }
        const QRectF r = card->mapRectToScene(card->localRect());
        QPointF offset;
        switch (mode) {
        case 0: offset.setY(s.top() - r.top()); break;
        case 1: offset.setX(sc.x() - r.center().x()); break;
        case 2: offset.setY(sc.y() - r.center().y()); break;
        case 3: offset.setY(s.bottom() - r.bottom()); break;
        case 4: offset.setX(s.left() - r.left()); break;
        case 5: offset.setX(s.right() - r.right()); break;
        case 6: offset = sc - r.center(); break;
        default: break;
        }
        moveAligned(card, offset, parent);
    }
    return pushChanges(m_pUndoStack, parent);
}

bool DrawScene::fitToCard()
{
    const QList<QGraphicsItem *> selected = orderedSelectedItems(Qt::AscendingOrder);
    if (selected.isEmpty())
        return false;
    return recordStep(m_pUndoStack, new SetShapeRectCommand(this, sceneRect(), true));
}

namespace {

// What a selection holds that an edit leaves as it is.
struct LeftAlone
{
    bool groups = false;
    bool locked = false;
    bool tracks = false;

    bool turned = false;

    void add(QGraphicsItem *item)
    {
        const GraphicsItem *card = ItemOps::cardItem(item);
        const bool track = card && card->itemKind() == 6;
        groups = groups || ItemOps::groupItem(item);
        locked = locked || (card && card->itemLock() && !track);
        tracks = tracks || track;
        turned = turned || (card && !card->itemLock() && !GraphicsItem::fitsCardAt(card->itemAngle()));
    }
};

// The sentences that tell why an edit leaves those items as they are.
QString refusalText(DrawScene::SelectionEdit edit, const LeftAlone &left)
{
    using E = DrawScene::SelectionEdit;
    QStringList text;
    if (left.groups) {
        switch (edit) {
        case E::Remove: text << tr_("A group is not deleted: ungroup it first (Ctrl+Shift+G)."); break;
        case E::Cut: text << tr_("A group is not cut: ungroup it first (Ctrl+Shift+G)."); break;
        case E::Copy: text << tr_("A group is not copied: ungroup it first (Ctrl+Shift+G)."); break;
        case E::Fit: text << tr_("A group is not fitted to the card: ungroup it first (Ctrl+Shift+G)."); break;
        case E::Restack:
            text << tr_("A group keeps its place in the stacking order: ungroup it first (Ctrl+Shift+G).");
            break;
        case E::Align:
        case E::Distribute: text << tr_("A group is not aligned: ungroup it first (Ctrl+Shift+G)."); break;
        }
    }
    if (left.locked) {
        switch (edit) {
        case E::Remove: text << tr_("A locked item is not deleted: unlock it first."); break;
        case E::Cut: text << tr_("A locked item is not cut: unlock it first."); break;
        case E::Copy: text << tr_("A locked item is not copied: unlock it first."); break;
        case E::Fit: text << tr_("A locked item is not fitted to the card: unlock it first."); break;
        case E::Restack: break;
        case E::Align:
        case E::Distribute: text << tr_("A locked item is not moved: unlock it first."); break;
        }
    }
    if (left.tracks) {
        if (edit == E::Copy)
            text << tr_("A magnetic track is not copied.");
        else if (edit == E::Restack)
            text << tr_("A magnetic track keeps its place in the stacking order.");
        else
            text << tr_("A magnetic track keeps its place on the card.");
    }
    if (left.turned && edit == E::Fit)
        text << tr_("Rotated item cannot fit.");
    return text.join(QLatin1Char(' '));
}

// Whether the edit acts on the item, a top-level selected item.
bool actsOn(DrawScene::SelectionEdit edit, QGraphicsItem *item)
{
    using E = DrawScene::SelectionEdit;
    const GraphicsItem *card = ItemOps::cardItem(item);
    if (!card)
        return false;
    switch (edit) {
    case E::Copy: return DrawScene::pasteable(item);
    case E::Restack: return card->itemKind() != 6;
    case E::Remove:
    case E::Cut:
    case E::Fit:
    case E::Align:
    case E::Distribute: return !card->itemLock();
    }
    return false;
}

// Why the edit leaves all of the items as they are; empty when it acts on
// one of them.
QString refusalFor(DrawScene::SelectionEdit edit, const QList<QGraphicsItem *> &items)
{
    LeftAlone left;
    for (QGraphicsItem *item : items) {
        if (actsOn(edit, item))
            return QString();
        left.add(item);
    }
    return refusalText(edit, left);
}

} // namespace

QString DrawScene::editRefusal(SelectionEdit edit) const
{
    return refusalFor(edit, orderedSelectedItems(Qt::DescendingOrder));
}

QString DrawScene::unchangedReason(SelectionEdit edit) const
{
    using E = SelectionEdit;
    LeftAlone left;
    for (QGraphicsItem *item : orderedSelectedItems(Qt::DescendingOrder))
        left.add(item);
    QStringList text;
    const QString alone = refusalText(edit, left);
    if (!alone.isEmpty())
        text << alone;
    switch (edit) {
    case E::Align:
    case E::Distribute: text << tr_("The items it can change are aligned already."); break;
    case E::Restack: text << tr_("The selected items stand there in the stacking order already."); break;
    case E::Fit:
        if (!left.turned)
            text << tr_("The items it can change fit the card already.");
        break;
    case E::Remove:
    case E::Cut:
    case E::Copy: break;
    }
    return text.join(QLatin1Char(' '));
}

bool DrawScene::pasteable(const QGraphicsItem *item)
{
    if (!item || item->type() != GraphicsItem::Type)
        return false;
    const auto *card = static_cast<const GraphicsItem *>(item);
    // A magnetic track belongs to its side (its clone is none).
    return !card->itemLock() && card->itemKind() != 6;
}

ShapeMimeData *DrawScene::selectionPayload() const
{
    return new ShapeMimeData(orderedSelectedItems(Qt::AscendingOrder));
}

QString DrawScene::pasteRefusal(const QList<QGraphicsItem *> &items)
{
    return refusalFor(SelectionEdit::Copy, items);
}
