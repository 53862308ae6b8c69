#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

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

// The column names of exactly this table of an open ODBC connection, in
// their order, as the data source's catalog holds them; empty when the
// catalog does not tell them for certain (another table of the name in
// another schema, a name too long to read). Some drivers describe the
// columns of a result otherwise: SQLite's drops what comes before a dot
// in a name.
QStringList columnNames(const QSqlDatabase &db, const QString &table);

// The name of the database behind an open ODBC connection ("SQLite",
// "Microsoft SQL Server", ...); empty for any other connection.
QString dbmsName(const QSqlDatabase &db);

} // namespace OdbcCatalog
