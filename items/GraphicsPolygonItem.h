#pragma once

#include "items/GraphicsItem.h"

#include <QPolygonF>

// A closed, filled polygon kept as a list of points in item coordinates, with
// one control handle per point (id 9 + point index) after the eight size
// handles. Resizing scales the reference points, the copy taken at the last
// point edit or normalisation, so every step of one drag starts from the same
// shape.
class GraphicsPolygonItem : public GraphicsItem
{
    Q_OBJECT
public:
    explicit GraphicsPolygonItem(QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    QPainterPath shape() const override { return outlinePath(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void moveControlPoint(int handle, const QPointF &scenePos) override;
    void resizeByHandle(int handle, qreal sx, qreal sy, const QPointF &origin) override;
    void normalizeGeometry() override;
    void updateHandles() override;
    void scaleLayout(qreal k) override;
    QPainterPath outlinePath() const override;
    // Appends a point given in scene coordinates, with its visible handle.
    virtual void addPoint(const QPointF &scenePos);
    // Drops the point added last (the drawing tool's rubber point) with its
    // handle; the size follows the points left.
    void dropLastPoint();
    // Ends the point list: drops a last point that repeats the one before it
    // or lies exactly one pixel to its right (the drawing tool's rubber point).
    virtual void endPoints(const QPointF &scenePos);

    bool readXml(QXmlStreamReader *reader) override;
    bool writeXml(QXmlStreamWriter *writer) override;
    QString typeName() const override { return QStringLiteral("Polygon"); }
    int itemKind() const override { return 1; }
    QGraphicsItem *clone() override;

    // Scene position of the point before (after) the point of a control
    // handle; false when there is none.
    bool previousPointScenePos(int handle, QPointF *out) const;
    bool nextPointScenePos(int handle, QPointF *out) const;

    QPolygonF m_points;
    QPolygonF m_refPoints;

protected:
    // The element name of writeXml.
    virtual QString elementName() const { return QStringLiteral("polygon"); }
    // The points writeXml writes: those the item has.
    virtual QPolygonF writtenPoints() const { return m_points; }
    // Handle kind of the point at index.
    virtual int pointHandleMark(int index) const;
    // Local rectangle and sizes from the points' bounding rectangle.
    void updateRectFromPoints();
    // Scales the reference points to the item's pixel size.
    void fitPointsToSize();
    // Moves the points so that their centre lies on the transform origin.
    void centrePointsOnOrigin();
    // The outline widened by the item's pen.
    QPainterPath strokedShape() const;
    // The point list of a clone with its handles.
    void copyPointsFrom(const GraphicsPolygonItem *source);
    void appendPointWithHandle(const QPointF &itemPos);
};
