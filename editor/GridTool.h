#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// The grid of one card side. Its size, colour and visibility are shared by
// every side of every open document and follow the settings again whenever a
// grid is constructed; only the resolution and the line width belong to the
// grid object itself.
class GridTool : public QObject
{
    Q_OBJECT
public:
    GridTool();

    // Grid shown (process-wide).
    bool showGrid() const;
    void setShowGrid(bool on);

    double dpiX() const { return m_dpiX; }
    double dpiY() const { return m_dpiY; }
    void setDpi(double x, double y);

    // Pen width of the lines in scene units; the view keeps it constant on
    // the screen whatever the zoom.
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width) { m_lineWidth = width; }

    // The grid size in the current unit; stored in tenths of a millimetre,
    // never below half a millimetre. Each unit keeps a grid size of its own:
    // this is the one of the unit shown.
    void setGridSize(double width, double height);
    QSizeF gridSize() const;
    // The stored grid size in tenths of a millimetre.
    static QSizeF gridSizeTenths();
    // The stored grid size of a unit, tenths of a millimetre, whatever unit
    // is shown; setting it changes the grid drawn only when it is the unit
    // whose grid is drawn.
    static QSizeF gridSizeTenths(int unit);
    void setGridSizeTenths(int unit, const QSizeF &tenths);
    // The settings key (group "Application") of the grid size of a unit.
    static QString gridSizeKey(int unit);

    void setGridColor(const QColor &c);
    QColor gridColor() const;

    void drawGrid(QPainter *painter, const QRectF &rect) const;

    // Smallest grid step, tenths of a millimetre.
    static constexpr double MinimumGridSize = 5.0;

signals:
    void gridChanged();

private:
    double m_lineWidth = 0.2;
    double m_dpiX = 300.0;
    double m_dpiY = 300.0;
};
