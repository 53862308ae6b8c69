#pragma once

#include "users/CUserGroupDataBase.h"

#include <QDialog>
#include <QStringList>

class GroupWidget;
class QCheckBox;
class QCloseEvent;
class UserWidget;

// "User account management": the users and groups pages over a users store
// of the dialog's own, and the two switches of the login at start-up and the
// print data log, written to the settings the moment they change.
class QUserPermissionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QUserPermissionDialog(QWidget *parent = nullptr);
    ~QUserPermissionDialog() override;

    // The dialog items the logged-in user's group is denied.
    void setDeniedItems(const QStringList &items);

    UserWidget *userPage() const { return m_userPage; }
    GroupWidget *groupPage() const { return m_groupPage; }
    QCheckBox *loginBox() const { return m_loginBox; }
    QCheckBox *printLogBox() const { return m_printLogBox; }
    CUserGroupDataBase &store() { return m_store; }

    // Escape closes the window like its close button: pending edits are
    // offered for saving first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void offerToSavePages();

    CUserGroupDataBase m_store;
    QCheckBox *m_loginBox = nullptr;
    QCheckBox *m_printLogBox = nullptr;
    UserWidget *m_userPage = nullptr;
    GroupWidget *m_groupPage = nullptr;
};
