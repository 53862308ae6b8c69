#pragma once

#include "editor/DrawTool.h"
#include "items/GraphicsPolygonItem.h"

#include <QPointer>

// Shape ids 2 (line), 6 (curve), 7 (polygon) and 8 (polyline): creates the
// item point by point. Each press fixes a point and adds a rubber point that
// follows the mouse; the line ends on the release, the others on a
// double-click.
class PolygonTool : public DrawTool
{
public:
    explicit PolygonTool(int shapeId);

    void mousePressEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;

    DrawScene *drawingScene() const override;
    // The points fixed so far make the item (the rubber point goes); with
    // fewer than two there is nothing drawn, and the item goes.
    void endDrawing() override;

    // A new point-list item without points; null for other ids.
    static GraphicsPolygonItem *createItem(int shapeId);

    // The item in progress; the scene owns it once it is added.
    QPointer<GraphicsPolygonItem> item;

private:
    void finish(const QPointF &scenePos, DrawScene *scene);
};
