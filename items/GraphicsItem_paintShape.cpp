/*
 * Draws the item's outline with its print pen and brush, clipped to that outline when asked;
 * nothing is drawn when shouldPaint declines or the path is empty.
 */
#include "items/GraphicsItem.h"

#include <QPainter>

void GraphicsItem::paintShape(QPainter *painter, bool clip)
{
    if (!painter || !shouldPaint(painter))
        return;
    painter->setPen(printPen(painter, m_pen));
    painter->setBrush(printBrush(painter, m_brush));
    const QPainterPath path = outlinePath();
    if (path.isEmpty())
        return;
    if (clip) {
        painter->setClipPath(path, Qt::ReplaceClip);
        painter->drawPath(path);
        // Clipping is switched off afterwards, so later painting with this painter is not limited
        // to the outline.
        painter->setClipPath(QPainterPath(), Qt::NoClip);
    } else {
        painter->drawPath(path);
    }
}
