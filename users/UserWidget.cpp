#include "users/UserWidget.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "users/ManagementGuard.h"
#include "users/UsersChange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

UserWidget::UserWidget(QSqlTableModel *usersModel, QWidget *parent)
    : AccountPage(parent, QT_TR_NOOP("Save user"), QT_TR_NOOP("Do you want to save user"), QT_TR_NOOP("Save user"), QT_TR_NOOP("Add user"), QT_TR_NOOP("Delete user"))
{
    m_visibleColumns = QStringList{QStringLiteral("username"), QStringLiteral("description"),
                                   QStringLiteral("groupname")};
    m_manager.setModel(usersModel);

    const char *const labels[6] = {QT_TR_NOOP("User name"), QT_TR_NOOP("Description"), QT_TR_NOOP("Group name"), QT_TR_NOOP("Password"), QT_TR_NOOP("Confirm Password"),
                                   QT_TR_NOOP("Actived")};
    for (int i = 0; i < 6; ++i)
        m_labels[i] = new QLabel(tr_(labels[i]), this);
    m_descriptionEdit = new QLineEdit(this);
    m_passwordEdit = new QLineEdit(this);
    m_confirmEdit = new QLineEdit(this);
    m_groupBox = new QComboBox(this);
    m_activeBox = new QCheckBox(this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_table, 0, 0, 6, 4);
    QWidget *fields[6] = {m_nameEdit, m_descriptionEdit, m_groupBox, m_passwordEdit, m_confirmEdit, m_activeBox};
    const QFont font(AppSettings::uiFontFamily(), 9);
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(m_labels[i], i, 4, 1, 1);
        grid->addWidget(fields[i], i, 5, 1, 2);
        for (QWidget *w : {static_cast<QWidget *>(m_labels[i]), fields[i]}) {
            w->setMinimumHeight(40);
            w->setFont(font);
        }
    }
    grid->addWidget(m_addButton, 6, 0, 1, 1);
    grid->addWidget(m_deleteButton, 6, 2, 1, 1);
    grid->addWidget(m_saveButton, 6, 6, 1, 1);

    m_table->setMinimumWidth(350);
    m_columnNames = m_manager.columnNames();
    setUpTable(usersModel, m_columnNames, m_visibleColumns);
    setValue(0);

    m_nameEdit->setEnabled(false);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_confirmEdit->setEchoMode(QLineEdit::Password);
    for (QLineEdit *edit : {m_nameEdit, m_descriptionEdit, m_passwordEdit, m_confirmEdit})
        connect(edit, &QLineEdit::textEdited, this, &UserWidget::markEdited);
    connect(m_activeBox, &QCheckBox::stateChanged, this, &UserWidget::markEdited);
    // The first filling of the group list is no edit.
    connect(m_groupBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        if (m_skipGroupChange)
            m_skipGroupChange = false;
        else
            markEdited();
    });
    connect(m_addButton, &QPushButton::clicked, this, &UserWidget::clearValue);
    connect(m_saveButton, &QPushButton::clicked, this, &UserWidget::saveValue);
    connect(m_deleteButton, &QPushButton::clicked, this, &UserWidget::delRow);

    m_readOnly = false;
    m_skipGroupChange = true;
}

void UserWidget::setValue(int row)
{
    const UserAccount account = m_manager.userAccount(row);
    lockName(row >= 0);
    m_groupBox->setCurrentIndex(
        m_groupBox->findText(account.groupname, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_activeBox->setChecked(account.actived);
    m_nameEdit->setText(account.username);
    m_descriptionEdit->setText(account.description);
    m_passwordEdit->clear();
    m_confirmEdit->clear();
    setModified(false);
}

void UserWidget::saveValue()
{
    if (m_readOnly)
        return;
    const QString name = m_nameEdit->text().trimmed();
    const QString password = m_passwordEdit->text().trimmed();
    const QString confirmation = m_confirmEdit->text().trimmed();
    const bool existing = holdsExistingRow();
    if (!existing && !allows("UserManagement_AddUser"))
        return;

    if (name.isEmpty()) {
        refuse(tr_("Please enter a user name!"));
        return;
    }
    const bool keepPassword = existing && password.isEmpty() && confirmation.isEmpty();
    if (!keepPassword) {
        if (password.isEmpty()) {
            refuse(tr_("Please enter a password!"));
            return;
        }
        if (password != confirmation) {
            refuse(tr_("Password do not match!"));
            return;
        }
    }
    if (!acceptNameRow(m_manager.findRow(name), "Username already exists."))
        return;

    UserAccount account;
    account.username = name;
    account.description = m_descriptionEdit->text().trimmed();
    account.groupname = m_groupBox->currentText();
    account.password = keepPassword ? QString() : password;
    account.actived = m_activeBox->isChecked();
    // The guard reads the accounts inside the change that writes them: no
    // other program's change comes in between.
    UsersChange change(m_manager.model()->database());
    if (change.ok()
        && !ManagementGuard(m_manager.model()->database())
                .allowsUserSave(account.username, account.groupname, account.actived)) {
        change.cancel();
        refuse(ManagementGuard::refusalText());
        return;
    }

    m_nameEdit->setEnabled(false);
    setModified(false);
    const int saved = m_manager.saveUser(account);
    if (!change.commit()) {
        showNotStored("Save user", change.errorText(), m_manager.findRow(account.username));
        return;
    }
    showSaved(saved);
}

void UserWidget::delRow()
{
    const int row = currentRow();
    if (row < 0 || !allows("UserManagement_DeleteUser"))
        return;
    const QString name = m_manager.userAccount(row).username;
    QString failure;
    const bool deleted = m_manager.deleteUser(row, &failure);
    if (!failure.isEmpty())
        showNotStored("Delete user", failure, m_manager.findRow(name));
    else if (deleted)
        showAfterDelete(row);
}

void UserWidget::clearValue()
{
    if (!allows("UserManagement_AddUser"))
        return;
    maybeSave();
    setValue(-1);
}

void UserWidget::updateGroups(QStringList groups)
{
    const int row = currentRow();
    m_groupBox->clear();
    m_groupBox->addItems(groups);
    if (!m_manager.model()) {
        selectRow(row);
        return;
    }
    // Part of a group's deletion when that is under way; a change of its
    // own when the dialog opens. The table is read again either way, and
    // the form shows its row as stored (the first row when none was
    // current, as after a change that was rolled back).
    UsersChange change(m_manager.model()->database());
    m_manager.updateGroups(groups);
    if (!change.commit() && !change.joined())
        showNotStored("Save user", change.errorText(), row);
    else
        selectRow(row >= 0 ? row : 0);
}

void UserWidget::applyDeniedItems(const QStringList &items)
{
    setDeniedItems(items);
    if (items.contains(QStringLiteral("UserManagement_AddUser")))
        m_addButton->setEnabled(false);
    if (items.contains(QStringLiteral("UserManagement_DeleteUser")))
        m_deleteButton->setEnabled(false);
    if (items.contains(QStringLiteral("UserManagement_EditUser")))
        makeReadOnly({m_nameEdit, m_descriptionEdit, m_groupBox, m_activeBox, m_saveButton, m_passwordEdit,
                      m_confirmEdit});
}
