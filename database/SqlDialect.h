#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Rewrites statements in the dialect of the text and workbook drivers for
// the private SQLite database that holds the imported tables:
// - [name] and `name` become "name"; a bare dotted name that names a table
//   (list.csv, and list.csv.Column) becomes one identifier;
// - #date# literals and the {d '...'}, {t '...'}, {ts '...'} escapes become
//   string literals in ISO form;
// - SELECT TOP n becomes a LIMIT n at the end.
// String literals and quoted identifiers are never changed inside, so no
// name or value can change what a statement does.
class SqlDialect
{
public:
    struct Result
    {
        QString statement;
        // The names of the source's tables the statement refers to.
        QStringList tables;
    };

    static Result rewrite(const QString &statement, const std::function<bool(const QString &)> &isTable);

    // A name as an identifier of the rewritten form.
    static QString quoted(const QString &name);
};
