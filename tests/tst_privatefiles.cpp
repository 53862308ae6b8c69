#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "users/CUserGroupDataBase.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <sodium.h>
#include <sys/stat.h>

namespace {

// The permission bits of a path, not following a link.
int modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace

// The settings folder and the users database are private to the user from
// the first start on, whatever the process's umask lets through.
class TestPrivateFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ::umask(022);
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }

    // What a first start writes: a setting, the users database with its
    // seed rows, and a change to it (which goes through SQLite's journal).
    void aFirstStartLeavesNothingReadableByOthers()
    {
        const QString folder = AppSettings::settingsDirPath();
        QVERIFY(!QFile::exists(CUserGroupDataBase::databasePath()));
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("UseLogin"), true);
        AppSettings::settings()->sync();
        {
            CUserGroupDataBase store;
            QVERIFY(store.usersModel());
            QVERIFY(QSqlQuery(store.database()).exec(QStringLiteral("UPDATE users SET description = 'x'")));
        }
        QCOMPARE(QFileInfo(AppSettings::settings()->fileName()).absolutePath(), folder);
        QVERIFY(QFile::exists(AppSettings::settings()->fileName()));
        QCOMPARE(QString::number(modeOf(folder), 8), QStringLiteral("700"));
        QCOMPARE(QString::number(modeOf(CUserGroupDataBase::databasePath()), 8), QStringLiteral("600"));
    }

    // A folder and a database left readable by an older version are
    // narrowed when the store opens; the rows stay.
    void anExistingDatabaseIsNarrowed()
    {
        const QString folder = AppSettings::settingsDirPath();
        const QString path = CUserGroupDataBase::databasePath();
        {
            CUserGroupDataBase store;
        }
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                  | QFile::ExeOther));
        QCOMPARE(QString::number(modeOf(path), 8), QStringLiteral("644"));
        CUserGroupDataBase store;
        QCOMPARE(QString::number(modeOf(path), 8), QStringLiteral("600"));
        QCOMPARE(QString::number(modeOf(folder), 8), QStringLiteral("700"));
        QVERIFY(store.findUserRow(QStringLiteral("ADMINISTRATOR")) >= 0);
    }
};

TOMBRA_TEST_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
