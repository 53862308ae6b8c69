// Times reading the sheet names (what Browse does) and binding workbooks
// whose parts inflate far beyond the file, and reports the processor time
// and the peak memory of each: 240 MB of strings that the cells hardly use
// (the used ones first, or last behind all the others), 240 MB of strings
// that the cells hold, and 1.15 GB of strings (one part over the limit);
// small workbooks of many tiny elements: 14 million tiny strings no cell
// uses before the used ones, 7 million empty rows after the data, and
// both; and the crafted shapes of small files that hold their work outside
// the counted elements: 250 million characters in one value, inline string
// or shared string, rows and workbook settings of tens of thousands of
// attributes, tens of millions of comments or processing instructions, a
// document type whose entities expand a billion-fold, 999,000 sheet names,
// a sheet of 2,001 columns, a package of 140,000 empty parts, a million
// elements inside 7,800 namespace declarations; a long number format
// shared by many styles, long sheet names, one long string shown by many
// cells, many long strings (over the sheet's text and within it), sparse
// wide rows, ten million tiny number cells
// (within and over the cell limit) and 900,000 nested elements; and
// 250,020, 1,000,000 and 10,000,000 cells as openpyxl writes them, and
// 7,000,000 and 10,000,000 as XlsxWriter writes them; sheets shaped as
// LibreOffice and XlsxWriter write them (tests/support/XlsxWriter.h), up
// to the README's limits: LibreOffice's rows of a hundred bytes of
// attributes (1,000,000 rows of two numbers, and 10,000,000 cells), and
// XlsxWriter's formulas (150,000 rows of six cells, four of them formulas
// of 170 characters; 1,000,000 such rows with formulas of 62 to 75
// characters, and 10,000,000 cells, seven of ten a row such formulas, or
// each a formula of 55 characters, the README's room for them). Each case
// runs in a process of its own, so that its peak is its own; the workbooks
// are made by the tests' fixture script in a scratch folder. Every case
// should end within 2 s of processor time and 300 MB in a release build.
// Each also tells how often the readings stepped their progress, and the
// most processor time between two steps (the progress box and its Cancel
// answer no less often).
//
// Booleans: 1,000,000 of them in an .xls whose columns have widths, as
// xlwt and Gnumeric write them and as LibreOffice does: one pass of the
// helper (the least of the runs), whose reader looks at the records after
// each (run it with another build's helper to compare).
//
// Twins: the same cells (rows of 20: a name, 12 dates and date-times, 7
// numbers) as .xls and as .xlsx, 100,000 and 1,000,000 of them: one pass
// of each reader (the .xls helper process run alone, the .xlsx reader in this
// process; the least processor time of TOMBRA_BENCH_PASSES runs, default
// 5) per cell, their ratio, and the whole binding of each with its peak
// memory and the helper's. Processor time counts the helper's. A pass
// whose reader refused the sheet (a helper tells its refusal in its
// answer, and ends well) is told as refused, with no time.
//
//   cmake --build build --target bench_workbook && build/bin/bench_workbook [part of a case's name]
//   build/bin/bench_workbook --helper OTHER-HELPER twins   (another build's helper for the pass)

#include "PeakMemory.h"
#include "support/BiffWriter.h"
#include "support/XlsxWriter.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbConnectionFactory.h"
#include "database/FileSqlDriver.h"
#include "database/RowProgress.h"
#include "database/WorkbookReader.h"
#include "database/XlsFile.h"
#include "database/XlsReader.h"
#include "database/XlsxReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

struct Case
{
    const char *name;
    int rows;
    qint64 sharedBytes; // 0: only the strings the options make
    const char *options; // of the fixture script, split at spaces
};

// The options of a case whose workbook openpyxl or XlsxWriter writes.
const char kOpenpyxl[] = "openpyxl";
const char kXlsxWriter[] = "xlsxwriter";

const Case kCases[] = {
    {"240 MB of strings, the used ones first", 1000, 240ll * 1024 * 1024, nullptr},
    {"240 MB of strings, the used ones last", 1000, 240ll * 1024 * 1024, "--unused-first"},
    {"240 MB of strings, all held by cells", 1000, 240ll * 1024 * 1024, "--used"},
    {"1.15 GB of strings (part over limit)", 1000, 1178ll * 1024 * 1024, nullptr},
    {"14M tiny unused strings before the used ones", 1000, 0, "--tiny-strings 14000000"},
    // After them: the part is read to its end all the same, for its form.
    {"14M tiny unused strings after the used ones", 1000, 0, "--tiny-strings-after 14000000"},
    {"7M empty rows after the data", 1000, 0, "--empty-rows 7000000"},
    {"14M tiny unused strings and 7M empty rows", 1000, 0, "--tiny-strings 14000000 --empty-rows 7000000"},
    {"250M characters in one value", 1000, 0, "--shape value --count 250000000"},
    {"250M characters in one inline string", 1000, 0, "--shape inline --count 250000000"},
    {"250M characters in one shared string", 1000, 0, "--shape shared --count 250000000"},
    {"250M characters in one CDATA value", 1000, 0, "--shape cdata --count 250000000"},
    {"a row of 50,000 attributes", 1000, 0, "--shape row-attributes --count 50000"},
    {"a row of 200,000 attributes", 1000, 0, "--shape row-attributes --count 200000"},
    {"workbook settings of 100,000 attributes", 1000, 0, "--shape workbook-attributes --count 100000"},
    {"36M comments", 1000, 0, "--shape comments --count 36000000"},
    {"50M processing instructions", 1000, 0, "--shape instructions --count 50000000"},
    {"a document type expanding a billion-fold", 1000, 0, "--shape doctype --count 9"},
    {"999,000 sheet names", 1000, 0, "--shape sheets --count 999000"},
    {"2,001 columns of 2,000 rows", 2000, 0, "--shape columns --count 2001"},
    {"140,000 empty parts", 1000, 0, "--shape parts --count 140000"},
    {"7,800 namespaces in force around a million elements", 1000, 0, "--shape namespaces --count 78"},
    // Shapes whose cost followed something beside the file's bytes.
    {"a number format of 1,000,000 characters used by 1,000 styles", 1000, 0,
     "--shape formats --count 1000000 --styles 1000"},
    {"a number format of 1,000,000 characters used by 20,000 styles", 1000, 0,
     "--shape formats --count 1000000 --styles 20000"},
    {"a number format of 32,000 characters used by 30,000 styles", 1000, 0,
     "--shape formats --count 32000 --styles 30000"},
    {"4,096 sheet names of 15,000 characters", 1000, 0, "--shape sheet-names --count 15000 --sheets 4095"},
    {"a row of 2,000 cells showing one string of 32,767 characters", 1000, 0, "--shape shared-many --count 2000"},
    {"2,048 different strings of 32,767 characters", 1000, 0, "--shape shared-distinct --count 2048"},
    {"2,000 different strings of 32,767 characters (binds)", 1000, 0, "--shape shared-distinct --count 2000"},
    {"5,000 rows with one value at column 2,000", 1000, 0, "--shape sparse --count 5000"},
    {"9,999,990 tiny number cells and a header (binds)", 0, 0, "--shape tiny-cells --count 9999990"},
    {"10,000,010 tiny number cells (over the cell limit)", 0, 0, "--shape tiny-cells --count 10000010"},
    {"900,000 nested elements", 1000, 0, "--shape nesting --count 900000"},
    // For comparison, real data: what reading costs for each value kept.
    {"250,000 rows of data (1,000,000 cells)", 250000, 0, nullptr},
    // Written by openpyxl as a spreadsheet program writes them (a header
    // and rows of 20 cells: a name, dates, numbers and texts, inline).
    {"250,020 cells written by openpyxl", 12500, 0, kOpenpyxl},
    {"1,000,000 cells written by openpyxl", 49999, 0, kOpenpyxl},
    // The most cells a sheet may hold, as the writers spend 35 to 50 bytes
    // on one (a sheet part of 280 to 460 MB).
    {"10,000,000 cells written by openpyxl", 499999, 0, kOpenpyxl},
    {"7,000,000 cells written by XlsxWriter", 349999, 0, kXlsxWriter},
    {"10,000,000 cells written by XlsxWriter", 499999, 0, kXlsxWriter},
};

// Sheets shaped as their writers write them, written here.
struct Shape
{
    const char *name;
    XlsxWriter::ShapedSheet::Writer writer;
    int rows;
    int numbers;
    int formulas;
    int formulaLength;
    int formulaSpread = 14; // formulas of formulaLength to formulaLength + 13 characters
};

const Shape kShapes[] = {
    {"LibreOffice: 1,000,000 rows of two numbers", XlsxWriter::ShapedSheet::LibreOffice, 1000000, 2, 0, 0},
    {"LibreOffice: 10,000,000 cells, rows of ten numbers", XlsxWriter::ShapedSheet::LibreOffice, 999999, 10, 0, 0},
    {"XlsxWriter: 150,000 rows of six cells, four formulas of 170 characters", XlsxWriter::ShapedSheet::XlsxWriterShape,
     150000, 2, 4, 170},
    {"XlsxWriter: 1,000,000 rows of six cells, four formulas of 62 to 75 characters",
     XlsxWriter::ShapedSheet::XlsxWriterShape, 1000000, 2, 4, 62},
    {"XlsxWriter: 10,000,000 cells, seven of ten a row formulas of 62 to 75 characters",
     XlsxWriter::ShapedSheet::XlsxWriterShape, 999999, 3, 7, 62},
    {"XlsxWriter: 10,000,000 cells, each a formula of 55 characters", XlsxWriter::ShapedSheet::XlsxWriterShape, 999999,
     0, 10, 55, 1},
};

// Processor time of this process and of its children that ended, in ms.
long long processorMsWithChildren()
{
    long long ms = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        ms += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000ll
              + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    }
    return ms;
}

// The steps of the readings' progress: how many, and the most processor
// time that went by between two steps of one statement, or between its
// last step and its end (what the progress box would wait for).
class StepWatch : public RowProgress
{
public:
    bool step(qint64, qint64) override
    {
        const long long now = processorMsWithChildren();
        if (m_last >= 0)
            longest = std::max(longest, now - m_last);
        m_last = now;
        ++steps;
        return true;
    }
    void finish() override
    {
        if (m_last >= 0)
            longest = std::max(longest, processorMsWithChildren() - m_last);
        m_last = -1;
    }

    long long steps = 0;
    long long longest = 0;

private:
    long long m_last = -1;
};

// The largest peak of a child that ended (the .xls helper), in MB.
long childPeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

// One case, in this process: the workbook bound as the wizard and the
// binding do it (a preview connection, then the binding's own).
int runCase(const QString &file)
{
    UiPrompt::setTestMode(true);
    StepWatch watch;
    FileSqlDriver::setProgress(&watch);
    const long before = peakMegabytes();
    QElapsedTimer timer;
    timer.start();
    const long long processor = processorMsWithChildren();
    // Browse reads the sheet names.
    QString browseError;
    const QStringList sheets = WorkbookReader::sheetNames(file, &browseError);
    const long long browseMs = processorMsWithChildren() - processor;
    std::printf("  sheet names: %s in %lld ms of processor time%s%s\n",
                browseError.isEmpty() ? qPrintable(QStringLiteral("%1 read").arg(sheets.size())) : "refused",
                browseMs, browseError.isEmpty() ? "" : ": ", qPrintable(browseError));
    const QString source =
        QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=%1").arg(file);
    QSqlDatabase preview = DbConnectionFactory::add(QStringLiteral("preview"), source);
    bool bound = false;
    int rows = 0;
    if (preview.open()) {
        QSqlQuery query(QStringLiteral("SELECT TOP 10 * FROM [Staff$]"), preview);
        DBControl binding;
        binding.m_tableName = QStringLiteral("Staff");
        binding.m_connectString = source;
        bound = binding.reconnect(DbWorkbook);
        rows = bound ? binding.m_model->rowCount() : 0;
    }
    const qint64 ms = timer.elapsed();
    const long long processorMs = processorMsWithChildren() - processor;
    const QString told = UiPrompt::history().isEmpty() ? QString() : UiPrompt::lastRequest().text.section('\n', 1);
    std::printf("  %s in %lld ms (%lld ms of processor time), peak %ld MB (%ld MB before), a helper's peak %ld "
                "MB%s%s\n",
                bound ? qPrintable(QStringLiteral("bound %1 rows").arg(rows)) : "refused",
                static_cast<long long>(ms), processorMs, peakMegabytes(), before, childPeakMegabytes(),
                told.isEmpty() ? "" : ": ", qPrintable(told));
    std::printf("  progress: %lld steps, at most %lld ms of processor time without one\n", watch.steps, watch.longest);
    FileSqlDriver::setProgress(nullptr);
    return 0;
}

// The twins: rows of a name (a shared string), 12 dates and date-times and
// 7 numbers that take all their digits, as .xls (LABELSST and NUMBER
// records, as Excel writes such numbers) and as .xlsx (the styles of the
// tests' writer: 1 a date, 4 a date and a time of day).
void writeTwins(const QString &base, int rows)
{
    BiffWriter::Book book;
    book.formats = QStringList{QStringLiteral("[h]:mm"), QStringLiteral("yyyy-mm-dd hh:mm")};
    BiffWriter::Sheet sheet;
    sheet.name = QStringLiteral("Staff");
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                     "<row r=\"1\">";
    QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (int c = 0; c < 20; ++c) {
        const QString name = QStringLiteral("C%1").arg(c);
        book.strings << name;
        strings += "<si><t>" + name.toLatin1() + "</t></si>";
        sheet.records += BiffWriter::labelSst(0, c, 0, c);
        xml += "<c r=\"" + XlsxWriter::columnName(c).toLatin1() + "1\" t=\"s\"><v>" + QByteArray::number(c)
               + "</v></c>";
    }
    xml += "</row>";
    for (int r = 1; r <= rows; ++r) {
        const QByteArray row = QByteArray::number(r + 1);
        const QString name = QStringLiteral("Name %1").arg(r);
        book.strings << name;
        strings += "<si><t>" + name.toLatin1() + "</t></si>";
        const QByteArray index = QByteArray::number(book.strings.size() - 1);
        sheet.records += BiffWriter::labelSst(r, 0, 0, book.strings.size() - 1);
        xml += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>" + index + "</v></c>";
        // Dates (format 14) and date-times (yyyy-mm-dd hh:mm).
        for (int c = 1; c < 13; ++c) {
            const double serial = 20000 + (r + c) % 30000 + (c % 2 ? 0 : 0.5);
            sheet.records += BiffWriter::number(r, c, c % 2 ? 1 : 4, serial);
            xml += "<c r=\"" + XlsxWriter::columnName(c).toLatin1() + row + "\" s=\"" + (c % 2 ? "1" : "4") + "\"><v>"
                   + QByteArray::number(serial, 'g', 17) + "</v></c>";
        }
        for (int c = 13; c < 20; ++c) {
            const double value = r + c / 7.0;
            sheet.records += BiffWriter::number(r, c, 0, value);
            xml += "<c r=\"" + XlsxWriter::columnName(c).toLatin1() + row + "\"><v>"
                   + QByteArray::number(value, 'g', 17) + "</v></c>";
        }
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    strings += "</sst>";
    book.sheets << sheet;
    QFile xls(base + QStringLiteral(".xls"));
    if (!xls.open(QIODevice::WriteOnly) || xls.write(BiffWriter::compoundFile(book.stream())) < 0)
        std::fprintf(stderr, "the .xls cannot be written\n");
    if (!XlsxWriter::write(base + QStringLiteral(".xlsx"), xml, strings))
        std::fprintf(stderr, "the .xlsx cannot be written\n");
}

// An .xls of rows of 20 booleans below a header, each column given a
// width: the records writers give sizes of their own (BOOLERR, COLINFO),
// after each of which the reader looks at the records that follow; the
// booleans as xlwt and Gnumeric write them (8 bytes) or as LibreOffice
// does (9).
void writeBooleans(const QString &path, int rows, bool libreOffice)
{
    using namespace BiffWriter;
    Book book;
    Sheet sheet;
    sheet.name = QStringLiteral("Staff");
    for (int c = 0; c < 20; ++c) {
        book.strings << QStringLiteral("C%1").arg(c);
        sheet.records += record(0x007D, u16(c) + u16(c) + u16(12 * 256) + u16(15) + u16(0) + u16(0));
    }
    for (int c = 0; c < 20; ++c)
        sheet.records += labelSst(0, c, 0, c);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 0; c < 20; ++c) {
            const bool value = (r + c) % 3 == 0;
            sheet.records += libreOffice ? record(0x0205, place(r, c, 0) + u16(value ? 1 : 0) + u8(0))
                                         : boolErr(r, c, 0, value ? 1 : 0, false);
        }
    }
    book.sheets << sheet;
    QFile xls(path);
    if (!xls.open(QIODevice::WriteOnly) || xls.write(compoundFile(book.stream())) < 0)
        std::fprintf(stderr, "the .xls cannot be written\n");
}

// Whether the helper's answer in the file is a sheet read whole; its
// refusal where it is not.
bool helperRead(const QString &answer, QString *refusal)
{
    struct Rows : TableData::RowSink
    {
        bool begin(const QStringList &, const QVector<TableData::ColumnType> &, QString *) override { return true; }
        bool add(const QVector<QVariant> &, QString *) override { return true; }
    } rows;
    TableData table;
    QStringList names;
    XlsFile::ReplyReader reader(&table, &names, &rows);
    QFile in(answer);
    if (!in.open(QIODevice::ReadOnly)) {
        *refusal = QStringLiteral("its answer cannot be read");
        return false;
    }
    for (QByteArray piece; !(piece = in.read(1 << 20)).isEmpty();) {
        if (!reader.feed(piece.constData(), piece.size()))
            break;
    }
    if (reader.ended() && reader.ok())
        return true;
    *refusal = !reader.reason().isEmpty() ? reader.reason()
               : reader.ended()             ? QStringLiteral("refused without a reason")
                                            : QStringLiteral("its answer is no whole answer");
    return false;
}

// One pass of a reader over the sheet: the .xls helper run alone (its
// processor time and peak; its answer, written to a file, is read after
// the pass: a helper that refused the sheet, which it tells in its answer,
// read nothing), the .xlsx reader in this process; the least of the runs.
int runPass(const QString &file, const QString &helper, int runs)
{
    long long least = -1;
    long peak = 0;
    bool ok = true;
    QString refusal;
    for (int run = 0; run < runs && ok; ++run) {
        const long long before = processorMsWithChildren();
        if (file.endsWith(QLatin1String(".xls"))) {
            QTemporaryFile answer;
            QProcess process;
            ok = answer.open();
            process.setStandardOutputFile(answer.fileName());
            process.start(helper, {QStringLiteral("sheet"), file, QStringLiteral("Staff")});
            ok = ok && process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
                 && process.exitCode() == 0;
            peak = childPeakMegabytes();
            const long long spent = processorMsWithChildren() - before;
            least = least < 0 ? spent : std::min(least, spent);
            if (!ok)
                refusal = QStringLiteral("the helper failed");
            else
                ok = helperRead(answer.fileName(), &refusal);
            continue;
        }
        QFile in(file);
        TableData table;
        ok = in.open(QIODevice::ReadOnly)
             && XlsxReader::readSheet(in.readAll(), QStringLiteral("Staff"), &table, &refusal);
        peak = peakMegabytes();
        const long long spent = processorMsWithChildren() - before;
        least = least < 0 ? spent : std::min(least, spent);
    }
    if (!ok) {
        // A pass that read nothing is no pass.
        std::printf("  one pass: REFUSED (%s), after %lld ms of processor time\n", qPrintable(refusal), least);
        std::printf("PASS -1\n");
        return 0;
    }
    std::printf("  one pass: %lld ms of processor time (least of %d), peak %ld MB\n", least, runs, peak);
    std::printf("PASS %lld\n", least);
    return 0;
}

// A case's workbook, named with its size, bound by this program in a
// process of its own (runCase).
void bindApart(const char *name, const QString &file)
{
    std::printf("%s: %lld KB file\n", name, static_cast<long long>(QFileInfo(file).size() / 1024));
    std::fflush(stdout);
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), file});
    run.waitForFinished(-1);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--case"))
        return runCase(arguments.value(1));
    const int passes = qEnvironmentVariableIsSet("TOMBRA_BENCH_PASSES")
                           ? qEnvironmentVariableIntValue("TOMBRA_BENCH_PASSES")
                           : 5;
    if (arguments.value(0) == QLatin1String("--pass"))
        return runPass(arguments.value(1), arguments.value(2), passes);
    QString helper = XlsReader::helperPath();
    if (arguments.value(0) == QLatin1String("--helper")) {
        helper = arguments.value(1);
        arguments = arguments.mid(2);
    }
    // Only the cases whose name holds the text given, when one is.
    const QString only = arguments.value(0);

    // The workbooks are written into TOMBRA_BENCH_FOLDER where it is set
    // (and kept there, so that another build's bench_workbook --case can
    // read them), else into a scratch folder.
    QTemporaryDir scratch;
    const QString folderPath = qEnvironmentVariableIsSet("TOMBRA_BENCH_FOLDER")
                                   ? QString::fromLocal8Bit(qgetenv("TOMBRA_BENCH_FOLDER"))
                                   : scratch.path();
    for (const Shape &shape : kShapes) {
        if (!QString::fromLatin1(shape.name).contains(only))
            continue;
        XlsxWriter::ShapedSheet sheet;
        sheet.writer = shape.writer;
        sheet.rows = shape.rows;
        sheet.numbers = shape.numbers;
        sheet.formulas = shape.formulas;
        sheet.formulaLength = shape.formulaLength;
        sheet.formulaSpread = shape.formulaSpread;
        const QString file = folderPath + QStringLiteral("/%1.xlsx").arg(int(&shape - kShapes));
        if (!QFileInfo::exists(file) && !sheet.write(file)) {
            std::fprintf(stderr, "the shaped workbook cannot be written\n");
            return 1;
        }
        bindApart(shape.name, file);
    }
    for (const int rows : {5000, 50000}) {
        const QString name = QStringLiteral("twins of %1 cells").arg(rows * 20);
        if (!name.contains(only))
            continue;
        const QString base = folderPath + QStringLiteral("/twins");
        writeTwins(base, rows);
        long long pass[2] = {0, 0};
        for (const QString &suffix : {QStringLiteral(".xls"), QStringLiteral(".xlsx")}) {
            const QString file = base + suffix;
            std::printf("%s%s: %lld KB file\n", qPrintable(name), qPrintable(suffix),
                        static_cast<long long>(QFileInfo(file).size() / 1024));
            std::fflush(stdout);
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--pass"), file, helper});
            run.waitForFinished(-1);
            const QList<QByteArray> lines = run.readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                if (line.startsWith("PASS "))
                    pass[suffix == QLatin1String(".xls") ? 0 : 1] = line.mid(5).toLongLong();
                else if (!line.isEmpty())
                    std::printf("%s\n", line.constData());
            }
            std::fflush(stdout);
            QProcess bind;
            bind.setProcessChannelMode(QProcess::ForwardedChannels);
            bind.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), file});
            bind.waitForFinished(-1);
        }
        const double cells = rows * 20.0;
        if (pass[0] < 0 || pass[1] < 0)
            std::printf("  per cell: none, a pass was refused\n");
        else
            std::printf("  per cell: .xls %.0f ns, .xlsx %.0f ns: the .xls pass takes %.2f times the .xlsx pass\n",
                        pass[0] * 1e6 / cells, pass[1] * 1e6 / cells, pass[1] > 0 ? double(pass[0]) / pass[1] : 0.0);
        std::fflush(stdout);
    }
    for (const bool libreOffice : {false, true}) {
        const QString name = QStringLiteral("booleans of 1000000 cells as %1 writes them")
                                 .arg(libreOffice ? QStringLiteral("LibreOffice") : QStringLiteral("xlwt"));
        if (!name.contains(only))
            continue;
        const QString file = folderPath + QStringLiteral("/booleans.xls");
        writeBooleans(file, 50000, libreOffice);
        std::printf("%s: %lld KB file\n", qPrintable(name), static_cast<long long>(QFileInfo(file).size() / 1024));
        std::fflush(stdout);
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--pass"), file, helper});
        run.waitForFinished(-1);
        for (const QByteArray &line : run.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty() && !line.startsWith("PASS "))
                std::printf("%s\n", line.constData());
        }
        std::fflush(stdout);
    }
    const QString script = QStringLiteral(TOMBRA_TEST_DATA "/database/make_large_workbook.py");
    for (const Case &c : kCases) {
        if (!QString::fromLatin1(c.name).contains(only))
            continue;
        const QString file = folderPath + QStringLiteral("/book.xlsx");
        const bool openpyxl = c.options == kOpenpyxl || c.options == kXlsxWriter;
        QStringList arguments{openpyxl ? QStringLiteral(TOMBRA_TEST_DATA "/database/make_openpyxl_workbook.py") : script,
                              file, QStringLiteral("--rows"), QString::number(c.rows)};
        if (c.sharedBytes > 0)
            arguments << QStringLiteral("--shared-bytes") << QString::number(c.sharedBytes);
        if (c.options && !openpyxl)
            arguments << QString::fromLatin1(c.options).split(QLatin1Char(' '));
        if (c.options == kXlsxWriter)
            arguments << QStringLiteral("--writer") << QStringLiteral("xlsxwriter");
        // Debian's python, which has openpyxl, where it is there.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
        if (QProcess::execute(python, arguments) != 0) {
            std::fprintf(stderr, "the fixture script failed (openpyxl's and XlsxWriter's cases need python3-openpyxl "
                                 "and python3-xlsxwriter, which scripts/install-deps installs)\n");
            return 1;
        }
        bindApart(c.name, file);
    }
    return 0;
}
