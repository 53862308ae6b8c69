#pragma once

#include "users/AccountRights.h"

#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLineEdit;
class QModelIndex;
class QPushButton;
class QSqlTableModel;
class QTableView;
class UsersChange;

// What the user and group pages of the user account dialog share: a table of
// rows, a form showing one row with a name field that holds upper case only
// and is locked for an existing row, the add, delete and Save buttons, and
// the modified and read-only states.
class AccountPage : public QWidget
{
    Q_OBJECT
public:
    int currentRow() const;
    // Makes the row's first cell the table's current index (nothing for a
    // negative row); a change of the current row loads it into the form.
    void selectRow(int row);
    bool isModified() const { return m_modified; }
    bool isReadOnly() const { return m_readOnly; }
    // Offers to save pending edits.
    void maybeSave();
    // The account logged in (empty without a login): each change checks it,
    // and its rights, against the database as it is then, by its id when
    // it is given (it stays the account through a rename).
    void setActingAccount(const QString &name, qint64 id = -1) { m_actingAccount = {id, name}; }
    QString actingAccount() const { return m_actingAccount.name; }
    // After the model was read again: the form shows its row as stored
    // now, found by name; pending edits stay in the form (a save checks
    // them against what is stored then).
    void reshow();
    // After the tables were read (made, or read again): what the page tells
    // of them besides the rows.
    virtual void tablesRead() {}

    QTableView *table() const { return m_table; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }

public slots:
    virtual void setValue(int row) = 0;
    virtual void saveValue() = 0;

signals:
    // A change was stored, refused or failed: every table is read again.
    void tablesChanged();
    // The acting account was found deleted or turned off.
    void actingAccountLost(const QString &reason);
    // The acting account's rights as read inside a change.
    void rightsRead(const AccountRights &rights);

protected:
    // saveTitle and saveQuestion: "Save user", "Do you want to save user".
    AccountPage(QWidget *parent, const char *saveTitle, const char *saveQuestion, const char *saveTip,
                const char *addTip, const char *deleteTip);

    // The page's table ("users", "groups") and its name column
    // ("username", "groupname").
    virtual QString tableName() const = 0;
    virtual QString nameColumn() const = 0;
    // The row of the table holding that name; negative when none does.
    virtual int rowOfName(const QString &name) const = 0;
    // The row the form shows, as it was read when it was loaded (every
    // column by name, plus what else the page shows of it); empty for a new
    // row. A change of an existing row is made only while the database still
    // holds it so.
    virtual QVariantMap shownValues(int row) const = 0;
    // Runs one change of the database: opens it (waiting for another
    // program's lock, the window kept alive), checks the acting account for
    // the `needed` object names, lets `work` check and write inside it, and
    // commits. Then tells a refusal or failure under `title`, has every
    // table read again, and shows the row named `show` (the row `fallback`
    // when there is none). True when stored.
    bool runChange(const char *title, const QStringList &needed, const std::function<void(UsersChange &)> &work,
                   const QString &show, int fallback);
    // The same values as the database holds them inside the change, for the
    // row of that name; empty when there is none.
    virtual QVariantMap storedValues(UsersChange &change, const QString &name) const = 0;
    // Inside a change: refuses it when the row the operator saw (`shown`)
    // is no longer what the database holds under its name.
    bool shownRowHolds(UsersChange &change, const QVariantMap &shown);
    // Inside a change, before a save writes: an existing row is still as
    // shown (shownRowHolds); a new row's name is one the forms take
    // (UserName::refusal) and still free (no stored name is the same name,
    // UserName::same), else the change is refused with the word why or
    // takenText.
    bool savedRowHolds(UsersChange &change, bool existing, const QVariantMap &shown, const QString &name,
                       const char *takenText);
    // Deletes the current row as the table shows it: the built-in
    // administrator row is kept (told under the title) and the operator is
    // asked; then one change (needing the `right` object name) checks that
    // the row is still as shown and lets `remove` write. The row above
    // becomes current. True when stored.
    bool deleteShownRow(const char *title, const char *builtInRefusal, const char *question, const QString &right,
                        const std::function<void(UsersChange &, const QString &name)> &remove);
    // Selects the row of that name (or `fallback`) and loads it.
    void showNamed(const QString &name, int fallback);

    void setUpTable(QSqlTableModel *model, const QStringList &columnNames, const QStringList &visibleColumns);
    void setModified(bool modified);
    void markEdited() { setModified(true); }
    // An existing row's name cannot change; a new one's can unless editing
    // is denied.
    void lockName(bool existingRow);
    // After a change the users database did not take (it was rolled back
    // whole): says why under the title, and shows what is stored: the given
    // row as it is now (the first row when it is gone).
    void showNotStored(const char *title, const QString &reason, int row);
    // A warning under the page's save title.
    void refuse(const QString &text);
    // A new name the forms do not take (UserName::refusal) is refused with
    // the word why. True when the save may go on.
    bool acceptNewName(bool existing, const QString &name);
    // The row findRow gave for the form's name: refuses a missing table (-2)
    // and, for a new row, a name already taken, also as a name that shows
    // alike (takenText). True when the save may go on.
    bool acceptNameRow(int row, const char *takenText);
    // The form shows a row of the table (its name is locked).
    bool holdsExistingRow() const;
    // Disables the listed widgets and makes the page read-only.
    void makeReadOnly(const QList<QWidget *> &widgets);
    // The dialog items denied to the logged-in user: adding, deleting and
    // saving check their own right, whatever reaches them (a button, a
    // question, a keyboard), not only through the disabled buttons.
    void setDeniedItems(const QStringList &items) { m_deniedItems = items; }
    bool allows(const char *item) const { return !m_deniedItems.contains(QLatin1String(item)); }

    QTableView *m_table = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    bool m_modified = false;
    bool m_readOnly = false;
    QStringList m_deniedItems;
    AccountRights::Account m_actingAccount;
    // The name and values of the existing row the form was loaded from.
    QString m_shownName;
    QVariantMap m_shownValues;
    // Set while the table's current row is moved without loading the form.
    bool m_quiet = false;

private:
    void rowChanged(const QModelIndex &current, const QModelIndex &previous);

    const char *m_saveTitle;
    const char *m_saveQuestion;
};
