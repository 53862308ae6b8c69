#pragma once

#include "TestHarness.h"

#include "camera/CameraBackend.h"
#include "camera/FileCameraBackend.h"
#include "core/AppSettings.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QStringList>

#include <memory>

// File cameras for the camera tests: a fresh camera folder per call, chosen
// through the settings as the program chooses it.
namespace CameraFixture {

struct Camera
{
    int index = 0;
    QString name = QStringLiteral("Test Camera");
    QString sizes = QStringLiteral("640x480 1280x720 320x240");
    QString opens = QStringLiteral("1");
    bool listed = true;
    QString path;            // empty: the camera's default path
    QStringList pictures;    // files copied into the camera's picture folder
    QList<QColor> colours;   // or plain pictures of these colours, in order
};

inline QString testPicture(const QString &name)
{
    return QStringLiteral(TOMBRA_TEST_DATA "/camera/") + name;
}

// Writes the cameras, points "Camera/Backend" and "Camera/FileFolder" at
// them and returns the backend the program will use.
inline std::shared_ptr<FileCameraBackend> install(const QList<Camera> &cameras)
{
    static int serial = 0;
    const QString folder = TestHarness::makeFolder(QStringLiteral("cameras-%1").arg(++serial));
    {
        QSettings ini(folder + QStringLiteral("/cameras.ini"), QSettings::IniFormat);
        for (const Camera &camera : cameras) {
            const QString group = QStringLiteral("Camera%1").arg(camera.index);
            ini.beginGroup(group);
            ini.setValue(QStringLiteral("Name"), camera.name);
            ini.setValue(QStringLiteral("Sizes"), camera.sizes);
            ini.setValue(QStringLiteral("Opens"), camera.opens);
            ini.setValue(QStringLiteral("Listed"), camera.listed);
            if (!camera.path.isEmpty())
                ini.setValue(QStringLiteral("Path"), camera.path);
            ini.endGroup();
            const QString frames = folder + QLatin1Char('/') + group;
            QDir().mkpath(frames);
            int n = 0;
            for (const QString &picture : camera.pictures)
                QFile::copy(picture, QStringLiteral("%1/%2-%3").arg(frames).arg(n++, 3, 10, QLatin1Char('0'))
                                         .arg(QFileInfo(picture).fileName()));
            for (const QColor &colour : camera.colours) {
                QImage image(64, 48, QImage::Format_RGB32);
                image.fill(colour);
                image.save(QStringLiteral("%1/%2.png").arg(frames).arg(n++, 3, 10, QLatin1Char('0')));
            }
        }
    }
    AppSettings::setValue(QStringLiteral("Camera"), QStringLiteral("Backend"), QStringLiteral("files"));
    AppSettings::setValue(QStringLiteral("Camera"), QStringLiteral("FileFolder"), folder);
    return std::dynamic_pointer_cast<FileCameraBackend>(CameraBackend::current());
}

inline std::shared_ptr<FileCameraBackend> installOne(const Camera &camera = Camera())
{
    return install({camera});
}

} // namespace CameraFixture
