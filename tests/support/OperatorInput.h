#pragma once

// Keys and clicks delivered where the operator's go: the mouse on the card
// through the main window's own window (so that the window picks the widget,
// holds the press on it and opens the context menu as it does for the
// operator), keys to the widget that has the focus (so that the window's
// shortcuts act), clicks on the ribbon's buttons, the context menu's
// entries, the item list's rows and the property panel's editors.

#include "app/MainWindow.h"
#include "app/QRibbon.h"
#include "app/QRibbonButton.h"
#include "editor/DrawView.h"
#include "editor/LayerWidget.h"
#include "propertybrowser/QtButtonPropertyBrowser.h"
#include "propertypanel/PropertyController.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace OperatorInput {

// The window active and the card view holding the focus, as after a click
// on the card.
inline bool focusCard(MainWindow *window, DrawView *view)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window))
        return false;
    // What the window has left to do (the card's index of its items, the
    // layout) is done, as before the operator's next input.
    QCoreApplication::processEvents();
    view->setFocus(Qt::MouseFocusReason);
    return view->hasFocus();
}

// The mouse on the card, through the window: a press, a move (with the
// buttons held) or a release at a point of the card (scene pixels).
inline void card(DrawView *view, QEvent::Type type, const QPointF &scenePos, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget *top = view->window();
    const QPoint at = view->viewport()->mapTo(top, view->mapFromScene(scenePos));
    QWindow *handle = top->windowHandle();
    switch (type) {
    case QEvent::MouseButtonPress:
        QTest::mousePress(handle, button, Qt::NoModifier, at);
        break;
    case QEvent::MouseButtonRelease:
        QTest::mouseRelease(handle, button, Qt::NoModifier, at);
        break;
    default:
        QTest::mouseMove(handle, at);
        break;
    }
}

// A key pressed or let go where the window sends it (the focus widget),
// the window's shortcuts first; repeated as a held key repeats.
inline void key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeated = false)
{
    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (!to)
        return;
    QString text;
    if (code >= Qt::Key_Space && code <= Qt::Key_AsciiTilde && !(modifiers & Qt::ControlModifier))
        text = QChar(code).toLower();
    QTest::simulateEvent(to, type == QEvent::KeyPress, code, modifiers, text, repeated);
}

inline void keyClick(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    key(QEvent::KeyPress, code, modifiers);
    key(QEvent::KeyRelease, code, modifiers);
}

// A click of the left button on a widget (its middle unless at is given),
// delivered to it as the window hands a click on.
inline void click(QWidget *widget, QPoint at = QPoint())
{
    if (at.isNull())
        at = widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// The ribbon button of an action, its page shown; null when it has none.
inline QRibbonButton *ribbonButton(MainWindow *window, QAction *action)
{
    // (The ribbon's buttons have no meta-object of their own.)
    for (QToolButton *tool : window->findChildren<QToolButton *>()) {
        auto *button = dynamic_cast<QRibbonButton *>(tool);
        if (!button || button->action() != action)
            continue;
        if (auto *ribbon = window->findChild<QRibbon *>()) {
            for (int page = 0; page < ribbon->count(); ++page) {
                if (ribbon->widget(page) && ribbon->widget(page)->isAncestorOf(button))
                    ribbon->setCurrentIndex(page);
            }
        }
        if (button->isVisible())
            return button;
    }
    return nullptr;
}

// Opens the card's context menu with the right button at a point of the
// card (while the left one may be held) and clicks its entry for the
// action; false when the menu or the entry was not there or disabled.
inline bool contextMenuEntry(DrawView *view, const QPointF &scenePos, QAction *entry)
{
    bool chosen = false;
    // Called inside the menu's own loop; gone with this call.
    QObject whileOpen;
    QTimer::singleShot(0, &whileOpen, [&chosen, entry] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        const QRect at = entry ? menu->actionGeometry(entry) : QRect();
        if (!entry || !menu->actions().contains(entry) || !entry->isEnabled() || at.isEmpty()) {
            menu->close();
            return;
        }
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at.center());
        chosen = true;
        if (menu->isVisible())
            menu->close();
    });
    card(view, QEvent::MouseButtonPress, scenePos, Qt::RightButton);
    card(view, QEvent::MouseButtonRelease, scenePos, Qt::RightButton);
    return chosen;
}

// A click on the item list's row of the item (the list shows the side's
// items topmost first); false when the list has no such row.
inline bool itemListRow(MainWindow *window, int row)
{
    LayerWidget *list = window->layerPanel;
    if (!list || row < 0 || row >= list->count())
        return false;
    list->scrollToItem(list->item(row));
    const QRect at = list->visualItemRect(list->item(row));
    if (at.isEmpty())
        return false;
    click(list->viewport(), at.center());
    return true;
}

// The editor widget of a row of the property panel (its first widget of
// the class), the row's group opened and scrolled to.
inline QWidget *panelEditor(MainWindow *window, const QString &group, const QString &name, const char *className)
{
    PropertyController *panel = window->propertyPanel;
    QtButtonPropertyBrowser *browser = panel->browser();
    if (QtProperty *groupRow = panel->groupProperty(group)) {
        if (QtBrowserItem *top = browser->topLevelItem(groupRow))
            browser->setExpanded(top, true);
    }
    QtProperty *row = panel->row(group, name);
    const QList<QtBrowserItem *> items = row ? browser->items(row) : QList<QtBrowserItem *>();
    QWidget *editor = items.isEmpty() ? nullptr : browser->editor(items.first());
    if (editor && !editor->inherits(className)) {
        QWidget *inner = nullptr;
        for (QWidget *child : editor->findChildren<QWidget *>()) {
            if (!inner && child->inherits(className))
                inner = child;
        }
        editor = inner;
    }
    if (editor) {
        if (auto *area = panel->findChild<QScrollArea *>())
            area->ensureWidgetVisible(editor);
    }
    return editor;
}

// Types a number into a numeric editor of the panel as the operator does: a
// click into its field, the text selected and typed over, Enter.
inline bool typeIntoEditor(QWidget *editor, const QString &text)
{
    auto *spin = qobject_cast<QAbstractSpinBox *>(editor);
    QLineEdit *field = spin ? spin->findChild<QLineEdit *>() : qobject_cast<QLineEdit *>(editor);
    if (!field)
        return false;
    // The click activates the window it lands in (as the window system
    // does) and gives the field the focus.
    QApplication::setActiveWindow(field->window());
    click(field);
    if (!field->hasFocus())
        return false;
    keyClick(Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text)
        keyClick(c.unicode());
    keyClick(Qt::Key_Return);
    return true;
}

} // namespace OperatorInput
