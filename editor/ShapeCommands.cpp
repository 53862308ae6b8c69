#include "editor/ShapeCommands.h"

#include "core/AppEvent.h"
#include "core/AppUnit.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/ItemOps.h"

#include <QGraphicsItemGroup>
#include <QGraphicsView>
#include <QHash>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QUndoStack>

#include "items/GraphicsPixmapItem.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

DrawScene *drawSceneOf(QGraphicsItem *item)
{
    return item ? qobject_cast<DrawScene *>(item->scene()) : nullptr;
}

// Repaints the scene of the command's item, else the command's scene, so a
// setter that does not repaint by itself still shows its change.
void repaintTarget(QGraphicsItem *item, QGraphicsScene *scene)
{
    if (item && item->scene())
        item->scene()->update();
    else if (scene)
        scene->update();
}

// Where the edit now recorded found the item, as its side kept it; null
// when the side kept none that counts.
const ShapeGeometry *keptStart(QGraphicsItem *item, QGraphicsScene *scene)
{
    auto *side = qobject_cast<DrawScene *>(scene);
    if (!side)
        side = drawSceneOf(item);
    return side ? side->startOf(item) : nullptr;
}

// The selection of a side in the operator's order (empty off a side).
QList<QGraphicsItem *> selectionOf(QGraphicsScene *scene)
{
    auto *side = qobject_cast<DrawScene *>(scene);
    return side ? side->selectionInOrder() : QList<QGraphicsItem *>();
}

// An undo or redo selects items anew: they take the order the operator
// made the selection in, as the step found or left it.
void putSelectionOrder(QGraphicsScene *scene, const QList<QGraphicsItem *> &order)
{
    if (auto *side = qobject_cast<DrawScene *>(scene))
        side->putSelectionOrder(order);
}

// Offsets summed over steps out and back, and factors worked out from the
// mouse, carry the rounding of their arithmetic: this close to none (in
// pixels, or as a factor from 1) they are none.
constexpr double kRoundingOnly = 1e-6;

bool isNoOffset(const QPointF &offset)
{
    return std::fabs(offset.x()) <= kRoundingOnly && std::fabs(offset.y()) <= kRoundingOnly;
}

bool isNoScale(double factor)
{
    return std::fabs(factor - 1.0) <= kRoundingOnly;
}

// An interactive edit (a drag, a grip, arrow keys) that ends where it began
// is no step: the items get back the geometry its start took, their stored
// lengths as they held them (the way out and back through pixels would have
// taken their last digits), and the stack drops the step.
void dropBackAtStart(QUndoCommand *step, const QList<ShapeGeometry> &start)
{
    ShapeGeometry::restoreAll(start);
    step->setObsolete(true);
}

void emitPropertiesChanged(QGraphicsScene *scene, QGraphicsItem *item)
{
    DrawScene *drawScene = qobject_cast<DrawScene *>(scene);
    if (!drawScene)
        drawScene = drawSceneOf(item);
    if (drawScene)
        emit drawScene->itemPropertieschanged();
}

// Groups that a grouping or ungrouping command refers to.
QHash<QGraphicsItem *, int> &referencedGroups()
{
    static QHash<QGraphicsItem *, int> groups;
    return groups;
}

void referenceGroup(QGraphicsItem *group)
{
    if (group)
        ++referencedGroups()[group];
}

void releaseGroup(QGraphicsItem *group)
{
    auto it = referencedGroups().find(group);
    if (it == referencedGroups().end())
        return;
    if (--it.value() <= 0)
        referencedGroups().erase(it);
}

// A new card item or group is named as the side numbers its items, unless
// it has a name of its own.
void nameNewItem(QGraphicsItem *item, QGraphicsScene *scene)
{
    auto *side = qobject_cast<DrawScene *>(scene);
    QObject *object = ItemOps::object(item);
    if (side && object && object->objectName().isEmpty())
        object->setObjectName(side->nextItemName());
}

void deleteIfOut(QGraphicsItem *item)
{
    if (item && !item->scene())
        delete item;
}

// Crop ranges of pictures (source-image pixels).
GraphicsPixmapItem *pictureOf(QGraphicsItem *item)
{
    GraphicsItem *card = ItemOps::cardItem(item);
    return card ? dynamic_cast<GraphicsPixmapItem *>(card) : nullptr;
}

QRectF cropRange(const GraphicsPixmapItem *picture)
{
    return picture ? picture->drawImageRange() : QRectF();
}

QRectF previousCropRange(const GraphicsPixmapItem *picture)
{
    return picture ? picture->prevDrawImageRange() : QRectF();
}

void applyCropRange(GraphicsPixmapItem *picture, const QRectF &range)
{
    if (!picture)
        return;
    picture->setDrawImageRange(range);
    emit AppEvent::instance()->updateDrawRect();
}

// Takes every member out of the group (each stays selected) and the group
// out of the scene. Dissolving for good gives each member the group's turn
// as its own rotation and normalises it, keeping what it stores (it is drawn
// where it was); undoing a grouping leaves them as they were.
void dissolveGroup(QGraphicsItemGroup *group, bool forGood)
{
    const GraphicsItemGroup::KeepingDrawing keeping;
    group->setSelected(false);
    const QList<QGraphicsItem *> members = ShapeGeometry::membersOf(group);
    auto *ours = dynamic_cast<GraphicsItemGroup *>(group);
    for (QGraphicsItem *member : members) {
        if (forGood && ours)
            ours->releaseMember(member);
        else
            group->removeFromGroup(member);
        member->setSelected(true);
        if (forGood)
            ItemOps::normalizeKeepingStored(member);
    }
    if (group->scene())
        group->scene()->removeItem(group);
}

// Puts the group back in the scene first, so the members never leave it on
// their way in, then the members back into the group.
void rejoinGroup(QGraphicsItemGroup *group, QGraphicsScene *scene, const QList<QGraphicsItem *> &members)
{
    const GraphicsItemGroup::KeepingDrawing keeping;
    if (!group->scene())
        scene->addItem(group);
    for (QGraphicsItem *member : members) {
        member->setSelected(false);
        if (!ItemOps::inGroup(member))
            group->addToGroup(member);
    }
    group->setSelected(true);
}

} // namespace

// ---------------------------------------------------------------------------
// AddShapeCommand

AddShapeCommand::AddShapeCommand(QGraphicsItem *item, QGraphicsScene *scene, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pItem(item)
    , m_pScene(scene)
{
    auto *drawScene = qobject_cast<DrawScene *>(scene);
    // An item from a side of another resolution (a paste) is laid out for
    // this one before its place is taken.
    if (drawScene && item)
        ItemOps::layOutFor(item, drawScene->dpiX());
    m_pos = item ? item->pos() : QPointF();
    if (!drawScene || !item)
        return;
    // The item goes on top of the side's order (a print block keeps its z
    // value, which stands above the rest).
    m_orderBefore = StackingState::capture(drawScene);
    m_selectionBefore = drawScene->selectionInOrder();
    QList<QGraphicsItem *> order = StackingOrder::items(drawScene);
    order.removeAll(item);
    order.prepend(item);
    StackingOrder::number(order);
    emit drawScene->selectionChanged();
    if (GraphicsItem *card = ItemOps::cardItem(item))
        drawScene->connectItemSignals(card);
}

AddShapeCommand::~AddShapeCommand()
{
    if (m_bItemOut)
        deleteIfOut(m_pItem);
}

void AddShapeCommand::updateText()
{
    const QString at = QStringLiteral("%3 (%1, %2)").arg(m_pos.x()).arg(m_pos.y()).arg(tr_("Item at"));
    setText(QStringLiteral("%2 %1").arg(at, tr_("Add")));
}

void AddShapeCommand::redo()
{
    if (!m_pItem || !m_pScene)
        return;
    if (!m_pItem->scene())
        m_pScene->addItem(m_pItem);
    m_bItemOut = false;
    nameNewItem(m_pItem, m_pScene);
    m_pItem->setPos(m_pos);
    if (m_bDone) {
        m_orderAfter.restore();
        putSelectionOrder(m_pScene, m_selectionAfter);
    } else {
        m_selectionAfter = selectionOf(m_pScene);
    }
    m_bDone = true;
    m_pScene->update();
    updateText();
    emit m_pScene->selectionChanged();
}

void AddShapeCommand::undo()
{
    if (!m_pItem || !m_pScene)
        return;
    m_orderAfter = StackingState::capture(m_pScene);
    if (m_pItem->scene())
        m_pItem->scene()->removeItem(m_pItem);
    m_bItemOut = true;
    m_orderBefore.restore();
    putSelectionOrder(m_pScene, m_selectionBefore);
    m_pScene->update();
    updateText();
    emit m_pScene->selectionChanged();
}

// ---------------------------------------------------------------------------
// RemoveShapeCommand

RemoveShapeCommand::RemoveShapeCommand(QGraphicsScene *scene, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pScene(scene)
{
    if (!scene)
        return;
    m_orderBefore = StackingState::capture(scene);
    m_selectionBefore = selectionOf(scene);
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    for (QGraphicsItem *item : selected) {
        GraphicsItem *card = ItemOps::cardItem(item);
        if (card && !card->itemLock())
            m_removed.append(item);
    }
}

RemoveShapeCommand::~RemoveShapeCommand()
{
    if (!m_bDone)
        return;
    for (QGraphicsItem *item : qAsConst(m_takenOut))
        deleteIfOut(item);
}

void RemoveShapeCommand::updateText()
{
    setText(QStringLiteral("%2 %1").arg(m_removed.size()).arg(tr_("Delete")));
}

void RemoveShapeCommand::redo()
{
    if (!m_pScene)
        return;
    m_takenOut.clear();
    for (QGraphicsItem *item : qAsConst(m_removed)) {
        if (ItemOps::inGroup(item))
            continue;
        if (item->scene())
            item->scene()->removeItem(item);
        m_takenOut.append(item);
    }
    m_bDone = true;
    // The items left keep their order, numbered without the removed ones.
    if (m_bRemovedOnce) {
        m_orderAfter.restore();
        putSelectionOrder(m_pScene, m_selectionAfter);
    } else {
        StackingOrder::number(StackingOrder::items(m_pScene));
        m_selectionAfter = selectionOf(m_pScene);
    }
    m_bRemovedOnce = true;
    m_pScene->update();
    emit m_pScene->selectionChanged();
    updateText();
}

void RemoveShapeCommand::undo()
{
    if (!m_pScene)
        return;
    m_orderAfter = StackingState::capture(m_pScene);
    for (QGraphicsItem *item : qAsConst(m_removed)) {
        if (ItemOps::inGroup(item))
            continue;
        if (!item->scene())
            m_pScene->addItem(item);
    }
    m_bDone = false;
    m_orderBefore.restore();
    putSelectionOrder(m_pScene, m_selectionBefore);
    emit m_pScene->selectionChanged();
    m_pScene->update();
    updateText();
}

// ---------------------------------------------------------------------------
// Recording a step

bool recordStep(QUndoStack *stack, QUndoCommand *step)
{
    if (!step)
        return false;
    step->redo();
    // A step made of steps changes nothing when none of them does.
    bool changes = !step->isObsolete();
    if (changes && step->childCount() > 0) {
        changes = false;
        for (int i = 0; i < step->childCount() && !changes; ++i)
            changes = !step->child(i)->isObsolete();
    }
    if (!stack || !changes) {
        delete step;
        return changes;
    }
    stack->push(step);
    return true;
}

// ---------------------------------------------------------------------------
// MoveShapeCommand

MoveShapeCommand::MoveShapeCommand(QGraphicsItem *item, const QPointF &offset, bool canMerge,
                                   QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pItem(item)
    , m_offset(offset)
    , m_bCanMerge(canMerge)
{
    takeStarts([this](QGraphicsItem *item) { return keptStart(item, m_pScene); });
}

MoveShapeCommand::MoveShapeCommand(QGraphicsScene *scene, const QPointF &offset, bool canMerge,
                                   QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pScene(scene)
    , m_offset(offset)
    , m_bCanMerge(canMerge)
{
    // Selected groups move with the selection too; locked items stay.
    if (auto *drawScene = qobject_cast<DrawScene *>(scene))
        m_items = drawScene->selectedMovableItems();
    takeStarts([this](QGraphicsItem *item) { return keptStart(item, m_pScene); });
}

MoveShapeCommand::MoveShapeCommand(QGraphicsScene *scene, const QList<ShapeGeometry> &start, const QPointF &offset,
                                   bool canMerge, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pScene(scene)
    , m_offset(offset)
    , m_bCanMerge(canMerge)
{
    for (const ShapeGeometry &each : start)
        m_items.append(each.item);
    takeStarts([&start](QGraphicsItem *item) -> const ShapeGeometry * {
        for (const ShapeGeometry &each : start) {
            if (each.item == item)
                return &each;
        }
        return nullptr;
    });
}

QList<QGraphicsItem *> MoveShapeCommand::targets() const
{
    if (m_pItem)
        return ItemOps::locked(m_pItem) ? QList<QGraphicsItem *>() : QList<QGraphicsItem *>{m_pItem};
    return m_items;
}

void MoveShapeCommand::takeStarts(const std::function<const ShapeGeometry *(QGraphicsItem *)> &startOf)
{
    m_before.clear();
    if (m_offset.isNull())
        return;
    QList<ShapeGeometry> before;
    for (QGraphicsItem *item : targets()) {
        // The kept start, moved by the offset, is where the item stands.
        const ShapeGeometry *start = startOf(item);
        if (!start)
            return;
        ShapeGeometry now = ShapeGeometry::capture(item);
        const QPointF moved = start->pos + m_offset;
        if (std::fabs(moved.x() - now.pos.x()) > 1e-6 || std::fabs(moved.y() - now.pos.y()) > 1e-6)
            return;
        now.pos = start->pos;
        if (!(now == *start))
            return;
        before.append(*start);
    }
    m_before = before;
}

bool MoveShapeCommand::movesAnything() const
{
    if (isNoOffset(m_offset))
        return false;
    if (m_pItem ? ItemOps::locked(m_pItem) : m_items.isEmpty())
        return false;
    // Moved less than an item keeps its stored place for (the loss of the
    // way through pixels): the document holds what it held, as a fit to
    // the card that finds the items fitted already.
    for (const ShapeGeometry &before : m_before) {
        const ShapeGeometry now = ShapeGeometry::capture(before.item);
        if (!(now == before || now.storesAsTaken(before)))
            return true;
    }
    return m_before.isEmpty();
}

void MoveShapeCommand::move(const QPointF &offset)
{
    if (m_pItem) {
        ItemOps::moveByOffset(m_pItem, offset);
        if (m_pItem->scene())
            m_pItem->scene()->update();
        return;
    }
    for (QGraphicsItem *item : qAsConst(m_items))
        ItemOps::moveByOffset(item, offset);
    if (m_pScene)
        m_pScene->update();
}

void MoveShapeCommand::notify()
{
    emitPropertiesChanged(m_pItem ? nullptr : m_pScene, m_pItem);
}

void MoveShapeCommand::redo()
{
    // A move that moved nothing (locked items, no offset) is no change of
    // the document: the stack drops it.
    if (m_bApplied && !movesAnything())
        dropBackAtStart(this, m_before);
    if (!m_bApplied) {
        if (!m_after.isEmpty()) {
            ShapeGeometry::restoreAll(m_after);
            repaintTarget(m_pItem, m_pScene);
        } else {
            move(m_offset);
        }
    }
    notify();
    setText(QStringLiteral("%3 %1,%2").arg(m_offset.x()).arg(m_offset.y()).arg(tr_("Move")));
}

void MoveShapeCommand::undo()
{
    if (!m_before.isEmpty()) {
        m_after = ShapeGeometry::captureAll(targets());
        ShapeGeometry::restoreAll(m_before);
        repaintTarget(m_pItem, m_pScene);
    } else {
        move(-m_offset);
    }
    notify();
    setText(QStringLiteral("%3 %1,%2").arg(-m_offset.x()).arg(-m_offset.y()).arg(tr_("Move")));
    m_bApplied = false;
}

bool MoveShapeCommand::mergeWith(const QUndoCommand *command)
{
    if (command->id() != id())
        return false;
    const auto *other = static_cast<const MoveShapeCommand *>(command);
    if (other->m_pItem != m_pItem || !m_bCanMerge || !other->m_bCanMerge)
        return false;
    // Selection moves join only when they moved the same items.
    if (!m_pItem && (other->m_pScene != m_pScene || other->m_items != m_items))
        return false;
    m_offset += other->m_offset;
    // Undone, the joined step goes back to where the first started.
    m_bApplied = true;
    // Moves that cancel out leave no step behind, and the items where they
    // started, as they were.
    if (!movesAnything()) {
        dropBackAtStart(this, m_before);
        repaintTarget(m_pItem, m_pScene);
    }
    setText(QStringLiteral("%3 %1,%2").arg(m_offset.x()).arg(m_offset.y()).arg(tr_("Move")));
    return true;
}

// ---------------------------------------------------------------------------
// RotateShapeCommand

RotateShapeCommand::RotateShapeCommand(QGraphicsItem *item, qreal oldAngle, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pItem(item)
    , m_oldAngle(oldAngle)
    , m_newAngle(item ? item->rotation() : 0.0)
{
}

void RotateShapeCommand::apply(qreal angle)
{
    if (!m_pItem)
        return;
    if (GraphicsItem *card = ItemOps::cardItem(m_pItem))
        card->setRotation(angle);
    emitPropertiesChanged(nullptr, m_pItem);
    setText(QStringLiteral("%2 %1").arg(m_newAngle).arg(tr_("Rotate")));
}

void RotateShapeCommand::redo()
{
    // A turn to the angle the item had (a locked item, a click without a
    // drag) is no change.
    if (!m_bDone && (m_newAngle == m_oldAngle || !ItemOps::cardItem(m_pItem)))
        setObsolete(true);
    m_bDone = true;
    apply(m_newAngle);
    if (m_pItem)
        m_pItem->update();
}

void RotateShapeCommand::undo()
{
    apply(m_oldAngle);
    if (m_pItem && m_pItem->scene())
        m_pItem->scene()->update();
}

// ---------------------------------------------------------------------------
// ResizeShapeCommand

ResizeShapeCommand::ResizeShapeCommand(QGraphicsItem *item, int handle, const QPointF &scale,
                                       QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pItem(item)
    , m_handle(handle)
    , m_scale(scale)
    , m_before(ShapeGeometry::capture(item))
{
    // The geometry the drag or the alignment started from, with its stored
    // lengths as they were (during a drag they follow the pixels already).
    const ShapeGeometry *start = keptStart(item, nullptr);
    const bool fromStart = start && *start == m_before;
    if (fromStart)
        m_before = *start;
    if (GraphicsPixmapItem *picture = pictureOf(item)) {
        // The range the drag found, where it kept its start (every step of
        // the drag sets the range anew).
        m_previousRange = fromStart ? start->cropRange : previousCropRange(picture);
        m_currentRange = cropRange(picture);
    }
}

int ResizeShapeCommand::undoHandleFor(int handle, const QPointF &scale)
{
    const bool nx = scale.x() < 0;
    const bool ny = scale.y() < 0;
    if (!nx && !ny)
        return 0;
    //                      sx<0  sy<0  both
    static const int table[8][3] = {
        {3, 7, 5}, // 1
        {0, 6, 6}, // 2
        {1, 5, 7}, // 3
        {8, 0, 8}, // 4
        {7, 3, 1}, // 5
        {0, 2, 2}, // 6
        {5, 1, 3}, // 7
        {4, 0, 4}, // 8
    };
    if (handle < 1 || handle > 8)
        return 0;
    const int column = (nx && ny) ? 2 : (nx ? 0 : 1);
    return table[handle - 1][column];
}

void ResizeShapeCommand::updateText(bool undone)
{
    if (m_bMerged && !undone) {
        setText(QStringLiteral("%5 %1,%2,%3,%4")
                    .arg(m_scale.x(), 8, 'f', 2)
                    .arg(m_scale.y(), 8, 'f', 2)
                    .arg(m_handle)
                    .arg(m_undoHandle)
                    .arg(tr_("Resize")));
        return;
    }
    const double sx = undone ? (m_scale.x() != 0 ? 1 / m_scale.x() : 0.0) : m_scale.x();
    const double sy = undone ? (m_scale.y() != 0 ? 1 / m_scale.y() : 0.0) : m_scale.y();
    setText(QStringLiteral("%4 %1,%2 ,%5:%3")
                .arg(sx, 8, 'f', 2)
                .arg(sy, 8, 'f', 2)
                .arg(undone && m_undoHandle ? m_undoHandle : m_handle)
                .arg(tr_("Resize"))
                .arg(tr_("handle")));
}

bool ResizeShapeCommand::changesSize(const QGraphicsItem *item, int handle, const QPointF &scale)
{
    auto *target = const_cast<QGraphicsItem *>(item);
    if (!target || ItemOps::locked(target))
        return false;
    qreal sx = scale.x();
    qreal sy = scale.y();
    if (!SizeHandleRect::usableFactors(handle, sx, sy))
        return false;
    // An axis without extent (a level line's height) has nothing to scale.
    QSizeF size;
    if (GraphicsItem *card = ItemOps::cardItem(target))
        size = QSizeF(card->m_width, card->m_height);
    else if (GraphicsItemGroup *group = ItemOps::groupItem(target))
        size = QSizeF(group->m_width, group->m_height);
    return (!isNoScale(sx) && std::fabs(size.width()) > 1e-12) || (!isNoScale(sy) && std::fabs(size.height()) > 1e-12);
}

void ResizeShapeCommand::redo()
{
    if (m_bApplied && !changesSize() && m_currentRange == m_previousRange)
        dropBackAtStart(this, {m_before});
    if (!m_bApplied && m_pItem) {
        if (m_after.item) {
            m_after.restore();
        } else {
            const QPointF origin = ItemOps::oppositeHandlePos(m_pItem, m_handle);
            ItemOps::resize(m_pItem, m_handle, m_scale.x(), m_scale.y(), origin);
            ItemOps::normalize(m_pItem);
        }
        applyCropRange(pictureOf(m_pItem), m_currentRange);
        m_pItem->update();
    }
    emitPropertiesChanged(nullptr, m_pItem);
    m_bMerged = false;
    updateText(false);
}

void ResizeShapeCommand::undo()
{
    // The geometry at the press is put back as it was, whatever the scale;
    // redo puts back the geometry the step left.
    m_after = ShapeGeometry::capture(m_pItem);
    m_before.restore();
    applyCropRange(pictureOf(m_pItem), m_previousRange);
    m_bApplied = false;
    emitPropertiesChanged(nullptr, m_pItem);
    updateText(true);
}

bool ResizeShapeCommand::mergeWith(const QUndoCommand *command)
{
    if (command->id() != id())
        return false;
    const auto *other = static_cast<const ResizeShapeCommand *>(command);
    if (other->m_pItem != m_pItem || other->m_handle != m_handle)
        return false;
    // Only reports of one drag join: they all start from the same geometry.
    if (!(other->m_before == m_before))
        return false;
    m_undoHandle = undoHandleFor(m_handle, other->m_scale);
    m_scale = other->m_scale;
    m_currentRange = other->m_currentRange;
    m_bMerged = true;
    // A drag back to the size at the press leaves no step behind.
    if (!changesSize() && m_currentRange == m_previousRange) {
        dropBackAtStart(this, {m_before});
        m_pItem->update();
    }
    updateText(false);
    return true;
}

// ---------------------------------------------------------------------------
// ControlShapeCommand

ControlShapeCommand::ControlShapeCommand(QGraphicsItem *item, int handle, const QPointF &newPos,
                                         const QPointF &lastPos, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pItem(item)
    , m_handle(handle)
    , m_lastPos(lastPos)
    , m_newPos(newPos)
{
    // The item as the drag found it, when it stands where it stood then (a
    // point drag moves the item only when it is normalised at the end).
    const ShapeGeometry *start = keptStart(item, nullptr);
    if (start && item && !ItemOps::locked(item)) {
        const ShapeGeometry now = ShapeGeometry::capture(item);
        if (now.pos == start->pos && now.transform == start->transform && now.origin == start->origin
            && now.rotation == start->rotation && now.points.size() == start->points.size())
            m_before = *start;
    }
}

QList<ShapeGeometry> ControlShapeCommand::startOrNone() const
{
    return m_before.item ? QList<ShapeGeometry>{m_before} : QList<ShapeGeometry>();
}

void ControlShapeCommand::apply(const QPointF &pos)
{
    if (!m_pItem)
        return;
    ItemOps::moveControlPoint(m_pItem, m_handle, pos);
    ItemOps::normalize(m_pItem);
    m_pItem->update();
}

void ControlShapeCommand::redo()
{
    if (m_bApplied && (m_newPos == m_lastPos || ItemOps::locked(m_pItem)))
        dropBackAtStart(this, startOrNone());
    if (!m_bApplied) {
        if (m_after.item) {
            m_after.restore();
            m_pItem->update();
        } else {
            apply(m_newPos);
        }
    }
    setText(QStringLiteral("%3 %1,%2").arg(m_newPos.x()).arg(m_newPos.y()).arg(tr_("Control")));
}

void ControlShapeCommand::undo()
{
    if (m_before.item) {
        m_after = ShapeGeometry::capture(m_pItem);
        m_before.restore();
        m_pItem->update();
    } else {
        apply(m_lastPos);
    }
    m_bApplied = false;
    setText(QStringLiteral("%3 %1,%2").arg(m_lastPos.x()).arg(m_lastPos.y()).arg(tr_("Control")));
}

bool ControlShapeCommand::mergeWith(const QUndoCommand *command)
{
    if (command->id() != id())
        return false;
    const auto *other = static_cast<const ControlShapeCommand *>(command);
    // Every report of one drag carries the same press position.
    if (other->m_pItem != m_pItem || other->m_handle != m_handle || other->m_lastPos != m_lastPos)
        return false;
    m_lastPos = other->m_lastPos;
    m_newPos = other->m_newPos;
    if (m_newPos == m_lastPos) {
        dropBackAtStart(this, startOrNone());
        m_pItem->update();
    }
    setText(QStringLiteral("%4 %1,%2,%3")
                .arg(m_newPos.x())
                .arg(m_newPos.y())
                .arg(m_handle)
                .arg(tr_("Control")));
    return true;
}

// ---------------------------------------------------------------------------
// GroupShapeCommand

GroupShapeCommand::GroupShapeCommand(QGraphicsItem *group, QGraphicsScene *scene,
                                     const QList<ShapeGeometry> &places, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_children(ShapeGeometry::membersOf(group))
    , m_pGroup(group)
    , m_pScene(scene)
    , m_places(places)
{
    referenceGroup(group);
    // What the grouping found, as the side kept it when it made the group:
    // how the members lay and the stacking order.
    auto *side = qobject_cast<DrawScene *>(scene);
    bool kept = side && side->startOrder();
    QList<ShapeGeometry> keptPlaces;
    for (QGraphicsItem *member : qAsConst(m_children)) {
        const ShapeGeometry *start = side ? side->startOf(member) : nullptr;
        kept = kept && start;
        if (start)
            keptPlaces.append(*start);
    }
    if (kept) {
        m_orderBefore = *side->startOrder();
        if (m_places.isEmpty())
            m_places = keptPlaces;
    }
    // The members in the order the operator selected them, which the undo
    // selects them in again.
    const QList<QGraphicsItem *> *selectedBefore = side ? side->startSelection() : nullptr;
    m_selectionBefore = kept && selectedBefore ? *selectedBefore : m_children;
    m_orderAfter = StackingState::capture(scene);
}

GroupShapeCommand::~GroupShapeCommand()
{
    releaseGroup(m_pGroup);
    if (m_bGroupOut)
        deleteIfOut(m_pGroup);
}

bool GroupShapeCommand::isReferenced(QGraphicsItem *group)
{
    return referencedGroups().contains(group);
}

void GroupShapeCommand::undo()
{
    auto *group = dynamic_cast<QGraphicsItemGroup *>(m_pGroup);
    if (!group || !m_pScene)
        return;
    m_grouped = ShapeGeometry::capture(m_pGroup);
    m_orderAfter = StackingState::capture(m_pScene);
    // Without the order the grouping found, the members take the group's
    // place.
    const QList<QGraphicsItem *> released = StackingOrder::releasedOrder(m_pGroup);
    dissolveGroup(group, false);
    // Each member as it lay before it was grouped (a group among them keeps
    // its place in the form it had).
    for (const ShapeGeometry &place : qAsConst(m_places)) {
        if (place.item && !place.item->parentItem())
            place.restore();
    }
    if (m_orderBefore.isEmpty())
        StackingOrder::number(released);
    else
        m_orderBefore.restore();
    putSelectionOrder(m_pScene, m_selectionBefore);
    m_bGroupOut = true;
    m_pScene->update();
    m_bUndone = true;
    setText(QStringLiteral("%2 %1").arg(m_children.size()).arg(tr_("Group")));
}

void GroupShapeCommand::redo()
{
    auto *group = dynamic_cast<QGraphicsItemGroup *>(m_pGroup);
    if (!group || !m_pScene)
        return;
    // The first redo only records the group that the scene has made.
    rejoinGroup(group, m_pScene, m_bUndone ? m_children : QList<QGraphicsItem *>());
    if (m_bUndone) {
        m_grouped.restore();
        m_orderAfter.restore();
        putSelectionOrder(m_pScene, m_selectionAfter);
    } else {
        m_selectionAfter = selectionOf(m_pScene);
    }
    nameNewItem(m_pGroup, m_pScene);
    m_bGroupOut = false;
    m_pScene->update();
    setText(QStringLiteral("%2 %1").arg(m_children.size()).arg(tr_("Group")));
}

// ---------------------------------------------------------------------------
// UnGroupShapeCommand

UnGroupShapeCommand::UnGroupShapeCommand(QGraphicsItem *group, QGraphicsScene *scene, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_children(ShapeGeometry::membersOf(group))
    , m_pGroup(group)
    , m_pScene(scene)
{
    referenceGroup(group);
    // How each member lies in the group, to put it back exactly on undo.
    m_places = ShapeGeometry::captureAll(m_children);
    m_orderBefore = StackingState::capture(scene);
    m_selectionBefore = selectionOf(scene);
}

UnGroupShapeCommand::~UnGroupShapeCommand()
{
    releaseGroup(m_pGroup);
    if (m_bGroupOut)
        deleteIfOut(m_pGroup);
}

void UnGroupShapeCommand::redo()
{
    auto *group = dynamic_cast<QGraphicsItemGroup *>(m_pGroup);
    if (!group || !m_pScene)
        return;
    // The members take the group's place in the stacking order.
    const QList<QGraphicsItem *> released = StackingOrder::releasedOrder(m_pGroup);
    dissolveGroup(group, true);
    if (m_bDone) {
        ShapeGeometry::restoreAll(m_released);
        m_orderAfter.restore();
        putSelectionOrder(m_pScene, m_selectionAfter);
    } else {
        StackingOrder::number(released);
        m_selectionAfter = selectionOf(m_pScene);
    }
    m_bDone = true;
    m_bGroupOut = true;
    m_pScene->update();
    setText(QStringLiteral("%2 %1").arg(m_children.size()).arg(tr_("UnGroup")));
}

void UnGroupShapeCommand::undo()
{
    auto *group = dynamic_cast<QGraphicsItemGroup *>(m_pGroup);
    if (!group || !m_pScene)
        return;
    m_released = ShapeGeometry::captureAll(m_children);
    m_orderAfter = StackingState::capture(m_pScene);
    rejoinGroup(group, m_pScene, m_children);
    for (const ShapeGeometry &place : qAsConst(m_places)) {
        if (place.item->parentItem() == group)
            place.restore();
    }
    m_orderBefore.restore();
    putSelectionOrder(m_pScene, m_selectionBefore);
    m_bGroupOut = false;
    m_pScene->update();
    setText(QStringLiteral("%2 %1").arg(m_children.size()).arg(tr_("UnGroup")));
}

// ---------------------------------------------------------------------------
// ShapeOrderCommand

ShapeOrderCommand::ShapeOrderCommand(QGraphicsScene *scene, const QList<QGraphicsItem *> &newOrder,
                                     QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pScene(scene)
    , m_newOrder(newOrder)
    , m_orderBefore(StackingState::capture(scene))
{
}

bool ShapeOrderCommand::changesOrder() const
{
    // Print blocks keep their z value wherever the list puts them.
    auto numbered = [](const QList<QGraphicsItem *> &items) {
        QList<QGraphicsItem *> result;
        for (QGraphicsItem *item : items) {
            if (StackingOrder::takesNumber(item))
                result.append(item);
        }
        return result;
    };
    return numbered(m_newOrder) != numbered(StackingOrder::items(m_pScene));
}

void ShapeOrderCommand::redo()
{
    if (m_bDone) {
        m_orderAfter.restore();
    } else {
        // An order that is the one the side has is no change of it.
        if (changesOrder())
            StackingOrder::number(m_newOrder);
        else
            setObsolete(true);
        m_orderAfter = StackingState::capture(m_pScene);
        m_bDone = true;
    }
    if (m_pScene)
        m_pScene->update();
    setText(tr_("Redo re-order"));
    emit AppEvent::instance()->updateLayerOrder();
}

void ShapeOrderCommand::undo()
{
    m_orderBefore.restore();
    if (m_pScene)
        m_pScene->update();
    setText(tr_("Undo re-order"));
    emit AppEvent::instance()->updateLayerOrder();
}

// ---------------------------------------------------------------------------
// SetShapeRectCommand

SetShapeRectCommand::SetShapeRectCommand(QGraphicsItem *item, const QRectF &rect, bool canMerge,
                                         QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pItem(item)
    , m_newRect(rect)
    , m_bCanMerge(canMerge)
{
    if (item) {
        m_oldRects.insert(item, item->sceneBoundingRect());
        m_oldGeometry.append(ShapeGeometry::capture(item));
    }
}

SetShapeRectCommand::SetShapeRectCommand(DrawScene *scene, const QRectF &rect, bool canMerge,
                                         QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pScene(scene)
    , m_newRect(rect)
    , m_bCanMerge(canMerge)
{
    if (!scene)
        return;
    m_items = scene->orderedSelectedItems(Qt::DescendingOrder);
    for (QGraphicsItem *item : qAsConst(m_items)) {
        m_oldRects.insert(item, item->sceneBoundingRect());
        m_oldGeometry.append(ShapeGeometry::capture(item));
    }
}

void SetShapeRectCommand::finish()
{
    emitPropertiesChanged(m_pScene, m_pItem);
    setText(QStringLiteral("%5(%1,%2,%3,%4)")
                .arg(m_newRect.x())
                .arg(m_newRect.y())
                .arg(m_newRect.width())
                .arg(m_newRect.height())
                .arg(tr_("SetRect")));
}

void SetShapeRectCommand::redo()
{
    const QList<QGraphicsItem *> targets = m_pItem ? QList<QGraphicsItem *>{m_pItem} : m_items;
    // Done again, the step gives back what it left.
    if (!m_newGeometry.isEmpty()) {
        ShapeGeometry::restoreAll(m_newGeometry);
        repaintTarget(m_pItem, m_pScene);
        finish();
        return;
    }
    // A turned item stays as it is (the operator is told why by whoever
    // asked for the fit).
    for (QGraphicsItem *item : targets) {
        GraphicsItem *card = ItemOps::cardItem(item);
        if (card && GraphicsItem::fitsCardAt(card->itemAngle()))
            card->fitToCard(m_newRect);
    }
    // A fit that changed no item (locked, turned, fitted already) is no
    // change of the document.
    if (!m_bDone) {
        // An item fitted already may take its pixels anew from the card,
        // and its stored lengths again but for their way through pixels:
        // that is no change, and leaves it as it was.
        bool changed = false;
        for (const ShapeGeometry &before : qAsConst(m_oldGeometry)) {
            const ShapeGeometry now = ShapeGeometry::capture(before.item);
            changed = changed || !(now == before || now.storesAsTaken(before));
        }
        if (!changed)
            ShapeGeometry::restoreAll(m_oldGeometry);
        setObsolete(!changed);
    }
    m_bDone = true;
    repaintTarget(m_pItem, m_pScene);
    finish();
}

void SetShapeRectCommand::undo()
{
    // Each item gets its own geometry back: its bounding rectangle (widened
    // by the pen, around the points of a line or polygon) is no size it had.
    m_newGeometry.clear();
    for (const ShapeGeometry &before : qAsConst(m_oldGeometry)) {
        if (ItemOps::cardItem(before.item))
            m_newGeometry.append(ShapeGeometry::capture(before.item));
    }
    for (const ShapeGeometry &before : qAsConst(m_oldGeometry)) {
        if (ItemOps::cardItem(before.item))
            before.restore();
    }
    repaintTarget(m_pItem, m_pScene);
    finish();
}

bool SetShapeRectCommand::mergeWith(const QUndoCommand *command)
{
    if (command->id() != id())
        return false;
    const auto *other = static_cast<const SetShapeRectCommand *>(command);
    if (other->m_pItem != m_pItem || other->m_pScene != m_pScene || other->m_items != m_items
        || !m_bCanMerge || !other->m_bCanMerge)
        return false;
    m_newRect = other->m_newRect;
    finish();
    return true;
}

// ---------------------------------------------------------------------------
// SetCropRectCommand

SetCropRectCommand::SetCropRectCommand(GraphicsPixmapItem *picture, const QRectF &previousRange, bool canMerge,
                                       QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pItem(picture)
    , m_newRange(picture ? cropRange(picture) : previousRange)
    , m_oldRange(previousRange)
    , m_bCanMerge(canMerge)
    , m_bApplied(true)
{
}

SetCropRectCommand::SetCropRectCommand(QGraphicsScene *scene, bool canMerge, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pScene(scene)
    , m_bCanMerge(canMerge)
{
    if (!scene)
        return;
    m_items = scene->selectedItems();
    for (QGraphicsItem *item : qAsConst(m_items)) {
        if (GraphicsPixmapItem *picture = pictureOf(item)) {
            m_oldRanges.insert(picture, cropRange(picture));
            m_newRanges.insert(picture, cropRange(picture));
        }
    }
}

void SetCropRectCommand::updateText(const QRectF &range)
{
    setText(QStringLiteral("%1 (%2,%3,%4,%5)")
                .arg(tr_("Set Crop Range"))
                .arg(range.x())
                .arg(range.y())
                .arg(range.width())
                .arg(range.height()));
}

void SetCropRectCommand::redo()
{
    if (!m_bApplied) {
        if (m_pItem) {
            applyCropRange(m_pItem, m_newRange);
        } else {
            for (QGraphicsItem *item : qAsConst(m_items)) {
                GraphicsPixmapItem *picture = pictureOf(item);
                const auto it = m_newRanges.constFind(picture);
                if (picture && it != m_newRanges.constEnd()) {
                    m_newRange = it.value();
                    applyCropRange(picture, m_newRange);
                }
            }
        }
    }
    updateText(m_newRange);
}

void SetCropRectCommand::undo()
{
    if (m_pItem) {
        applyCropRange(m_pItem, m_oldRange);
    } else {
        for (QGraphicsItem *item : qAsConst(m_items)) {
            GraphicsPixmapItem *picture = pictureOf(item);
            const auto it = m_oldRanges.constFind(picture);
            if (picture && it != m_oldRanges.constEnd()) {
                m_oldRange = it.value();
                applyCropRange(picture, m_oldRange);
            }
        }
    }
    m_bApplied = false;
    updateText(m_oldRange);
}

bool SetCropRectCommand::mergeWith(const QUndoCommand *command)
{
    if (command->id() != id())
        return false;
    const auto *other = static_cast<const SetCropRectCommand *>(command);
    if (other->m_pItem != m_pItem || !m_bCanMerge || !other->m_bCanMerge)
        return false;
    // Snapshots of the selection join only when they hold the same pictures.
    if (!m_pItem && (other->m_pScene != m_pScene || other->m_items != m_items))
        return false;
    m_newRange = other->m_newRange;
    updateText(m_newRange);
    return true;
}

// ---------------------------------------------------------------------------
// ChangeCardSideCommand

ChangeCardSideCommand::ChangeCardSideCommand(int side, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_side(side)
    , m_otherSide(side == 1 ? 2 : 1)
{
}

void ChangeCardSideCommand::show(int side)
{
    emit AppEvent::instance()->changeCardSideSignal(side);
    setText(side == 1 ? tr_("Front side") : tr_("Back side"));
}

void ChangeCardSideCommand::redo()
{
    show(m_side);
}

void ChangeCardSideCommand::undo()
{
    show(m_otherSide);
}

bool ChangeCardSideCommand::mergeWith(const QUndoCommand *command)
{
    if (command->id() != id())
        return false;
    // m_otherSide stays the side the first switch found.
    m_side = static_cast<const ChangeCardSideCommand *>(command)->m_side;
    setText(m_side == 1 ? tr_("Front side") : tr_("Back side"));
    setObsolete(m_side == m_otherSide);
    return true;
}

// ---------------------------------------------------------------------------
// SetItemParametersCommand

namespace {

// The objects whose state a change of the item's properties may touch: the
// item, and a group's members at any depth.
QList<QObject *> stateObjects(QObject *object, QGraphicsItem *item)
{
    QList<QObject *> objects{object};
    if (ItemOps::groupItem(item)) {
        for (QGraphicsItem *member : ShapeGeometry::membersOf(item)) {
            if (QObject *memberObject = ItemOps::object(member))
                objects += stateObjects(memberObject, member);
        }
    }
    return objects;
}

// A property's value as stored (lengths in tenths of a millimetre).
QVariant storedValue(const QObject *object, const QByteArray &name)
{
    const AppUnit::StoredLengths stored;
    return object->property(name.constData());
}

// Whether a value typed at decimals places shows as the held one does: the
// same digits at those places (a zero without its sign). No decimals given
// (below 0): never.
// A turn typed that draws the item as it is drawn already: whole turns
// more or less (360 or 720 on an item at 0, 0 on one read at 360).
bool sameTurn(const QVariant &held, const QVariant &typed)
{
    bool heldOk = false;
    bool typedOk = false;
    const double a = held.toDouble(&heldOk);
    const double b = typed.toDouble(&typedOk);
    if (!heldOk || !typedOk || !std::isfinite(a) || !std::isfinite(b))
        return false;
    const double turns = (b - a) / 360.0;
    return std::fabs(turns - std::round(turns)) < 1e-12;
}

bool showsAs(const QVariant &held, const QVariant &typed, int decimals)
{
    if (decimals < 0 || held.userType() != typed.userType())
        return false;
    const auto shown = [decimals](double value) {
        QString text = QString::number(value, 'f', decimals);
        if (text.startsWith(QLatin1Char('-')) && !text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
            text.remove(0, 1);
        return text;
    };
    const auto same = [&shown](double a, double b) { return shown(a) == shown(b); };
    switch (typed.userType()) {
    case QMetaType::Double:
        return same(held.toDouble(), typed.toDouble());
    case QMetaType::QPointF: {
        const QPointF a = held.toPointF();
        const QPointF b = typed.toPointF();
        return same(a.x(), b.x()) && same(a.y(), b.y());
    }
    case QMetaType::QSizeF: {
        const QSizeF a = held.toSizeF();
        const QSizeF b = typed.toSizeF();
        return same(a.width(), b.width()) && same(a.height(), b.height());
    }
    case QMetaType::QRectF: {
        const QRectF a = held.toRectF();
        const QRectF b = typed.toRectF();
        return same(a.x(), b.x()) && same(a.y(), b.y()) && same(a.width(), b.width())
               && same(a.height(), b.height());
    }
    default:
        return false;
    }
}

// The value of one property in a state.
QVariant propertyIn(const SetItemParametersCommand::PropertyState &state, const QByteArray &name)
{
    for (const auto &entry : state) {
        if (entry.first == name)
            return entry.second;
    }
    return QVariant();
}

} // namespace

SetItemParametersCommand::PropertyState SetItemParametersCommand::captureProperties(const QObject *object)
{
    PropertyState state;
    if (!object)
        return state;
    const AppUnit::StoredLengths stored;
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isReadable() && property.isWritable() && property.isStored())
            state.append({QByteArray(property.name()), property.read(object)});
    }
    return state;
}

SetItemParametersCommand::SetItemParametersCommand(QGraphicsScene *scene, const QString &propertyName,
                                                   const QString &displayName, const QVariant &newValue,
                                                   bool canMerge, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pScene(scene)
    , m_propertyName(propertyName)
    , m_displayName(displayName)
    , m_newValue(newValue)
    , m_bCanMerge(canMerge)
{
    if (!scene)
        return;
    const QByteArray name = propertyName.toUtf8();
    m_items = scene->selectedItems();
    if (!m_items.isEmpty() && propertyName != QLatin1String("carddirection")) {
        // Only the objects that have the property take part: the others
        // never get it as a dynamic property.
        for (QGraphicsItem *item : qAsConst(m_items)) {
            QObject *object = ItemOps::object(item);
            if (!object || object->metaObject()->indexOfProperty(name.constData()) < 0)
                continue;
            m_oldValues.insert(object, storedValue(object, name));
            m_shownBefore.insert(object, object->property(name.constData()));
            capture(object, item);
        }
    } else {
        if (scene->metaObject()->indexOfProperty(name.constData()) >= 0) {
            m_oldValues.insert(scene, storedValue(scene, name));
            m_shownBefore.insert(scene, scene->property(name.constData()));
            capture(scene, nullptr);
        }
        m_items.clear();
    }
}

SetItemParametersCommand::SetItemParametersCommand(QGraphicsItem *item, const QString &propertyName,
                                                   const QString &displayName, const QVariant &newValue,
                                                   bool canMerge, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pItem(item)
    , m_propertyName(propertyName)
    , m_displayName(displayName)
    , m_newValue(newValue)
    , m_bCanMerge(canMerge)
{
    const QByteArray name = propertyName.toUtf8();
    QObject *object = ItemOps::object(item);
    if (object && object->metaObject()->indexOfProperty(name.constData()) >= 0) {
        m_oldValues.insert(object, storedValue(object, name));
        m_shownBefore.insert(object, object->property(name.constData()));
        capture(object, item);
    }
}

void SetItemParametersCommand::captureTrackProblem(QObject *object)
{
    if (const auto *track = qobject_cast<GraphicsMagTrackItem *>(object))
        m_trackProblemsBefore.insert(object, track->encodingProblem());
}

void SetItemParametersCommand::tellTrackProblems()
{
    // Told once, when the edit makes the text one the track cannot take
    // or gives it another reason; printing refuses such a card.
    QStringList told;
    for (auto it = m_trackProblemsBefore.cbegin(); it != m_trackProblemsBefore.cend(); ++it) {
        const QString problem = static_cast<const GraphicsMagTrackItem *>(it.key())->encodingProblem();
        if (!problem.isEmpty() && problem != it.value() && !told.contains(problem))
            told << problem;
    }
    if (told.isEmpty())
        return;
    QGraphicsScene *scene = m_pScene ? m_pScene : (m_pItem ? m_pItem->scene() : nullptr);
    QWidget *over = scene && !scene->views().isEmpty() ? scene->views().constFirst() : nullptr;
    UiPrompt::warning(over, tr_("Magnetic track"),
                      QStringLiteral("%1\n%2").arg(told.join(QLatin1Char('\n')),
                                                   tr_("A card is not printed while its stripe holds this text.")));
}

void SetItemParametersCommand::capture(QObject *object, QGraphicsItem *item)
{
    for (QObject *each : stateObjects(object, item))
        m_before.insert(each, captureProperties(each));
    captureTrackProblem(object);
    // A size of 0 flattens the points of a line, polygon or curve beyond
    // what the old size could scale back; a setter may move or size the
    // item besides: undo puts the geometry back.
    if (ItemOps::cardItem(item) || ItemOps::groupItem(item))
        m_oldGeometry.append(ShapeGeometry::capture(item));
}

void SetItemParametersCommand::finish()
{
    emitPropertiesChanged(m_pScene, m_pItem);
    setText(QStringLiteral("%2 %1").arg(m_displayName, tr_("Set")));
    if (m_propertyName == QLatin1String("objectName"))
        emit AppEvent::instance()->updateLayerName();
}

QList<QObject *> SetItemParametersCommand::targets() const
{
    // In the order of the selection; only those whose old value was taken
    // (the objects that have the property).
    QList<QObject *> objects;
    if (m_pItem)
        objects.append(ItemOps::object(m_pItem));
    else if (!m_items.isEmpty()) {
        for (QGraphicsItem *item : qAsConst(m_items))
            objects.append(ItemOps::object(item));
    } else {
        objects.append(m_pScene);
    }
    QList<QObject *> result;
    for (QObject *object : qAsConst(objects)) {
        if (object && m_oldValues.contains(object))
            result.append(object);
    }
    return result;
}

QMap<QObject *, SetItemParametersCommand::PropertyState> SetItemParametersCommand::captureNow() const
{
    QMap<QObject *, PropertyState> now;
    for (auto it = m_before.cbegin(); it != m_before.cend(); ++it)
        now.insert(it.key(), captureProperties(it.key()));
    return now;
}

void SetItemParametersCommand::putBack(const QMap<QObject *, PropertyState> &to,
                                       const QMap<QObject *, PropertyState> &from,
                                       const QMap<QObject *, PropertyState> &start,
                                       const QList<ShapeGeometry> &geometry)
{
    // The geometry first, in the pixels it was taken in; then each property
    // that the step changes, or that the setter of the step's own property
    // has changed now (a frame line clears the shape), where it is not back
    // yet. Setting one may change another again, so the properties are gone
    // through until they hold (a few rounds at most).
    for (int i = 0; i < m_oldGeometry.size() && i < m_newGeometry.size() && i < geometry.size(); ++i) {
        if (!m_oldGeometry.at(i).sameAs(m_newGeometry.at(i)))
            geometry.at(i).restore();
    }
    // The states hold lengths as stored: they go back so, whatever unit is
    // shown now.
    const AppUnit::StoredLengths stored;
    for (int round = 0; round < 3; ++round) {
        bool set = false;
        for (auto it = to.cbegin(); it != to.cend(); ++it) {
            QObject *object = it.key();
            const PropertyState &state = it.value();
            const PropertyState &other = from.value(object);
            const PropertyState &was = start.value(object);
            for (int i = 0; i < state.size() && i < other.size() && i < was.size(); ++i) {
                const QByteArray &name = state.at(i).first;
                const QVariant &value = state.at(i).second;
                const QVariant now = object->property(name.constData());
                // Neither the step's nor changed now.
                if (now == value || (other.at(i).second == value && was.at(i).second == now))
                    continue;
                object->setProperty(name.constData(), value);
                set = true;
            }
        }
        if (!set)
            break;
    }
}

void SetItemParametersCommand::redo()
{
    const QByteArray name = m_propertyName.toUtf8();
    const QList<QObject *> objects = targets();
    const QMap<QObject *, PropertyState> start = m_bDone ? captureNow() : QMap<QObject *, PropertyState>();
    // Done again, the step gives back what it kept (a picture as held),
    // never what a file holds now.
    std::optional<GraphicsItem::PuttingBack> puttingBack;
    if (m_bDone)
        puttingBack.emplace();
    if (!m_bDone) {
        // The operator's value, in the unit it was typed in; a target that
        // shows it already keeps what it holds.
        for (QObject *object : objects) {
            const QVariant held = object->property(name.constData());
            if (showsAs(held, m_newValue, m_typedDecimals))
                continue;
            // A turn by whole turns draws the item as it is: it keeps the
            // angle it stores.
            if (m_propertyName == QLatin1String("angle") && sameTurn(held, m_newValue))
                continue;
            object->setProperty(name.constData(), m_newValue);
        }
    } else {
        // Done again: each target's value as the step left it, as stored.
        for (QObject *object : objects) {
            // A value that is not kept as stored (the grid size of the unit
            // shown) comes back with the stored state that holds it.
            const QVariant left = propertyIn(m_after.value(object), name);
            if (!left.isValid())
                continue;
            const AppUnit::StoredLengths stored;
            object->setProperty(name.constData(), left);
        }
    }
    if (!m_bDone) {
        // What the step has made of the targets, for every later redo.
        m_after = captureNow();
        m_newGeometry.clear();
        for (const ShapeGeometry &before : qAsConst(m_oldGeometry))
            m_newGeometry.append(ShapeGeometry::capture(before.item));
        // A value every target refused or held already (a locked item, a
        // line's height) is no change of the document: no step.
        setObsolete(!changesAnything());
        m_bDone = true;
    } else {
        putBack(m_after, m_before, start, m_newGeometry);
    }
    repaintTarget(m_pItem, m_pScene);
    finish();
    if (!m_bEdited) {
        m_bEdited = true;
        tellTrackProblems();
    }
}

void SetItemParametersCommand::undo()
{
    const QByteArray name = m_propertyName.toUtf8();
    const QList<QObject *> objects = targets();
    const QMap<QObject *, PropertyState> start = captureNow();
    const GraphicsItem::PuttingBack puttingBack;
    {
        const AppUnit::StoredLengths stored;
        for (QObject *object : objects) {
            // As in redo: a value not kept as stored comes back with the
            // stored state that holds it.
            if (propertyIn(m_before.value(object), name).isValid())
                object->setProperty(name.constData(), m_oldValues.value(object));
        }
    }
    putBack(m_before, m_after, start, m_oldGeometry);
    repaintTarget(m_pItem, m_pScene);
    finish();
}

bool SetItemParametersCommand::mergeWith(const QUndoCommand *command)
{
    if (command->id() != id())
        return false;
    const auto *other = static_cast<const SetItemParametersCommand *>(command);
    if (other->m_propertyName != m_propertyName || other->m_pItem != m_pItem || other->m_pScene != m_pScene
        || other->m_items != m_items || !m_bCanMerge || !other->m_bCanMerge)
        return false;
    m_newValue = other->m_newValue;
    // The step now ends where the other ended; where it started, it is none.
    m_after = other->m_after;
    m_newGeometry = other->m_newGeometry;
    if (other->m_typedDecimals >= 0) {
        m_passed.append({other->m_shownBefore, other->m_before, other->m_oldGeometry});
        // Typed back to where the targets stood, as the row showed it: to
        // what the step found (then it is none), else to where they stood
        // before an edit joined to it, the latest first. They get exactly
        // that back.
        const int decimals = other->m_typedDecimals;
        if (typedBackTo({m_shownBefore, m_before, m_oldGeometry}, m_newValue, decimals)) {
            if (changesAnything())
                undo();
            m_after = m_before;
            m_newGeometry = m_oldGeometry;
        } else {
            for (int i = m_passed.size() - 1; i >= 0; --i) {
                const Passed &point = m_passed.at(i);
                if (!typedBackTo(point, m_newValue, decimals))
                    continue;
                if (m_after != point.state)
                    putBackPoint(point);
                m_after = point.state;
                m_newGeometry = point.geometry;
                break;
            }
        }
    }
    setObsolete(!changesAnything());
    finish();
    return true;
}

void SetItemParametersCommand::putBackPoint(const Passed &point)
{
    // The geometry in the pixels it was taken in, then every property that
    // differs from the point.
    const GraphicsItem::PuttingBack puttingBack;
    ShapeGeometry::restoreAll(point.geometry);
    const QMap<QObject *, PropertyState> now = captureNow();
    putBack(point.state, now, now, {});
    repaintTarget(m_pItem, m_pScene);
}

bool SetItemParametersCommand::typedBackTo(const Passed &point, const QVariant &typed, int decimals) const
{
    // A target the step leaves where it stood there (one that refused the
    // value) has nothing to give back.
    if (point.shown.isEmpty())
        return false;
    for (auto it = point.shown.cbegin(); it != point.shown.cend(); ++it) {
        if (m_after.value(it.key()) != point.state.value(it.key()) && !showsAs(it.value(), typed, decimals))
            return false;
    }
    return true;
}

bool SetItemParametersCommand::changesAnything() const
{
    if (m_after != m_before || m_oldGeometry.size() != m_newGeometry.size())
        return true;
    for (int i = 0; i < m_oldGeometry.size(); ++i) {
        if (!m_oldGeometry.at(i).sameAs(m_newGeometry.at(i)))
            return true;
    }
    return false;
}
