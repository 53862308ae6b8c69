#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// What one account may do, judged on the users database as it is when it
// is read. An account has rights only while it exists, is active and its
// group is a row of the groups table; its group's denied keys then decide.
// Anything else gives no rights at all: a missing or unreadable group, a
// database that cannot be read (rights fail closed).
struct AccountRights
{
    enum Standing {
        Granted,
        NoAccount,    // no such account (deleted)
        Inactive,     // turned off
        NoGroup,      // no group named
        GroupMissing, // its group is not a row of the groups table
        Unreadable,   // the tables could not be read
        Busy,         // another program held the database; nothing was read
    };

    // Which account is meant: by its id once known (it stays the account
    // through a rename, also to a name that is one with its old one), else
    // by its name as stored.
    struct Account
    {
        qint64 id = -1;
        QString name;
    };

    Standing standing = Unreadable;
    // The account as read (Granted, Inactive, NoGroup, GroupMissing): its id
    // and its name as stored now; -1 and empty otherwise.
    qint64 accountId = -1;
    QString accountName;
    // Why the account has no rights (translated); empty when granted.
    QString reason;
    // The group's denied keys in table order, and the object names they deny
    // (Granted only; the lists of no rights otherwise).
    QStringList deniedKeys;
    QStringList menuActions;
    QStringList propertyGroups;
    QStringList docks;
    QStringList dialogItems;

    bool granted() const { return standing == Granted; }
    // The account itself is gone or turned off: its session ends.
    bool accountGone() const { return standing == NoAccount || standing == Inactive; }
    // Whether the account may use the object (an action, a dialog item...).
    bool allows(const QString &objectName) const;
    bool operator==(const AccountRights &other) const;
    bool operator!=(const AccountRights &other) const { return !(*this == other); }

    // How a read stands to a transaction: in a read transaction of its own,
    // or inside the caller's (a change's), which it neither begins nor ends.
    enum View { OwnReadTransaction, CallersTransaction };
    // Reads the account on an open connection, on one consistent view of the
    // file: the file is checked whole first (UsersSchema::inspect; one that
    // is damaged, is no users database or lacks a table or column is
    // Unreadable), then the three tables are read in one statement. Names
    // are compared exactly. Never waits: another program's lock gives Busy.
    static AccountRights read(const QSqlDatabase &db, const Account &account, View view = OwnReadTransaction);
    static AccountRights read(const QSqlDatabase &db, const QString &name, View view = OwnReadTransaction)
    {
        return read(db, Account{-1, name}, view);
    }
    // Reads it from the users database file through a read-only connection
    // of its own; a file that is missing, that a login would not read
    // (CUserGroupDataBase::databaseFileState) or that cannot be opened is
    // Unreadable.
    static AccountRights readNow(const Account &account);
    static AccountRights readNow(const QString &name) { return readNow(Account{-1, name}); }
    // The lists of a group denied these keys (sorted through the key maps).
    static AccountRights fromKeys(const QStringList &keys);
    // No rights: every object name of the key maps is denied.
    static AccountRights none(Standing standing, const QString &reason);
    // What the operator of `account` is told when it has no rights: the
    // reason, and that the session ends (gone) or has no rights.
    QString toldText(const QString &account) const;
    // The reason given for a standing (translated).
    static QString reasonText(Standing standing, const QString &detail = QString());
};
