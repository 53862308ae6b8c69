#include "support/BoundItemText.h"
#include "support/OdbcFixture.h"
#include "support/TestHarness.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/OdbcPages.h"
#include "database/RecordFilter.h"
#include "database/SelectDatabaseWizard.h"

#include <QDir>
#include <QFileInfo>
#include <QDate>
#include <QListWidget>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <limits>

// Generated check: every cell of a registered SQLite source shows in the
// record table and the wizard's preview, and prints from a bound item, as
// the database holds it (Python's sqlite3 reading the file is the oracle;
// a date held as text in a date-time column prints in the item's date
// format), whatever type its column declares and whichever options the SQLite ODBC
// driver is given; tables of more columns than a statement may add to;
// a data source whose database file is missing.
//
// TOMBRA_ODBC_VALUE_ROWS draws more rows, TOMBRA_ODBC_VALUE_SEED others.
class TestOdbcValues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void valuesUnderEveryDriverOption_data();
    void valuesUnderEveryDriverOption();
    void numbersOfWideTables_data();
    void numbersOfWideTables();
    void missingDatabaseFile();
    void textThatIsNoUtf8IsRefused();
    void realsShowTheirShortestForm();

private:
    QString m_file;
    OdbcFixture::HeldTable m_held;
    int m_sources = 0;
};

namespace {

const QStringList &valueColumns()
{
    // Every declared type SQLite gives an affinity by, none, and names that
    // the driver's options describe otherwise.
    static const QStringList columns{
        QStringLiteral("id integer"), QStringLiteral("I integer"),   QStringLiteral("B bigint"),
        QStringLiteral("R real"),     QStringLiteral("N numeric"),   QStringLiteral("T text"),
        QStringLiteral("U"),          QStringLiteral("X blob"),      QStringLiteral("D date"),
        QStringLiteral("W time"),     QStringLiteral("\"x.y\" text"), QStringLiteral("\"näme\""),
        QStringLiteral("S datetime")};
    return columns;
}

QString repeated(const QString &text, int times)
{
    return text.repeated(times);
}

// Texts whose characters a reader in parts, a byte-order mark detection or
// a NUL could lose: U+FEFF first and on each side of the 2,047-character
// boundary of a read, U+FFFE before a letter, a NUL inside, characters of
// two, three and four bytes across the boundaries.
QVariantList notableTexts()
{
    const QString x = QStringLiteral("x");
    return {QStringLiteral("\uFEFFstart"),
            repeated(x, 2046) + QStringLiteral("\uFEFFy"),
            repeated(x, 2047) + QStringLiteral("\uFEFFy"),
            repeated(x, 2048) + QStringLiteral("\uFEFFy"),
            QStringLiteral("\uFFFEZ"),
            QStringLiteral("a\uFFFEZ\uFEFF"),
            QString::fromUtf16(u"ab\0cd", 5),
            QString(QChar(0)),
            repeated(QStringLiteral("é"), 3000),
            repeated(x, 2046) + QStringLiteral("😀") + x,
            repeated(x, 4093) + QStringLiteral("東京") + repeated(QStringLiteral("€"), 2100),
            QString(),
            QStringLiteral("' \" ; -- \\ \t\r\n")};
}

QVariantList notableNumbers()
{
    const double inf = std::numeric_limits<double>::infinity();
    return {qint64(4915112345678), std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
            8949020000123457000.0, 89490200001234567890.0, 0.30000000000000004, 9007199254740993.0, 1e-310,
            5e-324, 1.7976931348623157e308, inf, -inf, -0.0, 2.5, 100.0,
            QStringLiteral("4915112345678"), QStringLiteral("89490200001234567890"),
            QStringLiteral("0.30000000000000004"), QStringLiteral("1.50"), QStringLiteral("+42"),
            QStringLiteral("2021-06-30"), QStringLiteral("18:00:00"), QStringLiteral("18:00:00.250"),
            QStringLiteral("2021/06/30"), QStringLiteral("2021.06.30"), QStringLiteral("2021_06_30"),
            QStringLiteral("2021*06*30"), QStringLiteral("2021-06/30"), QStringLiteral("2021#06#30"),
            QStringLiteral("2021.06.30 08:15:00"), QStringLiteral("2021/06/30 08:15:00"),
            QStringLiteral("1999-12-31 23:59:59"), QStringLiteral("2021-06-30 08:15"),
            QStringLiteral("2021-06-30T08:15:00"), QStringLiteral("2000-02-29T00:00:00.250"),
            QStringLiteral("2021-02-29"), QStringLiteral("0001-01-01"), QStringLiteral(" 2021-06-30 "),
            QByteArray("\x00\xff" "AB", 4), QByteArray(), QByteArray("0.3")};
}

// Texts that look like dates, of every shape: the forms that write a date
// (yyyy-MM-dd or yyyy/MM/dd, a blank or a T and HH:mm, HH:mm:ss or
// HH:mm:ss and a fraction, blanks around) and near misses (other or mixed
// marks, days and times the calendar or the clock lacks, digits short).
QString generatedDateText(QRandomGenerator &random)
{
    static const QStringList marks{"-", "/", ".", "_", "*", "#", " ", ":", "\u2010", "-/", "/-"};
    const auto two = [&](int below) { return QStringLiteral("%1").arg(random.bounded(below), 2, 10, QLatin1Char('0')); };
    const QString mark = marks.at(random.bounded(3) ? int(random.bounded(2)) : int(random.bounded(marks.size())));
    const QString second = mark.size() == 2 ? mark.right(1) : mark;
    const int yearShape = int(random.bounded(10));
    const QString year = yearShape == 0 ? QStringLiteral("0001")
                         : yearShape == 1 ? QStringLiteral("0000")
                         : yearShape == 2 ? QStringLiteral("21")
                                          : QString::number(1000 + random.bounded(9000));
    QString text = year + mark.left(1) + two(random.bounded(4) ? 13 : 100) + second + two(random.bounded(4) ? 32 : 100);
    const int clock = int(random.bounded(5));
    if (clock > 0) {
        static const QStringList between{" ", "T", "t", "  ", "_"};
        text += between.at(random.bounded(3) ? int(random.bounded(2)) : int(random.bounded(between.size())));
        text += two(random.bounded(4) ? 24 : 30) + QLatin1Char(':') + two(random.bounded(4) ? 60 : 99);
        if (clock > 1)
            text += QLatin1Char(':') + two(random.bounded(4) ? 60 : 99);
        if (clock > 2) {
            text += random.bounded(6) ? QStringLiteral(".") : QStringLiteral(",");
            for (int d = int(random.bounded(10)); d > 0; --d)
                text += QChar(QLatin1Char(char('0' + random.bounded(10))));
        }
    }
    if (random.bounded(6) == 0)
        text = QStringLiteral(" ") + text + QStringLiteral("\t");
    return text;
}

QString generatedText(QRandomGenerator &random)
{
    static const QStringList pieces{"a", "Z", "0", " ", "é", "ß", "東", "😀", "\uFEFF", "\uFFFE", "€", "'", "\"",
                                    "\n", "\t", "%", "_", "\\", QString(QChar(0)), QString(QChar(0x7f))};
    const int shape = int(random.bounded(8));
    const int length = shape == 0 ? 2040 + int(random.bounded(20)) : int(random.bounded(24));
    QString text;
    for (int i = 0; i < length; ++i)
        text += shape == 0 && random.bounded(10) ? QStringLiteral("y") : pieces.at(int(random.bounded(pieces.size())));
    return text;
}

QVariant generatedCell(QRandomGenerator &random)
{
    switch (random.bounded(12)) {
    case 10:
    case 11:
        return generatedDateText(random);
    case 0:
        return QVariant(QVariant::String);
    case 1:
    case 2:
        return generatedText(random);
    case 3: {
        const int shape = int(random.bounded(3));
        return shape == 0 ? qint64(random.generate64()) : qint64(random.bounded(2000)) - 1000;
    }
    case 4:
    case 5:
        return OdbcFixture::anyFiniteDouble(random);
    case 6: {
        QByteArray bytes(int(random.bounded(40)), Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        return bytes;
    }
    default: {
        const QVariantList notable = notableNumbers();
        return notable.at(int(random.bounded(notable.size())));
    }
    }
}

// What an item of the default date format (yyyy/MM/dd) bound to the
// column prints for a text held: in the date-time column S, a text that
// names a date, with a time of day or not, prints as that date; any other
// text as it is held. Read here by a pattern of its own.
QString printedOf(int column, const QString &held)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        "([0-9]{4})([-/])([0-9]{2})\\2([0-9]{2})(?:[ T]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\\.[0-9]+)?)?)?")));
    static const int dateTimes = int(valueColumns().indexOf(QStringLiteral("S datetime")));
    const QRegularExpressionMatch m = form.match(held.trimmed());
    if (column != dateTimes || !m.hasMatch())
        return held;
    const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!date.isValid() || date.year() < 1 || m.captured(5).toInt() > 23 || m.captured(6).toInt() > 59
        || m.captured(7).toInt() > 59)
        return held;
    return m.captured(1) + QLatin1Char('/') + m.captured(3) + QLatin1Char('/') + m.captured(4);
}

} // namespace

void TestOdbcValues::initTestCase()
{
    if (!OdbcFixture::registerSqliteDriver())
        QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
    const int rows = TestHarness::envNumber("TOMBRA_ODBC_VALUE_ROWS", 60);
    const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_ODBC_VALUE_SEED", 76));
    QRandomGenerator random(seed);
    QList<QVariantList> values;
    const int columns = valueColumns().size();
    // The notable values in every column at least once.
    const QVariantList notable = notableTexts() + notableNumbers();
    for (int n = 0; n < notable.size(); ++n) {
        QVariantList row{values.size()};
        for (int c = 1; c < columns; ++c)
            row << notable.at((n + c) % notable.size());
        values << row;
    }
    for (int i = 0; i < rows; ++i) {
        QVariantList row{values.size()};
        for (int c = 1; c < columns; ++c)
            row << generatedCell(random);
        values << row;
    }
    m_file = TestHarness::sandbox() + QStringLiteral("/values.sqlite");
    QVERIFY(OdbcFixture::makeTable(m_file, QStringLiteral("V"), valueColumns(), values));
    m_held = OdbcFixture::heldTable(m_file, QStringLiteral("V"));
    QVERIFY2(m_held.error.isEmpty(), qPrintable(m_held.error));
    QCOMPARE(m_held.rows.size(), values.size());
    qInfo("%d rows, seed %u", int(values.size()), seed);
}

void TestOdbcValues::init()
{
    UiPrompt::clearHistory();
}

void TestOdbcValues::valuesUnderEveryDriverOption_data()
{
    QTest::addColumn<QStringList>("options");
    const QStringList each{"LongNames=1", "ShortNames=1", "NoWCHAR=1", "OEMCP=1", "StepAPI=1", "SyncPragma=FULL",
                           "BigInt=1", "JDConv=1", "NoTXN=1"};
    QTest::newRow("default options") << QStringList();
    for (const QString &option : each)
        QTest::newRow(qPrintable(option)) << QStringList{option};
    QTest::newRow("all of them") << each;
}

void TestOdbcValues::valuesUnderEveryDriverOption()
{
    QFETCH(QStringList, options);
    const QString source = QStringLiteral("Values%1").arg(m_sources++);
    QVERIFY(OdbcFixture::addDataSource(source, m_file, options));

    // The wizard's preview, then the binding its Finish makes.
    OdbcFixture::WizardRun seen;
    UiPrompt::queueReply(OdbcFixture::odbcWizardReply(source, QStringLiteral("V"), &seen));
    DBControl binding;
    QVERIFY2(binding.connectWithWizard(nullptr), qPrintable(UiPrompt::lastRequest().text));
    QCOMPARE(seen.previewHeader, m_held.names);
    QCOMPARE(seen.previewTexts.size(), 10);
    for (int row = 0; row < seen.previewTexts.size(); ++row) {
        for (int c = 0; c < m_held.names.size(); ++c) {
            QVERIFY2(seen.previewTexts.at(row).at(c) == m_held.rows.at(row).at(c),
                     qPrintable(QStringLiteral("preview row %1, column %2: %3").arg(row).arg(m_held.names.at(c),
                                                                                     OdbcFixture::visible(seen.previewTexts.at(row).at(c)))));
        }
    }
    const QString differs = OdbcFixture::shownMismatch(binding.m_model, m_held, boundItemTexts, printedOf);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));

    // Sorted on a column of texts and one of BLOBs, the same records show
    // the same.
    for (const QString &column : {QStringLiteral("T"), QStringLiteral("X")}) {
        binding.m_model->sort(m_held.names.indexOf(column), Qt::DescendingOrder);
        const QString sorted = OdbcFixture::shownMismatch(binding.m_model, m_held, boundItemTexts, printedOf);
        QVERIFY2(sorted.isEmpty(), qPrintable(column + QStringLiteral(" sorted: ") + sorted));
    }
}

// Tables of more columns than a statement can double (1,001 to 2,000):
// numbers held in columns of every declared type show whole.
void TestOdbcValues::numbersOfWideTables_data()
{
    QTest::addColumn<int>("columns");
    QTest::newRow("1,001 columns") << 1001;
    QTest::newRow("2,000 columns") << 2000;
}

void TestOdbcValues::numbersOfWideTables()
{
    QFETCH(int, columns);
    static const QStringList types{"integer", "bigint", "", "blob", "real", "numeric", "text"};
    const QVariantList values{89490200001234567890.0, 0.30000000000000004, 8949020000123457000.0, 1e-310,
                              qint64(4915112345678), QStringLiteral("0.30000000000000004"),
                              QStringLiteral("\uFEFFé"), QByteArray("\x01\x02", 2)};
    QStringList declared{QStringLiteral("id integer")};
    for (int c = 1; c < columns; ++c)
        declared << QStringLiteral("c%1 %2").arg(c).arg(types.at(c % types.size()));
    QList<QVariantList> rows;
    for (int r = 0; r < 3; ++r) {
        QVariantList row{r};
        for (int c = 1; c < columns; ++c)
            row << values.at((c + r) % values.size());
        rows << row;
    }
    const QString file = TestHarness::sandbox() + QStringLiteral("/wide%1.sqlite").arg(columns);
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("Wide"), declared, rows));
    const OdbcFixture::HeldTable held = OdbcFixture::heldTable(file, QStringLiteral("Wide"));
    QVERIFY2(held.error.isEmpty(), qPrintable(held.error));
    const QString source = QStringLiteral("Wide%1").arg(columns);
    QVERIFY(OdbcFixture::addDataSource(source, file));

    DBControl binding;
    binding.m_connectString = source;
    binding.m_tableName = QStringLiteral("Wide");
    QVERIFY2(binding.reconnect(DbOdbc), qPrintable(UiPrompt::lastRequest().text));
    const QString differs = OdbcFixture::shownMismatch(binding.m_model, held, boundItemTexts);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// A data source whose database file is gone is told so, naming the file,
// when it is bound and when the wizard lists its tables; no file is made
// at that path.
void TestOdbcValues::missingDatabaseFile()
{
    const QString file = TestHarness::sandbox() + QStringLiteral("/gone/people.sqlite");
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Gone"), file));

    DBControl binding;
    binding.m_connectString = QStringLiteral("Gone");
    binding.m_tableName = QStringLiteral("V");
    QVERIFY(!binding.reconnect(DbOdbc));
    QVERIFY(!binding.isOpen());
    QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Database file is not exist. [ File: %1]").arg(file));
    QVERIFY(!QFileInfo::exists(file));

    // The wizard's list of tables.
    UiPrompt::clearHistory();
    SelectDatabaseWizard wizard(nullptr);
    wizard.setField(QStringLiteral("dbSelectedDSN"), QStringLiteral("Gone"));
    auto *tables = qobject_cast<OdbcPage2 *>(wizard.page(SelectDatabaseWizard::TablePage));
    QVERIFY(tables);
    tables->initializePage();
    QCOMPARE(tables->tableList()->count(), 0);
    QVERIFY(UiPrompt::lastRequest().text.contains(QStringLiteral("Database file is not exist.")));
    QVERIFY(!QFileInfo::exists(file));
}

// A text whose bytes are no UTF-8 (SQLite keeps what it is given) cannot
// be shown as held: the binding is refused, naming its column.
void TestOdbcValues::textThatIsNoUtf8IsRefused()
{
    const QString file = TestHarness::sandbox() + QStringLiteral("/bytes.sqlite");
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("Bytes"), {QStringLiteral("id integer"), QStringLiteral("T text")},
                                   {{1, QStringLiteral("fine")}}));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bytes"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery insert(db);
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO Bytes VALUES (2, CAST(X'41FF42' AS TEXT))")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bytes"));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Bytes"), file));
    DBControl binding;
    binding.m_connectString = QStringLiteral("Bytes");
    binding.m_tableName = QStringLiteral("Bytes");
    QVERIFY(!binding.reconnect(DbOdbc));
    QVERIFY2(UiPrompt::lastRequest().text.contains(QStringLiteral("The value of column \"T\" cannot be read whole.")),
             qPrintable(UiPrompt::lastRequest().text));
}

// A REAL shows as the shortest number that reads back as it: in plain
// digits from 1e-7 up to below 1e21, with an exponent beyond (never the
// 301 digits of 1e300); conditions read the exponent as the number.
void TestOdbcValues::realsShowTheirShortestForm()
{
    const QList<QPair<double, QString>> reals{{1e300, "1e+300"},
                                              {-1e300, "-1e+300"},
                                              {1e21, "1e+21"},
                                              {1.5e21, "1.5e+21"},
                                              {1e20, "100000000000000000000"},
                                              {123456789012345680000.0, "123456789012345680000"},
                                              {1e-7, "0.0000001"},
                                              {1e-8, "1e-8"},
                                              {-2.5e-8, "-2.5e-8"},
                                              {5e-324, "5e-324"},
                                              {1.7976931348623157e308, "1.7976931348623157e+308"},
                                              {0.1, "0.1"},
                                              {1234567.5, "1234567.5"}};
    QList<QVariantList> rows;
    for (int i = 0; i < reals.size(); ++i)
        rows << QVariantList{i, reals.at(i).first};
    const QString file = TestHarness::sandbox() + QStringLiteral("/reals.sqlite");
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("R"), {QStringLiteral("id integer"), QStringLiteral("x real")},
                                   rows));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Reals"), file));
    DBControl binding;
    binding.m_connectString = QStringLiteral("Reals");
    binding.m_tableName = QStringLiteral("R");
    QVERIFY2(binding.reconnect(DbOdbc), qPrintable(UiPrompt::lastRequest().text));
    CheckableTableModel *model = binding.m_model;
    QCOMPARE(model->rowCount(), reals.size());
    for (int row = 0; row < model->rowCount(); ++row) {
        const int id = model->data(model->index(row, 0), Qt::EditRole).toInt();
        QCOMPARE(model->data(model->index(row, 1)).toString(), reals.at(id).second);
    }
    RecordFilter::Condition condition;
    condition.field = QStringLiteral("x");
    condition.typeId = QMetaType::Double;
    condition.op = RecordFilter::Equal;
    condition.value = QStringLiteral("1e300");
    QVERIFY(RecordFilter::meets(condition, 1e300));
    condition.op = RecordFilter::Greater;
    condition.value = QStringLiteral("1e299");
    QCOMPARE(RecordFilter({condition}).rowsOf(model, CheckableTableModel::fieldNames(model)).size(), 2);
}

TOMBRA_TEST_MAIN(TestOdbcValues)
#include "tst_odbcvalues.moc"
