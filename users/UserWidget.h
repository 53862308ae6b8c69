#pragma once

#include "users/AccountPage.h"
#include "users/UserManager.h"

class QCheckBox;
class QComboBox;
class QLabel;

// The "Users" page of the user account dialog: the accounts of the users
// table, and a form that adds, changes or deletes one account at a time.
class UserWidget : public AccountPage
{
    Q_OBJECT
public:
    UserWidget(QSqlTableModel *usersModel, QWidget *parent = nullptr);

    // Dialog items the logged-in user's group is denied (add, delete, edit).
    void applyDeniedItems(const QStringList &items);

    UserManager &manager() { return m_manager; }
    QLineEdit *descriptionEdit() const { return m_descriptionEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QLineEdit *confirmEdit() const { return m_confirmEdit; }
    QComboBox *groupBox() const { return m_groupBox; }
    QCheckBox *activeBox() const { return m_activeBox; }
    // Tells the administrator of names an earlier version stored that are
    // one name, or that turn the direction of the text (hidden when none).
    QLabel *namesNotice() const { return m_namesNotice; }
    void tablesRead() override;

protected:
    QString nameColumn() const override;
    QString tableName() const override { return QStringLiteral("users"); }
    int rowOfName(const QString &name) const override { return name.isEmpty() ? -1 : m_manager.findRow(name); }
    QVariantMap shownValues(int row) const override;
    QVariantMap storedValues(UsersChange &change, const QString &name) const override;

public slots:
    void setValue(int row) override;
    void clearValue();
    void saveValue() override;
    void delRow();
    void updateGroups(QStringList groups);

private:
    QLabel *m_labels[6] = {};
    QLineEdit *m_descriptionEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QLineEdit *m_confirmEdit = nullptr;
    QComboBox *m_groupBox = nullptr;
    QCheckBox *m_activeBox = nullptr;
    QLabel *m_namesNotice = nullptr;
    bool m_skipGroupChange = true;
    UserManager m_manager;
    QStringList m_columnNames;
    QStringList m_visibleColumns;
};
