#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;
class QSqlError;

// What the ODBC driver manager knows: its data sources and drivers.
namespace OdbcCatalog {

struct Entry
{
    QString name;
    QString description; // the driver of a data source
    bool truncated = false; // a text was longer than 255 characters
};

// Data sources in the driver manager's order: user and system ones, or the
// user's only.
QList<Entry> dataSources(bool userOnly = false);
// The installed drivers.
QStringList drivers();

// The columns of exactly this table of an open ODBC connection, in their
// order, as the data source holds them: their names, and of an SQLite
// table their declared types (empty for any other source). SQLite's are
// read by a statement, which waits while another program holds the
// database; false with its error where it cannot be read (a wait that was
// cancelled or gave up: WaitNotice::ended). The list is empty where the
// catalog does not tell them for certain (another table of the name in
// another schema, a name too long to read). Some drivers describe the
// columns of a result otherwise: SQLite's drops what comes before a dot in
// a name.
struct TableColumn
{
    QString name;
    QString declaredType;
    bool declared = false; // an SQLite table's: declaredType is what it declares (none: empty)
};
bool tableColumns(const QSqlDatabase &db, const QString &table, QList<TableColumn> *columns, QSqlError *error);
// Their names alone; empty also where they cannot be read.
QStringList columnNames(const QSqlDatabase &db, const QString &table);

// The same of a connection handle (an SQLHDBC), with the SQL type of each
// column; narrow: the driver takes and gives texts as UTF-8 through the
// 8-bit calls (see OdbcSqlDriver::narrowTexts).
struct Column
{
    QString name;
    short sqlType = 0;
};
QList<Column> columns(void *connection, const QString &table, bool narrow);

// The names of the tables of the kinds given ("TABLE", "'TABLE','VIEW'"), in
// the catalog's order.
QStringList tables(void *connection, const QString &kinds, bool narrow);

// A text of UTF-16 units as the driver manager hands it over: up to the
// first NUL within capacity units, each unit as it is (a byte-order mark is
// a character like any other, neither dropped nor obeyed). The length the
// driver manager reports is not used: for a driver of 8-bit texts it counts
// the UTF-8 bytes.
QString wideText(const void *units, int capacity);

// What the driver manager's configuration says of a registered data source:
// its driver as the data source names it, that driver's library and the
// data source's database (its Database entry); empty where it says nothing.
struct DataSourceSetup
{
    QString driver;
    QString library;
    QString database;
};
DataSourceSetup dataSourceSetup(const QString &name);

// Whether the driver manager holds a data source that it takes this name
// for (it does not tell A-Z from a-z), user or system, as its files say now
// (not as it remembers them from an earlier look).
bool dataSourceIsThere(const QString &name);

// Why a new data source cannot be named so (empty where it can): the
// driver manager takes a name of at most 32 bytes of UTF-8 without any of
// [ ] { } ( ) , ; ? * = ! @ \ (ODBC's rule), and its files, which hold the
// name as UTF-8, drop blanks around it and end it at a line break; Qt's
// ODBC driver takes a name that holds ".dsn" for a file data source.
QString dataSourceNameError(const QString &name);

// Whether a driver library is the SQLite (version 3) ODBC driver.
bool isSqliteDriver(const QString &library);

// The name of the database behind an ODBC connection handle (an SQLHDBC):
// "SQLite", "Microsoft SQL Server", ...; empty for a null handle.
QString dbmsName(void *connection);

} // namespace OdbcCatalog
