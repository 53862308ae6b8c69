#pragma once

// A main window with one document, driven as the operator drives it: for the
// checks that take editing steps through the main window.

#include "app/MainWindow.h"
#include "core/AppEvent.h"
#include "core/AppUnit.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"

#include <QAction>
#include <QByteArray>
#include <QGraphicsItem>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QUndoStack>

namespace EditorWindow {

// Closes the window without asking: every document is taken as saved.
inline void close(MainWindow *&window)
{
    if (!window)
        return;
    for (QMdiSubWindow *sub : window->mdiArea->subWindowList()) {
        if (auto *view = qobject_cast<DrawView *>(sub->widget()))
            view->undoStack()->setClean();
    }
    delete window;
    window = nullptr;
}

// A new window (after closing the one there was) with the document file at
// path open, maximised, at the zoom of a whole pixel; null when it does not
// open.
inline DrawView *open(MainWindow *&window, const QString &path)
{
    close(window);
    window = new MainWindow(nullptr, nullptr);
    window->applyPermissions({}, {}, {}, {}, false);
    window->resize(1800, 1300);
    window->show();
    if (!window->loadFile(path, false))
        return nullptr;
    DrawView *view = window->activeMdiChild();
    if (!view)
        return nullptr;
    if (QMdiSubWindow *sub = window->mdiArea->activeSubWindow())
        sub->showMaximized();
    view->resetTransform();
    return view;
}

// Selects the items one after the other, as clicks with Ctrl do.
inline void select(MainWindow *window, DrawScene *side, const QList<QGraphicsItem *> &items)
{
    side->clearSelection();
    for (QGraphicsItem *item : items)
        item->setSelected(true);
    window->updateProperties();
}

// Triggers an action the way the operator does, when it is enabled.
inline bool trigger(MainWindow *window, QAction *action)
{
    window->updateActions();
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

// Shows another unit, drawn.
inline void switchUnit(QRandomGenerator &random)
{
    const int units[] = {AppUnit::MM, AppUnit::IN, AppUnit::PX};
    int unit = AppUnit::unit();
    while (unit == AppUnit::unit())
        unit = units[random.bounded(3)];
    AppUnit::setUnit(unit);
    emit AppEvent::instance()->UnitChanged();
}

// The first lines where two saved documents differ.
inline QString diff(const QByteArray &a, const QByteArray &b)
{
    const QList<QByteArray> la = a.split('\n');
    const QList<QByteArray> lb = b.split('\n');
    QStringList out;
    for (int i = 0; i < qMax(la.size(), lb.size()) && out.size() < 12; ++i) {
        const QByteArray x = la.value(i);
        const QByteArray y = lb.value(i);
        if (x != y)
            out << QStringLiteral("- %1\n+ %2").arg(QString::fromUtf8(x.trimmed()), QString::fromUtf8(y.trimmed()));
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace EditorWindow
