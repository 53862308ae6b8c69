#include "support/TestHarness.h"

#include "core/AppEvent.h"
#include "editor/DrawScene.h"
#include "editor/ImageCropWidget.h"
#include "items/GraphicsPixmapItem.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

#include <cmath>
#include <memory>

namespace {

using Crop = ImageCropWidget;

bool finiteRect(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
           && std::isfinite(r.height());
}

bool sameRect(const QRectF &a, const QRectF &b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance
           && std::abs(a.width() - b.width()) < tolerance && std::abs(a.height() - b.height()) < tolerance;
}

// A card side holding one picture whose source image has the given size.
struct PictureSide
{
    DrawScene scene;
    QUndoStack stack;
    GraphicsPixmapItem *picture = nullptr;

    PictureSide(const QSize &imageSize, GraphicsPixmapItem::FitMode mode, const QRectF &range)
    {
        scene.setUndoStack(&stack);
        picture = makePicture(imageSize, mode, range);
        scene.addItem(picture);
    }

    static GraphicsPixmapItem *makePicture(const QSize &imageSize, GraphicsPixmapItem::FitMode mode,
                                           const QRectF &range)
    {
        const QString path = TestHarness::makeFolder(QStringLiteral("pictures"))
                             + QStringLiteral("/source.png");
        QImage image(imageSize, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path);
        auto *item = new GraphicsPixmapItem(QRect(0, 0, 200, 100), path, nullptr);
        item->setFitMode(mode);
        // Range and previous range both: no earlier crop to go back to.
        item->setDrawImageRange(range);
        item->setDrawImageRange(range);
        return item;
    }
};

// A mouse event straight to the panel, as a real drag delivers it.
void send(QWidget &w, QEvent::Type type, const QPointF &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w.mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

void press(QWidget &w, const QPointF &pos)
{
    send(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

void moveTo(QWidget &w, const QPointF &pos)
{
    send(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}

void release(QWidget &w, const QPointF &pos)
{
    send(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

} // namespace

class TestImageCrop : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void coordinatesConvertBothWays();
    void gripByPress_data();
    void gripByPress();
    void freeResizeStopsAtPicture();
    void ratioResizeKeepsAspectAndLimits();
    void pressOnFixedLineDividesByNothing();
    void showsPictureAndRectangle();
    void fixedFitModeTakesNoDrag();
    void dragIsOneUndoStep();
    void dragOutAndBackLeavesTheHistory_data();
    void dragOutAndBackLeavesTheHistory();
    void ratioDragKeepsCentre();
    void moveStaysInsidePicture();
    void heldPressOutsideStillReapplies();
    void deletedPictureLeavesPanelEmpty();
    void narrowPictureKeepsAUsableCrop();
};

void TestImageCrop::layout_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRectF>("display");

    QTest::newRow("wide, large panel") << 320 << QSize(800, 400) << 0.375 << QRectF(10, 85, 300, 150);
    QTest::newRow("wide, small panel") << 210 << QSize(800, 400) << 0.25 << QRectF(5, 55, 200, 100);
    QTest::newRow("tall") << 320 << QSize(300, 600) << 0.5 << QRectF(85, 10, 150, 300);
    // 404 * 0.375 = 151.5: truncated to 151, and (300 - 151) / 2 = 74.
    QTest::newRow("odd leftover") << 320 << QSize(800, 404) << 0.375 << QRectF(10, 84, 300, 151);
    QTest::newRow("no pixels") << 320 << QSize(0, 0) << 0.0 << QRectF();
    // 16000 x 0.01875 = 300, 1 x 0.01875 truncates to 0: one pixel stays.
    QTest::newRow("one pixel wide") << 320 << QSize(1, 16000) << 0.01875 << QRectF(159, 10, 1, 300);
}

void TestImageCrop::layout()
{
    QFETCH(int, size);
    QFETCH(QSize, image);
    QFETCH(double, scale);
    QFETCH(QRectF, display);
    const Crop::Layout l = Crop::fitImage(size, image);
    QCOMPARE(l.scale, scale);
    QCOMPARE(l.displayRect, display);
}

void TestImageCrop::coordinatesConvertBothWays()
{
    const QRectF display(10, 85, 300, 150);
    const QRectF range(100, 40, 400, 200);
    const QRectF panel = Crop::imageToPanel(range, 0.375, display);
    QCOMPARE(panel, QRectF(47.5, 100, 150, 75));
    QCOMPARE(Crop::panelToImage(panel, 0.375, display), range);
    QVERIFY(Crop::panelToImage(panel, 0.0, display).isNull());
}

void TestImageCrop::gripByPress_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("cursor");

    const QRectF r(50, 50, 100, 80);
    QTest::newRow("left, 3 outside") << r << QPoint(47, 90) << 8 << 2 << int(Qt::SizeHorCursor);
    QTest::newRow("left line far above") << r << QPoint(52, 0) << 8 << 2 << int(Qt::SizeHorCursor);
    QTest::newRow("top-left") << r << QPoint(50, 50) << 1 << 2 << int(Qt::SizeFDiagCursor);
    QTest::newRow("top") << r << QPoint(100, 46) << 2 << 2 << int(Qt::SizeVerCursor);
    QTest::newRow("top-right") << r << QPoint(154, 50) << 3 << 2 << int(Qt::SizeBDiagCursor);
    QTest::newRow("right") << r << QPoint(150, 90) << 4 << 2 << int(Qt::SizeHorCursor);
    QTest::newRow("bottom-right") << r << QPoint(150, 130) << 5 << 2 << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom") << r << QPoint(100, 135) << 6 << 2 << int(Qt::SizeVerCursor);
    QTest::newRow("bottom-left") << r << QPoint(45, 130) << 7 << 2 << int(Qt::SizeBDiagCursor);
    QTest::newRow("inside") << r << QPoint(100, 90) << 0 << 1 << int(Qt::OpenHandCursor);
    QTest::newRow("outside") << r << QPoint(300, 300) << 0 << 0 << int(Qt::OpenHandCursor);
    // A flat rectangle: both horizontal lines are near, bottom rules first.
    const QRectF flat(50, 50, 100, 4);
    QTest::newRow("flat, middle") << flat << QPoint(100, 52) << 2 << 2 << int(Qt::SizeVerCursor);
    QTest::newRow("flat, left end") << flat << QPoint(50, 52) << 1 << 2 << int(Qt::SizeFDiagCursor);
    QTest::newRow("flat, right end") << flat << QPoint(150, 52) << 5 << 2 << int(Qt::SizeFDiagCursor);
}

void TestImageCrop::gripByPress()
{
    QFETCH(QRectF, rect);
    QFETCH(QPoint, pos);
    QFETCH(int, handle);
    QFETCH(int, mode);
    QFETCH(int, cursor);
    const Crop::Grip grip = Crop::gripAt(rect, pos);
    QCOMPARE(grip.handle, handle);
    QCOMPARE(grip.dragMode, mode);
    QCOMPARE(int(grip.cursor), cursor);
}

void TestImageCrop::freeResizeStopsAtPicture()
{
    const QRectF display(10, 10, 300, 150);
    const QRectF start(50, 50, 100, 50);

    // The right edge dragged far beyond the picture stops at its border.
    QPointF mouse(400, 75);
    QRectF r = Crop::resizedRect(start, 4, QPointF(150, 75), &mouse, false, display);
    QCOMPARE(r, QRectF(50, 50, 260, 50));
    QCOMPARE(mouse, QPointF(310, 75));

    // A corner: each axis follows the mouse, the opposite corner stays.
    mouse = QPointF(30, 30);
    r = Crop::resizedRect(start, 1, QPointF(50, 50), &mouse, false, display);
    QCOMPARE(r, QRectF(30, 30, 120, 70));

    // Pushed through the opposite edge: never below a tenth, never flipped.
    mouse = QPointF(300, 75);
    r = Crop::resizedRect(start, 8, QPointF(50, 75), &mouse, false, display);
    QVERIFY(sameRect(r, QRectF(140, 50, 10, 50)));
}

void TestImageCrop::ratioResizeKeepsAspectAndLimits()
{
    const QRectF display(10, 10, 300, 150);
    const QRectF start(100, 60, 100, 50); // centre (150, 85), ratio 2
    const QPointF pressAt(200, 110);      // bottom-right corner

    struct Step
    {
        const char *name;
        QPointF mouse;
        QRectF expected;
    };
    const Step steps[] = {
        // Each edge moves by the mouse's distance, about the centre.
        {"grow", QPointF(210, 115), QRectF(90, 55, 120, 60)},
        // The smaller factor decides for a corner.
        {"uneven", QPointF(220, 115), QRectF(90, 55, 120, 60)},
        // Tenfold shrink, then lifted to a 25-pixel height.
        {"smallest", QPointF(110, 65), QRectF(125, 72.5, 50, 25)},
        // Tenfold growth, then the drawn picture's size; not moved inside.
        {"largest", QPointF(2000, 2000), QRectF(0, 10, 300, 150)},
    };
    for (const Step &step : steps) {
        QPointF mouse = step.mouse;
        const QRectF r = Crop::resizedRect(start, 5, pressAt, &mouse, true, display);
        QVERIFY2(sameRect(r, step.expected), step.name);
        QCOMPARE(r.center(), start.center());
        QCOMPARE(mouse, step.mouse);
    }

    // An edge handle scales both sides alike.
    QPointF mouse(210, 85);
    const QRectF r = Crop::resizedRect(start, 4, QPointF(200, 85), &mouse, true, display);
    QVERIFY(sameRect(r, QRectF(90, 55, 120, 60)));

    // Too tall for the picture: the width that fits decides.
    QVERIFY(sameRect(Crop::applyRatioSizeRule(QRectF(0, 0, 100, 200), display), QRectF(12.5, 25, 75, 150)));
}

void TestImageCrop::pressOnFixedLineDividesByNothing()
{
    const QRectF display(10, 10, 300, 150);
    // A flat rectangle pressed on its bottom line grips the top (handle 2),
    // whose fixed point lies on that same line.
    const QRectF flat(50, 50, 100, 4);
    const Crop::Grip grip = Crop::gripAt(flat, QPoint(100, 54));
    QCOMPARE(grip.handle, 2);
    for (bool keepRatio : {false, true}) {
        QPointF mouse(100, 20);
        const QRectF r = Crop::resizedRect(flat, grip.handle, QPointF(100, 54), &mouse, keepRatio, display);
        QVERIFY(finiteRect(r));
        QCOMPARE(r.center().x(), flat.center().x());
    }
    // An empty crop range: every press is on the fixed corner itself.
    const QRectF point(10, 10, 0, 0);
    for (bool keepRatio : {false, true}) {
        QPointF mouse(60, 60);
        const QRectF r = Crop::resizedRect(point, 1, QPointF(10, 10), &mouse, keepRatio, display);
        QVERIFY(finiteRect(r));
        QCOMPARE(r, point);
    }
}

void TestImageCrop::showsPictureAndRectangle()
{
    PictureSide side(QSize(800, 400), GraphicsPixmapItem::CropWithoutRatio, QRectF(200, 100, 400, 200));
    ImageCropWidget panel(nullptr, 320);
    QCOMPARE(panel.size(), QSize(320, 320));
    panel.setPixmap(side.picture);
    QCOMPARE(panel.scale(), 0.375);
    QCOMPARE(panel.displayRect(), QRectF(10, 85, 300, 150));
    QCOMPARE(panel.cropRect(), QRectF(85, 122.5, 150, 75));

    QImage shot(panel.size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    panel.render(&shot);
    QCOMPARE(shot.pixelColor(20, 95), QColor(Qt::darkCyan));   // picture
    QCOMPARE(shot.pixelColor(85, 150), QColor(Qt::red));       // crop rectangle's left line
    QCOMPARE(shot.pixelColor(5, 5), panel.palette().color(QPalette::Window));

    // The panel follows a range set elsewhere.
    side.picture->setDrawImageRange(QRectF(0, 0, 800, 400));
    panel.updateCropRect();
    QCOMPARE(panel.cropRect(), QRectF(10, 85, 300, 150));

    panel.setPixmap(nullptr);
    QCOMPARE(panel.pixmapItem(), nullptr);
    shot.fill(Qt::white);
    panel.render(&shot);
    QCOMPARE(shot.pixelColor(20, 95), panel.palette().color(QPalette::Window));
}

void TestImageCrop::fixedFitModeTakesNoDrag()
{
    const QRectF range(200, 100, 400, 200);
    PictureSide side(QSize(800, 400), GraphicsPixmapItem::FitFrame, range);
    ImageCropWidget panel(nullptr, 320);
    panel.setPixmap(side.picture);

    QImage shot(panel.size(), QImage::Format_RGB32);
    panel.render(&shot);
    QCOMPARE(shot.pixelColor(85, 150), QColor(Qt::darkCyan)); // no rectangle drawn

    press(panel, QPointF(150, 150));
    moveTo(panel, QPointF(180, 160));
    release(panel, QPointF(180, 160));
    QCOMPARE(side.picture->drawImageRange(), range);
    QCOMPARE(side.stack.count(), 0);
}

void TestImageCrop::dragIsOneUndoStep()
{
    const QRectF range(200, 100, 400, 200);
    PictureSide side(QSize(800, 400), GraphicsPixmapItem::CropWithoutRatio, range);
    ImageCropWidget panel(nullptr, 320);
    // As the main window wires it.
    QObject::connect(AppEvent::instance(), &AppEvent::updateDrawRect, &panel, &ImageCropWidget::updateCropRect);
    panel.setPixmap(side.picture);

    // Right edge (x 235) dragged in ten steps of 3 pixels.
    press(panel, QPointF(235, 160));
    QCOMPARE(panel.dragMode(), int(ImageCropWidget::ResizeDrag));
    QCOMPARE(panel.handle(), 4);
    QCOMPARE(panel.cursor().shape(), Qt::SizeHorCursor);
    for (int i = 1; i <= 10; ++i)
        moveTo(panel, QPointF(235 + 3 * i, 160));
    release(panel, QPointF(265, 160));
    QCOMPARE(panel.dragMode(), int(ImageCropWidget::NoDrag));
    QCOMPARE(panel.cursor().shape(), Qt::ArrowCursor);

    const QRectF dragged(200, 100, 480, 200); // 30 panel pixels = 80 image pixels
    QVERIFY(sameRect(side.picture->drawImageRange(), dragged));
    QVERIFY(sameRect(panel.imageRect(), dragged));
    QCOMPARE(side.stack.count(), 1);

    side.stack.undo();
    QVERIFY(sameRect(side.picture->drawImageRange(), range));
    QVERIFY(sameRect(panel.cropRect(), QRectF(85, 122.5, 150, 75)));
    side.stack.redo();
    QVERIFY(sameRect(side.picture->drawImageRange(), dragged));
    QVERIFY(sameRect(panel.cropRect(), QRectF(85, 122.5, 180, 75)));

    // Crop commands of one picture merge: a following drag joins that step.
    press(panel, QPointF(150, 160));
    QCOMPARE(panel.dragMode(), int(ImageCropWidget::MoveDrag));
    moveTo(panel, QPointF(140, 160));
    release(panel, QPointF(140, 160));
    QCOMPARE(side.stack.count(), 1);
    side.stack.undo();
    QVERIFY(sameRect(side.picture->drawImageRange(), range));
}

// A crop dragged out and back where it was pressed (its move, its edges,
// its corners, in both crop modes) is no step: the ranges as they were, and
// the history with its step to redo as it was.
void TestImageCrop::dragOutAndBackLeavesTheHistory_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QRectF>("range");
    QTest::addColumn<QPointF>("grip");
    for (int mode : {int(GraphicsPixmapItem::CropWithoutRatio), int(GraphicsPixmapItem::CropWithRatio)}) {
        const char *name = mode == GraphicsPixmapItem::CropWithRatio ? "with ratio" : "free";
        // The crop shows at (85, 122.5) 150 x 75 on the panel; the mouse
        // is at whole pixels.
        const QSize image(800, 400);
        const QRectF range(200, 100, 400, 200);
        QTest::addRow("%s, move", name) << mode << image << range << QPointF(150, 160);
        QTest::addRow("%s, right edge", name) << mode << image << range << QPointF(235, 160);
        QTest::addRow("%s, bottom edge", name) << mode << image << range << QPointF(160, 198);
        QTest::addRow("%s, top left corner", name) << mode << image << range << QPointF(85, 123);
        // A scale the panel's pixels do not take the range through exactly.
        const QSize odd(777, 389);
        const QRectF oddRange(111.5, 57.25, 333.25, 166.625);
        const QRectF shown = Crop::imageToPanel(oddRange, Crop::fitImage(320, odd).scale, Crop::fitImage(320, odd).displayRect);
        QTest::addRow("%s, odd scale, right edge", name)
            << mode << odd << oddRange << QPointF(qRound(shown.right()), qRound(shown.center().y()));
        QTest::addRow("%s, odd scale, bottom right corner", name)
            << mode << odd << oddRange << QPointF(qRound(shown.right()), qRound(shown.bottom()));
    }
}

void TestImageCrop::dragOutAndBackLeavesTheHistory()
{
    QFETCH(int, mode);
    QFETCH(QSize, image);
    QFETCH(QRectF, range);
    QFETCH(QPointF, grip);
    PictureSide side(image, GraphicsPixmapItem::FitMode(mode), range);
    ImageCropWidget panel(nullptr, 320);
    panel.setPixmap(side.picture);
    // A step to redo: a crop moved and undone.
    const QPointF inside = Crop::imageToPanel(range, panel.scale(), panel.displayRect()).center().toPoint();
    press(panel, inside);
    moveTo(panel, inside + QPointF(-6, -3));
    release(panel, inside + QPointF(-6, -3));
    QCOMPARE(side.stack.count(), 1);
    side.stack.undo();
    panel.updateCropRect();
    const QString text = side.stack.text(0);
    const QRectF previous = side.picture->prevDrawImageRange();

    press(panel, grip);
    QVERIFY(panel.dragMode() != int(ImageCropWidget::NoDrag));
    moveTo(panel, grip + QPointF(20, 9));
    moveTo(panel, grip + QPointF(-13, 4));
    moveTo(panel, grip);
    release(panel, grip);
    QCOMPARE(side.picture->drawImageRange(), range);
    QCOMPARE(side.picture->prevDrawImageRange(), previous);
    QCOMPARE(side.stack.count(), 1);
    QCOMPARE(side.stack.index(), 0);
    QCOMPARE(side.stack.text(0), text);
    side.stack.redo();
    QVERIFY(!sameRect(side.picture->drawImageRange(), range));
}

void TestImageCrop::ratioDragKeepsCentre()
{
    PictureSide side(QSize(800, 400), GraphicsPixmapItem::CropWithRatio, QRectF(200, 100, 400, 200));
    ImageCropWidget panel(nullptr, 320);
    panel.setPixmap(side.picture);

    // The right edge 10 pixels out: both edges move, both sides grow.
    press(panel, QPointF(235, 160));
    moveTo(panel, QPointF(245, 160));
    release(panel, QPointF(245, 160));
    QVERIFY(sameRect(panel.cropRect(), QRectF(75, 117.5, 170, 85)));
    QVERIFY(sameRect(side.picture->drawImageRange(), QRectF(65 / 0.375, 32.5 / 0.375, 170 / 0.375, 85 / 0.375)));
}

void TestImageCrop::moveStaysInsidePicture()
{
    PictureSide side(QSize(800, 400), GraphicsPixmapItem::CropWithRatio, QRectF(200, 100, 400, 200));
    ImageCropWidget panel(nullptr, 320);
    panel.setPixmap(side.picture);

    press(panel, QPointF(160, 160));
    moveTo(panel, QPointF(400, -100));
    QVERIFY(sameRect(panel.cropRect(), QRectF(160, 85, 150, 75)));
    QVERIFY(sameRect(side.picture->drawImageRange(), QRectF(400, 0, 400, 200)));
    // Other buttons held with the left one: nothing happens.
    send(panel, QEvent::MouseMove, QPointF(300, 200), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    QVERIFY(sameRect(panel.cropRect(), QRectF(160, 85, 150, 75)));
    release(panel, QPointF(400, -100));
}

void TestImageCrop::heldPressOutsideStillReapplies()
{
    const QRectF range(200, 100, 400, 200);
    PictureSide side(QSize(800, 400), GraphicsPixmapItem::CropWithoutRatio, range);
    ImageCropWidget panel(nullptr, 320);
    panel.setPixmap(side.picture);

    press(panel, QPointF(300, 300));
    QCOMPARE(panel.dragMode(), int(ImageCropWidget::NoDrag));
    moveTo(panel, QPointF(305, 305));
    moveTo(panel, QPointF(310, 305));
    release(panel, QPointF(310, 305));
    // The range is applied again, as it was: no step.
    QCOMPARE(side.picture->drawImageRange(), range);
    QCOMPARE(side.stack.count(), 0);
}

void TestImageCrop::deletedPictureLeavesPanelEmpty()
{
    auto side = std::make_unique<PictureSide>(QSize(800, 400), GraphicsPixmapItem::CropWithoutRatio,
                                              QRectF(200, 100, 400, 200));
    ImageCropWidget panel(nullptr, 320);
    panel.setPixmap(side->picture);
    side.reset(); // the document closes while the picture is shown

    QCOMPARE(panel.pixmapItem(), nullptr);
    panel.updateCropRect();
    press(panel, QPointF(150, 160));
    moveTo(panel, QPointF(170, 160));
    release(panel, QPointF(170, 160));
    QImage shot(panel.size(), QImage::Format_RGB32);
    panel.render(&shot);
    QCOMPARE(shot.pixelColor(20, 95), panel.palette().color(QPalette::Window));
}

// A picture one pixel wide: moving and resizing the crop keeps a range of
// at least a pixel inside the picture, which can grow again.
void TestImageCrop::narrowPictureKeepsAUsableCrop()
{
    PictureSide side(QSize(1, 16000), GraphicsPixmapItem::CropWithoutRatio, QRectF(0, 4000, 1, 8000));
    ImageCropWidget panel(nullptr, 320);
    panel.setPixmap(side.picture);
    const QPointF inside = panel.cropRect().center();
    press(panel, inside);
    moveTo(panel, inside + QPointF(5, 20));
    release(panel, inside + QPointF(5, 20));
    QRectF range = side.picture->drawImageRange();
    QVERIFY(range.width() >= 1 && range.height() > 0);
    QVERIFY(QRectF(0, 0, 1, 16000).contains(range));

    // The bottom edge dragged up to the top, then down again: it grows back.
    const QPointF bottom(panel.cropRect().center().x(), panel.cropRect().bottom());
    press(panel, bottom);
    moveTo(panel, QPointF(bottom.x(), -50));
    release(panel, QPointF(bottom.x(), -50));
    const double shrunk = side.picture->drawImageRange().height();
    const QPointF again(panel.cropRect().center().x(), panel.cropRect().bottom());
    press(panel, again);
    moveTo(panel, QPointF(again.x(), 400));
    release(panel, QPointF(again.x(), 400));
    range = side.picture->drawImageRange();
    QVERIFY(range.width() >= 1 && range.height() > shrunk);
    QVERIFY(QRectF(0, 0, 1, 16000).contains(range));
}

TOMBRA_TEST_MAIN(TestImageCrop)
#include "tst_imagecrop.moc"
