/*
 * Keeps the shown unit process-wide in file-level statics (code, suffix, step) and converts
 * lengths between stored tenths of a millimetre, millimetres, pixels and that unit. Until
 * instance() reads the stored code from the settings, the statics hold the millimetre defaults.
 * Every conversion passes its resolution through safeDpi() and its result through finite(). A
 * StoredLengths guard on the calling thread makes toUnit, fromUnit and their point and size forms
 * return lengths unchanged.
 */
#include "core/AppUnit.h"

#include "core/AppSettings.h"

#include <QMutex>
#include <QMutexLocker>
#include <cmath>
#include <limits>

namespace {
QMutex s_mutex;
AppUnit *s_instance = nullptr;
int s_unit = AppUnit::MM;
QString s_suffix = QStringLiteral(" mm");
double s_step = 0.1;
// StoredLengths guards alive on this thread.
thread_local int s_storedLengths = 0;
} // namespace

AppUnit::StoredLengths::StoredLengths()
{
    // A count rather than a flag, so guards nest: lengths stay unchanged until the last guard on
    // the thread ends.
    ++s_storedLengths;
}

AppUnit::StoredLengths::~StoredLengths()
{
    --s_storedLengths;
}

AppUnit *AppUnit::instance()
{
    QMutexLocker lock(&s_mutex);
    if (!s_instance) {
        s_instance = new AppUnit;
        bool ok = false;
        const int code = AppSettings::value(QStringLiteral("Application"), QStringLiteral("Unit"), 0)
                             .toInt(&ok);
        // A stored value that is not a number falls back to MM; a number outside the three codes
        // is kept, and the suffix, step and conversions then treat it as millimetres through their
        // default branches.
        s_unit = ok ? code : MM;
        s_suffix = unitSuffix(s_unit);
        s_step = unitStep(s_unit);
    }
    return s_instance;
}

int AppUnit::unit() { return s_unit; }
QString AppUnit::suffix() { return s_suffix; }
double AppUnit::step() { return s_step; }

QString AppUnit::unitSuffix(int code)
{
    switch (code) {
    case PX:
        return QStringLiteral(" px");
    case IN:
        return QStringLiteral(" \"");
    default:
        return QStringLiteral(" mm");
    }
}

double AppUnit::unitStep(int code)
{
    switch (code) {
    case PX:
        return 1.0;
    case IN:
        return 0.01;
    default:
        return 0.1;
    }
}

void AppUnit::setUnit(int code)
{
    // An unchanged code returns early and writes nothing to the settings.
    if (code == s_unit)
        return;
    QMutexLocker lock(&s_mutex);
    s_unit = code;
    s_suffix = unitSuffix(code);
    s_step = unitStep(code);
    // Stored so that the next start's instance() reads it back.
    AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Unit"), code);
}

bool AppUnit::isUsableDpi(double dpi)
{
    return dpi >= MinDpi && dpi <= MaxDpi; // false for NaN too
}

double AppUnit::safeDpi(double dpi)
{
    return isUsableDpi(dpi) ? dpi : DefaultDpi;
}

double AppUnit::finite(double v)
{
    if (std::isnan(v))
        return 0.0;
    const double largest = std::numeric_limits<double>::max();
    // Example: 1e308 times 300 overflows to infinity and comes back as the largest double;
    // negative infinity becomes its negative.
    return v > largest ? largest : (v < -largest ? -largest : v);
}

double AppUnit::toUnit(double v, double dpi)
{
    if (s_storedLengths > 0)
        return finite(v);
    switch (s_unit) {
    case PX:
        // Example: 100 tenths (10 mm) at 300 dpi give 100 * 300 * 0.003937 = 118.11 px, 0.3937 in
        // inches, 10 in millimetres.
        return finite(v * safeDpi(dpi) * InchesPerTenth);
    case IN:
        return finite(v * InchesPerTenth);
    default:
        return finite(v * MMPerTenth);
    }
}

double AppUnit::fromUnit(double v, double dpi)
{
    if (s_storedLengths > 0)
        return finite(v);
    switch (s_unit) {
    case PX:
        // Inverse of toUnit: 118.11 px at 300 dpi give 118.11 * 254 / 300 = 99.9998 tenths, since
        // 0.003937 is rounded from 1/254.
        return finite(v * TenthsPerInch / safeDpi(dpi));
    case IN:
        return finite(v * TenthsPerInch);
    default:
        return finite(v * TenthsPerMM);
    }
}

QSizeF AppUnit::toUnitSize(const QSizeF &s, double dpiX, double dpiY)
{
    return QSizeF(toUnit(s.width(), dpiX), toUnit(s.height(), dpiY));
}

QPointF AppUnit::toUnitPoint(const QPointF &p, double dpiX, double dpiY)
{
    return QPointF(toUnit(p.x(), dpiX), toUnit(p.y(), dpiY));
}

QSizeF AppUnit::fromUnitSize(const QSizeF &s, double dpiX, double dpiY)
{
    return QSizeF(fromUnit(s.width(), dpiX), fromUnit(s.height(), dpiY));
}

QPointF AppUnit::fromUnitPoint(const QPointF &p, double dpiX, double dpiY)
{
    return QPointF(fromUnit(p.x(), dpiX), fromUnit(p.y(), dpiY));
}

double AppUnit::mmToUnit(double v, double dpi)
{
    switch (s_unit) {
    case PX:
        // Millimetres go through tenths: 10 mm become 100 tenths, then 118.11 px at 300 dpi.
        return finite(safeDpi(dpi) * (v * TenthsPerMM) * InchesPerTenth);
    case IN:
        return finite(v * InchesPerMM);
    default:
        return finite(v);
    }
}

QPointF AppUnit::mmToUnitPoint(const QPointF &p, double dpiX, double dpiY)
{
    return QPointF(mmToUnit(p.x(), dpiX), mmToUnit(p.y(), dpiY));
}

double AppUnit::unitToPixels(double v, double dpi)
{
    switch (s_unit) {
    case PX:
        return finite(v);
    case IN:
        return finite(v * safeDpi(dpi));
    default:
        return finite(safeDpi(dpi) * (v * TenthsPerMM) * InchesPerTenth);
    }
}

double AppUnit::pixelsToUnit(double v, double dpi)
{
    switch (s_unit) {
    case PX:
        return finite(v);
    case IN:
        return finite(v / safeDpi(dpi));
    default:
        // Pixels to tenths, then tenths to millimetres: 118.11 px at 300 dpi give about 10 mm.
        return finite((v * TenthsPerInch / safeDpi(dpi)) * MMPerTenth);
    }
}

double AppUnit::stepInPixels(double dpi)
{
    switch (s_unit) {
    case PX:
        return finite(s_step);
    case IN:
        return finite(s_step * safeDpi(dpi));
    default:
        // The step of one arrow press on screen: 0.1 mm at 300 dpi is 300 * 1 * 0.003937 = 1.18
        // px, 0.01 inch is 3 px, and the pixel step is 1.
        return finite(safeDpi(dpi) * (TenthsPerMM * s_step) * InchesPerTenth);
    }
}

double AppUnit::tenthsToPixels(double tenths, double dpi)
{
    // Ignores the shown unit and any StoredLengths guard; only the resolution matters.
    return finite(safeDpi(dpi) * tenths * InchesPerTenth);
}

double AppUnit::pixelsToTenths(double pixels, double dpi)
{
    return finite(pixels * TenthsPerInch / safeDpi(dpi));
}
