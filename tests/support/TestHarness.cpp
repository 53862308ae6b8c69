/*
 * Prepares a test program in two steps around the application object. Before QApplication exists,
 * prepareEnvironment points the XDG folders, TMPDIR, the ODBC files and fontconfig into a
 * temporary sandbox and picks the offscreen platform. Once the application exists,
 * afterApplication registers resources, sets the program folder and puts UiPrompt in test mode.
 * run lets TestParts choose the cases and runs the test library with a message handler in front of
 * its own; a connection warning or a case that was not run makes the result fail. sandbox,
 * makeFolder and writeFile give tests their files inside that sandbox.
 */
#include "TestHarness.h"

#include "TestParts.h"

#include "core/AppResources.h"
#include "core/AppSettings.h"
#include "core/UiPrompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace TestHarness {

namespace {
// Owned here: created by prepareEnvironment and deleted at process exit. It is null before that,
// which makes sandbox() return an empty string.
QTemporaryDir *s_sandbox = nullptr;
QtMessageHandler s_previousHandler = nullptr;
// Atomic because Qt may call the message handler from any thread.
std::atomic<int> s_connectionFailures{0};

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The message still goes on to the previous handler, so it shows in the test log as well.
    if (message.contains(QLatin1String("No such signal")) || message.contains(QLatin1String("No such slot"))) {
        ++s_connectionFailures;
        std::fprintf(stderr, "FAIL: connection warning: %s\n", qPrintable(message));
        QTest::qFail(qPrintable(QStringLiteral("connection warning: ") + message),
                     context.file ? context.file : __FILE__, context.line);
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

void setPath(const char *variable, const QString &path)
{
    QDir().mkpath(path);
    // Owner-only access, as the XDG base-directory rules ask of the runtime folder.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(variable, QFile::encodeName(path));
}

// Keeps the system configuration where one exists (ignore_missing) and adds only the Terminal
// alias.
const char kFontConfig[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
    "<fontconfig>\n"
    "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
    "  <alias binding=\"same\">\n"
    "    <family>Terminal</family>\n"
    "    <prefer><family>DejaVu Sans Mono</family><family>Liberation Mono</family></prefer>\n"
    "  </alias>\n"
    "</fontconfig>\n";
} // namespace

void prepareEnvironment()
{
    // The XXXXXX is replaced by a unique suffix, so test programs running side by side never share
    // a sandbox.
    s_sandbox = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/tombra-test-XXXXXX"));
    if (!s_sandbox->isValid()) {
        std::fprintf(stderr, "Cannot create the test sandbox\n");
        // No test can run without the sandbox, since every path set below lies inside it.
        std::exit(2);
    }
    // Removed at exit, after the application object (and the font
    // configuration that lives in the sandbox) is gone.
    std::atexit([] {
        delete s_sandbox;
        s_sandbox = nullptr;
    });
    const QString root = s_sandbox->path();
    setPath("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
    setPath("XDG_DATA_HOME", root + QStringLiteral("/data"));
    setPath("XDG_CACHE_HOME", root + QStringLiteral("/cache"));
    setPath("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"));
    setPath("TMPDIR", root + QStringLiteral("/tmp"));
    // Sets the platform only when the caller has not chosen one, so a run on a real display stays
    // possible.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // ODBC data sources and drivers come from private files (empty until a
    // test registers some), never from the user's or the system's.
    const QString odbc = root + QStringLiteral("/odbc");
    // Empty files: no driver or data source is known until a test writes some.
    writeFile(odbc + QStringLiteral("/odbcinst.ini"), QByteArray());
    writeFile(odbc + QStringLiteral("/odbc.ini"), QByteArray());
    qputenv("ODBCSYSINI", QFile::encodeName(odbc));
    qputenv("ODBCINI", QFile::encodeName(odbc + QStringLiteral("/odbc.ini")));
    const QString fontConfig = root + QStringLiteral("/fonts.conf");
    writeFile(fontConfig, QByteArray(kFontConfig));
    qputenv("FONTCONFIG_FILE", QFile::encodeName(fontConfig));
}

void afterApplication()
{
    registerProgramResources();
    // applicationDirPath needs the application object, which is why this step comes after
    // QApplication.
    AppSettings::instance()->appDirPath = QCoreApplication::applicationDirPath();
    initIconPaths();
    UiPrompt::setTestMode(true);
}

int run(QObject *testObject, int argc, char **argv)
{
    // In a part of the program (TOMBRA_TEST_PART) the test library runs the
    // part's cases, named on its command line.
    const TestParts::Runner part(testObject, argc, argv);
    if (!part.ok())
        return 1;
    if (part.empty())
        return 0;
    // The pointers point into these byte arrays, which must stay alive for the whole test run.
    QList<QByteArray> arguments = part.arguments();
    std::vector<char *> pointers;
    for (QByteArray &argument : arguments)
        pointers.push_back(argument.data());
    // The test library installs its own handler when it starts logging; ours
    // goes in front of it and hands every message on.
    QTest::qInit(testObject, int(pointers.size()), pointers.data());
    s_previousHandler = qInstallMessageHandler(messageHandler);
    int result = QTest::qRun();
    qInstallMessageHandler(s_previousHandler);
    QTest::qCleanup();
    // Any connection warning fails the program, even when the test library counted no failure.
    if (s_connectionFailures.load() > 0 && result == 0)
        result = 1;
    // A split part also fails when its log shows that not every given case ran.
    if (result == 0 && !part.ranEveryCase())
        result = 1;
    return result;
}

QString sandbox()
{
    return s_sandbox ? s_sandbox->path() : QString();
}

QString makeFolder(const QString &name)
{
    const QString path = sandbox() + QLatin1Char('/') + name;
    // Whatever an earlier call with the same name left behind is removed first, so the folder
    // starts empty.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure.
    return file.write(bytes) == bytes.size();
}

int envNumber(const char *name, int byDefault)
{
    // A variable that is set but is not a number reads as 0, not as byDefault.
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : byDefault;
}

} // namespace TestHarness
