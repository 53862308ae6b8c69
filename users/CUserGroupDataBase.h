#pragma once

#include "users/UsersTableModel.h"
#include "users/UsersWait.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QWidget;

// The store of local accounts: "users.db" (SQLite) in the folder of the
// settings file, with the tables users, groups and permissions (one row per
// permission key a group is denied). When the store opens and there is no
// such file, a new database is made with its tables and their seed rows in
// a file of its own, put in place once whole; a file that is there is
// checked whole, and the three tables are read. A file that is damaged, is
// no database, lacks any of the tables (an empty file among them), or that
// another program holds for the whole wait, is never changed: it leaves
// the models null and says why (errorText). Each store has a connection of
// its own, removed when the store goes.
//
// Passwords are kept as Argon2id hashes in libsodium's self-describing text
// form ("$argon2id$..."); any other stored text is the older form, the
// password enciphered with the password key, which is still accepted and
// never rewritten.
//
// GUI thread only.
class CUserGroupDataBase
{
public:
    CUserGroupDataBase();
    virtual ~CUserGroupDataBase();

    CUserGroupDataBase(const CUserGroupDataBase &) = delete;
    CUserGroupDataBase &operator=(const CUserGroupDataBase &) = delete;

    // `window`: where a wait for another program's lock is shown.
    bool open(QWidget *window = nullptr);
    bool close();
    // Whether the three tables were read (the models exist).
    bool isOpen() const { return m_usersModel && m_groupsModel && m_permissionsModel; }

    // Each reads its table again; a database that lacks it is told (the
    // error text) and nothing is made in it: tables are made only with a
    // new database.
    bool createUsersTable();
    bool createGroupsTable();
    bool createPermissionsTable();

    // Reads the three tables again, waiting (as UsersWait does) while
    // another program holds the database; false when they cannot be read.
    bool reselect(QWidget *window = nullptr);

    // Row of the user in the users model, or -1: the row of that name as
    // stored, else the one row whose name shows alike (UserName::same).
    int findUserRow(const QString &name);
    // The rows of every account whose name is one with `name` (its own
    // included), in table order: more than one only in a database an
    // earlier version wrote, which could store names that are one now.
    QList<int> rowsOfName(const QString &name);
    // Checks an account against the store as it is now (the tables are
    // read again first) and, when it may log in, loads its group's lists:
    // an account whose group is missing or cannot be read is refused (after
    // its password, so the reason tells a stranger nothing). The account is
    // the one whose name is one with `name`; where an earlier version
    // stored several such names, the one whose password was typed (where
    // two share that password, neither, with a word of what to do).
    bool login(const QString &name, const QString &password);
    bool loadUserPermissions(const QString &name);
    // The name, as stored, and the id of the account whose lists were
    // loaded last.
    QString loadedUserName() const { return m_loadedUserName; }
    qint64 loadedUserId() const { return m_loadedUserId; }

    // The lists of the user loaded last (by the name as stored); empty for
    // any other name.
    QStringList deniedMenuActions(const QString &name) const;
    QStringList deniedPropertyGroups(const QString &name) const;
    QStringList deniedDocks(const QString &name) const;
    QStringList deniedDialogItems(const QString &name) const;
    void clearDeniedLists();

    QString errorText() const { return m_errorText; }

    QSqlTableModel *usersModel() const { return m_usersModel; }
    QSqlTableModel *groupsModel() const { return m_groupsModel; }
    QSqlTableModel *permissionsModel() const { return m_permissionsModel; }
    QSqlDatabase database() const { return m_db; }

    // The stored form of a new password; empty when it cannot be made.
    static QString hashPassword(const QString &password);
    // Whether a typed password matches a stored one, hashed or older form,
    // compared in constant time.
    static bool verifyPassword(const QString &typed, const QString &stored);
    static bool isHashedForm(const QString &stored);
    // The hash of a fixed value, checked (and its result ignored) in place of
    // an unknown account's, so that both cost the same.
    static QString dummyHash();

    // Work of the password hash (libsodium's interactive limits unless set;
    // tests lower it).
    static void setPasswordHashLimits(unsigned long long opsLimit, size_t memLimit);
    // Tests: told of each hashed password checked, with the hash's algorithm
    // and limits ("$argon2id$v=19$m=65536,t=2,p=1"), never its salt or value.
    static void setHashCheckObserver(std::function<void(const QString &parameters)> observer);
    // Tests: how many passwords this program hashed while it held the users
    // database's write lock (a change): none, since the lock is held for
    // the writes alone.
    static int passwordsHashedUnderWriteLock();

    // The built-in accounts, in seed order, and their configured initial
    // passwords ("Security/InitialPassword_<name>").
    static QStringList builtInUsers();
    static QString initialPassword(const QString &userName);

    // The database file.
    static QString databasePath();
    // Whether the database file may be read as it is now, by the one rule of
    // every reader (a login, User Account, the check of a running
    // program's account): the settings could be read and their folder kept
    // private (mode 0700), and the file is a regular file of this account,
    // not a link, narrowed to mode 0600 when it is wider. Refused: *problem
    // says why (translated).
    enum class FileState { Missing, Present, Refused };
    static FileState databaseFileState(QString *problem);

    // Tests: told of each step of making a new database ("file", "table
    // groups", "table users", "table permissions", "committed", "placed").
    static void setMakingObserver(std::function<void(const QString &step)> observer);

private:
    // The file part of databaseFileState, for a file at path.
    static FileState fileState(const QString &path, QString *problem);
    void buildPermissionKeyMaps();
    void dropModels();
    UsersTableModel *&modelOf(const QString &table);
    // Makes a new database at path, whole, with its tables and their seed
    // rows (see open); false with the error text (a table that could not
    // be made) or *problem.
    bool makeNewDatabase(const QString &path, QString *problem);
    bool makeTable(const QString &table);
    // The first rows of a table (the built-in accounts with their initial
    // passwords hashed): the INSERT and its values.
    struct Seed
    {
        QString sql;
        QVariantList values;
    };
    static Seed seedOf(const QString &table);
    // Makes the table's model anew and reads it, waiting while another
    // program holds the database.
    UsersWait::Result selectTable(const QString &table, QWidget *window, QString *reason);
    // Reads the tables again (opens the store when it is not open); false,
    // with the error text, when they cannot be read.
    bool reread();
    QString fail(const QString &text);

    QSqlDatabase m_db;
    QString m_connectionName;
    UsersTableModel *m_usersModel = nullptr;
    UsersTableModel *m_groupsModel = nullptr;
    UsersTableModel *m_permissionsModel = nullptr;
    QString m_errorText;
    // Why the database was not opened (a folder or file that cannot be kept
    // private); empty once it is open.
    QString m_openProblem;
    QMap<QString, QString> m_menuActionMap;
    QMap<QString, QString> m_propertyGroupMap;
    QMap<QString, QString> m_dockMap;
    QMap<QString, QString> m_dialogItemMap;
    QStringList m_deniedMenuActions;
    QStringList m_deniedPropertyGroups;
    QStringList m_deniedDocks;
    QStringList m_deniedDialogItems;
    QString m_loadedUserName;
    qint64 m_loadedUserId = -1;
};
