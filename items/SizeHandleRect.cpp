#include "items/SizeHandleRect.h"

#include <QBrush>

SizeHandleRect::SizeHandleRect(QGraphicsItem *parent, int handleId, int roundMark)
    : QGraphicsRectItem(-3, -3, 6, 6, parent)
    , m_handleId(handleId)
    , m_roundMark(roundMark)
{
    setBrush(QBrush(Qt::white));
    setAcceptHoverEvents(true);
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
    update();
    QGraphicsRectItem::hoverEnterEvent(event);
}

void SizeHandleRect::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    update();
    QGraphicsRectItem::hoverLeaveEvent(event);
}
