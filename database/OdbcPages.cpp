#include "database/OdbcPages.h"

#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "database/DbConnectionFactory.h"
#include "database/SelectDatabaseWizard.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>

namespace {

constexpr SQLSMALLINT kNameUnits = 256;

QString fromSqlWide(const SQLWCHAR *text)
{
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide text is UTF-16");
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text));
}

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
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);

    SQLWCHAR name[kNameUnits];
    SQLWCHAR description[kNameUnits];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        name[0] = 0;
        description[0] = 0;
        const SQLRETURN result = SQLDataSourcesW(env, direction, name, kNameUnits, &nameLength,
                                                 description, kNameUnits, &descriptionLength);
        if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO)
            break;
        name[kNameUnits - 1] = 0;
        description[kNameUnits - 1] = 0;
        const QString dsn = fromSqlWide(name);
        std::printf("%s - %s\n", dsn.toLocal8Bit().constData(),
                    fromSqlWide(description).toLocal8Bit().constData());
        if (result == SQL_SUCCESS_WITH_INFO)
            std::printf("\tdata truncation\n");
        names << dsn;
        direction = SQL_FETCH_NEXT;
    }
    std::fflush(stdout);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

void OdbcPage1::initializePage()
{
    m_list->clear();
    m_list->addItems(odbcDataSourceNames());
    m_list->setCurrentRow(m_savedRow);
}

void OdbcPage1::cleanupPage()
{
    m_list->clear();
}

bool OdbcPage1::validatePage()
{
    QListWidgetItem *current = m_list->currentItem();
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
    m_savedRow = m_list->currentRow();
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
    bool opened = false;
    {
        QSqlDatabase db = DbConnectionFactory::add(name, field(QStringLiteral("dbSelectedDSN")).toString());
        opened = db.open();
        if (opened) {
            tables = db.tables(QSql::Tables);
            db.close();
        } else {
            error = db.lastError().text();
        }
    }
    DbConnectionFactory::remove(name);

    if (!opened) {
        UiPrompt::critical(nullptr, tr_("Database Error"), error);
        return;
    }
    if (tables.isEmpty())
        tables << QStringLiteral("[Sheet1$]");
    m_list->clear();
    m_list->addItems(tables);
    m_list->setCurrentRow(0);
}

void OdbcPage2::cleanupPage()
{
    m_list->clear();
}

bool OdbcPage2::validatePage()
{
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
