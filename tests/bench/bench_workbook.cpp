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
// (within and over the cell limit) and 900,000 nested elements. Each case
// runs in a process of its own, so that its peak is its own; the workbooks
// are made by the tests' fixture script in a scratch folder. Every case
// should end within 2 s of processor time and 300 MB in a release build.
//
//   cmake --build build --target bench_workbook && build/bin/bench_workbook [part of a case's name]

#include "PeakMemory.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbConnectionFactory.h"
#include "database/WorkbookReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

struct Case
{
    const char *name;
    int rows;
    qint64 sharedBytes; // 0: only the strings the options make
    const char *options; // of the fixture script, split at spaces
};

const Case kCases[] = {
    {"240 MB of strings, the used ones first", 1000, 240ll * 1024 * 1024, nullptr},
    {"240 MB of strings, the used ones last", 1000, 240ll * 1024 * 1024, "--unused-first"},
    {"240 MB of strings, all held by cells", 1000, 240ll * 1024 * 1024, "--used"},
    {"1.15 GB of strings (part over limit)", 1000, 1178ll * 1024 * 1024, nullptr},
    {"14M tiny unused strings before the used ones", 1000, 0, "--tiny-strings 14000000"},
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
};

// One case, in this process: the workbook bound as the wizard and the
// binding do it (a preview connection, then the binding's own).
int runCase(const QString &file)
{
    UiPrompt::setTestMode(true);
    const long before = peakMegabytes();
    QElapsedTimer timer;
    timer.start();
    const std::clock_t processor = std::clock();
    // Browse reads the sheet names.
    QString browseError;
    const QStringList sheets = WorkbookReader::sheetNames(file, &browseError);
    const long long browseMs = (std::clock() - processor) * 1000ll / CLOCKS_PER_SEC;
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
    const long long processorMs = (std::clock() - processor) * 1000ll / CLOCKS_PER_SEC;
    const QString told = UiPrompt::history().isEmpty() ? QString() : UiPrompt::lastRequest().text.section('\n', 1);
    std::printf("  %s in %lld ms (%lld ms of processor time), peak %ld MB (%ld MB before)%s%s\n",
                bound ? qPrintable(QStringLiteral("bound %1 rows").arg(rows)) : "refused",
                static_cast<long long>(ms), processorMs, peakMegabytes(), before, told.isEmpty() ? "" : ": ",
                qPrintable(told));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Only the cases whose name holds the text given, when one is.
    const QString only = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argc > 2 && QByteArray(argv[1]) == "--case")
        return runCase(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir folder;
    const QString script = QStringLiteral(TOMBRA_TEST_DATA "/database/make_large_workbook.py");
    for (const Case &c : kCases) {
        if (!QString::fromLatin1(c.name).contains(only))
            continue;
        const QString file = folder.path() + QStringLiteral("/book.xlsx");
        QStringList arguments{script, file, QStringLiteral("--rows"), QString::number(c.rows)};
        if (c.sharedBytes > 0)
            arguments << QStringLiteral("--shared-bytes") << QString::number(c.sharedBytes);
        if (c.options)
            arguments << QString::fromLatin1(c.options).split(QLatin1Char(' '));
        if (QProcess::execute(QStringLiteral("python3"), arguments) != 0) {
            std::fprintf(stderr, "the fixture script failed\n");
            return 1;
        }
        std::printf("%s: %lld KB file\n", c.name, static_cast<long long>(QFileInfo(file).size() / 1024));
        std::fflush(stdout);
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), file});
        run.waitForFinished(-1);
    }
    return 0;
}
