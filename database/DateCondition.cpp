#include "database/DateCondition.h"

#include "core/AppTranslation.h"

#include <QDate>
#include <QRegularExpression>

namespace {

constexpr qint64 kDay = 86400;

enum class Typed { None, Date, DateTime, Time };

// A typed value as the span of seconds it stands for: seconds counted from
// the start of the Julian day 0 for a date or date-time, from midnight for a
// time of day; the span runs from `from` up to (not including) `to`.
struct Span
{
    Typed kind = Typed::None;
    qint64 from = 0;
    qint64 to = 0;
};

int twoDigits(const QString &text, int at)
{
    return text.at(at).digitValue() * 10 + text.at(at + 1).digitValue();
}

// Seconds of a time of day written HH:mm or HH:mm:ss from `at`, and the
// length of what it names (a minute or a second); -1 when it is none.
qint64 timeOfDay(const QString &text, int at, qint64 *unit)
{
    const int length = text.size() - at;
    if (length != 5 && length != 8)
        return -1;
    const int hour = twoDigits(text, at);
    const int minute = twoDigits(text, at + 3);
    const int second = length == 8 ? twoDigits(text, at + 6) : 0;
    if (hour > 23 || minute > 59 || second > 59)
        return -1;
    *unit = length == 8 ? 1 : 60;
    return hour * 3600 + minute * 60 + second;
}

Span spanOf(const QString &value)
{
    static const QRegularExpression dateTime(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{4})([-/])([0-9]{2})\\2([0-9]{2})(?:[ T]([0-9]{2}:[0-9]{2}(?::[0-9]{2})?))?")));
    static const QRegularExpression time(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{2}:[0-9]{2}(?::[0-9]{2})?")));
    Span span;
    const QString text = value.trimmed();
    if (time.match(text).hasMatch()) {
        qint64 unit = 0;
        const qint64 seconds = timeOfDay(text, 0, &unit);
        if (seconds >= 0)
            span = Span{Typed::Time, seconds, seconds + unit};
        return span;
    }
    const QRegularExpressionMatch match = dateTime.match(text);
    if (!match.hasMatch())
        return span;
    const QDate date(match.capturedRef(1).toInt(), match.capturedRef(3).toInt(), match.capturedRef(4).toInt());
    if (!date.isValid() || date.year() < 1)
        return span;
    const qint64 day = date.toJulianDay() * kDay;
    if (match.capturedLength(5) == 0)
        return Span{Typed::Date, day, day + kDay};
    qint64 unit = 0;
    const qint64 seconds = timeOfDay(text, match.capturedStart(5), &unit);
    if (seconds >= 0)
        span = Span{Typed::DateTime, day + seconds, day + seconds + unit};
    return span;
}

bool fits(const Span &span, DateCondition::ColumnKind column)
{
    if (span.kind == Typed::None)
        return false;
    return (column == DateCondition::TimeColumn) == (span.kind == Typed::Time);
}

// A bound of the column's own kind; `open` when it lies past every value
// the column can hold (after 9999-12-31, or after 23:59:59 for a time).
struct Bound
{
    bool open = false;
    QString literal;
};

QString padded(int number, int width)
{
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

QString dateText(qint64 julianDay)
{
    const QDate date = QDate::fromJulianDay(julianDay);
    return padded(date.year(), 4) + QLatin1Char('-') + padded(date.month(), 2) + QLatin1Char('-')
           + padded(date.day(), 2);
}

QString timeText(qint64 seconds)
{
    return padded(int(seconds / 3600), 2) + QLatin1Char(':') + padded(int(seconds / 60 % 60), 2)
           + QLatin1Char(':') + padded(int(seconds % 60), 2);
}

QString literal(const QString &text, const char *escape, DateCondition::Literals literals)
{
    if (literals == DateCondition::OdbcEscapes)
        return QStringLiteral("{%1 '%2'}").arg(QLatin1String(escape), text);
    return QLatin1Char('#') + text + QLatin1Char('#');
}

Bound boundOf(qint64 seconds, DateCondition::ColumnKind column, DateCondition::Literals literals)
{
    static const qint64 lastDay = QDate(9999, 12, 31).toJulianDay();
    Bound bound;
    switch (column) {
    case DateCondition::TimeColumn:
        bound.open = seconds >= kDay;
        if (!bound.open)
            bound.literal = literal(timeText(seconds), "t", literals);
        break;
    case DateCondition::DateColumn: {
        // The first day that begins at or after the bound.
        const qint64 day = seconds / kDay + (seconds % kDay != 0 ? 1 : 0);
        bound.open = day > lastDay;
        if (!bound.open)
            bound.literal = literal(dateText(day), "d", literals);
        break;
    }
    case DateCondition::DateTimeColumn: {
        const qint64 day = seconds / kDay;
        bound.open = day > lastDay;
        if (!bound.open)
            bound.literal = literal(dateText(day) + QLatin1Char(' ') + timeText(seconds % kDay), "ts", literals);
        break;
    }
    }
    return bound;
}

QString shortened(const QString &value)
{
    constexpr int kShown = 40;
    return value.size() <= kShown ? value : value.left(kShown) + QChar(0x2026);
}

} // namespace

bool DateCondition::readable(const QString &value, ColumnKind column)
{
    return fits(spanOf(value), column);
}

QString DateCondition::refusal(const QString &field, const QString &value, ColumnKind column)
{
    if (readable(value, column))
        return QString();
    if (column == TimeColumn)
        return tr_("The value \"%1\" for %2 is not a time of day. Type it as 08:15 or 08:15:00.")
            .arg(shortened(value), field);
    return tr_("The value \"%1\" for %2 is not a date. Type a date as 2021-06-30 or 2021/06/30, and a time of day "
               "after it as 08:15 or 08:15:00.")
        .arg(shortened(value), field);
}

QString DateCondition::text(const QString &field, NumberCondition::Compare compare, const QString &value,
                            ColumnKind column, Literals literals)
{
    const Span span = spanOf(value);
    if (!fits(span, column))
        return QString();
    const Bound from = boundOf(span.from, column, literals);
    const Bound to = boundOf(span.to, column, literals);
    const QString always = field + QStringLiteral(" = ") + field;
    const QString never = field + QStringLiteral(" <> ") + field;
    // field >= bound, field < bound: an open bound lies past every value.
    const auto atOrAfter = [&](const Bound &b) { return b.open ? never : field + QStringLiteral(" >= ") + b.literal; };
    const auto before = [&](const Bound &b) { return b.open ? always : field + QStringLiteral(" < ") + b.literal; };
    QString condition;
    switch (compare) {
    case NumberCondition::Equal:
        condition = from.open ? never
                              : (to.open ? atOrAfter(from)
                                         : QStringLiteral("(%1 AND %2)").arg(atOrAfter(from), before(to)));
        break;
    case NumberCondition::NotEqual:
        condition = from.open ? always
                              : (to.open ? before(from) : QStringLiteral("(%1 OR %2)").arg(before(from), atOrAfter(to)));
        break;
    case NumberCondition::Greater:
        condition = atOrAfter(to);
        break;
    case NumberCondition::GreaterOrEqual:
        condition = atOrAfter(from);
        break;
    case NumberCondition::Less:
        condition = before(from);
        break;
    case NumberCondition::LessOrEqual:
        condition = before(to);
        break;
    }
    return QLatin1Char(' ') + condition + QLatin1Char(' ');
}
