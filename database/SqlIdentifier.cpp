#include "database/SqlIdentifier.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>

QString quoteSqlIdentifier(const QString &name, QChar open, QChar close)
{
    QString body = name;
    body.replace(close, QString(2, close));
    return open + body + close;
}

SqlIdentifierQuote sqlIdentifierQuote(const QSqlDriver *driver)
{
    SqlIdentifierQuote quote;
    if (!driver)
        return quote;
    // The driver shows its quote characters on a plain name (the ODBC
    // driver asks the data source for them); its own escaping is not used on
    // the name itself, because some drivers pass a name through unchanged
    // when it already starts and ends with a quote character, and split it
    // at dots.
    const QString probe = driver->escapeIdentifier(QStringLiteral("a"), QSqlDriver::TableName);
    // A blank is what a data source without quoted identifiers reports.
    if (probe.size() == 3 && probe.at(1) == QLatin1Char('a') && !probe.at(0).isSpace() && !probe.at(2).isSpace()) {
        quote.open = probe.at(0);
        quote.close = probe.at(2);
    }
    return quote;
}

QString quoteSqlIdentifier(const QSqlDriver *driver, const QString &name)
{
    const SqlIdentifierQuote quote = sqlIdentifierQuote(driver);
    return quoteSqlIdentifier(name, quote.open, quote.close);
}

QString listedTableName(const QSqlDatabase &db, const QString &listed)
{
    if (listed.size() < 2 || !listed.startsWith(QLatin1Char('[')) || !listed.endsWith(QLatin1Char(']')))
        return listed;
    if (db.isOpen() && db.tables(QSql::Tables).contains(listed, Qt::CaseSensitive))
        return listed;
    return listed.mid(1, listed.size() - 2);
}
