#include "support/BoundItemText.h"
#include "support/OdbcFixture.h"
#include "support/XlsxWriter.h"
#include "support/TestHarness.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbFilterDlg.h"
#include "database/DbFindDlg.h"
#include "database/OdbcAdminDialog.h"
#include "database/OdbcCatalog.h"
#include "database/OdbcPages.h"
#include "database/OdbcSqlDriver.h"
#include "database/QtDbQueryWidget.h"
#include "database/SqlIdentifier.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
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
    void dataSourceNamesOfAllUnicode_data();
    void dataSourceNamesOfAllUnicode();
    void administratorNeverReplacesASource();
    void databasePathsOfEveryCharacter();
    void namesLikeTheProgramsOwn_data();
    void namesLikeTheProgramsOwn();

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

// The locales a test runs under: one of UTF-8, and the C locale, whose
// character set holds ASCII only, by both its names.
void addLocaleRows()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("UTF-8") << QByteArray("C.UTF-8");
    QTest::newRow("C") << QByteArray("C");
    QTest::newRow("POSIX") << QByteArray("POSIX");
}

// The C library's locale for the life of the scope.
struct LocaleScope
{
    explicit LocaleScope(const QByteArray &locale)
        : before(std::setlocale(LC_ALL, nullptr))
        , set(std::setlocale(LC_ALL, locale.constData()) != nullptr)
    {
    }
    ~LocaleScope() { std::setlocale(LC_ALL, before.constData()); }
    const QByteArray before;
    const bool set;
};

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
    addLocaleRows();
}

void TestOdbcNames::namesBeyondAsciiUnderEveryLocale()
{
    QFETCH(QByteArray, locale);
    const LocaleScope scope(locale);
    QVERIFY(scope.set);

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

namespace {

// A name of a data source drawn from all of Unicode: printable ASCII (with
// the characters that the driver manager's files and connection strings
// give a meaning, and ".dsn", which Qt's ODBC driver gives one), blanks
// and control characters, the rest of the first plane and the planes
// beyond it.
QString drawnDataSourceName(QRandomGenerator &random)
{
    static const QStringList meaningful{"{", "}", "[", "]", "=", ";", ".", ".dsn", ".DSN", "#", " ", "\t", "'", "\"",
                                        "\\", "DSN=", "ODBC", "\u00a0", "\u3000", "\u0085", "\u2028"};
    QString name;
    const int parts = 1 + int(random.bounded(8));
    for (int i = 0; i < parts; ++i) {
        switch (random.bounded(6)) {
        case 0:
            name += QChar(ushort(0x20 + random.bounded(0x5f)));
            break;
        case 1:
            name += meaningful.at(int(random.bounded(meaningful.size())));
            break;
        case 2:
            name += QChar(ushort(random.bounded(0x20)));
            break;
        case 3: {
            // The first plane, without the halves of pairs.
            uint code = 0x80 + random.bounded(0xff80);
            if (code >= 0xd800 && code < 0xe000)
                code -= 0x800;
            name += QChar(ushort(code));
            break;
        }
        case 4: {
            const uint code = 0x10000 + random.bounded(0x100000);
            name += QString::fromUcs4(&code, 1);
            break;
        }
        default:
            name += QChar(ushort(0xa0 + random.bounded(0x160)));
            break;
        }
    }
    return name;
}

// Whether a name holds one of the characters.
bool holdsAny(const QString &name, const char *characters)
{
    for (const char *c = characters; *c; ++c) {
        if (name.contains(QLatin1Char(*c)))
            return true;
    }
    return false;
}

// Two data source names as the driver manager's files tell them apart: by
// their UTF-8 bytes, A-Z as a-z.
bool sameForTheDriverManager(const QString &a, const QString &b)
{
    QByteArray x = a.toUtf8();
    QByteArray y = b.toUtf8();
    for (QByteArray *bytes : {&x, &y}) {
        for (char &c : *bytes) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
    }
    return x == y;
}

// The data sources the driver manager knows now.
QStringList knownDataSources()
{
    QStringList names;
    for (const OdbcCatalog::Entry &entry : OdbcCatalog::dataSources())
        names << entry.name;
    return names;
}

// Each data source of the user's odbc.ini as the file holds it, with its
// database ("name=database" lines, in the file's order).
QStringList sourcesInIni()
{
    QFile file(QFile::decodeName(qgetenv("ODBCINI")));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable")};
    QStringList sources;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            sources << line.mid(1, line.size() - 2) + QLatin1Char('=');
        else if (line.startsWith(QLatin1String("Database")) && !sources.isEmpty())
            sources.last() += line.section(QLatin1Char('='), 1).trimmed();
    }
    return sources;
}

bool alreadyThere(const QString &name, const QStringList &known)
{
    for (const QString &other : known) {
        if (sameForTheDriverManager(name, other))
            return true;
    }
    return false;
}

// What the administrator refuses for a new data source, as ODBC has it:
// nothing but blanks, blanks around it, more than 32 bytes, any of [ ] { } ( )
// , ; ? * = ! @ or a backslash (and a line break or a NUL, which the driver
// manager's files cannot hold); what cannot be opened either; and a name the
// driver manager holds already (known).
bool refusedForNew(const QString &name, const QStringList &known)
{
    const QString kept = name.trimmed();
    return kept.isEmpty() || kept != name || kept.toUtf8().size() > 32 || holdsAny(kept, "[]{}(),;?*=!@\\\n\r")
           || kept.contains(QChar(0)) || kept.contains(QLatin1String(".dsn"), Qt::CaseInsensitive)
           || alreadyThere(kept, known);
}

// What the driver manager's files cannot hold as a data source's name, or
// a connection string cannot name: a "{" first (a value in braces), any of
// [ ] ; = , a line break or a NUL, more than 255 characters.
bool cannotBeListed(const QString &kept)
{
    return kept.isEmpty() || kept.startsWith(QLatin1Char('{')) || kept.size() > 255 || holdsAny(kept, "[];=\n\r")
           || kept.contains(QChar(0));
}

} // namespace

// Data sources named with characters from all of Unicode, added through
// the program's own administrator: each either is refused with a reason
// (only what ODBC refuses, blanks around it, and a name that is there
// already) or lists as written and binds its database, whatever the
// locale. So do the names the
// administrator refuses that another program writes into the driver
// manager's files. A missing database file of such a source is told as
// missing.
void TestOdbcNames::dataSourceNamesOfAllUnicode_data()
{
    addLocaleRows();
}

void TestOdbcNames::dataSourceNamesOfAllUnicode()
{
    QFETCH(QByteArray, locale);
    const LocaleScope scope(locale);
    QVERIFY(scope.set);

    QStringList names{QStringLiteral("Kundenä"), QStringLiteral("😀 x{y}"), QStringLiteral("a}b"),
                      QStringLiteral("x.dsn"),   QStringLiteral("X.DSN y"), QStringLiteral("tab\there"),
                      QStringLiteral("#hash"),   QStringLiteral("a'b\"c"),  QStringLiteral("ü\u3000x"),
                      QStringLiteral("{br}"),    QStringLiteral(" Rand ")};
    QRandomGenerator random(quint32(TestHarness::envNumber("TOMBRA_DSN_SEED", 851)) + quint32(qHash(locale)));
    const int rounds = TestHarness::envNumber("TOMBRA_DSN_ROUNDS", 40);
    for (int i = 0; i < rounds; ++i)
        names << drawnDataSourceName(random);

    int bound = 0;
    for (const QString &name : names) {
        const QString shown = OdbcFixture::visible(name);
        const QString kept = name.trimmed();
        QString error;
        const QStringList known = knownDataSources();
        const bool added = OdbcAdminDialog::addDataSource(name, QStringLiteral("SQLite3"), m_file, &error);
        const auto remove = qScopeGuard([&] {
            if (added)
                OdbcAdminDialog::removeDataSource(kept);
        });
        QVERIFY2(added != refusedForNew(name, known), qPrintable(shown + QStringLiteral(": ") + error));
        if (!added) {
            QVERIFY(!error.isEmpty());
            if (cannotBeListed(kept) || alreadyThere(kept, known))
                continue;
            // Written by another program.
            QVERIFY(OdbcFixture::addDataSource(kept, m_file));
        }
        // Qt's ODBC driver takes such a name for a file: the bind says so.
        if (kept.contains(QLatin1String(".dsn"), Qt::CaseInsensitive)) {
            DBControl binding;
            binding.m_connectString = kept;
            binding.m_tableName = QStringLiteral("weird");
            QVERIFY(!binding.reconnect(DbOdbc));
            QVERIFY2(UiPrompt::lastRequest().text.contains(QLatin1String("holds .dsn")),
                     qPrintable(UiPrompt::lastRequest().text));
            continue;
        }
        QVERIFY2(OdbcPage1::odbcDataSourceNames().contains(kept), qPrintable(shown));
        bool listed = false;
        for (const OdbcAdminDialog::DataSource &source : OdbcAdminDialog::userDataSources())
            listed = listed || (source.name == kept && source.driver == QLatin1String("SQLite3"));
        QVERIFY2(listed, qPrintable(shown));

        UiPrompt::clearHistory();
        DBControl binding;
        binding.m_connectString = kept;
        binding.m_tableName = QStringLiteral("weird");
        QVERIFY2(binding.reconnect(DbOdbc), qPrintable(shown + QStringLiteral(": ") + UiPrompt::lastRequest().text));
        QCOMPARE(binding.m_model->rowCount(), 3);
        QCOMPARE(binding.m_model->record(2).value(QStringLiteral("Name")).toString(), rowName(QStringLiteral("weird"), 2));
        ++bound;
    }
    // Most drawn names are names a data source can have.
    QVERIFY2(bound > rounds / 2, qPrintable(QString::number(bound)));

    // Through the wizard, and with its database file missing.
    const QString name = QStringLiteral("Kundenä 😀");
    QVERIFY(OdbcAdminDialog::addDataSource(name, QStringLiteral("SQLite3"), m_file));
    const auto remove = qScopeGuard([&] { OdbcAdminDialog::removeDataSource(name); });
    UiPrompt::clearHistory();
    OdbcFixture::WizardRun seen;
    UiPrompt::queueReply(OdbcFixture::odbcWizardReply(name, QStringLiteral("y"), &seen));
    DBControl binding;
    QVERIFY2(binding.connectWithWizard(nullptr), qPrintable(UiPrompt::lastRequest().text));
    QVERIFY(seen.dataSources.contains(name));
    QCOMPARE(binding.m_connectString, name);
    QCOMPARE(binding.m_model->rowCount(), 3);
    const QString missing = TestHarness::sandbox() + QStringLiteral("/gone.sqlite");
    // (A name that is there is never replaced: it goes first.)
    QVERIFY(!OdbcAdminDialog::addDataSource(name, QStringLiteral("SQLite3"), missing));
    QVERIFY(OdbcAdminDialog::removeDataSource(name));
    QVERIFY(OdbcAdminDialog::addDataSource(name, QStringLiteral("SQLite3"), missing));
    DBControl gone;
    gone.m_connectString = name;
    gone.m_tableName = QStringLiteral("y");
    QVERIFY(!gone.reconnect(DbOdbc));
    QVERIFY2(UiPrompt::lastRequest().text.contains(QStringLiteral("Database file is not exist. [ File: %1]").arg(missing)),
             qPrintable(UiPrompt::lastRequest().text));
}

// Names drawn near the names of data sources that are there (A-Z in either
// case, blanks around, letters beyond ASCII in another case, other names):
// the administrator adds exactly those the driver manager tells apart from
// every one there, with blanks around none, and refuses the others with
// their reason, never touching a data source that is there. The oracle
// compares names as the driver manager's files do (UTF-8 bytes, A-Z as
// a-z); the driver manager itself is asked whether it takes each name for
// one it holds.
void TestOdbcNames::administratorNeverReplacesASource()
{
    const QStringList there{QStringLiteral("Kunden"), QStringLiteral("Größe"), QStringLiteral("ÄÖÜ x"),
                            QStringLiteral("mIxEd 42")};
    for (int i = 0; i < there.size(); ++i) {
        QVERIFY(OdbcAdminDialog::addDataSource(there.at(i), QStringLiteral("SQLite3"),
                                               QStringLiteral("%1/there%2.sqlite").arg(TestHarness::sandbox()).arg(i)));
    }
    const auto removeAll = qScopeGuard([&there] {
        for (const QString &name : there)
            OdbcAdminDialog::removeDataSource(name);
    });
    QRandomGenerator random(quint32(TestHarness::envNumber("TOMBRA_DSN_SEED", 851)));
    const int rounds = TestHarness::envNumber("TOMBRA_DSN_ROUNDS", 40) * 5;
    const QStringList blanks{QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("  ")};
    int refusedAsThere = 0;
    int added = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString near = there.at(int(random.bounded(there.size())));
        QString name;
        switch (random.bounded(5)) {
        case 0: // A-Z and a-z flipped at random
            for (const QChar c : near) {
                const bool flip = c.unicode() < 0x80 && c.isLetter() && random.bounded(2) == 1;
                name += flip ? (c.isUpper() ? c.toLower() : c.toUpper()) : c;
            }
            break;
        case 1: // blanks around it, or around a name that is not there
            name = blanks.at(int(random.bounded(blanks.size())))
                   + (random.bounded(2) ? near : near + QStringLiteral("7"))
                   + (random.bounded(2) ? blanks.at(int(random.bounded(blanks.size()))) : QString());
            break;
        case 2: // every letter in one case, beyond ASCII too
            name = random.bounded(2) ? near.toUpper() : near.toLower();
            break;
        case 3: // the name itself
            name = near;
            break;
        default:
            name = near + QString::number(random.bounded(3));
            break;
        }
        const QString shown = OdbcFixture::visible(name);
        const QStringList known = knownDataSources();
        const QStringList inIni = sourcesInIni();
        const bool takenForKnown = OdbcCatalog::dataSourceIsThere(name);
        if (name.trimmed() == name)
            QVERIFY2(takenForKnown == alreadyThere(name, known), qPrintable(shown));
        const bool refused = refusedForNew(name, known);
        const QString database = TestHarness::sandbox() + QStringLiteral("/new.sqlite");
        QString error;
        const bool wasAdded = OdbcAdminDialog::addDataSource(name, QStringLiteral("SQLite3"), database, &error);
        QVERIFY2(wasAdded != refused, qPrintable(shown + QStringLiteral(": ") + error));
        if (!wasAdded) {
            QVERIFY(!error.isEmpty());
            if (name.trimmed() == name && alreadyThere(name, known)) {
                QVERIFY2(error.contains(QStringLiteral("A data source named \"%1\" is already there").arg(name)),
                         qPrintable(error));
                ++refusedAsThere;
            }
        }
        // What was there stays as it was in odbc.ini, the new one beside it.
        QStringList now = sourcesInIni();
        if (wasAdded) {
            QVERIFY2(now.removeAll(name + QLatin1Char('=') + database) == 1, qPrintable(shown));
            ++added;
        }
        QCOMPARE(now, inIni);
        if (wasAdded) {
            QVERIFY(OdbcAdminDialog::removeDataSource(name));
            QCOMPARE(knownDataSources(), known);
            QCOMPARE(sourcesInIni(), inIni);
        }
    }
    QVERIFY(refusedAsThere > rounds / 10);
    QVERIFY(added > rounds / 10);
    qDebug("%d names, %d refused as there, %d added", rounds, refusedAsThere, added);

    // Through the dialog: told, and nothing written.
    OdbcAdminDialog dialog;
    const QStringList before = sourcesInIni();
    for (const QString &typed : {QStringLiteral(" Kunden "), QStringLiteral("KUNDEN")}) {
        UiPrompt::clearHistory();
        dialog.nameEdit()->setText(typed);
        dialog.driverList()->setCurrentText(QStringLiteral("SQLite3"));
        dialog.databaseEdit()->setText(TestHarness::sandbox() + QStringLiteral("/other.sqlite"));
        dialog.addClicked();
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(dialog.nameEdit()->text(), typed);
        QCOMPARE(sourcesInIni(), before);
    }
}

namespace {

// Names like those the program gives its own statements (the rows around
// a statement, its columns c1, c2, ...; the private database's schema and
// collation; SQLite's functions and row numbers), and others near them.
// (SQLite keeps names that start with "sqlite_" to itself.)
QString drawnOwnName(QRandomGenerator &random)
{
    static const QStringList own{"tombra_rows", "TOMBRA_ROWS", "Tombra_Rows", "tombra_rows1", "tombra_rows2",
                                 "tombra_row", "c1", "C1", "c2", "c3", "c10", "main", "temp", "NUMBER", "typeof",
                                 "hex", "instr", "printf", "rowid", "oid", "_rowid_", "id", "Name", "CASE", "WHEN",
                                 "WITH", "AS", "SELECT"};
    QString name = own.at(int(random.bounded(own.size())));
    switch (random.bounded(5)) {
    case 0:
        name += QString::number(random.bounded(12));
        break;
    case 1:
        name = QStringLiteral("x") + name;
        break;
    case 2:
        name += QStringLiteral(" ") + own.at(int(random.bounded(own.size())));
        break;
    default:
        break;
    }
    return name;
}

} // namespace

void TestOdbcNames::namesLikeTheProgramsOwn_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("ODBC") << int(DbOdbc);
    QTest::newRow("CSV") << int(DbTextFile);
    QTest::newRow("xlsx") << int(DbWorkbook);
}

// Tables and columns named like the names the program gives its own
// statements bind like any other, from a registered data source, a text
// file and a workbook alike.
void TestOdbcNames::namesLikeTheProgramsOwn()
{
    QFETCH(int, kind);
    QRandomGenerator random(quint32(TestHarness::envNumber("TOMBRA_OWNNAMES_SEED", 4711)) + quint32(kind));
    const int rounds = TestHarness::envNumber("TOMBRA_OWNNAMES_ROUNDS", 12);
    const QString folder = TestHarness::makeFolder(QStringLiteral("own%1").arg(kind));
    for (int round = 0; round < rounds; ++round) {
        // The first round's table is the name of the rows themselves.
        const QString table = round == 0 ? QStringLiteral("tombra_rows") : drawnOwnName(random);
        QStringList columns;
        const int count = 1 + int(random.bounded(3));
        while (columns.size() < count) {
            const QString column = drawnOwnName(random);
            bool known = false;
            for (const QString &other : columns)
                known = known || other.compare(column, Qt::CaseInsensitive) == 0;
            if (!known)
                columns << column;
        }
        QList<QStringList> rows;
        for (int r = 0; r < 3; ++r) {
            QStringList row;
            for (int c = 0; c < columns.size(); ++c)
                row << QStringLiteral("v%1 %2").arg(r).arg(c);
            rows << row;
        }
        const QString what = QStringLiteral("table %1, columns %2").arg(table, columns.join(QLatin1Char('|')));

        DBControl binding;
        if (kind == DbOdbc) {
            QStringList declarations;
            for (const QString &column : columns)
                declarations << QLatin1Char('"') + column + QStringLiteral("\" text");
            QList<QVariantList> values;
            for (const QStringList &row : rows) {
                QVariantList cells;
                for (const QString &cell : row)
                    cells << cell;
                values << cells;
            }
            QVERIFY2(OdbcFixture::makeTable(m_file, table, declarations, values), qPrintable(what));
            binding.m_connectString = QStringLiteral("Names");
            binding.m_tableName = table;
        } else if (kind == DbTextFile) {
            const auto quoted = [](const QString &text) {
                return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
            };
            QStringList lines;
            QStringList header;
            for (const QString &column : columns)
                header << quoted(column);
            lines << header.join(QLatin1Char(','));
            for (const QStringList &row : rows) {
                QStringList cells;
                for (const QString &cell : row)
                    cells << quoted(cell);
                lines << cells.join(QLatin1Char(','));
            }
            QVERIFY(TestHarness::writeFile(folder + QLatin1Char('/') + table + QStringLiteral(".csv"),
                                           (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()));
            binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
            binding.m_tableName = table + QStringLiteral(".csv");
        } else {
            QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
            QList<QStringList> all{columns};
            all += rows;
            for (int r = 0; r < all.size(); ++r) {
                sheet += "<row r=\"" + QByteArray::number(r + 1) + "\">";
                for (int c = 0; c < all.at(r).size(); ++c) {
                    sheet += "<c r=\"" + XlsxWriter::columnName(c).toLatin1() + QByteArray::number(r + 1)
                             + "\" t=\"inlineStr\"><is><t>" + XlsxWriter::escaped(all.at(r).at(c)) + "</t></is></c>";
                }
                sheet += "</row>";
            }
            sheet += "</sheetData></worksheet>";
            const QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                       "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                       "count=\"0\" uniqueCount=\"0\"/>";
            const QString file = folder + QStringLiteral("/book%1.xlsx").arg(round);
            QVERIFY(XlsxWriter::write(file, sheet, strings, false, table));
            binding.m_connectString =
                QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=") + file;
            binding.m_tableName = table;
        }
        UiPrompt::clearHistory();
        QVERIFY2(binding.reconnect(kind), qPrintable(what + QStringLiteral(": ") + UiPrompt::lastRequest().text));
        CheckableTableModel *model = binding.m_model;
        QVERIFY2(CheckableTableModel::fieldNames(model) == columns,
                 qPrintable(what + QStringLiteral(" shows ") + CheckableTableModel::fieldNames(model).join(QLatin1Char('|'))));
        QCOMPARE(model->rowCount(), rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < columns.size(); ++c)
                QVERIFY2(model->record(r).value(columns.at(c)).toString() == rows.at(r).at(c), qPrintable(what));
        }
        // Sorted by its last column, and filtered on its first.
        model->sort(columns.size() - 1, Qt::DescendingOrder);
        QCOMPARE(model->record(0).value(columns.last()).toString(), rows.last().last());
        CheckableTableModel::QueryState condition;
        condition.conditions = RecordFilter({{columns.first(), RecordFilter::Equal, rows.at(1).first()}});
        condition.sortColumn = 0;
        QVERIFY2(model->restoreQueryState(condition), qPrintable(what));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->record(0).value(columns.first()).toString(), rows.at(1).first());
    }
}

// Generated check: a database file whose path holds any character a file
// name may hold ("Kunden [alt].sqlite", ";", "=", braces, quotes, "#",
// letters beyond ASCII) is added through the administrator's form as it
// is, and binds its own table. The data source file keeps a value on one
// line and drops the blanks at its ends: a path with a line break, or a
// blank at either end, is refused with that reason, and nothing is added.
void TestOdbcNames::databasePathsOfEveryCharacter()
{
    static const QStringList pieces{"Kunden", " ", "[alt]", "[", "]", ";", "=", "{", "}", "#", "'", "\"", "ä",
                                    "😀", "a=b;c", "(1)", "%", "!", "@", "\\", "$", "&", "`", "x"};
    QRandomGenerator random(4242);
    const QString folder = TestHarness::makeFolder(QStringLiteral("paths"));
    QStringList paths{folder + QStringLiteral("/Kunden [alt].sqlite")};
    for (int round = 0; round < 24; ++round) {
        QString name = QStringLiteral("x");
        for (int n = 1 + int(random.bounded(4)); n > 0; --n)
            name += pieces.at(int(random.bounded(pieces.size())));
        paths << folder + QLatin1Char('/') + name + QStringLiteral(".sqlite");
    }
    OdbcAdminDialog dialog;
    for (int i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        const QString source = QStringLiteral("Path%1").arg(i);
        QVERIFY(OdbcFixture::makeTable(path, QStringLiteral("t"), {QStringLiteral("n text")},
                                       {{QStringLiteral("row of %1").arg(i)}}));
        // As the operator adds it: name, driver, database, Add.
        UiPrompt::clearHistory();
        dialog.nameEdit()->setText(source);
        dialog.driverList()->setCurrentText(QStringLiteral("SQLite3"));
        dialog.databaseEdit()->setText(path);
        dialog.addClicked();
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(path + QStringLiteral(": ") + UiPrompt::lastRequest().text));
        const auto remove = qScopeGuard([&] { OdbcAdminDialog::removeDataSource(source); });
        QCOMPARE(OdbcCatalog::dataSourceSetup(source).database, path);
        DBControl binding;
        binding.m_connectString = source;
        binding.m_tableName = QStringLiteral("t");
        QVERIFY2(binding.reconnect(DbOdbc), qPrintable(path + QStringLiteral(": ") + UiPrompt::lastRequest().text));
        QCOMPARE(binding.m_model->data(binding.m_model->index(0, 0)).toString(), QStringLiteral("row of %1").arg(i));
    }
    const struct
    {
        QString path;
        QString reason;
    } refused[] = {
        {folder + QStringLiteral("/ends with a blank.sqlite "),
         QStringLiteral("The database may not begin or end with a blank: the data source file drops the blanks at "
                        "the ends of a value.")},
        {QStringLiteral(" ") + folder + QStringLiteral("/a.sqlite"),
         QStringLiteral("The database may not begin or end with a blank: the data source file drops the blanks at "
                        "the ends of a value.")},
        {folder + QStringLiteral("/two\nlines.sqlite"),
         QStringLiteral("The database may not hold a line break: the data source file keeps a value on one line.")},
    };
    for (const auto &bad : refused) {
        QString error;
        QVERIFY(!OdbcAdminDialog::addDataSource(QStringLiteral("Refused"), QStringLiteral("SQLite3"), bad.path, &error));
        QCOMPARE(error, bad.reason);
        QVERIFY(!OdbcPage1::odbcDataSourceNames().contains(QStringLiteral("Refused")));
    }
}

TOMBRA_TEST_MAIN(TestOdbcNames)
#include "tst_odbcnames.moc"
