#pragma once

#include "items/GraphicsItem.h"

// A filled, outlined rectangle, plain or with rounded corners. The corner
// radii are fractions of the item's size; a rounded rectangle has control
// handles 9 (y radius, on the right edge) and 10 (x radius, on the top edge).
class GraphicsRectItem : public GraphicsItem
{
    Q_OBJECT
public:
    GraphicsRectItem(const QRect &rect, bool isRound, QGraphicsItem *parent = nullptr);

    QPainterPath shape() const override { return outlinePath(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QString typeName() const override;
    int itemKind() const override { return 1; }
    void moveControlPoint(int handle, const QPointF &scenePos) override;
    QGraphicsItem *clone() override;
    bool readXml(QXmlStreamReader *reader) override;
    bool writeXml(QXmlStreamWriter *writer) override;
    void updateHandles() override;
    QPainterPath outlinePath() const override;

    bool m_isRound = false;
    double m_radiusRatioY = 1.0 / 3.0; // of m_height
    double m_radiusRatioX = 0.1;       // of m_width

protected:
    // The local rectangle rounded to whole pixels.
    QRectF pixelRect() const;
};
