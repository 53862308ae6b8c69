// What the program makes of its settings file at start: whatever stands in
// its place (a FIFO, a link, another account's file, a read-only mount, a
// disk that fills up later), the start never waits on it, says what is
// wrong, and never starts with every right on settings it could not read.
#include "support/ChildProcess.h"
#include "support/FifoGuard.h"
#include "support/SettingsStoreAt.h"
#include "support/TestHarness.h"

#include "app/Startup.h"
#include "core/AppResources.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "database/SchemaIni.h"
#include "users/CUserGroupDataBase.h"
#include "users/QLoginDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sodium.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray LoginOn = "[Application]\nUseLogin=true\n";

// Gives the path to another account; false where this process may not.
bool giveAway(const QString &path)
{
    return ::lchown(QFile::encodeName(path).constData(), ::getuid() + 1, gid_t(-1)) == 0;
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}


// A listening socket at path for its lifetime.
struct Socket
{
    explicit Socket(const QString &path) : path(QFile::encodeName(path))
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(this->path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, this->path.constData(), size_t(this->path.size()));
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
        ::unlink(path.constData());
    }
    QByteArray path;
    int fd = -1;
    bool bound = false;
};

// The texts of the warnings shown so far.
QStringList warnings()
{
    QStringList texts;
    for (const UiPrompt::Request &request : UiPrompt::history())
        texts << request.text;
    return texts;
}

// What the start makes of the store as it stands: "stops", "asks for a
// login" (the dialog is cancelled) or "starts with every right". *shown
// receives the warnings of the start.
QString startOutcome(QStringList *shown)
{
    UiPrompt::clearHistory();
    const bool starts = Startup::reportSettingsProblems();
    *shown = warnings();
    if (!starts)
        return QStringLiteral("stops");
    bool loginAsked = false;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [&loginAsked](QDialog *dialog) {
        loginAsked = qobject_cast<QLoginDialog *>(dialog) != nullptr;
    }));
    Startup::Session session;
    const bool started = Startup::login(&session);
    UiPrompt::clearHistory();
    if (loginAsked)
        return QStringLiteral("asks for a login");
    if (!started)
        return QStringLiteral("stops");
    const bool everyRight = session.deniedMenuActions.isEmpty() && session.deniedPropertyGroups.isEmpty()
                            && session.deniedDocks.isEmpty() && session.deniedDialogItems.isEmpty();
    return everyRight ? QStringLiteral("starts with every right") : QStringLiteral("starts restricted");
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        Startup::watchSettingsWrites();
    }

    // Each settings file the start may meet: how it starts, and the one
    // warning it gives (naming the file or folder and the reason).
    void settingsFileAtStart_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason"); // empty: no warning
        QTest::newRow("no settings file yet") << "starts with every right" << QString();
        QTest::newRow("login on") << "asks for a login" << QString();
        QTest::newRow("FIFO") << "stops" << "Not a regular file";
        QTest::newRow("FIFO in a folder that is refused") << "stops" << "Not a regular file";
        QTest::newRow("folder in its place") << "stops" << "Not a regular file";
        QTest::newRow("link to a settings file") << "stops" << "The file is a link";
        QTest::newRow("link to /dev/null") << "stops" << "The file is a link";
        QTest::newRow("another account's file and folder, login on")
            << "stops" << "The file belongs to another account";
        QTest::newRow("another account's file, login off") << "stops" << "The file belongs to another account";
        QTest::newRow("read-only mount, login on") << "asks for a login" << systemText(EROFS);
        QTest::newRow("full disk after start, login on") << "asks for a login" << QString();
    }

    void settingsFileAtStart()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        const QString task = ChildProcess::task();
        // The rows that need a mount run in a child that sees it.
        if (!task.isEmpty()) {
            const QString base = qEnvironmentVariable("TOMBRA_CONFIG_BASE");
            if (row.startsWith(QLatin1String("full disk")))
                QVERIFY(TestHarness::writeFile(base + QStringLiteral("/Halvex/TOMBRA.ini"), LoginOn));
            SettingsStoreAt store(base);
            checkStart(base, outcome, reason);
            if (row.startsWith(QLatin1String("full disk")))
                settingsLostLaterAreTold(base);
            return;
        }

        const QString base = TestHarness::makeFolder(QStringLiteral("config ") + row);
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString elsewhere = TestHarness::makeFolder(QStringLiteral("elsewhere ") + row);
        QVERIFY(TestHarness::writeFile(elsewhere + QStringLiteral("/TOMBRA.ini"), "[Application]\nUseLogin=false\n"));

        if (row == QLatin1String("login on")) {
            QVERIFY(TestHarness::writeFile(file, LoginOn));
        } else if (row == QLatin1String("FIFO")) {
            QVERIFY(SpecialFiles::makeFifo(file));
        } else if (row == QLatin1String("FIFO in a folder that is refused")) {
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QFile::link(elsewhere, folder));
            QVERIFY(SpecialFiles::makeFifo(elsewhere + QStringLiteral("/TOMBRA.ini")));
        } else if (row == QLatin1String("folder in its place")) {
            QVERIFY(QDir().mkpath(file));
        } else if (row == QLatin1String("link to a settings file")) {
            QVERIFY(QFile::link(elsewhere + QStringLiteral("/TOMBRA.ini"), file));
        } else if (row == QLatin1String("link to /dev/null")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), file));
        } else if (row.startsWith(QLatin1String("another account's"))) {
            QVERIFY(TestHarness::writeFile(file, row.endsWith(QLatin1String("login on")) ? LoginOn : QByteArray()));
            if (!giveAway(file) || (row.contains(QLatin1String("folder")) && !giveAway(folder)))
                QSKIP("cannot give a file to another account here");
        } else if (row.startsWith(QLatin1String("read-only"))) {
            QVERIFY(TestHarness::writeFile(file, LoginOn));
            runInChild(ChildProcess::onReadOnlyFolder(folder, childFunction(), row, childEnvironment(base),
                                                      &m_childOutput));
            return;
        } else if (row.startsWith(QLatin1String("full disk"))) {
            runInChild(ChildProcess::onSmallDisk(folder, QStringLiteral("1m"), childFunction(), row,
                                                 childEnvironment(base), &m_childOutput));
            return;
        }

        // A reader that waits on a FIFO is let go by the guard, and the
        // test fails.
        SpecialFiles::FifoGuard guard(file, 2000);
        {
            SettingsStoreAt store(base);
            checkStart(base, outcome, reason);
        }
        guard.dismiss();
        QVERIFY2(!guard.fired(), "the start waited on the FIFO");
    }

    // Every reader of a settings file of the program, against every kind of
    // thing in the file's place: each reads a regular file (its own user's
    // and no link, where the file can hold keys), and anything else it
    // refuses without waiting on it. The rows are every reader with every
    // kind; the oracle is that rule.
    void everySettingsReaderTakesOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("kind");
        for (const char *reader : {"settings file", "keys.ini", "Schema.ini", "style sheet", "translation table"}) {
            for (const char *kind : {"regular file", "link to a regular file", "another account's file", "FIFO",
                                     "link to a FIFO", "link to /dev/null", "link to /dev/zero", "folder", "socket",
                                     "dangling link"})
                QTest::addRow("%s, %s", reader, kind) << QString::fromLatin1(reader) << QString::fromLatin1(kind);
        }
    }

    void everySettingsReaderTakesOnlyRegularFiles()
    {
        QFETCH(QString, reader);
        QFETCH(QString, kind);
        const QString folder = TestHarness::makeFolder(QStringLiteral("r%1").arg(++m_readerRun));
        const QString program = folder + QStringLiteral("/p");
        QString path;
        QByteArray content;
        if (reader == QLatin1String("settings file")) {
            path = folder + QStringLiteral("/Halvex/TOMBRA.ini");
            content = "[Application]\nLanguage=marker\n";
        } else if (reader == QLatin1String("keys.ini")) {
            path = program + QStringLiteral("/keys.ini");
            content = "[Security]\nDocumentKey=0123456789ABCDEF\n";
        } else if (reader == QLatin1String("Schema.ini")) {
            path = folder + QStringLiteral("/Schema.ini");
            content = "[data.csv]\nFormat=Delimited(;)\n";
        } else if (reader == QLatin1String("style sheet")) {
            path = program + QStringLiteral("/styles/tombra_styles.qss");
            content = "QWidget { color: #123456; }";
        } else {
            path = program + QStringLiteral("/translations/zz.dat");
            content = "Open = Marker\n";
        }
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::setPermissions(QFileInfo(path).path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString elsewhere = folder + QStringLiteral("/t");
        std::unique_ptr<Socket> socket;
        if (kind == QLatin1String("regular file") || kind == QLatin1String("another account's file")) {
            QVERIFY(TestHarness::writeFile(path, content));
            if (kind.startsWith(QLatin1String("another")) && !giveAway(path))
                QSKIP("cannot give a file to another account here");
        } else if (kind == QLatin1String("link to a regular file")) {
            QVERIFY(TestHarness::writeFile(elsewhere, content));
            QVERIFY(QFile::link(elsewhere, path));
        } else if (kind == QLatin1String("FIFO")) {
            QVERIFY(SpecialFiles::makeFifo(path));
        } else if (kind == QLatin1String("link to a FIFO")) {
            QVERIFY(SpecialFiles::makeFifo(elsewhere));
            QVERIFY(QFile::link(elsewhere, path));
        } else if (kind.startsWith(QLatin1String("link to /dev/"))) {
            QVERIFY(QFile::link(kind.mid(8), path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("socket")) {
            socket.reset(new Socket(path));
            if (!socket->bound)
                QSKIP("no socket can be made at this path");
        } else {
            QVERIFY(QFile::link(elsewhere, path));
        }
        // What the rule says.
        const bool regular = kind == QLatin1String("regular file") || kind == QLatin1String("link to a regular file")
                             || kind == QLatin1String("another account's file");
        const bool holdsKeys = reader == QLatin1String("settings file");
        const bool expected = regular && (!holdsKeys || kind == QLatin1String("regular file"));

        SpecialFiles::FifoGuard guard(path, 2000);
        bool read = false;
        if (reader == QLatin1String("settings file")) {
            SettingsStoreAt store(folder);
            read = AppSettings::value(QStringLiteral("Application"), QStringLiteral("Language")).toString()
                   == QLatin1String("marker");
            QCOMPARE(AppSettings::storeState().unread, !expected);
        } else if (reader == QLatin1String("keys.ini")) {
            const QString before = AppSettings::instance()->appDirPath;
            AppSettings::instance()->appDirPath = program;
            quint64 key = 0;
            read = AppSettings::readSecurityKey(QStringLiteral("DocumentKey"), &key) == AppSettings::KeyValid
                   && key == Q_UINT64_C(0x0123456789ABCDEF);
            AppSettings::instance()->appDirPath = before;
        } else if (reader == QLatin1String("Schema.ini")) {
            read = SchemaIni::read(folder + QStringLiteral("/data.csv")).delimiter == QLatin1Char(';');
        } else if (reader == QLatin1String("style sheet")) {
            const QString before = AppSettings::instance()->appDirPath;
            AppSettings::instance()->appDirPath = program;
            qApp->setStyleSheet(QString());
            loadStyleSheet();
            read = qApp->styleSheet().contains(QLatin1String("#123456"));
            qApp->setStyleSheet(QString());
            AppSettings::instance()->appDirPath = before;
        } else {
            const QString before = AppSettings::instance()->appDirPath;
            AppSettings::instance()->appDirPath = program;
            AppTranslation::instance()->load(QStringLiteral("zz"));
            read = AppTranslation::translate(QStringLiteral("Open")) == QLatin1String("Marker");
            AppTranslation::instance()->load(QStringLiteral("none"));
            AppSettings::instance()->appDirPath = before;
        }
        guard.dismiss();
        QVERIFY2(!guard.fired(), "a reader waited on the FIFO");
        QCOMPARE(read, expected);
    }

private:
    QByteArray m_childOutput;
    int m_readerRun = 0;

    static QString childFunction()
    {
        return QStringLiteral("settingsFileAtStart:") + QString::fromLatin1(QTest::currentDataTag());
    }

    static QProcessEnvironment childEnvironment(const QString &base)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        return env;
    }

    void runInChild(int code)
    {
        if (code == ChildProcess::NoSmallDisk || code == ChildProcess::NoReadOnlyMount)
            QSKIP("no mount namespace here");
        QVERIFY2(code == 0, m_childOutput.constData());
    }

    // The start's outcome and warning for the store at <base>/Halvex, and
    // the real file and folder in what it says.
    void checkStart(const QString &base, const QString &outcome, const QString &reason)
    {
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QStringList shown;
        QCOMPARE(startOutcome(&shown), outcome);
        if (reason.isEmpty()) {
            QVERIFY2(shown.isEmpty(), qPrintable(shown.join('\n')));
            return;
        }
        QCOMPARE(shown.size(), 1);
        const AppSettings::StoreState state = AppSettings::storeState();
        QCOMPARE(state.problem, reason);
        if (outcome == QLatin1String("stops")) {
            QVERIFY(state.unread);
            QCOMPARE(shown.first(),
                     QStringLiteral("Settings cannot be read from the file %1:\n%2.\nWhether a login is required "
                                    "cannot be told, so the program does not start. Make the file a regular file "
                                    "of this account, or remove it, and start the program again.")
                         .arg(file, reason));
            // What else names the settings names the real places, never a
            // stand-in: the key settings (unknown, so no default key is
            // used) and the users database.
            quint64 key = 1;
            QString source;
            QCOMPARE(AppSettings::readSecurityKey(QStringLiteral("DocumentKey"), &key, &source),
                     AppSettings::KeyUnreadable);
            QCOMPARE(key, quint64(0));
            QCOMPARE(source, file);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Read database fail!")));
            CUserGroupDataBase users;
            QVERIFY(!users.database().isOpen());
            QCOMPARE(users.errorText(), QStringLiteral("Read database fail!%1/users.db: The settings file cannot be "
                                                       "read: %2")
                                            .arg(folder, reason));
        } else {
            QVERIFY(shown.first().startsWith(
                QStringLiteral("Settings cannot be kept in the folder %1:\n%2.\n").arg(folder, reason)));
        }
    }

    // A settings write that fails after a start that foresaw none (the
    // disk filled up since) is told once, with the reason.
    void settingsLostLaterAreTold(const QString &base)
    {
        AppSettings::sync();
        QVERIFY(AppSettings::storeState().problem.isEmpty());
        // Fill the disk.
        QFile filler(base + QStringLiteral("/Halvex/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        UiPrompt::clearHistory();
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Language"), QStringLiteral("de_de"));
        QTRY_COMPARE(warnings().size(), 1);
        QCOMPARE(warnings().first(),
                 QStringLiteral("Settings cannot be kept in the folder %1/Halvex:\n%2.\nChanges of settings are lost "
                                "when the program ends.")
                     .arg(base, systemText(ENOSPC)));
        QCOMPARE(AppSettings::storeState().problem, systemText(ENOSPC));
        QCOMPARE(AppSettings::settings()->status(), QSettings::AccessError);
        // Told once: later changes lost the same way say nothing more.
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Unit"), 2);
        QCoreApplication::processEvents();
        AppSettings::sync();
        QCOMPARE(warnings().size(), 1);
        // The change is still there for this run.
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Language")).toString(),
                 QStringLiteral("de_de"));
    }
};

TOMBRA_TEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
