#include "support/OdbcFixture.h"
#include "support/TestHarness.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/OdbcSqlDriver.h"
#include "database/OdbcAdminDialog.h"
#include "database/OdbcPages.h"
#include "database/SelectDatabaseWizard.h"
#include "database/TablePreviewPage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

// The pauses the window's thread makes while a count is on: every call of
// the C library's sleeps from the ODBC driver (or SQLite) reaches these
// first (the program exports them), and they go on to the library's.
namespace {
std::atomic<bool> g_countPauses{false};
std::atomic<int> g_pauses{0};
pthread_t g_windowThread = pthread_self();

void countPause()
{
    if (g_countPauses && pthread_equal(pthread_self(), g_windowThread))
        ++g_pauses;
}
} // namespace

extern "C" int nanosleep(const struct timespec *request, struct timespec *remaining) noexcept
{
    using Sleep = int (*)(const struct timespec *, struct timespec *);
    static const auto next = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "nanosleep"));
    countPause();
    return next(request, remaining);
}

extern "C" int usleep(useconds_t microseconds) noexcept
{
    using Sleep = int (*)(useconds_t);
    static const auto next = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "usleep"));
    countPause();
    return next(microseconds);
}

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
    void heldDatabaseIsWaitedForWithCancel();
    void heldDatabaseWaitEndsWhenItIsFree();
    void heldDatabaseWaitGivesUp();
    void heldDatabaseIsWaitedForByTheProgram();
    void databaseWithoutTablesOffersNone();
    void unreadableTableListIsToldAtOnce_data();
    void unreadableTableListIsToldAtOnce();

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

namespace {

const char kWaitTitle[] = "Waiting for the database";

// Counts the notices that the program waits for the database, answering
// each with answer (Cancel by default); other requests get their default.
struct WaitNotices
{
    int told = 0;
    std::function<UiPrompt::Reply()> answer;

    WaitNotices()
    {
        UiPrompt::setHandler([this](const UiPrompt::Request &request) {
            if (request.kind == UiPrompt::Dialog && request.title == QLatin1String(kWaitTitle)) {
                ++told;
                return answer ? answer() : UiPrompt::Reply::dialogDone(QDialog::Rejected);
            }
            return UiPrompt::Reply();
        });
    }
    ~WaitNotices()
    {
        UiPrompt::setHandler(nullptr);
        OdbcSqlDriver::resetWaits();
    }
};

// A data source "Held" over its own file, whose lock a child holds. The
// data source's own wait (the driver's Timeout, in ms) is short, so that a
// program that leaves the wait to the driver fails at once instead of
// waiting for minutes.
QString heldSource()
{
    const QString file = TestHarness::sandbox() + QStringLiteral("/held.sqlite");
    if (!QFileInfo::exists(file)) {
        if (!OdbcFixture::makePeople(file, QStringLiteral("Small"), 3)
            || !OdbcFixture::addDataSource(QStringLiteral("Held"), file, {QStringLiteral("Timeout=100")}))
            return QString();
    }
    return file;
}

// The data source "Held" while a child holds its lock, the notices of the
// wait, and a binding of its table "Small". The lock goes with it.
struct HeldSource
{
    QString file = heldSource();
    QProcess child;
    WaitNotices notices;
    DBControl binding;

    bool hold()
    {
        binding.m_connectString = QStringLiteral("Held");
        binding.m_tableName = QStringLiteral("Small");
        return !file.isEmpty() && OdbcFixture::holdLock(&child, file);
    }
    ~HeldSource()
    {
        if (child.state() != QProcess::NotRunning)
            OdbcFixture::releaseLock(&child);
    }
};

} // namespace

// A binding while another program holds the database's lock: the wait is
// told (here at once), and Cancel ends the binding with that reason, told
// once.
void TestDbControl::heldDatabaseIsWaitedForWithCancel()
{
    HeldSource held;
    QVERIFY(held.hold());
    const QString &file = held.file;
    WaitNotices &notices = held.notices;
    DBControl &binding = held.binding;
    OdbcSqlDriver::setWaits({0, 60000});
    const int busy = OdbcSqlDriver::busyCount();

    QVERIFY(!binding.reconnect(DbOdbc));
    QCOMPARE(notices.told, 1);
    QVERIFY(OdbcSqlDriver::busyCount() > busy);
    const UiPrompt::Request box = UiPrompt::lastRequest();
    QCOMPARE(box.title, QStringLiteral("Database Error"));
    QVERIFY2(box.text.contains(QStringLiteral("Another program holds the database %1 of the data source \"Held\": "
                                              "the wait for it was cancelled.")
                                   .arg(file)),
             qPrintable(box.text));
    QVERIFY(!binding.isOpen());

    // The wizard's table page tells the same at once, and offers no table.
    UiPrompt::clearHistory();
    OdbcFixture::WizardRun seen;
    UiPrompt::queueReply(OdbcFixture::odbcWizardReply(QStringLiteral("Held"), QString(), &seen));
    DBControl wizardBinding;
    QVERIFY(!wizardBinding.connectWithWizard(nullptr));
    QCOMPARE(notices.told, 2);
    QVERIFY(seen.tables.isEmpty());
    bool told = false;
    for (const UiPrompt::Request &request : UiPrompt::history())
        told = told || (request.title == QLatin1String("Database Error") && request.text.contains(QLatin1String("Another program holds")));
    QVERIFY(told);

    // Free again, the binding opens.
    QVERIFY(OdbcFixture::releaseLock(&held.child));
    QVERIFY(binding.reconnect(DbOdbc));
    QCOMPARE(binding.m_model->rowCount(), 3);
    QCOMPARE(notices.told, 2);
}

// A lock that goes while the notice stands: the binding goes on.
void TestDbControl::heldDatabaseWaitEndsWhenItIsFree()
{
    HeldSource held;
    QVERIFY(held.hold());
    bool released = false;
    held.notices.answer = [&] {
        released = OdbcFixture::releaseLock(&held.child);
        // Not cancelled: the notice stays until the wait is over.
        return UiPrompt::Reply::dialogDone(QDialog::Accepted);
    };
    OdbcSqlDriver::setWaits({0, 60000});
    QVERIFY2(held.binding.reconnect(DbOdbc), qPrintable(UiPrompt::lastRequest().text));
    QVERIFY(released);
    QCOMPARE(held.notices.told, 1);
    QCOMPARE(held.binding.m_model->rowCount(), 3);
}

// A wait that reaches its end says so, also without a notice.
void TestDbControl::heldDatabaseWaitGivesUp()
{
    HeldSource held;
    QVERIFY(held.hold());
    const QString &file = held.file;
    OdbcSqlDriver::setWaits({-1, 0});
    QVERIFY(!held.binding.reconnect(DbOdbc));
    QCOMPARE(held.notices.told, 0);
    QVERIFY2(UiPrompt::lastRequest().text.contains(
                 QStringLiteral("Another program holds the database %1 of the data source \"Held\": it was not "
                                "free within 0 seconds.")
                     .arg(file)),
             qPrintable(UiPrompt::lastRequest().text));
}

// The wait is the program's own: each time it tries the held database again
// the driver returns at once (after the one pause of 10 ms that SQLite's
// driver makes before it answers that the database is held, whatever it is
// told), and the program's clock (a test's here, which moves on 1 s at
// each reading) decides when to tell and when to give up. A driver that
// waited itself (SQLite's own busy wait, or the driver's Timeout of
// seconds) would pause again and again inside a call, the window without
// events all the while.
void TestDbControl::heldDatabaseIsWaitedForByTheProgram()
{
    HeldSource held;
    QVERIFY(held.hold());
    qint64 now = 0;
    OdbcSqlDriver::Waits waits;
    waits.tellAfterMs = 0;
    waits.giveUpAfterMs = 60000;
    waits.clock = [&now] { return now += 1000; };
    OdbcSqlDriver::setWaits(waits);
    // Counted from the first notice of the wait to its end.
    int busyWhenTold = -1;
    held.notices.answer = [&busyWhenTold] {
        busyWhenTold = OdbcSqlDriver::busyCount();
        g_pauses = 0;
        g_countPauses = true;
        return UiPrompt::Reply::dialogDone(QDialog::Accepted);
    };
    QVERIFY(!held.binding.reconnect(DbOdbc));
    g_countPauses = false;
    QCOMPARE(held.notices.told, 1);
    // The attempts after the notice, the last one (which gives up) too.
    const int attempts = OdbcSqlDriver::busyCount() - busyWhenTold + 1;
    QVERIFY2(attempts >= 20, qPrintable(QString::number(attempts)));
    QVERIFY2(g_pauses <= attempts,
             qPrintable(QStringLiteral("%1 pauses of the driver in %2 attempts").arg(int(g_pauses)).arg(attempts)));
    QVERIFY2(UiPrompt::lastRequest().text.contains(QStringLiteral("it was not free within 60 seconds.")),
             qPrintable(UiPrompt::lastRequest().text));
}

// A database that holds no table (a file of 0 bytes is an empty database)
// is told on the table page, which offers no table: Next stays there.
void TestDbControl::databaseWithoutTablesOffersNone()
{
    const QString empty = TestHarness::sandbox() + QStringLiteral("/empty.sqlite");
    QVERIFY(TestHarness::writeFile(empty, QByteArray()));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Empty"), empty));
    OdbcFixture::WizardRun seen;
    UiPrompt::queueReply(OdbcFixture::odbcWizardReply(QStringLiteral("Empty"), QString(), &seen));
    DBControl binding;
    QVERIFY(!binding.connectWithWizard(nullptr));
    QVERIFY2(seen.tables.isEmpty(), qPrintable(seen.tables.join(QLatin1Char(','))));
    QCOMPARE(seen.previewRows, -1);
    bool told = false;
    for (const UiPrompt::Request &request : UiPrompt::history())
        told = told || request.text == QLatin1String("The data source \"Empty\" holds no table.");
    QVERIFY(told);
    QVERIFY(!binding.isOpen());
    // The file stays as it was.
    QCOMPARE(QFileInfo(empty).size(), qint64(0));
}

// A data source whose tables cannot be listed is told on the table page,
// with the path and why, and offers no table.
void TestDbControl::unreadableTableListIsToldAtOnce_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("told");
    const QString notDatabase = TestHarness::sandbox() + QStringLiteral("/notes.sqlite");
    QTest::newRow("no database") << notDatabase
                                 << QStringLiteral("The database %1 of the data source \"Unreadable\" cannot be read: ")
                                        .arg(notDatabase);
    const QString folder = TestHarness::sandbox() + QStringLiteral("/afolder");
    QTest::newRow("folder") << folder
                            << QStringLiteral("The database %1 of the data source \"Unreadable\" is a folder, not a "
                                              "database file.")
                                   .arg(folder);
}

void TestDbControl::unreadableTableListIsToldAtOnce()
{
    QFETCH(QString, source);
    QFETCH(QString, told);
    QVERIFY(TestHarness::writeFile(TestHarness::sandbox() + QStringLiteral("/notes.sqlite"),
                                   QByteArray("These are notes, not a database.\n").repeated(200)));
    TestHarness::makeFolder(QStringLiteral("afolder"));
    QVERIFY(OdbcAdminDialog::addDataSource(QStringLiteral("Unreadable"), QStringLiteral("SQLite3"), source));
    const auto removed = qScopeGuard([] { OdbcAdminDialog::removeDataSource(QStringLiteral("Unreadable")); });
    OdbcFixture::WizardRun seen;
    UiPrompt::queueReply(OdbcFixture::odbcWizardReply(QStringLiteral("Unreadable"), QString(), &seen));
    DBControl binding;
    QVERIFY(!binding.connectWithWizard(nullptr));
    QVERIFY2(seen.tables.isEmpty(), qPrintable(seen.tables.join(QLatin1Char(','))));
    // The first message is the table page's.
    QString first;
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        if (request.kind == UiPrompt::Message && first.isEmpty())
            first = request.text;
    }
    QVERIFY2(first.contains(told), qPrintable(first));
}

TOMBRA_TEST_MAIN(TestDbControl)
#include "tst_dbcontrol.moc"
