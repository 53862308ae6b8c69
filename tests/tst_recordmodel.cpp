/*
 * Tests CheckableTableModel over an SQLite file. The model keeps tick states per record through
 * sorts, filters, reloads, failed statements and column changes made by another program.
 * initTestCase builds a 1000-row People table and an empty table, then opens one named connection
 * that every model shares. makeModel creates unparented models, sets their source type, selects
 * them and records them so that cleanup deletes them after each test. Other tests cover the signal
 * route that check clicks take, the SELECT text built for each source type, quoting of odd
 * identifiers, saving and restoring query state, and CheckableHeaderView's check box and sort
 * indicator.
 */
#include "support/OdbcFixture.h"
#include "support/TestHarness.h"

#include "core/AppEvent.h"
#include "database/CheckableHeaderView.h"
#include "database/CheckableTableModel.h"

#include <QCheckBox>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>

#include <algorithm>

// The record table of a bound document, over an SQLite file through Qt's own
// SQLite driver (the model does not depend on the driver).
class TestRecordModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void freshModel();
    void nextSortOrderToggles();
    void sortAnnouncesBeforeReloadingAndKeepsTicks();
    void ticksBelongToRecords();
    void ticksOfEqualRecords();
    void ticksFollowTheirRecordsWhenColumnsChange_data();
    void ticksFollowTheirRecordsWhenColumnsChange();
    void everyRecordTicked();
    void checkClicksGoThroughTheUndoRoute();
    void checkClicksApplyWithoutTheUndoRoute();
    void everyRowIsHeldAndTicked();
    void checkedSetsAreExact();
    void checkStateOutsideTheRows();
    void statementParts_data();
    void statementParts();
    void hostileNamesAreOneIdentifier();
    void refreshDropsFilterAndSort();
    void failingSelectLeavesTheRowsAsTheyWere();
    void queryStateRestoresAnUnsortedOrder();
    void rowOfRecordComparesValues();
    void fieldNamesOfAnEmptyTable();
    void headerCheckBoxAndSortIndicator();

private:
    CheckableTableModel *makeModel(const QString &table = QStringLiteral("People"), int sourceType = 2);
    QSqlDatabase m_db;
    QString m_file;
    // Models made by makeModel. They have no parent, so they live until cleanup deletes them after
    // the current test.
    QList<CheckableTableModel *> m_models;
};

void TestRecordModel::initTestCase()
{
    // Registering Qt::SortOrder lets QSignalSpy store the sortItemOrder argument, which the tests
    // then read back with value<Qt::SortOrder>().
    qRegisterMetaType<Qt::SortOrder>();
    m_file = TestHarness::sandbox() + QStringLiteral("/records.sqlite");
    // The tests rely on People holding ids 0 to 999, with the record read unsorted at row n having
    // id n and name "Name n".
    QVERIFY(OdbcFixture::makePeople(m_file, QStringLiteral("People"), 1000));
    QVERIFY(OdbcFixture::makeTable(m_file, QStringLiteral("Empty"), {QStringLiteral("a text"), QStringLiteral("b integer")}, {}));
    // A named connection leaves the default connection alone. Every model shares it through m_db.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("records"));
    m_db.setDatabaseName(m_file);
    QVERIFY(m_db.open());
}

void TestRecordModel::cleanup()
{
    // cleanup runs after every test function, so each test starts with no models.
    qDeleteAll(m_models);
    m_models.clear();
}

CheckableTableModel *TestRecordModel::makeModel(const QString &table, int sourceType)
{
    auto *model = new CheckableTableModel(nullptr, m_db);
    m_models << model;
    // statementParts shows how the source type affects the SELECT text: types 2 and 1 qualify the
    // ORDER BY column with the table name, while type 0 uses the bare column.
    model->m_sourceType = sourceType;
    model->setTable(table);
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->select();
    return model;
}

void TestRecordModel::freshModel()
{
    CheckableTableModel *model = makeModel();
    QVERIFY(model->checkedIndexes().isEmpty());
    // On a fresh model, column 0 counts as already sorted ascending. So a click on column 0 asks
    // for descending, while any other column asks for ascending.
    QCOMPARE(model->m_currentRow, 0);
    QCOMPARE(model->m_sortColumn, 0);
    QCOMPARE(model->nextSortOrder(0), Qt::DescendingOrder);
    QCOMPARE(model->nextSortOrder(3), Qt::AscendingOrder);
    // The tick state is compared as the plain integer 0, and only column 0 carries a check box,
    // which is not editable.
    QCOMPARE(model->data(model->index(7, 0), Qt::CheckStateRole), QVariant(0));
    QCOMPARE(model->data(model->index(7, 1)).toString(), QStringLiteral("Name 7"));
    QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsUserCheckable));
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
}

void TestRecordModel::nextSortOrderToggles()
{
    CheckableTableModel *model = makeModel();
    model->sort(2, Qt::AscendingOrder);
    QCOMPARE(model->nextSortOrder(2), Qt::DescendingOrder);
    model->sort(2, Qt::DescendingOrder);
    QCOMPARE(model->nextSortOrder(2), Qt::AscendingOrder);
    QCOMPARE(model->nextSortOrder(1), Qt::AscendingOrder);
    // sortbyView toggles the way a header click does: after descending on column 2, it sorts that
    // column ascending.
    model->sortbyView(2);
    QCOMPARE(model->lastSortOrder(), Qt::AscendingOrder);
}

namespace {

// The ids of the ticked rows, in row order.
QList<int> tickedIds(const CheckableTableModel *model)
{
    // Reading column 0, the id, lets the checks follow records rather than rows, which a sort
    // renumbers.
    QList<int> ids;
    for (int row : model->checkedRows())
        ids << model->record(row).value(0).toInt();
    return ids;
}

QSet<int> tickedSet(const CheckableTableModel *model)
{
    // The set form is for checks where row order does not matter.
    const QList<int> ids = tickedIds(model);
    return QSet<int>(ids.begin(), ids.end());
}

} // namespace

// Another program changes the columns of a table whose records are ticked:
// it renames them (two that swap names, three in a ring, one alone: the
// values stay where they were), lays them out anew (the values move with
// their names), drops or adds one, with or without deleting a ticked
// record; then the table is read again by a reload, or by a sort while a
// filter hides a ticked record. Oracle: the records are known by their ids,
// which no change touches; a ticked record that the table still holds stays
// ticked wherever it is now (the hidden one too, once the filter goes); a
// ticked record deleted, or one that would need a value for a column that
// came, is told as a tick that cannot be kept where the whole table was
// read (a filter leaves records it hides as they were), and none other.
void TestRecordModel::ticksFollowTheirRecordsWhenColumnsChange_data()
{
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<bool>("valuesKnown");
    QTest::addColumn<bool>("deleteTicked");
    QTest::addColumn<bool>("filtered");
    // Two names are swapped through the spare name t, since renaming straight onto a name already
    // in use would fail.
    const QString rename = QStringLiteral("ALTER TABLE Changing RENAME COLUMN %1 TO %2");
    // Laying out anew copies the columns into Laid in a new order, drops Changing and renames Laid
    // back. The values move with their names.
    const QString laidOut = QStringLiteral("CREATE TABLE Laid AS SELECT %1 FROM Changing");
    const QStringList relaid{QStringLiteral("DROP TABLE Changing"),
                             QStringLiteral("ALTER TABLE Laid RENAME TO Changing")};
    const struct
    {
        const char *name;
        QStringList change;
        QStringList columns;
        // false only for the added column, which the ticked records would need a value for.
        bool valuesKnown;
    } changes[] = {
        {"two names swapped", {rename.arg("a", "t"), rename.arg("b", "a"), rename.arg("t", "b")},
         {"id", "b", "a", "c"}, true},
        {"three names in a ring", {rename.arg("a", "t"), rename.arg("c", "a"), rename.arg("b", "c"),
                                   rename.arg("t", "b")},
         {"id", "b", "c", "a"}, true},
        {"one renamed", {rename.arg("b", "x")}, {"id", "a", "x", "c"}, true},
        {"two columns laid out swapped", QStringList{laidOut.arg("id, b, a, c")} + relaid, {"id", "b", "a", "c"},
         true},
        {"laid out in a ring", QStringList{laidOut.arg("id, c, a, b")} + relaid, {"id", "c", "a", "b"}, true},
        {"one dropped", {QStringLiteral("ALTER TABLE Changing DROP COLUMN c")}, {"id", "a", "b"}, true},
        {"one added", {QStringLiteral("ALTER TABLE Changing ADD COLUMN d text")}, {"id", "a", "b", "c", "d"},
         false},
    };
    // Seven changes, times deleted or not, times filtered or not, give 28 data rows.
    for (const auto &c : changes)
        for (bool deleteTicked : {false, true})
            for (bool filtered : {false, true})
                QTest::addRow("%s%s, %s", c.name, deleteTicked ? ", a ticked record deleted" : "",
                              filtered ? "sorted with a filter" : "reloaded")
                    << c.change << c.columns << c.valuesKnown << deleteTicked << filtered;
}

void TestRecordModel::ticksFollowTheirRecordsWhenColumnsChange()
{
    QFETCH(QStringList, change);
    QFETCH(QStringList, columns);
    QFETCH(bool, valuesKnown);
    QFETCH(bool, deleteTicked);
    QFETCH(bool, filtered);
    QList<QVariantList> rows;
    // The record with id n holds "An", "Bn" and "Cn", so any value minus its first letter gives
    // its id back even after renames. For example, after a swap, column a of id 3 holds "B3", and
    // mid(1) gives "3".
    for (int id = 0; id < 8; ++id)
        rows << QVariantList{id, QStringLiteral("A%1").arg(id), QStringLiteral("B%1").arg(id),
                             QStringLiteral("C%1").arg(id)};
    // Each data row rebuilds the table, so one left by the row before is dropped first.
    QVERIFY(OdbcFixture::execute(m_file, QStringLiteral("DROP TABLE IF EXISTS Changing")));
    QVERIFY(OdbcFixture::makeTable(m_file, QStringLiteral("Changing"),
                                   {QStringLiteral("id integer"), QStringLiteral("a text"), QStringLiteral("b text"),
                                    QStringLiteral("c text")},
                                   rows));
    CheckableTableModel *model = makeModel(QStringLiteral("Changing"));
    // Sorting by id makes rows 1, 2 and 5 hold ids 1, 2 and 5.
    model->sort(0, Qt::AscendingOrder);
    const QSet<int> ticked{1, 2, 5};
    model->setCheckedRows({1, 2, 5});
    if (filtered)
        model->setFilter(QStringLiteral("id <> 2"));
    QCOMPARE(model->rowCount(), filtered ? 7 : 8);

    for (const QString &statement : change)
        QVERIFY2(OdbcFixture::execute(m_file, statement), qPrintable(statement));
    if (deleteTicked)
        QVERIFY(OdbcFixture::execute(m_file, QStringLiteral("DELETE FROM Changing WHERE id = 5")));
    // With a filter, the re-read comes from a sort. Otherwise it comes from a refresh.
    if (filtered)
        model->sort(0, Qt::AscendingOrder);
    else
        QVERIFY(model->refresh());
    // A re-read that succeeds reports a change, unlike the failing select later, which leaves
    // unchanged() true.
    QVERIFY(!model->unchanged());
    QCOMPARE(CheckableTableModel::fieldNames(model), columns);

    QSet<int> kept = valuesKnown ? ticked : QSet<int>();
    if (deleteTicked)
        kept.remove(5);
    // Worked cases: when values are known, a deletion, and a reload, one tick (id 5) is reported
    // lost. With a filter, none is reported, because the whole table was not read. When a column
    // was added, all three are reported and none are kept.
    const int told = valuesKnown ? (deleteTicked && !filtered ? 1 : 0) : int(ticked.size());
    QCOMPARE(model->ticksGone(), told);
    if (filtered) {
        // While the filter holds, id 2 is hidden, so it is absent from the ticked rows shown.
        // Clearing the filter brings its held tick back.
        QSet<int> shown = kept;
        shown.remove(2);
        QCOMPARE(tickedSet(model), shown);
        model->setFilter(QString());
    }
    QCOMPARE(tickedSet(model), kept);
    // Every row shows its own record under the names it has now.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QSqlRecord record = model->record(row);
        const int id = record.value(0).toInt();
        for (const QString &column : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            // A column that was dropped or renamed away is skipped. Only a, b and c are checked.
            if (record.indexOf(column) < 0)
                continue;
            QCOMPARE(record.value(column).toString().mid(1), QString::number(id));
        }
    }
}

void TestRecordModel::sortAnnouncesBeforeReloadingAndKeepsTicks()
{
    CheckableTableModel *model = makeModel();
    model->setCheckedRows({1, 4});
    QList<int> checkedWhenAnnounced;
    connect(model, &CheckableTableModel::sortItemOrder, this,
            [&](int, Qt::SortOrder) { checkedWhenAnnounced = model->checkedRows(); });
    QSignalSpy spy(model, &CheckableTableModel::sortItemOrder);
    model->sort(1, Qt::DescendingOrder);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(spy.at(0).at(1).value<Qt::SortOrder>(), Qt::DescendingOrder);
    QCOMPARE(checkedWhenAnnounced, (QList<int>{1, 4}));
    // Text order, descending: "Name 999" comes first.
    QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("Name 999"));
    // The same records stay ticked, in their new rows.
    QCOMPARE(tickedIds(model), (QList<int>{4, 1}));
    QVERIFY(model->checkedRows() != (QList<int>{1, 4}));
}

// Ticks belong to the records: a sort moves them along, a filter that hides
// a ticked record keeps its tick for when it shows again, and so do a
// reload and a failed statement.
void TestRecordModel::ticksBelongToRecords()
{
    CheckableTableModel *model = makeModel();
    model->setCheckedRows({3, 250, 998});
    model->sort(2, Qt::DescendingOrder);
    QCOMPARE(tickedIds(model).size(), 3);
    model->setFilter(QStringLiteral("id < 500"));
    // The filter id < 500 hides 998, whose tick is held, not shown.
    QCOMPARE(model->rowCount(), 500);
    QCOMPARE(tickedSet(model), (QSet<int>{3, 250}));
    // A tick given while 998 is hidden, another taken away.
    auto rowOfId = [model](int id) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->record(row).value(0).toInt() == id)
                return row;
        }
        return -1;
    };
    model->setCheckStateDirect(model->index(rowOfId(7), 0), 2);
    model->setCheckStateDirect(model->index(rowOfId(3), 0), 0);
    model->setFilter(QString());
    QCOMPARE(model->rowCount(), 1000);
    QCOMPARE(tickedSet(model), (QSet<int>{7, 250, 998}));
    // A refresh drops the sort, so rows come back in id order and their numbers equal the ticked
    // ids.
    QVERIFY(model->refresh());
    QCOMPARE(model->checkedRows(), (QList<int>{7, 250, 998}));
    QVERIFY(!model->selectWithStatement(QStringLiteral("SELECT nonsense FROM nowhere")));
    QCOMPARE(model->checkedRows(), (QList<int>{7, 250, 998}));

    // The whole set, rows shown and records hidden, goes and comes back.
    model->setFilter(QStringLiteral("id <> 998"));
    // Ticks splits the set into shown rows and held counts for hidden records. With 998 filtered
    // out, that makes two rows and one held.
    const CheckableTableModel::Ticks ticks = model->ticks();
    QCOMPARE(ticks.rows.size(), 2);
    QCOMPARE(ticks.held.size(), 1);
    // An empty Ticks clears both the shown ticks and the held ones.
    model->setTicks({});
    model->setFilter(QString());
    QVERIFY(model->checkedRows().isEmpty());
    model->setFilter(QStringLiteral("id <> 998"));
    // The saved ticks are given back under the same filter they were taken with.
    model->setTicks(ticks);
    model->setFilter(QString());
    QCOMPARE(tickedIds(model).size(), 3);
}

// Every record ticked stays so through sorts and filters without reading
// the rows; taking a tick away under a filter keeps the hidden ones ticked.
void TestRecordModel::everyRecordTicked()
{
    CheckableTableModel *model = makeModel();
    // Ticking all stays true through the sort and the filter without each row being read.
    model->checkAll(true);
    model->sort(1, Qt::DescendingOrder);
    QCOMPARE(model->checkedRows().size(), 1000);
    model->setFilter(QStringLiteral("id < 100"));
    QCOMPARE(model->checkedRows().size(), 100);
    const CheckableTableModel::Ticks ticks = model->ticks();
    QCOMPARE(ticks.rows.size(), 100);
    int held = 0;
    // held is summed as counts. The 900 hidden records plus the 100 shown make up all 1000.
    for (int n : ticks.held)
        held += n;
    QCOMPARE(held, 900);
    // A tick taken away: the others, shown or hidden, stay.
    model->setCheckStateDirect(model->index(0, 0), 0);
    // The id is read after the sort, because row 0 is whichever record sorts first under the
    // filter.
    const int untickedId = model->record(0).value(0).toInt();
    model->setFilter(QString());
    QCOMPARE(model->checkedRows().size(), 999);
    QVERIFY(!tickedSet(model).contains(untickedId));
    // Unticking the rows a filter shows leaves the others ticked.
    model->checkAll(true);
    model->setFilter(QStringLiteral("id >= 500"));
    // Only the 500 shown records are unticked, so the 500 hidden ones, ids below 500, stay ticked.
    model->checkAll(false);
    model->setFilter(QString());
    QCOMPARE(model->checkedRows().size(), 500);
    const QList<int> ids = tickedIds(model);
    QVERIFY(std::all_of(ids.cbegin(), ids.cend(), [](int id) { return id < 500; }));
}

// Records whose values are all equal cannot be told apart: as many of them
// stay ticked as were.
void TestRecordModel::ticksOfEqualRecords()
{
    // Three rows are exact copies of one another, so only how many of them are ticked can be kept,
    // not which ones.
    QVERIFY(OdbcFixture::makeTable(m_file, QStringLiteral("Twins"), {QStringLiteral("n text"), QStringLiteral("v text")},
                                   {{"b", "1"}, {"a", "1"}, {"a", "1"}, {"a", "1"}, {"c", "2"}}));
    CheckableTableModel *model = makeModel(QStringLiteral("Twins"));
    // Rows 1, 2 and 4 tick two of the copies and the "c" row. After the descending sort, "c" comes
    // first, then the copies.
    model->setCheckedRows({1, 2, 4});
    model->sort(0, Qt::DescendingOrder);
    QStringList ticked;
    for (int row : model->checkedRows())
        ticked << model->record(row).value(0).toString();
    QCOMPARE(ticked, (QStringList{"c", "a", "a"}));
}

void TestRecordModel::checkClicksGoThroughTheUndoRoute()
{
    CheckableTableModel *model = makeModel();
    // With the model's default setting, a check click through setData only announces the index and
    // the new state on AppEvent. The tick itself stays 0 until something applies it.
    QSignalSpy announced(AppEvent::instance(), &AppEvent::db_updateModelDatacheck);
    QVERIFY(model->setData(model->index(3, 0), 2, Qt::CheckStateRole));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).value<QModelIndex>().row(), 3);
    QCOMPARE(announced.at(0).at(1).toInt(), 2);
    QCOMPARE(model->checkState(model->index(3, 0)), QVariant(0));

    model->setCheckStateDirect(model->index(3, 0), 2);
    // Once the row is already ticked, the same click announces nothing, so the count stays at 1.
    QVERIFY(model->setData(model->index(3, 0), 2, Qt::CheckStateRole));
    QCOMPARE(announced.count(), 1);
}

void TestRecordModel::checkClicksApplyWithoutTheUndoRoute()
{
    CheckableTableModel *model = makeModel();
    // With this flag off, setData applies the tick itself. It emits dataChanged for that one index
    // with only the check-state role, and announces nothing.
    model->m_bCheckByCommand = false;
    QSignalSpy announced(AppEvent::instance(), &AppEvent::db_updateModelDatacheck);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    model->setData(model->index(3, 0), 2, Qt::CheckStateRole);
    QCOMPARE(announced.count(), 0);
    QCOMPARE(model->checkedRows(), QList<int>{3});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model->index(3, 0));
    QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{Qt::CheckStateRole});
}

void TestRecordModel::everyRowIsHeldAndTicked()
{
    // A fresh select would hold only the first rows fetched; every row must
    // be there for ticking all, the ticked rows and printing.
    CheckableTableModel *model = makeModel();
    QCOMPARE(model->rowCount(), 1000);
    model->checkAll(true);
    QCOMPARE(model->checkedIndexes().size(), 1000);
    // checkedIndexes lists column 0 indexes in row order, ending at row 999.
    QCOMPARE(model->checkedIndexes().last().row(), 999);
    QVERIFY(model->m_bAllChecked);
    model->setFilter(QStringLiteral("id >= 300"));
    QCOMPARE(model->rowCount(), 700);
    // The all-ticked flag keeps every row that the filter shows ticked.
    QCOMPARE(model->checkedRows().size(), 700);
}

void TestRecordModel::checkedSetsAreExact()
{
    CheckableTableModel *model = makeModel();
    model->checkAll(true);
    // setCheckedIndexes replaces the whole set, so an empty list clears even a tick-all.
    model->setCheckedIndexes({});
    QVERIFY(model->checkedIndexes().isEmpty());

    // Indexes in any column and any order become column 0 indexes in row order: (5,2) and (2,0)
    // give (2,0) then (5,0).
    model->setCheckedIndexes({model->index(5, 2), model->index(2, 0)});
    const QModelIndexList checked = model->checkedIndexes();
    QCOMPARE(checked.size(), 2);
    QCOMPARE(checked.at(0), model->index(2, 0));
    QCOMPARE(checked.at(1), model->index(5, 0));
}

void TestRecordModel::checkStateOutsideTheRows()
{
    CheckableTableModel *model = makeModel();
    // A row at rowCount, one past the end, and an invalid index give an invalid QVariant. An
    // invalid index also cannot be set.
    QVERIFY(!model->checkState(model->index(model->rowCount(), 0)).isValid());
    QVERIFY(!model->checkState(QModelIndex()).isValid());
    QVERIFY(!model->setCheckStateDirect(QModelIndex(), 2));
    // The tick is read per row, so column 3 reports the row's state, 0, rather than an invalid
    // value.
    QCOMPARE(model->checkState(model->index(0, 3)), QVariant(0));
}

void TestRecordModel::statementParts_data()
{
    QTest::addColumn<int>("sourceType");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<QString>("expected");
    // Every column and the table name are double-quoted in the SELECT.
    const QString fields = QStringLiteral("SELECT \"id\", \"Name\", \"City\", \"Born\", \"Score\" FROM \"People\"");
    // A sort column of -1 means no sort is applied, so the statement carries no WHERE and no ORDER
    // BY.
    QTest::newRow("unsorted") << 2 << QString() << -1 << fields;
    // The filter text is pasted after WHERE as given. The ORDER BY column is qualified with the
    // table for source types 2 and 1, and left bare for type 0.
    QTest::newRow("data source") << 2 << QStringLiteral("id < 5") << 1
                                 << fields + QStringLiteral(" WHERE id < 5 ORDER BY \"People\".\"Name\" DESC");
    QTest::newRow("workbook") << 1 << QString() << 1 << fields + QStringLiteral(" ORDER BY \"People\".\"Name\" DESC");
    QTest::newRow("text file") << 0 << QString() << 1 << fields + QStringLiteral(" ORDER BY \"Name\" DESC");
}

void TestRecordModel::statementParts()
{
    QFETCH(int, sourceType);
    QFETCH(QString, filter);
    QFETCH(int, sortColumn);
    QFETCH(QString, expected);
    CheckableTableModel *model = makeModel(QStringLiteral("People"), sourceType);
    model->setFilter(filter);
    if (sortColumn >= 0)
        model->sort(sortColumn, Qt::DescendingOrder);
    QCOMPARE(model->sourceSelectStatement(), expected);
    // Building the statement leaves no error behind.
    QVERIFY(model->lastError().text().trimmed().isEmpty());
}

void TestRecordModel::hostileNamesAreOneIdentifier()
{
    // The table name holds a double quote and SQL words, and the column name holds a quote, a
    // bracket and a semicolon. The model has to quote each as a single identifier, so the select,
    // the sort and the refresh all still read exactly two rows.
    const QString table = QStringLiteral("x\" WHERE 0=1 --");
    QVERIFY(OdbcFixture::makeTable(m_file, table, {QStringLiteral("\"v] FROM t; --\" text")},
                                   {{QStringLiteral("one")}, {QStringLiteral("two")}}));
    CheckableTableModel *model = makeModel(table);
    QCOMPARE(model->rowCount(), 2);
    model->sort(0, Qt::DescendingOrder);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("two"));
    QVERIFY(model->refresh());
    QCOMPARE(model->rowCount(), 2);
}

void TestRecordModel::refreshDropsFilterAndSort()
{
    CheckableTableModel *model = makeModel();
    // Tick-all under the filter ticks only the ten records shown.
    model->setFilter(QStringLiteral("id < 10"));
    model->sort(2, Qt::DescendingOrder);
    model->checkAll(true);
    QVERIFY(model->refresh());
    QCOMPARE(model->rowCount(), 1000);
    QVERIFY(model->filter().isEmpty());
    // A refresh drops the filter and the ORDER BY but keeps the sort column. The ten ticked
    // records come back as rows 0 to 9 in id order.
    QCOMPARE(model->m_sortColumn, 2);
    QVERIFY(model->orderByClause().isEmpty());
    // The ten records ticked stay ticked.
    QCOMPARE(model->checkedRows(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QCOMPARE(model->tableName(), QStringLiteral("People"));
}

// A statement that cannot run changes nothing: the rows, their order, the
// ticks and the query stay, and the error says why.
void TestRecordModel::failingSelectLeavesTheRowsAsTheyWere()
{
    CheckableTableModel *model = makeModel();
    model->sort(1, Qt::DescendingOrder);
    model->setCheckedRows({1});
    const QString first = model->data(model->index(0, 1)).toString();
    const QString statement = model->sourceSelectStatement();
    // A failing statement returns false and sets lastSelectError, while unchanged() stays true and
    // the rows, their order and the ticks stay as they were.
    QVERIFY(!model->selectWithStatement(QStringLiteral("SELECT nonsense FROM nowhere")));
    QVERIFY(model->unchanged());
    QVERIFY(model->lastSelectError().isValid());
    QCOMPARE(model->rowCount(), 1000);
    QCOMPARE(model->data(model->index(0, 1)).toString(), first);
    QCOMPARE(model->checkedRows(), QList<int>{1});
    // An empty statement is refused as well, and the statement already in use stays.
    QVERIFY(!model->selectWithStatement(QString()));
    QCOMPARE(model->rowCount(), 1000);
    QCOMPARE(model->sourceSelectStatement(), statement);

    // The failing filter logs this debug line, and ignoreMessage marks it as expected.
    QTest::ignoreMessage(QtDebugMsg, "tableModel->select() is fail");
    // A filter that cannot run is dropped, so filter() is empty and the previous statement and
    // rows stay.
    model->setFilter(QStringLiteral("no_such_column = 1"));
    QVERIFY(model->unchanged());
    QCOMPARE(model->rowCount(), 1000);
    QVERIFY(model->filter().isEmpty());
    QCOMPARE(model->sourceSelectStatement(), statement);
    QCOMPARE(model->data(model->index(0, 1)).toString(), first);
    QCOMPARE(model->checkedRows(), QList<int>{1});
}

void TestRecordModel::queryStateRestoresAnUnsortedOrder()
{
    CheckableTableModel *model = makeModel();
    model->setFilter(QStringLiteral("id < 20"));
    const CheckableTableModel::QueryState before = model->queryState();
    // Before any sort, the saved state has sort column -1, even though m_sortColumn starts at 0.
    QCOMPARE(before.sortColumn, -1);

    // applyQuery sets the filter and the sort together. Among ids 0 to 29, descending text order
    // puts "Name 9" first, because '9' sorts after the '2' of "Name 29".
    QVERIFY(model->applyQuery(QStringLiteral("id < 30"), 1, Qt::DescendingOrder));
    QCOMPARE(model->rowCount(), 30);
    QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("Name 9"));
    QCOMPARE(model->m_sortColumn, 1);

    // Restoring sort column -1 gives back unsorted id order 0 to 19, and resets the sort state to
    // column 0 ascending.
    QVERIFY(model->restoreQueryState(before));
    QCOMPARE(model->rowCount(), 20);
    QCOMPARE(model->data(model->index(0, 0)).toInt(), 0);
    QCOMPARE(model->data(model->index(19, 0)).toInt(), 19);
    QCOMPARE(model->m_sortColumn, 0);
    QVERIFY(model->m_bSortAscending);
}

void TestRecordModel::rowOfRecordComparesValues()
{
    CheckableTableModel *model = makeModel();
    // The record is taken before the sort moves it. rowOfRecord then finds its new row by
    // comparing values, and returns -1 once one value differs.
    const QSqlRecord wanted = model->record(640);
    model->sort(1, Qt::DescendingOrder);
    const int row = model->rowOfRecord(wanted);
    QVERIFY(row >= 0);
    QCOMPARE(model->data(model->index(row, 0)).toInt(), 640);
    QSqlRecord missing = wanted;
    missing.setValue(1, QStringLiteral("nobody"));
    QCOMPARE(model->rowOfRecord(missing), -1);
}

void TestRecordModel::fieldNamesOfAnEmptyTable()
{
    CheckableTableModel *model = makeModel(QStringLiteral("Empty"));
    QCOMPARE(model->rowCount(), 0);
    // fieldNames takes the column names from the model, even when the table has no rows. Ticking
    // all on it ticks nothing.
    QCOMPARE(CheckableTableModel::fieldNames(model), (QStringList{"a", "b"}));
    model->checkAll(true);
    QVERIFY(model->checkedIndexes().isEmpty());
}

void TestRecordModel::headerCheckBoxAndSortIndicator()
{
    CheckableTableModel *model = makeModel();
    QTableView view;
    auto *header = new CheckableHeaderView(&view);
    view.setHorizontalHeader(header);
    view.setModel(model);
    view.resize(500, 300);
    view.show();
    // Waiting until the window is exposed gives the header real geometry before any positions are
    // compared.
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The check box sits 3 pixels right of logical section 0's left edge and 6 pixels down.
    QCOMPARE(header->checkBox()->pos(), QPoint(header->sectionPosition(0) + 3, 6));
    header->moveSection(0, 2);
    view.resize(520, 300);
    // After the section moves and the view resizes, the box follows section 0. QTRY_COMPARE waits,
    // since it may be moved on a later event.
    QTRY_COMPARE(header->checkBox()->pos(), QPoint(header->sectionPosition(0) + 3, 6));

    QSignalSpy checked(header, &CheckableHeaderView::checked);
    header->checkBox()->click();
    QCOMPARE(checked.count(), 1);
    QCOMPARE(checked.at(0).at(0).toBool(), true);

    // With this connection, a sort started by the model sets the header's sort indicator to that
    // column and order.
    connect(model, &CheckableTableModel::sortItemOrder, header, &CheckableHeaderView::slotHeaderClick);
    model->sort(3, Qt::DescendingOrder);
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), 3);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TOMBRA_TEST_MAIN(TestRecordModel)
#include "tst_recordmodel.moc"
