#pragma once

#include "users/GroupWidget.h"
#include "users/QUserPermissionDialog.h"
#include "users/UserWidget.h"

#include <QSqlDatabase>

#include <memory>

// User account management over the users database, as a test opens it
// (again, after the database changed): the dialog, its users and groups
// pages, and the dialog's connection.
class AccountDialogFixture
{
protected:
    void close()
    {
        m_db = QSqlDatabase();
        m_dialog.reset();
        m_users = nullptr;
        m_groups = nullptr;
    }

    void reopen()
    {
        close();
        m_dialog.reset(new QUserPermissionDialog);
        m_users = m_dialog->userPage();
        m_groups = m_dialog->groupPage();
        m_db = m_dialog->store().database();
    }

    std::unique_ptr<QUserPermissionDialog> m_dialog;
    UserWidget *m_users = nullptr;
    GroupWidget *m_groups = nullptr;
    QSqlDatabase m_db;
};
