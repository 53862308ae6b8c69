#pragma once

#include "items/SizeHandleRect.h"

#include <QBrush>
#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdlib>

class QXmlStreamReader;
class QXmlStreamWriter;

// The common base of the card items (over QGraphicsItem) and of the group
// (over QGraphicsItemGroup): pen, brush, selection handles, the local
// rectangle and the geometry operations that the editor drives.
template <typename BaseType>
class AbstractShapeType : public BaseType
{
public:
    explicit AbstractShapeType(QGraphicsItem *parent = nullptr)
        : BaseType(parent)
        , m_pen(Qt::NoPen)
    {
        // Three successive rand() values give blue, green and red.
        const int b = (std::rand() % 32) * 8;
        const int g = (std::rand() % 32) * 8;
        const int r = (std::rand() % 32) * 8;
        m_brush = QBrush(QColor(r, g, b, 255), Qt::SolidPattern);
    }
    ~AbstractShapeType() override = default;

    // Key of the per-type defaults in the settings.
    virtual QString typeName() const { return QStringLiteral("AbstractType"); }
    // 1 shape, 2 text, 3 picture, 4 barcode, 5 two-dimensional barcode,
    // 6 magnetic track, 7 print block, 255 group.
    virtual int itemKind() const { return 0; }
    // Drag of a control handle (id 9 and up) to a scene position.
    virtual void moveControlPoint(int handle, const QPointF &scenePos)
    {
        Q_UNUSED(handle);
        Q_UNUSED(scenePos);
    }
    // Scale the geometry saved at the last normalisation about origin.
    virtual void resizeByHandle(int handle, qreal sx, qreal sy, const QPointF &origin)
    {
        Q_UNUSED(handle);
        Q_UNUSED(sx);
        Q_UNUSED(sy);
        Q_UNUSED(origin);
    }
    virtual QRectF localRect() const { return m_localRect; }
    // Bake a finished resize into the geometry.
    virtual void normalizeGeometry() {}
    virtual void moveByOffset(const QPointF &delta) { Q_UNUSED(delta); }
    // A new item with the same settings, not in any scene; null when the
    // item cannot be copied.
    virtual QGraphicsItem *clone() { return nullptr; }
    virtual int handleCount() const { return m_handles.size(); }
    virtual bool readXml(QXmlStreamReader *reader) = 0;
    virtual bool writeXml(QXmlStreamWriter *writer) = 0;

    // Position (item coordinates) of the last handle with this id; (0, 0)
    // when there is none.
    virtual QPointF handlePos(int handle) const
    {
        for (int i = m_handles.size() - 1; i >= 0; --i) {
            if (m_handles.at(i)->handleId() == handle)
                return m_handles.at(i)->pos();
        }
        return QPointF();
    }

    // Position of the size handle opposite a size handle (1-5, 2-6, 3-7,
    // 4-8); (0, 0) for any other id.
    virtual QPointF oppositeHandlePos(int handle) const
    {
        if (handle < 1 || handle > 8)
            return QPointF();
        const int index = (handle + 3) % 8;
        if (index >= m_handles.size())
            return QPointF();
        return m_handles.at(index)->pos();
    }

    virtual void updateHandles() {}

    QBrush m_brush;
    QPen m_pen;
    QList<SizeHandleRect *> m_handles; // child items, owned through the item tree
    QRectF m_localRect;
};
