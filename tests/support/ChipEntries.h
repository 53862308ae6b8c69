#pragma once

// Entries of the chip write lists as tests build them: ticked for writing,
// holding fixed data or, given a column, the record's value of that column.

#include "smartcard/WriteListRecords.h"

namespace ChipEntries {

// A Mifare block (key A FFFFFFFFFFFF).
inline BlockValue m1Block(int sector, int block, const QString &data, const QString &column = QString())
{
    BlockValue b;
    b.isWrite = true;
    b.sector = sector;
    b.block = block;
    b.data = data;
    if (!column.isEmpty()) {
        b.source = 1;
        b.dbColumn = column;
    }
    return b;
}

// An NTAG page, or an SLE4442/4428 row (-1 the new-PIN row).
inline NtagPageValue chipPage(int number, const QString &data, const QString &column = QString())
{
    NtagPageValue p;
    p.isWrite = true;
    p.pageNum = number;
    p.data = data;
    if (!column.isEmpty()) {
        p.source = 1;
        p.dbColumn = column;
    }
    return p;
}

} // namespace ChipEntries
