/*
 * Lists, adds and removes the user's ODBC data sources through the unixODBC installer calls, in a
 * dialog that drives static helpers. The constructor builds a table of sources above a form of
 * name, driver and database, fills the driver list, and loads the table. The button slots check
 * the action right, call the static helpers and reload the table. addDataSource validates every
 * value before writing anything, and it switches the driver manager to user data sources only for
 * the duration of the write.
 */
#include "database/OdbcAdminDialog.h"

#include "core/ActionRights.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "database/OdbcCatalog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <odbcinst.h>

namespace {

// Characters that would break the INI files the driver manager keeps.
bool isPlainValue(const QString &value)
{
    // A value holding a bracket, "=", ";" or a line break is refused, never escaped.
    for (const QChar c : value) {
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('=') || c == QLatin1Char('\n')
            || c == QLatin1Char('\r') || c == QLatin1Char(';'))
            return false;
    }
    return true;
}

bool isIniBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Why a database cannot be kept as the data source's Database entry (empty
// where it can). The driver manager's file keeps a value on one line after
// its "=", as it is ("[", "]", ";", "=", braces and quotes alike), but
// drops the blanks at its ends; a NUL ends it.
QString databaseError(const QString &database)
{
    // The database is held to fewer rules than the name: only what the file cannot give back as
    // written is refused.
    for (const QChar c : database) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return tr_("The database may not hold a line break: the data source file keeps a value on one line.");
        if (c.isNull())
            return tr_("The database may not hold a NUL character.");
    }
    // A leading or trailing blank would be lost, so " /data/a.db" would be read back as
    // "/data/a.db".
    if (!database.isEmpty() && (isIniBlank(database.front()) || isIniBlank(database.back())))
        return tr_("The database may not begin or end with a blank: the data source file drops the blanks at "
                   "the ends of a value.");
    return QString();
}

} // namespace

OdbcAdminDialog::OdbcAdminDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr_("ODBC Data Source Administrator"));
    setMinimumSize(520, 360);

    // Rows are read-only and selected one at a time, so removeClicked always acts on a single data
    // source.
    m_sources = new QTableWidget(0, 2, this);
    m_sources->setHorizontalHeaderLabels({tr_("Name"), tr_("Driver")});
    m_sources->horizontalHeader()->setStretchLastSection(true);
    m_sources->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sources->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sources->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_remove = new QPushButton(tr_("Remove"), this);

    m_name = new QLineEdit(this);
    m_driver = new QComboBox(this);
    m_database = new QLineEdit(this);
    auto *browse = new QPushButton(tr_("Browse"), this);
    m_add = new QPushButton(tr_("Add"), this);
    auto *databaseRow = new QHBoxLayout;
    databaseRow->addWidget(m_database, 1);
    databaseRow->addWidget(browse);
    auto *form = new QFormLayout;
    form->addRow(tr_("Name"), m_name);
    form->addRow(tr_("Driver"), m_driver);
    form->addRow(tr_("Database"), databaseRow);
    form->addRow(QString(), m_add);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_sources, 1);
    layout->addWidget(m_remove, 0, Qt::AlignRight);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_add, &QPushButton::clicked, this, &OdbcAdminDialog::addClicked);
    connect(m_remove, &QPushButton::clicked, this, &OdbcAdminDialog::removeClicked);
    connect(browse, &QPushButton::clicked, this, &OdbcAdminDialog::browseClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Drivers are listed in the order the driver manager gives them, and the first one is chosen
    // by default.
    m_driver->addItems(installedDrivers());
    refresh();
}

QList<OdbcAdminDialog::DataSource> OdbcAdminDialog::userDataSources()
{
    QList<DataSource> sources;
    // Only user data sources are listed; the description the listing gives is what appears in the
    // Driver column.
    for (const OdbcCatalog::Entry &entry : OdbcCatalog::dataSources(true))
        sources << DataSource{entry.name, entry.description};
    return sources;
}

QStringList OdbcAdminDialog::installedDrivers()
{
    return OdbcCatalog::drivers();
}

bool OdbcAdminDialog::addDataSource(const QString &name, const QString &driver, const QString &database,
                                    QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString nameError = OdbcCatalog::dataSourceNameError(name);
    if (!nameError.isEmpty())
        return fail(nameError);
    // The driver manager would take the name for one it holds (it does not
    // tell A-Z from a-z): adding it would replace that data source.
    if (OdbcCatalog::dataSourceIsThere(name)) {
        return fail(tr_("A data source named \"%1\" is already there (the driver manager does not tell A-Z from "
                        "a-z in a name): remove it first, or choose another name.")
                        .arg(name));
    }
    // An empty driver text means that no driver was chosen.
    if (driver.isEmpty() || !isPlainValue(driver))
        return fail(tr_("Choose an installed driver."));
    const QString databaseReason = databaseError(database);
    if (!databaseReason.isEmpty())
        return fail(databaseReason);
    // The writes go to the user's odbc.ini; the mode is set back to both afterwards, whether or
    // not the writes succeeded, so later listings see user and system sources again.
    SQLSetConfigMode(ODBC_USER_DSN);
    const QByteArray dsn = name.toUtf8();
    // The Database entry is written only when the section itself was written and a database was
    // given.
    bool ok = SQLWriteDSNToIni(dsn.constData(), driver.toUtf8().constData());
    if (ok && !database.isEmpty()) {
        ok = SQLWritePrivateProfileString(dsn.constData(), "Database", database.toUtf8().constData(), "odbc.ini");
    }
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return ok ? true : fail(tr_("The data source could not be written."));
}

bool OdbcAdminDialog::removeDataSource(const QString &name)
{
    // A name that the section header cannot hold is refused without calling the driver manager.
    if (name.isEmpty() || !isPlainValue(name))
        return false;
    SQLSetConfigMode(ODBC_USER_DSN);
    const bool ok = SQLRemoveDSNFromIni(name.toUtf8().constData());
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return ok;
}

void OdbcAdminDialog::refresh()
{
    const QList<DataSource> sources = userDataSources();
    m_sources->setRowCount(sources.size());
    for (int i = 0; i < sources.size(); ++i) {
        m_sources->setItem(i, 0, new QTableWidgetItem(sources.at(i).name));
        m_sources->setItem(i, 1, new QTableWidgetItem(sources.at(i).driver));
    }
    m_remove->setEnabled(!sources.isEmpty());
}

void OdbcAdminDialog::addClicked()
{
    // The data sources change with the right of the action under way
    // (Connect) as it stands when the button is pressed.
    if (!ActionRights::hold())
        return;
    // On failure nothing is written and the fields keep their text; on success the name and
    // database are cleared, but the chosen driver stays.
    QString error;
    if (!addDataSource(m_name->text(), m_driver->currentText(), m_database->text(), &error)) {
        UiPrompt::warning(this, windowTitle(), error);
        return;
    }
    m_name->clear();
    m_database->clear();
    refresh();
}

void OdbcAdminDialog::removeClicked()
{
    const int row = m_sources->currentRow();
    // Nothing is selected.
    if (row < 0)
        return;
    const QString name = m_sources->item(row, 0)->text();
    // The right is checked only after the operator confirms; answering No skips it.
    if (UiPrompt::question(this, windowTitle(), tr_("Remove the data source %1?").arg(name))
            != QMessageBox::Yes
        || !ActionRights::hold())
        return;
    // The result is not checked: refresh shows whatever the driver manager holds afterwards.
    removeDataSource(name);
    refresh();
}

void OdbcAdminDialog::browseClicked()
{
    // The file dialog starts at the current database text; a cancelled choice returns empty and
    // leaves the field as it was.
    const QString file = UiPrompt::getOpenFileName(this, tr_("Database"), m_database->text());
    if (!file.isEmpty())
        m_database->setText(file);
}
