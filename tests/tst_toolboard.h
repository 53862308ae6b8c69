/*
 * Drives a DrawScene through a real QGraphicsView the way an operator's input would, for the tool
 * tests. The constructor wires the scene to its own undo stack, lays the view out so scene and
 * viewport coordinates coincide, and connects each change signal of the scene to a lambda that
 * records the arguments in the matching list. The helpers below then build synthetic mouse and key
 * events and send them through the view. A test reads the lists and the stack after a gesture and
 * calls clearRecords between phases. resetTools returns DrawTool's static state to its start, and
 * the two near overloads compare geometry with a tolerance.
 */
#pragma once

// A card side shown in an offscreen view at scale 1 (a viewport point is the
// same scene point), with mouse and key helpers that go through the view
// like the operator's input, and a record of the scene's change signals.
// The signals also push their undo commands, as the main window does.

#include "tst_itemfixture.h"

#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/ShapeCommands.h"

#include <QApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUndoStack>

struct ToolBoard
{
    // One record type per change signal, holding exactly that signal's arguments; each list below
    // keeps them in the order the scene emitted them.
    struct Moved { QGraphicsItem *item; QPointF offset; bool merge; };
    struct Resized { QGraphicsItem *item; int handle; QPointF scale; };
    struct Controlled { QGraphicsItem *item; int handle; QPointF newPos; QPointF pressPos; };
    struct Rotated { QGraphicsItem *item; qreal oldAngle; };

    DrawScene scene;
    QGraphicsView view;
    QUndoStack stack;
    QList<Moved> moved;
    QList<Resized> resized;
    QList<Controlled> controlled;
    QList<Rotated> rotated;
    QList<QGraphicsItem *> added;
    int propertiesChanged = 0;

    ToolBoard()
    {
        // Set before any input reaches the scene, so the scene and the command-pushing lambdas
        // below work on the same stack.
        scene.setUndoStack(&stack);
        view.setScene(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Without the frame, scroll bars and left-top alignment the 800 x 600 scene could sit
        // offset or centred in the viewport; with them, and the widget the same size as the scene
        // rect, mapFromScene takes a scene point to the same viewport pixel.
        view.setSceneRect(0, 0, 800, 600);
        view.resize(800, 600);
        view.show();
        view.activateWindow();
        // Key input reaches an active scene only.
        if (!QTest::qWaitForWindowActive(&view))
            qWarning("The test view did not become active");

        QObject::connect(&scene, &DrawScene::itemMoved, [this](QGraphicsItem *i, QPointF o, bool m) {
            moved.append({i, o, m});
            // A null item gives the command built on the scene itself instead of on one item, so
            // both forms of the signal end on the stack.
            if (i)
                stack.push(new MoveShapeCommand(i, o, m));
            else
                stack.push(new MoveShapeCommand(&scene, o, m));
        });
        QObject::connect(&scene, &DrawScene::itemResize, [this](QGraphicsItem *i, int h, const QPointF &s) {
            resized.append({i, h, s});
            stack.push(new ResizeShapeCommand(i, h, s));
        });
        QObject::connect(&scene, &DrawScene::itemControl,
                         [this](QGraphicsItem *i, int h, const QPointF &n, const QPointF &p) {
                             controlled.append({i, h, n, p});
                             stack.push(new ControlShapeCommand(i, h, n, p));
                         });
        QObject::connect(&scene, &DrawScene::itemRotate, [this](QGraphicsItem *i, qreal a) {
            rotated.append({i, a});
            stack.push(new RotateShapeCommand(i, a));
        });
        QObject::connect(&scene, &DrawScene::itemAdded, [this](QGraphicsItem *i) {
            added.append(i);
            // The command is given the scene the item is in when the signal fires.
            stack.push(new AddShapeCommand(i, i->scene()));
        });
        QObject::connect(&scene, &DrawScene::itemPropertieschanged, [this] { ++propertiesChanged; });
    }

    // Empties every record list and the property counter but leaves the undo stack untouched, so a
    // test can inspect just the signals of its next gesture while the earlier commands stay
    // undoable.
    void clearRecords()
    {
        moved.clear();
        resized.clear();
        controlled.clear();
        rotated.clear();
        added.clear();
        propertiesChanged = 0;
    }

    // A 100 x 50 px card item centred on the given scene point.
    TestItem *addItem(const QPointF &centre, const QString &typeName = QStringLiteral("Rectangle"),
                      int kind = 1)
    {
        // The rectangle is centred on the item's origin, so placing the item at the centre puts
        // the 100 x 50 box around that point; normalizeGeometry runs before the item joins the
        // scene and before it is positioned.
        auto *item = new TestItem(QRect(-50, -25, 100, 50), typeName, kind);
        item->normalizeGeometry();
        scene.addItem(item);
        item->setItemPos(centre);
        return item;
    }

    // ---- mouse ----------------------------------------------------------
    void mouse(QEvent::Type type, const QPointF &scenePos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The scene point is mapped to viewport pixels and the event goes to the viewport, the
        // widget that receives real mouse input, so the view itself turns it into a scene event;
        // the global position is derived from the same pixel.
        const QPoint at = view.mapFromScene(scenePos);
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void hover(const QPointF &p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void press(const QPointF &p, Qt::MouseButton b = Qt::LeftButton,
               Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, p, b, b, m);
    }
    // A move with the left button held, as while dragging; hover sends the same move type with no
    // button held.
    void drag(const QPointF &p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void release(const QPointF &p, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
    // Follows Qt's order for a real double-click: press and release, then a double-click event in
    // place of the second press, then its release.
    void doubleClick(const QPointF &p)
    {
        press(p);
        release(p);
        mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        release(p);
    }
    void click(const QPointF &p)
    {
        press(p);
        release(p);
    }
    // Hover onto the start (as the operator's mouse does before pressing),
    // press, move in steps to the end and release there.
    void dragFromTo(const QPointF &from, const QPointF &to, int steps = 4)
    {
        hover(from);
        press(from);
        // Each step moves a fraction i/steps of the way: from (0,0) to (100,40) with steps 4 the
        // moves land at (25,10), (50,20), (75,30) and (100,40), so the last move already reaches
        // the end before the release. With steps 0 no move is sent at all.
        for (int i = 1; i <= steps; ++i)
            drag(from + (to - from) * i / steps);
        release(to);
    }

    // ---- keys -----------------------------------------------------------
    void keyPress(int key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, m);
        // Keys go to the view rather than to its viewport; QGraphicsView passes key events on to
        // its scene.
        QApplication::sendEvent(&view, &event);
    }
    void keyRelease(int key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyRelease, key, m);
        QApplication::sendEvent(&view, &event);
    }
    void key(int key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        keyPress(key, m);
        keyRelease(key, m);
    }

    // The shape the tools set on the viewport, for checks of hover feedback over items and
    // handles.
    Qt::CursorShape cursor() const { return view.viewport()->cursor().shape(); }
};

// Every tool's key state and the shared drag state back at their start.
inline void resetTools()
{
    // These are static members shared by every tool, so without the reset one test's mode, drag
    // state or editing switch would carry into the next.
    DrawTool::currentShape = DrawTool::SelectShape;
    DrawTool::editingAllowed = true;
    DrawTool::dragMode = DrawTool::None;
    DrawTool::dragHandle = 0;
    // Each registered tool also keeps its own Ctrl and handle-hover flags, which a key or hover
    // left half-finished by an earlier test would leave set.
    for (DrawTool *tool : DrawTool::toolList()) {
        tool->ctrlDown = false;
        tool->overHandle = false;
    }
}

inline bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
{
    // Each coordinate is compared on its own, a square box of the tolerance rather than a
    // distance: (0,0) and (1e-6,1e-6) count as near.
    return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
}

inline bool near(const QRectF &a, const QRectF &b, double tolerance = 1e-6)
{
    // Two rectangles match only when both the top-left and the bottom-right corners do, so both
    // position and size must agree.
    return near(a.topLeft(), b.topLeft(), tolerance) && near(a.bottomRight(), b.bottomRight(), tolerance);
}
