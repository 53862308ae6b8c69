#include "support/BiffWriter.h"
#include "support/CountingProgress.h"
#include "support/FifoGuard.h"
#include "support/LocalZone.h"
#include "support/TestHarness.h"
#include "support/XlsxWriter.h"

#include "database/CheckableTableModel.h"
#include "core/AppSettings.h"
#include "core/RecordText.h"
#include "core/UiPrompt.h"
#include "database/CsvReader.h"
#include "database/DBControl.h"
#include "database/DbConnectionFactory.h"
#include "database/FileSqlDriver.h"
#include "database/OdbcSqlDriver.h"
#include "database/SchemaIni.h"
#include "database/SqlDialect.h"
#include "database/WaitNotice.h"
#include "database/WorkbookReader.h"
#include "database/XlsFile.h"
#include "database/XlsReader.h"
#include "database/WorkbookValue.h"
#include "database/XlsxReader.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextCodec>
#include <QtEndian>

#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(TOMBRA_TEST_DATA "/database/") + QLatin1String(name);
}

// The text's bytes alone: no byte-order mark is put before them.
QByteArray encoded(const QString &text, const char *codec)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForName(codec)->fromUnicode(text.constData(), text.size(), &state);
}

QString textSource(const QString &folder)
{
    return QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=%1").arg(folder);
}

TableData readText(const QByteArray &bytes, QChar delimiter, bool header, const QString &characterSet)
{
    TableData table;
    if (!CsvReader::read(bytes, delimiter, header, characterSet, &table))
        qWarning("the text is refused");
    return table;
}

QString workbookSource(const QString &file)
{
    return QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=%1").arg(file);
}

QList<QVariantList> selectAll(const QSqlDatabase &db, const QString &statement, QSqlRecord *record = nullptr)
{
    QList<QVariantList> rows;
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        return rows;
    }
    if (record)
        *record = query.record();
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        rows << row;
    }
    return rows;
}

// The fixture script, started once and kept for the test's workbooks: each
// is asked for by a line of its arguments, and answered when it is written.
class WorkbookScript
{
public:
    static bool make(const QStringList &arguments)
    {
        if (!running())
            running().reset(new WorkbookScript);
        return running()->run(arguments);
    }
    // Ends the script, while the application still runs.
    static void stop() { running().reset(); }
    ~WorkbookScript()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

private:
    static std::unique_ptr<WorkbookScript> &running()
    {
        static std::unique_ptr<WorkbookScript> script;
        return script;
    }

    WorkbookScript()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral(TOMBRA_TEST_DATA "/database/make_large_workbook.py"), QStringLiteral("--serve")});
    }
    bool run(const QStringList &arguments)
    {
        if (!m_process.waitForStarted(60000))
            return false;
        m_process.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
        while (!m_process.canReadLine()) {
            if (m_process.state() != QProcess::Running || !m_process.waitForReadyRead(120000))
                return false;
        }
        const QByteArray answer = m_process.readLine().trimmed();
        if (answer != "ok")
            qWarning("%s", answer.constData());
        return answer == "ok";
    }

    QProcess m_process;
};

// A workbook whose sheet "Staff" (Name, City, Born, Photo) has the rows and
// whose shared strings part is sharedBytes long, made by the fixture
// script; option "--used": the cells hold all of that text, "--unused-first":
// strings no cell uses come before the used ones.
bool makeLargeWorkbook(const QString &path, int rows, qint64 sharedBytes, const QStringList &options = {})
{
    return WorkbookScript::make(QStringList{path, QStringLiteral("--rows"), QString::number(rows),
                                            QStringLiteral("--shared-bytes"), QString::number(sharedBytes)}
                                + options);
}

// A workbook of the sheet "Staff" (rows as above) with one crafted thing
// of the fixture script's --shape, of size count.
bool makeShapedWorkbook(const QString &path, const QString &shape, int count, int rows = 3)
{
    return WorkbookScript::make({path, QStringLiteral("--rows"), QString::number(rows), QStringLiteral("--shape"), shape,
                                 QStringLiteral("--count"), QString::number(count)});
}

// A small workbook that is slow to pass: the sheet "Staff" of the rows
// above, its used strings behind tiny strings no cell uses, and rows
// without cells after the data.
bool makeCraftedWorkbook(const QString &path, int rows, int tinyStrings, int emptyRows)
{
    return WorkbookScript::make({path, QStringLiteral("--rows"), QString::number(rows), QStringLiteral("--tiny-strings"),
                                 QString::number(tinyStrings), QStringLiteral("--empty-rows"),
                                 QString::number(emptyRows)});
}

} // namespace

// Text files and workbooks as data sources: the readers, Schema.ini, the
// statement dialect and the driver that imports them into SQLite.
class TestFileSources : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase() { WorkbookScript::stop(); }

    void schemaValues_data();
    void schemaValues();
    void schemaSectionsAreKept();
    void csvQuotingAndLines();
    void quoteLeftOpenIsToldWithItsLine();
    void namesAreKeptAsHeldAndWithinACell();
    void csvEncodings_data();
    void csvEncodings();
    void columnNamesAndTypes();
    void xlsxSheetsAndTypes();
    void xlsx1904AndInlineStrings();
    void xlsSheetsAndTypes();
    void malformedXlsStaysInItsProcess();
    void xlsDimensionsClaimsAreNotBelieved_data();
    void xlsDimensionsClaimsAreNotBelieved();
    void xlsReadsOrSaysWhy_data();
    void xlsReadsOrSaysWhy();
    void damagedXlsIsToldAsDamaged();
    void xlsPreviewIsTheFirstRowsOfTheBind();
    void refreshAfterTheSheetWentNamesIt();
    void xlsThatDoesNotAnswerIsToldOnce();
    void xlsThatDoesNotAnswerIsGivenUp();
    void xlsHelperFailureAlwaysHasAReason();
    void xlsWithoutItsReaderSaysSo();
    void xlsReaderThatCannotRunSaysWhy_data();
    void xlsReaderThatCannotRunSaysWhy();
    void nulInsideAValueIsKept();
    void timesTheLocalClockSkipsKeepTheirText();
    void numberFormatKinds_data();
    void numberFormatKinds();
    void serialDates_data();
    void serialDates();
    void datesAreStoredAsQtWritesThem();
    void unreadableWorkbooks();
    void dialect_data();
    void dialect();
    void hostileNamesStayOneIdentifier_data();
    void hostileNamesStayOneIdentifier();
    void driverListsAndReadsTextTables();
    void driverReimportsAChangedFile();
    void caseTwinsAreTwoTables();
    void specialFilesAreRefused_data();
    void specialFilesAreRefused();
    void refreshOfASourceReplacedBySpecialFile_data();
    void refreshOfASourceReplacedBySpecialFile();
    void cellLimitTextGroupsItsDigits();
    void driverRefusesChanges();
    void workbookThroughTheRecordModel();
    void hostileFileNameIsJustATable();
    void workbookLimits_data();
    void workbookLimits();
    void writersMarkupIsEarnedByItsRowsAndFormulas_data();
    void writersMarkupIsEarnedByItsRowsAndFormulas();
    void formulasOfTheLengthsTheReadmeGivesFitTheLargestSheet_data();
    void formulasOfTheLengthsTheReadmeGivesFitTheLargestSheet();
    void cellsBeyondTheSheetAreRefused_data();
    void cellsBeyondTheSheetAreRefused();
    void lastRowOfAnXlsBinds();
    void unreadablePartBindsNothing();
    void tablesOverTheCellLimit_data();
    void tablesOverTheCellLimit();
    void damagedWorkbookParts_data();
    void damagedWorkbookParts();
    void workbookWorkBudget_data();
    void workbookWorkBudget();
    void textLimits_data();
    void textLimits();
    void textOverALimitIsRefusedWhereItPassesIt();
    void rowsAfterAWideOneHoldTheirOwnWidth();
    void valuesKeepTheirText_data();
    void valuesKeepTheirText();
    void numbersSortAndCompareByValue_data();
    void numbersSortAndCompareByValue();
    void craftedWorkbooks_data();
    void craftedWorkbooks();
    void nestingIsToldAsTheXmlReaderTellsIt();
    void readingIsCancelledAtEveryStep_data();
    void readingIsCancelledAtEveryStep();
    void statementWhileAFileIsReadReadsNoOther();
    void rowsThatHoldMuchStepTheProgressSooner();
    void sharedStringCellsStepTheProgressWhileSorted();
    void refusedReadingIsCancelledAtEveryStep_data();
    void refusedReadingIsCancelledAtEveryStep();

private:
    QSqlDatabase open(const QString &connectString);
    QString m_folder;
    QStringList m_connections;
};

void TestFileSources::init()
{
    m_folder = TestHarness::makeFolder(QStringLiteral("files"));
}

void TestFileSources::cleanup()
{
    for (const QString &name : qAsConst(m_connections))
        DbConnectionFactory::remove(name);
    m_connections.clear();
    XlsxReader::setLimits(XlsxReader::Limits());
    CsvReader::setLimits(CsvReader::Limits());
    TableData::setCellLimit(TableData::MaxCells);
}

QSqlDatabase TestFileSources::open(const QString &connectString)
{
    const QString name = QStringLiteral("files%1").arg(m_connections.size());
    m_connections << name;
    QSqlDatabase db = DbConnectionFactory::add(name, connectString);
    db.open();
    return db;
}

void TestFileSources::schemaValues_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("characterSet");
    QTest::addColumn<QChar>("readDelimiter");
    QTest::newRow("comma, ANSI") << "," << "ANSI" << "CSVDelimited" << "" << QChar(',');
    QTest::newRow("tab, UTF-8") << "<TAB>" << "UTF-8" << "TabDelimited" << "65001" << QChar('\t');
    QTest::newRow("semicolon, UTF-16") << ";" << "UTF-16" << "Delimited(;)" << "1200" << QChar(';');
    QTest::newRow("bar, OEM") << "|" << "OEM" << "Delimited(|)" << "OEM" << QChar('|');
    QTest::newRow("hash") << "#" << "ANSI" << "Delimited(#)" << "" << QChar('#');
}

void TestFileSources::schemaValues()
{
    QFETCH(QString, delimiter);
    QFETCH(QString, encoding);
    QFETCH(QString, format);
    QFETCH(QString, characterSet);
    QFETCH(QChar, readDelimiter);
    QCOMPARE(SchemaIni::formatValue(delimiter), format);
    QCOMPARE(SchemaIni::characterSetValue(encoding), characterSet);

    const QString data = m_folder + QStringLiteral("/list.csv");
    QVERIFY(SchemaIni::write(data, format, false, characterSet));
    const SchemaIni::Entry entry = SchemaIni::read(data);
    QCOMPARE(entry.delimiter, readDelimiter);
    QVERIFY(!entry.header);
    QCOMPARE(entry.characterSet, characterSet);
}

void TestFileSources::schemaSectionsAreKept()
{
    const QString ini = m_folder + QStringLiteral("/Schema.ini");
    // A section written by hand leaves ";" unquoted; it is read as part of
    // the value.
    QVERIFY(TestHarness::writeFile(ini, "[other.csv]\nFormat=TabDelimited\n\n[list.csv]\nMaxScanRows=0\n\n"
                                        "[semi.csv]\r\nFormat=Delimited(;)\r\n"));
    QVERIFY(SchemaIni::write(m_folder + QStringLiteral("/list.csv"), QStringLiteral("Delimited(;)"), true,
                             QStringLiteral("65001")));
    QVERIFY(SchemaIni::write(m_folder + QStringLiteral("/my file.csv"), QStringLiteral("CSVDelimited"), true, {}));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QLatin1String("[other.csv]\nFormat=TabDelimited")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("MaxScanRows=0")));
    QVERIFY(text.contains(QLatin1String("[list.csv]\nMaxScanRows=0\nFormat=Delimited(;)\n")));
    QVERIFY(text.contains(QLatin1String("ColNameHeader=True")));
    QVERIFY(text.contains(QLatin1String("CharacterSet=65001")));
    QVERIFY(text.contains(QLatin1String("[my file.csv]")));
    QCOMPARE(SchemaIni::read(m_folder + QStringLiteral("/other.csv")).delimiter, QChar('\t'));
    QCOMPARE(SchemaIni::read(m_folder + QStringLiteral("/my file.csv")).delimiter, QChar(','));
    QCOMPARE(SchemaIni::read(m_folder + QStringLiteral("/semi.csv")).delimiter, QChar(';'));
}

void TestFileSources::csvQuotingAndLines()
{
    const QByteArray csv = "Name,Note,Count\r\n"
                           "\"Smith, Anne\",\"said \"\"hi\"\"\",3\r\n"
                           "Bob,\"two\nlines\",\r\n"
                           "\r\n"
                           "Carl,,5,extra\n"
                           "Dora";
    const TableData table = readText(csv, QLatin1Char(','), true, QString());
    QCOMPARE(table.header, (QStringList{"Name", "Note", "Count"}));
    QCOMPARE(table.rows.size(), 4);
    QCOMPARE(table.rows.at(0).at(0).toString(), QStringLiteral("Smith, Anne"));
    QCOMPARE(table.rows.at(0).at(1).toString(), QStringLiteral("said \"hi\""));
    QCOMPARE(table.rows.at(1).at(1).toString(), QStringLiteral("two\nlines"));
    QVERIFY(table.rows.at(1).at(2).isNull());
    QVERIFY(table.rows.at(2).at(1).isNull());
    QCOMPARE(table.rows.at(2).size(), 4);
    QCOMPARE(table.columnNames(), (QStringList{"Name", "Note", "Count", "F4"}));
    QCOMPARE(table.rows.at(3).size(), 1);
}

// A quote opened at the start of any field of a file (after its last
// quoted value) and never closed: the value would take the rest of the
// file. The reading (the binding's
// and the preview's) is refused and names the line the quote opens on,
// in files whose lines end in every way and whose earlier values hold line
// breaks of their own; the same quote closed at once reads the rows the
// file holds without it.
void TestFileSources::quoteLeftOpenIsToldWithItsLine()
{
    int cases = 0;
    for (const QString &note : {QStringLiteral("z"), QStringLiteral("\"two\nlines\"")})
    for (const QString &end : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        const QStringList lines{QStringLiteral("Name,Age,Note"), QStringLiteral("Ann,30,") + note,
                                QStringLiteral("Bob,40,"), QStringLiteral("Cid,50,x"), QStringLiteral("Dan,60,y")};
        for (const bool lastEnds : {true, false}) {
            // Each field's start: its line (from 1, a line break inside a
            // value counting) and where in the text it begins.
            QString text;
            QVector<QPair<int, int>> starts;
            int line = 1;
            for (int l = 0; l < lines.size(); ++l) {
                QString written = lines.at(l);
                written.replace(QLatin1Char('\n'), end);
                int at = 0;
                for (const QString &field : written.split(QLatin1Char(','))) {
                    starts << qMakePair(line, text.size() + at);
                    at += field.size() + 1;
                }
                text += written;
                line += written.count(end == QLatin1String("\r\n") ? QStringLiteral("\r\n") : end);
                if (l + 1 < lines.size() || lastEnds)
                    text += end;
                ++line;
            }
            TableData whole;
            QVERIFY(CsvReader::read(text.toUtf8(), QLatin1Char(','), true, QStringLiteral("65001"), &whole));
            QCOMPARE(whole.rows.size(), 4);
            const int lastQuote = text.lastIndexOf(QLatin1Char('"'));
            for (const auto &start : qAsConst(starts)) {
                // Opened and left open (a quoted value loses its closing
                // quote). A quote opened before a quoted value would end
                // at that value's first quote: the fields from there on.
                QString open = text;
                const bool quoted = text.at(start.second) == QLatin1Char('"');
                if (!quoted && start.second < lastQuote)
                    continue;
                if (quoted)
                    open.remove(text.indexOf(QLatin1Char('"'), start.second + 1), 1);
                else
                    open.insert(start.second, QLatin1Char('"'));
                const QString where = QStringLiteral("quote at %1 of %2").arg(start.second).arg(QString(open).toHtmlEscaped());
                const QString told = QStringLiteral("A quoted value that opens on line %1 is not closed before the end "
                                                    "of the file.")
                                         .arg(start.first);
                TableData table;
                QString reason;
                QVERIFY2(!CsvReader::read(open.toUtf8(), QLatin1Char(','), true, QStringLiteral("65001"), &table, &reason),
                         qPrintable(where));
                QVERIFY2(table.rows.isEmpty() && table.header.isEmpty(), qPrintable(where));
                QVERIFY2(reason == told, qPrintable(where + QStringLiteral(": ") + reason));
                QByteArray bytes = open.toUtf8();
                QBuffer buffer(&bytes);
                QVERIFY(buffer.open(QIODevice::ReadOnly));
                TableData first;
                QVERIFY2(!CsvReader(&buffer, QLatin1Char(','), true, QStringLiteral("65001")).readFirst(10, &first, &reason),
                         qPrintable(where));
                QVERIFY2(reason == told, qPrintable(where + QStringLiteral(": ") + reason));
                ++cases;
                // Closed at once: an empty quoted value in front of the
                // field's own text, which reads as it did.
                if (quoted)
                    continue;
                QString closed = text;
                closed.insert(start.second, QStringLiteral("\"\""));
                TableData same;
                QVERIFY2(CsvReader::read(closed.toUtf8(), QLatin1Char(','), true, QStringLiteral("65001"), &same, &reason),
                         qPrintable(where + QStringLiteral(": ") + reason));
                QVERIFY2(same.header == whole.header && same.rows == whole.rows, qPrintable(where));
                ++cases;
            }
        }
    }
    qInfo("%d files with a quote opened at the start of a field", cases);
}

// Column names keep every character they hold, blanks and no-break
// spaces at either end among them (as values do), U+FFFE at the start of
// the first name after the file's own mark too; a name is refused where it
// passes the characters a cell may hold, without reading the rest.
void TestFileSources::namesAreKeptAsHeldAndWithinACell()
{
    const QStringList names{QStringLiteral("\u00A0Name"), QStringLiteral(" City "), QStringLiteral("Zip\u00A0"),
                            QStringLiteral("\u2003")};
    QCOMPARE(TableData::columnNames(names, 5), names + QStringList{QStringLiteral("F5")});
    const TableData table = readText(names.join(QLatin1Char(';')).toUtf8() + "\n1;2;3;4\n", QLatin1Char(';'), true,
                                     QStringLiteral("65001"));
    QCOMPARE(table.columnNames(), names);

    const QString marked = QStringLiteral("\uFFFEName;City\nZoë;Malmö\n");
    const TableData declared =
        readText("\xFF\xFE" + encoded(marked, "UTF-16LE"), QLatin1Char(';'), true, QStringLiteral("1200"));
    QCOMPARE(declared.header, (QStringList{QStringLiteral("\uFFFEName"), QStringLiteral("City")}));
    QCOMPARE(declared.rows.size(), 1);
    QCOMPARE(declared.rows.at(0).at(1).toString(), QStringLiteral("Malmö"));
    // A mark names the set of a file declared in a one-byte set.
    QCOMPARE(readText("\xFE\xFF" + encoded(QStringLiteral("Name;City\n"), "UTF-16BE"), QLatin1Char(';'), true, QString())
                 .header,
             (QStringList{"Name", "City"}));

    for (const int length : {TableData::MaxCellText, TableData::MaxCellText + 1, 5 * 1024 * 1024}) {
        QByteArray bytes = "Id," + QByteArray(length, 'n') + "\n1,2\n";
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        TableData read;
        QString reason;
        const bool ok = CsvReader(&buffer, QLatin1Char(','), true, QString()).readFirst(10, &read, &reason);
        QCOMPARE(ok, length <= TableData::MaxCellText);
        if (ok) {
            QCOMPARE(read.header.at(1).size(), length);
            continue;
        }
        QCOMPARE(reason, QStringLiteral("The name of column 2 holds more than 32,767 characters, the most a cell may hold."));
        QVERIFY(buffer.pos() <= 1024 * 1024);
    }
}

void TestFileSources::csvEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("characterSet");
    QTest::addColumn<QString>("refusal");
    const QString text = QStringLiteral("Name;City\nZoë;Malmö\n");
    QTest::newRow("ANSI") << encoded(text, "windows-1252") << QString() << QString();
    QTest::newRow("OEM") << encoded(text, "IBM 850") << QStringLiteral("OEM") << QString();
    QTest::newRow("UTF-8") << encoded(text, "UTF-8") << QStringLiteral("65001") << QString();
    QTest::newRow("UTF-8 with a mark, said ANSI") << QByteArray("\xEF\xBB\xBF") + encoded(text, "UTF-8") << QString()
                                                  << QString();
    QTest::newRow("UTF-16") << encoded(text, "UTF-16LE") << QStringLiteral("1200") << QString();
    QTest::newRow("UTF-16 with a mark, said ANSI") << QByteArray("\xFF\xFE") + encoded(text, "UTF-16LE") << QString()
                                                   << QString();
    QTest::newRow("UTF-16 big-endian mark") << QByteArray("\xFE\xFF") + encoded(text, "UTF-16BE") << QString()
                                            << QString();
    // A mark names the form whatever Unicode form is declared.
    QTest::newRow("UTF-16 big-endian mark, said UTF-16")
        << QByteArray("\xFE\xFF") + encoded(text, "UTF-16BE") << QStringLiteral("1200") << QString();
    QTest::newRow("UTF-16 little-endian mark, said big-endian")
        << QByteArray("\xFF\xFE") + encoded(text, "UTF-16LE") << QStringLiteral("1201") << QString();
    QTest::newRow("UTF-8 mark, said UTF-16") << QByteArray("\xEF\xBB\xBF") + encoded(text, "UTF-8")
                                             << QStringLiteral("1200") << QString();
    QTest::newRow("UTF-16 mark, said UTF-8") << QByteArray("\xFF\xFE") + encoded(text, "UTF-16LE")
                                             << QStringLiteral("65001") << QString();
    QTest::newRow("UTF-16 big-endian, said so") << encoded(text, "UTF-16BE") << QStringLiteral("1201") << QString();
    // What cannot be UTF-16 text is not read as such.
    QTest::newRow("ANSI, said UTF-16") << encoded(text, "windows-1252") << QStringLiteral("1200")
                                       << QStringLiteral("The file is not UTF-16 (little-endian) text: its lines do "
                                                         "not end as lines of UTF-16 (little-endian) text do. Choose "
                                                         "the encoding it is written in.");
    QTest::newRow("UTF-16 big-endian without a mark, said UTF-16")
        << encoded(text, "UTF-16BE") << QStringLiteral("1200")
        << QStringLiteral("The file is not UTF-16 (little-endian) text: its lines do not end as lines of UTF-16 "
                          "(little-endian) text do. Choose the encoding it is written in.");
    // Read as UTF-16, a long ANSI file is one name longer than a cell may
    // be: told as a file in another encoding.
    QTest::newRow("ANSI of many lines, said UTF-16")
        << encoded(QStringLiteral("Name;City\n") + QStringLiteral("Zoë;Malmö\n").repeated(10000), "windows-1252")
        << QStringLiteral("1200")
        << QStringLiteral("The file is not UTF-16 (little-endian) text: its lines do not end as lines of UTF-16 "
                          "(little-endian) text do. Choose the encoding it is written in.");
    QTest::newRow("UTF-16 of an odd number of bytes")
        << QByteArray("\xFE\xFF") + encoded(text, "UTF-16BE") + "x" << QString()
        << QStringLiteral("The file is not UTF-16 (big-endian) text: it holds an odd number of bytes. Choose the "
                          "encoding it is written in.");
}

void TestFileSources::csvEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, characterSet);
    QFETCH(QString, refusal);
    TableData table;
    QString reason;
    QCOMPARE(CsvReader::read(bytes, QLatin1Char(';'), true, characterSet, &table, &reason), refusal.isEmpty());
    QCOMPARE(reason, refusal);
    if (!refusal.isEmpty()) {
        QVERIFY(table.rows.isEmpty());
        return;
    }
    QCOMPARE(table.header, (QStringList{"Name", "City"}));
    QCOMPARE(table.rows.size(), 1);
    QCOMPARE(table.rows.at(0).at(0).toString(), QStringLiteral("Zoë"));
    QCOMPARE(table.rows.at(0).at(1).toString(), QStringLiteral("Malmö"));
}

void TestFileSources::columnNamesAndTypes()
{
    const QByteArray csv = ",Code,Code,Amount,Day,When,Mixed,Nothing\n"
                           "1,007,a,1.5,2001-05-03,2001-05-03 10:20:30,2001-05-03,\n"
                           "-2,010,b,2,2020-02-29,2001-05-03,x,\n"
                           ",,,-3e2,,,4,\n";
    const TableData table = readText(csv, QLatin1Char(','), true, QString());
    QCOMPARE(table.columnNames(), (QStringList{"F1", "Code", "F3", "Amount", "Day", "When", "Mixed", "Nothing"}));
    const QVector<TableData::ColumnType> types = table.columnTypes();
    // Leading zeros do not make a number text: Code is a column of numbers
    // (and shows "007" as written).
    QCOMPARE(types, (QVector<TableData::ColumnType>{TableData::Integer, TableData::Integer, TableData::Text,
                                                      TableData::Real, TableData::Date, TableData::DateTime,
                                                      TableData::Text, TableData::Text}));
    QCOMPARE(TableData::stored(table.rows.at(0).at(1), TableData::Integer).toString(), QStringLiteral("007"));
    const TableData plain = readText("1,2\n3,4\n", QLatin1Char(','), false, QString());
    QCOMPARE(plain.columnNames(), (QStringList{"F1", "F2"}));
    QCOMPARE(plain.rows.size(), 2);

    // A name the file gives is never taken by a generated one: a column
    // without a name of its own is F<n>, n its place, or the next number
    // whose name no column has.
    const struct
    {
        const char *header;
        int count;
        QStringList names;
    } headers[] = {{"a,,F2", 3, {"a", "F3", "F2"}},
                   {"F2,,x", 3, {"F2", "F3", "x"}},
                   {",F1", 2, {"F2", "F1"}},
                   {"a,a,F2", 3, {"a", "F3", "F2"}},
                   {"A,a", 2, {"A", "F2"}},
                   {",,,F2", 4, {"F1", "F3", "F4", "F2"}},
                   {"F3,,,", 4, {"F3", "F2", "F4", "F5"}},
                   {"f2,,", 3, {"f2", "F3", "F4"}},
                   {"F1,F1", 3, {"F1", "F2", "F3"}},
                   {",,F2,F3,,", 6, {"F1", "F4", "F2", "F3", "F5", "F6"}},
                   {",,,F1,F2,F3", 6, {"F4", "F5", "F6", "F1", "F2", "F3"}}};
    for (const auto &header : headers) {
        const TableData named = readText(QByteArray(header.header) + QByteArray("\n") + QByteArray(header.count - 1, ',')
                                             + QByteArray("\n"),
                                         QLatin1Char(','), true, QString());
        QVERIFY2(named.columnNames() == header.names,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(header.header), named.columnNames().join('|'))));
    }
    // Bound, the file's own F2 is the column named so.
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/named.csv"), "a,,F2\n1,2,3\n"));
    QSqlDatabase db = open(textSource(m_folder));
    QSqlRecord record;
    QCOMPARE(selectAll(db, QStringLiteral("SELECT [F2], [F3] FROM [named.csv]"), &record), (QList<QVariantList>{{"3", "2"}}));

    // Dates and times are read without a time zone: a time that the local
    // clock skips (the switch to summer time in Berlin) is a date-time too.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const TableData skipped = readText("When\n2021-03-28 02:30:00\n2021-03-29 08:00\n", QLatin1Char(','),
                                              true, QString());
    const QVector<TableData::ColumnType> skippedTypes = skipped.columnTypes();
    const QVariant stored = TableData::stored(skipped.rows.at(0).at(0), TableData::DateTime);
    qputenv("TZ", zone);
    tzset();
    QCOMPARE(skippedTypes, QVector<TableData::ColumnType>{TableData::DateTime});
    QCOMPARE(stored.toString(), QStringLiteral("2021-03-28 02:30:00"));
}

void TestFileSources::xlsxSheetsAndTypes()
{
    QCOMPARE(WorkbookReader::sheetNames(fixture("people.xlsx")), (QStringList{"Sheet1", "Sheet2", "Empty"}));
    TableData second;
    QVERIFY(WorkbookReader::readSheet(fixture("people.xlsx"), QStringLiteral("Sheet2"), &second));
    QCOMPARE(second.columnNames(), (QStringList{"Name", "Age", "Born", "Score", "Joined"}));
    QCOMPARE(second.columnTypes(), (QVector<TableData::ColumnType>{TableData::Text, TableData::Integer, TableData::Date,
                                                                     TableData::Real, TableData::DateTime}));
    QCOMPARE(second.rows.size(), 3);
    QCOMPARE(second.rows.at(0).at(2).toDate(), QDate(1994, 5, 3));
    QCOMPARE(second.rows.at(0).at(4).toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(13, 45, 30), Qt::UTC));
    QCOMPARE(second.rows.at(2).at(0).toString(), QStringLiteral("Chloé"));
    QVERIFY(second.rows.at(2).at(1).isNull());

    TableData first;
    QVERIFY(WorkbookReader::readSheet(fixture("people.xlsx"), QStringLiteral("sheet1"), &first));
    QCOMPARE(first.rows.at(2).at(1).toString(), QStringLiteral("Carl"));
    QCOMPARE(first.rows.at(0).at(2).toString(), QStringLiteral("Zürich"));

    TableData empty;
    QVERIFY(WorkbookReader::readSheet(fixture("people.xlsx"), QStringLiteral("Empty"), &empty));
    QCOMPARE(empty.rows.size(), 0);
    QString error;
    QVERIFY(!WorkbookReader::readSheet(fixture("people.xlsx"), QStringLiteral("Nope"), &empty, &error));
    QVERIFY(!error.isEmpty());
}

void TestFileSources::xlsx1904AndInlineStrings()
{
    TableData dates;
    QVERIFY(WorkbookReader::readSheet(fixture("people1904.xlsx"), QStringLiteral("Dates"), &dates));
    QCOMPARE(dates.rows.at(0).at(0).toString(), QStringLiteral("inline text"));
    QCOMPARE(dates.rows.at(0).at(1).toDate(), QDate(2000, 1, 1));
}

void TestFileSources::xlsSheetsAndTypes()
{
    QCOMPARE(WorkbookReader::sheetNames(fixture("people.xls")), (QStringList{"Sheet1", "Sheet2", "Empty"}));
    TableData second;
    QVERIFY(WorkbookReader::readSheet(fixture("people.xls"), QStringLiteral("Sheet2"), &second));
    QCOMPARE(second.columnNames(), (QStringList{"Name", "Age", "Born", "Score", "Joined"}));
    QCOMPARE(second.columnTypes(), (QVector<TableData::ColumnType>{TableData::Text, TableData::Integer, TableData::Date,
                                                                     TableData::Real, TableData::DateTime}));
    QCOMPARE(second.rows.at(1).at(2).toDate(), QDate(1983, 12, 24));
    QCOMPARE(second.rows.at(1).at(4).toDateTime(), QDateTime(QDate(2021, 6, 30), QTime(8, 0), Qt::UTC));
    QCOMPARE(second.rows.at(2).at(0).toString(), QStringLiteral("Chloé"));
}

void TestFileSources::malformedXlsStaysInItsProcess()
{
    // A file that once made a reader read out of bounds: whatever its
    // process does, the program only sees a refusal or a table.
    QStringList names;
    QString error;
    if (!XlsReader::sheetNames(fixture("malformed.xls"), &names, &error))
        QVERIFY(!error.isEmpty());

    // A helper that is not there, or a reply that is no reply.
    XlsFile::Reply reply;
    QVERIFY(!XlsFile::decode(QByteArray("TXLS garbage"), &reply));
    reply.ok = true;
    reply.names = QStringList{"a"};
    reply.table.header = QStringList{"n"};
    reply.table.rows << QVector<QVariant>{qlonglong(1), QVariant(), QDate(2001, 5, 3),
                                          QDateTime(QDate(2001, 5, 3), QTime(1, 2, 3), Qt::UTC),
                                          QDateTime(QDate(2021, 3, 28), QTime(2, 30), Qt::UTC), 2.5,
                                          QStringLiteral("x")};
    const QByteArray bytes = XlsFile::encode(reply);
    XlsFile::Reply back;
    QVERIFY(XlsFile::decode(bytes, &back));
    QCOMPARE(back.table.rows, reply.table.rows);
    QVERIFY(!XlsFile::decode(bytes.left(bytes.size() - 1), &back));
}

void TestFileSources::xlsDimensionsClaimsAreNotBelieved_data()
{
    QTest::addColumn<quint32>("rows");
    QTest::addColumn<quint16>("columns");
    QTest::newRow("5,000 x 2,000") << quint32(5000) << quint16(2000);
    QTest::newRow("65,536 x 152") << quint32(65536) << quint16(152);
}

// A small workbook whose sheet claims (in its DIMENSIONS record) far more
// cells than it holds: nothing is held for the claim, and the sheet binds
// the cells it holds, wherever it is read.
void TestFileSources::xlsDimensionsClaimsAreNotBelieved()
{
    QFETCH(quint32, rows);
    QFETCH(quint16, columns);
    QFile fixtureFile(fixture("people.xls"));
    QVERIFY(fixtureFile.open(QIODevice::ReadOnly));
    QByteArray bytes = fixtureFile.readAll();
    // Sheet1's DIMENSIONS record: 4 rows, 3 columns.
    const QByteArray record = QByteArray::fromHex("00020e00" "00000000" "04000000" "0000" "0300" "0000");
    const int at = bytes.indexOf(record);
    QVERIFY(at > 0);
    QByteArray claim = record;
    qToLittleEndian(rows, claim.data() + 8);
    qToLittleEndian(columns, claim.data() + 14);
    bytes.replace(at, claim.size(), claim);
    const QString file = m_folder + QStringLiteral("/huge.xls");
    QVERIFY(TestHarness::writeFile(file, bytes));

    QString reason;
    QCOMPARE(WorkbookReader::sheetNames(file, &reason), (QStringList{"Sheet1", "Sheet2", "Empty"}));
    TableData table;
    QVERIFY2(WorkbookReader::readSheet(file, QStringLiteral("Sheet1"), &table, &reason), qPrintable(reason));
    TableData original;
    QVERIFY(WorkbookReader::readSheet(fixture("people.xls"), QStringLiteral("Sheet1"), &original, &reason));
    QCOMPARE(table.header, original.header);
    QCOMPARE(table.rows, original.rows);
    QCOMPARE(table.columnCount(), 3);

    DBControl binding;
    binding.m_tableName = QStringLiteral("Sheet1");
    binding.m_connectString = workbookSource(file);
    QVERIFY(binding.reconnect(DbWorkbook));
    QCOMPARE(binding.m_model->rowCount(), original.rows.size());
}

namespace {

// A workbook of one worksheet "Staff": a header and one row of a number, a
// date and a text.
BiffWriter::Book staffBook()
{
    BiffWriter::Book book;
    book.formats = QStringList{QStringLiteral("[h]:mm"), QStringLiteral("yyyy-mm-dd hh:mm")};
    book.strings = QStringList{QStringLiteral("Name"), QStringLiteral("Anne")};
    BiffWriter::Sheet sheet;
    sheet.name = QStringLiteral("Staff");
    sheet.records = BiffWriter::labelSst(0, 0, 0, 0) + BiffWriter::label(0, 1, 0, QStringLiteral("Born"))
                    + BiffWriter::label(0, 2, 0, QStringLiteral("Score")) + BiffWriter::labelSst(1, 0, 0, 1)
                    + BiffWriter::number(1, 1, 1, 44561) + BiffWriter::rk(1, 2, 0, BiffWriter::rkOf(1.5));
    book.sheets << sheet;
    return book;
}

QByteArray xlsFile(const BiffWriter::Book &book)
{
    return BiffWriter::compoundFile(book.stream(), book.biff8 ? QStringLiteral("Workbook") : QStringLiteral("Book"));
}

// The byte at which the workbook stream's data starts in a file of
// compoundFile(): right after the header sector.
constexpr int kStreamAt = 512;

} // namespace

void TestFileSources::xlsReadsOrSaysWhy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("namesReason"); // empty: the names read
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("readReason"); // empty: the sheet reads
    QTest::addColumn<QStringList>("lastRow");  // its values as text

    const QString damaged = QStringLiteral("The workbook bad.xls is damaged: %1.");
    const QStringList staffRow{QStringLiteral("Anne"), QStringLiteral("2021-12-31"), QStringLiteral("1.5")};
    const QStringList staff{QStringLiteral("Staff")};

    BiffWriter::Book book = staffBook();
    QTest::newRow("a workbook as Excel writes it") << xlsFile(book) << QString() << staff << "Staff" << QString()
                                                   << staffRow;
    {
        // A chart sheet between two worksheets is passed over.
        BiffWriter::Book charts = staffBook();
        BiffWriter::Sheet chart;
        chart.name = QStringLiteral("Chart1");
        chart.type = 2;
        chart.records = BiffWriter::record(0x1002, QByteArray(16, '\0')) + BiffWriter::record(0x1033, QByteArray());
        BiffWriter::Sheet more = charts.sheets.first();
        more.name = QStringLiteral("More");
        charts.sheets << chart << more;
        QTest::newRow("a chart sheet") << xlsFile(charts) << QString() << QStringList{"Staff", "More"} << "More"
                                       << QString() << staffRow;
    }
    {
        // A chart inside a worksheet, with cells after it.
        BiffWriter::Book inside = staffBook();
        inside.sheets[0].records.insert(
            0, BiffWriter::record(0x0809, BiffWriter::u16(0x0600) + BiffWriter::u16(0x0020) + QByteArray(12, '\0'))
                   + BiffWriter::record(0x1002, QByteArray(16, '\0')) + BiffWriter::record(0x000A, QByteArray()));
        QTest::newRow("a chart inside the worksheet") << xlsFile(inside) << QString() << staff << "Staff" << QString()
                                                      << staffRow;
    }
    {
        // Texts longer than a record: a shared string and a formula's text
        // carried on in CONTINUE records, in one-byte and two-byte
        // characters.
        BiffWriter::Book longText = staffBook();
        const QString latin = QString(20000, QChar(0xE9)) + QStringLiteral("end");
        const QString wide = QString(9000, QChar(0x540D)) + QStringLiteral("end");
        longText.strings << latin;
        longText.sheets[0].records += BiffWriter::label(0, 3, 0, QStringLiteral("Long"))
                                      + BiffWriter::label(0, 4, 0, QStringLiteral("Wide"))
                                      + BiffWriter::labelSst(1, 3, 0, 2)
                                      + BiffWriter::formulaText(1, 4, 0, wide);
        QTest::newRow("texts carried on in CONTINUE records")
            << xlsFile(longText) << QString() << staff << "Staff" << QString() << (staffRow + QStringList{latin, wide});
    }
    {
        BiffWriter::Book noCodePage = staffBook();
        noCodePage.codePage = -1;
        QTest::newRow("no CODEPAGE record") << xlsFile(noCodePage) << QString() << staff << "Staff" << QString()
                                            << staffRow;
    }
    for (const int codePage : {-1, 1252, 1251}) {
        // Excel 95: its texts in the workbook's code page, Western
        // European where it names none.
        BiffWriter::Book old;
        old.biff8 = false;
        old.codePage = codePage;
        const QString name = codePage == 1251 ? QStringLiteral("Иван") : QStringLiteral("Chloé Ærø");
        const int cp = codePage < 0 ? 1252 : codePage;
        BiffWriter::Sheet sheet;
        sheet.name = codePage == 1251 ? QStringLiteral("Лист") : QStringLiteral("Staff");
        sheet.records = BiffWriter::label(0, 0, 0, QStringLiteral("Name"), false, cp)
                        + BiffWriter::label(0, 1, 0, QStringLiteral("Code"), false, cp)
                        + BiffWriter::label(1, 0, 0, name, false, cp)
                        + BiffWriter::formulaText(1, 1, 0, name, false, cp);
        old.sheets << sheet;
        QTest::newRow(qPrintable(QStringLiteral("Excel 95, code page %1").arg(codePage)))
            << xlsFile(old) << QString() << QStringList{sheet.name} << sheet.name << QString()
            << QStringList{name, name};
    }

    // Damaged: told so, with what is wrong.
    {
        QByteArray bytes = xlsFile(book);
        // The offset in the sheet's entry (after "Staff"'s entry header).
        const QByteArray entry = BiffWriter::u16(0x0085) + BiffWriter::u16(13);
        const int at = bytes.indexOf(entry, kStreamAt);
        QVERIFY(at > 0);
        bytes[at + 4] = char(bytes.at(at + 4) + 7);
        QTest::newRow("a sheet that is not where the workbook says")
            << bytes << QString() << staff << "Staff"
            << damaged.arg(QStringLiteral("the sheet Staff does not begin where the workbook says")) << QStringList();
    }
    {
        QByteArray bytes = xlsFile(book);
        // The workbook's size in its directory entry (the second one).
        const int directory = bytes.size() - 512;
        qToLittleEndian(quint32(bytes.size() * 2), bytes.data() + directory + 128 + 0x78);
        QTest::newRow("a workbook larger than the file")
            << bytes << damaged.arg(QStringLiteral("its workbook claims to be larger than the file")) << QStringList()
            << QString() << QString() << QStringList();
    }
    {
        QByteArray bytes = xlsFile(book);
        // The allocation table (the sector after the stream's 8): the
        // stream's sector 5 leads back to its sector 2.
        const int fat = kStreamAt + 8 * 512;
        qToLittleEndian(quint32(2), bytes.data() + fat + 5 * 4);
        QTest::newRow("a loop in the allocation table")
            << bytes << damaged.arg(QStringLiteral("its workbook runs in a loop")) << QStringList() << QString()
            << QString() << QStringList();
    }
    {
        const QByteArray bytes = xlsFile(book);
        QTest::newRow("cut short") << bytes.left(kStreamAt + 3000)
                                   << damaged.arg(QStringLiteral("its allocation table lies outside the file"))
                                   << QStringList() << QString() << QString() << QStringList();
    }
    {
        BiffWriter::Book missing = staffBook();
        missing.sheets[0].records += BiffWriter::labelSst(2, 0, 0, 7);
        QTest::newRow("a shared string that is not there")
            << xlsFile(missing) << QString() << staff << "Staff"
            << damaged.arg(QStringLiteral("the cell A3 of the sheet Staff shows a shared string that is not there"))
            << QStringList();
    }
    {
        // A formula whose text is to follow it, without the STRING record
        // that holds the text.
        const QByteArray text = BiffWriter::formulaText(1, 3, 0, QStringLiteral("x"));
        const QByteArray formula = text.left(text.indexOf(BiffWriter::u16(0x0207) + BiffWriter::u16(4)));
        BiffWriter::Book noText = staffBook();
        noText.sheets[0].records += formula + BiffWriter::number(1, 4, 0, 1);
        QTest::newRow("a formula without its text")
            << xlsFile(noText) << QString() << staff << "Staff"
            << damaged.arg(QStringLiteral("the text of the formula in the cell D2 of the sheet Staff is missing"))
            << QStringList();
        // Its STRING record holding one of the five characters it counts.
        BiffWriter::Book shortText = staffBook();
        shortText.sheets[0].records +=
            formula + BiffWriter::record(0x0207, BiffWriter::u16(5) + BiffWriter::u8(0) + QByteArray("x"));
        QTest::newRow("a formula's text cut short")
            << xlsFile(shortText) << QString() << staff << "Staff"
            << damaged.arg(QStringLiteral("a formula's text on the sheet Staff is cut short")) << QStringList();
        // One whose length cannot be a STRING record's.
        BiffWriter::Book noCount = staffBook();
        noCount.sheets[0].records += formula + BiffWriter::record(0x0207, BiffWriter::u8(1));
        QTest::newRow("a record too short for its kind")
            << xlsFile(noCount) << QString() << staff << "Staff"
            << damaged.arg(QStringLiteral("a record of the sheet Staff is 1 bytes long, which a record of its kind "
                                          "(0x0207) cannot be"))
            << QStringList();
    }
    {
        // An RK cell whose length is changed from 10 to 26: the reader
        // would go out of step and take a stray end for the sheet's.
        BiffWriter::Book rows = staffBook();
        for (int r = 2; r < 300; ++r)
            rows.sheets[0].records += BiffWriter::rk(r, 2, 0, BiffWriter::rkOf(r)) + BiffWriter::label(r, 0, 0, QStringLiteral("n%1").arg(r));
        QByteArray stream = rows.stream();
        const int at = stream.indexOf(BiffWriter::rk(178, 2, 0, BiffWriter::rkOf(178)));
        QVERIFY(at > 0);
        stream[at + 2] = 26;
        QTest::newRow("a cell record of another length")
            << BiffWriter::compoundFile(stream) << QString() << staff << "Staff"
            << damaged.arg(QStringLiteral("a record of the sheet Staff is 26 bytes long, which a record of its kind "
                                          "(0x027e) cannot be"))
            << QStringList();
    }
    {
        BiffWriter::Book endless = staffBook();
        QByteArray stream = endless.stream();
        stream.chop(4); // the sheet's EOF record
        QTest::newRow("a sheet without its end")
            << BiffWriter::compoundFile(stream) << QString() << staff << "Staff"
            << damaged.arg(QStringLiteral("the sheet Staff has no end")) << QStringList();
    }
    {
        BiffWriter::Book big = staffBook();
        for (int r = 2; r < 800; ++r)
            big.sheets[0].records += BiffWriter::number(r, 1, 0, r);
        QByteArray stream = big.stream();
        stream.chop(10); // the sheet's EOF and part of the last cell
        QTest::newRow("a record past the end of the workbook")
            << BiffWriter::compoundFile(stream) << QString() << staff << "Staff"
            << damaged.arg(QStringLiteral("a record runs past the end of its workbook")) << QStringList();
    }
    {
        BiffWriter::Book none = staffBook();
        none.sheets.clear();
        QTest::newRow("no sheet") << xlsFile(none) << damaged.arg(QStringLiteral("it has no sheet")) << QStringList()
                                  << QString() << QString() << QStringList();
    }
    {
        BiffWriter::Book onlyChart = staffBook();
        onlyChart.sheets[0].type = 2;
        QTest::newRow("only a chart sheet")
            << xlsFile(onlyChart) << QStringLiteral("The workbook bad.xls has no worksheet, only charts or macros.")
            << QStringList() << QString() << QString() << QStringList();
    }
    {
        BiffWriter::Book locked = staffBook();
        locked.extraGlobals = BiffWriter::record(0x002F, QByteArray(54, '\1'));
        QTest::newRow("protected by a password")
            << xlsFile(locked) << QStringLiteral("The workbook bad.xls is protected by a password and cannot be read.")
            << QStringList() << QString() << QString() << QStringList();
    }
    QTest::newRow("another stream") << BiffWriter::compoundFile(book.stream(), QStringLiteral("Contents"))
                                    << QStringLiteral("The file bad.xls holds no Excel workbook.") << QStringList()
                                    << QString() << QString() << QStringList();
    {
        QByteArray stream = book.stream();
        stream[4] = 0x00; // BOF version 0x0400: Excel 4
        stream[5] = 0x04;
        QTest::newRow("Excel 4")
            << BiffWriter::compoundFile(stream)
            << QStringLiteral("The workbook bad.xls was saved by an Excel older than Excel 95, which is not read; save "
                              "it as an Excel 97-2003 workbook or as an .xlsx.")
            << QStringList() << QString() << QString() << QStringList();
    }
}

// Workbooks as Excel and other programs write them read whole; one that
// cannot be read says why in words for the operator (damaged, and what is
// wrong), never with an empty reason or one of memory, wherever it is
// read; a damaged sheet leaves the others of the workbook readable.
void TestFileSources::xlsReadsOrSaysWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, namesReason);
    QFETCH(QStringList, names);
    QFETCH(QString, sheet);
    QFETCH(QString, readReason);
    QFETCH(QStringList, lastRow);
    const QString file = m_folder + QStringLiteral("/bad.xls");
    QVERIFY(TestHarness::writeFile(file, bytes));

    QString reason;
    QCOMPARE(WorkbookReader::sheetNames(file, &reason), names);
    QCOMPARE(reason, namesReason);
    TableData table;
    const bool read = WorkbookReader::readSheet(file, sheet.isEmpty() ? QStringLiteral("Staff") : sheet, &table, &reason);
    const QString expected = namesReason.isEmpty() ? readReason : namesReason;
    QCOMPARE(reason, expected);
    QCOMPARE(read, expected.isEmpty());
    if (read) {
        QVERIFY(!table.rows.isEmpty());
        const QVector<TableData::ColumnType> types = table.columnTypes();
        QStringList texts;
        for (int c = 0; c < table.rows.last().size(); ++c)
            texts << RecordText::of(TableData::stored(table.rows.last().at(c), types.at(c)));
        QCOMPARE(texts, lastRow);
        return;
    }
    // Bound, the binding tells the same reason.
    DBControl binding;
    binding.m_tableName = sheet.isEmpty() ? QStringLiteral("Staff") : sheet;
    binding.m_connectString = workbookSource(file);
    UiPrompt::clearHistory();
    QVERIFY(!binding.reconnect(DbWorkbook));
    QVERIFY2(UiPrompt::lastRequest().text.endsWith(QLatin1Char('\n') + expected),
             qPrintable(UiPrompt::lastRequest().text));
}

// Workbooks damaged at random (bytes changed, numbers of their structure
// set to the edges, cut short) are read or refused with a reason that is
// not empty and not one of memory, the same every time and in the helper
// as in this process. TOMBRA_XLS_DAMAGE_ROUNDS sets the number of damaged
// files (default 400; every tenth also through the helper).
void TestFileSources::damagedXlsIsToldAsDamaged()
{
    const int rounds = TestHarness::envNumber("TOMBRA_XLS_DAMAGE_ROUNDS", 400);
    BiffWriter::Book book = staffBook();
    book.strings << QString(9000, QChar(0x540D)) << QStringLiteral("Chloé");
    for (int r = 2; r < 60; ++r) {
        book.sheets[0].records += BiffWriter::mulRk(r, 0, {{0, BiffWriter::rkOf(r)}, {1, BiffWriter::rkOf(40000 + r)}})
                                  + BiffWriter::formulaText(r, 2, 0, QStringLiteral("t%1").arg(r))
                                  + BiffWriter::labelSst(r, 3, 0, r % 4)
                                  + BiffWriter::boolErr(r, 4, 0, r % 3 == 0 ? 0x07 : r % 2, r % 3 == 0)
                                  + BiffWriter::formulaNumber(r, 5, 2, r / 7.0);
    }
    BiffWriter::Sheet second = book.sheets.first();
    second.name = QStringLiteral("Second");
    book.sheets << second;
    const QByteArray whole = xlsFile(book);
    const QString file = m_folder + QStringLiteral("/damaged.xls");
    QVERIFY(TestHarness::writeFile(file, whole));
    TableData undamaged;
    QVERIFY(XlsFile::readSheet(file, QStringLiteral("Second"), &undamaged));
    QCOMPARE(undamaged.rows.size(), 59);
    QRandomGenerator random(4242);
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        QByteArray bytes = whole;
        switch (random.bounded(4)) {
        case 0: // a few bytes changed
            for (int n = 1 + random.bounded(8); n > 0; --n)
                bytes[random.bounded(bytes.size())] = char(random.bounded(256));
            break;
        case 1: { // a number of four bytes set to an edge
            const quint32 edges[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFA, 0xFFFFFFFE, 0xFFFFFFFF, quint32(bytes.size())};
            const int at = random.bounded(bytes.size() - 4) & ~3;
            qToLittleEndian(edges[random.bounded(int(sizeof edges / sizeof *edges))], bytes.data() + at);
            break;
        }
        case 2: // a record's length changed
        {
            const int at = kStreamAt + (random.bounded(bytes.size() - kStreamAt - 600) & ~1);
            qToLittleEndian(quint16(random.bounded(65536)), bytes.data() + at);
            break;
        }
        default:
            bytes.truncate(random.bounded(bytes.size()));
            break;
        }
        QVERIFY(TestHarness::writeFile(file, bytes));
        const auto readAll = [&](bool here, QString *outcome) {
            QStringList names;
            QString reason;
            const bool listed = here ? XlsFile::sheetNames(file, &names, &reason)
                                     : XlsReader::sheetNames(file, &names, &reason);
            *outcome = listed ? names.join(QLatin1Char('|')) : QStringLiteral("refused: ") + reason;
            if (!listed)
                return reason;
            for (const QString &name : qAsConst(names)) {
                TableData table;
                const bool read = here ? XlsFile::readSheet(file, name, &table, &reason)
                                       : XlsReader::readSheet(file, name, &table, &reason);
                *outcome += read ? QStringLiteral(" %1 rows").arg(table.rows.size()) : QStringLiteral(" refused: ") + reason;
                if (!read)
                    return reason;
            }
            return QString();
        };
        QString first;
        QString again;
        const QString reason = readAll(true, &first);
        const QString where = QStringLiteral("round %1: %2").arg(round).arg(first);
        if (first.contains(QLatin1String("refused"))) {
            ++refused;
            QVERIFY2(!reason.trimmed().isEmpty(), qPrintable(where));
            QVERIFY2(!reason.contains(QLatin1String("memory")), qPrintable(where));
        }
        readAll(true, &again);
        QCOMPARE(again, first);
        if (round % 10 == 0) {
            readAll(false, &again);
            QCOMPARE(again, first);
        }
    }
    qInfo("%d of %d damaged workbooks refused", refused, rounds);
}

// A sheet that gives its header row again after its data (and a cell of
// the first row): the last cell given at a place wins, in the wizard's
// preview as in the binding, here and through the helper; the preview is
// the first rows of what binds.
void TestFileSources::xlsPreviewIsTheFirstRowsOfTheBind()
{
    BiffWriter::Book book;
    book.strings = QStringList{QStringLiteral("Name"), QStringLiteral("Age"), QStringLiteral("Anna"),
                               QStringLiteral("Zzz"), QStringLiteral("changed")};
    BiffWriter::Sheet sheet;
    sheet.name = QStringLiteral("People");
    sheet.records = BiffWriter::labelSst(0, 0, 0, 0) + BiffWriter::labelSst(0, 1, 0, 1)
                    + BiffWriter::labelSst(1, 0, 0, 2) + BiffWriter::rk(1, 1, 0, BiffWriter::rkOf(30));
    for (int r = 2; r < 40; ++r)
        sheet.records += BiffWriter::label(r, 0, 0, QStringLiteral("P%1").arg(r)) + BiffWriter::rk(r, 1, 0, BiffWriter::rkOf(r));
    sheet.records += BiffWriter::labelSst(0, 0, 0, 3) + BiffWriter::labelSst(1, 1, 0, 4);
    book.sheets << sheet;
    const QString file = m_folder + QStringLiteral("/people.xls");
    QVERIFY(TestHarness::writeFile(file, xlsFile(book)));
    const auto texts = [](const TableData &table) {
        QStringList out{table.header.join(QLatin1Char('/'))};
        for (const QVector<QVariant> &row : table.rows) {
            QStringList cells;
            for (const QVariant &cell : row)
                cells << RecordText::of(cell);
            out << cells.join(QLatin1String(" = "));
        }
        return out;
    };
    TableData whole;
    QString reason;
    QVERIFY2(XlsFile::readSheet(file, QStringLiteral("People"), &whole, &reason), qPrintable(reason));
    QCOMPARE(whole.rows.size(), 39);
    QCOMPARE(texts(whole).mid(0, 2), (QStringList{"Zzz/Age", "Anna = changed"}));
    for (const int rows : {0, 1, 3, 38, 39, 60}) {
        for (const bool helper : {false, true}) {
            TableData preview;
            const bool read = helper ? XlsReader::readSheet(file, QStringLiteral("People"), &preview, &reason, rows)
                                     : XlsFile::readSheet(file, QStringLiteral("People"), &preview, &reason, rows);
            QVERIFY2(read, qPrintable(reason));
            QCOMPARE(texts(preview), texts(whole).mid(0, 1 + rows));
        }
    }
}

// Refresh after the workbook was replaced by one without the bound sheet
// names the sheet that is gone.
void TestFileSources::refreshAfterTheSheetWentNamesIt()
{
    BiffWriter::Book book = staffBook();
    BiffWriter::Sheet after = book.sheets.first();
    after.name = QStringLiteral("After");
    book.sheets << after;
    const QString path = m_folder + QStringLiteral("/book.xls");
    const auto write = [&](const BiffWriter::Book &written) { return TestHarness::writeFile(path, xlsFile(written)); };
    QVERIFY(write(book));
    DBControl binding;
    binding.m_tableName = QStringLiteral("After");
    binding.m_connectString = workbookSource(path);
    QVERIFY(binding.reconnect(DbWorkbook));
    QCOMPARE(binding.m_model->rowCount(), 1);

    book.sheets.removeLast();
    QVERIFY(write(book));
    CheckableTableModel *model = binding.m_model;
    QVERIFY(!model->refresh());
    QCOMPARE(CheckableTableModel::errorText(model->lastSelectError()),
             QStringLiteral("The workbook has no sheet After."));
}

namespace {

// In place of the .xls reader while it lives, one that starts and then
// waits for ever without a word, as one waiting on a file that does not
// answer; and the waits given.
class StalledReader
{
public:
    StalledReader(int tellAfterMs, int giveUpAfterMs)
        : m_program(AppSettings::instance()->appDirPath)
    {
        const QString folder = TestHarness::makeFolder(QStringLiteral("stalledhelper"));
        const QString helper = folder + QStringLiteral("/tombra-xlsreader");
        m_made = TestHarness::writeFile(helper, "#!/bin/sh\nexec sleep 600\n")
                 && QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        AppSettings::instance()->appDirPath = folder;
        XlsReader::Waits waits;
        waits.tellAfterMs = tellAfterMs;
        waits.giveUpAfterMs = giveUpAfterMs;
        XlsReader::setWaits(waits);
    }
    ~StalledReader() { answerAgain(); }
    bool made() const { return m_made; }
    // The reader of the program folder back, and its waits.
    void answerAgain()
    {
        AppSettings::instance()->appDirPath = m_program;
        XlsReader::resetWaits();
    }

private:
    QString m_program;
    bool m_made = false;
};

int waitDialogsTold()
{
    int told = 0;
    for (const UiPrompt::Request &request : UiPrompt::history())
        told += request.kind == UiPrompt::Dialog && request.title == QLatin1String("Reading the workbook") ? 1 : 0;
    return told;
}

} // namespace

// A workbook whose helper says nothing (a file on a share that does not
// answer) is told within the wait set, in a dialog that lets the operator
// cancel; cancelled, it is refused saying so, and within the same
// operation (a binding opened: its statement and the one that shows the
// whole table after it) it is not asked again. Once the operation is over,
// the same file is read when it answers.
void TestFileSources::xlsThatDoesNotAnswerIsToldOnce()
{
    const QString file = m_folder + QStringLiteral("/people.xls");
    QVERIFY(QFile::copy(fixture("people.xls"), file));
    StalledReader stalled(50, 600000);
    QVERIFY(stalled.made());

    QString shown;
    UiPrompt::clearHistory();
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [&shown](QDialog *dialog) {
        shown = dialog->findChild<QLabel *>()->text();
    }));
    const QString cancelled = QStringLiteral("The wait for the workbook people.xls was cancelled: it did not answer.");
    const int runs = XlsReader::runCount();
    {
        XlsReader::AnswerScope operation;
        QString reason;
        bool unanswered = false;
        QVERIFY(WorkbookReader::sheetNames(file, &reason, &unanswered).isEmpty());
        QCOMPARE(reason, cancelled);
        QVERIFY(unanswered);
        QVERIFY2(shown.startsWith(QStringLiteral("The workbook people.xls has not answered for 1 seconds")),
                 qPrintable(shown));
        TableData table;
        QVERIFY(!WorkbookReader::readSheet(file, QStringLiteral("Sheet1"), &table, &reason, -1, nullptr, &unanswered));
        QCOMPARE(reason, cancelled);
        QVERIFY(unanswered);
    }
    QCOMPARE(XlsReader::runCount(), runs + 1);
    QCOMPARE(waitDialogsTold(), 1);

    // A binding opened: told once, for all its statements.
    UiPrompt::clearHistory();
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected));
    {
        DBControl binding;
        binding.m_tableName = QStringLiteral("Sheet1");
        binding.m_connectString = workbookSource(file);
        QVERIFY(!binding.reconnect(DbWorkbook));
    }
    QVERIFY2(UiPrompt::lastRequest().text.endsWith(QLatin1Char('\n') + cancelled),
             qPrintable(UiPrompt::lastRequest().text));
    QCOMPARE(XlsReader::runCount(), runs + 2);
    QCOMPARE(waitDialogsTold(), 1);

    // The file answers again: nothing of the wait is kept.
    stalled.answerAgain();
    DBControl binding;
    binding.m_tableName = QStringLiteral("Sheet1");
    binding.m_connectString = workbookSource(file);
    QVERIFY(binding.reconnect(DbWorkbook));
    QCOMPARE(binding.m_model->rowCount(), 3);
}

// Without the operator, the wait ends after its limit of silence, and the
// workbook is refused saying so.
void TestFileSources::xlsThatDoesNotAnswerIsGivenUp()
{
    const QString file = m_folder + QStringLiteral("/people.xls");
    QVERIFY(QFile::copy(fixture("people.xls"), file));
    StalledReader stalled(-1, 2000);
    QVERIFY(stalled.made());
    UiPrompt::clearHistory();
    QString reason;
    bool unanswered = false;
    TableData table;
    QVERIFY(!XlsReader::readSheet(file, QStringLiteral("Sheet1"), &table, &reason, -1, nullptr, &unanswered));
    QCOMPARE(reason, QStringLiteral("The workbook people.xls did not answer for 2 seconds: it may lie on a share or a "
                                    "drive that does not answer."));
    QVERIFY(unanswered);
    QCOMPARE(waitDialogsTold(), 0);
}

// Without its helper an .xls cannot be read, and the reason says so (not
// that the workbook was too much for the reader); once the helper is there,
// the same unchanged workbook is read.
void TestFileSources::xlsWithoutItsReaderSaysSo()
{
    const QString file = m_folder + QStringLiteral("/people.xls");
    QVERIFY(QFile::copy(fixture("people.xls"), file));
    const QString program = AppSettings::instance()->appDirPath;
    const QString noHelper = TestHarness::makeFolder(QStringLiteral("nohelper"));
    AppSettings::instance()->appDirPath = noHelper;
    QString reason;
    const QStringList none = WorkbookReader::sheetNames(file, &reason);
    DBControl binding;
    binding.m_tableName = QStringLiteral("Sheet1");
    binding.m_connectString = workbookSource(file);
    UiPrompt::clearHistory();
    const bool bound = binding.reconnect(DbWorkbook);
    const QString told = UiPrompt::lastRequest().text;
    binding.disconnectDatabase();
    AppSettings::instance()->appDirPath = program;
    QVERIFY(none.isEmpty());
    QVERIFY(!bound);
    const QString expected = QStringLiteral("The .xls reader %1/tombra-xlsreader could not be started").arg(noHelper);
    QVERIFY2(reason.startsWith(expected) && reason.endsWith(QStringLiteral("the workbook people.xls cannot be read.")),
             qPrintable(reason));
    QVERIFY2(told.contains(expected), qPrintable(told));

    DBControl later;
    later.m_tableName = QStringLiteral("Sheet1");
    later.m_connectString = workbookSource(file);
    QVERIFY(later.reconnect(DbWorkbook));
    later.disconnectDatabase();
    // Its names are known while it stands as it was: bound again, the
    // helper does not read them again.
    const int listings = FileSqlDriver::sheetNameReadCount();
    DBControl again;
    again.m_tableName = QStringLiteral("Sheet1");
    again.m_connectString = workbookSource(file);
    QVERIFY(again.reconnect(DbWorkbook));
    QCOMPARE(FileSqlDriver::sheetNameReadCount(), listings);
}

void TestFileSources::xlsReaderThatCannotRunSaysWhy_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("told");
    QTest::newRow("libraries missing")
        << QByteArray("echo 'tombra-xlsreader: error while loading shared libraries: libQt5Core.so.5: cannot "
                      "open shared object file: No such file or directory' >&2\nexit 127\n")
        << QStringLiteral("could not run (tombra-xlsreader: error while loading shared libraries: libQt5Core.so.5: "
                          "cannot open shared object file: No such file or directory), so the workbook people.xls "
                          "cannot be read.");
    QTest::newRow("exit code") << QByteArray("exit 3\n")
                               << QStringLiteral("could not run (exit code 3), so the workbook people.xls cannot be "
                                                 "read.");
    QTest::newRow("crashed") << QByteArray("kill -SEGV $$\n")
                             << QStringLiteral("crashed (%1) while reading the workbook people.xls, which cannot be "
                                               "read.")
                                    .arg(QString::fromLocal8Bit(strsignal(SIGSEGV)));
    // Stopped from outside, by any signal: it did not finish.
    QTest::newRow("stopped")
        << QByteArray("kill -KILL $$\n")
        << QStringLiteral("crashed (%1) while reading the workbook people.xls, which cannot be read.")
               .arg(QString::fromLocal8Bit(strsignal(SIGKILL)));
    QTest::newRow("out of memory")
        << QByteArray("echo \"terminate called after throwing an instance of 'std::bad_alloc'\" >&2\nkill -ABRT $$\n")
        << QStringLiteral("The workbook people.xls needs more than the 128 MB of memory the .xls reader may use.");
    QTest::newRow("a reply cut short") << QByteArray("printf 'TXLS\\003N'\n")
                                       << QStringLiteral("The .xls reader gave a damaged reply for the workbook "
                                                         "people.xls.");
}

// A reader that cannot run (its libraries missing), that crashes or is
// stopped, or whose reply is cut short is told so, with why; one that ran
// out of memory says so.
void TestFileSources::xlsReaderThatCannotRunSaysWhy()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, told);
    const QString file = m_folder + QStringLiteral("/people.xls");
    QVERIFY(QFile::copy(fixture("people.xls"), file));
    const QString folder = TestHarness::makeFolder(QStringLiteral("brokenhelper"));
    const QString helper = folder + QStringLiteral("/tombra-xlsreader");
    QVERIFY(TestHarness::writeFile(helper, "#!/bin/sh\n" + script));
    QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString program = AppSettings::instance()->appDirPath;
    AppSettings::instance()->appDirPath = folder;
    const auto restore = qScopeGuard([&] { AppSettings::instance()->appDirPath = program; });
    QString reason;
    QVERIFY(WorkbookReader::sheetNames(file, &reason).isEmpty());
    QVERIFY2(reason.endsWith(told), qPrintable(reason));
}

// Whatever the helper's reply of a failure says, it is a failure; one
// without a text gets a reason that names the file and what was refused.
void TestFileSources::xlsHelperFailureAlwaysHasAReason()
{
    XlsFile::Reply reply;
    QString reason;
    QVERIFY(!XlsReader::outcome(reply, QStringLiteral("/x/book.xls"), QString(), &reason));
    QCOMPARE(reason, QStringLiteral("The .xls reader refused the sheet names of the workbook book.xls and gave no "
                                    "reason."));
    QVERIFY(!XlsReader::outcome(reply, QStringLiteral("/x/book.xls"), QStringLiteral("Staff"), &reason));
    QCOMPARE(reason, QStringLiteral("The .xls reader refused the sheet Staff of the workbook book.xls and gave no "
                                    "reason."));
    reply.error = QStringLiteral("Nope.");
    QVERIFY(!XlsReader::outcome(reply, QStringLiteral("/x/book.xls"), QString(), &reason));
    QCOMPARE(reason, QStringLiteral("Nope."));
    reply.ok = true;
    reply.error.clear();
    QVERIFY(XlsReader::outcome(reply, QStringLiteral("/x/book.xls"), QString(), &reason));
}

// A NUL inside a value of a text file is part of the value: read, bound
// and shown whole, never cut there.
void TestFileSources::nulInsideAValueIsKept()
{
    const QByteArray csv("Name,Code\nx\0y,1\n\0,2\n", 19);
    const QString xy = QStringLiteral("x") + QChar(0) + QStringLiteral("y");
    const TableData table = readText(csv, QLatin1Char(','), true, QString());
    QCOMPARE(table.rows.size(), 2);
    QCOMPARE(table.rows.at(0).at(0).toString(), xy);
    QCOMPARE(table.rows.at(1).at(0).toString(), QString(QChar(0)));

    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/nul.csv"), csv));
    QSqlDatabase db = open(textSource(m_folder));
    for (const QString &statement : {QStringLiteral("SELECT TOP 10 * FROM [nul.csv]"),
                                     QStringLiteral("SELECT * FROM [nul.csv] ORDER BY Code")}) {
        const QList<QVariantList> rows = selectAll(db, statement);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).at(0).toString(), xy);
        QCOMPARE(RecordText::of(rows.at(0).at(0)), xy);
        QCOMPARE(rows.at(1).at(0).toString(), QString(QChar(0)));
    }
}

// A date-time in the hour the local clock skips (the switch to summer time
// in Berlin) keeps its date and time of day wherever a value of a data
// source goes: the bound value and its text in an item's format, a value
// another driver gives in local time, a condition on it, and an item's own
// date read from a document.
void TestFileSources::timesTheLocalClockSkipsKeepTheirText()
{
    const LocalZone berlin("Europe/Berlin");
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/when.csv"),
                                   "When,Day\n2021-03-28 02:30:00,2021-03-28\n2021-03-28 03:30:00,2021-03-29\n"));
    QSqlDatabase db = open(textSource(m_folder));
    for (const QString &statement : {QStringLiteral("SELECT TOP 1 * FROM [when.csv]"),
                                     QStringLiteral("SELECT * FROM [when.csv] WHERE [When] < #3/28/2021 2:45#"),
                                     QStringLiteral("SELECT * FROM [when.csv] WHERE [When] = #2021-03-28 02:30#")}) {
        const QList<QVariantList> rows = selectAll(db, statement);
        QVERIFY2(rows.size() == 1, qPrintable(statement));
        QCOMPARE(RecordText::of(rows.at(0).at(0), QStringLiteral("yyyy/MM/dd hh:mm")), QStringLiteral("2021/03/28 02:30"));
        QCOMPARE(RecordText::of(rows.at(0).at(0)), QStringLiteral("2021-03-28 02:30:00"));
    }
    const QDateTime local(QDate(2021, 3, 28), QTime(2, 30));
    QCOMPARE(RecordText::of(local, QStringLiteral("dd/MM/yyyy (hh:mm)")), QStringLiteral("28/03/2021 (02:30)"));
    const QDateTime read = RecordText::dateTimeOf(QStringLiteral("28-03-2021 (02:30 am)"), QStringLiteral("dd-MM-yyyy (hh:mm ap)"));
    QCOMPARE(read.toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2021-03-28 02:30"));
    // A time the clock has keeps its zone.
    QCOMPARE(RecordText::dateTimeOf(QStringLiteral("2021-03-28 04:00"), QStringLiteral("yyyy-MM-dd hh:mm")).timeSpec(),
             Qt::LocalTime);
}

void TestFileSources::numberFormatKinds_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("kind");
    const int number = WorkbookValue::NumberFormat;
    const int date = WorkbookValue::DateFormat;
    const int dateTime = WorkbookValue::DateTimeFormat;
    const int time = WorkbookValue::TimeFormat;
    const int elapsed = WorkbookValue::ElapsedFormat;
    QTest::newRow("built-in date") << 14 << QString() << date;
    QTest::newRow("built-in date and time") << 22 << QString() << dateTime;
    QTest::newRow("built-in h:mm") << 20 << QString() << time;
    QTest::newRow("built-in h:mm:ss AM/PM") << 19 << QString() << time;
    QTest::newRow("built-in mm:ss") << 45 << QString() << time;
    QTest::newRow("built-in [h]:mm:ss") << 46 << QString() << elapsed;
    QTest::newRow("built-in number") << 2 << QString() << number;
    QTest::newRow("hh:mm") << 164 << "hh:mm" << time;
    QTest::newRow("h:mm AM/PM") << 164 << "h:mm AM/PM" << time;
    QTest::newRow("[h]:mm") << 164 << "[h]:mm" << elapsed;
    QTest::newRow("[mm]:ss") << 164 << "[mm]:ss" << elapsed;
    QTest::newRow("mmm") << 164 << "mmm" << date;
    QTest::newRow("date and time") << 164 << "yyyy-mm-dd hh:mm" << dateTime;
    QTest::newRow("date and elapsed hours") << 164 << "d [h]:mm" << dateTime;
    QTest::newRow("with a locale") << 164 << "[$-407]hh:mm;@" << time;
    QTest::newRow("quoted letters") << 164 << "0\" hrs\"" << number;
    QTest::newRow("colour") << 164 << "[Red]0.00" << number;
    QTest::newRow("General") << 164 << "General" << number;
    // A workbook's own format under a built-in date's number (as Gnumeric
    // numbers them) shows what its code says.
    QTest::newRow("own 00000 under 50") << 50 << "00000" << number;
    QTest::newRow("own 0.0% under 14") << 14 << "0.0%" << number;
    QTest::newRow("own h:mm:ss under 56") << 56 << "h:mm:ss" << time;
    QTest::newRow("own date under 58") << 58 << "yyyy-mm-dd" << date;
}

// What a number format shows decides what its cells hold: the code a
// workbook gives a format, else the built-in format of its number (a null
// code here).
void TestFileSources::numberFormatKinds()
{
    QFETCH(int, id);
    QFETCH(QString, code);
    QFETCH(int, kind);
    QCOMPARE(int(code.isNull() ? WorkbookValue::builtInKind(id) : WorkbookValue::formatKind(code)), kind);
}

void TestFileSources::serialDates_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QVariant>("expected");
    const int date = WorkbookValue::DateFormat;
    const int dateTime = WorkbookValue::DateTimeFormat;
    const int time = WorkbookValue::TimeFormat;
    const int elapsed = WorkbookValue::ElapsedFormat;
    const auto at = [](int y, int m, int d, int h, int min, int sec) {
        return QVariant(QDateTime(QDate(y, m, d), QTime(h, min, sec), Qt::UTC));
    };
    QTest::newRow("first day") << 1.0 << date << false << QVariant(QDate(1900, 1, 1));
    QTest::newRow("before the missing leap day") << 59.0 << date << false << QVariant(QDate(1900, 2, 28));
    QTest::newRow("after it") << 61.0 << date << false << QVariant(QDate(1900, 3, 1));
    QTest::newRow("modern") << 36526.0 << date << false << QVariant(QDate(2000, 1, 1));
    QTest::newRow("1904 system") << 35064.0 << date << true << QVariant(QDate(2000, 1, 1));
    QTest::newRow("2100-02-28") << 73109.0 << date << false << QVariant(QDate(2100, 2, 28));
    QTest::newRow("2100-03-01") << 73110.0 << date << false << QVariant(QDate(2100, 3, 1));
    QTest::newRow("3000-01-01") << 401769.0 << date << false << QVariant(QDate(3000, 1, 1));
    QTest::newRow("never expires") << 2958465.0 << date << false << QVariant(QDate(9999, 12, 31));
    QTest::newRow("past 9999") << 2958466.0 << date << false << QVariant();
    QTest::newRow("noon") << 36526.5 << date << false << at(2000, 1, 1, 12, 0, 0);
    QTest::newRow("negative") << -1.0 << date << false << QVariant();
    QTest::newRow("date-time at midnight") << 44283.0 << dateTime << false << at(2021, 3, 28, 0, 0, 0);
    QTest::newRow("a fraction rounds up") << 44283.0 + (12 * 3600 + 34 * 60 + 56.6) / 86400 << dateTime << false
                                          << at(2021, 3, 28, 12, 34, 57);
    QTest::newRow("a fraction rounds down") << 44283.0 + (12 * 3600 + 34 * 60 + 56.4) / 86400 << dateTime << false
                                            << at(2021, 3, 28, 12, 34, 56);
    QTest::newRow("into the next day") << 44283.0 + (86399.9996 / 86400) << dateTime << false
                                       << at(2021, 3, 29, 0, 0, 0);
    QTest::newRow("date into the next day") << 44283.0 + (86399.9996 / 86400) << date << false
                                            << QVariant(QDate(2021, 3, 29));
    QTest::newRow("time rounds up") << (12 * 3600 + 34 * 60 + 56.6) / 86400 << time << false
                                    << QVariant(QStringLiteral("12:34:57"));
    QTest::newRow("time into the next day") << 44283.0 + (86399.9996 / 86400) << time << false
                                            << QVariant(QStringLiteral("00:00:00"));
    QTest::newRow("elapsed") << 100.5 << elapsed << false << QVariant(QStringLiteral("2412:00:00"));
}

// One conversion for every workbook: dates of every year as Excel shows
// them, rounded to the second for every kind of cell.
void TestFileSources::serialDates()
{
    QFETCH(double, serial);
    QFETCH(int, kind);
    QFETCH(bool, date1904);
    QFETCH(QVariant, expected);
    const QVariant value = WorkbookValue::of(serial, WorkbookValue::Kind(kind), date1904);
    QCOMPARE(value.userType(), expected.userType());
    QCOMPARE(value, expected);
}

// Dates and date-times are kept in the private database as Qt's ISO forms
// write them, for every year a date may have and every second of a day.
void TestFileSources::datesAreStoredAsQtWritesThem()
{
    QRandomGenerator random(1904);
    QVector<QDateTime> moments{QDateTime(QDate(1, 1, 1), QTime(0, 0)), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)),
                               QDateTime(QDate(10000, 1, 1), QTime(12, 0)), QDateTime(QDate(-44, 3, 15), QTime(1, 2, 3)),
                               QDateTime(QDate(1900, 2, 28), QTime(0, 0, 0, 999))};
    for (int i = 0; i < 20000; ++i) {
        const QDate day = QDate::fromJulianDay(qint64(random.bounded(1721426, 5373485)));
        moments << QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(random.bounded(86400000))));
    }
    for (const QDateTime &moment : qAsConst(moments)) {
        const QDate day = moment.date();
        QCOMPARE(TableData::stored(day, TableData::Date).toString(), day.toString(Qt::ISODate));
        QCOMPARE(TableData::stored(day, TableData::Text).toString(), day.toString(Qt::ISODate));
        const QString whole = day.toString(Qt::ISODate) + QLatin1Char(' ') + moment.time().toString(QStringLiteral("HH:mm:ss"));
        QCOMPARE(TableData::stored(moment, TableData::DateTime).toString(), whole);
        QCOMPARE(TableData::stored(day, TableData::DateTime).toString(), day.toString(Qt::ISODate) + QStringLiteral(" 00:00:00"));
    }
}

void TestFileSources::unreadableWorkbooks()
{
    const QString binary = m_folder + QStringLiteral("/book.xlsb");
    QVERIFY(TestHarness::writeFile(binary, QByteArray("not a workbook at all")));
    QVERIFY(WorkbookReader::sheetNames(binary).isEmpty());
    QVERIFY(WorkbookReader::sheetNames(m_folder + QStringLiteral("/missing.xlsx")).isEmpty());
    TableData table;
    QString error;
    QVERIFY(!WorkbookReader::readSheet(binary, QStringLiteral("Sheet1"), &table, &error));
    QCOMPARE(error, QStringLiteral("This workbook format is not supported."));
    // A zip that is no workbook.
    QFile zip(fixture("people.xlsx"));
    QVERIFY(zip.open(QIODevice::ReadOnly));
    QByteArray damaged = zip.readAll();
    damaged.truncate(damaged.size() / 2);
    QStringList names;
    QVERIFY(!XlsxReader::sheetNames(damaged, &names));
}

void TestFileSources::dialect_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("rewritten");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("top, dotted table") << "SELECT TOP 10 * FROM staff.csv" << "SELECT * FROM \"staff.csv\" LIMIT 10"
                                       << QStringList{"staff.csv"};
    QTest::newRow("bracketed sheet") << "SELECT TOP 10 * FROM [Sheet1$]" << "SELECT * FROM \"Sheet1$\" LIMIT 10"
                                     << QStringList{"Sheet1$"};
    QTest::newRow("distinct top") << "select distinct top 3 [a] from [t.csv];"
                                  << "select distinct \"a\" from \"t.csv\" LIMIT 3;" << QStringList{"t.csv"};
    QTest::newRow("qualified sort column")
        << "SELECT [Name] FROM [Sheet1$] ORDER BY [Sheet1$].[Name] DESC"
        << "SELECT \"Name\" FROM \"Sheet1$\" ORDER BY \"Sheet1$\".\"Name\" DESC" << QStringList{"Sheet1$"};
    QTest::newRow("bare dotted qualifier") << "SELECT * FROM list.csv ORDER BY list.csv.Name"
                                           << "SELECT * FROM \"list.csv\" ORDER BY \"list.csv\".\"Name\""
                                           << QStringList{"list.csv"};
    QTest::newRow("date literal") << "SELECT * FROM [t.csv] WHERE  `Born` < #2001-05-03# "
                                  << "SELECT * FROM \"t.csv\" WHERE  \"Born\" < '2001-05-03' " << QStringList{"t.csv"};
    QTest::newRow("US date literal") << "WHERE d = #5/3/2001#" << "WHERE d = '2001-05-03'" << QStringList{};
    QTest::newRow("odbc escapes") << "WHERE d < {d '2001-05-03'} AND t = {ts '2001-05-03 10:00:00'}"
                                  << "WHERE d < '2001-05-03' AND t = '2001-05-03 10:00:00'" << QStringList{};
    QTest::newRow("strings untouched") << "WHERE a = 'TOP 5 #1# [x] `y` \"z\" ''q''' AND b LIKE '%_%'"
                                       << "WHERE a = 'TOP 5 #1# [x] `y` \"z\" ''q''' AND b LIKE '%_%'"
                                       << QStringList{};
    QTest::newRow("top only in the outer select")
        << "SELECT * FROM (SELECT TOP 2 * FROM [t.csv])" << "SELECT * FROM (SELECT TOP 2 * FROM \"t.csv\")"
        << QStringList{"t.csv"};
    QTest::newRow("not a table") << "SELECT a.b FROM x" << "SELECT \"a\".\"b\" FROM x" << QStringList{};
}

void TestFileSources::dialect()
{
    QFETCH(QString, statement);
    QFETCH(QString, rewritten);
    QFETCH(QStringList, tables);
    const QStringList known{"staff.csv", "Sheet1$", "t.csv", "list.csv"};
    const SqlDialect::Result result = SqlDialect::rewrite(
        statement, [&](const QString &name) { return known.contains(name, Qt::CaseInsensitive); });
    QCOMPARE(result.statement, rewritten);
    QCOMPARE(result.tables, tables);
}

void TestFileSources::hostileNamesStayOneIdentifier_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("bracket and comment") << "x] WHERE 0=1 --.csv";
    QTest::newRow("quotes") << "a\"b'c`d.csv";
    QTest::newRow("statement") << "t]; DROP TABLE t; --";
    QTest::newRow("hash") << "#1# TOP 5.csv";
    QTest::newRow("brackets") << "[[]]].csv";
    // A table named like a keyword leaves the keyword written bare alone.
    QTest::newRow("WHERE") << "WHERE";
    QTest::newRow("where") << "where";
}

void TestFileSources::hostileNamesStayOneIdentifier()
{
    QFETCH(QString, name);
    QString bracketed = name;
    bracketed.replace(QLatin1Char(']'), QLatin1String("]]"));
    const QString statement = QStringLiteral("SELECT * FROM [%1] WHERE [%1].[c] = 'v'").arg(bracketed);
    const SqlDialect::Result result = SqlDialect::rewrite(statement, [&](const QString &n) { return n == name; });
    QCOMPARE(result.statement, QStringLiteral("SELECT * FROM %1 WHERE %1.\"c\" = 'v'").arg(SqlDialect::quoted(name)));
    QCOMPARE(result.tables, QStringList{name});
}

void TestFileSources::driverListsAndReadsTextTables()
{
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/people.csv"),
                                   "id;Name;Born\n1;Zoë;2001-05-03\n2;O'Neil;\n"));
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/notes.txt"), "a\tb\n1\t2\n"));
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/image.png"), "x"));
    QVERIFY(SchemaIni::write(m_folder + QStringLiteral("/people.csv"), QStringLiteral("Delimited(;)"), true,
                             QStringLiteral("65001")));
    QVERIFY(SchemaIni::write(m_folder + QStringLiteral("/notes.txt"), QStringLiteral("TabDelimited"), false, {}));

    QSqlDatabase db = open(textSource(m_folder));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QCOMPARE(db.driverName(), FileSqlDriver::driverName());
    QCOMPARE(db.tables(), (QStringList{"notes.txt", "people.csv"}));

    QSqlRecord record;
    const QList<QVariantList> rows =
        selectAll(db, QStringLiteral("SELECT TOP 10 * FROM [people.csv] ORDER BY [id]"), &record);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(record.field(0).type(), QVariant::LongLong);
    QCOMPARE(record.field(2).type(), QVariant::Date);
    QCOMPARE(rows.at(0).at(1).toString(), QStringLiteral("Zoë"));
    QCOMPARE(rows.at(0).at(2).toDate(), QDate(2001, 5, 3));
    QVERIFY(rows.at(1).at(2).isNull());
    QCOMPARE(db.record(QStringLiteral("[people.csv]")).fieldName(1), QStringLiteral("Name"));

    QCOMPARE(selectAll(db, QStringLiteral("SELECT * FROM people.csv WHERE `Born` < #2005-01-01#")).size(), 1);
    QCOMPARE(selectAll(db, QStringLiteral("SELECT * FROM [people.csv] WHERE Name = 'O''Neil'")).size(), 1);
    QCOMPARE(selectAll(db, QStringLiteral("SELECT F1, F2 FROM [notes.txt]")).size(), 2);
    QVERIFY(selectAll(db, QStringLiteral("SELECT * FROM [missing.csv]")).isEmpty());
}

void TestFileSources::driverReimportsAChangedFile()
{
    const QString file = m_folder + QStringLiteral("/list.csv");
    QVERIFY(TestHarness::writeFile(file, "n\n1\n2\n"));
    QSqlDatabase db = open(textSource(m_folder));
    QCOMPARE(selectAll(db, QStringLiteral("SELECT * FROM [list.csv]")).size(), 2);
    QVERIFY(TestHarness::writeFile(file, "n\n1\n2\n3\n"));
    QCOMPARE(selectAll(db, QStringLiteral("SELECT * FROM [list.csv]")).size(), 3);
    QVERIFY(QFile::remove(file));
    QSqlQuery query(db);
    QVERIFY(!query.exec(QStringLiteral("SELECT * FROM [list.csv]")));
}

void TestFileSources::caseTwinsAreTwoTables()
{
    // Names that differ only in case, of the same size and time.
    const QDateTime time(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    for (const auto &twin : {qMakePair(QStringLiteral("a.csv"), QByteArray("n\nlower\n")),
                             qMakePair(QStringLiteral("A.csv"), QByteArray("n\nUPPER\n"))}) {
        QFile file(m_folder + QLatin1Char('/') + twin.first);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(twin.second) == twin.second.size());
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    QSqlDatabase db = open(textSource(m_folder));
    CheckableTableModel lower(nullptr, db);
    CheckableTableModel upper(nullptr, db);
    lower.setTable(QStringLiteral("a.csv"));
    upper.setTable(QStringLiteral("A.csv"));
    QVERIFY(lower.select());
    QCOMPARE(lower.data(lower.index(0, 0)).toString(), QStringLiteral("lower"));
    QVERIFY(upper.select());
    QCOMPARE(upper.data(upper.index(0, 0)).toString(), QStringLiteral("UPPER"));
    QVERIFY(lower.refresh());
    QCOMPARE(lower.data(lower.index(0, 0)).toString(), QStringLiteral("lower"));
    QCOMPARE(selectAll(db, QStringLiteral("SELECT * FROM [A.csv]")), (QList<QVariantList>{{"UPPER"}}));
    QCOMPARE(selectAll(db, QStringLiteral("SELECT * FROM [a.csv]")), (QList<QVariantList>{{"lower"}}));
}

void TestFileSources::specialFilesAreRefused_data()
{
    QTest::addColumn<QString>("name"); // made a FIFO or a folder
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("route");
    for (const bool fifo : {true, false}) {
        const char *what = fifo ? "FIFO" : "folder";
        QTest::addRow("text file, %s", what) << "x.csv" << fifo << "text";
        QTest::addRow("Schema.ini, %s", what) << "Schema.ini" << fifo << "schema";
        QTest::addRow("xlsx, %s", what) << "x.xlsx" << fifo << "workbook";
        QTest::addRow("xls, %s", what) << "y.xls" << fifo << "workbook";
        // Given to the .xls helper process directly.
        QTest::addRow("xls helper, %s", what) << "y.xls" << fifo << "helper";
    }
}

void TestFileSources::specialFilesAreRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, fifo);
    QFETCH(QString, route);
    const QString path = m_folder + QLatin1Char('/') + name;
    QVERIFY(fifo ? SpecialFiles::makeFifo(path) : QDir().mkpath(path));
    const QString refused = QStringLiteral("The file %1 is not a regular file.").arg(name);
    QStringList reasons;
    SpecialFiles::FifoGuard guard(path, TestHarness::EventWaitMs);
    if (route == QLatin1String("text") || route == QLatin1String("schema")) {
        QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/list.csv"), "n\n1\n"));
        const QString table = route == QLatin1String("text") ? name : QStringLiteral("list.csv");
        QSqlDatabase db = open(textSource(m_folder));
        QSqlQuery query(db);
        QVERIFY(!query.exec(QStringLiteral("SELECT * FROM [%1]").arg(table)));
        reasons << CheckableTableModel::errorText(query.lastError());
        if (route == QLatin1String("schema"))
            QVERIFY(!SchemaIni::write(m_folder + QStringLiteral("/list.csv"), QStringLiteral("CSVDelimited"), true, {}));
    } else if (route == QLatin1String("workbook")) {
        QString reason;
        QVERIFY(WorkbookReader::sheetNames(path, &reason).isEmpty());
        reasons << reason;
        TableData table;
        QVERIFY(!WorkbookReader::readSheet(path, QStringLiteral("Sheet1"), &table, &reason));
        reasons << reason;
        QSqlDatabase db = open(workbookSource(path));
        QSqlQuery query(db);
        QVERIFY(!query.exec(QStringLiteral("SELECT * FROM [Sheet1$]")));
        reasons << CheckableTableModel::errorText(query.lastError());
    } else {
        QStringList names;
        QString reason;
        QVERIFY(!XlsReader::sheetNames(path, &names, &reason));
        reasons << reason;
        TableData table;
        QVERIFY(!XlsReader::readSheet(path, QStringLiteral("Sheet1"), &table, &reason));
        reasons << reason;
    }
    guard.dismiss();
    QVERIFY2(!guard.fired(), "a reader was held by the FIFO");
    for (const QString &reason : qAsConst(reasons))
        QCOMPARE(reason, refused);
}

void TestFileSources::refreshOfASourceReplacedBySpecialFile_data()
{
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<bool>("fifo");
    QTest::newRow("text file by a FIFO") << false << true;
    QTest::newRow("text file by a folder") << false << false;
    QTest::newRow("workbook by a FIFO") << true << true;
    QTest::newRow("workbook by a folder") << true << false;
}

void TestFileSources::refreshOfASourceReplacedBySpecialFile()
{
    QFETCH(bool, workbook);
    QFETCH(bool, fifo);
    DBControl binding;
    QString path;
    if (workbook) {
        path = m_folder + QStringLiteral("/staff.xlsx");
        QVERIFY(makeLargeWorkbook(path, 3, 2000));
        binding.m_tableName = QStringLiteral("Staff");
        binding.m_connectString = workbookSource(path);
    } else {
        path = m_folder + QStringLiteral("/staff.csv");
        QVERIFY(TestHarness::writeFile(path, "Name\nAnne\nBob\nCarl\n"));
        binding.m_tableName = QStringLiteral("staff.csv");
        binding.m_connectString = textSource(m_folder);
    }
    const int type = workbook ? DbWorkbook : DbTextFile;
    QVERIFY(binding.reconnect(type));
    QCOMPARE(binding.m_model->rowCount(), 3);

    QVERIFY(QFile::remove(path));
    QVERIFY(fifo ? SpecialFiles::makeFifo(path) : QDir().mkpath(path));
    const QString refused = QStringLiteral("The file %1 is not a regular file.").arg(QFileInfo(path).fileName());
    SpecialFiles::FifoGuard guard(path, TestHarness::EventWaitMs);
    // What Refresh runs.
    CheckableTableModel *model = binding.m_model;
    QVERIFY(!model->refresh());
    // The records stay as they were.
    QVERIFY(model->unchanged());
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(CheckableTableModel::errorText(model->lastSelectError()), refused);
    // The stored binding opens no better.
    binding.disconnectDatabase();
    UiPrompt::clearHistory();
    QVERIFY(!binding.reconnect(type));
    guard.dismiss();
    QVERIFY2(!guard.fired(), "a reader was held by the FIFO");
    QCOMPARE(UiPrompt::lastRequest().text,
             workbook ? QStringLiteral("Cannot read content. [ File: %1 ][ Sheet: Staff]\n%2").arg(path, refused)
                      : QStringLiteral("Read database fail!\n") + refused);
}

void TestFileSources::cellLimitTextGroupsItsDigits()
{
    // The limit in force, not a test's lowered one.
    QCOMPARE(TableData::tooManyCellsText(TableData::MaxCells),
             QStringLiteral("The table has more than 10,000,000 cells, the most a data source may have."));
}

void TestFileSources::driverRefusesChanges()
{
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/list.csv"), "n\n1\n"));
    QSqlDatabase db = open(textSource(m_folder));
    QSqlQuery query(db);
    QVERIFY(!query.exec(QStringLiteral("DELETE FROM [list.csv]")));
    QVERIFY(!query.exec(QStringLiteral("SELECT * FROM [list.csv]; DELETE FROM [list.csv]")));
    QCOMPARE(selectAll(db, QStringLiteral("SELECT * FROM [list.csv]")).size(), 1);
    QCOMPARE(DbConnectionFactory::driverFor(QStringLiteral("Stock")), OdbcSqlDriver::driverName());
}

void TestFileSources::workbookThroughTheRecordModel()
{
    QSqlDatabase db = open(workbookSource(fixture("people.xlsx")));
    QCOMPARE(db.tables(), (QStringList{"Sheet1$", "Sheet2$", "Empty$"}));
    CheckableTableModel model(nullptr, db);
    model.m_sourceType = DbWorkbook;
    model.setTable(QStringLiteral("Sheet2$"));
    QVERIFY(model.select());
    QCOMPARE(model.rowCount(), 3);
    model.sort(1, Qt::DescendingOrder);
    QCOMPARE(model.sourceSelectStatement(),
             QStringLiteral("SELECT [Name], [Age], [Born], [Score], [Joined] FROM [Sheet2$] "
                            "ORDER BY [Sheet2$].[Age] DESC"));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Bob"));
    QCOMPARE(model.data(model.index(0, 2)).toDate(), QDate(1983, 12, 24));
    model.setFilter(QStringLiteral("[Born] > #1990-01-01#"));
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.refresh());
    QCOMPARE(model.rowCount(), 3);

    CheckableTableModel text(nullptr, open(textSource(m_folder)));
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/list.csv"), "n,m\n1,a\n2,b\n"));
    text.m_sourceType = DbTextFile;
    text.setTable(QStringLiteral("list.csv"));
    text.sort(0, Qt::DescendingOrder);
    QCOMPARE(text.sourceSelectStatement(), QStringLiteral("SELECT [n], [m] FROM [list.csv] ORDER BY [n] DESC"));
    QCOMPARE(text.data(text.index(0, 1)).toString(), QStringLiteral("b"));
}

void TestFileSources::hostileFileNameIsJustATable()
{
    const QString name = QStringLiteral("x] WHERE 0=1 --.csv");
    QVERIFY(TestHarness::writeFile(m_folder + QLatin1Char('/') + name, "a\n1\n2\n"));
    QSqlDatabase db = open(textSource(m_folder));
    CheckableTableModel model(nullptr, db);
    model.setTable(name);
    QVERIFY(model.select());
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.refresh());
    QCOMPARE(model.rowCount(), 2);
}

void TestFileSources::workbookLimits_data()
{
    QTest::addColumn<qint64>("sharedBytes");
    QTest::addColumn<QString>("option"); // of the fixture script
    QTest::addColumn<qint64>("partSize");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<qint64>("text");
    QTest::addColumn<QString>("error"); // empty: the sheet is read whole

    const qint64 big = 1 << 30;
    const QString none;
    const QString used = QStringLiteral("--used");
    const QString unusedFirst = QStringLiteral("--unused-first");
    QTest::newRow("part at the limit") << qint64(65536) << none << qint64(65536) << big << big << QString();
    QTest::newRow("part over the limit")
        << qint64(65537) << none << qint64(65536) << big << big
        << "The workbook part xl/sharedStrings.xml is larger than 65536 bytes.";
    QTest::newRow("parts together over the budget")
        << qint64(200000) << unusedFirst << big << qint64(150000) << big
        << "The workbook's parts are larger than 150000 bytes beside the sheet's cells (64 bytes each), rows (256 "
           "bytes each), text and formulas (4 bytes a character).";
    QTest::newRow("strings no cell uses are not kept")
        << qint64(200000) << none << big << big << qint64(1000) << QString();
    QTest::newRow("strings no cell uses, passed to reach the used ones")
        << qint64(200000) << unusedFirst << big << big << qint64(1000) << QString();
    QTest::newRow("text the cells hold over the limit")
        << qint64(90000) << used << big << big << qint64(50000)
        << "The sheet holds more than 50,000 characters of text.";
}

void TestFileSources::workbookLimits()
{
    QFETCH(qint64, sharedBytes);
    QFETCH(QString, option);
    QFETCH(qint64, partSize);
    QFETCH(qint64, budget);
    QFETCH(qint64, text);
    QFETCH(QString, error);
    const QString file = m_folder + QStringLiteral("/staff.xlsx");
    QVERIFY(makeLargeWorkbook(file, 3, sharedBytes, option.isEmpty() ? QStringList() : QStringList{option}));
    XlsxReader::Limits limits;
    limits.partSize = partSize;
    limits.workbookBudget = budget;
    limits.sheetText = text;
    XlsxReader::setLimits(limits);

    TableData table;
    QString reason;
    const bool read = WorkbookReader::readSheet(file, QStringLiteral("Staff"), &table, &reason);
    QCOMPARE(reason, error);
    QCOMPARE(read, error.isEmpty());
    if (!read)
        return;
    // Read whole: every name and every column, nothing left out.
    QCOMPARE(table.columnNames(), (QStringList{"Name", "City", "Born", "Photo"}));
    QCOMPARE(table.rows.size(), 3);
    QCOMPARE(table.rows.at(2).at(0).toString().left(6), QStringLiteral("Name 2"));
    QCOMPARE(table.rows.at(2).at(2).toDate(), QDate(1960, 2, 9));
    QCOMPARE(table.rows.at(2).at(3).toString(), QStringLiteral("photo_2.jpg"));
}

void TestFileSources::writersMarkupIsEarnedByItsRowsAndFormulas_data()
{
    using XlsxWriter::ShapedSheet;
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("formulas");
    QTest::addColumn<int>("formulaLength");
    QTest::addColumn<int>("blanks");
    QTest::addColumn<int>("settings"); // bytes of column widths before the data
    QTest::addColumn<bool>("bound");
    // Each row holds two numbers, then its formulas and blanks. Each
    // sheet is bound by what one kind of its markup earns (its rows, its
    // formulas, its cells without a value), with the others.
    QTest::newRow("LibreOffice's rows of two numbers") << int(ShapedSheet::LibreOffice) << 5000 << 0 << 0 << 0 << 0
                                                       << true;
    QTest::newRow("LibreOffice's styled blanks") << int(ShapedSheet::LibreOffice) << 2000 << 0 << 0 << 20 << 0 << true;
    QTest::newRow("XlsxWriter's formulas of 170 characters")
        << int(ShapedSheet::XlsxWriterShape) << 3000 << 4 << 170 << 0 << 0 << true;
    QTest::newRow("XlsxWriter's formulas of 62 to 75 characters")
        << int(ShapedSheet::XlsxWriterShape) << 6000 << 4 << 62 << 0 << 0 << true;
    QTest::newRow("settings no row or cell earns, over the budget")
        << int(ShapedSheet::LibreOffice) << 5000 << 0 << 0 << 0 << 800000 << false;
}

// Sheets shaped as their writers write them, whose markup is far beyond
// the budget of their parts (lowered to 512 KB here) beside the 64 bytes
// each of their cells earns: LibreOffice's rows of a hundred bytes of
// attributes, XlsxWriter's long formulas. What a row and a formula carry
// is earned by them: each binds whole. What no row, cell or text earns (a
// sheet's settings before its data) stays within the budget, and a sheet
// over it is refused with its words.
void TestFileSources::writersMarkupIsEarnedByItsRowsAndFormulas()
{
    QFETCH(int, writer);
    QFETCH(int, rows);
    QFETCH(int, formulas);
    QFETCH(int, formulaLength);
    QFETCH(int, blanks);
    QFETCH(int, settings);
    QFETCH(bool, bound);
    XlsxWriter::ShapedSheet shape;
    shape.writer = XlsxWriter::ShapedSheet::Writer(writer);
    shape.rows = rows;
    shape.formulas = formulas;
    shape.formulaLength = formulaLength;
    shape.blanks = blanks;
    if (settings > 0) {
        shape.settings = "<cols>";
        for (int c = 1; shape.settings.size() < settings; ++c)
            shape.settings += "<col min=\"" + QByteArray::number(c) + "\" max=\"" + QByteArray::number(c)
                              + "\" width=\"11.52\" customWidth=\"1\" style=\"0\"/>";
        shape.settings += "</cols>";
    }
    const QString file = m_folder + QStringLiteral("/shaped.xlsx");
    QVERIFY(shape.write(file));
    XlsxReader::Limits limits;
    limits.workbookBudget = 512 * 1024;
    XlsxReader::setLimits(limits);

    TableData table;
    QString reason;
    QCOMPARE(WorkbookReader::readSheet(file, QStringLiteral("Staff"), &table, &reason), bound);
    if (!bound) {
        QCOMPARE(reason, QStringLiteral("The workbook's parts are larger than 524288 bytes beside the sheet's cells (64 "
                                        "bytes each), rows (256 bytes each), text and formulas (4 bytes a "
                                        "character)."));
        return;
    }
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    QCOMPARE(table.header.size(), 2 + formulas);
    QCOMPARE(table.rows.size(), rows);
    QCOMPARE(table.rows.last().size(), 2 + formulas);
    QCOMPARE(table.rows.last().at(1).toLongLong(), qint64(rows) * 100 + 1);
    if (formulas > 0)
        QCOMPARE(table.rows.last().last().toLongLong(), qint64(rows) * 200);
}

void TestFileSources::formulasOfTheLengthsTheReadmeGivesFitTheLargestSheet_data()
{
    using XlsxWriter::ShapedSheet;
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("formulaLength");
    QTest::addColumn<bool>("fits");
    // The README: formulas of about 55 characters in each of 10,000,000
    // cells as XlsxWriter writes them, about 20 as LibreOffice does (with
    // their results, such as 124999.125).
    QTest::newRow("XlsxWriter's, 55 characters") << int(ShapedSheet::XlsxWriterShape) << 55 << true;
    QTest::newRow("XlsxWriter's, 62 characters") << int(ShapedSheet::XlsxWriterShape) << 62 << false;
    QTest::newRow("XlsxWriter's, 70 characters") << int(ShapedSheet::XlsxWriterShape) << 70 << false;
    QTest::newRow("LibreOffice's, 20 characters") << int(ShapedSheet::LibreOffice) << 20 << true;
    QTest::newRow("LibreOffice's, 21 characters") << int(ShapedSheet::LibreOffice) << 21 << false;
    QTest::newRow("LibreOffice's, 25 characters") << int(ShapedSheet::LibreOffice) << 25 << false;
}

// The room the README gives formulas in the largest sheet: 10,000,000
// cells (a header and 999,999 rows of ten), each a formula of one length
// with its stored result, as XlsxWriter and LibreOffice lay them out (the
// shape of tests/support/XlsxWriter.h, checked against rows each wrote),
// measured without writing them against the limit on
// one part's size (a part over it is refused before it is read;
// bench_workbook binds such sheets whole).
void TestFileSources::formulasOfTheLengthsTheReadmeGivesFitTheLargestSheet()
{
    QFETCH(int, writer);
    QFETCH(int, formulaLength);
    QFETCH(bool, fits);
    XlsxWriter::ShapedSheet shape;
    shape.writer = XlsxWriter::ShapedSheet::Writer(writer);
    shape.numbers = 0;
    shape.formulas = 10;
    shape.formulaLength = formulaLength;
    shape.formulaSpread = 1;
    // Rows each writer wrote (make_writer_workbooks.py): the same bytes;
    // LibreOffice's at six-digit rows, with their results.
    const bool office = shape.writer == XlsxWriter::ShapedSheet::LibreOffice;
    shape.formulaLength = office ? 20 : 55;
    const QByteArray written = XlsxWriter::partOf(
        QStringLiteral(TOMBRA_TEST_DATA "/database/writers/%1-formulas.xlsx").arg(office ? "libreoffice" : "xlsxwriter"),
        "xl/worksheets/sheet1.xml");
    QVERIFY(!written.isEmpty());
    for (const int r : office ? QVector<int>{999991, 999992, 999993, 999994, 999995} : QVector<int>{1, 2, 3})
        QVERIFY2(written.contains(shape.row(r)), qPrintable(QString::fromLatin1(shape.row(r))));
    shape.formulaLength = formulaLength;
    shape.rows = TableData::MaxCells / 10 - 1;
    const qint64 size = shape.partSize();
    QVERIFY(size > 0);
    // The sum of the rows, one by one, for a smaller sheet of the shape.
    XlsxWriter::ShapedSheet small = shape;
    small.rows = 12345;
    qint64 sum = small.head().size() + small.tail().size();
    for (int r = 0; r <= small.rows; ++r)
        sum += small.row(r).size();
    QCOMPARE(small.partSize(), sum);
    const qint64 limit = XlsxReader::limits().partSize;
    qInfo("%s formulas of %d characters: a part of %lld bytes, the limit %lld",
          shape.writer == XlsxWriter::ShapedSheet::LibreOffice ? "LibreOffice's" : "XlsxWriter's", formulaLength,
          size, limit);
    QCOMPARE(size <= limit, fits);
}

void TestFileSources::cellsBeyondTheSheetAreRefused_data()
{
    QTest::addColumn<QByteArray>("rows"); // after the header row
    QTest::addColumn<int>("bound");       // the rows bound; -1 refused
    QTest::newRow("the last row") << QByteArray("<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row>") << 1;
    QTest::newRow("a row past it") << QByteArray("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>") << -1;
    QTest::newRow("a row of twenty digits") << QByteArray("<row r=\"99999999999999999999\"><c><v>1</v></c></row>")
                                            << -1;
    QTest::newRow("a row after the last, unnumbered")
        << QByteArray("<row r=\"1048576\"><c><v>1</v></c></row><row><c><v>2</v></c></row>") << -1;
    QTest::newRow("a cell past the last row") << QByteArray("<row r=\"2\"><c r=\"A1048577\"><v>1</v></c></row>")
                                              << -1;
    QTest::newRow("a cell past the last column") << QByteArray("<row r=\"2\"><c r=\"XFE2\"/></row>") << -1;
    QTest::newRow("an empty cell in the last column")
        << QByteArray("<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"XFD2\"/></row>") << 1;
    QByteArray wide = "<row r=\"2\"><c r=\"XFD2\"/><c/></row>";
    QTest::newRow("an unplaced cell after the last column") << wide << -1;
    QTest::newRow("a malformed reference goes where its order puts it")
        << QByteArray("<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"2B\"><v>2</v></c></row>") << 1;
}

// A sheet holds 1,048,576 rows of 16,384 columns: a workbook with cells
// beyond them (crafted, or damaged) is refused with that reason, never
// bound without them or with them moved.
void TestFileSources::cellsBeyondTheSheetAreRefused()
{
    QFETCH(QByteArray, rows);
    QFETCH(int, bound);
    const QString file = m_folder + QStringLiteral("/beyond.xlsx");
    QVERIFY(XlsxWriter::write(file,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                              "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>N</t></is></c></row>"
                                  + rows + "</sheetData></worksheet>",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"));
    TableData table;
    QString reason;
    const bool read = WorkbookReader::readSheet(file, QStringLiteral("Staff"), &table, &reason);
    if (bound < 0) {
        QVERIFY(!read);
        QCOMPARE(reason, QStringLiteral("The sheet Staff holds cells beyond the last row (1,048,576) or column (XFD) a "
                                        "sheet has."));
        return;
    }
    QVERIFY2(read, qPrintable(reason));
    QCOMPARE(table.rows.size(), bound);
    QCOMPARE(table.rows.last().size(), 1 + (rows.contains("2B") ? 1 : 0));
}

// An .xls holds 65,536 rows (its records number them in 16 bits): a cell
// in the last one binds, nothing cut off before it.
void TestFileSources::lastRowOfAnXlsBinds()
{
    BiffWriter::Book book;
    BiffWriter::Sheet sheet;
    sheet.name = QStringLiteral("Staff");
    sheet.records = BiffWriter::label(0, 0, 0, QStringLiteral("N")) + BiffWriter::number(65535, 0, 0, 7)
                    + BiffWriter::number(65535, 255, 0, 8);
    book.sheets << sheet;
    const QString file = m_folder + QStringLiteral("/last.xls");
    QVERIFY(TestHarness::writeFile(file, BiffWriter::compoundFile(book.stream())));
    TableData table;
    QString reason;
    QVERIFY2(WorkbookReader::readSheet(file, QStringLiteral("Staff"), &table, &reason), qPrintable(reason));
    QCOMPARE(table.rows.size(), 1);
    QCOMPARE(table.rows.first().size(), 256);
    QCOMPARE(table.rows.first().first().toLongLong(), 7);
    QCOMPARE(table.rows.first().last().toLongLong(), 8);
}

void TestFileSources::unreadablePartBindsNothing()
{
    const QString file = m_folder + QStringLiteral("/staff.xlsx");
    QVERIFY(makeLargeWorkbook(file, 3, 65537));
    XlsxReader::Limits limits;
    limits.partSize = 65536;
    XlsxReader::setLimits(limits);
    DBControl binding;
    binding.m_tableName = QStringLiteral("Staff");
    binding.m_connectString = workbookSource(file);
    UiPrompt::clearHistory();
    QVERIFY(!binding.reconnect(DbWorkbook));
    QVERIFY(!binding.isOpen());
    QVERIFY(!binding.m_model);
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Database Error"));
    QCOMPARE(UiPrompt::lastRequest().text,
             QStringLiteral("Cannot read content. [ File: %1 ][ Sheet: Staff]\n"
                            "The workbook part xl/sharedStrings.xml is larger than 65536 bytes.")
                 .arg(file));
}

void TestFileSources::tablesOverTheCellLimit_data()
{
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("bound");
    // Four columns and the header: 16 cells with three rows.
    QTest::newRow("text at the limit") << false << 3 << true;
    QTest::newRow("text over the limit") << false << 4 << false;
    QTest::newRow("workbook at the limit") << true << 3 << true;
    QTest::newRow("workbook over the limit") << true << 4 << false;
}

void TestFileSources::tablesOverTheCellLimit()
{
    QFETCH(bool, workbook);
    QFETCH(int, rows);
    QFETCH(bool, bound);
    TableData::setCellLimit(16);
    DBControl binding;
    QString path;
    if (workbook) {
        path = m_folder + QStringLiteral("/staff.xlsx");
        QVERIFY(makeLargeWorkbook(path, rows, 2000));
        binding.m_tableName = QStringLiteral("Staff");
        binding.m_connectString = workbookSource(path);
    } else {
        QByteArray csv = "Name,City,Born,Photo\n";
        for (int i = 0; i < rows; ++i)
            csv += QStringLiteral("Name %1,City %1,1960-02-07,photo_%1.jpg\n").arg(i).toUtf8();
        path = m_folder + QStringLiteral("/staff.csv");
        QVERIFY(TestHarness::writeFile(path, csv));
        binding.m_tableName = QStringLiteral("staff.csv");
        binding.m_connectString = textSource(m_folder);
    }
    UiPrompt::clearHistory();
    QCOMPARE(binding.reconnect(workbook ? DbWorkbook : DbTextFile), bound);
    if (bound) {
        QCOMPARE(binding.m_model->rowCount(), rows);
        QVERIFY(UiPrompt::history().isEmpty());
        return;
    }
    const QString limit = QStringLiteral("The table has more than 16 cells, the most a data source may have.");
    QCOMPARE(UiPrompt::lastRequest().text,
             workbook ? QStringLiteral("Cannot read content. [ File: %1 ][ Sheet: Staff]\n%2").arg(path, limit)
                      : QStringLiteral("Read database fail!\n") + limit);
}

void TestFileSources::damagedWorkbookParts_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("error");
    // The sheet ends early.
    QTest::newRow("cut sheet") << QByteArray("</sheetData></worksheet>") << QByteArray("")
                               << "The workbook part xl/worksheets/sheet1.xml is damaged: Premature end of document.";
    // A cell names a shared string that is not there.
    QTest::newRow("missing shared string") << QByteArray("<v>12</v>") << QByteArray("<v>99</v>")
                                           << "The sheet Staff refers to a shared string that is not there.";
}

void TestFileSources::damagedWorkbookParts()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, error);
    const QString file = m_folder + QStringLiteral("/staff.xlsx");
    // Beside it, the sheet rewritten (staff.xlsx.new).
    QVERIFY(makeLargeWorkbook(file, 3, 2000,
                              {QStringLiteral("--replace"), QString::fromLatin1(from), QString::fromLatin1(to)}));
    TableData table;
    QString reason;
    QVERIFY(!WorkbookReader::readSheet(file + QStringLiteral(".new"), QStringLiteral("Staff"), &table, &reason));
    QCOMPARE(reason, error);
}

namespace {

// Values that look like numbers, as a text file writes them (and as the
// text cells of values.xlsx and values.xls hold them).
const char *const kWrittenValues[] = {"8944000000000000001", "12345678901234567890", "+4420", "1.50", "2.0", "1e3",
                                      "-0",                  "1234567.5"};

} // namespace

void TestFileSources::valuesKeepTheirText_data()
{
    QTest::addColumn<QString>("connectString");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("printed");
    QStringList written;
    for (const char *value : kWrittenValues)
        written << QLatin1String(value);
    const QString xlsx = workbookSource(fixture("values.xlsx"));
    const QString xls = QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls)};DBQ=") + fixture("values.xls");
    QTest::newRow("text file") << QString() << "values.csv" << "AsText" << written;
    QTest::newRow(".xlsx, text cells") << xlsx << "Values$" << "AsText" << written;
    // Number cells as their value: every digit of a whole number the file
    // writes ("12345678901234567890"), the others without loss or exponent.
    QTest::newRow(".xlsx, number cells")
        << xlsx << "Values$" << "AsNumber"
        << QStringList{"8944000000000000000", "12345678901234567890", "4420", "1.5", "2",
                       "100000000000000000000", "0", "1234567.5"};
    QTest::newRow(".xls, text cells") << xls << "Values$" << "AsText" << written;
    QTest::newRow(".xls, number cells")
        << xls << "Values$" << "AsNumber"
        << QStringList{"8944000000000000000", "12345678901234567000", "4420", "1.5", "2",
                       "100000000000000000000", "0", "1234567.5"};
}

// A value prints as it is written, also in a column of numbers only (which
// still sorts as numbers: its field is a number).
void TestFileSources::valuesKeepTheirText()
{
    QFETCH(QString, connectString);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QStringList, printed);
    if (connectString.isEmpty()) {
        QByteArray csv = "Label,AsText\n";
        for (const char *value : kWrittenValues)
            csv += QByteArray("v,") + value + '\n';
        QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/values.csv"), csv));
        connectString = textSource(m_folder);
    }
    QSqlDatabase db = open(connectString);
    QSqlRecord record;
    const QList<QVariantList> rows =
        selectAll(db, QStringLiteral("SELECT [%1] FROM [%2]").arg(column, table), &record);
    QCOMPARE(record.field(0).type(), QVariant::Double);
    QStringList shown;
    for (const QVariantList &row : rows)
        shown << RecordText::of(row.at(0));
    QCOMPARE(shown, printed);
}

void TestFileSources::numbersSortAndCompareByValue_data()
{
    QTest::addColumn<QString>("clause");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("sorted") << "ORDER BY [N]"
                            << QStringList{"-2.5", "-0", ".5", "1.50", "9", "10", "1e3", "+4420",
                                           "8944000000000000000", "8944000000000000001"};
    QTest::newRow("sorted down") << "ORDER BY [N] DESC"
                                 << QStringList{"8944000000000000001", "8944000000000000000", "+4420", "1e3", "10",
                                                "9", "1.50", ".5", "-0", "-2.5"};
    QTest::newRow("greater") << "WHERE [N] > 9"
                             << QStringList{"10", "1e3", "+4420", "8944000000000000001", "8944000000000000000"};
    QTest::newRow("equal to a decimal") << "WHERE [N] = 1.5" << QStringList{"1.50"};
    QTest::newRow("equal to a text") << "WHERE [N] = '1000'" << QStringList{"1e3"};
    QTest::newRow("zero") << "WHERE [N] = 0" << QStringList{"-0"};
    QTest::newRow("every digit") << "WHERE [N] = 8944000000000000001" << QStringList{"8944000000000000001"};
    QTest::newRow("between") << "WHERE [N] BETWEEN -1 AND 9" << QStringList{"9", "1.50", "-0", ".5"};
    QTest::newRow("as written") << "WHERE [N] LIKE '+%'" << QStringList{"+4420"};
}

void TestFileSources::numbersSortAndCompareByValue()
{
    QFETCH(QString, clause);
    QFETCH(QStringList, values);
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/n.csv"),
                                   "N\n10\n9\n1.50\n-0\n1e3\n+4420\n8944000000000000001\n"
                                   "8944000000000000000\n-2.5\n.5\n"));
    QSqlDatabase db = open(textSource(m_folder));
    QStringList found;
    for (const QVariantList &row : selectAll(db, QStringLiteral("SELECT [N] FROM [n.csv] ") + clause))
        found << row.at(0).toString();
    QCOMPARE(found, values);
}

void TestFileSources::craftedWorkbooks_data()
{
    QTest::addColumn<QString>("shape"); // of the fixture script
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("elements"); // the markup allowed beside the cells; 0: as shipped
    QTest::addColumn<QString>("error");   // empty: the sheet is read
    QTest::addColumn<bool>("stopsEarly"); // refused within the first MB of a larger part

    const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
    const QString longCell = TableData::tooLongCellText();
    const QString inOnePlace = QStringLiteral("The workbook part %1 holds more than 32,767 characters of text in one "
                                              "place.");
    const QString attributes = QStringLiteral("The workbook part %1 has an element of more than 128 attributes.");
    const QString markup = QStringLiteral("The workbook holds more than 2,000 elements and attributes beside 16 for "
                                          "each cell and each row of the sheet.");
    QTest::newRow("a value at a cell's most") << "value" << 32767 << qint64(0) << QString() << false;
    QTest::newRow("a value longer") << "value" << 32768 << qint64(0) << longCell << false;
    QTest::newRow("a value of 4 million characters")
        << "value" << 4000000 << qint64(0) << inOnePlace.arg(sheet) << true;
    QTest::newRow("an inline string longer") << "inline" << 40000 << qint64(0) << longCell << false;
    QTest::newRow("a shared string longer") << "shared" << 40000 << qint64(0) << longCell << false;
    QTest::newRow("a CDATA value longer") << "cdata" << 40000 << qint64(0) << longCell << false;
    QTest::newRow("a row of 128 attributes") << "row-attributes" << 128 << qint64(0) << QString() << false;
    QTest::newRow("a row of 129 attributes") << "row-attributes" << 129 << qint64(0) << attributes.arg(sheet) << false;
    QTest::newRow("a row of 200,000 attributes")
        << "row-attributes" << 200000 << qint64(0) << attributes.arg(sheet) << true;
    QTest::newRow("workbook settings of 129 attributes")
        << "workbook-attributes" << 129 << qint64(0) << attributes.arg(QStringLiteral("xl/workbook.xml")) << false;
    QTest::newRow("comments within the budget") << "comments" << 1000 << qint64(2000) << QString() << false;
    QTest::newRow("a million comments") << "comments" << 1000000 << qint64(2000) << markup << true;
    QTest::newRow("a million instructions") << "instructions" << 1000000 << qint64(2000) << markup << true;
    QTest::newRow("a document type") << "doctype" << 3 << qint64(0)
                                     << QStringLiteral("The workbook part %1 has a document type declaration, which "
                                                       "workbooks may not have.")
                                            .arg(sheet)
                                     << false;
    QTest::newRow("4,096 sheets") << "sheets" << 4096 << qint64(0) << QString() << false;
    QTest::newRow("4,097 sheets") << "sheets" << 4097 << qint64(0) << TableData::tooManySheetsText() << false;
    QTest::newRow("2,000 columns") << "columns" << 2000 << qint64(0) << QString() << false;
    QTest::newRow("2,001 columns") << "columns" << 2001 << qint64(0) << TableData::tooManyColumnsText() << false;
    // (The million elements they hold are allowed here, so that the
    // namespaces are what is refused.)
    QTest::newRow("namespaces declared at once")
        << "namespaces" << 3 << qint64(2000000)
        << QStringLiteral("The workbook part %1 declares more than 256 namespaces at once.").arg(sheet) << false;
    QTest::newRow("10,001 parts") << "parts" << 10001 << qint64(0)
                                  << QStringLiteral("The workbook has more than 10,000 parts.") << false;

    // What reading costs follows the workbook's own bytes. The cell limit
    // is 100,000 here for the sparse rows and the tiny cells.
    QTest::newRow("a format of 10,000 characters used by 1,000 styles")
        << "formats" << 10000 << qint64(0) << QString() << false;
    const QString longName = QStringLiteral("The workbook names a sheet of more than 31 characters, which workbooks "
                                            "may not have.");
    QTest::newRow("sheet names of 31 characters") << "sheet-names" << 31 << qint64(0) << QString() << false;
    QTest::newRow("sheet names of 32 characters") << "sheet-names" << 32 << qint64(0) << longName << false;
    QTest::newRow("sheet names of 40,000 characters") << "sheet-names" << 40000 << qint64(0) << longName << true;
    QTest::newRow("sparse rows within the cell limit") << "sparse" << 40 << qint64(0) << QString() << false;
    QTest::newRow("sparse rows over the cell limit")
        << "sparse" << 60 << qint64(0) << TableData::tooManyCellsText(100000) << false;
    QTest::newRow("tiny cells within the cell limit") << "tiny-cells" << 99000 << qint64(0) << QString() << false;
    QTest::newRow("tiny cells over the cell limit")
        << "tiny-cells" << 100010 << qint64(0) << TableData::tooManyCellsText(100000) << false;
    QTest::newRow("nesting 256 deep") << "nesting" << 254 << qint64(0) << QString() << false;
    QTest::newRow("nesting 257 deep")
        << "nesting" << 255 << qint64(0)
        << QStringLiteral("The workbook part %1 nests elements more than 256 deep.").arg(sheet) << false;
    QTest::newRow("nesting 1,000,000 deep")
        << "nesting" << 1000000 << qint64(0)
        << QStringLiteral("The workbook part %1 nests elements more than 256 deep.").arg(sheet) << true;
}

// Every byte of a workbook's parts is charged while it is read: a workbook
// that holds more in one place than any real one is refused there, naming
// the limit, without reading on.
void TestFileSources::craftedWorkbooks()
{
    QFETCH(QString, shape);
    QFETCH(int, count);
    QFETCH(qint64, elements);
    QFETCH(QString, error);
    QFETCH(bool, stopsEarly);
    const QString file = m_folder + QStringLiteral("/staff.xlsx");
    QVERIFY(makeShapedWorkbook(file, shape, count));
    const bool cellShape = shape == QLatin1String("sparse") || shape == QLatin1String("tiny-cells");
    if (cellShape)
        TableData::setCellLimit(100000);
    if (elements > 0) {
        XlsxReader::Limits limits;
        limits.elements = elements;
        XlsxReader::setLimits(limits);
    }
    QString reason;
    const QStringList sheets = WorkbookReader::sheetNames(file, &reason);
    const bool workbookLevel = shape == QLatin1String("sheets") || shape == QLatin1String("workbook-attributes")
                               || shape == QLatin1String("parts") || shape == QLatin1String("sheet-names");
    QCOMPARE(reason, workbookLevel ? error : QString());
    TableData table;
    const bool read = WorkbookReader::readSheet(file, QStringLiteral("Staff"), &table, &reason);
    QCOMPARE(reason, error);
    QCOMPARE(read, error.isEmpty());
    if (stopsEarly)
        QVERIFY2(XlsxReader::inflatedBytes() < 1024 * 1024, qPrintable(QString::number(XlsxReader::inflatedBytes())));
    // A number format is looked at once, whatever number of styles use it.
    QVERIFY2(XlsxReader::formatCharacters() <= qMax(count, 1000),
             qPrintable(QString::number(XlsxReader::formatCharacters())));
    if (!read && cellShape) {
        // Refused before the work: tiny cells before any value is built,
        // sparse rows before the empty cells between their values are.
        const qint64 most = shape == QLatin1String("tiny-cells") ? 0 : count + 16;
        QVERIFY2(XlsxReader::cellsHeld() <= most, qPrintable(QString::number(XlsxReader::cellsHeld())));
    }
    if (!read)
        return;
    if (shape == QLatin1String("sheets")) {
        QCOMPARE(sheets.size(), count);
    } else if (shape == QLatin1String("sheet-names")) {
        QCOMPARE(sheets.size(), 65);
        QCOMPARE(sheets.first().size(), count);
    } else if (shape == QLatin1String("sparse")) {
        QCOMPARE(table.columnCount(), 2000);
        QCOMPARE(table.rows.size(), 3 + count);
        QCOMPARE(table.rows.last().at(1999).toString(), QString::number(count - 1));
    } else if (shape == QLatin1String("tiny-cells")) {
        QCOMPARE(table.rows.size(), 3 + count / 10);
        QCOMPARE(table.rows.last().at(9).toString(), QStringLiteral("1"));
    } else if (shape == QLatin1String("columns")) {
        QCOMPARE(table.columnCount(), count);
        QCOMPARE(table.rows.size(), 3);
    } else {
        QCOMPARE(table.columnNames(), (QStringList{"Name", "City", "Born", "Photo"}));
        QCOMPARE(table.rows.at(0).at(0).toString(), QStringLiteral("Name 0"));
        if (shape == QLatin1String("value"))
            QCOMPARE(table.rows.last().at(0).toString().size(), count);
    }
}

// A sheet's elements nest as deep as the XML reader allows or are refused
// for it, wherever its bytes fall into the pieces they are read in: empty
// elements, ends, comments, instructions and character data holding what
// looks like markup, quoted attributes holding "/" and ">", prefixed names,
// in random trees whose depth is around the most (the oracle: the deepest
// element as written), with padding that moves the pieces' edges; and a
// tree as deep as allowed beside many empty elements.
void TestFileSources::nestingIsToldAsTheXmlReaderTellsIt()
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
                            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c></row>"
                            "<row r=\"2\"><c r=\"A2\"><v>7</v></c></row></sheetData><extLst>";
    const QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst "
                               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
    const QString file = m_folder + QStringLiteral("/deep.xlsx");
    const QString tooDeep = XlsxReader::tooDeepText(QStringLiteral("xl/worksheets/sheet1.xml"));
    QRandomGenerator random(256);
    int refused = 0;
    constexpr int kTrees = 80;
    for (int tree = 0; tree <= kTrees; ++tree) {
        // worksheet and extLst are the first two levels.
        const int depth = tree == kTrees ? XlsxReader::MaxDepth : 2 + random.bounded(248, 262);
        const auto noise = [&random]() -> QByteArray {
            switch (random.bounded(8)) {
            case 0:
                return "<e a=\"/>\" b='/'/>";
            case 1:
                return "<!-- </x> <y/> -->";
            case 2:
                return "<?p </x><y>?>";
            case 3:
                return "<![CDATA[</x><y>]]>";
            case 4:
                return "<p:e xmlns:p=\"urn:p\" c=\">\"/>";
            case 5:
                return "<!--" + QByteArray(random.bounded(1, 40000), ' ') + "-->";
            default:
                return "<e/>";
            }
        };
        QByteArray sheet = head;
        if (tree == kTrees) {
            for (int n = 0; n < 100000; ++n)
                sheet += "<e/>";
        }
        QByteArray close;
        for (int level = 3; level <= depth; ++level) {
            for (int n = random.bounded(3); n > 0; --n)
                sheet += noise();
            const QByteArray name = level % 3 ? "x" : "q:x";
            sheet += "<" + name + (level % 3 ? "" : " xmlns:q=\"urn:q\"") + (level % 2 ? " a=\"/\">" : ">");
            close.prepend("</" + name + ">");
        }
        // Within the deepest element, an empty one is deeper still.
        const QByteArray last = noise();
        const bool empty = last.startsWith("<e") || last.startsWith("<p:");
        sheet += last + close + "</extLst></worksheet>";
        QVERIFY(XlsxWriter::write(file, sheet, strings));
        const bool deep = depth + (empty ? 1 : 0) > XlsxReader::MaxDepth;
        refused += deep ? 1 : 0;
        for (const int rows : {-1, 1}) {
            TableData table;
            QString reason;
            const bool read = WorkbookReader::readSheet(file, QStringLiteral("Staff"), &table, &reason, rows);
            QVERIFY2(read == !deep, qPrintable(QStringLiteral("tree %1 of depth %2: %3").arg(tree).arg(depth).arg(reason)));
            if (deep)
                QCOMPARE(reason, tooDeep);
            else
                QCOMPARE(table.rows.size(), 1);
        }
    }
    qInfo("%d trees, %d of them refused", kTrees + 1, refused);
    QVERIFY(refused > 0 && refused < kTrees);
}

void TestFileSources::readingIsCancelledAtEveryStep_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("statement");
    for (const char *kind : {"csv", "xlsx", "xls"}) {
        QTest::addRow("%s, preview", kind) << kind << "SELECT TOP 10 * FROM %1";
        QTest::addRow("%s, binding", kind) << kind << "SELECT * FROM %1";
    }
}

// Reading a table's file for a statement steps the driver's progress as
// it goes (a text file's passes, a workbook's parts and rows, the .xls
// helper's answers, the rows of the result), and a step cancelled
// anywhere fails the statement as cancelled and keeps nothing of a reading
// that was not whole: nothing imported or refused (the next statement
// reads the file and gives every row), a table imported before in the
// same store stays (not read again); an import that was whole before the
// step (cancelled while the result's rows are taken in) stays, and the
// next statement reads nothing again. Every step is cancelled in turn, one
// past the last too; the oracle: the statement is cancelled exactly when
// the reading came to that step (the .xls helper's answers come in pieces
// of any size, so its steps are as many as they are).
void TestFileSources::readingIsCancelledAtEveryStep()
{
    QFETCH(QString, kind);
    QFETCH(QString, statement);
    constexpr int kRows = 2500;
    const QString file = m_folder + QStringLiteral("/people.") + kind;
    QString table = QStringLiteral("[Staff$]");
    QString other = QStringLiteral("[Other$]"); // another table of the same source
    QString source = workbookSource(file);
    if (kind == QLatin1String("csv")) {
        QByteArray text = "Name,Born,Score\n";
        for (int r = 0; r < kRows; ++r)
            text += "Name " + QByteArray::number(r) + ",2021-06-" + QByteArray::number(10 + r % 20) + ","
                    + QByteArray::number(r * 7) + "\n";
        QVERIFY(TestHarness::writeFile(file, text));
        QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/other.csv"), "a\n1\n2\n"));
        table = QStringLiteral("[people.csv]");
        other = QStringLiteral("[other.csv]");
        source = textSource(m_folder);
    } else if (kind == QLatin1String("xlsx")) {
        QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
                           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                           "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>Score"
                           "</t></is></c></row>";
        QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst "
                             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>Name</t></si>";
        for (int r = 1; r <= kRows; ++r) {
            const QByteArray row = QByteArray::number(r + 1);
            sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>" + QByteArray::number(r)
                     + "</v></c><c r=\"B" + row + "\"><v>" + QByteArray::number(r * 7) + "</v></c></row>";
            strings += "<si><t>Name " + QByteArray::number(r) + "</t></si>";
        }
        QVERIFY(XlsxWriter::write(file, sheet + "</sheetData></worksheet>", strings + "</sst>"));
        other.clear(); // (one sheet)
    } else {
        BiffWriter::Book book = staffBook();
        for (int r = 2; r <= kRows; ++r) {
            book.sheets.first().records += BiffWriter::label(r, 0, 0, QStringLiteral("Name %1").arg(r))
                                           + BiffWriter::number(r, 1, 1, 40000 + r)
                                           + BiffWriter::rk(r, 2, 0, BiffWriter::rkOf(r));
        }
        BiffWriter::Sheet second;
        second.name = QStringLiteral("Other");
        second.records = BiffWriter::label(0, 0, 0, QStringLiteral("a")) + BiffWriter::rk(1, 0, 0, BiffWriter::rkOf(1))
                         + BiffWriter::rk(2, 0, 0, BiffWriter::rkOf(2));
        book.sheets << second;
        QVERIFY(TestHarness::writeFile(file, xlsFile(book)));
    }
    const int rows = statement.contains(QLatin1String("TOP")) ? 10 : kRows;
    const QString select = statement.arg(table);

    CountingProgress counting;
    FileSqlDriver::setProgress(&counting);
    const auto restore = qScopeGuard([] { FileSqlDriver::setProgress(nullptr); });
    // Not cancelled: the steps of the reading.
    int steps = 0;
    {
        QSqlDatabase db = open(source);
        QCOMPARE(selectAll(db, select).size(), rows);
        steps = counting.steps;
        QVERIFY(steps >= 1);
        // The result's rows step it too, every so many.
        QVERIFY(rows < kRows || steps > kRows / RowProgress::StepRows);
        QCOMPARE(counting.outOfRange, 0);
        QVERIFY(counting.finished >= 1);
        db.close();
    }
    qInfo("%d steps of the reading, each cancelled in turn", steps);
    for (int at = 1; at <= steps + 1; ++at) {
        const QString where = QStringLiteral("cancelled at step %1 of %2").arg(at).arg(steps);
        QSqlDatabase db = open(source);
        counting.reset(0);
        if (!other.isEmpty())
            QCOMPARE(selectAll(db, QStringLiteral("SELECT * FROM ") + other).size(), 2);
        const int imports = FileSqlDriver::importCount();
        const int reads = FileSqlDriver::readCount();
        counting.reset(at);
        QSqlQuery query(db);
        const bool ran = query.exec(select);
        const bool cancelled = counting.steps == at;
        if (kind != QLatin1String("xls"))
            QCOMPARE(cancelled, at <= steps);
        QVERIFY2(ran != cancelled, qPrintable(where + QStringLiteral(": ") + query.lastError().text()));
        QVERIFY2(counting.finished >= 1, qPrintable(where));
        QCOMPARE(counting.outOfRange, 0);
        // Imported whole before the step that was cancelled, or not at all.
        const bool whole = FileSqlDriver::importCount() == imports + 1;
        QVERIFY2(whole || FileSqlDriver::importCount() == imports, qPrintable(where));
        QCOMPARE(FileSqlDriver::readCount(), reads + (whole ? 1 : 0));
        if (cancelled) {
            QVERIFY2(WaitNotice::cancelled(query.lastError()), qPrintable(where));
            QCOMPARE(query.lastError().text(), FileSqlDriver::cancelledText());
            // The first step is never the result's.
            QVERIFY2(at > 1 || !whole, qPrintable(where));
        }
        query = QSqlQuery();
        // The table imported before is not read again; the file is read
        // whole (for a preview too) and imported.
        counting.reset(0);
        if (!other.isEmpty())
            QCOMPARE(selectAll(db, QStringLiteral("SELECT * FROM ") + other).size(), 2);
        const QList<QVariantList> read = selectAll(db, select);
        QVERIFY2(read.size() == rows, qPrintable(where));
        QCOMPARE(read.last().first().toString(),
                 QStringLiteral("Name %1").arg(kind == QLatin1String("csv") ? rows - 1 : rows));
        QCOMPARE(FileSqlDriver::importCount(), imports + 1);
        QCOMPARE(FileSqlDriver::readCount(), reads + 1);
        db.close();
    }
}

// While a file is read into a store (its progress handles events, which
// may bring another statement on the same source), a statement on a table
// held as its file stands runs, one that would read another file is told
// the source is still reading (nothing of it remembered), and the first
// reading goes on whole.
void TestFileSources::statementWhileAFileIsReadReadsNoOther()
{
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/held.csv"), "a\n1\n"));
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/waiting.csv"), "b\n2\n3\n"));
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/big.csv"), QByteArray("n\n") + QByteArray("1\n").repeated(3000)));
    QSqlDatabase db = open(textSource(m_folder));
    QSqlDatabase other = open(textSource(m_folder));
    QCOMPARE(selectAll(db, QStringLiteral("SELECT * FROM [held.csv]")).size(), 1);

    // At the reading's second step (its rows going into the store),
    // statements on the other connection.
    class Meddling : public RowProgress
    {
    public:
        bool step(qint64, qint64) override
        {
            if (steps++ == 1) {
                QSqlQuery held(*other);
                heldRan = held.exec(QStringLiteral("SELECT * FROM [held.csv]")) && held.next();
                QSqlQuery waiting(*other);
                waitingRan = waiting.exec(QStringLiteral("SELECT * FROM [waiting.csv]"));
                waitingError = waiting.lastError().text();
            }
            return true;
        }
        void finish() override {}
        QSqlDatabase *other = nullptr;
        int steps = 0;
        bool heldRan = false;
        bool waitingRan = true;
        QString waitingError;
    } meddling;
    meddling.other = &other;
    FileSqlDriver::setProgress(&meddling);
    const auto restore = qScopeGuard([] { FileSqlDriver::setProgress(nullptr); });
    const int reads = FileSqlDriver::readCount();
    QCOMPARE(selectAll(db, QStringLiteral("SELECT * FROM [big.csv]")).size(), 3000);
    QVERIFY(meddling.steps > 2);
    QVERIFY(meddling.heldRan);
    QVERIFY(!meddling.waitingRan);
    QCOMPARE(meddling.waitingError, QStringLiteral("The data source is still reading a table."));
    QCOMPARE(FileSqlDriver::readCount(), reads + 1);
    // Once the reading is done, the other file is read.
    QCOMPARE(selectAll(other, QStringLiteral("SELECT * FROM [waiting.csv]")).size(), 2);
}

// Rows of many cells showing a long text each step the progress on their
// own, whatever their number: the box's Cancel answers between them. The
// same rows of a short text step it only every so many rows.
void TestFileSources::rowsThatHoldMuchStepTheProgressSooner()
{
    constexpr int kRowsOfText = 6;
    constexpr int kColumns = 200;
    int steps[2] = {0, 0};
    for (const bool longText : {false, true}) {
        QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                           "<row r=\"1\">";
        for (int c = 0; c < kColumns; ++c)
            sheet += "<c t=\"inlineStr\"><is><t>C" + QByteArray::number(c) + "</t></is></c>";
        sheet += "</row>";
        for (int r = 2; r < 2 + kRowsOfText; ++r) {
            sheet += "<row r=\"" + QByteArray::number(r) + "\">";
            for (int c = 0; c < kColumns; ++c)
                sheet += "<c t=\"s\"><v>0</v></c>";
            sheet += "</row>";
        }
        sheet += "</sheetData></worksheet>";
        const QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                   "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>"
                                   + QByteArray(longText ? 20000 : 1, 'a') + "</t></si></sst>";
        const QString file = m_folder + (longText ? QStringLiteral("/long.xlsx") : QStringLiteral("/short.xlsx"));
        QVERIFY(XlsxWriter::write(file, sheet, strings));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        CountingProgress counting;
        TableData table;
        QString error;
        QVERIFY2(XlsxReader::readSheet(in.readAll(), QStringLiteral("Staff"), &table, &error, -1, nullptr, &counting),
                 qPrintable(error));
        QCOMPARE(table.rows.size(), kRowsOfText);
        QCOMPARE(table.rows.last().value(kColumns - 1).toString().size(), longText ? 20000 : 1);
        steps[longText ? 1 : 0] = counting.steps;
    }
    // One step more after each row of the long text but the last.
    QVERIFY2(steps[1] >= steps[0] + kRowsOfText - 1, qPrintable(QStringLiteral("%1 and %2 steps").arg(steps[0]).arg(steps[1])));
}

// The cells of a sheet that show shared strings step the progress while
// the strings' indices are put in order (millions of them take seconds):
// no more than 65,536 indices apart, from the first, and a step there
// cancels the reading.
void TestFileSources::sharedStringCellsStepTheProgressWhileSorted()
{
    constexpr int kRows = 20000;
    constexpr int kColumns = 10;
    constexpr qint64 kIndices = (kRows + 1) * kColumns; // the header's too
    constexpr qint64 kMostApart = 65536;
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 1; r <= kRows + 1; ++r) {
        sheet += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < kColumns; ++c)
            sheet += "<c t=\"s\"><v>" + QByteArray::number((r * 7 + c * 13) % 1000) + "</v></c>";
        sheet += "</row>";
    }
    QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (int s = 0; s < 1000; ++s)
        strings += "<si><t>S" + QByteArray::number(s) + "</t></si>";
    const QString file = m_folder + QStringLiteral("/sorted.xlsx");
    QVERIFY(XlsxWriter::write(file, sheet + "</sheetData></worksheet>", strings + "</sst>"));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();

    // Each step told, and the steps over the indices (each pass from 0).
    struct Watch : CountingProgress
    {
        bool step(qint64 done, qint64 total) override
        {
            if (total == kIndices) {
                sorting << steps + 1;
                if (done < last)
                    last = 0; // the next pass
                if (done - last > kMostApart)
                    ++tooFarApart;
                last = done;
            } else {
                last = 0;
            }
            return CountingProgress::step(done, total);
        }
        QVector<int> sorting; // the steps over the indices
        qint64 last = 0;
        int tooFarApart = 0;
    } watch;
    TableData table;
    QString error;
    QVERIFY2(XlsxReader::readSheet(bytes, QStringLiteral("Staff"), &table, &error, -1, nullptr, &watch),
             qPrintable(error));
    QCOMPARE(table.rows.size(), kRows);
    QCOMPARE(table.rows.last().value(kColumns - 1).toString(), QStringLiteral("S%1").arg(((kRows + 1) * 7 + (kColumns - 1) * 13) % 1000));
    QVERIFY2(watch.sorting.size() >= 2 * (kIndices / kMostApart), qPrintable(QString::number(watch.sorting.size())));
    QCOMPARE(watch.tooFarApart, 0);
    QCOMPARE(watch.outOfRange, 0);

    // Cancelled at the first of those steps, at one amid them and at the
    // last: nothing read, and no reason.
    const QVector<int> &sorting = watch.sorting;
    for (const int at : {sorting.first(), sorting.at(sorting.size() / 2), sorting.last()}) {
        CountingProgress cancelling;
        cancelling.reset(at);
        TableData cancelled;
        error = QStringLiteral("untouched");
        QVERIFY(!XlsxReader::readSheet(bytes, QStringLiteral("Staff"), &cancelled, &error, -1, nullptr, &cancelling));
        QCOMPARE(cancelling.steps, at);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(cancelled.rows.isEmpty());
    }
}

void TestFileSources::refusedReadingIsCancelledAtEveryStep_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("statement");
    // A text file's preview stops before the end, where the refusal is.
    QTest::newRow("csv, binding") << "csv" << "SELECT * FROM %1";
    QTest::newRow("xlsx, preview") << "xlsx" << "SELECT TOP 10 * FROM %1";
    QTest::newRow("xlsx, binding") << "xlsx" << "SELECT * FROM %1";
}

// A file refused only at its end (a text file's quote left open, a
// workbook's last cell over the most a cell may hold): a reading of it
// cancelled at any step fails as cancelled and remembers no refusal, so the
// next statement reads the file and is refused for its own reason, which
// is remembered from then on (a third statement reads nothing). Each step
// is cancelled in turn, on a file of its own (the refusal of one is kept
// beyond its connection).
void TestFileSources::refusedReadingIsCancelledAtEveryStep()
{
    QFETCH(QString, kind);
    QFETCH(QString, statement);
    constexpr int kRows = 2500;
    const bool text = kind == QLatin1String("csv");
    // The file of the reading cancelled at a step (0: none), and its table.
    const auto write = [&](int at, QString *table) {
        const QString name = QStringLiteral("late%1.").arg(at) + kind;
        const QString file = m_folder + QLatin1Char('/') + name;
        *table = text ? QLatin1Char('[') + name + QLatin1Char(']') : QStringLiteral("[Staff$]");
        if (text) {
            // Over a few of the pieces the file is read in.
            QByteArray bytes = "Name,Score,Note\n";
            for (int r = 0; r < kRows; ++r)
                bytes += "Name " + QByteArray::number(r) + "," + QByteArray::number(r * 7) + ","
                         + QByteArray(1200, 'n') + "\n";
            return TestHarness::writeFile(file, bytes + "\"open,1\n") ? textSource(m_folder) : QString();
        }
        QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
                           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                           "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c></row>";
        for (int r = 2; r <= kRows + 1; ++r) {
            const QByteArray row = QByteArray::number(r);
            sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"inlineStr\"><is><t>Name " + row
                     + "</t></is></c></row>";
        }
        const QByteArray row = QByteArray::number(kRows + 2);
        sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"inlineStr\"><is><t>" + QByteArray(32768, 'x')
                 + "</t></is></c></row></sheetData></worksheet>";
        const QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst "
                                   "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
        return XlsxWriter::write(file, sheet, strings) ? workbookSource(file) : QString();
    };

    CountingProgress counting;
    FileSqlDriver::setProgress(&counting);
    const auto restore = qScopeGuard([] { FileSqlDriver::setProgress(nullptr); });
    // Not cancelled: the refusal, and the steps before it.
    QString table;
    QString source = write(0, &table);
    QVERIFY(!source.isEmpty());
    QString refusal;
    int steps = 0;
    {
        QSqlDatabase db = open(source);
        QSqlQuery query(db);
        QVERIFY(!query.exec(statement.arg(table)));
        refusal = query.lastError().text();
        QVERIFY2(!refusal.isEmpty() && !WaitNotice::cancelled(query.lastError()), qPrintable(refusal));
        steps = counting.steps;
        QVERIFY(steps >= 2);
        QCOMPARE(counting.outOfRange, 0);
        db.close();
    }
    qInfo("%d steps of the reading before \"%s\", each cancelled in turn", steps, qPrintable(refusal));
    for (int at = 1; at <= steps; ++at) {
        const QString where = QStringLiteral("cancelled at step %1 of %2").arg(at).arg(steps);
        source = write(at, &table);
        QVERIFY(!source.isEmpty());
        const QString select = statement.arg(table);
        QSqlDatabase db = open(source);
        const int reads = FileSqlDriver::readCount();
        counting.reset(at);
        QSqlQuery cancelled(db);
        QVERIFY2(!cancelled.exec(select), qPrintable(where));
        QCOMPARE(counting.steps, at);
        QVERIFY2(WaitNotice::cancelled(cancelled.lastError()),
                 qPrintable(where + QStringLiteral(": ") + cancelled.lastError().text()));
        QCOMPARE(FileSqlDriver::readCount(), reads);
        // Read again, and refused for its reason; then refused without
        // being read.
        counting.reset(0);
        for (int statements = 1; statements <= 2; ++statements) {
            QSqlQuery query(db);
            QVERIFY2(!query.exec(select), qPrintable(where));
            QCOMPARE(query.lastError().text(), refusal);
            QCOMPARE(FileSqlDriver::readCount(), reads + 1);
        }
        db.close();
    }
}

TOMBRA_TEST_MAIN(TestFileSources)
#include "tst_filesources.moc"

void TestFileSources::textLimits_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("cells");
    QTest::addColumn<qint64>("characters");
    QTest::addColumn<QString>("error"); // empty: the file is read whole

    // 6 cells holding 32 characters, the column names among them.
    const QByteArray staff = "Name,City,Born\r\nAnne,Berlin,1960-02-07\r\n";
    QTest::newRow("at both limits") << staff << qint64(6) << qint64(32) << QString();
    QTest::newRow("one character over") << staff << qint64(6) << qint64(31)
                                        << "The file holds more than 31 characters of text.";
    QTest::newRow("one cell over") << staff << qint64(5) << qint64(32)
                                   << "The table has more than 5 cells, the most a data source may have.";
    // Quotes and delimiters are no text; a doubled quote is one character,
    // a line break inside quotes is one too: 3 + 3 characters.
    QTest::newRow("quoted text counts as it is read")
        << QByteArray("\"a\"\"b\",\"x\ny\"\n") << qint64(2) << qint64(5)
        << "The file holds more than 5 characters of text.";
    QTest::newRow("blank lines and empty cells hold no text")
        << QByteArray("\n\r\n,,\n\n\"\",\n") << qint64(5) << qint64(0) << QString();
}

void TestFileSources::textLimits()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, cells);
    QFETCH(qint64, characters);
    QFETCH(QString, error);
    TableData::setCellLimit(cells);
    CsvReader::Limits limits;
    limits.text = characters;
    CsvReader::setLimits(limits);
    TableData table;
    QString reason;
    const bool read = CsvReader::read(text, QLatin1Char(','), false, QString(), &table, &reason);
    QCOMPARE(reason, error);
    QCOMPARE(read, error.isEmpty());
    QCOMPARE(table.overLimit, !read);
    if (read)
        QCOMPARE(table.cells, cells);
    else
        QVERIFY(table.rows.isEmpty() && table.header.isEmpty());
}

void TestFileSources::textOverALimitIsRefusedWhereItPassesIt()
{
    // A long text at the start, then 8 MB more: the reading stops in the
    // first piece, before the rest is read or any cell is built.
    QByteArray text = "Name\n" + QByteArray(5000, 'x') + "\n";
    while (text.size() < 8 * 1024 * 1024)
        text += "Anne\n";
    CsvReader::Limits limits;
    limits.text = 4096;
    CsvReader::setLimits(limits);
    QBuffer buffer(&text);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    TableData table;
    QString reason;
    QVERIFY(!CsvReader::read(&buffer, QLatin1Char(','), true, QString(), &table, &reason));
    QCOMPARE(reason, QStringLiteral("The file holds more than 4,096 characters of text."));
    QVERIFY2(buffer.pos() <= 2 * 1024 * 1024, qPrintable(QString::number(buffer.pos())));

    // Bound as a data source, the refusal names the limit.
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/staff.csv"), text));
    DBControl binding;
    binding.m_tableName = QStringLiteral("staff.csv");
    binding.m_connectString = textSource(m_folder);
    UiPrompt::clearHistory();
    QVERIFY(!binding.reconnect(DbTextFile));
    QVERIFY(!binding.m_model);
    QCOMPARE(UiPrompt::lastRequest().text,
             QStringLiteral("Read database fail!\nThe file holds more than 4,096 characters of text."));
}

// A wide record, then many narrow ones (found by the fuzz target): each row
// kept holds room for its own cells only, or the table grows with the
// widest row times the rows.
void TestFileSources::rowsAfterAWideOneHoldTheirOwnWidth()
{
    const QByteArray text = QByteArray(",").repeated(1999) + "\n" + QByteArray("1\n").repeated(2000);
    const TableData table = readText(text, QLatin1Char(','), false, QString());
    QCOMPARE(table.rows.size(), 2001);
    QCOMPARE(table.rows.first().size(), 2000);
    QCOMPARE(table.rows.last().size(), 1);
    QVERIFY2(table.rows.last().capacity() < 16, qPrintable(QString::number(table.rows.last().capacity())));
}

void TestFileSources::workbookWorkBudget_data()
{
    QTest::addColumn<int>("tinyStrings");
    QTest::addColumn<int>("emptyRows");
    QTest::addColumn<qint64>("elements");
    QTest::addColumn<bool>("read");

    // Four rows of 16 cells allow 16 * 20 elements more; the parts read
    // hold about 140 elements and attributes beside the tiny strings (two
    // elements each) and the empty rows (an element and two attributes
    // each, within the 16 each row allows).
    QTest::newRow("tiny strings within the budget") << 1000 << 0 << qint64(2100) << true;
    QTest::newRow("tiny strings over the budget") << 2000 << 0 << qint64(3000) << false;
    QTest::newRow("empty rows earn their markup") << 0 << 4000 << qint64(3000) << true;
}

void TestFileSources::workbookWorkBudget()
{
    QFETCH(int, tinyStrings);
    QFETCH(int, emptyRows);
    QFETCH(qint64, elements);
    QFETCH(bool, read);
    const QString file = m_folder + QStringLiteral("/staff.xlsx");
    QVERIFY(makeCraftedWorkbook(file, 3, tinyStrings, emptyRows));
    XlsxReader::Limits limits;
    limits.elements = elements;
    XlsxReader::setLimits(limits);

    TableData table;
    QString reason;
    QCOMPARE(WorkbookReader::readSheet(file, QStringLiteral("Staff"), &table, &reason), read);
    if (!read) {
        QCOMPARE(reason,
                 QStringLiteral("The workbook holds more than %1 elements and attributes beside 16 for each cell "
                                "and each row of the sheet.")
                     .arg(TableData::limitText(elements)));
        return;
    }
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    QCOMPARE(table.columnNames(), (QStringList{"Name", "City", "Born", "Photo"}));
    QCOMPARE(table.rows.size(), 3);
    QCOMPARE(table.rows.at(2).at(0).toString(), QStringLiteral("Name 2"));
    QCOMPARE(table.rows.at(2).at(2).toDate(), QDate(1960, 2, 9));
    QCOMPARE(table.rows.at(2).at(3).toString(), QStringLiteral("photo_2.jpg"));
}
