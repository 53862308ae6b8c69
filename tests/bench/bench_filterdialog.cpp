// Times opening the filter dialog on wide tables: a text file of 3 rows and
// 500, then 2,000 columns (the most a table may have) is bound, and the
// dialog is given the record model and shown, as the main window opens it.
// Then times filtering long tables: 100,000 rows of ten columns (id, Name,
// City, Born, Score, Street, Phone, Code, Amount, Note) of a registered
// SQLite data source and of a text file are bound, the dialog is opened,
// and Filter is pressed with a text condition (a tenth of the rows), a
// number condition (half of them), an Include condition, a date condition
// and a decimal condition. Each table runs in a process of its own, which
// reports the wall time, the processor time, whether the window draws
// while the work waits (how often a part of the dialog that asks to be
// drawn again each time it is drawn was drawn, and the longest time
// between two of its draws: a wait holds timers, so they cannot tell) and
// the process's peak memory (and the peak before the dialog was built).
//
//   cmake --build build --target bench_filterdialog && build/bin/bench_filterdialog [columns...] [--rows N]

#include "PeakMemory.h"
#include "RunApart.h"
#include "support/OdbcFixture.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbFilterDlg.h"
#include "database/QtDbQueryWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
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

// The ten columns of the long table, and the text of row i in each.
const char *const kColumns[] = {"id", "Name", "City", "Born", "Score", "Street", "Phone", "Code", "Amount", "Note"};
const char *const kTypes[] = {"integer", "text", "text", "date", "real", "text", "text", "text", "real", "text"};

QStringList cellsOf(int i)
{
    const QDate start(2000, 1, 1);
    return {QString::number(i),
            QStringLiteral("Name %1").arg(i),
            QStringLiteral("City %1").arg(i % 10),
            start.addDays(i % 20000).toString(Qt::ISODate),
            QString::number(i / 2.0, 'f', i % 2 ? 1 : 0),
            QStringLiteral("%1 Long Street").arg(i % 977),
            QStringLiteral("+44 20 %1").arg(7000000 + i),
            QStringLiteral("C%1").arg(i % 4096, 4, 16, QLatin1Char('0')),
            QString::number((i % 1000) * 0.25, 'f', 2),
            QStringLiteral("note %1").arg(i % 31)};
}

// A part of the window that asks to be drawn again each time it is drawn,
// as a busy indicator does: how often it was drawn while the work ran, and
// the longest time (ms) between two of its draws (or from the start to the
// first, or from the last to the end).
class Drawn : public QWidget
{
public:
    explicit Drawn(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }
    void start()
    {
        m_draws = 0;
        m_longest = 0;
        m_last.start();
        update();
    }
    int draws() const { return m_draws; }
    qint64 longestGap() const { return qMax(m_longest, m_last.elapsed()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_last.isValid())
            return;
        ++m_draws;
        m_longest = qMax(m_longest, m_last.restart());
        update();
    }

private:
    QElapsedTimer m_last;
    qint64 m_longest = 0;
    int m_draws = 0;
};

// Binds rows of a table of ten columns as a registered data source (odbc)
// or a text file, opens the filter dialog on it and presses Filter with a
// few conditions, one at a time.
int filterRows(int rows, bool odbc)
{
    UiPrompt::setTestMode(true);
    QTemporaryDir folder;
    DBControl binding;
    QStringList names;
    for (const char *name : kColumns)
        names << QString::fromLatin1(name);
    if (odbc) {
        const QByteArray ini = QFile::encodeName(folder.path());
        qputenv("ODBCSYSINI", ini);
        qputenv("ODBCINI", ini + "/odbc.ini");
        const QString file = folder.path() + QStringLiteral("/bench.sqlite");
        QStringList columns;
        for (int c = 0; c < names.size(); ++c)
            columns << names.at(c) + QLatin1Char(' ') + QString::fromLatin1(kTypes[c]);
        // The rows made by SQLite itself, as cellsOf() writes them: the
        // program's peak memory is not the bench's own.
        const QString fill = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
            "INSERT INTO People SELECT i, 'Name ' || i, 'City ' || (i % 10), "
            "date('2000-01-01', '+' || (i % 20000) || ' days'), i / 2.0, (i % 977) || ' Long Street', "
            "'+44 20 ' || (7000000 + i), 'C' || printf('%04x', i % 4096), (i % 1000) * 0.25, 'note ' || (i % 31) "
            "FROM n").arg(rows);
        if (!OdbcFixture::registerSqliteDriver() || !OdbcFixture::makeTable(file, QStringLiteral("People"), columns, {})
            || !OdbcFixture::execute(file, fill) || !OdbcFixture::addDataSource(QStringLiteral("Bench"), file)) {
            std::fprintf(stderr, "Cannot prepare the data source (is libsqliteodbc installed?)\n");
            return 1;
        }
        binding.m_connectString = QStringLiteral("Bench");
        binding.m_tableName = QStringLiteral("People");
    } else {
        QFile csv(folder.path() + QStringLiteral("/people.csv"));
        if (!csv.open(QIODevice::WriteOnly))
            return 1;
        csv.write(names.join(QLatin1Char(',')).toUtf8() + "\n");
        for (int i = 0; i < rows; ++i)
            csv.write(cellsOf(i).join(QLatin1Char(',')).toUtf8() + "\n");
        csv.close();
        binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder.path();
        binding.m_tableName = QStringLiteral("people.csv");
    }
    if (!binding.reconnect(odbc ? DbOdbc : DbTextFile)) {
        std::fprintf(stderr, "Cannot bind the table\n");
        return 1;
    }
    const char *source = odbc ? "data source" : "text file";
    const long before = peakMegabytes();
    QElapsedTimer timer;
    timer.start();
    std::clock_t processor = std::clock();
    DbFilterDlg dialog;
    dialog.setModel(binding.m_model);
    auto *drawn = new Drawn(&dialog);
    dialog.show();
    QApplication::processEvents();
    std::printf("%s, %d rows x %d columns: dialog open in %lld ms (%lld ms of processor time)\n", source, rows,
                int(names.size()), static_cast<long long>(timer.elapsed()),
                (std::clock() - processor) * 1000ll / CLOCKS_PER_SEC);
    const struct
    {
        int row;
        int op;
        const char *value;
    } conditions[] = {{2, QtDbQueryWidget::Equal, "City 3"},
                      {4, QtDbQueryWidget::Greater, "25000"},
                      {1, QtDbQueryWidget::Include, "99"},
                      {3, QtDbQueryWidget::Less, "2010-01-01"},
                      {8, QtDbQueryWidget::LessOrEqual, "100.5"}};
    for (const auto &c : conditions) {
        for (QtDbQueryWidget *row : dialog.conditionRows())
            row->valueEdit()->clear();
        QtDbQueryWidget *row = dialog.conditionRows().at(c.row);
        row->operatorCombo()->setCurrentIndex(c.op);
        row->valueEdit()->setText(QString::fromLatin1(c.value));
        timer.restart();
        processor = std::clock();
        drawn->start();
        dialog.on_FilterBtn_clicked();
        const qint64 gap = drawn->longestGap();
        const qint64 wall = timer.elapsed();
        std::printf("%s, %d rows: filter %s %s %s: %d rows in %lld ms (%lld ms of processor time; the window "
                    "drawn %d times, %lld ms at most between two draws), peak %ld MB (%ld MB before)\n",
                    source, rows, qPrintable(row->fieldCombo()->currentText()),
                    qPrintable(row->operatorCombo()->currentText()), c.value, dialog.model()->rowCount(),
                    static_cast<long long>(wall), (std::clock() - processor) * 1000ll / CLOCKS_PER_SEC,
                    drawn->draws(), static_cast<long long>(gap), peakMegabytes(), before);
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
    if (argc > 3 && QByteArray(argv[1]) == "--filter")
        return filterRows(QByteArray(argv[2]).toInt(), QByteArray(argv[3]) == "odbc");
    QList<int> widths;
    int rows = 100000;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--rows" && i + 1 < argc)
            rows = QByteArray(argv[++i]).toInt();
        else
            widths << QByteArray(argv[i]).toInt();
    }
    if (widths.isEmpty())
        widths = {500, 2000};
    for (int columns : widths)
        runApart({QStringLiteral("--columns"), QString::number(columns)});
    for (const char *source : {"odbc", "text"})
        runApart({QStringLiteral("--filter"), QString::number(rows), QString::fromLatin1(source)});
    return 0;
}
