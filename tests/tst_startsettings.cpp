// Starts of the program beside another program whose changes of settings
// wait in its pending file: the settings after every exit are the settings
// the start found with the changes made, each as its maker made it last.
// A start writes no setting that nobody changed.
#include "support/CardDocument.h"
#include "support/ChildProcess.h"
#include "support/SettingsStoreAt.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/AppSettings.h"
#include "core/IniFile.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A case: what the settings file holds at the start, what the other
// program changed (and whether it still runs while this one does), what
// the operator does, the document named on the command line, and whether
// the other program holds the settings lock at the exit.
struct Case
{
    QMap<QString, QString> file;
    QMap<QString, QString> other;
    bool otherRuns = true;
    bool lockAtExit = false;
    QStringList actions;
    QString document; // "", "plain", "own settings"
};

const QStringList &languages()
{
    // The tables of the program folder are de_de and en_us; the others name
    // a table in other letters, one that is not there, and none.
    static const QStringList values = {"de_de", "en_us", "DE_DE", "fr_fr", ""};
    return values;
}

Case drawCase(QRandomGenerator &random)
{
    Case c;
    const auto maybe = [&](const QString &key, const QStringList &values) {
        if (random.bounded(3) != 0)
            c.file.insert(key, values.at(random.bounded(values.size())));
    };
    maybe(QStringLiteral("Application/Language"), languages());
    maybe(QStringLiteral("Application/Unit"), {"0", "1", "2", "7"});
    maybe(QStringLiteral("Application/Zoom"), {"0.75", "1.5", "not a number"});
    maybe(QStringLiteral("Application/ShowGrid"), {"true", "false"});
    maybe(QStringLiteral("Application/CardColor"), {"#ffffff", "#ff0000"});
    maybe(QStringLiteral("Application/DocDpiX"), {"300", "600"});
    maybe(QStringLiteral("File/OpenPath"), {"/tmp"});
    maybe(QStringLiteral("Printer/Name"), {"Card printer"});
    // The other program's changes: the language among them most often.
    if (random.bounded(4) != 0)
        c.other.insert(QStringLiteral("Application/Language"), random.bounded(2) ? "de_de" : "en_us");
    if (random.bounded(2))
        c.other.insert(QStringLiteral("Application/Zoom"), random.bounded(2) ? "2" : "0.5");
    if (random.bounded(2))
        c.other.insert(QStringLiteral("Printer/Name"), QStringLiteral("Other printer"));
    c.otherRuns = random.bounded(4) != 0;
    const QStringList actions = {"language", "zoom", "grid"};
    const int count = random.bounded(3) == 0 ? 0 : random.bounded(1, 3);
    for (int i = 0; i < count; ++i)
        c.actions << actions.at(random.bounded(actions.size()));
    c.actions.removeDuplicates();
    const QStringList documents = {"", "plain", "own settings"};
    c.document = documents.at(random.bounded(documents.size()));
    // Opening the document named on the command line is the operator's
    // doing, as Open is: it changes the recent files and the folder opened.
    c.lockAtExit = c.actions.isEmpty() && c.document.isEmpty() && c.otherRuns && random.bounded(2);
    return c;
}

QByteArray iniOf(const QMap<QString, QString> &values)
{
    IniFile::Values ini;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.insert(it.key(), it.value());
    return IniFile::format(ini);
}

QString describe(const Case &c)
{
    QStringList parts;
    for (auto it = c.file.cbegin(); it != c.file.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value();
    QStringList other;
    for (auto it = c.other.cbegin(); it != c.other.cend(); ++it)
        other << it.key() + QLatin1Char('=') + it.value();
    return QStringLiteral("file {%1}, other program %2 {%3}, operator {%4}, document '%5'%6")
        .arg(parts.join(QStringLiteral(", ")), c.otherRuns ? QStringLiteral("running") : QStringLiteral("ended"),
             other.join(QStringLiteral(", ")), c.actions.join(QStringLiteral(", ")), c.document,
             c.lockAtExit ? QStringLiteral(", lock held at exit") : QString());
}

// Holds the settings lock of the folder as another program does: the
// descriptor, closed to let it go.
int holdLock(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/.TOMBRA.ini.lock")).constData(),
                          O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Two values as a settings file holds them: numbers as numbers.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool sameValue(const QString &a, const QString &b)
{
    bool okA = false;
    bool okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    if (okA && okB)
        return qFuzzyCompare(1.0 + x, 1.0 + y);
    return a == b;
}

void say(const QByteArray &line)
{
    std::fputs(("@" + line + "\n").constData(), stdout);
    std::fflush(stdout);
}

} // namespace

class TestStartSettings : public QObject
{
    Q_OBJECT
private slots:
    void startsWriteOnlyWhatWasChanged_data()
    {
        QTest::addColumn<int>("round");
        const int rounds = qMax(36, qEnvironmentVariableIntValue("TOMBRA_GENERATED_RUNS") / 50);
        for (int round = 0; round < rounds; ++round)
            QTest::newRow(qPrintable(QStringLiteral("start %1").arg(round))) << round;
    }

    void startsWriteOnlyWhatWasChanged()
    {
        if (ChildProcess::task() == QLatin1String("start")) {
            runStart();
            return;
        }
        if (ChildProcess::task() == QLatin1String("other")) {
            runOther();
            return;
        }
        QFETCH(int, round);
        QRandomGenerator random(1000 + quint32(round));
        const Case c = drawCase(random);
        const QString what = describe(c);
        const QString base = TestHarness::makeFolder(QStringLiteral("start %1").arg(round));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QVERIFY(TestHarness::writeFile(file, iniOf(c.file)));
        QString document;
        if (!c.document.isEmpty()) {
            document = base + QStringLiteral("/card.tmb");
            CardDocument doc;
            if (c.document == QLatin1String("own settings")) {
                doc.front->setCardColor(QColor(Qt::blue));
                doc.front->setDocDpi(600, 600);
            }
            QVERIFY(doc.view->saveFile(document));
        }

        // The other program makes its changes while the settings are
        // locked: they wait in its pending file.
        int lock = holdLock(folder);
        QVERIFY(lock >= 0);
        const auto letGo = [&lock] {
            if (lock >= 0)
                ::close(lock);
            lock = -1;
        };
        const auto releaseLock = qScopeGuard(letGo);
        QProcess other;
        const auto endOther = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished();
        });
        if (!c.other.isEmpty()) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
            ChildProcess::start(&other, {QStandardPaths::findExecutable(QStringLiteral("env"))},
                                QStringLiteral("startsWriteOnlyWhatWasChanged:") + QString::fromLatin1(QTest::currentDataTag()),
                                QStringLiteral("other"), env);
            QCOMPARE(ChildProcess::markedLine(&other), QByteArray("ready"));
            for (auto it = c.other.cbegin(); it != c.other.cend(); ++it)
                other.write("set " + it.key().toUtf8().toHex() + ' ' + it.value().toUtf8().toHex() + '\n');
            other.write("events\n");
            QCOMPARE(ChildProcess::markedLine(&other), QByteArray("kept"));
            if (!c.otherRuns) {
                other.kill();
                other.waitForFinished();
            }
        }
        if (!c.lockAtExit)
            letGo();
        const QByteArray before = readAll(file);

        // This program: started, used by the operator, closed.
        QProcess program;
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        env.insert(QStringLiteral("TOMBRA_OPERATOR"), c.actions.join(QLatin1Char(',')));
        env.insert(QStringLiteral("TOMBRA_START_ARGUMENT"), document);
        ChildProcess::start(&program, {QStandardPaths::findExecutable(QStringLiteral("env"))},
                            QStringLiteral("startsWriteOnlyWhatWasChanged:") + QString::fromLatin1(QTest::currentDataTag()),
                            QStringLiteral("start"), env);
        QMap<QString, QString> made;
        QStringList boxes;
        for (;;) {
            const QByteArray line = ChildProcess::markedLine(&program);
            if (line.startsWith("changed ")) {
                const QList<QByteArray> words = line.split(' ');
                made.insert(QString::fromUtf8(QByteArray::fromHex(words.value(1))),
                            QString::fromUtf8(QByteArray::fromHex(words.value(2))));
            } else if (line.startsWith("box ")) {
                boxes << QString::fromUtf8(line.mid(4));
            } else {
                QVERIFY2(line.startsWith("ended"), qPrintable(what + ": " + QString::fromUtf8(line)));
                break;
            }
        }
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        // Nothing is asked at the exit: what the operator changed was
        // written, and a start that changed nothing has nothing to write.
        QVERIFY2(boxes.isEmpty(), qPrintable(what + ": " + boxes.join(QLatin1String(" | "))));
        // A start beside a running program, that the operator changed
        // nothing in, wrote nothing at all.
        if (c.actions.isEmpty() && c.document.isEmpty() && (c.other.isEmpty() || c.otherRuns))
            QVERIFY2(readAll(file) == before, qPrintable(what));
        letGo();
        other.kill();
        other.waitForFinished();

        // The next start takes what the other program kept; the settings
        // are those of the file with the changes made, the operator's last.
        QMap<QString, QString> expected = c.file;
        for (auto it = c.other.cbegin(); it != c.other.cend(); ++it)
            expected.insert(it.key(), it.value());
        if (!document.isEmpty()) {
            expected.insert(QStringLiteral("File/OpenPath"), QFileInfo(document).canonicalPath());
            expected.insert(QStringLiteral("File/RecentFiles"), QFileInfo(document).canonicalFilePath());
        }
        for (auto it = made.cbegin(); it != made.cend(); ++it)
            expected.insert(it.key(), it.value());
        {
            SettingsStoreAt next(base);
            AppSettings::sync();
        }
        IniFile::Values written;
        QCOMPARE(IniFile::read(file, IniFile::OwnFileOnly, &written), IniFile::Read);
        QStringList wrong;
        QStringList keys = expected.keys() + written.keys();
        keys.removeDuplicates();
        for (const QString &key : qAsConst(keys)) {
            const QVariant value = written.value(key);
            const QString now = value.userType() == QMetaType::QStringList
                                    ? value.toStringList().join(QStringLiteral(", "))
                                    : value.toString();
            if (!written.contains(key) || !expected.contains(key) || !sameValue(now, expected.value(key)))
                wrong << QStringLiteral("%1: %2 (expected %3)")
                             .arg(key, written.contains(key) ? now : QStringLiteral("none"),
                                  expected.contains(key) ? expected.value(key) : QStringLiteral("none"));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(what + ":\n" + wrong.join(QLatin1Char('\n'))));
    }

    // The exit box that says the settings cannot be written (another
    // program holds the lock) goes by itself once they are written behind
    // it (the lock let go): it never goes on saying what is no longer so,
    // and the change is in the file.
    void theExitBoxGoesOnceTheSettingsAreWritten()
    {
        const QString base = TestHarness::makeFolder(QStringLiteral("exit box"));
        const QString folder = base + QStringLiteral("/Halvex");
        QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/TOMBRA.ini"), "[Application]\nZoom=1\n"));
        SettingsStoreAt store(base);
        int lock = holdLock(folder);
        QVERIFY(lock >= 0);
        const auto letGo = qScopeGuard([&lock] {
            if (lock >= 0)
                ::close(lock);
        });
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 2.0);
        UiPrompt::setTestMode(false);
        const auto testMode = qScopeGuard([] { UiPrompt::setTestMode(true); });
        int shown = 0;
        int answered = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (++shown == 1) {
                ::close(lock);
                lock = -1;
            } else if (shown > 250) {
                ++answered;
                box->done(QMessageBox::Discard);
            }
        });
        watch.start(20);
        QVERIFY(Startup::writeSettingsAtExit(nullptr));
        watch.stop();
        QVERIFY(shown > 0);
        QCOMPARE(answered, 0);
        IniFile::Values written;
        QCOMPARE(IniFile::read(folder + QStringLiteral("/TOMBRA.ini"), IniFile::OwnFileOnly, &written), IniFile::Read);
        QCOMPARE(written.value(QStringLiteral("Application/Zoom")).toDouble(), 2.0);
        QVERIFY(!AppSettings::hasUnwrittenChanges());
    }

private:
    // The other program: its changes, made while the lock is held, wait in
    // its pending file; then it waits (its event loop still) until it is
    // ended.
    void runOther()
    {
        SettingsStoreAt store(qEnvironmentVariable("TOMBRA_CONFIG_BASE"));
        AppSettings::setWriteProblemHandler({});
        say("ready");
        QFile input;
        QVERIFY(input.open(stdin, QIODevice::ReadOnly));
        for (;;) {
            const QList<QByteArray> words = input.readLine().trimmed().split(' ');
            if (words.first() == "set") {
                const QString key = QString::fromUtf8(QByteArray::fromHex(words.value(1)));
                AppSettings::setValue(key.section(QLatin1Char('/'), 0, 0), key.section(QLatin1Char('/'), 1),
                                      QString::fromUtf8(QByteArray::fromHex(words.value(2))));
            } else if (words.first() == "events") {
                for (int r = 0; r < 10000 && AppSettings::storeState().pendingFile.isEmpty(); ++r)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                say(AppSettings::storeState().pendingFile.isEmpty() ? "not kept" : "kept");
            } else {
                return;
            }
        }
    }

    // This program, as it starts: the operator's actions once the window
    // shows (each change said), then the window closed; every box said.
    void runStart()
    {
        SettingsStoreAt store(qEnvironmentVariable("TOMBRA_CONFIG_BASE"));
        UiPrompt::setHandler([](const UiPrompt::Request &request) {
            say("box " + request.title.toUtf8() + ": " + request.text.toUtf8().replace('\n', ' '));
            UiPrompt::Reply reply;
            reply.button = QMessageBox::Discard;
            return reply;
        });
        const QStringList actions = qEnvironmentVariable("TOMBRA_OPERATOR").split(QLatin1Char(','), Qt::SkipEmptyParts);
        QTimer operate;
        QObject::connect(&operate, &QTimer::timeout, [&] {
            MainWindow *window = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *main = qobject_cast<MainWindow *>(w); main && main->isVisible())
                    window = main;
            }
            if (!window)
                return;
            operate.stop();
            const auto tell = [](const QString &group, const QString &key) {
                say("changed " + (group + QLatin1Char('/') + key).toUtf8().toHex() + ' '
                    + AppSettings::value(group, key).toString().toUtf8().toHex());
            };
            for (const QString &action : actions) {
                if (action == QLatin1String("language")) {
                    for (const QString &code : {QStringLiteral("de_de"), QStringLiteral("en_us")}) {
                        QAction *choice = window->findChild<QAction *>(code);
                        if (choice && code != window->currentLanguage()) {
                            choice->trigger();
                            tell(QStringLiteral("Application"), QStringLiteral("Language"));
                            break;
                        }
                    }
                } else if (action == QLatin1String("zoom")) {
                    window->findChild<QAction *>(QStringLiteral("zoomInAct"))->trigger();
                    tell(QStringLiteral("Application"), QStringLiteral("Zoom"));
                } else if (action == QLatin1String("grid")) {
                    window->findChild<QAction *>(QStringLiteral("gridAct"))->trigger();
                    tell(QStringLiteral("Application"), QStringLiteral("ShowGrid"));
                }
            }
            window->close();
        });
        operate.start(10);
        const QString argument = qEnvironmentVariable("TOMBRA_START_ARGUMENT");
        const int code = Startup::run(*qApp, argument.isEmpty()
                                                 ? QStringList{QCoreApplication::applicationFilePath()}
                                                 : QStringList{QCoreApplication::applicationFilePath(), argument});
        say("ended " + QByteArray::number(code));
    }
};

TOMBRA_TEST_MAIN(TestStartSettings)
#include "tst_startsettings.moc"
