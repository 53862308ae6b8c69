/*
 * Reads a typed date, date-time or time of day into the span of seconds and decimal fraction
 * digits that it names, compares the ends of such spans, and words the refusal of a value that a
 * column cannot take. read() tries a bare time of day first and then a date with an optional clock
 * part. clockSpan() turns the clock part into the span's two ends, and compare() orders those ends
 * by whole seconds and then by fraction digits. fits() decides which kinds each column accepts,
 * and both readable() and refusal() build on it.
 */
#include "database/DateCondition.h"

#include "core/AppTranslation.h"

#include <QDate>
#include <QRegularExpression>

namespace {

// Seconds in a day. A date's moment is its Julian day number times this, so a bare time of day
// counts from day 0.
constexpr qint64 kDay = 86400;

int number(const QRegularExpressionMatch &match, int group)
{
    // An empty group, such as absent seconds, reads as 0.
    return match.capturedRef(group).toInt();
}

QByteArray withoutTrailingZeros(QByteArray digits)
{
    // Strips trailing '0' digits so that equal fractions have one spelling: "500" becomes "5", and
    // "000" becomes empty.
    int end = digits.size();
    while (end > 0 && digits.at(end - 1) == '0')
        --end;
    digits.truncate(end);
    return digits;
}

// The span of a time of day written from group `first` of match (hours,
// minutes, seconds, fraction), after the start of its day; false when the
// clock has no such time.
bool clockSpan(const QRegularExpressionMatch &match, int first, qint64 day, DateCondition::Span *span)
{
    const int hour = number(match, first);
    const int minute = number(match, first + 1);
    const bool hasSeconds = match.capturedLength(first + 2) > 0;
    const int second = hasSeconds ? number(match, first + 2) : 0;
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    const qint64 start = day + hour * 3600 + minute * 60 + second;
    const QByteArray fraction = match.captured(first + 3).toLatin1();
    span->from = {start, withoutTrailingZeros(fraction)};
    if (fraction.isEmpty()) {
        // Without a fraction the span is the whole second written, or the whole minute when the
        // seconds are missing: 08:15 runs from 29700 to 29760.
        span->to = {start + (hasSeconds ? 1 : 60), QByteArray()};
        return true;
    }
    // One unit of the last digit written later.
    QByteArray next = fraction;
    // Carries through trailing nines: "19" becomes "20", stored as "2", and "999" rolls over to
    // the next whole second. For example, 08:15:00.500 spans from 29700 with "5" to 29700 with
    // "501".
    int at = next.size() - 1;
    while (at >= 0 && next.at(at) == '9')
        next[at--] = '0';
    if (at < 0)
        span->to = {start + 1, QByteArray()};
    else
        span->to = {start, withoutTrailingZeros((next[at] = char(next.at(at) + 1), next))};
    return true;
}

QString shortened(const QString &value)
{
    constexpr int kShown = 40;
    // Values longer than 40 characters are cut, with an ellipsis, so the message stays short.
    return value.size() <= kShown ? value : value.left(kShown) + QChar(0x2026);
}

} // namespace

DateCondition::Span DateCondition::read(const QString &value)
{
    // The date's two separators must be the same (\2), so 2021-06/30 is not read.
    static const QRegularExpression dateTime(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{4})([-/])([0-9]{2})\\2([0-9]{2})"
                       "(?:[ T]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]+))?)?)?")));
    static const QRegularExpression time(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]+))?)?")));
    Span span;
    const QString text = value.trimmed();
    // The bare time is tried first, on day 0, so 08:15 is read as Time.
    const QRegularExpressionMatch clock = time.match(text);
    if (clock.hasMatch()) {
        if (clockSpan(clock, 1, 0, &span))
            span.kind = Time;
        return span;
    }
    const QRegularExpressionMatch match = dateTime.match(text);
    if (!match.hasMatch())
        return span;
    const QDate date(number(match, 1), number(match, 3), number(match, 4));
    // QDate refuses days such as 2021-02-30. Year 0 and earlier are refused as well.
    if (!date.isValid() || date.year() < 1)
        return span;
    const qint64 day = date.toJulianDay() * kDay;
    // With no clock part the span is the whole day, from its midnight to the next.
    if (match.capturedLength(5) == 0) {
        span.kind = Date;
        span.from = {day, QByteArray()};
        span.to = {day + kDay, QByteArray()};
        return span;
    }
    if (clockSpan(match, 5, day, &span))
        span.kind = DateTime;
    return span;
}

int DateCondition::compare(const Moment &a, const Moment &b)
{
    if (a.seconds != b.seconds)
        return a.seconds < b.seconds ? -1 : 1;
    // Fractions without trailing zeros: the shorter one is padded with
    // zeros, so a prefix is the smaller.
    const int compared = qstrcmp(a.fraction, b.fraction);
    return compared < 0 ? -1 : (compared > 0 ? 1 : 0);
}

bool DateCondition::fits(Kind kind, ColumnKind column)
{
    if (kind == NoDate)
        return false;
    // A Time value fits only a time column. Date and DateTime values fit only date and date-time
    // columns.
    return (column == TimeColumn) == (kind == Time);
}

bool DateCondition::readable(const QString &value, ColumnKind column)
{
    return fits(read(value).kind, column);
}

QString DateCondition::refusal(const QString &field, const QString &value, ColumnKind column)
{
    if (readable(value, column))
        return QString();
    if (column == TimeColumn)
        return tr_("The value \"%1\" for %2 is not a time of day. Type it as 08:15, 08:15:00 or 08:15:00.500.")
            .arg(shortened(value), field);
    return tr_("The value \"%1\" for %2 is not a date. Type a date as 2021-06-30 or 2021/06/30, and a time of day "
               "after it as 08:15, 08:15:00 or 08:15:00.500.")
        .arg(shortened(value), field);
}
