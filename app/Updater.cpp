#include "app/Updater.h"

#include "core/AppSettings.h"
#include "core/TempFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>

#include <sodium.h>

namespace {

// Packages are written into a folder of their own inside the private
// temporary folder, which start and end of the program do not empty: an
// installer started as the program ends keeps its file.
QString packageFolder()
{
    const QString base = TempFolder::path();
    if (base.isEmpty())
        return QString();
    const QString folder = base + QStringLiteral("/update");
    if (!QDir().mkpath(folder))
        return QString();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

bool isHttp(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

Updater::Updater(QObject *parent) : QObject(parent) {}

Updater::~Updater()
{
    // Replies still running end with the updater; nothing of theirs may
    // reach it any more. A partial package stays where it is, never started.
    for (QNetworkReply *reply : {_metaReply, _pkgReply, _sigReply}) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            delete reply;
        }
    }
    _pkgFile.close();
}

QString Updater::publicKeyPath()
{
    return AppSettings::programDir() + QStringLiteral("/update.pub");
}

bool Updater::isTrustedServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

void Updater::checkForUpdate(const QNetworkRequest &request, const QString &currentVersion)
{
    _current = QVersionNumber::fromString(currentVersion);
    if (_metaReply || !isTrustedServiceUrl(request.url()))
        return;
    _metaReply = _manager.get(request);
    connect(_metaReply, &QNetworkReply::finished, this, &Updater::onMetaFinished);
}

void Updater::onMetaFinished()
{
    QNetworkReply *reply = _metaReply;
    _metaReply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;

    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    if (answer.value(QStringLiteral("status")).toString().compare(QLatin1String("success"), Qt::CaseInsensitive)
        != 0)
        return;
    _remote = QVersionNumber::fromString(answer.value(QStringLiteral("version")).toString());
    const QUrl url(answer.value(QStringLiteral("window_version")).toString());
    // The address without user information or query, which may carry
    // credentials.
    qDebug().noquote() << QStringLiteral("Updater::onMetaFinished(), _current = %1, _remote = %2, url = %3")
                              .arg(_current.toString(), _remote.toString(),
                                   url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    if (_remote > _current)
        emit updateAvailable(_remote.toString(), url);
}

void Updater::downloadPackage(const QUrl &url)
{
    if (isDownloading())
        return;
    const QString folder = packageFolder();
    if (folder.isEmpty() || !isHttp(url)) {
        emit updateFinished(false);
        return;
    }
    _pkgUrl = url;
    _writeFailed = false;
    _pkgFile.setFileName(folder + QStringLiteral("/update_%1.run").arg(_remote.toString()));
    if (!_pkgFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit updateFinished(false);
        return;
    }
    _pkgFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    _pkgReply = _manager.get(request);
    connect(_pkgReply, &QNetworkReply::readyRead, this, &Updater::onPkgReady);
    connect(_pkgReply, &QNetworkReply::finished, this, &Updater::onPkgFinished);
    connect(_pkgReply, &QNetworkReply::downloadProgress, this, &Updater::onProgress);
}

void Updater::onPkgReady()
{
    if (!_pkgReply)
        return;
    const QByteArray data = _pkgReply->readAll();
    if (_pkgFile.write(data) != data.size())
        _writeFailed = true;
}

void Updater::onProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    // The total is the size the server sent; without one the network layer
    // still reports the bytes received as the total once the reply ends.
    if (_pkgReply && !_pkgReply->header(QNetworkRequest::ContentLengthHeader).isValid())
        bytesTotal = -1;
    emit downloadProgress(bytesReceived, bytesTotal);
}

void Updater::onPkgFinished()
{
    QNetworkReply *reply = _pkgReply;
    if (!reply)
        return;
    onPkgReady();
    _pkgReply = nullptr;
    reply->deleteLater();
    const bool flushed = _pkgFile.flush();
    _pkgFile.close();

    // Complete: no transfer error, every byte on disk, and as many bytes as
    // the server announced (unless it sent them compressed).
    bool complete = reply->error() == QNetworkReply::NoError && !_writeFailed && flushed;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (complete && announced.isValid() && !reply->hasRawHeader("Content-Encoding")
        && announced.toLongLong() != QFileInfo(_pkgFile).size())
        complete = false;
    if (!complete) {
        failDownload();
        return;
    }

    QUrl signatureUrl = _pkgUrl;
    signatureUrl.setPath(_pkgUrl.path() + QStringLiteral(".sig"));
    QNetworkRequest request(signatureUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    _sigReply = _manager.get(request);
    connect(_sigReply, &QNetworkReply::finished, this, &Updater::onSigFinished);
    // A signature is small: anything much larger is not one.
    connect(_sigReply, &QNetworkReply::downloadProgress, this, [this](qlonglong received, qlonglong) {
        if (_sigReply && received > 4096)
            _sigReply->abort();
    });
}

void Updater::onSigFinished()
{
    QNetworkReply *reply = _sigReply;
    if (!reply)
        return;
    _sigReply = nullptr;
    reply->deleteLater();
    const QByteArray signature = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();

    QFile keyFile(publicKeyPath());
    const QByteArray key = keyFile.open(QIODevice::ReadOnly) ? QByteArray::fromHex(keyFile.readAll().trimmed())
                                                             : QByteArray();
    if (!verifySignature(_pkgFile.fileName(), signature, key)) {
        qDebug().noquote() << "Updater: the package" << _pkgFile.fileName()
                           << "carries no valid signature; removed";
        failDownload();
        return;
    }
    startPackage();
}

bool Updater::verifySignature(const QString &path, const QByteArray &signature, const QByteArray &publicKey)
{
    if (signature.size() != SignatureBytes || publicKey.size() != PublicKeyBytes || sodium_init() < 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !data)
        return false;
    static const uchar empty = 0;
    const int result = crypto_sign_verify_detached(reinterpret_cast<const uchar *>(signature.constData()),
                                                   data ? data : &empty, static_cast<unsigned long long>(size),
                                                   reinterpret_cast<const uchar *>(publicKey.constData()));
    if (data)
        file.unmap(const_cast<uchar *>(data));
    return result == 0;
}

void Updater::startPackage()
{
    const QString path = _pkgFile.fileName();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QProcess::startDetached(path, {QStringLiteral("/S")})) {
        emit updateFinished(false);
        return;
    }
    emit updateFinished(true);
    // The installer replaces the program: end at once.
    QCoreApplication::quit();
}

void Updater::failDownload()
{
    _pkgFile.close();
    _pkgFile.remove();
    emit updateFinished(false);
}

void Updater::cancel()
{
    if (!isDownloading())
        return;
    for (QNetworkReply **reply : {&_pkgReply, &_sigReply}) {
        if (QNetworkReply *r = *reply) {
            *reply = nullptr;
            r->disconnect(this);
            r->abort();
            r->deleteLater();
        }
    }
    failDownload();
}
