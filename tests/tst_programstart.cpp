// What the start of the program loads: the libraries of a copied program
// folder, no OpenGL implementation for the windows it shows, and nothing of
// the program folder's data as a plugin.
#include "support/FifoGuard.h"
#include "support/TestHarness.h"

#include "app/Startup.h"

#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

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
};

int main(int argc, char *argv[])
{
    TestHarness::prepareEnvironment();
    if (startVirtualDisplay())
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
