#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QModelIndex;
class QPushButton;
class QSqlTableModel;
class QTableView;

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

    QTableView *table() const { return m_table; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }

public slots:
    virtual void setValue(int row) = 0;
    virtual void saveValue() = 0;

protected:
    // saveTitle and saveQuestion: "Save user", "Do you want to save user".
    AccountPage(QWidget *parent, const char *saveTitle, const char *saveQuestion, const char *saveTip,
                const char *addTip, const char *deleteTip);

    void setUpTable(QSqlTableModel *model, const QStringList &columnNames, const QStringList &visibleColumns);
    void setModified(bool modified);
    void markEdited() { setModified(true); }
    // An existing row's name cannot change; a new one's can unless editing
    // is denied.
    void lockName(bool existingRow);
    // After a save: the saved row is loaded, also when it was current already.
    void showSaved(int row);
    // After a deletion: the row above becomes current (the first row when the
    // first was deleted).
    void showAfterDelete(int deletedRow);
    // After a change the users database did not take (it was rolled back
    // whole): says why under the title, and shows what is stored: the given
    // row as it is now (the first row when it is gone).
    void showNotStored(const char *title, const QString &reason, int row);
    // A warning under the page's save title.
    void refuse(const QString &text);
    // The row findRow gave for the form's name: refuses a missing table (-2)
    // and, for a new row, a name already taken (takenText). True when the
    // save may go on.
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

private:
    void rowChanged(const QModelIndex &current, const QModelIndex &previous);

    const char *m_saveTitle;
    const char *m_saveQuestion;
};
