// Times binding a registered data source of 100,000 rows, ticking every row,
// sorting, and finding 10,000 matches, the way the record dock and the find
// dialog do them; then binding, sorting and finding the same rows as a text
// file; then binding a 21 MB text file of more cells than a data source may
// have, in a process of its own, and reports its peak memory.
//
//   cmake --build build --target bench_database && build/bin/bench_database [rows]

#include "PeakMemory.h"
#include "support/OdbcFixture.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbDocument.h"
#include "database/DbFindDlg.h"
#include "database/DbUndoCommands.h"
#include "database/QtDbQueryWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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
    DBControl binding;
};

void report(const char *what, qint64 ms)
{
    std::printf("%-40s %6lld ms%s\n", what, static_cast<long long>(ms), ms < 1000 ? "" : "  (over 1 s)");
}

// Binds the text file over.csv of the folder, in this process.
int bindOverTheLimit(const QString &folder)
{
    UiPrompt::setTestMode(true);
    const long before = peakMegabytes();
    BenchDocument text;
    text.binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
    text.binding.m_tableName = QStringLiteral("over.csv");
    QElapsedTimer timer;
    timer.start();
    const std::clock_t processor = std::clock();
    const bool bound = text.binding.reconnect(DbTextFile);
    const qint64 ms = timer.elapsed();
    const long long processorMs = (std::clock() - processor) * 1000ll / CLOCKS_PER_SEC;
    const QString told = UiPrompt::history().isEmpty() ? QString() : UiPrompt::lastRequest().text.section('\n', 1);
    std::printf("text file over the cell limit: %s in %lld ms (%lld ms of processor time), peak %ld MB (%ld MB "
                "before)%s%s\n",
                bound ? "bound" : "refused", static_cast<long long>(ms), processorMs, peakMegabytes(), before,
                told.isEmpty() ? "" : ": ", qPrintable(told));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    const QByteArray odbc = QFile::encodeName(folder.path());
    qputenv("ODBCSYSINI", odbc);
    qputenv("ODBCINI", odbc + "/odbc.ini");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--over-the-limit")
        return bindOverTheLimit(QString::fromLocal8Bit(argv[2]));
    UiPrompt::setTestMode(true);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;

    const QString file = folder.path() + QStringLiteral("/bench.sqlite");
    if (!OdbcFixture::registerSqliteDriver() || !OdbcFixture::makePeople(file, QStringLiteral("People"), rows)
        || !OdbcFixture::addDataSource(QStringLiteral("Bench"), file)) {
        std::fprintf(stderr, "Cannot prepare the data source (is libsqliteodbc installed?)\n");
        return 1;
    }
    std::printf("%d rows over the SQLite ODBC driver\n", rows);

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
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    std::fflush(stdout);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--over-the-limit"), folder.path()});
    run.waitForFinished(-1);
    return 0;
}
