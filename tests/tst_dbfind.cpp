#include "support/OdbcFixture.h"
#include "support/TestHarness.h"

#include "core/UiPrompt.h"
#include "database/CheckableHeaderView.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbFilterDlg.h"
#include "database/DbFindDlg.h"
#include "database/QtDbQueryWidget.h"
#include "database/SchemaIni.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlField>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace {

void setCondition(QtDbQueryWidget *row, const QString &field, int op, const QString &value,
                  const QString &link = QString())
{
    row->fieldCombo()->setCurrentText(field);
    row->operatorCombo()->setCurrentIndex(op);
    row->valueEdit()->setText(value);
    if (!link.isEmpty())
        row->linkCombo()->setCurrentText(link);
}

const QString kHostile = QStringLiteral("O'Neil %_# [x]] `y` WHERE 1=1 ORDER BY \"z\" --");

// Generated tables and conditions for the oracle of conditionsMatchAsWritten:
// texts made of the characters that a pattern, a literal or a statement
// could read as more than themselves.
const QStringList &conditionPieces()
{
    static const QStringList pieces{
        "%",  "_",  "!",  "!!", "'",  "''", "\"", "[",  "]",  "[a]", "[!a]", "^",  " ",   "  ",  "a",  "A",  "b",
        "B",  "ab", "Ab", "ä",  "Ä",  "é",  "\n", "\r\n", "50", "500", "5",  "0",  "u_v", "uxv", "#",  "*",  "?",
        "\\", "-",  "{",  "}",  "`",  ";",  "=",  "x",  "X",  "ESCAPE"};
    return pieces;
}

QString generatedText(QRandomGenerator &random)
{
    QString text;
    const int pieces = 1 + int(random.bounded(4));
    for (int i = 0; i < pieces; ++i)
        text += conditionPieces().at(int(random.bounded(conditionPieces().size())));
    return text;
}

// A value for a condition: mostly a part of a cell (so that some rows
// match), at times in other letter case, else a text of its own.
QString generatedValue(QRandomGenerator &random, const QStringList &cells)
{
    QString value;
    while (value.isEmpty()) {
        const QString cell = cells.at(int(random.bounded(cells.size())));
        if (random.bounded(3) == 0 || cell.isEmpty()) {
            value = generatedText(random);
        } else {
            const int from = int(random.bounded(cell.size()));
            value = cell.mid(from, 1 + int(random.bounded(cell.size() - from)));
        }
        if (random.bounded(4) == 0) {
            for (QChar &c : value) {
                if (c.unicode() < 0x80 && c.isLetter())
                    c = c.isUpper() ? c.toLower() : c.toUpper();
            }
        }
    }
    return value;
}

QString asciiLower(const QString &text)
{
    QString lower = text;
    for (QChar &c : lower) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return lower;
}

// What a condition on a text cell means, in plain comparisons: texts
// compared character by character as their UTF-8 bytes, Include and
// Exclude as "holds the value as written" (letter case of A-Z aside, as
// the data sources compare in LIKE); an empty cell meets only IS NULL.
bool meets(const QVariant &cell, int op, const QString &value)
{
    if (op == QtDbQueryWidget::IsNull || op == QtDbQueryWidget::IsNotNull)
        return cell.isNull() == (op == QtDbQueryWidget::IsNull);
    if (cell.isNull())
        return false;
    const QString text = cell.toString();
    const QByteArray a = text.toUtf8();
    const QByteArray b = value.toUtf8();
    const bool less = std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                                   [](char x, char y) { return uchar(x) < uchar(y); });
    const bool equal = a == b;
    switch (op) {
    case QtDbQueryWidget::Equal:
        return equal;
    case QtDbQueryWidget::NotEqual:
        return !equal;
    case QtDbQueryWidget::Greater:
        return !less && !equal;
    case QtDbQueryWidget::GreaterOrEqual:
        return !less;
    case QtDbQueryWidget::Less:
        return less;
    case QtDbQueryWidget::LessOrEqual:
        return less || equal;
    case QtDbQueryWidget::Include:
        return asciiLower(text).contains(asciiLower(value));
    case QtDbQueryWidget::Exclude:
        return !asciiLower(text).contains(asciiLower(value));
    default:
        return false;
    }
}

QString csvField(const QVariant &value)
{
    if (value.isNull())
        return QString();
    return QLatin1Char('"') + value.toString().replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

// Conditions, the find dialog and the filter dialog over a registered data
// source and a text file.
class TestDbFind : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void conditionTexts_data();
    void conditionTexts();
    void fieldIndexIsClamped();
    void emptyRowsAreSkippedWhenJoining();

    void findCombinesWithFilterAndSort();
    void findStepsThroughTheMatches();
    void findWithoutConditionsOrMatches();
    void findReportsTheDatabaseError();
    void findByDateOnADataSource();
    void hostileValuesMatchHonestly_data();
    void hostileValuesMatchHonestly();
    void duplicateRecordsAreFoundOnce();
    void changedTableIsComparedByRecords();
    void findInATextFile();
    void conditionsMatchAsWritten_data();
    void conditionsMatchAsWritten();

    void filterDialogCopiesTheDocumentState();
    void filterDialogRowsAndFilter();
    void rejectedConditionRestoresTheQuery();
    void resetShowsTheWholeTable();

private:
    DBControl *bind(const QString &table);
    QString m_file;
    QList<DBControl *> m_bindings;
};

void TestDbFind::initTestCase()
{
    if (!OdbcFixture::registerSqliteDriver())
        QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
    m_file = TestHarness::sandbox() + QStringLiteral("/find.sqlite");
    QVERIFY(OdbcFixture::makePeople(m_file, QStringLiteral("People"), 1000));
    QVERIFY(OdbcFixture::makeTable(m_file, QStringLiteral("Odd"),
                                   {QStringLiteral("\"we`ird\" text"), QStringLiteral("n integer")},
                                   {{kHostile, 1}, {QStringLiteral("plain"), 2}, {QStringLiteral("50%"), 3},
                                    {QStringLiteral("a_b"), 4}, {QStringLiteral("axb"), 5}, {QStringLiteral("twin"), 6},
                                    {QStringLiteral("twin"), 6}}));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Find"), m_file));
}

void TestDbFind::init()
{
    UiPrompt::clearHistory();
}

void TestDbFind::cleanup()
{
    qDeleteAll(m_bindings);
    m_bindings.clear();
}

DBControl *TestDbFind::bind(const QString &table)
{
    auto *binding = new DBControl;
    m_bindings << binding;
    binding->m_connectString = QStringLiteral("Find");
    binding->m_tableName = table;
    binding->reconnect(DbOdbc);
    return binding;
}

void TestDbFind::conditionTexts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("text");
    const int text = QMetaType::QString;
    const int integer = QMetaType::Int;
    const int real = QMetaType::Double;
    const int date = QMetaType::QDate;
    const int hash = QtDbQueryWidget::HashDates;
    const int odbc = QtDbQueryWidget::OdbcDateEscapes;
    QTest::newRow("text equal") << "Name" << 0 << text << "Anne" << hash << " `Name` = 'Anne' ";
    QTest::newRow("quote doubled") << "Name" << 1 << text << "O'Neil" << hash << " `Name` <> 'O''Neil' ";
    QTest::newRow("number") << "Age" << 3 << integer << "30" << hash << " `Age` >= 30 ";
    QTest::newRow("signed decimal") << "Score" << 4 << real << "-2.5" << hash << " `Score` < -2.5 ";
    QTest::newRow("not a number") << "Age" << 3 << integer << "abc" << hash << " `Age` >= 'abc' ";
    QTest::newRow("number with a statement") << "Age" << 2 << integer << "1 OR 1=1" << hash
                                             << " `Age` > '1 OR 1=1' ";
    QTest::newRow("date") << "Born" << 4 << date << "2001-05-03" << hash << " `Born` < #2001-05-03# ";
    QTest::newRow("date with a hash") << "Born" << 5 << date << "1#2" << hash << " `Born` <= '1#2' ";
    QTest::newRow("date escape") << "Born" << 4 << date << "2001-05-03" << odbc << " `Born` < {d '2001-05-03'} ";
    QTest::newRow("date-time escape") << "When" << 0 << int(QMetaType::QDateTime) << "2001-05-03 10:00:00" << odbc
                                      << " `When` = {ts '2001-05-03 10:00:00'} ";
    QTest::newRow("escape with a brace") << "Born" << 0 << date << "x}" << odbc << " `Born` = 'x}' ";
    QTest::newRow("include") << "Name" << 6 << text << "ann" << hash << " `Name` LIKE '%ann%' ESCAPE '!' ";
    QTest::newRow("exclude on a number") << "Age" << 7 << integer << "3" << hash
                                         << " `Age` NOT LIKE '%3%' ESCAPE '!' ";
    QTest::newRow("include takes wildcards as written") << "Name" << 6 << text << "a_b%'![x]" << odbc
                                                        << " `Name` LIKE '%a!_b!%''!!![x]%' ESCAPE '!' ";
    QTest::newRow("is null") << "Name" << 8 << text << "" << hash << " `Name` IS NULL ";
    QTest::newRow("is not null ignores a value") << "Name" << 9 << text << "5" << hash << " `Name` IS NOT NULL ";
    QTest::newRow("no value") << "Name" << 0 << text << "" << hash << "";
    QTest::newRow("backtick in the field") << "we`ird" << 0 << text << "x" << hash << " `we``ird` = 'x' ";
    QTest::newRow("field not typed") << "Other" << 0 << -1 << "7" << hash << " `Other` = '7' ";
}

void TestDbFind::conditionTexts()
{
    QFETCH(QString, field);
    QFETCH(int, op);
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(int, style);
    QFETCH(QString, text);
    QtDbQueryWidget row;
    row.addFieldNames({field});
    if (type >= 0)
        row.setFieldTypes({{field, type}});
    row.setDateLiterals(QtDbQueryWidget::DateLiterals(style));
    setCondition(&row, field, op, value);
    QCOMPARE(row.conditionText(), text);
}

void TestDbFind::fieldIndexIsClamped()
{
    QtDbQueryWidget row;
    row.addFieldNames({"a", "b", "c"});
    row.setFieldIndex(5);
    QCOMPARE(row.fieldCombo()->currentText(), QStringLiteral("c"));
    row.setFieldIndex(-2);
    QCOMPARE(row.fieldCombo()->currentText(), QStringLiteral("a"));
    QCOMPARE(row.operatorCombo()->count(), 10);
    QCOMPARE(row.linkCombo()->count(), 2);
}

void TestDbFind::emptyRowsAreSkippedWhenJoining()
{
    QtDbQueryWidget a, b, c;
    for (QtDbQueryWidget *row : {&a, &b, &c})
        row->addFieldNames({"n"});
    setCondition(&a, "n", 0, "1", "AND");
    setCondition(&b, "n", 0, "", "OR");
    setCondition(&c, "n", 0, "3", "AND");
    QCOMPARE(QtDbQueryWidget::joinConditions({&a, &b, &c}), QStringLiteral(" `n` = '1' AND `n` = '3' "));
    setCondition(&a, "n", 0, "1", "OR");
    QCOMPARE(QtDbQueryWidget::joinConditions({&a, &b, &c}), QStringLiteral(" `n` = '1' OR `n` = '3' "));
}

void TestDbFind::findCombinesWithFilterAndSort()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    model->setFilter(QStringLiteral("id >= 100"));
    model->sort(1, Qt::DescendingOrder);
    DbFindDlg dialog;
    dialog.setModel(model);
    // An OR that would escape the filter without parentheses.
    setCondition(dialog.conditionRows().at(0), "City", 0, "City 3", "OR");
    setCondition(dialog.conditionRows().at(1), "id", 4, "5");
    QCOMPARE(dialog.searchStatement(QStringLiteral(" c ")),
             model->selectClause() + QStringLiteral(" WHERE (id >= 100) AND ( c ) ") + model->orderByClause());
    QSignalSpy announced(&dialog, &DbFindDlg::selectChanged);
    dialog.on_SearchBtn_clicked();
    const QList<int> rows = dialog.foundRows();
    QCOMPARE(rows.size(), 90);
    QVERIFY(std::is_sorted(rows.cbegin(), rows.cend()));
    for (int row : rows) {
        QCOMPARE(model->data(model->index(row, 2)).toString(), QStringLiteral("City 3"));
        QVERIFY(model->data(model->index(row, 0)).toInt() >= 100);
    }
    // Beyond the first rows a fresh select holds.
    QVERIFY(rows.last() > 255);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toInt(), rows.first());
    QCOMPARE(dialog.resultLabel()->text(),
             QStringLiteral("Found records: 90 .\n  Find result: 90 - 1.\n  Record: 900 - %1.").arg(rows.first() + 1));
    QCOMPARE(model->filter(), QStringLiteral("id >= 100"));
}

void TestDbFind::findStepsThroughTheMatches()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    setCondition(dialog.conditionRows().at(0), "id", 4, "3");
    QSignalSpy announced(&dialog, &DbFindDlg::selectChanged);
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), (QList<int>{0, 1, 2}));
    QVERIFY(dialog.previousButton()->isEnabled());
    QVERIFY(dialog.nextButton()->isEnabled());

    // Not recursive: Previous at the first stays there and turns itself off.
    dialog.on_PreviousBtn_clicked();
    QCOMPARE(dialog.position(), 0);
    QVERIFY(!dialog.previousButton()->isEnabled());
    dialog.on_NextBtn_clicked();
    dialog.on_NextBtn_clicked();
    QCOMPARE(dialog.position(), 2);
    QVERIFY(!dialog.nextButton()->isEnabled());
    QVERIFY(dialog.previousButton()->isEnabled());
    QCOMPARE(dialog.resultLabel()->text(),
             QStringLiteral("Found records: 3 .\n  Find result: 3 - 3.\n  Record: 1000 - 3."));

    dialog.recursiveBox()->setChecked(true);
    dialog.on_NextBtn_clicked();
    QCOMPARE(dialog.position(), 0);
    dialog.on_PreviousBtn_clicked();
    QCOMPARE(dialog.position(), 2);
    QList<int> steps;
    for (const QList<QVariant> &args : announced)
        steps << args.at(0).toInt();
    QCOMPARE(steps, (QList<int>{0, 0, 1, 2, 0, 2}));
}

void TestDbFind::findWithoutConditionsOrMatches()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    QSignalSpy announced(&dialog, &DbFindDlg::selectChanged);
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.resultLabel()->text(), QStringLiteral("No Match."));
    QVERIFY(!dialog.previousButton()->isEnabled());
    setCondition(dialog.conditionRows().at(0), "Name", 0, "nobody");
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.resultLabel()->text(), QStringLiteral("No Match."));
    QVERIFY(!dialog.nextButton()->isEnabled());
    QCOMPARE(announced.count(), 0);
}

void TestDbFind::findReportsTheDatabaseError()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    dialog.conditionRows().at(0)->addFieldNames({QStringLiteral("Missing")});
    // In backticks, which SQLite takes for a column only (it takes a name
    // in double quotes that names no column for a text).
    dialog.conditionRows().at(0)->setIdentifierQuote(QLatin1Char('`'), QLatin1Char('`'));
    setCondition(dialog.conditionRows().at(0), "Missing", 0, "1");
    dialog.on_SearchBtn_clicked();
    QVERIFY(dialog.resultLabel()->text().startsWith(QStringLiteral("Error code: ")));
    QVERIFY(dialog.resultLabel()->text().contains(QStringLiteral("Missing")));
    QVERIFY(!dialog.found());
}

void TestDbFind::findByDateOnADataSource()
{
    // A registered data source takes dates as ODBC escapes, and names
    // quoted as it asks.
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    setCondition(dialog.conditionRows().at(0), "Born", 4, "2000-01-04");
    QCOMPARE(dialog.conditionRows().at(0)->conditionText(), QStringLiteral(" \"Born\" < {d '2000-01-04'} "));
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), (QList<int>{0, 1, 2}));
}

void TestDbFind::hostileValuesMatchHonestly_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("whole hostile value") << 0 << kHostile << QList<int>{1};
    QTest::newRow("quote inside") << 6 << QStringLiteral("O'Neil") << QList<int>{1};
    QTest::newRow("brackets and keywords") << 6 << QStringLiteral("[x]] `y` WHERE 1=1 ORDER BY") << QList<int>{1};
    QTest::newRow("percent as written") << 6 << QStringLiteral("%") << QList<int>{1, 3};
    QTest::newRow("underscore as written") << 6 << QStringLiteral("a_b") << QList<int>{4};
    QTest::newRow("exclude as written") << 7 << QStringLiteral("_") << QList<int>{2, 3, 5, 6, 6};
    QTest::newRow("equal has no wildcards") << 0 << QStringLiteral("a_b") << QList<int>{4};
    QTest::newRow("hash") << 6 << QStringLiteral("#") << QList<int>{1};
}

void TestDbFind::hostileValuesMatchHonestly()
{
    QFETCH(int, op);
    QFETCH(QString, value);
    QFETCH(QList<int>, numbers);
    CheckableTableModel *model = bind(QStringLiteral("Odd"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    setCondition(dialog.conditionRows().at(0), "we`ird", op, value);
    dialog.on_SearchBtn_clicked();
    QVERIFY2(!dialog.resultLabel()->text().startsWith(QStringLiteral("Error")), qPrintable(dialog.resultLabel()->text()));
    QList<int> found;
    for (int row : dialog.foundRows())
        found << model->data(model->index(row, 1)).toInt();
    QCOMPARE(found, numbers);
}

void TestDbFind::duplicateRecordsAreFoundOnce()
{
    CheckableTableModel *model = bind(QStringLiteral("Odd"))->m_model;
    DbFindDlg dialog;
    dialog.setModel(model);
    setCondition(dialog.conditionRows().at(0), "we`ird", 0, "twin");
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), (QList<int>{5, 6}));
}

void TestDbFind::changedTableIsComparedByRecords()
{
    // The model holds the rows of its last select; the table has grown
    // since. Records found map to the model's rows by their values (the
    // first of equal ones); a record the model does not hold is left out.
    const QString file = TestHarness::sandbox() + QStringLiteral("/changing.sqlite");
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("T"), {QStringLiteral("n integer"), QStringLiteral("s text")},
                                   {{1, "a"}, {2, "b"}, {2, "b"}, {3, "c"}}));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Changing"), file));
    DBControl binding;
    binding.m_connectString = QStringLiteral("Changing");
    binding.m_tableName = QStringLiteral("T");
    QVERIFY(binding.reconnect(DbOdbc));
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("T"), {QStringLiteral("n integer"), QStringLiteral("s text")},
                                   {{0, "new"}, {1, "a"}, {2, "b"}, {2, "b"}, {3, "c"}}));
    DbFindDlg dialog;
    dialog.setModel(binding.m_model);
    setCondition(dialog.conditionRows().at(0), "n", 4, "3");
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), (QList<int>{0, 1, 1}));

    // As many rows as the model holds, in another order: the rows of the
    // table no longer are the model's rows, so the records decide.
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("T"), {QStringLiteral("n integer"), QStringLiteral("s text")},
                                   {{3, "c"}, {2, "b"}, {2, "b"}, {1, "a"}}));
    setCondition(dialog.conditionRows().at(0), "n", 3, "3");
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), QList<int>{3});
}

void TestDbFind::findInATextFile()
{
    const QString folder = TestHarness::makeFolder(QStringLiteral("text"));
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/born.csv"),
                                   "Name,Born\nAnne,2001-05-03\nBob,1999-12-31\nO'Neil,1998-01-01\n"));
    DBControl binding;
    binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
    binding.m_tableName = QStringLiteral("born.csv");
    QVERIFY(binding.reconnect(DbTextFile));
    binding.m_model->sort(0, Qt::DescendingOrder);
    DbFindDlg dialog;
    dialog.setModel(binding.m_model);
    setCondition(dialog.conditionRows().at(0), "Born", 4, "2000-01-01", "AND");
    setCondition(dialog.conditionRows().at(1), "Name", 6, "'");
    QCOMPARE(dialog.conditionRows().at(0)->conditionText(), QStringLiteral(" `Born` < #2000-01-01# "));
    dialog.on_SearchBtn_clicked();
    QCOMPARE(dialog.foundRows(), QList<int>{0});
    QCOMPARE(binding.m_model->data(binding.m_model->index(0, 0)).toString(), QStringLiteral("O'Neil"));
}

// Generated check: what Find and Filter give for a condition on values full
// of wildcards, quotes, escape and bracket characters, blanks, letter case
// and line breaks is what a plain comparison of the values gives, for each
// operator, alone and linked with AND or OR, on a registered data source and
// on a text file. A fixed seed here; TOMBRA_CONDITION_ROUNDS runs longer,
// TOMBRA_CONDITION_SEED draws other tables and conditions.
void TestDbFind::conditionsMatchAsWritten_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("registered data source") << int(DbOdbc);
    QTest::newRow("text file") << int(DbTextFile);
}

void TestDbFind::conditionsMatchAsWritten()
{
    QFETCH(int, kind);
    const int rounds = qEnvironmentVariableIsSet("TOMBRA_CONDITION_ROUNDS")
                           ? qEnvironmentVariableIntValue("TOMBRA_CONDITION_ROUNDS")
                           : 150;
    QRandomGenerator random(qEnvironmentVariableIsSet("TOMBRA_CONDITION_SEED")
                                ? quint32(qEnvironmentVariableIntValue("TOMBRA_CONDITION_SEED"))
                                : 57u);
    // id, A, B: the text columns start with a letter (a text file's column
    // of numbers only would compare as numbers).
    QList<QVariantList> rows;
    for (int id = 0; id < 60; ++id) {
        QVariantList row{id};
        for (int column = 0; column < 2; ++column) {
            if (id > 0 && random.bounded(8) == 0)
                row << QVariant(QVariant::String);
            else
                row << (id == 0 ? QStringLiteral("x") : QString()) + generatedText(random);
        }
        rows << row;
    }
    DBControl binding;
    if (kind == DbOdbc) {
        const QString file = TestHarness::sandbox() + QStringLiteral("/conditions.sqlite");
        QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("Cond"),
                                       {QStringLiteral("id integer"), QStringLiteral("A text"), QStringLiteral("B text")},
                                       rows));
        QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Conditions"), file));
        binding.m_connectString = QStringLiteral("Conditions");
        binding.m_tableName = QStringLiteral("Cond");
    } else {
        const QString folder = TestHarness::makeFolder(QStringLiteral("conditions"));
        QString text = QStringLiteral("id,A,B\r\n");
        for (const QVariantList &row : rows)
            text += QStringLiteral("%1,%2,%3\r\n").arg(row.at(0).toInt()).arg(csvField(row.at(1)), csvField(row.at(2)));
        QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/cond.csv"), text.toUtf8()));
        QVERIFY(SchemaIni::write(folder + QStringLiteral("/cond.csv"), QStringLiteral("CSVDelimited"), true,
                                 QStringLiteral("65001")));
        binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
        binding.m_tableName = QStringLiteral("cond.csv");
    }
    QVERIFY(binding.reconnect(DbSourceType(kind)));
    CheckableTableModel *model = binding.m_model;
    QCOMPARE(model->rowCount(), rows.size());
    QCOMPARE(model->record(0).field(1).type(), QVariant::String);
    QStringList cells;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 1; column < 3; ++column)
            cells << model->data(model->index(row, column), Qt::EditRole).toString();
    }

    DbFindDlg find;
    find.setModel(model);
    DbFilterDlg filter;
    filter.setModel(model);
    const QStringList columns{QStringLiteral("A"), QStringLiteral("B")};
    for (int round = 0; round < rounds; ++round) {
        // One condition, or two linked.
        const int count = 1 + int(random.bounded(2));
        struct Condition
        {
            QString column;
            int op;
            QString value;
        };
        QVector<Condition> conditions;
        for (int i = 0; i < count; ++i) {
            conditions << Condition{columns.at(int(random.bounded(2))), int(random.bounded(QtDbQueryWidget::IsNotNull + 1)),
                                    generatedValue(random, cells)};
        }
        const bool orLinked = random.bounded(2) == 1;
        const QString link = orLinked ? QStringLiteral("OR") : QStringLiteral("AND");
        const QList<QtDbQueryWidget *> findRows = find.conditionRows();
        const QList<QtDbQueryWidget *> filterRows = filter.conditionRows();
        for (int i = 0; i < findRows.size(); ++i) {
            const Condition c = i < count ? conditions.at(i) : Condition{columns.first(), 0, QString()};
            setCondition(findRows.at(i), c.column, c.op, c.value, link);
            setCondition(filterRows.at(i), c.column, c.op, c.value, link);
            if (i < count)
                conditions[i].value = findRows.at(i)->valueEdit()->text();
        }
        QList<int> expectedRows;
        QList<int> expectedIds;
        for (int row = 0; row < model->rowCount(); ++row) {
            bool met = !orLinked;
            for (const Condition &c : conditions) {
                const QVariant cell = model->data(model->index(row, columns.indexOf(c.column) + 1), Qt::EditRole);
                met = orLinked ? (met || meets(cell, c.op, c.value)) : (met && meets(cell, c.op, c.value));
            }
            if (met) {
                expectedRows << row;
                expectedIds << model->data(model->index(row, 0), Qt::EditRole).toInt();
            }
        }
        QString shown;
        for (const Condition &c : conditions)
            shown += QStringLiteral("[%1 op %2 '%3'] ").arg(c.column).arg(c.op).arg(c.value);
        const QByteArray context = QStringLiteral("round %1 (%2): %3").arg(round).arg(link, shown).toUtf8();

        find.on_SearchBtn_clicked();
        QVERIFY2(!find.resultLabel()->text().startsWith(QStringLiteral("Error")),
                 (context + ' ' + find.resultLabel()->text().toUtf8()).constData());
        QVERIFY2(find.foundRows() == expectedRows, context.constData());

        filter.on_FilterBtn_clicked();
        QVERIFY2(!filter.model()->lastSelectError().isValid(),
                 (context + ' ' + filter.model()->lastSelectError().text().toUtf8()).constData());
        QList<int> ids;
        for (int row = 0; row < filter.model()->rowCount(); ++row)
            ids << filter.model()->data(filter.model()->index(row, 0), Qt::EditRole).toInt();
        std::sort(ids.begin(), ids.end());
        QVERIFY2(ids == expectedIds, context.constData());
    }
}

void TestDbFind::filterDialogCopiesTheDocumentState()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    model->setFilter(QStringLiteral("id < 500"));
    model->setCheckedRows({3, 7});
    model->m_currentRow = 9;
    DbFilterDlg dialog;
    dialog.setModel(model);
    CheckableTableModel *copy = dialog.model();
    QVERIFY(copy != model);
    QVERIFY(!copy->m_bCheckByCommand);
    QCOMPARE(copy->sourceSelectStatement(), model->sourceSelectStatement());
    QCOMPARE(copy->checkedRows(), (QList<int>{3, 7}));
    QCOMPARE(dialog.currentRow(), 9);
    // Never sorted: the order stays as the document shows it.
    QCOMPARE(dialog.queryState().sortColumn, -1);

    // Ticks in the dialog apply at once and stay in the dialog.
    copy->setData(copy->index(1, 0), 2, Qt::CheckStateRole);
    QCOMPARE(copy->checkedRows(), (QList<int>{1, 3, 7}));
    QCOMPARE(model->checkedRows(), (QList<int>{3, 7}));
    auto *header = static_cast<CheckableHeaderView *>(dialog.tableView()->horizontalHeader());
    header->checkBox()->click();
    QCOMPARE(copy->checkedRows().size(), 500);
    // Sorting keeps the ticks of the records.
    emit header->sectionClicked(2);
    QCOMPARE(copy->checkedRows().size(), 500);
    QCOMPARE(dialog.sortColumn(), 2);
    QCOMPARE(dialog.sortOrder(), Qt::AscendingOrder);
    QCOMPARE(dialog.filter(), QStringLiteral("id < 500"));
    QCOMPARE(model->orderByClause(), QString());

    dialog.tableView()->setCurrentIndex(QModelIndex());
    QCOMPARE(dialog.currentRow(), -1);
}

void TestDbFind::filterDialogRowsAndFilter()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    DbFilterDlg dialog;
    dialog.setModel(model);
    const QList<QtDbQueryWidget *> rows = dialog.conditionRows();
    QCOMPARE(rows.size(), 5);
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i)->objectName(), QStringLiteral("DbQueryWidget_%1").arg(i));
        QCOMPARE(rows.at(i)->fieldCombo()->currentIndex(), i);
        QCOMPARE(rows.at(i)->linkCombo()->isVisibleTo(&dialog), i < rows.size() - 1);
    }
    // Nothing stated: nothing changes.
    dialog.on_FilterBtn_clicked();
    QCOMPARE(dialog.model()->rowCount(), 1000);

    setCondition(rows.at(2), "City", 0, "City 4");
    setCondition(rows.at(4), "Score", 2, "250");
    dialog.on_FilterBtn_clicked();
    QCOMPARE(dialog.filter(), QStringLiteral(" \"City\" = 'City 4' AND \"Score\" > 250 "));
    QCOMPARE(dialog.model()->rowCount(), 50);
    QCOMPARE(model->rowCount(), 1000);
}

void TestDbFind::rejectedConditionRestoresTheQuery()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    model->setFilter(QStringLiteral("id < 50"));
    model->sort(1, Qt::DescendingOrder);
    DbFilterDlg dialog;
    dialog.setModel(model);
    dialog.model()->setCheckedRows({1});
    QtDbQueryWidget *row = dialog.conditionRows().at(0);
    row->addFieldNames({QStringLiteral("Missing")});
    row->setIdentifierQuote(QLatin1Char('`'), QLatin1Char('`'));
    setCondition(row, "Missing", 0, "1");
    dialog.on_FilterBtn_clicked();
    const UiPrompt::Request box = UiPrompt::lastRequest();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY(box.text.startsWith(QStringLiteral("Error code: ")));
    QCOMPARE(dialog.filter(), QStringLiteral("id < 50"));
    QCOMPARE(dialog.model()->rowCount(), 50);
    QCOMPARE(dialog.model()->sourceSelectStatement(), model->sourceSelectStatement());
    QCOMPARE(dialog.model()->checkedRows(), QList<int>{1});
}

void TestDbFind::resetShowsTheWholeTable()
{
    CheckableTableModel *model = bind(QStringLiteral("People"))->m_model;
    model->setFilter(QStringLiteral("id < 50"));
    model->sort(1, Qt::DescendingOrder);
    DbFilterDlg dialog;
    dialog.setModel(model);
    dialog.on_ResetBtn_clicked();
    QCOMPARE(dialog.model()->rowCount(), 1000);
    QVERIFY(dialog.filter().isEmpty());
    QCOMPARE(dialog.queryState().sortColumn, -1);
    QCOMPARE(dialog.sortColumn(), 1);
}

TOMBRA_TEST_MAIN(TestDbFind)
#include "tst_dbfind.moc"
