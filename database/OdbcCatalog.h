#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

} // namespace OdbcCatalog
