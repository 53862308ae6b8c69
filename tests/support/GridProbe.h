/*
 * Reads back from a grid layout where a widget sits, which widget fills a cell, and the row of its
 * spacer. Each function casts the layout to QGridLayout without checking, so callers must pass a
 * grid layout.
 */
#pragma once

#include <QGridLayout>
#include <QLayout>
#include <QWidget>

// Reading back where a widget sits in a grid layout.
namespace GridProbe {

struct Cell
{
    // The defaults of row -1 and spans 0 mark a widget the grid does not hold.
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    bool operator==(const Cell &o) const
    {
        return row == o.row && column == o.column && rowSpan == o.rowSpan && columnSpan == o.columnSpan;
    }
};

inline Cell cellOf(QLayout *layout, QWidget *widget)
{
    auto *grid = static_cast<QGridLayout *>(layout);
    Cell c;
    const int index = grid->indexOf(widget);
    // indexOf gives -1 for a widget outside the layout, and the cell then keeps its defaults.
    if (index >= 0)
        grid->getItemPosition(index, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
    return c;
}

inline QWidget *widgetAt(QLayout *layout, int row, int column)
{
    QLayoutItem *item = static_cast<QGridLayout *>(layout)->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

// The row of the grid's spacer item, -1 without one.
inline int spacerRow(QLayout *layout)
{
    auto *grid = static_cast<QGridLayout *>(layout);
    for (int i = 0; i < grid->count(); ++i) {
        // Only the first spacer in item order counts.
        if (grid->itemAt(i)->spacerItem()) {
            int r, c, rs, cs;
            grid->getItemPosition(i, &r, &c, &rs, &cs);
            return r;
        }
    }
    return -1;
}

} // namespace GridProbe
