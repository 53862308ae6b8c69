#pragma once

#include <QSqlQuery>

// A position of one's own in rows that others read too. Every copy of a
// QSqlQuery shares one position in its rows: work that steps to a row, lets
// the window run (a progress step, a wait for the database) and then reads
// the row's values would read whatever row a view painting the same rows
// moved that position to meanwhile. A query made here reads the same rows
// from a position that only it moves: each value is read right after the
// shared rows are put on its row, with nothing running in between.
class RowCursor
{
public:
    // A query on the rows of an executed select with a position of its own
    // (before the first row); the same error for rows that have one.
    static QSqlQuery over(const QSqlQuery &rows);
};
