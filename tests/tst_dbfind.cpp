#include "support/LocalZone.h"
#include "support/OdbcFixture.h"
#include "support/TestHarness.h"

#include "core/UiPrompt.h"
#include "core/RecordText.h"
#include "database/CheckableHeaderView.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbFilterDlg.h"
#include "database/DbFindDlg.h"
#include "database/QtDbQueryWidget.h"
#include "database/SchemaIni.h"
#include "database/TableData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlField>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace {

void setCondition(QtDbQueryWidget *row, const QString &field, int op, const QString &value,
                  const QString &link = QString())
{
    row->fieldCombo()->setCurrentText(field);
    row->operatorCombo()->setCurrentIndex(op);
    row->valueEdit()->setText(value);
    if (!link.isEmpty())
        row->linkCombo()->setCurrentText(link);
}

const QString kHostile = QStringLiteral("O'Neil %_# [x]] `y` WHERE 1=1 ORDER BY \"z\" --");

// Generated tables and conditions for the oracle of conditionsMatchAsWritten:
// texts made of the characters that a pattern, a literal or a statement
// could read as more than themselves.
const QStringList &conditionPieces()
{
    static const QStringList pieces{
        "%",  "_",  "!",  "!!", "'",  "''", "\"", "[",  "]",  "[a]", "[!a]", "^",  " ",   "  ",  "a",  "A",  "b",
        "B",  "ab", "Ab", "ä",  "Ä",  "é",  "\n", "\r\n", "50", "500", "5",  "0",  "u_v", "uxv", "#",  "*",  "?",
        "\\", "-",  "{",  "}",  "`",  ";",  "=",  "x",  "X",  "ESCAPE"};
    return pieces;
}

QString generatedText(QRandomGenerator &random)
{
    QString text;
    const int pieces = 1 + int(random.bounded(4));
    for (int i = 0; i < pieces; ++i)
        text += conditionPieces().at(int(random.bounded(conditionPieces().size())));
    return text;
}

// A value for a condition: mostly a part of a cell (so that some rows
// match), at times in other letter case, else a text of its own.
QString generatedValue(QRandomGenerator &random, const QStringList &cells)
{
    QString value;
    while (value.isEmpty()) {
        const QString cell = cells.at(int(random.bounded(cells.size())));
        if (random.bounded(3) == 0 || cell.isEmpty()) {
            value = generatedText(random);
        } else {
            const int from = int(random.bounded(cell.size()));
            value = cell.mid(from, 1 + int(random.bounded(cell.size() - from)));
        }
        if (random.bounded(4) == 0) {
            for (QChar &c : value) {
                if (c.unicode() < 0x80 && c.isLetter())
                    c = c.isUpper() ? c.toLower() : c.toUpper();
            }
        }
    }
    return value;
}

QString asciiLower(const QString &text)
{
    QString lower = text;
    for (QChar &c : lower) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return lower;
}

// What a condition on a text cell means, in plain comparisons: texts
// compared character by character as their UTF-8 bytes, Include and
// Exclude as "holds the value as written" (letter case of A-Z aside, as
// the data sources compare in LIKE); an empty cell meets only IS NULL.
bool meets(const QVariant &cell, int op, const QString &value)
{
    if (op == QtDbQueryWidget::IsNull || op == QtDbQueryWidget::IsNotNull)
        return cell.isNull() == (op == QtDbQueryWidget::IsNull);
    if (cell.isNull())
        return false;
    const QString text = cell.toString();
    const QByteArray a = text.toUtf8();
    const QByteArray b = value.toUtf8();
    const bool less = std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                                   [](char x, char y) { return uchar(x) < uchar(y); });
    const bool equal = a == b;
    switch (op) {
    case QtDbQueryWidget::Equal:
        return equal;
    case QtDbQueryWidget::NotEqual:
        return !equal;
    case QtDbQueryWidget::Greater:
        return !less && !equal;
    case QtDbQueryWidget::GreaterOrEqual:
        return !less;
    case QtDbQueryWidget::Less:
        return less;
    case QtDbQueryWidget::LessOrEqual:
        return less || equal;
    case QtDbQueryWidget::Include:
        return asciiLower(text).contains(asciiLower(value));
    case QtDbQueryWidget::Exclude:
        return !asciiLower(text).contains(asciiLower(value));
    default:
        return false;
    }
}

// Number texts for generated number columns: the shapes a card data file
// holds (card numbers of 19 and 20 digits, integers around 2^63 and 2^53,
// negatives, long decimals, exponents).
const QStringList &notableNumbers()
{
    static const QStringList numbers{
        "0", "1", "-1", "5", "50", "500", "-2.5", "0.1", "0.10000000000000001", "1.0000000000000000001",
        "3.14159265358979323846", "9007199254740993", "9223372036854775807", "9223372036854775808",
        "-9223372036854775808", "-9223372036854775809", "9300000000000000001", "18446744073709551616",
        "89490200001234567890", "89490200001234567891", "89490200001234567889", "123456789012345678901234567890",
        "1e5", "1.5E-3", "-2e20", "2.5e+3", "8.9490200001234567890e19"};
    return numbers;
}

QString randomDigits(QRandomGenerator &random, int count)
{
    QString digits;
    for (int i = 0; i < count; ++i)
        digits += QChar('0' + int(random.bounded(10)));
    return digits;
}

// A number as a data file writes it (no leading zeros); whole numbers only
// for a whole-number column.
QString generatedNumber(QRandomGenerator &random, bool whole)
{
    if (random.bounded(3) == 0) {
        for (;;) {
            const QString number = notableNumbers().at(int(random.bounded(notableNumbers().size())));
            if (!whole || !(number.contains('.') || number.contains('e') || number.contains('E')))
                return number;
        }
    }
    QString number = random.bounded(4) == 0 ? QStringLiteral("-") : QString();
    const int length = 1 + int(random.bounded(22));
    number += QChar('1' + int(random.bounded(9))) + randomDigits(random, length - 1);
    if (!whole && random.bounded(2) == 0)
        number += QLatin1Char('.') + randomDigits(random, 1 + int(random.bounded(22)));
    return number;
}

// A number in plain digits: the whole part without leading zeros, the
// fraction without trailing ones.
struct Decimal
{
    bool negative = false;
    QString whole;
    QString fraction;
};

Decimal decimalOf(const QString &text)
{
    Decimal d;
    QString rest = text;
    if (rest.startsWith('+') || rest.startsWith('-')) {
        d.negative = rest.startsWith('-');
        rest.remove(0, 1);
    }
    int exponent = 0;
    const int e = rest.indexOf(QRegularExpression(QStringLiteral("[eE]")));
    if (e >= 0) {
        exponent = rest.mid(e + 1).toInt();
        rest.truncate(e);
    }
    const int point = rest.indexOf('.');
    QString digits = point < 0 ? rest : rest.left(point) + rest.mid(point + 1);
    int pointAt = (point < 0 ? rest.size() : point) + exponent;
    if (pointAt < 0) {
        digits.prepend(QString(-pointAt, '0'));
        pointAt = 0;
    }
    if (pointAt > digits.size())
        digits += QString(pointAt - digits.size(), '0');
    d.whole = digits.left(pointAt);
    d.fraction = digits.mid(pointAt);
    while (d.whole.startsWith('0'))
        d.whole.remove(0, 1);
    while (d.fraction.endsWith('0'))
        d.fraction.chop(1);
    if (d.whole.isEmpty() && d.fraction.isEmpty())
        d.negative = false;
    return d;
}

int compareDecimals(const Decimal &a, const Decimal &b)
{
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    int magnitude = 0;
    if (a.whole.size() != b.whole.size()) {
        magnitude = a.whole.size() < b.whole.size() ? -1 : 1;
    } else {
        const int length = qMax(a.fraction.size(), b.fraction.size());
        const QString x = a.whole + a.fraction.leftJustified(length, '0');
        const QString y = b.whole + b.fraction.leftJustified(length, '0');
        magnitude = x < y ? -1 : (x > y ? 1 : 0);
    }
    return a.negative ? -magnitude : magnitude;
}

// A number to look for: a cell's number as written, written otherwise
// (leading zeros, trailing zeros, a sign, an exponent), one off in its last
// digit, or a number of its own.
QString numberNeighbour(QRandomGenerator &random, const QString &cell)
{
    if (cell.isEmpty() || random.bounded(6) == 0)
        return generatedNumber(random, false);
    const int e = cell.indexOf(QRegularExpression(QStringLiteral("[eE]")));
    QString mantissa = e < 0 ? cell : cell.left(e);
    const QString exponent = e < 0 ? QString() : cell.mid(e);
    const bool sign = mantissa.startsWith('-') || mantissa.startsWith('+');
    switch (random.bounded(6)) {
    case 0:
        return cell;
    case 1: {
        const int last = mantissa.size() - 1;
        const QChar digit = mantissa.at(last);
        const int moved = digit == '9' || (digit != '0' && random.bounded(2) == 0) ? digit.digitValue() - 1
                                                                                   : digit.digitValue() + 1;
        mantissa[last] = QChar('0' + moved);
        return mantissa + exponent;
    }
    case 2:
        return mantissa.insert(sign ? 1 : 0, QStringLiteral("00")) + exponent;
    case 3:
        return mantissa + (mantissa.contains('.') ? QStringLiteral("00") : QStringLiteral(".0")) + exponent;
    case 4:
        return sign ? cell : QLatin1Char('+') + cell;
    default: {
        const Decimal d = decimalOf(cell);
        QString digits = d.whole + d.fraction;
        int order = d.whole.size();
        while (digits.startsWith('0')) {
            digits.remove(0, 1);
            --order;
        }
        if (digits.isEmpty())
            return QStringLiteral("0e7");
        return QStringLiteral("%1.%2e%3").arg(d.negative ? "-" : "").arg(digits).arg(order);
    }
    }
}

bool meetsCompared(int compared, int op)
{
    switch (op) {
    case QtDbQueryWidget::Equal:
        return compared == 0;
    case QtDbQueryWidget::NotEqual:
        return compared != 0;
    case QtDbQueryWidget::Greater:
        return compared > 0;
    case QtDbQueryWidget::GreaterOrEqual:
        return compared >= 0;
    case QtDbQueryWidget::Less:
        return compared < 0;
    case QtDbQueryWidget::LessOrEqual:
        return compared <= 0;
    default:
        return false;
    }
}

// A number cell as an SQLite file holds it: an integer, a floating-point
// number or nothing.
struct HeldNumber
{
    QString type;
    qint64 integer = 0;
    double real = 0;
};

// What a condition on a number cell means: the number typed compared
// exactly with the cell's number as written (text), with an integer
// exactly, with a floating-point value as the database reads the typed
// number into the column (realOf) unless it is an integer it holds.
bool meetsNumber(const HeldNumber &cell, int op, const QString &value,
                 const std::function<double(const QString &)> &realOf)
{
    if (op == QtDbQueryWidget::IsNull || op == QtDbQueryWidget::IsNotNull)
        return (cell.type == QLatin1String("null")) == (op == QtDbQueryWidget::IsNull);
    if (cell.type == QLatin1String("null"))
        return false;
    const Decimal typed = decimalOf(value);
    if (cell.type == QLatin1String("integer"))
        return meetsCompared(compareDecimals(decimalOf(QString::number(cell.integer)), typed), op);
    bool whole = false;
    const qint64 integer = (typed.negative ? QStringLiteral("-") : QString()).append(typed.whole).toLongLong(&whole);
    if (typed.fraction.isEmpty() && (whole || typed.whole.isEmpty())) {
        const long double a = cell.real;
        const long double b = typed.whole.isEmpty() ? 0 : integer;
        return meetsCompared(a < b ? -1 : (a > b ? 1 : 0), op);
    }
    const double b = realOf(value);
    return meetsCompared(cell.real < b ? -1 : (cell.real > b ? 1 : 0), op);
}

QString xmlText(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == '&')
            escaped += QStringLiteral("&amp;");
        else if (c == '<')
            escaped += QStringLiteral("&lt;");
        else if (c == '>')
            escaped += QStringLiteral("&gt;");
        else if (c.unicode() < 0x20)
            escaped += QStringLiteral("&#%1;").arg(c.unicode());
        else
            escaped += c;
    }
    return escaped;
}

// A workbook of one sheet, as a spreadsheet application writes it: the
// first row the names, each text an inline string, each number the text
// of its value; an empty cell is left out.
bool writeWorkbook(const QString &path, const QString &sheet, const QStringList &names, const QList<QVariantList> &rows,
                   const QList<bool> &numbers)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                 "<sheetData>");
    const auto cellName = [](int column, int row) { return QStringLiteral("%1%2").arg(QChar('A' + column)).arg(row); };
    xml += QStringLiteral("<row r=\"1\">");
    for (int c = 0; c < names.size(); ++c)
        xml += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(cellName(c, 1), names.at(c));
    xml += QStringLiteral("</row>");
    for (int r = 0; r < rows.size(); ++r) {
        xml += QStringLiteral("<row r=\"%1\">").arg(r + 2);
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QVariant &cell = rows.at(r).at(c);
            if (cell.isNull())
                continue;
            if (numbers.at(c))
                xml += QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(cellName(c, r + 2), cell.toString());
            else
                xml += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>")
                           .arg(cellName(c, r + 2), xmlText(cell.toString()));
        }
        xml += QStringLiteral("</row>");
    }
    xml += QStringLiteral("</sheetData></worksheet>");
    const QString sheetFile = path + QStringLiteral(".sheet.xml");
    if (!TestHarness::writeFile(sheetFile, xml.toUtf8()))
        return false;
    QProcess script;
    script.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral(
                      "import sys, zipfile\n"
                      "out, sheet, name = sys.argv[1], sys.argv[2], sys.argv[3]\n"
                      "main = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'\n"
                      "rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'\n"
                      "parts = {\n"
                      " '[Content_Types].xml': '<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                      "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>',\n"
                      " '_rels/.rels': '<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"' + rel + '/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>',\n"
                      " 'xl/workbook.xml': '<?xml version=\"1.0\"?><workbook xmlns=\"' + main + '\" xmlns:r=\"' + rel + '\">"
                      "<sheets><sheet name=\"' + name + '\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>',\n"
                      " 'xl/_rels/workbook.xml.rels': '<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"' + rel + '/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>',\n"
                      "}\n"
                      "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                      "    for part, text in parts.items():\n"
                      "        z.writestr(part, text)\n"
                      "    z.write(sheet, 'xl/worksheets/sheet1.xml')\n"),
                  path, sheetFile, sheet});
    if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        qWarning("%s", script.readAllStandardError().constData());
        return false;
    }
    return true;
}

QString csvField(const QVariant &value)
{
    if (value.isNull())
        return QString();
    return QLatin1Char('"') + value.toString().replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}


// Dates and date-times for the generated date conditions: midnight and
// the last second of a day, the hour the clock skips when summer time
// starts (in Europe and in America), days before 1900 and after 2100, the
// first and last days a date may have.
struct CellTime
{
    qint64 day = 0; // Julian day
    int second = 0; // of the day
    qint64 at() const { return day * 86400 + second; }
};

CellTime cellTime(int year, int month, int day, int second = 0)
{
    return CellTime{QDate(year, month, day).toJulianDay(), second};
}

QString twoDigit(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString dayText(qint64 julianDay, QChar mark = QLatin1Char('-'))
{
    const QDate date = QDate::fromJulianDay(julianDay);
    return QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) + mark + twoDigit(date.month()) + mark
           + twoDigit(date.day());
}

QString clockText(int second, bool withSeconds = true)
{
    return twoDigit(second / 3600) + QLatin1Char(':') + twoDigit(second / 60 % 60)
           + (withSeconds ? QLatin1Char(':') + twoDigit(second % 60) : QString());
}

CellTime generatedTime(QRandomGenerator &random, bool dateOnly)
{
    static const QVector<CellTime> notable{
        cellTime(2021, 6, 30), cellTime(2021, 6, 30, 86399), cellTime(2021, 6, 30, 8 * 3600 + 15 * 60),
        cellTime(2021, 6, 29, 86399), cellTime(2021, 7, 1), cellTime(2021, 3, 28, 2 * 3600 + 30 * 60),
        cellTime(2021, 3, 14, 2 * 3600 + 30 * 60 + 15), cellTime(2021, 3, 28, 3 * 3600),
        cellTime(1899, 12, 31, 86399), cellTime(1899, 12, 30), cellTime(1900, 1, 1), cellTime(1850, 6, 15, 43200),
        cellTime(1, 1, 1), cellTime(2100, 12, 31, 86399), cellTime(2101, 1, 1), cellTime(2400, 2, 29, 61),
        cellTime(9999, 12, 31), cellTime(9999, 12, 31, 86399)};
    CellTime time;
    if (random.bounded(3) == 0) {
        time = notable.at(int(random.bounded(notable.size())));
    } else {
        time.day = QDate(1800, 1, 1).toJulianDay() + qint64(random.bounded(400 * 365));
        const int shape = int(random.bounded(3));
        time.second = shape == 0 ? 0 : (shape == 1 ? 60 * int(random.bounded(1440)) : int(random.bounded(86400)));
    }
    if (dateOnly)
        time.second = 0;
    return time;
}

// A typed date, date-time or time of day as the oracle reads it: the span
// of seconds (from the start of Julian day 0) from `from` up to `to`;
// `time` for a time of day alone; `valid` false for anything else.
struct TypedSpan
{
    bool valid = false;
    bool time = false;
    qint64 from = 0;
    qint64 to = 0;
};

TypedSpan typedSpan(const QString &typed)
{
    TypedSpan span;
    const QString text = typed.trimmed();
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:(\\d\\d\\d\\d)([-/])(\\d\\d)\\2(\\d\\d)(?:[ T](\\d\\d):(\\d\\d)(?::(\\d\\d))?)?)"
                       "|(\\d\\d):(\\d\\d)(?::(\\d\\d))?")));
    const QRegularExpressionMatch m = form.match(text);
    if (text.isEmpty() || !m.hasMatch())
        return span;
    const bool hasDate = !m.captured(1).isEmpty();
    const int clock = hasDate ? 5 : 8; // the first capture of the time of day
    const bool hasTime = !m.captured(clock).isEmpty();
    const bool hasSeconds = !m.captured(clock + 2).isEmpty();
    const int hour = m.captured(clock).toInt();
    const int minute = m.captured(clock + 1).toInt();
    const int second = m.captured(clock + 2).toInt();
    if (hasTime && (hour > 23 || minute > 59 || second > 59))
        return span;
    qint64 start = 0;
    if (hasDate) {
        const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        if (!date.isValid() || date.year() < 1)
            return span;
        start = date.toJulianDay() * 86400;
    }
    span.valid = true;
    span.time = !hasDate;
    span.from = start + hour * 3600 + minute * 60 + second;
    span.to = span.from + (!hasTime ? 86400 : (hasSeconds ? 1 : 60));
    return span;
}

// A text to type for a cell's date or date-time: as the table shows it, in
// the other form, without seconds, with blanks around, a second or a day
// away, a time of day alone, or no date at all.
QString typedNear(QRandomGenerator &random, const CellTime &cell)
{
    static const QStringList notDates{"2021-02-29", "2021-13-01", "2021-06-31", "2021-06-30 24:00", "2021-06-30 8:15",
                                      "30.06.2021", "2021-6-30", "2021-06/30", "0000-01-01", "21-06-30", "abc",
                                      "2021-06-30 08:15:00.5", "2021-06-30 08:60", "10000-01-01", "08:15", "2021"};
    const int shape = int(random.bounded(12));
    if (shape == 0)
        return notDates.at(int(random.bounded(notDates.size())));
    qint64 day = cell.day;
    int second = cell.second;
    if (shape == 1 || shape == 2) {
        const qint64 moved = cell.at() + (shape == 1 ? 1 : 86400) * (random.bounded(2) ? 1 : -1);
        day = moved / 86400;
        second = int(moved % 86400);
    }
    const QChar mark = random.bounded(2) ? QLatin1Char('-') : QLatin1Char('/');
    const QString date = dayText(day, mark);
    switch (random.bounded(6)) {
    case 0:
        return date;
    case 1:
        return date + QLatin1Char(' ') + clockText(second, false);
    case 2:
        return QStringLiteral(" ") + date + QLatin1Char(' ') + clockText(second) + QStringLiteral(" ");
    default:
        return date + QLatin1Char(' ') + clockText(second);
    }
}

// What a condition on a date or date-time cell means: the cell's value (a
// date at 00:00:00) within, before or after the span the typed value
// stands for; Include and Exclude of a value that is no date look for it in
// the text of the cell as the table holds it.
bool meetsTime(const CellTime *cell, const QString &held, int op, const QString &typed)
{
    if (op == QtDbQueryWidget::IsNull || op == QtDbQueryWidget::IsNotNull)
        return !cell == (op == QtDbQueryWidget::IsNull);
    if (!cell)
        return false;
    const TypedSpan span = typedSpan(typed);
    if (op == QtDbQueryWidget::Include || op == QtDbQueryWidget::Exclude) {
        if (!span.valid || span.time)
            return held.contains(typed) == (op == QtDbQueryWidget::Include);
        op = op == QtDbQueryWidget::Include ? QtDbQueryWidget::Equal : QtDbQueryWidget::NotEqual;
    }
    const qint64 at = cell->at();
    const bool within = span.from <= at && at < span.to;
    switch (op) {
    case QtDbQueryWidget::Equal:
        return within;
    case QtDbQueryWidget::NotEqual:
        return !within;
    case QtDbQueryWidget::Greater:
        return at >= span.to;
    case QtDbQueryWidget::GreaterOrEqual:
        return at >= span.from;
    case QtDbQueryWidget::Less:
        return at < span.from;
    case QtDbQueryWidget::LessOrEqual:
        return at < span.to;
    default:
        return false;
    }
}

QString listed(const QList<int> &list)
{
    QStringList numbers;
    for (int n : list)
        numbers << QString::number(n);
    return numbers.join(QLatin1Char(','));
}

} // namespace

// Conditions, the find dialog and the filter dialog over a registered data
// source and a text file.
class TestDbFind : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void conditionTexts_data();
    void conditionTexts();
    void numberConditionTexts_data();
    void numberConditionTexts();
    void fieldIndexIsClamped();
    void emptyRowsAreSkippedWhenJoining();

    void findCombinesWithFilterAndSort();
    void findStepsThroughTheMatches();
    void findWithoutConditionsOrMatches();
    void findReportsTheDatabaseError();
    void findByDateOnADataSource();
    void hostileValuesMatchHonestly_data();
    void hostileValuesMatchHonestly();
    void duplicateRecordsAreFoundOnce();
    void changedTableIsComparedByRecords();
    void findInATextFile();
    void findOnATableAtTheColumnLimit_data();
    void findOnATableAtTheColumnLimit();
    void conditionsMatchAsWritten_data();
    void conditionsMatchAsWritten();
    void typedDatesMatchTheirSpan_data();
    void typedDatesMatchTheirSpan();

    void filterDialogCopiesTheDocumentState();
    void filterDialogRowsAndFilter();
    void filterDialogOnAWideTable();
    void rejectedConditionRestoresTheQuery();
    void resetShowsTheWholeTable();

    void odbcValuesReadWhole_data();
    void odbcValuesReadWhole();
    void unicodeTextIsFoundWhateverTheLocale();

private:
    DBControl *bind(const QString &table);
    QString m_file;
    QList<DBControl *> m_bindings;
};

void TestDbFind::initTestCase()
{
    if (!OdbcFixture::registerSqliteDriver())
        QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
    m_file = TestHarness::sandbox() + QStringLiteral("/find.sqlite");
    QVERIFY(OdbcFixture::makePeople(m_file, QStringLiteral("People"), 1000));
    QVERIFY(OdbcFixture::makeTable(m_file, QStringLiteral("Odd"),
                                   {QStringLiteral("\"we`ird\" text"), QStringLiteral("n integer")},
                                   {{kHostile, 1}, {QStringLiteral("plain"), 2}, {QStringLiteral("50%"), 3},
                                    {QStringLiteral("a_b"), 4}, {QStringLiteral("axb"), 5}, {QStringLiteral("twin"), 6},
                                    {QStringLiteral("twin"), 6}}));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Find"), m_file));
}

void TestDbFind::init()
{
    UiPrompt::clearHistory();
}

void TestDbFind::cleanup()
{
    qDeleteAll(m_bindings);
    m_bindings.clear();
}

DBControl *TestDbFind::bind(const QString &table)
{
    auto *binding = new DBControl;
    m_bindings << binding;
    binding->m_connectString = QStringLiteral("Find");
    binding->m_tableName = table;
    binding->reconnect(DbOdbc);
    return binding;
}

void TestDbFind::conditionTexts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("text");
    const int text = QMetaType::QString;
    const int integer = QMetaType::Int;
    const int real = QMetaType::Double;
    const int date = QMetaType::QDate;
    const int hash = QtDbQueryWidget::HashDates;
    const int odbc = QtDbQueryWidget::OdbcDateEscapes;
    QTest::newRow("text equal") << "Name" << 0 << text << "Anne" << hash << " `Name` = 'Anne' ";
    QTest::newRow("quote doubled") << "Name" << 1 << text << "O'Neil" << hash << " `Name` <> 'O''Neil' ";
    // Text sources compare numbers by the column's collation.
    QTest::newRow("number") << "Age" << 3 << integer << "30" << hash << " `Age` >= '30' ";
    QTest::newRow("signed decimal") << "Score" << 4 << real << "-2.5" << hash << " `Score` < '-2.5' ";
    QTest::newRow("not a number") << "Age" << 3 << integer << "abc" << hash << " `Age` >= 'abc' ";
    QTest::newRow("number with a statement") << "Age" << 2 << integer << "1 OR 1=1" << hash
                                             << " `Age` > '1 OR 1=1' ";
    QTest::newRow("date") << "Born" << 4 << date << "2001-05-03" << hash << " `Born` < #2001-05-03# ";
    // A typed date, date-time or time of day is read into a value of the
    // column's kind and stands for the whole day, minute or second it names.
    const int when = QMetaType::QDateTime;
    const int time = QMetaType::QTime;
    QTest::newRow("date escape") << "Born" << 4 << date << "2001/05/03" << odbc << " `Born` < {d '2001-05-03'} ";
    QTest::newRow("date-time escape") << "When" << 0 << when << "2001-05-03 10:00:00" << odbc
                                      << " (`When` >= {ts '2001-05-03 10:00:00'} AND `When` < {ts '2001-05-03 10:00:01'}) ";
    QTest::newRow("the whole day") << "When" << 1 << when << " 2021/06/30 " << hash
                                   << " (`When` < #2021-06-30 00:00:00# OR `When` >= #2021-07-01 00:00:00#) ";
    QTest::newRow("after the minute") << "When" << 2 << when << "2021-03-28 02:30" << odbc
                                      << " `When` >= {ts '2021-03-28 02:31:00'} ";
    QTest::newRow("up to the end of the day") << "When" << 5 << when << "0999-12-31" << hash
                                              << " `When` < #1000-01-01 00:00:00# ";
    QTest::newRow("after the last day") << "When" << 2 << when << "9999-12-31" << hash << " `When` <> `When` ";
    QTest::newRow("up to the last day") << "Born" << 5 << date << "9999-12-31" << hash << " `Born` = `Born` ";
    QTest::newRow("date-time on a date column") << "Born" << 3 << date << "2001-05-03T10:00" << hash
                                                << " `Born` >= #2001-05-04# ";
    QTest::newRow("a date-time meets no day") << "Born" << 0 << date << "2001-05-03 10:00" << hash
                                              << " (`Born` >= #2001-05-04# AND `Born` < #2001-05-04#) ";
    QTest::newRow("time of day") << "At" << 4 << time << "08:15" << odbc << " `At` < {t '08:15:00'} ";
    QTest::newRow("last second of the day") << "At" << 2 << time << "23:59:59" << odbc << " `At` <> `At` ";
    QTest::newRow("include a whole date") << "When" << 6 << when << "2021/06/30" << hash
                                          << " (`When` >= #2021-06-30 00:00:00# AND `When` < #2021-07-01 00:00:00#) ";
    QTest::newRow("include a part of a date") << "When" << 7 << when << "06-30" << odbc
                                              << " `When` NOT LIKE '%06-30%' ESCAPE '!' ";
    // No date: the dialogs refuse it; its condition meets nothing.
    QTest::newRow("date with a hash") << "Born" << 5 << date << "1#2" << hash << " `Born` <> `Born` ";
    QTest::newRow("escape with a brace") << "Born" << 0 << date << "x}" << odbc << " `Born` <> `Born` ";
    QTest::newRow("no such day") << "When" << 0 << when << "2021-02-29" << odbc << " `When` <> `When` ";
    QTest::newRow("time on a date column") << "When" << 0 << when << "08:15" << odbc << " `When` <> `When` ";
    QTest::newRow("include") << "Name" << 6 << text << "ann" << hash << " `Name` LIKE '%ann%' ESCAPE '!' ";
    QTest::newRow("exclude on a number") << "Age" << 7 << integer << "3" << hash
                                         << " `Age` NOT LIKE '%3%' ESCAPE '!' ";
    QTest::newRow("include takes wildcards as written") << "Name" << 6 << text << "a_b%'![x]" << odbc
                                                        << " `Name` LIKE '%a!_b!%''!!![x]%' ESCAPE '!' ";
    QTest::newRow("is null") << "Name" << 8 << text << "" << hash << " `Name` IS NULL ";
    QTest::newRow("is not null ignores a value") << "Name" << 9 << text << "5" << hash << " `Name` IS NOT NULL ";
    QTest::newRow("no value") << "Name" << 0 << text << "" << hash << "";
    QTest::newRow("backtick in the field") << "we`ird" << 0 << text << "x" << hash << " `we``ird` = 'x' ";
    QTest::newRow("field not typed") << "Other" << 0 << -1 << "7" << hash << " `Other` = '7' ";
}

void TestDbFind::conditionTexts()
{
    QFETCH(QString, field);
    QFETCH(int, op);
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(int, style);
    QFETCH(QString, text);
    QtDbQueryWidget row;
    row.addFieldNames({field});
    if (type >= 0)
        row.setFieldTypes({{field, type}});
    row.setDateLiterals(QtDbQueryWidget::DateLiterals(style));
    setCondition(&row, field, op, value);
    QCOMPARE(row.conditionText(), text);
}

void TestDbFind::numberConditionTexts_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("text");
    const int integer = QMetaType::LongLong;
    const int unsignedInteger = QMetaType::ULongLong;
    const int real = QMetaType::Double;
    const int collated = NumberCondition::CollatedText;
    const int sqlite = NumberCondition::SqliteValues;
    const int standard = NumberCondition::StandardSql;
    QTest::newRow("collated card number") << 0 << real << "89490200001234567890" << collated
                                          << " `n` = '89490200001234567890' ";
    QTest::newRow("collated exponent") << 2 << integer << "1.5e3" << collated << " `n` > '1.5e3' ";
    QTest::newRow("collated blank is text") << 0 << integer << " 5" << collated << " `n` = ' 5' ";
    // Integers compare with the number's integer bounds.
    QTest::newRow("whole") << 0 << integer << "-0042" << standard << " `n` = -42 ";
    QTest::newRow("whole from a decimal") << 1 << integer << "42.000" << standard << " `n` <> 42 ";
    QTest::newRow("fraction never equal") << 0 << integer << "1.0000000000000000001" << standard
                                          << " `n` <> `n` ";
    QTest::newRow("fraction: less") << 4 << integer << "1.0000000000000000001" << standard << " `n` < 2 ";
    QTest::newRow("fraction: less or equal") << 5 << integer << "-1.5" << standard << " `n` <= -2 ";
    QTest::newRow("fraction: greater") << 2 << integer << "-1.5" << standard << " `n` > -2 ";
    QTest::newRow("fraction: greater or equal") << 3 << integer << "1.0000000000000000001" << standard
                                                << " `n` >= 2 ";
    QTest::newRow("largest") << 3 << integer << "9223372036854775807" << standard
                             << " `n` >= 9223372036854775807 ";
    QTest::newRow("beyond 64 bits: less") << 4 << integer << "9300000000000000001" << standard << " `n` = `n` ";
    QTest::newRow("beyond 64 bits: equal") << 0 << integer << "89490200001234567890" << standard << " `n` <> `n` ";
    QTest::newRow("beyond 64 bits: greater") << 2 << integer << "-9223372036854775809" << standard << " `n` = `n` ";
    QTest::newRow("just below 64 bits") << 2 << integer << "-9223372036854775808.5" << standard << " `n` = `n` ";
    QTest::newRow("lowest, with a fraction") << 3 << integer << "-9223372036854775808.5" << standard
                                             << " `n` >= -9223372036854775808 ";
    QTest::newRow("unsigned beyond 2^63") << 0 << unsignedInteger << "9300000000000000001" << standard
                                          << " `n` = 9300000000000000001 ";
    QTest::newRow("unsigned negative") << 4 << unsignedInteger << "-1" << standard << " `n` <> `n` ";
    QTest::newRow("huge exponent") << 2 << integer << "1e999999999999" << standard << " `n` <> `n` ";
    // Decimal columns of other databases: a plain decimal literal.
    QTest::newRow("decimal without exponent") << 0 << real << "-1.5E-3" << standard << " `n` = -0.0015 ";
    QTest::newRow("decimal card number") << 0 << real << "8.9490200001234567890e19" << standard
                                         << " `n` = 89490200001234567890 ";
    QTest::newRow("decimal zero") << 4 << real << "-0.000" << standard << " `n` < 0 ";
    QTest::newRow("sqlite") << 4 << real << "1.0000000000000000001" << sqlite
                            << " (CASE WHEN typeof(`n`) = 'integer' THEN `n` < 2 ELSE `n` < 1.0000000000000000001 END) ";
}

void TestDbFind::numberConditionTexts()
{
    QFETCH(int, op);
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(int, style);
    QFETCH(QString, text);
    QtDbQueryWidget row;
    row.addFieldNames({QStringLiteral("n")});
    row.setFieldTypes({{QStringLiteral("n"), type}});
    row.setNumberStyle(NumberCondition::Style(style));
    setCondition(&row, QStringLiteral("n"), op, value);
    QCOMPARE(row.conditionText(), text);
}

void TestDbFind::fieldIndexIsClamped()
{
    QtDbQueryWidget row;
    row.addFieldNames({"a", "b", "c"});
    row.setFieldIndex(5);
    QCOMPARE(row.fieldCombo()->currentText(), QStringLiteral("c"));
    row.setFieldIndex(-2);
    QCOMPARE(row.fieldCombo()->currentText(), QStringLiteral("a"));
    QCOMPARE(row.operatorCombo()->count(), 10);
    QCOMPARE(row.linkCombo()->count(), 2);
}

void TestDbFind::emptyRowsAreSkippedWhenJoining()
{
    QtDbQueryWidget a, b, c;
    for (QtDbQueryWidget *row : {&a, &b, &c})
        row->addFieldNames({"n"});
    setCondition(&a, "n", 0, "1", "AND");
    setCondition(&b, "n", 0, "", "OR");
    setCondition(&c, "n", 0, "3", "AND");
    QCOMPARE(QtDbQueryWidget::joinConditions({&a, &b, &c}), QStringLiteral(" `n` = '1' AND `n` = '3' "));
    setCondition(&a, "n", 0, "1", "OR");
    QCOMPARE(QtDbQueryWidget::joinConditions({&a, &b, &c}), QStringLiteral(" `n` = '1' OR `n` = '3' "));
}

void TestDbFind::findCombinesWithFilterAndSort()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    model->setFilter(QStringLiteral("id >= 100"));
    model->sort(1, Qt::DescendingOrder);
    DbFindDlg dialog;
    dialog.setModel(model);
    // An OR that would escape the filter without parentheses.
    setCondition(dialog.conditionRows().at(0), "City", 0, "City 3", "OR");
    setCondition(dialog.conditionRows().at(1), "id", 4, "5");
    QCOMPARE(dialog.searchStatement(QStringLiteral(" c ")),
             model->selectClause() + QStringLiteral(" WHERE (id >= 100) AND ( c ) ") + model->orderByClause());
    QSignalSpy announced(&dialog, &DbFindDlg::selectChanged);
    dialog.on_SearchBtn_clicked();
    const QList<int> rows = dialog.foundRows();
    QCOMPARE(rows.size(), 90);
    QVERIFY(std::is_sorted(rows.cbegin(), rows.cend()));
    for (int row : rows) {
        QCOMPARE(model->data(model->index(row, 2)).toString(), QStringLiteral("City 3"));
        QVERIFY(model->data(model->index(row, 0)).toInt() >= 100);
    }
    // Beyond the first rows a fresh select holds.
    QVERIFY(rows.last() > 255);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toInt(), rows.first());
    QCOMPARE(dialog.resultLabel()->text(),
             QStringLiteral("Found records: 90 .\n  Find result: 90 - 1.\n  Record: 900 - %1.").arg(rows.first() + 1));
    QCOMPARE(model->filter(), QStringLiteral("id >= 100"));
}

void TestDbFind::findStepsThroughTheMatches()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    setCondition(dialog.conditionRows().at(0), "id", 4, "3");
    QSignalSpy announced(&dialog, &DbFindDlg::selectChanged);
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), (QList<int>{0, 1, 2}));
    QVERIFY(dialog.previousButton()->isEnabled());
    QVERIFY(dialog.nextButton()->isEnabled());

    // Not recursive: Previous at the first stays there and turns itself off.
    dialog.on_PreviousBtn_clicked();
    QCOMPARE(dialog.position(), 0);
    QVERIFY(!dialog.previousButton()->isEnabled());
    dialog.on_NextBtn_clicked();
    dialog.on_NextBtn_clicked();
    QCOMPARE(dialog.position(), 2);
    QVERIFY(!dialog.nextButton()->isEnabled());
    QVERIFY(dialog.previousButton()->isEnabled());
    QCOMPARE(dialog.resultLabel()->text(),
             QStringLiteral("Found records: 3 .\n  Find result: 3 - 3.\n  Record: 1000 - 3."));

    dialog.recursiveBox()->setChecked(true);
    dialog.on_NextBtn_clicked();
    QCOMPARE(dialog.position(), 0);
    dialog.on_PreviousBtn_clicked();
    QCOMPARE(dialog.position(), 2);
    QList<int> steps;
    for (const QList<QVariant> &args : announced)
        steps << args.at(0).toInt();
    QCOMPARE(steps, (QList<int>{0, 0, 1, 2, 0, 2}));
}

void TestDbFind::findWithoutConditionsOrMatches()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    QSignalSpy announced(&dialog, &DbFindDlg::selectChanged);
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.resultLabel()->text(), QStringLiteral("No Match."));
    QVERIFY(!dialog.previousButton()->isEnabled());
    setCondition(dialog.conditionRows().at(0), "Name", 0, "nobody");
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.resultLabel()->text(), QStringLiteral("No Match."));
    QVERIFY(!dialog.nextButton()->isEnabled());
    QCOMPARE(announced.count(), 0);
}

void TestDbFind::findReportsTheDatabaseError()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    dialog.conditionRows().at(0)->addFieldNames({QStringLiteral("Missing")});
    // In backticks, which SQLite takes for a column only (it takes a name
    // in double quotes that names no column for a text).
    dialog.conditionRows().at(0)->setIdentifierQuote(QLatin1Char('`'), QLatin1Char('`'));
    setCondition(dialog.conditionRows().at(0), "Missing", 0, "1");
    dialog.on_SearchBtn_clicked();
    QVERIFY(dialog.resultLabel()->text().startsWith(QStringLiteral("Error code: ")));
    QVERIFY(dialog.resultLabel()->text().contains(QStringLiteral("Missing")));
    QVERIFY(!dialog.found());
}

void TestDbFind::findByDateOnADataSource()
{
    // A registered data source takes dates as ODBC escapes, and names
    // quoted as it asks.
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    setCondition(dialog.conditionRows().at(0), "Born", 4, "2000-01-04");
    QCOMPARE(dialog.conditionRows().at(0)->conditionText(), QStringLiteral(" \"Born\" < {d '2000-01-04'} "));
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), (QList<int>{0, 1, 2}));
}

void TestDbFind::hostileValuesMatchHonestly_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("whole hostile value") << 0 << kHostile << QList<int>{1};
    QTest::newRow("quote inside") << 6 << QStringLiteral("O'Neil") << QList<int>{1};
    QTest::newRow("brackets and keywords") << 6 << QStringLiteral("[x]] `y` WHERE 1=1 ORDER BY") << QList<int>{1};
    QTest::newRow("percent as written") << 6 << QStringLiteral("%") << QList<int>{1, 3};
    QTest::newRow("underscore as written") << 6 << QStringLiteral("a_b") << QList<int>{4};
    QTest::newRow("exclude as written") << 7 << QStringLiteral("_") << QList<int>{2, 3, 5, 6, 6};
    QTest::newRow("equal has no wildcards") << 0 << QStringLiteral("a_b") << QList<int>{4};
    QTest::newRow("hash") << 6 << QStringLiteral("#") << QList<int>{1};
}

void TestDbFind::hostileValuesMatchHonestly()
{
    QFETCH(int, op);
    QFETCH(QString, value);
    QFETCH(QList<int>, numbers);
    CheckableTableModel *model = bind(QStringLiteral("Odd"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    setCondition(dialog.conditionRows().at(0), "we`ird", op, value);
    dialog.on_SearchBtn_clicked();
    QVERIFY2(!dialog.resultLabel()->text().startsWith(QStringLiteral("Error")), qPrintable(dialog.resultLabel()->text()));
    QList<int> found;
    for (int row : dialog.foundRows())
        found << model->data(model->index(row, 1)).toInt();
    QCOMPARE(found, numbers);
}

void TestDbFind::duplicateRecordsAreFoundOnce()
{
    CheckableTableModel *model = bind(QStringLiteral("Odd"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    setCondition(dialog.conditionRows().at(0), "we`ird", 0, "twin");
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), (QList<int>{5, 6}));
}

void TestDbFind::changedTableIsComparedByRecords()
{
    // The model holds the rows of its last select; the table has grown
    // since. Records found map to the model's rows by their values (the
    // first of equal ones); a record the model does not hold is left out.
    const QString file = TestHarness::sandbox() + QStringLiteral("/changing.sqlite");
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("T"), {QStringLiteral("n integer"), QStringLiteral("s text")},
                                   {{1, "a"}, {2, "b"}, {2, "b"}, {3, "c"}}));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Changing"), file));
    DBControl binding;
    binding.m_connectString = QStringLiteral("Changing");
    binding.m_tableName = QStringLiteral("T");
    QVERIFY(binding.reconnect(DbOdbc));
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("T"), {QStringLiteral("n integer"), QStringLiteral("s text")},
                                   {{0, "new"}, {1, "a"}, {2, "b"}, {2, "b"}, {3, "c"}}));
    DbFindDlg dialog;
    dialog.setModel(binding.m_model);
    setCondition(dialog.conditionRows().at(0), "n", 4, "3");
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), (QList<int>{0, 1, 1}));

    // As many rows as the model holds, in another order: the rows of the
    // table no longer are the model's rows, so the records decide.
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("T"), {QStringLiteral("n integer"), QStringLiteral("s text")},
                                   {{3, "c"}, {2, "b"}, {2, "b"}, {1, "a"}}));
    setCondition(dialog.conditionRows().at(0), "n", 3, "3");
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), QList<int>{3});
}

void TestDbFind::findInATextFile()
{
    const QString folder = TestHarness::makeFolder(QStringLiteral("text"));
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/born.csv"),
                                   "Name,Born\nAnne,2001-05-03\nBob,1999-12-31\nO'Neil,1998-01-01\n"));
    DBControl binding;
    binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
    binding.m_tableName = QStringLiteral("born.csv");
    QVERIFY(binding.reconnect(DbTextFile));
    binding.m_model->sort(0, Qt::DescendingOrder);
    DbFindDlg dialog;
    dialog.setModel(binding.m_model);
    setCondition(dialog.conditionRows().at(0), "Born", 4, "2000-01-01", "AND");
    setCondition(dialog.conditionRows().at(1), "Name", 6, "'");
    QCOMPARE(dialog.conditionRows().at(0)->conditionText(), QStringLiteral(" `Born` < #2000-01-01# "));
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), QList<int>{0});
    QCOMPARE(binding.m_model->data(binding.m_model->index(0, 0)).toString(), QStringLiteral("O'Neil"));
}

void TestDbFind::findOnATableAtTheColumnLimit_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("registered data source") << int(DbOdbc);
    QTest::newRow("text file") << int(DbTextFile);
}

// As many columns as a result may hold (the private database's limit, and
// SQLite's): the search finds its rows all the same.
void TestDbFind::findOnATableAtTheColumnLimit()
{
    QFETCH(int, kind);
    const int columns = TableData::MaxColumns;
    QStringList names;
    for (int c = 1; c <= columns; ++c)
        names << QStringLiteral("C%1").arg(c);
    QList<QVariantList> rows;
    for (int r = 0; r < 3; ++r) {
        QVariantList row{r};
        for (int c = 2; c <= columns; ++c)
            row << QStringLiteral("v%1").arg(c == columns ? r : 0);
        rows << row;
    }
    DBControl binding;
    if (kind == DbOdbc) {
        const QString file = TestHarness::sandbox() + QStringLiteral("/wide.sqlite");
        QStringList declared{QStringLiteral("C1 integer")};
        for (int c = 2; c <= columns; ++c)
            declared << names.at(c - 1) + QStringLiteral(" text");
        QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("Wide"), declared, rows));
        QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Wide"), file));
        binding.m_connectString = QStringLiteral("Wide");
        binding.m_tableName = QStringLiteral("Wide");
    } else {
        const QString folder = TestHarness::makeFolder(QStringLiteral("wide"));
        QString text = names.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        for (const QVariantList &row : rows) {
            QStringList cells;
            for (const QVariant &cell : row)
                cells << cell.toString();
            text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
        QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/wide.csv"), text.toUtf8()));
        binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
        binding.m_tableName = QStringLiteral("wide.csv");
    }
    QVERIFY(binding.reconnect(DbSourceType(kind)));
    QCOMPARE(binding.m_model->columnCount(), columns);
    QCOMPARE(binding.m_model->rowCount(), 3);
    binding.m_model->sort(0, Qt::DescendingOrder);
    DbFindDlg dialog;
    dialog.setModel(binding.m_model);
    setCondition(dialog.conditionRows().at(0), "C1", 3, "1", "AND");
    dialog.conditionRows().at(1)->fieldCombo()->setCurrentIndex(columns - 1);
    setCondition(dialog.conditionRows().at(1), QStringLiteral("C%1").arg(columns), 1, "v2");
    dialog.on_SearchBtn_clicked();
    QVERIFY2(!dialog.resultLabel()->text().startsWith(QStringLiteral("Error")),
             qPrintable(dialog.resultLabel()->text()));
    // Sorted by C1 descending: the row with C1 = 1 is the model's second.
    QCOMPARE(dialog.foundRows(), QList<int>{1});
}

// Generated check: what Find and Filter give for a condition on values full
// of wildcards, quotes, escape and bracket characters, blanks, letter case
// and line breaks is what a plain comparison of the values gives, for each
// operator, alone and linked with AND or OR, on a registered data source, a
// text file and a workbook. Number columns hold long card numbers, integers around
// 2^63, negatives, long decimals and exponents; a number condition meets
// what an exact comparison with the number typed meets. The registered
// source runs once more with the conditions other databases get. A fixed
// seed here; TOMBRA_CONDITION_ROUNDS runs longer, TOMBRA_CONDITION_SEED
// draws other tables and conditions.
void TestDbFind::conditionsMatchAsWritten_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("standardSql");
    QTest::newRow("registered data source") << int(DbOdbc) << false;
    QTest::newRow("registered data source, standard SQL") << int(DbOdbc) << true;
    QTest::newRow("text file") << int(DbTextFile) << false;
    QTest::newRow("workbook") << int(DbWorkbook) << false;
}

void TestDbFind::conditionsMatchAsWritten()
{
    QFETCH(int, kind);
    QFETCH(bool, standardSql);
    const int rounds = qEnvironmentVariableIsSet("TOMBRA_CONDITION_ROUNDS")
                           ? qEnvironmentVariableIntValue("TOMBRA_CONDITION_ROUNDS")
                           : 150;
    QRandomGenerator random(qEnvironmentVariableIsSet("TOMBRA_CONDITION_SEED")
                                ? quint32(qEnvironmentVariableIntValue("TOMBRA_CONDITION_SEED"))
                                : 57u);
    // id, A, B, N, I: the text columns start with a letter (a text file's
    // column of numbers only would compare as numbers); N holds numbers of
    // every shape, I whole numbers (within 64 bits on a data source).
    QList<QVariantList> rows;
    for (int id = 0; id < 60; ++id) {
        QVariantList row{id};
        for (int column = 0; column < 2; ++column) {
            if (id > 0 && random.bounded(8) == 0)
                row << QVariant(QVariant::String);
            else
                row << (id == 0 ? QStringLiteral("x") : QString()) + generatedText(random);
        }
        if (id > 0 && random.bounded(8) == 0)
            row << QVariant(QVariant::String);
        else
            row << generatedNumber(random, false);
        if (id > 0 && random.bounded(8) == 0) {
            row << QVariant(QVariant::LongLong);
        } else if (kind == DbOdbc) {
            // Whole numbers anywhere, at the ends of the 64-bit range, and small.
            const int shape = int(random.bounded(3));
            const qint64 inside = qint64(random.bounded(3));
            row << (shape == 0 ? qint64(random.generate64())
                               : shape == 1 ? (random.bounded(2) ? std::numeric_limits<qint64>::max() - inside
                                                                 : std::numeric_limits<qint64>::min() + inside)
                                            : qint64(random.bounded(1000)) - 500);
        } else {
            row << generatedNumber(random, true);
        }
        rows << row;
    }
    DBControl binding;
    const QString file = TestHarness::sandbox() + QStringLiteral("/conditions.sqlite");
    if (kind == DbOdbc) {
        QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("Cond"),
                                       {QStringLiteral("id integer"), QStringLiteral("A text"), QStringLiteral("B text"),
                                        QStringLiteral("N numeric"), QStringLiteral("I bigint")},
                                       rows));
        QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Conditions"), file));
        binding.m_connectString = QStringLiteral("Conditions");
        binding.m_tableName = QStringLiteral("Cond");
    } else if (kind == DbWorkbook) {
        const QString book = TestHarness::makeFolder(QStringLiteral("conditions")) + QStringLiteral("/cond.xlsx");
        QVERIFY(writeWorkbook(book, QStringLiteral("Cond"), {"id", "A", "B", "N", "I"}, rows,
                              {true, false, false, true, true}));
        binding.m_connectString = QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=")
                                  + book;
        binding.m_tableName = QStringLiteral("Cond");
    } else {
        const QString folder = TestHarness::makeFolder(QStringLiteral("conditions"));
        QString text = QStringLiteral("id,A,B,N,I\r\n");
        const auto number = [](const QVariant &cell) { return cell.isNull() ? QString() : cell.toString(); };
        for (const QVariantList &row : rows) {
            text += QStringLiteral("%1,%2,%3,%4,%5\r\n")
                        .arg(row.at(0).toInt())
                        .arg(csvField(row.at(1)), csvField(row.at(2)), number(row.at(3)), number(row.at(4)));
        }
        QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/cond.csv"), text.toUtf8()));
        QVERIFY(SchemaIni::write(folder + QStringLiteral("/cond.csv"), QStringLiteral("CSVDelimited"), true,
                                 QStringLiteral("65001")));
        binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
        binding.m_tableName = QStringLiteral("cond.csv");
    }
    QVERIFY(binding.reconnect(DbSourceType(kind)));
    CheckableTableModel *model = binding.m_model;
    QCOMPARE(model->rowCount(), rows.size());
    QCOMPARE(model->record(0).field(1).type(), QVariant::String);
    for (int column : {3, 4}) {
        const QVariant::Type type = model->record(0).field(column).type();
        QVERIFY2(type == QVariant::Double || type == QVariant::LongLong || type == QVariant::Int,
                 QVariant::typeToName(type));
    }

    // Each row's numbers as the source holds them, by id.
    QHash<int, QVector<HeldNumber>> held;
    QSqlDatabase sqlite;
    const QString connection = QStringLiteral("held-numbers");
    const auto closeHeld = qScopeGuard([&] {
        sqlite = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    });
    if (kind == DbOdbc) {
        sqlite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        sqlite.setDatabaseName(file);
        QVERIFY(sqlite.open());
        QSqlQuery query(sqlite);
        QVERIFY(query.exec(QStringLiteral("SELECT id, typeof(N), N, typeof(I), I FROM Cond")));
        while (query.next()) {
            QVector<HeldNumber> numbers;
            for (int c : {1, 3}) {
                HeldNumber number;
                number.type = query.value(c).toString();
                number.integer = query.value(c + 1).toLongLong();
                number.real = query.value(c + 1).toDouble();
                numbers << number;
            }
            held.insert(query.value(0).toInt(), numbers);
        }
    } else {
        for (const QVariantList &row : rows) {
            QVector<HeldNumber> numbers;
            for (int c : {3, 4})
                numbers << HeldNumber{row.at(c).isNull() ? QStringLiteral("null") : QStringLiteral("text"), 0, 0};
            held.insert(row.at(0).toInt(), numbers);
        }
    }
    // A typed number as the database reads it into a floating-point value.
    const auto realOf = [&](const QString &value) {
        QSqlQuery query(sqlite);
        query.prepare(QStringLiteral("SELECT CAST(? AS REAL)"));
        query.addBindValue(value);
        return query.exec() && query.next() ? query.value(0).toDouble() : std::nan("");
    };

    QStringList cells;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 1; column < 3; ++column)
            cells << model->data(model->index(row, column), Qt::EditRole).toString();
    }

    DbFindDlg find;
    find.setModel(model);
    DbFilterDlg filter;
    filter.setModel(model);
    if (standardSql) {
        for (QtDbQueryWidget *row : find.conditionRows() + filter.conditionRows())
            row->setNumberStyle(NumberCondition::StandardSql);
    }
    // Other databases read decimal literals exactly; SQLite does not, so
    // only the whole-number column is compared there.
    const QStringList columns = standardSql ? QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("I")}
                                            : QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("N"),
                                                          QStringLiteral("I")};
    const QStringList allColumns{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("N"), QStringLiteral("I")};
    const QList<int> numberOperators{0, 1, 2, 3, 4, 5, QtDbQueryWidget::IsNull, QtDbQueryWidget::IsNotNull};
    int numberConditions = 0;
    for (int round = 0; round < rounds; ++round) {
        // One condition, or two linked.
        const int count = 1 + int(random.bounded(2));
        struct Condition
        {
            QString column;
            int op;
            QString value;
        };
        QVector<Condition> conditions;
        for (int i = 0; i < count; ++i) {
            const QString column = columns.at(int(random.bounded(columns.size())));
            const int index = allColumns.indexOf(column);
            if (index < 2) {
                conditions << Condition{column, int(random.bounded(QtDbQueryWidget::IsNotNull + 1)),
                                        generatedValue(random, cells)};
            } else {
                const QVariant cell = rows.at(int(random.bounded(rows.size()))).at(index + 1);
                conditions << Condition{column, numberOperators.at(int(random.bounded(numberOperators.size()))),
                                        numberNeighbour(random, cell.toString())};
                ++numberConditions;
            }
        }
        const bool orLinked = random.bounded(2) == 1;
        const QString link = orLinked ? QStringLiteral("OR") : QStringLiteral("AND");
        const QList<QtDbQueryWidget *> findRows = find.conditionRows();
        const QList<QtDbQueryWidget *> filterRows = filter.conditionRows();
        for (int i = 0; i < findRows.size(); ++i) {
            const Condition c = i < count ? conditions.at(i) : Condition{columns.first(), 0, QString()};
            setCondition(findRows.at(i), c.column, c.op, c.value, link);
            setCondition(filterRows.at(i), c.column, c.op, c.value, link);
            if (i < count)
                conditions[i].value = findRows.at(i)->valueEdit()->text();
        }
        QList<int> expectedRows;
        QList<int> expectedIds;
        for (int row = 0; row < model->rowCount(); ++row) {
            const int id = model->data(model->index(row, 0), Qt::EditRole).toInt();
            bool met = !orLinked;
            for (const Condition &c : conditions) {
                const int index = allColumns.indexOf(c.column);
                bool meetsThis = false;
                if (index < 2) {
                    meetsThis = meets(model->data(model->index(row, index + 1), Qt::EditRole), c.op, c.value);
                } else if (kind == DbOdbc) {
                    meetsThis = meetsNumber(held.value(id).at(index - 2), c.op, c.value, realOf);
                } else {
                    // A text source's number as written.
                    const QVariant cell = model->data(model->index(row, index + 1), Qt::EditRole);
                    HeldNumber number = held.value(id).at(index - 2);
                    if (number.type == QLatin1String("text")) {
                        QVERIFY(!cell.isNull());
                        meetsThis = c.op >= numberOperators.at(6)
                                        ? c.op == QtDbQueryWidget::IsNotNull
                                        : meetsCompared(compareDecimals(decimalOf(cell.toString()), decimalOf(c.value)), c.op);
                    } else {
                        meetsThis = c.op == QtDbQueryWidget::IsNull;
                    }
                }
                met = orLinked ? (met || meetsThis) : (met && meetsThis);
            }
            if (met) {
                expectedRows << row;
                expectedIds << id;
            }
        }
        QString shown;
        for (const Condition &c : conditions)
            shown += QStringLiteral("[%1 op %2 '%3'] ").arg(c.column).arg(c.op).arg(c.value);
        const QByteArray context = QStringLiteral("round %1 (%2): %3").arg(round).arg(link, shown).toUtf8();

        find.on_SearchBtn_clicked();
        QVERIFY2(!find.resultLabel()->text().startsWith(QStringLiteral("Error")),
                 (context + ' ' + find.resultLabel()->text().toUtf8()).constData());
        const auto listed = [](const QList<int> &list) {
            QStringList numbers;
            for (int n : list)
                numbers << QString::number(n);
            return numbers.join(QLatin1Char(',')).toUtf8();
        };
        QVERIFY2(find.foundRows() == expectedRows,
                 (context + " found " + listed(find.foundRows()) + " expected " + listed(expectedRows)).constData());

        filter.on_FilterBtn_clicked();
        QVERIFY2(!filter.model()->lastSelectError().isValid(),
                 (context + ' ' + filter.model()->lastSelectError().text().toUtf8()).constData());
        QList<int> ids;
        for (int row = 0; row < filter.model()->rowCount(); ++row)
            ids << filter.model()->data(filter.model()->index(row, 0), Qt::EditRole).toInt();
        std::sort(ids.begin(), ids.end());
        QVERIFY2(ids == expectedIds, (context + " found " + listed(ids) + " expected " + listed(expectedIds)).constData());
    }
    qDebug("%d rounds, %d number conditions", rounds, numberConditions);
}

// Generated check: a date or date-time typed in Find or Filter on a column
// of dates or of date-times meets what the oracle's reading of it meets
// (the whole day, minute or second it names), on a registered data source,
// a text file and a workbook, and on the date cells of a real .xlsx and
// .xls; a text that is no date is refused before anything is searched. The
// local clock skips an hour on 2021-03-28: the values in it count like any
// other. TOMBRA_CONDITION_ROUNDS and TOMBRA_CONDITION_SEED as above.
void TestDbFind::typedDatesMatchTheirSpan_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fixture");
    QTest::newRow("registered data source") << int(DbOdbc) << QString();
    QTest::newRow("text file") << int(DbTextFile) << QString();
    QTest::newRow("workbook") << int(DbWorkbook) << QString();
    QTest::newRow("date cells of an .xlsx") << int(DbWorkbook) << QStringLiteral("people.xlsx");
    QTest::newRow("date cells of an .xls") << int(DbWorkbook) << QStringLiteral("people.xls");
}

void TestDbFind::typedDatesMatchTheirSpan()
{
    QFETCH(int, kind);
    QFETCH(QString, fixture);
    const LocalZone zone("Europe/Berlin");
    const int rounds = qEnvironmentVariableIsSet("TOMBRA_CONDITION_ROUNDS")
                           ? qEnvironmentVariableIntValue("TOMBRA_CONDITION_ROUNDS")
                           : 150;
    QRandomGenerator random(qEnvironmentVariableIsSet("TOMBRA_CONDITION_SEED")
                                ? quint32(qEnvironmentVariableIntValue("TOMBRA_CONDITION_SEED"))
                                : 61u);
    // The values of each row by id: a date column and a date-time column.
    QVector<std::optional<CellTime>> dates;
    QVector<std::optional<CellTime>> times;
    DBControl binding;
    QString dateColumn = QStringLiteral("D");
    QString timeColumn = QStringLiteral("T");
    if (!fixture.isEmpty()) {
        // The workbooks' Sheet2: Born is a date cell, Joined a date-time cell.
        dateColumn = QStringLiteral("Born");
        timeColumn = QStringLiteral("Joined");
        dates = {cellTime(1994, 5, 3), cellTime(1983, 12, 24), cellTime(2001, 2, 28)};
        times = {cellTime(2020, 1, 2, 13 * 3600 + 45 * 60 + 30), cellTime(2021, 6, 30, 8 * 3600),
                 cellTime(2022, 11, 5, 23 * 3600 + 59 * 60)};
        binding.m_connectString = QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=")
                                  + QStringLiteral(TOMBRA_TEST_DATA "/database/") + fixture;
        binding.m_tableName = QStringLiteral("Sheet2");
    } else {
        // Each value written in one of the forms the source holds it in.
        QList<QVariantList> rows;
        for (int id = 0; id < 50; ++id) {
            const bool noDate = id > 0 && random.bounded(8) == 0;
            const bool noTime = id > 0 && random.bounded(8) == 0;
            dates << (noDate ? std::optional<CellTime>() : generatedTime(random, true));
            times << (noTime ? std::optional<CellTime>() : generatedTime(random, false));
            QVariantList row{id};
            row << (noDate ? QVariant(QVariant::String)
                           : QVariant(dayText(dates.last()->day, kind != DbOdbc && random.bounded(2)
                                                                     ? QLatin1Char('/')
                                                                     : QLatin1Char('-'))));
            if (noTime) {
                row << QVariant(QVariant::String);
            } else {
                const CellTime t = *times.last();
                QString text = dayText(t.day) + QLatin1Char(' ') + clockText(t.second);
                if (kind != DbOdbc) {
                    const int form = int(random.bounded(4));
                    if (form == 0 && t.second == 0)
                        text = dayText(t.day, QLatin1Char('/'));
                    else if (form == 1 && t.second % 60 == 0)
                        text = dayText(t.day, QLatin1Char('/')) + QLatin1Char(' ') + clockText(t.second, false);
                    else if (form == 2)
                        text = dayText(t.day) + QLatin1Char('T') + clockText(t.second);
                }
                row << text;
            }
            rows << row;
        }
        if (kind == DbOdbc) {
            const QString file = TestHarness::sandbox() + QStringLiteral("/dates.sqlite");
            QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("Dates"),
                                           {QStringLiteral("id integer"), QStringLiteral("D date"),
                                            QStringLiteral("T timestamp")},
                                           rows));
            QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Dates"), file));
            binding.m_connectString = QStringLiteral("Dates");
            binding.m_tableName = QStringLiteral("Dates");
        } else if (kind == DbWorkbook) {
            const QString book = TestHarness::makeFolder(QStringLiteral("dates")) + QStringLiteral("/dates.xlsx");
            QVERIFY(writeWorkbook(book, QStringLiteral("Dates"), {"id", "D", "T"}, rows, {true, false, false}));
            binding.m_connectString =
                QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=") + book;
            binding.m_tableName = QStringLiteral("Dates");
        } else {
            const QString folder = TestHarness::makeFolder(QStringLiteral("dates"));
            QString text = QStringLiteral("id,D,T\r\n");
            for (const QVariantList &row : rows)
                text += QStringLiteral("%1,%2,%3\r\n").arg(row.at(0).toInt()).arg(row.at(1).toString(), row.at(2).toString());
            QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/dates.csv"), text.toUtf8()));
            binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
            binding.m_tableName = QStringLiteral("dates.csv");
        }
    }
    QVERIFY(binding.reconnect(DbSourceType(kind)));
    CheckableTableModel *model = binding.m_model;
    QCOMPARE(model->rowCount(), dates.size());
    const int idColumn = model->record().indexOf(fixture.isEmpty() ? QStringLiteral("id") : QStringLiteral("Name"));
    const int dateAt = model->record().indexOf(dateColumn);
    const int timeAt = model->record().indexOf(timeColumn);
    QCOMPARE(model->record(0).field(dateAt).type(), QVariant::Date);
    QCOMPARE(model->record(0).field(timeAt).type(), QVariant::DateTime);
    // The row's id: its number, or a workbook's row by its name.
    const QStringList names{"Anne", "Bob", "Chloé"};
    const auto idOf = [&](CheckableTableModel *of, int row) {
        const QVariant id = of->data(of->index(row, idColumn), Qt::EditRole);
        return fixture.isEmpty() ? id.toInt() : int(names.indexOf(id.toString()));
    };
    // The text of a value as the table holds it, for Include and Exclude of
    // a text that is no date.
    const auto heldText = [](const std::optional<CellTime> &cell, bool withTime) {
        return !cell ? QString()
                     : dayText(cell->day) + (withTime ? QLatin1Char(' ') + clockText(cell->second) : QString());
    };

    DbFindDlg find;
    find.setModel(model);
    DbFilterDlg filter;
    filter.setModel(model);
    const QList<int> operators{0, 1, 2, 3, 4, 5, QtDbQueryWidget::Include, QtDbQueryWidget::Exclude,
                               QtDbQueryWidget::IsNull, QtDbQueryWidget::IsNotNull};
    int refused = 0;
    int found = 0;
    for (int round = 0; round < rounds; ++round) {
        struct Condition
        {
            bool onTimes;
            int op;
            QString value;
        };
        QVector<Condition> conditions;
        const int count = 1 + int(random.bounded(2));
        bool refuse = false;
        for (int i = 0; i < count; ++i) {
            const bool onTimes = random.bounded(2) == 1;
            const auto &cells = onTimes ? times : dates;
            std::optional<CellTime> near = cells.at(int(random.bounded(cells.size())));
            const QString value = typedNear(random, near ? *near : generatedTime(random, !onTimes));
            const int op = operators.at(int(random.bounded(operators.size())));
            const TypedSpan span = typedSpan(value);
            if (op <= QtDbQueryWidget::LessOrEqual && (!span.valid || span.time))
                refuse = true;
            conditions << Condition{onTimes, op, value};
        }
        const bool orLinked = random.bounded(2) == 1;
        const QString link = orLinked ? QStringLiteral("OR") : QStringLiteral("AND");
        for (int i = 0; i < find.conditionRows().size(); ++i) {
            const Condition c = i < count ? conditions.at(i) : Condition{false, 0, QString()};
            const QString column = c.onTimes ? timeColumn : dateColumn;
            setCondition(find.conditionRows().at(i), column, c.op, c.value, link);
            setCondition(filter.conditionRows().at(i), column, c.op, c.value, link);
        }
        QList<int> expectedRows;
        QList<int> expectedIds;
        for (int row = 0; row < model->rowCount(); ++row) {
            const int id = idOf(model, row);
            bool met = !orLinked;
            for (const Condition &c : conditions) {
                const std::optional<CellTime> &cell = (c.onTimes ? times : dates).at(id);
                const bool meetsThis = meetsTime(cell ? &*cell : nullptr, heldText(cell, c.onTimes), c.op, c.value);
                met = orLinked ? (met || meetsThis) : (met && meetsThis);
            }
            if (met) {
                expectedRows << row;
                expectedIds << id;
            }
        }
        QString shown;
        for (const Condition &c : conditions)
            shown += QStringLiteral("[%1 op %2 '%3'] ").arg(c.onTimes ? timeColumn : dateColumn).arg(c.op).arg(c.value);
        const QByteArray context = QStringLiteral("round %1 (%2): %3").arg(round).arg(link, shown).toUtf8();

        UiPrompt::clearHistory();
        find.on_SearchBtn_clicked();
        QVERIFY2(!find.resultLabel()->text().startsWith(QStringLiteral("Error")),
                 (context + ' ' + find.resultLabel()->text().toUtf8()).constData());
        if (refuse) {
            // Told, and nothing searched or filtered.
            QCOMPARE(UiPrompt::history().size(), 1);
            QVERIFY2(UiPrompt::lastRequest().text.contains(QStringLiteral("is not a date. Type a date as 2021-06-30")),
                     context.constData());
            QVERIFY(find.foundRows().isEmpty());
            const QString before = filter.filter();
            filter.on_FilterBtn_clicked();
            QCOMPARE(UiPrompt::history().size(), 2);
            QCOMPARE(filter.filter(), before);
            ++refused;
            continue;
        }
        QVERIFY2(UiPrompt::history().isEmpty(), (context + ' ' + UiPrompt::lastRequest().text.toUtf8()).constData());
        QVERIFY2(find.foundRows() == expectedRows,
                 (context + " found " + listed(find.foundRows()).toUtf8() + " expected "
                  + listed(expectedRows).toUtf8()).constData());
        filter.on_FilterBtn_clicked();
        QVERIFY2(!filter.model()->lastSelectError().isValid(),
                 (context + ' ' + filter.model()->lastSelectError().text().toUtf8()).constData());
        QList<int> ids;
        for (int row = 0; row < filter.model()->rowCount(); ++row)
            ids << idOf(filter.model(), row);
        std::sort(ids.begin(), ids.end());
        std::sort(expectedIds.begin(), expectedIds.end());
        QVERIFY2(ids == expectedIds,
                 (context + " filtered " + listed(ids).toUtf8() + " expected " + listed(expectedIds).toUtf8()).constData());
        found += expectedRows.size();
    }
    qDebug("%d rounds, %d refused, %d rows found", rounds, refused, found);
}

void TestDbFind::filterDialogCopiesTheDocumentState()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    model->setFilter(QStringLiteral("id < 500"));
    model->setCheckedRows({3, 7});
    model->m_currentRow = 9;
    DbFilterDlg dialog;
    dialog.setModel(model);
    CheckableTableModel *copy = dialog.model();
    QVERIFY(copy != model);
    QVERIFY(!copy->m_bCheckByCommand);
    QCOMPARE(copy->sourceSelectStatement(), model->sourceSelectStatement());
    QCOMPARE(copy->checkedRows(), (QList<int>{3, 7}));
    QCOMPARE(dialog.currentRow(), 9);
    // Never sorted: the order stays as the document shows it.
    QCOMPARE(dialog.queryState().sortColumn, -1);

    // Ticks in the dialog apply at once and stay in the dialog.
    copy->setData(copy->index(1, 0), 2, Qt::CheckStateRole);
    QCOMPARE(copy->checkedRows(), (QList<int>{1, 3, 7}));
    QCOMPARE(model->checkedRows(), (QList<int>{3, 7}));
    auto *header = static_cast<CheckableHeaderView *>(dialog.tableView()->horizontalHeader());
    header->checkBox()->click();
    QCOMPARE(copy->checkedRows().size(), 500);
    // Sorting keeps the ticks of the records.
    emit header->sectionClicked(2);
    QCOMPARE(copy->checkedRows().size(), 500);
    QCOMPARE(dialog.sortColumn(), 2);
    QCOMPARE(dialog.sortOrder(), Qt::AscendingOrder);
    QCOMPARE(dialog.filter(), QStringLiteral("id < 500"));
    QCOMPARE(model->orderByClause(), QString());

    dialog.tableView()->setCurrentIndex(QModelIndex());
    QCOMPARE(dialog.currentRow(), -1);
}

void TestDbFind::filterDialogRowsAndFilter()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFilterDlg dialog;
    dialog.setModel(model);
    const QList<QtDbQueryWidget *> rows = dialog.conditionRows();
    QCOMPARE(rows.size(), 5);
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i)->objectName(), QStringLiteral("DbQueryWidget_%1").arg(i));
        QCOMPARE(rows.at(i)->fieldCombo()->currentIndex(), i);
        QCOMPARE(rows.at(i)->linkCombo()->isVisibleTo(&dialog), i < rows.size() - 1);
    }
    // Nothing stated: nothing changes.
    dialog.on_FilterBtn_clicked();
    QCOMPARE(dialog.model()->rowCount(), 1000);

    setCondition(rows.at(2), "City", 0, "City 4");
    setCondition(rows.at(4), "Score", 2, "250");
    dialog.on_FilterBtn_clicked();
    QCOMPARE(dialog.filter(), QStringLiteral(" \"City\" = 'City 4' AND (CASE WHEN typeof(\"Score\") = 'integer' THEN "
                                             "\"Score\" > 250 ELSE \"Score\" > 250 END) "));
    QCOMPARE(dialog.model()->rowCount(), 50);
    QCOMPARE(model->rowCount(), 1000);
}

// A wide table: the dialog builds its condition rows a batch at a time, as
// their list is scrolled to its end, and every row lists the names of one
// shared model; scrolled far enough, there is a row for each column.
void TestDbFind::filterDialogOnAWideTable()
{
    const int columns = 300;
    const QString folder = TestHarness::makeFolder(QStringLiteral("widefilter"));
    QStringList names;
    for (int c = 1; c <= columns; ++c)
        names << QStringLiteral("C%1").arg(c);
    QString text = names.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (int r = 0; r < 2; ++r) {
        QStringList cells;
        for (int c = 1; c <= columns; ++c)
            cells << QStringLiteral("v%1").arg(c == columns ? r : 0);
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/wide.csv"), text.toUtf8()));
    DBControl binding;
    binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
    binding.m_tableName = QStringLiteral("wide.csv");
    QVERIFY(binding.reconnect(DbTextFile));

    DbFilterDlg dialog;
    dialog.setModel(binding.m_model);
    QCOMPARE(dialog.conditionRows().size(), int(DbFilterDlg::RowsAtOnce));
    QAbstractItemModel *shared = dialog.conditionRows().first()->fieldCombo()->model();
    QCOMPARE(shared->rowCount(), columns);
    for (QtDbQueryWidget *row : dialog.conditionRows())
        QCOMPARE(row->fieldCombo()->model(), shared);
    dialog.show();
    QScrollBar *bar = dialog.conditionList()->verticalScrollBar();
    for (int step = 0; step < columns && dialog.conditionRows().size() < columns; ++step) {
        QCoreApplication::processEvents();
        bar->setValue(bar->maximum());
    }
    const QList<QtDbQueryWidget *> rows = dialog.conditionRows();
    QCOMPARE(rows.size(), columns);
    for (int i : {0, DbFilterDlg::RowsAtOnce, columns - 1}) {
        QCOMPARE(rows.at(i)->objectName(), QStringLiteral("DbQueryWidget_%1").arg(i));
        QCOMPARE(rows.at(i)->fieldCombo()->currentText(), names.at(i));
        QCOMPARE(rows.at(i)->linkCombo()->isVisibleTo(&dialog), i < columns - 1);
    }
    setCondition(rows.last(), names.last(), 0, "v1");
    dialog.on_FilterBtn_clicked();
    QCOMPARE(dialog.model()->rowCount(), 1);
}

void TestDbFind::rejectedConditionRestoresTheQuery()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    model->setFilter(QStringLiteral("id < 50"));
    model->sort(1, Qt::DescendingOrder);
    DbFilterDlg dialog;
    dialog.setModel(model);
    dialog.model()->setCheckedRows({1});
    QtDbQueryWidget *row = dialog.conditionRows().at(0);
    row->addFieldNames({QStringLiteral("Missing")});
    row->setIdentifierQuote(QLatin1Char('`'), QLatin1Char('`'));
    setCondition(row, "Missing", 0, "1");
    dialog.on_FilterBtn_clicked();
    const UiPrompt::Request box = UiPrompt::lastRequest();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY(box.text.startsWith(QStringLiteral("Error code: ")));
    QCOMPARE(dialog.filter(), QStringLiteral("id < 50"));
    QCOMPARE(dialog.model()->rowCount(), 50);
    QCOMPARE(dialog.model()->sourceSelectStatement(), model->sourceSelectStatement());
    QCOMPARE(dialog.model()->checkedRows(), QList<int>{1});
}

void TestDbFind::resetShowsTheWholeTable()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    model->setFilter(QStringLiteral("id < 50"));
    model->sort(1, Qt::DescendingOrder);
    DbFilterDlg dialog;
    dialog.setModel(model);
    dialog.on_ResetBtn_clicked();
    QCOMPARE(dialog.model()->rowCount(), 1000);
    QVERIFY(dialog.filter().isEmpty());
    QCOMPARE(dialog.queryState().sortColumn, -1);
    QCOMPARE(dialog.sortColumn(), 1);
}

// Generated check: every cell of a registered SQLite source, whatever the
// type of its column (INTEGER, BIGINT, REAL, NUMERIC, TEXT, none), is shown
// in the record table, printed by a bound item, found and ticked as the
// database holds it: an integer with every digit, a floating-point value as
// the shortest text that reads back as the same double, a text as written.
// Under the driver's default options (its INTEGER is 32 bits) and with
// BigInt=1. TOMBRA_VALUE_ROWS draws more rows, TOMBRA_CONDITION_SEED others.
void TestDbFind::odbcValuesReadWhole_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("default options") << QStringList();
    QTest::newRow("BigInt=1") << QStringList{QStringLiteral("BigInt=1")};
}

void TestDbFind::odbcValuesReadWhole()
{
    QFETCH(QStringList, options);
    const int rowCount = qEnvironmentVariableIsSet("TOMBRA_VALUE_ROWS")
                             ? qEnvironmentVariableIntValue("TOMBRA_VALUE_ROWS")
                             : 80;
    QRandomGenerator random(qEnvironmentVariableIsSet("TOMBRA_CONDITION_SEED")
                                ? quint32(qEnvironmentVariableIntValue("TOMBRA_CONDITION_SEED"))
                                : 91u);
    // Each cell is bound as a number text, a 64-bit integer, a double, a
    // text or nothing; the column's affinity decides what SQLite holds.
    const auto cell = [&random]() -> QVariant {
        static const QStringList times{"18:00:00", "2020-01-02", "2020-01-02 10:11:12", "18:00", "18:00:00.000",
                                       "18:00:00.250", "2020-02-30", "2020-01-02T10:11:12"};
        switch (random.bounded(9)) {
        case 0:
            return QVariant(QVariant::String);
        case 8:
            return times.at(int(random.bounded(times.size())));
        case 1:
            return generatedText(random);
        case 2: {
            const int shape = int(random.bounded(3));
            const qint64 inside = qint64(random.bounded(3));
            return shape == 0 ? qint64(random.generate64())
                              : shape == 1 ? (random.bounded(2) ? std::numeric_limits<qint64>::max() - inside
                                                                : std::numeric_limits<qint64>::min() + inside)
                                           : qint64(random.bounded(1000)) - 500;
        }
        case 3: {
            // Any finite double, from its bits.
            double value = std::nan("");
            while (!std::isfinite(value)) {
                const quint64 bits = random.generate64();
                std::memcpy(&value, &bits, sizeof value);
            }
            return value;
        }
        default:
            return generatedNumber(random, random.bounded(2) == 0);
        }
    };
    const QStringList columns{QStringLiteral("id integer"), QStringLiteral("I integer"), QStringLiteral("B bigint"),
                              QStringLiteral("R real"),     QStringLiteral("N numeric"), QStringLiteral("T text"),
                              QStringLiteral("U"),          QStringLiteral("W time"),   QStringLiteral("D date")};
    QList<QVariantList> rows;
    for (int id = 0; id < rowCount; ++id) {
        QVariantList row{id};
        for (int c = 1; c < columns.size(); ++c)
            row << cell();
        rows << row;
    }
    // The notable numbers in every column at least once.
    for (int n = 0; n < notableNumbers().size(); ++n) {
        QVariantList row{rows.size()};
        for (int c = 1; c < columns.size(); ++c)
            row << notableNumbers().at((n + c) % notableNumbers().size());
        rows << row;
    }
    rows << QVariantList{rows.size(), QStringLiteral("4915112345678"), QStringLiteral("2147483648"),
                         QStringLiteral("9007199254740992"), QStringLiteral("8949020000123456789"),
                         QStringLiteral("89490200001234567890"), QStringLiteral("-9"), QStringLiteral("18:00:00"),
                         QStringLiteral("2020-01-02")};
    const QString file = TestHarness::sandbox() + QStringLiteral("/values-%1.sqlite").arg(options.size());
    const QString source = QStringLiteral("Values%1").arg(options.size());
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("V"), columns, rows));
    QVERIFY(OdbcFixture::addDataSource(source, file, options));

    // The oracle: what the file holds, read by SQLite itself.
    QHash<int, QStringList> held;
    {
        const QString connection = QStringLiteral("held-values");
        const auto removeHeld = qScopeGuard([&] { QSqlDatabase::removeDatabase(connection); });
        QSqlDatabase sqlite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        sqlite.setDatabaseName(file);
        QVERIFY(sqlite.open());
        QSqlQuery query(sqlite);
        query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        QString select = QStringLiteral("SELECT id");
        for (const char *name : {"id", "I", "B", "R", "N", "T", "U", "W", "D"})
            select += QStringLiteral(", typeof(%1), %1").arg(name);
        QVERIFY(query.exec(select + QStringLiteral(" FROM V")));
        while (query.next()) {
            QStringList texts;
            for (int c = 0; c < columns.size(); ++c) {
                const QString type = query.value(1 + 2 * c).toString();
                const QVariant value = query.value(2 + 2 * c);
                if (type == QLatin1String("integer")) {
                    texts << QString::number(value.toLongLong());
                } else if (type == QLatin1String("real")) {
                    QVERIFY(value.userType() == QMetaType::Double);
                    // The shortest digits that give the double back, written
                    // out without an exponent.
                    char digits[64];
                    const auto written = std::to_chars(digits, digits + sizeof digits, value.toDouble(),
                                                       std::chars_format::scientific);
                    QVERIFY(written.ec == std::errc());
                    const Decimal d = decimalOf(QString::fromLatin1(digits, int(written.ptr - digits)));
                    texts << (d.negative ? QStringLiteral("-") : QString())
                                 + (d.whole.isEmpty() ? QStringLiteral("0") : d.whole)
                                 + (d.fraction.isEmpty() ? QString() : QLatin1Char('.') + d.fraction);
                } else if (type == QLatin1String("text")) {
                    texts << value.toString();
                } else {
                    QCOMPARE(type, QStringLiteral("null"));
                    texts << QString();
                }
            }
            held.insert(query.value(0).toInt(), texts);
        }
        sqlite.close();
    }
    QCOMPARE(held.size(), rows.size());

    DBControl binding;
    binding.m_connectString = source;
    binding.m_tableName = QStringLiteral("V");
    QVERIFY(binding.reconnect(DbOdbc));
    CheckableTableModel *model = binding.m_model;
    QCOMPARE(model->rowCount(), rows.size());
    const auto idOf = [model](int row) { return model->data(model->index(row, 0), Qt::EditRole).toInt(); };
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStringList &expected = held.value(idOf(row));
        const QSqlRecord record = model->record(row);
        for (int c = 0; c < columns.size(); ++c) {
            const QByteArray context = QStringLiteral("id %1, column %2").arg(idOf(row)).arg(columns.at(c)).toUtf8();
            // The record table and the field view, and a bound item.
            QVERIFY2(model->data(model->index(row, c)).toString() == expected.at(c),
                     (context + ": shows " + model->data(model->index(row, c)).toString().toUtf8() + ", holds "
                      + expected.at(c).toUtf8())
                         .constData());
            QVERIFY2(RecordText::of(record.value(c)) == expected.at(c), context.constData());
        }
    }

    // Ticks stay with their records through a sort on each column.
    QList<int> tickedIds;
    QList<int> tickedRows;
    for (int row = 0; row < model->rowCount(); row += 3) {
        tickedRows << row;
        tickedIds << idOf(row);
    }
    model->setCheckedRows(tickedRows);
    for (int column = 1; column < columns.size(); ++column) {
        model->sort(column, column % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        QList<int> ids;
        for (int row : model->checkedRows())
            ids << idOf(row);
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, tickedIds);
    }

    // Find finds a record by the integer it holds, and the row it names
    // shows that integer.
    DbFindDlg find;
    find.setModel(model);
    for (int row = 0; row < model->rowCount(); row += 7) {
        for (int c : {1, 2, 4}) {
            const QString text = held.value(idOf(row)).at(c);
            bool whole = false;
            text.toLongLong(&whole);
            if (!whole)
                continue;
            setCondition(find.conditionRows().at(0), columns.at(c).section(' ', 0, 0), QtDbQueryWidget::Equal, text);
            find.on_SearchBtn_clicked();
            QVERIFY2(find.foundRows().contains(row), qPrintable(columns.at(c) + QLatin1Char(' ') + text));
            // Each row found holds that number: the integer, or a
            // floating-point value equal to it.
            for (int found : find.foundRows()) {
                const QString shown = model->data(model->index(found, c)).toString();
                bool integer = false;
                const qint64 value = shown.toLongLong(&integer);
                if (integer)
                    QCOMPARE(value, text.toLongLong());
                else
                    QCOMPARE(static_cast<long double>(shown.toDouble()), static_cast<long double>(text.toLongLong()));
            }
        }
    }
}

// A text with more than ASCII is found whatever the locale's character set:
// the driver manager writes a statement in that set, which in the C locale
// has no "é".
void TestDbFind::unicodeTextIsFoundWhateverTheLocale()
{
    const QByteArray locale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, locale.constData()); });
    const QString file = TestHarness::sandbox() + QStringLiteral("/names.sqlite");
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("Names"), {QStringLiteral("A text")},
                                   {{QStringLiteral("e")}, {QStringLiteral("é")}, {QStringLiteral("東京")},
                                    {QStringLiteral("Café 東京")}}));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Names"), file));
    DBControl binding;
    binding.m_connectString = QStringLiteral("Names");
    binding.m_tableName = QStringLiteral("Names");
    QVERIFY(binding.reconnect(DbOdbc));
    QCOMPARE(binding.m_model->rowCount(), 4);
    DbFindDlg find;
    find.setModel(binding.m_model);
    const struct
    {
        int op;
        QString value;
        QList<int> rows;
    } cases[] = {
        {QtDbQueryWidget::Equal, QStringLiteral("é"), {1}},
        {QtDbQueryWidget::Equal, QStringLiteral("東京"), {2}},
        {QtDbQueryWidget::Include, QStringLiteral("東京"), {2, 3}},
        {QtDbQueryWidget::Exclude, QStringLiteral("é"), {0, 2}},
        {QtDbQueryWidget::NotEqual, QStringLiteral("Café 東京"), {0, 1, 2}},
    };
    for (const auto &c : cases) {
        setCondition(find.conditionRows().at(0), QStringLiteral("A"), c.op, c.value);
        find.on_SearchBtn_clicked();
        QVERIFY2(find.foundRows() == c.rows, qPrintable(QStringLiteral("%1 %2").arg(c.op).arg(c.value)));
    }
}

TOMBRA_TEST_MAIN(TestDbFind)
#include "tst_dbfind.moc"
