#pragma once

#include <QGraphicsRectItem>

// A selection handle: a small invisible child item that marks one grip of a
// card item. Ids 1 to 8 are the size handles around the item's rectangle
// (1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right, 6 bottom,
// 7 bottom-left, 8 left); 9 and up are control handles of the item classes.
// The handle paints nothing itself: the scene's foreground draws the marks of
// the selected items at the handles' places.
class SizeHandleRect : public QGraphicsRectItem
{
public:
    // Values of roundMark.
    enum Mark { SquareMark = 0, RoundMark = 1 };

    SizeHandleRect(QGraphicsItem *parent, int handleId, int roundMark);

    int handleId() const { return m_handleId; }
    int roundMark() const { return m_roundMark; }
    int state() const { return m_state; }

    // 0 hides the handle, 1 or 2 show it, any other value is only stored;
    // an unchanged state does nothing.
    void setState(int state);
    // Position in the parent item's coordinates.
    void move(qreal x, qreal y);

    // Moves the size handles (ids 1 to 8) to their places around rect;
    // control handles are left where they are.
    static void placeSizeHandles(const QList<SizeHandleRect *> &handles, const QRectF &rect);

    // The scale factors a drag of a size handle may apply: an edge handle
    // (2, 6 or 4, 8) leaves the other axis unscaled. False when a factor is
    // zero or not finite: nothing could be scaled back from it.
    static bool usableFactors(int handle, qreal &sx, qreal &sy);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    int m_handleId;
    int m_roundMark;
    int m_state = 0;
};
