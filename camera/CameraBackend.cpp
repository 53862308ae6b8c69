/*
 * Picks the camera backend from the settings and caches it, and probes a camera by opening and
 * closing it. current() rereads the settings on each call and builds a key from them. It replaces
 * the shared backend only when that key changes, so callers that hold the previous backend keep a
 * working object.
 */
#include "camera/CameraBackend.h"

#include "camera/FileCameraBackend.h"
#include "camera/V4l2CameraBackend.h"
#include "core/AppSettings.h"

#include <QMutex>
#include <QStandardPaths>

bool CameraBackend::probe(int index)
{
    // A null source counts as not opened; release() runs either way before the source goes out of
    // scope.
    std::unique_ptr<CameraSource> source = open(index);
    const bool opened = source && source->isOpened();
    if (source)
        source->release();
    return opened;
}

std::shared_ptr<CameraBackend> CameraBackend::current()
{
    static QMutex mutex;
    static std::shared_ptr<CameraBackend> backend;
    static QString backendKey;

    const QString kind = AppSettings::value(QStringLiteral("Camera"), QStringLiteral("Backend"),
                                            QStringLiteral("v4l2"))
                             .toString()
                             .toLower();
    QString key = QStringLiteral("v4l2");
    QString folder;
    if (kind == QLatin1String("files")) {
        const QString devices =
            AppSettings::value(QStringLiteral("Device"), QStringLiteral("Folder"),
                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                   + QStringLiteral("/devices"))
                .toString();
        folder = AppSettings::value(QStringLiteral("Camera"), QStringLiteral("FileFolder"),
                                    devices + QStringLiteral("/cameras"))
                     .toString();
        key = QStringLiteral("files:") + folder;
    }

    QMutexLocker lock(&mutex);
    // The key holds the folder, so pointing FileFolder elsewhere builds a new file backend. An
    // empty folder gives the V4L2 backend.
    if (!backend || key != backendKey) {
        if (folder.isEmpty())
            backend = std::make_shared<V4l2CameraBackend>();
        else
            backend = std::make_shared<FileCameraBackend>(folder);
        backendKey = key;
    }
    return backend;
}
