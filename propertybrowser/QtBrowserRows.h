#pragma once

#include <QMap>

class QGridLayout;
class QObject;
class QWidget;
class QtProperty;

// Pieces shared by the browsers that lay their rows out in grid layouts by
// hand (button and group-box browsers).
namespace QtBrowserRows {

// Moves every layout item that starts at `row` or below one row down.
void shiftDown(QGridLayout *layout, int row);

// Moves every layout item that starts below `row` one row up; items at `row`
// itself stay (the caller has taken them out).
void shiftUp(QGridLayout *layout, int row);

// The look of a row's name widget (label, button or group box): underlined
// when modified, the property's tips, enabled as the property.
void applyNameLook(QWidget *widget, const QtProperty *property);

// The look of a row's value widget (editor or value label): not underlined,
// the value text as tip, enabled as the property.
void applyValueLook(QWidget *widget, const QtProperty *property);

// Takes a widget of a removed row out of its grid at once and deletes it
// once control is back in the event loop: the row may go while this very
// widget, or one inside it, handles the event that removed its property (an
// edit, a click). Until then it is hidden and says nothing more; its
// destroyed() still comes. A widget without a parent is given to `owner`,
// so that it goes with the browser should the event loop not run again.
void disposeLater(QGridLayout *grid, QWidget *widget, QWidget *owner = nullptr);

// Lets an editor's spin boxes, combo boxes and line edits (its own widget
// or those inside it) shrink to four characters, so that a narrow row
// keeps the editor in view: they scroll or elide their text instead.
void letEditorShrink(QWidget *editor);

// Forgets a destroyed editor: clears the `editor` of its row record and
// drops it from the map. Nothing when the object is no editor of the map.
template<class Record>
void forgetDestroyedEditor(QMap<QWidget *, Record *> &editors, QObject *object)
{
    for (auto it = editors.begin(); it != editors.end(); ++it) {
        if (static_cast<QObject *>(it.key()) == object) {
            it.value()->editor = nullptr;
            editors.erase(it);
            return;
        }
    }
}

} // namespace QtBrowserRows
