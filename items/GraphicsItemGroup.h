#pragma once

#include "items/AbstractShapeType.h"

#include <QGraphicsItemGroup>
#include <QObject>

// A group of card items (and other groups), moved, rotated and saved as a
// whole. It is no GraphicsItem: it paints nothing and has no print settings,
// data source or per-type defaults.
class GraphicsItemGroup : public QObject, public AbstractShapeType<QGraphicsItemGroup>
{
    Q_OBJECT
public:
    // Qt item type of a group, one more than every card item.
    enum { Type = QGraphicsItem::UserType + 2 };

    explicit GraphicsItemGroup(QGraphicsItem *parent = nullptr);
    ~GraphicsItemGroup() override;

    int type() const override { return Type; }
    QString typeName() const override { return QStringLiteral("Group"); }
    int itemKind() const override { return 255; }
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void updateHandles() override;

    // The document reader reads a group's children itself.
    bool readXml(QXmlStreamReader *reader) override;
    // The "group" element with its position and rotation, then each member
    // as it would be written at the top level.
    bool writeXml(QXmlStreamWriter *writer) override;

    double m_width = 0;
    double m_height = 0;
    QRectF m_rect;      // the group's rectangle, its bounding rectangle
    QRectF m_savedRect; // m_rect at the last normalisation

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
};
