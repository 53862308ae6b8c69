#include "editor/DrawToolRotation.h"

#include "editor/DrawScene.h"
#include "editor/DrawToolSelect.h"
#include "items/GraphicsItem.h"
#include "items/SizeHandleRect.h"

#include <QGraphicsPathItem>
#include <QGraphicsSceneMouseEvent>
#include <QPen>
#include <QPixmap>

#include <cmath>

RotationTool::RotationTool()
    : DrawTool(RotateShape)
{
}

QCursor RotationTool::rotateCursor()
{
    // The hot spot is the middle of the picture.
    return QCursor(QPixmap(QStringLiteral(":/icons/item_rotate.png")));
}

double RotationTool::draggedAngle(const GraphicsItem *item, double from, const QPointF &scenePos) const
{
    // The turn is taken the short way round, so that crossing the line left
    // of the centre (where the mouse angle jumps from 180 to -180) does not
    // add a turn.
    double turn = mouseAngle(item, scenePos) - startAngle;
    if (turn > 180)
        turn -= 360;
    else if (turn <= -180)
        turn += 360;
    double angle = from + std::trunc(turn);
    if (angle > 360)
        angle -= 360;
    if (angle < -360)
        angle += 360;
    return angle;
}

void RotationTool::removeOutline()
{
    if (outline && m_outlineScene) {
        m_outlineScene->removeItem(outline);
        delete outline;
    }
    outline = nullptr;
    m_outlineScene = nullptr;
}

void RotationTool::mousePressEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    DrawTool::mousePressEvent(event, scene);
    if (event->button() != Qt::LeftButton)
        return;

    // Only a grip of the single selected item that may turn starts a turn
    // (without the right to edit, the handles are no grips). Any other press
    // (beside the handles, on a group, a selection of several items, a
    // locked item or the empty card) returns to selection, so that whatever
    // the drag moves is recorded as a move.
    GraphicsItem *item = singleSelectedCardItem(scene);
    const SizeHandleRect *handle = gripAt(scene, pressPoint);
    if (!handle) {
        dragHandle = 0;
        currentShape = SelectShape;
        SelectTool::instance()->mousePressEvent(event, scene);
        return;
    }

    dragHandle = handle->handleId();
    startAngle = mouseAngle(item, pressPoint);
    dragMode = Rotate;
    removeOutline();
    outline = new QGraphicsPathItem(item->shape());
    QPen pen(Qt::DashLine);
    outline->setPen(pen);
    outline->setPos(item->pos());
    outline->setTransformOriginPoint(item->transformOriginPoint());
    outline->setTransform(item->transform());
    outline->setRotation(item->rotation());
    outline->setScale(item->scale());
    outline->setZValue(item->zValue());
    scene->addItem(outline);
    m_outlineScene = scene;
    setCursor(scene, rotateCursor());
}

void RotationTool::mouseMoveEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    DrawTool::mouseMoveEvent(event, scene);

    const QList<QGraphicsItem *> selected = scene->selectedItems();
    GraphicsItem *item = selected.size() == 1 && selected.first()->type() == GraphicsItem::Type
        ? static_cast<GraphicsItem *>(selected.first())
        : nullptr;
    if (!item) {
        // No single item, or a group.
        scene->mouseEvent(event);
        return;
    }
    if (item->itemLock())
        return;

    if (dragHandle != 0 && dragMode == Rotate) {
        // Only the outline follows the mouse while turning.
        if (outline && m_outlineScene)
            outline->setRotation(draggedAngle(item, item->itemAngle(), lastPoint));
        setCursor(scene, rotateCursor());
        return;
    }
    if (editingAllowed && handleAt(item, lastPoint)) {
        setCursor(scene, rotateCursor());
        overHandle = true;
    } else {
        setCursor(scene, Qt::ArrowCursor);
        overHandle = false;
    }
    scene->mouseEvent(event);
}

void RotationTool::mouseReleaseEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    DrawTool::mouseReleaseEvent(event, scene);
    if (event->button() != Qt::LeftButton)
        return;

    GraphicsItem *item = singleSelectedCardItem(scene);
    if (item && dragHandle != 0 && dragMode == Rotate) {
        const double oldAngle = item->itemAngle();
        item->setAngle(draggedAngle(item, oldAngle, lastPoint));
        emit scene->itemRotate(item, oldAngle);
    }

    setCursor(scene, Qt::ArrowCursor);
    dragMode = None;
    dragHandle = 0;
    overHandle = false;
    startAngle = 0;
    removeOutline();
    scene->mouseEvent(event);
}
