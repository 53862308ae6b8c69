#pragma once

#include <QTreeWidget>

class QtProperty;
class QtTreePropertyBrowserPrivate;

// The tree view of the tree browser: opens a value cell's editor on a left
// press or Space/Return, toggles unmarked groups by a press near the left
// edge, and draws row backgrounds and grid lines.
class QtPropertyEditorView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit QtPropertyEditorView(QWidget *parent = nullptr);

    void setEditorPrivate(QtTreePropertyBrowserPrivate *editorPrivate) { m_editorPrivate = editorPrivate; }
    QTreeWidgetItem *indexToItem(const QModelIndex &index) const { return itemFromIndex(index); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;

private:
    QtTreePropertyBrowserPrivate *m_editorPrivate = nullptr;
};
