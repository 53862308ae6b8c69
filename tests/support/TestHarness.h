#pragma once

#include <QApplication>
#include <QString>
#include <QtTest>

// Shared set-up of every test program:
// - a private folder for XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR and
//   TMPDIR, so no test touches the developer's files;
// - the offscreen platform;
// - a fontconfig file that keeps the system fonts ("Arial" from
//   fonts-liberation2) and maps "Terminal" to a monospace font;
// - a message handler that fails the test on "No such signal/slot";
// - UiPrompt in test mode, so no modal prompt ever blocks;
// - private ODBC driver and data-source files (ODBCSYSINI, ODBCINI).
namespace TestHarness {

void prepareEnvironment();
void afterApplication();
// Runs the test object with the connection check chained in front of the
// test library's own message handling.
int run(QObject *testObject, int argc, char **argv);

// The test's private folder (the parent of the XDG folders).
QString sandbox();

// A fresh sub-folder of the sandbox.
QString makeFolder(const QString &name);

// Writes a file with the given bytes; creates missing folders.
bool writeFile(const QString &path, const QByteArray &bytes);

// The number in the environment variable (the rounds, rows or seed of a
// generated check), or the default where it is not set.
int envNumber(const char *name, int byDefault);

// How long a test waits for something bound to happen (a reply, a frame, a
// thread's end). Generous, so that a loaded machine makes a test slower but
// never fails it; no test measures a duration.
constexpr int EventWaitMs = 60000;

} // namespace TestHarness

// The test library's QTRY_ macros give up after 5 s, which a loaded machine
// can take for an event that does come: they wait as long as EventWaitMs.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), TestHarness::EventWaitMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), TestHarness::EventWaitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), (expected), TestHarness::EventWaitMs)

#define TOMBRA_TEST_MAIN(TestObject)                                   \
    int main(int argc, char *argv[])                                   \
    {                                                                  \
        TestHarness::prepareEnvironment();                             \
        QApplication app(argc, argv);                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                       \
        TestHarness::afterApplication();                               \
        TestObject tc;                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                     \
        return TestHarness::run(&tc, argc, argv);                      \
    }
