#pragma once

#include "items/GraphicsPolygonItem.h"

// A straight line between its first two points. It has no size handles: its
// handle list holds only the point handles, the first drawn like a size
// handle. Its size and place are those of its ends, as it is drawn and
// printed; an element that stores a size or corner apart from its ends (as
// other programs write it) is written back as it was read while the line
// keeps its ends, moved or not.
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
    void scaleLayout(qreal k) override;
    WrittenLengths writtenLengths() const override;

protected:
    QString elementName() const override { return QStringLiteral("line"); }
    int pointHandleMark(int index) const override;
    QPolygonF writtenPoints() const override;

private:
    // The line's element as it was read: its corner, size and points, and
    // where it placed them (the position its corner and size give, in
    // pixels, as it is written: out of any group).
    struct AsRead
    {
        bool valid = false;
        WrittenLengths lengths;
        QPolygonF points;
        QPointF place;
    };
    AsRead m_asRead;
    // Whether the line's ends are those its element read, turned and
    // mirrored as the line is now, at *place (pixels): what the element
    // with its own size and points says, written with the line's turn and
    // mirrors at that place.
    bool drawnAsRead(QPointF *place) const;
};
