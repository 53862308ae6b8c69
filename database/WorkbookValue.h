#pragma once

#include <QString>
#include <QVariant>

// What a workbook's number cell holds once its number format is applied.
// Both workbook formats (.xlsx and .xls) keep a date, a time of day or a
// span of time as a serial number (days since the start of the workbook's
// date system, the time of day as a fraction); the one conversion here
// turns that number into the value a data source binds, so that the same
// workbook saved in either format binds to the same values.
namespace WorkbookValue {

// What a number format shows: a plain number, a date (with a time of day
// when the number has a fraction), a date with a time of day ("yyyy-mm-dd
// hh:mm", always with its time), a time of day only ("h:mm", "hh:mm:ss
// AM/PM"), or a span of time in hours, minutes or seconds ("[h]:mm").
enum Kind { NumberFormat, DateFormat, DateTimeFormat, TimeFormat, ElapsedFormat };

// What a format the workbook defines shows, by its code, whatever number
// the workbook gives it: a workbook's own format stands over the built-in
// meaning of its number (Gnumeric numbers its own formats from 50, where
// Excel has built-in dates).
Kind formatKind(const QString &formatCode);
// What a built-in format shows, by its number (the same in both workbook
// formats), for a number the workbook defines no format under.
Kind builtInKind(int numFmtId);

// The value a serial number of a format of that kind shows, rounded to the
// second as Excel shows it (12:34:56.6 is 12:34:57, 23:59:59.6 the next
// day's 00:00:00): a date (1900 system with its leap-year quirk, or the
// 1904 system) as a QDate, or, with a time of day, as a QDateTime in UTC
// (no time zone moves what was written); a time of day, or a span for an
// elapsed format ("36:00:00" for 1.5), as the text "HH:mm:ss". Null for a
// number that is no such value (negative, endless, past 9999-12-31): the
// cell then keeps its number. A NumberFormat gives null too.
QVariant of(double serial, Kind kind, bool date1904);

} // namespace WorkbookValue
