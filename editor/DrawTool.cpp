/*
 * Implements the shared base of the drawing tools: a process-wide registry that each tool joins
 * when constructed and leaves when destroyed, creation of the whole tool set on the first look-up,
 * default input handling that records the press and last points, and helpers for snapping, handle
 * hit tests, cursors and angles. toolList builds the tools before returning the registry, so
 * findTool and endDrawingsElsewhere see every tool.
 */
#include "editor/DrawTool.h"

#include "editor/DrawScene.h"
#include "editor/DrawToolPolygon.h"
#include "editor/DrawToolRect.h"
#include "editor/DrawToolRotation.h"
#include "editor/DrawToolSelect.h"
#include "items/GraphicsItem.h"
#include "items/SizeHandleRect.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>

#include <cmath>
#include <memory>
#include <vector>

// Input starts with the select tool, no drag, and editing permitted.
int DrawTool::currentShape = DrawTool::SelectShape;
QPointF DrawTool::pressPoint;
QPointF DrawTool::lastPoint;
int DrawTool::dragHandle = 0;
DrawTool::DragMode DrawTool::dragMode = DrawTool::None;
bool DrawTool::editingAllowed = true;
bool DrawTool::releaseMissed = false;

namespace {

QList<DrawTool *> &registry()
{
    static QList<DrawTool *> tools;
    return tools;
}

// The tools, made once in their fixed order on the first look-up and kept
// until the process ends (the list they register in outlives them).
void makeTools()
{
    static const bool made = [] {
        // Touching the registry first finishes its static list before the tools vector, so the
        // list is destroyed after the tools and their destructors still have a list to leave.
        registry();
        static std::vector<std::unique_ptr<DrawTool>> tools;
        using T = DrawTool;
        tools.emplace_back(new SelectTool);
        // One RectTool serves each of these ids and one PolygonTool each id of the next loop, so
        // registration order is Select, ten rect tools, four polygon tools, Rotation.
        for (int id : {T::RectShape, T::RoundRectShape, T::EllipseShape, T::TextShape, T::DateShape,
                       T::ImageShape, T::BarcodeShape, T::Barcode2DShape, T::PrintBlockShape,
                       T::CameraShape})
            tools.emplace_back(new RectTool(id));
        for (int id : {T::LineShape, T::PolygonShape, T::BezierShape, T::PolylineShape})
            tools.emplace_back(new PolygonTool(id));
        tools.emplace_back(new RotationTool);
        return true;
    }();
    Q_UNUSED(made);
}

} // namespace

DrawTool::DrawTool(int id)
    : shapeId(id)
{
    // Registering here makes construction order in makeTools the order of toolList.
    registry().append(this);
}

DrawTool::~DrawTool()
{
    registry().removeAll(this);
}

const QList<DrawTool *> &DrawTool::toolList()
{
    makeTools();
    return registry();
}

DrawTool *DrawTool::findTool(int id)
{
    for (DrawTool *tool : toolList()) {
        if (tool->shapeId == id)
            return tool;
    }
    return nullptr;
}

void DrawTool::endDrawingsElsewhere(DrawTool *current, DrawScene *scene)
{
    for (DrawTool *tool : toolList()) {
        DrawScene *drawingOn = tool->drawingScene();
        // A tool with nothing in progress is skipped; the current tool keeps only an item on the
        // scene being drawn on.
        if (drawingOn && (tool != current || drawingOn != scene))
            tool->endDrawing();
    }
}

// ---------------------------------------------------------------------------
// Base operations

void DrawTool::mousePressEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    Q_UNUSED(scene);
    pressPoint = event->scenePos();
    lastPoint = pressPoint;
}

void DrawTool::mouseMoveEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    Q_UNUSED(scene);
    lastPoint = event->scenePos();
}

void DrawTool::mouseReleaseEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    // A release at the press point is a click without a drag, which hands input back to the select
    // tool; the cursor returns to an arrow either way.
    if (samePoint(event->scenePos(), pressPoint))
        currentShape = SelectShape;
    setCursor(scene, Qt::ArrowCursor);
}

void DrawTool::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene)
{
    Q_UNUSED(event);
    Q_UNUSED(scene);
}

void DrawTool::keyPressEvent(QKeyEvent *event)
{
    // Only Ctrl alone sets the flag; Ctrl with Shift does not, and any key release clears it.
    if (event->modifiers() == Qt::ControlModifier)
        ctrlDown = true;
}

void DrawTool::keyReleaseEvent(QKeyEvent *event)
{
    Q_UNUSED(event);
    ctrlDown = false;
}

// ---------------------------------------------------------------------------
// Shared helpers

bool DrawTool::samePoint(const QPointF &a, const QPointF &b)
{
    return std::fabs(a.x() - b.x()) <= 1e-12 && std::fabs(a.y() - b.y()) <= 1e-12;
}

QPointF DrawTool::ctrlSnapped(const QPointF &p, const QPointF &ref) const
{
    if (!ctrlDown)
        return p;
    QPointF result = p;
    // The difference is truncated before the test: 9.7 and -9.9 snap, 10.5 does not.
    if (std::fabs(std::trunc(p.x() - ref.x())) < 10)
        result.setX(ref.x());
    if (std::fabs(std::trunc(p.y() - ref.y())) < 10)
        result.setY(ref.y());
    return result;
}

SizeHandleRect *DrawTool::handleAt(const GraphicsItem *item, const QPointF &scenePos)
{
    if (!item)
        return nullptr;
    for (int i = item->m_handles.size() - 1; i >= 0; --i) {
        SizeHandleRect *handle = item->m_handles.at(i);
        if (handle->contains(handle->mapFromScene(scenePos)))
            return handle;
    }
    return nullptr;
}

bool DrawTool::isTurned(const GraphicsItem *item)
{
    const double a = item->itemAngle();
    // For example 100 degrees is turned and 30 is not.
    return (a >= 45 && a < 135) || (a >= 225 && a < 315);
}

Qt::CursorShape DrawTool::sizeCursor(int handle, bool turned)
{
    // Handles n and n+4 share a cursor; turned swaps the diagonals and swaps vertical with
    // horizontal, so handle 2 gives vertical, or horizontal when turned. Other numbers give an
    // arrow.
    switch (handle) {
    case 1:
    case 5:
        return turned ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
    case 2:
    case 6:
        return turned ? Qt::SizeHorCursor : Qt::SizeVerCursor;
    case 3:
    case 7:
        return turned ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    case 4:
    case 8:
        return turned ? Qt::SizeVerCursor : Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}

double DrawTool::mouseAngle(const GraphicsItem *item, const QPointF &scenePos)
{
    const QPointF c = item->mapToScene(item->boundingRect().center());
    // A point to the right of the centre gives 0 and one below it about 90, since scene y grows
    // downward.
    double a = std::atan2(scenePos.y() - c.y(), scenePos.x() - c.x()) * 180.0 / 3.1416;
    if (item->horFlip() != item->verFlip())
        a = -a;
    return a;
}

QGraphicsView *DrawTool::sceneView(DrawScene *scene)
{
    if (!scene)
        return nullptr;
    const QList<QGraphicsView *> views = scene->views();
    // Only the first view is used when several show the scene.
    return views.isEmpty() ? nullptr : views.first();
}

void DrawTool::setCursor(DrawScene *scene, const QCursor &cursor)
{
    if (QGraphicsView *view = sceneView(scene))
        view->viewport()->setCursor(cursor);
}

GraphicsItem *DrawTool::singleSelectedCardItem(DrawScene *scene)
{
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    // Checking the type first keeps the static cast below valid.
    if (selected.size() != 1 || selected.first()->type() != GraphicsItem::Type)
        return nullptr;
    return static_cast<GraphicsItem *>(selected.first());
}

SizeHandleRect *DrawTool::gripAt(DrawScene *scene, const QPointF &scenePos)
{
    GraphicsItem *item = editingAllowed ? singleSelectedCardItem(scene) : nullptr;
    // A locked item offers no grip, so it cannot be resized by mouse.
    return item && !item->itemLock() ? handleAt(item, scenePos) : nullptr;
}
