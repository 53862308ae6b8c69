#include "support/LocalZone.h"
#include "support/CountingProgress.h"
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
#include "database/RecordFilter.h"
#include "database/RowProgress.h"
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
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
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

// The rows a model shows, each as its values joined.
QStringList shownRows(const QAbstractItemModel *model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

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

// ---------------------------------------------------------------------------
// The oracle of the generated checks, in code of its own: what a condition
// means for the text a cell shows in the record table. A number column
// (also one that holds values of any kind, as an SQLite column without a
// declared type or of BLOB type does) compares numbers exactly where the
// shown and the typed text both write one, and holds a typed number unequal
// to a text that writes none; a date column reads the shown and the typed
// text as the day, minute, second or part of a second they name; texts
// compare as their UTF-8 bytes. Include and Exclude look for the typed text
// as written (letters A-Z in either case), on a date column a whole typed
// date means = and <>. An empty cell meets only IS NULL; AND goes before OR.

enum class Kind { Text, Number, Date, DateTime, Time };

// A number a text writes (the generators keep exponents short), or an
// infinity.
struct OracleNumber
{
    bool valid = false;
    int infinity = 0;
    Decimal value;
};

OracleNumber oracleNumber(const QString &text)
{
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(
        QStringLiteral("[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]{1,4})?")));
    static const QRegularExpression infinity(
        QRegularExpression::anchoredPattern(QStringLiteral("([+-]?)inf(?:inity)?")),
        QRegularExpression::CaseInsensitiveOption);
    OracleNumber number;
    const QRegularExpressionMatch inf = infinity.match(text);
    if (inf.hasMatch()) {
        number.valid = true;
        number.infinity = inf.captured(1) == QLatin1String("-") ? -1 : 1;
    } else if (decimal.match(text).hasMatch()) {
        number.valid = true;
        number.value = decimalOf(text);
    }
    return number;
}

int compareNumbers(const OracleNumber &a, const OracleNumber &b)
{
    if (a.infinity != 0 || b.infinity != 0)
        return a.infinity == b.infinity ? 0 : (a.infinity < b.infinity ? -1 : 1);
    return compareDecimals(a.value, b.value);
}

// A date, date-time or time of day as the span (in nanoseconds from the
// start of Julian day 0, or of the day for a time of day) from its start up
// to the start of the next day, minute, second or part of a second it
// names; the generators write at most nine digits of a second.
struct OracleSpan
{
    bool valid = false;
    bool time = false;
    __int128 from = 0;
    __int128 to = 0;
};

OracleSpan oracleSpan(const QString &value)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        "(?:(\\d\\d\\d\\d)([-/])(\\d\\d)\\2(\\d\\d)(?:[ T](\\d\\d):(\\d\\d)(?::(\\d\\d)(?:\\.(\\d{1,9}))?)?)?)"
        "|(\\d\\d):(\\d\\d)(?::(\\d\\d)(?:\\.(\\d{1,9}))?)?")));
    constexpr __int128 second = 1000000000;
    OracleSpan span;
    const QString text = value.trimmed();
    const QRegularExpressionMatch m = form.match(text);
    if (text.isEmpty() || !m.hasMatch())
        return span;
    const bool hasDate = !m.captured(1).isEmpty();
    const int clock = hasDate ? 5 : 9; // the first capture of the time of day
    const bool hasTime = !m.captured(clock).isEmpty();
    const bool hasSeconds = !m.captured(clock + 2).isEmpty();
    const QString fraction = m.captured(clock + 3);
    const int hour = m.captured(clock).toInt();
    const int minute = m.captured(clock + 1).toInt();
    const int seconds = m.captured(clock + 2).toInt();
    if (hasTime && (hour > 23 || minute > 59 || seconds > 59))
        return span;
    __int128 start = 0;
    if (hasDate) {
        const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        if (!date.isValid() || date.year() < 1)
            return span;
        start = __int128(date.toJulianDay()) * 86400 * second;
    }
    __int128 unit = second;
    for (int i = 0; i < fraction.size(); ++i)
        unit /= 10;
    span.valid = true;
    span.time = !hasDate;
    span.from = start + (hour * 3600 + minute * 60 + seconds) * second
                + (fraction.isEmpty() ? 0 : fraction.toLongLong() * unit);
    span.to = span.from + (!hasTime ? 86400 * second : (!hasSeconds ? 60 * second : unit));
    return span;
}

bool isDateKind(Kind kind)
{
    return kind == Kind::Date || kind == Kind::DateTime || kind == Kind::Time;
}

// A typed value of the column's own kind of dates.
bool fitsDates(const OracleSpan &span, Kind kind)
{
    return span.valid && span.time == (kind == Kind::Time);
}

// Whether the dialogs refuse the condition: a comparison on a date column
// with a text that is no value of its kind.
bool oracleRefuses(Kind kind, int op, const QString &typed)
{
    return isDateKind(kind) && op <= QtDbQueryWidget::LessOrEqual && !typed.isEmpty()
           && !fitsDates(oracleSpan(typed), kind);
}

bool oracleMeets(Kind kind, bool null, const QString &shown, int op, const QString &typed)
{
    if (op == QtDbQueryWidget::IsNull || op == QtDbQueryWidget::IsNotNull)
        return null == (op == QtDbQueryWidget::IsNull);
    if (null)
        return false;
    if (op == QtDbQueryWidget::Include || op == QtDbQueryWidget::Exclude) {
        if (!isDateKind(kind) || !fitsDates(oracleSpan(typed), kind))
            return asciiLower(shown).contains(asciiLower(typed)) == (op == QtDbQueryWidget::Include);
        op = op == QtDbQueryWidget::Include ? QtDbQueryWidget::Equal : QtDbQueryWidget::NotEqual;
    }
    if (isDateKind(kind)) {
        const OracleSpan span = oracleSpan(typed);
        const OracleSpan cell = oracleSpan(shown);
        if (!fitsDates(cell, kind))
            return op == QtDbQueryWidget::NotEqual;
        const __int128 at = cell.from;
        switch (op) {
        case QtDbQueryWidget::Equal:
            return span.from <= at && at < span.to;
        case QtDbQueryWidget::NotEqual:
            return at < span.from || at >= span.to;
        case QtDbQueryWidget::Greater:
            return at >= span.to;
        case QtDbQueryWidget::GreaterOrEqual:
            return at >= span.from;
        case QtDbQueryWidget::Less:
            return at < span.from;
        default:
            return at < span.to;
        }
    }
    if (kind == Kind::Number) {
        const OracleNumber number = oracleNumber(typed);
        if (number.valid) {
            const OracleNumber cell = oracleNumber(shown);
            return cell.valid ? meetsCompared(compareNumbers(cell, number), op) : op == QtDbQueryWidget::NotEqual;
        }
    }
    const QByteArray a = shown.toUtf8();
    const QByteArray b = typed.toUtf8();
    const bool less = std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                                   [](char x, char y) { return uchar(x) < uchar(y); });
    return meetsCompared(a == b ? 0 : (less ? -1 : 1), op);
}

// One condition of a generated round, and what the rows meet.
struct OracleCondition
{
    int column; // of the oracle's cells
    int op;
    QString value;
};

// The cells of a table as the oracle knows them, by the model's rows: the
// text each shows (or whether it is empty), and the kind of each column.
struct OracleTable
{
    QVector<Kind> kinds;
    QVector<QStringList> shown;
    QVector<QList<bool>> nulls;
};

// The rows whose cells meet the conditions, linked all by AND or all by OR.
QList<int> oracleRows(const OracleTable &table, const QVector<OracleCondition> &conditions, bool orLinked)
{
    QList<int> rows;
    for (int row = 0; row < table.shown.size(); ++row) {
        bool met = !orLinked;
        for (const OracleCondition &c : conditions) {
            const bool meetsThis = oracleMeets(table.kinds.at(c.column), table.nulls.at(row).at(c.column),
                                               table.shown.at(row).at(c.column), c.op, c.value);
            met = orLinked ? (met || meetsThis) : (met && meetsThis);
        }
        if (met)
            rows << row;
    }
    return rows;
}

// The text the record table shows for a value SQLite holds (typeof and the
// value): an integer with every digit, a floating-point value as the
// shortest digits that give it back, without an exponent from 1e-7 up to
// below 1e21 and with one beyond (1e+300, -2.5e-8; "inf" for an infinity),
// a text as written, nothing for NULL.
QString shownOfHeld(const QString &type, const QVariant &value)
{
    if (type == QLatin1String("integer"))
        return QString::number(value.toLongLong());
    if (type == QLatin1String("real")) {
        const double real = value.toDouble();
        if (std::isinf(real))
            return real < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
        char digits[64];
        const auto written = std::to_chars(digits, digits + sizeof digits, real, std::chars_format::scientific);
        const QString scientific = QString::fromLatin1(digits, int(written.ptr - digits));
        if (real != 0 && (std::fabs(real) < 1e-7 || std::fabs(real) >= 1e21)) {
            const int e = scientific.indexOf(QLatin1Char('e'));
            const int exponent = scientific.mid(e + 1).toInt();
            return scientific.left(e) + (exponent < 0 ? QStringLiteral("e-") : QStringLiteral("e+"))
                   + QString::number(std::abs(exponent));
        }
        const Decimal d = decimalOf(scientific);
        return (d.negative ? QStringLiteral("-") : QString()) + (d.whole.isEmpty() ? QStringLiteral("0") : d.whole)
               + (d.fraction.isEmpty() ? QString() : QLatin1Char('.') + d.fraction);
    }
    if (type == QLatin1String("text"))
        return value.toString();
    return QString();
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

// Digits of a fraction of a second: one to nine, at times ending in zeros.
QString fractionDigits(QRandomGenerator &random)
{
    QString digits = randomDigits(random, 1 + int(random.bounded(9)));
    if (random.bounded(3) == 0)
        digits += QStringLiteral("00");
    return digits.left(9);
}

// A text to type for a cell's date or date-time: as the table shows it, in
// the other form, without seconds, with a fraction of a second, with blanks
// around, a second or a day away, a time of day alone, or no date at all.
QString typedNear(QRandomGenerator &random, const CellTime &cell, const QString &shown)
{
    static const QStringList notDates{"2021-02-29", "2021-13-01", "2021-06-31", "2021-06-30 24:00", "2021-06-30 8:15",
                                      "30.06.2021", "2021-6-30", "2021-06/30", "0000-01-01", "21-06-30", "abc",
                                      "2021-06-30 08:15:00.", "2021-06-30 08:15.5", "2021-06-30 08:60", "10000-01-01",
                                      "08:15", "2021", "2021-06-30T", "2021-06-30 08:15:00,5", "2021.06", "06/30"};
    const int shape = int(random.bounded(13));
    if (shape == 0)
        return notDates.at(int(random.bounded(notDates.size())));
    if (shape == 1 && !shown.isEmpty())
        return shown;
    qint64 day = cell.day;
    int second = cell.second;
    if (shape == 2 || shape == 3) {
        const qint64 moved = cell.at() + (shape == 2 ? 1 : 86400) * (random.bounded(2) ? 1 : -1);
        day = moved / 86400;
        second = int(moved % 86400);
    }
    const QChar mark = random.bounded(2) ? QLatin1Char('-') : QLatin1Char('/');
    const QString date = dayText(day, mark);
    const QChar separator = random.bounded(4) == 0 ? QLatin1Char('T') : QLatin1Char(' ');
    switch (random.bounded(7)) {
    case 0:
        return date;
    case 1:
        return date + separator + clockText(second, false);
    case 2:
        return QStringLiteral(" ") + date + separator + clockText(second) + QStringLiteral(" ");
    case 3:
        return date + separator + clockText(second) + QLatin1Char('.') + fractionDigits(random);
    default:
        return date + separator + clockText(second);
    }
}

QString listed(const QList<int> &list)
{
    QStringList numbers;
    for (int n : list)
        numbers << QString::number(n);
    return numbers.join(QLatin1Char(','));
}

// Sets the conditions of a generated round into the first rows of both
// dialogs (the other rows empty), all linked by AND or all by OR; the
// round as a text for messages.
QByteArray setConditions(DbFindDlg &find, DbFilterDlg &filter, const QStringList &columns,
                         const QVector<OracleCondition> &conditions, bool orLinked, int round)
{
    const QString link = orLinked ? QStringLiteral("OR") : QStringLiteral("AND");
    QString shown;
    for (int i = 0; i < find.conditionRows().size(); ++i) {
        const OracleCondition c = i < conditions.size() ? conditions.at(i) : OracleCondition{0, 0, QString()};
        setCondition(find.conditionRows().at(i), columns.at(c.column), c.op, c.value, link);
        setCondition(filter.conditionRows().at(i), columns.at(c.column), c.op, c.value, link);
        if (i < conditions.size())
            shown += QStringLiteral("[%1 op %2 '%3'] ").arg(columns.at(c.column)).arg(c.op).arg(c.value);
    }
    return QStringLiteral("round %1 (%2): %3").arg(round).arg(link, shown).toUtf8();
}

// What the generated rounds of a check came to.
struct RoundCounts
{
    int refused = 0;
    int found = 0;
};

using IdOf = std::function<int(const CheckableTableModel *, int)>;

// Runs a generated round (its conditions set in both dialogs) and checks
// it with the oracle: a round with a condition the dialogs refuse is told
// by each and finds and filters nothing; any other finds the model's rows
// that meet the conditions and filters their records (by id), with nothing
// to tell.
void checkRound(DbFindDlg &find, DbFilterDlg &filter, const CheckableTableModel *model, const OracleTable &table,
                const QVector<OracleCondition> &conditions, bool orLinked, const IdOf &idOf,
                const QByteArray &context, RoundCounts *counts)
{
    UiPrompt::clearHistory();
    const bool refuse = std::any_of(conditions.cbegin(), conditions.cend(), [&](const OracleCondition &c) {
        return oracleRefuses(table.kinds.at(c.column), c.op, c.value);
    });
    if (refuse) {
        find.on_SearchBtn_clicked();
        QVERIFY2(UiPrompt::history().size() == 1, context.constData());
        QVERIFY2(UiPrompt::lastRequest().text.contains(QRegularExpression(
                     QStringLiteral("is not a (date\\. Type a date as 2021-06-30|time of day\\. Type it as 08:15)"))),
                 (context + ' ' + UiPrompt::lastRequest().text.toUtf8()).constData());
        QVERIFY(find.foundRows().isEmpty());
        const CheckableTableModel::QueryState before = filter.queryState();
        filter.on_FilterBtn_clicked();
        QVERIFY2(UiPrompt::history().size() == 2, context.constData());
        QVERIFY(filter.queryState().conditions == before.conditions);
        ++counts->refused;
        return;
    }
    const QList<int> expectedRows = oracleRows(table, conditions, orLinked);
    find.on_SearchBtn_clicked();
    QVERIFY2(UiPrompt::history().isEmpty(), (context + ' ' + UiPrompt::lastRequest().text.toUtf8()).constData());
    QVERIFY2(find.foundRows() == expectedRows, (context + " found " + listed(find.foundRows()).toUtf8() + " expected "
                                                + listed(expectedRows).toUtf8())
                                                   .constData());
    filter.on_FilterBtn_clicked();
    QVERIFY2(UiPrompt::history().isEmpty(), (context + ' ' + UiPrompt::lastRequest().text.toUtf8()).constData());
    QList<int> ids;
    for (int row = 0; row < filter.model()->rowCount(); ++row)
        ids << idOf(filter.model(), row);
    QList<int> expectedIds;
    for (int row : expectedRows)
        expectedIds << idOf(model, row);
    std::sort(ids.begin(), ids.end());
    std::sort(expectedIds.begin(), expectedIds.end());
    QVERIFY2(ids == expectedIds,
             (context + " filtered " + listed(ids).toUtf8() + " expected " + listed(expectedIds).toUtf8()).constData());
    counts->found += expectedRows.size();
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

    void shownValuesMeetConditions_data();
    void shownValuesMeetConditions();
    void fieldIndexIsClamped();
    void rowsJoinAndBeforeOr();

    void findCombinesWithFilterAndSort();
    void findStepsThroughTheMatches();
    void findWithoutConditionsOrMatches();
    void findRefusesAColumnTheTableLacks();
    void findByDateOnADataSource();
    void hostileValuesMatchHonestly_data();
    void hostileValuesMatchHonestly();
    void duplicateRecordsAreFoundOnce();
    void findJudgesTheRowsAsShown();
    void columnsWithoutTextAffinityCompareNumbers();
    void findInATextFile();
    void findOnATableAtTheColumnLimit_data();
    void findOnATableAtTheColumnLimit();
    void conditionsMatchAsWritten_data();
    void conditionsMatchAsWritten();
    void sameValuesOnEverySourceMeetTheSameConditions();
    void typedDatesMatchTheirSpan_data();
    void typedDatesMatchTheirSpan();

    void filterDialogCopiesTheDocumentState();
    void filterDialogRowsAndFilter();
    void filterDialogOnAWideTable();
    void failedSelectRestoresTheQuery();
    void resetShowsTheWholeTable();
    void filterDialogOpensOnTheRowsShown_data();
    void filterDialogOpensOnTheRowsShown();
    void filterWorkShowsProgressAndCancels_data();
    void filterWorkShowsProgressAndCancels();
    void findShowsProgressAndCancels();

    void odbcValuesReadWhole_data();
    void odbcValuesReadWhole();
    void unicodeTextIsFoundWhateverTheLocale();

private:
    DBControl *bind(const QString &table);
    // The table Many (5,000 rows of People's columns) as a registered data
    // source, or as a text file.
    DBControl *bindMany(bool odbc);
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

DBControl *TestDbFind::bindMany(bool odbc)
{
    const int rows = 5000;
    auto *binding = new DBControl;
    m_bindings << binding;
    if (odbc) {
        if (!OdbcFixture::makePeople(m_file, QStringLiteral("Many"), rows))
            return binding;
        binding->m_connectString = QStringLiteral("Find");
        binding->m_tableName = QStringLiteral("Many");
        binding->reconnect(DbOdbc);
        return binding;
    }
    const QString folder = TestHarness::makeFolder(QStringLiteral("many"));
    QByteArray text = "id,Name,City,Born,Score\r\n";
    const QDate start(2000, 1, 1);
    for (int row = 0; row < rows; ++row) {
        text += QStringLiteral("%1,Name %1,City %2,%3,%4\r\n")
                    .arg(row)
                    .arg(row % 10)
                    .arg(start.addDays(row).toString(Qt::ISODate))
                    .arg(row / 2.0)
                    .toUtf8();
    }
    if (!TestHarness::writeFile(folder + QStringLiteral("/many.csv"), text))
        return binding;
    binding->m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
    binding->m_tableName = QStringLiteral("many.csv");
    binding->reconnect(DbTextFile);
    return binding;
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

// The rule, case by case: what a value as the model holds it (and as the
// record table shows it) meets, for columns of each kind.
void TestDbFind::shownValuesMeetConditions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("meets");
    QTest::addColumn<bool>("refused");
    const int any = QMetaType::QVariant; // a column of values of any kind
    const int whole = QMetaType::LongLong;
    const int real = QMetaType::Double;
    const int text = QMetaType::QString;
    const int when = QMetaType::QDateTime;
    const int date = QMetaType::QDate;
    const int time = QMetaType::QTime;
    const int eq = QtDbQueryWidget::Equal;
    const int ne = QtDbQueryWidget::NotEqual;
    const int gt = QtDbQueryWidget::Greater;
    const int ge = QtDbQueryWidget::GreaterOrEqual;
    const int lt = QtDbQueryWidget::Less;
    const int le = QtDbQueryWidget::LessOrEqual;
    const int include = QtDbQueryWidget::Include;
    const int exclude = QtDbQueryWidget::Exclude;
    const QVariant noText(QVariant::String);
    const double pastTwo53 = 8949020000123457000.0;
    const double tiny = 1e-310;
    const QString tinyShown = QStringLiteral("0.") + QString(309, QLatin1Char('0')) + QLatin1Char('1');
    const double inf = std::numeric_limits<double>::infinity();
    const double sum = 0.1 + 0.2;
    const QVariant stamp = QStringLiteral("2021-06-30 08:15:00.500");
    const QVariant minute = QStringLiteral("2021-06-30 08:15");

    QTest::newRow("twins: the integer") << any << QVariant(qint64(42)) << eq << "42" << true << false;
    QTest::newRow("twins: the text") << any << QVariant("42") << eq << "42" << true << false;
    QTest::newRow("twins: as numbers") << any << QVariant("42") << eq << "42.0" << true << false;
    QTest::newRow("twins: greater, the integer") << any << QVariant(qint64(42)) << gt << "10" << true << false;
    QTest::newRow("twins: greater, the text") << any << QVariant("42") << gt << "10" << true << false;
    QTest::newRow("numbers, not texts") << any << QVariant(qint64(9)) << gt << "10" << false << false;
    QTest::newRow("untyped fraction") << any << QVariant(2.5) << eq << "2.5" << true << false;
    QTest::newRow("untyped long integer") << any << QVariant(qint64(4915112345678)) << eq << "4915112345678" << true
                                          << false;
    QTest::newRow("past 2^53: equal") << real << QVariant(pastTwo53) << eq << "8949020000123457000" << true << false;
    QTest::newRow("past 2^53: not less") << real << QVariant(pastTwo53) << lt << "8949020000123457000" << false
                                         << false;
    QTest::newRow("past 2^53: up to") << real << QVariant(pastTwo53) << le << "8949020000123457000" << true << false;
    QTest::newRow("tiny: equal") << real << QVariant(tiny) << eq << tinyShown << true << false;
    QTest::newRow("tiny: not greater") << real << QVariant(tiny) << gt << tinyShown << false << false;
    QTest::newRow("tiny: above zero") << real << QVariant(tiny) << gt << "0" << true << false;
    QTest::newRow("infinity") << real << QVariant(inf) << eq << "inf" << true << false;
    QTest::newRow("infinity written otherwise") << real << QVariant(inf) << ge << "+Infinity" << true << false;
    QTest::newRow("infinity above every number") << real << QVariant(inf) << gt << "1e308" << true << false;
    QTest::newRow("minus infinity below") << real << QVariant(-inf) << lt << "-1e308" << true << false;
    QTest::newRow("minus infinity is not infinity") << real << QVariant(-inf) << eq << "inf" << false << false;
    QTest::newRow("15 digits are not the value") << real << QVariant(sum) << eq << "0.3" << false << false;
    QTest::newRow("the shown digits are") << real << QVariant(sum) << eq << "0.30000000000000004" << true << false;
    QTest::newRow("include the shown digits") << real << QVariant(sum) << include << "0.30000000000000004" << true
                                              << false;
    QTest::newRow("exclude the shown digits") << real << QVariant(sum) << exclude << "0.30000000000000004" << false
                                              << false;
    QTest::newRow("card number as written") << whole << QVariant("89490200001234567890") << eq
                                            << "8.9490200001234567890e19" << true << false;
    QTest::newRow("one past the card number") << whole << QVariant("89490200001234567890") << lt
                                              << "89490200001234567891" << true << false;
    QTest::newRow("no number: unequal") << whole << QVariant("abc") << ne << "5" << true << false;
    QTest::newRow("no number: not greater") << whole << QVariant("abc") << gt << "5" << false << false;
    QTest::newRow("typed text on a number column") << whole << QVariant("abc") << eq << "abc" << true << false;
    QTest::newRow("a blank makes a text") << whole << QVariant(qint64(5)) << eq << " 5" << false << false;
    QTest::newRow("exponent of 15 digits") << any << QVariant("0") << eq << "0e123456789012345" << true << false;
    QTest::newRow("exponent of 16 digits is text") << any << QVariant("0") << eq << "0e1234567890123456" << false
                                                   << false;

    QTest::newRow("texts as written") << text << QVariant("050") << eq << "50" << false << false;
    QTest::newRow("texts in their order") << text << QVariant("9") << gt << "10" << true << false;
    QTest::newRow("code points: é after z") << text << QVariant("é") << gt << "z" << true << false;
    QTest::newRow("code points past U+FFFF") << text << QVariant(QString::fromUtf8("\xF0\x9F\x98\x80")) << gt
                                             << QString(QChar(0xFFFD)) << true << false;
    QTest::newRow("include, A-Z in either case") << text << QVariant("ABC") << include << "b" << true << false;
    QTest::newRow("include, É is not é") << text << QVariant("É") << include << "é" << false << false;
    QTest::newRow("null: not unequal") << text << noText << ne << "x" << false << false;
    QTest::newRow("null: not excluded") << text << noText << exclude << "x" << false << false;
    QTest::newRow("null: is null") << text << noText << int(QtDbQueryWidget::IsNull) << "" << true << false;
    QTest::newRow("empty text: not null") << text << QVariant("") << int(QtDbQueryWidget::IsNull) << "" << false
                                          << false;
    QTest::newRow("empty text: unequal") << text << QVariant("") << ne << "x" << true << false;

    QTest::newRow("date alone in a date-time column") << when << QVariant("2021-06-30") << eq << "2021-06-30" << true
                                                      << false;
    QTest::newRow("date alone: not before its day") << when << QVariant("2021-06-30") << lt << "2021-06-30" << false
                                                    << false;
    QTest::newRow("T form") << when << QVariant("2021-06-30T08:15:00") << eq << "2021-06-30 08:15" << true << false;
    QTest::newRow("T form: not after its minute") << when << QVariant("2021-06-30T08:15:00") << gt
                                                  << "2021-06-30 08:15" << false << false;
    QTest::newRow("no seconds") << when << minute << eq << "2021-06-30 08:15:00" << true << false;
    QTest::newRow("fraction typed back") << when << stamp << eq << "2021-06-30 08:15:00.500" << true << false;
    QTest::newRow("fraction of fewer digits") << when << stamp << eq << "2021-06-30 08:15:00.5" << true << false;
    QTest::newRow("fraction within its second") << when << stamp << eq << "2021-06-30 08:15:00" << true << false;
    QTest::newRow("fraction after a shorter one") << when << stamp << gt << "2021-06-30 08:15:00.49" << true << false;
    QTest::newRow("fraction before its end") << when << QVariant("2021-06-30 08:15:00.999999999") << le
                                             << "2021-06-30 08:15:00.9" << true << false;
    QTest::newRow("fraction up to the next day") << when << QVariant("2021-07-01") << gt << "2021-06-30 23:59:59.9"
                                                 << true << false;
    QTest::newRow("a date-time value") << when << QVariant(QDateTime(QDate(2021, 6, 30), QTime(8, 15))) << eq
                                       << "2021/06/30" << true << false;
    QTest::newRow("no date: unequal") << when << QVariant("abc") << ne << "2021-06-30" << true << false;
    QTest::newRow("no date: not before") << when << QVariant("abc") << lt << "2021-06-30" << false << false;
    QTest::newRow("the last day") << when << QVariant("9999-12-31 23:59:59.999") << eq << "9999-12-31" << true
                                  << false;
    QTest::newRow("date-time in a date column") << date << QVariant("2020-01-02 10:11:12") << eq << "2020-01-02"
                                                << true << false;
    QTest::newRow("a date-time meets no day") << date << QVariant(QDate(2001, 5, 3)) << eq << "2001-05-03 10:00"
                                              << false << false;
    QTest::newRow("time with milliseconds") << time << QVariant(QTime(18, 0, 0, 250)) << eq << "18:00:00.25" << true
                                            << false;
    QTest::newRow("time without seconds") << time << QVariant("18:00") << eq << "18:00:00" << true << false;
    QTest::newRow("include a whole date") << when << minute << include << "2021-06-30" << true << false;
    QTest::newRow("exclude a whole date") << when << minute << exclude << "2021-06-30" << false << false;
    QTest::newRow("include a part of a date") << when << minute << include << "06-30" << true << false;
    QTest::newRow("refused: an hour of one digit") << when << minute << eq << "2021-06-30 8:15" << false << true;
    QTest::newRow("refused: a time of day alone") << when << minute << eq << "08:15" << false << true;
    QTest::newRow("refused: a date for a time") << time << QVariant(QTime(8, 15)) << lt << "2021-06-30" << false
                                                << true;
    QTest::newRow("refused: a comma") << when << stamp << eq << "2021-06-30 08:15:00,5" << false << true;
}

void TestDbFind::shownValuesMeetConditions()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(int, op);
    QFETCH(QString, typed);
    QFETCH(bool, meets);
    QFETCH(bool, refused);
    const RecordFilter::Condition condition{QStringLiteral("F"), RecordFilter::Operator(op), typed, type};
    QCOMPARE(!RecordFilter::refusal(condition).isEmpty(), refused);
    QCOMPARE(RecordFilter::meets(condition, value), meets);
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

// Rows that state nothing are skipped, each link is the earlier row's, and
// AND goes before OR.
void TestDbFind::rowsJoinAndBeforeOr()
{
    QtDbQueryWidget a, b, c, d;
    for (QtDbQueryWidget *row : {&a, &b, &c, &d})
        row->addFieldNames({"n", "m"});
    setCondition(&a, "n", QtDbQueryWidget::Equal, "1", "OR");
    setCondition(&b, "n", QtDbQueryWidget::Equal, "", "OR");
    setCondition(&c, "n", QtDbQueryWidget::Equal, "2", "AND");
    setCondition(&d, "m", QtDbQueryWidget::Equal, "x");
    const RecordFilter filter = QtDbQueryWidget::conditions({&a, &b, &c, &d});
    QCOMPARE(filter.conditions().size(), 3);
    QStandardItemModel rows(0, 2);
    for (const auto &values : {QStringList{"1", "y"}, QStringList{"2", "x"}, QStringList{"2", "y"}})
        rows.appendRow({new QStandardItem(values.at(0)), new QStandardItem(values.at(1))});
    // n = 1 OR (n = 2 AND m = x).
    QCOMPARE(filter.rowsOf(&rows, {"n", "m"}), (QList<int>{0, 1}));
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

void TestDbFind::findRefusesAColumnTheTableLacks()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    dialog.conditionRows().at(0)->addFieldNames({QStringLiteral("Missing")});
    setCondition(dialog.conditionRows().at(0), "Missing", 0, "1");
    dialog.on_SearchBtn_clicked();
    QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Warning);
    QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("The table has no column \"Missing\"."));
    QCOMPARE(dialog.resultLabel()->text(), QStringLiteral("No Match."));
    QVERIFY(!dialog.found());
}

void TestDbFind::findByDateOnADataSource()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    setCondition(dialog.conditionRows().at(0), "Born", 4, "2000-01-04");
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

void TestDbFind::findJudgesTheRowsAsShown()
{
    // The model holds the rows of its last select; the table has changed
    // since. Find judges the rows the record table shows.
    const QString file = TestHarness::sandbox() + QStringLiteral("/changing.sqlite");
    const QStringList columns{QStringLiteral("n integer"), QStringLiteral("s text")};
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("T"), columns, {{1, "a"}, {2, "b"}, {2, "b"}, {3, "c"}}));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Changing"), file));
    DBControl binding;
    binding.m_connectString = QStringLiteral("Changing");
    binding.m_tableName = QStringLiteral("T");
    QVERIFY(binding.reconnect(DbOdbc));
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("T"), columns, {{3, "c"}, {2, "b"}, {0, "new"}}));
    DbFindDlg dialog;
    dialog.setModel(binding.m_model);
    setCondition(dialog.conditionRows().at(0), "n", 4, "3");
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), (QList<int>{0, 1, 2}));
}

// SQLite's driver describes a column without a declared type by its first
// value (here a text): such a column, and one of BLOB type, holds numbers
// as numbers, and a number typed compares with the numbers shown; a TEXT
// column compares texts as written.
void TestDbFind::columnsWithoutTextAffinityCompareNumbers()
{
    const QString file = TestHarness::sandbox() + QStringLiteral("/untyped.sqlite");
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("U"),
                                   {QStringLiteral("id integer"), QStringLiteral("u"), QStringLiteral("b blob"),
                                    QStringLiteral("t text")},
                                   {{0, "abc", "abc", "abc"}, {1, qint64(42), qint64(42), qint64(42)},
                                    {2, "42", "42", "42"}, {3, qint64(9), qint64(9), qint64(9)},
                                    {4, 2.5, qint64(4915112345678), "050"}}));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Untyped"), file));
    DBControl binding;
    binding.m_connectString = QStringLiteral("Untyped");
    binding.m_tableName = QStringLiteral("U");
    QVERIFY(binding.reconnect(DbOdbc));
    DbFindDlg find;
    find.setModel(binding.m_model);
    const struct
    {
        const char *column;
        int op;
        const char *value;
        QList<int> rows;
    } cases[] = {
        {"u", QtDbQueryWidget::Equal, "42", {1, 2}},      {"u", QtDbQueryWidget::Greater, "10", {1, 2}},
        {"u", QtDbQueryWidget::Equal, "2.50", {4}},       {"u", QtDbQueryWidget::NotEqual, "42", {0, 3, 4}},
        {"b", QtDbQueryWidget::Greater, "10", {1, 2, 4}}, {"b", QtDbQueryWidget::Equal, "4915112345678", {4}},
        {"t", QtDbQueryWidget::Greater, "10", {0, 1, 2, 3}}, {"t", QtDbQueryWidget::Equal, "50", {}},
    };
    for (const auto &c : cases) {
        setCondition(find.conditionRows().at(0), QLatin1String(c.column), c.op, QLatin1String(c.value));
        find.on_SearchBtn_clicked();
        QVERIFY2(find.foundRows() == c.rows,
                 qPrintable(QStringLiteral("%1 %2 %3: %4").arg(c.column).arg(c.op).arg(c.value, listed(find.foundRows()))));
    }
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
// and line breaks is what the oracle's comparison of the values shown gives,
// for each operator, alone and linked with AND or OR, on a registered data
// source, a text file and a workbook. Number columns hold long card
// numbers, integers around 2^63, negatives, long decimals and exponents; a
// number condition meets what an exact comparison of the number shown with
// the number typed meets. A fixed seed here; TOMBRA_CONDITION_ROUNDS runs
// longer, TOMBRA_CONDITION_SEED draws other tables and conditions.
void TestDbFind::conditionsMatchAsWritten_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("registered data source") << int(DbOdbc);
    QTest::newRow("text file") << int(DbTextFile);
    QTest::newRow("workbook") << int(DbWorkbook);
}

void TestDbFind::conditionsMatchAsWritten()
{
    QFETCH(int, kind);
    const int rounds = TestHarness::envNumber("TOMBRA_CONDITION_ROUNDS", 150);
    QRandomGenerator random(quint32(TestHarness::envNumber("TOMBRA_CONDITION_SEED", 57)));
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

    // What each row shows, by id: the texts as the model holds them, the
    // numbers of a data source as SQLite holds them, those of a text file
    // or workbook as the record table shows them.
    QHash<int, QStringList> heldNumbers;
    if (kind == DbOdbc) {
        const QString connection = QStringLiteral("held-numbers");
        const auto closeHeld = qScopeGuard([&] { QSqlDatabase::removeDatabase(connection); });
        QSqlDatabase sqlite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        sqlite.setDatabaseName(file);
        QVERIFY(sqlite.open());
        QSqlQuery query(sqlite);
        query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        QVERIFY(query.exec(QStringLiteral("SELECT id, typeof(N), N, typeof(I), I FROM Cond")));
        while (query.next()) {
            heldNumbers.insert(query.value(0).toInt(), {shownOfHeld(query.value(1).toString(), query.value(2)),
                                                        shownOfHeld(query.value(3).toString(), query.value(4))});
        }
        query.finish();
        sqlite.close();
    }
    OracleTable table;
    table.kinds = {Kind::Text, Kind::Text, Kind::Number, Kind::Number};
    QStringList cells;
    for (int row = 0; row < model->rowCount(); ++row) {
        const int id = model->data(model->index(row, 0), Qt::EditRole).toInt();
        QStringList texts;
        QList<bool> empty;
        for (int column = 1; column < 5; ++column) {
            const QVariant cell = model->data(model->index(row, column), Qt::EditRole);
            empty << cell.isNull();
            texts << (column >= 3 && kind == DbOdbc ? heldNumbers.value(id).at(column - 3)
                                                    : model->data(model->index(row, column)).toString());
            if (column < 3)
                cells << cell.toString();
        }
        table.shown << texts;
        table.nulls << empty;
    }

    const auto idOf = [](const CheckableTableModel *of, int row) {
        return of->data(of->index(row, 0), Qt::EditRole).toInt();
    };
    DbFindDlg find;
    find.setModel(model);
    DbFilterDlg filter;
    filter.setModel(model);
    const QStringList columns{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("N"), QStringLiteral("I")};
    const QList<int> numberOperators{0, 1, 2, 3, 4, 5, QtDbQueryWidget::IsNull, QtDbQueryWidget::IsNotNull};
    int numberConditions = 0;
    RoundCounts counts;
    for (int round = 0; round < rounds; ++round) {
        // One condition, or two linked.
        const int count = 1 + int(random.bounded(2));
        QVector<OracleCondition> conditions;
        for (int i = 0; i < count; ++i) {
            const int column = int(random.bounded(columns.size()));
            if (column < 2) {
                conditions << OracleCondition{column, int(random.bounded(QtDbQueryWidget::IsNotNull + 1)),
                                              generatedValue(random, cells)};
            } else {
                const QVariant cell = rows.at(int(random.bounded(rows.size()))).at(column + 1);
                conditions << OracleCondition{column, numberOperators.at(int(random.bounded(numberOperators.size()))),
                                              numberNeighbour(random, cell.toString())};
                ++numberConditions;
            }
        }
        const bool orLinked = random.bounded(2) == 1;
        const QByteArray context = setConditions(find, filter, columns, conditions, orLinked, round);
        checkRound(find, filter, model, table, conditions, orLinked, idOf, context, &counts);
        if (QTest::currentTestFailed())
            return;
    }
    qDebug("%d rounds, %d number conditions, %d rows found", rounds, numberConditions, counts.found);
}

namespace {

// Numbers as data files hold them: with leading zeros, signs, points and
// exponents, whole and not.
QString heldNumber(QRandomGenerator &random)
{
    static const QStringList notable{"0012", "12", "7", "100", "9", "10", "-0012", "+12", "-7", "3.50", "3.5",
                                     "-0.5", "007", "0", "-0", "0.0", "00", "1e3", "1000", "0.001", ".5", "12.000",
                                     "0009", "+0", "-00.10"};
    if (random.bounded(2) == 0)
        return notable.at(int(random.bounded(notable.size())));
    QString number = random.bounded(4) == 0 ? QStringLiteral("-") : (random.bounded(8) == 0 ? QStringLiteral("+") : QString());
    number += QString(int(random.bounded(4)), QLatin1Char('0')) + randomDigits(random, 1 + int(random.bounded(4)));
    if (random.bounded(3) == 0)
        number += QLatin1Char('.') + randomDigits(random, 1 + int(random.bounded(3)));
    return number;
}

// A date held as text, in either form the record table reads as a date.
QString heldDate(QRandomGenerator &random)
{
    return dayText(QDate(2021, 6, 1).toJulianDay() + qint64(random.bounded(60)),
                   random.bounded(2) ? QLatin1Char('-') : QLatin1Char('/'));
}

} // namespace

// Generated check: the same values held in a text file, a workbook (each
// value a text cell, as typed in with a leading apostrophe) and a table of
// a registered data source (numbers in a column without a declared type,
// dates as text in a DATE column) meet the same conditions in Find and
// Filter, each source's rows as the oracle picks them: N numbers with
// leading zeros, signs, points and exponents compare by value (0012 as 12)
// and show as written; D dates held as text in both forms compare as
// dates; T texts, some of them numbers, compare as text.
// TOMBRA_CONDITION_ROUNDS and TOMBRA_CONDITION_SEED as above.
void TestDbFind::sameValuesOnEverySourceMeetTheSameConditions()
{
    const int rounds = TestHarness::envNumber("TOMBRA_CONDITION_ROUNDS", 150);
    QRandomGenerator random(quint32(TestHarness::envNumber("TOMBRA_CONDITION_SEED", 57)) + 1);
    static const QStringList texts{"0012", "12", "abc", "x", "Zoë", "12a", " 12", "7", "100", "a\"b"};
    QList<QVariantList> rows;
    for (int id = 0; id < 50; ++id) {
        QVariantList row{id};
        row << (id > 0 && random.bounded(8) == 0 ? QVariant(QVariant::String) : QVariant(heldNumber(random)));
        row << (id > 0 && random.bounded(8) == 0 ? QVariant(QVariant::String) : QVariant(heldDate(random)));
        row << (id > 0 && random.bounded(8) == 0 ? QVariant(QVariant::String)
                                                 : QVariant(texts.at(int(random.bounded(texts.size())))));
        rows << row;
    }
    // The rows of the report first: amounts 0012, 12, 7 and 100.
    const QStringList amounts{"0012", "12", "7", "100"};
    for (int i = 0; i < amounts.size(); ++i)
        rows[i][1] = amounts.at(i);

    const QStringList names{QStringLiteral("id"), QStringLiteral("N"), QStringLiteral("D"), QStringLiteral("T")};
    std::vector<std::unique_ptr<DBControl>> bindings;
    const QString database = TestHarness::sandbox() + QStringLiteral("/every-source.sqlite");
    QVERIFY(OdbcFixture::makeTable(database, QStringLiteral("Same"),
                                   {QStringLiteral("id integer"), QStringLiteral("N"), QStringLiteral("D date"),
                                    QStringLiteral("T text")},
                                   rows));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("EverySource"), database));
    const QString folder = TestHarness::makeFolder(QStringLiteral("every-source"));
    QString csv = names.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const QVariantList &row : qAsConst(rows)) {
        csv += QStringLiteral("%1,%2,%3,%4\r\n")
                   .arg(row.at(0).toInt())
                   .arg(row.at(1).toString(), row.at(2).toString(), csvField(row.at(3)));
    }
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/same.csv"), csv.toUtf8()));
    QVERIFY(SchemaIni::write(folder + QStringLiteral("/same.csv"), QStringLiteral("CSVDelimited"), true,
                             QStringLiteral("65001")));
    const QString book = folder + QStringLiteral("/same.xlsx");
    QVERIFY(writeWorkbook(book, QStringLiteral("Same"), names, rows, {true, false, false, false}));
    const struct
    {
        int kind;
        QString connect;
        QString table;
    } sources[] = {{DbOdbc, QStringLiteral("EverySource"), QStringLiteral("Same")},
                   {DbTextFile, QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder,
                    QStringLiteral("same.csv")},
                   {DbWorkbook,
                    QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=") + book,
                    QStringLiteral("Same")}};
    const QStringList sourceNames{QStringLiteral("registered data source"), QStringLiteral("text file"),
                                  QStringLiteral("workbook")};
    std::vector<std::unique_ptr<DbFindDlg>> finds;
    std::vector<std::unique_ptr<DbFilterDlg>> filters;
    QVector<OracleTable> tables;
    for (const auto &source : sources) {
        auto binding = std::make_unique<DBControl>();
        binding->m_connectString = source.connect;
        binding->m_tableName = source.table;
        QVERIFY(binding->reconnect(DbSourceType(source.kind)));
        CheckableTableModel *model = binding->m_model;
        QCOMPARE(model->rowCount(), rows.size());
        OracleTable table;
        table.kinds = {Kind::Number, Kind::Date, Kind::Text};
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList shown;
            QList<bool> empty;
            for (int column = 1; column < 4; ++column) {
                empty << model->data(model->index(row, column), Qt::EditRole).isNull();
                shown << model->data(model->index(row, column)).toString();
            }
            table.shown << shown;
            table.nulls << empty;
            // Numbers and texts show as they are held.
            const int id = model->data(model->index(row, 0), Qt::EditRole).toInt();
            QCOMPARE(shown.at(0), rows.at(id).at(1).toString());
            QCOMPARE(shown.at(2), rows.at(id).at(3).toString());
        }
        tables << table;
        finds.push_back(std::make_unique<DbFindDlg>());
        finds.back()->setModel(model);
        filters.push_back(std::make_unique<DbFilterDlg>());
        filters.back()->setModel(model);
        bindings.push_back(std::move(binding));
    }
    const auto idOf = [](const CheckableTableModel *of, int row) {
        return of->data(of->index(row, 0), Qt::EditRole).toInt();
    };
    // The conditions of the report, then drawn ones.
    const QVector<QVector<OracleCondition>> reported{{{0, QtDbQueryWidget::Greater, QStringLiteral("9")}},
                                                  {{0, QtDbQueryWidget::GreaterOrEqual, QStringLiteral("100")}},
                                                  {{0, QtDbQueryWidget::Less, QStringLiteral("10")}}};
    const QStringList columns{QStringLiteral("N"), QStringLiteral("D"), QStringLiteral("T")};
    const QList<int> compares{0, 1, 2, 3, 4, 5, QtDbQueryWidget::IsNull, QtDbQueryWidget::IsNotNull};
    RoundCounts counts;
    for (int round = 0; round < reported.size() + rounds; ++round) {
        QVector<OracleCondition> conditions;
        bool orLinked = false;
        if (round < reported.size()) {
            conditions = reported.at(round);
        } else {
            for (int i = 1 + int(random.bounded(2)); i > 0; --i) {
                const int column = int(random.bounded(3));
                const QVariantList &row = rows.at(int(random.bounded(rows.size())));
                if (column == 0) {
                    const int op = int(random.bounded(QtDbQueryWidget::IsNotNull + 1));
                    conditions << OracleCondition{column, op,
                                                  op == QtDbQueryWidget::Include || op == QtDbQueryWidget::Exclude
                                                      ? row.at(1).toString().left(2)
                                                      : numberNeighbour(random, row.at(1).toString())};
                } else if (column == 1) {
                    conditions << OracleCondition{column, compares.at(int(random.bounded(compares.size()))),
                                                  random.bounded(8) == 0 ? QStringLiteral("06/30") : heldDate(random)};
                } else {
                    conditions << OracleCondition{column, int(random.bounded(QtDbQueryWidget::IsNotNull + 1)),
                                                  texts.at(int(random.bounded(texts.size())))};
                }
            }
            orLinked = random.bounded(2) == 1;
        }
        QList<int> firstIds;
        for (int s = 0; s < int(bindings.size()); ++s) {
            const CheckableTableModel *model = bindings.at(size_t(s))->m_model;
            const QByteArray context = sourceNames.at(s).toUtf8() + ", "
                                       + setConditions(*finds.at(size_t(s)), *filters.at(size_t(s)), columns,
                                                       conditions, orLinked, round);
            checkRound(*finds.at(size_t(s)), *filters.at(size_t(s)), model, tables.at(s), conditions, orLinked, idOf,
                       context, &counts);
            if (QTest::currentTestFailed())
                return;
            QList<int> ids;
            for (const int row : finds.at(size_t(s))->foundRows())
                ids << idOf(model, row);
            std::sort(ids.begin(), ids.end());
            if (s == 0)
                firstIds = ids;
            QVERIFY2(ids == firstIds, (context + " found the records " + listed(ids).toUtf8() + ", the "
                                       + sourceNames.at(0).toUtf8() + " " + listed(firstIds).toUtf8())
                                          .constData());
            if (round < reported.size()) {
                // amount > 9: 0012, 12, 100; >= 100: 100; < 10: 7.
                static const QVector<QList<int>> picked{{0, 1, 3}, {3}, {2}};
                QList<int> reportedIds;
                for (const int id : ids) {
                    if (id < amounts.size())
                        reportedIds << id;
                }
                QCOMPARE(reportedIds, picked.at(round));
            }
        }
    }
    qDebug("%d rounds on three sources, %d refused, %d rows found", int(reported.size()) + rounds, counts.refused,
           counts.found);
}

// Generated check: a date or date-time typed in Find or Filter on a column
// of dates or of date-times meets what the oracle's reading of it and of
// the value shown meets (the whole day, minute, second or part of a second
// each names), on a registered data source (under the driver's default
// options and BigInt=1), a text file and a workbook, and on the date cells
// of a real .xlsx and .xls; a text that is no date is refused before
// anything is searched. A data source holds its dates as text in every form
// the record table shows as one: a date alone in a date-time column, no
// seconds, a T between date and time, a fraction of a second, a date-time in
// a date column; and texts with other marks between year, month and day
// (2021.06.30, 2021-06/30), which show as held and are no dates. The local clock skips an hour on
// 2021-03-28: the values in it count like any other.
// TOMBRA_CONDITION_ROUNDS and TOMBRA_CONDITION_SEED as above.
void TestDbFind::typedDatesMatchTheirSpan_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("registered data source") << int(DbOdbc) << QString() << QStringList();
    QTest::newRow("registered data source, BigInt=1") << int(DbOdbc) << QString() << QStringList{"BigInt=1"};
    QTest::newRow("text file") << int(DbTextFile) << QString() << QStringList();
    QTest::newRow("workbook") << int(DbWorkbook) << QString() << QStringList();
    QTest::newRow("date cells of an .xlsx") << int(DbWorkbook) << QStringLiteral("people.xlsx") << QStringList();
    QTest::newRow("date cells of an .xls") << int(DbWorkbook) << QStringLiteral("people.xls") << QStringList();
}

void TestDbFind::typedDatesMatchTheirSpan()
{
    QFETCH(int, kind);
    QFETCH(QString, fixture);
    QFETCH(QStringList, options);
    const LocalZone zone("Europe/Berlin");
    const int rounds = TestHarness::envNumber("TOMBRA_CONDITION_ROUNDS", 150);
    QRandomGenerator random(quint32(TestHarness::envNumber("TOMBRA_CONDITION_SEED", 61)));
    // The values of each row by id, a date column and a date-time column:
    // the time each names, and the text the record table shows.
    QVector<std::optional<CellTime>> cells[2];
    QVector<QString> shownById[2];
    DBControl binding;
    QString dateColumn = QStringLiteral("D");
    QString timeColumn = QStringLiteral("T");
    // A value as a text or workbook source shows it.
    const auto canonical = [](const std::optional<CellTime> &cell, bool withTime) {
        return !cell ? QString()
                     : dayText(cell->day) + (withTime ? QLatin1Char(' ') + clockText(cell->second) : QString());
    };
    if (!fixture.isEmpty()) {
        // The workbooks' Sheet2: Born is a date cell, Joined a date-time cell.
        dateColumn = QStringLiteral("Born");
        timeColumn = QStringLiteral("Joined");
        cells[0] = {cellTime(1994, 5, 3), cellTime(1983, 12, 24), cellTime(2001, 2, 28)};
        cells[1] = {cellTime(2020, 1, 2, 13 * 3600 + 45 * 60 + 30), cellTime(2021, 6, 30, 8 * 3600),
                    cellTime(2022, 11, 5, 23 * 3600 + 59 * 60)};
        for (int c = 0; c < 2; ++c) {
            for (const std::optional<CellTime> &cell : qAsConst(cells[c]))
                shownById[c] << canonical(cell, c == 1);
        }
        binding.m_connectString = QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=")
                                  + QStringLiteral(TOMBRA_TEST_DATA "/database/") + fixture;
        binding.m_tableName = QStringLiteral("Sheet2");
    } else {
        // Each value written in one of the forms the source holds it in.
        QList<QVariantList> rows;
        for (int id = 0; id < 50; ++id) {
            QVariantList row{id};
            for (int c = 0; c < 2; ++c) {
                if (id > 0 && random.bounded(8) == 0) {
                    cells[c] << std::optional<CellTime>();
                    shownById[c] << QString();
                    row << QVariant(QVariant::String);
                    continue;
                }
                CellTime t = generatedTime(random, c == 0 && kind != DbOdbc);
                QString text;
                const int form = int(random.bounded(7));
                const QChar slash = QLatin1Char('/');
                if (kind == DbOdbc && c == 0) {
                    // A date column: a date or a date-time.
                    if (form < 4)
                        t.second = 0;
                    text = form < 4 ? dayText(t.day) : dayText(t.day) + QLatin1Char(' ') + clockText(t.second);
                } else if (kind == DbOdbc) {
                    // A date-time column, in every form shown as a date-time.
                    if (form == 0)
                        t.second = 0;
                    if (form == 1)
                        t.second -= t.second % 60;
                    text = form == 0 ? dayText(t.day)
                         : form == 1 ? dayText(t.day) + QLatin1Char(' ') + clockText(t.second, false)
                         : form == 2 ? dayText(t.day) + QLatin1Char('T') + clockText(t.second)
                         : form == 3 ? dayText(t.day) + QLatin1Char(' ') + clockText(t.second) + QLatin1Char('.')
                                           + fractionDigits(random)
                                     : dayText(t.day) + QLatin1Char(' ') + clockText(t.second);
                } else if (c == 0) {
                    text = dayText(t.day, random.bounded(2) ? slash : QLatin1Char('-'));
                } else {
                    text = dayText(t.day) + QLatin1Char(' ') + clockText(t.second);
                    if (form == 0 && t.second == 0)
                        text = dayText(t.day, slash);
                    else if (form == 1 && t.second % 60 == 0)
                        text = dayText(t.day, slash) + QLatin1Char(' ') + clockText(t.second, false);
                    else if (form == 2)
                        text = dayText(t.day) + QLatin1Char('T') + clockText(t.second);
                }
                if (kind == DbOdbc && random.bounded(5) == 0) {
                    // Other marks between year, month and day: a text the
                    // table shows as held, a date only with two slashes.
                    static const QStringList marks{"..", "__", "**", "##", "-/", "/-", "//", "/."};
                    const QString pair = marks.at(int(random.bounded(marks.size())));
                    text[4] = pair.at(0);
                    text[7] = pair.at(1);
                }
                cells[c] << t;
                // A data source shows its text; a text file or workbook the
                // value in one form.
                shownById[c] << (kind == DbOdbc ? text : canonical(t, c == 1));
                row << text;
            }
            rows << row;
        }
        if (kind == DbOdbc) {
            const QString file = TestHarness::sandbox() + QStringLiteral("/dates-%1.sqlite").arg(options.size());
            const QString source = QStringLiteral("Dates%1").arg(options.size());
            QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("Dates"),
                                           {QStringLiteral("id integer"), QStringLiteral("D date"),
                                            QStringLiteral("T datetime")},
                                           rows));
            QVERIFY(OdbcFixture::addDataSource(source, file, options));
            binding.m_connectString = source;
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
    QCOMPARE(model->rowCount(), cells[0].size());
    const int idColumn = model->record().indexOf(fixture.isEmpty() ? QStringLiteral("id") : QStringLiteral("Name"));
    const int at[2] = {model->record().indexOf(dateColumn), model->record().indexOf(timeColumn)};
    QCOMPARE(model->record(0).field(at[0]).type(), QVariant::Date);
    QCOMPARE(model->record(0).field(at[1]).type(), QVariant::DateTime);
    // The row's id: its number, or a workbook's row by its name.
    const QStringList names{"Anne", "Bob", "Chloé"};
    const auto idOf = [&](const CheckableTableModel *of, int row) {
        const QVariant id = of->data(of->index(row, idColumn), Qt::EditRole);
        return fixture.isEmpty() ? id.toInt() : int(names.indexOf(id.toString()));
    };
    // The oracle's cells by the model's rows; the table shows what the
    // oracle takes it to show.
    OracleTable table;
    table.kinds = {Kind::Date, Kind::DateTime};
    for (int row = 0; row < model->rowCount(); ++row) {
        const int id = idOf(model, row);
        table.shown << QStringList{shownById[0].at(id), shownById[1].at(id)};
        table.nulls << QList<bool>{!cells[0].at(id), !cells[1].at(id)};
        for (int c = 0; c < 2; ++c)
            QCOMPARE(model->data(model->index(row, at[c])).toString(), table.shown.last().at(c));
    }

    DbFindDlg find;
    find.setModel(model);
    DbFilterDlg filter;
    filter.setModel(model);
    const QStringList columns{dateColumn, timeColumn};
    const QList<int> operators{0, 1, 2, 3, 4, 5, QtDbQueryWidget::Include, QtDbQueryWidget::Exclude,
                               QtDbQueryWidget::IsNull, QtDbQueryWidget::IsNotNull};
    RoundCounts counts;
    for (int round = 0; round < rounds; ++round) {
        QVector<OracleCondition> conditions;
        const int count = 1 + int(random.bounded(2));
        for (int i = 0; i < count; ++i) {
            const int column = int(random.bounded(2));
            const int from = int(random.bounded(cells[column].size()));
            const std::optional<CellTime> &near = cells[column].at(from);
            const QString value = typedNear(random, near ? *near : generatedTime(random, column == 0),
                                            shownById[column].at(from));
            conditions << OracleCondition{column, operators.at(int(random.bounded(operators.size()))), value};
        }
        const bool orLinked = random.bounded(2) == 1;
        const QByteArray context = setConditions(find, filter, columns, conditions, orLinked, round);
        checkRound(find, filter, model, table, conditions, orLinked, idOf, context, &counts);
        if (QTest::currentTestFailed())
            return;
    }
    qDebug("%d rounds, %d refused, %d rows found", rounds, counts.refused, counts.found);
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
    QVERIFY(dialog.filter().isEmpty());
    QCOMPARE(dialog.queryState().conditions.conditions().size(), 2);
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

// A select that fails (a column of a condition was dropped while the dialog
// was open): the error is told and the dialog goes back to the rows before.
void TestDbFind::failedSelectRestoresTheQuery()
{
    QList<QVariantList> rows;
    for (int id = 0; id < 60; ++id)
        rows << QVariantList{id, QStringLiteral("Name %1").arg(id), QStringLiteral("e%1").arg(id % 3)};
    QVERIFY(OdbcFixture::makeTable(m_file, QStringLiteral("Shrinking"),
                                   {QStringLiteral("id integer"), QStringLiteral("Name text"),
                                    QStringLiteral("Extra text")},
                                   rows));
    CheckableTableModel *model = bind(QStringLiteral("Shrinking"))->m_model;
    model->setFilter(QStringLiteral("id < 50"));
    model->sort(1, Qt::DescendingOrder);
    DbFilterDlg dialog;
    dialog.setModel(model);
    QVERIFY(OdbcFixture::execute(m_file, QStringLiteral("ALTER TABLE Shrinking DROP COLUMN Extra")));
    setCondition(dialog.conditionRows().at(2), "Extra", 0, "e1");
    dialog.on_FilterBtn_clicked();
    const UiPrompt::Request box = UiPrompt::lastRequest();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.startsWith(QStringLiteral("Error code: ")), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("The table has no column \"Extra\".")), qPrintable(box.text));
    QCOMPARE(dialog.filter(), QStringLiteral("id < 50"));
    QVERIFY(dialog.queryState().conditions.isEmpty());
    QCOMPARE(dialog.model()->rowCount(), 50);
    QCOMPARE(dialog.model()->orderByClause(), model->orderByClause());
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

// The dialog shows the rows the document's model holds, as they were read:
// a record added to the table since is not there (nor is the table read
// again: no progress is stepped) until Reset reads the table anew.
void TestDbFind::filterDialogOpensOnTheRowsShown_data()
{
    QTest::addColumn<bool>("narrowed");
    QTest::newRow("whole table") << false;
    QTest::newRow("narrowed by conditions") << true;
}

void TestDbFind::filterDialogOpensOnTheRowsShown()
{
    QFETCH(bool, narrowed);
    CheckableTableModel *model = bindMany(true)->m_model;
    QVERIFY(model && model->rowCount() == 5000);
    if (narrowed) {
        CheckableTableModel::QueryState state = model->queryState();
        state.conditions = RecordFilter({{QStringLiteral("City"), RecordFilter::Equal, QStringLiteral("City 3")}});
        QVERIFY(model->restoreQueryState(state));
        QCOMPARE(model->rowCount(), 500);
    }
    model->setCheckedRows({2, 5});
    model->m_currentRow = 7;
    QVERIFY(OdbcFixture::execute(m_file, QStringLiteral("INSERT INTO Many VALUES (9003, 'Name 9003', 'City 3', "
                                                        "'2030-01-01', 1)")));
    CountingProgress progress;
    DbFilterDlg dialog;
    dialog.setProgress(&progress);
    dialog.setModel(model);
    QCOMPARE(progress.steps, 0);
    QCOMPARE(shownRows(dialog.model()), shownRows(model));
    QCOMPARE(dialog.model()->checkedRows(), (QList<int>{2, 5}));
    QCOMPARE(dialog.currentRow(), 7);
    QCOMPARE(dialog.queryState().conditions, model->queryState().conditions);

    // Filter judges the rows read; Reset reads the table anew.
    setCondition(dialog.conditionRows().at(0), "id", 2, "4990");
    dialog.on_FilterBtn_clicked();
    QCOMPARE(dialog.model()->rowCount(), 9);
    dialog.on_ResetBtn_clicked();
    QCOMPARE(dialog.model()->rowCount(), 5001);
    QVERIFY(progress.steps > 0);
    QCOMPARE(model->rowCount(), narrowed ? 500 : 5000);
    QVERIFY(OdbcFixture::execute(m_file, QStringLiteral("DELETE FROM Many WHERE id = 9003")));
}

// Filter, Reset and a sort by the header read or judge the rows a step at
// a time (RowProgress::StepRows rows a step), and a cancelled step leaves
// the dialog's table as it was: its rows, ticks, query and sort, with no
// message. A cancel is not kept: the next Filter runs.
void TestDbFind::filterWorkShowsProgressAndCancels_data()
{
    QTest::addColumn<bool>("odbc");
    QTest::addColumn<int>("cancelAt");
    for (const bool odbc : {true, false}) {
        const char *source = odbc ? "data source" : "text file";
        QTest::addRow("%s, cancelled at the first step", source) << odbc << 1;
        QTest::addRow("%s, cancelled on the way", source) << odbc << 3;
    }
}

void TestDbFind::filterWorkShowsProgressAndCancels()
{
    QFETCH(bool, odbc);
    QFETCH(int, cancelAt);
    CheckableTableModel *model = bindMany(odbc)->m_model;
    QVERIFY(model && model->rowCount() == 5000);
    CountingProgress progress;
    DbFilterDlg dialog;
    dialog.setModel(model);
    dialog.setProgress(&progress);
    CheckableTableModel *shown = dialog.model();

    // One condition, judged on every row: a step at each StepRows-th row.
    setCondition(dialog.conditionRows().at(2), "City", 0, "City 3");
    dialog.on_FilterBtn_clicked();
    QCOMPARE(shown->rowCount(), 500);
    QCOMPARE(progress.steps, (5000 + RowProgress::StepRows - 1) / RowProgress::StepRows);
    QCOMPARE(progress.lastTotal, 5000);
    QVERIFY(progress.finished >= 1);
    shown->setCheckedRows({1, 4});
    dialog.tableView()->setCurrentIndex(shown->index(6, 0));

    const QStringList rowsBefore = shownRows(shown);
    const CheckableTableModel::QueryState before = dialog.queryState();
    const auto unchanged = [&](const char *what) {
        QVERIFY2(shown->cancelled(), what);
        QVERIFY2(shownRows(shown) == rowsBefore, what);
        QVERIFY2(shown->checkedRows() == (QList<int>{1, 4}), what);
        QVERIFY2(dialog.currentRow() == 6, what);
        const CheckableTableModel::QueryState now = dialog.queryState();
        QVERIFY2(now.conditions == before.conditions && now.filter == before.filter
                     && now.sortColumn == before.sortColumn && now.sortOrder == before.sortOrder
                     && now.rememberedColumn == before.rememberedColumn
                     && now.rememberedAscending == before.rememberedAscending,
                 what);
        QVERIFY2(UiPrompt::history().isEmpty(), what);
        QVERIFY2(progress.steps == cancelAt && progress.finished >= 1, what);
    };

    setCondition(dialog.conditionRows().at(2), "City", 1, "City 3");
    progress.reset(cancelAt);
    dialog.on_FilterBtn_clicked();
    unchanged("Filter");
    auto *header = static_cast<CheckableHeaderView *>(dialog.tableView()->horizontalHeader());
    const int indicator = header->sortIndicatorSection();
    progress.reset(cancelAt);
    emit header->sectionClicked(1);
    unchanged("sort");
    QCOMPARE(header->sortIndicatorSection(), indicator);
    progress.reset(cancelAt);
    dialog.on_ResetBtn_clicked();
    unchanged("Reset");

    progress.reset(0);
    dialog.on_FilterBtn_clicked();
    QVERIFY(!shown->cancelled());
    QCOMPARE(shown->rowCount(), 4500);
    QCOMPARE(model->rowCount(), 5000);
}

// Find judges the rows a step at a time; a cancelled search leaves the
// rows found before, the position among them and the label.
void TestDbFind::findShowsProgressAndCancels()
{
    CheckableTableModel *model = bindMany(true)->m_model;
    QVERIFY(model && model->rowCount() == 5000);
    CountingProgress progress;
    DbFindDlg dialog;
    dialog.setModel(model);
    dialog.setProgress(&progress);
    QSignalSpy announced(&dialog, &DbFindDlg::selectChanged);
    setCondition(dialog.conditionRows().at(0), "City", 0, "City 3");
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows().size(), 500);
    QVERIFY(progress.steps >= 5);
    QCOMPARE(progress.lastDone, 5000);
    QCOMPARE(progress.finished, 1);
    dialog.on_NextBtn_clicked();
    const QString label = dialog.resultLabel()->text();
    const QList<int> found = dialog.foundRows();

    for (int cancelAt : {1, 3}) {
        setCondition(dialog.conditionRows().at(0), "City", 0, "City 4");
        progress.reset(cancelAt);
        announced.clear();
        dialog.on_SearchBtn_clicked();
        QCOMPARE(progress.steps, cancelAt);
        QCOMPARE(progress.finished, 1);
        QCOMPARE(dialog.foundRows(), found);
        QCOMPARE(dialog.position(), 1);
        QCOMPARE(dialog.resultLabel()->text(), label);
        QVERIFY(announced.isEmpty());
        QVERIFY(dialog.nextButton()->isEnabled() && dialog.previousButton()->isEnabled());
    }
}

// Generated check: every cell of a registered SQLite source, whatever the
// type of its column (INTEGER, BIGINT, REAL, NUMERIC, TEXT, none, TIME,
// DATE, BLOB), is shown in the record table, printed by a bound item,
// ticked and found as the database holds it: an integer with every digit, a
// floating-point value (also past 2^53, below 1e-300 and infinite) as the
// shortest text that reads back as the same double, a text as written. Find
// and Filter, with conditions drawn from the values shown (integers and
// texts of the same number among them), give the rows whose shown text
// meets them by the oracle, which reads the file with SQLite itself. Under
// the driver's default options (its INTEGER is 32 bits) and with BigInt=1.
// TOMBRA_VALUE_ROWS draws more rows, TOMBRA_CONDITION_ROUNDS more
// conditions, TOMBRA_CONDITION_SEED others.
void TestDbFind::odbcValuesReadWhole_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("default options") << QStringList();
    QTest::newRow("BigInt=1") << QStringList{QStringLiteral("BigInt=1")};
}

void TestDbFind::odbcValuesReadWhole()
{
    QFETCH(QStringList, options);
    const int rowCount = TestHarness::envNumber("TOMBRA_VALUE_ROWS", 80);
    const int rounds = TestHarness::envNumber("TOMBRA_CONDITION_ROUNDS", 100);
    QRandomGenerator random(quint32(TestHarness::envNumber("TOMBRA_CONDITION_SEED", 91)));
    // (The driver writes a date of a date column with a slash as
    // 2021-06-30: no such text here.)
    static const QStringList times{"18:00:00",     "2020-01-02",          "2020-01-02 10:11:12",
                                   "18:00",        "18:00:00.000",        "18:00:00.250",
                                   "2020-02-30",   "2020-01-02T10:11:12", "2021-06-30 08:15:00.500",
                                   "2021-06-30 08:15"};
    // The same number as an integer, a text and a double.
    static const QVariantList twins{qint64(42), QStringLiteral("42"), 42.0, QStringLiteral("42.0"),
                                    QStringLiteral("0042"), qint64(9), QStringLiteral("9"), qint64(10),
                                    QStringLiteral("10"), 2.5, QStringLiteral("2.5"), qint64(4915112345678),
                                    QStringLiteral("4915112345678")};
    // Each cell is bound as a number text, a 64-bit integer, a double (any
    // finite one, past 2^53, below 1e-300, an infinity), a twin, a date or
    // time text, a text or nothing; the column's affinity decides what
    // SQLite holds. A BLOB column takes no double here: how the driver
    // gives a floating-point value there is a matter of its own.
    const auto cell = [&random](bool blob) -> QVariant {
        const auto twin = [&]() {
            for (;;) {
                const QVariant value = twins.at(int(random.bounded(twins.size())));
                if (!blob || value.userType() != QMetaType::Double)
                    return value;
            }
        };
        double bits = 0;
        switch (random.bounded(12)) {
        case 0:
            return QVariant(QVariant::String);
        case 1:
            return times.at(int(random.bounded(times.size())));
        case 2:
            return generatedText(random);
        case 3: {
            const int shape = int(random.bounded(3));
            const qint64 inside = qint64(random.bounded(3));
            return shape == 0 ? qint64(random.generate64())
                              : shape == 1 ? (random.bounded(2) ? std::numeric_limits<qint64>::max() - inside
                                                                : std::numeric_limits<qint64>::min() + inside)
                                           : qint64(random.bounded(1000)) - 500;
        }
        case 4: {
            if (blob)
                return twin();
            return OdbcFixture::anyFiniteDouble(random);
        }
        case 5: {
            if (blob)
                return twin();
            // Past 2^53, where a double's shortest digits end in zeros.
            static const QVariantList past{8949020000123457000.0, -8949020000123457000.0, 9007199254740993.0,
                                           18446744073709551616.0, 1e20, 89490200001234567890.0};
            if (random.bounded(2))
                return past.at(int(random.bounded(past.size())));
            return double(qint64(random.generate64() >> 2) + (qint64(1) << 53)) * (random.bounded(2) ? 1 : -1);
        }
        case 6: {
            if (blob)
                return twin();
            // Below 1e-300: subnormal or close to it.
            const quint64 raw = (random.generate64() & 0x800FFFFFFFFFFFFFull)
                                | (quint64(random.bounded(24)) << 52);
            std::memcpy(&bits, &raw, sizeof bits);
            return bits;
        }
        case 7:
            if (blob)
                return twin();
            return random.bounded(2) ? std::numeric_limits<double>::infinity()
                                     : -std::numeric_limits<double>::infinity();
        case 8:
        case 9:
            return twin();
        default:
            return generatedNumber(random, random.bounded(2) == 0);
        }
    };
    const QStringList columns{QStringLiteral("id integer"), QStringLiteral("I integer"), QStringLiteral("B bigint"),
                              QStringLiteral("R real"),     QStringLiteral("N numeric"), QStringLiteral("T text"),
                              QStringLiteral("U"),          QStringLiteral("W time"),   QStringLiteral("D date"),
                              QStringLiteral("X blob")};
    OracleTable table;
    table.kinds = {Kind::Number, Kind::Number, Kind::Number, Kind::Number, Kind::Number,
                   Kind::Text,   Kind::Number, Kind::Time,   Kind::Date,   Kind::Number};
    QStringList names;
    for (const QString &column : columns)
        names << column.section(' ', 0, 0);
    QList<QVariantList> rows;
    for (int id = 0; id < rowCount; ++id) {
        QVariantList row{id};
        for (int c = 1; c < columns.size(); ++c)
            row << cell(names.at(c) == QLatin1String("X"));
        rows << row;
    }
    // The notable numbers in every column at least once, and twins side by
    // side in each.
    for (int n = 0; n < notableNumbers().size(); ++n) {
        QVariantList row{rows.size()};
        for (int c = 1; c < columns.size(); ++c)
            row << notableNumbers().at((n + c) % notableNumbers().size());
        rows << row;
    }
    for (const QVariant &value : twins) {
        QVariantList row{rows.size()};
        for (int c = 1; c < columns.size(); ++c)
            row << (names.at(c) == QLatin1String("X") && value.userType() == QMetaType::Double ? QVariant(qint64(42))
                                                                                             : value);
        rows << row;
    }
    rows << QVariantList{rows.size(), QStringLiteral("4915112345678"), QStringLiteral("2147483648"),
                         QStringLiteral("9007199254740992"), QStringLiteral("8949020000123456789"),
                         QStringLiteral("89490200001234567890"), QStringLiteral("-9"), QStringLiteral("18:00:00"),
                         QStringLiteral("2020-01-02"), QStringLiteral("7")};
    const QString file = TestHarness::sandbox() + QStringLiteral("/values-%1.sqlite").arg(options.size());
    const QString source = QStringLiteral("Values%1").arg(options.size());
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("V"), columns, rows));
    QVERIFY(OdbcFixture::addDataSource(source, file, options));

    // The oracle: what the file holds, read by SQLite itself, and the text
    // the record table shows for it.
    QHash<int, QStringList> held;
    QHash<int, QList<bool>> heldNull;
    {
        const QString connection = QStringLiteral("held-values");
        const auto removeHeld = qScopeGuard([&] { QSqlDatabase::removeDatabase(connection); });
        QSqlDatabase sqlite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        sqlite.setDatabaseName(file);
        QVERIFY(sqlite.open());
        QSqlQuery query(sqlite);
        query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        QString select = QStringLiteral("SELECT id");
        for (const QString &name : qAsConst(names))
            select += QStringLiteral(", typeof(%1), %1").arg(name);
        QVERIFY(query.exec(select + QStringLiteral(" FROM V")));
        while (query.next()) {
            QStringList texts;
            QList<bool> empty;
            for (int c = 0; c < columns.size(); ++c) {
                const QString type = query.value(1 + 2 * c).toString();
                QVERIFY2(type != QLatin1String("blob"), qPrintable(names.at(c)));
                texts << shownOfHeld(type, query.value(2 + 2 * c));
                empty << (type == QLatin1String("null"));
            }
            held.insert(query.value(0).toInt(), texts);
            heldNull.insert(query.value(0).toInt(), empty);
        }
        query.finish();
        sqlite.close();
    }
    QCOMPARE(held.size(), rows.size());

    DBControl binding;
    binding.m_connectString = source;
    binding.m_tableName = QStringLiteral("V");
    QVERIFY(binding.reconnect(DbOdbc));
    CheckableTableModel *model = binding.m_model;
    QCOMPARE(model->rowCount(), rows.size());
    const auto idOf = [](const CheckableTableModel *of, int row) {
        return of->data(of->index(row, 0), Qt::EditRole).toInt();
    };
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStringList &expected = held.value(idOf(model, row));
        const QSqlRecord record = model->record(row);
        for (int c = 0; c < columns.size(); ++c) {
            const QByteArray context =
                QStringLiteral("id %1, column %2").arg(idOf(model, row)).arg(columns.at(c)).toUtf8();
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
        tickedIds << idOf(model, row);
    }
    model->setCheckedRows(tickedRows);
    for (int column = 1; column < columns.size(); ++column) {
        model->sort(column, column % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        QList<int> ids;
        for (int row : model->checkedRows())
            ids << idOf(model, row);
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, tickedIds);
    }

    // Conditions drawn from the values shown, in the model's order now.
    for (int row = 0; row < model->rowCount(); ++row) {
        table.shown << held.value(idOf(model, row));
        table.nulls << heldNull.value(idOf(model, row));
    }
    static const QStringList typedTimes{"18:00", "18:00:00", "18:00:00.25", "18:00:00.250", "08:15", "2020-01-02",
                                        "2021-06-30 08:15:00.5", "2021/06/30"};
    static const QStringList typedInfinities{"inf", "-inf", "INF", "+Infinity", "1e308", "-1e308"};
    const auto typed = [&](int column) {
        const QString from = table.shown.at(int(random.bounded(table.shown.size()))).at(column);
        const OracleNumber number = oracleNumber(from);
        switch (random.bounded(8)) {
        case 1:
            if (number.valid && number.infinity == 0)
                return numberNeighbour(random, from);
            return typedInfinities.at(int(random.bounded(typedInfinities.size())));
        case 2:
            return twins.at(int(random.bounded(twins.size()))).toString();
        case 3:
            return typedNear(random, generatedTime(random, false), from);
        case 4:
            return typedTimes.at(int(random.bounded(typedTimes.size())));
        case 5:
            if (!from.isEmpty())
                return generatedValue(random, {from});
            return generatedText(random);
        default:
            return from.isEmpty() ? generatedText(random) : from;
        }
    };
    DbFindDlg find;
    find.setModel(model);
    DbFilterDlg filter;
    filter.setModel(model);
    RoundCounts counts;
    for (int round = 0; round < rounds; ++round) {
        QVector<OracleCondition> conditions;
        const int count = 1 + int(random.bounded(2));
        for (int i = 0; i < count; ++i) {
            const int column = 1 + int(random.bounded(columns.size() - 1));
            const int op = int(random.bounded(QtDbQueryWidget::IsNotNull + 1));
            conditions << OracleCondition{column, op, typed(column)};
        }
        const bool orLinked = random.bounded(2) == 1;
        const QByteArray context = setConditions(find, filter, names, conditions, orLinked, round);
        checkRound(find, filter, model, table, conditions, orLinked, idOf, context, &counts);
        if (QTest::currentTestFailed())
            return;
    }
    qDebug("%d rows, %d rounds, %d refused, %d rows found", int(rows.size()), rounds, counts.refused, counts.found);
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
