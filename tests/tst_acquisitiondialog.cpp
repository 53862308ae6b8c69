/*
 * Qt Test cases that drive the camera acquisition dialog against scripted cameras from
 * CameraFixture. They check which camera starts, how worker failures end a round, frame sizes,
 * crop and face overlays, the photo taken on OK, and the camera and face-detection settings
 * dialogs. Each test installs cameras and stored settings first, then builds an
 * ImageAcquisitionDialog whose target rectangle sets the crop aspect. It works the dialog through
 * buttons found by object name, queuing UiPrompt replies before the click that asks for them. init
 * snapshots the settings and cleanup restores them, so no test sees another's stored values.
 */
#include "support/CameraFixture.h"
#include "support/TestHarness.h"

#include "camera/CameraSettingsDialog.h"
#include "camera/FaceDetectSettingsDialog.h"
#include "camera/ImageAcquisitionDialog.h"
#include "core/AppSettings.h"
#include "core/UiPrompt.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include <memory>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

// Registers the camera list type so it can serve as a QTest data column in cameraChoice_data.
Q_DECLARE_METATYPE(QList<CameraFixture::Camera>)

namespace {

using Camera = CameraFixture::Camera;

// Builds a scripted camera whose path is "dev-" plus its index, so camera 2 gets "dev-2", the
// value the stored-path rows use; opens and sizes are handed to the fixture unchanged.
Camera camera(int index, const QString &name, const QString &opens = QStringLiteral("1"),
              const QString &sizes = QStringLiteral("640x480 1280x720 320x240"))
{
    Camera c;
    c.index = index;
    c.name = name;
    c.opens = opens;
    c.sizes = sizes;
    c.path = QStringLiteral("dev-%1").arg(index);
    return c;
}

// Writes the crop and face modes that a dialog built afterwards starts in; call it before
// constructing the dialog.
void setUi(bool crop, bool face)
{
    AppSettings::setValue(QStringLiteral("Camera/UISetting"), QStringLiteral("CropMode"), crop);
    AppSettings::setValue(QStringLiteral("Camera/UISetting"), QStringLiteral("FaceDetectMode"), face);
}

// Looks a tool button up by its object name, which is how every test presses the dialog's buttons.
QToolButton *button(ImageAcquisitionDialog &dialog, const char *name)
{
    return dialog.findChild<QToolButton *>(QString::fromLatin1(name));
}

// Polls the dialog's current frame until it is non-empty and, when a size is given, of that size;
// the default cv::Size() has area 0 and accepts any size. Returns false once
// TestHarness::EventWaitMs runs out.
bool waitForFrame(ImageAcquisitionDialog &dialog, const cv::Size &size = cv::Size())
{
    return QTest::qWaitFor(
        [&] {
            const cv::Mat frame = dialog.currentFrame();
            return !frame.empty() && (size.area() == 0 || frame.size() == size);
        },
        TestHarness::EventWaitMs);
}

// cv::Mat::at takes row then column, so y comes first; the frame must be 8-bit three-channel.
cv::Vec3b pixel(const cv::Mat &m, int x, int y)
{
    return m.at<cv::Vec3b>(y, x);
}

// Lowers each channel by 40, stopping at 0, the same darkening the overlay applies outside the
// crop: (140, 120, 100) becomes (100, 80, 60).
cv::Vec3b darker(cv::Vec3b v)
{
    for (int i = 0; i < 3; ++i)
        v[i] = uchar(qMax(0, v[i] - 40));
    return v;
}

// Size and type are compared first because cv::norm needs matching arrays; a largest absolute
// difference of 0 means every pixel is equal.
bool samePixels(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// In crop mode, the preview of the current frame is 40 darker exactly
// outside `expected`, and OK takes exactly the pixels inside it.
bool previewShowsWhatOkTakes(ImageAcquisitionDialog &dialog, const cv::Rect &expected)
{
    // A private copy, so frames that arrive during the check cannot change the pixels compared
    // below.
    const cv::Mat frame = dialog.currentFrame().clone();
    const cv::Mat shown = dialog.drawOverlay(frame);
    // The crop must match before the pixel check, because the expected image is built from
    // `expected`.
    if (dialog.cropRect() != expected) {
        qWarning("crop (%d, %d, %d x %d), expected (%d, %d, %d x %d)", dialog.cropRect().x, dialog.cropRect().y,
                 dialog.cropRect().width, dialog.cropRect().height, expected.x, expected.y, expected.width,
                 expected.height);
        return false;
    }
    cv::Mat darkened;
    // convertTo with alpha 1 and beta -40 saturates at 0, the same result as darker() applied to
    // every pixel.
    frame.convertTo(darkened, -1, 1.0, -40.0);
    cv::Mat wanted = darkened.clone();
    // Restores the undarkened pixels inside the crop, giving the exact image the preview must
    // equal.
    frame(expected).copyTo(wanted(expected));
    if (!samePixels(shown, wanted)) {
        qWarning("the preview does not show the crop");
        return false;
    }
    // OK takes the frame the dialog holds then; frames keep arriving.
    dialog.accept();
    // Only the size is compared, since accept takes whatever frame the dialog holds by then and
    // that may be newer than `frame`.
    if (dialog.result() != QDialog::Accepted || dialog.capturedImage.size() != expected.size()) {
        qWarning("OK took %d x %d", dialog.capturedImage.cols, dialog.capturedImage.rows);
        return false;
    }
    return true;
}

} // namespace

// The dialog tests; each private slot is one test, and every slot ending in _data feeds the slot
// of the same name.
class TestAcquisitionDialog : public QObject
{
    Q_OBJECT

    AppSettings::Snapshot m_settings;

private slots:
    // Runs before every test: saves all settings and clears the prompt history and any handler, so
    // lastRequest and history only show what that test asked.
    void init()
    {
        m_settings = AppSettings::snapshot();
        UiPrompt::clearHistory();
        UiPrompt::setHandler(nullptr);
    }
    // Restores the saved settings and points appDirPath back at the real program folder, which the
    // cascade tests redirect to scratch folders.
    void cleanup()
    {
        AppSettings::restore(m_settings);
        AppSettings::instance()->appDirPath = QCoreApplication::applicationDirPath();
    }

    // ---- which camera starts --------------------------------------------

    void cameraChoice_data()
    {
        // Each row gives the installed cameras, the stored path and name, the indices the combo
        // box must list in order, and the index that must end up running.
        QTest::addColumn<QList<Camera>>("cameras");
        QTest::addColumn<QString>("storedPath");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QList<int>>("listed");
        QTest::addColumn<int>("running");

        // Camera A has opens "0" and is not listed; camera B is the only one listed and the one
        // that runs.
        QTest::newRow("only the second opens")
            << QList<Camera>{camera(0, "A", "0"), camera(1, "B")} << "" << "" << QList<int>{1} << 1;
        // A camera the system does not list is still offered when it is the only one that opens.
        Camera unlisted = camera(0, "Hidden");
        unlisted.listed = false;
        QTest::newRow("nothing listed, index 0 opens") << QList<Camera>{unlisted} << "" << ""
                                                       << QList<int>{0} << 0;
        const QList<Camera> four{camera(0, "A"), camera(1, "B"), camera(2, "C"), camera(3, "B")};
        // dev-2 is camera C while the stored name is B, and the path decides: 2 runs.
        QTest::newRow("stored path wins over the name") << four << "dev-2" << "B" << QList<int>{0, 1, 2, 3} << 2;
        // B is both camera 1 and camera 3; with no path the lower index, 1, runs.
        QTest::newRow("name: the first camera of that name") << four << "" << "B" << QList<int>{0, 1, 2, 3} << 1;
        // dev-9 matches no installed camera, so the name C picks camera 2.
        QTest::newRow("path of a gone device: the name decides") << four << "dev-9" << "C"
                                                                 << QList<int>{0, 1, 2, 3} << 2;
        QTest::newRow("unknown name: camera 0") << four << "" << "Z" << QList<int>{0, 1, 2, 3} << 0;
        // Camera A has an empty size list: it is still listed, but camera 1 starts.
        QTest::newRow("first camera offers no sizes")
            << QList<Camera>{camera(0, "A", "1", ""), camera(1, "B")} << "" << "" << QList<int>{0, 1} << 1;
    }
    void cameraChoice()
    {
        QFETCH(QList<Camera>, cameras);
        QFETCH(QString, storedPath);
        QFETCH(QString, storedName);
        QFETCH(QList<int>, listed);
        QFETCH(int, running);
        // Installs the cameras and stores path and name before the dialog is built, because the
        // choice is made in its constructor.
        CameraFixture::install(cameras);
        AppSettings::setValue("Camera", "CameraPath", storedPath);
        AppSettings::setValue("Camera", "CameraName", storedName);

        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
        QCOMPARE(dialog.availableCameras().keys(), listed);
        auto *combo = dialog.findChild<QComboBox *>();
        // The combo box carries the camera index as item data, in the same order as
        // availableCameras.
        QCOMPARE(combo->count(), listed.size());
        for (int i = 0; i < listed.size(); ++i)
            QCOMPARE(combo->itemData(i).toInt(), listed.at(i));
        QCOMPARE(dialog.runningCamera(), running);
        QCOMPARE(combo->currentData().toInt(), running);
        // A first frame must arrive before the status reads Ready.
        QVERIFY(waitForFrame(dialog));
        QCOMPARE(dialog.statusText(), QStringLiteral("Status : Ready"));
    }

    // The started camera is remembered by its path; a camera the system
    // does not list is remembered by its name.
    void selectionIsRemembered()
    {
        CameraFixture::install({camera(0, "A"), camera(1, "B")});
        // Only a name is stored; it picks camera 1.
        AppSettings::setValue("Camera", "CameraName", "B");
        {
            // Scoped so that the first dialog is gone before the stored path is read below.
            ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
            QCOMPARE(dialog.runningCamera(), 1);
        }
        // The started camera's path has replaced the missing one.
        QCOMPARE(AppSettings::value("Camera", "CameraPath").toString(), QStringLiteral("dev-1"));

        Camera unlisted = camera(0, "Hidden");
        unlisted.listed = false;
        CameraFixture::install({unlisted});
        AppSettings::remove("Camera", "CameraPath");
        AppSettings::remove("Camera", "CameraName");
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
        // With no path, the unlisted camera is remembered by the generic name "Camera 0" and no
        // path is written.
        QCOMPARE(AppSettings::value("Camera", "CameraName").toString(), QStringLiteral("Camera 0"));
        QVERIFY(!AppSettings::contains("Camera", "CameraPath"));
    }

    void noCameraAtAll()
    {
        // The only camera has opens "0", as in the row where the first camera does not start, so
        // none runs and the status reports the error.
        CameraFixture::install({camera(0, "A", "0")});
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
        QCOMPARE(dialog.runningCamera(), -1);
        QCOMPARE(dialog.statusText(), QStringLiteral("Error : No cameras found!"));
    }

    void offeredSizesOnceEach()
    {
        // Duplicate sizes and the 0x0 entry are dropped, and the first appearances keep their
        // order.
        CameraFixture::installOne(camera(0, "A", "1", "640x480 640x480 0x0 1280x720 640x480"));
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
        QCOMPARE(dialog.supportedResolutions(), (QVector<QSize>{QSize(640, 480), QSize(1280, 720)}));
    }

    // ---- the worker's failures ------------------------------------------

    // A camera that the listing opens but the worker cannot is tried once
    // in the round; the dialog then stays without a camera instead of
    // listing and starting again for ever.
    void unopenableCameraEndsTheRound()
    {
        // opens "10" is the camera the listing opens but the worker cannot, per the comment above.
        auto backend = CameraFixture::installOne(camera(0, "A", "10"));
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
        // The round ends with this error once the worker fails; the QTRY macros poll until the
        // timeout.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.statusText(), QStringLiteral("Error : Could not open camera!"), TestHarness::EventWaitMs);
        QCOMPARE(dialog.runningCamera(), -1);
        // Listing, worker, listing again: nothing more is opened.
        QCOMPARE(backend->openCount(0), 3);
        // After 100 ms more the count is still 3, so no further listing or start happened.
        QTest::qWait(100);
        QCOMPARE(backend->openCount(0), 3);
        QCOMPARE(dialog.statusText(), QStringLiteral("Error : Could not open camera!"));

        // The user's choice starts a new round.
        auto *combo = dialog.findChild<QComboBox *>();
        // Invoked by name, the same slot a user's choice in the combo box reaches; it starts a new
        // round that opens the camera twice more, to 5.
        QMetaObject::invokeMethod(&dialog, "onCameraChanged", Q_ARG(int, combo->currentIndex()));
        QTRY_COMPARE_WITH_TIMEOUT(backend->openCount(0), 5, TestHarness::EventWaitMs);
    }

    void workerFailureMovesToTheNextCamera()
    {
        // Camera 0 fails in the worker as above, and the dialog moves on to camera 1, which
        // delivers frames.
        auto backend = CameraFixture::install({camera(0, "A", "10"), camera(1, "B")});
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
        QVERIFY(waitForFrame(dialog));
        QCOMPARE(dialog.runningCamera(), 1);
        QCOMPARE(dialog.findChild<QComboBox *>()->currentData().toInt(), 1);
        // Camera 0 was opened three times in total, as in the round that fails.
        QCOMPARE(backend->openCount(0), 3);
    }

    // A camera stuck in a read does not hold the dialog: closing waits a
    // bounded time and leaves the thread to end on its own.
    void stuckCameraDoesNotHoldTheDialog()
    {
        auto backend = CameraFixture::installOne();
        // Reads now block until releaseReads, so the worker stays inside a read.
        backend->holdReads();
        auto dialog = std::make_unique<ImageAcquisitionDialog>(QRectF(0, 0, 300, 200));
        // One read is waiting: the worker is stuck.
        QTRY_COMPARE_WITH_TIMEOUT(backend->readsWaiting(), 1, TestHarness::EventWaitMs);
        // Destroys the dialog while the read still blocks; the check after it shows the destructor
        // returned with the read still pending.
        dialog.reset();
        QCOMPARE(backend->readsWaiting(), 1);
        // Once released, the abandoned worker finishes its read and the count drops to 0.
        backend->releaseReads();
        QTRY_COMPARE_WITH_TIMEOUT(backend->readsWaiting(), 0, TestHarness::EventWaitMs);
        // The abandoned thread's clean-up runs on this thread.
        QTest::qWait(50);
    }

    // ---- frame size -----------------------------------------------------

    void pickedResolutionIsRememberedAndUsed()
    {
        // The name contains a space; the setting checked below is stored under
        // Resolution_USB_Camera.
        CameraFixture::installOne(camera(0, "USB Camera"));
        {
            ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
            // The camera's first offered size, 640x480, is used when nothing is stored.
            QVERIFY(waitForFrame(dialog, cv::Size(640, 480)));
            // The reply is queued before the click because the click asks for it synchronously.
            UiPrompt::queueReply(UiPrompt::Reply::input(QStringLiteral("1280x720")));
            button(dialog, "CamResolutionBtn")->click();
            const UiPrompt::Request asked = UiPrompt::lastRequest();
            QCOMPARE(asked.kind, UiPrompt::Item);
            QCOMPARE(asked.title, QStringLiteral("Resolution Settings"));
            QCOMPARE(asked.text, QStringLiteral("Available Resolutions : \nHigher resolutions might result in "
                                                "slower live video display."));
            // The items are the camera's sizes in its own order; the preselected value is the
            // current size.
            QCOMPARE(asked.items, (QStringList{"640x480", "1280x720", "320x240"}));
            QCOMPARE(asked.value.toString(), QStringLiteral("640x480"));
            QCOMPARE(dialog.statusText(), QStringLiteral("Status : Resolution set to : 1280 x 720"));
            // The choice is stored and the camera restarts at that size.
            QCOMPARE(AppSettings::value("Camera", "Resolution_USB_Camera").toSize(), QSize(1280, 720));
            QVERIFY(waitForFrame(dialog, cv::Size(1280, 720)));

            // Cancelled: nothing changes.
            UiPrompt::queueReply(UiPrompt::Reply::cancel());
            button(dialog, "CamResolutionBtn")->click();
            QCOMPARE(AppSettings::value("Camera", "Resolution_USB_Camera").toSize(), QSize(1280, 720));
        }
        // A new dialog starts the same camera at the stored 1280x720.
        ImageAcquisitionDialog again(QRectF(0, 0, 300, 200));
        QVERIFY(waitForFrame(again, cv::Size(1280, 720)));
        QCOMPARE(again.savedResolution(QStringLiteral("USB Camera")), QSize(1280, 720));
        // A remembered size the camera no longer offers: its first size.
        AppSettings::setValue("Camera", "Resolution_USB_Camera", QSize(800, 600));
        QCOMPARE(again.savedResolution(QStringLiteral("USB Camera")), QSize(640, 480));
    }

    // ---- preview --------------------------------------------------------

    // Crop mode: the preview is 40 darker outside the largest centred
    // rectangle of the target's aspect.
    void cropFrameOnThePreview()
    {
        Camera grey = camera(0, "A");
        // A single flat colour makes every pixel comparable with one value; QColor is RGB, while
        // the frame is BGR, hence (140, 120, 100).
        grey.colours = {QColor(100, 120, 140)};
        CameraFixture::installOne(grey);
        setUi(true, false);
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
        QVERIFY(waitForFrame(dialog));
        // Target 300x200 has aspect 1.5: 640 / 1.5 = 426.67, giving height 426, and (480 - 426) /
        // 2 = 27 gives the top.
        QCOMPARE(dialog.cropRect(), cv::Rect(0, 27, 640, 426));
        const cv::Mat frame = dialog.currentFrame();
        const cv::Mat shown = dialog.drawOverlay(frame);
        const cv::Vec3b plain(140, 120, 100);
        QCOMPARE(pixel(shown, 320, 240), plain);
        // Row 27 is the crop's first row and row 26 the last darkened row above it.
        QCOMPARE(pixel(shown, 320, 27), plain);
        QCOMPARE(pixel(shown, 320, 26), darker(plain));
        // The crop's last row is 27 + 426 - 1 = 452; row 453 lies below it and is darkened.
        QCOMPARE(pixel(shown, 0, 452), plain);
        QCOMPARE(pixel(shown, 639, 453), darker(plain));
        // The frame itself stays as the camera gave it.
        QCOMPARE(pixel(frame, 320, 26), plain);

        // Crop mode off: the plain frame, and OK takes all of it.
        button(dialog, "CamCropBtn")->click();
        QVERIFY(!dialog.cropMode());
        QVERIFY(samePixels(dialog.drawOverlay(frame), frame));
        QVERIFY(!button(dialog, "CamFaceBtn")->isVisibleTo(&dialog));
    }

    // Someone standing behind the subject: frames of one, two and three
    // faces (the portrait's, at three sizes), laid out from the smallest to
    // the largest and the other way round, each frame a pixel or two off
    // the one before. The face rectangle takes the largest face and stays
    // on it through every detection, whatever order a detection lists the
    // faces in: never on another face, never between two.
    void faceRectStaysOnOneOfSeveralFaces_data()
    {
        QTest::addColumn<int>("faces");
        QTest::addColumn<bool>("largestFirst");
        // Six rows: one to three faces, each laid out smallest first and largest first.
        for (int faces = 1; faces <= 3; ++faces) {
            QTest::addRow("%d faces, smallest first", faces) << faces << false;
            QTest::addRow("%d faces, largest first", faces) << faces << true;
        }
    }

    void faceRectStaysOnOneOfSeveralFaces()
    {
        QFETCH(int, faces);
        QFETCH(bool, largestFirst);
        Camera cat = camera(0, "A");
        // The camera shows a picture without a face; the test feeds its own frames to detectFaces
        // instead.
        cat.pictures = QStringList{CameraFixture::testPicture("noface.jpg")};
        CameraFixture::installOne(cat);
        // Detection is called here alone (no live face mode).
        setUi(true, false);
        cv::Mat portrait;
        // The portrait is scaled to 640x480, the size camera frames have here.
        cv::resize(cv::imread(CameraFixture::testPicture("portrait.jpg").toStdString()), portrait, cv::Size(640, 480));
        QVERIFY(!portrait.empty());
        // Runs detection twice on the same frame and returns the face rectangle the dialog holds
        // afterwards.
        auto detect = [](ImageAcquisitionDialog &dialog, const cv::Mat &frame) {
            for (int i = 0; i < 2; ++i)
                dialog.detectFaces(frame);
            return dialog.faceRect();
        };
        // The portrait's face (found by a dialog of its own), and the part
        // of the frame around it.
        cv::Rect own;
        {
            // A separate dialog finds the portrait's face, so the dialog under test starts with no
            // face history.
            ImageAcquisitionDialog first(QRectF(0, 0, 300, 400));
            QVERIFY(first.hasCascade());
            own = detect(first, portrait);
        }
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 400));
        QVERIFY(CropGeometry::isValid(own));
        // The face rectangle doubled about its centre, then intersected with the portrait so it
        // stays inside it.
        const cv::Rect around = cv::Rect(own.x - own.width / 2, own.y - own.height / 2, own.width * 2,
                                         own.height * 2)
                                & cv::Rect(0, 0, portrait.cols, portrait.rows);
        const double scales[3] = {0.9, 1.2, 1.5};
        // Where each face's part lies in the frame, from left to right.
        QVector<cv::Rect> parts;
        int width = 20;
        for (int i = 0; i < faces; ++i) {
            // Two faces smallest first take indices 1 and 2 (1.2, 1.5); largest first takes 2, 1
            // (1.5, 1.2). The largest face is always at scale 1.5, and one face uses 1.5 alone.
            const double scale = scales[largestFirst ? 2 - i : i + 3 - faces];
            const cv::Size size(int(around.width * scale), int(around.height * scale));
            // Parts sit 10 pixels from the top and 20 apart; width ends as the total tile width
            // including a 20-pixel right margin.
            parts << cv::Rect(width, 10, size.width, size.height);
            width += size.width + 20;
        }
        // The part holding the largest face: the first one when laid out largest first, otherwise
        // the last one.
        const int largest = largestFirst ? 0 : faces - 1;
        // The largest part is also the tallest, so 20 extra rows leave 10 below it.
        cv::Mat tiles(parts.at(largest).height + 20, width, CV_8UC3, cv::Scalar(128, 128, 128));
        for (const cv::Rect &part : parts)
            cv::resize(portrait(around), tiles(part), part.size());
        // Each face detected in the frame alone, as the part the crop may sit on.
        int detections = 0;
        for (int frame = 0; frame < 8; ++frame) {
            // Over frames 0 to 7, dx runs 0, 1, 2, 0, 1, 2, 0, 1 and dy runs 0, 0, 0, 1, 1, 1, 0,
            // 0: each frame moves the faces a pixel or two.
            const int dx = frame % 3;
            const int dy = (frame / 3) % 2;
            cv::Mat shifted(tiles.rows, tiles.cols, CV_8UC3, cv::Scalar(128, 128, 128));
            // Copies the tiles moved right by dx and down by dy onto a grey canvas, dropping the
            // columns and rows that would fall off.
            tiles(cv::Rect(0, 0, tiles.cols - dx, tiles.rows - dy)).copyTo(shifted(cv::Rect(dx, dy, tiles.cols - dx, tiles.rows - dy)));
            const cv::Rect face = detect(dialog, shifted);
            QVERIFY2(CropGeometry::isValid(face), qPrintable(QStringLiteral("frame %1: no face").arg(frame)));
            ++detections;
            const cv::Point centre(face.x + face.width / 2, face.y + face.height / 2);
            for (int i = 0; i < faces; ++i) {
                // Each part is moved by the same shift as the frame before its centre test.
                const cv::Rect part = parts.at(i) + cv::Point(dx, dy);
                // The face rectangle's centre must lie in the largest face's part and in no other,
                // which rules out a rectangle between two faces.
                QVERIFY2(part.contains(centre) == (i == largest),
                         qPrintable(QStringLiteral("frame %1: the face rectangle (%2, %3, %4 x %5) %6 the part of "
                                                   "face %7 of %8")
                                        .arg(frame)
                                        .arg(face.x)
                                        .arg(face.y)
                                        .arg(face.width)
                                        .arg(face.height)
                                        .arg(i == largest ? "is not in" : "is in")
                                        .arg(i + 1)
                                        .arg(faces)));
            }
        }
        QCOMPARE(detections, 8);
    }

    // Face mode finds the face of the portrait, draws it in red and crops
    // around it; OK takes exactly the crop region.
    void faceCropOnThePortrait()
    {
        Camera portrait = camera(0, "A");
        // The camera shows the portrait, so live face mode finds a face in the frames.
        portrait.pictures = QStringList{CameraFixture::testPicture("portrait.jpg")};
        CameraFixture::installOne(portrait);
        setUi(true, true);
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 400));
        QVERIFY(dialog.hasCascade());
        // Waits for the first valid face rectangle, found by live detection.
        QVERIFY(QTest::qWaitFor([&] { return CropGeometry::isValid(dialog.faceRect()); }, TestHarness::EventWaitMs));

        const cv::Rect face = dialog.faceRect();
        // The head of the portrait sits in the upper middle of the frame.
        QVERIFY2(face.x > 180 && face.x < 280 && face.y > 40 && face.y < 130, qPrintable(QString::number(face.x)));
        QVERIFY(face.width >= 96 && face.width < 200);

        const cv::Mat frame = dialog.currentFrame();
        const cv::Mat shown = dialog.drawOverlay(frame);
        const cv::Rect found = dialog.faceRect();
        const cv::Rect crop = dialog.cropRect();
        // 0.75 is the width over the height of the 300x400 target, the aspect the crop must keep.
        QCOMPARE(crop, CropGeometry::aroundFace(found, dialog.margins(), 0.75, 640, 480));
        // The face outline is red, drawn on the frame's own pixels.
        const cv::Vec3b red(0, 0, 255);
        // Points on the rectangle's left and top edges are red (BGR 0, 0, 255), while its centre
        // keeps the frame's pixel.
        QCOMPARE(pixel(shown, found.x, found.y + found.height / 2), red);
        QCOMPARE(pixel(shown, found.x + found.width / 2, found.y), red);
        QCOMPARE(pixel(shown, found.x + found.width / 2, found.y + found.height / 2),
                 pixel(frame, found.x + found.width / 2, found.y + found.height / 2));
        // Outside the crop, 40 darker.
        QVERIFY(crop.x > 0);
        QCOMPARE(pixel(shown, crop.x - 1, crop.y + crop.height / 2),
                 darker(pixel(frame, crop.x - 1, crop.y + crop.height / 2)));
        // The bottom-left pixel inside the crop is not darkened.
        QCOMPARE(pixel(shown, crop.x, crop.y + crop.height - 1), pixel(frame, crop.x, crop.y + crop.height - 1));

        button(dialog, "CamOkBtn")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // OK takes exactly the crop of the current frame.
        QVERIFY(samePixels(dialog.capturedImage, dialog.currentFrame()(dialog.cropRect())));
        // The photo is a copy of its own.
        QVERIFY(dialog.capturedImage.data != dialog.currentFrame().data);
    }

    // No face in the cat picture: no face rectangle; until a face is found
    // the crop is the centred rectangle, which the preview shows and OK
    // takes.
    void noFaceInTheOtherPicture()
    {
        Camera cat = camera(0, "A");
        cat.pictures = QStringList{CameraFixture::testPicture("noface.jpg")};
        auto backend = CameraFixture::installOne(cat);
        setUi(true, true);
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 400));
        QVERIFY(waitForFrame(dialog));
        // Waits for four more reads so that live detection has seen several faceless frames.
        const int reads = backend->readCount(0);
        QTRY_VERIFY_WITH_TIMEOUT(backend->readCount(0) >= reads + 4, TestHarness::EventWaitMs);
        // Delivers frames still queued before detection is run by hand.
        QCoreApplication::processEvents();
        for (int i = 0; i < 2; ++i)
            dialog.detectFaces(dialog.currentFrame());
        QCOMPARE(dialog.faceRect(), cv::Rect());
        // 0.75 is the 300x400 target's aspect; the centred crop is both what is shown and what OK
        // takes.
        QVERIFY(previewShowsWhatOkTakes(dialog, CropGeometry::centred(0.75, 640, 480)));
    }

    // A crop belongs to the camera it was computed for: after another
    // camera is chosen, the last face's crop of the old one is gone; the
    // centred rectangle holds until a face is found, in the preview and for
    // OK alike.
    void cropAfterCameraChange()
    {
        Camera portrait = camera(0, "A");
        portrait.pictures = QStringList{CameraFixture::testPicture("portrait.jpg")};
        Camera cat = camera(1, "B");
        cat.pictures = QStringList{CameraFixture::testPicture("noface.jpg")};
        auto backend = CameraFixture::install({portrait, cat});
        // Storing dev-0 makes the portrait camera start first.
        AppSettings::setValue("Camera", "CameraPath", "dev-0");
        setUi(true, true);
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 400));
        QCOMPARE(dialog.runningCamera(), 0);
        // A face is found, so the crop has moved off the centred rectangle.
        QVERIFY(QTest::qWaitFor([&] { return CropGeometry::isValid(dialog.faceRect()); }, TestHarness::EventWaitMs));
        const cv::Rect centred = CropGeometry::centred(0.75, 640, 480);
        QVERIFY(dialog.cropRect() != centred);

        auto *combo = dialog.findChild<QComboBox *>();
        // Choosing the cat camera through the combo box switches cameras before the next line
        // runs.
        combo->setCurrentIndex(combo->findData(1));
        QCOMPARE(dialog.runningCamera(), 1);
        const int reads = backend->readCount(1);
        QTRY_VERIFY_WITH_TIMEOUT(backend->readCount(1) >= reads + 4, TestHarness::EventWaitMs);
        // Lets the remaining queued frames be handled before the checks.
        QTest::qWait(50);
        QCOMPARE(dialog.faceRect(), cv::Rect());
        QVERIFY(previewShowsWhatOkTakes(dialog, centred));
    }

    // The same after another frame size: the old size's crop (which would
    // be cut to the smaller frame) is gone.
    void cropAfterFrameSizeChange()
    {
        Camera portrait = camera(0, "A", "1", "640x480 320x240");
        portrait.pictures = QStringList{CameraFixture::testPicture("portrait.jpg")};
        CameraFixture::installOne(portrait);
        // Faces of at least 100 pixels: the portrait's face is found at
        // 640x480, not at half that size.
        AppSettings::setValue("Camera/FaceDetect", "minSize", QSize(100, 100));
        setUi(true, true);
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 400));
        QVERIFY(QTest::qWaitFor([&] { return CropGeometry::isValid(dialog.faceRect()); }, TestHarness::EventWaitMs));
        // The face found at 640x480 meets the 100-pixel minimum.
        QVERIFY(dialog.faceRect().width >= 100 && dialog.faceRect().width < 200);
        QVERIFY(dialog.cropRect() != CropGeometry::centred(0.75, 640, 480));

        UiPrompt::queueReply(UiPrompt::Reply::input(QStringLiteral("320x240")));
        button(dialog, "CamResolutionBtn")->click();
        // The camera now delivers 320x240 frames; the wait after it lets queued frames be handled.
        QVERIFY(waitForFrame(dialog, cv::Size(320, 240)));
        QTest::qWait(50);
        for (int i = 0; i < 2; ++i)
            dialog.detectFaces(dialog.currentFrame());
        // No face at the small size, so the crop is the centred one for 320x240.
        QCOMPARE(dialog.faceRect(), cv::Rect());
        QVERIFY(previewShowsWhatOkTakes(dialog, CropGeometry::centred(0.75, 320, 240)));
    }

    // ---- taking the photo -----------------------------------------------

    void okBeforeTheFirstFrameWarns()
    {
        auto backend = CameraFixture::installOne();
        // Reads are held, so no frame arrives before OK is pressed.
        backend->holdReads();
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
        // Photo mode before any frame: nothing frozen, nothing shown.
        button(dialog, "CamSwitchBtn")->click();
        QVERIFY(dialog.photoMode());
        // With no image, OK raises a warning message instead of accepting.
        button(dialog, "CamOkBtn")->click();
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Message);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Warning"));
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("No image to acquire!"));
        QVERIFY(dialog.capturedImage.empty());
        QVERIFY(dialog.result() != QDialog::Accepted);
        backend->releaseReads();
        QVERIFY(waitForFrame(dialog));
        // Once a frame arrives, the video label still shows nothing, because photo mode froze no
        // frame.
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("VideoLabel"))->pixmap(Qt::ReturnByValue).isNull());
    }

    void cropOffFaceOnTakesTheWholeFrame()
    {
        CameraFixture::installOne();
        // Crop off with face mode on: face mode has no effect and its button is hidden.
        setUi(false, true);
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
        QVERIFY(!button(dialog, "CamFaceBtn")->isVisibleTo(&dialog));
        QVERIFY(waitForFrame(dialog));
        button(dialog, "CamOkBtn")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // OK takes the whole frame with no crop.
        QVERIFY(samePixels(dialog.capturedImage, dialog.currentFrame()));
    }

    // Photo mode keeps the frozen frame with its crop (and the face it was
    // found around): a larger frame size chosen afterwards changes neither
    // what the preview shows nor what OK takes.
    void photoModeKeepsTheFrozenCrop_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("face");
        QTest::addColumn<QRectF>("target");
        QTest::newRow("centred crop") << QString() << false << QRectF(0, 0, 300, 200);
        // The face row uses the 300x400 target, whose aspect 0.75 is the one aroundFace is checked
        // against below.
        QTest::newRow("face crop") << CameraFixture::testPicture("portrait.jpg") << true << QRectF(0, 0, 300, 400);
    }

    void photoModeKeepsTheFrozenCrop()
    {
        QFETCH(QString, picture);
        QFETCH(bool, face);
        QFETCH(QRectF, target);
        Camera source = camera(0, "A");
        if (picture.isEmpty())
            source.colours = {Qt::red, Qt::green, Qt::blue};
        else
            source.pictures = QStringList{picture};
        CameraFixture::installOne(source);
        setUi(true, face);
        ImageAcquisitionDialog dialog(target);
        QVERIFY(waitForFrame(dialog, cv::Size(640, 480)));
        if (face)
            QVERIFY(QTest::qWaitFor([&] { return CropGeometry::isValid(dialog.faceRect()); }, 10000));

        // Photo mode freezes the current frame, crop and face.
        button(dialog, "CamSwitchBtn")->click();
        QVERIFY(dialog.photoMode());
        const cv::Mat frozen = dialog.currentFrame().clone();
        const cv::Rect crop = dialog.cropRect();
        const cv::Rect found = dialog.faceRect();
        if (face) {
            QCOMPARE(crop, CropGeometry::aroundFace(found, dialog.margins(), 0.75, 640, 480));
            QVERIFY(crop != CropGeometry::centred(0.75, 640, 480));
        } else {
            // The 300x200 target on a 640x480 frame gives the centred crop worked out in
            // cropFrameOnThePreview.
            QCOMPARE(crop, cv::Rect(0, 27, 640, 426));
        }

        UiPrompt::queueReply(UiPrompt::Reply::input(QStringLiteral("1280x720")));
        button(dialog, "CamResolutionBtn")->click();
        // The camera now delivers 1280x720 frames, yet crop and face stay those of the frozen
        // frame.
        QVERIFY(waitForFrame(dialog, cv::Size(1280, 720)));
        QCOMPARE(dialog.cropRect(), crop);
        QCOMPARE(dialog.faceRect(), found);

        // The preview: the frozen frame, 40 darker outside the crop.
        cv::Mat marked = frozen.clone();
        if (face)
            cv::rectangle(marked, found, cv::Scalar(0, 0, 255), 2, cv::LINE_8);
        cv::Mat wanted;
        // Darkens all of the frozen frame, then puts back the marked crop region, giving the
        // expected preview.
        frozen.convertTo(wanted, -1, 1.0, -40.0);
        marked(crop).copyTo(wanted(crop));
        QVERIFY(samePixels(dialog.shownImage(), wanted));

        button(dialog, "CamOkBtn")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // OK takes the frozen frame's crop, not the current larger frame.
        QVERIFY(samePixels(dialog.capturedImage, frozen(crop)));

        // Live again at the new size: the frozen photo's face and crop do
        // not carry over.
        button(dialog, "CamSwitchBtn")->click();
        QVERIFY(!dialog.photoMode());
        QCOMPARE(dialog.faceRect(), cv::Rect());
        QCOMPARE(dialog.cropRect(), cv::Rect());
    }

    void cancelKeepsNoPhotoAndWritesTheSettings()
    {
        CameraFixture::installOne();
        // Both modes start off, so the two clicks below turn them on.
        setUi(false, false);
        {
            ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
            QVERIFY(waitForFrame(dialog));
            button(dialog, "CamCropBtn")->click();
            button(dialog, "CamFaceBtn")->click();
            // Cancel rejects the dialog and keeps no photo.
            button(dialog, "CamCancelBtn")->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(dialog.capturedImage.empty());
        }
        // Once the dialog is gone, the modes turned on and the face-detection defaults are found
        // in the settings.
        QCOMPARE(AppSettings::value("Camera/UISetting", "CropMode").toBool(), true);
        QCOMPARE(AppSettings::value("Camera/UISetting", "FaceDetectMode").toBool(), true);
        QCOMPARE(AppSettings::value("Camera/FaceDetect", "Haarcascade").toString(),
                 QStringLiteral("haarcascade_frontalface_default"));
        QCOMPARE(AppSettings::value("Camera/FaceDetect", "minSize").toSize(), QSize(96, 96));
        QCOMPARE(AppSettings::value("Camera/FaceDetect/Margin", "Up").toDouble(), 0.75);
    }

    // ---- the driver's settings ------------------------------------------

    void cameraPropertiesGoToTheDriver()
    {
        Camera grey = camera(0, "A");
        grey.colours = {QColor(100, 100, 100)};
        auto backend = CameraFixture::installOne(grey);
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
        QVERIFY(waitForFrame(dialog));
        // A driver control id the camera settings page has an editor for.
        const quint32 brightness = 0x00980900;
        // The reply hands the opened page to the callback, then closes it with Rejected; the edit
        // still reaches the driver.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [&](QDialog *page) {
            auto *settings = qobject_cast<CameraSettingsDialog *>(page);
            QVERIFY(settings);
            settings->editorFor(brightness)->findChild<QSpinBox *>()->setValue(150);
        }));
        button(dialog, "CamPropertyBtn")->click();
        // The driver's first control now holds 150, and the grey frame turns from 100 to 122.
        QCOMPARE(backend->controls(0).first().value, 150);
        QVERIFY(QTest::qWaitFor(
            [&] { return pixel(dialog.currentFrame(), 10, 10) == cv::Vec3b(122, 122, 122); }, TestHarness::EventWaitMs));

        // Restoring defaults sets the control back to 128 even though the page is then rejected.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [&](QDialog *page) {
            qobject_cast<CameraSettingsDialog *>(page)->restoreDefaults();
        }));
        button(dialog, "CamPropertyBtn")->click();
        QCOMPARE(backend->controls(0).first().value, 128);
    }

    // ---- face-detection settings ----------------------------------------

    void cascadeListFromTheProgramFolder()
    {
        // A scratch program folder with two real cascades and a third file of its own.
        const QString program = TestHarness::makeFolder(QStringLiteral("program"));
        const QString real = QCoreApplication::applicationDirPath() + QStringLiteral("/haarcascades/");
        QDir().mkpath(program + QStringLiteral("/haarcascades"));
        for (const char *name : {"haarcascade_frontalface_alt2.xml", "haarcascade_eye.xml"})
            QVERIFY(QFile::copy(real + name, program + QStringLiteral("/haarcascades/") + name));
        // This file is written with "x" as its content and is not offered in the list.
        TestHarness::writeFile(program + QStringLiteral("/haarcascades/lbpcascade_face.xml"), "x");
        // The settings page lists the cascades found under this folder.
        AppSettings::instance()->appDirPath = program;

        FaceDetectSettingsDialog settings;
        auto *combo = settings.findChild<QComboBox *>();
        QCOMPARE(combo->count(), 2);
        // Items drop the file prefix and extension, start with a capital and show underscores as
        // spaces: haarcascade_frontalface_alt2.xml becomes "Frontalface alt2"; Eye comes first.
        QCOMPARE(combo->itemText(0), QStringLiteral("Eye"));
        QCOMPARE(combo->itemText(1), QStringLiteral("Frontalface alt2"));
        // The stored default is not there: the first item.
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(settings.cascadePath(), program + QStringLiteral("/haarcascades/haarcascade_eye.xml"));
        QCOMPARE(settings.windowTitle(), QStringLiteral("Face Detection Settings"));
    }

    void marginsAreEditedAndWrittenBack()
    {
        CameraFixture::installOne();
        // Up 0.333 and Dn 7.0 are stored before the dialog reads the margins.
        AppSettings::setValue("Camera/FaceDetect/Margin", "Up", 0.333);
        AppSettings::setValue("Camera/FaceDetect/Margin", "Dn", 7.0);
        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));

        // Default, then Cancel: nothing changes.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [](QDialog *page) {
            // Invoked by name on the page; the reply then rejects it, so nothing is written.
            QMetaObject::invokeMethod(page, "setDefault");
        }));
        button(dialog, "CamFaceParaBtn")->click();
        QCOMPARE(AppSettings::value("Camera/FaceDetect/Margin", "Up").toDouble(), 0.333);
        QCOMPARE(dialog.margins().up, 0.333);

        QList<int> shown;
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&](QDialog *page) {
            for (auto *spin : page->findChildren<QSpinBox *>())
                shown << spin->value();
            auto *combo = page->findChild<QComboBox *>();
            combo->setCurrentIndex(combo->findText(QStringLiteral("Frontalface alt2")));
        }));
        button(dialog, "CamFaceParaBtn")->click();
        // The spin boxes show 33 for 0.333 and 500 for 7.0; the other two hold 50.
        QCOMPARE(shown, (QList<int>{33, 500, 50, 50}));
        // Accepting writes the shown values back: 33 becomes 0.33 and 500 becomes 5.0.
        QCOMPARE(AppSettings::value("Camera/FaceDetect/Margin", "Up").toDouble(), 0.33);
        QCOMPARE(AppSettings::value("Camera/FaceDetect/Margin", "Dn").toDouble(), 5.0);
        QCOMPARE(dialog.margins().down, 5.0);
        QCOMPARE(AppSettings::value("Camera/FaceDetect", "Haarcascade").toString(),
                 QStringLiteral("haarcascade_frontalface_alt2"));
        // The chosen cascade is stored and loads from the real program folder.
        QVERIFY(dialog.hasCascade());
    }

    // A cascade that does not load from the program folder is copied beside
    // the settings file and loaded from there.
    void cascadeFallsBackToTheSettingsFolder_data()
    {
        QTest::addColumn<bool>("goodCopy");
        QTest::newRow("a loadable copy there") << true;
        QTest::newRow("nothing loadable") << false;
    }
    void cascadeFallsBackToTheSettingsFolder()
    {
        QFETCH(bool, goodCopy);
        const QString program = TestHarness::makeFolder(QStringLiteral("broken-program"));
        const QString broken = program + QStringLiteral("/haarcascades/haarcascade_frontalface_default.xml");
        // The program folder's default cascade is a file that cannot load.
        TestHarness::writeFile(broken, "<not a cascade>");
        const QString copies = AppSettings::settingsDirPath() + QStringLiteral("/haarcascades");
        // The settings folder's cascade copies are cleared, and for the good row a loadable copy
        // is placed there first.
        QDir(copies).removeRecursively();
        if (goodCopy) {
            QDir().mkpath(copies);
            QVERIFY(QFile::copy(QCoreApplication::applicationDirPath()
                                    + QStringLiteral("/haarcascades/haarcascade_frontalface_default.xml"),
                                copies + QStringLiteral("/haarcascade_frontalface_default.xml")));
        }
        AppSettings::instance()->appDirPath = program;
        CameraFixture::installOne();

        ImageAcquisitionDialog dialog(QRectF(0, 0, 300, 200));
        // The dialog loads the cascade only when a loadable copy exists beside the settings.
        QCOMPARE(dialog.hasCascade(), goodCopy);
        const QList<UiPrompt::Request> asked = UiPrompt::history();
        if (goodCopy) {
            // Loading from the fallback raises no prompt.
            QVERIFY(asked.isEmpty());
        } else {
            // With nothing loadable, one error message names the broken file's path.
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first().title, QStringLiteral("Error"));
            QCOMPARE(asked.first().text,
                     QStringLiteral("Could not load face detect algorithm( %1 )!").arg(broken));
            // The broken file was copied, never over an existing one.
            QVERIFY(QFile::exists(copies + QStringLiteral("/haarcascade_frontalface_default.xml")));
            // Detection then finds nothing.
            dialog.detectFaces(cv::Mat(480, 640, CV_8UC3, cv::Scalar(1, 2, 3)));
            QCOMPARE(dialog.faceRect(), cv::Rect());
        }
        // Removes the copies so the next row starts without them.
        QDir(copies).removeRecursively();
    }
};

TOMBRA_TEST_MAIN(TestAcquisitionDialog)
#include "tst_acquisitiondialog.moc"
