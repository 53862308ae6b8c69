#pragma once

#include "items/GraphicsItem.h"

// A borderless white rectangle above the ordinary items; the only kind of
// item painted in the overlay pass. It is painted white in every pass,
// whatever fill and print flag a document stores for it.
class GraphicsPrintBlockItem : public GraphicsItem
{
    Q_OBJECT
public:
    explicit GraphicsPrintBlockItem(const QRect &rect, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QString typeName() const override { return QStringLiteral("PrintBlock"); }
    int itemKind() const override { return 7; }
    QGraphicsItem *clone() override;
    bool readXml(QXmlStreamReader *reader) override;
    bool writeXml(QXmlStreamWriter *writer) override;
};
