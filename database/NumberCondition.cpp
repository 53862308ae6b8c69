#include "database/NumberCondition.h"

#include <QRegularExpression>

#include <limits>

namespace {

// Longer plain literals are not written (a typed 1e100000 stays as typed).
constexpr int kMaxPlainLength = 1000;

const QRegularExpression &numberPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("([+-]?)([0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE]([+-]?[0-9]+))?")));
    return pattern;
}

// A number as written, held exactly: its value is digits x 10^exponent.
struct ExactNumber
{
    bool valid = false;
    bool negative = false;
    QByteArray digits; // no leading or trailing zeros; empty for zero
    qint64 exponent = 0;

    // The number in plain decimal notation, without exponent; empty when
    // that would be longer than a literal should be.
    QString plain() const;
};

ExactNumber parseNumber(const QString &value)
{
    ExactNumber number;
    const QRegularExpressionMatch match = numberPattern().match(value);
    if (!match.hasMatch())
        return number;
    number.valid = true;
    number.negative = match.captured(1) == QLatin1String("-");
    const QString mantissa = match.captured(2);
    const int point = mantissa.indexOf(QLatin1Char('.'));
    QByteArray digits = (point < 0 ? mantissa : mantissa.left(point) + mantissa.mid(point + 1)).toLatin1();
    qint64 exponent = point < 0 ? 0 : -qint64(mantissa.size() - point - 1);
    // The exponent as written, held within a bound far beyond any literal.
    const QString written = match.captured(3);
    qint64 power = 0;
    for (const QChar c : written) {
        if (c.isDigit())
            power = qMin<qint64>(power * 10 + c.digitValue(), qint64(1) << 40);
    }
    exponent += written.startsWith(QLatin1Char('-')) ? -power : power;
    int first = 0;
    while (first < digits.size() && digits.at(first) == '0')
        ++first;
    digits.remove(0, first);
    int last = digits.size();
    while (last > 0 && digits.at(last - 1) == '0')
        --last;
    exponent += digits.size() - last;
    digits.truncate(last);
    if (digits.isEmpty()) {
        number.negative = false;
        exponent = 0;
    }
    number.digits = digits;
    number.exponent = exponent;
    return number;
}

QString ExactNumber::plain() const
{
    if (!valid)
        return QString();
    if (digits.isEmpty())
        return QStringLiteral("0");
    const qint64 n = digits.size();
    QByteArray text;
    if (exponent >= 0) {
        if (n + exponent > kMaxPlainLength)
            return QString();
        text = digits + QByteArray(int(exponent), '0');
    } else {
        const qint64 point = n + exponent; // digits before the point
        if (point > 0) {
            text = digits.left(int(point)) + '.' + digits.mid(int(point));
        } else {
            if (n - point > kMaxPlainLength)
                return QString();
            text = "0." + QByteArray(int(-point), '0') + digits;
        }
    }
    if (negative)
        text.prepend('-');
    return QString::fromLatin1(text);
}

// An integer bound of a number (its floor or its ceiling) against the range
// of a column's integers: below it, above it, or the integer inside it.
struct Bound
{
    int side = 0; // -1 below the range, 1 above it, 0 inside
    QString literal;
};

Bound integerBound(const ExactNumber &v, bool ceiling, bool unsignedRange)
{
    using Wide = __int128;
    const int n = v.digits.size();
    // The digits of the integer part, and whether a fraction follows.
    const qint64 integerDigits = v.digits.isEmpty() ? 0 : n + v.exponent;
    const bool fraction = !v.digits.isEmpty() && v.exponent < 0;
    Bound bound;
    if (integerDigits > 21) {
        bound.side = v.negative ? -1 : 1;
        return bound;
    }
    Wide magnitude = 0;
    for (qint64 i = 0; i < integerDigits; ++i)
        magnitude = magnitude * 10 + (i < n ? v.digits.at(int(i)) - '0' : 0);
    Wide value = v.negative ? -magnitude : magnitude;
    if (fraction && (ceiling != v.negative))
        value += ceiling ? 1 : -1;
    const Wide low = unsignedRange ? Wide(0) : Wide(std::numeric_limits<qint64>::min());
    const Wide high = unsignedRange ? Wide(std::numeric_limits<quint64>::max())
                                    : Wide(std::numeric_limits<qint64>::max());
    if (value < low) {
        bound.side = -1;
    } else if (value > high) {
        bound.side = 1;
    } else if (value < 0) {
        bound.literal = QString::number(qint64(value));
    } else {
        bound.literal = QString::number(quint64(value));
    }
    return bound;
}

QString operatorText(NumberCondition::Compare compare)
{
    switch (compare) {
    case NumberCondition::Equal:
        return QStringLiteral("=");
    case NumberCondition::NotEqual:
        return QStringLiteral("<>");
    case NumberCondition::Greater:
        return QStringLiteral(">");
    case NumberCondition::GreaterOrEqual:
        return QStringLiteral(">=");
    case NumberCondition::Less:
        return QStringLiteral("<");
    case NumberCondition::LessOrEqual:
        break;
    }
    return QStringLiteral("<=");
}

// The comparison of an integer column with v, through v's integer bounds:
// exact for every integer the column holds, whatever the database makes of
// a long literal. A comparison no integer meets is "x <> x", one every
// integer meets "x = x" (neither meets an empty cell).
QString integerComparison(const QString &field, NumberCondition::Compare compare, const ExactNumber &v,
                          bool unsignedRange)
{
    const QString always = field + QStringLiteral(" = ") + field;
    const QString never = field + QStringLiteral(" <> ") + field;
    const bool integer = v.digits.isEmpty() || v.exponent >= 0;
    const Bound floor = integerBound(v, false, unsignedRange);
    const Bound ceiling = integerBound(v, true, unsignedRange);
    const auto compared = [&](const char *op, const Bound &bound, bool belowMeets) {
        if (bound.side != 0)
            return (bound.side < 0) == belowMeets ? always : never;
        return field + QLatin1Char(' ') + QLatin1String(op) + QLatin1Char(' ') + bound.literal;
    };
    switch (compare) {
    case NumberCondition::Equal:
        return integer && floor.side == 0 ? compared("=", floor, false) : never;
    case NumberCondition::NotEqual:
        return integer && floor.side == 0 ? compared("<>", floor, false) : always;
    case NumberCondition::Less:
        return compared("<", ceiling, false);
    case NumberCondition::LessOrEqual:
        return compared("<=", floor, false);
    case NumberCondition::Greater:
        return compared(">", floor, true);
    case NumberCondition::GreaterOrEqual:
        break;
    }
    return compared(">=", ceiling, true);
}

} // namespace

QString NumberCondition::text(const QString &field, Compare compare, const QString &value, Style style,
                              ColumnKind column)
{
    const ExactNumber number = parseNumber(value);
    if (!number.valid)
        return QString();
    const QString op = operatorText(compare);
    QString condition;
    switch (style) {
    case CollatedText: {
        // Compared by the column's collation, as written numbers.
        QString literal = value;
        literal.replace(QLatin1Char('\''), QLatin1String("''"));
        condition = QStringLiteral("%1 %2 '%3'").arg(field, op, literal);
        break;
    }
    case SqliteValues: {
        // Each value as it is held: an integer through the bounds, a
        // floating-point value (or text) with the literal, which the
        // database reads as it reads a value written into the column.
        const QString plain = number.plain();
        const QString literal = plain.isEmpty() ? value : plain;
        condition = QStringLiteral("(CASE WHEN typeof(%1) = 'integer' THEN %2 ELSE %1 %3 %4 END)")
                        .arg(field, integerComparison(field, compare, number, false), op, literal);
        break;
    }
    case StandardSql:
        if (column != DecimalColumn) {
            condition = integerComparison(field, compare, number, column == UnsignedColumn);
        } else {
            const QString plain = number.plain();
            condition = QStringLiteral("%1 %2 %3").arg(field, op, plain.isEmpty() ? value : plain);
        }
        break;
    }
    return QLatin1Char(' ') + condition + QLatin1Char(' ');
}
