// The reply of the update check: any bytes give either a version whose every
// part is the number its digits say (an independent model of the text), or
// a refusal; a part beyond int is never read as a shorter version. The same
// bytes as a package's statement (what its signature file signs) give the
// version and digest an independent model reads, or a refusal.

#include "FuzzApplication.h"

#include "support/StatementModel.h"
#include "support/VersionModel.h"

#include "app/Updater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    {
        Updater::Statement statement;
        const bool read = Updater::readStatement(body, &statement);
        const StatementModel::Reading model = StatementModel::read(body);
        if (read != model.readable)
            std::abort();
        if (read && (statement.version.segments() != model.version || statement.sha512 != model.sha512))
            std::abort();
    }
    QVersionNumber remote;
    QUrl url;
    const Updater::Failure failure = Updater::readCheckReply(body, &remote, &url);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject answer = document.object();
    const bool success = document.isObject()
                         && answer.value(QStringLiteral("status")).toString().compare(QLatin1String("success"),
                                                                                       Qt::CaseInsensitive) == 0;
    const VersionModel::Reading model = VersionModel::read(answer.value(QStringLiteral("version")).toString());
    if (!success) {
        if (failure == Updater::Failure::None)
            std::abort();
        return 0;
    }
    if (model.readable != (failure == Updater::Failure::None))
        std::abort();
    if (model.readable && remote.segments() != model.parts)
        std::abort();
    // The bare version text reads back as itself.
    if (model.readable && Updater::parseVersion(remote.toString()) != remote)
        std::abort();
    return 0;
}
