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
    // The shortest digits that read back as the same number, in plain
    // digits from 1e-7 up to below 1e21 (1e20 keeps its 21 digits, 0.1
    // stays 0.1), beyond with an exponent: 1e+300, 5e-324.
    const double magnitude = std::fabs(value);
    if (magnitude == 0 || (magnitude >= 1e-7 && magnitude < 1e21))
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
    // Qt writes at least two digits of the exponent ("1e-07"); the
    // shortest form has none ahead of its first.
    const int e = text.indexOf(QLatin1Char('e'));
    int digit = e + 2;
    while (digit < text.size() - 1 && text.at(digit) == QLatin1Char('0'))
        text.remove(digit, 1);
    return text;
}

QDateTime dateTimeOf(const QString &text, const QString &format)
{
    const QDateTime local = QDateTime::fromString(text, format);
    if (local.isValid())
        return local;
    // A zone written after the text makes it read as that zone's time.
    return QDateTime::fromString(text + QStringLiteral(" UTC"), format + QStringLiteral(" t"));
}

QString of(const QVariant &value, const QString &dateTimeFormat)
{
    // A null value of a typed column (a number, a date) has no text, not
    // the text of its zero.
    if (value.isNull())
        return QString();
    switch (value.userType()) {
    case QMetaType::QDateTime: {
        // A date and time of day that the local clock skips (a data
        // source's value, read in local time) is written all the same.
        const QDateTime when = value.toDateTime();
        if (!when.isValid() && when.date().isValid() && when.time().isValid())
            return QDateTime(when.date(), when.time(), Qt::UTC).toString(dateTimeFormat);
        return when.toString(dateTimeFormat);
    }
    case QMetaType::Double:
        return ofNumber(value.toDouble());
    case QMetaType::QTime: {
        // A time of day as text sources write it; milliseconds only where
        // it has them.
        const QTime time = value.toTime();
        return time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    }
    default:
        // A date comes as "yyyy-MM-dd"; text as it is.
        return value.toString();
    }
}

} // namespace RecordText
