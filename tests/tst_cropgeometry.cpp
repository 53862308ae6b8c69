#include "support/TestHarness.h"

#include "camera/CropGeometry.h"

#include <QRandomGenerator>

#include <algorithm>
#include <random>
#include <vector>

Q_DECLARE_METATYPE(cv::Rect)
Q_DECLARE_METATYPE(std::vector<cv::Rect>)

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

    // The face the crop follows among those a detection lists, in every
    // order it may list them: the one that overlaps the previous face
    // rectangle most, else the largest.
    void followedFace_data()
    {
        QTest::addColumn<std::vector<cv::Rect>>("faces");
        QTest::addColumn<cv::Rect>("previous");
        QTest::addColumn<cv::Rect>("followed");
        const cv::Rect left = rect(40, 60, 120, 120);
        const cv::Rect right = rect(400, 80, 100, 100);
        const cv::Rect middle = rect(220, 70, 110, 110);
        auto orders = [](std::vector<cv::Rect> faces, const char *name, const cv::Rect &previous,
                         const cv::Rect &followed) {
            std::sort(faces.begin(), faces.end(), [](const cv::Rect &a, const cv::Rect &b) { return a.x < b.x; });
            int n = 0;
            do {
                QTest::addRow("%s, order %d", name, ++n) << faces << previous << followed;
            } while (std::next_permutation(faces.begin(), faces.end(),
                                           [](const cv::Rect &a, const cv::Rect &b) { return a.x < b.x; }));
        };
        orders({left}, "one face, none before", cv::Rect(), left);
        orders({left}, "one face, elsewhere before", rect(500, 300, 50, 50), left);
        orders({left, right}, "two faces, none before: the larger", cv::Rect(), left);
        orders({left, right}, "two faces, the smaller followed", rect(395, 85, 100, 100), right);
        orders({left, right}, "two faces, the larger followed", rect(50, 50, 110, 120), left);
        orders({left, right}, "two faces, none overlaps: the larger", rect(600, 300, 30, 30), left);
        orders({left, middle, right}, "three faces, the middle followed", rect(210, 60, 110, 110), middle);
        orders({left, middle, right}, "three faces, overlapping two: the more", rect(320, 70, 120, 110), right);
        orders({left, middle, right}, "three faces, none before", cv::Rect(), left);
    }
    void followedFace()
    {
        QFETCH(std::vector<cv::Rect>, faces);
        QFETCH(cv::Rect, previous);
        QFETCH(cv::Rect, followed);
        QCOMPARE(CropGeometry::followedFace(faces, previous), followed);
    }

    // Frames of one, two and three faces that stand still but for a pixel
    // or two, listed by each detection in an order of its own: the face
    // rectangle, smoothed as detection smooths it, stays on the face it
    // first took (the largest) in every frame, never between two faces.
    void faceRectStaysOnItsFace()
    {
        QRandomGenerator random(104);
        int frames = 0;
        for (int draw = 0; draw < 300; ++draw) {
            const int count = 1 + draw % 3;
            // Faces side by side in a 1280 x 480 frame, each of its own size
            // (apart by more than a detection's wobble).
            std::vector<int> sizes{0, 1, 2};
            std::shuffle(sizes.begin(), sizes.end(), std::mt19937(random.generate()));
            std::vector<cv::Rect> faces;
            for (int i = 0; i < count; ++i) {
                const int side = 96 + 50 * sizes[size_t(i)] + int(random.bounded(40));
                faces.push_back(rect(40 + i * 420 + int(random.bounded(100)), 40 + int(random.bounded(150)), side,
                                     side));
            }
            const cv::Rect first = *std::max_element(faces.cbegin(), faces.cend(), [](const cv::Rect &a, const cv::Rect &b) {
                return a.area() < b.area();
            });
            cv::Rect face;
            cv::Rect previous;
            for (int frame = 0; frame < 12; ++frame, ++frames) {
                std::vector<cv::Rect> found;
                for (const cv::Rect &f : faces)
                    found.push_back(rect(f.x + int(random.bounded(5)) - 2, f.y + int(random.bounded(5)) - 2,
                                         f.width + int(random.bounded(5)) - 2, f.height + int(random.bounded(5)) - 2));
                std::shuffle(found.begin(), found.end(), std::mt19937(random.generate()));
                face = CropGeometry::smoothed(CropGeometry::followedFace(found, previous), previous, 0.5);
                previous = face;
                const cv::Point centre(face.x + face.width / 2, face.y + face.height / 2);
                QVERIFY2(first.contains(centre) && (face & first).area() * 10 >= first.area() * 8,
                         qPrintable(QStringLiteral("draw %1, frame %2: the face rectangle (%3, %4, %5 x %6) left "
                                                   "the face at (%7, %8)")
                                        .arg(draw)
                                        .arg(frame)
                                        .arg(face.x)
                                        .arg(face.y)
                                        .arg(face.width)
                                        .arg(face.height)
                                        .arg(first.x)
                                        .arg(first.y)));
            }
        }
        qInfo("%d frames of one, two and three faces", frames);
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
