#include "users/CUserGroupDataBase.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/DataCipher.h"
#include "core/SafeFile.h"
#include "users/AccountRights.h"
#include "users/PermissionKeys.h"
#include "users/UsersTableModel.h"
#include "users/UserName.h"
#include "users/UsersChange.h"
#include "users/UsersSchema.h"
#include "users/UsersWait.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QVariant>
#include <QtDebug>

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

unsigned long long s_opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
size_t s_memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
std::function<void(const QString &)> s_hashCheckObserver;

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

struct SeedGroup
{
    const char *name;
    const char *description;
};

const SeedGroup kGroups[] = {
    {"ADMINISTRATOR", "All Right"},
    {"OPERATOR", "Edit db + print"},
    {"BASIC", "Only Print"},
    {"DESIGNER", "Create design+db"},
};

struct SeedUser
{
    const char *name;
    const char *description;
    const char *group;
};

const SeedUser kUsers[] = {
    {"ADMINISTRATOR", "Administrator", "ADMINISTRATOR"},
    {"OPERATOR", "Operator", "OPERATOR"},
    {"BASICOPERATOR", "Only Print", "BASIC"},
    {"DESIGNER", "Create design+db", "DESIGNER"},
    {"GUEST", "guest", "OPERATOR"},
};

const char *const kBasicDenied[] = {
    "Menu_File_New", "Menu_File_SaveAs", "Menu_File_UserAccount", "Menu_Edit", "Menu_Edit_Redo",
    "Menu_Edit_Undo", "Menu_Edit_Cut", "Menu_Edit_Copy", "Menu_Edit_Paste", "Menu_Edit_Duplicate",
    "Menu_Edit_Delete", "Menu_Edit_SelectAll", "Menu_Edit_FitToCard", "Menu_Edit_BringToFront",
    "Menu_Edit_BringForward", "Menu_Edit_SendBackward", "Menu_Edit_SendToBack",
    "Menu_Edit_AlignLeft", "Menu_Edit_AlignHorizontalCenter", "Menu_Edit_AlignRight",
    "Menu_View_Ruler", "Menu_View_Grid", "Menu_View_Layout", "Menu_Create",
    "Menu_Create_SelectTool", "Menu_Create_RotateTool", "Menu_Create_Text", "Menu_Create_Image",
    "Menu_Create_Barcode", "Menu_Create_Barcode2D", "Menu_Create_Rectangle",
    "Menu_Create_RoundRectangle", "Menu_Create_Line", "Menu_Create_Ellipse", "Menu_Create_Polygon",
    "Menu_Create_Polyline", "Menu_Create_Bezier", "Menu_Create_Date", "Menu_Create_Template",
    "Menu_Create_BlockArea", "Menu_Database_ConnectDisconnent", "Dock_AlignToolBar",
    "Dock_ItemList", "Dock_ImageCrop", "Dock_Property", "Dock_Property_CardSetup",
    "Dock_Property_Basic", "Dock_Property_Outline/Fill", "Dock_Property_Source",
    "Dock_Property_Text", "Dock_Property_Image", "Dock_Property_Barcode", "Dock_Property_Barcode2D",
    "Dialog_OpenImageFile", "Dialog_TextInput", "Dialog_TextInput_MagTrack",
    "Dialog_TextInput_Text", "Dialog_TextInput_Barcode", "Dialog_TextInput_Barcode2D",
    "Dialog_UserManagement", "Dialog_UserManagement_AddUser", "Dialog_UserManagement_DeleteUser",
    "Dialog_UserManagement_EditUser", "Dialog_UserManagement_AddGroup",
    "Dialog_UserManagement_DeleteGroup", "Dialog_UserManagement_EditGroup",
};

const char *const kDesignerDenied[] = {
    "Menu_File_UserAccount", "Dialog_UserManagement", "Dialog_UserManagement_AddUser",
    "Dialog_UserManagement_DeleteUser", "Dialog_UserManagement_EditUser",
    "Dialog_UserManagement_AddGroup", "Dialog_UserManagement_DeleteGroup",
    "Dialog_UserManagement_EditGroup",
};

const char *const kOperatorDenied[] = {
    "Menu_File_New", "Menu_File_SaveAs", "Menu_File_UserAccount", "Menu_Edit_Cut", "Menu_Edit_Copy",
    "Menu_Edit_Paste", "Menu_Edit_Duplicate", "Menu_Edit_Delete", "Menu_Edit_FitToCard",
    "Menu_View_Layout", "Menu_Create_SelectTool", "Menu_Create_Template", "Dock_AlignToolBar",
    "Dock_Property_CardSetup", "Dock_Property_Basic", "Dialog_UserManagement",
    "Dialog_UserManagement_AddUser", "Dialog_UserManagement_DeleteUser",
    "Dialog_UserManagement_EditUser", "Dialog_UserManagement_AddGroup",
    "Dialog_UserManagement_DeleteGroup", "Dialog_UserManagement_EditGroup",
};

// Hashes made while this program holds the users database's write lock
// (none should be: the lock is held for the writes alone).
int s_hashedUnderWriteLock = 0;

// "(?, ?, ...), (?, ?, ...)" for a multi-row INSERT.
QString placeholders(int rows, int columns)
{
    QStringList row;
    for (int c = 0; c < columns; ++c)
        row << QStringLiteral("?");
    const QString one = QLatin1Char('(') + row.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList all;
    for (int r = 0; r < rows; ++r)
        all << one;
    return all.join(QStringLiteral(", "));
}

// Every row of the model, fetching what it has not read yet.
int fetchedRowCount(QSqlTableModel *model)
{
    while (model->canFetchMore())
        model->fetchMore();
    return model->rowCount();
}

QByteArray digest(const QByteArray &bytes)
{
    QByteArray out(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()), nullptr, 0);
    return out;
}

// Tests: told of each step of making a new database.
std::function<void(const QString &step)> s_makingObserver;

void madeStep(const QString &step)
{
    if (s_makingObserver)
        s_makingObserver(step);
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
}

} // namespace

CUserGroupDataBase::CUserGroupDataBase()
{
    static QAtomicInt counter;
    m_connectionName = QStringLiteral("tombra-users-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    clearDeniedLists();
    open();
    buildPermissionKeyMaps();
}

CUserGroupDataBase::~CUserGroupDataBase()
{
    close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

QString CUserGroupDataBase::databasePath()
{
    return AppSettings::settingsDirPath() + QStringLiteral("/users.db");
}

QString CUserGroupDataBase::fail(const QString &text)
{
    m_errorText = text;
    return m_errorText;
}

CUserGroupDataBase::FileState CUserGroupDataBase::fileState(const QString &path, QString *problem)
{
    // A link (also one to a missing file, which SQLite would create with the
    // umask's rights), anything but a regular file, another account's file
    // and a file that cannot be narrowed to 0600 are refused.
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT)
            return FileState::Missing;
        *problem = qt_error_string(errno);
        return FileState::Refused;
    }
    if (S_ISLNK(st.st_mode))
        *problem = tr_("The users database is a link");
    else if (!S_ISREG(st.st_mode))
        *problem = tr_("Not a regular file");
    else if (st.st_uid != ::geteuid())
        *problem = tr_("The users database belongs to another account");
    else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0)
        *problem = tr_("The users database cannot be made private");
    return problem->isEmpty() ? FileState::Present : FileState::Refused;
}

CUserGroupDataBase::FileState CUserGroupDataBase::databaseFileState(QString *problem)
{
    // On a fresh machine nothing may have written the settings file yet. The
    // file holds password hashes: its folder is private, and the file has
    // mode 0600 (SQLite gives its journal the same mode). A folder or file
    // that cannot be kept private is not used.
    const AppSettings::StoreState store = AppSettings::storeState();
    if (store.unread) {
        *problem = tr_("The settings file cannot be read") + QStringLiteral(": ")
                   + AppTranslation::translate(store.problem);
        return FileState::Refused;
    }
    if (store.refused) {
        *problem = tr_("The settings folder cannot be kept private") + QStringLiteral(": ")
                   + AppTranslation::translate(store.problem);
        return FileState::Refused;
    }
    if (!AppSettings::makeSettingsDirPrivate()) {
        *problem = tr_("The settings folder cannot be kept private");
        return FileState::Refused;
    }
    return fileState(databasePath(), problem);
}

bool CUserGroupDataBase::open(QWidget *window)
{
    const QString path = databasePath();
    m_openProblem.clear();
    m_errorText.clear();
    // Nothing read before stays: the models are made anew, or stay null
    // when the database cannot be read whole.
    dropModels();
    auto refuse = [&](const QString &reason) {
        dropModels();
        m_openProblem = QStringLiteral("%1%2: %3").arg(tr_("Read database fail!"), path, reason);
        fail(m_openProblem);
        qWarning().noquote() << m_openProblem;
        return false;
    };
    // The one rule of every reader of the database (AccountRights::readNow
    // too): a folder or file that cannot be kept private is not used.
    QString problem;
    FileState state = databaseFileState(&problem);
    if (state == FileState::Refused)
        return refuse(problem);
    // What a first making of the database that was killed left beside it.
    SafeFile::removeLeftovers(path);
    if (state == FileState::Missing) {
        // Only a database that is not there is made, whole, before it is
        // put in place: every file of that name was made whole by the
        // program, and one that lacks what it made (a table, its rows) is
        // never taken for a new one.
        if (!makeNewDatabase(path, &problem)) {
            if (m_errorText.isEmpty())
                return refuse(problem);
            m_openProblem = m_errorText;
            dropModels();
            return false;
        }
        state = fileState(path, &problem);
    }
    if (state != FileState::Present)
        return refuse(problem.isEmpty() ? qt_error_string(ENOENT) : problem);

    if (m_db.isOpen())
        m_db.close();
    if (QSqlDatabase::contains(m_connectionName))
        m_db = QSqlDatabase::database(m_connectionName, false);
    else
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path);
    // The database never waits inside a call: another program's lock
    // answers at once, and the wait for it is ours (UsersWait), bounded and
    // with the window kept alive.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));

    if (!m_db.open()) {
        fail(QStringLiteral("%1%2%3").arg(tr_("Read database fail!"), path, m_db.lastError().text()));
        m_openProblem = m_errorText;
        qDebug().noquote() << m_errorText;
        return false;
    }
    qDebug().noquote() << "Database connection succeed." << path;

    // The file is checked whole first: one that is damaged, is no
    // database, or lacks any of the tables (an empty file among them) is
    // reported and nothing is made in it or shown of it. The three are then
    // read. Another program's lock is waited for at each step; held for
    // the whole wait (or the wait cancelled), that is told.
    QString reason;
    QStringList missing;
    UsersWait::Result result = UsersWait::run(window, [&] { return UsersSchema::inspect(m_db, &missing, &reason); });
    for (const QString &table : UsersSchema::tables()) {
        if (result != UsersWait::Done)
            break;
        result = selectTable(table, window, &reason);
    }
    if (result == UsersWait::Done)
        return true;
    return refuse(result == UsersWait::Failed ? AccountRights::reasonText(AccountRights::Unreadable, reason)
                                              : AccountRights::reasonText(AccountRights::Busy));
}

void CUserGroupDataBase::dropModels()
{
    delete m_usersModel;
    m_usersModel = nullptr;
    delete m_groupsModel;
    m_groupsModel = nullptr;
    delete m_permissionsModel;
    m_permissionsModel = nullptr;
}

UsersTableModel *&CUserGroupDataBase::modelOf(const QString &table)
{
    return table == QLatin1String("users")    ? m_usersModel
           : table == QLatin1String("groups") ? m_groupsModel
                                               : m_permissionsModel;
}

bool CUserGroupDataBase::makeNewDatabase(const QString &path, QString *problem)
{
    // The tables are made with their seed rows in a file of the program's
    // own beside the database, which no other program opens, and that file
    // is put in place once whole: a start killed on the way leaves no
    // database (its file goes at the next start, which makes the database
    // anew). The seed rows are worked out first (hashing the built-in
    // accounts' passwords takes long). A program started at the same moment
    // that put its database in place first is not replaced: its database is
    // used.
    struct Table
    {
        QString name;
        int code;
        Seed seed;
    };
    QList<Table> tables;
    for (const QString &table : UsersSchema::tables())
        tables.append({table, table == QLatin1String("users") ? 1 : table == QLatin1String("groups") ? 2 : 3,
                       seedOf(table)});
    SafeFile::NewFile file(path, 0600);
    if (!file.isMade()) {
        *problem = file.errorText();
        return false;
    }
    madeStep(QStringLiteral("file"));
    const QString connection = m_connectionName + QStringLiteral("-new");
    bool made = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file.name());
        QString error;
        // No journal beside the new file: a making that stops leaves only
        // the file, which nothing takes for the database.
        made = db.open() && UsersWait::exec(db, QStringLiteral("PRAGMA journal_mode = MEMORY"), &error) == UsersWait::Done
               && UsersWait::exec(db, QStringLiteral("BEGIN"), &error) == UsersWait::Done;
        if (!made)
            *problem = error.isEmpty() ? db.lastError().text() : error;
        for (const Table &table : qAsConst(tables)) {
            if (!made)
                break;
            QString failure;
            if (UsersWait::exec(db, UsersSchema::createStatement(table.name), &error) != UsersWait::Done) {
                failure = tr_("Creating user permission database fail");
            } else {
                QSqlQuery insert(db);
                if (UsersWait::exec(insert, table.seed.sql, table.seed.values, &error) != UsersWait::Done)
                    failure = tr_("Insert user permission data fail");
            }
            if (!failure.isEmpty()) {
                fail(QStringLiteral("%1:(%2)").arg(failure).arg(table.code));
                qDebug().noquote() << m_errorText << error;
                made = false;
                break;
            }
            madeStep(QStringLiteral("table ") + table.name);
        }
        if (made && UsersWait::exec(db, QStringLiteral("COMMIT"), &error) != UsersWait::Done) {
            *problem = error;
            made = false;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!made)
        return false;
    madeStep(QStringLiteral("committed"));
    switch (file.place()) {
    case SafeFile::NewFile::Placed:
        madeStep(QStringLiteral("placed"));
        return true;
    case SafeFile::NewFile::TargetExists:
        return true;
    case SafeFile::NewFile::PlaceFailed:
        break;
    }
    *problem = file.errorText();
    return false;
}

UsersWait::Result CUserGroupDataBase::selectTable(const QString &table, QWidget *window, QString *reason)
{
    UsersTableModel *&model = modelOf(table);
    delete model;
    model = new UsersTableModel(table, m_db);
    UsersTableModel *const made = model;
    return UsersWait::run(window, [&] { return made->readOnce(reason); });
}

bool CUserGroupDataBase::reselect(QWidget *window)
{
    for (UsersTableModel *model : {m_groupsModel, m_usersModel, m_permissionsModel}) {
        if (model && !model->readWaiting(window)) {
            fail(QStringLiteral("%1%2%3").arg(tr_("Read database fail!"), databasePath(), model->lastError().text()));
            return false;
        }
    }
    return true;
}

bool CUserGroupDataBase::close()
{
    dropModels();
    if (m_db.isOpen())
        m_db.close();
    return true;
}

bool CUserGroupDataBase::makeTable(const QString &table)
{
    m_errorText.clear();
    if (!m_db.isOpen())
        return false;
    // A table is made only with a new database (open): one the database
    // lacks is told, and nothing is made in it.
    QString reason;
    QStringList missing;
    UsersWait::Result result = UsersWait::run(nullptr, [&] { return UsersSchema::inspect(m_db, &missing, &reason); });
    if (result == UsersWait::Done)
        result = selectTable(table, nullptr, &reason);
    if (result != UsersWait::Done && m_errorText.isEmpty())
        fail(QStringLiteral("%1%2%3").arg(tr_("Read database fail!"), databasePath(), reason));
    return result == UsersWait::Done;
}

bool CUserGroupDataBase::createUsersTable()
{
    return makeTable(QStringLiteral("users"));
}

bool CUserGroupDataBase::createGroupsTable()
{
    return makeTable(QStringLiteral("groups"));
}

bool CUserGroupDataBase::createPermissionsTable()
{
    return makeTable(QStringLiteral("permissions"));
}

CUserGroupDataBase::Seed CUserGroupDataBase::seedOf(const QString &table)
{
    Seed seed;
    if (table == QLatin1String("groups")) {
        for (const SeedGroup &g : kGroups)
            seed.values << QString::fromLatin1(g.name) << QString::fromLatin1(g.description);
        seed.sql = QStringLiteral("INSERT INTO groups (groupname, description) VALUES ")
                   + placeholders(int(std::size(kGroups)), 2);
    } else if (table == QLatin1String("users")) {
        for (const SeedUser &u : kUsers) {
            const QString name = QString::fromLatin1(u.name);
            const QString initial = initialPassword(name);
            QString stored;
            if (initial.isEmpty())
                qWarning("A built-in account has no initial password configured; it cannot log in.");
            else
                stored = hashPassword(initial);
            seed.values << name << QString::fromLatin1(u.description) << QString::fromLatin1(u.group) << stored << 1;
        }
        seed.sql = QStringLiteral("INSERT INTO users (username, description, groupname, password, actived) VALUES ")
                   + placeholders(int(std::size(kUsers)), 5);
    } else {
        QList<std::pair<const char *, const char *>> rows;
        for (const char *key : kBasicDenied)
            rows.append(std::make_pair("BASIC", key));
        for (const char *key : kDesignerDenied)
            rows.append(std::make_pair("DESIGNER", key));
        for (const char *key : kOperatorDenied)
            rows.append(std::make_pair("OPERATOR", key));
        for (const auto &row : qAsConst(rows))
            seed.values << QString::fromLatin1(row.first) << QString::fromLatin1(row.second) << 1;
        seed.sql = QStringLiteral("INSERT INTO permissions (groupname, action, permissions) VALUES ")
                   + placeholders(rows.size(), 3);
    }
    return seed;
}

int CUserGroupDataBase::findUserRow(const QString &name)
{
    const QList<int> rows = rowsOfName(name);
    if (rows.isEmpty())
        return -1;
    // The name as stored, else the one name stored that shows alike (a
    // database that holds several such names, none of them as typed, has
    // no account of that name).
    const int column = m_usersModel->fieldIndex(QStringLiteral("username"));
    for (const int row : rows) {
        if (m_usersModel->data(m_usersModel->index(row, column)).toString() == name)
            return row;
    }
    if (rows.size() == 1)
        return rows.first();
    fail(tr_("User name does not exist."));
    return -1;
}

QList<int> CUserGroupDataBase::rowsOfName(const QString &name)
{
    QList<int> found;
    if (!m_usersModel) {
        fail(m_openProblem.isEmpty() ? tr_("User database does not exist.") : m_openProblem);
        return found;
    }
    const int column = m_usersModel->fieldIndex(QStringLiteral("username"));
    if (column < 0) {
        fail(tr_("User database does not exist.") + QStringLiteral("(2)"));
        return found;
    }
    const int rows = fetchedRowCount(m_usersModel);
    const QString wanted = UserName::key(name);
    for (int row = 0; row < rows; ++row) {
        const QString stored = m_usersModel->data(m_usersModel->index(row, column)).toString();
        if (stored == name || (!wanted.isEmpty() && UserName::key(stored) == wanted))
            found << row;
    }
    if (found.isEmpty())
        fail(tr_("User name does not exist."));
    return found;
}

bool CUserGroupDataBase::reread()
{
    if (!isOpen())
        return open();
    return reselect();
}

bool CUserGroupDataBase::login(const QString &name, const QString &password)
{
    // The accounts as they are stored now, not as they were when the store
    // was opened: an account turned off or given another password since is
    // decided as it is.
    if (!reread())
        return false;
    const QList<int> rows = rowsOfName(name);
    if (rows.isEmpty()) {
        // An unknown name costs the same work as a wrong password, so the time
        // taken does not tell which names exist.
        verifyPassword(password, dummyHash());
        return false;
    }
    const QSqlRecord first = m_usersModel->record(rows.first());
    if (first.indexOf(QStringLiteral("groupname")) < 0 || first.indexOf(QStringLiteral("actived")) < 0
        || first.indexOf(QStringLiteral("password")) < 0) {
        fail(tr_("User data does not exist."));
        return false;
    }
    int row = rows.first();
    bool passwordChecked = false;
    if (rows.size() > 1) {
        // Accounts an earlier version stored under names that are one now:
        // the password typed tells which is meant. Each is checked, so the
        // time does not tell which matched.
        QList<int> matching;
        for (const int candidate : rows) {
            if (verifyPassword(password, m_usersModel->record(candidate).value(QStringLiteral("password")).toString()))
                matching << candidate;
        }
        if (matching.isEmpty()) {
            fail(tr_("Password incorrect."));
            return false;
        }
        if (matching.size() > 1) {
            fail(tr_("Several accounts have this name and this password. The administrator gives each its own "
                     "password, or deletes all but one of them (File > User Account)."));
            return false;
        }
        row = matching.first();
        passwordChecked = true;
    }

    const QSqlRecord record = m_usersModel->record(row);
    // From here on the account is named as it is stored.
    const QString storedName = record.value(QStringLiteral("username")).toString();
    const bool active = record.value(QStringLiteral("actived")).toInt() != 0;
    const QString group = record.value(QStringLiteral("groupname")).toString();
    const QString stored = record.value(QStringLiteral("password")).toString();

    if (!active) {
        fail(tr_("User name is unavailable."));
        return false;
    }
    if (group.isEmpty()) {
        fail(tr_("The user has no associated groups."));
        return false;
    }
    if (!passwordChecked && !verifyPassword(password, stored)) {
        fail(tr_("Password incorrect."));
        return false;
    }
    return loadUserPermissions(storedName);
}

bool CUserGroupDataBase::loadUserPermissions(const QString &typedName)
{
    if (!m_permissionsModel) {
        fail(tr_("Group permission database does not exist."));
        return false;
    }
    const int row = findUserRow(typedName);
    if (row < 0)
        return false;
    const QString name = m_usersModel->record(row).value(QStringLiteral("username")).toString();
    if (m_usersModel->fieldIndex(QStringLiteral("groupname")) < 0) {
        fail(tr_("User database does not exist."));
        return false;
    }
    // The account, its group and the group's keys as the database holds
    // them now: a group that is missing or cannot be read gives no rights.
    // Another program's lock is waited for; held for the whole wait, the
    // login is refused with that reason.
    AccountRights rights;
    UsersWait::run(nullptr, [&] {
        rights = AccountRights::read(m_db, name);
        return rights.standing == AccountRights::Busy ? UsersWait::Busy : UsersWait::Done;
    });
    if (!rights.granted()) {
        fail(rights.reason);
        return false;
    }
    m_deniedMenuActions = rights.menuActions;
    m_deniedPropertyGroups = rights.propertyGroups;
    m_deniedDocks = rights.docks;
    m_deniedDialogItems = rights.dialogItems;
    m_loadedUserName = name;
    m_loadedUserId = rights.accountId;
    return true;
}

QStringList CUserGroupDataBase::deniedMenuActions(const QString &name) const
{
    return name == m_loadedUserName ? m_deniedMenuActions : QStringList();
}

QStringList CUserGroupDataBase::deniedPropertyGroups(const QString &name) const
{
    return name == m_loadedUserName ? m_deniedPropertyGroups : QStringList();
}

QStringList CUserGroupDataBase::deniedDocks(const QString &name) const
{
    return name == m_loadedUserName ? m_deniedDocks : QStringList();
}

QStringList CUserGroupDataBase::deniedDialogItems(const QString &name) const
{
    return name == m_loadedUserName ? m_deniedDialogItems : QStringList();
}

void CUserGroupDataBase::clearDeniedLists()
{
    m_deniedMenuActions.clear();
    m_deniedPropertyGroups.clear();
    m_deniedDocks.clear();
    m_deniedDialogItems.clear();
}

void CUserGroupDataBase::buildPermissionKeyMaps()
{
    const PermissionKeys::KeyMaps &maps = PermissionKeys::keyMaps();
    m_menuActionMap = maps.menuActions;
    m_propertyGroupMap = maps.propertyGroups;
    m_dockMap = maps.docks;
    m_dialogItemMap = maps.dialogItems;
}

QString CUserGroupDataBase::dummyHash()
{
    // Made once for the current limits from a fixed value no account has.
    static QString hash;
    static unsigned long long hashOps = 0;
    static size_t hashMem = 0;
    if (hash.isEmpty() || hashOps != s_opsLimit || hashMem != s_memLimit) {
        hash = hashPassword(QStringLiteral("no such account: fixed value for timing"));
        hashOps = s_opsLimit;
        hashMem = s_memLimit;
    }
    return hash;
}

void CUserGroupDataBase::setPasswordHashLimits(unsigned long long opsLimit, size_t memLimit)
{
    s_opsLimit = opsLimit;
    s_memLimit = memLimit;
}

void CUserGroupDataBase::setHashCheckObserver(std::function<void(const QString &)> observer)
{
    s_hashCheckObserver = std::move(observer);
}

bool CUserGroupDataBase::isHashedForm(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

void CUserGroupDataBase::setMakingObserver(std::function<void(const QString &)> observer)
{
    s_makingObserver = std::move(observer);
}

int CUserGroupDataBase::passwordsHashedUnderWriteLock()
{
    return s_hashedUnderWriteLock;
}

QString CUserGroupDataBase::hashPassword(const QString &password)
{
    if (UsersChange::current()) {
        ++s_hashedUnderWriteLock;
        qWarning("A password is hashed while the users database is locked for writing.");
    }
    if (!sodiumReady())
        return QString();
    QByteArray plain = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int result = crypto_pwhash_str(out, plain.constData(), static_cast<unsigned long long>(plain.size()),
                                         s_opsLimit, s_memLimit);
    wipe(plain);
    if (result != 0) {
        qWarning("A password could not be hashed (out of memory).");
        return QString();
    }
    return QString::fromLatin1(out);
}

bool CUserGroupDataBase::verifyPassword(const QString &typed, const QString &stored)
{
    if (stored.isEmpty() || typed.isEmpty() || !sodiumReady())
        return false;
    QByteArray plain = typed.toUtf8();
    bool match = false;
    if (isHashedForm(stored)) {
        const QByteArray hash = stored.toLatin1();
        if (s_hashCheckObserver)
            s_hashCheckObserver(stored.section(QLatin1Char('$'), 0, -3));
        match = crypto_pwhash_str_verify(hash.constData(), plain.constData(),
                                         static_cast<unsigned long long>(plain.size())) == 0;
    } else {
        DataCipher cipher;
        QByteArray deciphered = cipher.passwdCryption(stored, false).toUtf8();
        // Digests of equal length, compared in constant time, so neither the
        // content nor the length of the stored password shows in the timing.
        QByteArray a = digest(deciphered);
        QByteArray b = digest(plain);
        match = !deciphered.isEmpty() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
        wipe(deciphered);
        wipe(a);
        wipe(b);
    }
    wipe(plain);
    return match;
}

QStringList CUserGroupDataBase::builtInUsers()
{
    QStringList names;
    for (const SeedUser &u : kUsers)
        names << QString::fromLatin1(u.name);
    return names;
}

QString CUserGroupDataBase::initialPassword(const QString &userName)
{
    return AppSettings::securityValue(QStringLiteral("InitialPassword_") + userName);
}
