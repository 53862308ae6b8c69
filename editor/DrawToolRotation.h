#pragma once

#include "editor/DrawTool.h"

#include <QGraphicsScene>
#include <QPointer>

class QGraphicsPathItem;

// Shape id 1: rotates the single selected item about its centre by dragging
// any of its handles, showing a dashed outline that follows the mouse.
class RotationTool : public DrawTool
{
public:
    RotationTool();
    // The outline, when one is shown, belongs to its scene.
    ~RotationTool() override = default;

    void mousePressEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;

    // Mouse angle at the start of the rotation, degrees.
    double startAngle = 0;
    QGraphicsPathItem *outline = nullptr;

private:
    // The angle reached by dragging from startAngle to the scene point,
    // starting from the given angle: whole degrees, folded into (-360, 360].
    double draggedAngle(const GraphicsItem *item, double from, const QPointF &scenePos) const;
    void removeOutline();
    static QCursor rotateCursor();

    // The scene holding the outline: a scene closed during a drag has taken
    // the outline with it.
    QPointer<QGraphicsScene> m_outlineScene;
};
