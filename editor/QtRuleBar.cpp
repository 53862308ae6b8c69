/*
 * Turns a scene range into ruler graduations and paints them. The range is held in scene pixels
 * and divided by unitFactor into ruler units. A level indexes the unit's table of major spacings:
 * computeLevel picks one that leaves room for the labels, and ticks() expands the range and level
 * into Tick records that paintEvent draws over the extent band. setRange and setLevel only store
 * their values, which take effect at the next paint.
 */
#include "editor/QtRuleBar.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace {

// Each table holds the scene pixels per ruler unit at 300 dpi, the major spacing in ruler units
// for each level, and the divisors that split a spacing into finer ticks. At 300 dpi a millimetre
// is 11.811 scene pixels; at 600 dpi unitFactor doubles this.
const QtRuleBar::UnitMetrics s_millimetre = {
    11.811,
    {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000},
    {1, 2, 5, 10, 20}};

const QtRuleBar::UnitMetrics s_pixel = {
    10.0,
    {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000},
    {1, 5, 10, 50, 100}};

const QtRuleBar::UnitMetrics s_inch = {
    30.0,
    {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768},
    {1, 2, 4, 8, 16}};

constexpr int LabelHeight = 24;

} // namespace

QtRuleBar::QtRuleBar(int orientation, DrawView *view, QWidget *parent)
    : QWidget(parent)
    , orientation(orientation)
    , m_pView(view)
    , background(240, 240, 240)
{
    // The family comes from the settings' cache: the font file is added to the
    // font database once per program run, not once per ruler.
    QFont rulerFont = font();
    rulerFont.setFamily(AppSettings::uiFontFamily());
    rulerFont.setWeight(QFont::Normal);
    rulerFont.setPixelSize(10);
    setFont(rulerFont);
}

const QtRuleBar::UnitMetrics &QtRuleBar::metrics(int unitCode)
{
    switch (unitCode) {
    case AppUnit::PX:
        return s_pixel;
    case AppUnit::IN:
        return s_inch;
    default:
        return s_millimetre;
    }
}

QString QtRuleBar::tickLabel(double v)
{
    // Truncates toward zero and shortens whole thousands from 2000 up: 2000 gives "2k" and -3000
    // gives "-3k", while 1000 and 2500 stay as written.
    const int n = int(v);
    if (std::abs(n) >= 2000 && n % 1000 == 0)
        return QString::asprintf("%dk", n / 1000);
    return QString::asprintf("%d", n);
}

void QtRuleBar::setRange(double lower, double upper, double size)
{
    rangeLower = lower;
    rangeUpper = upper;
    rangeSize = size;
}

void QtRuleBar::setLevel(int newLevel)
{
    level = newLevel;
}

int QtRuleBar::rulerLength() const
{
    return orientation == Qt::Horizontal ? width() : height();
}

int QtRuleBar::rulerThickness() const
{
    return orientation == Qt::Horizontal ? height() : width();
}

int QtRuleBar::computeLevel() const
{
    const UnitMetrics &t = metrics(AppUnit::unit());
    const double factor = unitFactor(m_dpi);
    const int h = QFontMetrics(font()).height();
    const int n = int(rulerLength() / factor);
    const double lo = rangeLower / factor;
    const double up = rangeUpper / factor;
    if (up - lo == 0.0)
        return level;
    // Widget pixels per ruler unit, from the length rounded down to whole ruler units; its sign
    // follows the direction of the range.
    const double increment = n * factor / (up - lo);
    const int digits = QString::number(qint64(std::ceil(rangeSize / factor))).size();
    for (int i = 0; i < ScaleCount; ++i) {
        // The first, finest spacing wider than two font heights per digit wins. With a 12-pixel
        // font, 3 digits and 4 pixels per millimetre the bound is 74, so 20 mm (80 pixels) gives
        // level 4.
        if (t.scales[i] * std::abs(increment) > 2 * h * digits + 2)
            return i;
    }
    return NoTicksLevel;
}

void QtRuleBar::setCursorPos(const QPoint &pos)
{
    cursorPos = pos;
    update();
}

void QtRuleBar::setItemsExtent(const QRectF *rect)
{
    if (rect) {
        itemsExtent = *rect;
        hasItemsExtent = true;
        update();
    } else {
        hasItemsExtent = false;
    }
}

double QtRuleBar::unitFactor(double dpi) const
{
    const int unit = AppUnit::unit();
    if (unit == AppUnit::PX)
        return s_pixel.factor;
    // For example, inches at 600 dpi give 600 × 30 / 300 = 60 scene pixels per ruler unit.
    return AppUnit::safeDpi(dpi) * metrics(unit).factor / 300.0;
}

void QtRuleBar::setDpi(double dpi)
{
    m_dpi = AppUnit::safeDpi(dpi);
}

QVector<QtRuleBar::Tick> QtRuleBar::ticks() const
{
    QVector<Tick> result;
    // Levels outside the scale table (the "no ticks" level among them) draw nothing.
    if (level < 0 || level >= ScaleCount)
        return result;

    const UnitMetrics &t = metrics(AppUnit::unit());
    const double factor = unitFactor(m_dpi);
    const int length = rulerLength();
    const int thickness = rulerThickness();
    const double lo = rangeLower / factor;
    const double up = rangeUpper / factor;
    if (up - lo == 0.0)
        return result;
    const double increment = length / (up - lo);

    int previous = 0;
    // Works from the finest subdivision to the coarsest, so coarser ticks are appended later and
    // paint over a finer tick at the same value.
    for (int i = SubdivisionCount - 1; i >= 0; --i) {
        // At level 1 the second divisor gives way to a step of one unit; the pixel table's 2 / 5
        // would otherwise give 0.4.
        const double step = (i == 1 && level == 1) ? 1.0 : t.scales[level] / t.subdivisions[i];
        // Steps below one unit or with a fraction, such as 50 / 20 = 2.5 mm, are skipped and leave
        // previous unchanged.
        if (step < 1.0 || step - std::floor(step) > 0.1)
            continue;
        // Each drawn subdivision is at least one pixel longer than the last one drawn. For
        // millimetres at level 3 on a 22-pixel ruler, steps 1, 2, 5 and 10 get lengths 2, 3, 5 and
        // 10.
        const int tickLength = qMax((thickness - 12) / (i + 1), previous + 1);
        previous = tickLength;
        // Widened outward to whole steps, so ticks reach both ends even when the range runs
        // backwards.
        const double first = std::floor(qMin(lo, up) / step) * step;
        const double last = std::ceil(qMax(lo, up) / step) * step;
        if (last < first)
            continue;
        const int base = thickness - tickLength - 2;
        for (qint64 k = 0;; ++k) {
            const double v = first + k * step;
            if (v > last)
                break;
            Tick tick{(v - lo) * increment, base, tickLength, i, QString()};
            if (i == 0)
                tick.label = tickLabel(v);
            result.append(tick);
        }
    }
    return result;
}

void QtRuleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), background);

    const int length = rulerLength();
    const double range = rangeUpper - rangeLower;
    if (hasItemsExtent && range != 0.0) {
        painter.setPen(Qt::darkGray);
        painter.setBrush(QBrush(Qt::lightGray, Qt::SolidPattern));
        // Widget pixels per scene pixel, because the band works on the scene range directly,
        // without ruler units.
        const double k = length / range;
        if (orientation == Qt::Horizontal) {
            // The band fills the lower half of a horizontal ruler and the right half of a vertical
            // one.
            painter.drawRect(QRectF(QPointF(k * (itemsExtent.left() - rangeLower), height() / 2),
                                    QPointF(k * (itemsExtent.right() - rangeLower), height())));
        } else {
            painter.drawRect(QRectF(QPointF(width() / 2, k * (itemsExtent.top() - rangeLower)),
                                    QPointF(width(), k * (itemsExtent.bottom() - rangeLower))));
        }
    }

    painter.setPen(Qt::darkGray);
    const QFontMetrics fm(font());
    for (const Tick &tick : ticks()) {
        const double p = tick.position;
        if (orientation == Qt::Horizontal)
            painter.drawLine(QLineF(p, tick.base, p, tick.base + tick.length));
        else
            painter.drawLine(QLineF(tick.base, p, tick.base + tick.length, p));
        if (tick.label.isEmpty())
            continue;
        const int w = fm.horizontalAdvance(tick.label);
        if (orientation == Qt::Horizontal) {
            painter.drawText(QRect(int(p - w / 2), 0, w, LabelHeight), Qt::AlignLeft | Qt::AlignTop,
                             tick.label);
        } else {
            painter.save();
            painter.translate(0, p);
            // A vertical ruler's label is turned a quarter turn about its tick and centred on it.
            painter.rotate(90);
            painter.drawText(QRect(-(w / 2), -LabelHeight / 2, w, LabelHeight), Qt::AlignRight,
                             tick.label);
            painter.restore();
        }
    }

    if (orientation == Qt::Horizontal)
        painter.drawLine(cursorPos.x(), 0, cursorPos.x(), height());
    else
        painter.drawLine(0, cursorPos.y(), width(), cursorPos.y());
}
