// The card side's input: mouse events go to the current drawing tool, the
// arrow keys move the selection, and a double-click edits the content of the
// single selected item in place.

#include "editor/DrawScene.h"

#include "app/AppUnit.h"
#include "editor/DrawTool.h"
#include "items/GraphicsItemGroup.h"

#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>

namespace {

DrawTool *currentTool()
{
    return DrawTool::findTool(DrawTool::currentShape);
}

} // namespace

void DrawScene::mouseEvent(QGraphicsSceneMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
        QGraphicsScene::mousePressEvent(event);
        break;
    case QEvent::GraphicsSceneMouseMove:
        QGraphicsScene::mouseMoveEvent(event);
        break;
    case QEvent::GraphicsSceneMouseRelease:
        QGraphicsScene::mouseReleaseEvent(event);
        break;
    default:
        break;
    }
}

void DrawScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (DrawTool *tool = currentTool())
        tool->mousePressEvent(event, this);
}

void DrawScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (DrawTool *tool = currentTool())
        tool->mouseMoveEvent(event, this);
}

void DrawScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (DrawTool *tool = currentTool())
        tool->mouseReleaseEvent(event, this);
}

void DrawScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (DrawTool *tool = currentTool())
        tool->mouseDoubleClickEvent(event, this);
}

void DrawScene::keyPressEvent(QKeyEvent *event)
{
    if (DrawTool *tool = currentTool())
        tool->keyPressEvent(event);

    const double step = AppUnit::stepInPixels(m_dpiX);
    m_bKeyMoving = false;
    QPointF delta;
    switch (event->key()) {
    case Qt::Key_Left:
        delta = QPointF(-step, 0);
        break;
    case Qt::Key_Right:
        delta = QPointF(step, 0);
        break;
    case Qt::Key_Up:
        delta = QPointF(0, -step);
        break;
    case Qt::Key_Down:
        delta = QPointF(0, step);
        break;
    default:
        break;
    }
    // Nudging is geometry editing, so it needs the editing right as well.
    if (!delta.isNull() && DrawTool::editingAllowed) {
        m_bKeyMoving = true;
        m_keyMoveOffset += delta;
        const QList<QGraphicsItem *> items = selectedUnlockedItems();
        for (QGraphicsItem *item : items)
            static_cast<GraphicsItem *>(item)->moveByOffset(delta);
        // Selected groups move with the items, as they do under the mouse.
        const QList<QGraphicsItem *> selected = selectedItems();
        for (QGraphicsItem *item : selected) {
            if (item->type() == GraphicsItemGroup::Type)
                item->moveBy(delta.x(), delta.y());
        }
    }
    QGraphicsScene::keyPressEvent(event);
}

void DrawScene::keyReleaseEvent(QKeyEvent *event)
{
    if (DrawTool *tool = currentTool())
        tool->keyReleaseEvent(event);
    if (m_bKeyMoving && !selectedItems().isEmpty())
        emit itemMoved(nullptr, m_keyMoveOffset, true);
    m_keyMoveOffset = QPointF(0, 0);
    QGraphicsScene::keyReleaseEvent(event);
}

void DrawScene::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    event->accept();
}

void DrawScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    // Dropped picture files are taken by the document view itself.
    Q_UNUSED(event);
}

void DrawScene::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    event->accept();
}
