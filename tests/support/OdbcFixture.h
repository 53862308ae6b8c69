#pragma once

#include "core/UiPrompt.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

// Registered ODBC data sources over SQLite files, for tests: the SQLite ODBC
// driver and the data sources go into the test's private odbcinst.ini and
// odbc.ini (see TestHarness).
namespace OdbcFixture {

// The SQLite ODBC driver's library; empty when it is not installed.
QString sqliteDriverPath();

// Registers the SQLite ODBC driver as "SQLite3"; false when it is missing.
bool registerSqliteDriver();

// Adds a user data source over an SQLite file (the driver registered first),
// with the driver's options ("BigInt=1") given.
bool addDataSource(const QString &name, const QString &sqliteFile, const QStringList &options = {});

// Creates (or replaces) a table in an SQLite file and fills it; columns are
// "name type" declarations, each row one value per column.
bool makeTable(const QString &sqliteFile, const QString &table, const QStringList &columns,
               const QList<QVariantList> &rows);

// Runs one statement on an SQLite file, as another program would (for
// example ALTER TABLE while a table is bound); false when it fails.
bool execute(const QString &sqliteFile, const QString &statement);

// A table People(id integer, Name text, City text, Born date, Score real)
// with the given number of rows: id = row, Name "Name <row>", City
// "City <row % 10>", Born 2000-01-01 plus row days, Score row / 2.
bool makePeople(const QString &sqliteFile, const QString &table, int rows);

// What a scripted run of the data-source wizard saw on its pages.
struct WizardRun
{
    QStringList dataSources;
    QStringList tables;
    int previewRows = -1;
    int previewColumns = -1;
};

// A reply for UiPrompt::exec of the data-source wizard that chooses a
// registered data source and one of its tables (the first when table is
// empty) and finishes on the preview page.
UiPrompt::Reply odbcWizardReply(const QString &dataSource, const QString &table, WizardRun *seen = nullptr);

} // namespace OdbcFixture
