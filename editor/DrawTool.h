#pragma once

#include <QCursor>
#include <QList>
#include <QPointF>

class DrawScene;
class GraphicsItem;
class QGraphicsSceneMouseEvent;
class QGraphicsView;
class QKeyEvent;
class SizeHandleRect;

// A drawing tool turns mouse and key input on a card side into new items and
// into changes of existing ones. There is one tool per shape id, made on the
// first look-up and kept for the life of the process; the scene hands its
// input to the tool of DrawTool::currentShape.
//
// The tools change the items directly while the mouse moves and announce the
// result through the scene's signals (itemAdded, itemMoved, itemResize,
// itemControl, itemRotate); whoever owns the undo stack turns those into
// commands. Every drag that changes an item is announced, so that it is one
// undo step; one that changes nothing is not. The drag state is shared by
// every tool and every scene: only one mouse drag exists at a time.
class DrawTool
{
public:
    enum DragMode { None = 0, RubberBand = 1, Move = 2, Resize = 3, Rotate = 4, EditPoint = 5 };

    // Shape ids chosen by the drawing actions.
    enum ShapeId {
        SelectShape = 0, RotateShape = 1, LineShape = 2, RectShape = 3, RoundRectShape = 4,
        EllipseShape = 5, BezierShape = 6, PolygonShape = 7, PolylineShape = 8, TextShape = 9,
        ImageShape = 10, BarcodeShape = 11, Barcode2DShape = 12, ArrowShape = 13, DateShape = 14,
        TemplateShape = 15, PrintBlockShape = 16, CameraShape = 17
    };

    explicit DrawTool(int shapeId);
    virtual ~DrawTool();
    DrawTool(const DrawTool &) = delete;
    DrawTool &operator=(const DrawTool &) = delete;

    virtual void mousePressEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene);
    virtual void mouseMoveEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene);
    virtual void mouseReleaseEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene);
    virtual void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event, DrawScene *scene);
    virtual void keyPressEvent(QKeyEvent *event);
    virtual void keyReleaseEvent(QKeyEvent *event);
    // The side on which this tool has an item in progress; null when none.
    virtual DrawScene *drawingScene() const { return nullptr; }
    // Ends the item in progress as it stands, on its own side.
    virtual void endDrawing() {}

    // Before input reaches the current tool on a side: every other tool's
    // item in progress, and the current tool's item on another side, is
    // ended, so the next item drawn starts anew on the side drawn on.
    static void endDrawingsElsewhere(DrawTool *current, DrawScene *scene);

    // The first registered tool serving shapeId; null for ids without a tool
    // (13 arrow, 15 template and anything unknown). The tools are made on the
    // first call, so nothing is built before the application runs.
    static DrawTool *findTool(int shapeId);
    // Every tool made so far, in registration order.
    static const QList<DrawTool *> &toolList();

    // ---- shared helpers -------------------------------------------------
    // Two scene points are equal when both coordinates differ by at most 1e-12.
    static bool samePoint(const QPointF &a, const QPointF &b);
    // While ctrlDown is set: each axis of p within 10 whole pixels of ref
    // takes ref's value.
    QPointF ctrlSnapped(const QPointF &p, const QPointF &ref) const;
    // The item's handle under a scene point, the last in its list first.
    static SizeHandleRect *handleAt(const GraphicsItem *item, const QPointF &scenePos);
    // 45 <= angle < 135 or 225 <= angle < 315.
    static bool isTurned(const GraphicsItem *item);
    static Qt::CursorShape sizeCursor(int handle, bool turned);
    // Angle in degrees of a scene point about the item's centre, in the
    // item's own sense of rotation (mirrored by exactly one flip).
    static double mouseAngle(const GraphicsItem *item, const QPointF &scenePos);
    // The view showing the scene; null when it is shown nowhere. Cursors are
    // set on its viewport.
    static QGraphicsView *sceneView(DrawScene *scene);
    static void setCursor(DrawScene *scene, const QCursor &cursor);
    // The single selected item as a card item; null otherwise.
    static GraphicsItem *singleSelectedCardItem(DrawScene *scene);
    // The grip under a scene point: a handle of the single selected card
    // item while it may be edited (unlocked, with the editing right); null
    // otherwise. A press decides by where it is, never by an earlier hover.
    static SizeHandleRect *gripAt(DrawScene *scene, const QPointF &scenePos);

    // ---- process-wide state ----------------------------------------------
    static int currentShape;
    static QPointF pressPoint;
    static QPointF lastPoint;
    static int dragHandle;
    static DragMode dragMode;
    // Geometry editing by mouse and keys is permitted.
    static bool editingAllowed;
    // The release being handled never reached the side (a box was shown
    // during the drag): the drag ends where the mouse last was, and asks
    // nothing more (a new picture's file), as a cancelled question would.
    static bool releaseMissed;

    int shapeId;
    bool overHandle = false;
    bool ctrlDown = false;
};
