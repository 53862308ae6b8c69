#include "support/BoundItemText.h"
#include "support/OdbcFixture.h"
#include "support/TestHarness.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbFilterDlg.h"
#include "database/DbFindDlg.h"
#include "database/OdbcSqlDriver.h"
#include "database/QtDbQueryWidget.h"
#include "database/SqlIdentifier.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <clocale>

// Table names of a registered data source bind the table they name, and no
// other: in the preview, the record table, the records printed, find,
// filter, sort, refresh and the stored binding. The tables sit in one
// SQLite file behind the SQLite ODBC driver; each has rows of its own, and
// the tables whose names a catalog pattern or a stripped bracket would
// confuse with it have other columns.
class TestOdbcNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tableBindsItself_data();
    void tableBindsItself();
    void findAndFilterQuoteAsTheSourceAsks();
    void listedNames();
    void columnDroppedWhileBound();
    void dottedColumnName();
    void unicodeTextsAreBound_data();
    void unicodeTextsAreBound();
    void namesBeyondAsciiUnderEveryLocale_data();
    void namesBeyondAsciiUnderEveryLocale();

private:
    QString m_file;
};

namespace {

struct Table
{
    QString name;
    QStringList columns;
};

// Each table: the name, its columns; its rows hold "<name> <n>" in Name.
QList<Table> tables()
{
    const QStringList plain{QStringLiteral("id"), QStringLiteral("Name")};
    const auto with = [&plain](const char *extra) { return plain + QStringList{QString::fromLatin1(extra)}; };
    return {
        {QStringLiteral("weird"), with("only_in_weird")},
        {QStringLiteral("we[ir]d"), plain},
        {QStringLiteral("a_b"), plain},
        {QStringLiteral("a\"b"), with("only_in_aquoteb")},
        {QStringLiteral("axb"), with("only_in_axb")},
        {QStringLiteral("p%q"), plain},
        {QStringLiteral("pxyzq"), with("only_in_pxyzq")},
        {QStringLiteral("x.y"), plain},
        {QStringLiteral("y"), with("only_in_y")},
        {QStringLiteral("[br]"), plain},
        {QStringLiteral("br"), with("only_in_br")},
    };
}

// Tables and columns named beyond ASCII, with a column named with a dot
// beside the column named as what follows the dot.
struct NamedTable
{
    QString name;
    QStringList columns;
    QList<QVariantList> rows;
};

QList<NamedTable> namesBeyondAscii()
{
    return {
        {QStringLiteral("A"),
         {QStringLiteral("id integer"), QStringLiteral("\"näme\" text"), QStringLiteral("\"x.y\" text"),
          QStringLiteral("y text")},
         {{1, QStringLiteral("Müller"), QStringLiteral("x.y of 1"), QStringLiteral("y of 1")},
          {2, QStringLiteral("東京"), QStringLiteral("x.y of 2"), QStringLiteral("y of 2")}}},
        {QStringLiteral("Größe"),
         {QStringLiteral("id integer"), QStringLiteral("\"Straße\" text"), QStringLiteral("\"€.ñ\" real")},
         {{1, QStringLiteral("Hauptstraße 1"), 0.5}, {2, QStringLiteral("Ölweg"), 1.25}}},
        {QStringLiteral("表"),
         {QStringLiteral("id integer"), QStringLiteral("\"名前\" text"), QStringLiteral("\"😀\" text")},
         {{1, QStringLiteral("山田"), QStringLiteral("☺")}, {2, QStringLiteral("田中"), QStringLiteral("😀😀")}}},
    };
}

QString rowName(const QString &table, int row)
{
    return QStringLiteral("%1 %2").arg(table).arg(row);
}

QStringList columnsOf(const QSqlRecord &record)
{
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

} // namespace

void TestOdbcNames::initTestCase()
{
    if (!OdbcFixture::registerSqliteDriver())
        QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
    m_file = TestHarness::sandbox() + QStringLiteral("/names.sqlite");
    for (const Table &table : tables()) {
        QStringList declarations;
        for (const QString &column : table.columns)
            declarations << (column == QLatin1String("id") ? QStringLiteral("id integer") : column + QStringLiteral(" text"));
        QList<QVariantList> rows;
        for (int row = 0; row < 3; ++row) {
            QVariantList values{row, rowName(table.name, row)};
            if (table.columns.size() > 2)
                values << QStringLiteral("x");
            rows << values;
        }
        QVERIFY2(OdbcFixture::makeTable(m_file, table.name, declarations, rows), qPrintable(table.name));
    }
    for (const NamedTable &table : namesBeyondAscii())
        QVERIFY2(OdbcFixture::makeTable(m_file, table.name, table.columns, table.rows), qPrintable(table.name));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Names"), m_file));
}

void TestOdbcNames::init()
{
    UiPrompt::clearHistory();
}

void TestOdbcNames::tableBindsItself_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    for (const Table &table : tables())
        QTest::newRow(qPrintable(table.name)) << table.name << table.columns;
}

void TestOdbcNames::tableBindsItself()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);

    OdbcFixture::WizardRun seen;
    UiPrompt::queueReply(OdbcFixture::odbcWizardReply(QStringLiteral("Names"), table, &seen));
    DBControl binding;
    QVERIFY2(binding.connectWithWizard(nullptr), qPrintable(UiPrompt::lastRequest().text));
    QVERIFY(seen.tables.contains(table));
    // The preview.
    QCOMPARE(seen.previewRows, 3);
    QCOMPARE(seen.previewColumns, columns.size());
    // The stored name and the record table.
    QCOMPARE(binding.m_tableName, table);
    CheckableTableModel *model = binding.m_model;
    QCOMPARE(CheckableTableModel::fieldNames(model), columns);
    QCOMPARE(model->rowCount(), 3);
    // The record a bound card item prints.
    QCOMPARE(model->record(1).value(QStringLiteral("Name")).toString(), rowName(table, 1));
    QCOMPARE(columnsOf(model->record(1)), columns);

    // Sort, filter and refresh stay on the table.
    model->sort(1, Qt::DescendingOrder);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->record(0).value(QStringLiteral("Name")).toString(), rowName(table, 2));
    QCOMPARE(CheckableTableModel::fieldNames(model), columns);
    CheckableTableModel::QueryState condition;
    condition.conditions = RecordFilter({{QStringLiteral("Name"), RecordFilter::Equal, rowName(table, 0)}});
    condition.sortColumn = 0;
    QVERIFY(model->restoreQueryState(condition));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->record(0).value(QStringLiteral("id")).toInt(), 0);
    QVERIFY(model->refresh());
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(CheckableTableModel::fieldNames(model), columns);

    // The stored binding opens the same table again.
    DBControl stored;
    stored.m_connectString = binding.m_connectString;
    stored.m_tableName = binding.m_tableName;
    QVERIFY(stored.reconnect(DbOdbc));
    QCOMPARE(CheckableTableModel::fieldNames(stored.m_model), columns);
    QCOMPARE(stored.m_model->record(2).value(QStringLiteral("Name")).toString(), rowName(table, 2));
}

// The find and filter dialogs on a table whose name is a search pattern:
// what they find is in the bound table.
void TestOdbcNames::findAndFilterQuoteAsTheSourceAsks()
{
    DBControl binding;
    binding.m_connectString = QStringLiteral("Names");
    binding.m_tableName = QStringLiteral("a_b");
    QVERIFY(binding.reconnect(DbOdbc));
    CheckableTableModel *model = binding.m_model;
    const SqlIdentifierQuote quote = sqlIdentifierQuote(model->database().driver());
    QCOMPARE(QString(quote.open) + quote.close, QStringLiteral("\"\""));

    DbFindDlg find;
    find.setModel(model);
    QtDbQueryWidget *row = find.conditionRows().at(0);
    row->fieldCombo()->setCurrentText(QStringLiteral("Name"));
    row->valueEdit()->setText(QStringLiteral("a_b 2"));
    find.on_SearchBtn_clicked();
    QCOMPARE(find.foundRows(), QList<int>{2});

    DbFilterDlg filter;
    filter.setModel(model);
    QtDbQueryWidget *first = filter.conditionRows().at(1);
    first->operatorCombo()->setCurrentIndex(QtDbQueryWidget::Include);
    first->valueEdit()->setText(QStringLiteral("_b 1"));
    filter.on_FilterBtn_clicked();
    QCOMPARE(filter.model()->rowCount(), 1);
    QCOMPARE(filter.model()->record(0).value(QStringLiteral("Name")).toString(), QStringLiteral("a_b 1"));
    QCOMPARE(CheckableTableModel::fieldNames(filter.model()), (QStringList{"id", "Name"}));
}

// A name in brackets that the source lists is its table's; the "[Sheet1$]"
// entry of a source without tables loses its brackets.
void TestOdbcNames::listedNames()
{
    DBControl binding;
    binding.m_connectString = QStringLiteral("Names");
    binding.m_tableName = QStringLiteral("weird");
    QVERIFY(binding.reconnect(DbOdbc));
    QCOMPARE(DBControl::storedTableName(DbOdbc, QStringLiteral("[br]"), binding.m_db), QStringLiteral("[br]"));
    QCOMPARE(DBControl::storedTableName(DbOdbc, QStringLiteral("[Sheet1$]"), binding.m_db), QStringLiteral("Sheet1$"));
    QCOMPARE(DBControl::storedTableName(DbOdbc, QStringLiteral("[Sheet1$]")), QStringLiteral("Sheet1$"));
    QCOMPARE(DBControl::storedTableName(DbOdbc, QStringLiteral("we[ir]d")), QStringLiteral("we[ir]d"));
    QCOMPARE(DBControl::storedTableName(DbWorkbook, QStringLiteral("[x]")), QStringLiteral("[x]"));
}

// SQLite takes a name in double quotes that names no column for a text: a
// column dropped while the table is bound is not shown with its own name
// in every row when the records are sorted.
void TestOdbcNames::columnDroppedWhileBound()
{
    QVERIFY(OdbcFixture::makeTable(m_file, QStringLiteral("Changing"),
                                   {QStringLiteral("id integer"), QStringLiteral("Name text"), QStringLiteral("Extra text")},
                                   {{0, QStringLiteral("Anne"), QStringLiteral("e0")},
                                    {1, QStringLiteral("Bob"), QStringLiteral("e1")}}));
    DBControl binding;
    binding.m_connectString = QStringLiteral("Names");
    binding.m_tableName = QStringLiteral("Changing");
    QVERIFY(binding.reconnect(DbOdbc));
    QCOMPARE(binding.m_model->columnCount(), 3);
    QVERIFY(OdbcFixture::execute(m_file, QStringLiteral("ALTER TABLE Changing DROP COLUMN Extra")));
    binding.m_model->sort(1, Qt::DescendingOrder);
    QCOMPARE(CheckableTableModel::fieldNames(binding.m_model), (QStringList{"id", "Name"}));
    QCOMPARE(binding.m_model->record(0).value(QStringLiteral("Name")).toString(), QStringLiteral("Bob"));
}

// A column named x.y, which the SQLite ODBC driver describes as y: the
// records show its values under its own name, and find and filter, on it
// and on the other columns, give the same records.
void TestOdbcNames::dottedColumnName()
{
    QVERIFY(OdbcFixture::makeTable(m_file, QStringLiteral("Dotted"), {QStringLiteral("id integer"), QStringLiteral("\"x.y\" text")},
                                   {{0, QStringLiteral("a")}, {1, QStringLiteral("b")}, {2, QStringLiteral("c")}}));
    DBControl binding;
    binding.m_connectString = QStringLiteral("Names");
    binding.m_tableName = QStringLiteral("Dotted");
    QVERIFY(binding.reconnect(DbOdbc));
    CheckableTableModel *model = binding.m_model;
    QCOMPARE(CheckableTableModel::fieldNames(model), (QStringList{"id", "x.y"}));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("x.y"));
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->record(1).value(QStringLiteral("x.y")).toString(), QStringLiteral("b"));
    model->sort(1, Qt::DescendingOrder);
    QCOMPARE(model->record(0).value(QStringLiteral("id")).toInt(), 2);
    QCOMPARE(model->record(0).value(QStringLiteral("x.y")).toString(), QStringLiteral("c"));

    for (const QString &column : {QStringLiteral("id"), QStringLiteral("x.y")}) {
        const QString value = column == QLatin1String("id") ? QStringLiteral("1") : QStringLiteral("b");
        const auto state = [&](QtDbQueryWidget *row) {
            row->fieldCombo()->setCurrentText(column);
            row->valueEdit()->setText(value);
        };
        DbFindDlg find;
        find.setModel(model);
        state(find.conditionRows().at(0));
        find.on_SearchBtn_clicked();
        QCOMPARE(find.foundRows(), QList<int>{1});

        DbFilterDlg filter;
        filter.setModel(model);
        state(filter.conditionRows().at(0));
        filter.on_FilterBtn_clicked();
        QCOMPARE(filter.model()->rowCount(), 1);
        QCOMPARE(filter.model()->record(0).value(QStringLiteral("id")).toInt(), 1);
        QCOMPARE(filter.model()->record(0).value(QStringLiteral("x.y")).toString(), QStringLiteral("b"));
    }
}

// A quoted text beyond ASCII becomes a placeholder, bound in its place among
// the statement's own; texts of ASCII only, quoted names, comments and a
// question mark inside a text stay as they are.
void TestOdbcNames::unicodeTextsAreBound_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QVariantList>("given");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QVariantList>("bound");
    QTest::newRow("ascii") << QStringLiteral("SELECT 'a?''b' FROM t WHERE x = ?") << QVariantList{1}
                           << QStringLiteral("SELECT 'a?''b' FROM t WHERE x = ?") << QVariantList{1};
    QTest::newRow("one text") << QStringLiteral("A = 'é'") << QVariantList{} << QStringLiteral("A = ?")
                              << QVariantList{QStringLiteral("é")};
    QTest::newRow("quote inside, among placeholders")
        << QStringLiteral("? < 'O''Brién' AND B LIKE '%東京!%%' ESCAPE '!' AND C = ?") << QVariantList{1, 2}
        << QStringLiteral("? < ? AND B LIKE ? ESCAPE '!' AND C = ?")
        << QVariantList{1, QStringLiteral("O'Brién"), QStringLiteral("%東京!%%"), 2};
    QTest::newRow("names and comments") << QStringLiteral("SELECT \"é'\", [ä'] -- 'ü'\n, 'x' /* 'ö' */ FROM t")
                                        << QVariantList{}
                                        << QStringLiteral("SELECT \"é'\", [ä'] -- 'ü'\n, 'x' /* 'ö' */ FROM t")
                                        << QVariantList{};
    QTest::newRow("unclosed") << QStringLiteral("A = 'é") << QVariantList{} << QStringLiteral("A = 'é")
                              << QVariantList{};
    QTest::newRow("line break") << QStringLiteral("A = 'é\nb'") << QVariantList{} << QStringLiteral("A = ?")
                                << QVariantList{QStringLiteral("é\nb")};
}

void TestOdbcNames::unicodeTextsAreBound()
{
    QFETCH(QString, statement);
    QFETCH(QVariantList, given);
    QFETCH(QString, sent);
    QFETCH(QVariantList, bound);
    QVector<QVariant> values;
    QCOMPARE(OdbcSqlDriver::unicodeTextsBound(statement, given.toVector(), &values), sent);
    QCOMPARE(values.toList(), bound);
}

// Tables and columns named beyond ASCII bind and show as they are named,
// whatever the locale's character set (the C locale's has no "ä"): in the
// wizard's list and preview, the record table, a bound item, after a sort
// and from the stored binding. Python's sqlite3 reading the file tells
// the names and values.
void TestOdbcNames::namesBeyondAsciiUnderEveryLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("UTF-8") << QByteArray("C.UTF-8");
    QTest::newRow("C") << QByteArray("C");
    QTest::newRow("POSIX") << QByteArray("POSIX");
}

void TestOdbcNames::namesBeyondAsciiUnderEveryLocale()
{
    QFETCH(QByteArray, locale);
    const QByteArray before = std::setlocale(LC_ALL, nullptr);
    QVERIFY(std::setlocale(LC_ALL, locale.constData()));
    const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, before.constData()); });

    for (const NamedTable &table : namesBeyondAscii()) {
        const OdbcFixture::HeldTable held = OdbcFixture::heldTable(m_file, table.name);
        QVERIFY2(held.error.isEmpty(), qPrintable(held.error));
        OdbcFixture::WizardRun seen;
        UiPrompt::clearHistory();
        UiPrompt::queueReply(OdbcFixture::odbcWizardReply(QStringLiteral("Names"), table.name, &seen));
        DBControl binding;
        QVERIFY2(binding.connectWithWizard(nullptr), qPrintable(table.name + QLatin1Char(' ') + UiPrompt::lastRequest().text));
        QVERIFY(seen.tables.contains(table.name));
        QVERIFY2(seen.previewHeader == held.names,
                 qPrintable(table.name + QStringLiteral(" preview: ") + seen.previewHeader.join(QLatin1Char('|'))));
        QVERIFY2(seen.previewTexts == held.rows, qPrintable(table.name));
        QCOMPARE(binding.m_tableName, table.name);
        QString differs = OdbcFixture::shownMismatch(binding.m_model, held, boundItemTexts);
        QVERIFY2(differs.isEmpty(), qPrintable(table.name + QStringLiteral(": ") + differs));
        binding.m_model->sort(held.names.size() - 1, Qt::DescendingOrder);
        differs = OdbcFixture::shownMismatch(binding.m_model, held, boundItemTexts);
        QVERIFY2(differs.isEmpty(), qPrintable(table.name + QStringLiteral(" sorted: ") + differs));

        DBControl stored;
        stored.m_connectString = binding.m_connectString;
        stored.m_tableName = binding.m_tableName;
        QVERIFY(stored.reconnect(DbOdbc));
        differs = OdbcFixture::shownMismatch(stored.m_model, held, boundItemTexts);
        QVERIFY2(differs.isEmpty(), qPrintable(table.name + QStringLiteral(" stored: ") + differs));
    }
}

TOMBRA_TEST_MAIN(TestOdbcNames)
#include "tst_odbcnames.moc"
