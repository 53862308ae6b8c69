/*
 * Runs the data-source wizard end to end under QtTest. Each test writes a text file or workbook
 * into a fresh folder and queues a scripted dialog reply with UiPrompt. It then calls
 * DBControl::connectWithWizard, and the queued callback walks the kind page, the file page and the
 * preview page, writing what it saw into a FileChoice. After the run, the test checks that
 * FileChoice, the bound model, Schema.ini's bytes, UiPrompt's request history and the process-wide
 * reader counters. Tests that lower global limits or swap handlers put the defaults back through
 * qScopeGuard, so the next test starts from them.
 */
#include "support/BiffWriter.h"
#include "support/ChildProcess.h"
#include "support/CountingProgress.h"
#include "support/FifoGuard.h"
#include "support/SchemaIniText.h"
#include "support/ShippedGerman.h"
#include "support/TestHarness.h"
#include "support/XlsxWriter.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/CsvReader.h"
#include "database/DBControl.h"
#include "database/FileSqlDriver.h"
#include "database/SelectDatabaseWizard.h"
#include "database/SelectFilePage.h"
#include "database/TablePreviewPage.h"
#include "database/TableData.h"
#include "database/XlsReader.h"
#include "database/XlsxReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSqlField>
#include <QSqlRecord>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSqlError>
#include <QScopeGuard>
#include <QSqlQueryModel>
#include <QStyledItemDelegate>
#include <QTextCodec>

#include <unistd.h>

namespace {

// Appends the name to the database folder under TOMBRA_TEST_DATA. The file's existence is not
// checked here; a missing fixture shows up later as a failed bind.
QString fixture(const char *name)
{
    return QStringLiteral(TOMBRA_TEST_DATA "/database/") + QLatin1String(name);
}

// The values are indices into the first page's radio buttons, in findChildren order, because the
// scripts call .at(kind). firstPage checks the routing: 0 leads to the file page, 1 sets
// dbFileType to dbFromXLS, and 2 leads to the data-source page.
enum Kind { TextKind = 0, WorkbookKind = 1, OdbcKind = 2 };

// What a scripted wizard run chooses on the file page, and what it saw.
struct FileChoice
{
    // Chooses the radio button on the first page; OdbcKind never reaches a SelectFilePage, so the
    // script stops after the first Next.
    Kind kind = TextKind;
    QString file;          // put into the file name
    bool typed = false;    // key by key, ending with Enter (else put in at once)
    QString browseReply;   // chosen through the browse button instead (workbooks)
    // Takes precedence over typed. browseReply is queued as the file dialog's answer; an empty
    // browseReply queues a cancel instead, as cancelledBrowseEmptiesTheSheetList relies on.
    bool browse = false;
    // Matched with findText on the encoding list. A name that is not listed gives index -1, which
    // leaves the combo box with no current item.
    QString encoding = QStringLiteral("ANSI");
    // An entry found in the list, such as "<TAB>", is selected from it; any other text is typed
    // into the editable box.
    QString delimiter = QStringLiteral(",");
    // Sets the header check box. Without a header the bound columns are named F1, F2 and so on
    // (csvBinds).
    bool header = true;
    // Set on the sheet list only when non-empty; otherwise the page keeps its own selection.
    QString sheet;
    // Seen:
    QString delimiterShown;
    // Appended to and never cleared by the script, so a test that reuses a FileChoice clears it
    // first.
    QStringList sheets;
    // Read right after the file was given, before the sheet is chosen.
    bool sheetListEnabled = false;
    // -1 means the preview page was never reached with a model. 0 means the preview came up empty
    // because the table was refused.
    int previewRows = -1;
    int previewColumns = -1;
    // Row 0 of the preview, rendered as text by a QStyledItemDelegate.
    QStringList previewFirstRow;
    QString previewRefusal; // what the preview page says of a table it cannot show
};

// Builds the reply that UiPrompt applies when the wizard dialog is executed: the lambda scripts
// the pages, then the dialog ends with result. Runs expected to stop before Finish pass Rejected.
// The FileChoice is captured by pointer, so it must outlive the exec that uses the reply; every
// caller keeps it on the test's stack.
UiPrompt::Reply fileWizardReply(FileChoice *choice, int result = QDialog::Accepted)
{
    return UiPrompt::Reply::dialogDone(result, [choice](QDialog *dialog) {
        auto *wizard = qobject_cast<SelectDatabaseWizard *>(dialog);
        // Puts the wizard back on its first page, whatever state it was in, so the kind is always
        // chosen first.
        wizard->restart();
        wizard->currentPage()->findChildren<QRadioButton *>().at(choice->kind)->setChecked(true);
        wizard->next();
        auto *page = qobject_cast<SelectFilePage *>(wizard->currentPage());
        // The ODBC kind, or a page that refused Next, leaves a page that is not a SelectFilePage,
        // and nothing more is scripted.
        if (!page)
            return;
        if (choice->browse) {
            // Queued before the slot is called, because the file dialog the slot opens takes the
            // next queued reply.
            UiPrompt::queueReply(choice->browseReply.isEmpty() ? UiPrompt::Reply::cancel()
                                                               : UiPrompt::Reply::file(choice->browseReply));
            // Called directly as the button's slot, so no real click or event loop is needed.
            page->on_btnBrowseFile_clicked();
        } else if (choice->typed) {
            // Cleared first so the edit holds exactly the typed path. The Enter at the end lets
            // the page react as it would to typing, which for a workbook lists its sheets.
            page->fileNameEdit()->clear();
            QTest::keyClicks(page->fileNameEdit(), choice->file);
            QTest::keyClick(page->fileNameEdit(), Qt::Key_Return);
        } else {
            // Set without Enter. For a workbook the sheets are then not listed before Next, so the
            // placeholder is what gets captured ("pasted, Next").
            page->fileNameEdit()->setText(choice->file);
        }
        // The sheet list exists only on the workbook form, and the encoding list only on the text
        // form (formFollowsTheKind).
        if (page->sheetList()) {
            for (int i = 0; i < page->sheetList()->count(); ++i)
                choice->sheets << page->sheetList()->itemText(i);
            choice->sheetListEnabled = page->sheetList()->isEnabled();
            // Set after the list was captured, so sheets records the list as it was offered.
            if (!choice->sheet.isEmpty())
                page->sheetList()->setCurrentText(choice->sheet);
        }
        if (page->encodingList()) {
            page->encodingList()->setCurrentIndex(page->encodingList()->findText(choice->encoding));
            // A delimiter that is not in the list is typed into the box.
            QComboBox *delimiters = page->delimiterList();
            // For example ";" is in the list and gets selected, while "~" is not and is typed.
            const int listed = delimiters->findText(choice->delimiter);
            if (listed >= 0) {
                delimiters->setCurrentIndex(listed);
            } else {
                // Select-all then Backspace empties the box, so the typed delimiter replaces the
                // current one instead of being appended. An empty delimiter leaves the box empty.
                delimiters->lineEdit()->selectAll();
                QTest::keyClick(delimiters->lineEdit(), Qt::Key_Backspace);
                QTest::keyClicks(delimiters->lineEdit(), choice->delimiter);
            }
            // Read back after the typing, so a test can tell that the box shows exactly what was
            // entered.
            choice->delimiterShown = delimiters->currentText();
            page->headerBox()->setChecked(choice->header);
        }
        // Next would be refused on an incomplete page (a missing file, or a cancelled browse), so
        // the script stops and previewRows stays -1.
        if (!page->isComplete())
            return;
        // Next is where the preview reads the table. If Next is refused, the wizard stays on the
        // file page and the cast below gives null.
        wizard->next();
        auto *preview = qobject_cast<TablePreviewPage *>(wizard->currentPage());
        // The refusal label is shown above an empty table, so it is read whether or not the model
        // has rows.
        if (preview && !preview->refusalLabel()->isHidden())
            choice->previewRefusal = preview->refusalLabel()->text();
        if (preview && preview->previewModel()) {
            QSqlQueryModel *model = preview->previewModel();
            choice->previewRows = model->rowCount();
            choice->previewColumns = model->columnCount();
            // As the view shows them, in a locale that writes dates its own way.
            QStyledItemDelegate delegate;
            const QLocale locale(QLocale::English, QLocale::UnitedStates);
            for (int c = 0; c < model->columnCount(); ++c)
                choice->previewFirstRow << delegate.displayText(model->data(model->index(0, c)), locale);
        }
    });
}

// Builds a table of rows lines, each "i, Zoë i, "Malmö, i%7"" ending in CRLF, with an optional
// id/Name/City header, encoded with the named codec. For rows=1 and ";" the body is 0;Zoë
// 0;"Malmö, 0". The quoted city holds a comma, so a comma delimiter also tests quoting. The
// "UTF-16" codec writes a byte-order mark and "UTF-16LE" does not.
QByteArray peopleCsv(int rows, const QString &delimiter, bool header, const char *codec)
{
    QString text;
    if (header)
        text += QStringLiteral("id%1Name%1City\r\n").arg(delimiter);
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("%2%1Zoë %2%1\"Malmö, %3\"\r\n").arg(delimiter).arg(i).arg(i % 7);
    return QTextCodec::codecForName(codec)->fromUnicode(text);
}

} // namespace

// The data-source wizard's file page and preview, and binding text files
// and workbooks through it.
class TestDataSourceWizard : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls it before every test function and every data row.
    void init();

    void firstPage();
    void cancelOnTheFirstPage();
    void schemaIsWrittenOnNext();
    void typedDelimiterIsTheOneUsed_data();
    void typedDelimiterIsTheOneUsed();
    void formFollowsTheKind();
    void csvBinds_data();
    void csvBinds();
    void editedCsvAfterRefreshAndDeletedFile();
    void workbookSecondSheetBinds_data();
    void workbookSecondSheetBinds();
    void cancelledBrowseEmptiesTheSheetList();
    void unsupportedWorkbook();
    void openDocumentSpreadsheetIsRefusedWhenChosen();
    void bracketedFileNameBinds();
    void xlsBindAsksItsReaderOnceForEachAnswer();
    void xlsThatStopsAnsweringIsWaitedForOnce();
    void previewJudgesTheWholeFileAndHoldsOnlyItsRows();
    void workbookOfManyCellsPreviewsAndBinds_data();
    void workbookOfManyCellsPreviewsAndBinds();
    void refusedTableIsReadOnce_data();
    void refusedTableIsReadOnce();
    void refusedPreviewSaysWhyOnItsPage_data();
    void refusedPreviewSaysWhyOnItsPage();
    void nulInAColumnNameIsRefused();
    void encodingChosenAgainstTheFilesMark_data();
    void encodingChosenAgainstTheFilesMark();
    void specialFilesStopAtTheFilePage_data();
    void specialFilesStopAtTheFilePage();
    void valuesShowAsPrinted();
    void handWrittenSchemaKeepsEveryOtherByte();
    void unwritableFolderBindsAsChosen();
    void typedWorkbookPathListsItsSheets_data();
    void typedWorkbookPathListsItsSheets();
    void columnGoneFromTheFile();
    void germanTextsFitTheFilePage_data();
    void germanTextsFitTheFilePage();
    void readingIsCancelledAtEveryStep_data();
    void readingIsCancelledAtEveryStep();

private:
    // The shared body of unwritableFolderBindsAsChosen, run either in a child process on a
    // read-only mount or in this process on a folder without write permission.
    void bindInUnwritableFolder(const QString &folder);

    // A new folder for each test, made in init, so Schema.ini and data files never carry over from
    // one test to the next.
    QString m_folder;
};

void TestDataSourceWizard::init()
{
    // Empties the prompt history, so lastRequest and history refer only to the prompts of this
    // test.
    UiPrompt::clearHistory();
    m_folder = TestHarness::makeFolder(QStringLiteral("wizard"));
}

// Checks the kind page: three enabled choices with the first checked by default, routing by the
// checked choice, and the dbFileType field set for workbooks.
void TestDataSourceWizard::firstPage()
{
    SelectDatabaseWizard wizard;
    wizard.restart();
    const QList<QRadioButton *> kinds = wizard.currentPage()->findChildren<QRadioButton *>();
    QCOMPARE(kinds.size(), 3);
    for (QRadioButton *button : kinds)
        QVERIFY(button->isEnabled());
    QVERIFY(kinds.at(0)->isChecked());
    // nextId depends on the checked button, so it changes as soon as another kind is checked,
    // without Next being pressed.
    QCOMPARE(wizard.currentPage()->nextId(), int(SelectDatabaseWizard::FilePage));
    kinds.at(2)->setChecked(true);
    QCOMPARE(wizard.currentPage()->nextId(), int(SelectDatabaseWizard::DataSourcePage));
    kinds.at(1)->setChecked(true);
    wizard.next();
    QCOMPARE(wizard.currentId(), int(SelectDatabaseWizard::FilePage));
    QCOMPARE(wizard.field(QStringLiteral("dbFileType")).toString(), QStringLiteral("dbFromXLS"));
}

// A reply with no callback ends the dialog at once. Every result field of the wizard must then
// keep its default: no open database, empty names and source type 0.
void TestDataSourceWizard::cancelOnTheFirstPage()
{
    SelectDatabaseWizard wizard;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected));
    QCOMPARE(UiPrompt::exec(&wizard), int(QDialog::Rejected));
    QVERIFY(!wizard.m_database.isOpen());
    QVERIFY(wizard.m_tableName.isEmpty());
    QVERIFY(wizard.m_connectionString.isEmpty());
    QCOMPARE(wizard.m_sourceType, 0);
}

// Next writes the file's Schema.ini section even though the dialog is then rejected. The existing
// section for another file is kept, and the new one is appended after a blank line. The appended
// lines end in LF like the file's own, while a Schema.ini made new is written with CRLF
// (typedDelimiterIsTheOneUsed).
void TestDataSourceWizard::schemaIsWrittenOnNext()
{
    const QString file = m_folder + QStringLiteral("/list.csv");
    QVERIFY(TestHarness::writeFile(file, "a;b\n1;2\n"));
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/Schema.ini"), "[other.csv]\nFormat=TabDelimited\n"));
    FileChoice choice;
    choice.file = file;
    choice.delimiter = QStringLiteral(";");
    choice.encoding = QStringLiteral("OEM");
    choice.header = false;
    SelectDatabaseWizard wizard;
    UiPrompt::queueReply(fileWizardReply(&choice, QDialog::Rejected));
    UiPrompt::exec(&wizard);
    QFile ini(m_folder + QStringLiteral("/Schema.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // OEM is stored under its own name, and the unchecked header becomes ColNameHeader=False.
    QCOMPARE(ini.readAll(), QByteArray("[other.csv]\nFormat=TabDelimited\n\n"
                                       "[list.csv]\nFormat=Delimited(;)\nColNameHeader=False\nCharacterSet=OEM\n"));
    // No header: the columns are F1 and F2.
    QCOMPARE(choice.previewFirstRow, (QStringList{"a", "b"}));
}

// Single characters, including a letter and a blank, are stored as Delimited(c). Two characters,
// nothing at all and a double quote are refused on Next.
void TestDataSourceWizard::typedDelimiterIsTheOneUsed_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("format"); // stored; empty: refused on Next
    QTest::newRow("tilde") << "~" << "Delimited(~)";
    QTest::newRow("a letter") << "x" << "Delimited(x)";
    QTest::newRow("a blank") << " " << "Delimited( )";
    QTest::newRow("listed, typed") << ";" << "Delimited(;)";
    QTest::newRow("two characters") << "~~" << "";
    QTest::newRow("nothing") << "" << "";
    QTest::newRow("a quote") << "\"" << "";
}

// For each delimiter, checks what the box shows, what Schema.ini stores, and what the preview and
// binding read, or the refusal and that nothing was written.
void TestDataSourceWizard::typedDelimiterIsTheOneUsed()
{
    QFETCH(QString, delimiter);
    QFETCH(QString, format);
    const QString file = m_folder + QStringLiteral("/typed.csv");
    // With the empty delimiter the fields run together: "NameCity\nAnneOslo\nBobRome\n".
    QString text = QStringLiteral("Name%1City\nAnne%1Oslo\nBob%1Rome\n").arg(delimiter);
    QVERIFY(TestHarness::writeFile(file, text.toUtf8()));
    FileChoice choice;
    choice.file = file;
    choice.delimiter = delimiter;
    // Typed, not taken into the list with Enter.
    choice.typed = false;
    // Refused delimiters never reach Finish, so the reply rejects and connectWithWizard must
    // return false; accepted ones must bind.
    UiPrompt::queueReply(fileWizardReply(&choice, format.isEmpty() ? QDialog::Rejected : QDialog::Accepted));
    DBControl binding;
    QCOMPARE(binding.connectWithWizard(nullptr), !format.isEmpty());
    // The box keeps the typed text even when Next refuses it, so the message quotes exactly what
    // the operator entered.
    QCOMPARE(choice.delimiterShown, delimiter);
    QFile ini(m_folder + QStringLiteral("/Schema.ini"));
    if (format.isEmpty()) {
        // Refused with the reason, before anything is stored or read.
        QCOMPARE(choice.previewRows, -1);
        QVERIFY(!ini.exists());
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Database file"));
        QCOMPARE(UiPrompt::lastRequest().text,
                 QStringLiteral("The delimiter \"%1\" cannot be used.\nA delimiter is one character other than a "
                                "double quote or a line break, or <TAB>.")
                     .arg(delimiter));
        return;
    }
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray stored = ini.readAll();
    // startsWith, because more lines follow the Format line. The CRLF endings are those of a
    // Schema.ini made new in an empty folder.
    QVERIFY2(stored.startsWith(QStringLiteral("[typed.csv]\r\nFormat=%1\r\n").arg(format).toUtf8()), stored.constData());
    QCOMPARE(choice.previewColumns, 2);
    QCOMPARE(choice.previewFirstRow.first(), QStringLiteral("Anne"));
    // The header row gives the names, and the two data rows are the bound records.
    QCOMPARE(CheckableTableModel::fieldNames(binding.m_model), (QStringList{"Name", "City"}));
    QCOMPARE(binding.m_model->rowCount(), 2);
    QCOMPARE(binding.m_model->record(1).value(QStringLiteral("Name")).toString(), QStringLiteral("Bob"));
}

// Checks that the one SelectFilePage changes its form with the kind: the text form has the
// encoding and delimiter lists, and the workbook form has a disabled sheet list with a
// placeholder.
void TestDataSourceWizard::formFollowsTheKind()
{
    SelectDatabaseWizard wizard;
    wizard.restart();
    wizard.next();
    auto *page = qobject_cast<SelectFilePage *>(wizard.currentPage());
    QVERIFY(page);
    QCOMPARE(page->formKind(), QStringLiteral("dbFromCSV"));
    QCOMPARE(page->delimiterList()->count(), 5);
    QCOMPARE(page->delimiterList()->itemText(4), QStringLiteral("<TAB>"));
    // Editable, so that a delimiter outside the five entries can be typed.
    QVERIFY(page->delimiterList()->isEditable());
    QCOMPARE(page->encodingList()->currentText(), QStringLiteral("ANSI"));
    QVERIFY(!page->sheetList());
    // An existing folder makes the page complete; the refusal of a non-regular file comes only on
    // Next (specialFilesStopAtTheFilePage).
    page->fileNameEdit()->setText(m_folder);
    QVERIFY(page->isComplete());
    page->fileNameEdit()->setText(m_folder + QStringLiteral("/nothing.csv"));
    QVERIFY(!page->isComplete());

    // Back and Next reuse the same page object, so the page pointer stays valid and shows the
    // workbook form with the file name cleared.
    wizard.back();
    wizard.currentPage()->findChildren<QRadioButton *>().at(1)->setChecked(true);
    wizard.next();
    QCOMPARE(page->formKind(), QStringLiteral("dbFromXLS"));
    QVERIFY(page->fileNameEdit()->text().isEmpty());
    QVERIFY(!page->encodingList());
    QCOMPARE(page->sheetList()->count(), 1);
    // The placeholder before any workbook is chosen; under the German translation it reads
    // Tabelle1.
    QCOMPARE(page->sheetList()->currentText(), QStringLiteral("Sheet1"));
    QVERIFY(!page->sheetList()->isEnabled());
}

// Each row holds 10,000 records. The second row selects "<TAB>" from the list while the file holds
// real tabs, and has no mark. The third row chooses ANSI for a file that starts with a UTF-16
// mark, which the reading must follow.
void TestDataSourceWizard::csvBinds_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-8, semicolon, header") << "UTF-8" << ";" << true << peopleCsv(10000, ";", true, "UTF-8");
    QTest::newRow("UTF-16, tab, no header") << "UTF-16" << "<TAB>" << false << peopleCsv(10000, "\t", false, "UTF-16LE");
    QTest::newRow("UTF-16 with a mark, comma") << "ANSI" << "," << true << peopleCsv(10000, ",", true, "UTF-16");
}

// Binds each file through the wizard and checks the preview, the connection string, the column
// names, checking every row and sorting.
void TestDataSourceWizard::csvBinds()
{
    QFETCH(QString, encoding);
    QFETCH(QString, delimiter);
    QFETCH(bool, header);
    QFETCH(QByteArray, bytes);
    // The space in the name is kept in the table name and needs no quoting by the caller.
    const QString file = m_folder + QStringLiteral("/people list.csv");
    QVERIFY(TestHarness::writeFile(file, bytes));
    FileChoice choice;
    choice.file = file;
    choice.encoding = encoding;
    choice.delimiter = delimiter;
    choice.header = header;
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    QVERIFY(binding.connectWithWizard(nullptr));
    // The preview holds only PreviewRows of the 10,000 records.
    QCOMPARE(choice.previewRows, TablePreviewPage::PreviewRows);
    QCOMPARE(choice.previewColumns, 3);
    QCOMPARE(choice.previewFirstRow, (QStringList{"0", "Zoë 0", "Malmö, 0"}));

    QCOMPARE(binding.m_tableName, QStringLiteral("people list.csv"));
    QCOMPARE(binding.m_connectString,
             QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + m_folder);
    CheckableTableModel *model = binding.m_model;
    QCOMPARE(model->m_sourceType, int(DbTextFile));
    QCOMPARE(model->rowCount(), 10000);
    const QStringList names = header ? QStringList{"id", "Name", "City"} : QStringList{"F1", "F2", "F3"};
    QCOMPARE(CheckableTableModel::fieldNames(model), names);
    model->checkAll(true);
    // checkAll marks every record, so the count matches the 10,000 rows and not only the rows on
    // screen.
    QCOMPARE(model->checkedIndexes().size(), 10000);
    model->sort(0, Qt::DescendingOrder);
    QCOMPARE(model->data(model->index(0, 0)).toLongLong(), 9999);
}

// Checks that a refresh rereads a file edited after binding (2 rows, then 3), and that
// reconnecting to a deleted file fails with a message naming it.
void TestDataSourceWizard::editedCsvAfterRefreshAndDeletedFile()
{
    const QString file = m_folder + QStringLiteral("/list.csv");
    QVERIFY(TestHarness::writeFile(file, "n\n1\n2\n"));
    FileChoice choice;
    choice.file = file;
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    QVERIFY(binding.connectWithWizard(nullptr));
    QCOMPARE(binding.m_model->rowCount(), 2);

    QVERIFY(TestHarness::writeFile(file, "n\n1\n2\n3\n"));
    QVERIFY(binding.m_model->refresh());
    QCOMPARE(binding.m_model->rowCount(), 3);

    binding.disconnectDatabase();
    QVERIFY(QFile::remove(file));
    // Cleared so that lastRequest can only be the reconnect's error.
    UiPrompt::clearHistory();
    QVERIFY(!binding.reconnect(DbTextFile));
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Database Error"));
    QCOMPARE(UiPrompt::lastRequest().text,
             QStringLiteral("Database file is not exist. [ File: %1/list.csv]").arg(m_folder));
}

// The same three-sheet fixture as .xlsx and as .xls, each with the driver name its connection
// string must carry.
void TestDataSourceWizard::workbookSecondSheetBinds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("driver");
    QTest::newRow("xlsx") << fixture("people.xlsx") << "{Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)}";
    QTest::newRow("xls") << fixture("people.xls") << "{Microsoft Excel Driver (*.xls)}";
}

// Browses to the workbook, picks its second sheet, then checks the listed sheets, the preview, the
// connection and the types and values of the bound columns.
void TestDataSourceWizard::workbookSecondSheetBinds()
{
    QFETCH(QString, file);
    QFETCH(QString, driver);
    FileChoice choice;
    choice.kind = WorkbookKind;
    choice.browse = true;
    choice.browseReply = file;
    choice.sheet = QStringLiteral("Sheet2");
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    QVERIFY(binding.connectWithWizard(nullptr));
    QCOMPARE(choice.sheets, (QStringList{"Sheet1", "Sheet2", "Empty"}));
    QVERIFY(choice.sheetListEnabled);
    QCOMPARE(choice.previewRows, 3);
    QCOMPARE(choice.previewColumns, 5);
    QCOMPARE(choice.previewFirstRow.first(), QStringLiteral("Anne"));

    QCOMPARE(binding.m_tableName, QStringLiteral("Sheet2"));
    QCOMPARE(binding.m_connectString, QStringLiteral("DRIVER=%1;DBQ=%2").arg(driver, file));
    CheckableTableModel *model = binding.m_model;
    // The model's table name is the sheet name followed by "$", while m_tableName keeps the plain
    // sheet name.
    QCOMPARE(model->tableName(), QStringLiteral("Sheet2$"));
    QCOMPARE(model->m_sourceType, int(DbWorkbook));
    QCOMPARE(model->rowCount(), 3);
    const QSqlRecord first = model->record(0);
    QCOMPARE(first.value(QStringLiteral("Name")).toString(), QStringLiteral("Anne"));
    // Number columns keep their type (they sort as numbers); their values
    // are the text the cells show.
    QCOMPARE(first.field(QStringLiteral("Age")).type(), QVariant::LongLong);
    QCOMPARE(first.value(QStringLiteral("Age")).toString(), QStringLiteral("30"));
    // Date cells come back as dates and date-time cells as date-times, not as the numbers the
    // workbook stores.
    QCOMPARE(first.value(QStringLiteral("Born")).toDate(), QDate(1994, 5, 3));
    QCOMPARE(first.field(QStringLiteral("Score")).type(), QVariant::Double);
    QCOMPARE(first.value(QStringLiteral("Score")).toString(), QStringLiteral("2.5"));
    QCOMPARE(first.value(QStringLiteral("Joined")).toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(13, 45, 30)));
    // The third record's empty Age cell reads as null, not as 0.
    QVERIFY(model->record(2).value(QStringLiteral("Age")).isNull());
    // The folder of the chosen workbook, in canonical form, is remembered as the next browse
    // folder.
    QCOMPARE(AppSettings::value(QStringLiteral("File"), QStringLiteral("DBPath")).toString(),
             QFileInfo(file).canonicalPath());
}

// An empty browseReply queues a cancel. The sheet list is emptied yet stays enabled, and with no
// file the page is incomplete, so no preview is made.
void TestDataSourceWizard::cancelledBrowseEmptiesTheSheetList()
{
    FileChoice choice;
    choice.kind = WorkbookKind;
    choice.browse = true;
    UiPrompt::queueReply(fileWizardReply(&choice, QDialog::Rejected));
    DBControl binding;
    QVERIFY(!binding.connectWithWizard(nullptr));
    QVERIFY(choice.sheets.isEmpty());
    QVERIFY(choice.sheetListEnabled);
    QCOMPARE(choice.previewRows, -1);
}

void TestDataSourceWizard::unsupportedWorkbook()
{
    // A workbook typed in that cannot be read goes no further than Next.
    const QString file = m_folder + QStringLiteral("/book.xlsb");
    // The content does not matter; the .xlsb name alone makes the workbook unreadable, as the
    // message shows.
    QVERIFY(TestHarness::writeFile(file, QByteArray("binary workbook")));
    FileChoice choice;
    choice.kind = WorkbookKind;
    choice.file = file;
    UiPrompt::queueReply(fileWizardReply(&choice, QDialog::Rejected));
    DBControl binding;
    QVERIFY(!binding.connectWithWizard(nullptr));
    // Nothing is opened, and the preview was never reached.
    QVERIFY(!binding.isOpen());
    QCOMPARE(choice.previewRows, -1);
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Database Error"));
    QCOMPARE(UiPrompt::lastRequest().text,
             QStringLiteral("Cannot read content. [ File: %1]\nThis workbook format is not supported.").arg(file));
}

// An .ods file chosen through Browse is refused at once: the sheet list stays empty and disabled.
// The refusal is told again when Next is pressed.
void TestDataSourceWizard::openDocumentSpreadsheetIsRefusedWhenChosen()
{
    FileChoice choice;
    choice.kind = WorkbookKind;
    choice.browse = true;
    choice.browseReply = fixture("people.ods");
    UiPrompt::queueReply(fileWizardReply(&choice, QDialog::Rejected));
    DBControl binding;
    QVERIFY(!binding.connectWithWizard(nullptr));
    // Told on choosing it, with nothing to choose from and no preview.
    QVERIFY(choice.sheets.isEmpty());
    QVERIFY(!choice.sheetListEnabled);
    QCOMPARE(choice.previewRows, -1);
    const QString told = QStringLiteral("Cannot read content. [ File: %1]\nThis workbook format is not supported.")
                             .arg(fixture("people.ods"));
    int messages = 0;
    // Counts exact matches over the whole history, because other prompts may come between the two
    // refusals.
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        if (request.text == told)
            ++messages;
    }
    // Once when chosen, once more on Next.
    QCOMPARE(messages, 2);
}

// Binding an .xls through the wizard starts its reader once for the sheet
// names (the file page and the binding share the answer) and once for the
// table, which the preview reads and the binding takes; a workbook it
// refused is refused on Next without asking again.
void TestDataSourceWizard::xlsBindAsksItsReaderOnceForEachAnswer()
{
    const QString file = m_folder + QStringLiteral("/people.xls");
    QVERIFY(QFile::copy(fixture("people.xls"), file));
    FileChoice choice;
    choice.kind = WorkbookKind;
    choice.browse = true;
    choice.browseReply = file;
    choice.sheet = QStringLiteral("Sheet2");
    // runCount is process-wide and grows over earlier tests, so only the difference across the
    // bind is compared.
    int before = XlsReader::runCount();
    {
        UiPrompt::queueReply(fileWizardReply(&choice));
        DBControl binding;
        QVERIFY(binding.connectWithWizard(nullptr));
        QCOMPARE(binding.m_model->rowCount(), 3);
    }
    qInfo("a wizard bind of an .xls ran its reader %d times", XlsReader::runCount() - before);
    QCOMPARE(XlsReader::runCount() - before, 2);

    const QString damaged = m_folder + QStringLiteral("/damaged.xls");
    // A file under the .xls name whose content the reader refuses. Only the sheet-name read runs
    // (one run), and Next takes that refusal.
    QVERIFY(TestHarness::writeFile(damaged, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, 'x')));
    FileChoice refused;
    refused.kind = WorkbookKind;
    refused.browse = true;
    refused.browseReply = damaged;
    before = XlsReader::runCount();
    {
        UiPrompt::queueReply(fileWizardReply(&refused, QDialog::Rejected));
        DBControl binding;
        QVERIFY(!binding.connectWithWizard(nullptr));
    }
    // The refusal happens before the preview, so no preview model is made.
    QCOMPARE(refused.previewRows, -1);
    QCOMPARE(XlsReader::runCount() - before, 1);
}

// A workbook whose reader stops answering after the sheet names were read
// (a share that went away): the preview's wait is told, the operator
// cancels it, and the binding Finish makes does not wait for the file
// again. With the file answering again, the next wizard binds it.
void TestDataSourceWizard::xlsThatStopsAnsweringIsWaitedForOnce()
{
    const QString file = m_folder + QStringLiteral("/people.xls");
    QVERIFY(QFile::copy(fixture("people.xls"), file));
    // A reader that answers for the sheet names, then waits for ever.
    const QString stalled = TestHarness::makeFolder(QStringLiteral("stalledhelper"));
    // The script runs the real helper only when its first argument is "names", and otherwise
    // sleeps. appDirPath is pointed at this folder below, so the reader runs the script in place
    // of the helper.
    QVERIFY(TestHarness::writeFile(stalled + QStringLiteral("/tombra-xlsreader"),
                                   "#!/bin/sh\nif [ \"$1\" = names ]; then exec '"
                                       + QFile::encodeName(XlsReader::helperPath()) + "' \"$@\"; fi\nexec sleep 600\n"));
    // Owner-only read, write and execute bits, enough for the script to be run.
    QVERIFY(QFile::setPermissions(stalled + QStringLiteral("/tombra-xlsreader"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Saved so that both the explicit restore before the second bind and the scope guard can put
    // it back.
    const QString program = AppSettings::instance()->appDirPath;
    AppSettings::instance()->appDirPath = stalled;
    // The names are read before the wait is told (however long the reader
    // takes to start), and kept for the wizard.
    QString error;
    // Reads the three names through the script before any wait limit is set.
    QCOMPARE(FileSqlDriver::workbookSheets(file, &error).size(), 3);
    XlsReader::Waits waits;
    // The wait for the reader is told to the operator after 50 ms, long before the script's sleep
    // ends.
    waits.tellAfterMs = 50;
    XlsReader::setWaits(waits);
    int told = 0;
    // Every dialog prompt is answered Rejected, and the one titled "Reading the workbook" is
    // counted. Rejecting it cancels the wait.
    UiPrompt::setHandler([&told](const UiPrompt::Request &request) {
        if (request.kind == UiPrompt::Dialog && request.title == QLatin1String("Reading the workbook"))
            ++told;
        return UiPrompt::Reply::dialogDone(QDialog::Rejected);
    });
    // Restores the settings, waits and handler on every way out of the test, including a failed
    // check that returns early.
    const auto restore = qScopeGuard([&] {
        AppSettings::instance()->appDirPath = program;
        XlsReader::resetWaits();
        UiPrompt::setHandler(nullptr);
    });
    FileChoice choice;
    choice.kind = WorkbookKind;
    choice.browse = true;
    choice.browseReply = file;
    choice.sheet = QStringLiteral("Sheet2");
    const int before = XlsReader::runCount();
    UiPrompt::clearHistory();
    {
        UiPrompt::queueReply(fileWizardReply(&choice));
        DBControl binding;
        QVERIFY(!binding.connectWithWizard(nullptr));
    }
    // The preview waited and was cancelled once; the binding made on Finish did not wait again.
    QCOMPARE(told, 1);
    // One run since the count was taken: the stalled table read. The names came from the read made
    // earlier.
    QCOMPARE(XlsReader::runCount() - before, 1);
    QVERIFY2(UiPrompt::lastRequest().text.endsWith(
                 QStringLiteral("\nThe wait for the workbook people.xls was cancelled: it did not answer.")),
             qPrintable(UiPrompt::lastRequest().text));

    // Restored by hand here because the scope guard runs only when the test ends, and the second
    // bind needs the real helper and default waits.
    AppSettings::instance()->appDirPath = program;
    XlsReader::resetWaits();
    // A copy keeps the same kind, file and sheet; sheets is cleared because the script appends to
    // it.
    FileChoice again = choice;
    again.sheets.clear();
    UiPrompt::queueReply(fileWizardReply(&again));
    DBControl binding;
    QVERIFY(binding.connectWithWizard(nullptr));
    QCOMPARE(binding.m_model->rowCount(), 3);
    // The answering helper binds without the wait being told.
    QCOMPARE(told, 1);
}

// The name mixes a double quote, square brackets and a semicolon. The preview, the binding and the
// stored connection must all carry it through unchanged.
void TestDataSourceWizard::bracketedFileNameBinds()
{
    const QString name = QStringLiteral("we\"ird[1];x.csv");
    const QString file = m_folder + QLatin1Char('/') + name;
    QVERIFY(TestHarness::writeFile(file, "n,m\n1,a\n2,b\n"));
    FileChoice choice;
    choice.file = file;
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    QVERIFY(binding.connectWithWizard(nullptr));
    QCOMPARE(choice.previewRows, 2);
    // No "Database Error" prompt may be the last one; an empty history also passes.
    QVERIFY(UiPrompt::history().isEmpty() || UiPrompt::lastRequest().title != QStringLiteral("Database Error"));
    QCOMPARE(binding.m_tableName, name);
    QCOMPARE(binding.m_model->rowCount(), 2);
    QCOMPARE(binding.m_model->record(1).value(QStringLiteral("m")).toString(), QStringLiteral("b"));
    // The stored form opens again.
    binding.disconnectDatabase();
    // Reconnects from the stored table name and connection string alone, without the wizard.
    QVERIFY(binding.reconnect(DbTextFile));
    QCOMPARE(binding.m_model->rowCount(), 2);
}

void TestDataSourceWizard::previewJudgesTheWholeFileAndHoldsOnlyItsRows()
{
    const QString file = m_folder + QStringLiteral("/list.csv");
    QVERIFY(TestHarness::writeFile(file, peopleCsv(1000, ",", true, "UTF-8")));
    // The preview judges the whole file as the binding does: the header
    // and ten rows are within a cell limit that the file is over, and the
    // page says so on Next.
    TableData::setCellLimit(3 * (1 + TablePreviewPage::PreviewRows));
    // Puts the limit back to MaxCells even if a check below fails, so later tests see the default.
    const auto restore = qScopeGuard([] { TableData::setCellLimit(TableData::MaxCells); });
    FileChoice choice;
    choice.file = file;
    choice.encoding = QStringLiteral("UTF-8");
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl over;
    // importCount, readCount and rowsGathered are process-wide, so snapshots are taken and only
    // differences are compared.
    const int before = FileSqlDriver::importCount();
    const int read = FileSqlDriver::readCount();
    const qint64 gathered = CsvReader::rowsGathered();
    QVERIFY(!over.connectWithWizard(nullptr));
    const QString limit = QStringLiteral("The table has more than 33 cells, the most a data source may have.");
    // The refused preview is shown as an empty table with the reason above it.
    QCOMPARE(choice.previewRows, 0);
    QCOMPARE(choice.previewRefusal, QStringLiteral("Cannot read content.\n") + limit);
    // A table over the limit is refused while reading, before any import into the private
    // database.
    QCOMPARE(FileSqlDriver::importCount(), before);
    QCOMPARE(FileSqlDriver::readCount(), read + 1); // Finish takes the preview's refusal
    QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Read database fail!\n") + limit);

    // Within the limit the preview imports the file once, its rows going
    // one by one into the private database (none of them gathered in
    // memory, so that a file at the cell limit is not held whole), and
    // the binding takes that import.
    TableData::setCellLimit(TableData::MaxCells);
    // A new file, so this bind's reading cannot take anything remembered for list.csv.
    choice.file = m_folder + QStringLiteral("/people.csv");
    QVERIFY(TestHarness::writeFile(choice.file, peopleCsv(1000, ",", true, "UTF-8")));
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    QVERIFY(binding.connectWithWizard(nullptr));
    QCOMPARE(choice.previewRows, TablePreviewPage::PreviewRows);
    QCOMPARE(choice.previewFirstRow, (QStringList{"0", "Zoë 0", "Malmö, 0"}));
    QCOMPARE(binding.m_model->rowCount(), 1000);
    // One import serves both the preview on Next and the binding on Finish.
    QCOMPARE(FileSqlDriver::importCount(), before + 1);
    // No rows were gathered in memory, because rows went straight into the private database.
    QCOMPARE(CsvReader::rowsGathered(), gathered);
    // A changed file is read again.
    QVERIFY(TestHarness::writeFile(choice.file, peopleCsv(5, ",", true, "UTF-8")));
    QVERIFY(binding.m_model->refresh());
    QCOMPARE(binding.m_model->rowCount(), 5);
    // The rewrite changes the file, so the refresh imports it once more and finds 5 rows.
    QCOMPARE(FileSqlDriver::importCount(), before + 2);
}

// The same shape of workbook written two ways: by a Python openpyxl script, or by hand with one
// shared string per row.
void TestDataSourceWizard::workbookOfManyCellsPreviewsAndBinds_data()
{
    QTest::addColumn<bool>("openpyxl");
    QTest::newRow("written by openpyxl (inline strings)") << true;
    QTest::newRow("shared strings, each row its own") << false;
}

// A workbook whose markup is within what its cells allow, but far beyond
// what the preview's rows alone would: the preview passes over the cells
// below its rows, yet counts them as the binding does, so that the wizard
// previews it (Next) and binds it (Finish). The markup limit is lowered to
// a fiftieth of the cells here; at the program's limits the same holds
// for workbooks of 250,000 and 1,000,000 cells (bench_workbook).
void TestDataSourceWizard::workbookOfManyCellsPreviewsAndBinds()
{
    QFETCH(bool, openpyxl);
    // 2,000 rows × 20 columns = 40,000 cells below the header row.
    constexpr int kRows = 2000;
    constexpr int kColumns = 20;
    const QString file = m_folder + QStringLiteral("/many.xlsx");
    if (openpyxl) {
        QProcess script;
        // Prefers /usr/bin/python3 when it exists, and otherwise lets the PATH find python3.
        script.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                         : QStringLiteral("python3"),
                     {QStringLiteral(TOMBRA_TEST_DATA "/database/make_openpyxl_workbook.py"), file,
                      QStringLiteral("--rows"), QString::number(kRows), QStringLiteral("--columns"),
                      QString::number(kColumns)});
        // Waits up to 120 s. A script that fails or times out fails the row instead of leaving a
        // half-written file.
        QVERIFY(script.waitForFinished(120000) && script.exitCode() == 0);
    } else {
        QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        // Loops over r from 0 to kRows, one header row plus 2,000 data rows. Column A refers to
        // shared string r, which is "Name" for r=0 and "Name r+1" after that, so the first data
        // row (r=1) shows "Name 2". The other cells hold r × 100 + c; for example, row r=1, column
        // 3 holds 103.
        for (int r = 0; r <= kRows; ++r) {
            const QByteArray row = QByteArray::number(r + 1);
            sheet += "<row r=\"" + row + "\">";
            strings += "<si><t>" + (r == 0 ? QByteArray("Name") : "Name " + row) + "</t></si>";
            for (int c = 0; c < kColumns; ++c) {
                // Joins XlsxWriter's column name for index c with the 1-based row number to make
                // the cell reference.
                const QByteArray ref = XlsxWriter::columnName(c).toLatin1() + row;
                sheet += c == 0 ? "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(r) + "</v></c>"
                                : "<c r=\"" + ref + "\"><v>" + QByteArray::number(r * 100 + c) + "</v></c>";
            }
            sheet += "</row>";
        }
        QVERIFY(XlsxWriter::write(file, sheet + "</sheetData></worksheet>", strings + "</sst>"));
    }
    XlsxReader::Limits limits = XlsxReader::limits();
    // 40,000 / 50 = 800 elements, far fewer than the cells the reader passes over.
    limits.elements = kRows * kColumns / 50;
    XlsxReader::setLimits(limits);
    // A default-constructed Limits restores the program's own limits after the test.
    const auto restore = qScopeGuard([] { XlsxReader::setLimits(XlsxReader::Limits()); });
    FileChoice choice;
    choice.kind = WorkbookKind;
    choice.browse = true;
    choice.browseReply = file;
    choice.sheet = QStringLiteral("Staff");
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    const bool bound = binding.connectWithWizard(nullptr);
    QVERIFY2(bound, qPrintable(UiPrompt::history().isEmpty() ? QString() : UiPrompt::lastRequest().text));
    QCOMPARE(choice.previewRows, TablePreviewPage::PreviewRows);
    QCOMPARE(choice.previewColumns, kColumns);
    // The hand-built sheet's first data row refers to string index 1, "Name 2" (see the loop
    // above). The openpyxl script's first data row shows "Name 0".
    QCOMPARE(choice.previewFirstRow.first(), openpyxl ? QStringLiteral("Name 0") : QStringLiteral("Name 2"));
    QCOMPARE(binding.m_model->rowCount(), kRows);
}

// Refusals of two kinds, each for a text file and an .xlsx: over a lowered cell limit, and over
// the column limit at 2,001 columns.
void TestDataSourceWizard::refusedTableIsReadOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("columns"); // of a table made here; 0: over the lowered cell limit
    QTest::newRow("text file over the cell limit") << int(TextKind) << QString() << QString() << 0;
    QTest::newRow("xlsx over the cell limit") << int(WorkbookKind) << fixture("people.xlsx") << "Sheet2" << 0;
    // More columns than the private database takes: refused on the header.
    QTest::newRow("text file of 2,001 columns") << int(TextKind) << QString() << QString() << 2001;
    QTest::newRow("xlsx of 2,001 columns") << int(WorkbookKind) << QString() << "Staff" << 2001;
}

// Checks that a refused table is read once. Binding it again through the wizard takes the
// remembered refusal without a new read, and a changed text file is read again.
void TestDataSourceWizard::refusedTableIsReadOnce()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(int, columns);
    // The reason for too many columns is the default; rows with columns == 0 replace it with the
    // cell-limit text.
    QString limit = TableData::tooManyColumnsText();
    if (columns == 0) {
        // Sheet2 holds 20 cells with its header; the text file as many.
        TableData::setCellLimit(16);
        limit = QStringLiteral("The table has more than 16 cells, the most a data source may have.");
    }
    const auto restore = qScopeGuard([] { TableData::setCellLimit(TableData::MaxCells); });
    if (file.isEmpty() && kind == TextKind) {
        file = m_folder + QStringLiteral("/staff.csv");
        QByteArray csv = "a,b,c,d,e\n1,2,3,4,5\n1,2,3,4,5\n1,2,3,4,5\n";
        if (columns > 0) {
            // For example, columns = 3 gives "1,1,1\n". 2,000 copies are written, and the first
            // one serves as the header row.
            const QByteArray row = QByteArray("1,").repeated(columns - 1) + "1\n";
            csv = row.repeated(2000);
        }
        QVERIFY(TestHarness::writeFile(file, csv));
    } else if (file.isEmpty()) {
        file = m_folder + QStringLiteral("/wide.xlsx");
        QProcess script;
        // The wide workbook is made by a Python script with 2,000 rows and the given column count.
        script.start(QStringLiteral("python3"),
                     {QStringLiteral(TOMBRA_TEST_DATA "/database/make_large_workbook.py"), file,
                      QStringLiteral("--rows"), QStringLiteral("2000"), QStringLiteral("--shape"),
                      QStringLiteral("columns"), QStringLiteral("--count"), QString::number(columns)});
        QVERIFY(script.waitForFinished(120000) && script.exitCode() == 0);
    }
    FileChoice choice;
    choice.kind = Kind(kind);
    choice.browse = kind == WorkbookKind;
    (choice.browse ? choice.browseReply : choice.file) = file;
    choice.sheet = sheet;
    // Text-file refusals begin with "Read database fail!"; workbook refusals name the file and the
    // sheet.
    const QString told = sheet.isEmpty()
                             ? QStringLiteral("Read database fail!\n") + limit
                             : QStringLiteral("Cannot read content. [ File: %1 ][ Sheet: %2]\n%3").arg(file, sheet, limit);
    // A snapshot, so that the one read of the first bind and any further reads can be counted
    // exactly.
    const int before = FileSqlDriver::readCount();
    {
        UiPrompt::queueReply(fileWizardReply(&choice));
        DBControl binding;
        QVERIFY(!binding.connectWithWizard(nullptr));
        // Refused by the preview's reading, which stops where the table
        // passes the limit; Finish and the binding take the refusal
        // remembered then.
        QCOMPARE(FileSqlDriver::readCount(), before + 1);
        QCOMPARE(UiPrompt::lastRequest().text, told);
    }
    // Bound again, once every connection of the first binding is gone: the
    // unchanged file is not read again for the same refusal.
    for (int again = 0; again < 2; ++again) {
        UiPrompt::clearHistory();
        // A copy of the first choice, with sheets cleared because the script appends to it.
        FileChoice next = choice;
        next.sheets.clear();
        UiPrompt::queueReply(fileWizardReply(&next));
        DBControl binding;
        QVERIFY(!binding.connectWithWizard(nullptr));
        // Still one read over the first bind and both later ones.
        QCOMPARE(FileSqlDriver::readCount(), before + 1);
        QCOMPARE(UiPrompt::lastRequest().text, told);
    }
    // A file that changed is read again.
    if (kind == TextKind) {
        // Appending "1\n" changes the file, which is what makes the next bind read it again, so
        // readCount goes up by one.
        QFile grown(file);
        QVERIFY(grown.open(QIODevice::Append));
        QVERIFY(grown.write("1\n") == 2);
        grown.close();
        UiPrompt::queueReply(fileWizardReply(&choice));
        DBControl binding;
        QVERIFY(!binding.connectWithWizard(nullptr));
        QCOMPARE(FileSqlDriver::readCount(), before + 2);
    }
}

// Rows with an unreadable record at the start, and rows with one past the tenth row, which the
// preview does not show. There is also an .xlsx whose sheet part is over a lowered size limit, and
// a text file that reads.
void TestDataSourceWizard::refusedPreviewSaysWhyOnItsPage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("text file with a quote left open") << int(TextKind) << "open.csv" << QString();
    QTest::newRow("text file with a quote left open after its tenth row") << int(TextKind) << "late.csv" << QString();
    QTest::newRow("xls with a record of a wrong length") << int(WorkbookKind) << "damaged.xls" << "Data";
    QTest::newRow("xls with a record of a wrong length after its tenth row") << int(WorkbookKind) << "late.xls"
                                                                             << "Data";
    QTest::newRow("xlsx whose sheet part is too large") << int(WorkbookKind) << "large.xlsx" << "Staff";
    QTest::newRow("readable text file") << int(TextKind) << "good.csv" << QString();
}

// Next on a table whose sheet names or file read but whose records cannot
// be read shows the preview page with the reason above its empty table,
// the same reason Finish's binding then gives, wherever in the file the
// fault lies (past the rows the page shows too); a table that reads shows
// none.
void TestDataSourceWizard::refusedPreviewSaysWhyOnItsPage()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, sheet);
    const QString file = m_folder + QLatin1Char('/') + name;
    // Default limits for every row except large.xlsx, which lowers partSize below.
    XlsxReader::Limits limits;
    if (name == QLatin1String("open.csv")) {
        // The quote opened in the first record never closes.
        QVERIFY(TestHarness::writeFile(file, "a,b\n1,\"never closed\n2,3\n"));
    } else if (name == QLatin1String("late.csv")) {
        // Twelve good records come first, so the fault lies past the ten rows the preview shows.
        QVERIFY(TestHarness::writeFile(file, "a,b\n" + QByteArray("1,2\n").repeated(12) + "3,\"never closed\n4,5\n"));
    } else if (name == QLatin1String("good.csv")) {
        QVERIFY(TestHarness::writeFile(file, "a,b\n1,\"closed\"\n2,3\n"));
    } else if (name.endsWith(QLatin1String(".xls"))) {
        using namespace BiffWriter;
        Book book;
        Sheet data;
        data.name = sheet;
        // A NUMBER record one byte short, after twelve rows where late.
        data.records = label(0, 0, 0, QStringLiteral("a"));
        // Only late.xls gets the twelve number rows before the short record.
        for (int r = 1; name == QLatin1String("late.xls") && r <= 12; ++r)
            data.records += number(r, 0, 0, r);
        data.records += record(0x0203, place(13, 0, 0) + f64(1).left(7));
        book.sheets << data;
        QVERIFY(TestHarness::writeFile(file, compoundFile(book.stream())));
    } else {
        QByteArray rows = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        // 3,000 one-cell rows come to roughly 140,000 bytes of sheet markup, over twice the
        // 65,536-byte partSize set below.
        for (int r = 1; r <= 3000; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" + QByteArray::number(r)
                    + "</v></c></row>";
        rows += "</sheetData></worksheet>";
        // No shared strings are needed, since every cell holds a plain number.
        QVERIFY(XlsxWriter::write(file, rows, QByteArray()));
        limits.partSize = 65536;
    }
    // Applied for every row; the guard restores the defaults when the row ends.
    XlsxReader::setLimits(limits);
    const auto restore = qScopeGuard([] { XlsxReader::setLimits(XlsxReader::Limits()); });

    FileChoice choice;
    choice.kind = Kind(kind);
    choice.browse = kind == WorkbookKind;
    (choice.browse ? choice.browseReply : choice.file) = file;
    choice.sheet = sheet;
    UiPrompt::clearHistory();
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    const bool bound = binding.connectWithWizard(nullptr);
    if (name == QLatin1String("good.csv")) {
        QVERIFY(bound);
        QVERIFY(choice.previewRefusal.isEmpty());
        QCOMPARE(choice.previewRows, 2);
        return;
    }
    QVERIFY(!bound);
    // Refused tables show the preview page with an empty table (0 rows), not the file page (-1).
    QCOMPARE(choice.previewRows, 0);
    // The binding's reason, on the lines after its first.
    const QString reason = UiPrompt::lastRequest().text.section(QLatin1Char('\n'), 1);
    QVERIFY2(!reason.isEmpty(), qPrintable(UiPrompt::lastRequest().text));
    QCOMPARE(choice.previewRefusal, QStringLiteral("Cannot read content.\n") + reason);
}

// A text file in UTF-16 read as ANSI has NUL characters in its column
// names: refused with a reason that names the file and the column.
void TestDataSourceWizard::nulInAColumnNameIsRefused()
{
    const QString file = m_folder + QStringLiteral("/wide chars.csv");
    // Without a byte order mark.
    const QString text = QStringLiteral("id,Name\r\n1,Anne\r\n");
    // The string's UTF-16 code units are written in the host's byte order with no mark. Read as
    // ANSI, every ASCII letter is followed by a NUL byte.
    QVERIFY(TestHarness::writeFile(file, QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)));
    FileChoice choice;
    choice.file = file;
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    QVERIFY(!binding.connectWithWizard(nullptr));
    // The message shows each NUL as U+2400, so the name "id" appears as "i␀d␀".
    QCOMPARE(UiPrompt::lastRequest().text,
             QStringLiteral("Read database fail!\nThe name of column 1 of wide chars.csv (\"i\u2400d\u2400\") holds "
                            "a NUL character: is the file read in its own character set?"));
    // So is a binding made before, without reading the file as it stands
    // again.
    const int reads = FileSqlDriver::readCount();
    DBControl stored;
    // Built by hand to match what a wizard bind of this file stores: the folder in DBQ and the
    // file name as the table.
    stored.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + m_folder;
    stored.m_tableName = QStringLiteral("wide chars.csv");
    QVERIFY(!stored.reconnect(DbTextFile));
    QVERIFY2(UiPrompt::lastRequest().text.contains(QStringLiteral("The name of column 1 of wide chars.csv")),
             qPrintable(UiPrompt::lastRequest().text));
    // No new read: the reconnect takes the refusal remembered from the wizard bind.
    QCOMPARE(FileSqlDriver::readCount(), reads);
}

// The mark written, the codec that encodes the body, and the encoding chosen on the page. Three
// rows have a mark that disagrees with the choice and must still read, and two rows without a mark
// are refused.
void TestDataSourceWizard::encodingChosenAgainstTheFilesMark_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("reads");
    // As a text editor's "Unicode big endian" save writes it.
    QTest::newRow("big-endian with its mark, UTF-16 chosen") << "UTF-16" << QByteArray("\xFE\xFF") << "UTF-16BE" << true;
    QTest::newRow("little-endian with its mark, UTF-8 chosen") << "UTF-8" << QByteArray("\xFF\xFE") << "UTF-16LE"
                                                               << true;
    QTest::newRow("UTF-8 with its mark, UTF-16 chosen") << "UTF-16" << QByteArray("\xEF\xBB\xBF") << "UTF-8" << true;
    QTest::newRow("big-endian with its mark, OEM chosen") << "OEM" << QByteArray("\xFE\xFF") << "UTF-16BE" << true;
    QTest::newRow("ANSI, UTF-16 chosen") << "UTF-16" << QByteArray() << "windows-1252" << false;
    QTest::newRow("big-endian without a mark, UTF-16 chosen") << "UTF-16" << QByteArray() << "UTF-16BE" << false;
}

// A file's byte-order mark names the form it is written in, whatever
// encoding is chosen on the file page: the preview shows its columns and
// records and Finish binds them. A file that cannot be read in the encoding
// chosen (no mark, and no UTF-16 text) is told on the preview page above
// its empty table, and Finish binds nothing.
void TestDataSourceWizard::encodingChosenAgainstTheFilesMark()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, mark);
    QFETCH(QString, codec);
    QFETCH(bool, reads);
    const QString file = m_folder + QStringLiteral("/people-be.csv");
    // IgnoreHeader stops the codec from writing a mark of its own, so the only mark is the row's.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QString::fromUtf8(peopleCsv(12, QStringLiteral(","), true, "UTF-8"));
    QVERIFY(TestHarness::writeFile(
        file, mark + QTextCodec::codecForName(codec.toLatin1())->fromUnicode(text.constData(), text.size(), &state)));
    FileChoice choice;
    choice.file = file;
    choice.encoding = encoding;
    UiPrompt::clearHistory();
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    const bool bound = binding.connectWithWizard(nullptr);
    // Schema.ini stores the encoding chosen on the page even when the file's mark decides how it
    // is read.
    QCOMPARE(SchemaIni::read(file).characterSet, SchemaIni::characterSetValue(encoding));
    if (!reads) {
        QVERIFY(!bound);
        QCOMPARE(choice.previewRows, 0);
        QVERIFY2(choice.previewRefusal.contains(QStringLiteral("is not UTF-16 (little-endian) text")),
                 qPrintable(choice.previewRefusal));
        QVERIFY2(UiPrompt::lastRequest().text.contains(QStringLiteral("Choose the encoding it is written in.")),
                 qPrintable(UiPrompt::lastRequest().text));
        // Only the windows-1252 row goes on: a fresh FileChoice's default encoding, ANSI, matches
        // it.
        if (codec != QLatin1String("windows-1252"))
            return;
        // The encoding it is written in, chosen next, reads it.
        FileChoice again;
        again.file = file;
        UiPrompt::queueReply(fileWizardReply(&again));
        DBControl rebound;
        QVERIFY2(rebound.connectWithWizard(nullptr), qPrintable(UiPrompt::lastRequest().text));
        // The preview shows 10 of the 12 records, and the binding takes all 12.
        QCOMPARE(again.previewRows, 10);
        QCOMPARE(rebound.m_model->rowCount(), 12);
        return;
    }
    QVERIFY2(bound, qPrintable(UiPrompt::lastRequest().text));
    QVERIFY(choice.previewRefusal.isEmpty());
    QCOMPARE(choice.previewColumns, 3);
    QCOMPARE(choice.previewRows, 10);
    QCOMPARE(choice.previewFirstRow, (QStringList{"0", "Zoë 0", "Malmö, 0"}));
    QCOMPARE(CheckableTableModel::fieldNames(binding.m_model), (QStringList{"id", "Name", "City"}));
    QCOMPARE(binding.m_model->rowCount(), 12);
    QCOMPARE(binding.m_model->data(binding.m_model->index(11, 2)).toString(), QStringLiteral("Malmö, 4"));
}

// A FIFO or a folder given where a file is expected, on both forms of the file page, through
// Browse or typed.
void TestDataSourceWizard::specialFilesStopAtTheFilePage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fifo"); // else a folder
    QTest::addColumn<bool>("browse");
    QTest::newRow("text page, FIFO") << int(TextKind) << "x.csv" << true << false;
    QTest::newRow("text page, folder") << int(TextKind) << "x.csv" << false << false;
    QTest::newRow("Excel page, FIFO browsed") << int(WorkbookKind) << "x.xlsx" << true << true;
    QTest::newRow("Excel page, xls FIFO browsed") << int(WorkbookKind) << "y.xls" << true << true;
    QTest::newRow("Excel page, FIFO typed") << int(WorkbookKind) << "y.xls" << true << false;
    QTest::newRow("Excel page, folder typed") << int(WorkbookKind) << "x.xlsx" << false << false;
}

// Checks that a non-regular file is refused on Next with a message naming it. No preview is made,
// no Schema.ini is written, and no reader is left blocked on a FIFO.
void TestDataSourceWizard::specialFilesStopAtTheFilePage()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(bool, fifo);
    QFETCH(bool, browse);
    const QString path = m_folder + QLatin1Char('/') + name;
    // A FIFO or a folder under the row's name, so only the file's kind differs from a regular
    // file.
    QVERIFY(fifo ? SpecialFiles::makeFifo(path) : QDir().mkpath(path));
    FileChoice choice;
    choice.kind = Kind(kind);
    choice.browse = browse;
    (browse ? choice.browseReply : choice.file) = path;
    // Rejected, because the run never gets past the file page.
    UiPrompt::queueReply(fileWizardReply(&choice, QDialog::Rejected));
    // The guard is armed for EventWaitMs. fired() afterwards reports whether it had to act, which
    // the check below ties to a reader held by the FIFO.
    SpecialFiles::FifoGuard guard(path, TestHarness::EventWaitMs);
    DBControl binding;
    QVERIFY(!binding.connectWithWizard(nullptr));
    // Dismissed before fired() is read, so that the guard no longer acts once the bind has
    // returned.
    guard.dismiss();
    QVERIFY2(!guard.fired(), "a reader was held by the FIFO");
    // Next is refused with the reason, naming the file; no preview, and no
    // Schema.ini section for it.
    QCOMPARE(choice.previewRows, -1);
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Database Error"));
    QCOMPARE(UiPrompt::lastRequest().text,
             QStringLiteral("Cannot read content. [ File: %1]\nThe file %2 is not a regular file.").arg(path, name));
    // The refusal comes before anything is stored for the file.
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/Schema.ini")));
    // A FIFO chosen through Browse leaves the sheet list empty and disabled, as for an .ods file.
    if (browse) {
        QVERIFY(choice.sheets.isEmpty());
        QVERIFY(!choice.sheetListEnabled);
    }
}

// Checks that values are shown as the file writes them, both in the preview and through the bound
// model, while number and date columns keep their types.
void TestDataSourceWizard::valuesShowAsPrinted()
{
    const QString file = m_folder + QStringLiteral("/values.csv");
    // The second row adds an exponent (1e20), a 20-digit card number above the 64-bit range, "-0"
    // and a trailing zero (2.0).
    QVERIFY(TestHarness::writeFile(file, "Name,Amount,Count,Born,Seen,Ratio,Empty,Card,Phone,Price\n"
                                         "Anne,1234567.5,100001,1960-02-07,2020-01-02 13:45:30,0.1,,"
                                         "8944000000000000001,+4420,1.50\n"
                                         "Bob,2,-7,1970-12-31,2021-06-30 08:00:00,1e20,,12345678901234567890,-0,2.0\n"));
    FileChoice choice;
    choice.file = file;
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    QVERIFY(binding.connectWithWizard(nullptr));
    // As a bound card item prints them: as written (no grouping, rounding
    // or exponent), one date form, whatever the locale of the view.
    const QStringList printed{"Anne", "1234567.5", "100001", "1960-02-07", "2020-01-02 13:45:30", "0.1", "",
                              "8944000000000000001", "+4420", "1.50"};
    QCOMPARE(choice.previewFirstRow, printed);
    QStyledItemDelegate delegate;
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    CheckableTableModel *model = binding.m_model;
    // The numbers' columns are numbers still (they sort as such).
    QCOMPARE(model->record().field(1).type(), QVariant::Double);
    QCOMPARE(model->record(0).value(3).toDate(), QDate(1960, 2, 7));
    QStringList shown;
    for (int c = 0; c < model->columnCount(); ++c)
        shown << delegate.displayText(model->data(model->index(0, c)), locale);
    QCOMPARE(shown, printed);
    QStringList second;
    // Columns Amount, Ratio, Card, Phone and Price of the second row, where rounding or
    // reformatting would show first.
    for (int c : {1, 5, 7, 8, 9})
        second << delegate.displayText(model->data(model->index(1, c)), locale);
    QCOMPARE(second, (QStringList{"2", "1e20", "12345678901234567890", "-0", "2.0"}));
}

// Binding a file beside a Schema.ini written by hand changes its section
// only: comments, quotes, ";" in values, "%" and windows-1252 names, the
// order and CRLF stay as they were.
void TestDataSourceWizard::handWrittenSchemaKeepsEveryOtherByte()
{
    const QString ini = m_folder + QStringLiteral("/Schema.ini");
    // The hand-written text holds a section for values.csv whose header and format lines are the
    // only ones this bind changes.
    QVERIFY(TestHarness::writeFile(ini, SchemaIniText::kHandWritten));
    // The name Zoë is written in UTF-8 bytes, matching the encoding chosen below.
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/values.csv"), "Name;Amount\r\nZo\xC3\xAB;12.5\r\n"));
    FileChoice choice;
    choice.file = m_folder + QStringLiteral("/values.csv");
    choice.delimiter = QStringLiteral(";");
    choice.encoding = QStringLiteral("UTF-8");
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    QVERIFY(binding.connectWithWizard(nullptr));
    QByteArray expected = SchemaIniText::kHandWritten;
    // The header line flips to True. The format line keeps its own key spelling and spacing, gets
    // Delimited(;), and is followed by the new CharacterSet line. UTF-8 is stored as 65001.
    expected.replace("ColNameHeader=False\r\n", "ColNameHeader=True\r\n");
    expected.replace("format = TabDelimited\r\n", "format = Delimited(;)\r\nCharacterSet=65001\r\n");
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so any other change to the file fails the test.
    QCOMPARE(file.readAll(), expected);
    QCOMPARE(binding.m_model->columnCount(), 2);
    QCOMPARE(binding.m_model->record(0).value(QStringLiteral("Name")).toString(), QStringLiteral("Zoë"));
}

// In a folder that cannot be written the operator is told that the format
// could not be stored, and the file binds with the format chosen. As root
// (who may write any folder) the folder is a read-only mount in a child.
void TestDataSourceWizard::unwritableFolderBindsAsChosen()
{
    // In the child started below, the task names this branch, and the folder comes through the
    // environment.
    if (ChildProcess::task() == QLatin1String("read-only folder")) {
        bindInUnwritableFolder(qEnvironmentVariable("TOMBRA_FOLDER"));
        return;
    }
    const QString folder = TestHarness::makeFolder(QStringLiteral("read-only"));
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/semi.csv"), "Name;Amount\nAnne;12.5\nBob;7\n"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("TOMBRA_FOLDER"), folder);
    QByteArray output;
    // Runs this same test function in a child process with the folder mounted read-only, passing
    // the folder in TOMBRA_FOLDER. The child's output is kept for the failure message.
    const int code = ChildProcess::onReadOnlyFolder(folder, QStringLiteral("unwritableFolderBindsAsChosen"),
                                                    QStringLiteral("read-only folder"), env, &output);
    // No read-only mount could be made. As root, permission bits do not stop writes, so the test
    // is skipped. Otherwise the folder loses its write bit for an in-process run, and gets it back
    // afterwards.
    if (code == ChildProcess::NoSmallDisk) {
        if (::geteuid() == 0)
            QSKIP("no read-only folder can be made here");
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        bindInUnwritableFolder(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return;
    }
    // The child's exit code carries its result; output explains a failure.
    QVERIFY2(code == 0, output.constData());
}

// Binds semi.csv with a ";" delimiter in a folder that cannot be written. The run must warn that
// the format was not stored, write no Schema.ini, and still read the file with that delimiter.
void TestDataSourceWizard::bindInUnwritableFolder(const QString &folder)
{
    FileChoice choice;
    choice.file = folder + QStringLiteral("/semi.csv");
    choice.delimiter = QStringLiteral(";");
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    QVERIFY(binding.connectWithWizard(nullptr));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Schema.ini")));
    bool told = false;
    // The whole history is searched, because later prompts may follow the warning.
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        told = told
               || (request.icon == QMessageBox::Warning && request.title == QStringLiteral("Database file")
                   && request.text.startsWith(QStringLiteral("The format of semi.csv could not be stored in "
                                                             "Schema.ini.\nThe file Schema.ini cannot be written: "))
                   && request.text.endsWith(QStringLiteral(
                       "The file is read with the format chosen here while the program runs.")));
    }
    QVERIFY2(told, qPrintable(UiPrompt::lastRequest().text));
    QCOMPARE(choice.previewColumns, 2);
    QCOMPARE(binding.m_model->columnCount(), 2);
    QCOMPARE(binding.m_model->rowCount(), 2);
    // Amount comes out as 7 only if ";" split the line, which shows the chosen delimiter was used
    // without Schema.ini.
    QCOMPARE(binding.m_model->record(1).value(QStringLiteral("Amount")).toInt(), 7);
}

void TestDataSourceWizard::typedWorkbookPathListsItsSheets_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<int>("rows");
    // Typed key by key and Enter: the sheets to choose from.
    QTest::newRow("typed, second sheet") << fixture("people.xlsx") << true << "Sheet2"
                                         << QStringList{"Sheet1", "Sheet2", "Empty"} << 3;
    QTest::newRow("typed, xls") << fixture("people.xls") << true << "Sheet2"
                                << QStringList{"Sheet1", "Sheet2", "Empty"} << 3;
    // Put in and Next at once: its first sheet, as Browse would choose.
    QTest::newRow("pasted, Next") << fixture("people1904.xlsx") << false << "Dates" << QStringList{"Sheet1"} << 1;
}

// Gives a workbook path by typing or pasting, then checks the sheets that were offered, the bound
// sheet and its rows.
void TestDataSourceWizard::typedWorkbookPathListsItsSheets()
{
    QFETCH(QString, file);
    QFETCH(bool, typed);
    QFETCH(QString, sheet);
    QFETCH(QStringList, sheets);
    QFETCH(int, rows);
    FileChoice choice;
    choice.kind = WorkbookKind;
    choice.file = file;
    choice.typed = typed;
    // A sheet is chosen only for typed paths, whose sheets are listed before Next.
    if (typed)
        choice.sheet = sheet;
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    QVERIFY2(binding.connectWithWizard(nullptr), qPrintable(UiPrompt::lastRequest().text));
    QCOMPARE(choice.sheets, sheets);
    QCOMPARE(binding.m_tableName, sheet);
    QCOMPARE(binding.m_model->rowCount(), rows);
    QCOMPARE(choice.previewRows, rows);
}

// A column gone from the file since it was bound is not shown with its own
// name in every row when the records are sorted.
void TestDataSourceWizard::columnGoneFromTheFile()
{
    const QString file = m_folder + QStringLiteral("/list.csv");
    QVERIFY(TestHarness::writeFile(file, "Name,Extra\nAnne,e0\nBob,e1\n"));
    FileChoice choice;
    choice.file = file;
    UiPrompt::queueReply(fileWizardReply(&choice));
    DBControl binding;
    QVERIFY(binding.connectWithWizard(nullptr));
    QCOMPARE(binding.m_model->columnCount(), 2);
    // The file loses its Extra column and gains a row. The sort must read the file as it now
    // stands.
    QVERIFY(TestHarness::writeFile(file, "Name\nCarl\nAnne\nBob\n"));
    binding.m_model->sort(0, Qt::DescendingOrder);
    // Only the remaining column is shown.
    QCOMPARE(CheckableTableModel::fieldNames(binding.m_model), QStringList{"Name"});
    QCOMPARE(binding.m_model->rowCount(), 3);
}

// In German, with the program's style sheet, the file page of each kind
// shows every caption whole in the wizard's own size: no check box, label
// or button narrower than its text; no text of it stays English.
void TestDataSourceWizard::germanTextsFitTheFilePage_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("text file") << 0;
    QTest::newRow("workbook") << 1;
}

// Opens the file page of the row's kind under the German translation and checks that no visible
// button or label is narrower than its size hint.
void TestDataSourceWizard::germanTextsFitTheFilePage()
{
    QFETCH(int, kind);
    // A ShippedGerman object made with a name for each row; it must report ready before the page
    // is built.
    const ShippedGerman german(QStringLiteral("program_%1").arg(kind));
    QVERIFY(german.ready);

    SelectDatabaseWizard wizard;
    wizard.restart();
    wizard.currentPage()->findChildren<QRadioButton *>().at(kind)->setChecked(true);
    wizard.next();
    // Shown and waited for until exposed, so the layout has given every widget its real width.
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QStringList cut;
    for (QWidget *widget : wizard.currentPage()->findChildren<QWidget *>()) {
        QString text;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            text = button->text();
        else if (auto *label = qobject_cast<QLabel *>(widget))
            text = label->text();
        // A visible captioned widget narrower than its size hint has its text cut; the report
        // lists its text, width and size hint.
        if (!text.isEmpty() && widget->isVisible() && widget->width() < widget->sizeHint().width())
            cut << QStringLiteral("%1 (%2 of %3)").arg(text).arg(widget->width()).arg(widget->sizeHint().width());
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    // Before a workbook is chosen, its sheet list names the first sheet as
    // a German spreadsheet application does.
    if (kind == 1) {
        auto *page = qobject_cast<SelectFilePage *>(wizard.currentPage());
        QVERIFY(page);
        QCOMPARE(page->sheetList()->currentText(), QStringLiteral("Tabelle1"));
    }
}

// One file of each kind that the wizard reads with progress steps.
void TestDataSourceWizard::readingIsCancelledAtEveryStep_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("text file") << "csv";
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("xls") << "xls";
}

// The wizard's reading of a file (the preview on Next, then the binding
// on Finish) steps its progress, and a step cancelled anywhere leaves
// things as they were: cancelled in the preview, the wizard stays on the
// file page as it was (the same page, choice and results, no preview
// connection, nothing told) and Next reads again; cancelled in the
// binding, nothing is bound, the operator is told it was cancelled, and
// the next binding reads the file whole. Every step of a run is
// cancelled in turn, one past the last too; the oracle: the reading
// stops exactly where it came to that step (the .xls helper's answers
// come in pieces of any size, so its steps are as many as they are).
void TestDataSourceWizard::readingIsCancelledAtEveryStep()
{
    QFETCH(QString, suffix);
    // 2,500 records, enough for the preview and the binding to step their progress more than once.
    constexpr int kRows = 2500;
    const QString file = m_folder + QStringLiteral("/people.") + suffix;
    if (suffix == QLatin1String("csv")) {
        QVERIFY(TestHarness::writeFile(file, peopleCsv(kRows, ",", true, "UTF-8")));
    } else if (suffix == QLatin1String("xlsx")) {
        // The header row uses inline strings. Column A holds r and column B refers to shared
        // string r % 7, so the first record reads 0 and "Zoë 0".
        QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
                           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                           "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>id</t></is></c>"
                           "<c r=\"B1\" t=\"inlineStr\"><is><t>Name</t></is></c></row>";
        for (int r = 0; r < kRows; ++r) {
            const QByteArray row = QByteArray::number(r + 2);
            sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><v>" + QByteArray::number(r) + "</v></c><c r=\"B"
                     + row + "\" t=\"s\"><v>" + QByteArray::number(r % 7) + "</v></c></row>";
        }
        QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst "
                             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        for (int i = 0; i < 7; ++i)
            strings += "<si><t>Zo\xc3\xab " + QByteArray::number(i) + "</t></si>";
        QVERIFY(XlsxWriter::write(file, sheet + "</sheetData></worksheet>", strings + "</sst>"));
    } else {
        // A matching .xls: shared strings hold the header, and each record is a number cell for r
        // and a label cell "Zoë r%7".
        BiffWriter::Book book;
        book.strings = QStringList{QStringLiteral("id"), QStringLiteral("Name")};
        BiffWriter::Sheet sheet;
        sheet.name = QStringLiteral("Staff");
        sheet.records = BiffWriter::labelSst(0, 0, 0, 0) + BiffWriter::labelSst(0, 1, 0, 1);
        for (int r = 0; r < kRows; ++r) {
            sheet.records += BiffWriter::rk(r + 1, 0, 0, BiffWriter::rkOf(r))
                             + BiffWriter::label(r + 1, 1, 0, QStringLiteral("Zo\u00eb %1").arg(r % 7));
        }
        book.sheets << sheet;
        QVERIFY(TestHarness::writeFile(file, BiffWriter::compoundFile(book.stream())));
    }
    const Kind kind = suffix == QLatin1String("csv") ? TextKind : WorkbookKind;
    const QString firstName = kind == TextKind ? QStringLiteral("Zo\u00eb 0") : QStringLiteral("Zo\u00eb 0");

    // reset(at) sets the step at which reading is cancelled (0 for none), and steps counts the
    // steps taken since the reset.
    CountingProgress counting;
    // Installed as the progress of every FileSqlDriver read until the guard removes it.
    FileSqlDriver::setProgress(&counting);
    const auto restore = qScopeGuard([] { FileSqlDriver::setProgress(nullptr); });
    // One run of the wizard and its binding, cancelled at a step (0: none).
    struct Run
    {
        // Whether the cancelled step fell during the preview's Next.
        bool previewCancelled = false;
        // Whether the wizard's state after the cancelled Next equals its state before it.
        bool sameAfterCancel = false;
        // Whether any prompt was raised during the cancelled Next.
        bool toldInWizard = false;
        int previewRows = -1;
        int steps = 0;
    };
    // Runs the wizard and its binding with cancellation at step at. If the preview is cancelled,
    // the script records its checks and presses Next again; the binding then runs against whatever
    // count remains.
    const auto runWizard = [&](int at, Run *run, DBControl *binding) {
        counting.reset(at);
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&, run](QDialog *dialog) {
            auto *wizard = qobject_cast<SelectDatabaseWizard *>(dialog);
            wizard->restart();
            wizard->currentPage()->findChildren<QRadioButton *>().at(kind)->setChecked(true);
            wizard->next();
            auto *page = qobject_cast<SelectFilePage *>(wizard->currentPage());
            QVERIFY(page);
            if (kind == TextKind) {
                page->fileNameEdit()->setText(file);
                page->encodingList()->setCurrentIndex(page->encodingList()->findText(QStringLiteral("UTF-8")));
            } else {
                UiPrompt::queueReply(UiPrompt::Reply::file(file));
                page->on_btnBrowseFile_clicked();
            }
            // A snapshot of everything a cancelled Next must leave alone: page id, file name,
            // sheet, the wizard's result fields, whether its database is open, and the open
            // connection names.
            const auto state = [wizard, page] {
                return QStringList{QString::number(wizard->currentId()), page->fileNameEdit()->text(),
                                   page->sheetList() ? page->sheetList()->currentText() : QString(),
                                   wizard->m_tableName, wizard->m_connectionString,
                                   QString::number(wizard->m_sourceType), QString::number(wizard->m_database.isOpen()),
                                   QSqlDatabase::connectionNames().join(QLatin1Char(','))};
            };
            const QStringList before = state();
            const int told = UiPrompt::history().size();
            wizard->next();
            // The preview is counted as cancelled only if the steps reached at during this Next.
            run->previewCancelled = at > 0 && counting.steps >= at;
            if (run->previewCancelled) {
                run->sameAfterCancel = state() == before;
                run->toldInWizard = UiPrompt::history().size() != told;
                // Next again reads the preview whole.
                counting.reset(0);
                wizard->next();
            }
            auto *preview = qobject_cast<TablePreviewPage *>(wizard->currentPage());
            QVERIFY(preview && preview->previewModel());
            run->previewRows = preview->previewModel()->rowCount();
        }));
        // The binding goes on counting from where the preview left off, so a step beyond the
        // preview's falls inside the binding.
        const bool bound = binding->connectWithWizard(nullptr);
        // The total steps of preview and binding together. With at = 0 this is the length of an
        // uncancelled run.
        run->steps = counting.steps;
        return bound;
    };

    // Not cancelled: the steps of the preview and the binding together.
    Run whole;
    int steps = 0;
    {
        DBControl binding;
        QVERIFY(runWizard(0, &whole, &binding));
        QCOMPARE(whole.previewRows, TablePreviewPage::PreviewRows);
        QCOMPARE(binding.m_model->rowCount(), kRows);
        steps = whole.steps;
        // At least two steps, so that both the preview and the binding have a step to be cancelled
        // at.
        QVERIFY(steps >= 2);
    }
    int previewCancels = 0;
    int bindingCancels = 0;
    // Each step from 1 to steps is cancelled in turn. steps + 1 should never be reached, so that
    // run binds whole.
    for (int at = 1; at <= steps + 1; ++at) {
        const QString where = QStringLiteral("cancelled at step %1 of %2").arg(at).arg(steps);
        Run run;
        DBControl binding;
        const bool bound = runWizard(at, &run, &binding);
        // The preview always ends with its full rows, because a cancelled preview is read again.
        QCOMPARE(run.previewRows, TablePreviewPage::PreviewRows);
        if (run.previewCancelled) {
            ++previewCancels;
            QVERIFY2(run.sameAfterCancel, qPrintable(where));
            QVERIFY2(!run.toldInWizard, qPrintable(where));
            QVERIFY2(bound, qPrintable(where));
            QCOMPARE(binding.m_model->rowCount(), kRows);
            continue;
        }
        // (Every step from the one cancelled on is cancelled.)
        const bool cancelled = counting.steps >= at;
        // Skipped for .xls, whose step count can differ between runs, so at <= steps does not
        // decide whether the binding was cancelled.
        if (suffix != QLatin1String("xls"))
            QVERIFY2(cancelled == (at <= steps), qPrintable(where));
        // The binding succeeds exactly when it was not cancelled.
        QVERIFY2(bound != cancelled, qPrintable(where));
        if (!cancelled) {
            QCOMPARE(binding.m_model->rowCount(), kRows);
            continue;
        }
        ++bindingCancels;
        // Nothing bound, and the operator knows why.
        QVERIFY(!binding.isOpen());
        QVERIFY(!binding.m_model);
        QVERIFY2(UiPrompt::lastRequest().text.endsWith(QLatin1Char('\n') + FileSqlDriver::cancelledText()),
                 qPrintable(where + QStringLiteral(": ") + UiPrompt::lastRequest().text));
        // Bound again, the file is read whole.
        counting.reset(0);
        QVERIFY(binding.reconnect(kind == TextKind ? DbTextFile : DbWorkbook));
        QCOMPARE(binding.m_model->rowCount(), kRows);
        QCOMPARE(binding.m_model->data(binding.m_model->index(0, 1)).toString(), firstName);
    }
    qInfo("%d steps: %d cancelled in the preview, %d in the binding", steps, previewCancels, bindingCancels);
    // Both phases must have been cancelled at least once, so neither path went unexercised.
    QVERIFY(previewCancels >= 1);
    QVERIFY(bindingCancels >= 1);
}

// The moc output included after this line supplies the meta-object code for the Q_OBJECT class
// declared in this .cpp.
TOMBRA_TEST_MAIN(TestDataSourceWizard)
#include "tst_datasourcewizard.moc"
