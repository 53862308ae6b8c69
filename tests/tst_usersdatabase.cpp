/*
 * Tests the users database store from end to end. It covers the seeding of a fresh file (four
 * groups, five accounts with hashed passwords, permission rows), login refusals, the denied lists
 * each group yields, and whether the permission tree and its key maps agree. It also checks how
 * the store, its login and AccountRights::readNow judge damaged, foreign, unreadable, half-made or
 * concurrently made files. Every test starts with no database file, because init deletes it, and
 * initTestCase lowers the hash cost so that seeding is quick. Several tests run their own test
 * function again in child processes, told apart by ChildProcess::task(), to race stores, run as
 * another account or be killed midway. The helpers in the anonymous namespace use connections of
 * their own or raw file bytes, so their checks do not pass through the store under test.
 */
#include "support/ChildProcess.h"
#include "support/SettingsStoreAt.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/DataCipher.h"
#include "users/AccountRights.h"
#include "users/CUserGroupDataBase.h"
#include "users/PermissionKeys.h"
#include "users/UsersSchema.h"

#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTextStream>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs sql and returns every result row as strings, one list per row, in query order. A statement
// that fails to execute gives an empty list, so a comparison with the expected rows fails instead
// of the helper stopping the test.
QList<QStringList> tableRows(const QSqlDatabase &db, const QString &sql)
{
    QList<QStringList> rows;
    QSqlQuery q(db);
    if (!q.exec(sql))
        return rows;
    while (q.next()) {
        QStringList row;
        // For a SELECT the record count is the number of selected columns, so each row list holds
        // one string per column, in select order.
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString();
        rows << row;
    }
    return rows;
}

// Prepares sql and binds values by position, in order, then returns whether it executed. With no
// values the statement runs as written, which is how the DROP TABLE and DELETE texts below are
// used.
bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

// Adds or replaces an account and makes the store see it.
void putUser(CUserGroupDataBase &store, const QString &name, const QString &group, const QString &stored,
             int active = 1)
{
    // Deleting first turns putUser into a replace. A second call for the same name leaves one row,
    // whatever constraints the users table has.
    QVERIFY(exec(store.database(), QStringLiteral("DELETE FROM users WHERE username = ?"), {name}));
    QVERIFY(exec(store.database(),
                 QStringLiteral("INSERT INTO users (username, description, groupname, password, actived) "
                                "VALUES (?, '', ?, ?, ?)"),
                 {name, group, stored, active}));
    // The store's users model holds the rows of its last select. Without this reselect, a login
    // through the store could miss a row written through the raw connection.
    QVERIFY(store.usersModel()->select());
}

// Inserts one row per key for group, each with permissions 1, inside a single transaction, so that
// hundreds of rows (600 in storedKeysAreSortedThroughTheMaps) commit as one write. A key given
// twice becomes two rows.
void putPermissions(CUserGroupDataBase &store, const QString &group, const QStringList &keys)
{
    QSqlDatabase db = store.database();
    QVERIFY(db.transaction());
    for (const QString &key : keys)
        QVERIFY(exec(store.database(),
                     QStringLiteral("INSERT INTO permissions (groupname, action, permissions) VALUES (?, ?, 1)"),
                     {group, key}));
    QVERIFY(db.commit());
    // Reselects the permissions model so that the store reads the rows just committed.
    QVERIFY(store.permissionsModel()->select());
}

// Returns the whole file as bytes, or an empty array when the file cannot be opened (missing, or a
// folder). Tests take these bytes before and after a step to show that the step left the file as
// it was.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the statements on the SQLite file at path (made when missing)
// through a connection of its own.
bool runStatements(const QString &path, const QStringList &statements, QString *why)
{
    bool ok = true;
    {
        // A named connection of its own, apart from any store's. The inner block ends before
        // removeDatabase, because the connection may be removed only once every QSqlDatabase and
        // QSqlQuery on it is gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("statements"));
        db.setDatabaseName(path);
        ok = db.open();
        for (const QString &sql : statements) {
            QSqlQuery query(db);
            // After the first failure ok stays false and the remaining statements are skipped, so
            // why keeps the first failing statement with its error. If the open itself fails, why
            // is left as it was.
            if (ok && !query.exec(sql)) {
                *why = sql + QStringLiteral(": ") + query.lastError().text();
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("statements"));
    return ok;
}

// Passes on all but the warnings and debug lines of the program.
QtMessageHandler s_quietPrevious = nullptr;
// Passes info, critical and fatal messages on to the handler recorded before this one, and drops
// warnings and debug lines. If no earlier handler was recorded, nothing is passed on.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtWarningMsg && type != QtDebugMsg && s_quietPrevious)
        s_quietPrevious(type, context, message);
}

} // namespace

// Each slot works on the file at CUserGroupDataBase::databasePath(). A store built in a test
// therefore meets a first start unless the test writes the file itself.
class TestUsersDatabase : public QObject
{
    Q_OBJECT
private slots:
    // The lowest libsodium Argon2 cost for hashes made in this process. Each first open hashes
    // five seeded passwords, and many tests open several stores.
    void initTestCase()
    {
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }
    // QFile::remove deletes only a regular file, which is why the test that puts a folder at this
    // path removes that folder itself.
    void init() { QFile::remove(CUserGroupDataBase::databasePath()); }

    void aFreshFolderGetsSeededTables()
    {
        QVERIFY(!QFile::exists(CUserGroupDataBase::databasePath()));
        CUserGroupDataBase store;
        QVERIFY(QFile::exists(CUserGroupDataBase::databasePath()));
        QVERIFY(store.errorText().isEmpty());
        const QSqlDatabase db = store.database();

        QCOMPARE(tableRows(db, QStringLiteral("SELECT id, groupname, description FROM groups")),
                 (QList<QStringList>{{"1", "ADMINISTRATOR", "All Right"},
                                     {"2", "OPERATOR", "Edit db + print"},
                                     {"3", "BASIC", "Only Print"},
                                     {"4", "DESIGNER", "Create design+db"}}));
        // The users table has six columns, and the sixth is spelled actived. Every insert and
        // update in these tests uses that spelling.
        QCOMPARE(db.record(QStringLiteral("users")).count(), 6);
        QCOMPARE(db.record(QStringLiteral("users")).fieldName(5), QStringLiteral("actived"));
        QCOMPARE(tableRows(db, QStringLiteral("SELECT id, username, description, groupname, actived FROM users")),
                 (QList<QStringList>{{"1", "ADMINISTRATOR", "Administrator", "ADMINISTRATOR", "1"},
                                     {"2", "OPERATOR", "Operator", "OPERATOR", "1"},
                                     {"3", "BASICOPERATOR", "Only Print", "BASIC", "1"},
                                     {"4", "DESIGNER", "Create design+db", "DESIGNER", "1"},
                                     {"5", "GUEST", "guest", "OPERATOR", "1"}}));

        // Every seeded password is hashed, salted apart, and checks against its
        // configured initial password only.
        const QList<QStringList> passwords = tableRows(db, QStringLiteral("SELECT username, password FROM users"));
        QSet<QString> distinct;
        for (const QStringList &row : passwords) {
            // An Argon2id encoded hash carries its own salt and cost. On failure the row's user
            // name is printed.
            QVERIFY2(row.at(1).startsWith(QStringLiteral("$argon2id$")), qPrintable(row.at(0)));
            const QString initial = CUserGroupDataBase::initialPassword(row.at(0));
            QVERIFY(!initial.isEmpty());
            // The initial password must not appear anywhere inside the stored text, so the row
            // holds no readable copy of it.
            QVERIFY(!row.at(1).contains(initial));
            QVERIFY(CUserGroupDataBase::verifyPassword(initial, row.at(1)));
            // The initial password with one character added is refused, so typing the password
            // followed by extra text does not pass the check.
            QVERIFY(!CUserGroupDataBase::verifyPassword(initial + QLatin1Char('x'), row.at(1)));
            distinct << row.at(1);
        }
        // Five users give five different hash strings: no two seeded rows share a stored value.
        QCOMPARE(distinct.size(), 5);

        const QList<QStringList> permissions =
            tableRows(db, QStringLiteral("SELECT groupname, action, permissions FROM permissions"));
        // The rows are compared by position. The BASIC count of 66, the first DESIGNER row at
        // index 66 and the first OPERATOR row at index 74 pin the seeding order of the groups as
        // well as the total.
        QCOMPARE(permissions.size(), 96);
        QStringList groupsInOrder;
        for (const QStringList &row : permissions) {
            // Every seeded row carries permissions 1. storedKeysAreSortedThroughTheMaps shows that
            // such rows become the denied lists of their group.
            QCOMPARE(row.at(2), QStringLiteral("1"));
            groupsInOrder << row.at(0);
        }
        QCOMPARE(groupsInOrder.count(QStringLiteral("BASIC")), 66);
        QCOMPARE(groupsInOrder.indexOf(QStringLiteral("DESIGNER")), 66);
        QCOMPARE(groupsInOrder.indexOf(QStringLiteral("OPERATOR")), 74);
        QCOMPARE(permissions.first().at(1), QStringLiteral("Menu_File_New"));
        QCOMPARE(permissions.last().at(1), QStringLiteral("Dialog_UserManagement_EditGroup"));

        // The administrator logs in with the configured password and is denied nothing.
        QVERIFY(store.login(QStringLiteral("ADMINISTRATOR"), CUserGroupDataBase::initialPassword("ADMINISTRATOR")));
        // After the administrator logs in, its lists are empty. deniedListsOfTheBuiltInGroups
        // checks that the lists belong to the logged-in name only.
        QVERIFY(store.deniedMenuActions(QStringLiteral("ADMINISTRATOR")).isEmpty());
        QVERIFY(store.deniedDialogItems(QStringLiteral("ADMINISTRATOR")).isEmpty());
    }

    // A second open keeps the rows as they are, the built-in groups'
    // included.
    void aSecondOpenKeepsTheRows()
    {
        {
            // The first store is destroyed at the closing brace, so the store below opens the file
            // from disk with BASIC's groups row and DESIGNER's permission rows already gone.
            CUserGroupDataBase store;
            QVERIFY(exec(store.database(), QStringLiteral("DELETE FROM groups WHERE groupname = 'BASIC'")));
            QVERIFY(exec(store.database(), QStringLiteral("DELETE FROM permissions WHERE groupname = 'DESIGNER'")));
        }
        CUserGroupDataBase store;
        QVERIFY(store.isOpen());
        QCOMPARE(tableRows(store.database(), QStringLiteral("SELECT groupname FROM groups")).size(), 3);
        // 88 is the 96 seeded rows less DESIGNER's 8, which run from index 66 to 73 in the seeded
        // order. Deleting the BASIC group left its 66 permission rows and its account untouched,
        // and nothing was added back.
        QCOMPARE(tableRows(store.database(), QStringLiteral("SELECT * FROM permissions")).size(), 88);
        QCOMPARE(tableRows(store.database(), QStringLiteral("SELECT * FROM users")).size(), 5);
    }

    // A database that lacks one of the program's tables (and holds the
    // others) is told and never changed: the operator's accounts, password
    // and narrowed groups are not replaced by the built-in ones. Opening it
    // (the login, User Account) is refused with the table named, and the
    // check of the logged-in account grants nothing.
    void aDatabaseMissingOneOfItsTablesIsToldAndKept_data()
    {
        // One row per table the schema names, so each table is tested missing in turn.
        QTest::addColumn<QString>("table");
        for (const QString &table : UsersSchema::tables())
            QTest::newRow(qPrintable(table)) << table;
    }

    void aDatabaseMissingOneOfItsTablesIsToldAndKept()
    {
        QFETCH(QString, table);
        const QString admin = QStringLiteral("ADMINISTRATOR");
        {
            CUserGroupDataBase store;
            QVERIFY(store.isOpen());
            // OPERATOR's seeded rows are replaced by a single printAct row. A reseeded or repaired
            // file would then differ from the kept bytes, and the byte comparison below would
            // catch it.
            QVERIFY(exec(store.database(), QStringLiteral("DELETE FROM permissions WHERE groupname = 'OPERATOR'")));
            putPermissions(store, QStringLiteral("OPERATOR"), {QStringLiteral("printAct")});
            // The table is dropped through the store's own connection, and the store closes at the
            // brace before the file bytes are taken.
            QVERIFY(exec(store.database(), QStringLiteral("DROP TABLE %1").arg(table)));
        }
        const QString path = CUserGroupDataBase::databasePath();
        // kept holds the bytes after the drop. Every step below, the refused create calls
        // included, must leave them identical.
        const QByteArray kept = readAll(path);
        const QString told = QStringLiteral("The users database has no table %1").arg(table);
        // GUEST is seeded into the OPERATOR group. For each of the three accounts the check reads
        // Unreadable, names the missing table, and allows even printAct, the one key written
        // above, to no one.
        for (const QString &name : {admin, QStringLiteral("OPERATOR"), QStringLiteral("GUEST")}) {
            const AccountRights rights = AccountRights::readNow(name);
            QCOMPARE(int(rights.standing), int(AccountRights::Unreadable));
            QVERIFY2(rights.reason.contains(told), qPrintable(rights.reason));
            QVERIFY(!rights.allows(QStringLiteral("printAct")));
        }
        CUserGroupDataBase store;
        QVERIFY(!store.isOpen());
        QVERIFY2(store.errorText().contains(told), qPrintable(store.errorText()));
        QVERIFY(!store.login(admin, CUserGroupDataBase::initialPassword("ADMINISTRATOR")));
        // Each create call is refused as well, so no entry point of the store rebuilds the missing
        // table inside the operator's file.
        QVERIFY(!store.createUsersTable() && !store.createGroupsTable() && !store.createPermissionsTable());
        QCOMPARE(readAll(path), kept);
        // After the refused store, the check still grants nothing: the refusal left the file as it
        // was.
        QVERIFY(!AccountRights::readNow(admin).granted());
    }

    void theConfiguredInitialPasswordIsSeeded()
    {
        // The setting is written before the store is made and removed right after. Only the
        // seeding reads it, so the login below proves the hash came from the configured text,
        // while initialPassword, read with the setting gone, no longer matches.
        AppSettings::setValue(QStringLiteral("Security"), QStringLiteral("InitialPassword_DESIGNER"),
                              QStringLiteral("Changed at set-up"));
        CUserGroupDataBase store;
        AppSettings::remove(QStringLiteral("Security"), QStringLiteral("InitialPassword_DESIGNER"));
        QVERIFY(store.login(QStringLiteral("DESIGNER"), QStringLiteral("Changed at set-up")));
        QVERIFY(!store.login(QStringLiteral("DESIGNER"), CUserGroupDataBase::initialPassword("DESIGNER")));
    }

    void loginRefusals_data()
    {
        // Each row stores one account with name, group, stored password and active flag, then logs
        // in with typedName and typed. error is the exact errorText expected, or empty when the
        // login must succeed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error"); // empty: accepted

        const QString hashed = CUserGroupDataBase::hashPassword(QStringLiteral("Secret 1"));
        // legacy is the older stored form produced by DataCipher's passwdCryption. The check that
        // it is not in the hashed form makes sure the older-form rows really go down the older
        // path.
        const QString legacy = DataCipher().passwdCryption(QStringLiteral("Secret 1"), true);
        QVERIFY(!legacy.isEmpty() && !CUserGroupDataBase::isHashedForm(legacy));
        // The same password enciphered under a DataCipher built with another key. Its row expects
        // Password incorrect.
        const QString otherKey = DataCipher(0x1122334455667788ULL).encryptToBase64(QStringLiteral("Secret 1"));

        QTest::newRow("accepted") << "ALICE" << "BASIC" << hashed << 1 << "ALICE" << "Secret 1" << "";
        QTest::newRow("unknown user") << "ALICE" << "BASIC" << hashed << 1 << "BOB" << "Secret 1"
                                      << "User name does not exist.";
        // A name stored otherwise (in lower case, as an older database may
        // hold it) that shows alike is the account's name.
        QTest::newRow("a name that shows alike") << "alice" << "BASIC" << hashed << 1 << "ALICE" << "Secret 1"
                                                 << "";
        // The account is inactive and the password is wrong, yet the reply is the inactive one, so
        // the active flag is judged before the password.
        QTest::newRow("inactive before password") << "ALICE" << "BASIC" << hashed << 0 << "ALICE" << "wrong"
                                                  << "User name is unavailable.";
        // An empty group string on an account that is otherwise valid.
        QTest::newRow("no group") << "ALICE" << "" << hashed << 1 << "ALICE" << "Secret 1"
                                  << "The user has no associated groups.";
        // The passwords differ only in the case of their first letter, so the comparison is
        // case-sensitive.
        QTest::newRow("wrong password") << "ALICE" << "BASIC" << hashed << 1 << "ALICE" << "secret 1"
                                        << "Password incorrect.";
        QTest::newRow("older form accepted") << "ALICE" << "BASIC" << legacy << 1 << "ALICE" << "Secret 1" << "";
        QTest::newRow("older form, wrong password") << "ALICE" << "BASIC" << legacy << 1 << "ALICE" << "Secret"
                                                    << "Password incorrect.";
        QTest::newRow("older form under another key") << "ALICE" << "BASIC" << otherKey << 1 << "ALICE"
                                                      << "Secret 1" << "Password incorrect.";
        // A stored value that does not decipher into a password is answered with the ordinary
        // password message.
        QTest::newRow("older form that does not decipher") << "ALICE" << "BASIC" << "bm90IGEgY29udGFpbmVy" << 1
                                                           << "ALICE" << "not a container"
                                                           << "Password incorrect.";
        // With an empty stored password, any typed text is refused.
        QTest::newRow("no stored password") << "ALICE" << "BASIC" << "" << 1 << "ALICE" << "x"
                                            << "Password incorrect.";
        // Rights fail closed: a group that is not a row of groups grants
        // nothing, and says so only to who knows the password.
        QTest::newRow("group without a groups row") << "ALICE" << "NOWHERE" << hashed << 1 << "ALICE"
                                                    << "Secret 1" << "The user's group does not exist.";
        // With a wrong password the missing group is not revealed: the reply is Password
        // incorrect, not the group message.
        QTest::newRow("group without a groups row, wrong password") << "ALICE" << "NOWHERE" << hashed << 1
                                                                   << "ALICE" << "Secret" << "Password incorrect.";
    }

    void loginRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, group);
        QFETCH(QString, stored);
        QFETCH(int, active);
        QFETCH(QString, typedName);
        QFETCH(QString, typed);
        QFETCH(QString, error);

        CUserGroupDataBase store;
        putUser(store, name, group, stored, active);
        // A failed login leaves the lists of the last success in place.
        QVERIFY(store.login(QStringLiteral("OPERATOR"), CUserGroupDataBase::initialPassword("OPERATOR")));
        const QStringList before = store.deniedMenuActions(QStringLiteral("OPERATOR"));

        // login returns true exactly when the row expects no error.
        QCOMPARE(store.login(typedName, typed), error.isEmpty());
        if (error.isEmpty()) {
            // After a successful login as the stored account, OPERATOR is no longer the logged-in
            // name, so its lists read empty.
            QVERIFY(store.deniedMenuActions(QStringLiteral("OPERATOR")).isEmpty());
        } else {
            QCOMPARE(store.errorText(), error);
            QCOMPARE(store.deniedMenuActions(QStringLiteral("OPERATOR")), before);
        }
        // Stored older-form rows are never rewritten.
        QSqlQuery q(store.database());
        // The password column is read back by the stored name. A successful older-form login
        // leaves the older form in place rather than rehashing it.
        q.prepare(QStringLiteral("SELECT password FROM users WHERE username = ?"));
        q.addBindValue(name);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toString(), stored);
    }

    void deniedListsOfTheBuiltInGroups_data()
    {
        // The expected denied lists of each built-in account, in the order the store returns them.
        // GUEST expects OPERATOR's lists because it is seeded into the OPERATOR group.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("menuActions");
        QTest::addColumn<QStringList>("propertyGroups");
        QTest::addColumn<QStringList>("docks");
        QTest::addColumn<QStringList>("dialogItems");

        // The six user-management dialog items, expected for every built-in account except
        // ADMINISTRATOR.
        const QStringList userManagement{"UserManagement_AddUser",  "UserManagement_DeleteUser",
                                         "UserManagement_EditUser", "UserManagement_AddGroup",
                                         "UserManagement_DeleteGroup", "UserManagement_EditGroup"};
        const QStringList operatorActions{"NewAct",    "SaveAsAct",    "UserAct",       "cutAct",
                                          "copyAct",   "pasteAct",     "duplicateAct",  "deleteAct",
                                          "fitToCardAct", "layoutAct", "selectAct",     "templateAct"};
        // ADMINISTRATOR expects all four lists empty.
        QTest::newRow("ADMINISTRATOR") << "ADMINISTRATOR" << QStringList() << QStringList() << QStringList()
                                       << QStringList();
        QTest::newRow("OPERATOR") << "OPERATOR" << operatorActions << QStringList{"CardSetup", "Basic"}
                                  << QStringList{"AlignToolBar"} << userManagement;
        QTest::newRow("GUEST") << "GUEST" << operatorActions << QStringList{"CardSetup", "Basic"}
                               << QStringList{"AlignToolBar"} << userManagement;
        QTest::newRow("DESIGNER") << "DESIGNER" << QStringList{"UserAct"} << QStringList() << QStringList()
                                  << userManagement;
        QTest::newRow("BASICOPERATOR")
            << "BASICOPERATOR"
            << QStringList{"NewAct",        "SaveAsAct",      "UserAct",        "redoAct",        "undoAct",
                           "cutAct",        "copyAct",        "pasteAct",       "duplicateAct",   "deleteAct",
                           "selectAllAct",  "fitToCardAct",   "bringToFrontAct", "bringForwardAct",
                           "sendBackwardAct", "sendToBackAct", "leftAct",       "hCenterAct",     "rightAct",
                           "rulerAct",      "gridAct",        "layoutAct",      "selectAct",      "rotateAct",
                           "textAct",       "imageAct",       "barcodeAct",     "barcode2DAct",   "rectAct",
                           "roundRectAct",  "lineAct",        "ellipseAct",     "polygonAct",     "polylineAct",
                           "bezierAct",     "dateAct",        "templateAct",    "pntblockAct",    "dbConnectAct"}
            << QStringList{"CardSetup", "Basic", "Outline/Fill", "Source", "Text", "Image", "Barcode", "Barcode2D"}
            << QStringList{"AlignToolBar", "ItemList", "ImageCrop"}
            << (QStringList{"OpenImageFile", "TextInput_MagTrack", "TextInput_Text", "TextInput_Barcode",
                            "TextInput_Barcode2D"}
                + userManagement);
    }

    void deniedListsOfTheBuiltInGroups()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, menuActions);
        QFETCH(QStringList, propertyGroups);
        QFETCH(QStringList, docks);
        QFETCH(QStringList, dialogItems);

        CUserGroupDataBase store;
        QVERIFY(store.login(user, CUserGroupDataBase::initialPassword(user)));
        QCOMPARE(store.deniedMenuActions(user), menuActions);
        QCOMPARE(store.deniedPropertyGroups(user), propertyGroups);
        QCOMPARE(store.deniedDocks(user), docks);
        QCOMPARE(store.deniedDialogItems(user), dialogItems);

        // Only the logged-in name gets the lists.
        for (const QString &other : {QString(), user.toLower(), QStringLiteral("ADMINISTRATOR ")}) {
            QVERIFY(store.deniedMenuActions(other).isEmpty());
            QVERIFY(store.deniedPropertyGroups(other).isEmpty());
            QVERIFY(store.deniedDocks(other).isEmpty());
            QVERIFY(store.deniedDialogItems(other).isEmpty());
        }
    }

    void storedKeysAreSortedThroughTheMaps()
    {
        CUserGroupDataBase store;
        // MIXED is a real groups row, so ALICE's login passes the group check.
        QVERIFY(exec(store.database(), QStringLiteral("INSERT INTO groups (groupname, description) VALUES ('MIXED', '')")));
        putUser(store, QStringLiteral("ALICE"), QStringLiteral("MIXED"), CUserGroupDataBase::hashPassword("pw"));
        // Hundreds of rows of other groups first: every row of the table counts.
        QStringList filler;
        for (int i = 0; i < 600; ++i)
            filler << QStringLiteral("Menu_Print");
        putPermissions(store, QStringLiteral("OTHER"), filler);
        // MIXED's rows are stored after OTHER's 600, so its lists come out only if the reading
        // gets past those rows.
        putPermissions(store, QStringLiteral("MIXED"),
                       {"Menu_Edit", "Menu_Edit_Cut", "Menu_Create_Webcam", "menu_print", "Menu-Print",
                        "TopLevel_Menu_Print", "Dock_Property", "Dock_Property_Outline/Fill", "Dock_DatabaseDock",
                        "Menu_Edit_Cut", "Dialog_TextInput", "Menu_Help_Language", "Dialog_OpenImageFile"});

        QVERIFY(store.login(QStringLiteral("ALICE"), QStringLiteral("pw")));
        // Menu_Edit_Cut gives cutAct, Menu_Create_Webcam gives camAct, the second Menu_Edit_Cut
        // gives cutAct again and Menu_Help_Language gives languageBtn, all in stored order.
        // Menu_Edit (a parent), menu_print, Menu-Print and TopLevel_Menu_Print give nothing.
        QCOMPARE(store.deniedMenuActions("ALICE"), (QStringList{"cutAct", "camAct", "cutAct", "languageBtn"}));
        // Dock_Property is a parent and gives nothing, while Dock_Property_Outline/Fill gives its
        // last part.
        QCOMPARE(store.deniedPropertyGroups("ALICE"), QStringList{"Outline/Fill"});
        QCOMPARE(store.deniedDocks("ALICE"), QStringList{"DatabaseDock"});
        // Dialog_TextInput gives nothing and Dialog_OpenImageFile gives OpenImageFile, so only
        // dialog leaves reach the list.
        QCOMPARE(store.deniedDialogItems("ALICE"), QStringList{"OpenImageFile"});
    }

    void theTreeAndTheMapsAgree()
    {
        using namespace PermissionKeys;
        // The children of TopLevel are the three roots, in this order.
        QCOMPARE(permissionChildKeys(QStringLiteral("TopLevel")), (QStringList{"Menu", "Dock", "Dialog"}));
        // Leaves, spellings of another case and the empty string have no children. Webcam is among
        // them, though Menu_Create_Webcam has an entry in the menu map.
        for (const char *leaf : {"Print", "Text", "AddUser", "menu", "Webcam", ""})
            QVERIFY2(permissionChildKeys(QString::fromLatin1(leaf)).isEmpty(), leaf);

        const KeyMaps &maps = keyMaps();
        // The four maps hold 91 entries between them.
        QCOMPARE(maps.menuActions.size() + maps.propertyGroups.size() + maps.docks.size()
                     + maps.dialogItems.size(),
                 91);

        QStringList leaves;
        QStringList parents;
        // A node key is its tree path joined with underscores, for example Menu_Edit_Cut. It
        // counts as a leaf when its last section has no children.
        for (const QString &key : allNodeKeys()) {
            if (!key.contains(QLatin1Char('_')))
                continue; // the three top-level nodes are never stored
            (permissionChildKeys(key.section(QLatin1Char('_'), -1)).isEmpty() ? leaves : parents) << key;
        }
        // 90 leaves, each in exactly one map, and 11 parents, in none. Together with the 91
        // entries, this leaves exactly one map entry that is no leaf: Menu_Create_Webcam, checked
        // below as absent from the leaves.
        QCOMPARE(leaves.size(), 90);
        QCOMPARE(parents.size(), 11);
        for (const QString &key : qAsConst(leaves)) {
            const int hits = int(maps.menuActions.contains(key)) + int(maps.propertyGroups.contains(key))
                             + int(maps.docks.contains(key)) + int(maps.dialogItems.contains(key));
            QVERIFY2(hits == 1, qPrintable(key));
            // The prefix decides the map. Dock_Property_ is tested before the wider Dock_ so that
            // property groups are not taken for docks, and any other key belongs with the dialog
            // items.
            if (key.startsWith(QLatin1String("Dock_Property_")))
                QVERIFY(maps.propertyGroups.contains(key));
            else if (key.startsWith(QLatin1String("Dock_")))
                QVERIFY(maps.docks.contains(key));
            else if (key.startsWith(QLatin1String("Menu_")))
                QVERIFY(maps.menuActions.contains(key));
            else
                QVERIFY(maps.dialogItems.contains(key));
        }
        for (const QString &key : qAsConst(parents))
            QVERIFY2(!maps.menuActions.contains(key) && !maps.dialogItems.contains(key)
                         && !maps.docks.contains(key) && !maps.propertyGroups.contains(key),
                     qPrintable(key));
        QVERIFY(!leaves.contains(QStringLiteral("Menu_Create_Webcam")));
        QCOMPARE(maps.menuActions.value(QStringLiteral("Menu_Create_Webcam")), QStringLiteral("camAct"));
        QVERIFY(leaves.contains(QStringLiteral("Menu_Database_ConnectDisconnent")));
        // card4442Act is the value of no menu key, so no stored row can deny it.
        QVERIFY(!maps.menuActions.values().contains(QStringLiteral("card4442Act")));
    }

    void anUnreadableFileRefusesEveryLogin()
    {
        // A folder at the database path is a path that exists but cannot be opened as a database
        // file.
        QVERIFY(QDir().mkpath(CUserGroupDataBase::databasePath())); // a folder where the file should be
        CUserGroupDataBase store;
        // The error is the fixed text followed at once by the path, with no separator between
        // them.
        QVERIFY(store.errorText().startsWith(QStringLiteral("Read database fail!") + CUserGroupDataBase::databasePath()));
        // A store that did not read the file makes no users model.
        QVERIFY(!store.usersModel());
        QVERIFY(!store.login(QStringLiteral("ADMINISTRATOR"), QStringLiteral("x")));
        // The login says why.
        QVERIFY2(store.errorText().endsWith(QStringLiteral(": Not a regular file")), qPrintable(store.errorText()));
        // Removes the folder here because init's QFile::remove would not, and the next test
        // expects to start with no file at this path.
        QVERIFY(QDir(CUserGroupDataBase::databasePath()).removeRecursively());
    }

    // An account has rights only while the database shows it active in a
    // group that exists; what cannot be read grants nothing: every object
    // of the key maps is denied.
    void rightsFailClosed_data()
    {
        // change is SQL run on a freshly seeded file before the check, and standing is the
        // AccountRights value expected for GUEST afterwards.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("standing");
        QTest::newRow("as seeded") << "" << int(AccountRights::Granted);
        QTest::newRow("group deleted") << "DELETE FROM groups WHERE groupname = 'OPERATOR'"
                                       << int(AccountRights::GroupMissing);
        // Group names compare case-sensitively: after the rename, the row operator no longer
        // counts as GUEST's group OPERATOR.
        QTest::newRow("group renamed in case") << "UPDATE groups SET groupname = 'operator' WHERE groupname = 'OPERATOR'"
                                               << int(AccountRights::GroupMissing);
        QTest::newRow("no group") << "UPDATE users SET groupname = NULL WHERE username = 'GUEST'"
                                  << int(AccountRights::NoGroup);
        QTest::newRow("turned off") << "UPDATE users SET actived = 0 WHERE username = 'GUEST'"
                                    << int(AccountRights::Inactive);
        QTest::newRow("deleted") << "DELETE FROM users WHERE username = 'GUEST'" << int(AccountRights::NoAccount);
        // Renaming the permissions table away gives the same standing as dropping a table:
        // Unreadable.
        QTest::newRow("keys unreadable") << "ALTER TABLE permissions RENAME TO kept" << int(AccountRights::Unreadable);
        for (const QString &table : UsersSchema::tables())
            QTest::newRow(qPrintable(table + QStringLiteral(" gone"))) << QStringLiteral("DROP TABLE %1").arg(table)
                                                                      << int(AccountRights::Unreadable);
    }

    void rightsFailClosed()
    {
        QFETCH(QString, change);
        QFETCH(int, standing);
        {
            // The store closes at the brace, so the check below reads the changed file without any
            // store holding it.
            CUserGroupDataBase store;
            if (!change.isEmpty())
                QVERIFY(exec(store.database(), change));
        }
        const AccountRights rights = AccountRights::readNow(QStringLiteral("GUEST"));
        QCOMPARE(int(rights.standing), standing);
        const PermissionKeys::KeyMaps &maps = PermissionKeys::keyMaps();
        // As seeded, GUEST in OPERATOR is denied the six user-management dialog items and may
        // print.
        if (standing == AccountRights::Granted) {
            QCOMPARE(rights.dialogItems.size(), 6);
            QVERIFY(rights.allows(QStringLiteral("printAct")));
            return;
        }
        QVERIFY(!rights.reason.isEmpty());
        // The account fails closed: every menu action of the map is denied, and the other three
        // lists together hold as many entries as the other three maps. How those entries split
        // among the three lists is not compared.
        QCOMPARE(rights.menuActions.size(), maps.menuActions.size());
        QCOMPARE(rights.propertyGroups.size() + rights.docks.size() + rights.dialogItems.size(),
                 maps.propertyGroups.size() + maps.docks.size() + maps.dialogItems.size());
        QVERIFY(!rights.allows(QStringLiteral("printAct")));
        // A login is refused with the reason, once the password is right; a
        // store that is no users database of the program's is not opened.
        CUserGroupDataBase store;
        QVERIFY(!store.login(QStringLiteral("GUEST"), CUserGroupDataBase::initialPassword("GUEST")));
        // A file judged Unreadable is not opened by the store. For the other standings the store
        // opens the file, and the login fails with the same reason text the check gave.
        if (standing == AccountRights::Unreadable)
            QVERIFY(!store.isOpen());
        else
            QCOMPARE(store.errorText(), rights.reason);
    }

    // A users database this account cannot read grants no rights, and
    // turns every login away; readable again, the rights are back. Root
    // reads any file, so the check runs as an ordinary account (uid 1000).
    void anUnreadableDatabaseGrantsNothing()
    {
        // Run directly when not root. As root, the branch below starts this same test as uid 1000
        // through setpriv, and that child then takes this branch.
        if (::geteuid() != 0) {
            {
                // A store is opened and closed first so that the file exists, seeded, before its
                // mode is cleared.
                CUserGroupDataBase seeded;
                QVERIFY(seeded.usersModel());
            }
            const QByteArray path = QFile::encodeName(CUserGroupDataBase::databasePath());
            // Mode 0 removes even the owner's permissions, so an ordinary account can no longer
            // read the file.
            QCOMPARE(::chmod(path.constData(), 0), 0);
            const AccountRights rights = AccountRights::readNow(QStringLiteral("ADMINISTRATOR"));
            QCOMPARE(int(rights.standing), int(AccountRights::Unreadable));
            QVERIFY(!rights.allows(QStringLiteral("UserAct")));
            // Every menu action of the map is denied to the administrator while the file cannot be
            // read.
            QCOMPARE(rights.menuActions.size(), PermissionKeys::keyMaps().menuActions.size());
            {
                CUserGroupDataBase store;
                QVERIFY(!store.login(QStringLiteral("ADMINISTRATOR"), CUserGroupDataBase::initialPassword("ADMINISTRATOR")));
            }
            // 0600 gives the owner read and write again, and the next check grants, so the refusal
            // came from the mode alone and did not alter the file.
            QCOMPARE(::chmod(path.constData(), 0600), 0);
            QVERIFY(AccountRights::readNow(QStringLiteral("ADMINISTRATOR")).granted());
            return;
        }
        // setpriv switches the real and effective uid and gid and clears the supplementary groups.
        // Without it the test is skipped.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("no setpriv here");
        // The shared folder lies under /tmp and TMPDIR points the child at it, so that the child,
        // running as another account, has a place to write.
        QTemporaryDir shared(QStringLiteral("/tmp/tombra-uid1000-XXXXXX"));
        QVERIFY(shared.isValid());
        QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
        QProcessEnvironment env;
        env.insert(QStringLiteral("TMPDIR"), shared.path());
        QByteArray output;
        const int code = ChildProcess::run({setpriv, QStringLiteral("--reuid=1000"), QStringLiteral("--regid=1000"),
                                            QStringLiteral("--clear-groups"), QStringLiteral("--")},
                                           QStringLiteral("anUnreadableDatabaseGrantsNothing"), QStringLiteral("uid 1000"),
                                           env, &output);
        // A nonzero code together with setpriv's own error line means the account could not be
        // switched, which skips the test. Any other failure is reported with the child's output.
        if (code != 0 && output.contains("setpriv:"))
            QSKIP("no ordinary account to run as");
        QVERIFY2(code == 0, output.constData());
    }

    // Programs started at the same moment on a fresh account (no settings
    // folder yet), two or four at once, round after round: the users store
    // is made once, whole, by one of them; the others wait for it and use
    // what it made. Each round starts the stores at once in programs that
    // are already running. TOMBRA_START_ROUNDS asks for more rounds.
    void programsStartedAtOnceMakeTheStoreOnce()
    {
        // In a child started below the task is start, and the child serves go lines until its
        // input closes.
        if (ChildProcess::task() == QLatin1String("start")) {
            startStoresInChild();
            return;
        }
        // Four children are started once and reused for every round, so each round's stores open
        // at once inside programs that are already running, with no process start-up in between.
        QProcess children[4];
        // On every exit, a failed QVERIFY included, each child's input is closed so that its read
        // loop ends. A child not finished within 30 seconds is killed.
        const auto endChildren = qScopeGuard([&children] {
            for (QProcess &child : children) {
                child.closeWriteChannel();
                if (!child.waitForFinished(30000))
                    child.kill();
                child.waitForFinished();
            }
        });
        for (QProcess &child : children)
            ChildProcess::start(&child, {QStandardPaths::findExecutable(QStringLiteral("env"))},
                                QStringLiteral("programsStartedAtOnceMakeTheStoreOnce"), QStringLiteral("start"),
                                QProcessEnvironment());
        for (QProcess &child : children)
            QVERIFY(child.waitForStarted());

        // At least 120 rounds. The environment variable can raise the count but never lower it.
        const int rounds = qMax(120, qEnvironmentVariableIntValue("TOMBRA_START_ROUNDS"));
        for (int round = 0; round < rounds; ++round) {
            // Rounds 0, 4, 8 and so on run two programs, and the others run four.
            const int programs = round % 4 == 0 ? 2 : 4;
            // Each round gets a new base folder, so it sees an account with no store yet.
            const QString base = TestHarness::makeFolder(QStringLiteral("start %1").arg(round));
            // Every go line is written before any reply is awaited, so the programs open their
            // stores together.
            for (int i = 0; i < programs; ++i)
                children[i].write("go " + QFile::encodeName(base) + '\n');
            for (int i = 0; i < programs; ++i)
                children[i].waitForBytesWritten();
            for (int i = 0; i < programs; ++i) {
                // Every program reports 5 users, 4 groups and 96 permission rows as read, and no
                // password hashed while holding the write lock. The maker and the programs that
                // waited report the same line.
                const QByteArray said = ChildProcess::markedLine(&children[i]);
                QVERIFY2(said == "opened 5 4 96, hashed under the write lock 0",
                         qPrintable(QStringLiteral("round %1 (%2 at once), program %3: %4")
                                        .arg(round)
                                        .arg(programs)
                                        .arg(i + 1)
                                        .arg(QString::fromUtf8(said))));
            }
        }
    }

    // Programs started at the same moment on a fresh account while the
    // machine is busy (threads that spin on every core for the whole round):
    // four, eight, eight and four at once, each with the program's own
    // password work. Each of them starts (the store is made once, whole, and read), and no
    // program hashed a password while it held the database's write lock, so
    // that the others wait for the writes alone. The verdict counts the work
    // done under the lock; it never depends on how busy the machine was.
    // Each round is a row, so that the program's parts share them out.
    void programsStartedAtOnceOnABusyMachineAllStart_data()
    {
        QTest::addColumn<int>("programs");
        QTest::addColumn<int>("round");
        int round = 0;
        // Four rows: round runs from 0 to 3, and the tag counts them from 1 to 4.
        for (const int programs : {4, 8, 8, 4}) {
            QTest::addRow("round %d, %d at once", round + 1, programs) << programs << round;
            ++round;
        }
    }

    void programsStartedAtOnceOnABusyMachineAllStart()
    {
        if (ChildProcess::task() == QLatin1String("start")) {
            startStoresInChild();
            return;
        }
        QFETCH(int, programs);
        QFETCH(int, round);
        std::atomic<bool> spinning{true};
        std::vector<std::thread> spinners;
        // One spinning thread per ideal thread count, and at least two, keeps every core busy
        // while the children start.
        for (int n = qMax(2, QThread::idealThreadCount()); n > 0; --n) {
            spinners.emplace_back([&spinning] {
                // volatile keeps the compiler from removing the loop as having no effect.
                volatile quint64 sum = 0;
                while (spinning.load(std::memory_order_relaxed))
                    sum = sum + 1;
            });
        }
        // Stops and joins the spinners on every exit, so no thread outlives the test, even when a
        // QVERIFY returns early.
        const auto stopSpinning = qScopeGuard([&] {
            spinning = false;
            for (std::thread &spinner : spinners)
                spinner.join();
        });
        std::vector<std::unique_ptr<QProcess>> children;
        QProcessEnvironment env;
        // The children use the program's interactive hash cost, so each hash takes the time it
        // takes in the program, while the verdict still counts only hashes done under the lock.
        env.insert(QStringLiteral("TOMBRA_PROGRAM_HASHES"), QStringLiteral("1"));
        for (int i = 0; i < programs; ++i) {
            children.push_back(std::make_unique<QProcess>());
            // The function name with the current data tag after a colon makes each child run just
            // this row.
            ChildProcess::start(children.back().get(), {QStandardPaths::findExecutable(QStringLiteral("env"))},
                                QStringLiteral("programsStartedAtOnceOnABusyMachineAllStart:")
                                    + QString::fromLatin1(QTest::currentDataTag()),
                                QStringLiteral("start"), env);
        }
        const auto endChildren = qScopeGuard([&children] {
            for (auto &child : children) {
                child->closeWriteChannel();
                if (!child->waitForFinished(60000))
                    child->kill();
                child->waitForFinished();
            }
        });
        for (auto &child : children)
            QVERIFY(child->waitForStarted());
        // The folder is made after every child has started, and each child opens a store only on
        // its go line.
        const QString base = TestHarness::makeFolder(QStringLiteral("busy start %1").arg(round));
        // Released at once: each is waiting for its line.
        for (auto &child : children)
            child->write("go " + QFile::encodeName(base) + '\n');
        for (int i = 0; i < programs; ++i) {
            const QByteArray said = ChildProcess::markedLine(children[size_t(i)].get());
            QVERIFY2(said == "opened 5 4 96, hashed under the write lock 0",
                     qPrintable(QStringLiteral("%1 at once, program %2: %3").arg(programs).arg(i + 1).arg(QString::fromUtf8(said))));
        }
    }

    // Users databases in every state a file in its place can be in: damaged
    // (cut short anywhere and at page ends, each header byte changed, bytes
    // of every page changed), of another kind (text, zip, empty), another
    // program's SQLite database (alone, or beside the program's tables, a
    // view), and tables without a column the program needs. Every path that
    // judges rights judges it alike: the check of the logged-in account
    // grants rights only on a file that the store opens whole (which login
    // and User Account use), never on one they refuse; a file the store
    // refuses gives no path any right. A file that is not the program's own
    // (other tables, missing columns) is refused with the reason, and is not
    // changed. TOMBRA_DAMAGE_ROUNDS asks for more drawn damages.
    void everyPathJudgesTheFileAlike()
    {
        const QString path = CUserGroupDataBase::databasePath();
        {
            CUserGroupDataBase seeded;
            QVERIFY(seeded.isOpen());
        }
        // whole is the seeded file, at least four 4096-byte pages long. Every damaged case is made
        // from these bytes.
        const QByteArray whole = readAll(path);
        QVERIFY(whole.size() >= 4 * 4096);
        QList<QPair<QString, QByteArray>> cases;
        QList<QPair<QString, QStringList>> made; // not the program's own: statements that make them
        // Cuts at each page start and at 1, 100 and 2047 bytes past it, keeping only lengths below
        // the whole file. Size 0 with extra 0 gives an empty cut.
        for (int size = 0; size < whole.size(); size += 4096) {
            for (const int extra : {0, 1, 100, 2047})
                if (size + extra < whole.size())
                    cases << qMakePair(QStringLiteral("cut to %1").arg(size + extra), whole.left(size + extra));
        }
        // Each of the first 100 bytes, the SQLite file header, is flipped with four masks, making
        // 400 cases.
        for (int offset = 0; offset < 100; ++offset) {
            for (const int mask : {0x01, 0x10, 0x80, 0xff}) {
                QByteArray bytes = whole;
                bytes[offset] = char(bytes.at(offset) ^ mask);
                cases << qMakePair(QStringLiteral("header byte %1 ^ %2").arg(offset).arg(mask), bytes);
            }
        }
        // A fixed seed by default, so the drawn damages are the same from run to run unless the
        // environment gives another seed.
        QRandomGenerator random(quint32(TestHarness::envNumber("TOMBRA_DAMAGE_SEED", 9106)));
        const int rounds = qMax(200, qEnvironmentVariableIntValue("TOMBRA_DAMAGE_ROUNDS"));
        for (int round = 0; round < rounds; ++round) {
            // A byte of each page, or a few bytes of one.
            QByteArray bytes = whole;
            // The offsets stay inside the drawn page. On page 0 they skip the 100 header bytes
            // covered above: page 0 draws 100 to 4095, and page 2 draws 8192 to 12287.
            const int page = random.bounded(whole.size() / 4096);
            QStringList offsets;
            for (int n = random.bounded(1, 4); n > 0; --n) {
                const int offset = page * 4096 + (page == 0 ? 100 : 0) + random.bounded(page == 0 ? 3996 : 4096);
                // XOR with a value from 1 to 255 always changes the byte.
                bytes[offset] = char(bytes.at(offset) ^ random.bounded(1, 256));
                offsets << QString::number(offset);
            }
            cases << qMakePair(QStringLiteral("bytes %1").arg(offsets.join(QLatin1Char(','))), bytes);
        }
        cases << qMakePair(QStringLiteral("text file"), QByteArray("name,group\nADMINISTRATOR,ADMINISTRATOR\n"))
              << qMakePair(QStringLiteral("zip file"), QByteArray("PK\x03\x04", 4) + QByteArray(5000, '\x11'))
              << qMakePair(QStringLiteral("empty file"), QByteArray());
        // made cases are built with SQL statements. The first starts from no file, and the others
        // start from the seeded bytes.
        made << qMakePair(QStringLiteral("another program's database"),
                          QStringList{"CREATE TABLE contacts (name TEXT, phone TEXT)",
                                      "INSERT INTO contacts VALUES ('A', '1')"})
             << qMakePair(QStringLiteral("another program's table beside the program's"),
                          QStringList{"CREATE TABLE notes (text TEXT)"})
             << qMakePair(QStringLiteral("another program's view"),
                          QStringList{"CREATE VIEW everyone AS SELECT username FROM users"});
        // For each table: one case with the table dropped, and one per column with the table
        // remade holding only its other columns.
        for (const QString &table : UsersSchema::tables()) {
            made << qMakePair(QStringLiteral("%1 table gone").arg(table),
                              QStringList{QStringLiteral("DROP TABLE %1").arg(table)});
            for (const QString &column : UsersSchema::columns(table)) {
                QStringList kept = UsersSchema::columns(table);
                kept.removeAll(column);
                made << qMakePair(QStringLiteral("%1 without %2").arg(table, column),
                                  QStringList{QStringLiteral("DROP TABLE %1").arg(table),
                                              QStringLiteral("CREATE TABLE %1 (%2)").arg(table, kept.join(QStringLiteral(", ")))});
            }
        }
        for (const auto &statements : qAsConst(made)) {
            QFile::remove(path);
            QString why;
            if (statements.first.startsWith(QLatin1String("another program's database"))) {
                QVERIFY(runStatements(path, statements.second, &why));
            } else {
                QVERIFY(TestHarness::writeFile(path, whole));
                QVERIFY2(runStatements(path, statements.second, &why), qPrintable(why));
            }
            // Each made file is read back and added to cases, tagged as not the program's.
            cases << qMakePair(statements.first + QStringLiteral(" (not the program's)"), readAll(path));
        }

        const QString admin = QStringLiteral("ADMINISTRATOR");
        const QString password = CUserGroupDataBase::initialPassword(admin);
        // Each refusal is logged; the log of hundreds is not the point here.
        s_quietPrevious = qInstallMessageHandler(quietHandler);
        const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(s_quietPrevious); });
        int refused = 0;
        int foreign = 0;
        for (const auto &damage : qAsConst(cases)) {
            // A journal left by an earlier case is removed, so that SQLite does not apply it to
            // this case's file.
            QFile::remove(path + QStringLiteral("-journal"));
            QVERIFY(TestHarness::writeFile(path, damage.second));
            const bool notOurs = damage.first.endsWith(QLatin1String("(not the program's)"));
            // The check of the logged-in account, before anything opens it.
            const AccountRights checked = AccountRights::readNow(admin);
            CUserGroupDataBase store;
            const bool opened = store.isOpen();
            const bool loggedIn = opened && store.login(admin, password);
            const AccountRights after = AccountRights::readNow(admin);
            const QString where = QStringLiteral("%1: check %2 (%3), store %4 (%5), check after %6")
                                      .arg(damage.first)
                                      .arg(int(checked.standing))
                                      .arg(checked.reason)
                                      .arg(opened ? QStringLiteral("opened") : QStringLiteral("refused"))
                                      .arg(store.errorText())
                                      .arg(int(after.standing));
            // A grant before opening requires a store that opens. A refused file gives no grant
            // afterwards, no login and no Busy standing before.
            QVERIFY2(!checked.granted() || opened, qPrintable(where));
            QVERIFY2(opened || !after.granted(), qPrintable(where));
            QVERIFY2(opened || !loggedIn, qPrintable(where));
            QVERIFY2(opened || checked.standing != AccountRights::Busy, qPrintable(where));
            // After a login, the check agrees with the store on the menu and dialog lists.
            if (loggedIn) {
                QVERIFY2(after.granted(), qPrintable(where));
                QCOMPARE(after.menuActions, store.deniedMenuActions(admin));
                QCOMPARE(after.dialogItems, store.deniedDialogItems(admin));
            }
            if (notOurs) {
                ++foreign;
                QVERIFY2(!opened, qPrintable(where));
                QCOMPARE(readAll(path), damage.second);
                // A missing column, a missing table, and extra tables or views each name their own
                // reason.
                QVERIFY2(store.errorText().contains(damage.first.contains(QLatin1String(" without "))
                                                        ? QStringLiteral("has no column")
                                                    : damage.first.contains(QLatin1String(" table gone"))
                                                        ? QStringLiteral("has no table")
                                                        : QStringLiteral("tables of another program")),
                         qPrintable(where));
                // The check's reason must be the Unreadable text built from the store's error
                // after its first opening parenthesis, with the final character dropped.
                QVERIFY2(checked.reason == AccountRights::reasonText(AccountRights::Unreadable,
                                                                     store.errorText().section(QStringLiteral("("), 1).chopped(1)),
                         qPrintable(where));
            }
            refused += opened ? 0 : 1;
        }
        qInfo("%d users database files: %d refused by every path (%d not the program's), %d opened", int(cases.size()),
              refused, foreign, int(cases.size()) - refused);
    }

    // A first start killed while it makes the users database, at each of its
    // steps (the new file made, each table with its rows, committed, put in
    // place): it leaves no users.db (only its own new file, which the next
    // start removes) or a whole one. The next start makes the database
    // anew, or uses the whole one as it is; either way every built-in
    // account logs in with its initial password and nothing else is left
    // beside it. An empty users.db, as a start of an earlier version could
    // leave, is no new database: it is told and kept.
    void aFirstStartKilledWhileMakingTheDatabaseLeavesNoneOrAWholeOne()
    {
        if (ChildProcess::task() == QLatin1String("make")) {
            // Child side: settings point at the given base, and the making observer sends SIGKILL
            // when the store reports the chosen step, so no cleanup in the child runs.
            SettingsStoreAt at(qEnvironmentVariable("TOMBRA_CONFIG_BASE"));
            const QString killAt = qEnvironmentVariable("TOMBRA_KILL_AT");
            CUserGroupDataBase::setMakingObserver([killAt](const QString &step) {
                if (step == killAt)
                    ::raise(SIGKILL);
            });
            CUserGroupDataBase store;
            return;
        }
        // One child per step name, each killed when the store reports that step.
        const QStringList steps{QStringLiteral("file"), QStringLiteral("table groups"), QStringLiteral("table users"),
                                QStringLiteral("table permissions"), QStringLiteral("committed"),
                                QStringLiteral("placed")};
        for (const QString &step : steps) {
            const QString base = TestHarness::makeFolder(QStringLiteral("killed at ") + step);
            const QString folder = base + QStringLiteral("/Halvex");
            QProcessEnvironment env;
            env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
            env.insert(QStringLiteral("TOMBRA_KILL_AT"), step);
            QByteArray output;
            const int code = ChildProcess::run({QStandardPaths::findExecutable(QStringLiteral("env"))},
                                               QStringLiteral("aFirstStartKilledWhileMakingTheDatabaseLeavesNoneOrAWholeOne"),
                                               QStringLiteral("make"), env, &output);
            // A zero exit code means the step was never reported, so the child was never killed.
            QVERIFY2(code != 0, qPrintable(step + QStringLiteral(": the start was not killed")));
            const QString path = folder + QStringLiteral("/users.db");
            const bool placed = step == QLatin1String("placed");
            // users.db exists only when the kill came after placed. Earlier kills leave nothing at
            // that path.
            QCOMPARE(QFileInfo::exists(path), placed);
            struct stat before {};
            // The inode is taken so that the next start can be shown to use this very file.
            if (placed)
                QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
            // Exactly one matching entry is left: the store's own new file for the earlier steps,
            // and users.db itself for placed.
            const QStringList left = QDir(folder).entryList({QStringLiteral("*users.db*")},
                                                            QDir::Files | QDir::Hidden | QDir::System);
            QVERIFY2(left.size() == 1, qPrintable(step + QStringLiteral(": ") + left.join(QLatin1Char(' '))));

            // The next start runs in this process, at the same base.
            SettingsStoreAt at(base);
            {
                CUserGroupDataBase store;
                QVERIFY2(store.isOpen(), qPrintable(step + QStringLiteral(": ") + store.errorText()));
                for (const QString &name : CUserGroupDataBase::builtInUsers())
                    QVERIFY2(store.login(name, CUserGroupDataBase::initialPassword(name)), qPrintable(step + name));
            }
            // Afterwards only users.db is left, so the leftover new file was removed.
            QCOMPARE(QDir(folder).entryList({QStringLiteral("*users.db*")}, QDir::Files | QDir::Hidden | QDir::System),
                     QStringList{QStringLiteral("users.db")});
            if (placed) {
                struct stat after {};
                QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
                // The same inode shows the whole file was used as it stood and not made again.
                QCOMPARE(after.st_ino, before.st_ino);
            }
        }

        // An empty file in its place is not made anew.
        QVERIFY(TestHarness::writeFile(CUserGroupDataBase::databasePath(), QByteArray()));
        CUserGroupDataBase store;
        // The empty file is refused rather than seeded, and its size stays 0.
        QVERIFY(!store.isOpen());
        QVERIFY2(store.errorText().contains(QStringLiteral("The users database is an empty file")),
                 qPrintable(store.errorText()));
        QVERIFY(!store.login(QStringLiteral("ADMINISTRATOR"), CUserGroupDataBase::initialPassword("ADMINISTRATOR")));
        QCOMPARE(QFileInfo(CUserGroupDataBase::databasePath()).size(), qint64(0));
    }

    void storesShareNoConnection()
    {
        // The first store is deleted while the second still lives. The second's connection must
        // stay open and accept a login, so the stores do not hand a connection to each other.
        auto *first = new CUserGroupDataBase;
        CUserGroupDataBase second;
        delete first;
        QVERIFY(second.database().isOpen());
        QVERIFY(second.login(QStringLiteral("GUEST"), CUserGroupDataBase::initialPassword("GUEST")));
    }

private:
    // A child: for each line "go <folder>", opens a store on a fresh
    // account there and says how it went and what it reads.
    void startStoresInChild()
    {
        // The program's own password work, where asked.
        if (qEnvironmentVariableIsSet("TOMBRA_PROGRAM_HASHES"))
            CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                      crypto_pwhash_MEMLIMIT_INTERACTIVE);
        // Commands come from standard input. Any line that does not start with go ends the child,
        // including the empty string read once the input has closed.
        QTextStream in(stdin);
        for (;;) {
            const QString line = in.readLine();
            if (!line.startsWith(QLatin1String("go ")))
                return;
            // SettingsStoreAt points the settings at the folder from the line for as long as it
            // lives. The store below is made and destroyed before the reply is written.
            SettingsStoreAt at(line.mid(3));
            QByteArray said;
            {
                CUserGroupDataBase store;
                // Any error text, even on a store that opened, counts as refused.
                if (!store.isOpen() || !store.errorText().isEmpty()) {
                    said = "refused: " + store.errorText().toUtf8();
                } else {
                    // The rows as the store read them.
                    said = "opened " + QByteArray::number(store.usersModel()->rowCount()) + ' '
                           + QByteArray::number(store.groupsModel()->rowCount()) + ' '
                           + QByteArray::number(store.permissionsModel()->rowCount())
                           + ", hashed under the write lock "
                           + QByteArray::number(CUserGroupDataBase::passwordsHashedUnderWriteLock());
                }
            }
            // Replies are marked with @ so they stand apart from the child's other output, and
            // flushed so the parent receives the line while the child waits for its next command.
            std::fputs(("@" + said + "\n").constData(), stdout);
            std::fflush(stdout);
        }
    }
};

TOMBRA_TEST_MAIN(TestUsersDatabase)
#include "tst_usersdatabase.moc"
