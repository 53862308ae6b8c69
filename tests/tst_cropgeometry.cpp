#include "support/TestHarness.h"

#include "camera/CropGeometry.h"

Q_DECLARE_METATYPE(cv::Rect)

namespace {

cv::Rect rect(int x, int y, int w, int h)
{
    return cv::Rect(x, y, w, h);
}

} // namespace

class TestCropGeometry : public QObject
{
    Q_OBJECT
private slots:
    void cropFrame_data()
    {
        QTest::addColumn<QSizeF>("target");
        QTest::addColumn<cv::Rect>("face"); // all zero: no face mode
        QTest::addColumn<cv::Rect>("crop");
        QTest::newRow("wide target") << QSizeF(300, 200) << cv::Rect() << rect(0, 27, 640, 426);
        QTest::newRow("tall target") << QSizeF(250, 500) << cv::Rect() << rect(200, 0, 240, 480);
        QTest::newRow("face in the middle") << QSizeF(300, 400) << rect(300, 200, 100, 100)
                                            << rect(250, 105, 200, 266);
        // Widened to 266 at y 265, then cut at the right and bottom edges:
        // the frame no longer has the target's aspect.
        QTest::newRow("face at the corner") << QSizeF(300, 400) << rect(520, 360, 100, 100)
                                            << rect(470, 265, 170, 215);
        QTest::newRow("face at the top left") << QSizeF(300, 400) << rect(10, 10, 100, 100)
                                              << rect(0, 0, 200, 266);
    }
    void cropFrame()
    {
        QFETCH(QSizeF, target);
        QFETCH(cv::Rect, face);
        QFETCH(cv::Rect, crop);
        const double aspect = target.width() / target.height();
        const CropGeometry::Margins margins; // 0.75, 0.5, 0.5, 0.5
        if (face.area() == 0)
            QCOMPARE(CropGeometry::centred(aspect, 640, 480), crop);
        else
            QCOMPARE(CropGeometry::aroundFace(face, margins, aspect, 640, 480), crop);
    }

    void grownFace()
    {
        const CropGeometry::Margins margins;
        QCOMPARE(CropGeometry::withMargins(rect(300, 200, 100, 100), margins), rect(250, 125, 200, 225));
        QCOMPARE(CropGeometry::withMargins(rect(520, 360, 100, 100), margins), rect(470, 285, 200, 225));
        // Each margin is truncated on its own: 0.75 x 33 = 24.75 -> 24.
        QCOMPARE(CropGeometry::withMargins(rect(100, 100, 33, 33), margins), rect(84, 76, 65, 73));
        // Not a face: nothing to grow, and no frame around it.
        for (const cv::Rect &none : {rect(0, 0, 0, 0), rect(-1, 5, 10, 10), rect(5, 5, 0, 10)}) {
            QCOMPARE(CropGeometry::withMargins(none, margins), cv::Rect());
            QCOMPARE(CropGeometry::aroundFace(none, margins, 0.75, 640, 480), cv::Rect());
        }
        // Margins from a hand-edited settings file never overflow.
        const CropGeometry::Margins huge{1e300, 1e300, 1e300, 1e300};
        const cv::Rect grown = CropGeometry::withMargins(rect(300, 200, 100, 100), huge);
        QVERIFY(grown.width > 0 && grown.height > 0);
    }

    void smoothing_data()
    {
        QTest::addColumn<cv::Rect>("previous");
        QTest::addColumn<cv::Rect>("found");
        QTest::addColumn<cv::Rect>("result");
        QTest::newRow("halfway") << rect(100, 100, 80, 80) << rect(110, 90, 90, 84) << rect(105, 95, 85, 82);
        QTest::newRow("halves truncate") << rect(100, 100, 80, 80) << rect(101, 100, 80, 81)
                                         << rect(100, 100, 80, 80);
        QTest::newRow("no previous face") << cv::Rect() << rect(110, 90, 90, 84) << rect(110, 90, 90, 84);
        QTest::newRow("previous not valid") << rect(-4, 100, 80, 80) << rect(110, 90, 90, 84)
                                            << rect(110, 90, 90, 84);
    }
    void smoothing()
    {
        QFETCH(cv::Rect, previous);
        QFETCH(cv::Rect, found);
        QFETCH(cv::Rect, result);
        QCOMPARE(CropGeometry::smoothed(found, previous, 0.5f), result);
    }

    // Outside the crop every channel is 40 lower, not below 0, taken from
    // the frame itself (a mark drawn on the preview outside the crop goes).
    void darkeningOutsideTheCrop()
    {
        cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(10, 100, 200));
        cv::Mat out = frame.clone();
        out.at<cv::Vec3b>(2, 2) = cv::Vec3b(0, 0, 255);
        out.at<cv::Vec3b>(20, 20) = cv::Vec3b(0, 0, 255);
        CropGeometry::darkenOutside(out, frame, rect(16, 8, 32, 32));
        QCOMPARE(out.at<cv::Vec3b>(2, 2), cv::Vec3b(0, 60, 160));
        QCOMPARE(out.at<cv::Vec3b>(47, 63), cv::Vec3b(0, 60, 160));
        QCOMPARE(out.at<cv::Vec3b>(8, 15), cv::Vec3b(0, 60, 160));
        QCOMPARE(out.at<cv::Vec3b>(8, 16), cv::Vec3b(10, 100, 200));
        QCOMPARE(out.at<cv::Vec3b>(39, 47), cv::Vec3b(10, 100, 200));
        QCOMPARE(out.at<cv::Vec3b>(20, 20), cv::Vec3b(0, 0, 255));
    }
};

TOMBRA_TEST_MAIN(TestCropGeometry)
#include "tst_cropgeometry.moc"
