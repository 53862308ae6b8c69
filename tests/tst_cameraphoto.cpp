#include "support/CameraFixture.h"
#include "support/CardDocument.h"
#include "support/PictureFiles.h"
#include "support/TestHarness.h"
#include "tst_toolboard.h"

#include "camera/ImageAcquisitionDialog.h"
#include "camera/MatImage.h"
#include "core/AppSettings.h"
#include "core/CameraModule.h"
#include "core/TempFolder.h"
#include "core/UiPrompt.h"
#include "editor/DrawView.h"
#include "core/DocumentLimits.h"
#include "items/GraphicsPixmapItem.h"
#include "items/PictureData.h"

#include <QDir>
#include <QPointer>
#include <QScopeGuard>

namespace {

// Waits in the dialog for the camera's first frame, then closes it the
// given way.
UiPrompt::Reply photoReply(int result)
{
    return UiPrompt::Reply::dialogDone(result, [](QDialog *dialog) {
        auto *camera = qobject_cast<ImageAcquisitionDialog *>(dialog);
        QVERIFY(camera);
        QVERIFY(QTest::qWaitFor([camera] { return !camera->currentFrame().empty(); }, TestHarness::EventWaitMs));
    });
}

GraphicsPixmapItem *cameraPicture(ToolBoard &board)
{
    auto *picture = new GraphicsPixmapItem(QRect(-50, -50, 100, 100));
    picture->normalizeGeometry();
    picture->setImageSource(GraphicsItem::FromCamera);
    board.scene.addItem(picture);
    picture->setItemPos(QPointF(300, 300));
    return picture;
}

bool isPhotoFile(const QString &path)
{
    return path.startsWith(TempFolder::path() + QStringLiteral("/acquired_image_"))
           && path.endsWith(QStringLiteral(".jpg")) && QFileInfo::exists(path);
}

} // namespace

class TestCameraPhoto : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        CameraFixture::installOne();
        // Crop mode: the photo takes the picture's aspect.
        AppSettings::setValue("Camera/UISetting", "CropMode", true);
        AppSettings::setValue("Camera/UISetting", "FaceDetectMode", false);
        UiPrompt::clearHistory();
    }

    // A double-click on a camera picture takes a photo in the picture's
    // aspect, as one undo step with the crop range.
    void doubleClickTakesAPhoto()
    {
        ToolBoard board;
        GraphicsPixmapItem *picture = cameraPicture(board);
        AppSettings::setValue("File", "PicPath", QStringLiteral("/start"));

        // Rejected: nothing changes and nothing is pushed.
        UiPrompt::queueReply(photoReply(QDialog::Rejected));
        board.doubleClick(QPointF(300, 300));
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Dialog);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Image Acquisition"));
        QVERIFY(picture->fileName().isEmpty());
        QCOMPARE(board.stack.count(), 0);

        UiPrompt::queueReply(photoReply(QDialog::Accepted));
        board.doubleClick(QPointF(300, 300));
        QVERIFY(isPhotoFile(picture->fileName()));
        QCOMPARE(picture->getImageSource(), GraphicsItem::FromCamera);
        // 640 x 480 cropped to the square picture.
        QCOMPARE(picture->sourcePixmap().size(), QSize(480, 480));
        QCOMPARE(board.stack.count(), 1);
        QCOMPARE(board.stack.text(0), QStringLiteral("openfile"));
        QCOMPARE(AppSettings::value("File", "PicPath").toString(), QFileInfo(picture->fileName()).canonicalPath());

        board.stack.undo();
        QVERIFY(picture->fileName().isEmpty());
        QCOMPARE(picture->getImageSource(), GraphicsItem::FromCamera);
    }

    // The Webcam tool draws a camera picture and fills it with a photo in
    // the drawn aspect; a cancelled photo still adds the empty picture.
    void webcamToolDrawsAndTakes()
    {
        ToolBoard board;
        DrawTool::currentShape = DrawTool::CameraShape;
        UiPrompt::queueReply(photoReply(QDialog::Accepted));
        board.dragFromTo(QPointF(100, 100), QPointF(300, 200));
        QCOMPARE(board.added.size(), 1);
        auto *picture = qobject_cast<GraphicsPixmapItem *>(static_cast<GraphicsItem *>(board.added[0]));
        QVERIFY(picture);
        QCOMPARE(picture->getImageSource(), GraphicsItem::FromCamera);
        QVERIFY(isPhotoFile(picture->fileName()));
        const QRectF drawn = picture->contentRect();
        const QSize photo = picture->sourcePixmap().size();
        QCOMPARE(photo.width(), 640);
        QCOMPARE(photo.height(), int(640 / (drawn.width() / drawn.height())));
        QCOMPARE(DrawTool::currentShape, int(DrawTool::SelectShape));

        DrawTool::currentShape = DrawTool::CameraShape;
        UiPrompt::queueReply(photoReply(QDialog::Rejected));
        board.dragFromTo(QPointF(400, 100), QPointF(500, 200));
        QCOMPARE(board.added.size(), 2);
        auto *empty = static_cast<GraphicsPixmapItem *>(static_cast<GraphicsItem *>(board.added[1]));
        QCOMPARE(empty->getImageSource(), GraphicsItem::FromCamera);
        QVERIFY(empty->fileName().isEmpty());
        QVERIFY(empty->sourcePixmap().isNull());
    }

    // The photo is part of the document: it comes back after saving,
    // emptying the temporary folder (as every start and exit does) and
    // opening again.
    void photoSurvivesSaveAndReopen()
    {
        ToolBoard board;
        GraphicsPixmapItem *picture = cameraPicture(board);
        UiPrompt::queueReply(photoReply(QDialog::Accepted));
        board.doubleClick(QPointF(300, 300));
        QVERIFY(isPhotoFile(picture->fileName()));
        const QImage photo = picture->sourcePixmap().toImage();
        board.stack.clear();

        const QString path = TestHarness::makeFolder(QStringLiteral("photo")) + QStringLiteral("/card.tmb");
        {
            CardDocument doc(false);
            doc.view->newFile();
            board.scene.removeItem(picture);
            doc.front->addItem(picture);
            QVERIFY(doc.view->saveFile(path));
        }
        QVERIFY(TempFolder::clear() >= 1);

        CardDocument doc(false);
        QVERIFY(doc.view->loadFile(path));
        GraphicsPixmapItem *reopened = nullptr;
        for (QGraphicsItem *item : doc.front->items()) {
            if (auto *p = dynamic_cast<GraphicsPixmapItem *>(item))
                reopened = p;
        }
        QVERIFY(reopened);
        QCOMPARE(reopened->getImageSource(), GraphicsItem::FromCamera);
        const QImage reread = reopened->sourcePixmap().toImage();
        QCOMPARE(reread.size(), photo.size());
        // The copy taken out of the document is stored again as a JPEG file,
        // so the pixels come back within JPEG's error.
        const cv::Mat before = MatImage::fromQImage(photo);
        const cv::Mat after = MatImage::fromQImage(reread);
        const double meanError = cv::norm(before, after, cv::NORM_L1) / double(before.total() * 3);
        QVERIFY2(meanError < 2.0, qPrintable(QString::number(meanError)));
    }

    // A photo the document has no room for is refused by a double-click on
    // a camera picture and by the Webcam tool alike, named as the camera's
    // photo (never by the temporary file it was written to, which does not
    // stay), and changes nothing.
    void photoWithoutRoomIsRefusedAsThePhoto()
    {
        ToolBoard board;
        GraphicsPixmapItem *picture = cameraPicture(board);
        // Two pictures whose bytes do not pack, taking the document file's
        // room but for less than a kibibyte.
        const QByteArray first = PictureFiles::unpacking(31LL * 1024 * 1024, 1);
        const qint64 firstRoom = PictureData::roomInFile(first);
        const double perByte = double(firstRoom) / double(first.size());
        qint64 size = qint64(double(DocumentLimits::MaxFileSize - firstRoom - 640) / perByte);
        QByteArray second;
        qint64 left = 0;
        for (int tries = 0; tries < 8; ++tries) {
            second = PictureFiles::unpacking(size, 2);
            left = DocumentLimits::MaxFileSize - firstRoom - PictureData::roomInFile(second);
            if (left >= 256 && left <= 1024)
                break;
            size += qint64(double(left - 640) / perByte);
        }
        QVERIFY2(left >= 256 && left <= 1024, qPrintable(QString::number(left)));
        for (const QByteArray &bytes : {first, second}) {
            auto *filler = new GraphicsPixmapItem(QRect(0, 0, 40, 40));
            board.scene.addItem(filler);
            filler->setImageFile(QStringLiteral("filler.png"), PictureData::decodeHeld(bytes), bytes);
            QVERIFY(filler->storedBytes() == bytes);
        }
        const QStringList temporary = QDir(TempFolder::path()).entryList(QDir::Files);
        auto refusedAsThePhoto = [&](const char *how) {
            const QString text = UiPrompt::lastRequest().text;
            QVERIFY2(text.startsWith(QStringLiteral("The camera's photo is not placed:\nThe document's pictures would "
                                                    "take 64.0 MiB")),
                     qPrintable(QStringLiteral("%1: %2").arg(how, text)));
            QVERIFY2(!text.contains(TempFolder::path()), qPrintable(text));
            QCOMPARE(QDir(TempFolder::path()).entryList(QDir::Files), temporary);
        };
        UiPrompt::queueReply(photoReply(QDialog::Accepted));
        board.doubleClick(QPointF(300, 300));
        refusedAsThePhoto("double-click");
        QVERIFY(picture->fileName().isEmpty());
        QCOMPARE(board.stack.count(), 0);

        DrawTool::currentShape = DrawTool::CameraShape;
        UiPrompt::queueReply(photoReply(QDialog::Accepted));
        const int items = board.scene.items().size();
        board.dragFromTo(QPointF(400, 100), QPointF(500, 200));
        refusedAsThePhoto("Webcam tool");
        QVERIFY(board.added.isEmpty());
        QCOMPARE(board.scene.items().size(), items);
    }

    // The camera lives in a module of the program folder, loaded on first
    // use. Without a usable one (none, one that needs a function this
    // program lacks, one of another program version) a camera picture's
    // photo says that the camera is not available and changes nothing, and
    // the process goes on; once the module is put back, photos work again
    // without a restart.
    void withoutTheModuleTheCameraIsNotAvailable_data()
    {
        QTest::addColumn<QString>("stray");
        QTest::newRow("no module") << QString();
        QTest::newRow("needs a missing function") << QStringLiteral("missing");
        QTest::newRow("another program version") << QStringLiteral("other-version");
    }

    void withoutTheModuleTheCameraIsNotAvailable()
    {
        QFETCH(QString, stray);
        ToolBoard board;
        GraphicsPixmapItem *picture = cameraPicture(board);
        const QString programDir = AppSettings::programDir();
        const QString module = CameraModule::filePath();
        QVERIFY(QFileInfo::exists(module));
        const QString folder = TestHarness::makeFolder(QStringLiteral("program-without-camera-") + QString::fromLatin1(QTest::currentDataTag()));
        const QString placed = folder + QStringLiteral("/tombra-camera.so");
        if (!stray.isEmpty())
            QVERIFY(QFile::copy(QStringLiteral(TOMBRA_STRAY_CAMERA_DIR "/%1/tombra-camera.so").arg(stray), placed));
        AppSettings::instance()->appDirPath = folder;
        auto restore = qScopeGuard([&] { AppSettings::instance()->appDirPath = programDir; });

        QVERIFY(!CameraModule::instance());
        board.doubleClick(QPointF(300, 300));
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Message);
        QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Warning);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Camera"));
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("The camera is not available."));
        QVERIFY(picture->fileName().isEmpty());
        QCOMPARE(board.stack.count(), 0);

        // The module put back in the same place (with the face-detection
        // data the dialog reads from the program folder).
        QFile::remove(placed);
        QVERIFY(QFile::copy(module, placed));
        QVERIFY(QFile::link(programDir + QStringLiteral("/haarcascades"), folder + QStringLiteral("/haarcascades")));
        QVERIFY(CameraModule::instance());
        UiPrompt::queueReply(photoReply(QDialog::Accepted));
        board.doubleClick(QPointF(300, 300));
        QVERIFY(isPhotoFile(picture->fileName()));
    }
};

TOMBRA_TEST_MAIN(TestCameraPhoto)
#include "tst_cameraphoto.moc"
