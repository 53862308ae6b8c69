// What a print job's records cost on a registered data source of 100,000
// rows: taking the records when the job begins (all of them, three ticked),
// reading each card's record through them, and the memory they hold once
// the record table is sorted while the job prints (the rows as they were
// read stay held for a job of all the rows; the three ticked records are
// copied and the rows let go).
//
//   cmake --build build --target bench_printrecords && build/bin/bench_printrecords [rows]

#include "BenchSource.h"
#include "PeakMemory.h"
#include "support/OdbcFixture.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "printing/DocumentRecords.h"
#include "printing/PlannedRecords.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void report(const char *what, qint64 ms, long megabytes)
{
    std::printf("%-58s %6lld ms %6ld MB resident\n", what, static_cast<long long>(ms), megabytes);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    qputenv("ODBCSYSINI", QFile::encodeName(folder.path()));
    qputenv("ODBCINI", QFile::encodeName(folder.path()) + "/odbc.ini");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UiPrompt::setTestMode(true);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    if (!makeBenchSource(folder.path(), rows))
        return 1;

    auto *front = new DrawScene(&app);
    front->updateCardRect();
    DrawView view(front);
    DBControl &binding = view.m_dbControl;
    binding.m_connectString = QStringLiteral("Bench");
    binding.m_tableName = QStringLiteral("People");
    QElapsedTimer timer;
    timer.start();
    if (!binding.reconnect(DbOdbc)) {
        std::fprintf(stderr, "Cannot bind the table\n");
        return 1;
    }
    CheckableTableModel *model = binding.m_model;
    report("bind", timer.elapsed(), residentMegabytes());
    int column = 1;
    auto sort = [&](const char *what) {
        timer.restart();
        model->sort(column, column % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        column = column % 4 + 1;
        report(what, timer.elapsed(), residentMegabytes());
    };
    sort("sort, no job");

    DocumentRecords records(&view);
    QList<int> all;
    for (int row = 0; row < rows; ++row)
        all << row;
    timer.restart();
    std::unique_ptr<PlannedRecords> planned = records.takeRecords(all);
    report("a job of all rows: take the records", timer.elapsed(), residentMegabytes());
    timer.restart();
    qint64 ids = 0;
    for (int card = 0; card < planned->count(); ++card)
        ids += planned->record(card).value(0).toLongLong();
    report("... read every card's record", timer.elapsed(), residentMegabytes());
    sort("... sort while it prints");
    sort("... sort again");
    timer.restart();
    for (int card = 0; card < planned->count(); ++card)
        ids -= planned->record(card).value(0).toLongLong();
    report("... read every card's record after the sorts", timer.elapsed(), residentMegabytes());
    planned.reset();
    report("... the job ends", 0, residentMegabytes());

    timer.restart();
    planned = records.takeRecords({rows / 3, rows / 2, rows - 1});
    report("a job of three ticked rows: take the records", timer.elapsed(), residentMegabytes());
    sort("... sort while it prints");
    sort("... sort again");
    planned.reset();
    report("... the job ends", 0, residentMegabytes());
    std::printf("ids read back the same: %s\n", ids == 0 ? "yes" : "no");
    return ids == 0 ? 0 : 1;
}
