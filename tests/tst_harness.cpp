/*
 * Checks the shared test harness itself: a bad signal connection must fail a run, the environment
 * is moved into a sandbox with the offscreen platform, and font families are fixed.
 */
#include "support/TestHarness.h"

#include <QProcess>

// Checks the shared test set-up itself.
class TestHarnessSelf : public QObject
{
    Q_OBJECT
private slots:
    void badConnectionFailsTheTest()
    {
        // The test reruns its own executable with this variable set. The child makes a connection
        // to a signal that does not exist, and the parent expects a nonzero exit code, waiting up
        // to 60 seconds. If it fails, the child's output is shown.
        if (qEnvironmentVariableIsSet("TOMBRA_HARNESS_CHILD")) {
            // Runs in the child: this connection names a signal that does not exist.
            QObject o;
            QObject::connect(&o, SIGNAL(noSuchSignal()), &o, SLOT(deleteLater()));
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TOMBRA_HARNESS_CHILD", "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"badConnectionFailsTheTest"});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitCode() != 0, child.readAllStandardOutput().constData());
    }

    void environmentIsIsolated()
    {
        const QString root = TestHarness::sandbox();
        QVERIFY(!root.isEmpty());
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
            QVERIFY2(qEnvironmentVariable(name).startsWith(root), name);
        QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
        QVERIFY(QDir::tempPath().startsWith(root));
    }

    void fontsArePinned()
    {
        QCOMPARE(QFontInfo(QFont("Arial")).family(), QString("Liberation Sans"));
        const QFontInfo terminal{QFont("Terminal")};
        QVERIFY2(terminal.fixedPitch(), qPrintable(terminal.family()));
    }
};

TOMBRA_TEST_MAIN(TestHarnessSelf)
#include "tst_harness.moc"
