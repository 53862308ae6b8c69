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
    // The account logged in (empty without a login): every change checks
    // it against the database as it is then, by its id when given.
    void setActingAccount(const QString &name, qint64 id = -1);
    // Whether a change found the acting account deleted or turned off (the
    // dialog then closed), and what the operator was told.
    bool actingAccountLost() const { return !m_lostReason.isEmpty(); }
    QString lostReason() const { return m_lostReason; }

    // Reads every table again when another program changed the database
    // since they were read (asked often while the dialog is open); true
    // when it did.
    bool refreshIfChanged();
    // Reads every table again; the pages show their rows as stored now.
    void refresh();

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
    // The change count of the database as this connection sees it (another
    // program's commit changes it); -1 when it cannot be read now.
    qint64 dataVersion() const;
    // Accounts whose group is gone lose it, when that can be done at once.
    void clearLostGroups();
    void loseActingAccount(const QString &reason);

    CUserGroupDataBase m_store;
    QCheckBox *m_loginBox = nullptr;
    QCheckBox *m_printLogBox = nullptr;
    UserWidget *m_userPage = nullptr;
    GroupWidget *m_groupPage = nullptr;
    qint64 m_dataVersion = -1;
    QString m_lostReason;
};
