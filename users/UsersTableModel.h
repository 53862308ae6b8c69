#pragma once

#include "users/UsersWait.h"

#include <QSqlTableModel>

// A table of the users database, as the store hands it to the editors.
// Every reading of it waits while another program holds the database (as
// UsersWait does: bounded, the window kept alive, told when long), also the
// one a sort of its view starts: a busy moment never leaves it empty.
class UsersTableModel : public QSqlTableModel
{
    Q_OBJECT
public:
    UsersTableModel(const QString &table, const QSqlDatabase &db);

    // One attempt at reading the table whole: its columns (read again when
    // another program's lock kept them from being read) and every row, so
    // that no statement stays open holding the database. Done, Busy, or
    // Failed with the database's reason in *reason.
    UsersWait::Result readOnce(QString *reason = nullptr);
    // Reads the table, waiting while another program holds the database;
    // `window` is where the wait is shown.
    bool readWaiting(QWidget *window);

public slots:
    bool select() override;

private:
    QString m_table;
};
