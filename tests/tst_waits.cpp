// Every wait of the program, each started through its caller, with what can
// arrive while it runs delivered inside it: a repaint, a timer that would
// change something, work handed to Wait::whenFree, and then SIGTERM or
// SIGHUP. The wait ends as cancelled in the round the signal came, what it
// worked on is as it was, the repaint is drawn, and the timer and the kept
// work run only once it is over.
#include "support/PaintCount.h"
#include "support/CardDocument.h"
#include "support/SettingsStoreAt.h"
#include "support/OdbcFixture.h"
#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/AppSettings.h"
#include "core/FileLock.h"
#include "core/UiPrompt.h"
#include "core/Wait.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/OdbcSqlDriver.h"
#include "database/RowProgress.h"
#include "database/TableData.h"
#include "database/XlsReader.h"
#include "editor/DrawView.h"
#include "items/GraphicsPixmapItem.h"
#include "users/UsersWait.h"

#include <QCryptographicHash>
#include <QFile>
#include <QKeyEvent>
#include <QStatusBar>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTimer>
#include <QUndoStack>
#include <QWidget>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {
void onSignal(int signal)
{
    Wait::askToEnd(signal);
}

using Painted = PaintCount;

QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// The rows of table t in an SQLite file, as another connection reads them.
QString sqliteRows(const QString &path)
{
    QString rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT v FROM t ORDER BY v"), db);
            while (query.next())
                rows += query.value(0).toString() + QLatin1Char(',');
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return rows;
}

// Raises the signal when the save comes to its packing, or the open to its
// pictures (the step the wait for it belongs to).
class RaisingProgress : public RowProgress
{
public:
    std::function<void()> atPacking;
    bool step(qint64 done, qint64 total) override
    {
        if (done == 3 && atPacking) {
            atPacking();
            atPacking = nullptr;
        }
        return RowProgress::step(done, total);
    }
};

// Types a second Ctrl+S into the window while the save works (between two
// of its steps, each a round of the save's events).
class TypingProgress : public RowProgress
{
public:
    QWidget *window = nullptr;
    bool step(qint64 done, qint64 total) override
    {
        if (done == 2) {
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier));
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier));
            Wait::handleEvents();
        }
        return RowProgress::step(done, total);
    }
};

// The messages asked for so far whose text holds a part.
int messagesWith(const QString &part)
{
    int found = 0;
    for (const UiPrompt::Request &request : UiPrompt::history())
        found += request.kind == UiPrompt::Message && request.text.contains(part) ? 1 : 0;
    return found;
}

// One wait: set up, what it works on as seen from outside, the step that
// waits (true where it ended as cancelled or refused), and the undoing of
// the set-up.
struct Case
{
    std::function<bool()> prepare = [] { return true; };
    std::function<QString()> state;
    std::function<bool()> run;
    std::function<void()> cleanup = [] {};
};
} // namespace

class TestWaits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
        m_odbc = OdbcFixture::registerSqliteDriver();
    }

    void cleanup()
    {
        Wait::setRoundObserver({});
        Wait::resetEnding();
    }

    void everyWaitEndsAtOnceOnASignal_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::addColumn<int>("signal");
        for (const char *wait : {"database held", "workbook helper silent", "rows", "users database held",
                                 "save", "open", "settings lock held", "download"})
            for (int signal : {SIGTERM, SIGHUP})
                QTest::addRow("%s, %s", wait, signal == SIGTERM ? "SIGTERM" : "SIGHUP")
                    << QString::fromLatin1(wait) << signal;
    }

    void everyWaitEndsAtOnceOnASignal()
    {
        QFETCH(QString, wait);
        QFETCH(int, signal);
        const Case waitCase = makeCase(wait);
        if (!waitCase.run)
            QSKIP("Not available here (the SQLite ODBC driver is not installed).");
        QVERIFY(waitCase.prepare());
        const auto undo = qScopeGuard([&] { waitCase.cleanup(); });

        Painted window;
        window.resize(40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(10);

        const QString before = waitCase.state();
        QObject context;
        QStringList ran;
        QTimer edit;
        edit.setSingleShot(true);
        edit.setInterval(0);
        connect(&edit, &QTimer::timeout, &context, [&] { ran << QStringLiteral("timer"); });
        int rounds = 0;
        int roundsAfterSignal = -1;
        int paintsAsked = -1;
        bool raised = false;
        const auto raiseSignal = [&] {
            if (raised)
                return;
            raised = true;
            roundsAfterSignal = 0;
            ::raise(signal);
        };
        m_raise = raiseSignal;
        Wait::setRoundObserver([&] {
            ++rounds;
            if (roundsAfterSignal >= 0)
                ++roundsAfterSignal;
            if (rounds == 1) {
                paintsAsked = window.paints;
                window.update();
                edit.start();
                Wait::whenFree(&context, [&] { ran << QStringLiteral("kept"); });
            } else if (rounds == 2) {
                QVERIFY(window.paints > paintsAsked);
                raiseSignal();
            }
        });
        const bool cancelled = waitCase.run();
        Wait::setRoundObserver({});
        QVERIFY2(raised, "the signal came after the wait");
        QVERIFY(cancelled);
        QCOMPARE(roundsAfterSignal, 0);
        // Nothing that would change something ran inside.
        QVERIFY2(ran.isEmpty(), qPrintable(ran.join(',')));
        QVERIFY(Wait::ending());
        Wait::resetEnding();
        waitCase.cleanup();
        QCOMPARE(waitCase.state(), before);
        if (rounds >= 1) {
            QTRY_VERIFY(ran.contains(QStringLiteral("timer")));
            QTRY_VERIFY(ran.contains(QStringLiteral("kept")));
        }
    }

    // The settings cannot be written (a full disk) while a wait for a
    // database another program holds runs: the write, a queued call the
    // wait delivers, is told once the wait has ended, never inside it (a
    // box there would run the program's timers for as long as it stood,
    // and stop the wait).
    void whatAWaitMustTellIsToldOnceItHasEnded()
    {
        const Case held = makeCase(QStringLiteral("database held"));
        if (!held.run)
            QSKIP("Not available here (the SQLite ODBC driver is not installed).");
        SettingsStoreAt store(TestHarness::makeFolder(QStringLiteral("settings of the wait")));
        Startup::watchSettingsWrites();
        const auto unwatched = qScopeGuard([] { AppSettings::setWriteProblemHandler({}); });
        AppSettings::setValue(QStringLiteral("Waits"), QStringLiteral("Written"), 1);
        AppSettings::sync();
        QVERIFY(held.prepare());
        const auto undo = qScopeGuard([&] { held.cleanup(); });
        struct rlimit before {};
        ::getrlimit(RLIMIT_FSIZE, &before);
        const auto limitFileSize = [](rlim_t bytes) {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = bytes;
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        };
        Startup::treatFileSizeLimitAsWriteFailure();
        const auto unlimited = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &before);
            AppSettings::sync();
        });
        const QString told = QStringLiteral("Settings cannot be written to the file");
        UiPrompt::clearHistory();
        int rounds = 0;
        int toldInside = 0;
        Wait::setRoundObserver([&] {
            ++rounds;
            toldInside += messagesWith(told);
            if (rounds == 1) {
                QVERIFY(limitFileSize(8));
                AppSettings::setValue(QStringLiteral("Waits"), QStringLiteral("Unwritten"), 2);
            } else if (rounds == 6) {
                // The write was tried (and failed) in a round of the wait.
                QVERIFY(AppSettings::storeState().writeFailed);
                QVERIFY(limitFileSize(before.rlim_cur));
                QVERIFY(OdbcFixture::releaseLock(m_holder.get()));
            }
        });
        const bool cancelled = held.run();
        Wait::setRoundObserver({});
        QVERIFY(rounds >= 6);
        QVERIFY2(!cancelled, "the wait ended once the database was free");
        QCOMPARE(toldInside, 0);
        QTRY_COMPARE(messagesWith(told), 1);
    }

    // Keys typed ahead while a save works (a second Ctrl+S) wait for the
    // save's end, and then save again: no "is being saved" box stands in
    // the save's wait.
    void keysTypedAheadDuringASaveWaitForItsEnd()
    {
        MainWindow window(nullptr, nullptr);
        window.applyPermissions({}, {}, {}, {}, false);
        window.newFile();
        DrawView *view = window.activeMdiChild();
        QVERIFY(view);
        const QString path = TestHarness::makeFolder(QStringLiteral("typed ahead")) + QStringLiteral("/card.tmb");
        QVERIFY(view->saveFile(path));
        view->undoStack()->push(new QUndoCommand(QStringLiteral("a change")));
        UiPrompt::clearHistory();
        const QString refused = QStringLiteral("is being saved");
        int refusedInside = 0;
        int rounds = 0;
        Wait::setRoundObserver([&] {
            ++rounds;
            refusedInside += messagesWith(refused);
        });
        TypingProgress typing;
        typing.window = &window;
        const bool saved = view->saveFile(path, &typing);
        Wait::setRoundObserver({});
        QVERIFY(saved);
        QVERIFY(rounds > 0);
        QCOMPARE(refusedInside, 0);
        QVERIFY(view->undoStack()->isClean());
        window.statusBar()->clearMessage();
        // The key typed ahead saves once the save has ended.
        QTRY_COMPARE(window.statusBar()->currentMessage(), QStringLiteral("File saved"));
        QCOMPARE(messagesWith(refused), 0);
    }

private:
    Case makeCase(const QString &wait);

    bool m_odbc = false;
    std::function<void()> m_raise;
    std::unique_ptr<DBControl> m_binding;
    std::unique_ptr<QProcess> m_holder;
    std::unique_ptr<CardDocument> m_document;
    std::unique_ptr<FileLock::LockFile> m_lock;
    std::unique_ptr<QTcpServer> m_server;
    QString m_path;
    QString m_program;
};

Case TestWaits::makeCase(const QString &wait)
{
    Case c;
    const QString folder = TestHarness::makeFolder(wait);
    if (wait == QLatin1String("database held")) {
        if (!m_odbc)
            return c;
        // Opening a bound data source whose database another program holds.
        m_path = folder + QStringLiteral("/held.sqlite");
        c.prepare = [this] {
            if (!OdbcFixture::makePeople(m_path, QStringLiteral("People"), 20)
                || !OdbcFixture::addDataSource(QStringLiteral("Waits"), m_path))
                return false;
            m_holder = std::make_unique<QProcess>();
            return OdbcFixture::holdLock(m_holder.get(), m_path);
        };
        c.state = [this] { return QString::fromLatin1(digest(m_path)); };
        c.run = [this] {
            m_binding = std::make_unique<DBControl>();
            m_binding->m_connectString = QStringLiteral("Waits");
            m_binding->m_tableName = QStringLiteral("People");
            const bool bound = m_binding->reconnect(DbOdbc);
            return !bound;
        };
        c.cleanup = [this] {
            m_binding.reset();
            if (m_holder)
                OdbcFixture::releaseLock(m_holder.get());
            m_holder.reset();
        };
    } else if (wait == QLatin1String("workbook helper silent")) {
        // The .xls reader starts and says nothing.
        m_path = folder + QStringLiteral("/people.xls");
        c.prepare = [this, folder] {
            const QString helper = folder + QStringLiteral("/tombra-xlsreader");
            if (!QFile::copy(QStringLiteral(TOMBRA_TEST_DATA "/database/people.xls"), m_path)
                || !TestHarness::writeFile(helper, "#!/bin/sh\nexec sleep 600\n")
                || !QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                return false;
            m_program = AppSettings::instance()->appDirPath;
            AppSettings::instance()->appDirPath = folder;
            return true;
        };
        c.state = [this] { return QString::fromLatin1(digest(m_path)); };
        c.run = [this] {
            QStringList names;
            QString error;
            return !XlsReader::sheetNames(m_path, &names, &error) && names.isEmpty();
        };
        c.cleanup = [this] {
            if (!m_program.isEmpty())
                AppSettings::instance()->appDirPath = m_program;
        };
    } else if (wait == QLatin1String("rows")) {
        // Work over rows that keeps the window drawing between its steps.
        c.state = [] { return QString(); };
        c.run = [] {
            RowProgress progress;
            for (qint64 row = 0;; ++row) {
                if (!RowProgress::at(&progress, row, -1))
                    return true;
            }
        };
    } else if (wait == QLatin1String("users database held")) {
        m_path = folder + QStringLiteral("/users.db");
        c.prepare = [this] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
                db.setDatabaseName(m_path);
                QSqlQuery query(db);
                if (!db.open() || !query.exec(QStringLiteral("CREATE TABLE t(v)"))
                    || !query.exec(QStringLiteral("INSERT INTO t VALUES(1)"))
                    || !query.exec(QStringLiteral("BEGIN EXCLUSIVE")))
                    return false;
            }
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("waiter"));
            db.setDatabaseName(m_path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            return db.open();
        };
        // (Read by the holder while it holds the database.)
        c.state = [this] {
            if (!QSqlDatabase::contains(QStringLiteral("holder")))
                return sqliteRows(m_path);
            QString rows;
            QSqlQuery query(QStringLiteral("SELECT v FROM t ORDER BY v"), QSqlDatabase::database(QStringLiteral("holder")));
            while (query.next())
                rows += query.value(0).toString() + QLatin1Char(',');
            return rows;
        };
        c.run = [] {
            const UsersWait::Result result = UsersWait::run(nullptr, [] {
                return UsersWait::exec(QSqlDatabase::database(QStringLiteral("waiter")),
                                       QStringLiteral("INSERT INTO t VALUES(2)"));
            });
            return result == UsersWait::Cancelled;
        };
        c.cleanup = [] {
            for (const char *name : {"waiter", "holder"}) {
                if (!QSqlDatabase::contains(QLatin1String(name)))
                    continue;
                QSqlDatabase::database(QLatin1String(name)).close();
                QSqlDatabase::removeDatabase(QLatin1String(name));
            }
        };
    } else if (wait == QLatin1String("save")) {
        // A save of a changed document whose packing the signal meets.
        m_path = folder + QStringLiteral("/card.tmb");
        c.prepare = [this] {
            m_document = std::make_unique<CardDocument>();
            if (!m_document->view->saveFile(m_path))
                return false;
            m_document->view->undoStack()->push(new QUndoCommand(QStringLiteral("a change")));
            return true;
        };
        c.state = [this] {
            QUndoStack *stack = m_document->view->undoStack();
            return QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(digest(m_path))).arg(stack->index()).arg(
                stack->isClean());
        };
        c.run = [this] {
            RaisingProgress progress;
            progress.atPacking = m_raise;
            return !m_document->view->saveFile(m_path, &progress);
        };
        c.cleanup = [] {};
    } else if (wait == QLatin1String("open")) {
        // An open of a document with three photos, whose pictures the
        // signal meets while they settle (plain photos: the file is small
        // enough to be unpacked at once, so the pictures' wait is the one).
        m_path = folder + QStringLiteral("/photos.tmb");
        c.prepare = [this, folder] {
            QImage photo(3000, 2000, QImage::Format_RGB32);
            photo.fill(QColor(120, 80, 40));
            const QString file = folder + QStringLiteral("/photo.jpg");
            if (!photo.save(file, "JPG", 90))
                return false;
            CardDocument doc;
            for (int i = 0; i < 3; ++i) {
                auto *picture = new GraphicsPixmapItem(QRect(0, 0, 200, 150));
                doc.front->addItem(picture);
                if (!picture->loadImageFile(file))
                    return false;
            }
            return doc.view->saveFile(m_path);
        };
        c.state = [this] {
            return QStringLiteral("%1 %2 %3")
                .arg(QString::fromLatin1(digest(m_path)),
                     AppSettings::value(QStringLiteral("File"), QStringLiteral("RecentFiles")).toStringList().join('|'),
                     AppSettings::value(QStringLiteral("File"), QStringLiteral("OpenPath")).toString());
        };
        c.run = [this] {
            m_document = std::make_unique<CardDocument>(false);
            RaisingProgress progress;
            progress.atPacking = m_raise; // step 3 of an open: its pictures settle
            return !m_document->view->loadFile(m_path, false, &progress);
        };
        c.cleanup = [this] { m_document.reset(); };
    } else if (wait == QLatin1String("settings lock held")) {
        // The write of the settings while another program holds their lock.
        c.prepare = [this] {
            AppSettings::sync();
            m_path = AppSettings::storeState().file;
            const QFileInfo file(m_path);
            m_lock = std::make_unique<FileLock::LockFile>(
                file.absolutePath() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".lock"), 0);
            if (!m_lock->held())
                return false;
            AppSettings::setValue(QStringLiteral("Waits"), QStringLiteral("Value"), QStringLiteral("changed"));
            return true;
        };
        c.state = [this] { return QString::fromLatin1(digest(m_path)); };
        c.run = [] { return !AppSettings::writeWaiting() && AppSettings::hasUnwrittenChanges(); };
        c.cleanup = [this] { m_lock.reset(); };
    } else if (wait == QLatin1String("download")) {
        // A picture from a server that takes the request and says nothing.
        c.prepare = [this] {
            m_server = std::make_unique<QTcpServer>();
            return m_server->listen(QHostAddress::LocalHost);
        };
        c.state = [] { return QString(); };
        c.run = [this] {
            const QString url = QStringLiteral("http://127.0.0.1:%1/picture.png").arg(m_server->serverPort());
            return GraphicsPixmapItem::loadPixmapFromUrl(nullptr, url).isNull();
        };
        c.cleanup = [this] { m_server.reset(); };
    }
    return c;
}

TOMBRA_TEST_MAIN(TestWaits)
#include "tst_waits.moc"
