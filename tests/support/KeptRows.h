#pragma once

#include "database/TableData.h"

// Keeps what a reader hands on row by row: the columns and their types, and
// every row, to be compared with the table it keeps whole.
class KeptRows : public TableData::RowSink
{
public:
    QStringList columns;
    QVector<TableData::ColumnType> types;
    QVector<QVector<QVariant>> rows;
    bool began = false;

    bool begin(const QStringList &names, const QVector<TableData::ColumnType> &columnTypes, QString *) override
    {
        began = true;
        columns = names;
        types = columnTypes;
        return true;
    }
    bool add(const QVector<QVariant> &row, QString *) override
    {
        rows << row;
        return true;
    }
};
