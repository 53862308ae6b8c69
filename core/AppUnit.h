#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

// The unit in which lengths are shown to the user, and the conversions
// between it, tenths of a millimetre (the stored unit of item lengths) and
// pixels at a document resolution.
//
// A resolution outside 1 to 10000 dpi (or not a number) is never used to
// convert: such a value is taken as the default document resolution (300
// dpi). No conversion returns infinity or NaN.
class AppUnit
{
public:
    enum Unit { MM = 0, PX = 1, IN = 2 };

    static constexpr double TenthsPerInch = 254.0;
    static constexpr double InchesPerTenth = 0.003937;
    static constexpr double TenthsPerMM = 10.0;
    static constexpr double MMPerTenth = 0.1;
    static constexpr double InchesPerMM = 0.03937;
    static constexpr double DefaultDpi = 300.0;
    static constexpr double MinDpi = 1.0;
    static constexpr double MaxDpi = 10000.0;

    static AppUnit *instance();

    // While one lives on a thread, lengths pass the conversions to and from
    // the unit shown (toUnit, fromUnit and the point and size forms)
    // unchanged: properties that show lengths in the unit are read and
    // written as stored, in tenths of a millimetre. What an undo step keeps
    // of an item it reads and puts back so, whatever unit is shown between.
    class StoredLengths
    {
    public:
        StoredLengths();
        ~StoredLengths();
        StoredLengths(const StoredLengths &) = delete;
        StoredLengths &operator=(const StoredLengths &) = delete;
    };

    static int unit();
    static QString suffix();
    static double step();
    static void setUnit(int code);
    static QString unitSuffix(int code);
    static double unitStep(int code);

    // Whether dpi is a resolution a document may have: 1 to 10000.
    static bool isUsableDpi(double dpi);
    // A usable resolution: dpi itself when it is usable, else 300.
    static double safeDpi(double dpi);
    // A conversion result as a finite number: NaN becomes 0, an overflow the
    // largest finite value of its sign.
    static double finite(double v);

    static double toUnit(double v, double dpi);
    static double fromUnit(double v, double dpi);
    static QSizeF toUnitSize(const QSizeF &s, double dpiX, double dpiY);
    static QPointF toUnitPoint(const QPointF &p, double dpiX, double dpiY);
    static QSizeF fromUnitSize(const QSizeF &s, double dpiX, double dpiY);
    static QPointF fromUnitPoint(const QPointF &p, double dpiX, double dpiY);
    static double mmToUnit(double v, double dpi);
    static QPointF mmToUnitPoint(const QPointF &p, double dpiX, double dpiY);
    static double unitToPixels(double v, double dpi);
    static double pixelsToUnit(double v, double dpi);
    static double stepInPixels(double dpi);

    // Tenths of a millimetre and pixels at a resolution, the item conventions.
    static double tenthsToPixels(double tenths, double dpi);
    static double pixelsToTenths(double pixels, double dpi);

private:
    AppUnit() = default;
};
