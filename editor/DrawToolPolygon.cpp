#include "editor/DrawToolPolygon.h"

#include "editor/DrawScene.h"
#include "items/GraphicsBezier.h"
#include "items/GraphicsLineItem.h"

#include <QGraphicsSceneMouseEvent>

PolygonTool::PolygonTool(int id)
    : DrawTool(id)
{
}

GraphicsPolygonItem *PolygonTool::createItem(int id)
{
    switch (id) {
    case LineShape:
        return new GraphicsLineItem;
    case BezierShape:
        return new GraphicsBezier(true);
    case PolygonShape:
        return new GraphicsPolygonItem;
    case PolylineShape:
        return new GraphicsBezier(false);
    default:
        return nullptr;
    }
}

void PolygonTool::mousePressEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    DrawTool::mousePressEvent(event, scene);
    if (event->button() != Qt::LeftButton)
        return;

    if (!item) {
        {
            const GraphicsItem::LaidOutAt laidOut(scene->dpiX());
            item = createItem(shapeId);
        }
        if (!item)
            return;
        item->setPosUnlessLocked(event->scenePos());
        item->setZValue(1001);
        scene->addItem(item);
        item->addPoint(pressPoint);
        item->setSelected(true);
    }
    // The rubber point, one pixel to the right, follows the mouse.
    item->addPoint(pressPoint + QPointF(1, 0));
    dragMode = Resize;
    dragHandle = item->handleCount();
    // Placed once where it stands, so the item's size counts it even when
    // the mouse never moves (a clicked line keeps its one pixel).
    item->moveControlPoint(dragHandle, pressPoint + QPointF(1, 0));
}

void PolygonTool::mouseMoveEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    lastPoint = event->scenePos();
    setCursor(scene, Qt::CrossCursor);
    if (!item)
        return;
    lastPoint = ctrlSnapped(lastPoint, pressPoint);
    if (dragMode == Resize && dragHandle != 0)
        item->moveControlPoint(dragHandle, lastPoint);
}

void PolygonTool::mouseReleaseEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    const QPointF previousPress = pressPoint;
    // The release point becomes the reference of the next segment; a click
    // without movement never ends the tool here.
    DrawTool::mousePressEvent(event, scene);
    if (shapeId != LineShape || !item)
        return;
    lastPoint = ctrlSnapped(event->scenePos(), previousPress);
    finish(lastPoint, scene);
    setCursor(scene, Qt::ArrowCursor);
}

void PolygonTool::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    if (!item)
        return;
    finish(ctrlSnapped(event->scenePos(), pressPoint), scene);
}

DrawScene *PolygonTool::drawingScene() const
{
    return item ? qobject_cast<DrawScene *>(item->scene()) : nullptr;
}

void PolygonTool::endDrawing()
{
    DrawScene *scene = drawingScene();
    GraphicsPolygonItem *unfinished = item;
    item = nullptr;
    if (dragMode == Resize)
        dragMode = None;
    if (!unfinished)
        return;
    // The last point is the rubber point that followed the mouse.
    unfinished->dropLastPoint();
    if (!scene || unfinished->m_points.size() < 2) {
        if (unfinished->scene())
            unfinished->scene()->removeItem(unfinished);
        delete unfinished;
        return;
    }
    unfinished->normalizeGeometry();
    emit scene->itemAdded(unfinished);
}

void PolygonTool::finish(const QPointF &scenePos, DrawScene *scene)
{
    item->endPoints(scenePos);
    item->normalizeGeometry();
    emit scene->itemAdded(item);
    item = nullptr;
    dragMode = None;
    currentShape = SelectShape;
}
