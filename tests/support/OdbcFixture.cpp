#include "OdbcFixture.h"

#include "database/OdbcPages.h"
#include "database/SelectDatabaseWizard.h"
#include "database/TablePreviewPage.h"

#include <QListWidget>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QTableView>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <functional>

namespace OdbcFixture {

namespace {

QString iniFolder()
{
    return QFile::decodeName(qgetenv("ODBCSYSINI"));
}

bool appendSection(const QString &path, const QString &section, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return false;
    QByteArray text = "\n[" + section.toUtf8() + "]\n";
    for (const QString &line : lines)
        text += line.toUtf8() + '\n';
    return file.write(text) == text.size();
}

} // namespace

QString sqliteDriverPath()
{
    const QStringList folders{QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc"),
                              QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc"),
                              QStringLiteral("/usr/lib/i386-linux-gnu/odbc"), QStringLiteral("/usr/lib/odbc"),
                              QStringLiteral("/usr/lib64"), QStringLiteral("/usr/lib")};
    for (const QString &folder : folders) {
        const QString path = folder + QStringLiteral("/libsqlite3odbc.so");
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

bool registerSqliteDriver()
{
    const QString driver = sqliteDriverPath();
    if (driver.isEmpty() || iniFolder().isEmpty())
        return false;
    const QString path = iniFolder() + QStringLiteral("/odbcinst.ini");
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll().contains("[SQLite3]"))
        return true;
    return appendSection(path, QStringLiteral("SQLite3"),
                         {QStringLiteral("Description=SQLite3 ODBC Driver"), QStringLiteral("Driver=") + driver});
}

bool addDataSource(const QString &name, const QString &sqliteFile, const QStringList &options)
{
    const QString path = QFile::decodeName(qgetenv("ODBCINI"));
    if (path.isEmpty())
        return false;
    return appendSection(path, name,
                         QStringList{QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + sqliteFile} + options);
}

namespace {

// Runs work on a connection of its own to an SQLite file; false when the
// file cannot be opened or work fails.
bool withFile(const QString &sqliteFile, const std::function<bool(QSqlDatabase &)> &work)
{
    const QString name = QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(sqliteFile);
        if (db.open()) {
            ok = work(db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

bool makeTable(const QString &sqliteFile, const QString &table, const QStringList &columns,
               const QList<QVariantList> &rows)
{
    return withFile(sqliteFile, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        const QString quoted = QLatin1Char('"') + QString(table).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        bool ok = query.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted))
                  && query.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted, columns.join(QStringLiteral(", "))));
        if (ok && !rows.isEmpty()) {
            db.transaction();
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            ok = query.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted, marks.join(QLatin1Char(','))));
            for (const QVariantList &row : rows) {
                for (const QVariant &value : row)
                    query.addBindValue(value);
                ok = ok && query.exec();
            }
            ok = db.commit() && ok;
        }
        if (!ok)
            qWarning("fixture table: %s", qPrintable(query.lastError().text()));
        return ok;
    });
}

bool execute(const QString &sqliteFile, const QString &statement)
{
    return withFile(sqliteFile, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        if (query.exec(statement))
            return true;
        qWarning("fixture statement: %s", qPrintable(query.lastError().text()));
        return false;
    });
}

bool makePeople(const QString &sqliteFile, const QString &table, int rows)
{
    QList<QVariantList> values;
    values.reserve(rows);
    const QDate start(2000, 1, 1);
    for (int row = 0; row < rows; ++row) {
        values << QVariantList{row, QStringLiteral("Name %1").arg(row), QStringLiteral("City %1").arg(row % 10),
                               start.addDays(row).toString(Qt::ISODate), row / 2.0};
    }
    return makeTable(sqliteFile, table,
                     {QStringLiteral("id integer"), QStringLiteral("Name text"), QStringLiteral("City text"),
                      QStringLiteral("Born date"), QStringLiteral("Score real")},
                     values);
}

UiPrompt::Reply odbcWizardReply(const QString &dataSource, const QString &table, WizardRun *seen)
{
    return UiPrompt::Reply::dialogDone(QDialog::Accepted, [=](QDialog *dialog) {
        auto *wizard = qobject_cast<SelectDatabaseWizard *>(dialog);
        if (!wizard)
            return;
        wizard->restart();
        const QList<QRadioButton *> kinds = wizard->currentPage()->findChildren<QRadioButton *>();
        kinds.last()->setChecked(true);
        wizard->next();
        auto *sources = qobject_cast<OdbcPage1 *>(wizard->currentPage());
        if (!sources)
            return;
        QListWidget *list = sources->dataSourceList();
        for (int i = 0; i < list->count(); ++i) {
            if (seen)
                seen->dataSources << list->item(i)->text();
            if (list->item(i)->text() == dataSource)
                list->setCurrentRow(i);
        }
        wizard->next();
        auto *tables = qobject_cast<OdbcPage2 *>(wizard->currentPage());
        if (!tables)
            return;
        QListWidget *tableList = tables->tableList();
        for (int i = 0; i < tableList->count(); ++i) {
            if (seen)
                seen->tables << tableList->item(i)->text();
            if (tableList->item(i)->text() == table)
                tableList->setCurrentRow(i);
        }
        wizard->next();
        auto *preview = qobject_cast<TablePreviewPage *>(wizard->currentPage());
        if (preview && preview->previewModel() && seen) {
            seen->previewRows = preview->previewModel()->rowCount();
            seen->previewColumns = preview->previewModel()->columnCount();
        }
    });
}

} // namespace OdbcFixture
