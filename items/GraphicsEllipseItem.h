#pragma once

#include "items/GraphicsRectItem.h"

// A filled, outlined ellipse, or a pie slice of one between two angles
// (whole degrees, counter-clockwise on screen from the positive x axis).
// Control handles 9 and 10 set the start and the end angle.
class GraphicsEllipseItem : public GraphicsRectItem
{
    Q_OBJECT
public:
    explicit GraphicsEllipseItem(const QRect &rect, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    QPainterPath shape() const override { return outlinePath(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QString typeName() const override { return QStringLiteral("Ellipse"); }
    int itemKind() const override { return 1; }
    void moveControlPoint(int handle, const QPointF &scenePos) override;
    QGraphicsItem *clone() override;
    bool readXml(QXmlStreamReader *reader) override;
    bool writeXml(QXmlStreamWriter *writer) override;
    void updateHandles() override;
    QPainterPath outlinePath() const override;

    int m_startAngle = 40;
    int m_endAngle = 400; // stored as "spanAngle"
};
