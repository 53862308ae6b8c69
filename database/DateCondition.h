#pragma once

#include "database/NumberCondition.h"

#include <QString>

// A comparison of a date, date-time or time column with a value the
// operator typed, read as the record table shows such values: a date as
// yyyy-MM-dd or yyyy/MM/dd, a date-time as such a date, a blank (or a T)
// and HH:mm or HH:mm:ss, a time of day as HH:mm or HH:mm:ss; blanks around
// it do not count. The typed value is compared as a value of the column's
// kind, never as text, the same way for every source.
//
// A typed value stands for the whole day, minute or second it names (the
// span from its start to the start of the next): "=" meets every value in
// that span, "<>" every value outside it, ">" the values after it, ">=" the
// values from its start, "<" the values before it and "<=" the values up to
// its end. A date column's value is its day at 00:00:00, so a date-time
// typed for a date column meets the days that begin within its span.
class DateCondition
{
public:
    enum ColumnKind { DateColumn, DateTimeColumn, TimeColumn };
    // How a value is written into the statement: #...# for the text and
    // workbook sources, the ODBC escapes {d '...'}, {ts '...'} and
    // {t '...'} for registered data sources.
    enum Literals { HashLiterals, OdbcEscapes };

    // Why the value cannot be compared with such a column (it is no date,
    // date-time or time of day in a form above, or names no value of the
    // column's kind); empty when it can. field names the column.
    static QString refusal(const QString &field, const QString &value, ColumnKind column);

    // "field op value" (field is the quoted identifier) with a blank at both
    // ends, in plain comparisons of the column with bounds of its own kind;
    // empty when refusal() is not. A comparison no value meets is
    // "field <> field", one every value meets "field = field" (neither
    // meets an empty cell).
    static QString text(const QString &field, NumberCondition::Compare compare, const QString &value,
                        ColumnKind column, Literals literals);

    // Whether the value reads as a date, date-time or time of day that the
    // column can be compared with.
    static bool readable(const QString &value, ColumnKind column);
};
