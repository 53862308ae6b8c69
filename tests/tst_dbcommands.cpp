#include "support/CountingProgress.h"
#include "support/OdbcFixture.h"
#include "support/TestHarness.h"

#include "core/AppEvent.h"
#include "database/CheckableHeaderView.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbDocument.h"
#include "database/DbUndoCommands.h"

#include <QSignalSpy>
#include <QSqlRecord>
#include <QUndoStack>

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

private:
    FakeDocument *m_doc = nullptr;
    QUndoStack *m_stack = nullptr;
};

void TestDbCommands::initTestCase()
{
    if (!OdbcFixture::registerSqliteDriver())
        QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
    const QString file = TestHarness::sandbox() + QStringLiteral("/commands.sqlite");
    QVERIFY(OdbcFixture::makePeople(file, QStringLiteral("People"), 300));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Stock"), file));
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

TOMBRA_TEST_MAIN(TestDbCommands)
#include "tst_dbcommands.moc"
