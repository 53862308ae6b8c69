/*
 * Default record handling over the virtual table. takeRecords hands the rows to a PlannedRecords
 * and fills it from record(). rowOf scans rows from the top.
 */
#include "printing/PrintRecordSource.h"

#include "printing/PlannedRecords.h"

std::unique_ptr<PlannedRecords> PrintRecordSource::takeRecords(const QList<int> &rows) const
{
    auto planned = std::make_unique<PlannedRecords>(rows);
    // A -1 row asks record() for a row outside the table, which gives the empty record the header
    // promises.
    planned->copy([this, &rows](int card) { return record(rows.at(card)); });
    return planned;
}

int PrintRecordSource::rowOf(const QSqlRecord &wanted) const
{
    // An empty record matches nothing, so -1 comes back before any row is compared.
    if (wanted.isEmpty())
        return -1;
    for (int row = 0; row < rowCount(); ++row) {
        if (PlannedRecords::sameValues(record(row), wanted))
            return row;
    }
    return -1;
}
