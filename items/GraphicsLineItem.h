#pragma once

#include "items/GraphicsPolygonItem.h"

// A straight line between its first two points. It has no size handles: its
// handle list holds only the point handles, the first drawn like a size
// handle.
class GraphicsLineItem : public GraphicsPolygonItem
{
    Q_OBJECT
public:
    explicit GraphicsLineItem(QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    QPainterPath shape() const override { return strokedShape(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void normalizeGeometry() override;
    void updateHandles() override;
    QPainterPath outlinePath() const override;
    bool readXml(QXmlStreamReader *reader) override;
    QString typeName() const override { return QStringLiteral("Line"); }
    int itemKind() const override { return 1; }
    QGraphicsItem *clone() override;
    QPointF oppositeHandlePos(int handle) const override;
    int handleCount() const override { return m_handles.size() + 8; }

protected:
    QString elementName() const override { return QStringLiteral("line"); }
    int pointHandleMark(int index) const override;
};
