/*
 * Gives the item-base tests a concrete GraphicsItem that draws a rectangle, together with a helper
 * that renders a scene to an image. The constructor applies the type defaults once the type name
 * is set. paint, clone, readXml and writeXml go through the base class helpers, so the tests
 * exercise those helpers through one small subclass.
 */
#pragma once

// A small concrete card item for the item-base tests: a filled rectangle
// with the type name and item kind the test gives it.

#include "items/GraphicsItem.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

class TestItem : public GraphicsItem
{
public:
    explicit TestItem(const QRect &rect, const QString &typeName = QStringLiteral("Rectangle"),
                      int kind = 1, QGraphicsItem *parent = nullptr)
        : GraphicsItem(rect, parent)
        , m_typeName(typeName)
        , m_kind(kind)
    {
        // Called here rather than in GraphicsItem's constructor: during base construction the
        // typeName() override would not yet dispatch to this class, so the per-type defaults would
        // not find m_typeName.
        applyTypeDefaults();
    }

    QString typeName() const override { return m_typeName; }
    int itemKind() const override { return m_kind; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        // The base class decides whether the item is painted at all on this painter.
        if (!shouldPaint(painter))
            return;
        painter->setPen(printPen(painter, m_pen));
        painter->setBrush(printBrush(painter, m_brush));
        painter->drawRect(m_localRect);
        // Counts only paints that got past shouldPaint.
        ++paintCount;
    }

    QGraphicsItem *clone() override
    {
        // The local rectangle is rounded to whole pixels; position, turn, pen and the rest come
        // from copyBaseSettings.
        auto *copy = new TestItem(m_localRect.toRect(), m_typeName, m_kind);
        copy->copyBaseSettings(this);
        copy->copyTextSource(this);
        copy->m_text = m_text;
        return copy;
    }

    // Kinds 2, 4, 5 and 6 carry a text source; the other kinds, including the default 1, have
    // none.
    bool hasTextSource() const { return m_kind == 2 || m_kind == 4 || m_kind == 5 || m_kind == 6; }

    bool readXml(QXmlStreamReader *reader) override
    {
        readBaseAttributes(reader);
        if (hasTextSource())
            readTextSourceAttributes(reader);
        // Moves the reader past this element's end, so a caller can go on with the next sibling;
        // the method returns true whatever was read.
        reader->skipCurrentElement();
        return true;
    }

    bool writeXml(QXmlStreamWriter *writer) override
    {
        // The element name follows the kind: "text" for kinds with a text source, "rect"
        // otherwise.
        writer->writeStartElement(hasTextSource() ? QStringLiteral("text") : QStringLiteral("rect"));
        writeBaseAttributes(writer);
        if (hasTextSource())
            writeTextSourceAttributes(writer);
        writer->writeEndElement();
        return true;
    }

    using GraphicsItem::itemChange;

    // Lets tests tell whether paint() drew anything or returned early.
    int paintCount = 0;

private:
    QString m_typeName;
    int m_kind;
};

// Renders a scene's rectangle into an image of the same pixel size, with the
// given background, at the given resolution.
inline QImage renderScene(QGraphicsScene &scene, const QRectF &rect, int dpi = 300,
                          const QColor &background = Qt::white)
{
    QImage image(rect.size().toSize(), QImage::Format_ARGB32);
    // Sets the image resolution in dots per metre (dpi / 0.0254 m per inch): 300 dpi gives 11811.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // The fill happens before painting so that anything the scene leaves undrawn shows the
    // background.
    image.fill(background);
    QPainter painter(&image);
    // Maps the scene rectangle onto the image from its top-left corner, one scene unit per pixel.
    scene.render(&painter, QRectF(QPointF(0, 0), rect.size()), rect);
    // Ends the painter so all drawing is finished before the image is returned.
    painter.end();
    return image;
}
