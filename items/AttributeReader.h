#pragma once

#include <QMetaEnum>
#include <QString>
#include <QXmlStreamAttributes>

// Range-checked reading of the numbers a document or the settings hold.
//
// A document is outside input: a number that is not finite, beyond any sane
// size or not one of an enumeration's values must never reach the geometry,
// an integer conversion or an enumeration. An attribute that is missing or
// no number reads as 0, as it always has; a number that is not finite reads
// as the fallback; a finite number out of range is clamped (numbers) or read
// as the fallback (choices).
class AttributeReader
{
public:
    // Largest length an item may have, in tenths of a millimetre (10 m), and
    // the largest pixel coordinate of an item's points.
    static constexpr double MaxLength = 100000.0;
    static constexpr double MaxPixels = 10000000.0;

    explicit AttributeReader(const QXmlStreamAttributes &attributes)
        : m_attributes(attributes)
    {
    }

    bool has(const char *name) const { return m_attributes.hasAttribute(QLatin1String(name)); }
    QString text(const char *name) const { return m_attributes.value(QLatin1String(name)).toString(); }
    // The integer value is not 0.
    bool flag(const char *name) const;
    // An integer clamped to the range.
    int integer(const char *name, int lowest, int highest) const;
    double number(const char *name, double lowest, double highest, double fallback = 0.0) const;
    // A length in tenths of a millimetre, within +-MaxLength.
    double length(const char *name) const { return number(name, -MaxLength, MaxLength); }
    // A size in tenths of a millimetre: 0 to MaxLength.
    double size(const char *name) const { return number(name, 0.0, MaxLength); }
    // One of the values of a Q_ENUM, else the fallback.
    template <typename Enum>
    Enum choice(const char *name, Enum fallback) const
    {
        return checkedEnum(m_attributes.value(QLatin1String(name)).toInt(), fallback);
    }

    // A stored number (from any source) within a range: not finite gives
    // the fallback, out of range the nearest limit.
    static double bounded(double value, double lowest, double highest, double fallback);
    static int bounded(qint64 value, int lowest, int highest);

    // The enumerator of a Q_ENUM with this value, else the fallback. 0, what
    // a missing value reads as, stays 0 (within every enumeration's range).
    template <typename Enum>
    static Enum checkedEnum(int value, Enum fallback)
    {
        if (value == 0 || QMetaEnum::fromType<Enum>().valueToKey(value))
            return static_cast<Enum>(value);
        return fallback;
    }

private:
    const QXmlStreamAttributes &m_attributes;
};
