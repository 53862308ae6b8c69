#include "propertybrowser/QtBrowserRows.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>

#include "propertybrowser/QtElidingWidgets.h"
#include "propertybrowser/QtProperty.h"

#include <QGridLayout>
#include <QList>
#include <QWidget>

namespace {

struct ItemPosition
{
    QLayoutItem *item;
    int row, column, rowSpan, columnSpan;
};

// Takes out every item whose row matches and puts it back `offset` rows away,
// keeping its column and spans.
template<typename Matches>
void moveRows(QGridLayout *layout, Matches matches, int offset)
{
    QList<ItemPosition> moved;
    for (int i = layout->count() - 1; i >= 0; --i) {
        int r, c, rs, cs;
        layout->getItemPosition(i, &r, &c, &rs, &cs);
        if (matches(r))
            moved.append({layout->takeAt(i), r + offset, c, rs, cs});
    }
    for (const ItemPosition &p : qAsConst(moved))
        layout->addItem(p.item, p.row, p.column, p.rowSpan, p.columnSpan);
}

} // namespace

namespace QtBrowserRows {

void shiftDown(QGridLayout *layout, int row)
{
    moveRows(layout, [row](int r) { return r >= row; }, 1);
}

void shiftUp(QGridLayout *layout, int row)
{
    moveRows(layout, [row](int r) { return r > row; }, -1);
}

void applyNameLook(QWidget *widget, const QtProperty *property)
{
    QFont font = widget->font();
    font.setUnderline(property->isModified());
    widget->setFont(font);
    widget->setToolTip(property->toolTip());
    widget->setStatusTip(property->statusTip());
    widget->setWhatsThis(property->whatsThis());
    widget->setEnabled(property->isEnabled());
}

void applyValueLook(QWidget *widget, const QtProperty *property)
{
    QFont font = widget->font();
    font.setUnderline(false);
    widget->setFont(font);
    widget->setToolTip(property->valueText());
    widget->setEnabled(property->isEnabled());
}

void disposeLater(QGridLayout *grid, QWidget *widget, QWidget *owner)
{
    if (!widget)
        return;
    if (grid)
        grid->removeWidget(widget);
    widget->hide();
    if (!widget->parent() && owner)
        widget->setParent(owner);
    widget->blockSignals(true);
    widget->deleteLater();
}

void letEditorShrink(QWidget *editor)
{
    if (!editor)
        return;
    QList<QWidget *> widgets = editor->findChildren<QWidget *>();
    widgets.prepend(editor);
    for (QWidget *widget : qAsConst(widgets)) {
        if (!qobject_cast<QAbstractSpinBox *>(widget) && !qobject_cast<QComboBox *>(widget)
            && !qobject_cast<QLineEdit *>(widget))
            continue;
        if (qobject_cast<QLineEdit *>(widget)
            && (qobject_cast<QAbstractSpinBox *>(widget->parentWidget())
                || qobject_cast<QComboBox *>(widget->parentWidget())))
            continue; // the line edit inside a spin or combo box
        // A set minimum width stands in for the size hint, which grows with
        // the range and the longest choice. Widths fixed by the editor stay.
        if (widget->minimumWidth() > 0 || widget->maximumWidth() < QWIDGETSIZE_MAX)
            continue;
        int least = widget->fontMetrics().averageCharWidth() * 4 + 24;
        // A choice shown by its icon alone keeps room for the icon.
        if (auto *eliding = qobject_cast<QtElidingComboBox *>(widget))
            least = qMax(least, eliding->iconOnlyWidth());
        widget->setMinimumWidth(least);
    }
}

} // namespace QtBrowserRows
