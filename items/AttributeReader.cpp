/*
 * Reads XML attributes as numbers bounded to a given range: out-of-range values are clamped, and a
 * double that is not finite becomes the fallback.
 */
#include "items/AttributeReader.h"

#include <cmath>

bool AttributeReader::flag(const char *name) const
{
    return m_attributes.value(QLatin1String(name)).toInt() != 0;
}

// Example: "99999999999999999999" overflows toLongLong and gives highest, a leading '-' gives
// lowest, and "12abc" reads as 0 clamped. The length check keeps a lone sign from counting as
// digits.
int AttributeReader::integer(const char *name, int lowest, int highest) const
{
    const QStringRef text = m_attributes.value(QLatin1String(name));
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (ok)
        return bounded(v, lowest, highest);
    // Digits beyond 64 bits still say on which side they lie; anything else
    // is no integer and reads as 0.
    const QString digits = text.toString().trimmed();
    bool allDigits = !digits.isEmpty();
    for (int i = 0; i < digits.size() && allDigits; ++i)
        allDigits = digits.at(i).isDigit() || (i == 0 && (digits.at(i) == QLatin1Char('-') || digits.at(i) == QLatin1Char('+')));
    if (allDigits && digits.size() > 1)
        return digits.startsWith(QLatin1Char('-')) ? lowest : highest;
    // When 0 is outside the range, the nearer limit results: with 1 to 10, a missing attribute
    // reads as 1.
    return bounded(qint64(0), lowest, highest);
}

double AttributeReader::number(const char *name, double lowest, double highest, double fallback) const
{
    return bounded(m_attributes.value(QLatin1String(name)).toDouble(), lowest, highest, fallback);
}

double AttributeReader::bounded(double value, double lowest, double highest, double fallback)
{
    // NaN and both infinities give the fallback instead of a limit.
    if (!std::isfinite(value))
        return fallback;
    return value < lowest ? lowest : (value > highest ? highest : value);
}

int AttributeReader::bounded(qint64 value, int lowest, int highest)
{
    // The comparisons happen in 64 bits, so the narrowing to int always receives a value within
    // the range.
    return int(value < lowest ? lowest : (value > highest ? highest : value));
}
