#pragma once

#include "editor/DrawTool.h"

#include <QHash>

class QGraphicsItem;

// Shape id 0: selects by click and rubber band, moves the selection, resizes
// the single selected item by its size handles and drags its control points.
class SelectTool : public DrawTool
{
public:
    SelectTool();

    void mousePressEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;

    // The registered select tool (the rectangle and rotation tools lend it
    // their events).
    static SelectTool *instance();

    // Fixed point of a resize in item coordinates; (0, 0) until taken.
    QPointF resizeOrigin;

private:
    void resizeStep(GraphicsItem *item, DrawScene *scene);
    void controlStep(GraphicsItem *item, DrawScene *scene);
    void takeResizeOrigin(const GraphicsItem *item);
    void takeMoveStart(DrawScene *scene);
    // The offset by which the selected items left their place at the press.
    bool movedSincePress(const QList<QGraphicsItem *> &selected, QPointF *offset) const;

    // Scene position of the dragged control handle at the press: where undo
    // puts the point back.
    QPointF m_gripStart;
    // Where the selected items were at the press of a move: the release
    // reports how far they really went, and nothing when none moved.
    QHash<const QGraphicsItem *, QPointF> m_moveStart;
    // The stored size of the item under a size or point drag at the press:
    // an axis the drag leaves as it was keeps it exactly.
    QSizeF m_pressSize;
    // A grip of the selected item taken by this tool's own press (the
    // rectangle tool lends it a new item's grip to draw with); the drag
    // reports its change once, at the release, and none when it ended
    // where it began.
    bool m_gripTaken = false;
    // What the grip's last step left: the scale of a resize, the place of
    // a point; whether a step was taken at all.
    bool m_gripMoved = false;
    QPointF m_lastScale;
    QPointF m_lastPointPlace;
};
