#include "database/DbConnectionFactory.h"

#include "database/FileSqlDriver.h"
#include "database/OdbcSqlDriver.h"

#include <QRegularExpression>

QString DbConnectionFactory::driverFor(const QString &connectString)
{
    // Text files and workbooks are read by our own driver; everything else
    // is a registered data source or a driver of the driver manager.
    if (FileSqlDriver::parseConnectString(connectString) != FileSqlDriver::NoFileSource)
        return FileSqlDriver::driverName();
    return OdbcSqlDriver::driverName();
}

QSqlDatabase DbConnectionFactory::add(const QString &connectionName, const QString &connectString)
{
    remove(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(driverFor(connectString), connectionName);
    db.setDatabaseName(connectString);
    // Numbers come without loss: a text source's as written, a data
    // source's as OdbcSqlDriver reads them.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return db;
}

void DbConnectionFactory::remove(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString DbConnectionFactory::forLog(const QString &connectString)
{
    static const QRegularExpression secret(QStringLiteral("\\b(PWD|Password)\\s*=\\s*(\\{[^}]*\\}|[^;]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString text = connectString;
    text.replace(secret, QStringLiteral("\\1=***"));
    return text;
}
