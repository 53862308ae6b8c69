#pragma once

#include "users/UsersWait.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The tables of the users database and the one check that decides whether
// a file is a users database the program can read whole. Every path that
// reads the database (opening it, a login, the check of a logged-in
// account, a change) judges it by this check first, so that none of them
// grants rights on a file another of them refuses.
namespace UsersSchema {

// The tables, in the order they are made and read: groups, users,
// permissions.
QStringList tables();

// The statement that makes the table (empty for another name).
QString createStatement(const QString &table);

// The columns the program reads and writes in the table.
QStringList columns(const QString &table);

// One look at the whole file, on the connection as it stands (inside the
// caller's transaction when one is open): SQLite's check of every page,
// then the tables and views there are and the columns of each of the
// program's tables. Done for a file that holds the three tables with their
// columns and nothing else; Failed, with *reason (for the operator,
// translated), for a file that is damaged or is no database, that holds
// tables or views of another program (it is not the users database), that
// lacks any of the program's tables (*missing names them; an empty file
// lacks all three), or whose tables lack columns the program needs; Busy
// while another program holds the file. A file that is not Done is never
// changed and grants no rights.
UsersWait::Result inspect(const QSqlDatabase &db, QStringList *missing, QString *reason);

} // namespace UsersSchema
