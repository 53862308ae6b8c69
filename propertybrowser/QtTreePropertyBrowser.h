/*
 * Tree browser: the abstract browser reports inserted, removed and changed items through three
 * overrides, and this class mirrors them as tree rows. Its properties forward to the tree view or
 * its header, and it re-emits row collapse and expansion as signals carrying browser items.
 */
#pragma once

#include "propertybrowser/QtAbstractPropertyBrowser.h"

#include <QColor>

#include <memory>

class QModelIndex;
class QTreeWidgetItem;
class QtTreePropertyBrowserPrivate;

// Shows the properties in a two-column tree ("Property", "Value") whose value
// cells open the factories' editors in place. The visibility flag of the
// properties is not read here; setItemVisible hides rows instead.
class QtTreePropertyBrowser : public QtAbstractPropertyBrowser
{
    Q_OBJECT
    Q_PROPERTY(int indentation READ indentation WRITE setIndentation)
    Q_PROPERTY(bool rootIsDecorated READ rootIsDecorated WRITE setRootIsDecorated)
    Q_PROPERTY(bool alternatingRowColors READ alternatingRowColors WRITE setAlternatingRowColors)
    Q_PROPERTY(bool headerVisible READ isHeaderVisible WRITE setHeaderVisible)
    Q_PROPERTY(ResizeMode resizeMode READ resizeMode WRITE setResizeMode)
    Q_PROPERTY(int splitterPosition READ splitterPosition WRITE setSplitterPosition)
    Q_PROPERTY(bool propertiesWithoutValueMarked READ propertiesWithoutValueMarked
                   WRITE setPropertiesWithoutValueMarked)
public:
    // Each value becomes the QHeaderView resize mode of the same name for all columns; a new
    // browser's header starts stretched.
    enum ResizeMode { Interactive, Stretch, Fixed, ResizeToContents };
    Q_ENUM(ResizeMode)

    explicit QtTreePropertyBrowser(QWidget *parent = nullptr);
    ~QtTreePropertyBrowser() override;

    int indentation() const;
    void setIndentation(int i);
    bool rootIsDecorated() const;
    void setRootIsDecorated(bool show);
    bool alternatingRowColors() const;
    void setAlternatingRowColors(bool enable);
    bool isHeaderVisible() const;
    void setHeaderVisible(bool visible);
    ResizeMode resizeMode() const;
    void setResizeMode(ResizeMode mode);
    int splitterPosition() const;
    // Sets the property column's width in pixels; splitterPosition reads that width back.
    void setSplitterPosition(int position);
    bool propertiesWithoutValueMarked() const;
    void setPropertiesWithoutValueMarked(bool mark);

    void editItem(QtBrowserItem *item);
    void setExpanded(QtBrowserItem *item, bool expanded);
    bool isExpanded(QtBrowserItem *item) const;
    void setItemVisible(QtBrowserItem *item, bool visible);
    bool isItemVisible(QtBrowserItem *item) const;
    // An invalid colour clears the item's own colour; items not in the tree are ignored.
    void setBackgroundColor(QtBrowserItem *item, const QColor &color);
    QColor backgroundColor(QtBrowserItem *item) const;
    // The item's own colour, or else the nearest ancestor's; invalid when none is set.
    QColor effectiveBackgroundColor(QtBrowserItem *item) const;

    // The tree item that shows a browser item, or null.
    QTreeWidgetItem *treeItem(QtBrowserItem *item) const;

Q_SIGNALS:
    // Both carry the browser item of the row the tree collapsed or expanded, or null when the row
    // has none.
    void collapsed(QtBrowserItem *item);
    void expanded(QtBrowserItem *item);

protected:
    void itemInserted(QtBrowserItem *item, QtBrowserItem *afterItem) override;
    void itemRemoved(QtBrowserItem *item) override;
    void itemChanged(QtBrowserItem *item) override;

private Q_SLOTS:
    void slotCollapsed(const QModelIndex &index);
    void slotExpanded(const QModelIndex &index);
    void slotCurrentBrowserItemChanged(QtBrowserItem *item);
    void slotCurrentTreeItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);

private:
    friend class QtTreePropertyBrowserPrivate;
    // Owns the record with the tree view, delegate and item maps; the friend declaration lets that
    // record connect the private slots in init.
    std::unique_ptr<QtTreePropertyBrowserPrivate> d_ptr;
};
