/*
 * Tests the account management of the card program against its SQLite users database: the user and
 * group pages of the account dialog, the login dialog, the main window's rights checks, and the
 * guard that keeps some account able to manage users. Each test starts from a freshly seeded file,
 * since init removes it and reopens the fixture's dialog, then drives the pages through their
 * buttons, answers prompts through replies queued in UiPrompt, and reads the tables back with its
 * own SQL through the query helpers. Several tests re-run this same program as child processes,
 * chosen by ChildProcess::task, to hold locks, keep writing, crash mid-write or race a second
 * dialog; parent and children talk over stdin and stdout lines marked '@'. Fault injectors on
 * UsersChange and a fake clock and observer on UsersWait make refused writes and lock waits
 * repeatable.
 */
#include "support/ChildProcess.h"
#include "support/SettingsStoreAt.h"
#include "support/AccountDialogFixture.h"
#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "editor/DrawView.h"
#include "users/GroupWidget.h"
#include "users/LoginThrottle.h"
#include "users/ManagementGuard.h"
#include "users/PermissionKeys.h"
#include "users/PremTreeItem.h"
#include "users/QLoginDialog.h"
#include "users/QUserPermissionDialog.h"
#include "users/UserWidget.h"
#include "users/UsersChange.h"
#include "users/UsersWait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QPushButton>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <QThread>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTreeWidget>
#include <QUndoStack>

#include <cstdio>
#include <sodium.h>

namespace {

using Rows = QList<QStringList>;

// Runs one prepared statement with positional binds and returns all result rows as strings;
// columns are read until value(i) turns invalid, so each row is as wide as the result. A failed
// exec returns the single row {"failed"} rather than nothing, so a comparison against expected
// rows or an isEmpty check fails instead of passing; a statement that succeeds with no result
// rows, such as CREATE TRIGGER, gives an empty list.
Rows query(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    Rows rows;
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        return {{QStringLiteral("failed")}};
    while (q.next()) {
        QStringList row;
        for (int i = 0; q.value(i).isValid(); ++i)
            row << q.value(i).toString();
        rows << row;
    }
    return rows;
}

// Gives a group's denied keys in the order the table returns them, which several tests compare
// against the order the group page wrote them in.
QStringList keysOf(const QSqlDatabase &db, const QString &group)
{
    QStringList keys;
    for (const QStringList &row : query(db, QStringLiteral("SELECT action FROM permissions WHERE groupname = ?"),
                                        {group}))
        keys << row.value(0);
    return keys;
}

// Gives the stored password hash, or an empty string for a missing user, since value(0) of an
// empty list is an empty list and its value(0) an empty string.
QString storedPassword(const QSqlDatabase &db, const QString &user)
{
    return query(db, QStringLiteral("SELECT password FROM users WHERE username = ?"), {user}).value(0).value(0);
}

void type(QLineEdit *edit, const QString &text)
{
    // Replaces the text as typing does: select everything, one Backspace, then the keys one by
    // one, so the edit's change signals and input rules run as for the operator rather than as for
    // a setText.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void answer(QMessageBox::StandardButton button)
{
    // Queues the reply for the next prompt; replies queued in a row are used in order, which
    // closingAsksForEachPageAndCloses relies on when it answers No and then Yes.
    UiPrompt::queueReply(UiPrompt::Reply::button_(button));
}

QStringList texts(const QList<UiPrompt::Request> &requests)
{
    // Each request becomes "title|text", the form in which every expected prompt in this file is
    // written.
    QStringList out;
    for (const UiPrompt::Request &r : requests)
        out << r.title + QLatin1Char('|') + r.text;
    return out;
}

// Loads the row of a user or group by its name.
int rowOf(AccountPage *page, TableManager &manager, const QString &column, const QString &name)
{
    // Scans the page's manager for the first row whose column equals the name and selects it,
    // which loads that row into the form; with no match nothing is selected, -1 is returned and
    // the form keeps whatever row it had.
    for (int row = 0; row < manager.rowCount(); ++row) {
        if (manager.value(row, column).toString() == name) {
            page->selectRow(row);
            return row;
        }
    }
    return -1;
}


// The two-process race: each program holds one manager's account open and
// takes the other one's right to manage users away, both at the same moment.
// The child programs talk in lines marked with '@' (the rest of their
// output is the test log).
const QStringList RaceKinds{QStringLiteral("active"), QStringLiteral("group"), QStringLiteral("delete"),
                            QStringLiteral("rights"), QStringLiteral("delete group")};
// The two managers: BOSS1 of BOSSES1 and BOSS2 of BOSSES2.
QString raceGroup(const QString &account)
{
    // Takes the account's last character, so BOSS1 gives BOSSES1 and BOSS2 gives BOSSES2.
    return QStringLiteral("BOSSES") + account.right(1);
}

using ChildProcess::markedLine;

// The three tables as sorted rows, the password left out:
// "u|name|description|group|actived", "g|name|description",
// "p|group|key".
QStringList tablesOf(const QSqlDatabase &db)
{
    QStringList rows;
    for (const QStringList &r : query(db, QStringLiteral("SELECT username, description, groupname, actived "
                                                         "FROM users")))
        rows << QStringLiteral("u|") + r.join('|');
    for (const QStringList &r : query(db, QStringLiteral("SELECT groupname, description FROM groups")))
        rows << QStringLiteral("g|") + r.join('|');
    for (const QStringList &r : query(db, QStringLiteral("SELECT groupname, action FROM permissions")))
        rows << QStringLiteral("p|") + r.join('|');
    // Sorting makes two dumps compare equal whatever order SQLite returns rows in; the generated
    // test builds its expected list in this same form and sorts it too.
    rows.sort();
    return rows;
}

// A user's row, every column (the password too), or empty.
QString userRowOf(const QSqlDatabase &db, const QString &name)
{
    // SELECT * keeps the table's column order; staleDialogsChangeOnlyWhatIsStillSo reads field 5
    // of this string as the account's active flag, so that order matters there.
    const Rows rows = query(db, QStringLiteral("SELECT * FROM users WHERE username = ?"), {name});
    return rows.isEmpty() ? QString() : rows.first().join('|');
}

// A group's row and its denied keys (sorted), or empty.
QString groupRowOf(const QSqlDatabase &db, const QString &name)
{
    const Rows rows = query(db, QStringLiteral("SELECT * FROM groups WHERE groupname = ?"), {name});
    if (rows.isEmpty())
        return QString();
    QStringList keys = keysOf(db, name);
    keys.sort();
    // The '#' separates the row from its sorted keys, so a change of the row or of any denied key
    // changes the string; the stale-dialog test compares these strings to tell whether a row is
    // still as a dialog showed it.
    return rows.first().join('|') + QLatin1Char('#') + keys.join(',');
}

// Accounts that can manage users, by this test's own reading of the
// rights: active, of a group that exists, whose group is denied none of the
// three rights that make a manager.
// Every user's row and every group's row with its keys, by name: what a
// dialog that read the tables then shows.
struct Snapshot
{
    // Keyed by name; a name missing here gives an empty string from value(), which the
    // stale-dialog test takes as a row the dialog does not show.
    QMap<QString, QString> users;
    QMap<QString, QString> groups;
};

// Reads each row through userRowOf and groupRowOf, so a later read of the same row gives an equal
// string exactly when nothing the snapshot holds has changed.
Snapshot snapshotOf(const QSqlDatabase &db)
{
    Snapshot snapshot;
    for (const QStringList &row : query(db, QStringLiteral("SELECT username FROM users")))
        snapshot.users.insert(row.value(0), userRowOf(db, row.value(0)));
    for (const QStringList &row : query(db, QStringLiteral("SELECT groupname FROM groups")))
        snapshot.groups.insert(row.value(0), groupRowOf(db, row.value(0)));
    return snapshot;
}

int managers(const QSqlDatabase &db)
{
    // The stale-dialog test counts this before and after its own SQL of a change, and a change
    // that takes the count from above zero to zero is expected to be refused; after every step it
    // must stay above zero.
    return query(db, QStringLiteral("SELECT count(*) FROM users u WHERE u.actived <> 0 "
                                    "AND u.groupname IN (SELECT groupname FROM groups) "
                                    "AND NOT EXISTS (SELECT 1 FROM permissions p WHERE p.groupname = u.groupname "
                                    "AND p.action IN ('Menu_File_UserAccount', 'Dialog_UserManagement_EditUser', "
                                    "'Dialog_UserManagement_EditGroup'))"))
        .value(0)
        .value(0)
        .toInt();
}

int accountsOfMissingGroups(const QSqlDatabase &db)
{
    // An empty group name is left out of the count, since deleting a group empties its members'
    // group rather than leaving them naming it.
    return query(db, QStringLiteral("SELECT count(*) FROM users WHERE groupname <> '' "
                                    "AND groupname NOT IN (SELECT groupname FROM groups)"))
        .value(0)
        .value(0)
        .toInt();
}


// Two child programs running one test function of this program, each with
// its task, ended (told "end") when the object goes.
struct ChildPair
{
    QProcess children[2];
    ChildPair(const QString &function, const QStringList &tasks, const QProcessEnvironment &env)
    {
        // Each child is started through env with this program, the test function to run and its
        // own task, sharing the one environment; task i goes to child i.
        for (int i = 0; i < 2; ++i)
            ChildProcess::start(&children[i], {QStandardPaths::findExecutable(QStringLiteral("env"))}, function,
                                tasks.at(i), env);
    }
    ~ChildPair()
    {
        for (QProcess &child : children) {
            // Each child is told "end" and given 30 s to leave; one that does not is killed, and
            // the last wait reaps it either way before the next child is handled.
            child.write("end\n");
            if (!child.waitForFinished(30000))
                child.kill();
            child.waitForFinished();
        }
    }
    // Both must report started; the second is not waited for when the first failed.
    bool started() { return children[0].waitForStarted() && children[1].waitForStarted(); }
};

// Closes a main window of a test, its documents taken as saved.
void discardWindow(MainWindow *window)
{
    // Only sub-windows holding a DrawView get their undo stacks marked clean; every other kind is
    // left as it is before the window is deleted.
    for (QMdiSubWindow *sub : window->mdiArea->subWindowList()) {
        if (auto *view = qobject_cast<DrawView *>(sub->widget()))
            view->undoStack()->setClean();
    }
    delete window;
}

// Tells a child one line and returns its marked answer.
QByteArray ask(QProcess *child, const QByteArray &line)
{
    child->write(line + '\n');
    // The line is flushed before reading, so the child already has it when markedLine starts
    // waiting for its '@' answer.
    child->waitForBytesWritten();
    return markedLine(child);
}
} // namespace

class TestUserManagement : public QObject, protected AccountDialogFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The lowest libsodium Argon2 limits keep each hash the tests cause quick; the stored
        // strings still carry the argon2id form that
        // aNewAccountIsStoredTrimmedAndHashedAndCanLogIn checks.
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }
    void init()
    {
        // Removing the file and the Application settings group before reopen gives each test the
        // seeded tables and unset switches; clearHistory empties the prompt record every test
        // reads.
        QFile::remove(CUserGroupDataBase::databasePath());
        AppSettings::settings()->remove(QStringLiteral("Application"));
        UiPrompt::clearHistory();
        reopen();
    }
    void cleanup() { close(); }

    void openingShowsTheNewestRowsAndWritesNoSetting()
    {
        // The fixture opens on the newest rows, GUEST on the user page and DESIGNER on the group
        // page, with the name of a stored row locked and nothing to save.
        QCOMPARE(m_users->nameEdit()->text(), QStringLiteral("GUEST"));
        QCOMPARE(m_users->groupBox()->currentText(), QStringLiteral("OPERATOR"));
        QVERIFY(!m_users->nameEdit()->isEnabled());
        QVERIFY(!m_users->saveButton()->isEnabled());
        QCOMPARE(m_users->groupBox()->count(), 4);
        QVERIFY(m_users->table()->isColumnHidden(0));
        QVERIFY(m_users->table()->isColumnHidden(4));
        QVERIFY(!m_users->table()->isColumnHidden(1));

        QCOMPARE(m_groups->nameEdit()->text(), QStringLiteral("DESIGNER"));
        // DESIGNER is seeded with the user-management keys denied, so their boxes are unticked,
        // while the File menu is allowed and ticked.
        QCOMPARE(m_groups->itemByKey("Menu_File_UserAccount")->checkState(0), Qt::Unchecked);
        QCOMPARE(m_groups->itemByKey("Dialog_UserManagement")->checkState(0), Qt::Unchecked);
        QCOMPARE(m_groups->itemByKey("Dialog_UserManagement_EditGroup")->checkState(0), Qt::Unchecked);
        QCOMPARE(m_groups->itemByKey("Menu_File")->checkState(0), Qt::Checked);
        QCOMPARE(m_groups->itemByKey("Menu_File_New")->checkState(0), Qt::Checked);
        QCOMPARE(m_groups->itemByKey("Dock_Property_Outline/Fill")->text(0), QStringLiteral("Outline / Fill"));
        QCOMPARE(m_groups->itemByKey("Menu_SmartCard")->text(0), QStringLiteral("SmartCard"));
        // A top-level node carries no check box.
        QVERIFY(!(m_groups->tree()->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(!m_groups->isModified());

        // Opening wrote nothing; a switch writes the moment it changes.
        QVERIFY(!AppSettings::contains(QStringLiteral("Application"), QStringLiteral("UseLogin")));
        // Each switch is written the moment it changes, and nothing before that.
        QVERIFY(!AppSettings::contains(QStringLiteral("Application"), QStringLiteral("WriteLog")));
        m_dialog->loginBox()->setChecked(true);
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("UseLogin")).toBool(), true);
        m_dialog->printLogBox()->setChecked(true);
        m_dialog->printLogBox()->setChecked(false);
        // WriteLog is read with a default of true, so reading false shows that the second change
        // of the box was written.
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("WriteLog"), true).toBool(), false);
        // Reopening reads both switches back from the settings rather than from the old dialog.
        reopen();
        QVERIFY(m_dialog->loginBox()->isChecked());
        QVERIFY(!m_dialog->printLogBox()->isChecked());
        QVERIFY(UiPrompt::history().isEmpty());
    }

    void aNewAccountIsStoredTrimmedAndHashedAndCanLogIn()
    {
        // Add opens an empty form with the name unlocked, the first group of the box chosen and
        // the account active.
        m_users->addButton()->click();
        QVERIFY(m_users->nameEdit()->isEnabled());
        QCOMPARE(m_users->groupBox()->currentText(), QStringLiteral("DESIGNER"));
        QVERIFY(m_users->activeBox()->isChecked());
        QTest::keyClicks(m_users->nameEdit(), QStringLiteral(" newbie "));
        // The name edit upper-cases while typing but keeps the spaces; the save trims them.
        QCOMPARE(m_users->nameEdit()->text(), QStringLiteral(" NEWBIE "));
        QTest::keyClicks(m_users->descriptionEdit(), QStringLiteral("  night shift "));
        m_users->groupBox()->setCurrentText(QStringLiteral("BASIC"));
        QTest::keyClicks(m_users->passwordEdit(), QStringLiteral(" Pass word "));
        // The confirmation lacks the password's outer spaces, so the two match only after
        // trimming; the save going through shows both are trimmed before they are compared and
        // hashed.
        QTest::keyClicks(m_users->confirmEdit(), QStringLiteral("Pass word"));
        QVERIFY(m_users->saveButton()->isEnabled());
        m_users->saveButton()->click();
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(texts(UiPrompt::history()).join('\n')));

        const Rows rows = query(m_db, QStringLiteral("SELECT username, description, groupname, actived FROM users "
                                                     "WHERE username = 'NEWBIE'"));
        // The stored row has the trimmed, upper-case name, the trimmed description, the chosen
        // group and active 1.
        QCOMPARE(rows, (Rows{{"NEWBIE", "night shift", "BASIC", "1"}}));
        const QString stored = storedPassword(m_db, QStringLiteral("NEWBIE"));
        // The encoded hash carries the argon2id prefix, and the trimmed password verifies against
        // it.
        QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(CUserGroupDataBase::verifyPassword(QStringLiteral("Pass word"), stored));

        // The new account is the current row, loaded again without passwords.
        QCOMPARE(m_users->currentRow(), 0);
        // After the save the name is locked again and the password fields are empty.
        QCOMPARE(m_users->nameEdit()->text(), QStringLiteral("NEWBIE"));
        QVERIFY(!m_users->nameEdit()->isEnabled());
        QVERIFY(m_users->passwordEdit()->text().isEmpty());
        QVERIFY(!m_users->isModified());
        // The dialog is closed before the login dialog reads the same file.
        close();

        QLoginDialog login;
        // The name is typed in lower case and still logs in as the stored NEWBIE.
        login.userNameEdit()->setText(QStringLiteral("newbie"));
        login.passwordEdit()->setText(QStringLiteral("Pass word"));
        // The captcha the dialog shows is read back and typed in, so only the account decides the
        // result.
        login.captchaEdit()->setText(login.captchaCode());
        login.loginButton()->click();
        QCOMPARE(login.result(), 1);
        // NEWBIE was saved into BASIC, and its member gets 8 denied property groups.
        QCOMPARE(login.deniedPropertyGroups(QStringLiteral("NEWBIE")).size(), 8);
    }

    void savingRefusals_data()
    {
        // Each row gives what is typed into the three fields and the one message the save must
        // show, titled "Save user".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("text");
        // A name of blanks counts as no name, and a blank password as none.
        QTest::newRow("no name") << "  " << "a" << "a" << "Please enter a user name!";
        QTest::newRow("no password") << "ALICE" << " " << "" << "Please enter a password!";
        QTest::newRow("passwords differ") << "ALICE" << "one" << "two" << "Password do not match!";
        // Lower-case guest meets the seeded GUEST once upper-cased.
        QTest::newRow("name taken") << "guest" << "a" << "a" << "Username already exists.";
    }

    void savingRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, text);
        const Rows before = query(m_db, QStringLiteral("SELECT * FROM users"));
        m_users->addButton()->click();
        QTest::keyClicks(m_users->nameEdit(), name);
        QTest::keyClicks(m_users->passwordEdit(), password);
        QTest::keyClicks(m_users->confirmEdit(), confirmation);
        // The save is called on the page directly.
        m_users->saveValue();
        QCOMPARE(texts(UiPrompt::history()), QStringList{QStringLiteral("Save user|") + text});
        // A refused save leaves the whole users table as it was, compared row by row.
        QCOMPARE(query(m_db, QStringLiteral("SELECT * FROM users")), before);
        // The form keeps what was typed.
        QCOMPARE(m_users->confirmEdit()->text(), confirmation);
        QVERIFY(m_users->nameEdit()->isEnabled());
        // Reloading row 0 puts the form back on a stored row.
        m_users->setValue(0);
    }

    void anUpdateKeepsOrReplacesThePassword()
    {
        // The hash is kept to compare after a save that leaves the password fields empty.
        const QString before = storedPassword(m_db, QStringLiteral("OPERATOR"));
        rowOf(m_users, m_users->manager(), QStringLiteral("username"), QStringLiteral("OPERATOR"));
        QCOMPARE(m_users->nameEdit()->text(), QStringLiteral("OPERATOR"));
        type(m_users->descriptionEdit(), QStringLiteral(" Shift lead "));
        m_users->saveButton()->click();
        // With both password fields left empty the update keeps the stored hash byte for byte,
        // while the trimmed description is written.
        QCOMPARE(storedPassword(m_db, QStringLiteral("OPERATOR")), before);
        QCOMPARE(query(m_db, QStringLiteral("SELECT description FROM users WHERE username = 'OPERATOR'")),
                 (Rows{{"Shift lead"}}));

        // The form is still on OPERATOR after the first save, so a matching pair typed now
        // replaces the hash on the next save.
        QTest::keyClicks(m_users->passwordEdit(), QStringLiteral("new one"));
        QTest::keyClicks(m_users->confirmEdit(), QStringLiteral("new one"));
        m_users->saveButton()->click();
        QVERIFY(CUserGroupDataBase::verifyPassword(QStringLiteral("new one"),
                                                   storedPassword(m_db, QStringLiteral("OPERATOR"))));
        QVERIFY(UiPrompt::history().isEmpty());
    }

    void deletingAccounts()
    {
        // The built-in administrator stays.
        const int admin = rowOf(m_users, m_users->manager(), QStringLiteral("username"), QStringLiteral("ADMINISTRATOR"));
        // ADMINISTRATOR is row 4, the last of the five seeded rows, and Delete on it only shows
        // the refusal.
        QCOMPARE(admin, 4);
        m_users->deleteButton()->click();
        QCOMPARE(texts(UiPrompt::history()),
                 QStringList{QStringLiteral("Delete user|Administrator user cannot be deleted")});
        QCOMPARE(m_users->manager().rowCount(), 5);

        // No keeps the account; Yes deletes it and the row above becomes current.
        UiPrompt::clearHistory();
        // Row 3 holds OPERATOR; a No to the question keeps all five rows, and the Yes queued next
        // is for the second click.
        m_users->selectRow(3);
        QCOMPARE(m_users->nameEdit()->text(), QStringLiteral("OPERATOR"));
        answer(QMessageBox::No);
        m_users->deleteButton()->click();
        QCOMPARE(m_users->manager().rowCount(), 5);
        answer(QMessageBox::Yes);
        m_users->deleteButton()->click();
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Do you want to delete user OPERATOR?"));
        QCOMPARE(m_users->manager().rowCount(), 4);
        QCOMPARE(m_users->manager().findRow(QStringLiteral("OPERATOR")), -1);
        // Deleting row 3 makes row 2, the row above, current.
        QCOMPARE(m_users->currentRow(), 2);
        QCOMPARE(m_users->nameEdit()->text(), QStringLiteral("BASICOPERATOR"));

        // From row 0 there is no row above, so the new row 0 becomes current.
        answer(QMessageBox::Yes);
        m_users->selectRow(0);
        m_users->deleteButton()->click();
        QCOMPARE(m_users->currentRow(), 0);
        QCOMPARE(m_users->nameEdit()->text(), QStringLiteral("DESIGNER"));
    }

    void theTreeGivesTheStoredRows()
    {
        // A new group with everything ticked denies nothing.
        m_groups->addButton()->click();
        // Typed in lower case, stored and shown in upper case.
        QTest::keyClicks(m_groups->nameEdit(), QStringLiteral("night"));
        QCOMPARE(m_groups->nameEdit()->text(), QStringLiteral("NIGHT"));
        m_groups->saveButton()->click();
        QVERIFY(UiPrompt::history().isEmpty());
        QVERIFY(keysOf(m_db, QStringLiteral("NIGHT")).isEmpty());
        // Saving a group also refills the group box of the user page.
        QVERIFY(m_users->groupBox()->findText(QStringLiteral("NIGHT")) >= 0);

        // Unticking a branch unticks it whole: the parent row first.
        m_groups->itemByKey("Menu_Edit")->setCheckState(0, Qt::Unchecked);
        // Unticking the parent unticks every child, so the save has the whole branch to store.
        QCOMPARE(m_groups->itemByKey("Menu_Edit_AlignRight")->checkState(0), Qt::Unchecked);
        QVERIFY(m_groups->saveButton()->isEnabled());
        m_groups->saveButton()->click();
        // The expected keys: Menu_Edit first, then each child of Edit in PermissionKeys order, the
        // order the page writes them in.
        QStringList edit{QStringLiteral("Menu_Edit")};
        for (const QString &child : PermissionKeys::permissionChildKeys(QStringLiteral("Edit")))
            edit << QStringLiteral("Menu_Edit_") + child;
        QCOMPARE(keysOf(m_db, QStringLiteral("NIGHT")), edit);
        // Saved again unchanged, the rows are the same.
        m_groups->saveValue();
        // A second save of the unchanged group writes the same rows in the same order, and the
        // tree shows them again.
        QCOMPARE(keysOf(m_db, QStringLiteral("NIGHT")), edit);
        QCOMPARE(m_groups->itemByKey("Menu_Edit")->checkState(0), Qt::Unchecked);

        // Unticking the children one by one leaves the parent ticked.
        m_groups->itemByKey("Menu_Edit")->setCheckState(0, Qt::Checked);
        // edit.mid(1) is every child key without Menu_Edit.
        for (const QString &key : edit.mid(1))
            m_groups->itemByKey(key)->setCheckState(0, Qt::Unchecked);
        m_groups->saveButton()->click();
        // With each child unticked alone, only the children are stored: a ticked parent over
        // unticked children stays as it is.
        QCOMPARE(keysOf(m_db, QStringLiteral("NIGHT")), edit.mid(1));

        // The seeded BASIC group as the tree shows it.
        rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), QStringLiteral("BASIC"));
        // BASIC as the seed left it, with nothing edited.
        QCOMPARE(m_groups->nameEdit()->text(), QStringLiteral("BASIC"));
        QCOMPARE(m_groups->itemByKey("Menu_Edit")->checkState(0), Qt::Unchecked);
        QCOMPARE(m_groups->itemByKey("Menu_Edit_Undo")->checkState(0), Qt::Unchecked);
        QCOMPARE(m_groups->itemByKey("Menu_File")->checkState(0), Qt::Checked);
        QCOMPARE(m_groups->itemByKey("Menu_File_Open")->checkState(0), Qt::Checked);
        // These File entries are seeded denied for BASIC while Menu_File itself stays allowed.
        for (const char *key : {"Menu_File_New", "Menu_File_SaveAs", "Menu_File_UserAccount"})
            QCOMPARE(m_groups->itemByKey(QString::fromLatin1(key))->checkState(0), Qt::Unchecked);
        QVERIFY(!m_groups->isModified());
        QVERIFY(UiPrompt::history().isEmpty());
    }

    void rowsTheTreeDoesNotShowAreKept()
    {
        // Rows the tree has no node for, and a bare top-level "Menu", are written straight into
        // DESIGNER's keys; the third value fills the permissions column.
        query(m_db, QStringLiteral("INSERT INTO permissions VALUES ('DESIGNER', 'Menu_Create_Webcam', 1), "
                                   "('DESIGNER', 'Menu', 1), ('DESIGNER', 'Menu_Nothing_Here', 1)"));
        reopen();
        QCOMPARE(m_groups->nameEdit()->text(), QStringLiteral("DESIGNER"));
        // A stored top-level key gives its node no check box.
        QVERIFY(m_groups->tree()->topLevelItem(0)->data(0, Qt::CheckStateRole).isNull());
        // One key is newly denied and one newly allowed, so the save must both add and drop rows.
        m_groups->itemByKey("Menu_Print")->setCheckState(0, Qt::Unchecked);
        m_groups->itemByKey("Menu_File_UserAccount")->setCheckState(0, Qt::Checked);
        m_groups->saveButton()->click();
        // The three hand-written rows come first in their stored order, then what the tree shows
        // unticked: Menu_Print and the seven user-management keys still denied;
        // Menu_File_UserAccount is gone since it is now ticked.
        QCOMPARE(keysOf(m_db, QStringLiteral("DESIGNER")),
                 (QStringList{"Menu_Create_Webcam", "Menu", "Menu_Nothing_Here", "Menu_Print",
                              "Dialog_UserManagement", "Dialog_UserManagement_AddUser",
                              "Dialog_UserManagement_DeleteUser", "Dialog_UserManagement_EditUser",
                              "Dialog_UserManagement_AddGroup", "Dialog_UserManagement_DeleteGroup",
                              "Dialog_UserManagement_EditGroup"}));
        // BASIC is left alone by a save of DESIGNER.
        QCOMPARE(keysOf(m_db, QStringLiteral("BASIC")).size(), 66);
    }

    void aFailedStoreKeepsTheOldRows()
    {
        const QStringList before = keysOf(m_db, QStringLiteral("DESIGNER"));
        // A trigger makes SQLite abort any insert of Menu_Print, so the save fails on that row
        // alone; query gives an empty list when the statement succeeds.
        QVERIFY(query(m_db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON permissions "
                                           "WHEN NEW.action = 'Menu_Print' BEGIN SELECT RAISE(ABORT, 'refused'); END"))
                    .isEmpty());
        m_groups->itemByKey("Menu_Help")->setCheckState(0, Qt::Unchecked);
        m_groups->itemByKey("Menu_Print")->setCheckState(0, Qt::Unchecked);
        m_groups->saveButton()->click();
        // One message is shown and the keys are exactly as before: Menu_Help, whose insert was not
        // refused, is not stored either.
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save group"));
        QCOMPARE(keysOf(m_db, QStringLiteral("DESIGNER")), before);
        // The form shows what is stored.
        QCOMPARE(m_groups->itemByKey("Menu_Print")->checkState(0), Qt::Checked);
        // With the trigger dropped, the same untick goes through; the page showed Menu_Print
        // ticked again, so it is unticked anew.
        QVERIFY(query(m_db, QStringLiteral("DROP TRIGGER refuse")).isEmpty());
        m_groups->itemByKey("Menu_Print")->setCheckState(0, Qt::Unchecked);
        m_groups->saveButton()->click();
        QStringList after = before;
        after.insert(1, QStringLiteral("Menu_Print")); // in tree order, after File
        QCOMPARE(keysOf(m_db, QStringLiteral("DESIGNER")), after);
    }

    // A group is stored with its denied keys or not at all: a write that
    // fails between the group's row and its keys leaves no group behind, an
    // existing group keeps its row and keys, and the form shows what is
    // stored.
    void aGroupIsStoredWholeOrNotAtAll_data()
    {
        // existing picks DESIGNER instead of a new NIGHT group; failing names the table whose
        // writes the injector refuses.
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("failing");
        QTest::newRow("new group, its keys refused") << false << "permissions";
        QTest::newRow("new group, its row refused") << false << "groups";
        QTest::newRow("existing group, its keys refused") << true << "permissions";
    }

    void aGroupIsStoredWholeOrNotAtAll()
    {
        QFETCH(bool, existing);
        QFETCH(QString, failing);
        // The groups and permissions rows in one result, so a new group's row without its keys, or
        // keys without the row, would both show as a difference.
        const QString everything = QStringLiteral("SELECT * FROM groups UNION ALL SELECT * FROM permissions");
        const Rows before = query(m_db, everything);
        if (existing) {
            rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), QStringLiteral("DESIGNER"));
            m_groups->itemByKey("Menu_Print")->setCheckState(0, Qt::Unchecked);
        } else {
            m_groups->addButton()->click();
            QTest::keyClicks(m_groups->nameEdit(), QStringLiteral("night"));
            m_groups->itemByKey("Menu_Edit")->setCheckState(0, Qt::Unchecked);
        }
        const QString name = m_groups->nameEdit()->text();
        // The injector is asked about each write by table name and refuses those naming the
        // failing table; it is removed straight after the click so no later write is refused.
        UsersChange::setFaultInjector([failing](const QString &table) { return table == failing; });
        m_groups->saveButton()->click();
        UsersChange::setFaultInjector(nullptr);

        QCOMPARE(query(m_db, everything), before);
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save group"));
        QCOMPARE(UiPrompt::lastRequest().text,
                 QStringLiteral("The change could not be saved:\nA write to %1 was refused.\nThe users database "
                                "keeps what it held before.")
                     .arg(failing));
        // The form and the user page show what is stored.
        QVERIFY(!m_groups->isModified());
        // The name is locked again, so the form is on a stored row, not on the refused draft.
        QVERIFY(!m_groups->nameEdit()->isEnabled());
        // A NIGHT that was refused is in neither the group page's rows nor the user page's group
        // box.
        QCOMPARE(m_groups->manager().findRow(QStringLiteral("NIGHT")), -1);
        QCOMPARE(m_users->groupBox()->findText(QStringLiteral("NIGHT")), -1);
        if (existing) {
            QCOMPARE(m_groups->nameEdit()->text(), name);
            QCOMPARE(m_groups->itemByKey("Menu_Print")->checkState(0), Qt::Checked);
        }

        // The same change goes through whole once the database takes it.
        UiPrompt::clearHistory();
        // A new group has to be typed again, since the refused draft was dropped; an existing
        // group is still selected.
        if (!existing) {
            m_groups->addButton()->click();
            QTest::keyClicks(m_groups->nameEdit(), QStringLiteral("night"));
            m_groups->itemByKey("Menu_Edit")->setCheckState(0, Qt::Unchecked);
        } else {
            m_groups->itemByKey("Menu_Print")->setCheckState(0, Qt::Unchecked);
        }
        m_groups->saveButton()->click();
        QVERIFY(UiPrompt::history().isEmpty());
        // Once the injector is gone, the same change is stored and shows its key.
        QVERIFY(keysOf(m_db, name).contains(existing ? QStringLiteral("Menu_Print") : QStringLiteral("Menu_Edit")));
    }

    // A group's deletion takes its keys and its accounts' membership with
    // it, or leaves all of them: a refused write of any part keeps the group.
    void aGroupIsDeletedWholeOrNotAtAll_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("its keys refused") << "permissions";
        QTest::newRow("its accounts refused") << "users";
    }

    void aGroupIsDeletedWholeOrNotAtAll()
    {
        QFETCH(QString, failing);
        // The users part is cut to three columns so the union matches the other two tables.
        const QString everything = QStringLiteral("SELECT * FROM groups UNION ALL SELECT * FROM permissions "
                                                  "UNION ALL SELECT id, username, groupname FROM users");
        const Rows before = query(m_db, everything);
        rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), QStringLiteral("OPERATOR"));
        // Yes answers the deletion question, so the refused write is reached.
        answer(QMessageBox::Yes);
        UsersChange::setFaultInjector([failing](const QString &table) { return table == failing; });
        m_groups->deleteButton()->click();
        UsersChange::setFaultInjector(nullptr);
        // Neither the group, its keys nor any member's group changed.
        QCOMPARE(query(m_db, everything), before);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Delete group"));
        QVERIFY(UiPrompt::lastRequest().text.startsWith(QStringLiteral("The change could not be saved:\n")));
        QCOMPARE(m_groups->nameEdit()->text(), QStringLiteral("OPERATOR"));
        QVERIFY(m_users->groupBox()->findText(QStringLiteral("OPERATOR")) >= 0);
        // GUEST, a member of OPERATOR, still shows that group in the user page.
        rowOf(m_users, m_users->manager(), QStringLiteral("username"), QStringLiteral("GUEST"));
        QCOMPARE(m_users->groupBox()->currentText(), QStringLiteral("OPERATOR"));
    }

    // Generated changes of accounts and groups through the pages, each with
    // one of its writes refused at a random step, or none: after each, the
    // tables hold the change whole (as a model of it says), or, refused and
    // told, exactly what they held before. A fixed seed here;
    // TOMBRA_GENERATED_RUNS asks for more.
    void generatedChangesAreWholeOrNothing()
    {
        // At least 60 runs; the environment may ask for more but never fewer. The fixed seed makes
        // a failure repeatable from its run number.
        const int runs = qMax(60, qEnvironmentVariableIntValue("TOMBRA_GENERATED_RUNS"));
        QRandomGenerator random(5151);
        QStringList treeKeys;
        // Only keys with an underscore that the page shows a node for are toggled.
        for (const QString &key : PermissionKeys::allNodeKeys()) {
            if (key.contains(QLatin1Char('_')) && m_groups->itemByKey(key))
                treeKeys << key;
        }
        int refused = 0;
        int stored = 0;
        for (int run = 0; run < runs; ++run) {
            // before is the sorted dump of all three tables; expected starts as a copy and each
            // branch edits it into what a stored change must leave.
            const QStringList before = tables();
            QStringList expected = before;
            const QStringList users = column(before, "u");
            const QStringList groups = column(before, "g");
            QStringList ordinaryUsers = users;
            ordinaryUsers.removeAll(QStringLiteral("ADMINISTRATOR"));
            QStringList ordinaryGroups = groups;
            ordinaryGroups.removeAll(QStringLiteral("ADMINISTRATOR"));
            const auto pick = [&random](const QStringList &list) { return list.at(random.bounded(list.size())); };
            // Flips one to three random nodes; a node may be picked twice and flip back, and a
            // parent's flip reaches its children, so shownDenied reads the tree afterwards rather
            // than tracking the flips.
            const auto untickSome = [&] {
                for (int i = random.bounded(1, 4); i > 0; --i) {
                    PremTreeItem *item = m_groups->itemByKey(pick(treeKeys));
                    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                }
            };
            // Adds a permission row for every key the tree shows unticked.
            const auto shownDenied = [&](const QString &group) {
                for (const QString &key : treeKeys) {
                    if (m_groups->itemByKey(key)->checkState(0) == Qt::Unchecked)
                        expected << QStringLiteral("p|%1|%2").arg(group, key);
                }
            };
            int writes = 0;
            // Half the runs refuse nothing (failAt 0); the others refuse the first, second or
            // third write. writes counts every write of the change, whatever its table.
            const int failAt = random.bounded(2) ? random.bounded(1, 4) : 0;
            UsersChange::setFaultInjector([&writes, failAt](const QString &) { return ++writes == failAt; });
            UiPrompt::clearHistory();
            // op 0 adds a user, 1 changes one, 2 deletes one, 3 adds a group, 4 changes one, 5
            // deletes one. With no ordinary account op 2 adds a user instead and op 1 falls to the
            // group branches; with no ordinary group every group branch adds a group.
            const int op = random.bounded(6);
            QString what;
            if (op == 0 || (op == 2 && ordinaryUsers.isEmpty())) {
                const QString name = QStringLiteral("U%1").arg(run);
                const QString group = pick(groups);
                what = "add user " + name;
                m_users->addButton()->click();
                QTest::keyClicks(m_users->nameEdit(), name);
                QTest::keyClicks(m_users->descriptionEdit(), QStringLiteral("d%1").arg(run));
                m_users->groupBox()->setCurrentText(group);
                QTest::keyClicks(m_users->passwordEdit(), QStringLiteral("pw"));
                QTest::keyClicks(m_users->confirmEdit(), QStringLiteral("pw"));
                m_users->saveButton()->click();
                // A new user is expected with its run-numbered description, the chosen group and
                // active 1.
                expected << QStringLiteral("u|%1|d%2|%3|1").arg(name).arg(run).arg(group);
            } else if (op == 1 && !ordinaryUsers.isEmpty()) {
                const QString name = pick(ordinaryUsers);
                const QString group = pick(groups);
                what = "change user " + name;
                rowOf(m_users, m_users->manager(), QStringLiteral("username"), name);
                // The old row is taken from expected, which already holds the earlier runs'
                // modelled changes; section('|', 4) keeps its active flag for the new row.
                const QString old = expected.filter(QRegularExpression("^u\\|" + name + "\\|")).first();
                type(m_users->descriptionEdit(), QStringLiteral("c%1").arg(run));
                m_users->groupBox()->setCurrentText(group);
                m_users->saveButton()->click();
                expected.removeOne(old);
                expected << QStringLiteral("u|%1|c%2|%3|%4").arg(name).arg(run).arg(group, old.section('|', 4));
            } else if (op == 2) {
                const QString name = pick(ordinaryUsers);
                what = "delete user " + name;
                rowOf(m_users, m_users->manager(), QStringLiteral("username"), name);
                answer(QMessageBox::Yes);
                m_users->deleteButton()->click();
                // The negative lookahead keeps every row but that user's own "u|name|" row.
                expected = expected.filter(QRegularExpression("^(?!u\\|" + name + "\\|)"));
            } else if (op == 3 || ordinaryGroups.isEmpty()) {
                const QString name = QStringLiteral("G%1").arg(run);
                what = "add group " + name;
                m_groups->addButton()->click();
                QTest::keyClicks(m_groups->nameEdit(), name);
                untickSome();
                // A new group is expected with an empty description.
                expected << QStringLiteral("g|%1|").arg(name);
                // Read before the save, so the rows describe the tree as it is saved.
                shownDenied(name);
                m_groups->saveButton()->click();
            } else if (op == 4) {
                const QString name = pick(ordinaryGroups);
                what = "change group " + name;
                rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), name);
                untickSome();
                // Every tree key of the group is dropped and refilled from the tree; keys the tree
                // has no node for stay as they were.
                for (const QString &key : treeKeys)
                    expected.removeAll(QStringLiteral("p|%1|%2").arg(name, key));
                shownDenied(name);
                m_groups->saveButton()->click();
            } else {
                const QString name = pick(ordinaryGroups);
                what = "delete group " + name;
                rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), name);
                answer(QMessageBox::Yes);
                m_groups->deleteButton()->click();
                // A deleted group takes its own row and keys, and each member keeps its name,
                // description and active flag with an empty group.
                QStringList after;
                for (const QString &row : qAsConst(expected)) {
                    const QStringList f = row.split('|');
                    if ((f.at(0) == "g" || f.at(0) == "p") && f.at(1) == name)
                        continue;
                    if (f.at(0) == "u" && f.at(3) == name)
                        after << QStringLiteral("u|%1|%2||%3").arg(f.at(1), f.at(2), f.at(4));
                    else
                        after << row;
                }
                expected = after;
            }
            UsersChange::setFaultInjector(nullptr);
            // A change of fewer writes than failAt never reaches the refused write and is stored
            // whole, so a run counts as refused only when the count reached failAt.
            const bool wasRefused = failAt > 0 && writes >= failAt;
            expected.sort();
            // A refused change must leave the tables exactly as before, a stored one exactly as
            // modelled.
            QVERIFY2(tables() == (wasRefused ? before : expected),
                     qPrintable(QStringLiteral("run %1: %2%3").arg(run).arg(what, wasRefused ? ", refused" : "")));
            const bool told =
                !texts(UiPrompt::history()).filter(QStringLiteral("The change could not be saved")).isEmpty();
            QVERIFY2(told == wasRefused, qPrintable(QStringLiteral("run %1: %2").arg(run).arg(what)));
            // Neither page is left holding a draft, whatever the outcome.
            QVERIFY(!m_users->isModified());
            QVERIFY(!m_groups->isModified());
            (wasRefused ? refused : stored) += 1;
        }
        // Each outcome must occur in more than a fifth of the runs: with 60 runs, more than 12 of
        // each.
        QVERIFY(refused > runs / 5);
        QVERIFY(stored > runs / 5);
    }

    // A change the users database cannot write (a read-only mount, a full
    // disk) is told, the forms show what is stored, and the stored password
    // is the one that logs in.
    void refusedWritesAreTold_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::newRow("read-only mount") << "read-only";
        QTest::newRow("full disk") << "full";
    }

    void refusedWritesAreTold()
    {
        QFETCH(QString, disk);
        // In a child, where a task is set, the test body is the child side and the config base
        // comes from the environment.
        if (!ChildProcess::task().isEmpty()) {
            refusedWritesInChild(disk, qEnvironmentVariable("TOMBRA_CONFIG_BASE"));
            return;
        }
        close();
        // A config base of its own for each data row.
        const QString base = TestHarness::makeFolder(QStringLiteral("config ") + disk);
        const QString folder = base + QStringLiteral("/Halvex");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        // The child runs this same test function on the same data row, named as function:tag.
        const QString function = QStringLiteral("refusedWritesAreTold:") + QString::fromLatin1(QTest::currentDataTag());
        QByteArray output;
        int code;
        if (disk == QLatin1String("read-only")) {
            // The database is there before the mount turns read-only.
            {
                // Opening a store once makes the database exist under the base before the child
                // sees the folder read-only.
                SettingsStoreAt config(base);
                CUserGroupDataBase store;
                QVERIFY(store.usersModel());
            }
            code = ChildProcess::onReadOnlyFolder(folder, function, disk, env, &output);
        } else {
            code = ChildProcess::onSmallDisk(folder, QStringLiteral("1m"), function, disk, env, &output);
        }
        // The helpers report that they could not make the mount or disk, and then the test is
        // skipped.
        if (code == ChildProcess::NoReadOnlyMount || code == ChildProcess::NoSmallDisk)
            QSKIP("no mount namespace here");
        // The child's own output is the message when it fails.
        QVERIFY2(code == 0, output.constData());
    }

    void deletingAGroup()
    {
        // The spy checks that a refused delete emits nothing and an accepted one emits once.
        QSignalSpy changed(m_groups, &GroupWidget::groupChanged);
        rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), QStringLiteral("ADMINISTRATOR"));
        m_groups->deleteButton()->click();
        QCOMPARE(texts(UiPrompt::history()),
                 QStringList{QStringLiteral("Delete group|Administrator group cannot be deleted")});
        QCOMPARE(changed.count(), 0);

        UiPrompt::clearHistory();
        rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), QStringLiteral("OPERATOR"));
        answer(QMessageBox::Yes);
        m_groups->deleteButton()->click();
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Do you want to delete group OPERATOR?"));
        QCOMPARE(changed.count(), 1);
        // The signal carries the names of the groups left, in the page's order.
        QCOMPARE(changed.first().first().toStringList(), (QStringList{"DESIGNER", "BASIC", "ADMINISTRATOR"}));
        QVERIFY(keysOf(m_db, QStringLiteral("OPERATOR")).isEmpty());
        // BASIC keeps its keys when another group goes.
        QCOMPARE(keysOf(m_db, QStringLiteral("BASIC")).size(), 66);
        // The deleted group's members keep their rows with an empty group; DESIGNER's member is
        // untouched.
        QCOMPARE(query(m_db, QStringLiteral("SELECT username, groupname FROM users WHERE username IN "
                                            "('OPERATOR', 'GUEST', 'DESIGNER') ORDER BY id")),
                 (Rows{{"OPERATOR", ""}, {"DESIGNER", "DESIGNER"}, {"GUEST", ""}}));
        QCOMPARE(m_users->groupBox()->findText(QStringLiteral("OPERATOR")), -1);
        rowOf(m_users, m_users->manager(), QStringLiteral("username"), QStringLiteral("GUEST"));
        // GUEST's empty group matches no entry of the box, so its index is -1.
        QCOMPARE(m_users->groupBox()->currentIndex(), -1);
    }

    void nothingLocksEveryoneOut()
    {
        const QString refusal = ManagementGuard::refusalText();
        // ADMINISTRATOR is the only account whose group may open user management.
        rowOf(m_users, m_users->manager(), QStringLiteral("username"), QStringLiteral("ADMINISTRATOR"));
        // Three attempts: turning ADMINISTRATOR off, moving it to BASIC while active, and denying
        // its group Menu_File. Each would leave no account able to manage users, so each is
        // refused with the guard's text.
        m_users->activeBox()->setChecked(false);
        m_users->saveButton()->click();
        m_users->groupBox()->setCurrentText(QStringLiteral("BASIC"));
        m_users->activeBox()->setChecked(true);
        m_users->saveButton()->click();
        rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), QStringLiteral("ADMINISTRATOR"));
        m_groups->itemByKey("Menu_File")->setCheckState(0, Qt::Unchecked);
        m_groups->saveButton()->click();
        QCOMPARE(texts(UiPrompt::history()),
                 (QStringList{"Save user|" + refusal, "Save user|" + refusal, "Save group|" + refusal}));
        QCOMPARE(query(m_db, QStringLiteral("SELECT groupname, actived FROM users WHERE username = 'ADMINISTRATOR'")),
                 (Rows{{"ADMINISTRATOR", "1"}}));
        // The refused group save left ADMINISTRATOR's group with no denied key.
        QVERIFY(keysOf(m_db, QStringLiteral("ADMINISTRATOR")).isEmpty());

        // With a second manager the same change goes through...
        query(m_db, QStringLiteral("INSERT INTO groups (groupname, description) VALUES ('BOSSES', '')"));
        // BOSS, active in a new group with no denied keys, is a second manager.
        query(m_db, QStringLiteral("INSERT INTO users (username, groupname, password, actived) "
                                   "VALUES ('BOSS', 'BOSSES', '', 1)"));
        UiPrompt::clearHistory();
        m_users->setValue(m_users->currentRow()); // drop the refused edits
        QCOMPARE(m_users->groupBox()->currentText(), QStringLiteral("ADMINISTRATOR"));
        m_users->activeBox()->setChecked(false);
        // ADMINISTRATOR can be turned off now, since BOSS still manages.
        m_users->saveButton()->click();
        QVERIFY(UiPrompt::history().isEmpty());
        // ...and then that manager and the group stay.
        reopen();
        // With ADMINISTRATOR off, BOSS is the only manager, so deleting it and deleting its group
        // are both refused.
        rowOf(m_users, m_users->manager(), QStringLiteral("username"), QStringLiteral("BOSS"));
        answer(QMessageBox::Yes);
        m_users->deleteButton()->click();
        rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), QStringLiteral("BOSSES"));
        answer(QMessageBox::Yes);
        m_groups->deleteButton()->click();
        // Four prompts: each deletion's question, then its refusal, the refusals at 1 and 3.
        QCOMPARE(UiPrompt::history().size(), 4);
        QCOMPARE(UiPrompt::history().at(1).text, refusal);
        QCOMPARE(UiPrompt::history().at(3).text, refusal);
        QCOMPARE(query(m_db, QStringLiteral("SELECT groupname FROM users WHERE username = 'BOSS'")),
                 (Rows{{"BOSSES"}}));
    }

    // Every way a group or account can lose user management is refused while
    // no other active account keeps it. HELPERS may open the dialog but lacks
    // one of the rights that make it useful, so its account is no manager.
    void everyWayOfLosingUserManagementIsRefused_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("helpersDeny");
        QTest::addColumn<bool>("onlyBossManages"); // ADMINISTRATOR moved to HELPERS, BOSS in a full group
        QTest::newRow("menu entry") << "untick" << "Menu_File_UserAccount" << QString() << false;
        QTest::newRow("dialog node") << "untick" << "Dialog_UserManagement" << QString() << false;
        QTest::newRow("editing users") << "untick" << "Dialog_UserManagement_EditUser" << QString() << false;
        QTest::newRow("editing groups") << "untick" << "Dialog_UserManagement_EditGroup" << QString() << false;
        QTest::newRow("deactivation, the other account cannot edit groups")
            << "deactivate" << QString() << "Dialog_UserManagement_EditGroup" << false;
        QTest::newRow("regrouping into a group that cannot edit users")
            << "regroup" << "HELPERS" << "Dialog_UserManagement_EditUser" << false;
        QTest::newRow("regrouping into a group without the menu entry")
            << "regroup" << "HELPERS" << "Menu_File_UserAccount" << false;
        QTest::newRow("deleting the last manager")
            << "delete user" << "BOSS" << "Dialog_UserManagement_EditGroup" << true;
        QTest::newRow("deleting the last manager's group")
            << "delete group" << "BOSSES" << "Dialog_UserManagement_EditUser" << true;
    }

    void everyWayOfLosingUserManagementIsRefused()
    {
        QFETCH(QString, action);
        QFETCH(QString, argument);
        QFETCH(QString, helpersDeny);
        QFETCH(bool, onlyBossManages);
        // HELPERS is denied one key that makes a manager, so HELPER is active and may open the
        // dialog yet is no manager the guard can count on.
        if (!helpersDeny.isEmpty()) {
            query(m_db, QStringLiteral("INSERT INTO groups (groupname, description) VALUES ('HELPERS', '')"));
            query(m_db, QStringLiteral("INSERT INTO permissions VALUES ('HELPERS', ?, 1)"), {helpersDeny});
            query(m_db, QStringLiteral("INSERT INTO users (username, groupname, password, actived) "
                                       "VALUES ('HELPER', 'HELPERS', '', 1)"));
        }
        if (onlyBossManages) {
            // ADMINISTRATOR moves into HELPERS and so stops being a manager, leaving BOSS the only
            // one.
            query(m_db, QStringLiteral("UPDATE users SET groupname = 'HELPERS' WHERE username = 'ADMINISTRATOR'"));
            query(m_db, QStringLiteral("INSERT INTO groups (groupname, description) VALUES ('BOSSES', '')"));
            query(m_db, QStringLiteral("INSERT INTO users (username, groupname, password, actived) "
                                       "VALUES ('BOSS', 'BOSSES', '', 1)"));
        }
        // Reopen so the pages load the rows written beside them.
        reopen();
        // Users and permissions in one six-column result, the permissions padded with empty
        // strings, so one comparison covers both.
        const QString everything = QStringLiteral("SELECT * FROM users UNION ALL SELECT groupname, action, "
                                                  "permissions, '', '', '' FROM permissions");
        const Rows before = query(m_db, everything);
        // Groups are compared on their own, since their width differs.
        const Rows groups = query(m_db, QStringLiteral("SELECT * FROM groups"));

        QString title;
        if (action == "untick") {
            title = QStringLiteral("Save group");
            rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), QStringLiteral("ADMINISTRATOR"));
            m_groups->itemByKey(argument)->setCheckState(0, Qt::Unchecked);
            m_groups->saveButton()->click();
        } else if (action == "deactivate" || action == "regroup") {
            title = QStringLiteral("Save user");
            rowOf(m_users, m_users->manager(), QStringLiteral("username"), QStringLiteral("ADMINISTRATOR"));
            if (action == "deactivate")
                m_users->activeBox()->setChecked(false);
            else
                m_users->groupBox()->setCurrentText(argument);
            m_users->saveButton()->click();
        } else if (action == "delete user") {
            title = QStringLiteral("Delete user");
            rowOf(m_users, m_users->manager(), QStringLiteral("username"), argument);
            answer(QMessageBox::Yes);
            m_users->deleteButton()->click();
        } else {
            title = QStringLiteral("Delete group");
            rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), argument);
            answer(QMessageBox::Yes);
            m_groups->deleteButton()->click();
        }
        // Whatever the action, the last prompt is the guard's refusal under the action's own
        // title, and no row of any table changed.
        QVERIFY(!UiPrompt::history().isEmpty());
        QCOMPARE(UiPrompt::lastRequest().title, title);
        QCOMPARE(UiPrompt::lastRequest().text, ManagementGuard::refusalText());
        QCOMPARE(query(m_db, everything), before);
        QCOMPARE(query(m_db, QStringLiteral("SELECT * FROM groups")), groups);
    }

    // Rights beside the three that make a manager can go; the guard refuses
    // no more than it must.
    void otherUserManagementRightsMayGo()
    {
        rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), QStringLiteral("ADMINISTRATOR"));
        // Only the add and delete keys go; the three that make a manager stay allowed.
        for (const char *key : {"Dialog_UserManagement_AddUser", "Dialog_UserManagement_DeleteUser",
                                "Dialog_UserManagement_AddGroup", "Dialog_UserManagement_DeleteGroup"})
            m_groups->itemByKey(QString::fromLatin1(key))->setCheckState(0, Qt::Unchecked);
        m_groups->saveButton()->click();
        QVERIFY(UiPrompt::history().isEmpty());
        // Nothing is refused and exactly those four keys are stored.
        QCOMPARE(keysOf(m_db, QStringLiteral("ADMINISTRATOR")).size(), 4);
    }

    // The guard counts as a manager exactly who can manage at run time: for
    // each key, ADMINISTRATOR (the only manager) is denied it alone in the
    // database; its login's lists go to the main window, which opens the
    // dialog. Where that dialog can still edit users and groups, the guard
    // must refuse to deactivate ADMINISTRATOR; where it cannot, nobody could
    // manage before, and the guard lets it go.
    void theGuardAgreesWithTheRightsInForce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("manages");
        const QStringList rights{"Menu_File_UserAccount", "Dialog_UserManagement_EditUser",
                                 "Dialog_UserManagement_EditGroup"};
        // The three manager keys each make ADMINISTRATOR no manager.
        for (const QString &key : rights)
            QTest::newRow(qPrintable(key)) << key << false;
        // Any further key the guard counts must keep a group out as well.
        for (const QString &key : ManagementGuard::managementKeys()) {
            // Keys the guard counts beyond the three are expected to act the same way.
            if (!rights.contains(key))
                QTest::newRow(qPrintable(key)) << key << false;
        }
        // Parent keys map to nothing and deny nothing by themselves.
        for (const char *key : {"Dialog_UserManagement", "Menu_File", "Dialog"})
            QTest::newRow(key) << QString::fromLatin1(key) << true;
        // AddUser alone leaves the dialog able to edit users and groups.
        QTest::newRow("Dialog_UserManagement_AddUser") << "Dialog_UserManagement_AddUser" << true;
    }

    void theGuardAgreesWithTheRightsInForce()
    {
        QFETCH(QString, key);
        QFETCH(bool, manages);
        // The key is written straight into ADMINISTRATOR's denied rows before the fixture closes.
        query(m_db, QStringLiteral("INSERT INTO permissions VALUES ('ADMINISTRATOR', ?, 1)"), {key});
        close();

        CUserGroupDataBase store;
        QVERIFY(store.loadUserPermissions(QStringLiteral("ADMINISTRATOR")));
        const QString admin = QStringLiteral("ADMINISTRATOR");
        auto *window = new MainWindow(nullptr, nullptr);
        // The four denied lists the store reads for ADMINISTRATOR go to the main window, as a
        // login hands them on.
        window->applyPermissions(store.deniedMenuActions(admin), store.deniedPropertyGroups(admin),
                                 store.deniedDocks(admin), store.deniedDialogItems(admin), false);
        bool editable = false;
        // With the menu action disabled the dialog never opens and editable stays false.
        if (window->UserAct->isEnabled()) {
            // The queued reply runs its callback on the dialog the action opens and then rejects
            // it, so the check sees the dialog as the main window set it up.
            UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [&](QDialog *d) {
                auto *dialog = qobject_cast<QUserPermissionDialog *>(d);
                QVERIFY(dialog);
                // Editable means the user page's active box and the group tree both accept input.
                editable = dialog->userPage()->activeBox()->isEnabled() && dialog->groupPage()->tree()->isEnabled();
            }));
            window->UserAct->trigger();
        }
        for (QMdiSubWindow *sub : window->mdiArea->subWindowList()) {
            if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                view->undoStack()->setClean();
        }
        delete window;

        // Turning ADMINISTRATOR off, as one change of the database.
        bool guardRefuses = false;
        {
            // One change of the database: commit returns false when refused, and only the guard's
            // text counts as the guard refusing.
            UsersChange change(store.database());
            change.exec(QStringLiteral("users"), QStringLiteral("UPDATE users SET actived = 0 WHERE username = ?"),
                        {admin});
            guardRefuses = !change.commit() && change.refusal() == ManagementGuard::refusalText();
        }
        // All three verdicts must agree: what the opened dialog allows, what the guard refuses,
        // and namesDenyManagement on the lists alone.
        QCOMPARE(editable, manages);
        QCOMPARE(guardRefuses, editable);
        // The same verdict from the lists alone.
        QCOMPARE(ManagementGuard::namesDenyManagement(store.deniedMenuActions(admin), store.deniedDialogItems(admin)),
                 !editable);
        // Reopen so cleanup closes a fixture as usual.
        reopen();
    }

    void deniedItemsDisableTheirControls()
    {
        // The dialog's denied items are named without the "Dialog_" prefix the stored keys carry.
        m_dialog->setDeniedItems({"UserManagement_EditUser", "UserManagement_DeleteUser", "UserManagement_AddGroup",
                                  "UserManagement_EditGroup", "TextInput_Text"});
        // AddUser is not denied, so Add stays enabled; DeleteUser denied disables Delete, and
        // EditUser denied locks every field and Save.
        QVERIFY(m_users->addButton()->isEnabled());
        QVERIFY(!m_users->deleteButton()->isEnabled());
        for (QWidget *w : std::initializer_list<QWidget *>{m_users->descriptionEdit(), m_users->groupBox(),
                                                          m_users->activeBox(), m_users->passwordEdit(),
                                                          m_users->confirmEdit(), m_users->saveButton()})
            QVERIFY(!w->isEnabled());
        // Adding still clears the form, but the name stays locked.
        m_users->addButton()->click();
        // Add still clears the form, but with EditUser denied the name stays locked.
        QVERIFY(m_users->nameEdit()->text().isEmpty());
        QVERIFY(!m_users->nameEdit()->isEnabled());

        // On the group page AddGroup and EditGroup are denied and DeleteGroup is not.
        QVERIFY(!m_groups->addButton()->isEnabled());
        QVERIFY(m_groups->deleteButton()->isEnabled());
        QVERIFY(!m_groups->tree()->isEnabled());
        QVERIFY(!m_groups->descriptionEdit()->isEnabled());
        // A refill of the group list does not open a way to save.
        m_groups->groupChanged(m_groups->manager().groupNames());
        // Emitting groupChanged directly, as a delete would, refills the lists, and both Save
        // buttons stay disabled.
        QVERIFY(!m_users->saveButton()->isEnabled());
        QVERIFY(!m_groups->saveButton()->isEnabled());
        QVERIFY(UiPrompt::history().isEmpty());
    }

    // Adding, deleting and saving a new row check their own rights, whatever
    // calls them: the disabled button is not the check (the closing question
    // saves a row too).
    void eachPageCommandChecksItsRight()
    {
        // The drafts are typed first and the rights taken afterwards, so a check made when the
        // controls were enabled would no longer hold.
        m_users->addButton()->click();
        type(m_users->nameEdit(), QStringLiteral("NEWCOMER"));
        type(m_users->passwordEdit(), QStringLiteral("pass 1"));
        type(m_users->confirmEdit(), QStringLiteral("pass 1"));
        m_groups->addButton()->click();
        type(m_groups->nameEdit(), QStringLiteral("NEWGROUP"));
        m_dialog->setDeniedItems({"UserManagement_AddUser", "UserManagement_DeleteUser", "UserManagement_AddGroup",
                                  "UserManagement_DeleteGroup"});
        // Every question is answered Yes, so only the commands' own checks can stop a write.
        UiPrompt::setHandler([](const UiPrompt::Request &) { return UiPrompt::Reply::button_(QMessageBox::Yes); });
        const auto handlerReset = qScopeGuard([] { UiPrompt::setHandler({}); });
        // Counts users and groups as one "users groups" string to compare before and after.
        const auto rows = [this] {
            return query(m_db, QStringLiteral("SELECT (SELECT COUNT(*) FROM users) || ' ' || "
                                              "(SELECT COUNT(*) FROM groups)"),
                         {})
                .value(0)
                .value(0);
        };
        const QString before = rows();
        // Every route that can write, on each page: save, the closing question's maybeSave, the
        // delRow slot and the clearValue slot, called through the meta-object as a signal would.
        for (AccountPage *page : std::initializer_list<AccountPage *>{m_users, m_groups}) {
            page->saveValue();
            page->maybeSave();
            page->selectRow(1);
            QMetaObject::invokeMethod(page, "delRow");
            QMetaObject::invokeMethod(page, "clearValue");
        }
        QCOMPARE(rows(), before);
        // Neither draft was stored.
        QVERIFY(query(m_db, QStringLiteral("SELECT username FROM users WHERE username = 'NEWCOMER'"), {}).isEmpty());
        QVERIFY(query(m_db, QStringLiteral("SELECT groupname FROM groups WHERE groupname = 'NEWGROUP'"), {}).isEmpty());
    }

    void closingAsksForEachPageAndCloses()
    {
        // A change on each page; the user page asks first, so No is for GUEST and Yes for
        // DESIGNER.
        type(m_users->descriptionEdit(), QStringLiteral("changed"));
        m_groups->itemByKey("Menu_Print")->setCheckState(0, Qt::Unchecked);
        answer(QMessageBox::No);
        answer(QMessageBox::Yes);
        m_dialog->show();
        // Both questions are answered, so close goes through and hides the dialog.
        QVERIFY(m_dialog->close());
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(texts(UiPrompt::history()),
                 (QStringList{"Save user|Do you want to save user GUEST?",
                              "Save group|Do you want to save group DESIGNER?"}));
        // The user change answered No was not stored; the group change answered Yes was.
        QVERIFY(query(m_db, QStringLiteral("SELECT description FROM users WHERE username = 'GUEST'")).value(0).value(0)
                != QStringLiteral("changed"));
        QVERIFY(keysOf(m_db, QStringLiteral("DESIGNER")).contains(QStringLiteral("Menu_Print")));
    }

    void theMainWindowPassesItsDeniedItems()
    {
        close();
        auto *window = new MainWindow(nullptr, nullptr);
        // Only UserManagement_AddUser is in the dialog-items list.
        window->applyPermissions({}, {}, {}, {QStringLiteral("UserManagement_AddUser")}, false);
        bool seen = false;
        // The callback sees the dialog the action opened: the user page's Add is disabled and the
        // group page's is not; the reply then accepts it.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&seen](QDialog *d) {
            auto *dialog = qobject_cast<QUserPermissionDialog *>(d);
            seen = dialog && !dialog->userPage()->addButton()->isEnabled()
                   && dialog->groupPage()->addButton()->isEnabled();
        }));
        window->UserAct->trigger();
        QVERIFY(seen);
        // The dialog is shown under the title "User account management".
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("User account management"));
        for (QMdiSubWindow *sub : window->mdiArea->subWindowList()) {
            if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                view->undoStack()->setClean();
        }
        delete window;
    }

    // Two programs, each with a manager's account open, take the other
    // account's right to manage users away (turned off, moved to a group
    // without the right, deleted, its group denied the right or deleted) and save at
    // the same moment, round after round. One of the two changes is stored
    // and the other is refused with the guard's text: never both stored, so
    // some account can always manage users, and never a change stored that
    // its program was told was refused.
    void twoProgramsNeverLockEveryoneOut()
    {
        // In a child the task names the other account, and the child runs the race side.
        const QString other = ChildProcess::task();
        if (!other.isEmpty()) {
            raceInChild(other);
            return;
        }
        const QString base = TestHarness::makeFolder(QStringLiteral("two programs"));
        const QStringList accounts{QStringLiteral("BOSS1"), QStringLiteral("BOSS2")};
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        // Child 0 is told BOSS2 and child 1 BOSS1, so child i takes away the right of account 1 -
        // i, which the checks below rely on.
        ChildPair pair(QStringLiteral("twoProgramsNeverLockEveryoneOut"), {accounts.at(1), accounts.at(0)}, env);
        QVERIFY(pair.started());
        // A reference to the pair's array, so the loops can use children directly.
        QProcess(&children)[2] = pair.children;
        // Both open the users database at once, on a machine where it is
        // not made yet: each opens it whole, and it is made once.
        for (QProcess &child : children)
            child.write("open\n");
        // Both lines are written before either is flushed or answered, so the two opens overlap.
        for (QProcess &child : children)
            child.waitForBytesWritten();
        for (QProcess &child : children)
            QCOMPARE(markedLine(&child), QByteArray("open"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("race check"));
        const auto dropConnection = qScopeGuard([&db] {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("race check"));
        });
        db.setDatabaseName(base + QStringLiteral("/Halvex/users.db"));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=20000"));
        QVERIFY(db.open());
        // The counts of the seeded tables as they are after both opens.
        QCOMPARE(query(db, QStringLiteral("SELECT (SELECT count(*) FROM users), (SELECT count(*) FROM groups), "
                                          "(SELECT count(*) FROM permissions)")),
                 (Rows{{"5", "4", "96"}}));
        // The two bosses are the only managers.
        query(db, QStringLiteral("UPDATE users SET actived = 0 WHERE username = 'ADMINISTRATOR'"));

        // 500 rounds of two changes (more when asked).
        const int rounds = qMax(500, qEnvironmentVariableIntValue("TOMBRA_RACE_ROUNDS"));
        // 500 rounds at least; the environment may ask for more.
        for (int round = 0; round < rounds; ++round) {
            // The kinds cycle with the round: 0 active, 1 group, 2 delete, 3 rights, 4 delete
            // group, then active again at 5.
            const QString kind = RaceKinds.at(round % RaceKinds.size());
            // Both managers as at the start.
            QVERIFY(db.transaction());
            // Both bosses, their groups and their keys are put back in one transaction, so a child
            // never reads a half-done reset.
            query(db, QStringLiteral("DELETE FROM users WHERE username IN ('BOSS1', 'BOSS2')"));
            query(db, QStringLiteral("DELETE FROM groups WHERE groupname IN ('BOSSES1', 'BOSSES2')"));
            query(db, QStringLiteral("DELETE FROM permissions WHERE groupname IN ('BOSSES1', 'BOSSES2')"));
            query(db, QStringLiteral("INSERT INTO groups (groupname, description) VALUES ('BOSSES1', ''), "
                                     "('BOSSES2', '')"));
            query(db, QStringLiteral("INSERT INTO users (username, description, groupname, password, actived) "
                                     "VALUES ('BOSS1', '', 'BOSSES1', '', 1), ('BOSS2', '', 'BOSSES2', '', 1)"));
            QVERIFY(db.commit());
            // Each child refreshes, loads the other account and its group and prepares the change,
            // then answers ready.
            for (QProcess &child : children)
                child.write(kind.toLatin1() + '\n');
            for (QProcess &child : children)
                QCOMPARE(markedLine(&child), QByteArray("ready"));
            // Both are told at once (a write is only buffered until then).
            for (QProcess &child : children)
                child.write("go\n");
            // Both "go" lines are written first and flushed together, so the two saves start as
            // close together as possible.
            for (QProcess &child : children)
                child.waitForBytesWritten();
            QByteArray outcomes[2];
            // Answers are read in child order; each comes once that child's save returned.
            for (int i = 0; i < 2; ++i)
                outcomes[i] = markedLine(&children[i]);

            // Who can manage users now.
            bool canManage[2];
            // Account i still manages when its row exists in its own group and is active, the
            // group exists, and the guard finds no management key among the group's denied keys.
            for (int i = 0; i < 2; ++i) {
                const Rows row = query(db, QStringLiteral("SELECT groupname, actived FROM users WHERE username = ?"),
                                       {accounts.at(i)});
                const QString group = raceGroup(accounts.at(i));
                canManage[i] = row.size() == 1 && row.first().value(0) == group
                               && row.first().value(1) == QLatin1String("1")
                               && query(db, QStringLiteral("SELECT count(*) FROM groups WHERE groupname = ?"), {group})
                                      == Rows{{QStringLiteral("1")}}
                               && !ManagementGuard::deniesManagement(keysOf(db, group));
            }
            const QString where = QStringLiteral("round %1 (%2): %3 / %4")
                                      .arg(round)
                                      .arg(kind, QString::fromUtf8(outcomes[0]), QString::fromUtf8(outcomes[1]));
            // At least one account must still manage users after every round.
            QVERIFY2(canManage[0] || canManage[1], qPrintable(QStringLiteral("everyone locked out in ") + where));
            for (int i = 0; i < 2; ++i) {
                // Child i took the right of account 1 - i.
                const bool stored = outcomes[i] == "stored";
                QVERIFY2(stored || outcomes[i] == "refused", qPrintable(where));
                // Child i's change stored must mean account 1 - i lost the right, and refused must
                // mean it kept it; both stored would leave no manager, which the first check
                // forbids.
                QVERIFY2(stored == !canManage[1 - i], qPrintable(where));
            }
        }
    }

    // A dialog that read the tables before another program moved accounts
    // deletes a group: the accounts that are in the group now lose it,
    // those moved out keep their new group, and a user saved on a row
    // changed meanwhile is refused, told, and shown as stored.
    void aStaleDialogChangesOnlyWhatIsStillSo()
    {
        // Z is in TEMPS, M1 in MGRS and Y in BASIC, with ADMINISTRATOR turned off.
        query(m_db, QStringLiteral("INSERT INTO groups (groupname, description) VALUES ('TEMPS', ''), ('MGRS', '')"));
        query(m_db, QStringLiteral("INSERT INTO users (username, groupname, password, actived) VALUES "
                                   "('Z', 'TEMPS', '', 1), ('M1', 'MGRS', '', 1), ('Y', 'BASIC', '', 1)"));
        query(m_db, QStringLiteral("UPDATE users SET actived = 0 WHERE username = 'ADMINISTRATOR'"));
        reopen();
        // A second connection plays the other program while the dialog keeps the rows it read.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        other.setDatabaseName(CUserGroupDataBase::databasePath());
        QVERIFY(other.open());
        const auto dropOther = qScopeGuard([&other] {
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other program"));
        });
        rowOf(m_users, m_users->manager(), QStringLiteral("username"), QStringLiteral("GUEST"));
        type(m_users->descriptionEdit(), QStringLiteral("edited here"));
        // Meanwhile Z leaves TEMPS, M1 is turned off, Y joins TEMPS and GUEST gets another
        // description.
        query(other, QStringLiteral("UPDATE users SET groupname = 'ADMINISTRATOR' WHERE username = 'Z'"));
        query(other, QStringLiteral("UPDATE users SET actived = 0 WHERE username = 'M1'"));
        query(other, QStringLiteral("UPDATE users SET groupname = 'TEMPS' WHERE username = 'Y'"));
        query(other, QStringLiteral("UPDATE users SET description = 'edited there' WHERE username = 'GUEST'"));

        // The save of GUEST meets a row changed since it was shown and is refused with the text
        // below.
        m_users->saveButton()->click();
        QCOMPARE(texts(UiPrompt::history()),
                 QStringList{"Save user|GUEST was changed in another program after it was shown here. It is shown "
                             "again as it is stored now; the change is not saved."});
        // The form now shows the description as stored by the other connection, with no draft
        // left.
        QCOMPARE(m_users->descriptionEdit()->text(), QStringLiteral("edited there"));
        QVERIFY(!m_users->isModified());

        UiPrompt::clearHistory();
        rowOf(m_groups, m_groups->manager(), QStringLiteral("groupname"), QStringLiteral("TEMPS"));
        answer(QMessageBox::Yes);
        m_groups->deleteButton()->click();
        // Only the deletion question is prompted; the moved accounts raise no message.
        QCOMPARE(texts(UiPrompt::history()), QStringList{"Delete group|Do you want to delete group TEMPS?"});
        // Y, now in TEMPS, loses the group; Z keeps ADMINISTRATOR; M1 keeps MGRS and stays off.
        QCOMPARE(query(other, QStringLiteral("SELECT username, groupname, actived FROM users WHERE username IN "
                                             "('Z', 'M1', 'Y') ORDER BY username")),
                 (Rows{{"M1", "MGRS", "0"}, {"Y", "", "1"}, {"Z", "ADMINISTRATOR", "1"}}));
        QVERIFY(query(other, QStringLiteral("SELECT * FROM groups WHERE groupname = 'TEMPS'")).isEmpty());
    }

    // A program logged in as an account follows what the users database
    // says of it while it runs. Its group deleted by another program (one
    // that left the members' rows): no rights, told once. The group back:
    // its rights back. The account turned off: opening User Account tells
    // it and logs out, and a login is offered.
    void aRunningProgramFollowsItsAccount()
    {
        query(m_db, QStringLiteral("INSERT INTO groups (groupname, description) VALUES ('BOSSES', '')"));
        // BOSS is an active account whose group denies nothing.
        query(m_db, QStringLiteral("INSERT INTO users (username, groupname, password, actived) "
                                   "VALUES ('BOSS', 'BOSSES', '', 1)"));
        close();
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        other.setDatabaseName(CUserGroupDataBase::databasePath());
        QVERIFY(other.open());
        // A window of its own, with the other connection open on the same file.
        auto *window = new MainWindow(nullptr, nullptr);
        const auto closeAll = qScopeGuard([&] {
            for (QMdiSubWindow *sub : window->mdiArea->subWindowList()) {
                if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                    view->undoStack()->setClean();
            }
            delete window;
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other program"));
        });
        // Empty lists give BOSS every right; checkAccount(false) gives whether the account is
        // still granted as the file stands.
        window->setLoggedInUser(QStringLiteral("BOSS"));
        window->applyPermissions({}, {}, {}, {}, false);
        QVERIFY(window->checkAccount(false));
        QVERIFY(window->UserAct->isEnabled());
        QVERIFY(window->permits(window->printAct));

        // The group is deleted but BOSS's row still names it.
        query(other, QStringLiteral("DELETE FROM groups WHERE groupname = 'BOSSES'"));
        QVERIFY(!window->checkAccount(false));
        QVERIFY(!window->UserAct->isEnabled());
        QVERIFY(!window->permits(window->printAct));
        QVERIFY(!window->permits(window->OpenAct));
        // Told once: the message here, and neither the next check nor userAccount adds another.
        QCOMPARE(texts(UiPrompt::history()),
                 QStringList{"Login|BOSS: The user's group does not exist.\nThe account has no rights."});
        window->userAccount();
        QVERIFY(!window->checkAccount(false));
        QCOMPARE(UiPrompt::history().size(), 1);

        // The group back gives the rights back at the next check.
        query(other, QStringLiteral("INSERT INTO groups (groupname, description) VALUES ('BOSSES', '')"));
        QVERIFY(window->checkAccount(false));
        QVERIFY(window->UserAct->isEnabled());
        QVERIFY(window->permits(window->printAct));

        // BOSS turned off: triggering User Account tells and logs out, then shows the login
        // dialog, two prompts in all.
        query(other, QStringLiteral("UPDATE users SET actived = 0 WHERE username = 'BOSS'"));
        UiPrompt::clearHistory();
        window->UserAct->trigger();
        QCOMPARE(UiPrompt::history().size(), 2);
        QCOMPARE(texts(UiPrompt::history()).first(),
                 QStringLiteral("Login|BOSS: User name is unavailable.\nYou are logged out."));
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Dialog);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("TOMBRA Card Print System Login"));
        QVERIFY(window->loggedInUser().isEmpty());
        QVERIFY(!window->UserAct->isEnabled());
        QVERIFY(!window->permits(window->printAct));
        reopen();
    }

    // Another program holds the users database's write lock. Opening the
    // dialog reads the tables without waiting and tells nothing; a save
    // waits with a notice while events go on being handled, and is stored
    // once the lock is let go; a lock held for the whole wait is told, and
    // nothing is stored.
    void aHeldWriteLockIsWaitedForVisibly()
    {
        if (ChildProcess::task() == QLatin1String("hold")) {
            holdLockInChild();
            return;
        }
        close();
        {
            // Opening a store once makes the database file before the child takes its lock.
            CUserGroupDataBase seeded;
            QVERIFY(seeded.usersModel());
        }
        QProcessEnvironment env;
        // The child opens the same file.
        env.insert(QStringLiteral("TOMBRA_USERS_DB"), CUserGroupDataBase::databasePath());
        QProcess child;
        ChildProcess::start(&child, {QStandardPaths::findExecutable(QStringLiteral("env"))},
                            QStringLiteral("aHeldWriteLockIsWaitedForVisibly"), QStringLiteral("hold"), env);
        QVERIFY(child.waitForStarted());
        const auto endChild = qScopeGuard([&child] {
            UsersWait::setObserver({});
            UsersWait::setClock({});
            child.write("end\n");
            if (!child.waitForFinished(30000))
                child.kill();
            child.waitForFinished();
        });
        // The child holds the write lock from here on.
        QCOMPARE(ask(&child, "hold"), QByteArray("held"));

        int waits = 0;
        // The observer is called on each round of the wait loop; no call on reopen shows the
        // tables are read without waiting for the lock.
        UsersWait::setObserver([&waits](QWidget *, int) { ++waits; });
        reopen();
        QCOMPARE(waits, 0);
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(texts(UiPrompt::history()).join('\n')));
        // The dialog read the full seeded tables despite the lock.
        QCOMPARE(m_users->manager().rowCount(), 5);
        QCOMPARE(m_groups->manager().rowCount(), 4);
        QCOMPARE(m_users->groupBox()->count(), 4);
        QVERIFY(!m_users->isModified());

        // The save waits and shows it; the program goes on handling events.
        const QString description = QStringLiteral("SELECT description FROM users WHERE username = 'OPERATOR'");
        rowOf(m_users, m_users->manager(), QStringLiteral("username"), QStringLiteral("OPERATOR"));
        type(m_users->descriptionEdit(), QStringLiteral("waited"));
        // The clock moves a tenth of the wait with each round of events; the
        // lock goes once the notice shows.
        bool noticeShown = false;
        // Set by a zero-time timer, which fires only if events are handled during the wait.
        bool eventHandled = false;
        qint64 clock = 0;
        // A fake clock: time moves only in the observer, by WaitMs / 10 each round.
        UsersWait::setClock([&clock] { return clock; });
        UsersWait::setObserver([&](QWidget *notice, int) {
            ++waits;
            clock += UsersWait::WaitMs / 10;
            // The lock is let go only once the notice is the active modal widget, so the save must
            // have reached the visible notice before it can finish.
            if (!noticeShown && notice && notice->isVisible() && QApplication::activeModalWidget() == notice) {
                noticeShown = true;
                QCOMPARE(ask(&child, "release"), QByteArray("released"));
            }
        });
        QTimer::singleShot(0, [&eventHandled] { eventHandled = true; });
        m_users->saveButton()->click();
        // A round before the notice (the clock short of NoticeAfterMs), one with it.
        QCOMPARE(waits, 2);
        // The notice was shown and events ran while the save waited, and the change was stored
        // without a message.
        QVERIFY(noticeShown);
        QVERIFY(eventHandled);
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(texts(UiPrompt::history()).join('\n')));
        QCOMPARE(query(m_db, description), (Rows{{"waited"}}));

        // Held for the whole wait: told, nothing stored, the form as stored.
        QCOMPARE(ask(&child, "hold"), QByteArray("held"));
        // The lock is held again, and the clock and count start over.
        clock = 0;
        waits = 0;
        UsersWait::setObserver([&](QWidget *, int) {
            ++waits;
            // Half the wait per round: the first round brings the clock to WaitMs / 2, the second
            // to WaitMs, and the save gives up after two rounds.
            clock += UsersWait::WaitMs / 2;
        });
        type(m_users->descriptionEdit(), QStringLiteral("never"));
        m_users->saveButton()->click();
        QCOMPARE(waits, 2);
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save user"));
        QCOMPARE(UiPrompt::lastRequest().text,
                 QStringLiteral("The change could not be saved:\n%1.\nThe users database keeps what it held before.")
                     .arg(AccountRights::reasonText(AccountRights::Busy)));
        QCOMPARE(query(m_db, description), (Rows{{"waited"}}));
        // The form shows the stored "waited", not the typed "never".
        QCOMPARE(m_users->descriptionEdit()->text(), QStringLiteral("waited"));
    }

    // Damaged users databases, drawn from cuts and flips of a real one and
    // from files of another kind. User Account either shows the tables
    // (SQLite finds the file whole) or says it cannot read them and opens
    // nothing: never a crash, never a window over a file it could not read
    // whole. The check every few seconds of a program where an account is
    // logged in judges each file as User Account does: a file it refuses
    // leaves the account no rights. TOMBRA_DAMAGE_ROUNDS and
    // TOMBRA_DAMAGE_SEED ask for more.
    void aDamagedUsersDatabaseIsToldAndNothingShown()
    {
        close();
        const QString path = CUserGroupDataBase::databasePath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        // At least four pages of 4096 bytes, so every fixed cut and page-end cut below has room.
        QVERIFY(whole.size() >= 4 * 4096);

        // The cases: fixed ones first, then drawn ones.
        QList<QPair<QString, QByteArray>> cases;
        // Fixed damage: the first page alone, the first 100 bytes, all but the last byte, a text
        // file, and a zip signature followed by filler.
        cases << qMakePair(QStringLiteral("first page only"), whole.left(4096))
              << qMakePair(QStringLiteral("header only"), whole.left(100))
              << qMakePair(QStringLiteral("last byte cut"), whole.left(whole.size() - 1))
              << qMakePair(QStringLiteral("text file"), QByteArray("name,group\nADMINISTRATOR,ADMINISTRATOR\n"))
              << qMakePair(QStringLiteral("zip file"), QByteArray("PK\x03\x04", 4) + QByteArray(5000, '\x11'));
        for (int offset : {0, 15, 16, 17, 18, 21, 28, 56, 100, 4096 + 0, 4096 + 3}) {
            QByteArray flipped = whole;
            // Each listed offset gets one bit flipped by XOR with 0x10.
            flipped[offset] = char(flipped[offset] ^ 0x10);
            cases << qMakePair(QStringLiteral("flip at %1").arg(offset), flipped);
        }
        // The seed and the round count come from the environment, with these values and at least
        // 40 rounds.
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_DAMAGE_SEED", 9101));
        const int rounds = qMax(40, qEnvironmentVariableIntValue("TOMBRA_DAMAGE_ROUNDS"));
        QRandomGenerator random(seed);
        for (int round = 0; round < rounds; ++round) {
            QByteArray bytes = whole;
            QString what;
            // One of four kinds of random damage, drawn evenly.
            switch (random.bounded(4)) {
            case 0: { // cut anywhere
                // A cut to any size from 1 byte to one byte short.
                const int size = random.bounded(1, whole.size());
                bytes.truncate(size);
                what = QStringLiteral("cut to %1").arg(size);
                break;
            }
            case 1: { // cut at a page's end
                // pages runs from 1 to one less than the page count: with 5 pages it is 1 to 4, so
                // at least the last page is cut.
                const int pages = random.bounded(1, whole.size() / 4096);
                bytes.truncate(pages * 4096);
                what = QStringLiteral("cut to %1 pages").arg(pages);
                break;
            }
            case 2: { // a byte of the header
                const int offset = random.bounded(100);
                // XOR with a value from 1 to 255 always changes the byte.
                bytes[offset] = char(bytes[offset] ^ random.bounded(1, 256));
                what = QStringLiteral("header byte %1").arg(offset);
                break;
            }
            default: { // a few bytes anywhere
                QStringList offsets;
                for (int n = random.bounded(1, 4); n > 0; --n) {
                    const int offset = random.bounded(whole.size());
                    bytes[offset] = char(bytes[offset] ^ random.bounded(1, 256));
                    offsets << QString::number(offset);
                }
                what = QStringLiteral("bytes %1").arg(offsets.join(','));
                break;
            }
            }
            cases << qMakePair(QStringLiteral("seed %1 round %2: %3").arg(seed).arg(round).arg(what), bytes);
        }

        // window triggers User Account for each case; watched stands for another program with
        // ADMINISTRATOR logged in.
        auto *window = new MainWindow(nullptr, nullptr);
        // A program where ADMINISTRATOR is logged in.
        auto *watched = new MainWindow(nullptr, nullptr);
        bool shownWhole = false;
        // For a shown dialog, the handler records whether its store is open, the users model has a
        // username field and both pages use the store's models; it then cancels.
        UiPrompt::setHandler([&shownWhole](const UiPrompt::Request &request) {
            if (auto *dialog = qobject_cast<QUserPermissionDialog *>(request.dialog)) {
                CUserGroupDataBase &store = dialog->store();
                shownWhole = store.isOpen() && store.usersModel()->fieldIndex(QStringLiteral("username")) >= 0
                             && dialog->groupPage()->table()->model() == store.groupsModel()
                             && dialog->userPage()->table()->model() == store.usersModel();
            }
            return UiPrompt::Reply::cancel();
        });
        const auto closeAll = qScopeGuard([&] {
            UiPrompt::setHandler({});
            discardWindow(window);
            discardWindow(watched);
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        });
        int opened = 0;
        int told = 0;
        for (const auto &damage : qAsConst(cases)) {
            // Any journal beside the file is removed before the case's bytes are written.
            QFile::remove(path + QStringLiteral("-journal"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(damage.second), qint64(damage.second.size()));
            file.close();
            // What SQLite itself finds.
            const bool intact = sqliteFindsWhole(damage.second);
            // The check every few seconds, on the file as it is.
            watched->setLoggedInUser(QStringLiteral("ADMINISTRATOR"));
            // Full rights are applied each time, so a refusal in one case does not carry into the
            // next check.
            watched->applyPermissions({}, {}, {}, {}, true);
            const bool keepsRights = watched->checkAccount(false);
            UiPrompt::clearHistory();
            shownWhole = false;
            window->UserAct->trigger();
            const QList<UiPrompt::Request> requests = UiPrompt::history();
            const QString where = damage.first + QStringLiteral(": ") + texts(requests).join(QLatin1Char('/'));
            // Exactly one prompt per case: the dialog, or one message.
            QVERIFY2(requests.size() == 1, qPrintable(where));
            if (requests.first().kind == UiPrompt::Dialog) {
                ++opened;
                // A shown dialog must have read the file whole, and SQLite's quick_check must pass
                // on those bytes.
                QVERIFY2(shownWhole, qPrintable(where));
                QVERIFY2(intact, qPrintable(where));
            } else {
                ++told;
                QCOMPARE(requests.first().title, QStringLiteral("User account management"));
                // The message names the file, or carries a "fail:(" cause.
                QVERIFY2(requests.first().text.startsWith(QStringLiteral("Read database fail!") + path)
                             || requests.first().text.contains(QStringLiteral(" fail:(")),
                         qPrintable(where));
                // A message may come for a file SQLite finds whole too; only for a damaged one
                // must it give the unreadable reason.
                if (!intact)
                    QVERIFY2(requests.first().text.contains(AccountRights::reasonText(AccountRights::Unreadable)),
                             qPrintable(where));
                // Whenever User Account refuses the file, the watched program's check must have
                // taken its rights too.
                QVERIFY2(!keepsRights && !watched->UserAct->isEnabled() && !watched->permits(watched->printAct),
                         qPrintable(where));
            }
        }
        qInfo("%d damaged users databases: %d shown, %d told", int(cases.size()), opened, told);
        // At least one case must be refused.
        QVERIFY(told > 0);
    }

    // A users database that is not whole: each of its tables dropped,
    // emptied or renamed, one by one and all at once (only SQLite's own
    // sequence table left, with and without VACUUM), and the file cut to 0
    // bytes. The accounts were the operator's: ADMINISTRATOR has a password
    // of its own, OPERATOR's group is denied one key. Through the check
    // every few seconds of a program where ADMINISTRATOR is logged in, a
    // login of each account, and User Account: a file lacking a table is
    // told and grants no right, no account logs in with a built-in
    // password, and nothing rewrites anything (no clean-up of the groups
    // of a groups table emptied elsewhere, which is told): the file is
    // byte-identical afterwards. Emptied tables leave a whole database,
    // judged as it stands (an emptied permissions table denies nothing).
    void aUsersDatabaseThatIsNotWholeIsToldAndKept_data()
    {
        QTest::addColumn<QStringList>("statements"); // empty: the file cut to 0 bytes
        QTest::addColumn<QString>("standing");       // "refused", or the administrator's standing
        // Each table gets a drop, a rename and an emptying case, and each kind is also applied to
        // all three together.
        const QStringList tables{QStringLiteral("groups"), QStringLiteral("users"), QStringLiteral("permissions")};
        QStringList dropAll;
        QStringList emptyAll;
        QStringList renameAll;
        for (const QString &table : tables) {
            const QString drop = QStringLiteral("DROP TABLE %1").arg(table);
            const QString empty = QStringLiteral("DELETE FROM %1").arg(table);
            const QString rename = QStringLiteral("ALTER TABLE %1 RENAME TO %1_kept").arg(table);
            dropAll << drop;
            emptyAll << empty;
            renameAll << rename;
            QTest::newRow(qPrintable(table + QStringLiteral(" dropped"))) << QStringList{drop} << "refused";
            QTest::newRow(qPrintable(table + QStringLiteral(" renamed"))) << QStringList{rename} << "refused";
            QTest::newRow(qPrintable(table + QStringLiteral(" emptied")))
                << QStringList{empty}
                << (table == QLatin1String("users")    ? "no account"
                    : table == QLatin1String("groups") ? "group missing"
                                                       : "granted");
        }
        QTest::newRow("all dropped") << dropAll << "refused";
        QTest::newRow("all dropped, vacuumed") << (dropAll + QStringList{QStringLiteral("VACUUM")}) << "refused";
        QTest::newRow("all renamed") << renameAll << "refused";
        QTest::newRow("all emptied") << emptyAll << "no account";
        QTest::newRow("cut to 0 bytes") << QStringList() << "refused";
    }

    void aUsersDatabaseThatIsNotWholeIsToldAndKept()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, standing);
        const QString path = CUserGroupDataBase::databasePath();
        const QString admin = QStringLiteral("ADMINISTRATOR");
        const QString ownPassword = QStringLiteral("Own password 1");
        // ADMINISTRATOR gets a password of its own, and OPERATOR's group exactly one denied key,
        // before the damage.
        query(m_db, QStringLiteral("UPDATE users SET password = ? WHERE username = ?"),
              {CUserGroupDataBase::hashPassword(ownPassword), admin});
        query(m_db, QStringLiteral("DELETE FROM permissions WHERE groupname = 'OPERATOR'"));
        query(m_db, QStringLiteral("INSERT INTO permissions VALUES ('OPERATOR', 'Menu_File_New', 1)"));
        close();
        if (statements.isEmpty()) {
            QFile cut(path);
            // The file is cut to 0 bytes directly.
            QVERIFY(cut.resize(0));
        } else {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other tool"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            // A connection apart from the fixture's makes the damage, and it is closed and removed
            // before the program reads the file.
            for (const QString &sql : statements)
                QVERIFY2(QSqlQuery(other).exec(sql), qPrintable(sql));
            other.close();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other tool"));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // kept is what the file holds after the damage, compared byte for byte at the end.
        const QByteArray kept = file.readAll();
        file.close();
        if (standing == QLatin1String("refused") && !statements.isEmpty()) {
            // Only SQLite's own tables, or the renamed ones, are left.
            QSqlDatabase look = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
            // A separate look at the tables left.
            look.setDatabaseName(path);
            QVERIFY(look.open());
            const Rows names = query(look, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
            look.close();
            look = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("look"));
            if (statements.first().startsWith(QLatin1String("DROP")) && statements.size() >= 3) {
                // Without VACUUM, SQLite's sequence table tells the file was used.
                QCOMPARE(names, statements.size() == 3 ? Rows{{QStringLiteral("sqlite_sequence")}} : Rows());
                // With all three dropped and no VACUUM, sqlite_sequence remains; with VACUUM
                // nothing remains, yet the file still has bytes.
                QVERIFY(kept.size() > 0);
            }
        }
        // refused and granted split the standings the data rows give.
        const bool refused = standing == QLatin1String("refused");
        const bool granted = standing == QLatin1String("granted");

        auto *window = new MainWindow(nullptr, nullptr);
        auto *watched = new MainWindow(nullptr, nullptr);
        QStringList shown;
        UiPrompt::setHandler([&shown](const UiPrompt::Request &request) {
            shown << request.title + QLatin1Char('|') + request.text;
            return UiPrompt::Reply::cancel();
        });
        const auto closeAll = qScopeGuard([&] {
            UiPrompt::setHandler({});
            discardWindow(window);
            discardWindow(watched);
        });

        // The check every few seconds.
        watched->setLoggedInUser(admin);
        // Full rights first, so the check alone decides them.
        watched->applyPermissions({}, {}, {}, {}, true);
        // Only a granted standing keeps the watched program's rights.
        QCOMPARE(watched->checkAccount(false), granted);
        QCOMPARE(watched->permits(watched->printAct), granted);
        for (const QString &name : {admin, QStringLiteral("OPERATOR"), QStringLiteral("GUEST")}) {
            // readNow judges each account straight from the file.
            const AccountRights rights = AccountRights::readNow(name);
            QCOMPARE(rights.granted(), granted);
            if (refused)
                QCOMPARE(int(rights.standing), int(AccountRights::Unreadable));
            if (granted)
                QVERIFY(rights.menuActions.isEmpty() && rights.dialogItems.isEmpty());
        }

        // A login of each account, its own password and the built-in one.
        const auto logsIn = [&shown](const QString &name, const QString &password) {
            // Each attempt starts with a cleared throttle and an empty record, and counts as
            // logged in only with result 1 and no message shown.
            LoginThrottle::instance().clear();
            QLoginDialog dialog;
            dialog.userNameEdit()->setText(name);
            dialog.passwordEdit()->setText(password);
            dialog.captchaEdit()->setText(dialog.captchaCode());
            shown.clear();
            dialog.loginButton()->click();
            return dialog.result() == 1 && shown.isEmpty();
        };
        // The built-in password never logs ADMINISTRATOR in, whatever the file.
        QVERIFY(!logsIn(admin, CUserGroupDataBase::initialPassword(admin)));
        QCOMPARE(logsIn(admin, ownPassword), granted);
        if (refused)
            QVERIFY2(shown.size() == 1 && shown.first().contains(AccountRights::reasonText(AccountRights::Unreadable)),
                     qPrintable(shown.join(QLatin1Char('\n'))));
        // OPERATOR still has its built-in password, and it logs in only where the standing is
        // granted.
        QCOMPARE(logsIn(QStringLiteral("OPERATOR"), CUserGroupDataBase::initialPassword("OPERATOR")), granted);

        // User Account. Nothing was written to the file.
        shown.clear();
        // Triggering User Account must leave the file byte-identical and no journal beside it.
        window->UserAct->trigger();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll() == kept, "the users database was changed");
        file.close();
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
        if (refused) {
            QCOMPARE(shown.size(), 1);
            // The message names the file and the cause: an empty file, renamed tables, or a
            // missing table.
            QVERIFY2(shown.first().startsWith(QStringLiteral("User account management|Read database fail!") + path)
                         && shown.first().contains(statements.isEmpty()
                                                       ? QStringLiteral("The users database is an empty file")
                                                   : statements.first().contains(QLatin1String("RENAME"))
                                                       ? QStringLiteral("tables of another program")
                                                       : QStringLiteral("The users database has no table")),
                     qPrintable(shown.first()));
        } else if (standing == QLatin1String("group missing")) {
            // With groups emptied the message says the group is missing, and a second prompt
            // follows.
            QCOMPARE(shown.size(), 2);
            QVERIFY2(shown.first().startsWith(QStringLiteral("User account management|The groups table of the users "
                                                             "database does not hold the group ADMINISTRATOR")),
                     qPrintable(shown.first()));
        } else {
            QCOMPARE(shown.size(), 1);
        }
    }

    // Another program holds the users database with BEGIN EXCLUSIVE for
    // longer than the wait. User Account waits with the notice and then
    // says so: without a login (the dialog's own reading waits) and with
    // one (the account's check waits, and keeps its rights). Cancelled,
    // nothing is told or opened; let go, the window opens.
    void anExclusivelyHeldDatabaseIsWaitedForAndTold()
    {
        if (ChildProcess::task() == QLatin1String("writer")) {
            writerInChild();
            return;
        }
        QProcess child;
        // The writer runs on the fixture's file.
        startWriter(&child);
        const auto endChild = qScopeGuard([&child] {
            UsersWait::setObserver({});
            UsersWait::setClock({});
            UiPrompt::setHandler({});
            endWriter(&child);
        });
        close();
        auto *window = new MainWindow(nullptr, nullptr);
        const auto closeWindow = qScopeGuard([window] { discardWindow(window); });
        // The writer holds the file with BEGIN EXCLUSIVE.
        QCOMPARE(ask(&child, "exclusive"), QByteArray("held"));

        // The clock moves a tenth of the wait with each round of events.
        qint64 clock = 0;
        // Notices counts rounds in which the notice was visible; cancel makes such a round press
        // its Cancel.
        int notices = 0;
        bool cancel = false;
        UsersWait::setClock([&clock] { return clock; });
        // Each round moves the fake clock by a tenth of the wait.
        UsersWait::setObserver([&](QWidget *notice, int) {
            clock += UsersWait::WaitMs / 10;
            if (notice && notice->isVisible()) {
                ++notices;
                if (cancel)
                    static_cast<QProgressDialog *>(notice)->cancel();
            }
        });
        bool shown = false;
        // Records whether any dialog was shown, and cancels it.
        UiPrompt::setHandler([&shown](const UiPrompt::Request &request) {
            shown = shown || request.kind == UiPrompt::Dialog;
            return UiPrompt::Reply::cancel();
        });
        const QString busyText = AccountRights::reasonText(AccountRights::Busy);
        // Four passes: without a login, then logged in as ADMINISTRATOR, each waited out and then
        // cancelled.
        for (const bool loggedIn : {false, true}) {
            if (loggedIn) {
                window->setLoggedInUser(QStringLiteral("ADMINISTRATOR"));
                window->applyPermissions({}, {}, {}, {}, false);
            }
            for (const bool cancelled : {false, true}) {
                const QString where = QStringLiteral("%1, %2").arg(loggedIn ? "logged in" : "no login",
                                                                  cancelled ? "cancelled" : "waited out");
                UiPrompt::clearHistory();
                clock = 0;
                notices = 0;
                shown = false;
                cancel = cancelled;
                window->UserAct->trigger();
                // Every pass showed the notice and never opened the dialog.
                QVERIFY2(notices > 0, qPrintable(where));
                QVERIFY2(!shown, qPrintable(where));
                const QStringList told = texts(UiPrompt::history());
                // Cancelled while logged in, nothing is told; the other three passes each end with
                // one message naming the busy reason.
                if (cancelled && loggedIn)
                    QVERIFY2(told.isEmpty(), qPrintable(where + QLatin1Char(':') + told.join('/')));
                else
                    QVERIFY2(told.size() == 1 && told.first().startsWith(QStringLiteral("User account management|"))
                                 && told.first().contains(busyText),
                             qPrintable(where + QLatin1Char(':') + told.join('/')));
                // Busy is no loss of rights.
                QVERIFY2(window->UserAct->isEnabled(), qPrintable(where));
                QVERIFY2(window->permits(window->printAct), qPrintable(where));
            }
        }
        // The real clock and no observer again before the lock goes, so the last open runs as
        // usual.
        UsersWait::setObserver({});
        UsersWait::setClock({});
        QCOMPARE(ask(&child, "release"), QByteArray("released"));
        UiPrompt::clearHistory();
        window->UserAct->trigger();
        QVERIFY(shown);
        // Let go, the dialog opens with no message beside it.
        QCOMPARE(UiPrompt::history().size(), 1);
    }

    // Another program commits to the users database every moment while a
    // logged-in account is checked: a check that meets the commit (also
    // while the statement's schema is read) waits for it, and is never
    // taken as a database that cannot be read or as no rights. User
    // Account opens meanwhile, and a change made in it is stored.
    // TOMBRA_BUSY_CHECKS asks for more checks.
    void aBusyMomentIsNeverTakenForNoRights()
    {
        if (ChildProcess::task() == QLatin1String("writer")) {
            writerInChild();
            return;
        }
        close();
        QProcess child;
        startWriter(&child);
        // The writer loops until this file exists; the guard makes it before ending the writer, so
        // the child always leaves its loop.
        const QString stop = TestHarness::makeFolder(QStringLiteral("writer stop")) + QStringLiteral("/stop");
        const auto endChild = qScopeGuard([&] {
            UiPrompt::setHandler({});
            QFile(stop).open(QIODevice::WriteOnly);
            endWriter(&child);
        });
        auto *window = new MainWindow(nullptr, nullptr);
        const auto closeWindow = qScopeGuard([window] { discardWindow(window); });
        window->setLoggedInUser(QStringLiteral("ADMINISTRATOR"));
        window->applyPermissions({}, {}, {}, {}, false);
        // "looping" comes after the writer's first commit, so every check below meets a running
        // writer.
        QCOMPARE(ask(&child, "loop " + QFile::encodeName(stop)), QByteArray("looping"));

        const int checks = qMax(150, qEnvironmentVariableIntValue("TOMBRA_BUSY_CHECKS"));
        int granted = 0;
        // Each check must be silent and leave the rights in place, and at least one must come back
        // granted.
        for (int check = 0; check < checks; ++check) {
            if (window->checkAccount(false))
                ++granted;
            const QString where = QStringLiteral("check %1: %2").arg(check).arg(texts(UiPrompt::history()).join('/'));
            QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(where));
            QVERIFY2(window->UserAct->isEnabled() && window->permits(window->printAct), qPrintable(where));
        }
        QVERIFY(granted > 0);

        // User Account opens, and a change made there is stored.
        int opened = 0;
        // Each shown dialog selects OPERATOR, types a new description and saves it, inside the
        // dialog's reply.
        UiPrompt::setHandler([&opened](const UiPrompt::Request &request) {
            if (auto *dialog = qobject_cast<QUserPermissionDialog *>(request.dialog)) {
                UserWidget *users = dialog->userPage();
                if (rowOf(users, users->manager(), QStringLiteral("username"), QStringLiteral("OPERATOR")) >= 0) {
                    ++opened;
                    type(users->descriptionEdit(), QStringLiteral("saved %1").arg(opened));
                    users->saveButton()->click();
                }
            }
            return UiPrompt::Reply::cancel();
        });
        for (int round = 1; round <= 3; ++round) {
            UiPrompt::clearHistory();
            window->UserAct->trigger();
            // Only the dialog request appears each time: its save added no message.
            QCOMPARE(texts(UiPrompt::history()), QStringList{QStringLiteral("User account management|")});
            QCOMPARE(opened, round);
        }
        QVERIFY(QFile(stop).open(QIODevice::WriteOnly));
        // The writer answers "stopped" with its commit count once the file exists.
        QVERIFY(markedLine(&child).startsWith("stopped"));
        UiPrompt::setHandler({});
        reopen();
        // The third save is the one stored.
        QCOMPARE(query(m_db, QStringLiteral("SELECT description FROM users WHERE username = 'OPERATOR'")),
                 (Rows{{"saved 3"}}));
    }

    // A program ended in the middle of a write to the users database
    // (a hot journal beside it): the next check of a logged-in account
    // rolls the journal back and judges the rights on what is stored, so
    // the account keeps them.
    void aHotJournalIsRolledBackBeforeRightsAreJudged()
    {
        if (ChildProcess::task() == QLatin1String("writer")) {
            writerInChild();
            return;
        }
        close();
        const QString path = CUserGroupDataBase::databasePath();
        auto *window = new MainWindow(nullptr, nullptr);
        const auto closeWindow = qScopeGuard([window] { discardWindow(window); });
        window->setLoggedInUser(QStringLiteral("ADMINISTRATOR"));
        window->applyPermissions({}, {}, {}, {}, false);
        QVERIFY(window->checkAccount(false));
        {
            // The writer ends itself mid-write, so waitForFinished returns without an "end" line.
            QProcess child;
            startWriter(&child);
            child.write("crash\n");
            QVERIFY(child.waitForFinished(60000));
        }
        // A non-empty journal is left beside the file.
        QVERIFY(QFileInfo(path + QStringLiteral("-journal")).size() > 0);
        QVERIFY(window->checkAccount(false));
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(texts(UiPrompt::history()).join('/')));
        QVERIFY(window->UserAct->isEnabled());
        // The check rolled the journal back: it is gone, and the ADMINISTRATOR group the
        // unfinished write deleted is there again.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
        reopen();
        QCOMPARE(query(m_db, QStringLiteral("SELECT count(*) FROM groups WHERE groupname = 'ADMINISTRATOR'")),
                 (Rows{{"1"}}));
    }

    // Two programs, each with the dialog open and logged in as a manager
    // (BOSS1, BOSS2), open, refresh, prepare and save changes in a drawn
    // order, so that one often saves on rows the other has changed since
    // its dialog read them. The oracle is the users database itself: a
    // change is stored exactly when its acting account still exists, is
    // active and keeps its right, the rows it was made on are still as the
    // dialog showed them, its group still exists and some account can still
    // manage users after it; then the tables are what this test's own SQL
    // of the change gives, and otherwise nothing is stored. After every
    // step some account can manage users and no account names a missing
    // group. TOMBRA_STALE_ROUNDS and TOMBRA_STALE_SEED ask for more.
    void staleDialogsChangeOnlyWhatIsStillSo()
    {
        // In a child the task is "stale " plus its account.
        if (ChildProcess::task().startsWith(QLatin1String("stale "))) {
            staleInChild(ChildProcess::task().mid(6));
            return;
        }
        const QString base = TestHarness::makeFolder(QStringLiteral("stale dialogs"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        ChildPair pair(QStringLiteral("staleDialogsChangeOnlyWhatIsStillSo"),
                       {QStringLiteral("stale BOSS1"), QStringLiteral("stale BOSS2")}, env);
        QVERIFY(pair.started());
        QProcess(&children)[2] = pair.children;
        // Child 0 opens its dialog before this test opens its own connection to the file.
        QCOMPARE(ask(&children[0], "open"), QByteArray("open"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stale check"));
        const auto dropConnection = qScopeGuard([&db] {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("stale check"));
        });
        db.setDatabaseName(base + QStringLiteral("/Halvex/users.db"));
        // This connection waits up to 20 s for the children's locks.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=20000"));
        QVERIFY(db.open());
        // With ADMINISTRATOR off, the round's two bosses start as the managers.
        query(db, QStringLiteral("UPDATE users SET actived = 0 WHERE username = 'ADMINISTRATOR'"));
        const QStringList seeded{"ADMINISTRATOR", "OPERATOR", "BASICOPERATOR", "DESIGNER", "GUEST"};
        const QStringList targetUsers{"BOSS1", "BOSS2", "Y", "Z"};
        const QStringList targetGroups{"BOSSES1", "BOSSES2", "TEMPS"};
        // Moves and adds may name the seeded BASIC and ADMINISTRATOR as well as the round's own
        // groups.
        const QStringList moveGroups{"BOSSES1", "BOSSES2", "TEMPS", "BASIC", "ADMINISTRATOR"};
        // The File keys a deny is expected to store: unticking Menu_File unticks its whole branch.
        const QStringList fileKeys{"Menu_File", "Menu_File_New", "Menu_File_Open", "Menu_File_Save",
                                   "Menu_File_SaveAs", "Menu_File_RecentFiles", "Menu_File_UserAccount"};

        // At least 12 rounds, seeded from the environment or 7878.
        const int rounds = qMax(12, qEnvironmentVariableIntValue("TOMBRA_STALE_ROUNDS"));
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_STALE_SEED", 7878));
        QRandomGenerator random(seed);
        const auto pick = [&random](const QStringList &list) { return list.at(random.bounded(list.size())); };
        QMap<QString, int> counts;
        for (int round = 0; round < rounds; ++round) {
            QVERIFY(db.transaction());
            // Each round starts in one transaction: every account that was not seeded goes, the
            // round's three groups and their keys are made anew, and BOSS1, BOSS2, Z and Y come
            // back.
            query(db, QStringLiteral("DELETE FROM users WHERE username NOT IN ('%1')").arg(seeded.join("', '")));
            query(db, QStringLiteral("DELETE FROM groups WHERE groupname IN ('BOSSES1', 'BOSSES2', 'TEMPS')"));
            query(db, QStringLiteral("DELETE FROM permissions WHERE groupname IN ('BOSSES1', 'BOSSES2', 'TEMPS')"));
            query(db, QStringLiteral("INSERT INTO groups (groupname, description) VALUES ('BOSSES1', ''), "
                                     "('BOSSES2', ''), ('TEMPS', '')"));
            query(db, QStringLiteral("INSERT INTO users (username, description, groupname, password, actived) VALUES "
                                     "('BOSS1', '', 'BOSSES1', 'x', 1), ('BOSS2', '', 'BOSSES2', 'x', 1), "
                                     "('Z', '', 'TEMPS', 'x', 1), ('Y', '', 'BASIC', 'x', 1)"));
            QVERIFY(db.commit());
            Snapshot seen[2];
            bool open[2];
            QString pending[2]; // "kind target argument"
            QString shown[2];   // the target's row as that child's dialog shows it
            // The keys whose controls that child's dialog has disabled: the
            // acting account's denied items, applied as each change read them.
            QSet<QString> disabled[2];
            // Both dialogs read the tables now, so the snapshot is what each shows.
            for (int i = 0; i < 2; ++i) {
                QCOMPARE(ask(&children[i], "open"), QByteArray("open"));
                seen[i] = snapshotOf(db);
                open[i] = true;
            }
            for (int step = 0; step < 10; ++step) {
                // Each step picks a child; a child whose account was lost sits out the rest of the
                // round.
                const int c = random.bounded(2);
                const QString actor = QStringLiteral("BOSS%1").arg(c + 1);
                const QString where = QStringLiteral("seed %1 round %2 step %3 child %4").arg(seed).arg(round).arg(step).arg(c + 1);
                if (!open[c])
                    continue;
                if (pending[c].isEmpty()) {
                    // With nothing pending: 1 in 10 reopens the dialog and clears its disabled
                    // set, 1 in 10 polls, and the rest draw a change.
                    const int what = random.bounded(10);
                    if (what == 0) {
                        QCOMPARE(ask(&children[c], "open"), QByteArray("open"));
                        seen[c] = snapshotOf(db);
                        disabled[c].clear();
                        continue;
                    }
                    if (what == 1) {
                        // Whatever the poll answers, the dialog now shows the current tables.
                        QVERIFY2(ask(&children[c], "poll").startsWith("polled"), qPrintable(where));
                        seen[c] = snapshotOf(db);
                        continue;
                    }
                    // move is listed twice, so it is drawn twice as often.
                    static const QStringList kinds{"move", "off", "deluser", "deny", "delgroup", "add", "move"};
                    const QString kind = pick(kinds);
                    const bool onGroup = kind == "deny" || kind == "delgroup";
                    // A disabled control is not tried.
                    const QString control = kind == "deluser"    ? "Dialog_UserManagement_DeleteUser"
                                            : kind == "delgroup" ? "Dialog_UserManagement_DeleteGroup"
                                            : kind == "deny"     ? "Dialog_UserManagement_EditGroup"
                                                                 : "Dialog_UserManagement_EditUser";
                    // A kind whose control is disabled, or an add with AddUser disabled, spends
                    // the step.
                    if (disabled[c].contains(control)
                        || (kind == "add" && disabled[c].contains("Dialog_UserManagement_AddUser")))
                        continue;
                    QString target = onGroup ? pick(targetGroups) : pick(targetUsers);
                    QString argument;
                    if (kind == "move" || kind == "add")
                        argument = pick(moveGroups);
                    if (kind == "add")
                        target = QStringLiteral("A%1X%2").arg(round).arg(step);
                    // What that child's dialog shows decides whether it can prepare.
                    const QString row = onGroup ? seen[c].groups.value(target) : seen[c].users.value(target);
                    // A change is possible only on a row this child's snapshot holds; off needs an
                    // active row, deny a group not yet denied Menu_File, and move or add a group
                    // the dialog shows.
                    bool possible = kind == "add" || !row.isEmpty();
                    if ((kind == "move" || kind == "add") && !seen[c].groups.contains(argument))
                        possible = false;
                    if (kind == "off" && row.section('|', 5, 5) == "0")
                        possible = false;
                    if (kind == "deny" && row.section('#', 1).split(',').contains("Menu_File"))
                        possible = false;
                    const QByteArray answer
                        = ask(&children[c], QStringLiteral("prepare %1 %2 %3").arg(kind, target, argument).toUtf8());
                    // The child must agree from its own dialog.
                    QVERIFY2(answer == (possible ? "prepared" : "absent"),
                             qPrintable(where + ": " + kind + " " + target + " " + argument + ": " + answer));
                    if (possible) {
                        pending[c] = QStringLiteral("%1 %2 %3").arg(kind, target, argument);
                        shown[c] = row;
                    }
                    continue;
                }

                // The commit, judged on the database as it is now.
                const QString kind = pending[c].section(' ', 0, 0);
                const QString target = pending[c].section(' ', 1, 1);
                const QString argument = pending[c].section(' ', 2, 2);
                pending[c].clear();
                const QStringList before = tablesOf(db);
                QString expected = QStringLiteral("stored");
                const Rows actorRow = query(db, QStringLiteral("SELECT actived, groupname FROM users WHERE username = ?"),
                                            {actor});
                // Every change needs the menu entry and the right of its kind (EditUser for move,
                // off and add); an add also needs AddUser.
                QStringList needed{"Menu_File_UserAccount"};
                needed << (kind == "deluser"    ? "Dialog_UserManagement_DeleteUser"
                           : kind == "deny"     ? "Dialog_UserManagement_EditGroup"
                           : kind == "delgroup" ? "Dialog_UserManagement_DeleteGroup"
                                                : "Dialog_UserManagement_EditUser");
                if (kind == "add")
                    needed << "Dialog_UserManagement_AddUser";
                QStringList actorKeys;
                bool actorGranted = false;
                // A missing or inactive actor is expected to answer "lost".
                if (actorRow.isEmpty() || actorRow.first().value(0) == "0") {
                    expected = "lost";
                } else {
                    const QString actorGroup = actorRow.first().value(1);
                    actorKeys = keysOf(db, actorGroup);
                    // A group row count other than 1 counts as denied.
                    bool denied = query(db, QStringLiteral("SELECT count(*) FROM groups WHERE groupname = ?"),
                                        {actorGroup})
                                  != Rows{{"1"}};
                    // actorGranted records only that the actor's group exists; the disabled set
                    // below follows it.
                    actorGranted = !denied;
                    for (const QString &key : needed)
                        denied = denied || actorKeys.contains(key);
                    if (denied)
                        expected = "refused";
                }
                const bool onGroup = kind == "deny" || kind == "delgroup";
                // Beyond the actor's rights, the change needs its target row as the dialog showed
                // it (for add, no such user yet) and, for move and add, a group that still exists.
                if (expected == "stored") {
                    if (kind == "add")
                        expected = userRowOf(db, target).isEmpty() ? expected : "refused";
                    else if ((onGroup ? groupRowOf(db, target) : userRowOf(db, target)) != shown[c])
                        expected = "refused";
                    if ((kind == "move" || kind == "add") && groupRowOf(db, argument).isEmpty())
                        expected = "refused";
                }
                // This test's own SQL of the change, tried and rolled back.
                QStringList simulated;
                // The change is run on this connection and rolled back; it gives both the guard's
                // verdict, no manager left where there was one, and the tables a stored change
                // must leave.
                if (expected == "stored") {
                    QVERIFY(db.transaction());
                    const int managersBefore = managers(db);
                    if (kind == "move")
                        query(db, QStringLiteral("UPDATE users SET groupname = ? WHERE username = ?"), {argument, target});
                    else if (kind == "off")
                        query(db, QStringLiteral("UPDATE users SET actived = 0 WHERE username = ?"), {target});
                    else if (kind == "deluser")
                        query(db, QStringLiteral("DELETE FROM users WHERE username = ?"), {target});
                    else if (kind == "add")
                        query(db, QStringLiteral("INSERT INTO users (username, description, groupname, password, actived) "
                                                 "VALUES (?, '', ?, 'x', 1)"),
                              {target, argument});
                    else if (kind == "deny") {
                        // Only keys not yet denied are inserted.
                        for (const QString &key : fileKeys) {
                            if (!keysOf(db, target).contains(key))
                                query(db, QStringLiteral("INSERT INTO permissions VALUES (?, ?, 1)"), {target, key});
                        }
                    } else {
                        // Members lose the group first, then its keys and its row go.
                        query(db, QStringLiteral("UPDATE users SET groupname = '' WHERE groupname = ?"), {target});
                        query(db, QStringLiteral("DELETE FROM permissions WHERE groupname = ?"), {target});
                        query(db, QStringLiteral("DELETE FROM groups WHERE groupname = ?"), {target});
                    }
                    if (managersBefore > 0 && managers(db) == 0)
                        expected = "refused";
                    simulated = tablesOf(db);
                    QVERIFY(db.rollback());
                }

                const QByteArray outcome = ask(&children[c], "commit");
                const QString told = QString::fromUtf8(outcome);
                const QString what = QStringLiteral("%1: %2 %3 %4 by %5: expected %6, got %7 (shown %8)")
                                         .arg(where, kind, target, argument, actor, expected, told, shown[c])
;
                // On a mismatch the tables before the change are logged, without the seeded
                // groups' key rows, to keep the log short.
                if (told.section(' ', 0, 0) != expected) {
                    for (const QString &row : before) {
                        if (!row.startsWith("p|BASIC") && !row.startsWith("p|OPERATOR") && !row.startsWith("p|DESIGNER"))
                            qWarning().noquote() << row;
                    }
                }
                QVERIFY2(told.section(' ', 0, 0) == expected, qPrintable(what));
                // A stored change must leave exactly the simulated tables, any other outcome
                // exactly the tables before.
                QCOMPARE(tablesOf(db), expected == "stored" ? simulated : before);
                ++counts[expected + QLatin1Char(' ') + kind];
                ++counts[expected];
                if (expected == "lost")
                    open[c] = false;
                else
                    seen[c] = snapshotOf(db);
                // The child's dialog now disables the controls of every key the actor's group is
                // denied as read at this commit; the set only grows until the next open.
                if (actorGranted) {
                    for (const QString &key : qAsConst(actorKeys))
                        disabled[c].insert(key);
                }
                // After every step some account manages users and no account names a missing
                // group.
                QVERIFY2(managers(db) > 0, qPrintable("no manager left after " + what));
                QVERIFY2(accountsOfMissingGroups(db) == 0, qPrintable("an account of a missing group after " + what));
            }
        }
        qInfo().noquote() << "seed" << seed << "rounds" << rounds << "outcomes" << counts;
        // The run must have met both outcomes other than stored.
        QVERIFY(counts.value("refused") > 0);
        QVERIFY(counts.value("lost") > 0);
    }

private:
    QStringList tables() const { return tablesOf(m_db); }

    // The names of the rows of one kind.
    static QStringList column(const QStringList &rows, const char *kind)
    {
        // Takes field 1 of the rows whose field 0 is the kind: "u" gives user names, "g" group
        // names.
        QStringList names;
        for (const QString &row : rows) {
            if (row.section('|', 0, 0) == QLatin1String(kind))
                names << row.section('|', 1, 1);
        }
        return names;
    }


    // In a child that sees <base>/Halvex read-only, or on a small file
    // system that is then filled.
    void refusedWritesInChild(const QString &disk, const QString &base)
    {
        // The fixture is closed, and the child works on the config under base.
        close();
        SettingsStoreAt config(base);
        if (disk == QLatin1String("full")) {
            {
                CUserGroupDataBase seeded;
                QVERIFY(seeded.usersModel());
            }
            QFile filler(base + QStringLiteral("/Halvex/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            // Writes 4096-byte blocks unbuffered until a write falls short, so the small file
            // system is full.
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        reopen();
        UiPrompt::clearHistory();
        const QString operatorPassword = CUserGroupDataBase::initialPassword(QStringLiteral("OPERATOR"));
        QVERIFY(!operatorPassword.isEmpty());
        // The stored hash before any attempt.
        const QString before = storedPassword(m_db, QStringLiteral("OPERATOR"));

        // A new password.
        rowOf(m_users, m_users->manager(), QStringLiteral("username"), QStringLiteral("OPERATOR"));
        QTest::keyClicks(m_users->passwordEdit(), QStringLiteral("new one"));
        QTest::keyClicks(m_users->confirmEdit(), QStringLiteral("new one"));
        type(m_users->descriptionEdit(), QStringLiteral("changed"));
        m_users->saveButton()->click();
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save user"));
        QVERIFY2(UiPrompt::lastRequest().text.startsWith(QStringLiteral("The change could not be saved:\n")),
                 qPrintable(UiPrompt::lastRequest().text));
        // The refused save left the hash as it was.
        QCOMPARE(storedPassword(m_db, QStringLiteral("OPERATOR")), before);
        // The form shows what is stored, not a save that did not happen.
        QCOMPARE(m_users->nameEdit()->text(), QStringLiteral("OPERATOR"));
        // The form reloads the stored "Operator", not the typed "changed", and no password.
        QCOMPARE(m_users->descriptionEdit()->text(), QStringLiteral("Operator"));
        QVERIFY(m_users->passwordEdit()->text().isEmpty());
        QVERIFY(!m_users->isModified());

        // A new group.
        UiPrompt::clearHistory();
        // A new group is refused in the same way.
        m_groups->addButton()->click();
        QTest::keyClicks(m_groups->nameEdit(), QStringLiteral("night"));
        m_groups->saveButton()->click();
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save group"));
        QCOMPARE(m_groups->manager().findRow(QStringLiteral("NIGHT")), -1);
        QCOMPARE(query(m_db, QStringLiteral("SELECT count(*) FROM groups WHERE groupname = 'NIGHT'")),
                 (Rows{{"0"}}));
        close();

        // The stored password is the one that logs in.
        CUserGroupDataBase check;
        // A fresh store logs OPERATOR in with its built-in password and not with the refused one.
        QVERIFY(check.login(QStringLiteral("OPERATOR"), operatorPassword));
        QVERIFY(!check.login(QStringLiteral("OPERATOR"), QStringLiteral("new one")));
    }


    // A child that takes the users database's write lock (with a change it
    // never commits) when told "hold", and lets it go when told "release".
    // A program writing to the users database, as told line by line:
    // "exclusive" holds it with BEGIN EXCLUSIVE ("@held"), "release" lets
    // go ("@released"), "loop <file>" commits a change again and again
    // ("@looping" after the first) until the file exists ("@stopped <n>"),
    // and "crash" ends the program in the middle of a write that reached
    // the file, leaving its journal behind.
    void writerInChild()
    {
        // The writer's own connection, waiting up to 20 s for locks.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(qEnvironmentVariable("TOMBRA_USERS_DB"));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=20000"));
        QVERIFY(db.open());
        // Answers go to stdout marked '@' and are flushed at once, since the parent blocks for
        // them.
        auto say = [](const QByteArray &line) {
            std::fputs(("@" + line + "\n").constData(), stdout);
            std::fflush(stdout);
        };
        auto run = [&db](const QString &sql) { return QSqlQuery(db).exec(sql); };
        QTextStream in(stdin);
        for (;;) {
            const QString line = in.readLine();
            if (line == QLatin1String("exclusive")) {
                say(run(QStringLiteral("BEGIN EXCLUSIVE")) ? "held" : "not held");
            } else if (line == QLatin1String("release")) {
                say(run(QStringLiteral("ROLLBACK")) ? "released" : "not released");
            } else if (line.startsWith(QLatin1String("loop "))) {
                const QString stop = line.mid(5);
                int commits = 0;
                while (!QFile::exists(stop)) {
                    // A change that cannot take the lock or cannot commit is rolled back and tried
                    // again on the next pass.
                    if (run(QStringLiteral("BEGIN IMMEDIATE"))) {
                        run(QStringLiteral("UPDATE users SET description = '%1' WHERE username = 'GUEST'")
                                .arg(commits));
                        if (run(QStringLiteral("COMMIT")))
                            ++commits;
                        else
                            run(QStringLiteral("ROLLBACK"));
                    }
                    // "looping" is said once, after the first commit.
                    if (commits == 1)
                        say("looping");
                    QThread::usleep(500);
                }
                say("stopped " + QByteArray::number(commits));
            } else if (line == QLatin1String("crash")) {
                // The journal is written without waiting for the disk, and
                // the changed pages go to the file as the cache fills.
                run(QStringLiteral("PRAGMA synchronous = OFF"));
                run(QStringLiteral("PRAGMA cache_size = 10"));
                run(QStringLiteral("BEGIN IMMEDIATE"));
                run(QStringLiteral("DELETE FROM groups"));
                run(QStringLiteral("UPDATE users SET actived = 0"));
                // 400 inserts of over 200 characters each outgrow a 10-page cache, so changed
                // pages reach the file before the exit.
                for (int i = 0; i < 400; ++i)
                    run(QStringLiteral("INSERT INTO permissions (groupname, action, permissions) "
                                       "VALUES ('ADMINISTRATOR', '%1', 1)")
                            .arg(QString(200, QLatin1Char('x')) + QString::number(i)));
                std::fflush(stdout);
                // _Exit ends the process without cleanup, so the transaction is neither committed
                // nor rolled back and its journal stays.
                std::_Exit(0);
            } else {
                // Any other line, "end" or the end of input, closes the connection.
                break;
            }
        }
        db.close();
    }

    // Starts writerInChild on this test's users database.
    void startWriter(QProcess *child)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_USERS_DB"), CUserGroupDataBase::databasePath());
        // The child runs the current test function with the task "writer", which sends it to
        // writerInChild.
        ChildProcess::start(child, {QStandardPaths::findExecutable(QStringLiteral("env"))},
                            QString::fromLatin1(QTest::currentTestFunction()), QStringLiteral("writer"), env);
        QVERIFY(child->waitForStarted());
    }

    static void endWriter(QProcess *child)
    {
        child->write("end\n");
        if (!child->waitForFinished(30000))
            child->kill();
        child->waitForFinished();
    }

    // Whether SQLite finds these bytes a whole database (its own check of
    // every page), looked at in a copy of their own.
    static bool sqliteFindsWhole(const QByteArray &bytes)
    {
        // The folder and its copy are removed when the function returns, after the connection is
        // gone.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("copy.db"));
        QFile copy(path);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
            return false;
        copy.close();
        bool whole = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("quick check"));
            db.setDatabaseName(path);
            // quick_check gives one row "ok" for a sound file; an open that fails or any other
            // answer means not whole.
            whole = db.open() && query(db, QStringLiteral("PRAGMA quick_check")) == Rows{{QStringLiteral("ok")}};
            db.close();
        }
        // The connection is removed only after its QSqlDatabase left the block.
        QSqlDatabase::removeDatabase(QStringLiteral("quick check"));
        return whole;
    }

    void holdLockInChild()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        db.setDatabaseName(qEnvironmentVariable("TOMBRA_USERS_DB"));
        QVERIFY(db.open());
        QTextStream in(stdin);
        for (;;) {
            const QString line = in.readLine();
            QByteArray answer;
            if (line == QLatin1String("hold")) {
                QSqlQuery begin(db);
                // BEGIN IMMEDIATE takes the write lock, and the update keeps a change pending
                // under it until ROLLBACK.
                answer = begin.exec(QStringLiteral("BEGIN IMMEDIATE"))
                                 && QSqlQuery(db).exec(QStringLiteral("UPDATE users SET description = 'held'"))
                             ? "held"
                             : "not held";
            } else if (line == QLatin1String("release")) {
                // Rolling back lets the lock go and drops the pending change.
                answer = QSqlQuery(db).exec(QStringLiteral("ROLLBACK")) ? "released" : "not released";
            } else {
                break;
            }
            std::fputs(("@" + answer + "\n").constData(), stdout);
            std::fflush(stdout);
        }
        db.close();
    }

    // A child of the stale-dialog check, logged in as `actor`: opens the
    // dialog, refreshes it, prepares one change in its forms or saves it,
    // as told line by line; answers each line with a marked line.
    void staleInChild(const QString &actor)
    {
        SettingsStoreAt store(qEnvironmentVariable("TOMBRA_CONFIG_BASE"));
        auto say = [](const QByteArray &line) {
            std::fputs(("@" + line + "\n").constData(), stdout);
            std::fflush(stdout);
        };
        QTextStream in(stdin);
        std::unique_ptr<QUserPermissionDialog> dialog;
        QString pending;
        // Every question in the child is answered Yes.
        UiPrompt::setHandler([](const UiPrompt::Request &) { return UiPrompt::Reply::button_(QMessageBox::Yes); });
        for (;;) {
            const QString line = in.readLine();
            // A closed stdin or "end" ends the child.
            if (line.isNull() || line == QLatin1String("end"))
                return;
            if (line == QLatin1String("open")) {
                // The old dialog is destroyed before the new one is made.
                dialog.reset();
                dialog.reset(new QUserPermissionDialog);
                dialog->setActingAccount(actor);
                pending.clear();
                say("open");
                continue;
            }
            // Any other line before the first open ends the child.
            if (!dialog)
                return;
            UserWidget *users = dialog->userPage();
            GroupWidget *groups = dialog->groupPage();
            if (line == QLatin1String("poll")) {
                // "polled 1" when the refresh found a change.
                say(dialog->refreshIfChanged() ? "polled 1" : "polled 0");
                continue;
            }
            const QStringList words = line.split(' ');
            if (words.value(0) == QLatin1String("prepare")) {
                const QString kind = words.value(1);
                const QString target = words.value(2);
                const QString argument = words.value(3);
                bool possible = true;
                if (kind == QLatin1String("add")) {
                    users->addButton()->click();
                    type(users->nameEdit(), target);
                    type(users->passwordEdit(), QStringLiteral("pw"));
                    type(users->confirmEdit(), QStringLiteral("pw"));
                } else if (kind == QLatin1String("deny") || kind == QLatin1String("delgroup")) {
                    possible = rowOf(groups, groups->manager(), QStringLiteral("groupname"), target) >= 0;
                    if (possible && kind == QLatin1String("deny")) {
                        // deny is possible only while Menu_File is still ticked; unticking it
                        // denies the whole File branch.
                        possible = groups->itemByKey("Menu_File")->checkState(0) == Qt::Checked;
                        groups->itemByKey("Menu_File")->setCheckState(0, Qt::Unchecked);
                    }
                } else {
                    possible = rowOf(users, users->manager(), QStringLiteral("username"), target) >= 0;
                    if (possible && kind == QLatin1String("off")) {
                        // off is possible only on an active account.
                        possible = users->activeBox()->isChecked();
                        users->activeBox()->setChecked(false);
                    }
                }
                if (possible && (kind == QLatin1String("move") || kind == QLatin1String("add"))) {
                    const int index = users->groupBox()->findText(argument);
                    possible = index >= 0;
                    // A group missing from the box gives index -1.
                    users->groupBox()->setCurrentIndex(index);
                }
                // A possible change is kept pending; an impossible one makes the forms reload
                // their current rows, or row 0, so no draft stays.
                if (possible) {
                    pending = kind;
                } else {
                    // Nothing to keep: the forms show their rows again.
                    users->setValue(qMax(users->currentRow(), 0));
                    groups->setValue(qMax(groups->currentRow(), 0));
                }
                say(possible ? "prepared" : "absent");
                continue;
            }
            if (line != QLatin1String("commit"))
                return;
            UiPrompt::clearHistory();
            // The pending kind picks the page command, as its button would.
            if (pending == QLatin1String("deluser"))
                users->delRow();
            else if (pending == QLatin1String("delgroup"))
                groups->delRow();
            else if (pending == QLatin1String("deny"))
                groups->saveValue();
            else
                users->saveValue();
            pending.clear();
            QStringList told;
            for (const UiPrompt::Request &request : UiPrompt::history()) {
                // Questions are left out; what remains is what the child was told.
                if (request.icon != QMessageBox::Question)
                    told << request.text;
            }
            // A lost account answers "lost" whatever was told; otherwise nothing told means
            // stored, and anything told is sent with its newlines flattened.
            if (dialog->actingAccountLost())
                say("lost " + told.join(QLatin1Char('|')).toUtf8().replace('\n', ' '));
            else if (told.isEmpty())
                say("stored");
            else
                say("refused " + told.join(QLatin1Char('|')).toUtf8().replace('\n', ' '));
        }
    }

    // A child of the race: takes the right of the account `other` away when
    // told, in the way told (a line of RaceKinds), then "go"; answers with
    // "@ready" and then "@stored" or "@refused" (or what it was told).
    void raceInChild(const QString &other)
    {
        SettingsStoreAt store(qEnvironmentVariable("TOMBRA_CONFIG_BASE"));
        auto say = [](const QByteArray &line) {
            std::fputs(("@" + line + "\n").constData(), stdout);
            std::fflush(stdout);
        };
        QTextStream in(stdin);
        if (in.readLine() != QLatin1String("open"))
            return;
        QUserPermissionDialog dialog;
        // Open means no error text, an open connection and all three models.
        const bool opened = dialog.store().errorText().isEmpty() && dialog.store().database().isOpen()
                            && dialog.store().usersModel()
                            && dialog.store().groupsModel() && dialog.store().permissionsModel();
        say(opened ? QByteArray("open") : "not open: " + dialog.store().errorText().toUtf8());
        UserWidget *users = dialog.userPage();
        GroupWidget *groups = dialog.groupPage();
        const QString otherGroup = raceGroup(other);
        for (;;) {
            const QString kind = in.readLine();
            if (kind.isNull() || !RaceKinds.contains(kind))
                return;
            // Each round starts from the tables as stored after the parent's reset.
            dialog.refresh();
            // The other account and its group are loaded into both forms.
            const int userRow = rowOf(users, users->manager(), QStringLiteral("username"), other);
            users->setValue(userRow);
            const int groupRow = rowOf(groups, groups->manager(), QStringLiteral("groupname"), otherGroup);
            groups->setValue(groupRow);
            if (kind == QLatin1String("active"))
                users->activeBox()->setChecked(false);
            else if (kind == QLatin1String("group"))
                users->groupBox()->setCurrentText(QStringLiteral("BASIC"));
            else if (kind == QLatin1String("rights"))
                groups->itemByKey("Menu_File")->setCheckState(0, Qt::Unchecked);
            say("ready");
            if (in.readLine() != QLatin1String("go"))
                return;
            // The first write of the change lingers a little, as a slow
            // disk would make it: the other program's change comes while
            // this one is under way.
            bool lingered = false;
            // The first write sleeps 10 ms and every write is let through, so the two children's
            // changes overlap.
            UsersChange::setFaultInjector([&lingered](const QString &) {
                if (!lingered)
                    QThread::msleep(10);
                lingered = true;
                return false;
            });
            UiPrompt::clearHistory();
            if (kind == QLatin1String("delete")) {
                answer(QMessageBox::Yes);
                users->deleteButton()->click();
            } else if (kind == QLatin1String("delete group")) {
                answer(QMessageBox::Yes);
                groups->deleteButton()->click();
            } else if (kind == QLatin1String("rights")) {
                groups->saveButton()->click();
            } else {
                users->saveButton()->click();
            }
            UsersChange::setFaultInjector({});
            QStringList told;
            for (const UiPrompt::Request &request : UiPrompt::history()) {
                if (request.icon != QMessageBox::Question)
                    told << request.text;
            }
            // Any message other than the guard's text alone is passed on as it is, for the
            // parent's failure message.
            say(told.isEmpty() ? QByteArray("stored")
                : told == QStringList{ManagementGuard::refusalText()} ? QByteArray("refused")
                                                                      : told.join(QLatin1Char('|')).toUtf8());
        }
    }
};

TOMBRA_TEST_MAIN(TestUserManagement)
#include "tst_usermanagement.moc"
