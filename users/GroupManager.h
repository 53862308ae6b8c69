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

    // Writes the group inside the change: a new row, or the description of
    // the row of that name; then its denied keys: its rows of the keys in
    // `replaced` go, and one row for each of `deniedKeys` comes, in order.
    static void writeGroup(UsersChange &change, const GroupAccount &account, bool existing,
                           const QStringList &replaced, const QStringList &deniedKeys);
    // Removes the group inside the change, with its denied keys; its
    // accounts, as the database holds them then, lose their group.
    static void removeGroup(UsersChange &change, const QString &name);

};
