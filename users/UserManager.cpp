#include "users/UserManager.h"

#include "users/CUserGroupDataBase.h"
#include "users/ManagementGuard.h"
#include "users/UsersChange.h"

#include "core/AppTranslation.h"

#include <QtDebug>

UserManager::UserManager() = default;

void UserManager::setModel(QSqlTableModel *model)
{
    setTableModel(model, {{"username", QT_TR_NOOP("User name")},
                          {"description", QT_TR_NOOP("Description")},
                          {"groupname", QT_TR_NOOP("Group name")},
                          {"password", QT_TR_NOOP("Password")},
                          {"actived", QT_TR_NOOP("Actived")}});
}

int UserManager::findRow(const QString &name) const
{
    return findRowBy(QStringLiteral("username"), name);
}

UserAccount UserManager::userAccount(int row) const
{
    UserAccount account;
    if (!m_model)
        return account;
    if (row == -1) {
        account.groupname = QStringLiteral("DESIGNER");
        account.actived = true;
        return account;
    }
    if (row < 0 || row >= rowCount())
        return account;
    account.username = value(row, QStringLiteral("username")).toString();
    account.description = value(row, QStringLiteral("description")).toString();
    account.groupname = value(row, QStringLiteral("groupname")).toString();
    account.actived = value(row, QStringLiteral("actived")).toBool();
    return account;
}

QString UserManager::userPassword(const QString &password)
{
    return CUserGroupDataBase::hashPassword(password);
}

int UserManager::saveUser(const UserAccount &account)
{
    return saveRow(
        findRow(account.username), "saveUser", [&] { insertUser(account); },
        [&](int row) { updateUser(row, account); });
}

bool UserManager::writeAccount(int row, const UserAccount &account, bool withPassword)
{
    UsersChange change(m_model->database());
    putCell(row, QStringLiteral("actived"), account.actived);
    putCell(row, QStringLiteral("description"), account.description);
    putCell(row, QStringLiteral("groupname"), account.groupname);
    if (withPassword) {
        // A password that cannot be hashed is not stored as an empty one.
        const QString stored = userPassword(account.password);
        if (stored.isEmpty())
            change.fail(tr_("The password could not be hashed"));
        putCell(row, QStringLiteral("password"), stored);
    }
    putCell(row, QStringLiteral("username"), account.username);
    change.submitAll(m_model);
    return change.commit();
}

bool UserManager::insertUser(const UserAccount &account)
{
    if (!m_model)
        return false;
    m_model->insertRow(0);
    return writeAccount(0, account, true);
}

bool UserManager::updateUser(int row, const UserAccount &account)
{
    if (!m_model || row < 0 || row >= rowCount())
        return false;
    return writeAccount(row, account, !account.password.isEmpty());
}

bool UserManager::deleteUser(int row, QString *failure)
{
    const QSqlDatabase db = m_model ? m_model->database() : QSqlDatabase();
    return !deleteNamedRow(row, QStringLiteral("username"), QT_TR_NOOP("Delete user"), QT_TR_NOOP("Administrator user cannot be deleted"),
                           QT_TR_NOOP("Do you want to delete user"),
                           [db](const QString &name) { return ManagementGuard(db).allowsUserDelete(name); }, {},
                           failure)
                .isEmpty();
}

void UserManager::updateGroups(const QStringList &groups)
{
    if (!m_model)
        return;
    const int column = m_model->fieldIndex(QStringLiteral("groupname"));
    if (column >= 0) {
        // The accounts of every group that is gone lose it together.
        UsersChange change(m_model->database());
        const int rows = rowCount();
        for (int row = 0; row < rows; ++row) {
            const QModelIndex cell = m_model->index(row, column);
            if (!groups.contains(m_model->data(cell).toString())) {
                m_model->setData(cell, QString(), Qt::EditRole);
                change.submitRow(m_model);
            }
        }
        change.commit();
    }
    if (m_model->select())
        qDebug("m_Model->select() is success ");
    else
        qDebug("m_Model->select() is failed ");
}
