#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QAbstractSpinBox;
class QEvent;
class QFocusEvent;
class QLineEdit;
class QWidget;

// Small pieces the editor widgets share.
namespace QtEditorSupport {

// Runs the line edit's standard context menu at globalPos, without shortcut
// hints, opened by an entry clearText (enabled as told, calling clear) and
// a separator.
void runMenuWithClear(QLineEdit *edit, const QPoint &globalPos, const QString &clearText,
                      bool clearEnabled, const std::function<void()> &clear);

// Draws the widget's styled background, so that style sheets reach it.
void paintStyledBackground(QWidget *widget);

// For editors that take keys themselves (key sequence, character): accepts
// shortcut events and key releases so that no shortcut fires while they
// have the focus; answers whether the event was one of them.
bool takeShortcutEvents(QEvent *event);

// The editor's line edit shows the focus and selects its text on entry.
void forwardFocusIn(QLineEdit *edit, QFocusEvent *event);

// Sets up the read-only line edit of such an editor: filling the widget,
// filtered by it, with the widget as its focus proxy.
void setUpKeyEdit(QWidget *widget, QLineEdit *edit);

// Lets the wheel change the editor's combo boxes, spin boxes and sliders
// (its own widget or those inside it) only while they have the keyboard
// focus: without it the wheel passes on to the widgets around them, so
// that turning it over a panel scrolls the panel. They take the focus by
// click or tab only, never by the wheel.
void wheelEditsOnlyWithFocus(QWidget *editor);

// The spin box keeps room beside its buttons for its number with its prefix
// and suffix: the number it shows, or (wholeRange) every number of its
// range. It is `least` pixels wide, and wider while its text needs it. A
// fixed box keeps a fixed width; another takes it as its least width. Call
// it again after a change of the range or suffix.
void keepRoomForNumber(QAbstractSpinBox *box, int least, bool fixed, bool wholeRange = false);

} // namespace QtEditorSupport
