#pragma once

#include <QList>
#include <QListWidget>
#include <QMetaObject>
#include <QPointer>

class DrawScene;
class QDropEvent;
class QGraphicsItem;

// The list of the item-list dock: one entry per layer item of the card side
// being edited, topmost first, with the item kind's icon and the item's name.
// Entry i stands for entry i of DrawScene::layerItems; whenever the counts
// differ the list is rebuilt. Selection flows both ways, and dragging entries
// restacks the items through one undoable order command (EditRight::Restack);
// the groups, which have no entry, keep their places among them.
class LayerWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit LayerWidget(QWidget *parent = nullptr);

    // Follows another card side (rebuilds); none clears the list.
    void setScene(DrawScene *scene);
    DrawScene *scene() const { return m_pScene; }

    // The entry of one layer item (its name, icon and flags), or null for an
    // item that has no entry (groups, magnetic tracks, foreign items).
    static QListWidgetItem *makeEntry(QGraphicsItem *item);
    // The compiled-in icon for an item's type name; empty for none.
    static QString iconPathForType(const QString &typeName);
    // The row a drop lands on: the row under the drop (-1 for none), one
    // further down when the drop is below that entry.
    static int dropRow(int rowUnder, bool belowItem);
    // The side's stacking order (StackingOrder::items, topmost first) after
    // the rows of the listed items are dragged in front of row `to` (to the
    // bottom for a row past the last): the dragged items go in front of the
    // first item at or below that row that is not dragged; the others, and
    // the groups, which have no row, keep their order.
    static QList<QGraphicsItem *> dropOrder(const QList<QGraphicsItem *> &side, const QList<QGraphicsItem *> &listed,
                                            const QList<int> &rows, int to);

public slots:
    void updateWidgetItemFromScene();
    void updateWidgetOrderFromScene();
    void updateWidgetSelectFromScene();

private slots:
    void handle_item_dropped(int to);
    void setPressd(QListWidgetItem *listItem);
    void setSceneItemSelect(int row);
    void updateSceneSelect();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int rowForDrop(const QPoint &pos) const;
    // A drop restacks only the list's own entries (a file dropped on the
    // list is no order), and only where the side may be restacked; the
    // restacking asks the right again, whatever calls it.
    bool takesDrop(const QDropEvent *event) const;
    // Records the restacking to the order given as one undo step.
    void pushOrderCommand(const QList<QGraphicsItem *> &newOrder);

    // Held weakly: a closed document's side leaves the list empty, never
    // dangling.
    QPointer<DrawScene> m_pScene;
    QMetaObject::Connection m_sceneGone;
    bool m_bUserAction = false;
};
