/*
 * Tests GridTool: its defaults, stored values that fall back to usable ones, and grid sizes kept
 * per unit in tenths of a millimetre with a 0.5 mm minimum. It also covers the settings shared
 * between grids, the change signals and the lines drawGrid produces. Lines are captured by
 * painting onto LineRecorder, whose engine records each line together with the pen in force, and
 * drawnLines returns them once the painter has ended. init() clears the shared settings and
 * selects millimetres before each test.
 */
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "editor/GridTool.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSignalSpy>

namespace {

// A paint device that records the lines drawn on it.
class LineRecorder : public QPaintDevice
{
public:
    class Engine : public QPaintEngine
    {
    public:
        // Claiming AllFeatures means QPainter emulates nothing and hands lines straight to
        // drawLines.
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // QPainter reports pen changes through updateState before drawing, and keeping the latest
        // pen lets each recorded line carry the pen it was drawn with.
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & QPaintEngine::DirtyPen)
                pen = state.pen();
        }
        // drawPixmap is pure virtual in QPaintEngine, so it must be overridden even though nothing
        // here draws pixmaps.
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        // Lines are recorded in drawing order with one pen appended for each line, so the two
        // lists stay index-aligned.
        void drawLines(const QLineF *lines, int count) override
        {
            for (int i = 0; i < count; ++i) {
                this->lines.append(lines[i]);
                pens.append(pen);
            }
        }
        Type type() const override { return QPaintEngine::User; }
        QPen pen;
        QList<QLineF> lines;
        QList<QPen> pens;
    };

    QPaintEngine *paintEngine() const override { return &engine; }
    // Fixed metrics describe a 2000 by 2000 pixel device at 96 dpi, large enough for the
    // rectangles the tests draw over.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: case PdmHeight: return 2000;
        case PdmWidthMM: case PdmHeightMM: return 500;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }
    // The engine is mutable because the const paintEngine() must hand out a modifiable engine.
    mutable Engine engine;
};

// Draws the grid over rect on a fresh recorder and returns the lines, filling pens with the
// matching pen list when one is given. Ending the painter first ensures every line has been
// recorded before the lists are read.
QList<QLineF> drawnLines(const GridTool &grid, const QRectF &rect, QList<QPen> *pens = nullptr)
{
    LineRecorder device;
    QPainter painter(&device);
    grid.drawGrid(&painter, rect);
    painter.end();
    if (pens)
        *pens = device.engine.pens;
    return device.engine.lines;
}

} // namespace

class TestGridTool : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        AppSettings::settings()->clear();
        AppUnit::setUnit(AppUnit::MM);
    }

    void defaultsWithoutSettings()
    {
        GridTool grid;
        QCOMPARE(grid.dpiX(), 300.0);
        QCOMPARE(grid.dpiY(), 300.0);
        QCOMPARE(grid.lineWidth(), 0.2);
        // The grid size is stored in tenths of a millimetre, 10 being 1 mm, and gridSize reports
        // it in the current unit.
        QCOMPARE(GridTool::gridSizeTenths(), QSizeF(10, 10));
        QCOMPARE(grid.gridSize(), QSizeF(1, 1)); // millimetres
        QCOMPARE(grid.gridColor(), QColor(Qt::lightGray));
        QVERIFY(grid.showGrid());
    }

    // Stored values that cannot be used fall back to usable ones.
    void unusableStoredValues_data()
    {
        QTest::addColumn<QVariant>("size");
        QTest::addColumn<QVariant>("dpi");
        QTest::addColumn<QSizeF>("expectedSize");
        QTest::addColumn<double>("expectedDpi");
        // Zero or negative parts fall back to the 5 tenth minimum one dimension at a time (-4
        // becomes 5 while 20 stays). Text falls back as a whole, and a resolution that is not
        // positive becomes 300.
        QTest::newRow("zero size, zero dpi") << QVariant(QSizeF(0, 0)) << QVariant(0.0) << QSizeF(5, 5) << 300.0;
        QTest::newRow("negative") << QVariant(QSizeF(-4, 20)) << QVariant(-600.0) << QSizeF(5, 20) << 300.0;
        QTest::newRow("not a size") << QVariant("wide") << QVariant("high") << QSizeF(5, 5) << 300.0;
        QTest::newRow("usable") << QVariant(QSizeF(25, 7.5)) << QVariant(600.0) << QSizeF(25, 7.5) << 600.0;
    }
    void unusableStoredValues()
    {
        QFETCH(QVariant, size);
        QFETCH(QVariant, dpi);
        QFETCH(QSizeF, expectedSize);
        QFETCH(double, expectedDpi);
        AppSettings::setValue("Application", "GridSizeMM", size);
        AppSettings::setValue("Application", "DocDpiX", dpi);
        AppSettings::setValue("Application", "DocDpiY", dpi);
        GridTool grid;
        QCOMPARE(GridTool::gridSizeTenths(), expectedSize);
        QCOMPARE(grid.dpiX(), expectedDpi);
        QCOMPARE(grid.dpiY(), expectedDpi);
        // Drawing always ends, with a step of at least half a millimetre.
        const QList<QLineF> lines = drawnLines(grid, QRectF(0, 0, 1012, 648));
        QVERIFY(!lines.isEmpty());
        QVERIFY(lines.size() < 400);
    }

    void setGridSizeKeepsTheMinimum_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QSizeF>("input");
        QTest::addColumn<QSizeF>("stored");
        QTest::addColumn<QString>("key");
        // Input is in the current unit and stored in tenths of a millimetre, with each dimension
        // raised to at least 5 tenths (0.5 mm).
        QTest::newRow("mm below minimum") << int(AppUnit::MM) << QSizeF(0.2, 0.2) << QSizeF(5, 5) << "GridSizeMM";
        QTest::newRow("mm") << int(AppUnit::MM) << QSizeF(2, 1) << QSizeF(20, 10) << "GridSizeMM";
        QTest::newRow("mm exact minimum") << int(AppUnit::MM) << QSizeF(0.5, 3) << QSizeF(5, 30) << "GridSizeMM";
        QTest::newRow("mm zero and negative") << int(AppUnit::MM) << QSizeF(0, -1) << QSizeF(5, 5) << "GridSizeMM";
        // 0.1 in is 25.4 tenths, while 0.01 in is 2.54 tenths, below the minimum, so it becomes 5.
        QTest::newRow("inch") << int(AppUnit::IN) << QSizeF(0.1, 0.01) << QSizeF(25.4, 5) << "GridSizeIN";
        // Pixels convert at the default 300 dpi and 254 tenths per inch: 118.11 px is about 100
        // tenths, and 3 px is 2.54 tenths, which is raised to 5.
        QTest::newRow("pixel") << int(AppUnit::PX) << QSizeF(118.11, 3) << QSizeF(118.11 * 254 / 300, 5)
                               << "GridSizePX";
    }
    void setGridSizeKeepsTheMinimum()
    {
        QFETCH(int, unit);
        QFETCH(QSizeF, input);
        QFETCH(QSizeF, stored);
        QFETCH(QString, key);
        AppUnit::setUnit(unit);
        GridTool grid;
        QSignalSpy changed(&grid, &GridTool::gridChanged);
        grid.setGridSize(input.width(), input.height());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(GridTool::gridSizeTenths(), stored);
        // Each unit saves under its own settings key.
        QCOMPARE(AppSettings::value("Application", key).toSizeF(), stored);
    }

    void eachUnitRemembersItsOwnGrid()
    {
        GridTool grid;
        // 2 mm is saved under the millimetre key and 0.1 in under the inch key; a grid built under
        // each unit then reads back its own value.
        grid.setGridSize(2, 2); // 2 mm
        AppUnit::setUnit(AppUnit::IN);
        grid.setGridSize(0.1, 0.1); // a tenth of an inch
        AppUnit::setUnit(AppUnit::MM);
        GridTool mmGrid;
        QCOMPARE(GridTool::gridSizeTenths(), QSizeF(20, 20));
        AppUnit::setUnit(AppUnit::IN);
        GridTool inGrid;
        QCOMPARE(GridTool::gridSizeTenths(), QSizeF(25.4, 25.4));
        // gridSize converts 25.4 tenths back to inches at 0.003937 inch per tenth, giving 0.1.
        QCOMPARE(inGrid.gridSize(), QSizeF(25.4 * 0.003937, 25.4 * 0.003937));
    }

    void settersSaveAndSignalOnlyOnChange()
    {
        GridTool grid;
        GridTool other;
        QSignalSpy changed(&grid, &GridTool::gridChanged);
        QSignalSpy otherChanged(&other, &GridTool::gridChanged);

        // Each of these calls repeats the current value, so no signal is sent and no ShowGrid key
        // is written.
        grid.setShowGrid(true);
        grid.setGridColor(QColor(Qt::lightGray));
        grid.setDpi(300, 300);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!AppSettings::contains("Application", "ShowGrid"));

        grid.setShowGrid(false);
        QCOMPARE(AppSettings::value("Application", "ShowGrid").toBool(), false);
        // Shared: the other grid sees the change and has nothing left to change.
        QVERIFY(!other.showGrid());
        other.setShowGrid(false);
        QCOMPARE(otherChanged.count(), 0);

        grid.setGridColor(Qt::red);
        QCOMPARE(AppSettings::value("Application", "GridColor").value<QColor>(), QColor(Qt::red));
        QCOMPARE(other.gridColor(), QColor(Qt::red));

        grid.setDpi(300, 600);
        QCOMPARE(grid.dpiY(), 600.0);
        // Three real changes (visibility, colour and resolution) give three signals.
        QCOMPARE(changed.count(), 3);
    }

    void gridLines()
    {
        GridTool grid;
        QList<QPen> pens;
        // With the defaults, a 1 mm step at 300 dpi is 11.811 pixels. Over 1012 pixels that puts
        // vertical lines at steps 0 to 85, which is 86 lines, and over 648 pixels it gives 55
        // horizontal lines.
        const QList<QLineF> lines = drawnLines(grid, QRectF(0, 0, 1012, 648), &pens);
        QList<QLineF> vertical, horizontal;
        for (const QLineF &l : lines)
            (l.x1() == l.x2() ? vertical : horizontal).append(l);
        QCOMPARE(vertical.size(), 86);
        QCOMPARE(horizontal.size(), 55);
        QCOMPARE(vertical.first(), QLineF(0, 0, 0, 648));
        QCOMPARE(horizontal.first(), QLineF(0, 0, 1012, 0));
        const double step = 300 * 10 * 0.003937;
        QVERIFY(qAbs(vertical.at(1).x1() - step) < 1e-9);
        QVERIFY(qAbs(vertical.last().x1() - 85 * step) < 1e-6);
        QVERIFY(vertical.last().x1() < 1012);
        // Grid lines use a dashed light grey pen of width 0.2.
        QCOMPARE(pens.first().style(), Qt::DashLine);
        QCOMPARE(pens.first().widthF(), 0.2);
        QCOMPARE(pens.first().color(), QColor(Qt::lightGray));

        grid.setShowGrid(false);
        QVERIFY(drawnLines(grid, QRectF(0, 0, 1012, 648)).isEmpty());
    }

    // A step that is not a positive number draws no lines in that direction
    // instead of looping for ever.
    void unusableStepDrawsNothing()
    {
        GridTool grid;
        // A zero horizontal resolution gives a zero step, so only the 55 horizontal lines are
        // drawn.
        grid.setDpi(0, 300);
        QList<QLineF> lines = drawnLines(grid, QRectF(0, 0, 1012, 648));
        QCOMPARE(lines.size(), 55);
        for (const QLineF &l : lines)
            QCOMPARE(l.y1(), l.y2());
        // A negative vertical resolution drops the horizontal lines, leaving the 86 vertical ones.
        grid.setDpi(300, -300);
        QCOMPARE(drawnLines(grid, QRectF(0, 0, 1012, 648)).size(), 86);
        // NaN and infinity give no usable step in either direction, so nothing is drawn.
        grid.setDpi(qQNaN(), qInf());
        QVERIFY(drawnLines(grid, QRectF(0, 0, 1012, 648)).isEmpty());
    }
};

TOMBRA_TEST_MAIN(TestGridTool)
#include "tst_drawscene_grid.moc"
