#pragma once

#include "users/GroupAccount.h"

#include "users/TableManager.h"

// Reads and writes the groups table through its model.
class GroupManager : public TableManager
{
    Q_OBJECT
public:
    GroupManager();

    void setModel(QSqlTableModel *model);

    // -1 when there is no such group, -2 without a model or groupname column.
    int findRow(const QString &name) const;
    GroupAccount groupAccount(int row) const;
    // The distinct group names in row order.
    QStringList groupNames() const;

    // Each write is one change of the database (or part of the change
    // open, see UsersChange); insertGroup and updateGroup tell whether it
    // was stored.
    int saveGroup(const GroupAccount &account);
    bool insertGroup(const GroupAccount &account);
    bool updateGroup(int row, const GroupAccount &account);
    // Asks first; true when the group was deleted. *failure: see
    // deleteNamedRow.
    bool deleteGroup(int row, QString *failure = nullptr);

signals:
    void groupChanged(QStringList groupnames);
    void groupDeleted(QString groupname);

private:
    bool writeGroup(int row, const GroupAccount &account);
};
