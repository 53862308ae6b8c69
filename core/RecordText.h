#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// The text of one value of a data-source record, in the form a card item
// bound to its column prints it: text as it is written (a text file's
// "1.50", "+4420" or "8944000000000000001" stays so), numbers that come as
// numbers without loss or grouping, in plain digits below 1e21
// ("1234567.5", "100001", "100000000000000000000") and with an exponent
// beyond ("1e+300"), dates as "yyyy-MM-dd", times of day as
// "HH:mm:ss", an empty value as the
// empty text. The record table, the wizard's preview and the field/value
// view show the same text.
namespace RecordText {

// The form of a date-time where no item chooses one (the record views).
QString defaultDateTimeFormat();

// A date-time is written in dateTimeFormat (an item's own date format).
QString of(const QVariant &value, const QString &dateTimeFormat = defaultDateTimeFormat());

// The date and time of day that text writes in format (a QDateTime
// format), in local time, or in UTC where the local clock skips that time
// of day: a time written in a file is never lost to the machine's time
// zone. Invalid where the text does not match the format.
QDateTime dateTimeOf(const QString &text, const QString &format);

// A number as a value's text: the shortest digits that give the number
// back, in plain digits for magnitudes from 1e-7 up to below 1e21 (every
// digit of a whole number there), with an exponent beyond ("1e+300",
// "-2.5e-8", "5e-324").
QString ofNumber(double value);

} // namespace RecordText
