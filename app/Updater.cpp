#include "app/Updater.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/TempFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>

#include <sodium.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

int s_checkTimeout = 20000;
int s_checkDeadline = 60 * 1000;
int s_downloadDeadline = 60 * 60 * 1000;
std::function<void(const QString &)> s_beforeStart;

// Moves what the reply has into the buffer, up to limit bytes. False, with
// nothing more read, once the reply holds more than that.
bool readBounded(QNetworkReply *reply, QByteArray &buffer, int limit)
{
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > limit)
        return false;
    buffer += reply->read(qMax<qint64>(0, limit + 1 - buffer.size()));
    return buffer.size() <= limit;
}

// What a finished reply still holds, within the same limit.
void takeRest(QNetworkReply *reply, QByteArray *body, bool *tooLarge, int limit)
{
    if (!*tooLarge && reply->error() == QNetworkReply::NoError && !readBounded(reply, *body, limit))
        *tooLarge = true;
}

} // namespace

void Updater::setCheckTimeout(int milliseconds)
{
    s_checkTimeout = milliseconds;
}

void Updater::setDeadlines(int checkMilliseconds, int downloadMilliseconds)
{
    s_checkDeadline = checkMilliseconds;
    s_downloadDeadline = downloadMilliseconds;
}

void Updater::setBeforeStartHook(std::function<void(const QString &)> hook)
{
    s_beforeStart = std::move(hook);
}

void Updater::limitTime(QNetworkReply *reply, QNetworkReply *Updater::*current, bool *timedOut, int milliseconds)
{
    *timedOut = false;
    // The timer belongs to the reply: it ends with it.
    QTimer::singleShot(milliseconds, reply, [this, reply, current, timedOut] {
        if (reply != this->*current || reply->isFinished())
            return;
        *timedOut = true;
        reply->abort();
    });
}

QString Updater::failureText(Failure failure, int httpStatus)
{
    switch (failure) {
    case Failure::NotSetUp:
        return tr_("No update service is set up");
    case Failure::InsecureAddress:
        return tr_("The address of the update service is neither HTTPS nor on this computer");
    case Failure::NoAnswer:
        return tr_("The update service did not answer");
    case Failure::Refused:
        return tr_("The update service refused the access (HTTP %1)").arg(httpStatus);
    case Failure::ServiceError:
        return tr_("The update service answered with an error (HTTP %1)").arg(httpStatus);
    case Failure::NoSuccess:
        return tr_("The update service reported no success");
    case Failure::Unreadable:
        return tr_("The reply of the update service could not be read");
    case Failure::TooLarge:
        return tr_("The reply of the update service is too large");
    case Failure::UnsafeRedirect:
        return tr_("The update service sent the request on to an address that is not allowed");
    default:
        return tr_("No update or update failed");
    }
}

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
    if (_metaReply)
        return;
    const QUrl serviceUrl = request.url();
    if (!isTrustedServiceUrl(serviceUrl)) {
        failCheck(Failure::InsecureAddress);
        return;
    }
    _metaBody.clear();
    _metaTooLarge = false;
    _metaRedirectRefused = false;
    QNetworkRequest checked(request);
    // The token goes only where it may: each redirect is checked here.
    checked.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    checked.setTransferTimeout(s_checkTimeout);
    _metaReply = _manager.get(checked);
    QNetworkReply *reply = _metaReply;
    limitTime(reply, &Updater::_metaReply, &_metaTimedOut, s_checkDeadline);
    connect(reply, &QNetworkReply::redirected, this, [this, reply, serviceUrl](const QUrl &target) {
        if (isTrustedServiceUrl(target) && target.scheme() == serviceUrl.scheme()
            && target.host() == serviceUrl.host() && target.port() == serviceUrl.port()) {
            emit reply->redirectAllowed();
            return;
        }
        _metaRedirectRefused = true;
        reply->abort();
    });
    readWhileArriving(reply, &Updater::_metaReply, &_metaBody, &_metaTooLarge, MaxCheckReplyBytes);
    connect(reply, &QNetworkReply::finished, this, &Updater::onMetaFinished);
}

void Updater::readWhileArriving(QNetworkReply *reply, QNetworkReply *Updater::*current, QByteArray *body,
                                bool *tooLarge, int limit)
{
    // Read as it arrives, so that nothing beyond the limit is buffered.
    auto take = [this, reply, current, body, tooLarge, limit] {
        if (reply != this->*current || *tooLarge)
            return;
        if (!readBounded(reply, *body, limit)) {
            *tooLarge = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, take);
    connect(reply, &QNetworkReply::readyRead, this, take);
}

void Updater::failCheck(Failure failure, int httpStatus)
{
    _failure = failure;
    emit checkFailed(failure, failureText(failure, httpStatus));
}

void Updater::onMetaFinished()
{
    QNetworkReply *reply = _metaReply;
    if (!reply)
        return;
    takeRest(reply, &_metaBody, &_metaTooLarge, MaxCheckReplyBytes);
    _metaReply = nullptr;
    reply->deleteLater();
    const QByteArray body = _metaBody;
    _metaBody.clear();

    if (_metaTooLarge) {
        failCheck(Failure::TooLarge);
        return;
    }
    if (_metaRedirectRefused) {
        failCheck(Failure::UnsafeRedirect);
        return;
    }
    if (_metaTimedOut) {
        failCheck(Failure::NoAnswer);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        switch (reply->error()) {
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::TooManyRedirectsError:
            failCheck(Failure::UnsafeRedirect);
            return;
        default:
            break;
        }
        if (status == 401 || status == 403)
            failCheck(Failure::Refused, status);
        else if (status >= 300)
            failCheck(Failure::ServiceError, status);
        else
            failCheck(Failure::NoAnswer);
        return;
    }
    if (status >= 300) {
        failCheck(Failure::ServiceError, status);
        return;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        failCheck(Failure::Unreadable);
        return;
    }
    const QJsonObject answer = document.object();
    if (answer.value(QStringLiteral("status")).toString().compare(QLatin1String("success"), Qt::CaseInsensitive)
        != 0) {
        failCheck(Failure::NoSuccess);
        return;
    }
    _remote = QVersionNumber::fromString(answer.value(QStringLiteral("version")).toString());
    const QUrl url(answer.value(QStringLiteral("window_version")).toString());
    // The address without user information or query, which may carry
    // credentials.
    qDebug().noquote() << QStringLiteral("Updater::onMetaFinished(), _current = %1, _remote = %2, url = %3")
                              .arg(_current.toString(), _remote.toString(),
                                   url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    if (_remote.isNull()) {
        failCheck(Failure::Unreadable);
        return;
    }
    _failure = Failure::None;
    if (_remote > _current)
        emit updateAvailable(_remote.toString(), url);
    else
        emit upToDate();
}

void Updater::downloadPackage(const QUrl &url)
{
    if (isDownloading())
        return;
    const QString folder = packageFolder();
    if (folder.isEmpty() || !isHttp(url)) {
        _failure = Failure::DownloadFailed;
        emit updateFinished(false);
        return;
    }
    _pkgUrl = url;
    _writeFailed = false;
    _pkgFile.setFileName(folder + QStringLiteral("/update_%1.run").arg(_remote.toString()));
    if (!_pkgFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        _failure = Failure::DownloadFailed;
        emit updateFinished(false);
        return;
    }
    _pkgFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    _pkgReply = _manager.get(request);
    limitTime(_pkgReply, &Updater::_pkgReply, &_pkgTimedOut, s_downloadDeadline);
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
    bool complete = reply->error() == QNetworkReply::NoError && !_pkgTimedOut && !_writeFailed && flushed;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (complete && announced.isValid() && !reply->hasRawHeader("Content-Encoding")
        && announced.toLongLong() != QFileInfo(_pkgFile).size())
        complete = false;
    if (!complete) {
        failDownload(Failure::DownloadFailed);
        return;
    }

    QUrl signatureUrl = _pkgUrl;
    signatureUrl.setPath(_pkgUrl.path() + QStringLiteral(".sig"));
    QNetworkRequest request(signatureUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    _sigBody.clear();
    _sigTooLarge = false;
    _sigReply = _manager.get(request);
    QNetworkReply *sigReply = _sigReply;
    limitTime(sigReply, &Updater::_sigReply, &_sigTimedOut, s_checkDeadline);
    // A signature is small: anything much larger is not one, and is not read.
    readWhileArriving(sigReply, &Updater::_sigReply, &_sigBody, &_sigTooLarge, MaxSignatureReplyBytes);
    connect(sigReply, &QNetworkReply::finished, this, &Updater::onSigFinished);
}

void Updater::onSigFinished()
{
    QNetworkReply *reply = _sigReply;
    if (!reply)
        return;
    takeRest(reply, &_sigBody, &_sigTooLarge, MaxSignatureReplyBytes);
    _sigReply = nullptr;
    reply->deleteLater();
    const QByteArray signature = reply->error() == QNetworkReply::NoError && !_sigTooLarge ? _sigBody : QByteArray();
    _sigBody.clear();
    if (_sigTimedOut) {
        failDownload(Failure::DownloadFailed);
        return;
    }
    if (_sigTooLarge) {
        qDebug().noquote() << "Updater: the signature of the package is larger than"
                           << MaxSignatureReplyBytes << "bytes; package removed";
        failDownload(Failure::SignatureTooLarge);
        return;
    }

    QFile keyFile(publicKeyPath());
    const QByteArray key = keyFile.open(QIODevice::ReadOnly) ? QByteArray::fromHex(keyFile.readAll().trimmed())
                                                             : QByteArray();
    // One descriptor for checking and starting: a file put in the package's
    // place afterwards is neither checked nor run.
    const QString path = _pkgFile.fileName();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !verifySignature(fd, signature, key)) {
        if (fd >= 0)
            ::close(fd);
        qDebug().noquote() << "Updater: the package" << path << "carries no valid signature; removed";
        failDownload(Failure::BadSignature);
        return;
    }
    startPackage(fd);
    ::close(fd);
}

bool Updater::verifySignature(int fd, const QByteArray &signature, const QByteArray &publicKey)
{
    if (signature.size() != SignatureBytes || publicKey.size() != PublicKeyBytes || sodium_init() < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return false;
    const size_t size = static_cast<size_t>(st.st_size);
    void *mapped = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    if (mapped == MAP_FAILED)
        return false;
    static const uchar empty = 0;
    const uchar *data = mapped ? static_cast<const uchar *>(mapped) : &empty;
    const int result = crypto_sign_verify_detached(reinterpret_cast<const uchar *>(signature.constData()), data,
                                                   static_cast<unsigned long long>(size),
                                                   reinterpret_cast<const uchar *>(publicKey.constData()));
    if (mapped)
        ::munmap(mapped, size);
    return result == 0;
}

void Updater::startPackage(int fd)
{
    const QString path = _pkgFile.fileName();
    ::fchmod(fd, S_IRUSR | S_IWUSR | S_IXUSR);
    if (s_beforeStart)
        s_beforeStart(path);
    // The installer is started through a copy of the verified descriptor
    // that the new process inherits; it runs those bytes whatever the path
    // names by then.
    const int inherited = ::fcntl(fd, F_DUPFD, 3);
    const bool started = inherited >= 0
                         && QProcess::startDetached(QStringLiteral("/proc/self/fd/%1").arg(inherited),
                                                    {QStringLiteral("/S")});
    if (inherited >= 0)
        ::close(inherited);
    if (!started) {
        _failure = Failure::StartFailed;
        emit updateFinished(false);
        return;
    }
    _failure = Failure::None;
    emit updateFinished(true);
    // The installer replaces the program: end at once.
    QCoreApplication::quit();
}

void Updater::failDownload(Failure failure)
{
    _failure = failure;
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
    failDownload(Failure::DownloadFailed);
}
