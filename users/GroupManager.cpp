#include "users/GroupManager.h"

#include "users/ManagementGuard.h"
#include "users/UsersChange.h"

GroupManager::GroupManager() = default;

void GroupManager::setModel(QSqlTableModel *model)
{
    setTableModel(model, {{"description", QT_TR_NOOP("Description")}, {"groupname", QT_TR_NOOP("Group name")}});
}

int GroupManager::findRow(const QString &name) const
{
    return findRowBy(QStringLiteral("groupname"), name);
}

GroupAccount GroupManager::groupAccount(int row) const
{
    GroupAccount account;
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
        if (!names.contains(name))
            names << name;
    }
    return names;
}

int GroupManager::saveGroup(const GroupAccount &account)
{
    return saveRow(
        findRow(account.groupname), "saveGroup", [&] { insertGroup(account); },
        [&](int row) { updateGroup(row, account); });
}

bool GroupManager::writeGroup(int row, const GroupAccount &account)
{
    UsersChange change(m_model->database());
    putCell(row, QStringLiteral("description"), account.description);
    putCell(row, QStringLiteral("groupname"), account.groupname);
    change.submitAll(m_model);
    return change.commit();
}

bool GroupManager::insertGroup(const GroupAccount &account)
{
    if (!m_model)
        return false;
    m_model->insertRow(0);
    if (!writeGroup(0, account))
        return false;
    emit groupChanged(groupNames());
    return true;
}

bool GroupManager::updateGroup(int row, const GroupAccount &account)
{
    if (!m_model || row < 0 || row >= rowCount())
        return false;
    return writeGroup(row, account);
}

bool GroupManager::deleteGroup(int row, QString *failure)
{
    if (!m_model)
        return false;
    const QSqlDatabase db = m_model->database();
    // The group goes with its denied keys and its accounts' membership, all
    // written by the listeners of the signals, or nothing goes.
    QString reason;
    const QString name = deleteNamedRow(
        row, QStringLiteral("groupname"), QT_TR_NOOP("Delete group"), QT_TR_NOOP("Administrator group cannot be deleted"),
        QT_TR_NOOP("Do you want to delete group"), [db](const QString &group) { return ManagementGuard(db).allowsGroupDelete(group); },
        [this](const QString &group) {
            emit groupChanged(groupNames());
            emit groupDeleted(group);
        },
        &reason);
    if (failure)
        *failure = reason;
    if (!reason.isEmpty()) {
        // Rolled back: the listeners see the groups as they are.
        emit groupChanged(groupNames());
    }
    return !name.isEmpty();
}
