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
// A package is started only when it says, under the maker's signature,
// that it is the version it was offered as, and that version is newer than
// the program's. Its signature file, fetched from the package's address
// with ".sig" appended, holds a detached Ed25519 signature (64 bytes) and
// then the statement it signs (see readStatement): which version the
// package is and the SHA-512 digest of its bytes. The signature must
// verify with the maker's public key (the file "update.pub" in the program
// folder, 64 hex digits), the digest must be that of the package's bytes,
// and the version must be the one the check offered. A package that is
// incomplete, unsigned, wrongly signed, or signed as another version (an
// older package offered as a newer one) is removed and never started.
//
// A version check ends with exactly one of updateAvailable, upToDate or
// checkFailed: a check that could not be made is never reported as "no newer
// version". Each part of a version must be a number the program can hold;
// a version that does not read so means the check could not be made.
//
// Every reply is bounded while it arrives: the check's reply up to
// MaxCheckReplyBytes, the signature up to MaxSignatureReplyBytes and the
// package up to its limit (MaxPackageBytes unless set), streamed to its file
// without being held in memory; a larger reply is aborted and refused. Each
// waits at most the check timeout for its next bytes, and the whole check,
// the package download and the signature download each have an overall
// deadline besides: a service that keeps a reply trickling is cut off. A
// package that cannot be written (a full disk) stops the download at once.
// A download that the service failed tells why (lastFailureText).
//
// What runs is exactly what was verified: the package's bytes are copied
// once into a sealed memory file that only this process holds, that copy is
// verified, and the installer is started from it: no later write to the
// downloaded file, in place or by renaming, changes what runs.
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
        DownloadFailed,  // no package file could be made, or the download was cancelled
        Incomplete,      // the package did not arrive whole
        WriteFailed,     // the package could not be written (a full disk)
        PackageTooLarge, // the package exceeds its limit
        SignatureTooLarge,
        BadSignature,
        EarlierSignature, // signed in the form of earlier builds (the bytes alone)
        WrongVersion,    // signed as another version than offered, or not newer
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
    QString packagePath() const { return _pkgPath; }
    QVersionNumber remoteVersion() const { return _remote; }

    // The public key file used to verify packages.
    static QString publicKeyPath();
    // Whether a version check may go to this address: HTTPS, or plain HTTP
    // to the loopback host.
    static bool isTrustedServiceUrl(const QUrl &url);
    // What a package says of itself under its signature.
    struct Statement
    {
        QVersionNumber version;
        QByteArray sha512; // the digest of the package's bytes (64 bytes)
    };
    // The statement a signature file signs, as its three lines must be
    // written, each ended by a line feed, nothing before or after:
    //     TOMBRA update package
    //     version <numbers separated by dots, each within int>
    //     sha512 <128 lower-case hex digits>
    // False for any other text.
    static bool readStatement(const QByteArray &text, Statement *statement);
    // The statement text of a package of that version and digest.
    static QByteArray statementText(const QVersionNumber &version, const QByteArray &sha512);
    // Whether a signature file (the signature, then the statement) verifies
    // with the public key and its statement is that of the bytes of the
    // open regular file; *statement then holds what the package says.
    static bool verifyPackage(int fd, const QByteArray &signatureFile, const QByteArray &publicKey,
                              Statement *statement);
    // Whether a signature file is the maker's signature of the package's
    // bytes alone, the form earlier builds took: it says nothing of the
    // version, and is no longer taken. Told apart so that the maker hears
    // why the package was refused.
    static bool signedInEarlierForm(int fd, const QByteArray &signatureFile, const QByteArray &publicKey);

    static constexpr int SignatureBytes = 64;
    static constexpr int DigestBytes = 64;
    static constexpr int PublicKeyBytes = 32;
    static constexpr int MaxCheckReplyBytes = 64 * 1024;
    static constexpr int MaxSignatureReplyBytes = 4 * 1024;
    static constexpr qint64 MaxPackageBytes = qint64(512) * 1024 * 1024;
    // How much of the package the network layer holds before it is written.
    static constexpr qint64 PackageBufferBytes = 256 * 1024;

    // A version text as dot-separated numbers, up to the first character
    // that does not belong to that form ("1.4.1-beta" is 1.4.1). A part
    // beyond int, or no number at the start, gives a null version.
    static QVersionNumber parseVersion(const QString &text);
    // The version and package address of a check's reply; None, or why it
    // cannot be used (not a JSON object, no success, no readable version).
    static Failure readCheckReply(const QByteArray &body, QVersionNumber *remote, QUrl *url);

    Failure lastFailure() const { return _failure; }
    // Why the last download failed, when the service (or the disk) failed
    // it; empty for a cancelled download or a package that did not verify.
    QString lastFailureText() const { return _failureText; }
    // The sentence that tells the user why a check could not be made.
    static QString failureText(Failure failure, int httpStatus = 0);
    // How long a version check, a package or a signature download may wait
    // for the next bytes of its reply (default 20 s).
    static void setCheckTimeout(int milliseconds);
    // The largest package that is downloaded (default MaxPackageBytes).
    static void setPackageLimit(qint64 bytes);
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
    void failDownload(Failure failure, const QString &reason = QString());
    // Ends a running package download at once (its reply is dropped).
    void stopPackage(Failure failure, const QString &reason);
    // Why a finished download reply failed, in failureText's words; None
    // when it did not.
    Failure replyFailure(QNetworkReply *reply, bool timedOut, QString *reason) const;
    void startPackage(int fd);
    // Aborts the reply at the deadline unless it has ended or been replaced.
    void limitTime(QNetworkReply *reply, QNetworkReply *Updater::*current, bool *timedOut, int milliseconds);

    QNetworkAccessManager _manager;
    QNetworkReply *_metaReply = nullptr;
    QNetworkReply *_pkgReply = nullptr;
    QFile _pkgFile;
    QString _pkgPath;
    QVersionNumber _current;
    QVersionNumber _remote;

    QNetworkReply *_sigReply = nullptr;
    QUrl _pkgUrl;
    qint64 _pkgBytes = 0;

    QByteArray _metaBody;
    bool _metaTooLarge = false;
    bool _metaRedirectRefused = false;
    bool _metaTimedOut = false;
    bool _pkgTimedOut = false;
    bool _sigTimedOut = false;
    QByteArray _sigBody;
    bool _sigTooLarge = false;
    Failure _failure = Failure::None;
    QString _failureText;
};
