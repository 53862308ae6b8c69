#include "database/TableData.h"

#include "core/RecordText.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <cmath>

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Integer for a whole number of at most 18 digits (leading zeros do not
// count: "0012" is twelve, and still shows as written), Real for any other
// number (a sign, digits with a point, an exponent of up to three digits),
// Text for anything else. Read character by character: it runs for every
// cell.
TableData::ColumnType numberKind(const QString &text)
{
    const QChar *p = text.constData();
    const int n = text.size();
    int i = 0;
    if (i < n && (p[i] == QLatin1Char('+') || p[i] == QLatin1Char('-')))
        ++i;
    const int start = i;
    while (i < n && isAsciiDigit(p[i]))
        ++i;
    const int whole = i - start;
    int zeros = 0;
    while (zeros < whole - 1 && p[start + zeros] == QLatin1Char('0'))
        ++zeros;
    bool point = false;
    int fraction = 0;
    if (i < n && p[i] == QLatin1Char('.')) {
        point = true;
        for (++i; i < n && isAsciiDigit(p[i]); ++i)
            ++fraction;
    }
    if (whole == 0 && fraction == 0)
        return TableData::Text;
    bool exponent = false;
    if (i < n && (p[i] == QLatin1Char('e') || p[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (p[i] == QLatin1Char('+') || p[i] == QLatin1Char('-')))
            ++i;
        const int digits = i;
        while (i < n && isAsciiDigit(p[i]))
            ++i;
        if (i - digits < 1 || i - digits > 3)
            return TableData::Text;
        exponent = true;
    }
    if (i != n)
        return TableData::Text;
    return !point && !exponent && whole - zeros <= 18 ? TableData::Integer : TableData::Real;
}

// The number written by the digits at [from, from + count); -1 when one of
// them is no digit.
int digitsAt(const QString &text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "yyyy-MM-dd" or "yyyy/MM/dd" at the start of the text. Read digit by
// digit: the format parsers work in local time, which makes them slow and
// lets a time zone decide what a cell holds.
QDate leadingDate(const QString &text, QChar *separator = nullptr)
{
    if (text.size() < 10)
        return QDate();
    const QChar mark = text.at(4);
    if ((mark != QLatin1Char('-') && mark != QLatin1Char('/')) || text.at(7) != mark)
        return QDate();
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return QDate();
    if (separator)
        *separator = mark;
    return QDate(year, month, day);
}

QDate textDate(const QString &text)
{
    return text.size() == 10 ? leadingDate(text) : QDate();
}

// "yyyy-MM-dd HH:mm[:ss]" (also with "T" in place of the space) or
// "yyyy/MM/dd HH:mm[:ss]", as a date and a time of day without a time zone.
bool textDateTime(const QString &text, QDate *date, QTime *time)
{
    if (text.size() != 16 && text.size() != 19)
        return false;
    QChar mark;
    const QDate day = leadingDate(text, &mark);
    const QChar between = text.at(10);
    if (!day.isValid()
        || (between != QLatin1Char(' ') && (between != QLatin1Char('T') || mark != QLatin1Char('-'))))
        return false;
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    int second = 0;
    if (text.at(13) != QLatin1Char(':') || hour < 0 || minute < 0)
        return false;
    if (text.size() == 19) {
        second = digitsAt(text, 17, 2);
        if (text.at(16) != QLatin1Char(':') || second < 0)
            return false;
    }
    const QTime clock(hour, minute, second);
    if (!clock.isValid())
        return false;
    *date = day;
    *time = clock;
    return true;
}

// Two digits of a number below 100, or the digits of a year, written out.
void putDigits(QChar *at, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        at[i] = QLatin1Char(char('0' + value % 10));
}

// "yyyy-MM-dd", as Qt's ISO format writes it, written digit by digit: the
// format parser costs more than the rest of storing a cell.
QString isoDate(const QDate &date)
{
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    if (!date.isValid() || year < 0 || year > 9999)
        return date.toString(Qt::ISODate);
    QString text(10, QLatin1Char('-'));
    putDigits(text.data(), year, 4);
    putDigits(text.data() + 5, month, 2);
    putDigits(text.data() + 8, day, 2);
    return text;
}

QString dateTimeText(const QDate &date, const QTime &time)
{
    if (!time.isValid())
        return isoDate(date) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    QString text(9, QLatin1Char(':'));
    text[0] = QLatin1Char(' ');
    putDigits(text.data() + 1, time.hour(), 2);
    putDigits(text.data() + 4, time.minute(), 2);
    putDigits(text.data() + 7, time.second(), 2);
    return isoDate(date) + text;
}

// What a text cell holds; cheap checks of the first characters come before
// the patterns and the date parsers.
TableData::ColumnType textKind(const QString &text)
{
    if (text.isEmpty())
        return TableData::Text;
    const QChar first = text.at(0);
    if (isAsciiDigit(first) || first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('.')) {
        const TableData::ColumnType kind = numberKind(text);
        if (kind != TableData::Text)
            return kind;
    }
    if (text.size() >= 10 && first.isDigit() && (text.at(4) == QLatin1Char('-') || text.at(4) == QLatin1Char('/'))) {
        QDate date;
        QTime time;
        if (text.size() == 10 && textDate(text).isValid())
            return TableData::Date;
        if (textDateTime(text, &date, &time))
            return TableData::DateTime;
    }
    return TableData::Text;
}

// A cell that is no text, as text: numbers without loss (RecordText),
// dates in ISO form, a flag as 1 or 0.
QString cellText(const QVariant &cell)
{
    switch (cell.userType()) {
    case QMetaType::Double:
        return RecordText::ofNumber(cell.toDouble());
    case QMetaType::QDate:
        return isoDate(cell.toDate());
    case QMetaType::QDateTime: {
        // Its date and time of day as they are held, in whatever time zone.
        const QDateTime when = cell.toDateTime();
        return dateTimeText(when.date(), when.time());
    }
    case QMetaType::Bool:
        return cell.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return cell.toString();
    }
}

} // namespace

namespace {
qint64 g_cellLimit = TableData::MaxCells;
} // namespace

qint64 TableData::cellLimit()
{
    return g_cellLimit;
}

void TableData::setCellLimit(qint64 cells)
{
    g_cellLimit = cells;
}

QString TableData::limitText(qint64 limit)
{
    QLocale grouped = QLocale::c();
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    return grouped.toString(limit);
}

QString TableData::tooManyCellsText(qint64 limit)
{
    return QStringLiteral("The table has more than %1 cells, the most a data source may have.").arg(limitText(limit));
}

QString TableData::tooLongCellText()
{
    return QStringLiteral("A cell holds more than %1 characters, the most a cell may hold.")
        .arg(limitText(MaxCellText));
}

QString TableData::tooManyColumnsText()
{
    return QStringLiteral("The table has more than %1 columns, the most a data source may have.")
        .arg(limitText(MaxColumns));
}

QString TableData::tooManySheetsText()
{
    return QStringLiteral("The workbook has more than %1 sheets.").arg(limitText(MaxSheets));
}

QString TableData::sheetNameRefusal(const QString &name)
{
    // Characters, not UTF-16 units: a surrogate pair is one.
    int characters = 0;
    for (const QChar c : name)
        characters += c.isLowSurrogate() ? 0 : 1;
    if (characters <= MaxSheetName)
        return QString();
    return QStringLiteral("The workbook names a sheet of more than %1 characters, which workbooks may not have.")
        .arg(MaxSheetName);
}

int TableData::columnCount() const
{
    int count = header.size();
    for (const QVector<QVariant> &row : rows)
        count = qMax(count, row.size());
    return count;
}

bool TableData::handOn(RowSink *sink, QString *error)
{
    if (!sink->begin(columnNames(), columnTypes(), error))
        return false;
    for (QVector<QVariant> &row : rows) {
        if (!sink->add(row, error))
            return false;
        row = QVector<QVariant>();
    }
    rows.clear();
    return true;
}

QStringList TableData::columnNames() const
{
    return columnNames(header, columnCount());
}

QStringList TableData::columnNames(const QStringList &header, int count)
{
    // The names the source gives are the columns' own: the first column of
    // each name (names compare without case, as statements do) keeps it.
    QStringList names;
    QSet<QString> taken;
    QVector<int> unnamed;
    for (int i = 0; i < count; ++i) {
        const QString name = i < header.size() ? header.at(i) : QString();
        if (name.isEmpty() || taken.contains(name.toLower())) {
            unnamed << i;
            names << QString();
            continue;
        }
        taken.insert(name.toLower());
        names << name;
    }
    // A column without a name of its own (none, or one an earlier column
    // has) is F<n>: n its place from 1, or the next number whose name no
    // column has. The numbers from a column's place up to the last one
    // generated before it are all taken, so the search starts past that.
    qint64 next = 1;
    for (const int i : qAsConst(unnamed)) {
        QString name;
        for (qint64 n = qMax<qint64>(i + 1, next); name.isEmpty() || taken.contains(name.toLower()); ++n) {
            name = QStringLiteral("F%1").arg(n);
            next = n + 1;
        }
        taken.insert(name.toLower());
        names[i] = name;
    }
    return names;
}

TableData::ColumnType TableData::kindOf(const QVariant &cell)
{
    switch (cell.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return Integer;
    case QMetaType::Double: {
        const double value = cell.toDouble();
        return (value == std::floor(value) && std::fabs(value) < 9e15) ? Integer : Real;
    }
    case QMetaType::QDate:
        return Date;
    case QMetaType::QDateTime:
        return DateTime;
    case QMetaType::QString:
        break;
    default:
        return Text;
    }
    return Text;
}

void TableData::ColumnKinds::add(int column, const QVariant &cell)
{
    if (column >= m_seen.size())
        m_seen.resize(column + 1);
    // A column holding text stays text: no need to look further.
    if (cell.isNull() || (m_seen.at(column) & (1 << Text)))
        return;
    const ColumnType kind = cell.userType() == QMetaType::QString ? textKind(cell.toString()) : kindOf(cell);
    m_seen[column] |= 1 << kind;
}

QVector<TableData::ColumnType> TableData::ColumnKinds::types(int count) const
{
    QVector<ColumnType> types(count, Text);
    for (int c = 0; c < count && c < m_seen.size(); ++c) {
        const int bits = m_seen.at(c);
        if (bits == 0 || (bits & (1 << Text)))
            types[c] = Text;
        else if (bits == (1 << Integer))
            types[c] = Integer;
        else if ((bits & ~((1 << Integer) | (1 << Real))) == 0)
            types[c] = Real;
        else if (bits == (1 << Date))
            types[c] = Date;
        else if ((bits & ~((1 << Date) | (1 << DateTime))) == 0)
            types[c] = DateTime;
        else
            types[c] = Text;
    }
    return types;
}

QVector<TableData::ColumnType> TableData::columnTypes() const
{
    ColumnKinds kinds;
    for (const QVector<QVariant> &row : rows) {
        for (int c = 0; c < row.size(); ++c)
            kinds.add(c, row.at(c));
    }
    return kinds.types(columnCount());
}

QString TableData::sqlType(ColumnType type)
{
    // Numbers are kept as text (the text affinity keeps "1.50" and
    // "8944000000000000001" as they are written); the column's collation
    // orders and compares them as numbers.
    switch (type) {
    case Integer:
        return QStringLiteral("WHOLE_NUMBER_TEXT");
    case Real:
        return QStringLiteral("NUMBER_TEXT");
    case Date:
        return QStringLiteral("DATE");
    case DateTime:
        return QStringLiteral("DATETIME");
    case Text:
        break;
    }
    return QStringLiteral("TEXT");
}

TableData::ColumnType TableData::typeOfSqlType(const QString &declared)
{
    const QString type = declared.trimmed().toUpper();
    if (type == QLatin1String("WHOLE_NUMBER_TEXT"))
        return Integer;
    if (type == QLatin1String("NUMBER_TEXT"))
        return Real;
    if (type == QLatin1String("DATE"))
        return Date;
    if (type == QLatin1String("DATETIME"))
        return DateTime;
    return Text;
}

QVariant TableData::stored(const QVariant &cell, ColumnType type)
{
    if (cell.isNull())
        return QVariant();
    const bool text = cell.userType() == QMetaType::QString;
    switch (type) {
    case Integer:
    case Real:
        // A number keeps its text as written: it prints so.
        return text ? cell.toString() : cellText(cell);
    case Date: {
        const QDate date = text ? textDate(cell.toString()) : cell.toDate();
        return isoDate(date);
    }
    case DateTime: {
        if (text) {
            const QString written = cell.toString();
            QDate date = textDate(written);
            QTime time(0, 0);
            if (!date.isValid() && !textDateTime(written, &date, &time))
                return QString();
            return dateTimeText(date, time);
        }
        if (cell.userType() == QMetaType::QDate)
            return dateTimeText(cell.toDate(), QTime(0, 0));
        const QDateTime value = cell.toDateTime();
        return dateTimeText(value.date(), value.time());
    }
    case Text:
        break;
    }
    return cellText(cell);
}
