#include "support/OdbcFixture.h"
#include "support/TestHarness.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/OdbcAdminDialog.h"
#include "database/OdbcPages.h"
#include "database/SelectDatabaseWizard.h"
#include "database/TablePreviewPage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>

#include <QSqlDatabase>

// A document's data-source binding over registered data sources (the SQLite
// ODBC driver through unixODBC), and the wizard's ODBC path.
class TestDbControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // First, while the process's connection counter is still at 0.
    void connectionNamesFollowTheCounter();
    void reconnectOnAnOpenBindingChangesNothing();
    void reconnectWithoutAConnectionString();
    void unreadableTableClosesTheBinding();
    void sourcePaths_data();
    void sourcePaths();
    void wizardBindsAChosenTable();
    void wizardCancelledLeavesTheBindingAlone();
    void wizardDataSourceThatDoesNotOpen();
    void wizardSourceStrings_data();
    void wizardSourceStrings();
    void administratorAddsAndRemovesSources();
    void administratorButtonListsAnew();

private:
    QString m_file;
};

void TestDbControl::initTestCase()
{
    if (!OdbcFixture::registerSqliteDriver())
        QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
    m_file = TestHarness::sandbox() + QStringLiteral("/stock.sqlite");
    QVERIFY(OdbcFixture::makePeople(m_file, QStringLiteral("People"), 1000));
    QVERIFY(OdbcFixture::makePeople(m_file, QStringLiteral("Small"), 3));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Stock"), m_file));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Broken"), TestHarness::sandbox() + "/no/such/folder/x.sqlite"));
}

void TestDbControl::init()
{
    UiPrompt::clearHistory();
}

void TestDbControl::connectionNamesFollowTheCounter()
{
    QCOMPARE(DBControl::connectionCounter(), 0);
    DBControl first;
    first.m_connectString = QStringLiteral("Stock");
    first.m_tableName = QStringLiteral("People");
    QVERIFY(first.reconnect(DbOdbc));
    QCOMPARE(first.m_db.connectionName(), QStringLiteral("QODBC0"));
    QCOMPARE(first.m_model->rowCount(), 1000);
    QCOMPARE(first.m_model->m_sourceType, int(DbOdbc));
    QCOMPARE(first.m_model->editStrategy(), QSqlTableModel::OnManualSubmit);

    // A failed open leaves its name to the next attempt.
    DBControl failed;
    failed.m_connectString = QStringLiteral("No Such Source");
    failed.m_tableName = QStringLiteral("People");
    QVERIFY(!failed.reconnect(DbOdbc));
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Database Error"));
    QVERIFY(!UiPrompt::lastRequest().text.isEmpty());
    QVERIFY(!failed.m_model);
    QVERIFY(!failed.isOpen());

    DBControl second;
    second.m_connectString = QStringLiteral("Stock");
    second.m_tableName = QStringLiteral("Small");
    QVERIFY(second.reconnect(DbOdbc));
    QCOMPARE(second.m_db.connectionName(), QStringLiteral("QODBC1"));
    QCOMPARE(DBControl::connectionCounter(), 2);

    // Closing keeps what reconnect needs.
    QVERIFY(second.disconnectDatabase());
    QVERIFY(!second.isOpen());
    QVERIFY(!second.m_model);
    QCOMPARE(second.m_tableName, QStringLiteral("Small"));
    QVERIFY(second.reconnect(DbOdbc));
    QCOMPARE(second.m_model->rowCount(), 3);
}

void TestDbControl::reconnectOnAnOpenBindingChangesNothing()
{
    DBControl binding;
    binding.m_connectString = QStringLiteral("Stock");
    binding.m_tableName = QStringLiteral("People");
    QVERIFY(binding.reconnect(DbOdbc));
    CheckableTableModel *model = binding.m_model;
    model->setCheckedRows({4});
    const int counter = DBControl::connectionCounter();
    QVERIFY(binding.reconnect(DbOdbc));
    QCOMPARE(binding.m_model, model);
    QCOMPARE(model->checkedRows(), QList<int>{4});
    QCOMPARE(DBControl::connectionCounter(), counter);
}

void TestDbControl::reconnectWithoutAConnectionString()
{
    DBControl binding;
    binding.m_tableName = QStringLiteral("People");
    QVERIFY(!binding.reconnect(DbOdbc));
    QVERIFY(UiPrompt::history().isEmpty());
}

void TestDbControl::unreadableTableClosesTheBinding()
{
    DBControl binding;
    binding.m_connectString = QStringLiteral("Stock");
    binding.m_tableName = QStringLiteral("Items");
    const int counter = DBControl::connectionCounter();
    QVERIFY(!binding.reconnect(DbOdbc));
    QVERIFY(!binding.isOpen());
    QVERIFY(!binding.m_model);
    QCOMPARE(DBControl::connectionCounter(), counter);
    const UiPrompt::Request box = UiPrompt::lastRequest();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Database Error"));
    // The driver's reason on a line of its own.
    QCOMPARE(box.text.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Cannot read content. [ ODBC[ Stock ] ] [ Table:Items ]"));
    QVERIFY2(box.text.section(QLatin1Char('\n'), 1).contains(QLatin1String("no such table: Items")), qPrintable(box.text));
}

void TestDbControl::sourcePaths_data()
{
    QTest::addColumn<QString>("connectString");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("sourceType");
    QTest::addColumn<QString>("path");
    QTest::newRow("text file")
        << "DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=C:/data" << "list.csv" << 0 << "C:/data/list.csv";
    QTest::newRow("workbook") << "DRIVER={Microsoft Excel Driver (*.xls)};DBQ=C:/data/book.xls" << "Sheet1" << 1
                              << "C:/data/book.xls";
    QTest::newRow("data source") << "Stock" << "Items" << 2 << "ODBC[ Stock ]";
    QTest::newRow("no DBQ, used whole") << "DSN=Stock;UID=x" << "t" << 1 << "DSN=Stock;UID=x";
    QTest::newRow("nothing bound") << "" << "t" << 0 << "";
}

void TestDbControl::sourcePaths()
{
    QFETCH(QString, connectString);
    QFETCH(QString, table);
    QFETCH(int, sourceType);
    QFETCH(QString, path);
    DBControl binding;
    binding.m_connectString = connectString;
    binding.m_tableName = table;
    QCOMPARE(binding.sourcePath(sourceType), path);
    QCOMPARE(binding.property("dbSelectedDSN").toString(), connectString);
}

void TestDbControl::wizardBindsAChosenTable()
{
    OdbcFixture::WizardRun seen;
    UiPrompt::queueReply(OdbcFixture::odbcWizardReply(QStringLiteral("Stock"), QStringLiteral("People"), &seen));
    DBControl binding;
    const int counter = DBControl::connectionCounter();
    QVERIFY(binding.connectWithWizard(nullptr));
    QVERIFY(seen.dataSources.contains(QStringLiteral("Stock")));
    QVERIFY(seen.dataSources.contains(QStringLiteral("Broken")));
    QCOMPARE(seen.tables, (QStringList{"People", "Small"}));
    QCOMPARE(seen.previewRows, TablePreviewPage::PreviewRows);
    QCOMPARE(seen.previewColumns, 5);

    QVERIFY(binding.isOpen());
    QCOMPARE(binding.m_tableName, QStringLiteral("People"));
    QCOMPARE(binding.m_connectString, QStringLiteral("Stock"));
    QCOMPARE(binding.m_model->m_sourceType, int(DbOdbc));
    QCOMPARE(binding.m_model->rowCount(), 1000);
    QCOMPARE(binding.m_db.connectionName(), QStringLiteral("QODBC%1").arg(counter));
    QCOMPARE(DBControl::connectionCounter(), counter + 1);
    // The wizard's own connections are gone with it.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("TOMBRA-wizard-preview")));
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("TOMBRA-wizard-tables")));
    QVERIFY(!QSqlDatabase::contains(QSqlDatabase::defaultConnection));
}

void TestDbControl::wizardCancelledLeavesTheBindingAlone()
{
    DBControl binding;
    binding.m_connectString = QStringLiteral("Stock");
    binding.m_tableName = QStringLiteral("Small");
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected));
    QVERIFY(!binding.connectWithWizard(nullptr));
    QVERIFY(!binding.isOpen());
    QCOMPARE(binding.m_tableName, QStringLiteral("Small"));
}

void TestDbControl::wizardDataSourceThatDoesNotOpen()
{
    // The table page shows the driver's error and lists nothing; a Finish
    // forced past it binds nothing.
    OdbcFixture::WizardRun seen;
    UiPrompt::queueReply(OdbcFixture::odbcWizardReply(QStringLiteral("Broken"), QString(), &seen));
    DBControl binding;
    QVERIFY(!binding.connectWithWizard(nullptr));
    QVERIFY(seen.tables.isEmpty());
    bool tableError = false;
    for (const UiPrompt::Request &request : UiPrompt::history())
        tableError = tableError || request.title == QLatin1String("Database Error");
    QVERIFY(tableError);
    QVERIFY(!binding.isOpen());
}

void TestDbControl::wizardSourceStrings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("connectString");
    QTest::addColumn<int>("sourceType");
    QTest::newRow("text file") << "dbFromCSV" << "C:/data/staff.csv" << "staff.csv"
                               << "DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=C:/data" << 0;
    QTest::newRow("xls, any case") << "dbFromXLS" << "C:/data/book.XLS" << "Sheet1"
                                   << "DRIVER={Microsoft Excel Driver (*.xls)};DBQ=C:/data/book.XLS" << 1;
    QTest::newRow("xlsx") << "dbFromXLS" << "C:/data/book.xlsx" << "Sheet1"
                          << "DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=C:/data/book.xlsx"
                          << 1;
    QTest::newRow("complete suffix") << "dbFromXLS" << "C:/data/book.backup.xls" << "Sheet1"
                                     << "DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};"
                                        "DBQ=C:/data/book.backup.xls"
                                     << 1;
    QTest::newRow("data source") << "dbFromODBC" << "" << "[Sheet1$]" << "Stock" << 2;
    QTest::newRow("unknown") << "other" << "C:/x" << "" << "" << 0;
}

void TestDbControl::wizardSourceStrings()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, connectString);
    QFETCH(int, sourceType);
    const TablePreviewPage::Source source =
        TablePreviewPage::sourceFor(kind, file, QStringLiteral("Sheet1"), QStringLiteral("Stock"),
                                    QStringLiteral("[Sheet1$]"));
    QCOMPARE(source.tableName, table);
    QCOMPARE(source.connectionString, connectString);
    QCOMPARE(source.sourceType, sourceType);
}

void TestDbControl::administratorAddsAndRemovesSources()
{
    QVERIFY(OdbcAdminDialog::installedDrivers().contains(QStringLiteral("SQLite3")));
    QString error;
    QVERIFY(OdbcAdminDialog::addDataSource(QStringLiteral("Added"), QStringLiteral("SQLite3"), m_file, &error));
    QVERIFY(OdbcPage1::odbcDataSourceNames().contains(QStringLiteral("Added")));
    bool listed = false;
    for (const OdbcAdminDialog::DataSource &source : OdbcAdminDialog::userDataSources())
        listed = listed || (source.name == QLatin1String("Added") && source.driver == QLatin1String("SQLite3"));
    QVERIFY(listed);

    DBControl binding;
    binding.m_connectString = QStringLiteral("Added");
    binding.m_tableName = QStringLiteral("Small");
    QVERIFY(binding.reconnect(DbOdbc));
    binding.disconnectDatabase();

    for (const QString &bad : {QStringLiteral(""), QStringLiteral("a]b"), QStringLiteral("x=y"), QStringLiteral("p;q")})
        QVERIFY(!OdbcAdminDialog::addDataSource(bad, QStringLiteral("SQLite3"), m_file, &error));
    QVERIFY(!error.isEmpty());

    // Through the dialog: the form adds, the table lists, Remove asks first.
    OdbcAdminDialog dialog;
    dialog.nameEdit()->setText(QStringLiteral("Second"));
    dialog.driverList()->setCurrentText(QStringLiteral("SQLite3"));
    dialog.databaseEdit()->setText(m_file);
    dialog.addClicked();
    QTableWidget *table = dialog.sourceTable();
    int row = -1;
    for (int i = 0; i < table->rowCount(); ++i) {
        if (table->item(i, 0)->text() == QLatin1String("Second"))
            row = i;
    }
    QVERIFY(row >= 0);
    table->setCurrentCell(row, 0);
    UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
    dialog.removeClicked();
    QVERIFY(!OdbcPage1::odbcDataSourceNames().contains(QStringLiteral("Second")));
    QVERIFY(OdbcAdminDialog::removeDataSource(QStringLiteral("Added")));
    QVERIFY(!OdbcPage1::odbcDataSourceNames().contains(QStringLiteral("Added")));
}

void TestDbControl::administratorButtonListsAnew()
{
    QVERIFY(OdbcAdminDialog::addDataSource(QStringLiteral("Zeta"), QStringLiteral("SQLite3"), m_file));
    SelectDatabaseWizard wizard;
    wizard.restart();
    wizard.currentPage()->findChildren<QRadioButton *>().last()->setChecked(true);
    wizard.next();
    auto *page = qobject_cast<OdbcPage1 *>(wizard.currentPage());
    QVERIFY(page);
    QListWidget *list = page->dataSourceList();
    QCOMPARE(list->currentRow(), 0);
    const int zeta = list->row(list->findItems(QStringLiteral("Zeta"), Qt::MatchExactly).value(0));
    QVERIFY(zeta > 0);
    list->setCurrentRow(zeta);
    // The administrator removes the chosen source: no row is current then.
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [](QDialog *) {
        OdbcAdminDialog::removeDataSource(QStringLiteral("Zeta"));
    }));
    page->on_btnOpenOdbcAdministrator_clicked();
    QVERIFY(list->findItems(QStringLiteral("Zeta"), Qt::MatchExactly).isEmpty());
    QCOMPARE(list->currentRow(), -1);
    QVERIFY(!page->validatePage());
}

TOMBRA_TEST_MAIN(TestDbControl)
#include "tst_dbcontrol.moc"
