/*
 * Turns the wizard's chosen source kind and fields into a connection string and table name, opens
 * a named preview connection through DbConnectionFactory, runs a preview statement and shows its
 * result through a model capped at PreviewRows rows. loadPreview is the only place that opens a
 * connection. dropPreview clears the model, the refusal text and the open connection, and the
 * destructor and a cancelled read also remove the named connection. The wizard's results are
 * written after a read and again by validatePage. m_loaded lets a read made from the previous
 * page's Next stand in for the one initializePage would make.
 */
#include "database/TablePreviewPage.h"

#include "core/AppTranslation.h"
#include "core/RecordText.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DbConnectionFactory.h"
#include "database/OdbcCatalog.h"
#include "database/SelectDatabaseWizard.h"
#include "database/SqlIdentifier.h"
#include "database/WaitNotice.h"

#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Every preview uses this one connection name: each loadPreview replaces the connection of this
// name, and a cancelled read or the destructor removes it.
const char kPreviewConnection[] = "TOMBRA-wizard-preview";

// Shows the first rows of a query and never fetches further.
class PreviewQueryModel : public QSqlQueryModel
{
public:
    using QSqlQueryModel::QSqlQueryModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // Child indexes have no rows, and the top level shows at most PreviewRows of what the
        // query has fetched: 10 of 37, or all 4 of 4.
        return parent.isValid() ? 0
                                : qMin(QSqlQueryModel::rowCount(parent), int(TablePreviewPage::PreviewRows));
    }
    // With no further fetching, the model holds only what the query fetched on its own, so a large
    // table is never read to its end.
    bool canFetchMore(const QModelIndex &) const override { return false; }
    // Values as the record table shows them: as a bound card item prints them.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        const QVariant value = QSqlQueryModel::data(index, role);
        // Only the display role goes through RecordText; other roles keep the driver's value.
        return role == Qt::DisplayRole ? QVariant(RecordText::of(value)) : value;
    }
};

} // namespace

TablePreviewPage::TablePreviewPage(QWidget *parent)
    : QWizardPage(parent)
{
    setTitle(tr_("Database preview"));
    setSubTitle(tr_("The below table shows TOP 10 records of the database you selected."));
    // Plain text, so a driver's message containing markup characters prints as written; the label
    // stays hidden until a read fails.
    m_refusal = new QLabel(this);
    m_refusal->setWordWrap(true);
    m_refusal->setTextFormat(Qt::PlainText);
    m_refusal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_refusal->hide();
    m_view = new QTableView(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_refusal);
    layout->addWidget(m_view);
}

TablePreviewPage::~TablePreviewPage()
{
    // The model and the view give up the query before the connection closes, and the handle is let
    // go before the name is removed, so no handle to the connection is alive when it goes.
    dropPreview();
    delete m_view;
    m_view = nullptr;
    const QString name = m_previewDb.connectionName();
    m_previewDb = QSqlDatabase();
    if (!name.isEmpty())
        DbConnectionFactory::remove(name);
}

TablePreviewPage::Source TablePreviewPage::sourceFor(const QString &kind, const QString &fileName,
                                                     const QString &sheetName, const QString &dataSource,
                                                     const QString &tableName)
{
    Source source;
    const QFileInfo file(fileName);
    // For a text file, its directory is the database and its file name is the table.
    if (kind == QLatin1String("dbFromCSV")) {
        source.tableName = file.fileName();
        source.connectionString =
            QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=%1").arg(file.path());
        source.sourceType = DbTextFile;
    } else if (kind == QLatin1String("dbFromXLS")) {
        source.tableName = sheetName;
        // completeSuffix is everything after the first dot: "data.xls" gives "xls" and the older
        // driver, while "a.b.xls" gives "b.xls" and the broader driver.
        if (file.completeSuffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) {
            source.connectionString = QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls)};DBQ=%1").arg(fileName);
        } else {
            source.connectionString =
                QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=%1")
                    .arg(fileName);
        }
        source.sourceType = DbWorkbook;
    } else if (kind == QLatin1String("dbFromODBC")) {
        source.tableName = tableName;
        source.connectionString = dataSource;
        source.sourceType = DbOdbc;
    }
    // An unknown kind gives empty strings and sourceType 0.
    return source;
}

QString TablePreviewPage::previewStatement(const QSqlDatabase &db, const Source &source, QStringList *columns)
{
    // Names go in as quoted identifiers. A registered data source gets no
    // TOP clause (few drivers know it); the model shows the first rows only.
    if (source.sourceType == DbWorkbook) {
        // A sheet is queried as its name with '$' appended, quoted as one identifier: sheet Sales
        // becomes Sales$.
        return QStringLiteral("SELECT TOP 10 * FROM %1")
            .arg(quoteSqlIdentifier(db.driver(), source.tableName + QLatin1Char('$')));
    }
    if (source.sourceType == DbTextFile)
        return QStringLiteral("SELECT TOP 10 * FROM %1").arg(quoteSqlIdentifier(db.driver(), source.tableName));
    // The columns by the names the catalog gives them, where it does: a
    // driver may describe a result's columns by others (SQLite's cuts a
    // name with a dot in it).
    const QString table = listedTableName(db, source.tableName);
    // When the catalog lists no columns, names is empty, the statement falls back to *, and the
    // caller gets an empty list.
    const QStringList names = OdbcCatalog::columnNames(db, table);
    if (columns)
        *columns = names;
    QStringList quoted;
    for (const QString &column : names)
        quoted << quoteSqlIdentifier(db.driver(), column);
    return QStringLiteral("SELECT %1 FROM %2")
        .arg(quoted.isEmpty() ? QStringLiteral("*") : quoted.join(QStringLiteral(", ")),
             quoteSqlIdentifier(db.driver(), table));
}

void TablePreviewPage::initializePage()
{
    // Read already by the page before.
    if (m_loaded) {
        // Cleared, so that going Back and returning to this page reads again.
        m_loaded = false;
        return;
    }
    loadPreview();
}

bool TablePreviewPage::loadPreview()
{
    // Only the fields of the chosen kind are registered.
    const QString kind = field(QStringLiteral("dbFileType")).toString();
    const bool fromFile = kind == QLatin1String("dbFromCSV") || kind == QLatin1String("dbFromXLS");
    // A field is read only when its kind uses it, since the fields of other kinds are not
    // registered.
    const auto text = [this](bool wanted, const char *name) {
        return wanted ? field(QString::fromLatin1(name)).toString() : QString();
    };
    const Source source = sourceFor(kind, text(fromFile, "dbFileName"),
                                    text(kind == QLatin1String("dbFromXLS"), "dbSheetName"),
                                    text(!fromFile, "dbSelectedDSN"), text(!fromFile, "dbTableName"));

    m_loaded = false;
    dropPreview();
    // Both this page's handle and the wizard's copy are let go before add replaces the named
    // connection, so no older handle keeps it in use.
    m_previewDb = QSqlDatabase();
    auto *wizard = qobject_cast<SelectDatabaseWizard *>(this->wizard());
    if (wizard)
        wizard->m_database = QSqlDatabase();
    m_previewDb = DbConnectionFactory::add(QString::fromLatin1(kPreviewConnection), source.connectionString);
    qDebug() << "dsn = " << DbConnectionFactory::forLog(source.connectionString);

    // A failed open is reported in a box and still counts as a read (true, m_loaded set); only a
    // cancelled reading returns false.
    if (!m_previewDb.open()) {
        UiPrompt::critical(nullptr, tr_("Database Error"), m_previewDb.lastError().text());
        m_loaded = true;
        return true;
    }
    QSqlQuery query(m_previewDb);
    QStringList columns;
    query.exec(previewStatement(m_previewDb, source, &columns));
    if (WaitNotice::cancelled(query.lastError())) {
        // Nothing is kept of it: no connection, no records.
        query = QSqlQuery();
        dropPreview();
        m_previewDb = QSqlDatabase();
        DbConnectionFactory::remove(QString::fromLatin1(kPreviewConnection));
        return false;
    }
    // A table that cannot be read is told here, where its records were
    // asked for, not only when Finish binds it.
    if (!query.isActive()) {
        const QString reason = CheckableTableModel::errorText(query.lastError());
        // The fixed line comes first, followed by the driver's reason on a line of its own when
        // there is one.
        m_refusal->setText(reason.isEmpty() ? tr_("Cannot read content.")
                                            : tr_("Cannot read content.") + QLatin1Char('\n') + reason);
        m_refusal->show();
    }
    m_model = new PreviewQueryModel(this);
    // The model takes the query even when it is inactive, so an empty table shows beneath the
    // refusal.
    m_model->setQuery(std::move(query));
    // Catalog names replace the driver's headers only when the counts match; with SELECT * the
    // list is empty and the driver's names stay.
    if (columns.size() == m_model->columnCount()) {
        for (int column = 0; column < columns.size(); ++column)
            m_model->setHeaderData(column, Qt::Horizontal, columns.at(column));
    }
    m_view->setModel(m_model);
    if (wizard) {
        wizard->m_database = m_previewDb;
        wizard->m_tableName = source.tableName;
        wizard->m_sourceType = source.sourceType;
        wizard->m_connectionString = source.connectionString;
    }
    m_tableName = source.tableName;
    // Tells the initializePage that follows to keep this read.
    m_loaded = true;
    return true;
}

void TablePreviewPage::dropPreview()
{
    if (m_refusal) {
        m_refusal->clear();
        m_refusal->hide();
    }
    if (m_view)
        m_view->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
    // Closed only: the named connection stays registered until the next add or the destructor.
    if (m_previewDb.isOpen())
        m_previewDb.close();
}

void TablePreviewPage::cleanupPage()
{
    // Going Back clears the preview and closes its connection.
    dropPreview();
}

bool TablePreviewPage::validatePage()
{
    if (auto *wizard = qobject_cast<SelectDatabaseWizard *>(this->wizard())) {
        // On Finish the wizard gets this page's connection and table name; the source type and
        // connection string stay as loadPreview wrote them.
        wizard->m_database = m_previewDb;
        wizard->m_tableName = m_tableName;
    }
    return true;
}

int TablePreviewPage::nextId() const
{
    // No further page, so this page ends the wizard with Finish.
    return -1;
}
