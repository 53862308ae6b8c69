#include "editor/DrawToolRect.h"

#include "core/AppTranslation.h"
#include "editor/CameraPhoto.h"
#include "editor/DrawScene.h"
#include "editor/DrawToolSelect.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>

namespace {

// Runs the select tool with the editing right granted, as drawing a new item
// needs no right to edit existing ones.
class EditingGranted
{
public:
    EditingGranted() : m_saved(DrawTool::editingAllowed) { DrawTool::editingAllowed = true; }
    ~EditingGranted() { DrawTool::editingAllowed = m_saved; }

private:
    bool m_saved;
};

} // namespace

RectTool::RectTool(int id)
    : DrawTool(id)
{
}

GraphicsItem *RectTool::createItem(int id)
{
    const QRect rect(1, 1, 1, 1);
    switch (id) {
    case RectShape:
        return new GraphicsRectItem(rect, false);
    case RoundRectShape:
        return new GraphicsRectItem(rect, true);
    case EllipseShape:
        return new GraphicsEllipseItem(rect);
    case TextShape:
        return new GraphicsSimpleTextItem(rect, AppTranslation::translate(QStringLiteral("Key in Text...")),
                                          false);
    case DateShape:
        return new GraphicsSimpleTextItem(rect, QString(), true);
    case ImageShape:
    case CameraShape:
        return new GraphicsPixmapItem(rect);
    case BarcodeShape:
        return new GraphicsBarCodeItem(rect, false, QStringLiteral("0"));
    case Barcode2DShape:
        return new GraphicsBarCodeItem(rect, true, QStringLiteral("0"));
    case PrintBlockShape:
        return new GraphicsPrintBlockItem(rect);
    default:
        return nullptr;
    }
}

void RectTool::mousePressEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The picture tools draw only where the side may take pictures or
    // photos; a refused press leaves its move and release nothing to do.
    refused = (currentShape == ImageShape && scene->refuseUnless(EditRight::AddPicture))
              || (currentShape == CameraShape && scene->refuseUnless(EditRight::TakePhoto));
    if (refused)
        return;
    scene->clearSelection();
    DrawTool::mousePressEvent(event, scene);

    {
        const GraphicsItem::LaidOutAt laidOut(scene->dpiX());
        item = createItem(currentShape);
    }
    if (!item)
        return;
    // The press point moves off the new item's fixed corner, so the first
    // resize never divides by zero.
    pressPoint += QPointF(2, 2);
    item->setPosUnlessLocked(event->scenePos());
    item->setZValue(1001);
    scene->addItem(item);
    item->setSelected(true);
    dragMode = Resize;
    dragHandle = 5;
}

void RectTool::mouseMoveEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    if (refused)
        return;
    setCursor(scene, Qt::CrossCursor);
    EditingGranted granted;
    // The item is only being drawn: no resize is announced.
    const bool wasBlocked = scene->blockSignals(true);
    SelectTool::instance()->mouseMoveEvent(event, scene);
    scene->blockSignals(wasBlocked);
}

void RectTool::mouseReleaseEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    if (refused) {
        refused = false;
        return;
    }
    {
        EditingGranted granted;
        SelectTool::instance()->mouseReleaseEvent(event, scene);
    }

    // Takes the item being drawn off the card again.
    const auto dropDrawnItem = [this] {
        if (item) {
            item->setSelected(false);
            if (item->scene())
                item->scene()->removeItem(item);
            delete item.data();
        }
        item = nullptr;
        currentShape = SelectShape;
    };
    if (samePoint(event->scenePos(), pressPoint - QPointF(2, 2))) {
        // A click without a drag draws nothing.
        dropDrawnItem();
        return;
    }
    if (!item) {
        currentShape = SelectShape;
        return;
    }

    // A picture that is refused leaves no empty item behind. A frame whose
    // release never came asks for nothing: it is placed as a cancelled
    // question leaves it.
    if (releaseMissed && shapeId == CameraShape)
        item->setImageSource(GraphicsItem::FromCamera);
    const bool placed = releaseMissed            ? true
                        : shapeId == ImageShape  ? chooseImageFile(scene)
                        : shapeId == CameraShape ? takeCameraPhoto(scene)
                                                 : true;
    if (!placed) {
        dropDrawnItem();
        return;
    }

    emit scene->itemAdded(item);
    item = nullptr;
    currentShape = SelectShape;
}

bool RectTool::chooseImageFile(DrawScene *scene)
{
    const QString path = DrawScene::choosePictureFile();
    if (path.isEmpty())
        return true;
    // The right as it stands once the file dialog has answered.
    if (scene->refuseUnless(EditRight::AddPicture))
        return false;
    auto *picture = qobject_cast<GraphicsPixmapItem *>(item.data());
    return !picture
           || (picture->loadImageFile(path) && scene->admitsPicture(path, picture->sourceBytes(), picture));
}

bool RectTool::takeCameraPhoto(DrawScene *scene)
{
    // A cancelled dialog leaves the picture with the camera source and no
    // image; it is still added.
    item->setImageSource(GraphicsItem::FromCamera);
    const QImage photo = CameraPhoto::take(scene, item->contentRect());
    if (photo.isNull())
        return true;
    auto *picture = qobject_cast<GraphicsPixmapItem *>(item.data());
    if (!picture)
        return true;
    // A photo the document cannot take leaves no picture; one that cannot
    // be written leaves the picture without one.
    QImage image;
    QByteArray bytes;
    bool refused = false;
    const QString file = scene->placePhoto(photo, picture, &image, &bytes, &refused);
    if (!file.isEmpty())
        picture->setImageFile(file, image, bytes);
    return !refused;
}
