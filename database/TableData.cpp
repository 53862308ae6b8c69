#include "database/TableData.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

const QRegularExpression &integerPattern()
{
    // Leading zeros ("0123", a postcode or an account) keep the text.
    static const QRegularExpression re(QStringLiteral("^[+-]?(0|[1-9]\\d{0,17})$"));
    return re;
}

const QRegularExpression &realPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^[+-]?((0|[1-9]\\d*)(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d{1,3})?$"));
    return re;
}

QDate textDate(const QString &text)
{
    for (const char *format : {"yyyy-MM-dd", "yyyy/MM/dd"}) {
        const QDate date = QDate::fromString(text, QString::fromLatin1(format));
        if (date.isValid())
            return date;
    }
    return QDate();
}

QDateTime textDateTime(const QString &text)
{
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss",
                               "yyyy-MM-ddTHH:mm", "yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd HH:mm"}) {
        const QDateTime value = QDateTime::fromString(text, QString::fromLatin1(format));
        if (value.isValid())
            return value;
    }
    return QDateTime();
}

// What a text cell holds; cheap checks of the first characters come before
// the patterns and the date parsers.
TableData::ColumnType textKind(const QString &text)
{
    if (text.isEmpty())
        return TableData::Text;
    const QChar first = text.at(0);
    if (first.isDigit() || first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('.')) {
        if (integerPattern().match(text).hasMatch())
            return TableData::Integer;
        if (realPattern().match(text).hasMatch())
            return TableData::Real;
    }
    if (text.size() >= 10 && first.isDigit() && (text.at(4) == QLatin1Char('-') || text.at(4) == QLatin1Char('/'))) {
        if (text.size() == 10 && textDate(text).isValid())
            return TableData::Date;
        if (textDateTime(text).isValid())
            return TableData::DateTime;
    }
    return TableData::Text;
}

QString numberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

} // namespace

int TableData::columnCount() const
{
    int count = header.size();
    for (const QVector<QVariant> &row : rows)
        count = qMax(count, row.size());
    return count;
}

QStringList TableData::columnNames() const
{
    const int count = columnCount();
    QStringList names;
    QSet<QString> seen;
    for (int i = 0; i < count; ++i) {
        QString name = i < header.size() ? header.at(i).trimmed() : QString();
        if (name.isEmpty() || seen.contains(name.toLower()))
            name = QStringLiteral("F%1").arg(i + 1);
        // A generated name may still meet a given one ("F2" in the header).
        while (seen.contains(name.toLower()))
            name += QLatin1Char('_');
        seen.insert(name.toLower());
        names << name;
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

QVector<TableData::ColumnType> TableData::columnTypes() const
{
    const int count = columnCount();
    // Bits of the kinds seen per column.
    QVector<int> seen(count, 0);
    for (const QVector<QVariant> &row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &cell = row.at(c);
            // A column holding text stays text: no need to look further.
            if (cell.isNull() || (seen.at(c) & (1 << Text)))
                continue;
            ColumnType kind = kindOf(cell);
            if (cell.userType() == QMetaType::QString)
                kind = textKind(cell.toString());
            seen[c] |= 1 << kind;
        }
    }
    QVector<ColumnType> types(count, Text);
    for (int c = 0; c < count; ++c) {
        const int bits = seen.at(c);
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

QString TableData::sqlType(ColumnType type)
{
    switch (type) {
    case Integer:
        return QStringLiteral("INTEGER");
    case Real:
        return QStringLiteral("REAL");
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
    if (type == QLatin1String("INTEGER"))
        return Integer;
    if (type == QLatin1String("REAL"))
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
        return text ? cell.toString().toLongLong() : QVariant(qint64(cell.toDouble()));
    case Real:
        return cell.toDouble();
    case Date: {
        const QDate date = text ? textDate(cell.toString()) : cell.toDate();
        return date.toString(Qt::ISODate);
    }
    case DateTime: {
        QDateTime value;
        if (text) {
            const QDate date = textDate(cell.toString());
            value = date.isValid() ? QDateTime(date, QTime(0, 0)) : textDateTime(cell.toString());
        } else if (cell.userType() == QMetaType::QDate) {
            value = QDateTime(cell.toDate(), QTime(0, 0));
        } else {
            value = cell.toDateTime();
        }
        return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case Text:
        break;
    }
    switch (cell.userType()) {
    case QMetaType::Double:
        return numberText(cell.toDouble());
    case QMetaType::QDate:
        return cell.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return cell.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return cell.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return cell.toString();
    }
}
