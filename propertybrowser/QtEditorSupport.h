#pragma once

#include <QPoint>
#include <QString>

#include <functional>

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

} // namespace QtEditorSupport
