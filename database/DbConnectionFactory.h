#pragma once

#include <QSqlDatabase>
#include <QString>

// The one place where data-source connections are registered. Every user
// (the document's binding, the data-source wizard's pages) hands over the
// stored connection string and a connection name of its own purpose; the
// factory picks the driver that serves the string.
class DbConnectionFactory
{
public:
    // The Qt SQL driver that serves a stored connection string.
    static QString driverFor(const QString &connectString);

    // Registers a closed connection under the name, replacing an earlier
    // one of that name (the caller has let go of its own handle to it), with
    // the connection string as its database name. Its values come without
    // loss (see OdbcSqlDriver and FileSqlDriver).
    static QSqlDatabase add(const QString &connectionName, const QString &connectString);

    // Closes and unregisters a connection; nothing for an unknown name.
    static void remove(const QString &connectionName);

    // The connection string as a log may show it: password values masked.
    static QString forLog(const QString &connectString);
};
