#pragma once

#include "app/MainWindow.h"
#include "editor/DrawView.h"
#include "EditorWindow.h"

#include <QApplication>
#include <QMouseEvent>

// The operator's mouse on a card view, and the end of a main window whose
// documents need not be saved, for tests that work the main window.
namespace WindowInput {

inline void mouse(DrawView *view, QEvent::Type type, const QPointF &scenePos, Qt::MouseButton button,
                  Qt::MouseButtons buttons)
{
    const QPoint at = view->mapFromScene(scenePos);
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

inline void doubleClick(DrawView *view, const QPointF &at)
{
    mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    mouse(view, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// A frame dragged on the card with the tool chosen, in steps.
inline void dragFrame(DrawView *view, const QPointF &from, const QPointF &to)
{
    mouse(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        mouse(view, QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Closes the window without the question of unsaved documents, and with it
// what it left to be deleted later.
inline void closeWindow(MainWindow *window)
{
    EditorWindow::close(window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace WindowInput
