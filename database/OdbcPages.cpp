/*
 * Two wizard pages that choose an ODBC data source and then one of its tables. OdbcPage1 lists the
 * sources the driver manager reports and stores the chosen name in the wizard field
 * "dbSelectedDSN" through a hidden line edit. OdbcPage2 reads that field when it is shown. It
 * opens a short-lived connection to that source, lists its tables, and then drops the connection.
 * The chosen table goes into "dbTableName" the same way. OdbcPage1's validatePage must set the
 * field before OdbcPage2's initializePage reads it.
 */
#include "database/OdbcPages.h"

#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "database/DbConnectionFactory.h"
#include "database/OdbcAdminDialog.h"
#include "database/OdbcCatalog.h"
#include "database/OdbcSqlDriver.h"
#include "database/SelectDatabaseWizard.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>

#include <cstdio>

namespace {

// Name of the connection that OdbcPage2::initializePage adds and removes on each visit, so no
// connection stays open between visits.
const char kTablesConnection[] = "TOMBRA-wizard-tables";

} // namespace

// ---------------------------------------------------------------------------

OdbcPage1::OdbcPage1(QWidget *parent)
    : QWizardPage(parent)
{
    setTitle(tr_("Database"));
    setSubTitle(tr_("Please select the database file you wish to connect to."));

    m_caption = new QLabel(tr_("ODBC data sources:"), this);
    m_list = new QListWidget(this);
    m_adminButton = new QPushButton(tr_("ODBC Administrator"), this);
    m_dsnEdit = new QLineEdit(this);
    m_dsnEdit->hide();
    // The field is bound to a hidden editor, so the wizard carries the value between pages;
    // clearing it makes the field start empty.
    registerField(QStringLiteral("dbSelectedDSN"), m_dsnEdit);
    m_dsnEdit->setText(QString());

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_caption, 0, 0);
    grid->addWidget(m_dsnEdit, 0, 1);
    grid->addWidget(m_list, 1, 0, -1, 1);
    grid->addWidget(m_adminButton, 1, 1, Qt::AlignRight | Qt::AlignTop);

    connect(m_adminButton, &QPushButton::clicked, this, &OdbcPage1::on_btnOpenOdbcAdministrator_clicked);
}

QStringList OdbcPage1::odbcDataSourceNames()
{
    QStringList names;
    for (const OdbcCatalog::Entry &source : OdbcCatalog::dataSources()) {
        // Each source and its driver go to standard output, with a note where the catalog cut a
        // text at 255 characters.
        std::printf("%s - %s\n", source.name.toLocal8Bit().constData(),
                    source.description.toLocal8Bit().constData());
        if (source.truncated)
            std::printf("\tdata truncation\n");
        names << source.name;
    }
    std::fflush(stdout);
    return names;
}

void OdbcPage1::initializePage()
{
    m_list->clear();
    m_list->addItems(odbcDataSourceNames());
    // m_savedRow starts at 0, so the first source is selected at first; after the administrator
    // dialog, the row chosen before is selected again.
    m_list->setCurrentRow(m_savedRow);
}

void OdbcPage1::cleanupPage()
{
    m_list->clear();
}

bool OdbcPage1::validatePage()
{
    QListWidgetItem *current = m_list->currentItem();
    // Without a selected source the wizard stays on this page.
    if (!current)
        return false;
    setField(QStringLiteral("dbSelectedDSN"), current->text());
    return true;
}

int OdbcPage1::nextId() const
{
    return SelectDatabaseWizard::TablePage;
}

void OdbcPage1::on_btnOpenOdbcAdministrator_clicked()
{
    // Kept before the dialog, because initializePage clears and refills the list.
    m_savedRow = m_list->currentRow();
    OdbcAdminDialog administrator(window());
    UiPrompt::exec(&administrator);
    initializePage();
}

// ---------------------------------------------------------------------------

OdbcPage2::OdbcPage2(QWidget *parent)
    : QWizardPage(parent)
{
    setTitle(tr_("Database"));
    setSubTitle(tr_("Please select the database file you wish to connect to."));

    m_caption = new QLabel(tr_("Available tables:"), this);
    m_list = new QListWidget(this);
    m_tableEdit = new QLineEdit(this);
    m_tableEdit->hide();
    registerField(QStringLiteral("dbTableName"), m_tableEdit);
    m_tableEdit->setText(QString());

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_tableEdit, 0, 0);
    grid->addWidget(m_caption, 1, 0);
    grid->addWidget(m_list, 2, 0, -1, 1);
}

void OdbcPage2::initializePage()
{
    const QString name = QString::fromLatin1(kTablesConnection);
    QStringList tables;
    QString error;
    bool listed = false;
    {
        // The QSqlDatabase copy lives only in this block, so no copy is left when the connection
        // is removed below.
        QSqlDatabase db = DbConnectionFactory::add(name, field(QStringLiteral("dbSelectedDSN")).toString());
        if (db.open()) {
            // A list that cannot be read is told now, not taken for a
            // source without tables.
            const auto *odbc = qobject_cast<const OdbcSqlDriver *>(db.driver());
            // OdbcSqlDriver reports a schema it cannot read as an error; other drivers' table
            // lists are taken as they come.
            if (odbc) {
                listed = odbc->userTables(&tables, &error);
            } else {
                tables = db.tables(QSql::Tables);
                listed = true;
            }
            db.close();
        } else {
            error = db.lastError().text();
        }
    }
    DbConnectionFactory::remove(name);

    m_list->clear();
    // After a failure the list stays empty, so validatePage keeps the wizard here.
    if (!listed) {
        UiPrompt::critical(nullptr, tr_("Database Error"), error);
        return;
    }
    // (An empty database file is one.) No table is offered that it does
    // not hold.
    if (tables.isEmpty()) {
        const QString source = field(QStringLiteral("dbSelectedDSN")).toString();
        UiPrompt::warning(nullptr, tr_("Database"), tr_("The data source \"%1\" holds no table.").arg(source));
        return;
    }
    m_list->addItems(tables);
    m_list->setCurrentRow(0);
}

void OdbcPage2::cleanupPage()
{
    m_list->clear();
}

bool OdbcPage2::validatePage()
{
    // An empty list, whether from an error or a source without tables, blocks the next page.
    if (m_list->count() == 0)
        return false;
    QListWidgetItem *current = m_list->currentItem();
    setField(QStringLiteral("dbTableName"), current ? current->text() : QString());
    return true;
}

int OdbcPage2::nextId() const
{
    return SelectDatabaseWizard::PreviewPage;
}
