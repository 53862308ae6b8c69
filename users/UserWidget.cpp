/*
 * Builds the users page: a table of accounts beside a form of six labelled fields, and turns the
 * form's buttons into reads and writes of the users table. Choosing a row goes through setValue,
 * which loads that account from the UserManager and empties both password fields. Edits of the
 * fields mark the form modified through markEdited. saveValue checks the form, then writes inside
 * one UsersChange through runChange, checking the loaded row and the chosen group again against
 * the database as it is then. updateGroups refills the group list without counting as an edit, and
 * tablesRead rebuilds the notice about colliding or direction-turning names.
 */
#include "users/UserWidget.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "users/UserName.h"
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
    // The three columns the table shows; setUpTable receives them together with all column names
    // of the manager.
    m_visibleColumns = QStringList{QStringLiteral("username"), QStringLiteral("description"),
                                   QStringLiteral("groupname")};
    m_manager.setModel(usersModel);

    // Each label's index matches the field at the same index in the fields array below, and both
    // go into grid row i.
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
    // The table spans rows 0 to 5 and columns 0 to 3, so labels take column 4 and fields take
    // columns 5 and 6.
    grid->addWidget(m_table, 0, 0, 6, 4);
    QWidget *fields[6] = {m_nameEdit, m_descriptionEdit, m_groupBox, m_passwordEdit, m_confirmEdit, m_activeBox};
    const QFont font(AppSettings::uiFontFamily(), 9);
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(m_labels[i], i, 4, 1, 1);
        grid->addWidget(fields[i], i, 5, 1, 2);
        // The cast gives the initializer list one element type, QWidget pointer, because the label
        // is a QLabel pointer.
        for (QWidget *w : {static_cast<QWidget *>(m_labels[i]), fields[i]}) {
            w->setMinimumHeight(40);
            w->setFont(font);
        }
    }
    grid->addWidget(m_addButton, 6, 0, 1, 1);
    grid->addWidget(m_deleteButton, 6, 2, 1, 1);
    grid->addWidget(m_saveButton, 6, 6, 1, 1);
    m_namesNotice = new QLabel(this);
    m_namesNotice->setWordWrap(true);
    // Plain text keeps names in the notice from being read as rich-text markup.
    m_namesNotice->setTextFormat(Qt::PlainText);
    m_namesNotice->setFont(font);
    grid->addWidget(m_namesNotice, 7, 0, 1, 7);

    m_table->setMinimumWidth(350);
    m_columnNames = m_manager.columnNames();
    setUpTable(usersModel, m_columnNames, m_visibleColumns);
    // The first row is loaded before any signal below is connected, so filling the form here does
    // not call markEdited.
    setValue(0);

    m_nameEdit->setEnabled(false);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_confirmEdit->setEchoMode(QLineEdit::Password);
    for (QLineEdit *edit : {m_nameEdit, m_descriptionEdit, m_passwordEdit, m_confirmEdit})
        connect(edit, &QLineEdit::textEdited, this, &UserWidget::markEdited);
    connect(m_activeBox, &QCheckBox::stateChanged, this, &UserWidget::markEdited);
    // The first filling of the group list is no edit.
    connect(m_groupBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        // The flag swallows a single index change: it is set at the end of the constructor, and it
        // is cleared either by the first change it swallows or by updateGroups.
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
    // Runs once here, so the notice reflects the names of the model as it was first read.
    tablesRead();
}

// Each entry of namesToTell is a group of stored names. A group of two or more counts as one
// colliding name and shows as its spelled-out names joined by " / ". Every name in every group,
// including a group of one, is also checked for a direction-control code point.
void UserWidget::tablesRead()
{
    QStringList one;
    QStringList turned;
    for (const QStringList &names : m_manager.namesToTell()) {
        QStringList spelled;
        for (const QString &name : names)
            spelled << UserName::spelledOut(name);
        if (names.size() > 1)
            one << spelled.join(QStringLiteral(" / "));
        for (const QString &name : names) {
            bool turns = false;
            // toUcs4 yields one code per character, so a character outside the basic plane is
            // tested as a whole code rather than as two surrogate halves.
            for (const uint code : name.toUcs4())
                turns = turns || UserName::isDirectionControl(code);
            if (turns)
                turned << UserName::spelledOut(name);
        }
    }
    QStringList told;
    if (!one.isEmpty())
        told << tr_("These accounts, stored by an earlier version, have names that are one name now: %1. Each "
                    "logs in by that name with its own password. Accounts of one name that share a password "
                    "cannot log in: give each its own password, or delete all but one of them.")
                    .arg(one.join(QStringLiteral("; ")));
    if (!turned.isEmpty())
        told << tr_("These names hold a character that turns the direction of the text, so they can show as "
                    "another name: %1. Delete such an account, or add it again under a name without that "
                    "character and delete the old one.")
                    .arg(turned.join(QStringLiteral("; ")));
    // The two paragraphs are separated by a newline; when both lists are empty the text is empty
    // and the label is hidden.
    m_namesNotice->setText(told.join(QLatin1Char('\n')));
    m_namesNotice->setVisible(!told.isEmpty());
}

QString UserWidget::nameColumn() const
{
    return QStringLiteral("username");
}

QVariantMap UserWidget::shownValues(int row) const
{
    return m_manager.rowValues(row);
}

QVariantMap UserWidget::storedValues(UsersChange &change, const QString &name) const
{
    return TableManager::storedRow(change, QStringLiteral("users"), QStringLiteral("username"), name);
}

void UserWidget::setValue(int row)
{
    const UserAccount account = m_manager.userAccount(row);
    lockName(row >= 0);
    // This snapshot of the shown row is what saveValue later hands to savedRowHolds as the row the
    // form was loaded from; row -1, as clearValue passes, leaves it empty.
    m_shownValues = row >= 0 ? shownValues(row) : QVariantMap();
    m_shownName = account.username;
    // The match is exact and case-sensitive; a group missing from the list gives index -1, which
    // leaves the box with no current item.
    m_groupBox->setCurrentIndex(
        m_groupBox->findText(account.groupname, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_activeBox->setChecked(account.actived);
    UserName::showStored(m_nameEdit, account.username);
    m_descriptionEdit->setText(account.description);
    m_passwordEdit->clear();
    m_confirmEdit->clear();
    // Comes last because setChecked and the index change above emit signals that reach markEdited.
    setModified(false);
}

void UserWidget::saveValue()
{
    if (m_readOnly)
        return;
    // Both passwords are trimmed, so a password of spaces only counts as empty.
    const QString password = m_passwordEdit->text().trimmed();
    const QString confirmation = m_confirmEdit->text().trimmed();
    const bool existing = holdsExistingRow();
    if (!existing && !allows("UserManagement_AddUser"))
        return;
    // A new account's name as typed (in capitals); an existing one keeps
    // its name as stored.
    const QString name = existing ? m_shownName : m_nameEdit->text().trimmed();

    if (UserName::key(name).isEmpty()) {
        refuse(tr_("Please enter a user name!"));
        return;
    }
    // The name check comes before the password checks, so a form with a bad name and a bad
    // password reports the name.
    if (!acceptNewName(existing, name))
        return;
    // An existing account with both password fields empty keeps its stored password, and stored
    // stays an empty string. A new account with both fields empty is refused. For example, "abc"
    // and "abd" are refused as not matching.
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
    // Refused now, and again inside the change should the name be taken meanwhile.
    const char *const taken = QT_TR_NOOP("Username already exists.");
    // The name is looked up in the loaded model here; savedRowHolds repeats the test inside the
    // change against the stored rows.
    if (!acceptNameRow(m_manager.findRow(name), taken))
        return;

    UserAccount account;
    account.username = name;
    account.description = m_descriptionEdit->text().trimmed();
    account.groupname = m_groupBox->currentText();
    account.actived = m_activeBox->isChecked();
    // A password that cannot be hashed is not stored as an empty one.
    const QString stored = keepPassword ? QString() : UserManager::userPassword(password);
    // A local copy of the snapshot, which the lambda below reads by reference during runChange.
    const QVariantMap shown = m_shownValues;
    // Editing rights are always needed, and adding rights only when the form holds a new account.
    QStringList needed{QStringLiteral("UserAct"), QStringLiteral("UserManagement_EditUser")};
    if (!existing)
        needed << QStringLiteral("UserManagement_AddUser");
    runChange("Save user", needed, [&](UsersChange &change) {
        if (!keepPassword && stored.isEmpty()) {
            change.fail(tr_("The password could not be hashed"));
            return;
        }
        // Worked out on the database as it is now: the row the form was
        // loaded from is still so (or the new name still free), and the
        // group still exists.
        if (!savedRowHolds(change, existing, shown, name, taken))
            return;
        // An empty group name skips the check. A named group must still have a row in groups when
        // the change writes.
        if (!account.groupname.isEmpty()
            && TableManager::storedRow(change, QStringLiteral("groups"), QStringLiteral("groupname"), account.groupname)
                   .isEmpty()) {
            // refuse acts only on an open change; this check also keeps an earlier failure of
            // storedRow as the reason.
            if (change.ok())
                change.refuse(tr_("The group %1 does not exist any more. The change is not saved.")
                                  .arg(account.groupname));
            return;
        }
        UserManager::writeUser(change, account, stored, existing);
    }, name, 0);
}

// The deletion runs inside the change as a write to "users" with the name bound as a parameter, so
// the test fault injector sees that table.
void UserWidget::delRow()
{
    if (!allows("UserManagement_DeleteUser"))
        return;
    deleteShownRow(QT_TR_NOOP("Delete user"), QT_TR_NOOP("Administrator user cannot be deleted"),
                   QT_TR_NOOP("Do you want to delete user"), QStringLiteral("UserManagement_DeleteUser"),
                   [](UsersChange &change, const QString &name) {
                       change.exec(QStringLiteral("users"), QStringLiteral("DELETE FROM users WHERE username = ?"),
                                   {name});
                   });
}

void UserWidget::clearValue()
{
    if (!allows("UserManagement_AddUser"))
        return;
    // Any pending edits of the shown account are offered for saving before the form is emptied for
    // a new one.
    maybeSave();
    setValue(-1);
}

void UserWidget::updateGroups(QStringList groups)
{
    // Only the list changes: an account whose group is gone has no rights
    // and shows no group; a group's deletion clears its accounts' group as
    // part of that change.
    const int row = currentRow();
    const bool modified = isModified();
    const QString chosen = m_groupBox->currentText();
    // Blocking signals keeps clear and addItems from reaching markEdited through
    // currentIndexChanged.
    m_groupBox->blockSignals(true);
    m_groupBox->clear();
    m_groupBox->addItems(groups);
    m_groupBox->setCurrentIndex(m_groupBox->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_groupBox->blockSignals(false);
    // A refill is no edit; the next choice of the operator is.
    m_skipGroupChange = false;
    // Only an unmodified existing row is reloaded, so the box shows its stored group; an edited
    // form keeps the operator's choices.
    if (!modified && holdsExistingRow() && row >= 0)
        setValue(row);
}

void UserWidget::applyDeniedItems(const QStringList &items)
{
    setDeniedItems(items);
    // Each denied item disables its own control; a denied edit makes the whole form read-only,
    // including the save button.
    if (items.contains(QStringLiteral("UserManagement_AddUser")))
        m_addButton->setEnabled(false);
    if (items.contains(QStringLiteral("UserManagement_DeleteUser")))
        m_deleteButton->setEnabled(false);
    if (items.contains(QStringLiteral("UserManagement_EditUser")))
        makeReadOnly({m_nameEdit, m_descriptionEdit, m_groupBox, m_activeBox, m_saveButton, m_passwordEdit,
                      m_confirmEdit});
}
