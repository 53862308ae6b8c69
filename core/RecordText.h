#pragma once

#include <QString>
#include <QVariant>

// The text of one value of a data-source record, in the form a card item
// bound to its column prints it: numbers as they are stored, without
// grouping or rounding ("1234567.5", "100001"), dates as "yyyy-MM-dd",
// an empty value as the empty text. The record table, the wizard's preview
// and the field/value view show the same text.
namespace RecordText {

// The form of a date-time where no item chooses one (the record views).
QString defaultDateTimeFormat();

// A date-time is written in dateTimeFormat (an item's own date format).
QString of(const QVariant &value, const QString &dateTimeFormat = defaultDateTimeFormat());

} // namespace RecordText
