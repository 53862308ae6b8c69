#include "support/CountingProgress.h"
#include "support/MovingTable.h"
#include "support/OdbcFixture.h"
#include "support/TestHarness.h"

#include "core/AppEvent.h"
#include "core/UiPrompt.h"
#include "database/CheckableHeaderView.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbDocument.h"
#include "database/DbFilterDlg.h"
#include "database/DbUndoCommands.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QUndoStack>

#include <algorithm>
#include <functional>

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
            for (const char *columns : {"kept", "renamed", "dropped"}) {
                QTest::addRow("%s, %s, column %s", odbc ? "ODBC" : "text file", reading, columns)
                    << odbc << QString::fromLatin1(reading) << QString::fromLatin1(columns);
            }
        }
    }
}

// A tick, a move of the current record and an untick of all, then another
// program deletes and adds rows (and renames or drops a column) and a step
// reads the table anew (Refresh, a header sort, or the undo of a
// disconnect): each undo and redo works on the records its step worked on,
// wherever they are now.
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
    if (columns == QLatin1String("renamed"))
        QVERIFY(m_table.rename(QStringLiteral("City"), QStringLiteral("Town")));
    if (columns == QLatin1String("dropped"))
        QVERIFY(m_table.drop(QStringLiteral("City")));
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
    QCOMPARE(model->columnCount(), columns == QLatin1String("dropped") ? 3 : 4);
    if (columns == QLatin1String("renamed"))
        QCOMPARE(CheckableTableModel::fieldNames(model).at(2), QStringLiteral("Town"));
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
    const auto told = [](const QString &text) {
        for (const UiPrompt::Request &request : UiPrompt::history()) {
            if (request.text.contains(text))
                return true;
        }
        return false;
    };
    if (what == QLatin1String("disconnect")) {
        UiPrompt::clearHistory();
        m_stack->undo();
        QCOMPARE(m_stack->index(), steps - 1);
        QVERIFY(told(QStringLiteral("The step is passed over: the document keeps its data source")));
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
        QVERIFY2(told(passed), qPrintable(UiPrompt::lastRequest().text));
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
// Generated check: drawn steps on the record table, another program
// changing it between them, undone and redone; an oracle keeps which
// records (by id and version) are ticked after each step on the stack and
// which one each step makes current.

namespace {

// A record as shown: its id and how often another program changed it.
using Identity = QPair<int, int>;

struct StepDone
{
    enum Kind { Start, Tick, Current, SortFilter, Refresh, Disconnect } kind = Start;
    QString text;
    Identity before{-1, -1};     // current when the step was made
    Identity target{-1, -1};     // the record it makes current (Current, a filter's row)
    QSet<Identity> ticked;       // ticked once it is done
};

Identity identityAt(const CheckableTableModel *model, int row)
{
    if (!model || row < 0 || row >= model->rowCount())
        return {-1, -1};
    const QSqlRecord record = model->record(row);
    return {record.value(0).toInt(), record.value(3).toInt()};
}

QSet<Identity> shownOf(const CheckableTableModel *model)
{
    QSet<Identity> shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown.insert(identityAt(model, row));
    return shown;
}

QString idsOf(const QSet<Identity> &set)
{
    QList<Identity> list = set.values();
    std::sort(list.begin(), list.end());
    QStringList texts;
    for (const Identity &identity : list)
        texts << QStringLiteral("%1.%2").arg(identity.first).arg(identity.second);
    return texts.join(QLatin1Char(' '));
}

} // namespace

void TestDbCommands::generatedStepsKeepTheirRecords_data()
{
    QTest::addColumn<bool>("odbc");
    QTest::newRow("ODBC") << true;
    QTest::newRow("text file") << false;
}

void TestDbCommands::generatedStepsKeepTheirRecords()
{
    QFETCH(bool, odbc);
    const int runs = TestHarness::envNumber("TOMBRA_RECORDSTEPS_RUNS", 30);
    const int firstSeed = TestHarness::envNumber("TOMBRA_RECORDSTEPS_SEED", 1021);
    int steps = 0;
    int undos = 0;
    int redos = 0;
    int changes = 0;
    int fallbacks = 0;
    for (int run = 0; run < runs; ++run) {
        const quint32 seed = quint32(firstSeed + run);
        QRandomGenerator rng(seed);
        const int size = rng.bounded(10, 21);
        QMap<int, int> records = numbered(size);
        int nextId = size + 1;
        bindMovingTable(odbc, records);
        if (QTest::currentTestFailed())
            return;
        QVector<StepDone> done(1);
        done[0].before = done[0].target = identityAt(m_doc->model(), 0);
        QStringList log;
        const auto fail = [&](const QString &what) {
            return QStringLiteral("seed %1, after %2: %3").arg(seed).arg(log.join(QStringLiteral(", ")), what);
        };
        const int count = rng.bounded(25, 41);
        for (int n = 0; n < count; ++n) {
            CheckableTableModel *model = m_doc->model();
            // Another program changes the table: the next reading shows it.
            if (rng.bounded(100) < 20) {
                for (int k = rng.bounded(3); k > 0 && records.size() > 8; --k)
                    records.remove(records.keys().at(int(rng.bounded(records.size()))));
                for (int k = rng.bounded(3); k > 0; --k)
                    records[nextId++] = 0;
                for (int k = rng.bounded(3); k > 0; --k)
                    ++records[records.keys().at(int(rng.bounded(records.size())))];
                QVERIFY(writeMovingTable(records));
                log << QStringLiteral("change");
                ++changes;
            }
            const int index = m_stack->index();
            const Identity currentBefore = model ? identityAt(model, model->m_currentRow) : Identity{-1, -1};
            const int rowBefore = model ? model->m_currentRow : -1;
            // What the current record must be now: the one given where it
            // shows, else the row the step falls back on.
            Identity wanted{-1, -1};
            int fallbackRow = 0;
            // Without a binding: undo; after an undo, often a redo.
            int draw = model ? int(rng.bounded(100)) : 0;
            if (model && m_stack->canRedo() && rng.bounded(100) < 40)
                draw = 16;
            if (draw < 16) {
                if (!m_stack->canUndo())
                    continue;
                const StepDone &step = done.at(index);
                m_stack->undo();
                ++undos;
                log << QStringLiteral("undo ") + step.text;
                if (!m_doc->model())
                    continue;
                wanted = step.kind == StepDone::Tick ? currentBefore : step.before;
                fallbackRow = step.kind == StepDone::Tick ? rowBefore : 0;
            } else if (draw < 26) {
                if (!m_stack->canRedo())
                    continue;
                const StepDone &step = done.at(index + 1);
                m_stack->redo();
                ++redos;
                log << QStringLiteral("redo ") + step.text;
                if (!m_doc->model())
                    continue;
                wanted = step.target;
                if (step.kind == StepDone::Tick || step.kind == StepDone::Refresh
                    || (step.kind == StepDone::SortFilter && step.target.first < 0))
                    wanted = currentBefore;
                if (step.kind == StepDone::Tick || step.kind == StepDone::Refresh)
                    fallbackRow = qBound(0, rowBefore, qMax(0, model->rowCount() - 1));
            } else {
                StepDone step;
                step.before = currentBefore;
                step.ticked = done.at(index).ticked;
                if (draw < 50) {
                    // A tick or an untick of a shown record (few ticked: a
                    // table with every record ticked ticks records to come).
                    const int row = int(rng.bounded(model->rowCount()));
                    const Identity record = identityAt(model, row);
                    const bool tick = !step.ticked.contains(record);
                    if (tick && step.ticked.size() >= 4)
                        continue;
                    step.kind = StepDone::Tick;
                    step.text = QStringLiteral("%1 %2.%3").arg(QLatin1String(tick ? "tick" : "untick")).arg(record.first).arg(record.second);
                    if (tick)
                        step.ticked.insert(record);
                    else
                        step.ticked.remove(record);
                    m_stack->push(new DbSetRowCheckCommand(m_doc, model->index(row, 0), tick ? 2 : 0));
                    wanted = currentBefore;
                    fallbackRow = rowBefore;
                } else if (draw < 64) {
                    const int row = int(rng.bounded(model->rowCount()));
                    step.kind = StepDone::Current;
                    step.target = identityAt(model, row);
                    step.text = QStringLiteral("current %1.%2").arg(step.target.first).arg(step.target.second);
                    m_stack->push(new SetDbCurrentIndexCommand(m_doc, model->m_currentRow, row, true));
                    wanted = step.target;
                } else if (draw < 78) {
                    const int column = int(rng.bounded(4));
                    step.kind = StepDone::SortFilter;
                    step.text = QStringLiteral("sort %1").arg(column);
                    m_stack->push(new DbSortFilterCommand(m_doc, column, model->nextSortOrder(column), QString(), {},
                                                          DbSortFilterCommand::KeepCurrentRecord));
                    wanted = currentBefore;
                } else if (draw < 90) {
                    // A filter on ids that leaves at least three records;
                    // perhaps with ticks and a current row of its rows.
                    const QList<int> ids = records.keys();
                    const int from = ids.at(int(rng.bounded(ids.size() - 2)));
                    const QString filter = QStringLiteral("[id] >= %1").arg(from);
                    QModelIndexList rows;
                    if (rng.bounded(2) && step.ticked.size() < 3) {
                        for (int k = rng.bounded(1, 3); k > 0; --k)
                            rows << model->index(int(rng.bounded(3)), 0);
                    }
                    const int row = rng.bounded(2) ? int(rng.bounded(3)) : int(DbSortFilterCommand::KeepCurrentRecord);
                    step.kind = StepDone::SortFilter;
                    step.text = QStringLiteral("filter %1").arg(filter);
                    m_stack->push(new DbSortFilterCommand(m_doc, -1, Qt::AscendingOrder, filter, rows, row));
                    const QSet<Identity> shown = shownOf(model);
                    if (!rows.isEmpty()) {
                        step.ticked -= shown;
                        for (const QModelIndex &at : qAsConst(rows))
                            step.ticked.insert(identityAt(model, at.row()));
                    }
                    if (row >= 0)
                        step.target = identityAt(model, row);
                    wanted = row >= 0 ? step.target : currentBefore;
                } else if (draw < 97) {
                    step.kind = StepDone::Refresh;
                    step.text = QStringLiteral("refresh");
                    m_stack->push(new DbRefreshCommand(m_doc));
                    wanted = currentBefore;
                    fallbackRow = qBound(0, rowBefore, qMax(0, m_doc->model()->rowCount() - 1));
                } else {
                    step.kind = StepDone::Disconnect;
                    step.text = QStringLiteral("disconnect");
                    m_stack->push(new DbConnectCommand(m_doc, false));
                }
                if (step.kind == StepDone::Current && m_stack->index() == index) {
                    // Merged into the step before: it goes back to the
                    // record current before that one.
                    done[index].target = step.target;
                    done[index].text += QStringLiteral(" + ") + step.text;
                } else {
                    QVERIFY2(m_stack->index() == index + 1, qPrintable(fail(step.text + QStringLiteral(" not added"))));
                    done.resize(index + 1);
                    done << step;
                }
                log << step.text;
                ++steps;
                if (!m_doc->model())
                    continue;
            }
            model = m_doc->model();
            QVERIFY2(model, qPrintable(fail(QStringLiteral("no records"))));
            const QSet<Identity> shown = shownOf(model);
            const QSet<Identity> ticked = [&] {
                QSet<Identity> set;
                for (int row : model->checkedRows())
                    set.insert(identityAt(model, row));
                return set;
            }();
            const QSet<Identity> expected = done.at(m_stack->index()).ticked & shown;
            QVERIFY2(ticked == expected, qPrintable(fail(QStringLiteral("ticked %1, not %2")
                                                             .arg(idsOf(ticked), idsOf(expected)))));
            const Identity current = identityAt(model, model->m_currentRow);
            if (wanted.first < 0)
                continue;
            if (shown.contains(wanted)) {
                QVERIFY2(current == wanted, qPrintable(fail(QStringLiteral("current %1.%2, not %3.%4")
                                                                .arg(current.first)
                                                                .arg(current.second)
                                                                .arg(wanted.first)
                                                                .arg(wanted.second))));
            } else {
                ++fallbacks;
                QVERIFY2(model->m_currentRow == fallbackRow,
                         qPrintable(fail(QStringLiteral("current row %1 for a record gone, not %2")
                                             .arg(model->m_currentRow)
                                             .arg(fallbackRow))));
            }
        }
    }
    qInfo("%s: %d sequences from seed %d, %d steps, %d undos, %d redos, %d changes by another program, "
          "%d current records gone",
          odbc ? "ODBC" : "text file", runs, firstSeed, steps, undos, redos, changes, fallbacks);
}

TOMBRA_TEST_MAIN(TestDbCommands)
#include "tst_dbcommands.moc"
