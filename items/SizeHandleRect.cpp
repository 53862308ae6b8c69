/*
 * Each grip child item is a 6 by 6 rectangle centred on its position, white-brushed and
 * hover-aware. It stays hidden until setState shows it. placeSizeHandles lays the eight size grips
 * on a rectangle's corners and edge midpoints, and usableFactors screens drag scale factors before
 * they are used.
 */
#include "items/SizeHandleRect.h"

#include <cmath>

#include <QBrush>

SizeHandleRect::SizeHandleRect(QGraphicsItem *parent, int handleId, int roundMark)
    : QGraphicsRectItem(-3, -3, 6, 6, parent)
    , m_handleId(handleId)
    , m_roundMark(roundMark)
{
    setBrush(QBrush(Qt::white));
    setAcceptHoverEvents(true);
    // Ignores the view's scaling, so the grip keeps its size at any zoom.
    setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
    hide();
}

void SizeHandleRect::setState(int state)
{
    if (state == m_state)
        return;
    if (state == 0)
        hide();
    else if (state == 1 || state == 2)
        show();
    m_state = state;
}

void SizeHandleRect::move(qreal x, qreal y)
{
    setPos(x, y);
}

void SizeHandleRect::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
}

void SizeHandleRect::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    // Paint does nothing here; update only schedules a repaint of the handle's area so the scene's
    // redraw can show the hover.
    update();
    QGraphicsRectItem::hoverEnterEvent(event);
}

void SizeHandleRect::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    update();
    QGraphicsRectItem::hoverLeaveEvent(event);
}

void SizeHandleRect::placeSizeHandles(const QList<SizeHandleRect *> &handles, const QRectF &rect)
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    for (SizeHandleRect *handle : handles) {
        switch (handle->handleId()) {
        case 1: handle->move(x, y); break;
        case 2: handle->move(x + w / 2, y); break;
        case 3: handle->move(x + w, y); break;
        case 4: handle->move(x + w, y + h / 2); break;
        case 5: handle->move(x + w, y + h); break;
        case 6: handle->move(x + w / 2, y + h); break;
        case 7: handle->move(x, y + h); break;
        case 8: handle->move(x, y + h / 2); break;
        default: break;
        }
    }
}

bool SizeHandleRect::usableFactors(int handle, qreal &sx, qreal &sy)
{
    // Example: handle 2 dragged with sx 0.5 and sy 1.2 gets sx forced to 1, and the result is
    // true; a corner handle keeps both factors as given.
    if (handle == 2 || handle == 6)
        sx = 1;
    if (handle == 4 || handle == 8)
        sy = 1;
    return sx != 0 && sy != 0 && std::isfinite(sx) && std::isfinite(sy);
}
