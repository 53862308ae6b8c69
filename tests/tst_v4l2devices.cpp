#include "support/TestHarness.h"

#include "camera/FileCameraBackend.h"
#include "camera/V4l2CameraBackend.h"
#include "core/AppSettings.h"
#include "platform/v4l2/v4l2devices.h"

#include <QFile>

// The V4L2 layer on a device folder of the test's own: nodes that are not
// video capture devices are passed over, and every query of a missing device
// answers empty instead of failing.
class TestV4l2Devices : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { v4l2devices::setDeviceFolder("/dev"); }

    void onlyCaptureDevicesAreListed()
    {
        const QString folder = TestHarness::makeFolder(QStringLiteral("dev"));
        // A regular file, a character device that is no camera, and names
        // that are no video nodes.
        TestHarness::writeFile(folder + QStringLiteral("/video0"), "not a device");
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder + QStringLiteral("/video1")));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder + QStringLiteral("/video")));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder + QStringLiteral("/videoX2")));
        v4l2devices::setDeviceFolder(folder.toStdString());

        QVERIFY(v4l2devices::listDevices().empty());
        for (int index : {-1, 0, 1, 7}) {
            QVERIFY(v4l2devices::frameSizes(index).empty());
            QVERIFY(v4l2devices::controls(index).empty());
            int32_t value = 5;
            QVERIFY(!v4l2devices::getControl(index, 0x00980900, &value));
            QCOMPARE(value, 5);
            QVERIFY(!v4l2devices::setControl(index, 0x00980900, 1));
        }

        V4l2CameraBackend backend;
        QVERIFY(backend.devices().isEmpty());
        QVERIFY(backend.frameSizes(1).isEmpty());
    }

    // The system's cameras unless the settings ask for the file camera; the
    // choice follows the settings while the program runs.
    void theSettingChoosesTheBackend()
    {
        QVERIFY(std::dynamic_pointer_cast<V4l2CameraBackend>(CameraBackend::current()));
        const QString folder = TestHarness::makeFolder(QStringLiteral("cameras"));
        AppSettings::setValue(QStringLiteral("Camera"), QStringLiteral("Backend"), QStringLiteral("Files"));
        AppSettings::setValue(QStringLiteral("Camera"), QStringLiteral("FileFolder"), folder);
        const auto files = std::dynamic_pointer_cast<FileCameraBackend>(CameraBackend::current());
        QVERIFY(files);
        QCOMPARE(files->folder(), folder);
        QCOMPARE(files->devices().size(), 1); // a fresh folder gets one camera
        QCOMPARE(CameraBackend::current(), std::shared_ptr<CameraBackend>(files));
        AppSettings::setValue(QStringLiteral("Camera"), QStringLiteral("Backend"), QStringLiteral("v4l2"));
        QVERIFY(std::dynamic_pointer_cast<V4l2CameraBackend>(CameraBackend::current()));
        AppSettings::remove(QStringLiteral("Camera"), QStringLiteral("Backend"));
        AppSettings::remove(QStringLiteral("Camera"), QStringLiteral("FileFolder"));
    }
};

TOMBRA_TEST_MAIN(TestV4l2Devices)
#include "tst_v4l2devices.moc"
