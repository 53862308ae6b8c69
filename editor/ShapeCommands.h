#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QUndoCommand>
#include <QVariant>

#include <functional>

#include "editor/ShapeGeometry.h"
#include "editor/StackingOrder.h"

class DrawScene;
class GraphicsPixmapItem;
class QGraphicsItem;
class QGraphicsScene;
class QObject;
class QUndoStack;

// Undoable changes to the items of a card side. Commands that carry
// m_bApplied are pushed after the caller has made the change: the redo that
// QUndoStack::push runs only sets the text, undo clears the flag and every
// later redo does the work.
//
// A step gives back what it found and what it left as they were, never as
// values worked out again: the geometry of its items (ShapeGeometry: the
// pixels and the stored lengths, taken where the edit started, DrawScene::
// startOf), the stacking order of the side (StackingState), and properties
// in their stored form, whatever unit is shown. What a step left is taken
// as it is undone (the document then stands as the step left it), so a
// drag's last normalisation is part of it; redo puts that back.
//
// Items that a command has taken out of its scene stay alive while the
// command can bring them back. The command whose own last step took an item
// out of the scene deletes it when the command itself is deleted; an item in
// a scene belongs to the scene. So every item is freed exactly once.

// Records an edit as a step of the history. The step's first redo makes
// the change, or finds it made by the caller (m_bApplied): a step that then
// changes nothing of the document (it is obsolete) is dropped, and the
// history stays as it was, its steps to redo included. QUndoStack::push
// would drop those even for a step it throws away. Without a stack the
// change is made and the step dropped. A step made of steps (an alignment
// of several items) changes nothing when none of its steps does. A step
// given here takes a second redo (push runs one) as doing nothing more.
// True when the step changed the document.
bool recordStep(QUndoStack *stack, QUndoCommand *step);

class AddShapeCommand : public QUndoCommand
{
public:
    AddShapeCommand(QGraphicsItem *item, QGraphicsScene *scene, QUndoCommand *parent = nullptr);
    ~AddShapeCommand() override;
    void undo() override;
    void redo() override;

    QGraphicsItem *m_pItem;
    QGraphicsScene *m_pScene;
    QPointF m_pos;

private:
    void updateText();
    bool m_bItemOut = false; // taken out by this command's undo
    StackingState m_orderBefore;
    StackingState m_orderAfter;
    bool m_bDone = false;
    // The operator's order of the selection the step found and left.
    QList<QGraphicsItem *> m_selectionBefore;
    QList<QGraphicsItem *> m_selectionAfter;
};

class RemoveShapeCommand : public QUndoCommand
{
public:
    explicit RemoveShapeCommand(QGraphicsScene *scene, QUndoCommand *parent = nullptr);
    ~RemoveShapeCommand() override;
    void undo() override;
    void redo() override;

    QGraphicsScene *m_pScene;
    QList<QGraphicsItem *> m_removed;

private:
    void updateText();
    QList<QGraphicsItem *> m_takenOut; // removed from the scene by the last redo
    bool m_bDone = false;
    StackingState m_orderBefore;
    StackingState m_orderAfter;
    bool m_bRemovedOnce = false;
    QList<QGraphicsItem *> m_selectionBefore;
    QList<QGraphicsItem *> m_selectionAfter;
};

class MoveShapeCommand : public QUndoCommand
{
public:
    MoveShapeCommand(QGraphicsItem *item, const QPointF &offset, bool canMerge, QUndoCommand *parent = nullptr);
    MoveShapeCommand(QGraphicsScene *scene, const QPointF &offset, bool canMerge,
                     QUndoCommand *parent = nullptr);
    // The items of start, moved by offset from where it holds them.
    MoveShapeCommand(QGraphicsScene *scene, const QList<ShapeGeometry> &start, const QPointF &offset,
                     bool canMerge, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;
    bool mergeWith(const QUndoCommand *command) override;
    int id() const override { return 1236; }

    QGraphicsScene *m_pScene = nullptr;
    QGraphicsItem *m_pItem = nullptr;
    QList<QGraphicsItem *> m_items;
    QPointF m_offset;
    bool m_bApplied = true;
    bool m_bCanMerge = false;

private:
    void move(const QPointF &offset);
    void notify();
    bool movesAnything() const;
    QList<QGraphicsItem *> targets() const;
    // Where the items stood before the move, when the edit kept it (else
    // undo and redo move by the offset), and where they stood after it.
    void takeStarts(const std::function<const ShapeGeometry *(QGraphicsItem *)> &startOf);
    QList<ShapeGeometry> m_before;
    QList<ShapeGeometry> m_after;
};

class RotateShapeCommand : public QUndoCommand
{
public:
    RotateShapeCommand(QGraphicsItem *item, qreal oldAngle, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;

    QGraphicsItem *m_pItem;
    qreal m_oldAngle;
    qreal m_newAngle;

private:
    void apply(qreal angle);
    bool m_bDone = false;
};

class ResizeShapeCommand : public QUndoCommand
{
public:
    // scale: relative to the item's geometry at the mouse press. Made while
    // that geometry is still the item's reference (during the drag, or before
    // the caller normalises), so undo can restore it exactly.
    ResizeShapeCommand(QGraphicsItem *item, int handle, const QPointF &scale, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;
    bool mergeWith(const QUndoCommand *command) override;
    int id() const override { return 1234; }

    // The handle that undoes a merged resize whose scale flipped the item.
    static int undoHandleFor(int handle, const QPointF &scale);
    // Whether scaling the item by its handle changes it: it is not locked,
    // and the factor is usable and not 1 along an axis that the handle
    // scales and the item has extent on.
    static bool changesSize(const QGraphicsItem *item, int handle, const QPointF &scale);

    QGraphicsItem *m_pItem;
    int m_handle;
    int m_undoHandle = 0;
    QPointF m_scale;
    bool m_bApplied = true;
    QRectF m_previousRange;
    QRectF m_currentRange;

private:
    void updateText(bool undone);
    bool changesSize() const { return changesSize(m_pItem, m_handle, m_scale); }
    ShapeGeometry m_before;
    ShapeGeometry m_after;
    bool m_bMerged = false;
};

class ControlShapeCommand : public QUndoCommand
{
public:
    ControlShapeCommand(QGraphicsItem *item, int handle, const QPointF &newPos, const QPointF &lastPos,
                        QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;
    bool mergeWith(const QUndoCommand *command) override;
    int id() const override { return 1235; }

    QGraphicsItem *m_pItem;
    int m_handle;
    QPointF m_lastPos;
    QPointF m_newPos;
    bool m_bApplied = true;

private:
    void apply(const QPointF &pos);
    // The kept start, when there is one.
    QList<ShapeGeometry> startOrNone() const;
    // The item as the drag found it, when the edit kept it (else undo moves
    // the point back), and as the step left it.
    ShapeGeometry m_before;
    ShapeGeometry m_after;
};

class GroupShapeCommand : public QUndoCommand
{
public:
    // The group has already been made by DrawScene::createGroup, which
    // kept how its members lay and the side's stacking order before
    // (DrawScene::startOf, startOrder); undo gives both back. places, when
    // given, are how the members lay instead.
    GroupShapeCommand(QGraphicsItem *group, QGraphicsScene *scene, const QList<ShapeGeometry> &places = {},
                      QUndoCommand *parent = nullptr);
    ~GroupShapeCommand() override;
    void undo() override;
    void redo() override;

    // True while a grouping or ungrouping command refers to the group.
    static bool isReferenced(QGraphicsItem *group);

    QList<QGraphicsItem *> m_children;
    QGraphicsItem *m_pGroup;
    QGraphicsScene *m_pScene;
    bool m_bUndone = false;

private:
    QList<ShapeGeometry> m_places;
    ShapeGeometry m_grouped; // the group as the step left it
    StackingState m_orderBefore;
    StackingState m_orderAfter;
    bool m_bGroupOut = false;
    QList<QGraphicsItem *> m_selectionBefore;
    QList<QGraphicsItem *> m_selectionAfter;
};

class UnGroupShapeCommand : public QUndoCommand
{
public:
    // The group is still intact; the first redo dissolves it, giving each
    // member the group's turn and its place in the stacking order; undo puts
    // every member back as it lay.
    UnGroupShapeCommand(QGraphicsItem *group, QGraphicsScene *scene, QUndoCommand *parent = nullptr);
    ~UnGroupShapeCommand() override;
    void undo() override;
    void redo() override;

    QList<QGraphicsItem *> m_children;
    QGraphicsItem *m_pGroup;
    QGraphicsScene *m_pScene;

private:
    // How each member lay in the group, in m_children order, and how the
    // step left them.
    QList<ShapeGeometry> m_places;
    QList<ShapeGeometry> m_released;
    StackingState m_orderBefore;
    StackingState m_orderAfter;
    bool m_bDone = false;
    bool m_bGroupOut = false;
    QList<QGraphicsItem *> m_selectionBefore;
    QList<QGraphicsItem *> m_selectionAfter;
};

class ShapeOrderCommand : public QUndoCommand
{
public:
    // newOrder: the side's card items and groups (StackingOrder::items) in
    // the order they are to stand in, topmost first; the first redo numbers
    // them so (StackingOrder::number).
    ShapeOrderCommand(QGraphicsScene *scene, const QList<QGraphicsItem *> &newOrder,
                      QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;

    // Whether the order differs from the one the side has.
    bool changesOrder() const;

    QGraphicsScene *m_pScene;
    QList<QGraphicsItem *> m_newOrder;

private:
    StackingState m_orderBefore;
    StackingState m_orderAfter;
    bool m_bDone = false;
};

class SetShapeRectCommand : public QUndoCommand
{
public:
    SetShapeRectCommand(QGraphicsItem *item, const QRectF &rect, bool canMerge, QUndoCommand *parent = nullptr);
    SetShapeRectCommand(DrawScene *scene, const QRectF &rect, bool canMerge, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;
    bool mergeWith(const QUndoCommand *command) override;
    int id() const override { return 1238; }

    DrawScene *m_pScene = nullptr;
    QGraphicsItem *m_pItem = nullptr;
    QList<QGraphicsItem *> m_items;
    QRectF m_newRect;
    bool m_bCanMerge = false;
    QMap<QGraphicsItem *, QRectF> m_oldRects;

private:
    void finish();
    // What undo puts back: each target's geometry before the change; and
    // what redo puts back: each one's geometry after it.
    QList<ShapeGeometry> m_oldGeometry;
    QList<ShapeGeometry> m_newGeometry;
    bool m_bDone = false;
};

class SetCropRectCommand : public QUndoCommand
{
public:
    // After the caller has given the picture its new crop range.
    SetCropRectCommand(GraphicsPixmapItem *picture, const QRectF &previousRange, bool canMerge,
                       QUndoCommand *parent = nullptr);
    // A snapshot of the crop ranges of the selected pictures: undo and redo
    // both put back the ranges they have now.
    SetCropRectCommand(QGraphicsScene *scene, bool canMerge, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;
    bool mergeWith(const QUndoCommand *command) override;
    int id() const override { return 1240; }

    QGraphicsScene *m_pScene = nullptr;
    GraphicsPixmapItem *m_pItem = nullptr;
    QList<QGraphicsItem *> m_items;
    QRectF m_newRange;
    QRectF m_oldRange;
    bool m_bCanMerge = false;
    bool m_bApplied = false;
    QMap<GraphicsPixmapItem *, QRectF> m_oldRanges;
    QMap<GraphicsPixmapItem *, QRectF> m_newRanges;

private:
    void updateText(const QRectF &range);
};

// Showing a side is no change of the document. Switches one after another
// are one step, which undo takes back to the side the first found; one
// that comes back to that side is none.
class ChangeCardSideCommand : public QUndoCommand
{
public:
    explicit ChangeCardSideCommand(int side, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;
    bool mergeWith(const QUndoCommand *command) override;
    int id() const override { return 1239; }

    int m_side;
    int m_otherSide;

private:
    void show(int side);
};

class SetItemParametersCommand : public QUndoCommand
{
public:
    // The selected items, or the card when nothing is selected or the
    // property is "carddirection".
    SetItemParametersCommand(QGraphicsScene *scene, const QString &propertyName, const QString &displayName,
                             const QVariant &newValue, bool canMerge, QUndoCommand *parent = nullptr);
    SetItemParametersCommand(QGraphicsItem *item, const QString &propertyName, const QString &displayName,
                             const QVariant &newValue, bool canMerge, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;
    bool mergeWith(const QUndoCommand *command) override;
    int id() const override { return 1237; }

    QGraphicsScene *m_pScene = nullptr;
    QGraphicsItem *m_pItem = nullptr;
    QList<QGraphicsItem *> m_items;
    QString m_propertyName;
    QString m_displayName;
    QVariant m_newValue;
    bool m_bCanMerge = false;
    QMap<QObject *, QVariant> m_oldValues;

    // The value was typed into a row that shows it at decimals places: a
    // target that shows it so already keeps the value it holds, and a value
    // typed back to what the step found (as the row shows it) gives that
    // back exactly, so that the step ends where it began and is none.
    void setTypedAt(int decimals) { m_typedDecimals = decimals; }

    // Every stored property of an object, in the order its class declares
    // them, lengths as stored (AppUnit::StoredLengths), whatever unit is
    // shown.
    using PropertyState = QList<QPair<QByteArray, QVariant>>;
    static PropertyState captureProperties(const QObject *object);

private:
    void finish();
    // Whether the step leaves the targets otherwise than it found them.
    bool changesAnything() const;
    void capture(QObject *object, QGraphicsItem *item);
    QList<QObject *> targets() const;
    // The properties of every object the step may touch, as they are now.
    QMap<QObject *, PropertyState> captureNow() const;
    // Gives every target the state `to` in each property that the step
    // changes (where `to` and `from`, its other end, differ) and in each
    // that has changed since `start` (by the setter of the step's own).
    void putBack(const QMap<QObject *, PropertyState> &to, const QMap<QObject *, PropertyState> &from,
                 const QMap<QObject *, PropertyState> &start, const QList<ShapeGeometry> &geometry);
    // What a setter changes besides its own property (a frame line that
    // clears the shape, a size that moves the corner) is part of the step:
    // each target's properties and geometry before it and after it.
    QMap<QObject *, PropertyState> m_before;
    QMap<QObject *, PropertyState> m_after;
    QList<ShapeGeometry> m_oldGeometry;
    QList<ShapeGeometry> m_newGeometry;
    bool m_bDone = false;
    // The operator's edit (the first redo) tells a magnetic track text that
    // the edit made one the stripe cannot take; undo and redo stay silent.
    void captureTrackProblem(QObject *object);
    void tellTrackProblems();
    QMap<QObject *, QString> m_trackProblemsBefore;
    bool m_bEdited = false;
    int m_typedDecimals = -1;
    // Each target's value as the unit shown reads it when the step was made.
    QMap<QObject *, QVariant> m_shownBefore;
    // Where the targets stood before each edit joined to the step: a value
    // typed back to one of them gives that back exactly.
    struct Passed
    {
        QMap<QObject *, QVariant> shown;
        QMap<QObject *, PropertyState> state;
        QList<ShapeGeometry> geometry;
    };
    QList<Passed> m_passed;
    // Whether a value typed at decimals places takes every target the step
    // changed back to where it stood at the point.
    bool typedBackTo(const Passed &point, const QVariant &typed, int decimals) const;
    // Gives the targets back as they stood at the point, exactly.
    void putBackPoint(const Passed &point);
};
