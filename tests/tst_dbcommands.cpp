#include "support/CountingProgress.h"
#include "support/MovingTable.h"
#include "support/OdbcFixture.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "app/MainWindow.h"
#include "core/AppEvent.h"
#include "core/UiPrompt.h"
#include "database/CheckableHeaderView.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbDocument.h"
#include "database/DbFilterDlg.h"
#include "database/DbFindDlg.h"
#include "database/QtDbQueryWidget.h"
#include "database/DbUndoCommands.h"
#include "editor/DrawView.h"

#include <QDataWidgetMapper>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTableView>
#include <QSet>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// A document as the commands see it. Like a window following it, it makes
// an announced row current and closes the binding on a disconnect.
class FakeDocument : public QObject, public DbDocument
{
public:
    FakeDocument()
    {
        connect(AppEvent::instance(), &AppEvent::changeDbIndexSignal, this, [this](int row) {
            if (binding.m_model)
                binding.m_model->m_currentRow = row;
            announcedRows << row;
        });
    }
    DBControl *dbControl() override { return &binding; }
    void pushDbStateToShownSide() override { ++pushes; }
    void announceDbRemapping() override { ++remaps; }
    void announceDbDisconnect() override
    {
        ++disconnects;
        binding.disconnectDatabase();
    }
    QUndoStack *dbUndoStack() override { return stack; }
    CheckableTableModel *model() const { return binding.m_model; }
    int idAt(int row) const { return model()->data(model()->index(row, 0)).toInt(); }
    int currentId() const { return idAt(model()->m_currentRow); }

    DBControl binding;
    QUndoStack *stack = nullptr;
    QList<int> announcedRows;
    int pushes = 0;
    int remaps = 0;
    int disconnects = 0;
};

// Whether a message asked for since the history was cleared says this.
bool toldAbout(const QString &words)
{
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        if (request.kind == UiPrompt::Message && request.text.contains(words))
            return true;
    }
    return false;
}

} // namespace

// The undo steps of a document's binding.
class TestDbCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checkAllThenUndo();
    void rowCheckIsAppliedByTheCommand();
    void rowStepsMergeIntoOne();
    void headerSortKeepsTheCurrentRecord();
    void ticksSurviveHeaderSorts();
    void filterAndSortWithTicksAndRow();
    void refreshThenUndo();
    void disconnectThenUndo();
    void connectUndoRedo();
    void stepsWithoutAModelOnlySetTheirText();
    void cancelledUndoAndRedoStayOnTheStack();
    void stepsKeepTheirRecordsWhenTheTableChanges_data();
    void stepsKeepTheirRecordsWhenTheTableChanges();
    void sortAndFilterRedoKeepsItsRecords_data();
    void sortAndFilterRedoKeepsItsRecords();
    void equalRecordsKeepTheirOwnTicks_data();
    void equalRecordsKeepTheirOwnTicks();
    void unreadableTableNeverHoldsTheHistory_data();
    void unreadableTableNeverHoldsTheHistory();
    void generatedStepsKeepTheirRecords_data();
    void generatedStepsKeepTheirRecords();

private:
    // Binds the document to a table of records (id and Ver) that another
    // program changes (MovingTable), in the order of their ids.
    void bindMovingTable(bool odbc, const QMap<int, int> &records);
    // Binds it to these rows of a source of the kind.
    void bindRows(int kind, const QList<MovingTable::Row> &rows);
    // Another program writes the table as these records.
    bool writeMovingTable(const QMap<int, int> &records);
    QSet<int> tickedIds() const;

    FakeDocument *m_doc = nullptr;
    QUndoStack *m_stack = nullptr;
    QString m_file;
    MovingTable m_table;
};

void TestDbCommands::initTestCase()
{
    if (!OdbcFixture::registerSqliteDriver())
        QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
    m_file = TestHarness::sandbox() + QStringLiteral("/commands.sqlite");
    QVERIFY(OdbcFixture::makePeople(m_file, QStringLiteral("People"), 300));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Stock"), m_file));
}

void TestDbCommands::init()
{
    m_doc = new FakeDocument;
    m_doc->binding.m_connectString = QStringLiteral("Stock");
    m_doc->binding.m_tableName = QStringLiteral("People");
    QVERIFY(m_doc->binding.reconnect(DbOdbc));
    m_stack = new QUndoStack;
    m_doc->stack = m_stack;
}

void TestDbCommands::cleanup()
{
    delete m_stack;
    delete m_doc;
}

void TestDbCommands::checkAllThenUndo()
{
    m_doc->model()->setCheckedRows({3});
    m_stack->push(new DbSetCheckAllCommand(m_doc, true));
    QCOMPARE(m_doc->model()->checkedRows().size(), 300);
    QCOMPARE(m_stack->text(0), QStringLiteral("Database check all: 1 "));
    m_stack->undo();
    QCOMPARE(m_doc->model()->checkedRows(), QList<int>{3});
    QCOMPARE(m_stack->text(0), QStringLiteral("Uudo database check all "));

    m_doc->model()->setCheckedRows({});
    m_stack->push(new DbSetCheckAllCommand(m_doc, true));
    m_stack->undo();
    QVERIFY(m_doc->model()->checkedRows().isEmpty());
}

void TestDbCommands::rowCheckIsAppliedByTheCommand()
{
    CheckableTableModel *model = m_doc->model();
    m_stack->push(new DbSetRowCheckCommand(m_doc, model->index(7, 0), 2));
    QCOMPARE(model->checkedRows(), QList<int>{7});
    QCOMPARE(m_stack->text(0), QStringLiteral("set Database row 7:2 "));
    m_stack->undo();
    QVERIFY(model->checkedRows().isEmpty());
    QCOMPARE(m_stack->text(0), QStringLiteral("set Database row 7:0 "));
}

void TestDbCommands::rowStepsMergeIntoOne()
{
    for (int row : {1, 2, 3})
        m_stack->push(new SetDbCurrentIndexCommand(m_doc, m_doc->model()->m_currentRow, row, true));
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(m_doc->model()->m_currentRow, 3);
    QCOMPARE(m_stack->text(0), QStringLiteral("Database row : 3"));
    m_stack->undo();
    QCOMPARE(m_doc->model()->m_currentRow, 0);
    QCOMPARE(m_stack->text(0), QStringLiteral("Database row : 0"));

    // A step that may not merge stays a step of its own.
    m_stack->push(new SetDbCurrentIndexCommand(m_doc, 0, 4, false));
    m_stack->push(new SetDbCurrentIndexCommand(m_doc, 4, 5, true));
    QCOMPARE(m_stack->count(), 2);
}

void TestDbCommands::headerSortKeepsTheCurrentRecord()
{
    CheckableTableModel *model = m_doc->model();
    model->m_currentRow = 41;
    model->setCheckedRows({5, 6});
    const QSqlRecord current = model->record(41);

    m_stack->push(new DbSortFilterCommand(m_doc, 2, model->nextSortOrder(2), QString(), {},
                                          DbSortFilterCommand::KeepCurrentRecord));
    QCOMPARE(m_stack->text(0), QStringLiteral("Database filter and sort "));
    QCOMPARE(model->m_sortColumn, 2);
    // The ticked records stay ticked in their new rows.
    QCOMPARE(model->checkedRows().size(), 2);
    for (int row : model->checkedRows())
        QVERIFY(m_doc->idAt(row) == 5 || m_doc->idAt(row) == 6);
    // Sorted by City: row 41 moved; the announced row still shows its record.
    QVERIFY(m_doc->announcedRows.last() != 41);
    QCOMPARE(model->record(model->m_currentRow).value(0), current.value(0));
    QCOMPARE(model->record(model->m_currentRow).value(1), current.value(1));

    m_stack->undo();
    // Back to the unsorted order, not to a sort by the first column.
    QVERIFY(model->orderByClause().isEmpty());
    QCOMPARE(model->m_sortColumn, 0);
    QCOMPARE(model->m_currentRow, 41);
    QCOMPARE(m_doc->currentId(), 41);
    QCOMPARE(model->checkedRows(), (QList<int>{5, 6}));
    QCOMPARE(m_doc->idAt(5), 5);
}

// Tick three records, sort by one column, then by another, tick two more:
// five are ticked; undoing goes back step by step.
void TestDbCommands::ticksSurviveHeaderSorts()
{
    CheckableTableModel *model = m_doc->model();
    auto ids = [this, model] {
        QList<int> list;
        for (int row : model->checkedRows())
            list << m_doc->idAt(row);
        std::sort(list.begin(), list.end());
        return list;
    };
    for (int row : {10, 20, 30})
        m_stack->push(new DbSetRowCheckCommand(m_doc, model->index(row, 0), 2));
    m_stack->push(new DbSortFilterCommand(m_doc, 4, model->nextSortOrder(4), QString(), {},
                                          DbSortFilterCommand::KeepCurrentRecord));
    m_stack->push(new DbSortFilterCommand(m_doc, 1, model->nextSortOrder(1), QString(), {},
                                          DbSortFilterCommand::KeepCurrentRecord));
    QCOMPARE(ids(), (QList<int>{10, 20, 30}));
    for (int row : {0, 1}) {
        if (model->checkState(model->index(row, 0)).toInt() == 0)
            m_stack->push(new DbSetRowCheckCommand(m_doc, model->index(row, 0), 2));
    }
    QCOMPARE(ids().size(), 5);
    // A filter hides some; clearing it shows them ticked again.
    m_stack->push(new DbSortFilterCommand(m_doc, -1, Qt::AscendingOrder, QStringLiteral("id < 25"), {},
                                          DbSortFilterCommand::KeepCurrentRecord));
    QCOMPARE(ids().size(), 4);
    m_stack->undo();
    QCOMPARE(ids().size(), 5);
    m_stack->undo();
    m_stack->undo();
    QCOMPARE(ids(), (QList<int>{10, 20, 30}));
    m_stack->undo();
    m_stack->undo();
    QCOMPARE(model->checkedRows(), (QList<int>{10, 20, 30}));
    m_stack->redo();
    QCOMPARE(ids(), (QList<int>{10, 20, 30}));
}

void TestDbCommands::filterAndSortWithTicksAndRow()
{
    CheckableTableModel *model = m_doc->model();
    model->setFilter(QStringLiteral("id < 100"));
    model->m_currentRow = 9;
    m_stack->push(new DbSortFilterCommand(m_doc, 0, Qt::DescendingOrder, QStringLiteral("id >= 50"),
                                          {model->index(1, 0), model->index(3, 0)}, 2));
    QCOMPARE(model->rowCount(), 250);
    QCOMPARE(m_doc->idAt(0), 299);
    QCOMPARE(model->checkedRows(), (QList<int>{1, 3}));
    QCOMPARE(model->m_currentRow, 2);

    m_stack->undo();
    QCOMPARE(model->filter(), QStringLiteral("id < 100"));
    QCOMPARE(model->rowCount(), 100);
    QCOMPARE(m_doc->idAt(0), 0);
    QVERIFY(model->checkedRows().isEmpty());
    QCOMPARE(model->m_currentRow, 9);

    // No filter of its own: the filter stays both ways.
    m_stack->push(new DbSortFilterCommand(m_doc, 1, Qt::AscendingOrder, QString(), {}, 0));
    QCOMPARE(model->filter(), QStringLiteral("id < 100"));
    m_stack->undo();
    QCOMPARE(model->filter(), QStringLiteral("id < 100"));
}

void TestDbCommands::refreshThenUndo()
{
    CheckableTableModel *model = m_doc->model();
    // The table's header, following the model as the record view's does:
    // its arrow shows the order the rows are in.
    CheckableHeaderView header;
    connect(model, &CheckableTableModel::sortItemOrder, &header, &CheckableHeaderView::slotHeaderClick);
    auto arrow = [&header] {
        return header.isSortIndicatorShown() ? header.sortIndicatorSection() : -1;
    };
    model->setFilter(QStringLiteral("id >= 200"));
    model->sort(0, Qt::DescendingOrder);
    QCOMPARE(arrow(), 0);
    model->setCheckedRows({0, 2});
    model->m_currentRow = 10; // id 289

    m_stack->push(new DbRefreshCommand(m_doc));
    QCOMPARE(m_stack->text(0), QStringLiteral("Database refresh"));
    QCOMPARE(model->rowCount(), 300);
    QVERIFY(model->filter().isEmpty());
    // Ids 299 and 297, in the table's own order now.
    QCOMPARE(model->checkedRows(), (QList<int>{297, 299}));
    QCOMPARE(m_doc->currentId(), 289);
    QCOMPARE(arrow(), -1); // the file's order: no arrow

    m_stack->undo();
    QCOMPARE(arrow(), 0);
    QCOMPARE(header.sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(m_stack->text(0), QStringLiteral("Uudo database refresh"));
    QCOMPARE(model->filter(), QStringLiteral("id >= 200"));
    QCOMPARE(model->rowCount(), 100);
    QCOMPARE(m_doc->idAt(0), 299);
    QCOMPARE(model->checkedRows(), (QList<int>{0, 2}));
    QCOMPARE(model->m_currentRow, 10);
}

void TestDbCommands::disconnectThenUndo()
{
    CheckableTableModel *model = m_doc->model();
    model->setFilter(QStringLiteral("City = 'City 3'"));
    model->sort(1, Qt::DescendingOrder);
    model->setCheckedRows({1, 4});
    model->m_currentRow = 6;
    const QString statement = model->sourceSelectStatement();
    const QVariant currentId = model->record(6).value(0);

    m_stack->push(new DbConnectCommand(m_doc, false));
    QCOMPARE(m_stack->text(0), QStringLiteral("Database Connect : 0"));
    QCOMPARE(m_doc->disconnects, 1);
    QVERIFY(!m_doc->binding.isOpen());

    m_stack->undo();
    QCOMPARE(m_stack->text(0), QStringLiteral("Database Connect : 1"));
    model = m_doc->model();
    QVERIFY(model);
    QCOMPARE(model->sourceSelectStatement(), statement);
    QCOMPARE(model->rowCount(), 30);
    QCOMPARE(model->checkedRows(), (QList<int>{1, 4}));
    QCOMPARE(model->m_currentRow, 6);
    QCOMPARE(model->record(6).value(0), currentId);
    QCOMPARE(m_doc->pushes, 1);
    QCOMPARE(m_doc->remaps, 1);

    m_stack->redo();
    QVERIFY(!m_doc->binding.isOpen());
}

void TestDbCommands::connectUndoRedo()
{
    m_stack->push(new DbConnectCommand(m_doc, true));
    // The binding was open already: the first step only remaps.
    QCOMPARE(m_doc->remaps, 1);
    QCOMPARE(m_doc->pushes, 0);
    QVERIFY(m_doc->binding.isOpen());
    QCOMPARE(m_stack->text(0), QStringLiteral("Database Connect : 1"));

    m_stack->undo();
    QVERIFY(!m_doc->binding.isOpen());
    QCOMPARE(m_stack->text(0), QStringLiteral("Database Connect : 0"));

    m_stack->redo();
    QVERIFY(m_doc->binding.isOpen());
    QCOMPARE(m_doc->model()->rowCount(), 300);
    QCOMPARE(m_doc->binding.m_tableName, QStringLiteral("People"));
    QCOMPARE(m_doc->pushes, 1);
    QCOMPARE(m_doc->remaps, 2);
}

void TestDbCommands::stepsWithoutAModelOnlySetTheirText()
{
    m_doc->binding.disconnectDatabase();
    m_stack->push(new DbRefreshCommand(m_doc));
    m_stack->push(new DbSetCheckAllCommand(m_doc, false));
    m_stack->push(new DbSortFilterCommand(m_doc, 1, Qt::AscendingOrder, QStringLiteral("x"), {}, 0));
    m_stack->undo();
    m_stack->undo();
    m_stack->undo();
    QCOMPARE(m_stack->text(2), QStringLiteral("Database filter and sort "));
    QVERIFY(m_doc->announcedRows.isEmpty());
}


// A step whose undo or redo reads the table and is cancelled there stays
// where it was on the stack, the records as they were: it can be undone or
// redone again, and then does what it does. A cancelled first run (the
// push) adds no step.
void TestDbCommands::cancelledUndoAndRedoStayOnTheStack()
{
    CheckableTableModel *model = m_doc->model();
    CountingProgress progress;
    model->setProgress(&progress);
    model->setCheckedRows({3});
    const auto ids = [model] {
        QList<int> first;
        for (int row = 0; row < 5; ++row)
            first << model->record(row).value(0).toInt();
        return first;
    };
    struct Step
    {
        const char *name;
        std::function<QUndoCommand *()> make;
    };
    const QList<Step> steps{
        {"sort", [this, model] { return new DbSortFilterCommand(m_doc, 1, model->nextSortOrder(1), QString(), {}, -1); }},
        {"refresh", [this] { return new DbRefreshCommand(m_doc); }},
    };
    for (const Step &step : steps) {
        const QString name = QLatin1String(step.name);
        m_stack->clear();
        if (name == QLatin1String("refresh"))
            model->sort(1, Qt::DescendingOrder);
        const QList<int> start = ids();
        progress.reset(1);
        m_stack->push(step.make());
        QCOMPARE(m_stack->count(), 0);
        QCOMPARE(ids(), start);
        progress.reset(0);
        m_stack->push(step.make());
        QCOMPARE(m_stack->count(), 1);
        const QList<int> done = ids();
        QVERIFY2(done != start, qPrintable(name));
        // Undo cancelled, then undone.
        progress.reset(1);
        m_stack->undo();
        QCOMPARE(m_stack->index(), 1);
        QCOMPARE(m_stack->count(), 1);
        QVERIFY(m_stack->canUndo());
        QCOMPARE(ids(), done);
        progress.reset(0);
        m_stack->undo();
        QCOMPARE(m_stack->index(), 0);
        QCOMPARE(ids(), start);
        QCOMPARE(model->checkedRows().size(), 1);
        // Redo cancelled, then redone.
        progress.reset(1);
        m_stack->redo();
        QCOMPARE(m_stack->index(), 0);
        QVERIFY(m_stack->canRedo());
        QCOMPARE(ids(), start);
        progress.reset(0);
        m_stack->redo();
        QCOMPARE(m_stack->index(), 1);
        QCOMPARE(ids(), done);
    }
    model->setProgress(nullptr);
}

// ---------------------------------------------------------------------------
// Steps on a table that another program changes

namespace {

// Records 1 to count, none changed yet.
QMap<int, int> numbered(int count)
{
    QMap<int, int> records;
    for (int id = 1; id <= count; ++id)
        records[id] = 0;
    return records;
}

QList<MovingTable::Row> rowsOf(const QMap<int, int> &records)
{
    QList<MovingTable::Row> rows;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        rows << MovingTable::Row{it.key(), it.value()};
    return rows;
}

} // namespace

bool TestDbCommands::writeMovingTable(const QMap<int, int> &records)
{
    return m_table.write(rowsOf(records));
}

void TestDbCommands::bindMovingTable(bool odbc, const QMap<int, int> &records)
{
    bindRows(odbc ? DbOdbc : DbTextFile, rowsOf(records));
}

void TestDbCommands::bindRows(int kind, const QList<MovingTable::Row> &rows)
{
    m_stack->clear();
    m_doc->binding.disconnectDatabase();
    m_table.setKind(DbSourceType(kind), m_file);
    QVERIFY(m_table.bind(&m_doc->binding, rows));
    QCOMPARE(m_doc->model()->rowCount(), rows.size());
    m_doc->model()->m_currentRow = 0;
}

QSet<int> TestDbCommands::tickedIds() const
{
    QSet<int> ids;
    for (int row : m_doc->model()->checkedRows())
        ids.insert(m_doc->idAt(row));
    return ids;
}

void TestDbCommands::stepsKeepTheirRecordsWhenTheTableChanges_data()
{
    QTest::addColumn<bool>("odbc");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("columns");
    for (bool odbc : {true, false}) {
        for (const char *reading : {"refresh", "sort", "disconnect"}) {
            for (const char *columns : {"kept", "renamed", "dropped", "renamed and another dropped"}) {
                QTest::addRow("%s, %s, column %s", odbc ? "ODBC" : "text file", reading, columns)
                    << odbc << QString::fromLatin1(reading) << QString::fromLatin1(columns);
            }
        }
    }
}

// A tick, a move of the current record and an untick of all, then another
// program deletes and adds rows (and renames or drops a column, or renames
// one and drops another) and a step reads the table anew (Refresh, a
// header sort, or the undo of a disconnect): each undo and redo works on
// the records its step worked on, wherever they are now.
void TestDbCommands::stepsKeepTheirRecordsWhenTheTableChanges()
{
    QFETCH(bool, odbc);
    QFETCH(QString, reading);
    QFETCH(QString, columns);
    QMap<int, int> records = numbered(30);
    bindMovingTable(odbc, records);
    if (QTest::currentTestFailed())
        return;
    CheckableTableModel *model = m_doc->model();
    model->m_currentRow = 5; // id 6
    m_stack->push(new DbSetRowCheckCommand(m_doc, model->index(9, 0), 2)); // id 10
    m_stack->push(new SetDbCurrentIndexCommand(m_doc, 5, 19, true));      // to id 20
    m_stack->push(new DbSetCheckAllCommand(m_doc, false));
    QVERIFY(tickedIds().isEmpty());
    QCOMPARE(m_doc->currentId(), 20);

    for (int id : {1, 2, 3, 4, 15})
        records.remove(id);
    records[31] = 0;
    records[32] = 0;
    QVERIFY(writeMovingTable(records));
    if (columns.startsWith(QLatin1String("renamed")))
        QVERIFY(m_table.rename(QStringLiteral("City"), QStringLiteral("Town")));
    if (columns == QLatin1String("dropped"))
        QVERIFY(m_table.drop(QStringLiteral("City")));
    if (columns.endsWith(QLatin1String("another dropped")))
        QVERIFY(m_table.drop(QStringLiteral("Name")));
    if (reading == QLatin1String("refresh"))
        m_stack->push(new DbRefreshCommand(m_doc));
    else if (reading == QLatin1String("sort"))
        m_stack->push(new DbSortFilterCommand(m_doc, 1, Qt::DescendingOrder, QString(), {},
                                              DbSortFilterCommand::KeepCurrentRecord));
    else
        m_stack->push(new DbConnectCommand(m_doc, false));
    QCOMPARE(m_stack->index(), 4);

    m_stack->undo();
    model = m_doc->model();
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 27);
    QCOMPARE(CheckableTableModel::fieldNames(model), m_table.columns());
    QCOMPARE(m_doc->idAt(1), 6); // the table as it is now
    QVERIFY(tickedIds().isEmpty());
    QCOMPARE(m_doc->currentId(), 20);
    // The untick of all, the move and the tick undone and redone: the
    // ticks and the current record after each.
    struct Move
    {
        bool undo;
        QSet<int> ticked;
        int current;
    };
    const QList<Move> moves{{true, {10}, 20},  {true, {10}, 6},   {true, {}, 6},
                            {false, {10}, 6}, {false, {10}, 20}, {false, {}, 20}};
    for (const Move &move : moves) {
        if (move.undo)
            m_stack->undo();
        else
            m_stack->redo();
        QCOMPARE(tickedIds(), move.ticked);
        QCOMPARE(m_doc->currentId(), move.current);
    }
    m_stack->redo();
    QCOMPARE(m_stack->index(), 4);
    if (reading == QLatin1String("disconnect")) {
        QVERIFY(!m_doc->binding.isOpen());
        return;
    }
    QVERIFY(tickedIds().isEmpty());
    QCOMPARE(m_doc->currentId(), 20);
}

void TestDbCommands::sortAndFilterRedoKeepsItsRecords_data()
{
    QTest::addColumn<bool>("odbc");
    QTest::addColumn<bool>("dialog");
    for (bool odbc : {true, false}) {
        QTest::addRow("%s, rows given", odbc ? "ODBC" : "text file") << odbc << false;
        QTest::addRow("%s, filter dialog", odbc ? "ODBC" : "text file") << odbc << true;
    }
}

// A filter step given ticks and a current row of its new rows, undone;
// another program deletes rows; the redo ticks and makes current the
// records the step did, not the rows.
void TestDbCommands::sortAndFilterRedoKeepsItsRecords()
{
    QFETCH(bool, odbc);
    QFETCH(bool, dialog);
    QMap<int, int> records = numbered(30);
    bindMovingTable(odbc, records);
    if (QTest::currentTestFailed())
        return;
    CheckableTableModel *model = m_doc->model();
    const QString filter = QStringLiteral("[id] >= 11");
    if (dialog) {
        DbFilterDlg dlg;
        QVERIFY(dlg.setModel(model));
        dlg.model()->setFilter(filter);
        dlg.model()->sort(2, Qt::AscendingOrder);
        dlg.model()->setCheckedRows({1, 3});
        model->holdRowsOf(*dlg.model());
        m_stack->push(new DbSortFilterCommand(m_doc, dlg.queryState(), dlg.ticks(), 2));
    } else {
        m_stack->push(new DbSortFilterCommand(m_doc, 2, Qt::AscendingOrder, filter,
                                              {model->index(1, 0), model->index(3, 0)}, 2));
    }
    QCOMPARE(model->rowCount(), 20);
    const QSet<int> ticked{m_doc->idAt(1), m_doc->idAt(3)};
    const int current = m_doc->idAt(2);
    QCOMPARE(tickedIds(), ticked);
    QCOMPARE(m_doc->currentId(), current);

    m_stack->undo();
    QCOMPARE(model->rowCount(), 30);
    QVERIFY(tickedIds().isEmpty());
    QCOMPARE(m_doc->currentId(), 1);
    // Rows before and between them go.
    for (int id = 11; id <= 30; ++id) {
        if (!ticked.contains(id) && id != current && id % 3 == 0)
            records.remove(id);
    }
    QVERIFY(writeMovingTable(records));
    m_stack->redo();
    QVERIFY(model->rowCount() < 20);
    QCOMPARE(tickedIds(), ticked);
    QCOMPARE(m_doc->currentId(), current);
}

void TestDbCommands::equalRecordsKeepTheirOwnTicks_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("ODBC") << int(DbOdbc);
    QTest::newRow("text file") << int(DbTextFile);
    QTest::newRow("workbook") << int(DbWorkbook);
}

// Two records equal in every column, each ticked by a step of its own;
// another program deletes one of them, and Refresh reads the table: each
// undo and redo takes or gives back exactly its own step's tick. The ticks
// are counted: the one row left shows them while one stands, and both rows
// show them once the other program writes the record again.
void TestDbCommands::equalRecordsKeepTheirOwnTicks()
{
    QFETCH(int, kind);
    QList<MovingTable::Row> rows;
    for (int id = 1; id <= 8; ++id)
        rows << MovingTable::Row{id, 0};
    rows.insert(4, MovingTable::Row{4, 0});
    bindRows(kind, rows);
    if (QTest::currentTestFailed())
        return;
    CheckableTableModel *model = m_doc->model();
    const auto ticked = [this, model] {
        QList<int> ids;
        for (int row : model->checkedRows())
            ids << m_doc->idAt(row);
        return ids;
    };
    m_stack->push(new DbSetRowCheckCommand(m_doc, model->index(3, 0), 2));
    m_stack->push(new DbSetRowCheckCommand(m_doc, model->index(4, 0), 2));
    QCOMPARE(ticked(), (QList<int>{4, 4}));

    rows.removeAt(4);
    QVERIFY(m_table.write(rows));
    m_stack->push(new DbRefreshCommand(m_doc));
    QCOMPARE(model->rowCount(), 8);
    QCOMPARE(ticked(), QList<int>{4});
    for (int round = 0; round < 2; ++round) {
        m_stack->undo();
        QCOMPARE(ticked(), QList<int>{4});
        // The second tick undone: the first still stands.
        m_stack->undo();
        QCOMPARE(ticked(), QList<int>{4});
        m_stack->undo();
        QCOMPARE(ticked(), QList<int>{});
        m_stack->redo();
        QCOMPARE(ticked(), QList<int>{4});
        m_stack->redo();
        QCOMPARE(ticked(), QList<int>{4});
        m_stack->redo();
        QCOMPARE(m_stack->index(), 3);
        QCOMPARE(ticked(), QList<int>{4});
    }

    // Both ticks stand: both rows of the record show them.
    rows.insert(4, MovingTable::Row{4, 0});
    QVERIFY(m_table.write(rows));
    m_stack->push(new DbRefreshCommand(m_doc));
    QCOMPARE(model->rowCount(), 9);
    QCOMPARE(ticked(), (QList<int>{4, 4}));
    m_stack->undo();
    m_stack->undo();
    m_stack->undo();
    QCOMPARE(ticked(), QList<int>{4});
}

void TestDbCommands::unreadableTableNeverHoldsTheHistory_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("what");
    for (int kind : {int(DbOdbc), int(DbTextFile)}) {
        const char *name = kind == DbOdbc ? "ODBC" : "text file";
        QTest::addRow("%s, the table gone", name) << kind << "table gone";
        QTest::addRow("%s, disconnected, the table gone", name) << kind << "disconnect";
    }
    QTest::addRow("ODBC, a filter's column dropped") << int(DbOdbc) << "filter refused";
}

// A tick, a sort and a filter; then another program takes the table away
// (or drops the column a filter's statement names): every undo says why
// it cannot read the table and goes on, the records as they are, its ticks
// and current record given back on them. The undo of a disconnect keeps
// the data source the document cannot open. With the table back, the
// redos read it again.
void TestDbCommands::unreadableTableNeverHoldsTheHistory()
{
    QFETCH(int, kind);
    QFETCH(QString, what);
    bindMovingTable(kind == DbOdbc, numbered(30));
    if (QTest::currentTestFailed())
        return;
    CheckableTableModel *model = m_doc->model();
    model->m_currentRow = 4;
    m_stack->push(new DbSetRowCheckCommand(m_doc, model->index(2, 0), 2));
    const auto sort = [this] {
        m_stack->push(new DbSortFilterCommand(m_doc, 1, Qt::DescendingOrder, QString(), {},
                                              DbSortFilterCommand::KeepCurrentRecord));
    };
    const auto filter = [this] {
        m_stack->push(new DbSortFilterCommand(m_doc, -1, Qt::AscendingOrder, QStringLiteral("[City] <> 'City 2'"),
                                              {}, DbSortFilterCommand::KeepCurrentRecord));
    };
    // Where the filter's column goes, the sort's undo gives the filter
    // back.
    const bool refused = what == QLatin1String("filter refused");
    if (refused) {
        filter();
        sort();
    } else {
        sort();
        filter();
    }
    QCOMPARE(m_stack->count(), 3);
    QCOMPARE(m_doc->currentId(), 5);
    if (what == QLatin1String("disconnect"))
        m_stack->push(new DbConnectCommand(m_doc, false));
    const int steps = m_stack->count();
    const QString table = TestHarness::sandbox() + QStringLiteral("/moving/moving.csv");
    const auto takeAway = [&](bool away) {
        if (kind == DbOdbc)
            return OdbcFixture::execute(m_file, away ? QStringLiteral("ALTER TABLE Moving RENAME TO Away")
                                                     : QStringLiteral("ALTER TABLE Away RENAME TO Moving"));
        return away ? QFile::rename(table, table + QStringLiteral(".away"))
                    : QFile::rename(table + QStringLiteral(".away"), table);
    };
    if (kind == DbOdbc)
        QVERIFY(OdbcFixture::execute(m_file, QStringLiteral("DROP TABLE IF EXISTS Away")));
    if (what == QLatin1String("filter refused"))
        QVERIFY(m_table.drop(QStringLiteral("City")));
    else
        QVERIFY(takeAway(true));
    const QString passed = QStringLiteral("The records stay as they are, and the step is passed over.");
    if (what == QLatin1String("disconnect")) {
        UiPrompt::clearHistory();
        m_stack->undo();
        QCOMPARE(m_stack->index(), steps - 1);
        QVERIFY(toldAbout(QStringLiteral("The step is passed over: the document keeps its data source")));
        QVERIFY(!m_doc->binding.isOpen());
        QCOMPARE(m_doc->binding.storedSourceType(), kind);
        m_stack->undo();
        m_stack->undo();
        m_stack->undo();
        QCOMPARE(m_stack->index(), 0);
        // Back: the redo of the disconnect lets the source go, and its
        // undo opens it with what it had.
        QVERIFY(takeAway(false));
        for (int at = 1; at <= steps; ++at)
            m_stack->redo();
        QCOMPARE(m_doc->binding.storedSourceType(), -1);
        m_stack->undo();
        QVERIFY(m_doc->binding.isOpen());
        model = m_doc->model();
        QCOMPARE(model->rowCount(), 22);
        QCOMPARE(m_doc->currentId(), 5);
        QCOMPARE(tickedIds(), QSet<int>{3});
        return;
    }
    const QList<int> shown = [model] {
        QList<int> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids << model->record(row).value(0).toInt();
        return ids;
    }();
    // Each undo that reads says why it cannot and goes on.
    for (int at = steps - 1; at >= (refused ? 2 : 1); --at) {
        UiPrompt::clearHistory();
        m_stack->undo();
        QCOMPARE(m_stack->index(), at);
        QVERIFY2(toldAbout(passed), qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(model->rowCount(), shown.size());
        QCOMPARE(m_doc->currentId(), 5);
        QCOMPARE(tickedIds(), QSet<int>{3});
    }
    if (refused) {
        // Without the filter the table reads.
        m_stack->undo();
        QCOMPARE(m_stack->index(), 1);
        QCOMPARE(model->rowCount(), 30);
        QCOMPARE(m_doc->currentId(), 5);
    }
    m_stack->undo();
    QCOMPARE(m_stack->index(), 0);
    QVERIFY(tickedIds().isEmpty());
    if (refused)
        return;
    // The table back: each redo reads it.
    QVERIFY(takeAway(false));
    m_stack->redo();
    m_stack->redo();
    QCOMPARE(model->rowCount(), 30);
    QCOMPARE(m_doc->idAt(0), 9); // "Name 9-0" first
    m_stack->redo();
    QCOMPARE(model->rowCount(), 22);
    QCOMPARE(m_doc->currentId(), 5);
    QCOMPARE(tickedIds(), QSet<int>{3});
}

// ---------------------------------------------------------------------------
// Generated check: drawn operations on the record table of a document in
// the main window, as the operator makes them (ticks, moves of the current
// record by the buttons, a click and Find, header sorts, the filter dialog
// with or without its Reset, Refresh, disconnect, undo and redo), besides
// others that record nothing (the window switched away and back, the
// table's view rebuilt, the dock switched between records and fields) and
// saves; another program changes the table between them: rows deleted,
// added, changed and copied (records equal in every column), and the
// columns that filter, sort and Find name renamed or dropped. At the end
// every step is undone to the first. An oracle keeps, for each place on the
// stack, the ticks (counted, so that equal records count each tick), the
// record made current, the filter and sort, and whether the document is
// changed since its save; after each operation the table shows them as far
// as its columns allow (a filter or sort on a column gone is dropped and
// told), and nothing that records nothing added a step.

namespace {

using Identity = MovingTable::Row;

// The condition and the sort of a place on the stack.
struct Query
{
    QString field; // the column of the condition; empty: no filter
    int op = RecordFilter::Equal;
    QString value;
    QString sortName; // empty: the table's own order
    Qt::SortOrder order = Qt::AscendingOrder;
};

// The document at one place of its stack, and the step that led there.
struct Place
{
    enum Kind { Unbound, Connect, Tick, Current, SortFilter, Refresh, Disconnect } kind = Unbound;
    QString text;
    bool bound = false;
    Identity before;              // current when the step was made
    Identity target;              // the record it makes current; none: the one current stays
    QMap<Identity, int> ticks;    // how often each record is ticked
    Query query;
};

Identity identityAt(const CheckableTableModel *model, int row)
{
    if (!model || row < 0 || row >= model->rowCount())
        return {};
    const QSqlRecord record = model->record(row);
    return {record.value(QStringLiteral("id")).toInt(), record.value(QStringLiteral("Ver")).toInt()};
}

QString textOf(const Identity &identity)
{
    return QStringLiteral("%1.%2").arg(identity.id).arg(identity.ver);
}

QString textOf(const QMap<Identity, int> &counts)
{
    QStringList texts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > 0)
            texts << textOf(it.key()) + (it.value() > 1 ? QStringLiteral("x%1").arg(it.value()) : QString());
    }
    return texts.join(QLatin1Char(' '));
}

int ticksIn(const QMap<Identity, int> &counts)
{
    int sum = 0;
    for (int count : counts)
        sum += count;
    return sum;
}

// Whether a shown value meets the oracle's condition, which is either a
// text equal to the value or a number at least the value.
bool meets(const Query &query, const QVariant &value)
{
    if (query.op == RecordFilter::GreaterOrEqual)
        return value.toLongLong() >= query.value.toLongLong();
    return value.toString() == query.value;
}

// Two shown values of a sort column in their order (numbers as numbers).
bool inOrder(const QVariant &first, const QVariant &second, Qt::SortOrder order)
{
    bool numbers = false;
    const qlonglong a = first.toString().toLongLong(&numbers);
    bool alsoNumber = false;
    const qlonglong b = second.toString().toLongLong(&alsoNumber);
    int compared = 0;
    if (numbers && alsoNumber)
        compared = a < b ? -1 : a > b ? 1 : 0;
    else
        compared = first.toString().compare(second.toString());
    return order == Qt::AscendingOrder ? compared <= 0 : compared >= 0;
}

// Whether the document holds a change since its save: a step other than a
// move of the current record between the saved place and this one.
bool modifiedAt(const QVector<Place> &places, int clean, int index)
{
    if (clean < 0)
        return true;
    for (int at = qMin(clean, index) + 1; at <= qMax(clean, index); ++at) {
        if (places.at(at).kind != Place::Current)
            return true;
    }
    return false;
}

// Where the document differs from a place: the ticks, the current record
// (wanted where a row shows it, else the row a step falls back on), the
// condition and sort the table allows (and the rows meeting and following
// them), the record table and its mapper, and the modified mark; empty
// where it shows the place.
QString differences(MainWindow *window, DrawView *document, const Place &place, const Identity &wanted,
                    int fallbackRow, bool modified, bool read)
{
    QStringList found;
    if (document->isModified() != modified || document->isWindowModified() != modified)
        found << QStringLiteral("modified %1, not %2").arg(document->isModified()).arg(modified);
    CheckableTableModel *model = document->m_dbControl.m_model;
    if (!place.bound || !model) {
        if (place.bound != (model != nullptr))
            found << QStringLiteral("bound %1, not %2").arg(model != nullptr).arg(place.bound);
        return found.join(QStringLiteral("; "));
    }
    // Ticks: each record shown ticked on as many of its rows as it has
    // ticks.
    QMap<Identity, int> rows;
    QMap<Identity, int> ticked;
    for (int row = 0; row < model->rowCount(); ++row) {
        const Identity identity = identityAt(model, row);
        ++rows[identity];
        if (model->checkState(model->index(row, 0)).toInt() == Qt::Checked)
            ++ticked[identity];
    }
    QMap<Identity, int> expected;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const int count = qMin(place.ticks.value(it.key()), it.value());
        if (count > 0)
            expected[it.key()] = count;
    }
    if (ticked != expected)
        found << QStringLiteral("ticked %1, not %2").arg(textOf(ticked), textOf(expected));
    // The current record.
    const Identity current = identityAt(model, model->m_currentRow);
    if (wanted.id >= 0) {
        if (rows.contains(wanted) && !(current == wanted))
            found << QStringLiteral("current %1, not %2").arg(textOf(current), textOf(wanted));
        if (!rows.contains(wanted) && model->m_currentRow != fallbackRow)
            found << QStringLiteral("current row %1 for a record gone, not %2").arg(model->m_currentRow).arg(fallbackRow);
    }
    if (model->rowCount() > 0) {
        if (window->recordView && window->recordView->model() == model
            && window->recordView->currentIndex().row() != model->m_currentRow)
            found << QStringLiteral("the table shows row %1").arg(window->recordView->currentIndex().row());
        if (window->recordMapper && window->recordMapper->currentIndex() != model->m_currentRow)
            found << QStringLiteral("the mapper stands on row %1").arg(window->recordMapper->currentIndex());
    }
    // The condition and the sort, as far as the columns allow.
    const QStringList fields = CheckableTableModel::fieldNames(model);
    const CheckableTableModel::QueryState query = model->queryState();
    const bool filtered = !place.query.field.isEmpty() && fields.contains(place.query.field);
    const QVector<RecordFilter::Condition> conditions = query.conditions.conditions();
    if (!query.filter.isEmpty())
        found << QStringLiteral("a filter text ") + query.filter;
    if (filtered
        && (conditions.size() != 1 || conditions.at(0).field != place.query.field
            || conditions.at(0).op != place.query.op || conditions.at(0).value != place.query.value)) {
        found << QStringLiteral("not filtered by %1 %2").arg(place.query.field, place.query.value);
    } else if (!filtered && !conditions.isEmpty()) {
        found << QStringLiteral("filtered by %1, not %2")
                     .arg(conditions.at(0).field, place.query.field.isEmpty() ? QStringLiteral("none")
                                                                              : place.query.field + " (gone)");
    }
    const bool sorted = !place.query.sortName.isEmpty() && fields.contains(place.query.sortName);
    const int sortColumn = sorted ? fields.indexOf(place.query.sortName) : -1;
    if (query.sortColumn != sortColumn || (sorted && (query.sortName != place.query.sortName
                                                       || query.sortOrder != place.query.order)))
        found << QStringLiteral("sorted by %1 (%2), not %3").arg(query.sortColumn).arg(query.sortName,
                                                                                      place.query.sortName);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QSqlRecord record = model->record(row);
        if (filtered && !meets(place.query, record.value(place.query.field))) {
            found << QStringLiteral("row %1 does not meet the filter").arg(row);
            break;
        }
        if (sorted && row > 0
            && !inOrder(model->record(row - 1).value(sortColumn), record.value(sortColumn), place.query.order)) {
            found << QStringLiteral("row %1 out of order").arg(row);
            break;
        }
    }
    if (window->recordView && window->recordView->model() == model) {
        const QHeaderView *header = window->recordView->horizontalHeader();
        const int arrow = header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1;
        if (arrow != query.sortColumn)
            found << QStringLiteral("the arrow on %1").arg(arrow);
    }
    // A reading that dropped a filter or a sort said so.
    if (read && !model->filterColumnsGone().isEmpty() && !toldAbout(QStringLiteral("The filter is dropped")))
        found << QStringLiteral("the filter dropped untold");
    if (read && !model->sortColumnGone().isEmpty() && !toldAbout(QStringLiteral("The sort is dropped")))
        found << QStringLiteral("the sort dropped untold");
    return found.join(QStringLiteral("; "));
}

// The stack's steps, as texts.
QStringList stepsOf(const QUndoStack *stack)
{
    QStringList texts;
    for (int i = 0; i < stack->count(); ++i)
        texts << stack->text(i);
    return texts;
}

} // namespace

void TestDbCommands::generatedStepsKeepTheirRecords_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("share");
    QTest::addColumn<int>("shares");
    constexpr int shares = 2;
    for (int kind : {int(DbOdbc), int(DbTextFile), int(DbWorkbook)}) {
        const char *name = kind == DbOdbc ? "ODBC" : kind == DbTextFile ? "text file" : "workbook";
        for (int share = 0; share < shares; ++share)
            QTest::addRow("%s, share %d of %d", name, share + 1, shares) << kind << share << shares;
    }
}

void TestDbCommands::generatedStepsKeepTheirRecords()
{
    QFETCH(int, kind);
    const int runs = TestHarness::envNumber("TOMBRA_RECORDSTEPS_RUNS", 24);
    const int firstSeed = TestHarness::envNumber("TOMBRA_RECORDSTEPS_SEED", 1021);
    UiPrompt::clearHistory();
    QPointer<MainWindow> window = new MainWindow(nullptr, nullptr);
    window->applyPermissions({}, {}, {}, {}, false);
    const auto closed = qScopeGuard([&window] {
        if (!window)
            return;
        window->setRecordProgress(nullptr);
        for (QMdiSubWindow *sub : window->mdiArea->subWindowList()) {
            if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                view->undoStack()->setClean();
        }
        delete window;
    });
    const QString saved = TestHarness::sandbox() + QStringLiteral("/generated-%1.tmb");
    CountingProgress progress;
    window->setRecordProgress(&progress);
    QMap<QString, int> counted;
    int sequences = 0;
    for (int run = 0; run < runs; ++run) {
        if (!TestParts::inShare(run))
            continue;
        ++sequences;
        const quint32 seed = quint32(firstSeed + run);
        QRandomGenerator rng(seed);
        // The documents of the last run go.
        for (QMdiSubWindow *sub : window->mdiArea->subWindowList()) {
            if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                view->undoStack()->setClean();
        }
        window->mdiArea->closeAllSubWindows();
        QVERIFY(window->mdiArea->subWindowList().isEmpty());
        // The bound document, with copies of some of its records, and
        // another.
        const int size = rng.bounded(10, 21);
        QList<Identity> rows;
        for (int id = 1; id <= size; ++id)
            rows << Identity{id, 0};
        for (int k = rng.bounded(1, 4); k > 0; --k) {
            const int at = int(rng.bounded(rows.size()));
            rows.insert(at + 1, rows.at(at));
        }
        int nextId = size + 1;
        window->newFile();
        DrawView *document = window->activeMdiChild();
        QVERIFY(document);
        m_table.setKind(DbSourceType(kind), m_file);
        QVERIFY(m_table.bind(&document->m_dbControl, rows));
        QUndoStack *stack = document->undoStack();
        stack->push(new DbConnectCommand(document, true));
        window->newFile();
        DrawView *other = window->activeMdiChild();
        const auto activate = [&window](DrawView *view) {
            window->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(view->parentWidget()));
        };
        activate(document);
        QCOMPARE(window->activeMdiChild(), document);

        QVector<Place> places(2);
        places[1].kind = Place::Connect;
        places[1].text = QStringLiteral("connect");
        places[1].bound = true;
        int clean = 0;
        QStringList log;
        const auto fail = [&](const QString &what) {
            return QStringLiteral("seed %1, after %2: %3").arg(seed).arg(log.join(QStringLiteral(", ")), what);
        };
        // Checks the document against the place the stack is at.
        const auto check = [&](const Identity &wanted, int fallbackRow, bool read) {
            QVERIFY2(stack->count() == places.size() - 1,
                     qPrintable(fail(QStringLiteral("steps ") + stepsOf(stack).join(QLatin1Char('|')))));
            const QString differs = differences(window, document, places.at(stack->index()), wanted, fallbackRow,
                                                modifiedAt(places, clean, stack->index()), read);
            QVERIFY2(differs.isEmpty(), qPrintable(fail(differs)));
        };
        const auto count = [&counted](const char *what) { ++counted[QLatin1String(what)]; };
        // Undoes the step on top and checks: a tick's undo keeps the record
        // current; others give back the one current before the step (the
        // first row where it is gone).
        const auto undoAndCheck = [&](const char *counter) {
            const int index = stack->index();
            const Place &step = places.at(index);
            CheckableTableModel *model = document->m_dbControl.m_model;
            const Identity currentBefore = model ? identityAt(model, model->m_currentRow) : Identity();
            const int rowBefore = model ? model->m_currentRow : -1;
            UiPrompt::clearHistory();
            std::optional<QSignalSpy> reads;
            if (model)
                reads.emplace(model, &QAbstractItemModel::modelReset);
            stack->undo();
            QCOMPARE(stack->index(), index - 1);
            log << QStringLiteral("undo ") + step.text;
            count(counter);
            const bool tick = step.kind == Place::Tick;
            check(tick ? currentBefore : step.before, tick ? rowBefore : 0, reads && !reads->isEmpty());
        };

        const int operations = rng.bounded(25, 41);
        for (int n = 0; n < operations; ++n) {
            // Another program changes the table: the next reading shows it.
            if (rng.bounded(100) < 20) {
                QList<Identity> now = m_table.rows();
                // Often a copy of a record that has copies goes.
                for (int k = rng.bounded(3); k > 0 && now.size() > 8; --k) {
                    QList<int> copies;
                    for (int at = 0; at < now.size(); ++at) {
                        if (now.count(now.at(at)) > 1)
                            copies << at;
                    }
                    now.removeAt(!copies.isEmpty() && rng.bounded(2) ? copies.at(int(rng.bounded(copies.size())))
                                                                     : int(rng.bounded(now.size())));
                }
                for (int k = rng.bounded(3); k > 0; --k)
                    now << Identity{nextId++, 0};
                for (int k = rng.bounded(3); k > 0; --k) {
                    const int id = now.at(int(rng.bounded(now.size()))).id;
                    for (Identity &row : now) {
                        if (row.id == id)
                            ++row.ver;
                    }
                }
                if (rng.bounded(100) < 30) {
                    const int at = int(rng.bounded(now.size()));
                    now.insert(at + 1, now.at(at));
                }
                QVERIFY(m_table.write(now));
                log << QStringLiteral("rows changed");
                count("changes of rows");
                if (rng.bounded(100) < 30) {
                    const QString first = rng.bounded(2) ? QStringLiteral("City") : QStringLiteral("Name");
                    const QString name = m_table.nameOf(first);
                    if (!name.isEmpty()) {
                        if (name == first && rng.bounded(2)) {
                            const QString to = first == QLatin1String("City") ? QStringLiteral("Town")
                                                                              : QStringLiteral("Label");
                            QVERIFY(m_table.rename(name, to));
                            log << QStringLiteral("%1 renamed %2").arg(name, to);
                        } else {
                            QVERIFY(m_table.drop(name));
                            log << QStringLiteral("%1 dropped").arg(name);
                        }
                        count("columns renamed or dropped");
                    }
                }
            }
            CheckableTableModel *model = document->m_dbControl.m_model;
            const int index = stack->index();
            const Identity currentBefore = model ? identityAt(model, model->m_currentRow) : Identity();
            const int rowBefore = model ? model->m_currentRow : -1;
            const int rowsBefore = model ? model->rowCount() : 0;
            Identity wanted = currentBefore;
            int fallbackRow = rowBefore;
            int draw = int(rng.bounded(100));
            if (!model)
                draw = draw < 70 ? 0 : draw < 85 ? 86 : 95;
            else if (stack->canRedo() && rng.bounded(100) < 35)
                draw = 16;
            if (draw < 14) {
                if (stack->index() <= 1)
                    continue;
                undoAndCheck("undos");
                if (QTest::currentTestFailed())
                    return;
                continue;
            }
            UiPrompt::clearHistory();
            std::optional<QSignalSpy> reads;
            if (model)
                reads.emplace(model, &QAbstractItemModel::modelReset);
            // A step pushed (as the step the oracle takes, or merged into
            // the move on top), or none.
            std::optional<Place> made;
            if (draw < 24) {
                if (!stack->canRedo())
                    continue;
                const Place &step = places.at(index + 1);
                stack->redo();
                QCOMPARE(stack->index(), index + 1);
                log << QStringLiteral("redo ") + step.text;
                count("redos");
                wanted = step.target.id >= 0 ? step.target : currentBefore;
                fallbackRow = 0;
                model = document->m_dbControl.m_model;
                if ((step.kind == Place::Tick || step.kind == Place::Refresh) && model)
                    fallbackRow = qBound(0, rowBefore, qMax(0, model->rowCount() - 1));
                if (step.kind == Place::Connect)
                    wanted = Identity();
            } else if (draw < 44) {
                // A tick or an untick of a shown row, as the view sends
                // it (few ticks: a table with every record ticked ticks
                // records to come).
                if (rowsBefore == 0)
                    continue;
                // Often a row of a record shown more than once.
                QList<int> copies;
                QMap<Identity, int> shown;
                for (int row = 0; row < rowsBefore; ++row)
                    ++shown[identityAt(model, row)];
                for (int row = 0; row < rowsBefore; ++row) {
                    if (shown.value(identityAt(model, row)) > 1)
                        copies << row;
                }
                const int row = !copies.isEmpty() && rng.bounded(2) ? copies.at(int(rng.bounded(copies.size())))
                                                                    : int(rng.bounded(rowsBefore));
                const Identity record = identityAt(model, row);
                const bool tick = model->checkState(model->index(row, 0)).toInt() != Qt::Checked;
                if (shown.value(record) > 1)
                    count("ticks of records shown more than once");
                if (tick && ticksIn(places.at(index).ticks) >= 5)
                    continue;
                Place step = places.at(index);
                step.kind = Place::Tick;
                step.text = QStringLiteral("%1 %2").arg(QLatin1String(tick ? "tick" : "untick"), textOf(record));
                step.before = currentBefore;
                step.target = Identity();
                step.ticks[record] += tick ? 1 : -1;
                if (step.ticks.value(record) <= 0)
                    step.ticks.remove(record);
                QVERIFY(model->setData(model->index(row, 0), tick ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
                made = step;
                count("ticks");
            } else if (draw < 57) {
                // A move of the current record: a button, a click on a row,
                // or Find.
                if (rowsBefore == 0)
                    continue;
                const int how = int(rng.bounded(6));
                int row = rowBefore;
                QString what;
                if (how == 0) {
                    window->on_db_next();
                    row = qMin(rowBefore + 1, rowsBefore - 1);
                    what = QStringLiteral("next");
                } else if (how == 1) {
                    window->on_db_previous();
                    row = qMax(rowBefore - 1, 0);
                    what = QStringLiteral("previous");
                } else if (how == 2) {
                    window->on_db_first();
                    row = 0;
                    what = QStringLiteral("first");
                } else if (how == 3) {
                    window->on_db_last();
                    row = rowsBefore - 1;
                    what = QStringLiteral("last");
                } else if (how == 4) {
                    row = int(rng.bounded(rowsBefore));
                    window->recordView->selectionModel()->setCurrentIndex(
                        model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                    what = QStringLiteral("click");
                } else {
                    // Find a row's Name (id where the table has no Name):
                    // the first row that shows it.
                    const QStringList fields = CheckableTableModel::fieldNames(model);
                    const QString column = fields.contains(QStringLiteral("Name")) ? QStringLiteral("Name")
                                           : fields.contains(QStringLiteral("Label")) ? QStringLiteral("Label")
                                                                                      : QStringLiteral("id");
                    const QString value =
                        model->data(model->index(int(rng.bounded(rowsBefore)), fields.indexOf(column))).toString();
                    for (row = 0; model->data(model->index(row, fields.indexOf(column))).toString() != value; ++row) {
                    }
                    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [=](QDialog *dialog) {
                        auto *find = qobject_cast<DbFindDlg *>(dialog);
                        QtDbQueryWidget *condition = find->conditionRows().at(0);
                        condition->fieldCombo()->setCurrentText(column);
                        condition->valueEdit()->setText(value);
                        find->on_SearchBtn_clicked();
                    }));
                    window->dbFindAct->trigger();
                    what = QStringLiteral("find ") + value;
                    count("finds");
                }
                if (row != rowBefore) {
                    Place step = places.at(index);
                    step.kind = Place::Current;
                    step.before = currentBefore;
                    step.target = identityAt(model, row);
                    step.text = what + QLatin1Char(' ') + textOf(step.target);
                    made = step;
                    wanted = step.target;
                    count("moves");
                } else {
                    log << what + QStringLiteral(" (no move)");
                }
            } else if (draw < 67) {
                // A click on a header: sorted by that column where the table
                // has it now; refused where the filter's column is gone.
                const QStringList fields = CheckableTableModel::fieldNames(model);
                const int column = int(rng.bounded(fields.size()));
                const QString name = fields.at(column);
                const Qt::SortOrder order = model->nextSortOrder(column);
                const RecordFilter conditions = model->conditions();
                const bool refused =
                    !conditions.isEmpty() && !m_table.columns().contains(conditions.conditions().at(0).field);
                // Sometimes the operator cancels the reading.
                const bool cancelled = rng.bounded(100) < 15;
                progress.reset(cancelled ? 1 : 0);
                const QStringList before = stepsOf(stack);
                window->db_sortByView(column);
                progress.reset(0);
                if (cancelled) {
                    QVERIFY2(stepsOf(stack) == before && stack->index() == index,
                             qPrintable(fail(QStringLiteral("a cancelled sort changed the steps: ")
                                             + stepsOf(stack).join(QLatin1Char('|')))));
                    log << QStringLiteral("sort %1 cancelled").arg(name);
                    count("sorts cancelled");
                } else if (refused) {
                        QVERIFY2(stepsOf(stack) == before && stack->index() == index,
                             qPrintable(fail(QStringLiteral("a refused sort changed the steps: ")
                                             + stepsOf(stack).join(QLatin1Char('|')))));
                    QVERIFY2(toldAbout(QStringLiteral("The records stay as they were.")),
                             qPrintable(fail(QStringLiteral("a refused sort untold"))));
                    log << QStringLiteral("sort %1 refused").arg(name);
                    count("sorts refused");
                } else {
                    Place step = places.at(index);
                    step.kind = Place::SortFilter;
                    step.before = currentBefore;
                    step.target = Identity();
                    step.query.sortName = m_table.columns().contains(name) ? name : QString();
                    step.query.order = order;
                    step.text = QStringLiteral("sort %1 %2").arg(name).arg(order == Qt::AscendingOrder ? "up" : "down");
                    made = step;
                    fallbackRow = 0;
                    count("sorts");
                }
            } else if (draw < 77) {
                // The filter dialog: perhaps its Reset, a condition on City
                // (where the table has it) or on id, perhaps ticks and a
                // current row of the rows it filtered; OK.
                const bool reset = rng.bounded(3) == 0;
                const int city = int(rng.bounded(4));
                const QList<Identity> now = m_table.rows();
                const int from = now.at(int(rng.bounded(now.size()))).id;
                const quint32 tickDraws[2] = {rng.generate(), rng.generate()};
                const int tickCount = int(rng.bounded(3));
                const quint32 rowDraw = rng.generate();
                const bool setRow = rng.bounded(2);
                Query query;
                QList<Identity> newTicks;
                Identity target;
                const int ticksBefore = ticksIn(places.at(index).ticks);
                UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&](QDialog *dialog) {
                    auto *filter = qobject_cast<DbFilterDlg *>(dialog);
                    if (reset)
                        filter->on_ResetBtn_clicked();
                    CheckableTableModel *rowsOfDialog = filter->model();
                    const QStringList fields = CheckableTableModel::fieldNames(rowsOfDialog);
                    query.sortName = rowsOfDialog->queryState().sortName;
                    query.order = rowsOfDialog->queryState().sortOrder;
                    query.field = fields.contains(QStringLiteral("City"))   ? QStringLiteral("City")
                                  : fields.contains(QStringLiteral("Town")) ? QStringLiteral("Town")
                                                                            : QStringLiteral("id");
                    if (query.field == QLatin1String("id")) {
                        query.op = RecordFilter::GreaterOrEqual;
                        query.value = QString::number(from);
                    } else {
                        query.value = QStringLiteral("City %1").arg(city);
                    }
                    QtDbQueryWidget *condition = filter->conditionRows().at(fields.indexOf(query.field));
                    condition->operatorCombo()->setCurrentIndex(query.op);
                    condition->valueEdit()->setText(query.value);
                    filter->on_FilterBtn_clicked();
                    const int shown = rowsOfDialog->rowCount();
                    for (int k = 0; k < tickCount && shown > 0 && ticksBefore + newTicks.size() < 5; ++k) {
                        const int row = int(tickDraws[k] % quint32(shown));
                        if (rowsOfDialog->checkState(rowsOfDialog->index(row, 0)).toInt() == Qt::Checked)
                            continue;
                        rowsOfDialog->setData(rowsOfDialog->index(row, 0), Qt::Checked, Qt::CheckStateRole);
                        newTicks << identityAt(rowsOfDialog, row);
                    }
                    if (setRow && shown > 0) {
                        const int row = int(rowDraw % quint32(shown));
                        filter->tableView()->setCurrentIndex(rowsOfDialog->index(row, 0));
                        target = identityAt(rowsOfDialog, row);
                    }
                }));
                window->dbFilterAct->trigger();
                Place step = places.at(index);
                step.kind = Place::SortFilter;
                step.before = currentBefore;
                step.target = target;
                step.query = query;
                for (const Identity &record : qAsConst(newTicks))
                    ++step.ticks[record];
                step.text = QStringLiteral("filter%1 %2 %3").arg(reset ? QStringLiteral(" (reset)") : QString(),
                                                                 query.field, query.value);
                made = step;
                wanted = target.id >= 0 ? target : currentBefore;
                fallbackRow = 0;
                count("filters");
            } else if (draw < 83) {
                const bool cancelled = rng.bounded(100) < 15;
                progress.reset(cancelled ? 1 : 0);
                const QStringList before = stepsOf(stack);
                window->dbRefreshAct->trigger();
                progress.reset(0);
                if (cancelled) {
                    QVERIFY2(stepsOf(stack) == before && stack->index() == index,
                             qPrintable(fail(QStringLiteral("a cancelled refresh changed the steps: ")
                                             + stepsOf(stack).join(QLatin1Char('|')))));
                    log << QStringLiteral("refresh cancelled");
                    count("refreshes cancelled");
                    check(wanted, fallbackRow, false);
                    if (QTest::currentTestFailed())
                        return;
                    continue;
                }
                Place step = places.at(index);
                step.kind = Place::Refresh;
                step.text = QStringLiteral("refresh");
                step.before = currentBefore;
                step.target = Identity();
                step.query = Query();
                made = step;
                fallbackRow = qBound(0, rowBefore, qMax(0, document->m_dbControl.m_model->rowCount() - 1));
                count("refreshes");
            } else if (draw < 86) {
                window->dbConnectAct->trigger();
                Place step = places.at(index);
                step.kind = Place::Disconnect;
                step.text = QStringLiteral("disconnect");
                step.bound = false;
                step.before = currentBefore;
                made = step;
                count("disconnects");
            } else if (draw < 95) {
                // What records nothing: the window switched away and back,
                // the table's view built anew, the dock switched.
                const QStringList before = stepsOf(stack);
                const int how = int(rng.bounded(3));
                if (how == 0 || !model) {
                    activate(other);
                    QCOMPARE(window->activeMdiChild(), other);
                    activate(document);
                    log << QStringLiteral("switched");
                    count("window switches");
                } else if (how == 1) {
                    emit AppEvent::instance()->dodb_remapping(document);
                    log << QStringLiteral("view rebuilt");
                    count("views rebuilt");
                } else {
                    window->dbMonitorAct->trigger();
                    log << QStringLiteral("dock switched");
                    count("docks switched");
                }
                QCOMPARE(window->activeMdiChild(), document);
                QVERIFY2(stepsOf(stack) == before && stack->index() == index,
                         qPrintable(fail(QStringLiteral("a step recorded: ") + stepsOf(stack).join('|'))));
            } else {
                QVERIFY2(document->saveFile(saved.arg(run)), qPrintable(fail(QStringLiteral("not saved"))));
                clean = stack->index();
                log << QStringLiteral("saved");
                count("saves");
            }
            if (made) {
                // The steps above the place it was made at go, and with them
                // a save made there.
                if (clean > index)
                    clean = -1;
                // Pushed: a step of its own, or a move merged into the move
                // on top (not into the saved place).
                places.resize(index + 1);
                if (made->kind == Place::Current && stack->index() == index && index != clean
                    && places.at(index).kind == Place::Current) {
                    places[index].target = made->target;
                    places[index].text += QStringLiteral(" + ") + made->text;
                } else {
                    QVERIFY2(stack->index() == index + 1,
                             qPrintable(fail(made->text + QStringLiteral(" not added: ")
                                             + stepsOf(stack).join(QLatin1Char('|')))));
                    places << *made;
                }
                log << made->text;
                count("steps");
            }
            check(wanted, fallbackRow, reads && !reads->isEmpty());
            if (QTest::currentTestFailed())
                return;
        }
        // Every step undone, down to the first.
        while (stack->index() > 0) {
            undoAndCheck("undos to the first");
            if (QTest::currentTestFailed())
                return;
        }
    }
    QStringList figures;
    for (auto it = counted.cbegin(); it != counted.cend(); ++it)
        figures << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    qInfo("%s: %d sequences of %d from seed %d: %s", QTest::currentDataTag(), sequences, runs, firstSeed,
          qPrintable(figures.join(QStringLiteral(", "))));
}

TOMBRA_TEST_MAIN(TestDbCommands)
#include "tst_dbcommands.moc"
