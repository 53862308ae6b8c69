#pragma once

#include "NameKeys.h"

#include "users/GroupWidget.h"
#include "users/QLoginDialog.h"
#include "users/QUserPermissionDialog.h"
#include "users/UserWidget.h"

#include <QLineEdit>
#include <QPushButton>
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

    // Adds an account through the users page: the name typed key by key.
    void addUser(const NameKeys::Keys &keys, const QString &password)
    {
        m_users->addButton()->click();
        NameKeys::typeKeys(m_users->nameEdit(), keys);
        m_users->passwordEdit()->setText(password);
        m_users->confirmEdit()->setText(password);
        emit m_users->passwordEdit()->textEdited(password);
        m_users->saveButton()->click();
    }

    // Logs in with the name typed already; the account's name as the login
    // gives it, empty when refused.
    static QString logIn(QLoginDialog *login, const QString &password)
    {
        login->passwordEdit()->setText(password);
        login->captchaEdit()->setText(login->captchaCode());
        login->LoginBtn_Clicked();
        return login->result() == 1 ? login->userName() : QString();
    }

    std::unique_ptr<QUserPermissionDialog> m_dialog;
    UserWidget *m_users = nullptr;
    GroupWidget *m_groups = nullptr;
    QSqlDatabase m_db;
};
