/*
 * Reads group rows through the model it inherits from TableManager. It writes or removes a group
 * and its permission rows only as SQL statements run through a UsersChange passed in by the
 * caller. The write methods are static and use no model state, and each statement goes to the
 * change with the name of the table it touches.
 */
#include "users/GroupManager.h"

#include "users/UsersChange.h"

GroupManager::GroupManager() = default;

void GroupManager::setModel(QSqlTableModel *model)
{
    // Each pair maps a column to its caption. QT_TR_NOOP only marks the caption, so translation
    // happens later rather than here.
    setTableModel(model, {{"description", QT_TR_NOOP("Description")}, {"groupname", QT_TR_NOOP("Group name")}});
}

int GroupManager::findRow(const QString &name) const
{
    return findRowBy(QStringLiteral("groupname"), name);
}

GroupAccount GroupManager::groupAccount(int row) const
{
    GroupAccount account;
    // Having no model, or a row out of range, gives an empty account. The page's setValue(-1)
    // relies on this to show a blank form for a new group.
    if (!m_model || row < 0 || row >= rowCount())
        return account;
    account.groupname = value(row, QStringLiteral("groupname")).toString();
    account.description = value(row, QStringLiteral("description")).toString();
    return account;
}

QStringList GroupManager::groupNames() const
{
    QStringList names;
    if (!m_model)
        return names;
    const int column = m_model->fieldIndex(QStringLiteral("groupname"));
    if (column < 0)
        return names;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        const QString name = m_model->data(m_model->index(row, column)).toString();
        // Keeps only the first occurrence of each name, so rows A, B, A give A, B.
        if (!names.contains(name))
            names << name;
    }
    return names;
}

void GroupManager::writeGroup(UsersChange &change, const GroupAccount &account, bool existing,
                              const QStringList &replaced, const QStringList &deniedKeys)
{
    // An existing group keeps its name, which is the key of its row, so only the description is
    // updated.
    if (existing)
        change.exec(QStringLiteral("groups"), QStringLiteral("UPDATE groups SET description = ? WHERE groupname = ?"),
                    {account.description, account.groupname});
    else
        change.exec(QStringLiteral("groups"), QStringLiteral("INSERT INTO groups (groupname, description) VALUES (?, ?)"),
                    {account.groupname, account.description});
    if (!replaced.isEmpty()) {
        // The group name binds the first placeholder, and one ? follows per key. For example,
        // replaced {X_Y, X_Z} gives IN (?, ?) with values {name, X_Y, X_Z}, so keys are bound
        // rather than spliced into the SQL.
        QVariantList values{account.groupname};
        QStringList marks;
        for (const QString &key : replaced) {
            values << key;
            marks << QStringLiteral("?");
        }
        change.exec(QStringLiteral("permissions"),
                    QStringLiteral("DELETE FROM permissions WHERE groupname = ? AND action IN (%1)")
                        .arg(marks.join(QStringLiteral(", "))),
                    values);
    }
    // Runs after the delete, so a key that is both replaced and denied ends up with exactly one
    // fresh row.
    for (const QString &key : deniedKeys)
        change.exec(QStringLiteral("permissions"),
                    QStringLiteral("INSERT INTO permissions (groupname, action, permissions) VALUES (?, ?, 1)"),
                    {account.groupname, key});
}

void GroupManager::removeGroup(UsersChange &change, const QString &name)
{
    // The group's accounts are kept, with an empty group name, rather than deleted.
    change.exec(QStringLiteral("users"), QStringLiteral("UPDATE users SET groupname = '' WHERE groupname = ?"),
                {name});
    change.exec(QStringLiteral("permissions"), QStringLiteral("DELETE FROM permissions WHERE groupname = ?"), {name});
    change.exec(QStringLiteral("groups"), QStringLiteral("DELETE FROM groups WHERE groupname = ?"), {name});
}
