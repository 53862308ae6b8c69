#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <QVersionNumber>

#include <functional>

class QNetworkReply;
class QNetworkRequest;

// Asks the update service whether a newer version exists, downloads the
// offered package and starts it once it is verified.
//
// A package is started only when a detached Ed25519 signature, fetched from
// the package's address with ".sig" appended (64 bytes), verifies the whole
// package with the maker's public key: the file "update.pub" in the program
// folder, 64 hex digits. A package that is incomplete, unsigned or wrongly
// signed is removed and never started.
//
// A version check ends with exactly one of updateAvailable, upToDate or
// checkFailed: a check that could not be made is never reported as "no newer
// version". Its reply is read up to MaxCheckReplyBytes and the signature up
// to MaxSignatureReplyBytes; a larger reply is aborted and refused. The whole
// check, the package download and the signature download each have an
// overall deadline besides the wait for the next byte: a service that keeps
// a reply trickling is cut off there.
//
// What runs is exactly what was verified: the package is opened once, its
// bytes are checked through that descriptor, and the installer is started
// from the same descriptor, never again by its path.
class Updater : public QObject
{
    Q_OBJECT
public:
    // Why the last check or download failed.
    enum class Failure {
        None,
        NotSetUp,        // no service address or token configured
        InsecureAddress, // neither HTTPS nor the loopback host
        NoAnswer,        // no connection, no reply in time
        Refused,         // the service refused the token (HTTP 401, 403)
        ServiceError,    // any other HTTP error status
        NoSuccess,       // the reply's "status" is not "success"
        Unreadable,      // not a JSON object, or no readable version
        TooLarge,        // the reply exceeds its limit
        UnsafeRedirect,  // sent on to another scheme or host
        DownloadFailed,  // package not written or not received whole
        SignatureTooLarge,
        BadSignature,
        StartFailed,
    };
    Q_ENUM(Failure)

    explicit Updater(QObject *parent = nullptr);
    ~Updater() override;

    // Sends the version check. A request whose address could expose the
    // access token (neither HTTPS nor the loopback host) is not sent: the
    // check fails at once. Redirects are followed only to such an address of
    // the same host.
    void checkForUpdate(const QNetworkRequest &request, const QString &currentVersion);
    // Downloads the package offered last, then its signature.
    void downloadPackage(const QUrl &url);
    // Stops a running download and removes its file.
    void cancel();

    bool isChecking() const { return _metaReply; }
    bool isDownloading() const { return _pkgReply || _sigReply; }
    QString packagePath() const { return _pkgFile.fileName(); }
    QVersionNumber remoteVersion() const { return _remote; }

    // The public key file used to verify packages.
    static QString publicKeyPath();
    // Whether a version check may go to this address: HTTPS, or plain HTTP
    // to the loopback host.
    static bool isTrustedServiceUrl(const QUrl &url);
    // Whether the signature verifies the bytes of an open regular file with
    // the public key.
    static bool verifySignature(int fd, const QByteArray &signature, const QByteArray &publicKey);

    static constexpr int SignatureBytes = 64;
    static constexpr int PublicKeyBytes = 32;
    static constexpr int MaxCheckReplyBytes = 64 * 1024;
    static constexpr int MaxSignatureReplyBytes = 4 * 1024;

    Failure lastFailure() const { return _failure; }
    // The sentence that tells the user why a check could not be made.
    static QString failureText(Failure failure, int httpStatus = 0);
    // How long a version check may wait for the next bytes of its reply
    // (default 20 s).
    static void setCheckTimeout(int milliseconds);
    // How long a whole version check (and a signature download) may take
    // (default 60 s), and a whole package download (default 1 h).
    static void setDeadlines(int checkMilliseconds, int downloadMilliseconds);
    // Called with the package's path once it is verified, just before it is
    // started (tests).
    static void setBeforeStartHook(std::function<void(const QString &)> hook);

signals:
    void updateAvailable(QString remoteVersion, QUrl url);
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void updateFinished(bool success);
    // The check was made and offers nothing newer.
    void upToDate();
    // The check could not be made; reason is failureText's sentence.
    void checkFailed(Updater::Failure failure, QString reason);

private slots:
    void onMetaFinished();
    void onPkgReady();
    void onPkgFinished();
    void onProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onSigFinished();

private:
    // Takes the reply's body into *body while it is the one *current names,
    // up to limit bytes; beyond that the reply is aborted and *tooLarge set.
    void readWhileArriving(QNetworkReply *reply, QNetworkReply *Updater::*current, QByteArray *body,
                           bool *tooLarge, int limit);
    void failCheck(Failure failure, int httpStatus = 0);
    void failDownload(Failure failure);
    void startPackage(int fd);
    // Aborts the reply at the deadline unless it has ended or been replaced.
    void limitTime(QNetworkReply *reply, QNetworkReply *Updater::*current, bool *timedOut, int milliseconds);

    QNetworkAccessManager _manager;
    QNetworkReply *_metaReply = nullptr;
    QNetworkReply *_pkgReply = nullptr;
    QFile _pkgFile;
    QVersionNumber _current;
    QVersionNumber _remote;

    QNetworkReply *_sigReply = nullptr;
    QUrl _pkgUrl;
    bool _writeFailed = false;

    QByteArray _metaBody;
    bool _metaTooLarge = false;
    bool _metaRedirectRefused = false;
    bool _metaTimedOut = false;
    bool _pkgTimedOut = false;
    bool _sigTimedOut = false;
    QByteArray _sigBody;
    bool _sigTooLarge = false;
    Failure _failure = Failure::None;
};
