/*
 * Reads dates, date-times and times of day into a Span of two Moments: whole seconds plus the
 * fraction digits without trailing zeros. Dates count from the start of Julian day 0, and times of
 * day count from midnight. read picks the shape by looking at the text, and clockSpan adds the
 * time of day. Every other method goes through read, so what a column accepts, what value it gets
 * and what refusal it shows all follow one reading.
 */
#include "core/DateCondition.h"

#include "core/AppTranslation.h"

#include <QDate>
#include <QDateTime>
#include <QStringView>

namespace {

// Seconds in a day. Julian day numbers times this share one scale with clock seconds, so a
// date-time is a single count.
constexpr qint64 kDay = 86400;

bool isDigit(QChar c)
{
    // Code points are compared so that only ASCII 0-9 pass, not digits of other scripts.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The number of the `count` ASCII digits at `at`; -1 when they are not all
// there.
int digits(QStringView text, int at, int count)
{
    // A field running past the end reads as missing. For example, "2021-06" asked for its day at
    // index 8 gives -1.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        if (!isDigit(text.at(i)))
            return -1;
        value = value * 10 + text.at(i).digitValue();
    }
    return value;
}

// Makes equal fractions equal bytes: "500" becomes "5", and "000" becomes empty.
QByteArray withoutTrailingZeros(QByteArray fraction)
{
    int end = fraction.size();
    while (end > 0 && fraction.at(end - 1) == '0')
        --end;
    fraction.truncate(end);
    return fraction;
}

// The span of the time of day that the rest of the text from `at` writes
// (HH:mm, HH:mm:ss or HH:mm:ss.digits), after the start of its day; false
// when it writes none, or one the clock does not have.
bool clockSpan(QStringView text, int at, qint64 day, DateCondition::Span *span)
{
    // at(at + 2) is reached only once both fields have read, which needs at + 5 characters, so the
    // index is in range.
    const int hour = digits(text, at, 2);
    const int minute = digits(text, at + 3, 2);
    if (hour < 0 || minute < 0 || text.at(at + 2) != QLatin1Char(':'))
        return false;
    int end = at + 5;
    int second = 0;
    // Anything after HH:mm must be ":ss". For example, "08:15x" is refused.
    const bool hasSeconds = end < text.size();
    if (hasSeconds) {
        second = digits(text, end + 1, 2);
        if (second < 0 || text.at(end) != QLatin1Char(':'))
            return false;
        end += 3;
    }
    QByteArray fraction;
    if (end < text.size()) {
        // A point with no digits after it is refused.
        if (text.at(end) != QLatin1Char('.') || end + 1 == text.size())
            return false;
        for (int i = end + 1; i < text.size(); ++i) {
            if (!isDigit(text.at(i)))
                return false;
            fraction += char(text.at(i).unicode());
        }
    }
    // Ranges are checked only after the whole text has parsed, so "24:00" is refused here.
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    const qint64 start = day + hour * 3600 + minute * 60 + second;
    span->from = {start, withoutTrailingZeros(fraction)};
    if (fraction.isEmpty()) {
        // "08:15" spans 29700 to 29760, and "08:15:00" spans 29700 to 29701.
        span->to = {start + (hasSeconds ? 1 : 60), QByteArray()};
        return true;
    }
    // One unit of the last digit written later.
    int last = fraction.size() - 1;
    // Adds one to the last digit with carry: "59" becomes "6", and "99" carries into the next
    // whole second.
    while (last >= 0 && fraction.at(last) == '9')
        fraction[last--] = '0';
    if (last < 0) {
        span->to = {start + 1, QByteArray()};
    } else {
        fraction[last] = char(fraction.at(last) + 1);
        span->to = {start, withoutTrailingZeros(fraction)};
    }
    return true;
}

QString shortened(const QString &value)
{
    // Long values are cut to 40 characters plus an ellipsis, so they do not swamp the message.
    constexpr int kShown = 40;
    return value.size() <= kShown ? value : value.left(kShown) + QChar(0x2026);
}

} // namespace

DateCondition::Span DateCondition::read(const QString &value)
{
    // kind stays NoDate on every path that fails.
    Span span;
    const QStringView text = QStringView(value).trimmed();
    // A time of day alone: HH:mm...
    if (text.size() >= 5 && text.at(2) == QLatin1Char(':')) {
        if (clockSpan(text, 0, 0, &span))
            span.kind = Time;
        return span;
    }
    // yyyy-MM-dd or yyyy/MM/dd, then a blank or a T and a time of day.
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int dayOfMonth = digits(text, 8, 2);
    if (year < 0 || month < 0 || dayOfMonth < 0)
        return span;
    // Both separators must be the same mark, so "2021-06/30" is refused. Shorter texts already
    // failed the digit reads above, so these indexes exist.
    const QChar mark = text.at(4);
    if ((mark != QLatin1Char('-') && mark != QLatin1Char('/')) || text.at(7) != mark)
        return span;
    const QDate date(year, month, dayOfMonth);
    // The calendar refuses days such as 2021-02-30.
    if (!date.isValid() || year < 1)
        return span;
    const qint64 day = date.toJulianDay() * kDay;
    if (text.size() == 10) {
        span.kind = Date;
        span.from = {day, QByteArray()};
        span.to = {day + kDay, QByteArray()};
        return span;
    }
    const QChar separator = text.at(10);
    // Size 16 or more guarantees HH:mm after the separator. clockSpan adds the day's start
    // seconds.
    if ((separator == QLatin1Char(' ') || separator == QLatin1Char('T')) && text.size() >= 16
        && clockSpan(text, 11, day, &span))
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
    // Turns qstrcmp's sign into exactly -1, 0 or 1.
    return compared < 0 ? -1 : (compared > 0 ? 1 : 0);
}

bool DateCondition::fits(Kind kind, ColumnKind column)
{
    if (kind == NoDate)
        return false;
    // Date and DateTime both fit date and date-time columns, while Time fits only time columns.
    return (column == TimeColumn) == (kind == Time);
}

bool DateCondition::readable(const QString &value, ColumnKind column)
{
    return fits(read(value).kind, column);
}

QVariant DateCondition::value(const QString &text, ColumnKind column)
{
    const Span span = read(text);
    if (!fits(span.kind, column))
        return QVariant();
    // For a Time, seconds is below kDay, so day is 0.
    const qint64 day = span.from.seconds / kDay;
    const int second = int(span.from.seconds % kDay);
    // Pads or cuts the fraction to three digits: "5" becomes 500 ms, and "12345" becomes 123 ms.
    const int milliseconds = span.from.fraction.leftJustified(3, '0', true).toInt();
    const QTime clock = QTime::fromMSecsSinceStartOfDay(second * 1000 + milliseconds);
    if (span.kind == Time)
        return clock;
    const QDate date = QDate::fromJulianDay(day);
    if (span.kind == Date && column == DateColumn)
        return date;
    // A date alone in a date-time column falls through here with a clock of 00:00.
    return QDateTime(date, clock, Qt::UTC);
}

QString DateCondition::refusal(const QString &field, const QString &value, ColumnKind column)
{
    // An empty string means the value can be compared.
    if (readable(value, column))
        return QString();
    if (column == TimeColumn)
        return tr_("The value \"%1\" for %2 is not a time of day. Type it as 08:15, 08:15:00 or 08:15:00.500.")
            .arg(shortened(value), field);
    return tr_("The value \"%1\" for %2 is not a date. Type a date as 2021-06-30 or 2021/06/30, and a time of day "
               "after it as 08:15, 08:15:00 or 08:15:00.500.")
        .arg(shortened(value), field);
}
