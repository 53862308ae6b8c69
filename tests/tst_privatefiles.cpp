#include "support/ChildProcess.h"
#include "support/SettingsStoreAt.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/PrivateFolder.h"
#include "users/AccountRights.h"
#include "users/CUserGroupDataBase.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permission bits of a path, not following a link.
int modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Gives the path to another account; false where this process may not.
bool giveAway(const QString &path)
{
    return ::lchown(QFile::encodeName(path).constData(), ::getuid() + 1, gid_t(-1)) == 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
        AppSettings::sync();
        {
            CUserGroupDataBase store;
            QVERIFY(store.usersModel());
            QVERIFY(QSqlQuery(store.database()).exec(QStringLiteral("UPDATE users SET description = 'x'")));
        }
        QCOMPARE(QFileInfo(AppSettings::filePath()).absolutePath(), folder);
        QVERIFY(QFile::exists(AppSettings::filePath()));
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

    // A users database that is a link, or another account's file, is not
    // opened: a link to a missing file in a shared folder is not created
    // there, a readable database elsewhere is neither used nor narrowed,
    // and no login is possible.
    void usersDatabaseThatIsNotOursIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link to a missing file") << "dangling" << "The users database is a link";
        QTest::newRow("link to a readable database") << "link" << "The users database is a link";
        QTest::newRow("another account's file") << "foreign" << "The users database belongs to another account";
    }

    void usersDatabaseThatIsNotOursIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = CUserGroupDataBase::databasePath();
        const QString shared = TestHarness::makeFolder(QStringLiteral("shared"));
        QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const QString target = shared + QStringLiteral("/users.db");
        QFile::remove(path);
        if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(target, path));
        } else {
            {
                CUserGroupDataBase store;
            }
            QVERIFY(QFile::rename(path, target));
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                      | QFile::ReadOther));
            if (kind == QLatin1String("link")) {
                QVERIFY(QFile::link(target, path));
            } else {
                QVERIFY(QFile::rename(target, path));
                if (!giveAway(path))
                    QSKIP("cannot give a file to another account here");
            }
        }
        const QByteArray before = readAll(target);
        {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reason)));
            CUserGroupDataBase store;
            QVERIFY(!store.database().isOpen());
            QVERIFY(!store.login(QStringLiteral("ADMINISTRATOR"), QStringLiteral("admin")));
            QVERIFY2(store.errorText().contains(reason), qPrintable(store.errorText()));
        }
        // The check of a running program's account judges the file by the
        // rule of the login: no rights from a file no login reads.
        const AccountRights rights = AccountRights::readNow(QStringLiteral("ADMINISTRATOR"));
        QCOMPARE(rights.standing, AccountRights::Unreadable);
        QVERIFY2(rights.reason.contains(reason), qPrintable(rights.reason));
        if (kind == QLatin1String("dangling")) {
            QVERIFY(!QFile::exists(target));
        } else if (kind == QLatin1String("link")) {
            QCOMPARE(QString::number(modeOf(target), 8), QStringLiteral("644"));
            QCOMPARE(readAll(target), before);
        }
        QFile::remove(path);
    }

    // A settings folder that cannot be kept private is not written: a link
    // (to a folder open to all), another account's folder, a folder that
    // cannot be made. Its settings are read, changes stay in memory, the
    // users database there is not opened and no login is possible.
    void settingsFolderThatIsNotOursIsNotWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("link to an open folder") << "link" << "The path is a link or not a folder";
        QTest::newRow("another account's folder") << "foreign" << "The folder belongs to another account";
        QTest::newRow("below a regular file") << "unmakeable" << "The folder cannot be created";
    }

    void settingsFolderThatIsNotOursIsNotWritten()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        const QString base = TestHarness::makeFolder(QStringLiteral("otherconfig"));
        QString open = TestHarness::makeFolder(QStringLiteral("openfolder"));
        QVERIFY(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const QByteArray ini = "[Application]\nUseLogin=true\n";
        QVERIFY(TestHarness::writeFile(open + QStringLiteral("/TOMBRA.ini"), ini));
        QString storeBase = base;
        QString folder = base + QStringLiteral("/Halvex");
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(open, folder));
        } else if (kind == QLatin1String("foreign")) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/TOMBRA.ini"), ini));
            if (!giveAway(folder))
                QSKIP("cannot give a folder to another account here");
            open = folder;
        } else {
            QVERIFY(TestHarness::writeFile(base + QStringLiteral("/file"), "x"));
            storeBase = base + QStringLiteral("/file");
            folder = storeBase + QStringLiteral("/Halvex");
        }
        const QStringList entries = QDir(open).entryList(QDir::Files | QDir::Hidden | QDir::System);
        const int modeBefore = modeOf(open);
        {
            SettingsStoreAt store(storeBase);
            const AppSettings::StoreState state = AppSettings::storeState();
            QVERIFY(state.refused);
            QCOMPARE(state.folder, folder);
            QCOMPARE(state.problem, problem);
            QVERIFY(!AppSettings::makeSettingsDirPrivate());
            if (kind != QLatin1String("unmakeable")) {
                // The link's target is ours and readable: its settings are read.
                if (kind == QLatin1String("link"))
                    QVERIFY(AppSettings::value(QStringLiteral("Application"), QStringLiteral("UseLogin")).toBool());
            }
            AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Language"), QStringLiteral("de_de"));
            AppSettings::sync();
            QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Language")).toString(),
                     QStringLiteral("de_de"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be kept private"));
            CUserGroupDataBase users;
            QVERIFY(!users.database().isOpen());
            QVERIFY(!users.login(QStringLiteral("ADMINISTRATOR"), QStringLiteral("admin")));
            QVERIFY2(users.errorText().contains(QStringLiteral("The settings folder cannot be kept private: ") + problem),
                     qPrintable(users.errorText()));
        }
        if (kind != QLatin1String("unmakeable")) {
            QCOMPARE(QDir(open).entryList(QDir::Files | QDir::Hidden | QDir::System), entries);
            QCOMPARE(readAll(open + QStringLiteral("/TOMBRA.ini")), ini);
            QCOMPARE(modeOf(open), modeBefore);
        } else {
            QVERIFY(!QFileInfo::exists(folder));
        }
        // The test's own store is back and private.
        QVERIFY(!AppSettings::storeState().refused);
        QVERIFY(AppSettings::makeSettingsDirPrivate());
    }

    // A settings folder the system does not let us write (a read-only
    // mount, which stops root too) is seen when the store is made: its
    // settings are read, and the reason is kept for the warning at start.
    void readOnlySettingsFolderIsSeen()
    {
        const QString folder = qEnvironmentVariable("TOMBRA_SETTINGS_FOLDER");
        if (ChildProcess::task() == QLatin1String("read-only settings")) {
            SettingsStoreAt store(QFileInfo(folder).path());
            const AppSettings::StoreState state = AppSettings::storeState();
            QVERIFY(!state.refused);
            QCOMPARE(state.folder, folder);
            QCOMPARE(state.problem, QString::fromLocal8Bit(std::strerror(EROFS)));
            QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Language")).toString(),
                     QStringLiteral("en_us"));
            return;
        }
        const QString settings = TestHarness::makeFolder(QStringLiteral("readonly config")) + QStringLiteral("/Halvex");
        QVERIFY(TestHarness::writeFile(settings + QStringLiteral("/TOMBRA.ini"), "[Application]\nLanguage=en_us\n"));
        QVERIFY(QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_SETTINGS_FOLDER"), settings);
        QByteArray output;
        const int code = ChildProcess::onReadOnlyFolder(settings, QStringLiteral("readOnlySettingsFolderIsSeen"),
                                                        QStringLiteral("read-only settings"), env, &output);
        if (code == ChildProcess::NoReadOnlyMount)
            QSKIP("no mount namespace here");
        QVERIFY2(code == 0, output.constData());
    }

    // Two programs started at the same moment make the same folder: both
    // have it, whichever of them made it. The two makers start together
    // many times over, so that both find the folder missing now and then.
    void folderMadeByTwoAtOnceIsReadyForBoth()
    {
        const QString base = TestHarness::makeFolder(QStringLiteral("racing"));
        const int rounds = TestHarness::envNumber("TOMBRA_FOLDER_RACE_ROUNDS", 2000);
        int refused = 0;
        for (int round = 0; round < rounds; ++round) {
            const QString folder = base + QStringLiteral("/%1").arg(round);
            std::atomic<int> waiting{2};
            PrivateFolder::Result results[2];
            auto maker = [&](int which) {
                --waiting;
                while (waiting.load() > 0) {
                }
                results[which] = PrivateFolder::make(folder);
            };
            std::thread first(maker, 0);
            std::thread second(maker, 1);
            first.join();
            second.join();
            refused += (results[0] != PrivateFolder::Ready) + (results[1] != PrivateFolder::Ready);
        }
        QCOMPARE(refused, 0);
    }

    // A folder that cannot be narrowed is refused: the failed chmod is seen.
    void folderThatCannotBeNarrowedIsRefused()
    {
        // A folder of /proc's own file system belongs to us and refuses
        // every change of its mode.
        const QString folder = QStringLiteral("/proc/self/fd");
        struct stat st;
        if (::stat("/proc/self/fd", &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 0777) == 0700)
            QSKIP("no folder here that refuses its mode");
        QCOMPARE(PrivateFolder::make(folder), PrivateFolder::CannotNarrow);
    }
};

TOMBRA_TEST_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
