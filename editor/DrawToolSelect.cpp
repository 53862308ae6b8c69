#include "editor/DrawToolSelect.h"

#include "editor/DrawScene.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/SizeHandleRect.h"
#include "items/ItemOps.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>

#include <cmath>

namespace {

// The topmost visible item whose shape holds the scene point.
bool visibleItemAt(DrawScene *scene, const QPointF &scenePos)
{
    const QList<QGraphicsItem *> hits = scene->items(scenePos);
    for (QGraphicsItem *item : hits) {
        if (item->isVisible())
            return true;
    }
    return false;
}

// A resize factor: the ratio of the mouse's and the press point's distances
// from the fixed point. A press on the fixed point itself leaves the axis
// unscaled.
double scaleFactor(double mouse, double press, double origin)
{
    const double span = press - origin;
    if (std::fabs(span) <= 1e-12)
        return 1.0;
    return (mouse - origin) / span;
}

bool scalesX(int handle)
{
    return handle != 2 && handle != 6;
}

bool scalesY(int handle)
{
    return handle != 4 && handle != 8;
}

} // namespace

SelectTool::SelectTool()
    : DrawTool(SelectShape)
{
}

SelectTool *SelectTool::instance()
{
    return static_cast<SelectTool *>(findTool(SelectShape));
}

void SelectTool::takeResizeOrigin(const GraphicsItem *item)
{
    QPointF origin = item->oppositeHandlePos(dragHandle);
    if (origin.x() == 0)
        origin.setX(1);
    if (origin.y() == 0)
        origin.setY(1);
    resizeOrigin = origin;
}

void SelectTool::mousePressEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    DrawTool::mousePressEvent(event, scene);
    if (event->button() != Qt::LeftButton)
        return;
    // A press on a grip is the tool's alone: nothing is grabbed to follow
    // the mouse besides.
    if (!gripAt(scene, pressPoint))
        scene->mouseEvent(event);

    dragHandle = 0;
    dragMode = None;
    m_moveStart.clear();
    m_gripTaken = false;
    m_gripMoved = false;
    if (!editingAllowed)
        return;

    const QList<QGraphicsItem *> selected = scene->selectedItems();
    if (selected.size() > 1) {
        dragMode = Move;
        takeMoveStart(scene);
        scene->keepStartOf(selected);
        return;
    }
    if (selected.size() == 1) {
        QGraphicsItem *only = selected.first();
        if (GraphicsItem *item = ItemOps::cardItem(only)) {
            if (!item->itemLock()) {
                const SizeHandleRect *handle = handleAt(item, pressPoint);
                const int id = handle ? handle->handleId() : 0;
                if (id >= 1 && id <= 8) {
                    dragHandle = id;
                    dragMode = Resize;
                    takeResizeOrigin(item);
                    setCursor(scene, sizeCursor(id, isTurned(item)));
                } else {
                    dragHandle = id;
                    dragMode = id >= 9 ? EditPoint : Move;
                    if (handle)
                        m_gripStart = handle->scenePos();
                    setCursor(scene, Qt::ClosedHandCursor);
                }
            }
        } else if (ItemOps::groupItem(only) && !ItemOps::locked(only)) {
            // A group moves as a whole, and is reported like any other move.
            dragMode = Move;
            setCursor(scene, Qt::ClosedHandCursor);
        }
    }

    m_gripTaken = dragMode == Resize || dragMode == EditPoint;
    if (dragMode == Move)
        takeMoveStart(scene);
    // Where the drag starts: its undo gives it back exactly.
    if (dragMode != None)
        scene->keepStartOf(selected);
    if (GraphicsItem *item = selected.size() == 1 ? ItemOps::cardItem(selected.first()) : nullptr)
        m_pressSize = QSizeF(item->widthU, item->heightU);
    if (dragMode == None) {
        dragMode = RubberBand;
        if (QGraphicsView *view = sceneView(scene))
            view->setDragMode(QGraphicsView::RubberBandDrag);
    }
}

void SelectTool::mouseMoveEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    if (!editingAllowed)
        return;
    DrawTool::mouseMoveEvent(event, scene);

    const QList<QGraphicsItem *> selected = scene->selectedItems();
    if (selected.size() == 1) {
        if (GraphicsItem *item = ItemOps::cardItem(selected.first())) {
            if (item->itemLock())
                return;
            if (dragHandle == 0) {
                const SizeHandleRect *handle = handleAt(item, lastPoint);
                if (handle) {
                    const int id = handle->handleId();
                    setCursor(scene, id >= 9 ? Qt::OpenHandCursor : sizeCursor(id, isTurned(item)));
                    overHandle = true;
                } else {
                    setCursor(scene, visibleItemAt(scene, lastPoint) ? Qt::PointingHandCursor
                                                                     : Qt::ArrowCursor);
                    overHandle = false;
                }
            } else if (dragMode == Resize) {
                resizeStep(item, scene);
            } else if (dragMode == EditPoint && dragHandle >= 9) {
                controlStep(item, scene);
            }
        }
    } else if (selected.isEmpty() && currentShape == SelectShape) {
        setCursor(scene, visibleItemAt(scene, lastPoint) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    if (dragMode == Move) {
        setCursor(scene, Qt::ClosedHandCursor);
        if (!selected.isEmpty())
            emit scene->itemPropertieschanged();
    }
    // A size or control grip being dragged changes the item itself: the
    // default handling would drag along whatever the press grabbed.
    if (dragMode != Resize && dragMode != EditPoint)
        scene->mouseEvent(event);
}

void SelectTool::takeMoveStart(DrawScene *scene)
{
    m_moveStart.clear();
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    for (const QGraphicsItem *item : selected)
        m_moveStart.insert(item, item->pos());
}

bool SelectTool::movedSincePress(const QList<QGraphicsItem *> &selected, QPointF *offset) const
{
    for (const QGraphicsItem *item : selected) {
        const auto start = m_moveStart.constFind(item);
        if (start != m_moveStart.constEnd() && !samePoint(item->pos(), start.value())) {
            *offset = item->pos() - start.value();
            return true;
        }
    }
    return false;
}

void SelectTool::resizeStep(GraphicsItem *item, DrawScene *scene)
{
    if (resizeOrigin == QPointF(0, 0))
        takeResizeOrigin(item);
    const QPointF mouse = item->mapFromScene(lastPoint);
    const QPointF press = item->mapFromScene(pressPoint);
    double sx = scaleFactor(mouse.x(), press.x(), resizeOrigin.x());
    double sy = scaleFactor(mouse.y(), press.y(), resizeOrigin.y());
    if (ctrlDown)
        sx = sy = qMin(sx, sy);
    // A size pulled exactly onto the fixed point would collapse the item and
    // could not be undone: that position is skipped.
    if ((scalesX(dragHandle) && sx == 0) || (scalesY(dragHandle) && sy == 0))
        return;
    ItemOps::resize(item, dragHandle, sx, sy, resizeOrigin);
    m_gripMoved = true;
    m_lastScale = QPointF(sx, sy);
    emit scene->itemPropertieschanged();
}

void SelectTool::controlStep(GraphicsItem *item, DrawScene *scene)
{
    // The point goes where the mouse is; back where the grip was pressed,
    // it is where it was, wherever on the grip the press was.
    QPointF at = samePoint(lastPoint, pressPoint) ? m_gripStart : lastPoint;
    if (auto *points = qobject_cast<GraphicsPolygonItem *>(item)) {
        // With Ctrl the point lines up with its neighbours; the one before
        // wins on an axis where both apply.
        QPointF neighbour;
        if (points->nextPointScenePos(dragHandle, &neighbour))
            at = ctrlSnapped(at, neighbour);
        if (points->previousPointScenePos(dragHandle, &neighbour))
            at = ctrlSnapped(at, neighbour);
    }
    ItemOps::moveControlPoint(item, dragHandle, at);
    m_gripMoved = true;
    m_lastPointPlace = at;
    emit scene->itemPropertieschanged();
}

void SelectTool::mouseReleaseEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    DrawTool::mouseReleaseEvent(event, scene);
    if (event->button() != Qt::LeftButton)
        return;

    const bool moved = !samePoint(lastPoint, pressPoint);
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    // A move reports how far the items went under the mouse: a drag that
    // grabbed nothing, or only locked items, changed nothing.
    QPointF offset;
    if (dragMode == Move && !selected.isEmpty()) {
        if (movedSincePress(selected, &offset)) {
            emit scene->itemMoved(selected.size() == 1 ? selected.first() : nullptr, offset, false);
        } else {
            // Dragged out and back where it was pressed: no step, and the
            // items as they were, their stored places included (the way
            // out and back through pixels would take their last digits).
            for (QGraphicsItem *item : selected) {
                if (const ShapeGeometry *start = scene->startOf(item))
                    start->restore();
            }
        }
    }
    GraphicsItem *gripped = selected.size() == 1 && (dragMode == Resize || dragMode == EditPoint)
                                ? ItemOps::cardItem(selected.first())
                                : nullptr;
    // The item drawn by the rectangle tool settles where the drag left it.
    bool settle = gripped && !m_gripTaken && moved;
    if (gripped && m_gripTaken && m_gripMoved) {
        // The drag is reported once, as where it ended; one that ended where
        // it began is none: the item as the press found it, its stored
        // lengths included, and the history as it was.
        settle = dragMode == Resize ? ResizeShapeCommand::changesSize(gripped, dragHandle, m_lastScale)
                                    : !samePoint(m_lastPointPlace, m_gripStart);
        if (!settle) {
            if (const ShapeGeometry *start = scene->startOf(gripped))
                start->restore();
            emit scene->itemPropertieschanged();
        } else if (dragMode == Resize) {
            emit scene->itemResize(gripped, dragHandle, m_lastScale);
        } else {
            // The grip's own starting place, rather than the press point
            // somewhere on the grip, so that undo puts the point back
            // exactly.
            emit scene->itemControl(gripped, dragHandle, m_lastPointPlace, m_gripStart);
        }
    }
    if (settle) {
        // A length the drag left as it was stays as stored, not as the
        // pixels give it back.
        gripped->normalizeGeometry();
        gripped->keepSizeAndCorner(m_pressSize.width(), m_pressSize.height());
        emit scene->itemPropertieschanged();
    }
    m_gripTaken = false;
    m_gripMoved = false;
    m_moveStart.clear();

    if (dragMode == RubberBand) {
        if (QGraphicsView *view = sceneView(scene))
            view->setDragMode(QGraphicsView::NoDrag);
    }
    overHandle = false;
    dragMode = None;
    dragHandle = 0;
    resizeOrigin = QPointF();
    scene->mouseEvent(event);
}
