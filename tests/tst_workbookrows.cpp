// Generated workbooks against a model of what their sheets hold: every row
// the reader builds, whether it keeps the table or hands each row on as it
// builds it, whether the driver binds the sheet or previews its first rows,
// is the row the model says, value by value. The sheets draw what a
// worksheet part can hold: numbers as workbooks write them (signs, leading
// zeros, more digits than a whole number keeps, fractions, exponents),
// booleans, errors, dates by their style, shared strings (empty ones, long
// ones shown by many cells, equal texts under different indexes, blanks,
// line breaks, other scripts), inline and formula strings, cells with and
// without references, out of order and given twice, rows given twice, out
// of order and far apart, columns beyond 127 and up to the last one.
//
// TOMBRA_WORKBOOK_ROUNDS sets the number of workbooks (default 150).
//
// Twin workbooks, the same cells as .xls and as .xlsx, bind to the texts
// Excel shows for them: dates and times by their format, from the
// fixture script (TOMBRA_TWIN_ROUNDS, default 4), and cells of every kind
// written record by record (TOMBRA_XLS_ROUNDS, default 40, 12 under the
// sanitizers): numbers as NUMBER, RK and MULRK records, in General or in
// number formats of the workbook's own (numbered as Excel numbers them,
// or from 50 as Gnumeric does), shared and inline
// texts, formulas of
// every result (a number, a date, a text in the record that follows, long
// ones carried on in CONTINUE records, a boolean, an error, an empty
// text), booleans and errors, in Excel 97-2003 and Excel 95 form, with and
// without a code page, in order and out of it, cells given twice
// (TOMBRA_XLS_SEED sets their generator's seed, default 7777).

#include "support/BiffWriter.h"
#include "support/CountingProgress.h"
#include "support/HeapBytes.h"
#include "support/KeptRows.h"
#include "support/LocalZone.h"
#include "support/TestHarness.h"
#include "support/XlsxWriter.h"

#include "core/RecordText.h"
#include "database/CompoundFile.h"
#include "database/DbConnectionFactory.h"
#include "database/FileSqlDriver.h"
#include "database/TableData.h"
#include "database/WorkbookReader.h"
#include "database/SchemaIni.h"
#include "database/XlsFile.h"
#include "database/XlsReader.h"
#include "database/XlsxReader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QMap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextCodec>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// The sanitizers' builds work several times slower: the generated checks
// draw fewer workbooks there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The shares of each writer's damaged files (everyRecordOfAWritersWorkbook-
// DamagedIsRefusedOrReadWhole), rows the program's parts take apart: a
// count that shares no factor with 100, so that the files also read
// through the helper (every 100th) fall in every share alike.
constexpr int kDamageShares = 7;

using XlsxWriter::columnName;
using XlsxWriter::escaped;

// A whole number written as its digits is held as the number; anything
// else keeps the text a workbook shows for it.
bool plainDigits(const QString &text)
{
    bool digits = !text.isEmpty() && text != QLatin1String("-");
    for (int i = text.startsWith(QLatin1Char('-')) ? 1 : 0; i < text.size() && digits; ++i)
        digits = text.at(i).isDigit() && text.at(i).unicode() < 128;
    return digits;
}

QVariant numberCell(const QString &written)
{
    QString text = written.trimmed();
    // A zero with a sign is the zero Excel shows.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0)
        text.remove(0, 1);
    if (!plainDigits(text))
        text = RecordText::ofNumber(text.toDouble());
    if (!plainDigits(text))
        return text;
    const int count = text.size() - (text.startsWith(QLatin1Char('-')) ? 1 : 0);
    if (count > 18 || (text.at(text.size() - count) == QLatin1Char('0') && text.size() > 1))
        return text;
    return text.toLongLong();
}

// One generated workbook: its parts, and what the model says the sheet
// holds, cell by cell, by row and column.
struct Generated
{
    QByteArray sheet;
    QByteArray strings;
    std::map<int, std::map<int, QVariant>> cells; // nulls erase
};

class Generator
{
public:
    explicit Generator(quint32 seed)
        : m_random(seed)
    {
    }

    Generated next()
    {
        Generated g;
        makeStrings();
        QByteArray sst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        for (const QString &s : qAsConst(m_strings))
            sst += "<si><t xml:space=\"preserve\">" + escaped(s) + "</t></si>";
        g.strings = sst + "</sst>";

        QByteArray data;
        const int widest = pick(8) == 0 ? 2000 : (pick(4) == 0 ? 300 : 12);
        const int rowElements = pick(30);
        int row = -1;
        for (int e = 0; e < rowElements; ++e) {
            // The row's number: the next, a repeated or earlier one, one
            // far on, or none (the next).
            const int how = pick(10);
            int number = row + 1;
            if (how == 0 && row > 0)
                number = pick(row + 1);
            else if (how == 1)
                number = row + 2 + pick(2000);
            const bool withNumber = how != 2 || row < 0;
            if (!withNumber)
                number = row + 1;
            row = number;
            data += withNumber ? QByteArray("<row r=\"") + QByteArray::number(row + 1) + "\">" : QByteArray("<row>");
            int column = -1;
            const int count = pick(widest > 12 ? 40 : 14);
            for (int i = 0; i < count; ++i) {
                const bool withRef = pick(3) != 0;
                int at = column + 1;
                if (withRef) {
                    const int where = pick(6);
                    if (where == 0)
                        at = pick(qMax(1, column + 1)); // earlier, or given again
                    else if (where == 1)
                        at = column + 1 + pick(widest);
                    at = qMin(at, 1999);
                }
                if (!withRef && at > 1999)
                    break;
                column = at;
                data += "<c";
                if (withRef)
                    data += " r=\"" + columnName(at).toLatin1() + QByteArray::number(row + 1) + "\"";
                QVariant value;
                bool placed = true;
                data += cell(&value, &placed);
                if (placed) {
                    if (value.isNull())
                        g.cells[row].erase(at);
                    else
                        g.cells[row][at] = value;
                }
            }
            data += "</row>";
        }
        g.sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                  "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                  + data + "</sheetData></worksheet>";
        return g;
    }

private:
    int pick(int n) { return n <= 1 ? 0 : int(m_random.bounded(quint32(n))); }

    QString text()
    {
        static const QStringList pieces{
            QStringLiteral("Anne"), QStringLiteral("Chloé"), QStringLiteral("名前"), QStringLiteral("😀"),
            QStringLiteral(" "), QStringLiteral("a\nb"), QStringLiteral("c\r\nd"), QStringLiteral("\t"),
            QStringLiteral("42"), QStringLiteral("007"), QStringLiteral("-3.5"), QStringLiteral("2021-06-30"),
            QStringLiteral("2021-06-30 08:15:00"), QStringLiteral("%_!'\"[]"), QStringLiteral("<&>"),
            QStringLiteral("1e5"), QStringLiteral("x\ry"), QString(QChar(0)), QStringLiteral("\x01\x1f"),
            QStringLiteral("_x000D_"), QStringLiteral("_x005F_"), QStringLiteral("a_x"), QStringLiteral("_x12G4_"),
            QStringLiteral("18:00:00"), QString(QChar(0xFEFF)), QString(QChar(0xFFFE)),
            QStringLiteral("\uFEFF\uFEFF")};
        switch (pick(8)) {
        case 0:
            return QString();
        case 1: {
            // Long: kept once however many cells show it.
            QString longText;
            const QString piece = pieces.at(pick(pieces.size()));
            while (longText.size() < 256 + pick(3000))
                longText += piece + QString::number(pick(10));
            return longText;
        }
        default: {
            QString t;
            for (int n = 1 + pick(3); n > 0; --n)
                t += pieces.at(pick(pieces.size()));
            return t;
        }
        }
    }

    void makeStrings()
    {
        m_strings.clear();
        for (int n = pick(20); n >= 0; --n) {
            // Now and then a text given again under another index.
            m_strings << (m_strings.isEmpty() || pick(5) != 0 ? text() : m_strings.at(pick(m_strings.size())));
        }
    }

    // One cell's attributes and content; value is what it leaves at its
    // place (null: nothing), placed whether it is placed at all.
    QByteArray cell(QVariant *value, bool *placed)
    {
        switch (pick(11)) {
        case 0: {
            const int index = pick(m_strings.size());
            const QString s = m_strings.at(index);
            *value = s.isEmpty() ? QVariant() : QVariant(s);
            return " t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
        }
        case 1: {
            const QString s = text();
            *placed = !s.isEmpty();
            *value = s;
            return " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + escaped(s) + "</t></is></c>";
        }
        case 2: {
            const QString s = text();
            *placed = !s.isEmpty();
            *value = s;
            return " t=\"str\"><f>A1</f><v>" + escaped(s) + "</v></c>";
        }
        case 3: {
            const bool b = pick(2) == 0;
            *value = b;
            return QByteArray(" t=\"b\"><v>") + (b ? "1" : "0") + "</v></c>";
        }
        case 4:
            // An error shows as Excel writes it.
            if (pick(2) == 0) {
                *value = QStringLiteral("#N/A");
                return QByteArray(" t=\"e\"><v>#N/A</v></c>");
            }
            *placed = false;
            return QByteArray("/>");
        case 5:
            return dateCell(value);
        case 6:
            return timeCell(value);
        default: {
            static const char *const numbers[] = {"0",    "-0",   "7",          "-12",   "007",  "1.5",
                                                  "1.50", "-0.25", "1e3",       "2.5E-3", "123456789012345678",
                                                  "1234567890123456789", "-999999999999999999", "3.14159"};
            QByteArray written = numbers[pick(int(sizeof numbers / sizeof *numbers))];
            if (pick(3) == 0)
                written = (pick(2) ? "" : "-") + QByteArray::number(m_random.generate64() >> pick(64));
            *value = numberCell(QString::fromLatin1(written));
            return "><v>" + written + "</v></c>";
        }
        }
    }

    // A date, or a date and a time of day (now and then in the hour the
    // clocks of central Europe skip in spring), of style 1 or 4.
    QByteArray dateCell(QVariant *value)
    {
        // Days from the 1900 system's day 61 on (1 March 1900), which it
        // counts from 30 December 1899.
        const QDate start(1899, 12, 30);
        const int days = pick(4) == 0 ? int(start.daysTo(QDate(2021, 3, 28))) : 61 + pick(60000);
        const bool skipped = days == start.daysTo(QDate(2021, 3, 28));
        const int seconds = skipped ? 2 * 3600 + pick(3600) : (pick(3) == 0 ? pick(86400) : 0);
        const QDate date = start.addDays(days);
        // Style 4 shows a time of day, also at midnight.
        const bool clock = pick(2) == 1;
        if (seconds == 0 && !clock)
            *value = date;
        else
            *value = QDateTime(date, QTime(0, 0).addSecs(seconds), Qt::UTC);
        const QByteArray written = QByteArray::number(days + seconds / 86400.0, 'g', 17);
        return QByteArray(" s=\"") + (clock ? "4" : "1") + "\"><v>" + written + "</v></c>";
    }

    // A time of day (style 2), or hours that may pass a day (style 3): the
    // time as the text "HH:mm:ss".
    QByteArray timeCell(QVariant *value)
    {
        const bool elapsed = pick(2) == 0;
        const int days = elapsed ? pick(3) : 0;
        const int seconds = pick(86400);
        const qint64 hours = days * 24 + seconds / 3600;
        *value = QStringLiteral("%1:%2:%3")
                     .arg(hours, 2, 10, QLatin1Char('0'))
                     .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        const QByteArray written = QByteArray::number(days + seconds / 86400.0, 'g', 17);
        return QByteArray(" s=\"") + (elapsed ? "3" : "2") + "\"><v>" + written + "</v></c>";
    }

    QRandomGenerator m_random;
    QStringList m_strings;
};

bool writeWorkbook(const QString &path, const Generated &g, bool date1904 = false,
                   const QByteArray &styles = QByteArray())
{
    return XlsxWriter::write(path, g.sheet, g.strings, date1904, QStringLiteral("Staff"), styles);
}

// The sheet as the model says a table holds it: the first row names the
// columns, rows without a value stay out, each row ends at its last value.
struct Expected
{
    QStringList header;
    QVector<QVector<QVariant>> rows;
};

Expected expected(const Generated &g)
{
    Expected e;
    for (const auto &row : g.cells) {
        QVector<QVariant> cells;
        for (const auto &cell : row.second) {
            if (cells.size() <= cell.first)
                cells.resize(cell.first + 1);
            cells[cell.first] = cell.second;
        }
        if (row.first == 0) {
            for (const QVariant &name : qAsConst(cells))
                e.header << TableData::stored(name, TableData::Text).toString();
        } else if (!cells.isEmpty()) {
            e.rows << cells;
        }
    }
    return e;
}

// The same values, and of the same type.
QString difference(const QVector<QVariant> &got, const QVector<QVariant> &want)
{
    if (got.size() != want.size())
        return QStringLiteral("%1 cells, not %2").arg(got.size()).arg(want.size());
    for (int c = 0; c < got.size(); ++c) {
        if (got.at(c).userType() != want.at(c).userType() || got.at(c) != want.at(c))
            return QStringLiteral("column %1: %2 (%3), not %4 (%5)")
                .arg(c)
                .arg(got.at(c).toString().left(60), QString::fromLatin1(got.at(c).typeName()),
                     want.at(c).toString().left(60), QString::fromLatin1(want.at(c).typeName()));
    }
    return QString();
}

// What the driver gives for a cell of a column of that type.
QVariant driverValue(const QVariant &cell, TableData::ColumnType type)
{
    const QVariant stored = TableData::stored(cell, type);
    if (stored.isNull())
        return QVariant();
    const QString text = stored.toString();
    if (type == TableData::Date)
        return QDate::fromString(text, Qt::ISODate);
    if (type == TableData::DateTime)
        return QDateTime(QDate::fromString(text.left(10), Qt::ISODate), QTime::fromString(text.mid(11), Qt::ISODate),
                         Qt::UTC);
    return text;
}

// A workbook of these parts, the shared strings given.
Generated shaped(const QByteArray &rows, const QStringList &strings)
{
    Generated g;
    g.sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
              + rows + "</sheetData></worksheet>";
    g.strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const QString &s : strings)
        g.strings += "<si><t>" + escaped(s) + "</t></si>";
    g.strings += "</sst>";
    return g;
}


// The serial-number oracle: what a cell of a date, date-time, time or
// elapsed format shows for a serial number made of whole milliseconds
// (never half a second past a whole one), worked out from the days and
// the milliseconds with the civil calendar, apart from the reader.
struct Serial
{
    qint64 ms = 0; // since the start of the date system's day 0
    double number() const { return double(ms) / 86400000.0; }
};

QString twoDigits(qint64 n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// The date of a day counted from 1970-01-01 (the civil calendar's rule
// of leap years, each 400 years of 146097 days).
QString civilDate(qint64 days)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return QString::number(year).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + twoDigits(month)
           + QLatin1Char('-') + twoDigits(day);
}

enum class Shown { Date, DateTime, Time, Elapsed };

QString shownText(const Serial &serial, Shown shown, bool date1904)
{
    const qint64 seconds = (serial.ms + 500) / 1000;
    const QString clock = twoDigits(seconds % 86400 / 3600) + QLatin1Char(':') + twoDigits(seconds % 3600 / 60)
                          + QLatin1Char(':') + twoDigits(seconds % 60);
    if (shown == Shown::Time)
        return clock;
    if (shown == Shown::Elapsed)
        return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds % 3600 / 60) + QLatin1Char(':')
               + twoDigits(seconds % 60);
    // Day 1 of the 1900 system is 1900-01-01, and it counts a 29 February
    // 1900 (day 60) that never was; day 0 of the 1904 system is 1904-01-01.
    const qint64 day = seconds / 86400;
    const qint64 fromEpoch = date1904 ? day - 24107 : day >= 61 ? day - 25569 : day - 25568;
    const QString date = civilDate(fromEpoch);
    return shown == Shown::Date ? date : date + QLatin1Char(' ') + clock;
}

// Writes the rows (numbers as serial numbers in their column's format,
// texts as texts) as file.xls and file.xlsx through the fixture script.
// With mini, the .xls keeps its workbook in the compound file's mini
// stream (as some programs write a small one).
bool writeTwins(const QString &file, const QStringList &formats, const QJsonArray &rows, bool date1904,
                int repeat = 1, bool stored = false, bool mini = false)
{
    QJsonObject spec{{QStringLiteral("date1904"), date1904},
                     {QStringLiteral("formats"), QJsonArray::fromStringList(formats)},
                     {QStringLiteral("rows"), rows},
                     {QStringLiteral("repeat"), repeat},
                     {QStringLiteral("stored"), stored},
                     {QStringLiteral("mini"), mini}};
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The system's python has the Debian packages the script needs.
    script.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                    : QStringLiteral("python3"),
                 {QStringLiteral(TOMBRA_TEST_DATA "/database/make_twin_workbooks.py"), file});
    if (!script.waitForStarted(60000))
        return false;
    script.write(QJsonDocument(spec).toJson(QJsonDocument::Compact));
    script.closeWriteChannel();
    return script.waitForFinished(120000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

// The rows of the sheet "Sheet" of a workbook bound through the driver,
// each value as an item prints it.
QVector<QStringList> boundTexts(const QString &file, QString *error, const QString &keep = QString(),
                                const QString &sheet = QStringLiteral("Sheet"))
{
    QVector<QStringList> rows;
    const QString name = keep.isEmpty() ? QStringLiteral("twin") : keep;
    const bool text = file.endsWith(QLatin1String(".csv"));
    {
        QSqlDatabase db = QSqlDatabase::contains(name)
                              ? QSqlDatabase::database(name)
                              : DbConnectionFactory::add(
                                  name, text ? QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=%1")
                                                   .arg(QFileInfo(file).path())
                                             : QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, "
                                                              "*.xlsm, *.xlsb)};DBQ=%1")
                                                   .arg(file));
        if (!db.isOpen() && !db.open()) {
            *error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(text ? QStringLiteral("SELECT * FROM [%1]").arg(QFileInfo(file).fileName())
                                 : QStringLiteral("SELECT * FROM [%1$]").arg(sheet)))
                *error = query.lastError().text();
            while (query.next()) {
                QStringList row;
                for (int c = 0; c < query.record().count(); ++c)
                    row << RecordText::of(query.value(c));
                rows << row;
            }
        }
    }
    if (keep.isEmpty())
        DbConnectionFactory::remove(name);
    return rows;
}

// ---------------------------------------------------------------------------
// Twins of cells of every kind, written record by record.

// What a cell gives its column: the column's type follows from its cells.
enum class Held { Whole, Real, Day, Moment, Text, None };

struct TwinCell
{
    Held held = Held::None;
    QString shown;  // as Excel shows it (a date as 2021-06-30)
    QByteArray xls; // its records
    QByteArray xlsx; // its <c> element
    // An RK number that may go into a MULRK record with its neighbours.
    bool inMulRk = false;
    int xf = 0;
    quint32 rk = 0;
};

struct Twins
{
    BiffWriter::Book book;
    Generated xlsx;
    QByteArray styles; // of the .xlsx
    bool date1904 = false;
    bool ordered = true;
    QVector<QStringList> want; // the rows as bound, each value as it prints
};

class TwinGenerator
{
public:
    explicit TwinGenerator(quint32 seed)
        : m_random(seed)
    {
    }

    Twins next(int round)
    {
        Twins t;
        t.date1904 = pick(3) == 0;
        t.ordered = round % 3 != 2;
        m_biff8 = round % 4 != 3;
        m_codePage = m_biff8 ? (pick(2) ? 1200 : -1) : QVector<int>{-1, 1252, 1251}.at(pick(3));
        m_date1904 = t.date1904;
        m_sst.clear();
        m_xlsxStrings.clear();
        t.book.biff8 = m_biff8;
        t.book.date1904 = t.date1904;
        t.book.codePage = m_codePage;
        // The cell formats: 0 General, 1 a date and 2 a time of day
        // (built-in), 3 elapsed hours, 4 a date and a time of day, 5-8
        // numbers (the workbook's own); those numbered from 164 as Excel
        // numbers them, or from 50 as Gnumeric does, under the numbers of
        // Excel's built-in East Asian dates and times, which they stand
        // over. The .xlsx holds the same.
        t.book.formats = QStringList{QStringLiteral("[h]:mm"), QStringLiteral("yyyy-mm-dd hh:mm"),
                                     QStringLiteral("00000"),  QStringLiteral("0.000"),
                                     QStringLiteral("0.0%"),   QStringLiteral("#,##0.0")};
        t.book.firstFormat = round % 3 == 1 ? 50 : 164;
        t.book.xfFormats = {0, 14, 20};
        for (int i = 0; i < t.book.formats.size(); ++i)
            t.book.xfFormats << t.book.firstFormat + i;
        t.styles = XlsxWriter::styles(t.book.formats, t.book.firstFormat, t.book.xfFormats);

        const int columns = 1 + pick(7);
        const int rows = pick(30);
        QVector<int> themes;
        for (int c = 0; c < columns; ++c)
            themes << pick(8);
        // The units written, in the order written: each a cell's records
        // and its element, at its place.
        struct Unit
        {
            int row;
            QByteArray xls;
            QByteArray xlsx;
        };
        QVector<Unit> units;
        std::map<int, std::map<int, TwinCell>> final;
        for (int c = 0; c < columns; ++c) {
            const TwinCell header = textCell(0, c, QStringLiteral("C%1").arg(c), pick(2));
            units << Unit{0, header.xls, header.xlsx};
        }
        for (int r = 1; r <= rows; ++r) {
            QVector<TwinCell> row;
            for (int c = 0; c < columns; ++c)
                row << cell(r, c, themes.at(c));
            // Neighbouring RK numbers go into one MULRK record now and then.
            for (int c = 0; c < columns;) {
                int end = c;
                while (end < columns && row.at(end).inMulRk)
                    ++end;
                if (end - c >= 2 && pick(2)) {
                    QVector<QPair<int, quint32>> cells;
                    QByteArray elements;
                    for (int i = c; i < end; ++i) {
                        cells << qMakePair(row.at(i).xf, row.at(i).rk);
                        elements += row.at(i).xlsx;
                    }
                    units << Unit{r, BiffWriter::mulRk(r, c, cells), elements};
                    c = end;
                    continue;
                }
                const int at = qMax(c + 1, end);
                for (int i = c; i < at; ++i) {
                    if (!t.ordered && pick(6) == 0 && row.at(i).held != Held::None) {
                        // Given twice: first another value, then this one.
                        const TwinCell earlier = cell(r, i, pick(8));
                        units << Unit{r, earlier.xls + row.at(i).xls, earlier.xlsx + row.at(i).xlsx};
                        continue;
                    }
                    units << Unit{r, row.at(i).xls, row.at(i).xlsx};
                }
                c = at;
            }
            for (int c = 0; c < columns; ++c)
                final[r][c] = row.at(c);
        }
        if (!t.ordered) {
            for (int i = units.size() - 1; i > 0; --i)
                std::swap(units[i], units[pick(i + 1)]);
        }

        BiffWriter::Sheet sheet;
        sheet.name = QStringLiteral("Staff");
        QByteArray data;
        int open = -1;
        for (const Unit &unit : qAsConst(units)) {
            sheet.records += unit.xls;
            if (unit.row != open || !t.ordered) {
                if (open >= 0)
                    data += "</row>";
                data += "<row r=\"" + QByteArray::number(unit.row + 1) + "\">";
                open = unit.row;
            }
            data += unit.xlsx;
        }
        if (open >= 0)
            data += "</row>";
        t.book.sheets << sheet;
        t.book.strings = m_sst;
        t.xlsx = shaped(data, m_xlsxStrings);

        // The oracle: each column's type from what its cells hold, then
        // each value as it prints in that column.
        QVector<int> kinds(columns); // bits of the Held values seen
        for (const auto &row : final) {
            for (const auto &c : row.second) {
                if (c.second.held != Held::None)
                    kinds[c.first] |= 1 << int(c.second.held);
            }
        }
        const int day = 1 << int(Held::Day);
        const int moment = 1 << int(Held::Moment);
        QVector<bool> dateTimes;
        for (const int held : qAsConst(kinds))
            dateTimes << ((held & moment) && (held & ~(day | moment)) == 0);
        for (const auto &row : final) {
            QStringList texts;
            bool any = false;
            for (int c = 0; c < columns; ++c) {
                const TwinCell &cell = row.second.at(c);
                any = any || cell.held != Held::None;
                texts << (cell.held == Held::Day && dateTimes.at(c) ? cell.shown + QStringLiteral(" 00:00:00")
                                                                     : cell.shown);
            }
            if (any)
                t.want << texts;
        }
        return t;
    }

private:
    int pick(int n) { return n <= 1 ? 0 : int(m_random.bounded(quint32(n))); }

    static QByteArray where(int row, int column)
    {
        return " r=\"" + columnName(column).toLatin1() + QByteArray::number(row + 1) + "\"";
    }

    QString text()
    {
        if (!m_biff8) {
            // In the workbook's code page (Western European unless it
            // names Cyrillic).
            static const QStringList western{QStringLiteral("Anne"), QStringLiteral("Chloé"),
                                             QStringLiteral("Ærø ß"), QStringLiteral("a b")};
            static const QStringList cyrillic{QStringLiteral("Иван"), QStringLiteral("Пётр"), QStringLiteral("a b")};
            const QStringList &texts = m_codePage == 1251 ? cyrillic : western;
            return texts.at(pick(texts.size()));
        }
        static const QStringList texts{QStringLiteral("Anne"),      QStringLiteral("Chloé"),
                                       QStringLiteral("名前"),      QStringLiteral("a b"),
                                       QStringLiteral("x\ny"),      QStringLiteral("tab\there"),
                                       QStringLiteral("😀 ok"),     QStringLiteral("Иван"),
                                       QStringLiteral("#N/A text"), QStringLiteral("TRUE")};
        switch (pick(10)) {
        case 0: // past one record: carried on in CONTINUE records
            return QString(8300 + pick(12000), QLatin1Char('x')) + QStringLiteral("end");
        case 1:
            return QString(4200 + pick(9000), QChar(0x540D)) + QStringLiteral("end");
        default:
            return texts.at(pick(texts.size()));
        }
    }

    // A text cell: shared, inline, or a formula's result.
    TwinCell textCell(int row, int column, const QString &value, int how)
    {
        TwinCell c;
        c.held = value.isEmpty() ? Held::None : Held::Text;
        c.shown = value;
        const QByteArray at = where(row, column);
        switch (how % 3) {
        case 0:
            if (m_biff8) {
                c.xls = BiffWriter::labelSst(row, column, 0, m_sst.size());
                m_sst << value;
            } else {
                c.xls = BiffWriter::label(row, column, 0, value, false, m_codePage < 0 ? 1252 : m_codePage);
            }
            c.xlsx = "<c" + at + " t=\"s\"><v>" + QByteArray::number(m_xlsxStrings.size()) + "</v></c>";
            m_xlsxStrings << value;
            break;
        case 1:
            c.xls = BiffWriter::label(row, column, 0, value, m_biff8, m_codePage < 0 ? 1252 : m_codePage);
            c.xlsx = "<c" + at + " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + escaped(value) + "</t></is></c>";
            break;
        default:
            c.xls = BiffWriter::formulaText(row, column, 0, value, m_biff8, m_codePage < 0 ? 1252 : m_codePage);
            c.xlsx = "<c" + at + " t=\"str\"><f>A1</f><v>" + escaped(value) + "</v></c>";
            break;
        }
        return c;
    }

    // A number cell of a format (xf): a NUMBER, an RK number (alone or
    // with its neighbours), or a formula's result.
    TwinCell numberCell(int row, int column, int xf, double value, const QByteArray &written)
    {
        TwinCell c;
        const QByteArray at = where(row, column);
        const QByteArray style = xf ? " s=\"" + QByteArray::number(xf) + "\"" : QByteArray();
        const quint32 rk = BiffWriter::rkOf(value);
        switch (pick(4)) {
        case 0:
            c.xls = BiffWriter::formulaNumber(row, column, xf, value);
            c.xlsx = "<c" + at + style + "><f>A1</f><v>" + written + "</v></c>";
            return c;
        case 1:
            if (rk) {
                c.xls = BiffWriter::rk(row, column, xf, rk);
                c.inMulRk = true;
                c.xf = xf;
                c.rk = rk;
                break;
            }
            Q_FALLTHROUGH();
        default:
            c.xls = BiffWriter::number(row, column, xf, value);
            break;
        }
        c.xlsx = "<c" + at + style + "><v>" + written + "</v></c>";
        return c;
    }

    TwinCell cell(int row, int column, int theme)
    {
        // Each column leans to one kind of value, with others among them.
        const int kind = pick(10) < 7 ? theme : pick(8);
        const QByteArray at = where(row, column);
        constexpr qint64 kDay = 86400;
        switch (kind) {
        case 0: { // a number
            struct Number
            {
                double value;
                const char *shown;
            };
            static const Number numbers[] = {{1.5, "1.5"},     {88570, "88570"}, {-0.25, "-0.25"}, {-0.0, "0"},
                                             {0, "0"},         {3.14159, "3.14159"}, {1000, "1000"},
                                             {123456789, "123456789"}, {0.1, "0.1"}, {-12, "-12"},
                                             {0.0025, "0.0025"}, {7, "7"},       {42.75, "42.75"}};
            const Number &n = numbers[pick(int(sizeof numbers / sizeof *numbers))];
            // In General or in a number format of the workbook's own.
            TwinCell c = numberCell(row, column, pick(3) == 0 ? 5 + pick(4) : 0, n.value,
                                    std::signbit(n.value) && n.value == 0 ? QByteArray("-0") : QByteArray(n.shown));
            c.held = n.value == std::floor(n.value) ? Held::Whole : Held::Real;
            c.shown = QString::fromLatin1(n.shown);
            return c;
        }
        case 1: { // a date, with a time of day or not; a date and time
            const qint64 lastDay = m_date1904 ? 2957003 : 2958465;
            qint64 day = 1 + qint64(m_random.bounded(quint32(lastDay)));
            if (!m_date1904 && day == 60)
                day = 61;
            const qint64 seconds = pick(2) ? 0 : pick(int(kDay));
            const int xf = pick(3) == 0 ? 4 : 1;
            const Serial serial{(day * kDay + seconds) * 1000};
            const bool moment = xf == 4 || seconds != 0;
            TwinCell c = numberCell(row, column, xf, serial.number(), QByteArray::number(serial.number(), 'g', 17));
            c.held = moment ? Held::Moment : Held::Day;
            c.shown = shownText(serial, moment ? Shown::DateTime : Shown::Date, m_date1904);
            return c;
        }
        case 2: { // a time of day, or an elapsed time
            const bool elapsed = pick(2);
            const Serial serial{(qint64(pick(elapsed ? 5 : 3)) * kDay + pick(int(kDay))) * 1000};
            TwinCell c = numberCell(row, column, elapsed ? 3 : 2, serial.number(),
                                    QByteArray::number(serial.number(), 'g', 17));
            c.held = Held::Text;
            c.shown = shownText(serial, elapsed ? Shown::Elapsed : Shown::Time, m_date1904);
            return c;
        }
        case 3:
        case 4:
            return textCell(row, column, text(), pick(3));
        case 5: { // a boolean
            const bool value = pick(2);
            TwinCell c;
            c.held = Held::Whole;
            c.shown = value ? QStringLiteral("1") : QStringLiteral("0");
            const bool byFormula = pick(2);
            c.xls = byFormula ? BiffWriter::formulaFlag(row, column, 0, value)
                              : BiffWriter::boolErr(row, column, 0, value ? 1 : 0, false);
            c.xlsx = "<c" + at + " t=\"b\">" + (byFormula ? "<f>A1</f>" : "") + "<v>" + (value ? "1" : "0") + "</v></c>";
            return c;
        }
        case 6: { // an error
            static const QStringList errors{QStringLiteral("#NULL!"), QStringLiteral("#DIV/0!"),
                                            QStringLiteral("#VALUE!"), QStringLiteral("#REF!"),
                                            QStringLiteral("#NAME?"), QStringLiteral("#NUM!"),
                                            QStringLiteral("#N/A")};
            const QString error = errors.at(pick(errors.size()));
            TwinCell c;
            c.held = Held::Text;
            c.shown = error;
            const bool byFormula = pick(2);
            c.xls = byFormula ? BiffWriter::formulaError(row, column, 0, BiffWriter::errorCode(error))
                              : BiffWriter::boolErr(row, column, 0, BiffWriter::errorCode(error), true);
            c.xlsx = "<c" + at + " t=\"e\">" + (byFormula ? "<f>A1</f>" : "") + "<v>" + error.toLatin1() + "</v></c>";
            return c;
        }
        default: { // a formula whose result is an empty text
            TwinCell c;
            c.xls = pick(2) ? BiffWriter::formulaEmpty(row, column, 0)
                            : BiffWriter::formulaText(row, column, 0, QString(), m_biff8);
            c.xlsx = "<c" + at + " t=\"str\"><f>A1</f><v></v></c>";
            return c;
        }
        }
    }

    QRandomGenerator m_random;
    bool m_biff8 = true;
    bool m_date1904 = false;
    int m_codePage = 1200;
    QStringList m_sst;
    QStringList m_xlsxStrings;
};

} // namespace

class TestWorkbookRows : public QObject
{
    Q_OBJECT

private slots:
    void everyPathBuildsTheRowsTheSheetHolds();
    void timesEscapesAndSkippedHoursAsShown();
    void bindingHoldsLittleBesideTheTable_data();
    void bindingHoldsLittleBesideTheTable();
    void xlsAndXlsxBindAlike();
    void xlsCellsOfEveryKindBindAsExcelShowsThem();
    void farDatesOfAnXlsBindWithinLimits();
    void xlsReadsWholeOnABusyMachine();
    void millionCellXlsBindsWithinItsMemory();
    void longSharedTextsOfOneRowBindThroughTheHelper();
    void textFilesKeepEveryCharacterInEveryEncoding();
    void damagedWorkbooksAreReadWholeOrRefused();
    void everyRecordOfAWritersWorkbookDamagedIsRefusedOrReadWhole_data();
    void everyRecordOfAWritersWorkbookDamagedIsRefusedOrReadWhole();
    void workbooksOfEveryWriterBindWhole_data();
    void workbooksOfEveryWriterBindWhole();
    void areasAsWritersDeclareThemHoldTheirCells();
    void everyKindOfRecordWritersPlaceFollowsEachWritersSizes_data();
    void everyKindOfRecordWritersPlaceFollowsEachWritersSizes();
    void ownNumberFormatsStandOverBuiltInNumbers();
    void fileReplacedKeepingSizeAndTimeIsReadAgain_data();
    void fileReplacedKeepingSizeAndTimeIsReadAgain();
};

void TestWorkbookRows::everyPathBuildsTheRowsTheSheetHolds()
{
    const int rounds = TestHarness::envNumber("TOMBRA_WORKBOOK_ROUNDS", 150);
    const QString folder = TestHarness::makeFolder(QStringLiteral("books"));
    // A zone whose clocks skip an hour: no value may fall into it.
    const LocalZone berlin("Europe/Berlin");
    Generator generator(5757);
    for (int round = 0; round < rounds; ++round) {
        const Generated g = generator.next();
        const Expected want = expected(g);
        // A file of its own each round: the driver reads it afresh.
        const QString file = folder + QStringLiteral("/book%1.xlsx").arg(round);
        QVERIFY(writeWorkbook(file, g));
        const QString where = QStringLiteral("round %1, %2").arg(round).arg(file);

        // The table kept whole.
        TableData whole;
        QString error;
        QVERIFY2(WorkbookReader::readSheet(file, QStringLiteral("Staff"), &whole, &error),
                 qPrintable(where + QStringLiteral(": ") + error));
        QCOMPARE(whole.header, want.header);
        QVERIFY2(whole.rows.size() == want.rows.size(),
                 qPrintable(where + QStringLiteral(": %1 rows, not %2").arg(whole.rows.size()).arg(want.rows.size())));
        for (int r = 0; r < want.rows.size(); ++r) {
            const QString d = difference(whole.rows.at(r), want.rows.at(r));
            QVERIFY2(d.isEmpty(), qPrintable(where + QStringLiteral(", row %1: ").arg(r) + d));
        }
        const QStringList columns = whole.columnNames();
        const QVector<TableData::ColumnType> types = whole.columnTypes();

        // Handed on row by row.
        KeptRows sink;
        TableData header;
        QVERIFY(WorkbookReader::readSheet(file, QStringLiteral("Staff"), &header, &error, -1, &sink));
        QVERIFY(sink.began);
        QVERIFY(header.rows.isEmpty());
        QCOMPARE(header.header, want.header);
        QCOMPARE(sink.columns, columns);
        QCOMPARE(sink.types, types);
        QCOMPARE(sink.rows.size(), want.rows.size());
        for (int r = 0; r < want.rows.size(); ++r)
            QVERIFY2(difference(sink.rows.at(r), want.rows.at(r)).isEmpty(), qPrintable(where));

        // The reader's preview of the first rows: the first rows of what
        // binds (a row given again further on wins there too); fewer where
        // a cell given later empties one of them.
        TableData first;
        QVERIFY(WorkbookReader::readSheet(file, QStringLiteral("Staff"), &first, &error, 10));
        QCOMPARE(first.header, want.header);
        QVERIFY2(first.rows.size() <= qMin(10, want.rows.size()), qPrintable(where));
        for (int r = 0; r < first.rows.size(); ++r) {
            const QString d = difference(first.rows.at(r), want.rows.at(r));
            QVERIFY2(d.isEmpty(), qPrintable(where + QStringLiteral(", previewed row %1: ").arg(r) + d));
        }
        // Through the driver: the wizard's preview, which imports the
        // sheet (its every cell is read), then the whole table bound from
        // that import. The preview is the first rows of what binds, as
        // they bind.
        const QString name = QStringLiteral("rows%1").arg(round);
        {
            QSqlDatabase db = DbConnectionFactory::add(
                name, QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=%1").arg(file));
            QVERIFY(db.open());
            const int imports = FileSqlDriver::importCount();
            QString refusal;
            for (const int shown : {10, -1}) {
                const QStringList columns = whole.columnNames();
                const QVector<TableData::ColumnType> types = whole.columnTypes();
                const QVector<QVector<QVariant>> &wantRows = want.rows;
                QSqlQuery query(db);
                const bool ran = query.exec(shown < 0 ? QStringLiteral("SELECT * FROM [Staff$]")
                                                      : QStringLiteral("SELECT TOP %1 * FROM [Staff$]").arg(shown));
                // What refused the preview's rows refuses the file as it
                // stands.
                if (!refusal.isEmpty()) {
                    QVERIFY2(!ran && query.lastError().text().contains(refusal), qPrintable(where));
                    continue;
                }
                // A column name that holds a NUL is no name a statement
                // can hold: the sheet is refused, naming the column.
                const auto nul = std::find_if(columns.cbegin(), columns.cend(),
                                              [](const QString &column) { return column.contains(QChar(0)); });
                if (nul != columns.cend()) {
                    refusal = QStringLiteral("The name of column %1 of the sheet Staff").arg(nul - columns.cbegin() + 1);
                    QVERIFY2(!ran && query.lastError().text().contains(refusal),
                             qPrintable(where + QStringLiteral(": ") + query.lastError().text()));
                    continue;
                }
                QVERIFY2(ran, qPrintable(where + QStringLiteral(": ") + query.lastError().text()));
                QCOMPARE(FileSqlDriver::importCount(), imports + 1);
                const QSqlRecord record = query.record();
                const int columnCount = qMax(1, columns.size());
                QCOMPARE(record.count(), columnCount);
                for (int c = 0; c < columns.size(); ++c)
                    QCOMPARE(record.fieldName(c), columns.at(c));
                const int rows = shown < 0 ? wantRows.size() : qMin(shown, wantRows.size());
                QCOMPARE(query.size(), rows);
                for (int r = 0; r < rows; ++r) {
                    QVERIFY(query.next());
                    QVector<QVariant> got;
                    QVector<QVariant> wanted;
                    for (int c = 0; c < columns.size(); ++c) {
                        got << query.value(c);
                        const QVariant cell = c < wantRows.at(r).size() ? wantRows.at(r).at(c) : QVariant();
                        wanted << driverValue(cell, types.at(c));
                    }
                    for (int c = 0; c < columns.size(); ++c) {
                        // A null of any type is the null the model has.
                        if (wanted.at(c).isNull() && got.at(c).isNull())
                            got[c] = wanted.at(c);
                    }
                    const QString d = difference(got, wanted);
                    QVERIFY2(d.isEmpty(), qPrintable(where + QStringLiteral(", %1 row %2: ")
                                                                 .arg(shown < 0 ? "bound" : "previewed")
                                                                 .arg(r)
                                                     + d));
                }
                QVERIFY(!query.next());
            }
        }
        DbConnectionFactory::remove(name);
        QFile::remove(file);
    }
}

// Times, Excel's escapes in every kind of string, and date-times in the
// hour the clocks of central Europe skip: read, bound and printed by an
// item (in the format "yyyy/MM/dd hh:mm") as the sheet shows them.
void TestWorkbookRows::timesEscapesAndSkippedHoursAsShown()
{
    const LocalZone berlin("Europe/Berlin");
    const QDateTime skipped(QDate(2021, 3, 28), QTime(2, 30), Qt::UTC);
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    struct Case
    {
        QByteArray cell;
        QVariant read;
        QString printed;
    };
    const QVector<Case> cases{
        {"<c s=\"2\"><v>0.75</v></c>", QStringLiteral("18:00:00"), QStringLiteral("18:00:00")},
        {"<c s=\"2\"><v>44377.3333333333</v></c>", QStringLiteral("08:00:00"), QStringLiteral("08:00:00")},
        {"<c s=\"3\"><v>1.5</v></c>", QStringLiteral("36:00:00"), QStringLiteral("36:00:00")},
        {"<c s=\"4\"><v>44283.104166666664</v></c>", skipped, QStringLiteral("2021/03/28 02:30")},
        {"<c t=\"d\"><v>2021-03-28T02:30:00</v></c>", skipped, QStringLiteral("2021/03/28 02:30")},
        {"<c t=\"inlineStr\"><is><t>x_x000D_y</t></is></c>", QStringLiteral("x\ry"), QStringLiteral("x\ry")},
        {"<c t=\"inlineStr\"><is><t>_x000d__x0009_</t></is></c>", QStringLiteral("\r\t"), QStringLiteral("\r\t")},
        // The shared string "_x000D_" is written "_x005F_x000D_".
        {"<c t=\"s\"><v>0</v></c>", QStringLiteral("_x000D_"), QStringLiteral("_x000D_")},
        {"<c t=\"str\"><f>A1</f><v>a_x0000_b</v></c>", nul, nul},
        {"<c t=\"inlineStr\"><is><t>_X000D_ _x00G0_ _x000D</t></is></c>", QStringLiteral("_X000D_ _x00G0_ _x000D"),
         QStringLiteral("_X000D_ _x00G0_ _x000D")},
    };
    QByteArray header = "<row r=\"1\">";
    QByteArray values = "<row r=\"2\">";
    for (int c = 0; c < cases.size(); ++c) {
        header += "<c t=\"inlineStr\"><is><t>C" + QByteArray::number(c) + "</t></is></c>";
        values += cases.at(c).cell;
    }
    const QString file = TestHarness::makeFolder(QStringLiteral("shown")) + QStringLiteral("/book.xlsx");
    QVERIFY(writeWorkbook(file, shaped(header + "</row>" + values + "</row>", {QStringLiteral("_x000D_")})));

    TableData table;
    QString error;
    QVERIFY2(WorkbookReader::readSheet(file, QStringLiteral("Staff"), &table, &error), qPrintable(error));
    QCOMPARE(table.rows.size(), 1);
    QSqlDatabase db = DbConnectionFactory::add(
        QStringLiteral("shown"),
        QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=%1").arg(file));
    QVERIFY(db.open());
    {
        QSqlQuery query(QStringLiteral("SELECT * FROM [Staff$]"), db);
        QVERIFY2(query.next(), qPrintable(query.lastError().text()));
        for (int c = 0; c < cases.size(); ++c) {
            const QVariant read = table.rows.at(0).value(c);
            QVERIFY2(read.userType() == cases.at(c).read.userType() && read == cases.at(c).read,
                     qPrintable(QStringLiteral("column %1 reads %2").arg(c).arg(read.toString())));
            QCOMPARE(RecordText::of(query.value(c), QStringLiteral("yyyy/MM/dd hh:mm")), cases.at(c).printed);
        }
    }
    DbConnectionFactory::remove(QStringLiteral("shown"));
}

void TestWorkbookRows::bindingHoldsLittleBesideTheTable_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<qint64>("most"); // bytes the binding may hold at once

    // Half a million tiny number cells, ten to a row: a few bytes a cell.
    QByteArray tiny = "<row r=\"1\">";
    for (int c = 0; c < 10; ++c)
        tiny += "<c t=\"inlineStr\"><is><t>F" + QByteArray::number(c) + "</t></is></c>";
    tiny += "</row>";
    for (int r = 2; r <= 50001; ++r) {
        tiny += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < 10; ++c)
            tiny += "<c><v>" + QByteArray::number((r + c) % 10) + "</v></c>";
        tiny += "</row>";
    }
    QTest::newRow("500,000 tiny cells") << tiny << QStringList() << qint64(500000) * 28;

    // One row of 2,000 cells that all show one string of 4,000 characters
    // (8 MB of text): the text is held by the table once, and besides only
    // while it is written.
    const QString line = QString(4000, QLatin1Char('x'));
    QByteArray many = "<row r=\"1\"><c t=\"inlineStr\"><is><t>Text</t></is></c></row><row r=\"2\">";
    for (int c = 0; c < 2000; ++c)
        many += "<c t=\"s\"><v>0</v></c>";
    many += "</row>";
    QTest::newRow("a row of 2,000 cells showing one long string")
        << many << QStringList{line} << qint64(2000) * 4000 * 15 / 4;

    // 2,000 different strings of 4,000 characters, each in a row of its own.
    QStringList distinct;
    QByteArray rows = "<row r=\"1\"><c t=\"inlineStr\"><is><t>Text</t></is></c></row>";
    for (int r = 0; r < 2000; ++r) {
        distinct << QString::number(r) + line.left(4000 - QString::number(r).size());
        rows += "<row r=\"" + QByteArray::number(r + 2) + "\"><c t=\"s\"><v>" + QByteArray::number(r) + "</v></c></row>";
    }
    QTest::newRow("2,000 different long strings") << rows << distinct << qint64(2000) * 4000 * 7 / 2;
}

// What binding a sheet holds at once, beside the table the private
// database keeps and the rows of its result: no copy of the whole table,
// and a long text that many cells show held once.
void TestWorkbookRows::bindingHoldsLittleBesideTheTable()
{
    if (!HeapBytes::counting())
        QSKIP("The sanitizers' allocator is not counted.");
    QFETCH(QByteArray, rows);
    QFETCH(QStringList, strings);
    QFETCH(qint64, most);
    const QString folder = TestHarness::makeFolder(QStringLiteral("shapes"));
    const QString file = folder + QStringLiteral("/book.xlsx");
    QVERIFY(writeWorkbook(file, shaped(rows, strings)));
    rows.clear();
    strings.clear();
    int bound = -1;
    // The steps are counted, not shown: a progress box (shown once the
    // work has taken a second) is no part of what the binding holds.
    CountingProgress steps;
    FileSqlDriver::setProgress(&steps);
    const auto unset = qScopeGuard([] { FileSqlDriver::setProgress(nullptr); });
    const qint64 growth = HeapBytes::peakGrowth([&] {
        QSqlDatabase db = DbConnectionFactory::add(
            QStringLiteral("shape"),
            QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=%1").arg(file));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT * FROM [Staff$]"), db);
            bound = query.size();
            // The first row's values, as a view shows them.
            const int columns = query.record().count();
            if (query.next()) {
                for (int c = 0; c < columns; ++c)
                    query.value(c);
            }
        }
    });
    DbConnectionFactory::remove(QStringLiteral("shape"));
    QVERIFY(bound > 0);
    QVERIFY2(growth <= most, qPrintable(QStringLiteral("%1 bytes held at most, beyond %2").arg(growth).arg(most)));
    qInfo("%lld bytes held at most (%lld allowed)", growth, most);
}

// One workbook saved as .xls and as .xlsx binds to the same texts, those
// Excel shows: dates of every year from 1900 to 9999 (and of the 1904
// system), date-times (at midnight too, also in a column that holds
// text), times of day and elapsed times, with fractions of a second
// rounded to the second.
void TestWorkbookRows::xlsAndXlsxBindAlike()
{
    const int rounds = TestHarness::envNumber("TOMBRA_TWIN_ROUNDS", 4);
    const QString folder = TestHarness::makeFolder(QStringLiteral("twins"));
    const QStringList formats{QStringLiteral("yyyy-mm-dd"), QStringLiteral("yyyy-mm-dd hh:mm:ss"),
                              QStringLiteral("hh:mm:ss"), QStringLiteral("[h]:mm:ss"),
                              QStringLiteral("yyyy-mm-dd hh:mm:ss")};
    const QVector<Shown> shown{Shown::Date, Shown::DateTime, Shown::Time, Shown::Elapsed, Shown::DateTime};
    QRandomGenerator random(2100);
    constexpr qint64 kDayMs = 86400000;
    for (int round = 0; round < rounds; ++round) {
        const bool date1904 = round % 2 == 1;
        // The last day, 9999-12-31, and 2100-03-01, the first day past
        // the century's February without a leap day.
        const qint64 lastDay = date1904 ? 2957003 : 2958465;
        const qint64 centuryDay = date1904 ? 71648 : 73110;
        const auto day = [&]() -> qint64 {
            switch (random.bounded(6)) {
            case 0:
                return lastDay - random.bounded(3);
            case 1:
                return centuryDay + random.bounded(-2, 3);
            case 2:
                return random.bounded(1, 200) + (date1904 ? 0 : (random.bounded(2) ? 0 : 60));
            default:
                return random.bounded(1, int(lastDay) + 1);
            }
        };
        const auto timeOfDay = [&]() -> qint64 {
            switch (random.bounded(6)) {
            case 0:
                return 0; // midnight
            case 1:
                return kDayMs - 1 - random.bounded(400); // rounds up to the next day
            case 2:
                return qint64(random.bounded(int(kDayMs / 1000))) * 1000 + 499; // rounds down
            case 3:
                return qint64(random.bounded(int(kDayMs / 1000))) * 1000 + 501; // rounds up
            default: {
                const qint64 ms = random.bounded(int(kDayMs));
                return ms % 1000 == 500 ? ms + 1 : ms;
            }
            }
        };
        // Every fourth workbook small, its .xls in a compound file's mini
        // stream.
        const bool mini = round % 4 == 2;
        QJsonArray rows;
        QVector<QStringList> want;
        for (int r = 0; r < (mini ? 4 : 40); ++r) {
            QVector<Serial> cells(formats.size());
            qint64 d = r == 0 ? lastDay : day();
            // The 1900 system's day 60 is a day no calendar has.
            if (!date1904 && d == 60)
                d = 61;
            cells[0].ms = d * kDayMs;
            // (Past 9999-12-31 23:59:59 a cell keeps its number.)
            const qint64 lastMs = (lastDay + 1) * kDayMs - 501;
            cells[1].ms = qMin(d * kDayMs + timeOfDay(), lastMs);
            cells[2].ms = qint64(random.bounded(3)) * kDayMs + timeOfDay();
            cells[3].ms = qint64(random.bounded(20000)) * kDayMs / 24 + timeOfDay();
            cells[4].ms = qMin(d * kDayMs + (random.bounded(2) ? 0 : timeOfDay()), lastMs);
            QJsonArray row;
            QStringList texts;
            for (int c = 0; c < formats.size(); ++c) {
                if (c == 4 && r % 3 == 0) {
                    row << QStringLiteral("text %1").arg(r);
                    texts << QStringLiteral("text %1").arg(r);
                } else {
                    row << cells.at(c).number();
                    texts << shownText(cells.at(c), shown.at(c), date1904);
                }
            }
            rows << row;
            want << texts;
        }
        const QString file = folder + QStringLiteral("/book%1").arg(round);
        QVERIFY(writeTwins(file, formats, rows, date1904, 1, false, mini));
        for (const QString &suffix : {QStringLiteral(".xls"), QStringLiteral(".xlsx")}) {
            QString error;
            const QVector<QStringList> got = boundTexts(file + suffix, &error);
            const QString where = QStringLiteral("round %1, %2").arg(round).arg(file + suffix);
            QVERIFY2(error.isEmpty(), qPrintable(where + QStringLiteral(": ") + error));
            QCOMPARE(got.size(), want.size());
            for (int r = 0; r < want.size(); ++r) {
                for (int c = 0; c < formats.size(); ++c) {
                    QVERIFY2(got.at(r).value(c) == want.at(r).at(c),
                             qPrintable(where + QStringLiteral(", row %1 column %2 (%3): %4, not %5")
                                                    .arg(r)
                                                    .arg(c)
                                                    .arg(rows.at(r).toArray().at(c).toVariant().toString(),
                                                         got.at(r).value(c), want.at(r).at(c))));
                }
            }
        }
        QFile::remove(file + QStringLiteral(".xls"));
        QFile::remove(file + QStringLiteral(".xlsx"));
    }
}

// One workbook saved as .xls and as .xlsx binds to the texts Excel shows
// for its cells, whatever their kind and however the file holds them: a
// formula as its stored result (a number, a date or a time by its format,
// a text in the record that follows it, carried on where it is long, a
// boolean, an error, an empty text), a boolean as 1 or 0, an error as
// Excel writes it, a text in the workbook's code page (Western European
// where it names none). The .xls's preview shows the table's first rows,
// and the .xls read in this process in slices of a few cells gives the
// rows the helper gives.
void TestWorkbookRows::xlsCellsOfEveryKindBindAsExcelShowsThem()
{
    const int rounds = TestHarness::envNumber("TOMBRA_XLS_ROUNDS", kSanitized ? 12 : 40);
    const QString folder = TestHarness::makeFolder(QStringLiteral("kinds"));
    const int slices = XlsFile::cellsPerSlice();
    const auto restore = qScopeGuard([slices] { XlsFile::setCellsPerSlice(slices); });
    const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_XLS_SEED", 7777));
    TwinGenerator generator(seed);
    for (int round = 0; round < rounds; ++round) {
        const Twins t = generator.next(round);
        const QString xls = folder + QStringLiteral("/kinds%1.xls").arg(round);
        const QString xlsx = folder + QStringLiteral("/kinds%1.xlsx").arg(round);
        QVERIFY(TestHarness::writeFile(
            xls, BiffWriter::compoundFile(t.book.stream(), t.book.biff8 ? QStringLiteral("Workbook")
                                                                        : QStringLiteral("Book"))));
        QVERIFY(writeWorkbook(xlsx, t.xlsx, t.date1904, t.styles));
        for (const QString &file : {xls, xlsx}) {
            const QString where = QStringLiteral("round %1 (%2%3, own formats from %4), %5")
                                      .arg(round)
                                      .arg(t.book.biff8 ? QStringLiteral("BIFF8") : QStringLiteral("BIFF5"))
                                      .arg(t.ordered ? QString() : QStringLiteral(", out of order"))
                                      .arg(t.book.firstFormat)
                                      .arg(file);
            QString error;
            const QVector<QStringList> got = boundTexts(file, &error, QString(), QStringLiteral("Staff"));
            QVERIFY2(error.isEmpty(), qPrintable(where + QStringLiteral(": ") + error));
            QVERIFY2(got.size() == t.want.size(),
                     qPrintable(where + QStringLiteral(": %1 rows, not %2").arg(got.size()).arg(t.want.size())));
            for (int r = 0; r < t.want.size(); ++r) {
                for (int c = 0; c < t.want.at(r).size(); ++c) {
                    QVERIFY2(got.at(r).value(c) == t.want.at(r).at(c),
                             qPrintable(where + QStringLiteral(", row %1 column %2: %3, not %4")
                                                    .arg(r)
                                                    .arg(c)
                                                    .arg(got.at(r).value(c).left(40), t.want.at(r).at(c).left(40))));
                }
            }
        }

        const QString where = QStringLiteral("round %1, %2").arg(round).arg(xls);
        TableData whole;
        QString error;
        QVERIFY2(WorkbookReader::readSheet(xls, QStringLiteral("Staff"), &whole, &error),
                 qPrintable(where + QStringLiteral(": ") + error));
        XlsFile::setCellsPerSlice(1 + round % 7);
        TableData here;
        QVERIFY2(XlsFile::readSheet(xls, QStringLiteral("Staff"), &here, &error),
                 qPrintable(where + QStringLiteral(": ") + error));
        XlsFile::setCellsPerSlice(slices);
        QCOMPARE(here.header, whole.header);
        QCOMPARE(here.rows.size(), whole.rows.size());
        for (int r = 0; r < whole.rows.size(); ++r)
            QVERIFY2(difference(here.rows.at(r), whole.rows.at(r)).isEmpty(), qPrintable(where));
        if (t.ordered) {
            TableData first;
            QVERIFY(WorkbookReader::readSheet(xls, QStringLiteral("Staff"), &first, &error, 10));
            QCOMPARE(first.header, whole.header);
            QCOMPARE(first.rows, whole.rows.mid(0, 10));
        }
        QFile::remove(xls);
        QFile::remove(xlsx);
    }
}

// A card's "never expires" date, 9999-12-31, in every row of a large .xls
// costs no more than any number: the sheet binds within the .xls reader's
// limits of time and memory.
void TestWorkbookRows::farDatesOfAnXlsBindWithinLimits()
{
    const QString file = TestHarness::makeFolder(QStringLiteral("far")) + QStringLiteral("/never");
    QVERIFY(writeTwins(file, {QStringLiteral("yyyy-mm-dd")}, QJsonArray{QJsonArray{2958465}}, false, 10000));
    QString error;
    const QVector<QStringList> got = boundTexts(file + QStringLiteral(".xls"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(got.size(), 10000);
    QCOMPARE(got.first(), QStringList{QStringLiteral("9999-12-31")});
    QCOMPARE(got.last(), QStringList{QStringLiteral("9999-12-31")});
}

// A large .xls read by its helper with a share of one processor, beside
// busy processes: it is read whole every time. What stops the helper
// follows from the file alone, never from the time it takes.
void TestWorkbookRows::xlsReadsWholeOnABusyMachine()
{
    // 30,000 rows of ten cells, dates and numbers side by side in MULRK
    // records as Excel writes them: 300,000 cells in 2 MB (10,000 rows
    // under the sanitizers).
    const int rows = kSanitized ? 10000 : 30000;
    BiffWriter::Book book;
    BiffWriter::Sheet sheet;
    sheet.name = QStringLiteral("Staff");
    for (int c = 0; c < 10; ++c)
        sheet.records += BiffWriter::label(0, c, 0, QStringLiteral("C%1").arg(c));
    for (int r = 1; r <= rows; ++r) {
        QVector<QPair<int, quint32>> cells;
        for (int c = 0; c < 10; ++c)
            cells << qMakePair(c % 2 ? 0 : 1, BiffWriter::rkOf(c % 2 ? r * 10 + c : 40000 + (r + c) % 5000));
        sheet.records += BiffWriter::mulRk(r, 0, cells);
    }
    book.sheets << sheet;
    const QString file = TestHarness::makeFolder(QStringLiteral("busy")) + QStringLiteral("/busy.xls");
    QVERIFY(TestHarness::writeFile(file, BiffWriter::compoundFile(book.stream())));

    // What this thread starts shares one processor with two busy loops.
    cpu_set_t all;
    QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
    QProcess busy[2];
    const auto restore = qScopeGuard([&] {
        for (QProcess &process : busy) {
            process.kill();
            process.waitForFinished(5000);
        }
        sched_setaffinity(0, sizeof all, &all);
    });
    for (QProcess &process : busy) {
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        QVERIFY(process.waitForStarted(TestHarness::EventWaitMs));
    }
    for (int read = 0; read < 3; ++read) {
        TableData table;
        QString error;
        QVERIFY2(WorkbookReader::readSheet(file, QStringLiteral("Staff"), &table, &error),
                 qPrintable(QStringLiteral("read %1: %2").arg(read).arg(error)));
        QCOMPARE(table.rows.size(), rows);
        QCOMPARE(table.rows.last().at(0).toDate(), QDate(1899, 12, 30).addDays(40000 + rows % 5000));
        QCOMPARE(table.rows.last().at(9).toLongLong(), qlonglong(rows * 10 + 9));
    }
}

// An .xls of 1,000,000 cells (50,000 rows of 20: a name, dates and
// date-times, numbers; 19 MB) binds: its helper holds its shared strings
// and a row, within the memory it may take, and the program takes the rows
// as they come, holding little beside the table it binds.
void TestWorkbookRows::millionCellXlsBindsWithinItsMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    // There the helper's memory is not bounded and the process's not
    // measured, and a million cells take minutes: the twins and the busy
    // machine's 300,000 cells read the same code.
    QSKIP("The sanitizers neither bound nor measure memory.");
#endif
    BiffWriter::Book book;
    BiffWriter::Sheet sheet;
    sheet.name = QStringLiteral("Staff");
    book.formats = QStringList{QStringLiteral("[h]:mm"), QStringLiteral("yyyy-mm-dd hh:mm")};
    book.strings << QStringLiteral("Name");
    sheet.records += BiffWriter::labelSst(0, 0, 0, 0);
    for (int c = 1; c < 20; ++c)
        sheet.records += BiffWriter::label(0, c, 0, QStringLiteral("C%1").arg(c));
    sheet.records.reserve(50000 * 20 * 18);
    for (int r = 1; r <= 50000; ++r) {
        book.strings << QStringLiteral("Name %1").arg(r);
        sheet.records += BiffWriter::labelSst(r, 0, 0, r);
        // Dates (format 14) and date-times (yyyy-mm-dd hh:mm), then numbers.
        for (int c = 1; c < 13; ++c)
            sheet.records += BiffWriter::number(r, c, c % 2 ? 1 : 4, 20000 + (r + c) % 30000 + (c % 2 ? 0 : 0.5));
        for (int c = 13; c < 20; ++c)
            sheet.records += BiffWriter::number(r, c, 0, r + c / 4.0);
    }
    book.sheets << sheet;
    const QString file = TestHarness::makeFolder(QStringLiteral("million")) + QStringLiteral("/million.xls");
    QVERIFY(TestHarness::writeFile(file, BiffWriter::compoundFile(book.stream())));
    book = BiffWriter::Book();

    int bound = -1;
    QStringList last;
    CountingProgress steps; // counted, not shown (as above)
    FileSqlDriver::setProgress(&steps);
    const auto unset = qScopeGuard([] { FileSqlDriver::setProgress(nullptr); });
    const qint64 growth = HeapBytes::peakGrowth([&] {
        QSqlDatabase db = DbConnectionFactory::add(
            QStringLiteral("million"),
            QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=%1").arg(file));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT * FROM [Staff$]"), db);
            bound = query.size();
            if (query.last()) {
                for (int c = 0; c < query.record().count(); ++c)
                    last << RecordText::of(query.value(c));
            }
        }
    });
    DbConnectionFactory::remove(QStringLiteral("million"));
    QCOMPARE(bound, 50000);
    QCOMPARE(last.size(), 20);
    QCOMPARE(last.at(0), QStringLiteral("Name 50000"));
    QCOMPARE(last.at(1), QStringLiteral("2009-07-07"));
    QCOMPARE(last.at(2), QStringLiteral("2009-07-08 12:00:00"));
    QCOMPARE(last.at(19), QStringLiteral("50004.75"));
    const qint64 most = qint64(1000000) * 45;
    QVERIFY2(growth <= most, qPrintable(QStringLiteral("%1 bytes held at most, beyond %2").arg(growth).arg(most)));
    qInfo("%lld bytes held at most (%lld allowed)", growth, most);
}

// One row of 600 cells that each show one shared string of 32,767
// characters (19.7 million characters in a file of 64 KB) binds through the
// helper, whose memory holds one value at a time: what it writes never
// holds the row.
void TestWorkbookRows::longSharedTextsOfOneRowBindThroughTheHelper()
{
    const QString longest = QString(TableData::MaxCellText - 3, QChar(0xE9)) + QStringLiteral("end");
    BiffWriter::Book book;
    book.strings << QStringLiteral("Name") << longest;
    BiffWriter::Sheet sheet;
    sheet.name = QStringLiteral("Wide");
    constexpr int kCells = 600;
    for (int c = 0; c < kCells; ++c)
        sheet.records += BiffWriter::label(0, c, 0, QStringLiteral("C%1").arg(c));
    for (int c = 0; c < kCells; ++c)
        sheet.records += BiffWriter::labelSst(1, c, 0, 1);
    book.sheets << sheet;
    const QString file = TestHarness::makeFolder(QStringLiteral("wide")) + QStringLiteral("/wide.xls");
    const QByteArray bytes = BiffWriter::compoundFile(book.stream());
    QVERIFY(bytes.size() <= 64 * 1024);
    QVERIFY(TestHarness::writeFile(file, bytes));
    KeptRows sink;
    TableData header;
    QString error;
    QVERIFY2(XlsReader::readSheet(file, QStringLiteral("Wide"), &header, &error, -1, &sink), qPrintable(error));
    QCOMPARE(header.header.size(), kCells);
    QCOMPARE(header.header.last(), QStringLiteral("C%1").arg(kCells - 1));
    QCOMPARE(sink.rows.size(), 1);
    QCOMPARE(sink.rows.first().size(), kCells);
    for (const QVariant &cell : sink.rows.first())
        QVERIFY(cell.toString() == longest);
}

namespace {

// Texts as a text file of each encoding can hold them: byte-order marks
// and U+FFFE at the start of a value, alone or twice, only where the
// encoding has them.
class TextFileGenerator
{
public:
    struct Encoding
    {
        const char *characterSet; // as Schema.ini names it
        const char *codec;
        QByteArray mark; // the file's own byte-order mark, written first
    };
    explicit TextFileGenerator(quint32 seed)
        : m_random(seed)
    {
    }
    int pick(int n) { return n <= 1 ? 0 : int(m_random.bounded(quint32(n))); }
    QString value(bool unicode)
    {
        static const QStringList plain{QStringLiteral("abc"), QStringLiteral("Chloé"), QStringLiteral(" "),
                                       QStringLiteral("x y"), QStringLiteral("Zoë")};
        static const QStringList marks{QString(QChar(0xFEFF)), QString(QChar(0xFFFE)), QStringLiteral("\uFEFF\uFEFF"),
                                       QStringLiteral("\u200B"), QStringLiteral("名")};
        QString text;
        for (int n = 1 + pick(3); n > 0; --n) {
            const bool mark = unicode && pick(2) == 0;
            text += mark ? marks.at(pick(marks.size())) : plain.at(pick(plain.size()));
        }
        return text;
    }

private:
    QRandomGenerator m_random;
};

} // namespace

// Text files in every encoding the driver reads, their values drawn to
// begin with or be a byte-order mark (U+FEFF) or U+FFFE: each value binds
// and prints with every character, and a condition of equality finds it.
// Only the file's own mark at its very start is not part of its text.
// TOMBRA_TEXT_ROUNDS sets the number of files (default 60).
void TestWorkbookRows::textFilesKeepEveryCharacterInEveryEncoding()
{
    const int rounds = TestHarness::envNumber("TOMBRA_TEXT_ROUNDS", 60);
    const QVector<TextFileGenerator::Encoding> encodings{
        {"", "windows-1252", QByteArray()},
        {"OEM", "IBM 850", QByteArray()},
        {"65001", "UTF-8", QByteArray()},
        {"65001", "UTF-8", QByteArray("\xEF\xBB\xBF")},
        {"", "UTF-8", QByteArray("\xEF\xBB\xBF")},
        {"1200", "UTF-16LE", QByteArray()},
        {"1200", "UTF-16LE", QByteArray("\xFF\xFE")},
        {"", "UTF-16LE", QByteArray("\xFF\xFE")},
        {"", "UTF-16BE", QByteArray("\xFE\xFF")}};
    TextFileGenerator generator(6161);
    for (int round = 0; round < rounds; ++round) {
        const TextFileGenerator::Encoding &encoding = encodings.at(round % encodings.size());
        const bool unicode = QByteArray(encoding.codec).startsWith("UTF");
        const QString folder = TestHarness::makeFolder(QStringLiteral("text%1").arg(round));
        const QString file = folder + QStringLiteral("/values.csv");
        QVERIFY(SchemaIni::write(file, QStringLiteral("Delimited(;)"), true,
                                 QString::fromLatin1(encoding.characterSet)));
        // The first name begins with a mark only after the file's own.
        const QString first = (!encoding.mark.isEmpty() && generator.pick(2) == 0 ? QStringLiteral("\uFEFF") : QString())
                              + QStringLiteral("Name");
        QVector<QStringList> rows;
        QString text = first + QStringLiteral(";Value\r\n");
        for (int r = 1 + generator.pick(6); r > 0; --r) {
            const QStringList row{QStringLiteral("r%1").arg(rows.size()), generator.value(unicode)};
            rows << row;
            text += row.join(QLatin1Char(';')) + QStringLiteral("\r\n");
        }
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        const QByteArray bytes = encoding.mark + QTextCodec::codecForName(encoding.codec)
                                                     ->fromUnicode(text.constData(), text.size(), &state);
        QVERIFY(TestHarness::writeFile(file, bytes));
        const QString where = QStringLiteral("round %1 (%2%3)")
                                  .arg(round)
                                  .arg(QLatin1String(encoding.codec), encoding.mark.isEmpty() ? "" : ", marked");
        const QString name = QStringLiteral("text%1").arg(round);
        {
            QSqlDatabase db = DbConnectionFactory::add(
                name, QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=%1").arg(folder));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY2(query.exec(QStringLiteral("SELECT * FROM [values.csv]")),
                     qPrintable(where + QStringLiteral(": ") + query.lastError().text()));
            QCOMPARE(query.record().fieldName(0), first);
            QVector<QStringList> bound;
            while (query.next())
                bound << QStringList{RecordText::of(query.value(0)), RecordText::of(query.value(1))};
            QVERIFY2(bound == rows, qPrintable(where));
            for (const QStringList &row : qAsConst(rows)) {
                QSqlQuery found(db);
                QVERIFY2(found.exec(QStringLiteral("SELECT [%1] FROM [values.csv] WHERE [Value] = '%2'")
                                        .arg(first, row.at(1))),
                         qPrintable(where + QStringLiteral(": ") + found.lastError().text()));
                QStringList names;
                while (found.next())
                    names << found.value(0).toString();
                QStringList want;
                for (const QStringList &other : qAsConst(rows)) {
                    if (other.at(1) == row.at(1))
                        want << other.at(0);
                }
                QVERIFY2(names == want, qPrintable(where + QStringLiteral(": found %1 for %2, not %3")
                                                              .arg(names.join(QLatin1Char(',')))
                                                              .arg(row.at(1).toUcs4().size())
                                                              .arg(want.join(QLatin1Char(',')))));
            }
        }
        DbConnectionFactory::remove(name);
    }
}

namespace {

// The records of a BIFF stream: where each begins, its kind and length.
struct BiffRecord
{
    int at = 0;
    int id = 0;
    int length = 0;
};

QVector<BiffRecord> biffRecords(const QByteArray &stream)
{
    QVector<BiffRecord> records;
    for (int at = 0; at + 4 <= stream.size();) {
        const int id = qFromLittleEndian<quint16>(stream.constData() + at);
        const int length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        if (id == 0 && length == 0)
            break; // the padding after the last sheet
        records << BiffRecord{at, id, length};
        at += 4 + length;
    }
    return records;
}

// The entries of a zip file (as its central directory lists them): where
// the entry's header is in the directory, where its data begins and how
// long it is.
struct ZipEntry
{
    QByteArray name;
    int directory = 0;
    int local = 0;
    int data = 0;
    int size = 0;
};

QVector<ZipEntry> zipEntries(const QByteArray &zip)
{
    QVector<ZipEntry> entries;
    const int end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return entries;
    const int count = qFromLittleEndian<quint16>(zip.constData() + end + 10);
    int at = int(qFromLittleEndian<quint32>(zip.constData() + end + 16));
    for (int i = 0; i < count; ++i) {
        ZipEntry entry;
        entry.directory = at;
        entry.size = int(qFromLittleEndian<quint32>(zip.constData() + at + 20));
        const int nameLength = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        const int extra = qFromLittleEndian<quint16>(zip.constData() + at + 30);
        const int comment = qFromLittleEndian<quint16>(zip.constData() + at + 32);
        entry.local = int(qFromLittleEndian<quint32>(zip.constData() + at + 42));
        entry.name = zip.mid(at + 46, nameLength);
        entry.data = entry.local + 30 + qFromLittleEndian<quint16>(zip.constData() + entry.local + 26)
                     + qFromLittleEndian<quint16>(zip.constData() + entry.local + 28);
        entries << entry;
        at += 46 + nameLength + extra + comment;
    }
    return entries;
}

// A sheet's rows as texts, the header first; or the reason it was refused.
QStringList rowTexts(const QString &file, const QString &sheet, int rows, bool helper, QString *reason)
{
    TableData table;
    reason->clear();
    const bool read = file.endsWith(QLatin1String(".xls")) && !helper
                          ? XlsFile::readSheet(file, sheet, &table, reason, rows)
                          : WorkbookReader::readSheet(file, sheet, &table, reason, rows);
    if (!read)
        return QStringList();
    QStringList out{table.header.join(QLatin1Char('|'))};
    for (const QVector<QVariant> &row : qAsConst(table.rows)) {
        QStringList cells;
        for (const QVariant &cell : row)
            cells << RecordText::of(cell) + QLatin1Char('/') + QString::fromLatin1(cell.typeName());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

// Workbooks damaged at random: a record of every kind given another
// length, the file or the workbook stream cut short, bytes of the compound
// file's structure changed; an .xlsx's entries each with bytes of their
// data or their CRC-32 changed, cut short, bytes changed anywhere. The
// oracle: the sheet binds with exactly the rows of the undamaged file, or
// is refused with a reason; never read short without a word. Its preview
// is the first rows of what binds (the sheets give cells out of order and
// twice). TOMBRA_DAMAGE_ROUNDS sets the number of damaged files of each
// kind (default 300; every 25th .xls also through the helper).
void TestWorkbookRows::damagedWorkbooksAreReadWholeOrRefused()
{
    const int rounds = TestHarness::envNumber("TOMBRA_DAMAGE_ROUNDS", kSanitized ? 80 : 300);
    QRandomGenerator random(9090);
    const auto pick = [&random](int n) { return n <= 1 ? 0 : int(random.bounded(quint32(n))); };
    const QString folder = TestHarness::makeFolder(QStringLiteral("damaged"));

    // The .xls: cells of every kind, and a second sheet.
    BiffWriter::Book book;
    book.formats = QStringList{QStringLiteral("[h]:mm")};
    book.strings = QStringList{QStringLiteral("Name"), QStringLiteral("Anne"), QString(300, QChar(0xE9)),
                               QString(5000, QChar(0x540D)), QStringLiteral("Zzz")};
    BiffWriter::Sheet data;
    data.name = QStringLiteral("Data");
    data.records = BiffWriter::record(0x0200, BiffWriter::u32(0) + BiffWriter::u32(40) + BiffWriter::u16(0)
                                                  + BiffWriter::u16(9) + BiffWriter::u16(0))
                   + BiffWriter::labelSst(0, 0, 0, 0);
    for (int c = 1; c < 9; ++c)
        data.records += BiffWriter::label(0, c, 0, QStringLiteral("C%1").arg(c));
    for (int r = 1; r < 40; ++r) {
        data.records += BiffWriter::record(0x0208, BiffWriter::u16(r) + BiffWriter::u16(0) + BiffWriter::u16(9)
                                                       + QByteArray(10, '\0'))
                        + BiffWriter::labelSst(r, 0, 0, 1 + r % 3)
                        + BiffWriter::mulRk(r, 1, {{0, BiffWriter::rkOf(r)}, {1, BiffWriter::rkOf(r / 4.0)}})
                        + BiffWriter::number(r, 3, 1, 40000 + r) + BiffWriter::rk(r, 4, 3, BiffWriter::rkOf(1.5))
                        + BiffWriter::boolErr(r, 5, 0, r % 3 == 0 ? 0x07 : r % 2, r % 3 == 0)
                        + BiffWriter::formulaText(r, 6, 0, QStringLiteral("t%1").arg(r))
                        + BiffWriter::formulaNumber(r, 7, 0, r * 3) + BiffWriter::blank(r, 8, 0)
                        + BiffWriter::label(r, 8, 0, QStringLiteral("L%1").arg(r));
    }
    // The header and a row given again after the data.
    data.records += BiffWriter::labelSst(0, 0, 0, 4) + BiffWriter::labelSst(2, 2, 0, 4);
    BiffWriter::Sheet more = data;
    more.name = QStringLiteral("More");
    book.sheets << data << more;
    const QByteArray stream = book.stream();
    const QByteArray xls = BiffWriter::compoundFile(stream);
    const QVector<BiffRecord> records = biffRecords(stream);
    QMap<int, QVector<int>> kinds; // the records of each kind
    for (int i = 0; i < records.size(); ++i)
        kinds[records.at(i).id] << i;
    constexpr int kStreamAt = 512;

    // The .xlsx: a generated sheet of shared, inline and other cells.
    Generator generator(9191);
    Generated g = generator.next();
    while (expected(g).rows.size() < 4)
        g = generator.next();
    const QString xlsxFile = folder + QStringLiteral("/whole.xlsx");
    QVERIFY(writeWorkbook(xlsxFile, g));
    QFile whole(xlsxFile);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray xlsx = whole.readAll();
    whole.close();
    const QVector<ZipEntry> entries = zipEntries(xlsx);
    QCOMPARE(entries.size(), 7);

    for (const bool isXls : {true, false}) {
        const QString file = folder + (isXls ? QStringLiteral("/book.xls") : QStringLiteral("/book.xlsx"));
        const QString sheet = isXls ? QStringLiteral("Data") : QStringLiteral("Staff");
        QVERIFY(TestHarness::writeFile(file, isXls ? xls : xlsx));
        QString reason;
        const QStringList undamaged = rowTexts(file, sheet, -1, false, &reason);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        const QStringList firstRows = rowTexts(file, sheet, 3, false, &reason);
        QCOMPARE(firstRows, undamaged.mid(0, 4));
        if (isXls)
            QVERIFY(undamaged.at(0).startsWith(QLatin1String("Zzz|")));
        int refused = 0;
        QMap<QString, int> tried;
        for (int round = 0; round < rounds; ++round) {
            QByteArray bytes = isXls ? xls : xlsx;
            QString what;
            QString mustRefuse; // the reason a damage must be refused with
            if (isXls) {
                switch (round % 4) {
                case 0:
                case 1: { // a record of a kind drawn in turn given another length
                    const QVector<int> &ofKind = (kinds.cbegin() + (round / 4) % kinds.size()).value();
                    const BiffRecord &record = records.at(ofKind.at(pick(ofKind.size())));
                    const int lengths[] = {record.length + 1, record.length - 1, record.length + 2,
                                           record.length - 2, record.length + 16, record.length - 6,
                                           pick(record.length + 1), pick(8225), pick(65536), 0};
                    int length = lengths[pick(int(sizeof lengths / sizeof *lengths))];
                    if (length < 0 || length > 65535 || length == record.length)
                        length = record.length == 0 ? 10 : 0;
                    qToLittleEndian(quint16(length), bytes.data() + kStreamAt + record.at + 2);
                    what = QStringLiteral("record 0x%1 at %2: length %3, not %4")
                               .arg(record.id, 4, 16, QLatin1Char('0'))
                               .arg(record.at)
                               .arg(length)
                               .arg(record.length);
                    tried[QStringLiteral("length of 0x%1").arg(record.id, 4, 16, QLatin1Char('0'))]++;
                    break;
                }
                case 2: { // the workbook stream cut short, or the file
                    const int at = pick(stream.size());
                    if (pick(2) == 0) {
                        bytes = BiffWriter::compoundFile(stream.left(at));
                        what = QStringLiteral("stream cut at %1").arg(at);
                        tried[QStringLiteral("stream cut")]++;
                    } else {
                        bytes.truncate(pick(bytes.size()));
                        what = QStringLiteral("file cut at %1").arg(bytes.size());
                        tried[QStringLiteral("file cut")]++;
                    }
                    break;
                }
                default: { // a byte of the compound file's header, table or directory
                    const int tables = kStreamAt + ((stream.size() < 4096 ? 4096 : stream.size()) + 511) / 512 * 512;
                    const int at = pick(2) == 0 ? pick(kStreamAt) : tables + pick(bytes.size() - tables);
                    bytes[at] = char(bytes.at(at) ^ (1 + pick(255)));
                    what = QStringLiteral("byte %1 of the compound file changed").arg(at);
                    tried[QStringLiteral("compound file")]++;
                    break;
                }
                }
            } else {
                const ZipEntry &entry = entries.at(round % entries.size());
                switch ((round / entries.size()) % 4) {
                case 0: // a byte of the entry's data
                    if (entry.size > 0) {
                        const int at = entry.data + pick(entry.size);
                        bytes[at] = char(bytes.at(at) ^ (1 + pick(255)));
                    }
                    what = QStringLiteral("data of %1").arg(QString::fromLatin1(entry.name));
                    break;
                case 1: { // its CRC-32, in the directory and in its own header
                    const bool listed = pick(2) == 0;
                    const int at = (listed ? entry.directory + 16 : entry.local + 14) + pick(4);
                    bytes[at] = char(bytes.at(at) ^ (1 + pick(255)));
                    what = QStringLiteral("CRC-32 of %1 at %2").arg(QString::fromLatin1(entry.name)).arg(at);
                    // A part the sheet is read from whose bytes fail the
                    // check the directory gives is damaged, and told so.
                    if (listed && entry.name.startsWith("xl/"))
                        mustRefuse = QStringLiteral("The workbook part %1 is damaged: its bytes fail the zip's check "
                                                    "(CRC-32).")
                                         .arg(QString::fromLatin1(entry.name));
                    break;
                }
                case 2:
                    bytes.truncate(pick(bytes.size()));
                    what = QStringLiteral("cut at %1").arg(bytes.size());
                    break;
                default:
                    what = QStringLiteral("bytes changed anywhere:");
                    for (int n = 1 + pick(4); n > 0; --n) {
                        const int at = pick(bytes.size());
                        bytes[at] = char(bytes.at(at) ^ (1 + pick(255)));
                        what += QStringLiteral(" %1").arg(at);
                    }
                    break;
                }
                tried[what.section(QLatin1Char(' '), 0, 0) == QLatin1String("CRC-32") ? QStringLiteral("CRC-32")
                      : what.startsWith(QLatin1String("cut")) ? QStringLiteral("cut")
                                                                : what.section(QLatin1Char(':'), 0, 0).section(QLatin1String(" at "), 0, 0)]++;
            }
            QVERIFY(TestHarness::writeFile(file, bytes));
            const QString where = QStringLiteral("%1 round %2 (%3)").arg(isXls ? ".xls" : ".xlsx").arg(round).arg(what);
            const bool helper = isXls && round % 25 == 0;
            const QStringList got = rowTexts(file, sheet, -1, helper, &reason);
            if (!reason.isEmpty()) {
                ++refused;
                QVERIFY2(!reason.trimmed().isEmpty(), qPrintable(where));
                QVERIFY2(mustRefuse.isEmpty() || reason == mustRefuse, qPrintable(where + QStringLiteral(": ") + reason));
            } else {
                QVERIFY2(mustRefuse.isEmpty(), qPrintable(where + QStringLiteral(": bound as if whole")));
                QVERIFY2(got == undamaged, qPrintable(where + QStringLiteral(": read without a word as %1 rows, not %2")
                                                                  .arg(got.size() - 1)
                                                                  .arg(undamaged.size() - 1)));
            }
            // The preview: the first rows of what binds, or refused.
            const QStringList preview = rowTexts(file, sheet, 3, helper, &reason);
            QVERIFY2(!reason.isEmpty() || preview == undamaged.mid(0, 4),
                     qPrintable(where + QStringLiteral(": previewed other rows")));
        }
        QStringList summary;
        for (auto it = tried.cbegin(); it != tried.cend(); ++it)
            summary << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        qInfo("%s: %d of %d damaged files refused, the others read whole (%s)", isXls ? ".xls" : ".xlsx", refused,
              rounds, qPrintable(summary.join(QLatin1String(", "))));
    }
}

namespace {

// A text cell with runs of formatting (RSTRING), as older writers store one.
QByteArray richLabel(int row, int column, int xf, const QString &text)
{
    return BiffWriter::record(0x00D6, BiffWriter::place(row, column, xf) + BiffWriter::u16(text.size())
                                          + BiffWriter::u8(0) + text.toLatin1() + BiffWriter::u16(2)
                                          + BiffWriter::u16(0) + BiffWriter::u16(1) + BiffWriter::u16(2)
                                          + BiffWriter::u16(2));
}

// A formula whose expression is shared with the cells below (tExp), its
// result a number.
QByteArray sharedFormula(int row, int column, int xf, int firstRow, double value)
{
    const QByteArray expression = BiffWriter::u8(0x01) + BiffWriter::u16(firstRow) + BiffWriter::u16(column);
    return BiffWriter::record(0x0006, BiffWriter::place(row, column, xf) + BiffWriter::f64(value) + BiffWriter::u16(0)
                                          + BiffWriter::u32(0) + BiffWriter::u16(expression.size()) + expression);
}

// The workbook of the damage check below: a sheet of cells of every kind
// that LibreOffice and Excel write (shared, rich and formula texts, some
// long, carried on in CONTINUE records; RK, MULRK and NUMBER numbers,
// dates in the workbook's own formats and a built-in one, booleans and
// errors, formulas, one shared by a column), laid out as LibreOffice lays
// out an .xls (with rowIndex, its rows indexed as Excel indexes them), and
// a second sheet.
QByteArray officeWorkbook(bool rowIndex)
{
    using namespace BiffWriter;
    QStringList strings{QStringLiteral("Name"), QStringLiteral("Count"), QStringLiteral("Born"),
                        QStringLiteral("Half"), QStringLiteral("Quarter"), QStringLiteral("Sum"),
                        QStringLiteral("Text"), QStringLiteral("Rich"), QStringLiteral("Flag"),
                        QStringLiteral("Shared"), QString(3000, QChar(0x540D)), QStringLiteral("Zoë")};
    const QStringList formats{QStringLiteral("yyyy-mm-dd"), QStringLiteral("[h]:mm")};
    // Cell formats 15 (General), 16 (a date of the workbook's own), 17 (an
    // elapsed time), 18 (the built-in date).
    const QVector<int> xfFormats{0, 164, 165, 14};
    OfficeSheet data;
    data.name = QStringLiteral("Data");
    data.columns = 10;
    Row header;
    header.first = 0;
    header.end = 10;
    for (int c = 0; c < 10; ++c)
        header.cells += labelSst(0, c, 15, c);
    data.rows << header;
    for (int r = 1; r < 40; ++r) {
        Row row;
        row.row = r;
        row.first = 0;
        row.end = 10;
        const QString name = QStringLiteral("Name %1").arg(r);
        strings << name;
        row.cells += labelSst(r, 0, 15, r % 5 == 0 ? 10 : strings.size() - 1) + rk(r, 1, 15, rkOf(r * 7));
        row.cells += number(r, 2, r % 2 ? 16 : 18, 20000 + r * 37.0);
        row.cells += mulRk(r, 3, {{17, rkOf(r / 2.0)}, {15, rkOf(r / 4.0)}});
        row.cells += formulaNumber(r, 5, 15, r * 3.5);
        row.cells += formulaText(r, 6, 15, r % 13 == 0 ? QString(9000, QChar('a' + r % 26)) : QStringLiteral("t%1").arg(r));
        row.cells += richLabel(r, 7, 15, QStringLiteral("rich %1").arg(r));
        row.cells += boolErr(r, 8, 15, r % 3 == 0 ? 0x07 : r % 2, r % 3 == 0);
        row.cells += sharedFormula(r, 9, 15, 1, r * 10.0);
        if (r == 1) {
            const QByteArray relative = u8(0x2C) + u16(0) + u16(0xC000);
            row.cells += record(0x04BC, u16(1) + u16(39) + u8(9) + u8(9) + u8(0) + u8(39) + u16(relative.size())
                                            + relative);
        }
        data.rows << row;
    }
    OfficeSheet more;
    more.name = QStringLiteral("More");
    more.columns = 2;
    for (int r = 0; r < 5; ++r) {
        Row row;
        row.row = r;
        row.first = 0;
        row.end = 2;
        row.cells = labelSst(r, 0, 15, 11) + rk(r, 1, 15, rkOf(1000 + r));
        more.rows << row;
    }
    return officeStream(strings, formats, xfFormats, {data, more}, rowIndex);
}

// The sheet "Data" of the writers' fixtures (see make_writer_workbooks.py)
// laid out as PHP's Spreadsheet_Excel_Writer lays out a sheet, which no
// package here provides: Excel 95 records, a COLINFO of 11 bytes for each
// column given a width, and a ROW record naming no columns for each row
// given a height, whether or not it holds cells. With more, that many rows
// more of a name and a number below them.
QByteArray pearStream(int more = 0)
{
    using namespace BiffWriter;
    const auto colInfo = [](int column, int width) {
        return record(0x007D, u16(column) + u16(column) + u16(width * 256) + u16(0x0F) + u16(0) + u8(0));
    };
    const auto height = [](int row, int twips) {
        return record(0x0208, u16(row) + u16(0) + u16(0) + u16(twips) + u16(0) + u16(0) + u16(0x0100) + u16(0x0F));
    };
    const auto text = [](int row, int column, const char *value) {
        return label(row, column, 0, QString::fromLatin1(value), false);
    };
    Book book;
    book.biff8 = false;
    book.codePage = 1252;
    Sheet sheet;
    sheet.name = QStringLiteral("Data");
    sheet.records = record(0x0200, u16(0) + u16(4 + more) + u16(1) + u16(4) + u16(0)) + colInfo(1, 20)
                    + colInfo(2, 10) + colInfo(3, 30) + height(1, 600) + height(5, 800) + text(0, 1, "Name")
                    + text(0, 2, "Count") + text(0, 3, "Note") + text(1, 1, "Anne") + number(1, 2, 0, 3)
                    + text(1, 3, "x") + text(2, 1, "Bob") + text(2, 3, "y") + number(3, 2, 0, 7);
    for (int r = 4; r < 4 + more; ++r)
        sheet.records += label(r, 1, 0, QStringLiteral("Name %1").arg(r), false) + number(r, 2, 0, r);
    book.sheets << sheet;
    return book.stream();
}

// The sheet "Bool" of the writers' "features" workbooks (see
// make_writer_workbooks.py: names, two columns of TRUE and FALSE, one of
// errors among numbers) under an AutoFilter, its records laid out as
// PhpSpreadsheet's writer (Writer\Xls\Worksheet) lays out a sheet, which
// no package here provides: its settings and page setup, a COLINFO of 12
// bytes for each column, the filter's AUTOFILTERINFO, its area
// (DIMENSIONS) with the rows counted from 0 and the columns from 1 (first
// column 1, its end one past the last column counted from 1), the cells
// row by row (LABELSST, NUMBER, BOOLERR of 8 bytes for booleans and
// errors), its window, selection and sheet protection settings (FEATHEADR).
// The globals are the tests' own (BiffWriter::Book), without the
// filter's name and drop-down objects.
QByteArray phpSpreadsheetStream()
{
    using namespace BiffWriter;
    Book book;
    book.codePage = 1200;
    book.xfFormats = QVector<int>(16, 0);
    const QStringList header{QStringLiteral("Name"), QStringLiteral("Active"), QStringLiteral("Paid"),
                             QStringLiteral("Result")};
    book.strings = header;
    const int rows = 8;
    const int columns = header.size();
    Sheet sheet;
    sheet.name = QStringLiteral("Bool");
    sheet.records = record(0x002A, u16(0)) + record(0x002B, u16(0)) + record(0x0082, u16(1))
                    + record(0x0080, u16(0) + u16(0) + u16(0) + u16(0)) + record(0x0081, u16(0x04C1))
                    + record(0x0014, u16(0) + u8(0)) + record(0x0015, u16(0) + u8(0)) + record(0x0083, u16(0))
                    + record(0x0084, u16(0)) + record(0x0026, f64(0.7)) + record(0x0027, f64(0.7))
                    + record(0x0028, f64(0.75)) + record(0x0029, f64(0.75))
                    + record(0x00A1, u16(1) + u16(100) + u16(1) + u16(1) + u16(1) + u16(2) + u16(0x0258)
                                         + u16(0x0258) + f64(0.3) + f64(0.3) + u16(1))
                    + record(0x0055, u16(8));
    for (int c = 0; c < columns; ++c)
        sheet.records += record(0x007D, u16(c) + u16(c) + u16(c == 0 ? 20 * 256 : 9 * 256 + 36) + u16(15)
                                            + u16(0) + u16(0));
    sheet.records += record(0x009D, u16(columns));
    // The highest row counted from 1, and one more; the columns from 1.
    sheet.records += record(0x0200, u32(0) + u32(rows + 1 + 1) + u16(1) + u16(columns + 1) + u16(0));
    for (int c = 0; c < columns; ++c)
        sheet.records += labelSst(0, c, 15, c);
    for (int r = 1; r <= rows; ++r) {
        book.strings << QStringLiteral("M%1").arg(r);
        sheet.records += labelSst(r, 0, 15, book.strings.size() - 1) + boolErr(r, 1, 15, r % 2 == 0, false)
                         + boolErr(r, 2, 15, r % 3 == 0, false);
        if (r % 4 == 1 || r % 4 == 2)
            sheet.records += boolErr(r, 3, 15, r % 4 == 1 ? 0x2A : 0x07, true);
        else
            sheet.records += number(r, 3, 15, r * 1.5);
    }
    sheet.records += record(0x023E, u16(0x06B6) + u16(0) + u16(0) + u16(0x40) + u16(0) + u16(0) + u16(100) + u32(0))
                     + record(0x001D, u8(3) + u16(0) + u16(0) + u16(0) + u16(1) + u16(0) + u16(0) + u8(0) + u8(0))
                     + record(0x0867, u16(0x0867) + u32(0) + u32(0) + u8(0) + u32(0x01000200) + u32(0xFFFFFFFF)
                                          + u16(0x4400) + u16(0));
    book.sheets << sheet;
    return book.stream();
}

// The workbook stream of an .xls file.
QByteArray workbookStream(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    CompoundFile compound(file.handle());
    if (compound.open({QStringLiteral("Workbook"), QStringLiteral("Book")}) != CompoundFile::Ok)
        return QByteArray();
    QByteArray stream(int(compound.size()), Qt::Uninitialized);
    return compound.read(0, stream.data(), stream.size()) ? stream : QByteArray();
}

} // namespace

void TestWorkbookRows::everyRecordOfAWritersWorkbookDamagedIsRefusedOrReadWhole_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("share"); // the damages of the writer's file this row tries
    const QList<QPair<const char *, const char *>> writers{
        {"LibreOffice", "libreoffice"},
        {"LibreOffice's, its rows indexed as Excel indexes them", "indexed"},
        {"PEAR's Spreadsheet_Excel_Writer", "pear"},
        {"PhpSpreadsheet's, its area's columns counted from 1", "phpspreadsheet"},
        {"xlwt", "xlwt"},
        {"gnumeric", "gnumeric"},
        {"writeexcel", "writeexcel"},
        {"libreoffice-features", "libreoffice-features"},
        {"gnumeric-features", "gnumeric-features"},
        {"gnumeric-excel95", "gnumeric-excel95"},
        {"writeexcel-features", "writeexcel-features"},
        {"xlwt-features", "xlwt-features"},
        {"gnumeric-formulas-excel95", "gnumeric-formulas-excel95"},
        {"sheetjs", "sheetjs"},
        {"sheetjs-excel95", "sheetjs-excel95"}};
    // Each writer's damages in shares, which the program's parts take as
    // any rows.
    for (const auto &writer : writers) {
        for (int share = 0; share < kDamageShares; ++share)
            QTest::addRow("%s, share %d of %d", writer.first, share + 1, kDamageShares)
                << QString::fromLatin1(writer.second) << share;
    }
}

// Every record of an .xls laid out as a writer lays one out, given another
// length in turn: one byte more and less, sixteen more and less, none, and
// grown over the whole record after it (which it then swallows), a record
// of a kind read nowhere over each number of records after it; each record
// given a kind of no record; each beginning of a part made another kind of
// part; each cell format naming
// a number format the workbook lacks; each number format of the
// workbook's own renumbered; each sheet's entry pointed at another sheet. The writers: LibreOffice, which writes no
// index of its rows that would tell a reader out of step (a column's
// widths one byte short, taken at the shorter size some writers give
// them, made the next record one of no kind that swallowed the rows after
// it), and the same sheets with their rows indexed as Excel indexes them;
// PEAR's writer (its column widths in 11 bytes, before them its area);
// PhpSpreadsheet's (its area's columns counted from 1, a filter); and the
// kept fixtures of xlwt, Gnumeric and Spreadsheet::WriteExcel, and those
// of LibreOffice, Gnumeric (also as Excel 95), WriteExcel and xlwt with
// filters, charts, booleans and errors, and Gnumeric's formulas of every
// kind of token as Excel 95 (make_writer_workbooks.py), and SheetJS's as
// Excel 97 and Excel 95 (make_js_workbooks.js). A
// record of a kind whose size writers give differently (a column's
// widths, a pane, a boolean, Excel 95's user name), a byte shorter or
// longer, is refused where it is. The oracle is the undamaged file's rows,
// cell by cell (value and type): each sheet binds with them exactly, or is
// refused with a reason; the preview shows their first rows, or is
// refused. Every 100th file is read through the helper too. A damaged
// workbook that opens lists its sheets as the undamaged one does.
void TestWorkbookRows::everyRecordOfAWritersWorkbookDamagedIsRefusedOrReadWhole()
{
    QFETCH(QString, writer);
    QFETCH(int, share);
    const QString folder = TestHarness::makeFolder(QStringLiteral("damaged-%1-%2").arg(writer).arg(share));
    QByteArray stream;
    QStringList sheets{QStringLiteral("Data"), QStringLiteral("Plain")};
    const bool office = writer == QLatin1String("libreoffice") || writer == QLatin1String("indexed");
    if (office) {
        stream = officeWorkbook(writer == QLatin1String("indexed"));
        sheets = QStringList{QStringLiteral("Data"), QStringLiteral("More")};
    } else if (writer == QLatin1String("pear")) {
        // Rows enough that a reader out of step could come back in step
        // before the sheet's end.
        stream = pearStream(300);
        sheets = QStringList{QStringLiteral("Data")};
    } else if (writer == QLatin1String("phpspreadsheet")) {
        stream = phpSpreadsheetStream();
        sheets = QStringList{QStringLiteral("Bool")};
    } else {
        stream = workbookStream(QStringLiteral(TOMBRA_TEST_DATA "/database/writers/") + writer + QStringLiteral(".xls"));
        if (writer.endsWith(QLatin1String("-features")) || writer == QLatin1String("gnumeric-excel95"))
            sheets = QStringList{QStringLiteral("Filter"), QStringLiteral("Chart"), QStringLiteral("Bool")};
        else if (writer == QLatin1String("gnumeric-formulas-excel95"))
            sheets = QStringList{QStringLiteral("One"), QStringLiteral("Two")};
        else if (writer.startsWith(QLatin1String("sheetjs")))
            sheets = QStringList{QStringLiteral("Table"), QStringLiteral("Hidden"), QStringLiteral("Offset"),
                                 QStringLiteral("Wide")};
    }
    QVERIFY(!stream.isEmpty());
    // An Excel 95 workbook's stream has the name of its own.
    const QString streamName = qFromLittleEndian<quint16>(stream.constData() + 4) == 0x0500 ? QStringLiteral("Book")
                                                                                           : QStringLiteral("Workbook");
    const QVector<BiffRecord> records = biffRecords(stream);
    const QByteArray xls = BiffWriter::compoundFile(stream, streamName);
    const QString file = folder + QStringLiteral("/book.xls");
    QVERIFY(TestHarness::writeFile(file, xls));
    QString reason;
    QVector<QStringList> undamaged;
    for (const QString &sheet : qAsConst(sheets)) {
        undamaged << rowTexts(file, sheet, -1, false, &reason);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QCOMPARE(rowTexts(file, sheet, -1, true, &reason), undamaged.last());
    }
    if (office) {
        QCOMPARE(undamaged.at(0).size(), 40);
        QVERIFY(undamaged.at(0).at(1).contains(QLatin1String("/QDate|")));
        QCOMPARE(undamaged.at(1).size(), 5);
    } else if (sheets.size() == 3) {
        QCOMPARE(undamaged.at(0).size(), 13);
        QCOMPARE(undamaged.at(1).size(), 6);
        QVERIFY(undamaged.at(2).at(1).contains(QLatin1String("/bool|")));
    } else if (sheets.size() == 4) {
        QCOMPARE(undamaged.at(0).size(), 7);
        QVERIFY(undamaged.at(0).at(1).contains(QLatin1String("/QDate|")));
    } else if (sheets.size() == 2 && sheets.at(0) == QLatin1String("One")) {
        QCOMPARE(undamaged.at(0).size(), 24);
    } else {
        QCOMPARE(undamaged.at(0).size(), writer == QLatin1String("pear") ? 304 : writer == QLatin1String("phpspreadsheet") ? 9 : 4);
    }
    // The workbook's sheets as it lists them: a damaged one that opens
    // lists the same (a sheet never vanishes or turns into another).
    QStringList listed;
    QVERIFY(XlsFile::sheetNames(file, &listed, &reason));

    // A damage: bytes of the stream written over from a place on (the
    // file is made only in the share that tries it).
    struct Damage
    {
        QString what;
        int at;
        QByteArray bytes;
        QStringList told; // what its refusal must say
    };
    QVector<Damage> damages;
    // The record given another length.
    const auto withLength = [&](const BiffRecord &record, int length, const QString &what) {
        QByteArray bytes(2, '\0');
        qToLittleEndian(quint16(length), bytes.data());
        // A record of a kind whose size writers give differently (a
        // column's widths, a pane, a boolean, Excel 95's user name), a
        // byte shorter or longer, is refused where it is, before a reader
        // out of step after it takes anything.
        const bool writers = record.id == 0x007D || record.id == 0x0041 || record.id == 0x0205
                             || (record.id == 0x005C && streamName == QLatin1String("Book"));
        damages << Damage{QStringLiteral("record 0x%1 at %2: %3").arg(record.id, 4, 16, QLatin1Char('0')).arg(record.at).arg(what),
                          record.at + 2, bytes,
                          writers && qAbs(length - record.length) == 1
                              ? QStringList{QStringLiteral("(0x%1)").arg(record.id, 4, 16, QLatin1Char('0')),
                                            QStringLiteral(" %1 bytes long").arg(length)}
                              : QStringList()};
    };
    for (int i = 0; i < records.size(); ++i) {
        const BiffRecord &record = records.at(i);
        const int next = i + 1 < records.size() ? 4 + records.at(i + 1).length : -1;
        for (const int length : {record.length + 1, record.length - 1, record.length + 16, record.length - 16, 0,
                                 next < 0 ? -1 : record.length + next}) {
            if (length < 0 || length > 65535 || length == record.length)
                continue;
            withLength(record, length, QStringLiteral("length %1, not %2").arg(length).arg(record.length));
        }
        // A record of a kind read nowhere (whose size only its data
        // tells) grown over each number of the records after it, to the
        // end of its sheet: the reader stays in step, past what it
        // swallowed.
        if (record.id == 0x004D || record.id == 0x0862) {
            for (int k = i + 1; k < records.size() && records.at(k).id != 0x0809; ++k) {
                const int length = records.at(k).at + 4 + records.at(k).length - record.at - 4;
                if (length > 65535)
                    break;
                withLength(record, length, QStringLiteral("grown over %1 records").arg(k - i));
            }
        }
        // Its kind changed to a kind of no record (a record changed into
        // another of the format is a record of that kind: a number made a
        // shared string's index is well formed).
        damages << Damage{
            QStringLiteral("record 0x%1 at %2: kind 0x1234").arg(record.id, 4, 16, QLatin1Char('0')).arg(record.at),
            record.at, QByteArray("\x34\x12", 2), {}};
        // A beginning of another kind of part (a chart, a macro sheet, the
        // globals).
        if (record.id == 0x0809) {
            for (const int kind : {0x0020, 0x0040, 0x0005}) {
                QByteArray bytes(2, '\0');
                qToLittleEndian(quint16(kind), bytes.data());
                damages << Damage{
                    QStringLiteral("BOF at %1 of kind 0x%2").arg(record.at).arg(kind, 4, 16, QLatin1Char('0')),
                    record.at + 4 + 2, bytes, {}};
            }
        }
        // A cell format naming a number format of the workbook's own that
        // it lacks.
        if (record.id == 0x00E0) {
            QByteArray bytes(2, '\0');
            qToLittleEndian(quint16(300), bytes.data());
            damages << Damage{QStringLiteral("XF at %1 of number format 300").arg(record.at), record.at + 4 + 2, bytes,
                              {QStringLiteral("number format 300")}};
        }
        if (record.id == 0x041E && qFromLittleEndian<quint16>(stream.constData() + record.at + 4) >= 164) {
            QByteArray bytes(2, '\0');
            qToLittleEndian(quint16(200), bytes.data());
            damages << Damage{QStringLiteral("format at %1 renumbered").arg(record.at), record.at + 4, bytes, {}};
        }
    }
    QVector<int> entries;
    for (const BiffRecord &record : records) {
        if (record.id == 0x0085)
            entries << record.at + 4;
    }
    QCOMPARE(entries.size(), sheets.size());
    for (int e = 0; e < entries.size() && entries.size() > 1; ++e) {
        const int other = (e + 1) % entries.size();
        damages << Damage{QStringLiteral("sheet %1 on the offset of sheet %2").arg(e + 1).arg(other + 1), entries.at(e),
                          stream.mid(entries.at(other), 4), {}};
    }

    int refused = 0;
    int whole = 0;
    int tried = 0;
    // The sanitizers' builds try every third damage.
    for (int d = 0, n = 0; d < damages.size(); d += kSanitized ? 3 : 1, ++n) {
        if (n % kDamageShares != share)
            continue;
        ++tried;
        QByteArray damaged = stream;
        damaged.replace(damages.at(d).at, damages.at(d).bytes.size(), damages.at(d).bytes);
        QVERIFY(TestHarness::writeFile(file, BiffWriter::compoundFile(damaged, streamName)));
        QStringList names;
        if (XlsFile::sheetNames(file, &names, &reason))
            QVERIFY2(names == listed, qPrintable(damages.at(d).what + QStringLiteral(": lists the sheets ")
                                                 + names.join(QLatin1Char('|')) + QStringLiteral(", not ")
                                                 + listed.join(QLatin1Char('|'))));
        for (int s = 0; s < sheets.size(); ++s) {
            const QString where = QStringLiteral("%1, sheet %2").arg(damages.at(d).what, sheets.at(s));
            const bool helper = d % 100 == 0;
            const QStringList got = rowTexts(file, sheets.at(s), -1, helper, &reason);
            if (!reason.isEmpty()) {
                ++refused;
                for (const QString &told : damages.at(d).told)
                    QVERIFY2(reason.contains(told), qPrintable(where + QStringLiteral(": ") + reason));
            } else {
                ++whole;
                if (got != undamaged.at(s)) {
                    int first = 0;
                    while (first < qMin(got.size(), undamaged.at(s).size()) && got.at(first) == undamaged.at(s).at(first))
                        ++first;
                    QFAIL(qPrintable(where + QStringLiteral(": read without a word as %1 rows, not %2; row %3 is %4, not %5")
                                                 .arg(got.size() - 1)
                                                 .arg(undamaged.at(s).size() - 1)
                                                 .arg(first)
                                                 .arg(got.value(first).left(200), undamaged.at(s).value(first).left(200))));
                }
            }
            const QStringList preview = rowTexts(file, sheets.at(s), 3, helper, &reason);
            QVERIFY2(!reason.isEmpty() || preview == undamaged.at(s).mid(0, 4),
                     qPrintable(where + QStringLiteral(": previewed other rows")));
        }
    }
    qInfo("%d damaged files of %d records (this share): %d sheets refused, %d read whole", tried,
          int(records.size()), refused, whole);
}

void TestWorkbookRows::workbooksOfEveryWriterBindWhole_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("oracle");
    for (const char *writer : {"xlwt", "gnumeric", "writeexcel", "pear"}) {
        for (const char *sheet : {"Data", "Plain"}) {
            if (qstrcmp(writer, "pear") != 0 || qstrcmp(sheet, "Data") == 0)
                QTest::addRow("%s, %s", writer, sheet)
                    << (qstrcmp(writer, "pear") == 0 ? QStringLiteral("pear") : QString::fromLatin1(writer) + ".xls")
                    << QString::fromLatin1(sheet) << QStringLiteral("openpyxl.xlsx");
        }
    }
    for (const char *file : {"libreoffice-features.xls", "gnumeric-features.xls", "gnumeric-excel95.xls",
                             "writeexcel-features.xls", "xlwt-features.xls", "openpyxl-features.xlsx"}) {
        for (const char *sheet : {"Filter", "Chart", "Bool"})
            QTest::addRow("%s, %s", file, sheet) << QString::fromLatin1(file) << QString::fromLatin1(sheet)
                                                 << QStringLiteral("xlsxwriter-features.xlsx");
    }
    QTest::newRow("phpspreadsheet, Bool") << QStringLiteral("phpspreadsheet") << QStringLiteral("Bool")
                                          << QStringLiteral("xlsxwriter-features.xlsx");
    for (const char *sheet : {"One", "Two"})
        QTest::addRow("gnumeric-formulas-excel95.xls, %s", sheet)
            << QStringLiteral("gnumeric-formulas-excel95.xls") << QString::fromLatin1(sheet)
            << QStringLiteral("gnumeric-formulas.xls");
}

// Undamaged workbooks as the writers at hand write them (kept fixtures,
// made by make_writer_workbooks.py) bind every cell, through this process
// and through the helper, exactly as the same sheets written as an .xlsx
// bind: a table that starts in column B, a row whose first cell is not in
// the first column, rows with only a height set, column widths; and an
// operator's table under a filter (its records right after the column
// widths), beside a chart, of booleans and errors, as LibreOffice,
// Gnumeric (as Excel 97 and as Excel 95), WriteExcel, xlwt, openpyxl and
// PhpSpreadsheet write it, like XlsxWriter's; formulas of every kind of
// token as Gnumeric writes them as Excel 95, like the same as Excel 97.
void TestWorkbookRows::workbooksOfEveryWriterBindWhole()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QString, oracle);
    const QString writers = QStringLiteral(TOMBRA_TEST_DATA "/database/writers/");
    QString reason;
    const QStringList expected = rowTexts(writers + oracle, sheet, -1, false, &reason);
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    const QMap<QString, int> rows{{QStringLiteral("Data"), 4}, {QStringLiteral("Plain"), 4},
                                  {QStringLiteral("Filter"), 13}, {QStringLiteral("Chart"), 6},
                                  {QStringLiteral("Bool"), 9}, {QStringLiteral("One"), 24},
                                  {QStringLiteral("Two"), 5}};
    QCOMPARE(expected.size(), rows.value(sheet));
    if (sheet == QLatin1String("Bool"))
        QCOMPARE(expected.at(1), QStringLiteral("M1/QString|false/bool|false/bool|#N/A/QString"));
    if (file == QLatin1String("pear") || file == QLatin1String("phpspreadsheet")) {
        const bool pear = file == QLatin1String("pear");
        file = TestHarness::makeFolder(file) + QLatin1Char('/') + file + QStringLiteral(".xls");
        QVERIFY(TestHarness::writeFile(file, pear ? BiffWriter::compoundFile(pearStream(), QStringLiteral("Book"))
                                                  : BiffWriter::compoundFile(phpSpreadsheetStream())));
    } else {
        file = writers + file;
    }
    // The cells as they print: a writer stores a whole number as a whole
    // number or as a floating one, which binds alike.
    const auto printed = [](const QStringList &rows) {
        QStringList out = rows.mid(0, 1); // the header, names only
        for (const QString &row : rows.mid(1)) {
            QStringList cells = row.split(QLatin1Char('|'));
            for (QString &cell : cells)
                cell.truncate(qMax(0, cell.lastIndexOf(QLatin1Char('/'))));
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    };
    for (const bool helper : {false, true}) {
        QCOMPARE(printed(rowTexts(file, sheet, -1, helper, &reason)), printed(expected));
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QCOMPARE(printed(rowTexts(file, sheet, 2, helper, &reason)), printed(expected.mid(0, 3)));
    }
    // Bound as a data source, each column of one type.
    QString error;
    const QVector<QStringList> bound = boundTexts(file, &error, QString(), sheet);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(bound, boundTexts(writers + oracle, &error, QString(), sheet));
    QCOMPARE(bound.size(), expected.size() - 1);
}

void TestWorkbookRows::everyKindOfRecordWritersPlaceFollowsEachWritersSizes_data()
{
    QTest::addColumn<bool>("biff8");
    QTest::newRow("Excel 97") << true;
    QTest::newRow("Excel 95") << false;
}

// Every kind of record the writers place (each record of the kept
// fixtures of LibreOffice, Gnumeric, WriteExcel and xlwt, and of the
// streams laid out as LibreOffice, PEAR's writer and PhpSpreadsheet lay
// them out, of that version of the format), put right after a record of
// each kind whose size writers give differently, at each of their sizes:
// a column's widths (11 bytes, 12), a pane (9, 10), a boolean (8, 9 as
// LibreOffice writes it; after the sheet's other cells) and, in Excel 95,
// the user name (31 bytes as Gnumeric writes it, 32), before the sheet's
// cells. (Records that mean
// something to a sheet's reader are left out: cells, rows, its area and
// index, a beginning or an end.) The oracle: each sheet binds with the
// rows of the same sheet without the record put in; the same with the
// record before it a byte shorter or longer is refused, naming that
// record's kind and length, or, where the bytes read at either size are
// records of the format in step, binds whole.
void TestWorkbookRows::everyKindOfRecordWritersPlaceFollowsEachWritersSizes()
{
    using namespace BiffWriter;
    QFETCH(bool, biff8);
    // The writers' records of this version, one of each kind.
    QVector<QByteArray> streams;
    const QString writers = QStringLiteral(TOMBRA_TEST_DATA "/database/writers/");
    for (const QString &name : QDir(writers).entryList({QStringLiteral("*.xls")}))
        streams << workbookStream(writers + name);
    streams << officeWorkbook(true) << pearStream() << phpSpreadsheetStream();
    const QSet<int> meaning{0x0006, 0x000A, 0x003C, 0x00BD, 0x00BE, 0x00D6, 0x00D7, 0x00FD, 0x0200, 0x0201,
                            0x0203, 0x0204, 0x0205, 0x0207, 0x0208, 0x020B, 0x0221, 0x0236, 0x027E, 0x04BC, 0x0809};
    QMap<int, QByteArray> placed; // kind -> a whole record of it
    for (const QByteArray &stream : qAsConst(streams)) {
        QVERIFY(!stream.isEmpty());
        if ((qFromLittleEndian<quint16>(stream.constData() + 4) == 0x0600) != biff8)
            continue;
        for (const BiffRecord &record : biffRecords(stream)) {
            if (!meaning.contains(record.id) && !placed.contains(record.id))
                placed.insert(record.id, stream.mid(record.at, 4 + record.length));
        }
    }
    QVERIFY(placed.size() > (biff8 ? 100 : 40));
    // The records whose size writers give differently, at each size.
    struct Before
    {
        int id;
        QByteArray data;
    };
    QVector<Before> befores{
        {0x007D, u16(1) + u16(1) + u16(20 * 256) + u16(15) + u16(0) + u8(0)},
        {0x007D, u16(1) + u16(1) + u16(20 * 256) + u16(15) + u16(0) + u16(0)},
        {0x0041, u16(0) + u16(1) + u16(1) + u16(0) + u8(2)},
        {0x0041, u16(0) + u16(1) + u16(1) + u16(0) + u16(2)},
        {0x0205, place(2, 1, 0) + u8(1) + u8(0)},
        {0x0205, place(2, 1, 0) + u16(1) + u8(0)}};
    if (!biff8) {
        befores << Before{0x005C, u8(4) + QByteArray("root").leftJustified(30, ' ')}
                << Before{0x005C, u8(4) + QByteArray("root").leftJustified(31, ' ')};
    }
    const QString file = TestHarness::makeFolder(QStringLiteral("placed")) + QStringLiteral("/placed.xls");
    const QString streamName = biff8 ? QStringLiteral("Workbook") : QStringLiteral("Book");
    // The records put before the cells, or (after a boolean, itself a
    // cell: the cells stand together) after them.
    const auto sheetWith = [&](const QByteArray &records) {
        Book book;
        book.biff8 = biff8;
        book.codePage = 1252;
        Sheet sheet;
        sheet.name = QStringLiteral("Data");
        const QByteArray cells = number(0, 0, 0, 1) + label(0, 1, 0, QStringLiteral("Name"), biff8) + number(1, 0, 0, 2)
                                 + label(1, 1, 0, QStringLiteral("Anne"), biff8) + number(3, 2, 0, 4);
        const bool afterCells = qFromLittleEndian<quint16>(records.constData()) == 0x0205;
        sheet.records = record(0x0200, (biff8 ? u32(0) + u32(4) : u16(0) + u16(4)) + u16(0) + u16(3) + u16(0))
                        + (afterCells ? cells + records : records + cells);
        book.sheets << sheet;
        return compoundFile(book.stream(), streamName);
    };
    int cases = 0;
    int alike = 0;
    for (const Before &before : qAsConst(befores)) {
        QVERIFY(TestHarness::writeFile(file, sheetWith(record(before.id, before.data))));
        QString reason;
        const QStringList want = rowTexts(file, QStringLiteral("Data"), -1, false, &reason);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QCOMPARE(want.size(), before.id == 0x0205 ? 4 : 3);
        for (auto it = placed.cbegin(); it != placed.cend(); ++it) {
            const QString where = QStringLiteral("0x%1 of %2 bytes, then 0x%3")
                                      .arg(before.id, 4, 16, QLatin1Char('0'))
                                      .arg(before.data.size())
                                      .arg(it.key(), 4, 16, QLatin1Char('0'));
            QVERIFY(TestHarness::writeFile(file, sheetWith(record(before.id, before.data) + it.value())));
            QVERIFY2(rowTexts(file, QStringLiteral("Data"), -1, false, &reason) == want,
                     qPrintable(where + QStringLiteral(": ") + (reason.isEmpty() ? QStringLiteral("other rows") : reason)));
            ++cases;
            for (const int length : {before.data.size() - 1, before.data.size() + 1}) {
                QByteArray damaged = record(before.id, before.data) + it.value();
                qToLittleEndian(quint16(length), damaged.data() + 2);
                QVERIFY(TestHarness::writeFile(file, sheetWith(damaged)));
                const QStringList got = rowTexts(file, QStringLiteral("Data"), -1, false, &reason);
                // (Where the bytes read at either size are records of the
                // format in step, both readings differ in one short
                // record, never in a cell: such a sheet binds whole.)
                if (reason.isEmpty() && got == want) {
                    ++alike;
                } else {
                    QVERIFY2(reason.contains(QStringLiteral("(0x%1)").arg(before.id, 4, 16, QLatin1Char('0')))
                                 && reason.contains(QStringLiteral(" %1 bytes long").arg(length)),
                             qPrintable(where + QStringLiteral(", given %1 bytes: ").arg(length)
                                        + (reason.isEmpty() ? QStringLiteral("other rows") : reason)));
                }
                ++cases;
            }
        }
    }
    qInfo("%d kinds of record after %d records of writers' sizes: %d sheets (%d damaged ones alike either way, "
          "bound whole)",
          int(placed.size()), int(befores.size()), cases, alike);
}

// Sheets of cells at places drawn over the whole sheet (the first and the
// last row and column among them), each with its area (DIMENSIONS) as a
// writer declares it: as Excel and LibreOffice do (the first row and
// column, one past the last), as PhpSpreadsheet and PHPExcel do (rows from
// 0 to two past the last; columns from 1, to two past the last, at most
// 256), or wider; and areas that leave a cell out however their columns
// are counted (the first column two to the right, the end on the last
// column, the first row one down, the end on the last row). The oracle:
// each writer's sheet binds with the rows of its cells, in Excel 97 and in
// Excel 95 form; an area that leaves a cell out is refused as damaged.
// TOMBRA_AREA_ROUNDS sets the number of sheets (default 60).
void TestWorkbookRows::areasAsWritersDeclareThemHoldTheirCells()
{
    using namespace BiffWriter;
    const int rounds = TestHarness::envNumber("TOMBRA_AREA_ROUNDS", kSanitized ? 20 : 60);
    QRandomGenerator random(4242);
    const QString file = TestHarness::makeFolder(QStringLiteral("areas")) + QStringLiteral("/area.xls");
    int bound = 0;
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool biff8 = round % 2 == 0;
        const int maxRow = biff8 ? 65535 : 16383;
        // The cells: a header in the first row drawn, then a few more,
        // now and then in the first or the last column or row.
        const auto place = [&](int most) {
            switch (random.bounded(4)) {
            case 0:
                return 0;
            case 1:
                return most;
            default:
                return int(random.bounded(quint32(most + 1)));
            }
        };
        QMap<QPair<int, int>, int> cells; // (row, column) -> value
        const int firstRow = round % 3 == 0 ? 0 : place(maxRow - 1);
        cells.insert({firstRow, place(255)}, 1);
        for (int n = 1 + int(random.bounded(6)); n > 0; --n)
            cells.insert({firstRow + 1 + int(random.bounded(quint32(maxRow - firstRow))), place(255)}, n + 1);
        int minColumn = 255;
        int maxColumn = 0;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            minColumn = qMin(minColumn, it.key().second);
            maxColumn = qMax(maxColumn, it.key().second);
        }
        const int lastRow = cells.lastKey().first;
        QSet<int> held;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it)
            held.insert(it.key().first);
        // (The sheet's first row is its header, empty where it holds no
        // cell.)
        const int rowsHeld = held.size() + (firstRow > 0 ? 1 : 0);
        QByteArray records;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it)
            records += number(it.key().first, it.key().second, 0, it.value());
        const auto area = [biff8](int rowFrom, int rowEnd, int columnFrom, int columnEnd) {
            return record(0x0200, (biff8 ? u32(quint32(rowFrom)) + u32(quint32(rowEnd)) : u16(rowFrom) + u16(rowEnd))
                                      + u16(columnFrom) + u16(columnEnd) + u16(0));
        };
        struct Declared
        {
            const char *how;
            QByteArray area;
            bool holds;
        };
        const QVector<Declared> declared{
            {"as Excel writes it", area(firstRow, lastRow + 1, minColumn, maxColumn + 1), true},
            {"as PhpSpreadsheet writes it", area(0, qMin(lastRow + 1, maxRow) + 1, 1, qMin(maxColumn + 1, 255) + 1),
             true},
            {"wider", area(0, maxRow + 1, 0, 256), true},
            {"its first column two to the right", area(firstRow, lastRow + 1, minColumn + 2, maxColumn + 1), false},
            {"its end on the last column", area(firstRow, lastRow + 1, minColumn, maxColumn), false},
            {"its first row one down", area(firstRow + 1, lastRow + 1, minColumn, maxColumn + 1), false},
            {"its end on the last row", area(firstRow, lastRow, minColumn, maxColumn + 1), false}};
        QStringList expected;
        for (const Declared &d : declared) {
            Book book;
            book.biff8 = biff8;
            book.codePage = 1252;
            Sheet sheet;
            sheet.name = QStringLiteral("Data");
            sheet.records = d.area + records;
            book.sheets << sheet;
            QVERIFY(TestHarness::writeFile(file, compoundFile(book.stream(), biff8 ? QStringLiteral("Workbook")
                                                                                  : QStringLiteral("Book"))));
            const QString where = QStringLiteral("round %1 (%2, cells in rows %3 to %4, columns %5 to %6), area %7")
                                      .arg(round)
                                      .arg(biff8 ? "Excel 97" : "Excel 95")
                                      .arg(firstRow)
                                      .arg(lastRow)
                                      .arg(minColumn)
                                      .arg(maxColumn)
                                      .arg(QLatin1String(d.how));
            QString reason;
            const QStringList rows = rowTexts(file, QStringLiteral("Data"), -1, false, &reason);
            if (d.holds) {
                QVERIFY2(reason.isEmpty(), qPrintable(where + QStringLiteral(": ") + reason));
                if (expected.isEmpty())
                    expected = rows;
                QVERIFY2(rows == expected && rows.size() == rowsHeld,
                         qPrintable(where + QStringLiteral(": other rows")));
                ++bound;
            } else {
                QVERIFY2(reason.contains(QLatin1String("has a cell outside the area its records declare")),
                         qPrintable(where + QStringLiteral(": ") + (reason.isEmpty() ? QStringLiteral("bound") : reason)));
                ++refused;
            }
        }
    }
    qInfo("%d sheets: %d bound as their writers declare them, %d refused for a cell outside", rounds, bound, refused);
}

// A table of a number in each kind of format, as Gnumeric writes an .xls:
// its own number formats numbered from 50 (where Excel has built-in East
// Asian dates and times), beside the currency formats it writes as Excel
// does; and the same formats as an .xlsx numbers them, from 164 as Excel
// and from 50 as Gnumeric. Each binds the values its cells show: the
// workbook's own format stands over the built-in meaning of its number.
void TestWorkbookRows::ownNumberFormatsStandOverBuiltInNumbers()
{
    using namespace BiffWriter;
    const QStringList codes{QStringLiteral("00000"),    QStringLiteral("0.000"),
                            QStringLiteral("0.0%"),     QStringLiteral("#,##0.0"),
                            QStringLiteral("hh:mm:ss"), QStringLiteral("yyyy-mm-dd"),
                            QStringLiteral("yyyy-mm-dd hh:mm:ss"), QStringLiteral("[h]:mm:ss")};
    const double values[] = {1234, 1.5, 0.5, 1234.5, 27086.0 / 86400, 44377, 44377 + 29700.0 / 86400, 1.5, 44377};
    const QStringList shown{QStringLiteral("1234"),     QStringLiteral("1.5"),
                            QStringLiteral("0.5"),      QStringLiteral("1234.5"),
                            QStringLiteral("07:31:26"), QStringLiteral("2021-06-30"),
                            QStringLiteral("2021-06-30 08:15:00"), QStringLiteral("36:00:00"),
                            QStringLiteral("2021-06-30")};
    const QString folder = TestHarness::makeFolder(QStringLiteral("ownformats"));
    for (const int first : {50, 164}) {
        // The cell formats: General, then each own format, then the
        // built-in date (14) last.
        QVector<int> xfFormats{0};
        for (int i = 0; i < codes.size(); ++i)
            xfFormats << first + i;
        xfFormats << 14;
        QByteArray header;
        QByteArray cells;
        QByteArray xml = "<row r=\"1\">";
        QByteArray row = "<row r=\"2\">";
        for (int c = 0; c <= codes.size(); ++c) {
            const QString name = QStringLiteral("F%1").arg(c);
            header += label(0, c, 0, name);
            const quint32 rkValue = rkOf(values[c]);
            cells += rkValue ? rk(1, c, c + 1, rkValue) : number(1, c, c + 1, values[c]);
            const QByteArray at = XlsxWriter::columnName(c).toLatin1();
            xml += "<c r=\"" + at + "1\" t=\"inlineStr\"><is><t>" + name.toLatin1() + "</t></is></c>";
            row += "<c r=\"" + at + "2\" s=\"" + QByteArray::number(c + 1) + "\"><v>"
                   + QByteArray::number(values[c], 'g', 17) + "</v></c>";
        }
        const QString base = folder + QStringLiteral("/from%1").arg(first);
        QVERIFY(XlsxWriter::write(base + QStringLiteral(".xlsx"),
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                                  "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                                      + xml + "</row>" + row + "</row></sheetData></worksheet>",
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                                  "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>",
                                  false, QStringLiteral("Data"), XlsxWriter::styles(codes, first, xfFormats)));
        QStringList files{base + QStringLiteral(".xlsx")};
        if (first == 50) {
            Book book;
            book.firstFormat = first;
            book.formats = codes;
            book.xfFormats = xfFormats;
            // Gnumeric's currency formats, as Excel numbers them.
            const QStringList currency{QStringLiteral("$#,##0_);($#,##0)"), QStringLiteral("$#,##0_);[Red]($#,##0)"),
                                       QStringLiteral("$#,##0.00_);($#,##0.00)"),
                                       QStringLiteral("$#,##0.00_);[Red]($#,##0.00)")};
            for (int i = 0; i < currency.size(); ++i)
                book.extraGlobals += continuedString(0x041E, u16(5 + i), currency.at(i));
            Sheet sheet;
            sheet.name = QStringLiteral("Data");
            sheet.records = header + cells;
            book.sheets << sheet;
            QVERIFY(TestHarness::writeFile(base + QStringLiteral(".xls"), compoundFile(book.stream())));
            files << base + QStringLiteral(".xls");
        }
        for (const QString &file : qAsConst(files)) {
            QString error;
            const QVector<QStringList> bound = boundTexts(file, &error, QString(), QStringLiteral("Data"));
            QVERIFY2(error.isEmpty(), qPrintable(file + QStringLiteral(": ") + error));
            QCOMPARE(bound, QVector<QStringList>{shown});
        }
    }
}

void TestWorkbookRows::fileReplacedKeepingSizeAndTimeIsReadAgain_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("csv") << QStringLiteral(".csv");
    QTest::newRow("xlsx") << QStringLiteral(".xlsx");
    QTest::newRow("xls") << QStringLiteral(".xls");
}

// A file replaced as "cp -p" does it (written over in place, then given
// the modification time it had) by one of the same size: a Refresh of the
// binding, and a new binding, read the new values.
void TestWorkbookRows::fileReplacedKeepingSizeAndTimeIsReadAgain()
{
    QFETCH(QString, suffix);
    const QString folder = TestHarness::makeFolder(QStringLiteral("replaced"));
    const QString file = folder + QStringLiteral("/book") + suffix;
    QByteArray before;
    QByteArray after;
    if (suffix == QLatin1String(".csv")) {
        before = "C0\n1.5\n";
        after = "C0\n2.5\n";
    } else {
        for (const QString &value : {QStringLiteral("1.5"), QStringLiteral("2.5")}) {
            const QString made = folder + QStringLiteral("/v") + value;
            QVERIFY(writeTwins(made, {QStringLiteral("0.0")}, QJsonArray{QJsonArray{value.toDouble()}}, false, 1, true));
            QFile written(made + suffix);
            QVERIFY(written.open(QIODevice::ReadOnly));
            (before.isEmpty() ? before : after) = written.readAll();
        }
    }
    QCOMPARE(after.size(), before.size());
    QVERIFY(TestHarness::writeFile(file, before));
    QString error;
    QCOMPARE(boundTexts(file, &error, QStringLiteral("kept")), QVector<QStringList>{{QStringLiteral("1.5")}});
    QVERIFY2(error.isEmpty(), qPrintable(error));

    struct stat old;
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &old), 0);
    {
        QFile over(file);
        QVERIFY(over.open(QIODevice::WriteOnly)); // truncated, the same inode
        QCOMPARE(over.write(after), qint64(after.size()));
    }
    const timespec times[2] = {old.st_atim, old.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    struct stat now;
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &now), 0);
    QCOMPARE(now.st_size, old.st_size);
    QCOMPARE(now.st_ino, old.st_ino);
    QCOMPARE(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);

    // A new binding while the first is open (they share what was read),
    // and a Refresh, which runs the statement again on the binding's
    // connection.
    QCOMPARE(boundTexts(file, &error), QVector<QStringList>{{QStringLiteral("2.5")}});
    QCOMPARE(boundTexts(file, &error, QStringLiteral("kept")), QVector<QStringList>{{QStringLiteral("2.5")}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DbConnectionFactory::remove(QStringLiteral("kept"));
}

TOMBRA_TEST_MAIN(TestWorkbookRows)
#include "tst_workbookrows.moc"
