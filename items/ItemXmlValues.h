#pragma once

// How item and document elements write and read their attribute values.

#include <QColor>
#include <QString>
#include <QVariant>

namespace ItemXmlValues {

// "1" or "0".
inline QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// A value in QString::arg's default form.
inline QString arg(const QString &value)
{
    return QStringLiteral("%1").arg(value);
}

inline QString arg(int value)
{
    return QStringLiteral("%1").arg(value);
}

inline QString arg(double value)
{
    return QStringLiteral("%1").arg(value);
}

// A number in Qt's general form with six significant digits.
inline QString number(double v)
{
    return QString::number(v, 'g', 6);
}

// A stored colour: a QColor value as it is, anything else converted (a colour
// name, for instance); what cannot be converted gives an invalid colour.
inline QColor toColor(const QVariant &value)
{
    if (value.canConvert<QColor>())
        return value.value<QColor>();
    return QColor();
}

} // namespace ItemXmlValues
