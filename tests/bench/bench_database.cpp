// Times binding a registered data source of 100,000 rows, ticking every row,
// sorting, and finding 10,000 matches, the way the record dock and the find
// dialog do them; then binding, sorting and finding the same rows as a text
// file; then, each in a process of its own with its peak memory: binding a
// 21 MB text file of more cells than a data source may have, the wizard's
// preview and the binding of a text file of exactly as many cells as a data
// source may have (10,000,000), and binding an 8 MB text file of 2,001
// columns (more than the private database takes) three times; last, the
// peak memory of binding 100,000 rows of ten columns from a registered data
// source and of binding the same rows as a text file, each in a process of
// its own.
//
//   cmake --build build --target bench_database && build/bin/bench_database [rows]

#include "BenchSource.h"
#include "PeakMemory.h"
#include "RunApart.h"
#include "support/OdbcFixture.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbDocument.h"
#include "database/DbFindDlg.h"
#include "database/DbConnectionFactory.h"
#include "database/DbUndoCommands.h"
#include "database/FileSqlDriver.h"
#include "database/QtDbQueryWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cstdio>
#include <ctime>

namespace {

class BenchDocument : public DbDocument
{
public:
    DBControl *dbControl() override { return &binding; }
    void pushDbStateToShownSide() override {}
    void announceDbRemapping() override {}
    void announceDbDisconnect() override { binding.disconnectDatabase(); }
    QUndoStack *dbUndoStack() override { return nullptr; }
    DBControl binding;
};

void report(const char *what, qint64 ms)
{
    std::printf("%-40s %6lld ms%s\n", what, static_cast<long long>(ms), ms < 1000 ? "" : "  (over 1 s)");
}

// Binds the text file of the folder, in this process: first the wizard's
// preview when asked, then the binding (as many times as asked).
int bindTextFile(const QString &folder, const QString &name, bool preview, int times)
{
    UiPrompt::setTestMode(true);
    const long before = peakMegabytes();
    const QString source = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
    const std::clock_t processor = std::clock();
    if (preview) {
        QElapsedTimer timer;
        timer.start();
        QSqlDatabase db = DbConnectionFactory::add(QStringLiteral("preview"), source);
        int rows = 0;
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT TOP 10 * FROM [%1]").arg(name), db);
            while (query.next())
                ++rows;
        }
        std::printf("  %s: preview of %d rows in %lld ms (%lld ms of processor time), peak %ld MB\n",
                    qPrintable(name), rows, static_cast<long long>(timer.elapsed()),
                    (std::clock() - processor) * 1000ll / CLOCKS_PER_SEC, peakMegabytes());
    }
    for (int i = 0; i < times; ++i) {
        BenchDocument text;
        text.binding.m_connectString = source;
        text.binding.m_tableName = name;
        QElapsedTimer timer;
        timer.start();
        const std::clock_t start = std::clock();
        UiPrompt::clearHistory();
        const bool bound = text.binding.reconnect(DbTextFile);
        const QString told =
            UiPrompt::history().isEmpty() ? QString() : UiPrompt::lastRequest().text.section('\n', 1);
        std::printf("  %s: %s in %lld ms (%lld ms of processor time), peak %ld MB (%ld MB before)%s%s\n",
                    qPrintable(name),
                    bound ? qPrintable(QStringLiteral("bound %1 rows").arg(text.binding.m_model->rowCount()))
                          : "refused",
                    static_cast<long long>(timer.elapsed()), (std::clock() - start) * 1000ll / CLOCKS_PER_SEC,
                    peakMegabytes(), before, told.isEmpty() ? "" : ": ", qPrintable(told));
    }
    std::printf("  read from the file %d times\n", FileSqlDriver::readCount());
    return 0;
}

// The ten columns of the peak-memory comparison and one row of them.
const char kWideColumns[] = "id,Name,City,Born,Score,Code,Note,Count,Rate,Mail";

QStringList wideRow(int i)
{
    return {QString::number(i), QStringLiteral("Name %1").arg(i), QStringLiteral("City %1").arg(i % 10),
            QDate(1950, 1, 1).addDays(i % 20000).toString(Qt::ISODate), QStringLiteral("%1.5").arg(i % 500),
            QStringLiteral("C-%1").arg(i * 7919 % 100000, 5, 10, QLatin1Char('0')),
            QStringLiteral("Note of record %1").arg(i), QString::number(i % 1000),
            QStringLiteral("0.%1").arg(i % 97), QStringLiteral("person%1@example.org").arg(i)};
}

// Binds the ten-column rows, in this process: from the data source Wide or
// from the text file wide10.csv of the folder.
int bindForPeak(const QString &folder, bool odbc)
{
    UiPrompt::setTestMode(true);
    const long before = peakMegabytes();
    BenchDocument document;
    document.binding.m_connectString =
        odbc ? QStringLiteral("Wide") : QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
    document.binding.m_tableName = odbc ? QStringLiteral("Wide") : QStringLiteral("wide10.csv");
    const std::clock_t start = std::clock();
    QElapsedTimer timer;
    timer.start();
    UiPrompt::clearHistory();
    const bool bound = document.binding.reconnect(odbc ? DbOdbc : DbTextFile);
    const QString told = UiPrompt::history().isEmpty() ? QString() : UiPrompt::lastRequest().text;
    std::printf("  %s: %s in %lld ms (%lld ms of processor time), peak %ld MB (%ld MB before)%s%s\n",
                odbc ? "data source" : "text file",
                bound ? qPrintable(QStringLiteral("bound %1 rows").arg(document.binding.m_model->rowCount()))
                      : "refused",
                static_cast<long long>(timer.elapsed()), (std::clock() - start) * 1000ll / CLOCKS_PER_SEC,
                peakMegabytes(), before, told.isEmpty() ? "" : ": ", qPrintable(told));
    return bound ? 0 : 1;
}

void runApart(const QString &folder, const QString &name, bool preview, int times)
{
    ::runApart(QStringList{QStringLiteral("--text-file"), folder, name, preview ? QStringLiteral("1") : QStringLiteral("0"),
              QString::number(times)});
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    // A binding apart uses the data sources of the run that started it.
    const bool peak = argc > 3 && QByteArray(argv[1]) == "--peak";
    const QByteArray odbc = peak ? QByteArray(argv[3]) : QFile::encodeName(folder.path());
    qputenv("ODBCSYSINI", odbc);
    qputenv("ODBCINI", odbc + "/odbc.ini");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 5 && QByteArray(argv[1]) == "--text-file")
        return bindTextFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QByteArray(argv[4]) == "1", QByteArray(argv[5]).toInt());
    if (peak)
        return bindForPeak(QString::fromLocal8Bit(argv[3]), QByteArray(argv[2]) == "odbc");
    UiPrompt::setTestMode(true);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;

    if (!makeBenchSource(folder.path(), rows))
        return 1;

    BenchDocument document;
    DBControl &binding = document.binding;
    binding.m_connectString = QStringLiteral("Bench");
    binding.m_tableName = QStringLiteral("People");

    QElapsedTimer timer;
    timer.start();
    if (!binding.reconnect(DbOdbc)) {
        std::fprintf(stderr, "Cannot bind the table\n");
        return 1;
    }
    report("bind (open, select every row)", timer.elapsed());
    CheckableTableModel *model = binding.m_model;

    QUndoStack stack;
    timer.restart();
    stack.push(new DbSetCheckAllCommand(&document, true));
    const int ticked = model->checkedIndexes().size();
    report("tick all and list the ticked rows", timer.elapsed());

    model->m_currentRow = rows / 2;
    timer.restart();
    stack.push(new DbSortFilterCommand(&document, 1, Qt::DescendingOrder, QString(), {},
                                       DbSortFilterCommand::KeepCurrentRecord));
    report("sort, keeping the current record", timer.elapsed());

    timer.restart();
    stack.undo();
    report("undo the sort (ticks back)", timer.elapsed());

    // Some records ticked here and there: they are found again after a sort.
    QList<int> some;
    for (int row = 0; row < rows; row += 100)
        some << row;
    model->setCheckedRows(some);
    timer.restart();
    stack.push(new DbSortFilterCommand(&document, 2, Qt::DescendingOrder, QString(), {},
                                       DbSortFilterCommand::KeepCurrentRecord));
    report("sort with 1% of the records ticked", timer.elapsed());
    const int someTicked = model->checkedRows().size();
    stack.undo();
    model->checkAll(true);

    DbFindDlg find;
    find.setModel(model);
    QtDbQueryWidget *condition = find.conditionRows().at(0);
    condition->fieldCombo()->setCurrentText(QStringLiteral("City"));
    condition->valueEdit()->setText(QStringLiteral("City 3"));
    timer.restart();
    find.on_SearchBtn_clicked();
    report("find the records of one city", timer.elapsed());

    std::printf("rows held %d, ticked %d, ticked after undo %d, 1%% ticked after a sort %d, found %d\n",
                model->rowCount(), ticked, int(model->checkedRows().size()), someTicked,
                int(find.foundRows().size()));

    // The same rows as a text file, imported into the private database.
    QFile csv(folder.path() + QStringLiteral("/people.csv"));
    if (!csv.open(QIODevice::WriteOnly))
        return 1;
    csv.write("id,Name,City,Born,Score\n");
    for (int i = 0; i < rows; ++i) {
        csv.write(QStringLiteral("%1,Name %1,City %2,%3,%4.5\n")
                      .arg(i)
                      .arg(i % 10)
                      .arg(QDate(1950, 1, 1).addDays(i % 20000).toString(Qt::ISODate))
                      .arg(i % 500)
                      .toUtf8());
    }
    csv.close();
    BenchDocument text;
    text.binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder.path();
    text.binding.m_tableName = QStringLiteral("people.csv");
    timer.restart();
    if (!text.binding.reconnect(DbTextFile)) {
        std::fprintf(stderr, "Cannot bind the text file\n");
        return 1;
    }
    report("text file: bind (import, select every row)", timer.elapsed());
    timer.restart();
    stack.push(new DbSortFilterCommand(&text, 1, Qt::DescendingOrder, QString(), {},
                                       DbSortFilterCommand::KeepCurrentRecord));
    report("text file: sort, keeping the current record", timer.elapsed());
    DbFindDlg textFind;
    textFind.setModel(text.binding.m_model);
    textFind.conditionRows().at(0)->fieldCombo()->setCurrentText(QStringLiteral("City"));
    textFind.conditionRows().at(0)->valueEdit()->setText(QStringLiteral("City 3"));
    timer.restart();
    textFind.on_SearchBtn_clicked();
    report("text file: find the records of one city", timer.elapsed());
    std::printf("text file: rows held %d, found %d\n", text.binding.m_model->rowCount(),
                int(textFind.foundRows().size()));

    // 1,050,000 lines of ten one-digit cells: 10,500,000 cells in 21 MB.
    QFile over(folder.path() + QStringLiteral("/over.csv"));
    if (!over.open(QIODevice::WriteOnly))
        return 1;
    const QByteArray lines = QByteArray("1,2,3,4,5,6,7,8,9,0\n").repeated(1000);
    for (int i = 0; i < 1050; ++i)
        over.write(lines);
    over.close();
    std::printf("text file over the cell limit (21 MB):\n");
    runApart(folder.path(), QStringLiteral("over.csv"), false, 1);

    // The header and 999,999 lines of ten cells: exactly 10,000,000 cells.
    QFile at(folder.path() + QStringLiteral("/at.csv"));
    if (!at.open(QIODevice::WriteOnly))
        return 1;
    at.write("a,b,c,d,e,f,g,h,i,j\n");
    for (int i = 0; i < 999; ++i)
        at.write(lines);
    at.write(QByteArray("1,2,3,4,5,6,7,8,9,0\n").repeated(999));
    at.close();
    std::printf("text file at the cell limit (10,000,000 cells, %lld MB):\n",
                static_cast<long long>(QFileInfo(at.fileName()).size() / (1024 * 1024)));
    runApart(folder.path(), QStringLiteral("at.csv"), true, 1);

    // 2,001 columns of 2,000 lines, three bindings of it.
    QFile wide(folder.path() + QStringLiteral("/wide.csv"));
    if (!wide.open(QIODevice::WriteOnly))
        return 1;
    const QByteArray wideLine = QByteArray("1,").repeated(2000) + "1\n";
    for (int i = 0; i < 2001; ++i)
        wide.write(wideLine);
    wide.close();
    std::printf("text file of 2,001 columns (%lld MB), bound three times:\n",
                static_cast<long long>(QFileInfo(wide.fileName()).size() / (1024 * 1024)));
    runApart(folder.path(), QStringLiteral("wide.csv"), true, 3);

    // 100,000 rows of ten columns, from the data source and as a text file.
    const int peakRows = 100000;
    const QStringList wideColumns = QString::fromLatin1(kWideColumns).split(QLatin1Char(','));
    QList<QVariantList> wideRows;
    QFile wide10(folder.path() + QStringLiteral("/wide10.csv"));
    if (!wide10.open(QIODevice::WriteOnly))
        return 1;
    wide10.write(QByteArray(kWideColumns) + '\n');
    for (int i = 0; i < peakRows; ++i) {
        const QStringList cells = wideRow(i);
        wide10.write(cells.join(QLatin1Char(',')).toUtf8() + '\n');
        QVariantList row;
        for (const QString &cell : cells)
            row << cell;
        wideRows << row;
    }
    wide10.close();
    // Typed as the text file's import types them.
    const QStringList types{"integer", "text", "text", "date", "real", "text", "text", "integer", "real", "text"};
    QStringList declared;
    for (int c = 0; c < wideColumns.size(); ++c)
        declared << wideColumns.at(c) + QLatin1Char(' ') + types.at(c);
    const QString wideFile = folder.path() + QStringLiteral("/wide10.sqlite");
    if (!OdbcFixture::makeTable(wideFile, QStringLiteral("Wide"), declared, wideRows)
        || !OdbcFixture::addDataSource(QStringLiteral("Wide"), wideFile)) {
        std::fprintf(stderr, "Cannot prepare the ten-column data source\n");
        return 1;
    }
    wideRows.clear();
    std::printf("peak memory of binding %d rows of ten columns:\n", peakRows);
    runApart({QStringLiteral("--peak"), QStringLiteral("odbc"), folder.path()});
    runApart({QStringLiteral("--peak"), QStringLiteral("csv"), folder.path()});
    return 0;
}
