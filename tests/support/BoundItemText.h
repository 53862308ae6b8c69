#pragma once

#include "items/GraphicsTextItem.h"

#include <QSqlRecord>
#include <QStringList>

// What a text item bound to each column of a record prints for it.
inline QStringList boundItemTexts(const QSqlRecord &record)
{
    GraphicsSimpleTextItem item(QRect(0, 0, 400, 40), false);
    item.setTextSource(GraphicsItem::Database);
    item.databaseSelectionChanged(record);
    QStringList texts;
    for (int c = 0; c < record.count(); ++c) {
        item.setDbColumn(record.fieldName(c));
        texts << item.sourceText(true);
    }
    return texts;
}
