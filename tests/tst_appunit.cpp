/*
 * Tests AppUnit, which converts lengths kept in tenths of a millimetre to and from the display
 * unit (millimetres, inches or pixels) at a given dpi and stores the chosen unit under
 * Application/Unit. All tests share AppUnit's static unit, so each sets the unit it needs before
 * it checks anything. initTestCase seeds the stored setting before the first instance() call, and
 * unit() then reports that seeded code. Expected values use 0.003937 inches per tenth, so a round
 * trip is off by a fixed factor and is not exact.
 */
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"

#include <QFile>

#include <limits>

class TestAppUnit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Start from a stored unit outside the known codes: it stays, and
        // everything behaves as millimetres.
        AppSettings::setValue("Application", "Unit", 7);
        AppUnit::instance();
        QCOMPARE(AppUnit::unit(), 7);
        QCOMPARE(AppUnit::suffix(), QString(" mm"));
        QCOMPARE(AppUnit::step(), 0.1);
        // In millimetres the dpi plays no part: 254 tenths × 0.1 = 25.4.
        QCOMPARE(AppUnit::toUnit(254, 300), 25.4);
    }

    void suffixes()
    {
        QCOMPARE(AppUnit::unitSuffix(AppUnit::MM), QString(" mm"));
        QCOMPARE(AppUnit::unitSuffix(AppUnit::PX), QString(" px"));
        QCOMPARE(AppUnit::unitSuffix(AppUnit::IN), QString(" \""));
        // Negative codes get the millimetre suffix, as the stored code 7 does.
        QCOMPARE(AppUnit::unitSuffix(-3), QString(" mm"));
    }

    void conversions_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("toUnit254");
        QTest::addColumn<double>("fromUnitValue");
        QTest::addColumn<double>("fromUnitResult");
        QTest::addColumn<double>("stepPixels");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("step");
        // 254 tenths shown in each unit; a typed value back to tenths; one step in pixels at 300 dpi.
        QTest::newRow("mm") << int(AppUnit::MM) << 25.4 << 1.0 << 10.0 << 300 * (10 * 0.1) * 0.003937 << " mm" << 0.1;
        // 254 tenths × 0.003937 = 0.999998 inch; one inch typed back gives 254 tenths; a 0.01 inch
        // step at 300 dpi is 3 pixels.
        QTest::newRow("in") << int(AppUnit::IN) << 254 * 0.003937 << 1.0 << 254.0 << 0.01 * 300 << " \"" << 0.01;
        // 254 tenths at 300 dpi gives 299.9994 pixels, yet 300 pixels typed back gives exactly 254
        // tenths.
        QTest::newRow("px") << int(AppUnit::PX) << 254 * 300 * 0.003937 << 300.0 << 254.0 << 1.0 << " px" << 1.0;
    }

    void conversions()
    {
        QFETCH(int, unit);
        QFETCH(double, toUnit254);
        QFETCH(double, fromUnitValue);
        QFETCH(double, fromUnitResult);
        QFETCH(double, stepPixels);
        QFETCH(QString, suffix);
        QFETCH(double, step);
        AppUnit::setUnit(unit);
        QCOMPARE(AppUnit::unit(), unit);
        QCOMPARE(AppUnit::suffix(), suffix);
        QCOMPARE(AppUnit::step(), step);
        QCOMPARE(AppUnit::toUnit(254, 300), toUnit254);
        QCOMPARE(AppUnit::fromUnit(fromUnitValue, 300), fromUnitResult);
        QCOMPARE(AppUnit::stepInPixels(300), stepPixels);
        // setUnit also writes the new code to the settings.
        QCOMPARE(AppSettings::value("Application", "Unit").toInt(), unit);
    }

    void exactValuesFromTheWorkedExamples()
    {
        AppUnit::setUnit(AppUnit::IN);
        QCOMPARE(AppUnit::toUnit(254, 300), 0.999998);
        AppUnit::setUnit(AppUnit::PX);
        QCOMPARE(AppUnit::toUnit(254, 300), 299.9994);
        AppUnit::setUnit(AppUnit::MM);
        // The millimetre step of 0.1 mm is one tenth, which is 300 × 1 × 0.003937 = 1.1811 pixels.
        QCOMPARE(AppUnit::stepInPixels(300), 1.1811);
        // There and back with the shortened factor multiplies by 0.999998.
        AppUnit::setUnit(AppUnit::PX);
        // 1000 tenths gives 1181.1 pixels, which comes back as 999.998 tenths, not 1000.
        QCOMPARE(AppUnit::fromUnit(AppUnit::toUnit(1000, 300), 300), 1000 * 254 * 0.003937);
    }

    void pairsUseTheirOwnResolution()
    {
        AppUnit::setUnit(AppUnit::PX);
        // Width uses the first resolution and height the second, so the same 254 tenths gives
        // 299.9994 and 599.9988 pixels.
        const QSizeF s = AppUnit::toUnitSize(QSizeF(254, 254), 300, 600);
        QCOMPARE(s.width(), 254 * 300 * 0.003937);
        QCOMPARE(s.height(), 254 * 600 * 0.003937);
        const QPointF p = AppUnit::fromUnitPoint(QPointF(300, 600), 300, 600);
        QCOMPARE(p, QPointF(254, 254));
        QCOMPARE(AppUnit::mmToUnit(25.4, 300), 300 * (25.4 * 10) * 0.003937);
        QCOMPARE(AppUnit::unitToPixels(12, 300), 12.0);
        QCOMPARE(AppUnit::pixelsToUnit(12, 300), 12.0);
        AppUnit::setUnit(AppUnit::MM);
        // 300 pixels at 300 dpi is 254 tenths, shown as 25.4 mm.
        QCOMPARE(AppUnit::pixelsToUnit(300, 300), (300 * 254 / 300.0) * 0.1);
        QCOMPARE(AppUnit::mmToUnitPoint(QPointF(1, 2), 300, 300), QPointF(1, 2));
        AppUnit::setUnit(AppUnit::IN);
        // 10 mm is 100 tenths, which is 0.3937 inch.
        QCOMPARE(AppUnit::mmToUnit(10, 300), 10 * 0.03937);
        QCOMPARE(AppUnit::unitToPixels(2, 300), 600.0);
    }

    // Resolutions outside 1 to 10000 dpi convert as 300 dpi.
    void unusableResolutionNeverReachesAConversion_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -300.0;
        QTest::newRow("nan") << qQNaN();
        QTest::newRow("infinite") << qInf();
        QTest::newRow("below one") << 1e-9;
        QTest::newRow("above 10000") << 1e9;
    }

    void unusableResolutionNeverReachesAConversion()
    {
        QFETCH(double, dpi);
        AppUnit::setUnit(AppUnit::PX);
        // A bad dpi gives the same result as 300 dpi, not a division by zero or a NaN.
        QCOMPARE(AppUnit::fromUnit(300, dpi), AppUnit::fromUnit(300, 300));
        QCOMPARE(AppUnit::toUnit(254, dpi), AppUnit::toUnit(254, 300));
        AppUnit::setUnit(AppUnit::IN);
        // At the 300 dpi fallback, 300 pixels is exactly one inch.
        QCOMPARE(AppUnit::pixelsToUnit(300, dpi), 1.0);
        QVERIFY(qIsFinite(AppUnit::stepInPixels(dpi)));
        AppUnit::setUnit(AppUnit::MM);
        QVERIFY(qIsFinite(AppUnit::pixelsToUnit(300, dpi)));
        // With the 300 dpi fallback, 300 pixels comes back as exactly 254 tenths.
        QCOMPARE(AppUnit::pixelsToTenths(300, dpi), 254.0);
        QCOMPARE(AppUnit::safeDpi(dpi), 300.0);
        QVERIFY(!AppUnit::isUsableDpi(dpi));
    }

    void limitsOfAUsableResolution()
    {
        QVERIFY(AppUnit::isUsableDpi(1.0));
        QVERIFY(AppUnit::isUsableDpi(10000.0));
        QCOMPARE(AppUnit::safeDpi(600.0), 600.0);
    }

    // Lengths at the edge of the number range never turn into infinity.
    void conversionsStayFinite()
    {
        // The largest double times 10000 dpi would overflow, so every conversion must clamp its
        // result. Infinite and NaN inputs must also come out finite.
        const double huge = std::numeric_limits<double>::max();
        for (int unit : {AppUnit::MM, AppUnit::PX, AppUnit::IN}) {
            AppUnit::setUnit(unit);
            for (double v : {huge, -huge, qInf(), qQNaN()}) {
                for (double r : {AppUnit::toUnit(v, 10000), AppUnit::fromUnit(v, 1), AppUnit::mmToUnit(v, 10000),
                                 AppUnit::unitToPixels(v, 10000), AppUnit::pixelsToUnit(v, 1),
                                 AppUnit::tenthsToPixels(v, 10000), AppUnit::pixelsToTenths(v, 1)})
                    QVERIFY2(qIsFinite(r), qPrintable(QString("unit %1 value %2").arg(unit).arg(v)));
            }
        }
        // Leaves millimetres set so that later tests start from the default unit.
        AppUnit::setUnit(AppUnit::MM);
    }

    void settingTheCurrentUnitWritesNothing()
    {
        AppUnit::setUnit(AppUnit::MM);
        // The key is removed after the first call, so a second call to the same unit would have to
        // write it again if it wrote at all.
        AppSettings::remove("Application", "Unit");
        AppUnit::setUnit(AppUnit::MM);
        QVERIFY(!AppSettings::contains("Application", "Unit"));
    }
};

// Expands to the test runner's main for this class.
TOMBRA_TEST_MAIN(TestAppUnit)
#include "tst_appunit.moc"
