#pragma once

#include "editor/DrawTool.h"
#include "items/GraphicsItem.h"

#include <QPointer>

// Shape ids 3, 4, 5, 9, 10, 11, 12, 14, 16 and 17: creates an item whose
// geometry is a rectangle by pressing and dragging its bottom-right corner;
// the picture kinds then take their image from a file or the camera.
class RectTool : public DrawTool
{
public:
    explicit RectTool(int shapeId);

    void mousePressEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene) override;

    // A new item of a rectangle kind at (1, 1, 1, 1); null for other ids.
    static GraphicsItem *createItem(int shapeId);

    // The item being drawn; the scene owns it once it is added (a scene
    // closed during the drag takes it with it).
    QPointer<GraphicsItem> item;

private:
    // The last press was refused for want of a right.
    bool refused = false;

    // Place the picture in the item drawn; false when it was refused (the
    // item is then taken away again). A cancelled choice keeps the item.
    bool chooseImageFile(DrawScene *scene);
    bool takeCameraPhoto(DrawScene *scene);
};
