#pragma once

#include <QList>
#include <QMimeData>

class QGraphicsItem;

// The clipboard payload of copy and cut: clones of the copied items, owned by
// the payload. It offers no MIME format, so only this program can use it.
class ShapeMimeData : public QMimeData
{
    Q_OBJECT
public:
    // Stores a clone of each item; items that cannot be copied are left out.
    explicit ShapeMimeData(const QList<QGraphicsItem *> &items);
    ~ShapeMimeData() override;

    // The stored clones; the payload keeps them.
    QList<QGraphicsItem *> items() const { return m_items; }

private:
    QList<QGraphicsItem *> m_items;
};
