#include "users/UsersSchema.h"

#include "core/AppTranslation.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>


namespace UsersSchema {

namespace {

struct Table
{
    const char *name;
    const char *createSql;
    const char *columns[6];
};

const Table kTables[] = {
    {"groups",
     "CREATE TABLE groups (id INTEGER PRIMARY KEY AUTOINCREMENT, groupname TEXT NOT NULL UNIQUE, "
     "description TEXT)",
     {"id", "groupname", "description"}},
    {"users",
     "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL UNIQUE, "
     "description TEXT, groupname TEXT, password TEXT, actived INTEGER, "
     "FOREIGN KEY (groupname) REFERENCES groups(groupname))",
     {"id", "username", "description", "groupname", "password", "actived"}},
    {"permissions",
     "CREATE TABLE permissions (groupname TEXT NOT NULL, action TEXT NOT NULL, permissions INTEGER, "
     "FOREIGN KEY (groupname) REFERENCES groups(groupname))",
     {"groupname", "action", "permissions"}},
};

// SQLite takes the names of tables and columns whatever their case.
const Table *find(const QString &table)
{
    for (const Table &known : kTables) {
        if (table.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0)
            return &known;
    }
    return nullptr;
}

bool containsName(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

QStringList tables()
{
    QStringList names;
    for (const Table &table : kTables)
        names << QString::fromLatin1(table.name);
    return names;
}

QString createStatement(const QString &table)
{
    const Table *known = find(table);
    return known ? QString::fromLatin1(known->createSql) : QString();
}

QStringList columns(const QString &table)
{
    QStringList names;
    if (const Table *known = find(table)) {
        for (const char *column : known->columns) {
            if (column)
                names << QString::fromLatin1(column);
        }
    }
    return names;
}

UsersWait::Result inspect(const QSqlDatabase &db, QStringList *missing, QString *reason)
{
    missing->clear();
    // The first column of every row of a read, every row fetched so that no
    // statement stays open.
    const auto column = [&db, reason](const QString &sql, QStringList *values, int index = 0) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        const UsersWait::Result result = UsersWait::exec(query, sql, {}, reason);
        if (result != UsersWait::Done)
            return result;
        while (query.next())
            *values << query.value(index).toString();
        if (query.lastError().isValid()) {
            *reason = query.lastError().text();
            return UsersWait::judge(query.lastError());
        }
        return UsersWait::Done;
    };
    // SQLite's own check of every page. A file cut short or with a damaged
    // page or header fails it.
    QStringList problems;
    UsersWait::Result result = column(QStringLiteral("PRAGMA quick_check"), &problems);
    if (result != UsersWait::Done)
        return result;
    if (problems != QStringList{QStringLiteral("ok")}) {
        // The first problem SQLite names (not the line that names the
        // database it is in).
        const QStringList lines = problems.join(QLatin1Char('\n')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        *reason = lines.value(0);
        for (const QString &line : lines) {
            if (!line.startsWith(QLatin1String("***"))) {
                *reason = line;
                break;
            }
        }
        return UsersWait::Failed;
    }
    // The tables and views there are: the program's, and SQLite's own.
    QStringList present;
    result = column(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name"),
                    &present);
    if (result != UsersWait::Done)
        return result;
    QStringList foreign;
    for (const QString &name : qAsConst(present)) {
        if (!find(name) && !name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            foreign << name;
    }
    if (!foreign.isEmpty()) {
        *reason = QStringLiteral("%1 %2").arg(tr_("The file holds tables of another program:"),
                                              foreign.join(QStringLiteral(", ")));
        return UsersWait::Failed;
    }
    for (const Table &table : kTables) {
        const QString name = QString::fromLatin1(table.name);
        if (!containsName(present, name)) {
            *missing << name;
            continue;
        }
        QStringList has;
        result = column(QStringLiteral("PRAGMA table_info(%1)").arg(name), &has, 1);
        if (result != UsersWait::Done)
            return result;
        for (const QString &needed : columns(name)) {
            if (!containsName(has, needed)) {
                *reason = tr_("The table %1 of the users database has no column %2").arg(name, needed);
                return UsersWait::Failed;
            }
        }
    }
    // A database that lacks a table is not one to complete, nor is one
    // that lacks all of them (it has been used, or cut to nothing): what is
    // gone (the accounts, a group's denied actions) was the operator's, and
    // the built-in rows would come back in its place. A new database is
    // made only where there is none (CUserGroupDataBase::open).
    if (!missing->isEmpty()) {
        QStringList pages;
        result = column(QStringLiteral("PRAGMA page_count"), &pages);
        if (result != UsersWait::Done)
            return result;
        *reason = pages == QStringList{QStringLiteral("0")}
                      ? tr_("The users database is an empty file")
                      : tr_("The users database has no table %1").arg(missing->join(QStringLiteral(", ")));
        return UsersWait::Failed;
    }
    return UsersWait::Done;
}

} // namespace UsersSchema
