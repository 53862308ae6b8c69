// Times opening the filter dialog on wide tables: a text file of 3 rows and
// 500, then 2,000 columns (the most a table may have) is bound, and the
// dialog is given the record model and shown, as the main window opens it.
// Each width runs in a process of its own, which reports the wall time, the
// processor time and the process's peak memory (and the peak before the
// dialog was built).
//
//   cmake --build build --target bench_filterdialog && build/bin/bench_filterdialog [columns...]

#include "PeakMemory.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbFilterDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

int openDialog(int columns)
{
    UiPrompt::setTestMode(true);
    QTemporaryDir folder;
    QFile csv(folder.path() + QStringLiteral("/wide.csv"));
    if (!csv.open(QIODevice::WriteOnly))
        return 1;
    QStringList names;
    for (int c = 1; c <= columns; ++c)
        names << QStringLiteral("Column %1").arg(c);
    csv.write(names.join(QLatin1Char(',')).toUtf8() + "\r\n");
    for (int r = 0; r < 3; ++r) {
        QStringList cells;
        for (int c = 1; c <= columns; ++c)
            cells << QStringLiteral("v%1-%2").arg(r).arg(c);
        csv.write(cells.join(QLatin1Char(',')).toUtf8() + "\r\n");
    }
    csv.close();
    DBControl binding;
    binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder.path();
    binding.m_tableName = QStringLiteral("wide.csv");
    if (!binding.reconnect(DbTextFile) || binding.m_model->columnCount() != columns) {
        std::fprintf(stderr, "Cannot bind the table of %d columns\n", columns);
        return 1;
    }
    const long before = peakMegabytes();
    QElapsedTimer timer;
    timer.start();
    const std::clock_t processor = std::clock();
    {
        DbFilterDlg dialog;
        dialog.setModel(binding.m_model);
        const qint64 built = timer.elapsed();
        dialog.show();
        QApplication::processEvents();
        std::printf("%5d columns: open in %lld ms (built in %lld ms; %lld ms of processor time), peak %ld MB "
                    "(%ld MB before); %d condition rows, %d widgets\n",
                    columns, static_cast<long long>(timer.elapsed()), static_cast<long long>(built),
                    (std::clock() - processor) * 1000ll / CLOCKS_PER_SEC, peakMegabytes(), before,
                    int(dialog.conditionRows().size()), int(dialog.findChildren<QWidget *>().size()));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--columns")
        return openDialog(QByteArray(argv[2]).toInt());
    QList<int> widths;
    for (int i = 1; i < argc; ++i)
        widths << QByteArray(argv[i]).toInt();
    if (widths.isEmpty())
        widths = {500, 2000};
    for (int columns : widths) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        std::fflush(stdout);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--columns"), QString::number(columns)});
        run.waitForFinished(-1);
    }
    return 0;
}
