/*
 * Tests the program's online update through its dialog: the version check against an update
 * service, then the download, verification and start of a signed package. A loopback HTTP server
 * answers each path as the test's Route for it says and records every request, so a test can tell
 * what was asked and what never was. initTestCase makes one libsodium key pair and writes its
 * public half to update.pub in the program folder; init gives each test a fresh server, points the
 * settings at it and picks a new marker file. Packages are shell scripts from installer() that
 * write their arguments to the marker; sign() prefixes a statement of version and SHA-512 digest
 * with a detached signature, and offer() puts reply, package and signature on the server. Each
 * test builds a dialog, runs check(), then clicks Update and watches updateFinished, the failure
 * kind and the dialog's text.
 */
#include "support/ChildProcess.h"
#include "support/TestHarness.h"
#include "support/StatementModel.h"
#include "support/VersionModel.h"

#include "app/CheckUpdateDialog.h"
#include "app/FileDownloader.h"
#include "app/MainWindow.h"
#include "app/Updater.h"
#include "core/AppSettings.h"
#include "core/TempFolder.h"
#include "core/UiPrompt.h"

#include <QHostAddress>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A small HTTP server on the loopback address: each path answers as its
// route says; every request is recorded.
class LocalHttpServer : public QObject
{
    Q_OBJECT
public:
    // What the server does for one path. serve() reads the flags in a fixed order: silent first,
    // then trickle, then endless, then the plain body, so a route with several of them set takes
    // the first; announce only changes the header.
    struct Route
    {
        // routes[path] starts from this default, so setting only a body gives a 200 reply with its
        // Content-Length that closes when sent.
        Route() = default;
        // Only status and body; the other fields keep their defaults, which is how the {404, "not
        // found"} answer for an unknown path is built.
        Route(int status, QByteArray body) : status(status), body(std::move(body)) {}
        int status = 200;
        QByteArray body;
        bool sendLength = true;
        // With the default -1 the whole body goes out and the connection is always closed,
        // whatever closeEarly says.
        int sendOnly = -1;       // send this many body bytes, then...
        bool closeEarly = false; // ...close (else keep the connection open)
        QByteArray location;     // a Location header (with a 3xx status)
        bool silent = false;     // read the request, never answer
        // Combine with sendLength false, as the tests do: otherwise the header still announces the
        // body's size, although spaces are sent instead of it.
        bool trickle = false;    // send the head, then one body byte at a time, never ending
        int trickleMs = 20;      // the wait between two bytes of a trickle
        // Paired with announce, the stated length goes out but the bytes never stop at it.
        bool endless = false;    // send the head, then body bytes as fast as they are taken, never ending
        qint64 announce = -1;    // a Content-Length to send instead of the body's
    };
    // One parsed request: the target of its request line and the value of its Authorization
    // header, empty when none was sent.
    struct Request
    {
        QByteArray path;
        QByteArray authorization;
    };

    // Looked up by the exact request target; a path with no route gets a 404 with the body "not
    // found".
    QMap<QByteArray, Route> routes;
    // One entry per request head received, in arrival order, silent routes and 404s included.
    QList<Request> requests;
    // Body bytes of endless replies that reached the socket, and whether the
    // client closed such a reply.
    qint64 endlessSent = 0;
    // Set when any socket that served an endless reply disconnects, whichever side ended it.
    bool endlessClosed = false;

    // Port 0 lets the system pick a free port, read back by url(); a failed listen is recorded as
    // a test failure.
    LocalHttpServer()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        // The loop takes every waiting connection, since one newConnection signal may stand for
        // several.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }

    // The IPv4 loopback literal, the listening port, then the path as given; tests join their
    // paths to it to make service, package and redirect addresses.
    QString url(const QByteArray &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromLatin1(path));
    }

    // True when any recorded request had exactly this target; tests use it both to prove a path
    // was asked and that it was never asked.
    bool served(const QByteArray &path) const
    {
        for (const Request &r : requests) {
            if (r.path == path)
                return true;
        }
        return false;
    }

private:
    // Called on every readyRead of a socket. Bytes gather per socket until the blank line that
    // ends the head arrives, so a head split over several reads is parsed whole; a request body is
    // never read.
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // indexOf gives -1 until "\r\n\r\n" has arrived; then the head is everything before it.
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Split on line feeds alone, each line but the last keeps its carriage return; trimmed()
        // below drops it from the header's value.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request request;
        // The request line is method, target and protocol separated by spaces, so field 1 is the
        // target; value() gives an empty path when it is missing.
        request.path = lines.value(0).split(' ').value(1);
        for (const QByteArray &line : lines) {
            // The header name matches in any case; mid(14) skips exactly the fourteen characters
            // of "authorization:".
            if (line.toLower().startsWith("authorization:"))
                request.authorization = line.mid(14).trimmed();
        }
        // Recorded before the route is consulted, so served() is true even for paths that answer
        // nothing or 404.
        requests << request;

        const Route route = routes.value(request.path, Route{404, "not found"});
        // The connection stays open with nothing sent; only the client's own timeout can end the
        // wait.
        if (route.silent)
            return;
        // The reason phrase is a fixed placeholder; only the status number carries meaning.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
        if (!route.location.isEmpty())
            head += "Location: " + route.location + "\r\n";
        // announce takes precedence over sendLength, so a route can state a length that has
        // nothing to do with what it sends.
        if (route.announce >= 0)
            head += "Content-Length: " + QByteArray::number(route.announce) + "\r\n";
        else if (route.sendLength)
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        // Every reply asks the client to close afterwards, so each connection carries one request.
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        // The timer is a child of the socket and dies with it; each tick writes one space and this
        // side never ends the reply.
        if (route.trickle) {
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            timer->start(route.trickleMs);
            return;
        }
        if (route.endless) {
            // More whenever the last chunk has left, until the client closes.
            const QByteArray chunk(64 * 1024, 'x');
            // Writes another 64 KiB chunk only while under one chunk is still queued, so the
            // server keeps pace with what the client takes instead of filling memory; endlessSent
            // counts bytes handed to the socket.
            auto more = [this, socket, chunk] {
                // Once the client has gone the state check stops the writing, so a late
                // bytesWritten adds nothing.
                if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < chunk.size()) {
                    socket->write(chunk);
                    endlessSent += chunk.size();
                }
            };
            // Each bytesWritten asks for more; the direct call below starts the chain, since
            // nothing has been written yet to raise the signal.
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            // Connected to this server, so the flag outlives the socket and stays set for the test
            // to poll.
            connect(socket, &QTcpSocket::disconnected, this, [this] { endlessClosed = true; });
            more();
            return;
        }
        // With sendOnly 1000 and a body of 300 KiB only the first 1000 bytes go out, while the
        // Content-Length still names the whole body, so the client sees a short reply.
        socket->write(route.sendOnly >= 0 ? route.body.left(route.sendOnly) : route.body);
        // Closes after a whole body, or after a cut one when closeEarly asks; a cut body without
        // it leaves the client waiting for more.
        if (route.sendOnly < 0 || route.closeEarly)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // The bytes received so far on each socket, kept until the head is complete.
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Builds the check reply by plain concatenation with no escaping. "window_version" carries the
// package's address, empty when none is given, and "other" is an extra member beside the three the
// tests vary.
QByteArray json(const QByteArray &status, const QByteArray &version, const QString &url = QString())
{
    return "{\"status\":\"" + status + "\",\"version\":\"" + version + "\",\"window_version\":\"" + url.toUtf8()
           + "\",\"other\":1}";
}

// A valid reply offering 9.9, padded with blanks to the given size.
QByteArray paddedJson(int size)
{
    QByteArray body = json("success", "9.9");
    // Blanks go just before the closing brace, where JSON allows white space, so the reply stays
    // valid: a body of 80 bytes padded to 100 gets 20 blanks, and a size below the body's own
    // gives none.
    body.insert(body.size() - 1, QByteArray(qMax(0, size - body.size()), ' '));
    return body;
}

// What the dialog says when the check could not be made.
QString notMade(const QString &reason)
{
    // The reason comes without its full stop, which is added here: notMade("No update service is
    // set up") ends in "set up.".
    return QStringLiteral("The check for software updates could not be made.\n%1.").arg(reason);
}

// What the dialog says when the service (or the disk) failed the download.
QString notDownloaded(const QString &reason)
{
    // Same frame as notMade for download failures, including a package the disk could not take.
    return QStringLiteral("The software update could not be made.\n%1.").arg(reason);
}

const QString UpToDate = QStringLiteral("Your software is up to date.");
// What the dialog shows when a downloaded package does not verify as the update offered.
const QString NoUpdate = QStringLiteral("No update or update failed.");

// The widgets of the dialog's form, by object name.
struct Form
{
    // Each pointer is found by findChild among all the dialog's descendants at the moment the Form
    // is built, so tests build a new one after each step.
    explicit Form(QDialog *d)
        : labelMsg(d->findChild<QLabel *>("labelMsg")), progressBar(d->findChild<QProgressBar *>("progressBar")),
          btnOK(d->findChild<QPushButton *>("btnOK")), btnCancel(d->findChild<QPushButton *>("btnCancel")),
          btnUpdate(d->findChild<QPushButton *>("btnUpdate")),
          btnCheckForUpdate(d->findChild<QPushButton *>("btnCheckForUpdate"))
    {
    }
    QLabel *labelMsg;
    QProgressBar *progressBar;
    // btnCheckForUpdate starts a check by hand, which check() relies on; btnUpdate is shown only
    // while an update is offered.
    QPushButton *btnOK, *btnCancel, *btnUpdate, *btnCheckForUpdate;
};

} // namespace

// Every slot runs after init(), which replaces the server and the marker, so routes set in one
// test never reach the next; the updater's static settings a test changes (timeouts, deadlines,
// package limit, before-start hook) are put back by that test itself.
class TestOnlineUpdate : public QObject
{
    Q_OBJECT

    QScopedPointer<LocalHttpServer> m_server;
    // Made once in initTestCase; only this public half is written to update.pub, so signatures by
    // any other key fail.
    QByteArray m_publicKey;
    // Signs statements as the maker would; signBytes uses it unless given another key.
    QByteArray m_secretKey;
    // The file the installer script writes its arguments to; a new name in each test, so a file
    // left by an earlier test cannot pass a check.
    QString m_marker;
    // Counts init() calls to number the marker files.
    int m_run = 0;

    // A detached signature of the bytes with a secret key (the maker's
    // unless given).
    QByteArray signBytes(const QByteArray &data, const QByteArray &secretKey = QByteArray()) const
    {
        // An empty key means the maker's; tests pass another pair's secret key to get a signature
        // that must fail.
        const QByteArray key = secretKey.isEmpty() ? m_secretKey : secretKey;
        // crypto_sign_detached writes exactly crypto_sign_BYTES bytes, so the buffer is sized up
        // front and the length output is not needed.
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<uchar *>(signature.data()), nullptr,
                             reinterpret_cast<const uchar *>(data.constData()), data.size(),
                             reinterpret_cast<const uchar *>(key.constData()));
        return signature;
    }

    // What a package says of itself, as the maker writes it: its version
    // and the SHA-512 digest of its bytes, three lines.
    static QByteArray statement(const QByteArray &package, const QByteArray &version)
    {
        // A SHA-512 digest is 64 bytes, so toHex below gives 128 lower-case hex digits, the length
        // and case treated as the maker's form.
        QByteArray digest(crypto_hash_sha512_BYTES, '\0');
        crypto_hash_sha512(reinterpret_cast<uchar *>(digest.data()),
                           reinterpret_cast<const uchar *>(package.constData()), package.size());
        // Every line ends in a line feed, the last included; unverifiedPackages shows that
        // dropping it, adding a line or a carriage return makes the statement fail.
        return "TOMBRA update package\nversion " + version + "\nsha512 " + digest.toHex() + "\n";
    }

    // The signature file of a package of that version (2.0, the version
    // offer() offers, unless given): the signature of its statement, then
    // the statement.
    QByteArray sign(const QByteArray &package, const QByteArray &version = "2.0") const
    {
        // The statement names the version it is signed as, so the same bytes signed as another
        // version give another signature file.
        const QByteArray said = statement(package, version);
        // The fixed-length signature first, then the very bytes it signs, as text.
        return signBytes(said) + said;
    }

    // An installer that notes the arguments it was started with.
    QByteArray installer(int padding = 0) const
    {
        // A shell script that writes "$*", all its arguments joined by spaces, to the marker;
        // padding adds a comment line of that many 'x', so installer(300 * 1024) is a little over
        // 300 KiB. The marker path goes inside single quotes as it is.
        return "#!/bin/sh\nprintf '%s' \"$*\" > '" + m_marker.toUtf8() + "'\n#" + QByteArray(padding, 'x')
               + "\n";
    }

    // The service offers version 2.0 at /pkg/tombra.
    void offer(const QByteArray &package, const QByteArray &signature, bool sendLength = true)
    {
        // The check reply offers version 2.0 with the package's address as window_version.
        m_server->routes["/api/v1/check-update"].body = json("success", "2.0", m_server->url("/pkg/tombra"));
        m_server->routes["/pkg/tombra"].body = package;
        // False leaves out the Content-Length, so the download cannot know the package's size in
        // advance.
        m_server->routes["/pkg/tombra"].sendLength = sendLength;
        // A null signature leaves the .sig path without a route, so it answers 404; an empty
        // non-null one would be served as an empty body.
        if (!signature.isNull())
            m_server->routes["/pkg/tombra.sig"].body = signature;
    }

    // Where the download of version 2.0 is expected to land; init removes it so each test sees
    // only what its own download left.
    static QString packagePath() { return TempFolder::path() + "/update/update_2.0.run"; }

    // A missing or unreadable file reads as empty, which lets QTRY wait on it until the installer
    // has written.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Whether the program's event loop was told to end: a new loop then
    // returns at once. The application's loop runs once more to clear that.
    static bool programWasToldToEnd()
    {
        // When the application was told to exit, a new loop's exec returns -1 at once; otherwise
        // the zero-time timer ends it with 7, so the result tells the two apart without blocking.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
        const bool ended = loop.exec() == -1;
        // The application's own exec then runs and exits with 0, which clears the request so the
        // next test's loops run normally.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        return ended;
    }

    // A dialog whose check has run; true when an update is offered.
    bool check(CheckUpdateDialog &dialog)
    {
        // Starts a check by hand, then waits up to EventWaitMs for it to end; running out of time
        // gives false, as no offer.
        Form(&dialog).btnCheckForUpdate->click();
        if (!QTest::qWaitFor([&] { return !dialog.updater()->isChecking(); }, TestHarness::EventWaitMs))
            return false;
        // Lets what the end of the check posted run, so the buttons show the result before they
        // are read.
        QCoreApplication::processEvents();
        // The dialog is never shown, so isVisibleTo tells whether the Update button would be
        // visible.
        return Form(&dialog).btnUpdate->isVisibleTo(&dialog);
    }

private slots:
    void initTestCase()
    {
        // sodium_init gives 0, or 1 when already done, and a negative value only on failure.
        QVERIFY(sodium_init() >= 0);
        // Registered so Failure can be a column of test data and be compared with QCOMPARE.
        qRegisterMetaType<Updater::Failure>();
        m_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        m_secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<uchar *>(m_publicKey.data()),
                            reinterpret_cast<uchar *>(m_secretKey.data()));
        // The public key goes as hex and a line feed into update.pub in a fresh folder, which then
        // becomes the program's folder.
        const QString program = TestHarness::makeFolder("program");
        QVERIFY(TestHarness::writeFile(program + "/update.pub", m_publicKey.toHex() + "\n"));
        AppSettings::instance()->appDirPath = program;
        // The program's own version, which every offered version is compared against.
        QCoreApplication::setApplicationVersion("1.4.0.26");
    }

    void init()
    {
        // A fresh server on a new port for each test, so no route or recorded request carries
        // over.
        m_server.reset(new LocalHttpServer);
        AppSettings::setValue("Application", "UpdateUrl", m_server->url("/api/v1"));
        // This token must reach the service as a bearer token; dialogAtStart checks the header.
        AppSettings::setValue("Application", "UpdateToken", "abcdefghijklmnopqrstuvwxyz0123456789ABCDEF");
        // A new marker name per test, so each installer start is seen only by its own test.
        m_marker = TestHarness::sandbox() + QStringLiteral("/started%1").arg(++m_run);
        // Removes a package left behind, since escapeDuringDownload keeps one.
        QFile::remove(packagePath());
    }

    void dialogAtStart()
    {
        CheckUpdateDialog dialog;
        Form form(&dialog);
        Form *ui = &form;
        // Before any reply only the OK button shows; progress bar, Update, Cancel and the check
        // button are hidden.
        QCOMPARE(dialog.windowTitle(), QString("Check for software updates"));
        // Nothing is known yet.
        QCOMPARE(ui->labelMsg->text(), QString("Checking for software updates..."));
        QVERIFY(ui->btnOK->isVisibleTo(&dialog));
        for (QWidget *hidden : {static_cast<QWidget *>(ui->progressBar), static_cast<QWidget *>(ui->btnUpdate),
                                static_cast<QWidget *>(ui->btnCancel),
                                static_cast<QWidget *>(ui->btnCheckForUpdate)})
            QVERIFY(!hidden->isVisibleTo(&dialog));

        // The check starts by itself half a second after the dialog is built.
        m_server->routes["/api/v1/check-update"].body = json("success", "1.4.0.26");
        // No button is pressed here, so this waits for the check the dialog starts by itself.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->served("/api/v1/check-update"), TestHarness::EventWaitMs);
        // The configured token goes in the Authorization header with the "Bearer " prefix.
        QCOMPARE(m_server->requests.first().authorization,
                 QByteArray("Bearer abcdefghijklmnopqrstuvwxyz0123456789ABCDEF"));
        // Offering the program's own version counts as no update.
        QTRY_COMPARE(ui->labelMsg->text(), UpToDate);

        // OK accepts the dialog, once.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        ui->btnOK->click();
        QCOMPARE(accepted.count(), 1);
    }

    // The dialog says "up to date" only when the service said so; every
    // check that could not be made says why.
    void versionCheck_data()
    {
        // offered is the version the dialog is expected to show, empty when none is offered;
        // message is the text expected then.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Updater::Failure>("failure");
        const auto none = Updater::Failure::None;
        QTest::newRow("same version") << 200 << json("success", "1.4.0.26") << QString() << UpToDate << none;
        QTest::newRow("older version") << 200 << json("success", "1.3.99") << QString() << UpToDate << none;
        QTest::newRow("longer version") << 200 << json("success", "1.4.0.26.0") << "1.4.0.26.0" << QString()
                                        << none;
        // The status word is matched whatever its case.
        QTest::newRow("status in capitals") << 200 << json("SUCCESS", "1.5") << "1.5" << QString() << none;
        // A version is read up to the first character that is neither digit nor dot: "1.4.1-beta"
        // is offered as 1.4.1.
        QTest::newRow("trailing text") << 200 << json("success", "1.4.1-beta") << "1.4.1" << QString() << none;
        // A reply of exactly MaxCheckReplyBytes is still read; one byte more is refused as too
        // large.
        QTest::newRow("reply just under the limit")
            << 200 << paddedJson(Updater::MaxCheckReplyBytes) << "9.9" << QString() << none;
        QTest::newRow("status not success")
            << 200 << json("failed", "9.9") << QString()
            << notMade("The update service reported no success") << Updater::Failure::NoSuccess;
        // 2147483647, the largest int, is the largest part a version may have; one more makes the
        // whole text unreadable rather than cut short.
        QTest::newRow("largest part a version may have")
            << 200 << json("success", "1.4.0.2147483647") << "1.4.0.2147483647" << QString() << none;
        QTest::newRow("part beyond int")
            << 200 << json("success", "1.4.0.4294967296") << QString()
            << notMade("The reply of the update service could not be read") << Updater::Failure::Unreadable;
        QTest::newRow("part just beyond int")
            << 200 << json("success", "1.4.0.2147483648") << QString()
            << notMade("The reply of the update service could not be read") << Updater::Failure::Unreadable;
        QTest::newRow("first part beyond 64 bits")
            << 200 << json("success", "99999999999999999999999.0") << QString()
            << notMade("The reply of the update service could not be read") << Updater::Failure::Unreadable;
        // A part beyond int stays unreadable when a suffix follows it, so the suffix does not hide
        // the overflow.
        QTest::newRow("part beyond int before text")
            << 200 << json("success", "2.4294967296-beta") << QString()
            << notMade("The reply of the update service could not be read") << Updater::Failure::Unreadable;
        QTest::newRow("unreadable version")
            << 200 << json("success", "new") << QString()
            << notMade("The reply of the update service could not be read") << Updater::Failure::Unreadable;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>9.9</html>") << QString()
                                  << notMade("The reply of the update service could not be read")
                                  << Updater::Failure::Unreadable;
        QTest::newRow("refused token") << 401 << json("success", "9.9") << QString()
                                       << notMade("The update service refused the access (HTTP 401)")
                                       << Updater::Failure::Refused;
        QTest::newRow("server error") << 500 << json("success", "9.9") << QString()
                                      << notMade("The update service answered with an error (HTTP 500)")
                                      << Updater::Failure::ServiceError;
        QTest::newRow("reply over the limit")
            << 200 << paddedJson(Updater::MaxCheckReplyBytes + 1) << QString()
            << notMade("The reply of the update service is too large") << Updater::Failure::TooLarge;
        QTest::newRow("reply of a megabyte")
            << 200 << paddedJson(1024 * 1024) << QString()
            << notMade("The reply of the update service is too large") << Updater::Failure::TooLarge;
        // With no Content-Length the limit must be kept while the bytes arrive, not judged from a
        // header.
        QTest::newRow("reply of a megabyte, no length sent")
            << 200 << paddedJson(1024 * 1024) << QString()
            << notMade("The reply of the update service is too large") << Updater::Failure::TooLarge;
    }

    void versionCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, offered);
        QFETCH(QString, message);
        QFETCH(Updater::Failure, failure);
        m_server->routes["/api/v1/check-update"] = {status, body};
        // The data tag decides whether the length is sent, so only the last row leaves it out.
        m_server->routes["/api/v1/check-update"].sendLength =
            !QByteArray(QTest::currentDataTag()).endsWith("no length sent");
        CheckUpdateDialog dialog;
        QSignalSpy offers(dialog.updater(), &Updater::updateAvailable);
        // check() is true exactly when the Update button shows, which must match whether a version
        // is expected.
        QCOMPARE(check(dialog), !offered.isEmpty());
        QVERIFY(m_server->served("/api/v1/check-update"));
        QCOMPARE(dialog.updater()->lastFailure(), failure);
        Form form(&dialog);
        Form *ui = &form;
        if (offered.isEmpty()) {
            QCOMPARE(offers.count(), 0);
            QCOMPARE(ui->labelMsg->text(), message);
            QVERIFY(ui->btnOK->isVisibleTo(&dialog));
        } else {
            QCOMPARE(offers.count(), 1);
            // The offer shows the version as read, then a line feed.
            QCOMPARE(ui->labelMsg->text(), "A new software update is available.\n\nVersion: " + offered + "\n");
            // While an update is offered OK is hidden and Cancel takes its place.
            QVERIFY(!ui->btnOK->isVisibleTo(&dialog));
            QVERIFY(ui->btnCancel->isVisibleTo(&dialog));
        }
    }

    // Generated version texts (digit runs of every length around the limit,
    // leading zeros, dots, suffixes, other characters) read as an
    // independent model says: every part is the number its digits give, and
    // a part beyond int makes the text unreadable, never a shorter version.
    // A fixed seed here; TOMBRA_GENERATED_RUNS asks for more.
    void generatedVersions()
    {
        // At least 5000 texts; the environment variable can raise that, never lower it.
        const int runs = qMax(5000, qEnvironmentVariableIntValue("TOMBRA_GENERATED_RUNS"));
        QRandomGenerator random(51);
        // Values at the int and 64-bit edges and with leading zeros, to meet the overflow rule
        // head on.
        const QStringList near = {"0", "00", "7", "2147483647", "2147483648", "4294967295", "4294967296",
                                  "9999999999", "02147483647", "18446744073709551616"};
        // Separators: dots single and double, a dash, a letter, a blank, a plus, a character
        // outside ASCII, and nothing at all.
        const QStringList between = {".", ".", ".", "..", "-", "a", " ", "+", QString(QChar(0x0663)), ""};
        int unreadable = 0;
        for (int run = 0; run < runs; ++run) {
            QString text;
            // One to six pieces, each a value from near (one time in three) or a run of random
            // digits, each followed by a separator.
            const int pieces = random.bounded(1, 7);
            for (int piece = 0; piece < pieces; ++piece) {
                if (random.bounded(3) == 0) {
                    text += near.at(random.bounded(near.size()));
                } else {
                    // bounded(0, 22) gives 0 to 21 digits, so a piece may be empty and long runs
                    // pass the 64-bit range.
                    const int digits = random.bounded(0, 22);
                    for (int d = 0; d < digits; ++d)
                        text += QChar('0' + random.bounded(10));
                }
                text += between.at(random.bounded(between.size()));
            }
            // VersionModel is the independent reading every result is compared against.
            const VersionModel::Reading model = VersionModel::read(text);
            const QVersionNumber read = Updater::parseVersion(text);
            // An unreadable text must come back as a null version, and a readable one never does.
            QVERIFY2(read.isNull() == !model.readable, qPrintable(text));
            // Readable texts must also agree part for part, e.g. "1.02.7-x" as 1, 2, 7.
            QVERIFY2(read.segments() == model.parts, qPrintable(text));
            unreadable += model.readable ? 0 : 1;
        }
        // Both kinds were tried.
        QVERIFY(unreadable > runs / 10);
        // Between a tenth and nine tenths unreadable, so both outcomes were actually tried.
        QVERIFY(unreadable < runs * 9 / 10);
    }

    // Generated statements (the three lines of a package's signature file
    // with each of their parts varied: the label, the version with digit
    // runs around the limit, dots, suffixes and other characters, the digest
    // of every length and case, other line ends, bytes before and after)
    // read as an independent model says: a version and a digest, or nothing.
    // A fixed seed here; TOMBRA_GENERATED_RUNS asks for more.
    void generatedStatements()
    {
        const int runs = qMax(5000, qEnvironmentVariableIntValue("TOMBRA_GENERATED_RUNS"));
        QRandomGenerator random(113);
        // The maker's label comes first in each list, since pick() returns the first entry unless
        // the part is varied.
        const QList<QByteArray> labels = {"TOMBRA update package", "TOMBRA update package", "TOMBRA update package",
                                          "tombra update package", "TOMBRA update package ", "TOMBRA  update package",
                                          ""};
        // The first five runs are the ordinary ones used for unvaried parts; the rest sit past int
        // or have a leading zero.
        const QList<QByteArray> runsOf = {"0", "00", "7", "26", "2147483647", "2147483648", "4294967296", "01"};
        // The multi-byte entry is a character outside ASCII in UTF-8, so the reader must not take
        // it for a digit or dot.
        const QList<QByteArray> joins = {".", ".", ".", ".", "..", "-", " ", "a", "\xd9\xa3", ""};
        const QList<QByteArray> lineEnds = {"\n", "\n", "\n", "\n", "\r\n", "", "\n\n"};
        // The first sixteen are the lower-case digits used unvaried; the whole list adds capitals
        // and 'g', which is not hex at all.
        const QByteArray hexDigits = "0123456789abcdef0123456789ABCDEFg";
        int readable = 0;
        for (int run = 0; run < runs; ++run) {
            // Each part is varied in one run of two, the rest written as
            // the maker writes them.
            const auto varied = [&] { return random.bounded(2) == 0 && random.bounded(4) == 0; };
            // Gives the maker's form unless varied() says otherwise for this part.
            const auto pick = [&](const QList<QByteArray> &list) {
                return varied() ? list.at(random.bounded(list.size())) : list.first();
            };
            QByteArray version;
            // A varied version may have no parts at all; otherwise it has one to five.
            const int parts = varied() ? random.bounded(0, 6) : random.bounded(1, 6);
            for (int part = 0; part < parts; ++part) {
                if (part > 0)
                    version += pick(joins);
                // Unvaried parts come from the first five runs only, each within int.
                version += varied() ? runsOf.at(random.bounded(runsOf.size())) : runsOf.at(random.bounded(5));
            }
            if (varied())
                version += joins.at(random.bounded(joins.size()));
            QByteArray hex;
            // 128 digits, the length of a SHA-512 in hex, unless varied to anything from 0 to 139.
            const int length = varied() ? random.bounded(0, 140) : 128;
            // Unvaried digests use the lower-case digits only; varied ones may hold capitals and
            // 'g'.
            const bool lower = !varied();
            for (int i = 0; i < length; ++i)
                hex += hexDigits.at(random.bounded(lower ? 16 : hexDigits.size()));
            // The three lines as the maker writes them, each of their parts and line ends possibly
            // varied.
            QByteArray text = pick(labels) + pick(lineEnds) + "version " + version + pick(lineEnds) + "sha512 " + hex
                              + pick(lineEnds);
            // A leading blank or line feed before the label.
            if (varied())
                text.prepend(random.bounded(2) ? " " : "\n");
            // A trailing 'x' or extra line feed after the last line.
            if (varied())
                text.append(random.bounded(2) ? "x" : "\n");
            // Bytes after a NUL are bytes of the text too.
            if (varied())
                text.append(QByteArray(random.bounded(1, 4), '\0') + (random.bounded(2) ? "x" : ""));
            // StatementModel gives the expected reading of the same bytes.
            const StatementModel::Reading model = StatementModel::read(text);
            Updater::Statement statement;
            // The whole QByteArray is passed, NULs included, so bytes after a NUL count as part of
            // the text.
            const bool read = Updater::readStatement(text, &statement);
            // Both must agree on readable or not; when readable, the version parts and the digest
            // must agree too.
            QVERIFY2(read == model.readable, text.constData());
            if (read) {
                QVERIFY2(statement.version.segments() == model.version, text.constData());
                QCOMPARE(statement.sha512, model.sha512);
                ++readable;
            }
        }
        // Prints how many of the generated statements were readable.
        qInfo("Generated statements: %d, %d of them readable", runs, readable);
        // Both kinds were tried.
        QVERIFY(readable > runs / 20);
        // Between one in twenty and nineteen in twenty readable, so both outcomes were tried.
        QVERIFY(readable < runs * 19 / 20);
    }

    // A service that cannot be reached, or does not reply in time.
    void noAnswer_data()
    {
        // listening false points the service at a closed port; true gives a server that reads and
        // never answers.
        QTest::addColumn<bool>("listening");
        QTest::newRow("nothing listens") << false;
        QTest::newRow("no reply in time") << true;
    }

    // Both must end as NoAnswer with the same text.
    void noAnswer()
    {
        QFETCH(bool, listening);
        if (listening) {
            m_server->routes["/api/v1/check-update"].silent = true;
        } else {
            // A port just listened on and closed, so connecting there is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            const quint16 port = closed.serverPort();
            closed.close();
            AppSettings::setValue("Application", "UpdateUrl", QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port));
        }
        // A 300 ms wait so the silent server makes the test fail fast; it is put back to 20 s
        // after the check.
        Updater::setCheckTimeout(300);
        CheckUpdateDialog dialog;
        QVERIFY(!check(dialog));
        Updater::setCheckTimeout(20000);
        QCOMPARE(dialog.updater()->lastFailure(), Updater::Failure::NoAnswer);
        QCOMPARE(Form(&dialog).labelMsg->text(), notMade("The update service did not answer"));
        // Only a listening server records the request.
        QCOMPARE(m_server->served("/api/v1/check-update"), listening);
    }

    // The check follows a redirect only within its own service: the token
    // never goes to another scheme or host.
    void checkRedirects_data()
    {
        // target is the redirect's Location; followed says whether the check must go on to it.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same service") << "/api/v2/check-update" << true;
        QTest::newRow("another scheme") << "ftp://127.0.0.1:%1/api/v1/check-update" << false;
        QTest::newRow("another host") << "http://localhost:%1/api/v2/check-update" << false;
    }

    void checkRedirects()
    {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        // This server's own address, to read its port for the other-scheme and other-host targets.
        const QUrl self(m_server->url("/"));
        LocalHttpServer::Route redirect{302, "moved"};
        // A target starting with '/' becomes a full address on this server; the others get this
        // server's port put in their %1.
        redirect.location = (target.startsWith('/') ? m_server->url(target.toLatin1()) : target.arg(self.port()))
                                .toLatin1();
        m_server->routes["/api/v1/check-update"] = redirect;
        // The second path offers 9.9, so reaching it means an offer was made.
        m_server->routes["/api/v2/check-update"].body = json("success", "9.9");
        CheckUpdateDialog dialog;
        QCOMPARE(check(dialog), followed);
        // A redirect that is refused never reaches the second path.
        QCOMPARE(m_server->served("/api/v2/check-update"), followed);
        if (!followed) {
            // The refusal is its own failure kind, not a generic network error.
            QCOMPARE(dialog.updater()->lastFailure(), Updater::Failure::UnsafeRedirect);
            QCOMPARE(Form(&dialog).labelMsg->text(),
                     notMade("The update service sent the request on to an address that is not allowed"));
        }
    }

    // Without a configured service, or with one that would see the token in
    // the clear, nothing is asked.
    void serviceNotAsked_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("message");
        // No address or no token means nothing is set up; an address that would carry the token
        // over plain HTTP to another host, or by another scheme, is refused as well.
        const QString notSetUp = QStringLiteral("No update service is set up");
        const QString insecure = QStringLiteral("The address of the update service is neither HTTPS nor on this computer");
        QTest::newRow("no address") << QString() << "token" << notSetUp;
        // "local" stands for this server's address, so only the missing token stops the request
        // here.
        QTest::newRow("no token") << "local" << QString() << notSetUp;
        QTest::newRow("plain HTTP to another host") << "http://192.0.2.1/api/v1" << "token" << insecure;
        QTest::newRow("not HTTP") << "ftp://127.0.0.1/api/v1" << "token" << insecure;
    }

    void serviceNotAsked()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        AppSettings::setValue("Application", "UpdateUrl", url == "local" ? m_server->url("/api/v1") : url);
        AppSettings::setValue("Application", "UpdateToken", token);
        // This route would offer 9.9, so any request that did reach the server would be visible.
        m_server->routes["/api/v1/check-update"].body = json("success", "9.9");
        CheckUpdateDialog dialog;
        QVERIFY(!check(dialog));
        // The check ends at once, without a request in flight.
        QVERIFY(!dialog.updater()->isChecking());
        // A short wait lets any late request arrive before the log is read.
        QTest::qWait(50);
        QVERIFY(m_server->requests.isEmpty());
        QFETCH(QString, message);
        QCOMPARE(Form(&dialog).labelMsg->text(), notMade(message));
    }

    void trustedServiceAddresses()
    {
        // HTTPS to any host, or HTTP to a loopback name or address, is accepted; plain HTTP to
        // another host and a file address are not.
        QVERIFY(Updater::isTrustedServiceUrl(QUrl("https://updates.example.com/api/v1/check-update")));
        QVERIFY(Updater::isTrustedServiceUrl(QUrl("http://127.0.0.1:8080/api/v1/check-update")));
        QVERIFY(Updater::isTrustedServiceUrl(QUrl("http://localhost/api/v1/check-update")));
        QVERIFY(Updater::isTrustedServiceUrl(QUrl("http://[::1]/api/v1/check-update")));
        QVERIFY(!Updater::isTrustedServiceUrl(QUrl("http://updates.example.com/api/v1/check-update")));
        QVERIFY(!Updater::isTrustedServiceUrl(QUrl("file:///tmp/check-update")));
    }

    // Packages that are not verified are removed and never started.
    void unverifiedPackages_data()
    {
        // kind names the one way the package, its signature or its download goes wrong.
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrongly signed") << "wrong";
        QTest::newRow("signed by another key") << "other key";
        QTest::newRow("unsigned") << "unsigned";
        QTest::newRow("incomplete") << "incomplete";
        QTest::newRow("download error") << "error";
        QTest::newRow("redirected to another scheme") << "redirect";
        QTest::newRow("oversized signature") << "oversized";
        QTest::newRow("oversized signature, no length sent") << "oversized, no length";
        QTest::newRow("signed as bytes alone") << "bytes alone";
        QTest::newRow("signed as bytes alone by another key") << "bytes alone, other key";
        // Misshapen statements, each built below and signed by the maker, so only their form can
        // fail them.
        for (const char *kind : {"statement without its last line feed", "statement with a line more",
                                 "statement with a carriage return", "statement followed by a NUL",
                                 "version with a suffix", "version beyond int",
                                 "digest in capitals"})
            QTest::newRow(kind) << kind;
    }

    void unverifiedPackages()
    {
        QFETCH(QString, kind);
        // A package a little over 300 KiB, larger than a single read.
        const QByteArray package = installer(300 * 1024);
        // A correct signature file, then replaced below by the case the kind names.
        QByteArray signature = sign(package);
        // Signs a different package, so the digest in the statement does not match the bytes.
        if (kind == "wrong")
            signature = sign(package + "tampered");
        // A correctly formed statement of the right package, signed by a key that is not in
        // update.pub.
        if (kind == "other key") {
            QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0'), sk(crypto_sign_SECRETKEYBYTES, '\0');
            crypto_sign_keypair(reinterpret_cast<uchar *>(pk.data()), reinterpret_cast<uchar *>(sk.data()));
            const QByteArray said = statement(package, "2.0");
            signature = signBytes(said, sk) + said;
        }
        // The form of earlier builds: a signature of the package's bytes
        // alone, which says nothing of its version.
        if (kind == "bytes alone")
            signature = signBytes(package);
        if (kind == "bytes alone, other key") {
            // The bytes-alone form signed by another key, which must fail as a bad signature
            // rather than as the earlier form.
            QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0'), sk(crypto_sign_SECRETKEYBYTES, '\0');
            crypto_sign_keypair(reinterpret_cast<uchar *>(pk.data()), reinterpret_cast<uchar *>(sk.data()));
            signature = signBytes(package, sk);
        }
        // Statements that are not in their form, signed by the maker.
        const QByteArray good = statement(package, "2.0");
        // Each statement is the good one changed in one way; the version and case edits go through
        // statement() so the digest stays right.
        const QMap<QString, QByteArray> misshapen = {
            {"statement without its last line feed", good.chopped(1)},
            {"statement with a line more", good + "note x\n"},
            {"statement with a carriage return", QByteArray(good).replace("\nversion", "\r\nversion")},
            {"statement followed by a NUL", good + QByteArray(1, '\0') + "more"},
            {"version with a suffix", statement(package, "2.0-beta")},
            {"version beyond int", statement(package, "2.4294967296")},
            {"digest in capitals", "TOMBRA update package\nversion 2.0\nsha512 "
                                       + good.mid(good.indexOf("sha512 ") + 7, 128).toUpper() + "\n"},
        };
        // The maker signs the misshapen statement, so the signature itself holds.
        if (misshapen.contains(kind))
            signature = signBytes(misshapen.value(kind)) + misshapen.value(kind);
        // Unsigned offers no signature route, so the signature request gets 404.
        offer(package, kind == "unsigned" ? QByteArray() : signature);
        // 1000 bytes of the package, then the server closes although its Content-Length named the
        // whole.
        if (kind == "incomplete") {
            m_server->routes["/pkg/tombra"].sendOnly = 1000;
            m_server->routes["/pkg/tombra"].closeEarly = true;
        }
        if (kind == "error")
            m_server->routes["/pkg/tombra"].status = 500;
        // The package's address redirects to another scheme on the same port.
        if (kind == "redirect") {
            m_server->routes["/pkg/tombra"].status = 302;
            m_server->routes["/pkg/tombra"].location =
                QStringLiteral("ftp://127.0.0.1:%1/pkg/tombra").arg(QUrl(m_server->url("/")).port()).toLatin1();
        }
        // A good signature followed by more than a signature can be.
        if (kind.startsWith("oversized")) {
            // A correct signature file followed by 8 KiB of line feeds, more than a signature file
            // may hold.
            m_server->routes["/pkg/tombra.sig"].body = signature + QByteArray(8 * 1024, '\n');
            m_server->routes["/pkg/tombra.sig"].sendLength = !kind.endsWith("no length");
        }

        CheckUpdateDialog dialog;
        // The check itself succeeds in every row; only the download goes wrong.
        QVERIFY(check(dialog));
        QSignalSpy finished(dialog.updater(), &Updater::updateFinished);
        Form(&dialog).btnUpdate->click();
        // Update is disabled as soon as it is clicked, so the download cannot be started twice.
        QVERIFY(!Form(&dialog).btnUpdate->isEnabled());
        QTRY_COMPARE(finished.count(), 1);
        // updateFinished carries success as its first argument.
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!Form(&dialog).progressBar->isVisibleTo(&dialog));
        // The downloaded package is removed whatever failed.
        QVERIFY(!QFile::exists(packagePath()));
        // Gives a wrongly started installer time to write the marker before its absence is
        // checked.
        QTest::qWait(50);
        QVERIFY(!QFile::exists(m_marker));
        // The signature is asked for only after the package downloaded; a failed package download
        // never reaches it.
        const bool signatureAsked = kind != "incomplete" && kind != "error" && kind != "redirect";
        QCOMPARE(m_server->served("/pkg/tombra.sig"), signatureAsked);
        // A package that does not verify is no update; a service that failed
        // the download is named, as the check names it.
        Updater::Failure failure = Updater::Failure::BadSignature;
        QString message = NoUpdate;
        if (kind.startsWith("oversized")) {
            failure = Updater::Failure::SignatureTooLarge;
            message = notDownloaded("The signature sent by the update service is too large");
        } else if (kind == "incomplete") {
            failure = Updater::Failure::Incomplete;
            message = notDownloaded("The update service did not send the whole package");
        } else if (kind == "error") {
            failure = Updater::Failure::ServiceError;
            message = notDownloaded("The update service answered with an error (HTTP 500)");
        } else if (kind == "redirect") {
            failure = Updater::Failure::UnsafeRedirect;
            message = notDownloaded("The update service sent the request on to an address that is not allowed");
        } else if (kind == "bytes alone") {
            // The maker hears that the form is no longer taken.
            failure = Updater::Failure::EarlierSignature;
            // The earlier form gets its own failure and text, taken from failureText itself.
            message = notDownloaded(Updater::failureText(Updater::Failure::EarlierSignature));
        }
        QCOMPARE(dialog.updater()->lastFailure(), failure);
        QCOMPARE(Form(&dialog).labelMsg->text(), message);
    }

    // Replies that replay every signed package: each package, signed as the
    // version it is, offered as each version. The update runs exactly when
    // the package is the version offered and that version is newer than the
    // program's (1.4.0.26); an older (or any other) package offered as a
    // newer version is removed, told with both versions, and never run.
    void replayedPackages()
    {
        const QList<QByteArray> versions = {"0.9",      "1.0",        "1.3.99",   "1.4.0", "1.4.0.25", "1.4.0.26",
                                            "1.4.0.26.0", "1.4.0.27", "1.4.1",    "2.0",   "9.9"};
        const QVersionNumber own = QVersionNumber::fromString(QCoreApplication::applicationVersion());
        int offers = 0;
        int ran = 0;
        int replays = 0;
        for (const QByteArray &signedAs : versions) {
            for (const QByteArray &offered : versions) {
                // Runs init by hand, since this is one test slot: each pair gets a fresh server
                // and marker.
                init();
                // Padding by the length of the version text makes the bytes vary; versions of
                // equal length share one package, which the signed version still tells apart.
                const QByteArray package = installer(int(signedAs.size()));
                m_server->routes["/api/v1/check-update"].body =
                    json("success", offered, m_server->url("/pkg/tombra"));
                m_server->routes["/pkg/tombra"].body = package;
                m_server->routes["/pkg/tombra.sig"].body = sign(package, signedAs);
                const QString label = QStringLiteral("%1 offered as %2").arg(signedAs, offered);
                // Ordered as QVersionNumber orders them, so 1.4.0.26.0 counts as newer than
                // 1.4.0.26.
                const bool newer = QVersionNumber::fromString(QString::fromLatin1(offered)) > own;
                // Runs only when the signed version is both the one offered and newer than the
                // program's.
                const bool runs = newer && signedAs == offered;
                CheckUpdateDialog dialog;
                // A version that is not newer is not offered at all, so there is nothing to
                // download.
                QVERIFY2(check(dialog) == newer, qPrintable(label));
                if (!newer)
                    continue;
                ++offers;
                QSignalSpy finished(dialog.updater(), &Updater::updateFinished);
                Form(&dialog).btnUpdate->click();
                QTRY_COMPARE(finished.count(), 1);
                QVERIFY2(finished.first().first().toBool() == runs, qPrintable(label));
                if (runs) {
                    ++ran;
                    // The installer was started with the single argument /S.
                    QTRY_COMPARE(contents(m_marker), QByteArray("/S"));
                    // A started installer tells the program to end; this also clears that for the
                    // next pair.
                    QVERIFY(programWasToldToEnd());
                    continue;
                }
                ++replays;
                // A package of another version fails as WrongVersion, after its signature
                // verified.
                QCOMPARE(dialog.updater()->lastFailure(), Updater::Failure::WrongVersion);
                // Both versions as QVersionNumber prints them: signed as 1.0 and offered as 2.0
                // says "The package is version 1.0, not version 2.0 as offered".
                QCOMPARE(Form(&dialog).labelMsg->text(),
                         notDownloaded(QStringLiteral("The package is version %1, not version %2 as offered")
                                           .arg(QVersionNumber::fromString(QString::fromLatin1(signedAs)).toString(),
                                                QVersionNumber::fromString(QString::fromLatin1(offered)).toString())));
                // Nothing stays under the offered version's file name.
                QVERIFY(!QFile::exists(TempFolder::path() + "/update/update_" + offered + ".run"));
                QVERIFY(!QFile::exists(m_marker));
            }
        }
        // 11 signed versions by 11 offers is 121 replies.
        qInfo("Replayed packages: %d signed versions x %d offers = %d replies; %d offers of a newer version, "
              "%d ran, %d refused",
              int(versions.size()), int(versions.size()), int(versions.size() * versions.size()), offers, ran,
              replays);
        // Both outcomes were reached.
        QVERIFY(ran > 0 && replays > 0);
    }

    // Each reply of the download is bounded while it arrives: a package
    // larger than its limit (announced or not, or endless) is cut off as
    // soon as the limit is passed, with nothing of it kept, and said so.
    void oversizedPackages_data()
    {
        // kind chooses how the package passes the 1 MiB limit.
        QTest::addColumn<QString>("kind");
        QTest::newRow("endless, no length sent") << "endless";
        QTest::newRow("a length beyond the limit announced") << "announced";
        QTest::newRow("just over the limit") << "over";
    }

    void oversizedPackages()
    {
        QFETCH(QString, kind);
        // 1 MiB for these tests instead of MaxPackageBytes, put back after the download.
        const qint64 limit = 1024 * 1024;
        QByteArray package = installer();
        offer(package, sign(package));
        // A reference into the route map, so the changes below go to the served route.
        LocalHttpServer::Route &route = m_server->routes["/pkg/tombra"];
        if (kind.startsWith("endless")) {
            route.endless = true;
            route.sendLength = false;
        } else if (kind == "announced") {
            // 10 GiB announced, then endless bytes; the announced size alone is past the limit.
            route.announce = 10LL * 1024 * 1024 * 1024;
            route.endless = true;
        } else {
            package = installer(int(limit));
            route.body = package;
            m_server->routes["/pkg/tombra.sig"].body = sign(package);
        }
        Updater::setPackageLimit(limit);
        CheckUpdateDialog dialog;
        QVERIFY(check(dialog));
        QSignalSpy finished(dialog.updater(), &Updater::updateFinished);
        qint64 largest = 0;
        // Records the largest size the package file reached at any progress step.
        connect(dialog.updater(), &Updater::downloadProgress, this,
                [&] { largest = qMax(largest, QFileInfo(packagePath()).size()); });
        Form(&dialog).btnUpdate->click();
        QTRY_COMPARE(finished.count(), 1);
        Updater::setPackageLimit(Updater::MaxPackageBytes);
        QVERIFY(!finished.first().first().toBool());
        QCOMPARE(dialog.updater()->lastFailure(), Updater::Failure::PackageTooLarge);
        QCOMPARE(Form(&dialog).labelMsg->text(), notDownloaded("The package of the update service is too large"));
        // The file never held more than the limit while it was written.
        QVERIFY(largest <= limit);
        QVERIFY(!QFile::exists(packagePath()));
        // The download ends before the signature is asked for.
        QVERIFY(!m_server->served("/pkg/tombra.sig"));
        // The server sees the client close an endless reply rather than read on.
        if (route.endless)
            QTRY_VERIFY(m_server->endlessClosed);
        QVERIFY(!QFile::exists(m_marker));
    }

    // A package that cannot be written (a disk that fills up) stops the
    // download at once, says why, and leaves nothing behind.
    void fullDiskStopsTheDownload()
    {
        // The child process runs this branch with the runtime folder on a small file system.
        if (ChildProcess::task() == QLatin1String("small runtime folder")) {
            // The package folder lies on the small file system mounted there.
            qputenv("XDG_RUNTIME_DIR", qgetenv("TOMBRA_SMALL_RUNTIME"));
            const QByteArray package = installer();
            offer(package, sign(package));
            // Endless with no length, so only the full disk can stop the download.
            m_server->routes["/pkg/tombra"].endless = true;
            m_server->routes["/pkg/tombra"].sendLength = false;
            CheckUpdateDialog dialog;
            QVERIFY(check(dialog));
            QSignalSpy finished(dialog.updater(), &Updater::updateFinished);
            Form(&dialog).btnUpdate->click();
            QTRY_COMPARE(finished.count(), 1);
            QVERIFY(!finished.first().first().toBool());
            QCOMPARE(dialog.updater()->lastFailure(), Updater::Failure::WriteFailed);
            // The reason ends with the system's text for ENOSPC, no space left on the device.
            QCOMPARE(Form(&dialog).labelMsg->text(),
                     notDownloaded("The package could not be written: " + QString::fromLocal8Bit(std::strerror(ENOSPC))));
            QVERIFY(!QFile::exists(packagePath()));
            // Once the write fails the client closes the endless reply.
            QTRY_VERIFY(m_server->endlessClosed);
            // What was sent past the full disk is what the network layer
            // held, not the rest of an endless package.
            QVERIFY2(m_server->endlessSent < 64 * 1024 * 1024, qPrintable(QString::number(m_server->endlessSent)));
            return;
        }
        // The parent runs this same slot in a child process on a 2 MB file system mounted at
        // runtime, and passes that folder down in TOMBRA_SMALL_RUNTIME.
        QByteArray output;
        const QString runtime = TestHarness::makeFolder(QStringLiteral("small runtime"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_SMALL_RUNTIME"), runtime);
        const int code = ChildProcess::onSmallDisk(runtime, QStringLiteral("2m"), QStringLiteral("fullDiskStopsTheDownload"),
                                                   QStringLiteral("small runtime folder"), env, &output);
        // Without mount namespaces the test is skipped, not failed.
        if (code == ChildProcess::NoSmallDisk)
            QSKIP("no mount namespace here");
        // The child's output is shown when it fails.
        QVERIFY2(code == 0, output.constData());
    }

    void progressShownInKibibytes()
    {
        // About 300 KiB, so progress steps come in; it is signed with an extra byte, so it does
        // not verify and never runs.
        const QByteArray package = installer(300 * 1024);
        offer(package, sign(package + "x"));
        CheckUpdateDialog dialog;
        QVERIFY(check(dialog));
        QSignalSpy progress(dialog.updater(), &Updater::downloadProgress);
        QList<bool> barShown;
        // Notes at each progress step whether the bar is visible then.
        connect(dialog.updater(), &Updater::downloadProgress, this,
                [&] { barShown << Form(&dialog).progressBar->isVisibleTo(&dialog); });
        Form(&dialog).btnUpdate->click();
        QTRY_VERIFY(!dialog.updater()->isDownloading());
        QVERIFY(!progress.isEmpty());
        // The last step's total is the package's size, sent as its Content-Length.
        QCOMPARE(progress.last().at(1).toLongLong(), qlonglong(package.size()));
        QVERIFY(barShown.contains(true));
        // Both in whole KiB by integer division: a package of 307,400 bytes shows as 300.
        QCOMPARE(Form(&dialog).progressBar->maximum(), package.size() / 1024);
        QCOMPARE(Form(&dialog).progressBar->value(), package.size() / 1024);
    }

    // Cancel stops the download, removes the partial file and closes.
    void cancelDuringDownload()
    {
        // 200 KiB offered but only 64 KiB sent with the connection left open, so the download
        // stalls half way.
        const QByteArray package = installer(200 * 1024);
        offer(package, sign(package));
        m_server->routes["/pkg/tombra"].sendOnly = 64 * 1024;
        CheckUpdateDialog dialog;
        QVERIFY(check(dialog));
        QSignalSpy finished(dialog.updater(), &Updater::updateFinished);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        Form(&dialog).btnUpdate->click();
        // Waits until the partial package is on disk.
        QTRY_VERIFY(QFileInfo(packagePath()).size() > 0);
        Form(&dialog).btnCancel->click();
        // Cancel rejects the dialog and ends the update as failed before click() returns.
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!finished.first().first().toBool());
        QVERIFY(!dialog.updater()->isDownloading());
        // The partial file is removed on cancel.
        QVERIFY(!QFile::exists(packagePath()));
        QTest::qWait(50);
        QVERIFY(!QFile::exists(m_marker));
    }

    // Escape closes the dialog without cancelling: the download ends with
    // the dialog, its partial file stays and is never started.
    void escapeDuringDownload()
    {
        const QByteArray package = installer(200 * 1024);
        offer(package, sign(package));
        m_server->routes["/pkg/tombra"].sendOnly = 64 * 1024;
        // Made with new and watched by a QPointer so it can be deleted by hand, ending the
        // download with it.
        QPointer<CheckUpdateDialog> dialog = new CheckUpdateDialog;
        QVERIFY(check(*dialog));
        Form(dialog).btnUpdate->click();
        QTRY_VERIFY(QFileInfo(packagePath()).size() > 0);
        QSignalSpy finished(dialog->updater(), &Updater::updateFinished);
        // Escape rejects the dialog but does not cancel: updateFinished is not emitted.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(finished.count(), 0);
        delete dialog;
        QTest::qWait(50);
        // With no cancel the partial file stays; it is still never started.
        QVERIFY(QFile::exists(packagePath()));
        QVERIFY(!QFile::exists(m_marker));
    }

    void mainWindowRunsTheDialog()
    {
        // A main window with no document or parent, just enough to run its update command.
        QScopedPointer<MainWindow> w(new MainWindow(nullptr, nullptr));
        QString shown;
        // The next dialog run through UiPrompt is answered as rejected; the handler notes its
        // title and checks it has no parent.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [&](QDialog *d) {
            shown = qobject_cast<CheckUpdateDialog *>(d) ? d->windowTitle() : QString();
            QVERIFY(!d->parent());
        }));
        // Runs the dialog; the queued reply closes it.
        w->onlineUpdate();
        QCOMPARE(shown, QString("Check for software updates"));
    }

    void fileDownloader()
    {
        m_server->routes["/file"].body = "contents";
        // A route with a body: downloaded comes once and the data is that body.
        FileDownloader found(m_server->url("/file"));
        QSignalSpy done(&found, &FileDownloader::downloaded);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(found.downloadedData(), QByteArray("contents"));

        // An unknown path answers 404: downloaded still comes, with no data.
        FileDownloader missing(m_server->url("/none"));
        QSignalSpy doneMissing(&missing, &FileDownloader::downloaded);
        QTRY_COMPARE(doneMissing.count(), 1);
        QVERIFY(missing.downloadedData().isEmpty());
    }

    // A service that keeps a reply trickling is cut off at the deadline of
    // the check or of the download, and the attempt fails.
    void tricklingReplies_data()
    {
        // Each row trickles one of the three replies.
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("version check") << QByteArray("/api/v1/check-update");
        QTest::newRow("package") << QByteArray("/pkg/tombra");
        QTest::newRow("signature") << QByteArray("/pkg/tombra.sig");
    }

    void tricklingReplies()
    {
        QFETCH(QByteArray, path);
        const QByteArray package = installer();
        offer(package, sign(package));
        // No length and one space every 20 ms, so the reply never ends.
        m_server->routes[path].sendLength = false;
        m_server->routes[path].trickle = true;
        // Only the check's own path starts with /api.
        const bool checkTrickles = path.startsWith("/api");
        // Short deadlines for what trickles; the check that must succeed
        // first keeps the usual one.
        if (checkTrickles)
            Updater::setDeadlines(300, 300);
        // The check is expected to fail in the first row and to succeed in the other two.
        CheckUpdateDialog dialog;
        QSignalSpy failed(dialog.updater(), &Updater::checkFailed);
        QSignalSpy finished(dialog.updater(), &Updater::updateFinished);
        const bool offered = check(dialog);
        if (checkTrickles) {
            // Puts back the values the other tests run with.
            Updater::setDeadlines(60000, 3600000);
            QVERIFY(!offered);
            QCOMPARE(failed.count(), 1);
            QCOMPARE(dialog.updater()->lastFailure(), Updater::Failure::NoAnswer);
            QCOMPARE(Form(&dialog).labelMsg->text(), notMade("The update service did not answer"));
            return;
        }
        QVERIFY(offered);
        // Short deadlines only once the check is done, so they end the download.
        Updater::setDeadlines(300, 300);
        Form(&dialog).btnUpdate->click();
        QTRY_COMPARE(finished.count(), 1);
        Updater::setDeadlines(60000, 3600000);
        QVERIFY(!finished.first().first().toBool());
        QCOMPARE(dialog.updater()->lastFailure(), Updater::Failure::NoAnswer);
        // A download cut off by its deadline reads as no answer, like the check.
        QCOMPARE(Form(&dialog).labelMsg->text(), notDownloaded("The update service did not answer"));
        QVERIFY(!QFile::exists(packagePath()));
        QVERIFY(!QFile::exists(m_marker));
    }

    // A download whose next byte does not come within the check's wait is
    // given up there, long before its overall deadline.
    void slowTrickleIsGivenUp_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("package") << QByteArray("/pkg/tombra");
        QTest::newRow("signature") << QByteArray("/pkg/tombra.sig");
    }

    void slowTrickleIsGivenUp()
    {
        QFETCH(QByteArray, path);
        const QByteArray package = installer();
        offer(package, sign(package));
        m_server->routes[path].sendLength = false;
        m_server->routes[path].trickle = true;
        // One byte every three seconds: the reply never stalls for good, but each gap is longer
        // than 300 ms.
        m_server->routes[path].trickleMs = 3000;
        CheckUpdateDialog dialog;
        QVERIFY(check(dialog));
        QSignalSpy finished(dialog.updater(), &Updater::updateFinished);
        // Only the wait for the next byte can end it in time.
        Updater::setCheckTimeout(300);
        // Deadlines of an hour, so only the wait for the next byte can end it.
        Updater::setDeadlines(3600000, 3600000);
        Form(&dialog).btnUpdate->click();
        QTRY_COMPARE(finished.count(), 1);
        // Both timing settings go back to the values the other tests use.
        Updater::setCheckTimeout(20000);
        Updater::setDeadlines(60000, 3600000);
        QVERIFY(!finished.first().first().toBool());
        QCOMPARE(dialog.updater()->lastFailure(), Updater::Failure::NoAnswer);
        QCOMPARE(Form(&dialog).labelMsg->text(), notDownloaded("The update service did not answer"));
        QVERIFY(!QFile::exists(packagePath()));
        QVERIFY(!QFile::exists(m_marker));
    }

    // A file renamed over the package between its check and its start is
    // not run: the checked bytes are.
    void theCheckedBytesRun()
    {
        const QByteArray package = installer();
        offer(package, sign(package));
        const QString swapped = TestHarness::sandbox() + "/swapped";
        QFile::remove(swapped);
        // Runs just before the package starts, with its path: writes another script and renames it
        // over the package, so the file at that path is no longer the one checked.
        Updater::setBeforeStartHook([swapped, this](const QString &path) {
            const QString other = path + ".other";
            QVERIFY(TestHarness::writeFile(other, "#!/bin/sh\nprintf swapped > '" + swapped.toUtf8() + "'\nprintf swapped > '"
                                                       + m_marker.toUtf8() + "'\n"));
            QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // rename() replaces the path in one step and gives it a new file.
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        });
        CheckUpdateDialog dialog;
        QVERIFY(check(dialog));
        QSignalSpy finished(dialog.updater(), &Updater::updateFinished);
        Form(&dialog).btnUpdate->click();
        QTRY_COMPARE(finished.count(), 1);
        Updater::setBeforeStartHook(nullptr);
        // The update still counts as done, started from the checked bytes.
        QVERIFY(finished.first().first().toBool());
        QTRY_VERIFY(!contents(m_marker).isEmpty());
        // The marker holds /S, written by the verified script, not the word the swapped script
        // writes.
        QCOMPARE(contents(m_marker), QByteArray("/S"));
        QVERIFY(!QFile::exists(swapped));
        QVERIFY(programWasToldToEnd());
    }

    // The same file rewritten in place (same inode, same user) after its
    // check is not run either: what runs is the verified copy.
    void aPackageRewrittenInPlaceIsNotRun()
    {
        const QByteArray package = installer();
        offer(package, sign(package));
        const QString swapped = TestHarness::sandbox() + "/rewritten";
        QFile::remove(swapped);
        // Rewrites the package in place: Truncate keeps the same file while its contents change to
        // another script.
        Updater::setBeforeStartHook([swapped, this](const QString &path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
            file.write("#!/bin/sh\nprintf rewritten > '" + swapped.toUtf8() + "'\nprintf rewritten > '"
                       + m_marker.toUtf8() + "'\n");
            file.close();
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        CheckUpdateDialog dialog;
        QVERIFY(check(dialog));
        QSignalSpy finished(dialog.updater(), &Updater::updateFinished);
        Form(&dialog).btnUpdate->click();
        QTRY_COMPARE(finished.count(), 1);
        Updater::setBeforeStartHook(nullptr);
        // The update still succeeds, and the marker shows the verified copy ran.
        QVERIFY(finished.first().first().toBool());
        QTRY_VERIFY(!contents(m_marker).isEmpty());
        QCOMPARE(contents(m_marker), QByteArray("/S"));
        QVERIFY(!QFile::exists(swapped));
        QVERIFY(programWasToldToEnd());
    }

    // Last: a started installer ends the program's event loop. A server
    // that sends no size gives no progress bar; the download still
    // completes, and the verified package starts with its argument.
    void wellSignedPackageStarts()
    {
        const QByteArray package = installer();
        // No Content-Length, so the total size is unknown throughout.
        offer(package, sign(package), false);
        CheckUpdateDialog dialog;
        QVERIFY(check(dialog));
        QSignalSpy finished(dialog.updater(), &Updater::updateFinished);
        QSignalSpy progress(dialog.updater(), &Updater::downloadProgress);
        Form(&dialog).btnUpdate->click();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(finished.first().first().toBool());
        QVERIFY(!progress.isEmpty());
        // Every progress step reports a total of zero or less, as the size is not known.
        for (const QList<QVariant> &step : progress)
            QVERIFY(step.at(1).toLongLong() <= 0);
        // With no total the progress bar stays hidden.
        QVERIFY(!Form(&dialog).progressBar->isVisibleTo(&dialog));
        // The text shown once the installer has started.
        QCOMPARE(Form(&dialog).labelMsg->text(), QString("Update downloaded - installer launched."));
        auto startedWith = [this] {
            QFile marker(m_marker);
            return marker.open(QIODevice::ReadOnly) ? marker.readAll() : QByteArray();
        };
        // The installer was started with /S.
        QTRY_COMPARE(startedWith(), QByteArray("/S"));
        // The program was told to end, and this clears that for any later test.
        QVERIFY(programWasToldToEnd());
    }
};

TOMBRA_TEST_MAIN(TestOnlineUpdate)
#include "tst_onlineupdate.moc"
