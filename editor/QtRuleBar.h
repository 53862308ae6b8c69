#pragma once

#include <QColor>
#include <QPoint>
#include <QRectF>
#include <QVector>
#include <QWidget>

class DrawView;

// One ruler of a document view: graduations and numbers in the current
// measurement unit for the scene range the view shows, a band for the extent
// of the selection and a line at the mouse position.
//
// The ruler draws in ruler units: scene pixels divided by the unit's factor
// at the document's resolution (millimetres and tenths of an inch, so that
// the ruler reads true lengths at any resolution, and tens of pixels).
class QtRuleBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ScaleCount = 16;
    static constexpr int SubdivisionCount = 5;
    // The level that draws no ticks at all.
    static constexpr int NoTicksLevel = ScaleCount;

    struct UnitMetrics
    {
        double factor; // scene pixels per ruler unit
        double scales[ScaleCount];
        double subdivisions[SubdivisionCount];
    };

    // One graduation as painted: its position along the ruler (widget
    // pixels), where it starts across the ruler and its length, the
    // subdivision it belongs to, and its number (major ticks only).
    struct Tick
    {
        double position;
        int base;
        int length;
        int subdivision;
        QString label;
    };

    QtRuleBar(int orientation, DrawView *view, QWidget *parent = nullptr);

    // Metrics of an AppUnit code; unknown codes count as millimetres.
    static const UnitMetrics &metrics(int unitCode);
    // The number shown at a major tick of the value v.
    static QString tickLabel(double v);

    void setRange(double lower, double upper, double size);
    void setLevel(int level);
    int currentLevel() const { return level; }
    int computeLevel() const;
    void setCursorPos(const QPoint &pos);
    void setItemsExtent(const QRectF *rect);
    bool showsItemsExtent() const { return hasItemsExtent; }
    double unitFactor(double dpi) const;
    // The document's resolution along the ruler (300 until told).
    void setDpi(double dpi);
    double dpi() const { return m_dpi; }

    // The graduations the ruler paints with its current range and level.
    QVector<Tick> ticks() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int rulerLength() const;
    int rulerThickness() const;

    int orientation;
    DrawView *m_pView;
    QPoint cursorPos;
    QRectF itemsExtent;
    QColor background;
    double rangeLower = 0.0;
    double rangeUpper = 0.0;
    double rangeSize = 0.0;
    int level = 3;
    bool hasItemsExtent = false;
    double m_dpi = 300.0;
};
