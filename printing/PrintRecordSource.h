#pragma once

#include <QList>
#include <QSqlRecord>

#include <memory>

class PlannedRecords;

// The records a print job takes its cards from: the document's record table.
class PrintRecordSource
{
public:
    virtual ~PrintRecordSource() = default;

    virtual int rowCount() const = 0;
    // The record of a row; an empty record for a row outside the table.
    virtual QSqlRecord record(int row) const = 0;
    // The ticked rows in row order.
    virtual QList<int> checkedRows() const = 0;
    // The document's current record, and the row of the card being printed.
    virtual int currentRow() const = 0;
    virtual void setCurrentRow(int row) = 0;

    // The records of these rows (one card each, in this order; -1 for a
    // card without a record) as they stand now, held for a job that prints
    // them over time, whatever the table does meanwhile. Here: copies.
    virtual std::unique_ptr<PlannedRecords> takeRecords(const QList<int> &rows) const;
    // The first row that shows these values now; -1 where none does.
    virtual int rowOf(const QSqlRecord &record) const;

    bool isRow(int row) const { return row >= 0 && row < rowCount(); }
};
