#pragma once

#include <QString>

class QSqlDatabase;
class QSqlDriver;

// The characters a driver quotes identifiers with: what the driver reports
// (for an ODBC data source, its SQLGetInfo identifier quote), the standard
// double quote where it reports none.
struct SqlIdentifierQuote
{
    QChar open = QLatin1Char('"');
    QChar close = QLatin1Char('"');
};
SqlIdentifierQuote sqlIdentifierQuote(const QSqlDriver *driver);

// A table or column name as a quoted SQL identifier in the quoting style of
// the driver (double quotes, backticks or brackets), with every closing quote
// character inside the name doubled. Whatever the name holds, the result is
// one identifier and never changes what a statement does.
QString quoteSqlIdentifier(const QSqlDriver *driver, const QString &name);

// The same with an explicit pair of quote characters.
QString quoteSqlIdentifier(const QString &name, QChar open, QChar close);

// The table that a name from a data source's table list stands for: the
// name itself, brackets and all, when the source has a table of exactly that
// name; otherwise a name wrapped whole in brackets (as a document may have
// stored it, "[Sheet1$]") without them. A closed or invalid connection
// knows no tables.
QString listedTableName(const QSqlDatabase &db, const QString &listed);
