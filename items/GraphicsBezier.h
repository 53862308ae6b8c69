#pragma once

#include "items/GraphicsPolygonItem.h"

// An open curve through its points: a chain of cubic Bezier segments
// (points 1 and 2 steer the first segment, point 3 ends it, and so on, left
// over points joined by straight lines) or a polyline.
class GraphicsBezier : public GraphicsPolygonItem
{
    Q_OBJECT
public:
    explicit GraphicsBezier(bool isBezier, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    QPainterPath shape() const override { return strokedShape(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QPainterPath outlinePath() const override;
    bool readXml(QXmlStreamReader *reader) override;
    QString typeName() const override;
    int itemKind() const override { return 1; }
    QGraphicsItem *clone() override;

    bool m_isBezier = true;

protected:
    QString elementName() const override;
};
