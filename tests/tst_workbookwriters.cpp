// Workbooks of the writers web applications and C programs export with
// (SheetJS as Excel 97, Excel 95 and .xlsx with shared and inline strings,
// ExcelJS, libxlsxwriter; tests/data/database/writers/make_js_workbooks.js
// and make_libxlsxwriter_workbook.c) bind every cell as the writer was
// given it (each file's .expected.json); and the same files damaged part by
// part and record by record are refused with a word or read whole.

#include "support/TestHarness.h"

#include "core/RecordText.h"
#include "support/BiffWriter.h"
#include "support/XlsxWriter.h"

#include "database/CompoundFile.h"
#include "database/TableData.h"
#include "database/WorkbookReader.h"
#include "database/XlsxReader.h"
#include "database/XlsFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <QtTest>

namespace {

const QString kWriters = QStringLiteral(TOMBRA_TEST_DATA "/database/writers/");

// A sheet's rows as printed, each without its empty cells at the end: the
// header (the sheet's first row, which names the columns) first, then the
// rows below it that show anything.
QVector<QStringList> trimmed(QVector<QStringList> rows)
{
    QVector<QStringList> out;
    for (QStringList &row : rows) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
        if (out.isEmpty() || !row.isEmpty())
            out << row;
    }
    return out;
}

// The sheet as the reader binds it (in this process for an .xls where
// helper is false); empty with the reason where it is refused.
QVector<QStringList> boundRows(const QString &file, const QString &sheet, bool helper, QString *reason, int rows = -1)
{
    TableData table;
    reason->clear();
    const bool read = file.endsWith(QLatin1String(".xls")) && !helper
                          ? XlsFile::readSheet(file, sheet, &table, reason, rows)
                          : WorkbookReader::readSheet(file, sheet, &table, reason, rows);
    if (!read)
        return {};
    QVector<QStringList> out{table.header};
    for (const QVector<QVariant> &row : qAsConst(table.rows)) {
        QStringList cells;
        for (const QVariant &cell : row)
            cells << (cell.userType() == QMetaType::Bool ? QString::fromLatin1(cell.toBool() ? "true" : "false")
                                                          : RecordText::of(cell));
        out << cells;
    }
    return trimmed(out);
}

// What the writer was given, as the fixture's .expected.json holds it.
QVector<QStringList> storedRows(const QString &file, const QString &sheet)
{
    QFile json(file + QStringLiteral(".expected.json"));
    if (!json.open(QIODevice::ReadOnly))
        return {};
    QVector<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(json.readAll()).object().value(sheet).toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return trimmed(rows);
}

// Empty where got is want; else the first row that differs.
QString difference(const QVector<QStringList> &got, const QVector<QStringList> &want)
{
    for (int r = 0; r < qMax(got.size(), want.size()); ++r) {
        const QStringList a = got.value(r);
        const QStringList b = want.value(r);
        if (a != b)
            return QStringLiteral("row %1 of %2 is [%3], not [%4] of %5")
                .arg(r)
                .arg(got.size())
                .arg(a.join(QLatin1Char('|')).left(300), b.join(QLatin1Char('|')).left(300))
                .arg(want.size());
    }
    return QString();
}


// The records of a workbook stream: where each begins, its kind and the
// length of its data.
struct Biff
{
    int at = 0;
    int id = 0;
    int length = 0;
};

QVector<Biff> biffRecords(const QByteArray &stream)
{
    QVector<Biff> records;
    for (int at = 0; at + 4 <= stream.size();) {
        const int id = qFromLittleEndian<quint16>(stream.constData() + at);
        const int length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        if (id == 0 && length == 0)
            break; // the padding after the last sheet
        records << Biff{at, id, length};
        at += 4 + length;
    }
    return records;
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

// The nth record of that kind (in the sheet after the skip-th BOF where
// sheet is 0 or more).
Biff nthRecord(const QVector<Biff> &records, int id, int nth = 0, int sheet = -1)
{
    int bofs = -1;
    for (const Biff &record : records) {
        if (record.id == 0x0809)
            ++bofs;
        if (record.id == id && (sheet < 0 || bofs == sheet + 1) && nth-- == 0)
            return record;
    }
    return Biff{-1, 0, 0};
}


// The entries of a zip, each with its bytes.
QVector<QPair<QString, QByteArray>> zipParts(const QString &path)
{
    QVector<QPair<QString, QByteArray>> parts;
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const char *name = zip_get_name(zip, zip_uint64_t(i), 0);
        parts << qMakePair(QString::fromUtf8(name), XlsxWriter::partOf(path, name));
    }
    zip_discard(zip);
    return parts;
}

// The workbook at path with the part of that name holding bytes.
bool withPart(const QString &from, const QString &path, const QString &name, const QByteArray &bytes)
{
    QFile::remove(path);
    if (!QFile::copy(from, path) || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), 0, &error);
    if (!zip)
        return false;
    const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), 0);
    zip_source_t *source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    if (index < 0 || !source || zip_file_replace(zip, zip_uint64_t(index), source, 0) < 0) {
        zip_source_free(source);
        zip_discard(zip);
        return false;
    }
    return zip_close(zip) == 0;
}

} // namespace

class TestWorkbookWriters : public QObject
{
    Q_OBJECT

private slots:
    void workbooksBindAsTheirWritersStoredThem_data();
    void workbooksBindAsTheirWritersStoredThem();
    void changedRecordsAreRefusedWithAWord_data();
    void changedRecordsAreRefusedWithAWord();
    void everyPartOfAnXlsxBrokenIsRefusedOrReadWhole_data();
    void everyPartOfAnXlsxBrokenIsRefusedOrReadWhole();
    void sharedStringsAreReadWhole_data();
    void sharedStringsAreReadWhole();
    void stringsAfterTheShownOnesCostNoBudget();
    void binaryWorkbookIsToldAsNotRead();
};

void TestWorkbookWriters::workbooksBindAsTheirWritersStoredThem_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    for (const char *file : {"sheetjs.xls", "sheetjs-excel95.xls", "sheetjs.xlsx", "sheetjs-inline.xlsx",
                             "exceljs.xlsx", "libxlsxwriter.xlsx"}) {
        for (const char *sheet : {"Table", "Hidden", "Offset", "Wide"})
            QTest::addRow("%s, %s", file, sheet) << QString::fromLatin1(file) << QString::fromLatin1(sheet);
    }
}

// Each sheet binds cell by cell as its writer was given it (dates, times,
// date-times, percentages, currency, booleans, errors, formulas' stored
// numbers and texts, rich text, cells under a merge, a filter, a frozen
// pane, validation, comments, hyperlinks, an image and a chart beside the
// table; a hidden sheet, a table from C5 (whose first row, empty, names
// the columns), the most columns the format holds), in this process and
// through the .xls helper, whole and as a preview of its first rows.
void TestWorkbookWriters::workbooksBindAsTheirWritersStoredThem()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    const QVector<QStringList> stored = storedRows(kWriters + file, sheet);
    QVERIFY(stored.size() >= 2);
    QString reason;
    for (const bool helper : {false, true}) {
        const QString whole = difference(boundRows(kWriters + file, sheet, helper, &reason), stored);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QVERIFY2(whole.isEmpty(), qPrintable(whole));
        const QString preview = difference(boundRows(kWriters + file, sheet, helper, &reason, 2), stored.mid(0, 3));
        QVERIFY2(preview.isEmpty(), qPrintable(QStringLiteral("preview: ") + preview));
        if (!file.endsWith(QLatin1String(".xls")))
            break;
    }
}

void TestWorkbookWriters::changedRecordsAreRefusedWithAWord_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("told"); // what the refusal says; empty: binds whole
    QTest::addColumn<QString>("sheet");
    const auto row = [](const char *name, const char *file, const char *change, const char *told,
                        const char *sheet = "Table") {
        QTest::newRow(name) << QString::fromLatin1(file) << QString::fromLatin1(change) << QString::fromLatin1(told)
                            << QString::fromLatin1(sheet);
    };
    // A record the reader takes nothing from, at its writer's length or
    // another after which the records follow in step: taken.
    row("Excel 95 user name of 54 bytes", "sheetjs-excel95.xls", "", "");
    row("Excel 95 user name of 32 bytes", "sheetjs-excel95.xls", "user name 32", "");
    // The same grown over the records after it, or a byte longer.
    row("user name grown over the code page", "sheetjs-excel95.xls", "user name +6",
        "(0x005c) is 60 bytes long, which runs over the records after it");
    row("user name a byte longer", "sheetjs-excel95.xls", "user name +1", "is 55 bytes long");
    // The first BOF a byte short: the next bytes a record of no kind.
    row("Excel 97 BOF of 15 bytes", "sheetjs.xls", "bof 15", "does not begin as a workbook does");
    row("Excel 95 sheet list grown by two bytes", "sheetjs-excel95.xls", "tabid +2", "is of no kind");
    row("Excel 95 sheet list grown over the formats", "sheetjs-excel95.xls", "tabid over formats",
        "runs over the records after it");
    row("Excel 97 sheet list grown over the formats", "sheetjs.xls", "tabid over formats",
        "runs over the records after it");
    // A cell that names a cell format the workbook lacks.
    row("cell of a format not held", "sheetjs.xls", "xf", "names the cell format 99, which it does not hold");
    row("Excel 95 cell of a format not held", "sheetjs-excel95.xls", "xf",
        "names the cell format 99, which it does not hold");
    row("Excel 95 cell formats cut to 16", "sheetjs-excel95.xls", "xf count",
        "names the cell format 16, which it does not hold");
    // A cell format naming a number format past the built-in ones that the
    // workbook does not define (below the first Excel itself defines).
    row("cell format of number format 100", "sheetjs.xls", "xf format 100",
        "a cell format names the number format 100, which it does not hold");
    row("Excel 95 cell format of number format 100", "sheetjs-excel95.xls", "xf format 100",
        "a cell format names the number format 100, which it does not hold");
    // A sheet whose beginning is of another kind than the workbook says
    // (left out of the names, or read as a worksheet).
    const char *otherKind = "a sheet begins as another kind of sheet than the workbook says";
    row("second sheet begins as a chart", "sheetjs.xls", "bof kind 1", otherKind);
    row("Excel 95 first sheet begins as a chart", "gnumeric-excel95.xls", "bof kind 0", otherKind, "Bool");
    row("Excel 95 first sheet begins as a macro sheet", "sheetjs-excel95.xls", "bof macro 0", otherKind, "Offset");
    // A cell record changed to a kind of no record, or to a record of
    // another kind of the format among the cells.
    const char *noKind = "is of no kind (0x1234)";
    row("first cell of no kind", "sheetjs.xls", "cell kind 0 0x1234", noKind);
    row("tenth cell of no kind", "sheetjs.xls", "cell kind 9 0x1234", noKind);
    row("last cell of no kind", "sheetjs.xls", "cell kind -1 0x1234", noKind);
    row("Excel 95 header Note of no kind", "gnumeric-excel95.xls", "cell kind 2 0x1234", noKind, "Filter");
    row("Excel 95 last cell of no kind", "gnumeric-excel95.xls", "cell kind -1 0x1234", noKind, "Filter");
    row("cell made a note", "sheetjs.xls", "cell kind 9 0x001c",
        "has a record of another kind (0x001c) among its cells");
    row("LibreOffice cell made a note", "libreoffice-features.xls", "cell kind 5 0x001c",
        "has a record of another kind (0x001c) among its cells", "Filter");
    // A block of rows whose index points past its first cell.
    row("index past the first cell", "gnumeric.xls", "dbcell +14", "first cell is not where its index says", "Data");
}

// Workbooks of the writers with one record changed as damage changes it
// (its length, a cell's format) are refused, saying what is wrong; a
// record the reader takes nothing from is taken at its writer's length.
void TestWorkbookWriters::changedRecordsAreRefusedWithAWord()
{
    QFETCH(QString, file);
    QFETCH(QString, change);
    QFETCH(QString, told);
    QFETCH(QString, sheet);
    QByteArray stream = workbookStream(kWriters + file);
    QVERIFY(!stream.isEmpty());
    const bool biff8 = qFromLittleEndian<quint16>(stream.constData() + 4) == 0x0600;
    const QVector<Biff> records = biffRecords(stream);
    const auto setLength = [&stream](const Biff &record, int length) {
        qToLittleEndian(quint16(length), stream.data() + record.at + 2);
    };
    // Bytes of the globals taken out: the sheets begin as many bytes sooner.
    const auto removeBytes = [&stream, &records](int at, int count) {
        for (const Biff &record : records) {
            if (record.id == 0x0085) {
                char *offset = stream.data() + record.at + 4;
                qToLittleEndian(qFromLittleEndian<quint32>(offset) - quint32(count), offset);
            }
        }
        stream.remove(at, count);
    };
    const Biff user = nthRecord(records, 0x005C);
    const Biff tabId = nthRecord(records, 0x013D);
    if (change == QLatin1String("user name 32")) {
        setLength(user, 32);
        removeBytes(user.at + 4 + 32, user.length - 32);
    } else if (change == QLatin1String("user name +6")) {
        setLength(user, user.length + 6);
    } else if (change == QLatin1String("user name +1")) {
        setLength(user, user.length + 1);
    } else if (change == QLatin1String("bof 15")) {
        setLength(records.first(), 15);
    } else if (change == QLatin1String("tabid +2")) {
        setLength(tabId, tabId.length + 2);
    } else if (change == QLatin1String("tabid over formats")) {
        // To the second cell format: the fonts, number formats and first
        // cell format go unread, and the reader is in step after it.
        const Biff xf = nthRecord(records, 0x00E0, 1);
        setLength(tabId, xf.at - tabId.at - 4);
    } else if (change == QLatin1String("xf")) {
        // The first number cell of the first sheet.
        const Biff cell = nthRecord(records, 0x0203, 0, 0);
        qToLittleEndian(quint16(99), stream.data() + cell.at + 8);
    } else if (change == QLatin1String("xf format 100")) {
        // The number format of the last cell format (one no built-in style
        // of the workbook names).
        const QVector<Biff> xfs = [&records] {
            QVector<Biff> out;
            for (const Biff &record : records) {
                if (record.id == 0x00E0)
                    out << record;
            }
            return out;
        }();
        QVERIFY(!xfs.isEmpty());
        qToLittleEndian(quint16(100), stream.data() + xfs.last().at + 4 + 2);
    } else if (change == QLatin1String("xf count")) {
        // The cell formats past the 16th gone: the dates name them.
        const Biff first = nthRecord(records, 0x00E0, 16);
        int end = first.at;
        while (qFromLittleEndian<quint16>(stream.constData() + end) == 0x00E0)
            end += 4 + qFromLittleEndian<quint16>(stream.constData() + end + 2);
        removeBytes(first.at, end - first.at);
    }
    // The sheets' own records: the number before the change's last word
    // picks one by its place (negative from the end).
    const int pick = change.section(QLatin1Char(' '), -2, -2).toInt();
    if (change.startsWith(QLatin1String("bof "))) {
        const Biff bof = nthRecord(records, 0x0809, pick + 1);
        qToLittleEndian(quint16(change.startsWith(QLatin1String("bof macro")) ? 0x0040 : 0x0020),
                        stream.data() + bof.at + 6);
    } else if (change.startsWith(QLatin1String("cell kind"))) {
        // The cell records of the sheet bound, in order (its worksheets
        // are the workbook's sheets in order).
        QVector<Biff> cells;
        int bofs = 0;
        QStringList listed;
        QVERIFY(XlsFile::sheetNames(kWriters + file, &listed));
        const int wanted = listed.indexOf(sheet) + 1;
        for (const Biff &record : records) {
            if (record.id == 0x0809)
                ++bofs;
            if (bofs - 1 == wanted
                && QVector<int>{0x0203, 0x0204, 0x00FD, 0x027E, 0x0205, 0x0006, 0x00BD}.contains(record.id))
                cells << record;
        }
        QVERIFY(cells.size() > 10);
        const Biff cell = cells.at(pick < 0 ? cells.size() + pick : pick);
        qToLittleEndian(quint16(change.section(QLatin1Char(' '), -1).toInt(nullptr, 16)), stream.data() + cell.at);
    } else if (change == QLatin1String("dbcell +14")) {
        const Biff dbCell = nthRecord(records, 0x00D7);
        char *first = stream.data() + dbCell.at + 8;
        qToLittleEndian(quint16(qFromLittleEndian<quint16>(first) + 14), first);
    }
    const QString damaged = TestHarness::makeFolder(QStringLiteral("changed")) + QLatin1Char('/') + file;
    QVERIFY(TestHarness::writeFile(damaged, BiffWriter::compoundFile(stream, biff8 ? QStringLiteral("Workbook")
                                                                       : QStringLiteral("Book"))));
    for (const bool helper : {false, true}) {
        QString reason;
        const QVector<QStringList> rows = boundRows(damaged, sheet, helper, &reason);
        if (told.isEmpty()) {
            QVERIFY2(reason.isEmpty(), qPrintable(reason));
            QVERIFY(difference(rows, storedRows(kWriters + file, sheet)).isEmpty());
        } else {
            QVERIFY2(reason.contains(told), qPrintable(reason));
            QVERIFY(reason.startsWith(QStringLiteral("The workbook %1 is damaged: ").arg(file)));
        }
    }
}

void TestWorkbookWriters::everyPartOfAnXlsxBrokenIsRefusedOrReadWhole_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : {"sheetjs.xlsx", "sheetjs-inline.xlsx", "exceljs.xlsx", "libxlsxwriter.xlsx",
                             "openpyxl.xlsx", "openpyxl-features.xlsx", "xlsxwriter-features.xlsx",
                             "xlsxwriter-formulas.xlsx"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

// Each XML part of the writers' .xlsx files made malformed at its start
// (its first markup), in its middle (the first markup from its middle on)
// and at its end (its last end tag):
// every sheet is refused with a word, or binds cell by cell as the
// undamaged file binds it (a part the reader does not read: a drawing, a
// comment, another sheet). The parts every reading reads (the package's
// content types and relationships, the workbook, its relationships and
// styles) refuse every sheet.
void TestWorkbookWriters::everyPartOfAnXlsxBrokenIsRefusedOrReadWhole()
{
    QFETCH(QString, file);
    const QString source = kWriters + file;
    QStringList sheets = WorkbookReader::sheetNames(source);
    QVERIFY(!sheets.isEmpty());
    QVector<QVector<QStringList>> undamaged;
    QString reason;
    for (const QString &sheet : qAsConst(sheets)) {
        undamaged << boundRows(source, sheet, false, &reason);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    }
    const QStringList everyReading{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                   QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                                   QStringLiteral("xl/styles.xml")};
    const QString damaged = TestHarness::makeFolder(QStringLiteral("parts")) + QLatin1Char('/') + file;
    int refused = 0;
    int whole = 0;
    int files = 0;
    for (const auto &part : zipParts(source)) {
        if (!part.first.endsWith(QLatin1String(".xml")) && !part.first.endsWith(QLatin1String(".rels")))
            continue;
        const QByteArray &bytes = part.second;
        const int middle = bytes.indexOf('<', bytes.size() / 2);
        for (const int at : {int(bytes.indexOf('<')),
                             middle >= 0 ? middle : int(bytes.lastIndexOf('<', bytes.size() / 2)),
                             int(bytes.lastIndexOf('<'))}) {
            QVERIFY(at >= 0);
            QByteArray broken = bytes;
            // (A markup made an entity reference that never ends: x in
            // place of a start tag's < would make it text.)
            broken[at] = '&';
            QVERIFY(withPart(source, damaged, part.first, broken));
            ++files;
            for (int s = 0; s < sheets.size(); ++s) {
                const QString where =
                    QStringLiteral("%1 broken at %2, sheet %3").arg(part.first).arg(at).arg(sheets.at(s));
                const QVector<QStringList> got = boundRows(damaged, sheets.at(s), false, &reason);
                if (!reason.isEmpty()) {
                    ++refused;
                    continue;
                }
                ++whole;
                QVERIFY2(!everyReading.contains(part.first), qPrintable(where + QStringLiteral(": bound")));
                const QString different = difference(got, undamaged.at(s));
                QVERIFY2(different.isEmpty(), qPrintable(where + QStringLiteral(": ") + different));
            }
        }
    }
    qInfo("%d broken parts: %d sheets refused, %d read whole", files, refused, whole);
}

void TestWorkbookWriters::sharedStringsAreReadWhole_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("told");
    const QString damaged = QStringLiteral("The workbook part xl/sharedStrings.xml is damaged: ");
    // The header's "Note" (its last string) no longer ends.
    QTest::newRow("a string's end made x/si>") << QByteArray("<t>Note</t></si>") << QByteArray("<t>Note</t>x/si>")
                                               << damaged;
    // A string that opens inside the one before it (well formed).
    QTest::newRow("a string inside another") << QByteArray("<si><t>Note</t></si>")
                                             << QByteArray("<si><t>Note</t><si><t>x</t></si></si>")
                                             << damaged + QStringLiteral("a string begins inside the string 10.");
    // The part malformed after the last string the sheet shows.
    QTest::newRow("malformed after the strings shown") << QByteArray("</sst>") << QByteArray("<si></sst>") << damaged;
}

// A string of libxlsxwriter's shared strings damaged (the header's
// "Note", among the strings of the sheet "Table" and before those of the
// sheet "Offset"), or the part malformed after the last string a sheet
// shows, refuses the sheet (the part is read to its end), never binds a
// cell empty.
void TestWorkbookWriters::sharedStringsAreReadWhole()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, told);
    const QString source = kWriters + QStringLiteral("libxlsxwriter.xlsx");
    QByteArray strings = XlsxWriter::partOf(source, "xl/sharedStrings.xml");
    QVERIFY(strings.contains(from));
    strings.replace(strings.indexOf(from), from.size(), to);
    const QString damaged = TestHarness::makeFolder(QStringLiteral("strings")) + QStringLiteral("/book.xlsx");
    QVERIFY(withPart(source, damaged, QStringLiteral("xl/sharedStrings.xml"), strings));
    for (const char *sheet : {"Table", "Offset"}) {
        QString reason;
        QVERIFY(boundRows(damaged, QString::fromLatin1(sheet), false, &reason).isEmpty());
        QVERIFY2(reason.startsWith(told), qPrintable(reason));
    }
}

// The shared strings after the last one a sheet shows (those of the
// workbook's other sheets) are read to the end of the part for its form
// alone: however many there are, the sheet binds as it does without them,
// under budgets that the strings would pass many times over if they were
// kept.
void TestWorkbookWriters::stringsAfterTheShownOnesCostNoBudget()
{
    const QString source = kWriters + QStringLiteral("libxlsxwriter.xlsx");
    QByteArray strings = XlsxWriter::partOf(source, "xl/sharedStrings.xml");
    const int end = strings.lastIndexOf("</sst>");
    QVERIFY(end > 0);
    const int unused = 300000;
    QByteArray more;
    for (int i = 0; i < unused; ++i)
        more += "<si><t>u" + QByteArray::number(i) + "</t></si>";
    strings.insert(end, more);
    strings.replace("uniqueCount=\"2032\"", "uniqueCount=\"" + QByteArray::number(2032 + unused) + '"');
    const QString grown = TestHarness::makeFolder(QStringLiteral("unused")) + QStringLiteral("/book.xlsx");
    QVERIFY(withPart(source, grown, QStringLiteral("xl/sharedStrings.xml"), strings));

    const XlsxReader::Limits before = XlsxReader::limits();
    XlsxReader::Limits small = before;
    small.elements = 20000;
    small.workbookBudget = 1024 * 1024;
    XlsxReader::setLimits(small);
    QString reason;
    const QVector<QStringList> plain = boundRows(source, QStringLiteral("Table"), false, &reason);
    const QString plainReason = reason;
    const QVector<QStringList> withUnused = boundRows(grown, QStringLiteral("Table"), false, &reason);
    XlsxReader::setLimits(before);
    QVERIFY2(plainReason.isEmpty(), qPrintable(plainReason));
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    QVERIFY(plain.size() >= 2);
    QCOMPARE(withUnused, plain);
}

// An Excel binary workbook (.xlsb, a zip like an .xlsx) is told as a
// format that is not read, with what to do, for its names and its sheet.
void TestWorkbookWriters::binaryWorkbookIsToldAsNotRead()
{
    const QString told = QStringLiteral("The workbook is an Excel binary workbook (.xlsb), which is not read; save it "
                                        "as an Excel workbook (.xlsx).");
    QString reason;
    QVERIFY(WorkbookReader::sheetNames(kWriters + QStringLiteral("sheetjs.xlsb"), &reason).isEmpty());
    QCOMPARE(reason, told);
    TableData table;
    QVERIFY(!WorkbookReader::readSheet(kWriters + QStringLiteral("sheetjs.xlsb"), QStringLiteral("Table"), &table,
                                       &reason));
    QCOMPARE(reason, told);
}

TOMBRA_TEST_MAIN(TestWorkbookWriters)
#include "tst_workbookwriters.moc"
