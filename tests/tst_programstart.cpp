// What the start of the program loads: the libraries of a copied program
// folder, no OpenGL implementation for the windows it shows, and nothing of
// the program folder's data as a plugin.
#include "support/CardDocument.h"
#include "support/ChildProcess.h"
#include "support/ChipEntries.h"
#include "support/FifoGuard.h"
#include "support/OdbcFixture.h"
#include "support/SettingsStoreAt.h"
#include "support/TestHarness.h"

#include "app/Startup.h"
#include "core/AppSettings.h"
#include "core/IniFile.h"
#include "core/UiPrompt.h"
#include "core/Wait.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "editor/DrawView.h"
#include "users/CUserGroupDataBase.h"

#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A virtual X display of the test's own (Xvfb picks a free number and writes
// it to the pipe once it accepts connections), so the windows below go
// through the X11 platform as the program's do.
pid_t s_xvfb = 0;

bool startVirtualDisplay()
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::close(pipeEnds[0]);
        const int devNull = ::open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        const QByteArray fd = QByteArray::number(pipeEnds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    ::close(pipeEnds[1]);
    QByteArray number;
    char c;
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(pipeEnds[0]);
    s_xvfb = pid;
    if (number.isEmpty())
        return false;
    qputenv("DISPLAY", ":" + number);
    return true;
}

void stopVirtualDisplay()
{
    if (s_xvfb > 0) {
        kill(s_xvfb, SIGTERM);
        waitpid(s_xvfb, nullptr, 0);
    }
}

// The shared objects mapped into this process.
QStringList mappedObjects()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList objects;
    const QStringList lines = QString::fromLocal8Bit(maps.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const int slash = line.indexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        const QString path = line.mid(slash);
        if (path.contains(QLatin1String(".so")) && !objects.contains(path))
            objects.append(path);
    }
    return objects;
}

} // namespace

class TestProgramStart : public QObject
{
    Q_OBJECT

private slots:
    // Showing windows loads no OpenGL implementation: no integration plugin,
    // no vendor or Mesa library, no DRI driver, no LLVM. (Qt GUI links the
    // dispatch libraries libGL, libGLX and libGLdispatch itself; they hold
    // no implementation.)
    void windowsLoadNoOpenGL()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs Xvfb for an X11 display");
        QMainWindow window;
        auto *view = new QGraphicsView(&window);
        window.setCentralWidget(view);
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.grab();

        const QRegularExpression openGl(QStringLiteral(
            "(qxcb-[a-z]+-integration|libGLX_|libEGL_|libglapi|_dri\\.so|libgallium|libLLVM)"));
        const QStringList loaded = mappedObjects().filter(openGl);
        QVERIFY2(loaded.isEmpty(), qPrintable(loaded.join(QLatin1Char(' '))));
    }

    // A copy of the program folder loads the program's own libraries from
    // the copy, never from the build it was copied from.
    void copiedFolderLoadsItsOwnLibraries()
    {
        const QDir programDir(QCoreApplication::applicationDirPath());
        // The program and the camera module it loads link libraries of ours.
        const QStringList programs = {QStringLiteral("tombra"), QStringLiteral("tombra-camera.so")};
        QTemporaryDir copy;
        QVERIFY(copy.isValid());
        QStringList files = programDir.entryList({QStringLiteral("lib*.so*")}, QDir::Files);
        files += programs;
        for (const QString &file : qAsConst(files))
            QVERIFY2(QFile::copy(programDir.filePath(file), copy.filePath(file)), qPrintable(file));

        for (const QString &program : programs) {
            QProcess ldd;
            ldd.start(QStringLiteral("ldd"), {copy.filePath(program)});
            QVERIFY(ldd.waitForFinished(60000));
            const QStringList lines = QString::fromLocal8Bit(ldd.readAllStandardOutput())
                                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            int ours = 0;
            for (const QString &line : lines) {
                const QString name = line.trimmed().section(QLatin1Char(' '), 0, 0);
                QVERIFY2(!line.contains(QLatin1String("not found")), qPrintable(program + line));
                if (!files.contains(name))
                    continue;
                ++ours;
                const QString path = line.section(QLatin1String("=> "), 1).section(QLatin1Char(' '), 0, 0);
                QCOMPARE(QFileInfo(path).canonicalFilePath(),
                         QFileInfo(copy.filePath(name)).canonicalFilePath());
            }
            QVERIFY2(ours > 0, qPrintable(program));
        }
    }

    // The program folder's data is never opened as a plugin: with its style
    // sheet a link to a FIFO that nobody writes, the program's start gets
    // past the application object (it makes its settings folder) instead of
    // waiting on the FIFO. A real start of a copy of the program, in a child
    // process with a deadline.
    void startOpensNoProgramDataAsPlugin()
    {
        const QDir programDir(QCoreApplication::applicationDirPath());
        QTemporaryDir copy;
        QVERIFY(copy.isValid());
        QStringList files = programDir.entryList({QStringLiteral("lib*.so*")}, QDir::Files);
        files << QStringLiteral("tombra");
        for (const QString &file : qAsConst(files))
            QVERIFY2(QFile::copy(programDir.filePath(file), copy.filePath(file)), qPrintable(file));
        QVERIFY(QDir(copy.path()).mkpath(QStringLiteral("styles")));
        const QString fifo = copy.filePath(QStringLiteral("waiting"));
        QVERIFY(SpecialFiles::makeFifo(fifo));
        QVERIFY(QFile::link(fifo, copy.filePath(QStringLiteral("styles/tombra_styles.qss"))));

        const QString home = TestHarness::makeFolder(QStringLiteral("start home"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.remove(QStringLiteral("QT_PLUGIN_PATH"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/run")));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(copy.filePath(QStringLiteral("tombra")), QStringList());
        QVERIFY(program.waitForStarted(60000));
        // The settings folder is made by the first step after the
        // application object; a start held on the FIFO never makes it.
        const QString settingsFolder = home + QStringLiteral("/config/Halvex");
        bool started = false;
        for (int wait = 0; wait < 600 && !started && program.state() == QProcess::Running; ++wait) {
            program.waitForFinished(100);
            started = QFileInfo(settingsFolder).isDir();
        }
        program.kill();
        program.waitForFinished(60000);
        QVERIFY2(started, "the start waited on the program folder's data");
    }

    // SIGTERM or SIGHUP (a logout) that comes while a box of the start is up
    // ends the program in order: that box closes, no later step of the start
    // runs (no other box shows, no main window opens), the settings are
    // written and nothing is left pending, and the exit code is 128 + the
    // signal. Each box the start can show: a key setting that cannot be read,
    // a pending settings file that cannot be taken, the login, the notice of
    // a users database another program holds, the notice of the database of
    // a document's data source another program holds (no wait goes on after
    // the signal), a document named with another
    // suffix, one that cannot be read, one with chip data. A second signal
    // at once changes nothing of it.
    void terminationSignalEndsTheStartAtEveryBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("twice");
        const char *const boxes[] = {"key setting",    "pending file set aside", "login",
                                     "users database held", "document suffix",  "unreadable document",
                                     "chip data", "document's database held"};
        for (const char *box : boxes) {
            for (const int signal : {SIGTERM, SIGHUP})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(box)).arg(signal == SIGTERM ? "SIGTERM" : "SIGHUP")))
                    << QString::fromLatin1(box) << signal << false;
        }
        QTest::newRow("login, SIGTERM twice") << "login" << int(SIGTERM) << true;
        QTest::newRow("chip data, SIGHUP then SIGTERM") << "chip data" << int(SIGHUP) << true;
    }

    void terminationSignalEndsTheStartAtEveryBox()
    {
        if (ChildProcess::task() == QLatin1String("start")) {
            startUntilEnded();
            return;
        }
        QFETCH(QString, box);
        QFETCH(int, signal);
        QFETCH(bool, twice);
        const QString base = TestHarness::makeFolder(QStringLiteral("start ") + QString::fromLatin1(QTest::currentDataTag()));
        const QString folder = base + QStringLiteral("/Halvex");
        QByteArray settings = "[Application]\nLanguage=en_us\n";
        if (box == QLatin1String("login") || box == QLatin1String("users database held"))
            settings += "UseLogin=true\n";
        if (box == QLatin1String("key setting"))
            settings += "[Security]\nDocumentKey=not a key\n";
        QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/TOMBRA.ini"), settings));
        if (box == QLatin1String("pending file set aside"))
            QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/.TOMBRA.ini.pending.1.1.0"), "[Set]\nZoom=2\n"));
        QString argument;
        if (box == QLatin1String("document suffix")) {
            argument = base + QStringLiteral("/card.txt");
            QVERIFY(TestHarness::writeFile(argument, "text"));
        } else if (box == QLatin1String("unreadable document")) {
            argument = base + QStringLiteral("/card.tmb");
            QVERIFY(TestHarness::writeFile(argument, "no document"));
        } else if (box == QLatin1String("chip data")) {
            argument = base + QStringLiteral("/card.tmb");
            CardDocument doc;
            doc.front->m_m1Blocks = {ChipEntries::m1Block(1, 0, QString(32, QLatin1Char('A')))};
            QVERIFY(doc.view->saveFile(argument));
        }
        // Another program holds the database of the document's data source:
        // the start waits for it, and tells it after two seconds.
        QProcess databaseHolder;
        const auto releaseDatabase = qScopeGuard([&databaseHolder] {
            if (databaseHolder.state() != QProcess::NotRunning)
                OdbcFixture::releaseLock(&databaseHolder);
        });
        QProcessEnvironment env;
        if (box == QLatin1String("document's database held")) {
            if (!OdbcFixture::registerSqliteDriver())
                QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
            const QString file = base + QStringLiteral("/held.sqlite");
            QVERIFY(OdbcFixture::makePeople(file, QStringLiteral("People"), 20));
            // (A data source of each run's own.)
            const QString source = QStringLiteral("StartHeld%1").arg(signal);
            QVERIFY(OdbcFixture::addDataSource(source, file));
            argument = base + QStringLiteral("/bound.tmb");
            {
                CardDocument doc;
                doc.view->m_dbControl.m_connectString = source;
                doc.view->m_dbControl.m_tableName = QStringLiteral("People");
                QVERIFY(doc.view->m_dbControl.reconnect(DbOdbc));
                QVERIFY(doc.view->saveFile(argument));
            }
            QVERIFY(OdbcFixture::holdLock(&databaseHolder, file));
            env.insert(QStringLiteral("TOMBRA_ODBCSYSINI"), qEnvironmentVariable("ODBCSYSINI"));
            env.insert(QStringLiteral("TOMBRA_ODBCINI"), qEnvironmentVariable("ODBCINI"));
        }
        // Another program holds the users database whole.
        QSqlDatabase holder;
        const auto closeHolder = qScopeGuard([&holder] {
            const QString name = holder.connectionName();
            holder.close();
            holder = QSqlDatabase();
            if (!name.isEmpty())
                QSqlDatabase::removeDatabase(name);
        });
        if (box == QLatin1String("users database held")) {
            {
                SettingsStoreAt at(base);
                CUserGroupDataBase made;
                QVERIFY(made.isOpen());
            }
            holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(folder + QStringLiteral("/users.db"));
            QVERIFY(holder.open());
            QSqlQuery lock(holder);
            QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        }

        QProcess program;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        env.insert(QStringLiteral("TOMBRA_START_ARGUMENT"), argument);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ChildProcess::start(&program, {QStandardPaths::findExecutable(QStringLiteral("env"))},
                            QStringLiteral("terminationSignalEndsTheStartAtEveryBox:")
                                + QString::fromLatin1(QTest::currentDataTag()),
                            QStringLiteral("start"), env);
        const auto endProgram = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        const QByteArray shown = ChildProcess::markedLine(&program);
        QVERIFY2(shown.startsWith("box "), shown.constData());
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        if (twice)
            QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        // Ended by the first signal it took.
        const QByteArray ended = ChildProcess::markedLine(&program);
        QVERIFY2(ended == "ended " + QByteArray::number(128 + signal)
                     || (twice && ended == "ended " + QByteArray::number(128 + SIGTERM)),
                 (shown + " / " + ended).constData());
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        // The start went no further.
        const QByteArray rest = program.readAll();
        QVERIFY2(!rest.contains("\n@"), rest.constData());
        // The settings are written; nothing waits for a later start.
        QStringList left = QDir(folder).entryList({QStringLiteral(".TOMBRA.ini.pending.*")},
                                                  QDir::Files | QDir::Hidden | QDir::System);
        left = left.filter(QRegularExpression(QStringLiteral("\\.[0-9a-f]+$")));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        IniFile::Values written;
        QCOMPARE(IniFile::read(folder + QStringLiteral("/TOMBRA.ini"), IniFile::OwnFileOnly, &written), IniFile::Read);
        QCOMPARE(written.value(QStringLiteral("Test/Started")).toString(), QStringLiteral("yes"));
    }

private:
    // The program of terminationSignalEndsTheStartAtEveryBox: starts as the
    // program does, with real boxes, and says which box or dialog is up as
    // each comes, and how the start ended.
    void startUntilEnded()
    {
        UiPrompt::setTestMode(false);
        // The data sources of the test that started this one.
        if (qEnvironmentVariableIsSet("TOMBRA_ODBCINI")) {
            qputenv("ODBCSYSINI", qgetenv("TOMBRA_ODBCSYSINI"));
            qputenv("ODBCINI", qgetenv("TOMBRA_ODBCINI"));
        }
        SettingsStoreAt store(qEnvironmentVariable("TOMBRA_CONFIG_BASE"));
        AppSettings::setValue(QStringLiteral("Test"), QStringLiteral("Started"), QStringLiteral("yes"));
        QPointer<QWidget> told;
        const auto tell = [&told] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == told)
                return;
            told = modal;
            std::printf("@box %s\n", qPrintable(modal->windowTitle()));
            std::fflush(stdout);
        };
        // (A wait fires no timer: its notice is seen in its rounds.)
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, tell);
        watch.start(10);
        // No wait goes on once the signal is taken: the round it came in
        // may end, and not one round of any wait follows it.
        int roundsWhileEnding = 0;
        bool endingSeen = false;
        Wait::setRoundObserver([&] {
            if (endingSeen)
                ++roundsWhileEnding;
            endingSeen = Wait::ending();
            tell();
        });
        const QString argument = qEnvironmentVariable("TOMBRA_START_ARGUMENT");
        const int code = Startup::run(*qApp, argument.isEmpty() ? QStringList{QCoreApplication::applicationFilePath()}
                                                                : QStringList{QCoreApplication::applicationFilePath(), argument});
        watch.stop();
        Wait::setRoundObserver({});
        std::printf("@ended %d\n", code);
        std::fflush(stdout);
        QCOMPARE(roundsWhileEnding, 0);
    }
};

int main(int argc, char *argv[])
{
    TestHarness::prepareEnvironment();
    // A child of a test runs on the platform it is given.
    if (ChildProcess::task().isEmpty() && startVirtualDisplay())
        qputenv("QT_QPA_PLATFORM", "xcb");
    Startup::useRasterDrawingOnly();
    int result = 0;
    {
        QApplication app(argc, argv);
        TestHarness::afterApplication();
        TestProgramStart tc;
        QTEST_SET_MAIN_SOURCE_PATH
        result = TestHarness::run(&tc, argc, argv);
    }
    stopVirtualDisplay();
    return result;
}

#include "tst_programstart.moc"
