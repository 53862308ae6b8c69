#include "database/DbConnectionFactory.h"

#include "database/FileSqlDriver.h"

#include <QRegularExpression>

QString DbConnectionFactory::driverFor(const QString &connectString)
{
    // Text files and workbooks are read by our own driver; everything else
    // is a registered data source or a driver of the driver manager.
    if (FileSqlDriver::parseConnectString(connectString) != FileSqlDriver::NoFileSource)
        return FileSqlDriver::driverName();
    return QStringLiteral("QODBC");
}

QSqlDatabase DbConnectionFactory::add(const QString &connectionName, const QString &connectString)
{
    remove(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(driverFor(connectString), connectionName);
    db.setDatabaseName(connectString);
    // Decimal and floating-point values come as the data source writes
    // them (a DECIMAL card number keeps every digit), not through a double.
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
