#pragma once

#include <QString>

class QSqlDriver;

// A table or column name as a quoted SQL identifier in the quoting style of
// the driver (double quotes, backticks or brackets), with every closing quote
// character inside the name doubled. Whatever the name holds, the result is
// one identifier and never changes what a statement does.
QString quoteSqlIdentifier(const QSqlDriver *driver, const QString &name);

// The same with an explicit pair of quote characters.
QString quoteSqlIdentifier(const QString &name, QChar open, QChar close);
