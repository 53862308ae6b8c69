#include "core/RecordText.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace RecordText {

QString defaultDateTimeFormat()
{
    return QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString ofNumber(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Fixed notation with the shortest digits that read back as the same
    // number: 1e20 keeps its 21 digits, 0.1 stays 0.1.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString of(const QVariant &value, const QString &dateTimeFormat)
{
    // A null value of a typed column (a number, a date) has no text, not
    // the text of its zero.
    if (value.isNull())
        return QString();
    switch (value.userType()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(dateTimeFormat);
    case QMetaType::Double:
        return ofNumber(value.toDouble());
    default:
        // A date comes as "yyyy-MM-dd"; text as it is.
        return value.toString();
    }
}

} // namespace RecordText
