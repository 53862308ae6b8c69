/*
 * Holds the state behind a tree property browser: two maps between browser items and tree widget
 * items (one per direction), a background colour per browser item, the view and delegate it works
 * with, and display flags. It also declares the helpers that turn model indexes into properties
 * and items.
 */
#pragma once

#include "propertybrowser/QtTreePropertyBrowser.h"

#include <QIcon>
#include <QMap>

class QtPropertyEditorDelegate;
class QtPropertyEditorView;

// State of a tree browser, shared with its view and its delegate.
class QtTreePropertyBrowserPrivate
{
public:
    explicit QtTreePropertyBrowserPrivate(QtTreePropertyBrowser *q) : q_ptr(q) {}

    void init();

    QtProperty *indexToProperty(const QModelIndex &index) const;
    QTreeWidgetItem *indexToItem(const QModelIndex &index) const;
    QtBrowserItem *indexToBrowserItem(const QModelIndex &index) const;
    bool lastColumn(int column) const;
    bool hasValue(QTreeWidgetItem *item) const;
    QWidget *createEditor(QtProperty *property, QWidget *parent) const;
    QTreeWidgetItem *editedItem() const;
    QColor calculatedBackgroundColor(QtBrowserItem *item) const;
    bool markPropertiesWithoutValue() const { return m_markPropertiesWithoutValue; }

    void updateItem(QTreeWidgetItem *item);
    void enableItem(QTreeWidgetItem *item) const;
    void disableItem(QTreeWidgetItem *item) const;
    void refreshItemsWithoutValue();
    void setCurrentItem(QtBrowserItem *item, bool block);

    // Back pointer to the public browser, set by the constructor and fixed for the object's life.
    QtTreePropertyBrowser *const q_ptr;
    QMap<QtBrowserItem *, QTreeWidgetItem *> m_indexToItem;
    QMap<QTreeWidgetItem *, QtBrowserItem *> m_itemToIndex;
    QMap<QtBrowserItem *, QColor> m_indexToBackgroundColor;
    // Both the view and the delegate start null; nothing in this header assigns them.
    QtPropertyEditorView *m_treeWidget = nullptr;
    bool m_headerVisible = true;
    QtTreePropertyBrowser::ResizeMode m_resizeMode = QtTreePropertyBrowser::Stretch;
    QtPropertyEditorDelegate *m_delegate = nullptr;
    bool m_markPropertiesWithoutValue = false;
    bool m_browserChangedBlocked = false;
    QIcon m_expandIcon;
};
