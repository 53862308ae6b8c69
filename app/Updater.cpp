#include "app/Updater.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/RegularFile.h"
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
#include <QRegularExpression>
#include <QTimer>

#include <sodium.h>

#include <limits>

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
qint64 s_packageLimit = Updater::MaxPackageBytes;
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

void Updater::setPackageLimit(qint64 bytes)
{
    s_packageLimit = bytes;
}

QVersionNumber Updater::parseVersion(const QString &text)
{
    const auto digitAt = [&text](int i) {
        return i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9';
    };
    QVector<int> parts;
    int i = 0;
    while (digitAt(i)) {
        qint64 part = 0;
        for (; digitAt(i); ++i) {
            part = part * 10 + (text.at(i).unicode() - '0');
            // A number the program cannot hold makes the whole version
            // unreadable, never a shorter one.
            if (part > std::numeric_limits<int>::max())
                return QVersionNumber();
        }
        parts.append(int(part));
        // The next part follows a dot; anything else ends the version.
        if (i < text.size() && text.at(i) == QLatin1Char('.') && digitAt(i + 1))
            ++i;
        else
            break;
    }
    return QVersionNumber(parts);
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
    case Failure::Incomplete:
        return tr_("The update service did not send the whole package");
    case Failure::PackageTooLarge:
        return tr_("The package of the update service is too large");
    case Failure::SignatureTooLarge:
        return tr_("The signature sent by the update service is too large");
    case Failure::WrongVersion:
        return tr_("The package is not the version the update service offered");
    case Failure::EarlierSignature:
        return tr_("The package is signed in an earlier form, which this version no longer takes: its signature "
                   "does not say which version the package is. The maker signs it again with the statement of its "
                   "version and digest");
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
    _current = parseVersion(currentVersion);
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
    QString reason;
    const Failure replied = replyFailure(reply, _metaTimedOut, &reason);
    if (replied != Failure::None) {
        // A check cut short was not answered.
        failCheck(replied == Failure::Incomplete ? Failure::NoAnswer : replied,
                  reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        return;
    }

    QUrl url;
    const Failure failure = readCheckReply(body, &_remote, &url);
    // The address without user information or query, which may carry
    // credentials.
    qDebug().noquote() << QStringLiteral("Updater::onMetaFinished(), _current = %1, _remote = %2, url = %3")
                              .arg(_current.toString(), _remote.toString(),
                                   url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    if (failure != Failure::None) {
        failCheck(failure);
        return;
    }
    _failure = Failure::None;
    if (_remote > _current)
        emit updateAvailable(_remote.toString(), url);
    else
        emit upToDate();
}

Updater::Failure Updater::readCheckReply(const QByteArray &body, QVersionNumber *remote, QUrl *url)
{
    *remote = QVersionNumber();
    *url = QUrl();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return Failure::Unreadable;
    const QJsonObject answer = document.object();
    if (answer.value(QStringLiteral("status")).toString().compare(QLatin1String("success"), Qt::CaseInsensitive)
        != 0)
        return Failure::NoSuccess;
    *remote = parseVersion(answer.value(QStringLiteral("version")).toString());
    *url = QUrl(answer.value(QStringLiteral("window_version")).toString());
    return remote->isNull() ? Failure::Unreadable : Failure::None;
}

void Updater::downloadPackage(const QUrl &url)
{
    if (isDownloading())
        return;
    _failureText.clear();
    const QString folder = packageFolder();
    if (folder.isEmpty() || !isHttp(url)) {
        _failure = Failure::DownloadFailed;
        emit updateFinished(false);
        return;
    }
    _pkgUrl = url;
    _pkgBytes = 0;
    // A new file of our own, never what stands in its place: whatever has
    // the name is removed first, and a link or pipe made in between is not
    // opened (O_EXCL, O_NOFOLLOW).
    const QString path = folder + QStringLiteral("/update_%1.run").arg(_remote.toString());
    QFile::remove(path);
    _pkgPath = path;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // Unbuffered: a write that fails (a full disk) is seen at once.
    if (fd < 0 || !_pkgFile.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        _failure = Failure::DownloadFailed;
        emit updateFinished(false);
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(s_checkTimeout);
    _pkgReply = _manager.get(request);
    // The network layer holds no more than this before the bytes are
    // written: a fast service waits for the disk, not the memory for it.
    _pkgReply->setReadBufferSize(PackageBufferBytes);
    limitTime(_pkgReply, &Updater::_pkgReply, &_pkgTimedOut, s_downloadDeadline);
    QNetworkReply *reply = _pkgReply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply == _pkgReply && announced.isValid() && announced.toLongLong() > s_packageLimit)
            stopPackage(Failure::PackageTooLarge, failureText(Failure::PackageTooLarge));
    });
    connect(reply, &QNetworkReply::readyRead, this, &Updater::onPkgReady);
    connect(reply, &QNetworkReply::finished, this, &Updater::onPkgFinished);
    connect(reply, &QNetworkReply::downloadProgress, this, &Updater::onProgress);
}

void Updater::onPkgReady()
{
    while (_pkgReply && _pkgReply->bytesAvailable() > 0) {
        const QByteArray data = _pkgReply->read(PackageBufferBytes);
        _pkgBytes += data.size();
        if (_pkgBytes > s_packageLimit) {
            stopPackage(Failure::PackageTooLarge, failureText(Failure::PackageTooLarge));
            return;
        }
        qint64 done = 0;
        while (done < data.size()) {
            const qint64 written = _pkgFile.write(data.constData() + done, data.size() - done);
            if (written <= 0) {
                stopPackage(Failure::WriteFailed,
                            tr_("The package could not be written") + QStringLiteral(": ") + _pkgFile.errorString());
                return;
            }
            done += written;
        }
    }
}

void Updater::onProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    // The total is the size the server sent; without one the network layer
    // still reports the bytes received as the total once the reply ends.
    if (_pkgReply && !_pkgReply->header(QNetworkRequest::ContentLengthHeader).isValid())
        bytesTotal = -1;
    emit downloadProgress(bytesReceived, bytesTotal);
}

void Updater::stopPackage(Failure failure, const QString &reason)
{
    QNetworkReply *reply = _pkgReply;
    _pkgReply = nullptr;
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    failDownload(failure, reason);
}

Updater::Failure Updater::replyFailure(QNetworkReply *reply, bool timedOut, QString *reason) const
{
    Failure failure = Failure::None;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (timedOut) {
        failure = Failure::NoAnswer;
    } else if (error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::InsecureRedirectError
               || error == QNetworkReply::TooManyRedirectsError
               || (status >= 300 && status < 400 && reply->hasRawHeader("Location"))) {
        // A redirect that ends the reply is one that was not followed.
        failure = Failure::UnsafeRedirect;
    } else if (status == 401 || status == 403) {
        failure = Failure::Refused;
    } else if (status >= 300) {
        failure = Failure::ServiceError;
    } else if (error == QNetworkReply::RemoteHostClosedError) {
        failure = Failure::Incomplete;
    } else if (error != QNetworkReply::NoError) {
        // No connection, or no next byte in time.
        failure = Failure::NoAnswer;
    }
    if (failure != Failure::None)
        *reason = failureText(failure, status);
    return failure;
}

void Updater::onPkgFinished()
{
    QNetworkReply *reply = _pkgReply;
    if (!reply)
        return;
    onPkgReady();
    if (_pkgReply != reply)
        return; // stopped while the rest was written
    _pkgReply = nullptr;
    reply->deleteLater();
    _pkgFile.close();

    // Complete: no transfer error, every byte on disk, and as many bytes as
    // the server announced (unless it sent them compressed).
    QString reason;
    Failure failure = replyFailure(reply, _pkgTimedOut, &reason);
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (failure == Failure::None && announced.isValid() && !reply->hasRawHeader("Content-Encoding")
        && announced.toLongLong() != QFileInfo(_pkgPath).size()) {
        failure = Failure::Incomplete;
        reason = failureText(failure);
    }
    if (failure != Failure::None) {
        failDownload(failure, reason);
        return;
    }

    QUrl signatureUrl = _pkgUrl;
    signatureUrl.setPath(_pkgUrl.path() + QStringLiteral(".sig"));
    QNetworkRequest request(signatureUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(s_checkTimeout);
    _sigBody.clear();
    _sigTooLarge = false;
    _sigReply = _manager.get(request);
    QNetworkReply *sigReply = _sigReply;
    limitTime(sigReply, &Updater::_sigReply, &_sigTimedOut, s_checkDeadline);
    // A signature is small: anything much larger is not one, and is not read.
    readWhileArriving(sigReply, &Updater::_sigReply, &_sigBody, &_sigTooLarge, MaxSignatureReplyBytes);
    connect(sigReply, &QNetworkReply::finished, this, &Updater::onSigFinished);
}

namespace {

// The bytes of an open file copied into an anonymous memory file that is
// then sealed: nothing, this process included, can change it any more, and
// no other process holds it. The memory file's descriptor, or -1.
int sealedCopy(int fd)
{
    const int copy = ::memfd_create("tombra-update", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (copy < 0)
        return -1;
    char buffer[64 * 1024];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            ::close(copy);
            return -1;
        }
        if (n == 0)
            break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t written = ::write(copy, buffer + done, size_t(n - done));
            if (written <= 0) {
                ::close(copy);
                return -1;
            }
            done += written;
        }
        offset += n;
    }
    if (::fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(copy);
        return -1;
    }
    return copy;
}

} // namespace

void Updater::onSigFinished()
{
    QNetworkReply *reply = _sigReply;
    if (!reply)
        return;
    takeRest(reply, &_sigBody, &_sigTooLarge, MaxSignatureReplyBytes);
    _sigReply = nullptr;
    reply->deleteLater();
    QString reason;
    const Failure failure = replyFailure(reply, _sigTimedOut, &reason);
    const QByteArray signatureFile = failure == Failure::None && !_sigTooLarge ? _sigBody : QByteArray();
    _sigBody.clear();
    if (_sigTooLarge) {
        qDebug().noquote() << "Updater: the signature of the package is larger than"
                           << MaxSignatureReplyBytes << "bytes; package removed";
        failDownload(Failure::SignatureTooLarge, failureText(Failure::SignatureTooLarge));
        return;
    }
    // A signature the service failed to send is the service's failure; a
    // package without one (404) or with one that does not verify is the
    // package's.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (failure != Failure::None && !(failure == Failure::ServiceError && status == 404)) {
        failDownload(failure, reason);
        return;
    }

    QFile keyFile;
    const QByteArray key = RegularFile::open(publicKeyPath(), &keyFile) == RegularFile::Opened
                               ? QByteArray::fromHex(keyFile.read(4 * PublicKeyBytes).trimmed())
                               : QByteArray();
    // What is checked and what runs is one sealed copy of the package:
    // nothing written to the file afterwards, in place or by renaming, is
    // checked or run.
    const QString path = _pkgPath;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    const int copy = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? sealedCopy(fd) : -1;
    if (fd >= 0)
        ::close(fd);
    Statement statement;
    if (copy >= 0 && !verifyPackage(copy, signatureFile, key, &statement)
        && signedInEarlierForm(copy, signatureFile, key)) {
        ::close(copy);
        qDebug().noquote() << "Updater: the package" << path << "is signed in the earlier form; removed";
        failDownload(Failure::EarlierSignature, failureText(Failure::EarlierSignature));
        return;
    }
    if (copy < 0 || !verifyPackage(copy, signatureFile, key, &statement)) {
        if (copy >= 0)
            ::close(copy);
        qDebug().noquote() << "Updater: the package" << path << "carries no valid signature; removed";
        failDownload(Failure::BadSignature);
        return;
    }
    // The version the package is, as its signature says: the one offered,
    // and newer than this program. An older package, signed as what it is,
    // offered as a newer version, is not run.
    QString wrongVersion;
    if (statement.version != _remote)
        wrongVersion = tr_("The package is version %1, not version %2 as offered")
                           .arg(statement.version.toString(), _remote.toString());
    else if (!(statement.version > _current))
        wrongVersion = tr_("The package is version %1, which is not newer than this program's version %2")
                           .arg(statement.version.toString(), _current.toString());
    if (!wrongVersion.isEmpty()) {
        ::close(copy);
        qDebug().noquote() << "Updater: the package" << path << "is signed as version"
                           << statement.version.toString() << "and offered as" << _remote.toString() << "; removed";
        failDownload(Failure::WrongVersion, wrongVersion);
        return;
    }
    startPackage(copy);
    ::close(copy);
}

bool Updater::readStatement(const QByteArray &text, Statement *statement)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("TOMBRA update package\\nversion ([0-9]+(?:\\.[0-9]+)*)\\nsha512 ([0-9a-f]{128})\\n")));
    // Only ASCII is a statement: no byte beyond it is read as a character,
    // and every byte is read (a NUL ends nothing).
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7f)
            return false;
    }
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(text.constData(), text.size()));
    if (!match.hasMatch())
        return false;
    // Every part a number the program can hold (the form has no other text).
    const QVersionNumber version = parseVersion(match.captured(1));
    if (version.isNull())
        return false;
    statement->version = version;
    statement->sha512 = QByteArray::fromHex(match.captured(2).toLatin1());
    return statement->sha512.size() == DigestBytes;
}

QByteArray Updater::statementText(const QVersionNumber &version, const QByteArray &sha512)
{
    return "TOMBRA update package\nversion " + version.toString().toLatin1() + "\nsha512 " + sha512.toHex() + "\n";
}

bool Updater::verifyPackage(int fd, const QByteArray &signatureFile, const QByteArray &publicKey,
                            Statement *statement)
{
    if (signatureFile.size() <= SignatureBytes || publicKey.size() != PublicKeyBytes || sodium_init() < 0)
        return false;
    const QByteArray signature = signatureFile.left(SignatureBytes);
    const QByteArray text = signatureFile.mid(SignatureBytes);
    if (crypto_sign_verify_detached(reinterpret_cast<const uchar *>(signature.constData()),
                                    reinterpret_cast<const uchar *>(text.constData()),
                                    static_cast<unsigned long long>(text.size()),
                                    reinterpret_cast<const uchar *>(publicKey.constData()))
        != 0)
        return false;
    Statement said;
    if (!readStatement(text, &said))
        return false;
    // The digest of the file's bytes, read through the descriptor.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    char buffer[64 * 1024];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        crypto_hash_sha512_update(&state, reinterpret_cast<const uchar *>(buffer), static_cast<unsigned long long>(n));
        offset += n;
    }
    QByteArray digest(DigestBytes, '\0');
    crypto_hash_sha512_final(&state, reinterpret_cast<uchar *>(digest.data()));
    if (sodium_memcmp(digest.constData(), said.sha512.constData(), size_t(DigestBytes)) != 0)
        return false;
    *statement = said;
    return true;
}

bool Updater::signedInEarlierForm(int fd, const QByteArray &signatureFile, const QByteArray &publicKey)
{
    if (signatureFile.size() != SignatureBytes || publicKey.size() != PublicKeyBytes || sodium_init() < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return false;
    // The whole package is what was signed: mapped, not read into memory.
    const size_t size = size_t(st.st_size);
    void *bytes = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    if (bytes == MAP_FAILED)
        return false;
    const bool verified = crypto_sign_verify_detached(reinterpret_cast<const uchar *>(signatureFile.constData()),
                                                      static_cast<const uchar *>(bytes), size,
                                                      reinterpret_cast<const uchar *>(publicKey.constData()))
                          == 0;
    if (bytes)
        ::munmap(bytes, size);
    return verified;
}

void Updater::startPackage(int fd)
{
    const QString path = _pkgPath;
    if (s_beforeStart)
        s_beforeStart(path);
    // The installer is started from the verified, sealed copy through a
    // descriptor that the new process inherits; it runs those bytes
    // whatever the downloaded file holds by then.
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

void Updater::failDownload(Failure failure, const QString &reason)
{
    _failure = failure;
    _failureText = reason;
    _pkgFile.close();
    // By its path: the file was opened from a descriptor and has no name.
    if (!_pkgPath.isEmpty())
        QFile::remove(_pkgPath);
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
