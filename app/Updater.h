#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <QVersionNumber>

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
class Updater : public QObject
{
    Q_OBJECT
public:
    explicit Updater(QObject *parent = nullptr);
    ~Updater() override;

    // Sends the version check. A request whose address could expose the
    // access token (neither HTTPS nor the loopback host) is not sent.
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
    // Whether the signature verifies the file's bytes with the public key.
    static bool verifySignature(const QString &path, const QByteArray &signature, const QByteArray &publicKey);

    static constexpr int SignatureBytes = 64;
    static constexpr int PublicKeyBytes = 32;

signals:
    void updateAvailable(QString remoteVersion, QUrl url);
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void updateFinished(bool success);

private slots:
    void onMetaFinished();
    void onPkgReady();
    void onPkgFinished();
    void onProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onSigFinished();

private:
    void failDownload();
    void startPackage();

    QNetworkAccessManager _manager;
    QNetworkReply *_metaReply = nullptr;
    QNetworkReply *_pkgReply = nullptr;
    QFile _pkgFile;
    QVersionNumber _current;
    QVersionNumber _remote;

    QNetworkReply *_sigReply = nullptr;
    QUrl _pkgUrl;
    bool _writeFailed = false;
};
