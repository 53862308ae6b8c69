#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Dates, date-times and times of day as the record table shows them and as
// the operator types them: one reading for both, so every value the table
// shows can be typed back. A date is yyyy-MM-dd or yyyy/MM/dd (year 0001 to
// 9999); a date-time is such a date, a blank or a T, and a time of day; a
// time of day is HH:mm, HH:mm:ss or HH:mm:ss followed by a point and the
// digits of a fraction of a second. Blanks around the text do not count.
//
// This reading is the one rule of what text is a date: a text that a data
// source's date, date-time or time column holds is shown, printed by an
// item bound to it and judged by Find and Filter as a date, date-time or
// time of day exactly when it reads so here ("2021.06.30" or "2021-06/30"
// is text).
//
// A value stands for the whole day, minute, second or part of a second it
// names: the span from its start up to the start of the next one
// ("2021-06-30 08:15" from 08:15:00 up to 08:16:00, "08:15:00.5" from
// 08:15:00.5 up to 08:15:00.6).
class DateCondition
{
public:
    enum ColumnKind { DateColumn, DateTimeColumn, TimeColumn };
    enum Kind { NoDate, Date, DateTime, Time };

    // A point in time: whole seconds (from the start of Julian day 0 for a
    // date or date-time, from midnight for a time of day) and the digits of
    // the fraction of a second after them (no trailing zeros).
    struct Moment
    {
        qint64 seconds = 0;
        QByteArray fraction;
    };

    struct Span
    {
        Kind kind = NoDate;
        Moment from; // the value's start
        Moment to;   // the start of the next day, minute, second or part
    };

    static Span read(const QString &text);
    // -1, 0 or 1 as a is before, at or after b.
    static int compare(const Moment &a, const Moment &b);
    // Whether a value of that kind belongs to the column: a time of day to a
    // time column, a date or date-time to a date or date-time column.
    static bool fits(Kind kind, ColumnKind column);

    // The value a text names for a column of that kind: a QTime for a time
    // column, a QDateTime (in UTC, which has every time of day) for a
    // date-time column, a date alone at 00:00; for a date column a QDate,
    // or a QDateTime where the text names a time of day too. Parts of a
    // second past the thousandth are cut. Invalid where the text reads as
    // no value of the column's kind.
    static QVariant value(const QString &text, ColumnKind column);

    // Why the value cannot be compared with such a column (it reads as no
    // value of the column's kind); empty when it can. field names the column.
    static QString refusal(const QString &field, const QString &value, ColumnKind column);
    static bool readable(const QString &value, ColumnKind column);
};
