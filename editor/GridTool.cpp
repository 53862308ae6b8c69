#include "editor/GridTool.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

const QString kGroup = QStringLiteral("Application");

// Shared by every grid of the process.
QSizeF s_gridSize(10.0, 10.0);   // tenths of a millimetre
int s_gridUnit = AppUnit::MM;    // the unit whose grid size that is
QColor s_gridColor(Qt::lightGray);
bool s_showGrid = true;

// A stored grid length that is not a positive number becomes the minimum.
double usableGridLength(double tenths)
{
    return (std::isfinite(tenths) && tenths > 0.0) ? tenths : GridTool::MinimumGridSize;
}

// A unit's grid size as stored, a length that is not a positive number as
// the minimum.
QSizeF storedGridSize(const QVariant &stored)
{
    const QSizeF size = stored.toSizeF();
    return QSizeF(usableGridLength(size.width()), usableGridLength(size.height()));
}

// A stored resolution that is missing or unusable keeps the default.
double storedDpi(const AppSettings::Group &g, const QString &key)
{
    bool ok = false;
    const double dpi = g.value(key, AppUnit::DefaultDpi).toDouble(&ok);
    return ok ? AppUnit::safeDpi(dpi) : AppUnit::DefaultDpi;
}

// More lines than this in one paint would fill the card with grey.
constexpr double kMaxGridLines = 20000.0;

} // namespace

GridTool::GridTool()
{
    AppSettings::Group g(kGroup);
    m_dpiX = storedDpi(g, QStringLiteral("DocDpiX"));
    m_dpiY = storedDpi(g, QStringLiteral("DocDpiY"));
    s_gridUnit = AppUnit::unit();
    s_gridSize = storedGridSize(g.value(gridSizeKey(s_gridUnit), QSizeF(10.0, 10.0)));
    s_gridColor = g.value(QStringLiteral("GridColor"), QColor(Qt::lightGray)).value<QColor>();
    s_showGrid = g.value(QStringLiteral("ShowGrid"), true).toBool();
}

QString GridTool::gridSizeKey(int unit)
{
    switch (unit) {
    case AppUnit::PX:
        return QStringLiteral("GridSizePX");
    case AppUnit::IN:
        return QStringLiteral("GridSizeIN");
    default:
        return QStringLiteral("GridSizeMM");
    }
}

bool GridTool::showGrid() const
{
    return s_showGrid;
}

void GridTool::setShowGrid(bool on)
{
    if (on == s_showGrid)
        return;
    s_showGrid = on;
    AppSettings::setValue(kGroup, QStringLiteral("ShowGrid"), on);
    emit gridChanged();
}

void GridTool::setDpi(double x, double y)
{
    if (x == m_dpiX && y == m_dpiY)
        return;
    m_dpiX = x;
    m_dpiY = y;
    emit gridChanged();
}

void GridTool::setGridSize(double width, double height)
{
    // Below half a millimetre (or not a number) the grid keeps the minimum.
    const double w = (width >= AppUnit::toUnit(MinimumGridSize, m_dpiX))
                         ? AppUnit::fromUnit(width, m_dpiX) : MinimumGridSize;
    const double h = (height >= AppUnit::toUnit(MinimumGridSize, m_dpiY))
                         ? AppUnit::fromUnit(height, m_dpiY) : MinimumGridSize;
    s_gridSize = QSizeF(w, h);
    s_gridUnit = AppUnit::unit();
    AppSettings::setValue(kGroup, gridSizeKey(s_gridUnit), s_gridSize);
    emit gridChanged();
}

QSizeF GridTool::gridSizeTenths(int unit)
{
    if (unit == s_gridUnit)
        return s_gridSize;
    return storedGridSize(AppSettings::value(kGroup, gridSizeKey(unit), QSizeF(10.0, 10.0)));
}

void GridTool::setGridSizeTenths(int unit, const QSizeF &tenths)
{
    const QSizeF size(usableGridLength(tenths.width()), usableGridLength(tenths.height()));
    if (size == gridSizeTenths(unit))
        return;
    AppSettings::setValue(kGroup, gridSizeKey(unit), size);
    if (unit != s_gridUnit)
        return;
    s_gridSize = size;
    emit gridChanged();
}

QSizeF GridTool::gridSize() const
{
    return AppUnit::toUnitSize(s_gridSize, m_dpiX, m_dpiY);
}

QSizeF GridTool::gridSizeTenths()
{
    return s_gridSize;
}

void GridTool::setGridColor(const QColor &c)
{
    if (c == s_gridColor)
        return;
    s_gridColor = c;
    AppSettings::setValue(kGroup, QStringLiteral("GridColor"), c);
    emit gridChanged();
}

QColor GridTool::gridColor() const
{
    return s_gridColor;
}

void GridTool::drawGrid(QPainter *painter, const QRectF &r) const
{
    if (!s_showGrid || !painter)
        return;

    painter->setPen(QPen(QBrush(s_gridColor), m_lineWidth, Qt::DashLine));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);

    const double sx = m_dpiX * s_gridSize.width() * AppUnit::InchesPerTenth;
    const double sy = m_dpiY * s_gridSize.height() * AppUnit::InchesPerTenth;

    // A step that does not advance the coordinate would never end the loop,
    // and a step far below a pixel draws nothing one could see.
    if (std::isfinite(sx) && sx > 0.0 && r.width() / sx <= kMaxGridLines) {
        for (double x = r.left(); x < r.right(); x += sx) {
            painter->drawLine(QLineF(x, r.top(), x, r.bottom()));
            if (x + sx == x)
                break;
        }
    }
    if (std::isfinite(sy) && sy > 0.0 && r.height() / sy <= kMaxGridLines) {
        for (double y = r.top(); y < r.bottom(); y += sy) {
            painter->drawLine(QLineF(r.left(), y, r.right(), y));
            if (y + sy == y)
                break;
        }
    }

    painter->restore();
}
