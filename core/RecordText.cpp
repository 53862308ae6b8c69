#include "core/RecordText.h"

#include <QDateTime>

namespace RecordText {

QString defaultDateTimeFormat()
{
    return QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString of(const QVariant &value, const QString &dateTimeFormat)
{
    // A null value of a typed column (a number, a date) has no text, not
    // the text of its zero.
    if (value.isNull())
        return QString();
    if (value.userType() == QMetaType::QDateTime)
        return value.toDateTime().toString(dateTimeFormat);
    // A date comes as "yyyy-MM-dd".
    return value.toString();
}

} // namespace RecordText
