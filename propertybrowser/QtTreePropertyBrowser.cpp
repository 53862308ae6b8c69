/*
 * A tree widget with a property column and a value column shows the browser items; m_indexToItem
 * and m_itemToIndex link each browser item to its tree row and are filled in itemInserted and
 * emptied in itemRemoved. updateItem copies a property's name, value text, icons, tips and enabled
 * state into its row, and enabling or disabling a row spreads down its children. Background
 * colours are stored per browser item and inherited from the nearest ancestor that has one.
 * Current-item changes travel between the tree and the abstract browser both ways, with a flag and
 * blocked signals keeping them from echoing.
 */
#include "propertybrowser/QtTreePropertyBrowser.h"

#include "propertybrowser/QtPropertyEditorDelegate.h"
#include "propertybrowser/QtPropertyEditorView.h"
#include "propertybrowser/QtTreePropertyBrowser_p.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// The branch indicator of the style, closed (off) and open (on), for rows of
// properties without value while the root is not decorated.
QIcon drawIndicatorIcon(const QPalette &palette, QStyle *style)
{
    // The pixmap is drawn twice: first with State_Children alone for the closed arrow, then, after
    // clearing, with State_Open added for the open one; each is stored for Normal and Selected
    // modes so a selected row shows the same arrow.
    QPixmap pix(14, 14);
    pix.fill(Qt::transparent);
    QStyleOption branchOption;
    branchOption.rect = QRect(2, 2, 9, 9);
    branchOption.palette = palette;
    branchOption.state = QStyle::State_Children;

    QPainter p;
    p.begin(&pix);
    style->drawPrimitive(QStyle::PE_IndicatorBranch, &branchOption, &p);
    p.end();
    QIcon icon;
    icon.addPixmap(pix, QIcon::Normal, QIcon::Off);
    icon.addPixmap(pix, QIcon::Selected, QIcon::Off);

    branchOption.state |= QStyle::State_Open;
    pix.fill(Qt::transparent);
    p.begin(&pix);
    style->drawPrimitive(QStyle::PE_IndicatorBranch, &branchOption, &p);
    p.end();
    icon.addPixmap(pix, QIcon::Normal, QIcon::On);
    icon.addPixmap(pix, QIcon::Selected, QIcon::On);
    return icon;
}

} // namespace

// ---------------------------------------------------------------------------
// Private record

void QtTreePropertyBrowserPrivate::init()
{
    // The tree fills the browser with no margin and takes its focus; view and delegate both get
    // this record through setEditorPrivate.
    auto *layout = new QHBoxLayout(q_ptr);
    layout->setContentsMargins(0, 0, 0, 0);
    m_treeWidget = new QtPropertyEditorView(q_ptr);
    m_treeWidget->setEditorPrivate(this);
    m_treeWidget->setIconSize(QSize(18, 18));
    layout->addWidget(m_treeWidget);
    q_ptr->setFocusProxy(m_treeWidget);

    m_treeWidget->setColumnCount(2);
    m_treeWidget->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    m_treeWidget->setAlternatingRowColors(true);
    // Only the edit key starts editing through the view's own triggers.
    m_treeWidget->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_delegate = new QtPropertyEditorDelegate(q_ptr);
    m_delegate->setEditorPrivate(this);
    m_treeWidget->setItemDelegate(m_delegate);
    m_treeWidget->header()->setSectionsMovable(false);
    m_treeWidget->header()->setSectionResizeMode(QHeaderView::Stretch);

    // Drawn once with the browser's palette and style at construction; updateItem reuses it for
    // rows without value.
    m_expandIcon = drawIndicatorIcon(q_ptr->palette(), q_ptr->style());

    // Tree signals go to the public browser's slots, which turn tree rows into browser items.
    QObject::connect(m_treeWidget, &QTreeView::collapsed, q_ptr, &QtTreePropertyBrowser::slotCollapsed);
    QObject::connect(m_treeWidget, &QTreeView::expanded, q_ptr, &QtTreePropertyBrowser::slotExpanded);
    QObject::connect(m_treeWidget, &QTreeWidget::currentItemChanged, q_ptr,
                     &QtTreePropertyBrowser::slotCurrentTreeItemChanged);
}

QTreeWidgetItem *QtTreePropertyBrowserPrivate::indexToItem(const QModelIndex &index) const
{
    return m_treeWidget->indexToItem(index);
}

QtBrowserItem *QtTreePropertyBrowserPrivate::indexToBrowserItem(const QModelIndex &index) const
{
    // Null for a row with no browser item; indexToProperty passes that null on.
    return m_itemToIndex.value(indexToItem(index));
}

QtProperty *QtTreePropertyBrowserPrivate::indexToProperty(const QModelIndex &index) const
{
    QtBrowserItem *browserItem = indexToBrowserItem(index);
    return browserItem ? browserItem->property() : nullptr;
}

bool QtTreePropertyBrowserPrivate::lastColumn(int column) const
{
    // True when the column is shown rightmost, whatever its logical number: with two columns its
    // visual index must be 1.
    return m_treeWidget->header()->visualIndex(column) == m_treeWidget->columnCount() - 1;
}

bool QtTreePropertyBrowserPrivate::hasValue(QTreeWidgetItem *item) const
{
    QtBrowserItem *browserItem = m_itemToIndex.value(item);
    // A row with no browser item counts as having no value.
    return browserItem ? browserItem->property()->hasValue() : false;
}

QWidget *QtTreePropertyBrowserPrivate::createEditor(QtProperty *property, QWidget *parent) const
{
    return q_ptr->createEditor(property, parent);
}

QTreeWidgetItem *QtTreePropertyBrowserPrivate::editedItem() const
{
    return m_delegate->editedItem();
}

QColor QtTreePropertyBrowserPrivate::calculatedBackgroundColor(QtBrowserItem *item) const
{
    // Walks from the item up through its parents and returns the first stored colour: a parent set
    // to red and a child with none give red for the child; with none on the way, an invalid QColor
    // is returned.
    for (QtBrowserItem *i = item; i; i = i->parent()) {
        const auto it = m_indexToBackgroundColor.constFind(i);
        if (it != m_indexToBackgroundColor.constEnd())
            return it.value();
    }
    return QColor();
}

void QtTreePropertyBrowserPrivate::enableItem(QTreeWidgetItem *item) const
{
    // A child whose property is disabled is skipped along with its whole subtree, so it stays
    // disabled.
    item->setFlags(item->flags() | Qt::ItemIsEnabled);
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        QtBrowserItem *browserItem = m_itemToIndex.value(child);
        if (browserItem && browserItem->property()->isEnabled())
            enableItem(child);
    }
}

void QtTreePropertyBrowserPrivate::disableItem(QTreeWidgetItem *item) const
{
    // Disabling has no such test: the whole subtree is disabled, and each row's property is passed
    // to the delegate's closeEditor.
    item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    if (QtBrowserItem *browserItem = m_itemToIndex.value(item))
        m_delegate->closeEditor(browserItem->property());
    for (int i = 0; i < item->childCount(); ++i)
        disableItem(item->child(i));
}

void QtTreePropertyBrowserPrivate::updateItem(QTreeWidgetItem *item)
{
    // The item must be in m_itemToIndex; the looked-up browser item is used without a check.
    QtProperty *property = m_itemToIndex.value(item)->property();
    QIcon expandIcon;
    // Value rows use the tool tip, or the display text when it is empty, and the display text, or
    // the value text when that is empty; rows without value get the branch icon only while marked
    // and the root is not decorated.
    if (property->hasValue()) {
        QString toolTip = property->toolTip();
        if (toolTip.isEmpty())
            toolTip = property->displayText();
        item->setToolTip(1, toolTip);
        item->setIcon(1, property->valueIcon());
        QString text = property->displayText();
        if (text.isEmpty())
            text = property->valueText();
        item->setText(1, text);
    } else if (m_markPropertiesWithoutValue && !m_treeWidget->rootIsDecorated()) {
        expandIcon = m_expandIcon;
    }
    item->setIcon(0, expandIcon);
    // A row without value spans both columns, so its name takes the whole width.
    item->setFirstColumnSpanned(!property->hasValue());
    item->setToolTip(0, property->propertyName());
    item->setStatusTip(0, property->statusTip());
    item->setWhatsThis(0, property->whatsThis());
    item->setText(0, property->propertyName());

    const bool wasEnabled = item->flags() & Qt::ItemIsEnabled;
    QTreeWidgetItem *parent = item->parent();
    // A row counts as enabled only if its property is enabled and its parent row, if any, is
    // enabled; the walk over children runs only when this differs from the row's current flag.
    const bool isEnabled = property->isEnabled() && (!parent || (parent->flags() & Qt::ItemIsEnabled));
    if (wasEnabled != isEnabled) {
        if (isEnabled)
            enableItem(item);
        else
            disableItem(item);
    }
    m_treeWidget->viewport()->update();
}

void QtTreePropertyBrowserPrivate::refreshItemsWithoutValue()
{
    // Only rows without value are redone, because the marking and root decoration affect only
    // their icon.
    const QList<QTreeWidgetItem *> items = m_itemToIndex.keys();
    for (QTreeWidgetItem *item : items) {
        if (!m_itemToIndex.value(item)->property()->hasValue())
            updateItem(item);
    }
}

void QtTreePropertyBrowserPrivate::setCurrentItem(QtBrowserItem *item, bool block)
{
    // With block set, the tree's signals are held during the change and then returned to their
    // earlier state, so slotCurrentTreeItemChanged is not reached; a null item clears the current
    // row.
    const bool blocked = block ? m_treeWidget->blockSignals(true) : false;
    m_treeWidget->setCurrentItem(item ? m_indexToItem.value(item) : nullptr);
    if (block)
        m_treeWidget->blockSignals(blocked);
}

// ---------------------------------------------------------------------------
// Browser

QtTreePropertyBrowser::QtTreePropertyBrowser(QWidget *parent)
    : QtAbstractPropertyBrowser(parent), d_ptr(new QtTreePropertyBrowserPrivate(this))
{
    // The record builds the tree first; afterwards, changes of the abstract browser's current item
    // are followed by the tree.
    d_ptr->init();
    connect(this, &QtAbstractPropertyBrowser::currentItemChanged, this,
            &QtTreePropertyBrowser::slotCurrentBrowserItemChanged);
}

QtTreePropertyBrowser::~QtTreePropertyBrowser()
{
    // The view goes with the widget tree, after the private record: it must
    // not reach the record from then on.
    d_ptr->m_treeWidget->setEditorPrivate(nullptr);
    d_ptr->m_delegate->setEditorPrivate(nullptr);
    // Blocked so that no tree signal reaches the browser's slots while it is torn down.
    d_ptr->m_treeWidget->blockSignals(true);
}

int QtTreePropertyBrowser::indentation() const
{
    return d_ptr->m_treeWidget->indentation();
}

void QtTreePropertyBrowser::setIndentation(int i)
{
    d_ptr->m_treeWidget->setIndentation(i);
}

bool QtTreePropertyBrowser::rootIsDecorated() const
{
    return d_ptr->m_treeWidget->rootIsDecorated();
}

void QtTreePropertyBrowser::setRootIsDecorated(bool show)
{
    d_ptr->m_treeWidget->setRootIsDecorated(show);
    // Rows without value are redone, since whether they show the branch icon depends on root
    // decoration.
    d_ptr->refreshItemsWithoutValue();
}

bool QtTreePropertyBrowser::alternatingRowColors() const
{
    return d_ptr->m_treeWidget->alternatingRowColors();
}

void QtTreePropertyBrowser::setAlternatingRowColors(bool enable)
{
    d_ptr->m_treeWidget->setAlternatingRowColors(enable);
}

bool QtTreePropertyBrowser::isHeaderVisible() const
{
    return d_ptr->m_headerVisible;
}

void QtTreePropertyBrowser::setHeaderVisible(bool visible)
{
    if (d_ptr->m_headerVisible == visible)
        return;
    d_ptr->m_headerVisible = visible;
    d_ptr->m_treeWidget->header()->setVisible(visible);
}

QtTreePropertyBrowser::ResizeMode QtTreePropertyBrowser::resizeMode() const
{
    return d_ptr->m_resizeMode;
}

void QtTreePropertyBrowser::setResizeMode(ResizeMode mode)
{
    if (d_ptr->m_resizeMode == mode)
        return;
    d_ptr->m_resizeMode = mode;
    // Each ResizeMode maps to the QHeaderView mode of the same name, and unknown values fall to
    // Stretch; the mode applies to all sections at once.
    QHeaderView::ResizeMode headerMode = QHeaderView::Stretch;
    switch (mode) {
    case Interactive:
        headerMode = QHeaderView::Interactive;
        break;
    case Fixed:
        headerMode = QHeaderView::Fixed;
        break;
    case ResizeToContents:
        headerMode = QHeaderView::ResizeToContents;
        break;
    case Stretch:
    default:
        headerMode = QHeaderView::Stretch;
        break;
    }
    d_ptr->m_treeWidget->header()->setSectionResizeMode(headerMode);
}

int QtTreePropertyBrowser::splitterPosition() const
{
    // The splitter is the right edge of the property column, so its position is that column's
    // width in pixels.
    return d_ptr->m_treeWidget->header()->sectionSize(0);
}

void QtTreePropertyBrowser::setSplitterPosition(int position)
{
    d_ptr->m_treeWidget->header()->resizeSection(0, position);
}

bool QtTreePropertyBrowser::propertiesWithoutValueMarked() const
{
    return d_ptr->m_markPropertiesWithoutValue;
}

void QtTreePropertyBrowser::setPropertiesWithoutValueMarked(bool mark)
{
    if (d_ptr->m_markPropertiesWithoutValue == mark)
        return;
    d_ptr->m_markPropertiesWithoutValue = mark;
    d_ptr->refreshItemsWithoutValue();
    d_ptr->m_treeWidget->viewport()->update();
}

void QtTreePropertyBrowser::editItem(QtBrowserItem *item)
{
    if (QTreeWidgetItem *treeItem = d_ptr->m_indexToItem.value(item)) {
        // The value column is made current first, so the edit opens in the value cell.
        d_ptr->m_treeWidget->setCurrentItem(treeItem, 1);
        d_ptr->m_treeWidget->editItem(treeItem, 1);
    }
}

void QtTreePropertyBrowser::setExpanded(QtBrowserItem *item, bool expanded)
{
    if (QTreeWidgetItem *treeItem = d_ptr->m_indexToItem.value(item))
        treeItem->setExpanded(expanded);
}

bool QtTreePropertyBrowser::isExpanded(QtBrowserItem *item) const
{
    QTreeWidgetItem *treeItem = d_ptr->m_indexToItem.value(item);
    return treeItem && treeItem->isExpanded();
}

void QtTreePropertyBrowser::setItemVisible(QtBrowserItem *item, bool visible)
{
    if (QTreeWidgetItem *treeItem = d_ptr->m_indexToItem.value(item))
        treeItem->setHidden(!visible);
}

bool QtTreePropertyBrowser::isItemVisible(QtBrowserItem *item) const
{
    QTreeWidgetItem *treeItem = d_ptr->m_indexToItem.value(item);
    return treeItem && !treeItem->isHidden();
}

void QtTreePropertyBrowser::setBackgroundColor(QtBrowserItem *item, const QColor &color)
{
    // Items not shown in the tree are ignored; an invalid colour removes the stored one, so the
    // item inherits from its ancestors again.
    if (!d_ptr->m_indexToItem.contains(item))
        return;
    if (color.isValid())
        d_ptr->m_indexToBackgroundColor[item] = color;
    else
        d_ptr->m_indexToBackgroundColor.remove(item);
    d_ptr->m_treeWidget->viewport()->update();
}

QColor QtTreePropertyBrowser::backgroundColor(QtBrowserItem *item) const
{
    // Only the colour set on this item; invalid if none, even when an ancestor has one.
    return d_ptr->m_indexToBackgroundColor.value(item);
}

QColor QtTreePropertyBrowser::effectiveBackgroundColor(QtBrowserItem *item) const
{
    return d_ptr->calculatedBackgroundColor(item);
}

QTreeWidgetItem *QtTreePropertyBrowser::treeItem(QtBrowserItem *item) const
{
    return d_ptr->m_indexToItem.value(item);
}

void QtTreePropertyBrowser::itemInserted(QtBrowserItem *item, QtBrowserItem *afterItem)
{
    // A null afterItem maps to a null row, which Qt takes as insertion first among the siblings; a
    // top-level item has no parent row and goes to the tree's top level.
    QTreeWidgetItem *after = d_ptr->m_indexToItem.value(afterItem);
    QTreeWidgetItem *parent = d_ptr->m_indexToItem.value(item->parent());
    QTreeWidgetItem *newItem = parent ? new QTreeWidgetItem(parent, after)
                                      : new QTreeWidgetItem(d_ptr->m_treeWidget, after);
    // Both maps are filled before updateItem, which reads m_itemToIndex.
    d_ptr->m_itemToIndex[newItem] = item;
    d_ptr->m_indexToItem[item] = newItem;
    newItem->setFlags(newItem->flags() | Qt::ItemIsEditable);
    newItem->setExpanded(true);
    d_ptr->updateItem(newItem);
}

void QtTreePropertyBrowser::itemRemoved(QtBrowserItem *item)
{
    QTreeWidgetItem *treeItem = d_ptr->m_indexToItem.value(item);
    if (!treeItem)
        return;
    // Cleared while the row still exists, so slotCurrentTreeItemChanged sees no current row and
    // sets the browser's current item to null.
    if (d_ptr->m_treeWidget->currentItem() == treeItem)
        d_ptr->m_treeWidget->setCurrentItem(nullptr);
    delete treeItem;
    d_ptr->m_indexToItem.remove(item);
    // The deleted pointer is used only as a key here.
    d_ptr->m_itemToIndex.remove(treeItem);
    d_ptr->m_indexToBackgroundColor.remove(item);
}

void QtTreePropertyBrowser::itemChanged(QtBrowserItem *item)
{
    if (QTreeWidgetItem *treeItem = d_ptr->m_indexToItem.value(item))
        d_ptr->updateItem(treeItem);
}

void QtTreePropertyBrowser::slotCollapsed(const QModelIndex &index)
{
    // The signals carry null for a row missing from the map.
    if (QTreeWidgetItem *item = d_ptr->indexToItem(index))
        emit collapsed(d_ptr->m_itemToIndex.value(item));
}

void QtTreePropertyBrowser::slotExpanded(const QModelIndex &index)
{
    if (QTreeWidgetItem *item = d_ptr->indexToItem(index))
        emit expanded(d_ptr->m_itemToIndex.value(item));
}

void QtTreePropertyBrowser::slotCurrentBrowserItemChanged(QtBrowserItem *item)
{
    // Skipped while the change comes from the tree itself or when the tree already shows the item;
    // otherwise the row is set with tree signals blocked, so the change does not return as a tree
    // change.
    QtBrowserItem *shown = d_ptr->m_itemToIndex.value(d_ptr->m_treeWidget->currentItem());
    if (!d_ptr->m_browserChangedBlocked && item != shown)
        d_ptr->setCurrentItem(item, true);
}

void QtTreePropertyBrowser::slotCurrentTreeItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    QtBrowserItem *browserItem = current ? d_ptr->m_itemToIndex.value(current) : nullptr;
    // The flag makes slotCurrentBrowserItemChanged ignore the currentItemChanged that
    // setCurrentItem may emit, so the tree is not set again from inside its own signal.
    d_ptr->m_browserChangedBlocked = true;
    setCurrentItem(browserItem);
    d_ptr->m_browserChangedBlocked = false;
}
