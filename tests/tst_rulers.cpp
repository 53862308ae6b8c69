/*
 * Tests for the ruler widgets: which scale a ruler picks for a visible scene range, the ticks and
 * labels it lays out at that scale, what it paints, and the corner box that cycles the measuring
 * unit. The unit is global state held by AppUnit, so most tests set it first and then build a
 * ruler. They then size the ruler and call setLevel and setRange before reading ticks() or
 * rendering it to an image. computeLevel only returns a choice; a test must pass it to setLevel
 * before the ticks follow it.
 */
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "editor/QtCornerBox.h"
#include "editor/QtRuleBar.h"

#include <QFontInfo>
#include <QImage>
#include <QSignalSpy>

namespace {

// Fills the image with white before rendering, so any pixel the widget leaves unpainted reads as
// white rather than as uninitialised memory.
QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// The ruler's own fill colour; the pixel checks below compare exact RGB values against these three
// constants.
const QRgb Background = qRgb(240, 240, 240);
const QRgb DarkGray = QColor(Qt::darkGray).rgb();
const QRgb LightGray = QColor(Qt::lightGray).rgb();

} // namespace

class TestRulers : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so a test that switches to inches or pixels cannot change
    // the unit seen by the next test.
    void init() { AppUnit::setUnit(AppUnit::MM); }

    void font()
    {
        const QString savedDir = AppSettings::instance()->appDirPath;
        QtRuleBar withFile(Qt::Horizontal, nullptr);
        QCOMPARE(withFile.font().family(), AppSettings::uiFontFamily());
        QCOMPARE(withFile.font().pixelSize(), 10);
        QCOMPARE(withFile.font().weight(), int(QFont::Normal));

        // An empty "nofonts" folder makes the ruler fall back to Arial at the same pixel size. The
        // saved folder is restored because appDirPath is shared by the whole run.
        AppSettings::instance()->appDirPath = TestHarness::makeFolder(QStringLiteral("nofonts"));
        QtRuleBar without(Qt::Vertical, nullptr);
        QCOMPARE(without.font().family(), QStringLiteral("Arial"));
        QCOMPARE(without.font().pixelSize(), 10);
        AppSettings::instance()->appDirPath = savedDir;
    }

    // At any document resolution the numbers read true lengths on the card:
    // every number stands where the card is that many millimetres (tenths
    // of an inch, tens of pixels) from the range's start. The view tells its
    // rulers the resolution of the side it shows.
    void readsTrueLengthsAtAnyResolution_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("pixelsPerUnit");
        for (double dpi : {300.0, 305.0, 600.0, 610.0}) {
            // Millimetres at 300 dpi give 300 / 25.4, about 11.811 pixels per label unit. Inches
            // count tenths, so 300 dpi gives 30 pixels per unit.
            QTest::newRow(qPrintable(QString("mm at %1").arg(dpi))) << int(AppUnit::MM) << dpi << dpi / 25.4;
            QTest::newRow(qPrintable(QString("in at %1").arg(dpi))) << int(AppUnit::IN) << dpi << dpi / 10;
        }
        // Pixel labels count tens of pixels, whatever the dpi.
        QTest::newRow("px at 600") << int(AppUnit::PX) << 600.0 << 10.0;
    }

    void readsTrueLengthsAtAnyResolution()
    {
        QFETCH(int, unit);
        QFETCH(double, dpi);
        QFETCH(double, pixelsPerUnit);
        AppUnit::setUnit(AppUnit::Unit(unit));
        // The negative start checks that labels are taken from the absolute scene position,
        // including values below zero, and not from the left edge.
        for (double lower : {0.0, -130.0}) {
            QtRuleBar ruler(Qt::Horizontal, nullptr);
            ruler.resize(800, 24);
            ruler.setDpi(dpi);
            // Sixty units always span the 800-pixel widget, whatever the unit or dpi.
            const double upper = lower + 60 * pixelsPerUnit;
            ruler.setRange(lower, upper, upper - lower);
            // computeLevel does not apply its choice, so the ticks follow it only after setLevel.
            ruler.setLevel(ruler.computeLevel());
            int numbers = 0;
            for (const QtRuleBar::Tick &tick : ruler.ticks()) {
                if (tick.label.isEmpty())
                    continue;
                ++numbers;
                // Maps a widget x back to a scene pixel. With lower 0 at 300 dpi in millimetres,
                // position 400 gives 400 × 708.66 / 800 = 354.33. That is 30 mm, so the label
                // there must read "30".
                const double scenePixel = lower + tick.position * (upper - lower) / 800;
                QVERIFY2(qAbs(scenePixel / pixelsPerUnit - tick.label.toDouble()) < 1e-3,
                         qPrintable(QString("%1 stands at %2 units").arg(tick.label).arg(scenePixel / pixelsPerUnit)));
            }
            // Requiring two numbers keeps a ruler that draws no labels from passing with an empty
            // loop.
            QVERIFY(numbers >= 2);
        }

        DrawScene side;
        side.updateCardRect();
        side.setDocDpi(dpi, dpi);
        DrawView view(&side);
        view.resize(700, 500);
        // updateRulers hands the scene's document dpi to both rulers.
        view.updateRulers();
        QCOMPARE(view.horizontalRuler()->dpi(), dpi);
        QCOMPARE(view.verticalRuler()->dpi(), dpi);
    }

    // The scale a ruler 800 pixels long picks for a visible scene range.
    void computeLevel_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<int>("level");
        const int h = Qt::Horizontal;
        const int v = Qt::Vertical;
        // Unit codes as the other rows use them: 0 millimetres, 1 pixels, 2 inches. Each doubling
        // of the visible range raises the level by about one.
        QTest::newRow("mm, 500 px") << 0 << h << 0.0 << 500.0 << 2;
        QTest::newRow("mm, 1012 px") << 0 << h << 0.0 << 1012.5 << 3;
        QTest::newRow("mm, 2025 px") << 0 << h << 0.0 << 2025.0 << 4;
        QTest::newRow("mm, 4050 px, vertical") << 0 << v << 0.0 << 4050.0 << 5;
        QTest::newRow("mm, 2000 px from -200") << 0 << h << -200.0 << 1800.0 << 4;
        QTest::newRow("px, 500 px") << 1 << h << 0.0 << 500.0 << 2;
        QTest::newRow("px, 4050 px") << 1 << v << 0.0 << 4050.0 << 5;
        QTest::newRow("px, 8100 px") << 1 << h << 0.0 << 8100.0 << 6;
        QTest::newRow("in, 4050 px") << 2 << h << 0.0 << 4050.0 << 4;
        QTest::newRow("in, 8100 px") << 2 << v << 0.0 << 8100.0 << 5;
        // An unknown unit code gives the same level as the millimetre row with 4050 pixels.
        QTest::newRow("unknown unit as mm") << 7 << h << 0.0 << 4050.0 << 5;
        // A range far too wide for any scale yields level 16.
        QTest::newRow("zoomed far out: no scale fits") << 0 << h << 0.0 << 1e7 << 16;
        // With an empty range, the level set just before is returned, here 9.
        QTest::newRow("empty range keeps the level") << 0 << h << 300.0 << 300.0 << 9;
    }

    void computeLevel()
    {
        QFETCH(int, unit);
        QFETCH(int, orientation);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(int, level);
        AppUnit::setUnit(unit);
        QtRuleBar ruler(orientation, nullptr);
        // The cases hold for label heights of 12 to 15 pixels.
        const int fontHeight = QFontMetrics(ruler.font()).height();
        // The level thresholds depend on the label height. A font outside 12 to 15 pixels fails
        // here, naming its height, rather than failing later on a level number.
        QVERIFY2(fontHeight >= 12 && fontHeight <= 15, qPrintable(QString::number(fontHeight)));
        ruler.resize(orientation == Qt::Horizontal ? QSize(800, 24) : QSize(24, 800));
        // Setting 9 beforehand lets the empty-range row return it and lets the last check show
        // that computeLevel left the current level alone.
        ruler.setLevel(9);
        ruler.setRange(lower, upper, upper - lower);
        QCOMPARE(ruler.computeLevel(), level);
        QCOMPARE(ruler.currentLevel(), 9); // choosing does not apply
    }

    void unitFactor()
    {
        QtRuleBar ruler(Qt::Horizontal, nullptr);
        // 11.811 pixels per millimetre at 300 dpi and twice that at 600. Inches give 150 / 10 = 15
        // pixels per tenth.
        QCOMPARE(ruler.unitFactor(300), 11.811);
        QCOMPARE(ruler.unitFactor(600), 2 * 11.811);
        AppUnit::setUnit(AppUnit::IN);
        QCOMPARE(ruler.unitFactor(150), 15.0);
        AppUnit::setUnit(AppUnit::PX);
        QCOMPARE(ruler.unitFactor(600), 10.0);
    }

    // 50 mm over 600 pixels at level 3 (10 mm): 12 pixels per millimetre.
    void millimetreTicks()
    {
        QtRuleBar ruler(Qt::Horizontal, nullptr);
        ruler.resize(600, 24);
        ruler.setLevel(3);
        // At level 3, 50 mm spread over 600 pixels, so majors fall every 10 mm = 120 pixels.
        ruler.setRange(0.0, 50 * 11.811, 50 * 11.811);
        const QVector<QtRuleBar::Tick> ticks = ruler.ticks();

        QMap<int, QList<double>> bySubdivision;
        for (const QtRuleBar::Tick &t : ticks) {
            // Rounding to three decimals removes the floating-point noise that the 11.811 factor
            // brings into the positions.
            bySubdivision[t.subdivision] << std::round(t.position * 1000) / 1000;
            // Tick length falls from 12 pixels for majors to 3 for the finest. base = 24 − length
            // − 2 ends every tick 2 pixels above the bottom edge; for example a major spans y 10
            // to 22.
            static const int lengths[] = {12, 6, 4, 3};
            QCOMPARE(t.length, lengths[t.subdivision]);
            QCOMPARE(t.base, 24 - t.length - 2);
            QCOMPARE(t.label.isEmpty(), t.subdivision != 0);
        }
        // 10 / 20 = 0.5 mm is finer than one unit: not drawn.
        QCOMPARE(bySubdivision.keys(), (QList<int>{0, 1, 2, 3}));
        // Each subdivision lists every position at its own step, including those shared with
        // coarser ones. Steps of 1, 2, 5 and 10 mm over 0–50 give 51, 26, 11 and 6 ticks.
        QCOMPARE(bySubdivision[3].size(), 51);
        QCOMPARE(bySubdivision[2].size(), 26);
        QCOMPARE(bySubdivision[1].size(), 11);
        QCOMPARE(bySubdivision[0], (QList<double>{0, 120, 240, 360, 480, 600}));
        QStringList labels;
        for (const QtRuleBar::Tick &t : ticks)
            if (!t.label.isEmpty())
                labels << t.label;
        QCOMPARE(labels, (QStringList{"0", "10", "20", "30", "40", "50"}));

        // Painted where computed: a major tick at 120, nothing half a millimetre on.
        const QImage image = render(ruler);
        // Pixel (120, 20) lies on the second major tick. Six pixels further is 0.5 mm on, where
        // nothing is drawn at either height.
        QCOMPARE(image.pixel(120, 20), DarkGray);
        QCOMPARE(image.pixel(126, 20), Background);
        QCOMPARE(image.pixel(126, 23), Background);
    }

    void subdivisionSteps_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("level");
        QTest::addColumn<QList<double>>("steps"); // ruler units per tick, finest first
        QTest::newRow("mm level 1: 2/2 = 1, 2/5 fractional") << 0 << 1 << QList<double>{1, 2};
        QTest::newRow("mm level 2: 2.5 mm not drawn") << 0 << 2 << QList<double>{1, 5};
        QTest::newRow("px level 1: one step forced to 1") << 1 << 1 << QList<double>{1, 2};
        QTest::newRow("px level 2: 5/5") << 1 << 2 << QList<double>{1, 5};
        QTest::newRow("px level 6") << 1 << 6 << QList<double>{1, 2, 10, 20, 100};
        QTest::newRow("in level 3") << 2 << 3 << QList<double>{1, 2, 4, 8};
        QTest::newRow("in level 1") << 2 << 1 << QList<double>{1, 2};
    }

    void subdivisionSteps()
    {
        QFETCH(int, unit);
        QFETCH(int, level);
        QFETCH(QList<double>, steps);
        AppUnit::setUnit(unit);
        // A range of 1000 × factor over 1000 pixels makes one widget pixel equal one ruler unit,
        // so position differences are steps in units.
        const double factor = QtRuleBar::metrics(unit).factor;
        QtRuleBar ruler(Qt::Vertical, nullptr);
        ruler.resize(24, 1000);
        ruler.setLevel(level);
        // 1000 ruler units over 1000 pixels: positions are ruler units.
        ruler.setRange(0.0, 1000 * factor, 1000 * factor);
        QMap<int, QList<double>> positions;
        for (const QtRuleBar::Tick &t : ruler.ticks())
            positions[t.subdivision] << t.position;
        QList<double> found;
        for (auto it = positions.cbegin(); it != positions.cend(); ++it)
            found.prepend(it.value().at(1) - it.value().at(0));
        for (double &s : found)
            s = std::round(s * 1000) / 1000;
        QCOMPARE(found, steps);
    }

    void labels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1500") << 1500.0 << "1500";
        // Only exact multiples of 1000 beyond ±1000 shorten to "k": 2000 becomes "2k", while 2500
        // and 1000 stay whole.
        QTest::newRow("2000") << 2000.0 << "2k";
        QTest::newRow("2500") << 2500.0 << "2500";
        QTest::newRow("-3000") << -3000.0 << "-3k";
        QTest::newRow("1000 stays") << 1000.0 << "1000";
        QTest::newRow("-1000 stays") << -1000.0 << "-1000";
        QTest::newRow("100000") << 100000.0 << "100k";
        QTest::newRow("truncated toward zero") << -12.7 << "-12";
    }

    void labels()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QtRuleBar::tickLabel(value), text);
    }

    // Without ticks the ruler still shows its background, band and mouse line.
    void noTicks_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("upper");
        // An empty tick list is expected in all four cases: the no-scale level, levels outside the
        // table in either direction, and a valid level over a zero-width range.
        QTest::newRow("no scale fits") << int(QtRuleBar::NoTicksLevel) << 500.0;
        QTest::newRow("level beyond the table") << 40 << 500.0;
        QTest::newRow("negative level") << -1 << 500.0;
        QTest::newRow("zero-width range") << 3 << 0.0;
    }

    void noTicks()
    {
        QFETCH(int, level);
        QFETCH(double, upper);
        QtRuleBar ruler(Qt::Horizontal, nullptr);
        ruler.resize(300, 24);
        ruler.setLevel(level);
        ruler.setRange(0.0, upper, upper);
        QVERIFY(ruler.ticks().isEmpty());
        // The cursor at x 50 draws a full-height dark line. Every other pixel must remain
        // background, so nothing else may be painted.
        ruler.setCursorPos(QPoint(50, 7));
        const QImage image = render(ruler);
        for (int x = 0; x < 300; ++x)
            for (int y = 0; y < 24; ++y)
                QCOMPARE(image.pixel(x, y), x == 50 ? DarkGray : Background);
    }

    void selectionBandAndMouseLine()
    {
        QtRuleBar horizontal(Qt::Horizontal, nullptr);
        horizontal.resize(400, 24);
        horizontal.setLevel(QtRuleBar::NoTicksLevel); // only band and line
        // With an offset of 100 at one scene pixel per widget pixel, the extent at x 200–300 lands
        // on widget x 100–200. So 150 is inside, 90 and 210 are outside, and 100 is the outline.
        horizontal.setRange(100.0, 500.0, 400.0);       // one scene pixel per widget pixel
        const QRectF extent(200.0, 0.0, 100.0, 40.0);
        horizontal.setItemsExtent(&extent);
        QVERIFY(horizontal.showsItemsExtent());
        horizontal.setCursorPos(QPoint(350, 3));
        QImage image = render(horizontal);
        QCOMPARE(image.pixel(150, 18), LightGray); // inside the band, lower half
        QCOMPARE(image.pixel(150, 5), Background); // upper half stays clear
        QCOMPARE(image.pixel(90, 18), Background);
        QCOMPARE(image.pixel(210, 18), Background);
        QCOMPARE(image.pixel(100, 18), DarkGray); // band outline
        QCOMPARE(image.pixel(350, 0), DarkGray);
        QCOMPARE(image.pixel(350, 23), DarkGray);

        // Passing nullptr removes the band.
        horizontal.setItemsExtent(nullptr);
        QVERIFY(!horizontal.showsItemsExtent());
        image = render(horizontal);
        QCOMPARE(image.pixel(150, 18), Background);

        QtRuleBar vertical(Qt::Vertical, nullptr);
        vertical.resize(24, 200);
        vertical.setLevel(QtRuleBar::NoTicksLevel);
        // At two scene pixels per widget pixel, the extent at y 100–200 lands on widget y 50–100.
        // The band fills only the right half, and the cursor at y 120 draws a line across the
        // whole width.
        vertical.setRange(0.0, 400.0, 400.0); // two scene pixels per widget pixel
        const QRectF tall(0.0, 100.0, 30.0, 100.0);
        vertical.setItemsExtent(&tall);
        vertical.setCursorPos(QPoint(3, 120));
        image = render(vertical);
        QCOMPARE(image.pixel(18, 75), LightGray);
        QCOMPARE(image.pixel(5, 75), Background);
        QCOMPARE(image.pixel(18, 40), Background);
        QCOMPARE(image.pixel(0, 120), DarkGray);
        QCOMPARE(image.pixel(23, 120), DarkGray);
    }

    void cornerBox_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("shown");
        // A double-click moves millimetres to inches and every other unit, unknown codes included,
        // to millimetres.
        QTest::newRow("mm -> in") << 0 << 2 << "in";
        QTest::newRow("in -> mm") << 2 << 0 << "mm";
        QTest::newRow("px -> mm") << 1 << 0 << "mm";
        QTest::newRow("unknown -> mm") << 7 << 0 << "mm";
    }

    void cornerBox()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, shown);
        AppUnit::setUnit(from);
        QtCornerBox box;
        box.resize(24, 24);
        QSignalSpy spy(&box, &QtCornerBox::changeUnit);
        QTest::mouseDClick(&box, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(AppUnit::unit(), to);
        // The new unit is also stored in the settings under Application/Unit.
        QCOMPARE(AppSettings::value("Application", "Unit").toInt(), to);
        QCOMPARE(QtCornerBox::unitText(AppUnit::unit()), shown);
        const QImage image = render(box);
        QCOMPARE(image.pixel(0, 0), Background);
        bool text = false;
        // Any pixel that differs from the background proves the unit text was painted; the corner
        // pixel stays background.
        for (int y = 0; y < 24 && !text; ++y)
            for (int x = 0; x < 24 && !text; ++x)
                text = image.pixel(x, y) != Background;
        QVERIFY(text);
    }

    void cornerBoxTexts()
    {
        QCOMPARE(QtCornerBox::unitText(AppUnit::MM), QStringLiteral("mm"));
        QCOMPARE(QtCornerBox::unitText(AppUnit::PX), QStringLiteral("px"));
        QCOMPARE(QtCornerBox::unitText(AppUnit::IN), QStringLiteral("in"));
        // An unknown unit code is shown as "mm".
        QCOMPARE(QtCornerBox::unitText(5), QStringLiteral("mm"));
    }
};

TOMBRA_TEST_MAIN(TestRulers)
#include "tst_rulers.moc"
