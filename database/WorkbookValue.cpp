#include "database/WorkbookValue.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace WorkbookValue {

Kind builtInKind(int numFmtId)
{
    // 18-21, 45 and 47 show a time of day, 46 an elapsed time
    // ("[h]:mm:ss"), 32-35 and 55-56 a time in the East Asian forms, 22 a
    // date and a time ("m/d/yy h:mm"); the others of these ranges a date.
    if ((numFmtId >= 18 && numFmtId <= 21) || numFmtId == 45 || numFmtId == 47 || (numFmtId >= 32 && numFmtId <= 35)
        || numFmtId == 55 || numFmtId == 56)
        return TimeFormat;
    if (numFmtId == 46)
        return ElapsedFormat;
    if (numFmtId == 22)
        return DateTimeFormat;
    if ((numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 27 && numFmtId <= 36) || (numFmtId >= 50 && numFmtId <= 58))
        return DateFormat;
    return NumberFormat;
}

Kind formatKind(const QString &formatCode)
{
    // Letters inside quotes, after a backslash or in brackets (colours,
    // conditions, locales) do not count; "[h]", "[m]" and "[s]" are
    // elapsed hours, minutes and seconds. An "m" is a month unless hours or
    // seconds are shown; a day or a year makes a date, with a time of day
    // when hours or seconds are shown too.
    bool quoted = false;
    bool day = false;
    bool clock = false;
    bool month = false;
    bool elapsed = false;
    for (int i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int end = formatCode.indexOf(QLatin1Char(']'), i);
            const QString inner = formatCode.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (inner == QLatin1String("h") || inner == QLatin1String("hh") || inner == QLatin1String("m")
                || inner == QLatin1String("mm") || inner == QLatin1String("s") || inner == QLatin1String("ss"))
                elapsed = true;
            if (end < 0)
                break;
            i = end;
            continue;
        }
        const QChar lower = c.toLower();
        if (lower == QLatin1Char('d') || lower == QLatin1Char('y'))
            day = true;
        else if (lower == QLatin1Char('h') || lower == QLatin1Char('s'))
            clock = true;
        else if (lower == QLatin1Char('m'))
            month = true;
        else if (lower == QLatin1Char('a') && formatCode.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0)
            i += 4;
        else if (lower == QLatin1Char('g') && formatCode.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            i += 6;
    }
    if (day)
        return clock || elapsed ? DateTimeFormat : DateFormat;
    if (elapsed)
        return ElapsedFormat;
    if (clock)
        return TimeFormat;
    return month ? DateFormat : NumberFormat;
}

namespace {

// The largest serial number of any meaning: 9999-12-31 in the 1900 system.
constexpr double kLastSerial = 2958466.0;
constexpr qint64 kDay = 86400;

QString clockText(qint64 seconds)
{
    QString text = QString::number(seconds / 3600).rightJustified(2, QLatin1Char('0'));
    text += QLatin1Char(':') + QString::number(seconds / 60 % 60).rightJustified(2, QLatin1Char('0'));
    text += QLatin1Char(':') + QString::number(seconds % 60).rightJustified(2, QLatin1Char('0'));
    return text;
}

} // namespace

QVariant of(double serial, Kind kind, bool date1904)
{
    if (kind == NumberFormat || !std::isfinite(serial) || serial < 0 || serial > kLastSerial)
        return QVariant();
    // To the second, as a format without fractions of a second shows it.
    const qint64 seconds = std::llround(serial * double(kDay));
    if (kind == TimeFormat)
        return clockText(seconds % kDay);
    if (kind == ElapsedFormat)
        return clockText(seconds);
    const qint64 days = seconds / kDay;
    const int time = int(seconds % kDay);
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days >= 61) // the 1900 system counts a 29 February 1900 that never was
        date = QDate(1899, 12, 30).addDays(days);
    else
        date = QDate(1899, 12, 31).addDays(days);
    if (!date.isValid() || date > QDate(9999, 12, 31))
        return QVariant();
    if (kind == DateFormat && time == 0)
        return date;
    // In UTC, which has every date and time of day: local time skips an
    // hour a year, which would leave such a cell without a value.
    return QDateTime(date, QTime(0, 0).addSecs(time), Qt::UTC);
}

} // namespace WorkbookValue
