/*
 * Lays out browser items as rows of grids: top-level rows in the main layout, children inside
 * their parent's group box. Each item has a WidgetItem record holding a name label and either an
 * editor from createEditor or an eliding value label. Two maps link browser items and records both
 * ways, and a third maps editors to records so that destroyed editors can be forgotten. When an
 * item gets its first child, its row becomes a group box with the editor on top. When it loses the
 * last child, the box is disposed later and the plain row is rebuilt by slotUpdate from
 * m_labelQueue on a zero timer.
 */
#include "propertybrowser/QtGroupBoxPropertyBrowser.h"

#include "propertybrowser/QtBrowserRows.h"
#include "propertybrowser/QtElidingWidgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>

namespace {

// The row of one browser item.
struct WidgetItem
{
    // Null when createEditor gave none; valueLabel fills the cell instead.
    QWidget *editor = nullptr;
    // Null while the row is a group box, and while the row waits in m_labelQueue.
    QLabel *label = nullptr;
    QLabel *valueLabel = nullptr;
    // groupBox and layout exist only while the item has children; line exists only when the group
    // also holds an editor.
    QGroupBox *groupBox = nullptr;
    QGridLayout *layout = nullptr;
    QFrame *line = nullptr;
    // Null for top-level rows.
    WidgetItem *parent = nullptr;
    // In display order; rowOf derives grid rows from these positions.
    QList<WidgetItem *> children;
};

} // namespace

class QtGroupBoxPropertyBrowserPrivate
{
public:
    explicit QtGroupBoxPropertyBrowserPrivate(QtGroupBoxPropertyBrowser *q) : q_ptr(q) {}

    // The grid and widget that hold the record's row.
    QGridLayout *gridOf(WidgetItem *item) const;
    QWidget *widgetOf(WidgetItem *item) const;
    // The record's row in its grid: a group with an editor keeps rows 0 and
    // 1 for the editor and the separator line.
    int rowOf(WidgetItem *item) const;
    void updateWidgetItem(WidgetItem *item) const;
    void forgetEditor(WidgetItem *item);

    void itemInserted(QtBrowserItem *index, QtBrowserItem *afterIndex);
    void itemRemoved(QtBrowserItem *index);
    void slotUpdate();
    void slotEditorDestroyed(QObject *object);

    QtGroupBoxPropertyBrowser *const q_ptr;
    QMap<QtBrowserItem *, WidgetItem *> m_itemToWidgetItem;
    QMap<WidgetItem *, QtBrowserItem *> m_widgetItemToItem;
    // Lets slotEditorDestroyed find the record of an editor that is being destroyed.
    QMap<QWidget *, WidgetItem *> m_editorToWidgetItem;
    QGridLayout *m_mainLayout = nullptr;
    QList<WidgetItem *> m_topLevelWidgetItems;
    // Records whose group box went away and whose plain label row has not been rebuilt yet.
    QList<WidgetItem *> m_labelQueue;
};

QGridLayout *QtGroupBoxPropertyBrowserPrivate::gridOf(WidgetItem *item) const
{
    // For a child this is only valid while its parent has a group box.
    return item->parent ? item->parent->layout : m_mainLayout;
}

QWidget *QtGroupBoxPropertyBrowserPrivate::widgetOf(WidgetItem *item) const
{
    if (item->parent)
        return item->parent->groupBox;
    return q_ptr;
}

int QtGroupBoxPropertyBrowserPrivate::rowOf(WidgetItem *item) const
{
    if (!item->parent)
        return m_topLevelWidgetItems.indexOf(item);
    // Example: the second child of a group with an editor sits in row 1 + 2 = 3; without an editor
    // it sits in row 1.
    return item->parent->children.indexOf(item) + (item->parent->editor ? 2 : 0);
}

void QtGroupBoxPropertyBrowserPrivate::updateWidgetItem(WidgetItem *item) const
{
    // The record must already be in m_widgetItemToItem; itemInserted fills both maps before
    // calling this.
    QtProperty *property = m_widgetItemToItem.value(item)->property();

    if (item->groupBox) {
        QtBrowserRows::applyNameLook(item->groupBox, property);
        item->groupBox->setTitle(property->propertyName());
    }
    if (item->label) {
        QtBrowserRows::applyNameLook(item->label, property);
        item->label->setText(property->propertyName());
    }
    if (item->valueLabel) {
        QtBrowserRows::applyValueLook(item->valueLabel, property);
        item->valueLabel->setText(property->valueText());
    }
    if (item->editor)
        QtBrowserRows::applyValueLook(item->editor, property);
}

void QtGroupBoxPropertyBrowserPrivate::forgetEditor(WidgetItem *item)
{
    // Disconnecting stops a later disposal of the editor from calling slotEditorDestroyed on this
    // browser.
    if (!item->editor)
        return;
    m_editorToWidgetItem.remove(item->editor);
    QObject::disconnect(item->editor, &QObject::destroyed, q_ptr,
                        &QtGroupBoxPropertyBrowser::slotEditorDestroyed);
}

void QtGroupBoxPropertyBrowserPrivate::itemInserted(QtBrowserItem *index, QtBrowserItem *afterIndex)
{
    // A null or unknown afterIndex gives a null record, so the row goes first; an item whose
    // parent has no record becomes top-level.
    WidgetItem *after = m_itemToWidgetItem.value(afterIndex);
    WidgetItem *parent = m_itemToWidgetItem.value(index->parent());

    auto *newItem = new WidgetItem;
    newItem->parent = parent;
    QList<WidgetItem *> &siblings = parent ? parent->children : m_topLevelWidgetItems;
    // Example: siblings [A, B], inserted after A, gives index 1, [A, new, B].
    siblings.insert(after ? siblings.indexOf(after) + 1 : 0, newItem);

    if (parent && !parent->groupBox) {
        // The parent's first child row: the parent's row becomes a group box.
        m_labelQueue.removeAll(parent);
        QGridLayout *grid = gridOf(parent);
        // Taken before the group box replaces the row's widgets; the parent's row depends only on
        // its own siblings.
        const int parentRow = rowOf(parent);
        parent->groupBox = new QGroupBox(widgetOf(parent));
        parent->layout = new QGridLayout;
        parent->groupBox->setLayout(parent->layout);
        if (parent->label) {
            grid->removeWidget(parent->label);
            delete parent->label;
            parent->label = nullptr;
        }
        if (parent->editor) {
            grid->removeWidget(parent->editor);
            parent->editor->setParent(parent->groupBox);
            parent->layout->addWidget(parent->editor, 0, 0, 1, 2);
            // An editor taken back from a former group was hidden there.
            parent->editor->show();
            parent->line = new QFrame(parent->groupBox);
            parent->line->setFrameShape(QFrame::HLine);
            parent->line->setFrameShadow(QFrame::Sunken);
            parent->layout->addWidget(parent->line, 1, 0, 1, 2);
        } else if (parent->valueLabel) {
            grid->removeWidget(parent->valueLabel);
            delete parent->valueLabel;
            parent->valueLabel = nullptr;
        }
        // The group spans both columns of the parent's former row.
        grid->addWidget(parent->groupBox, parentRow, 0, 1, 2);
        updateWidgetItem(parent);
    }

    // newItem is already among the siblings, so the first child of a group with an editor gets row
    // 2.
    const int row = rowOf(newItem);
    QWidget *target = parent ? static_cast<QWidget *>(parent->groupBox) : q_ptr;
    QGridLayout *grid = gridOf(newItem);

    newItem->label = new QLabel(target);
    newItem->label->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    newItem->editor = q_ptr->createEditor(index->property(), target);
    if (newItem->editor) {
        QObject::connect(newItem->editor, &QObject::destroyed, q_ptr,
                         &QtGroupBoxPropertyBrowser::slotEditorDestroyed);
        m_editorToWidgetItem[newItem->editor] = newItem;
    } else {
        newItem->valueLabel = new QtElidingLabel(target);
        newItem->valueLabel->setSizePolicy(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed));
        newItem->valueLabel->setTextFormat(Qt::PlainText);
    }

    // Rows are shifted before the new widgets are put into row.
    QtBrowserRows::shiftDown(grid, row);
    // Value cell in column 1, name in column 0.
    grid->addWidget(newItem->editor ? newItem->editor : newItem->valueLabel, row, 1);
    grid->addWidget(newItem->label, row, 0);

    m_widgetItemToItem[newItem] = index;
    m_itemToWidgetItem[index] = newItem;
    updateWidgetItem(newItem);
}

void QtGroupBoxPropertyBrowserPrivate::itemRemoved(QtBrowserItem *index)
{
    // take() removes the mapping at once; an item without a record is ignored.
    WidgetItem *item = m_itemToWidgetItem.take(index);
    if (!item)
        return;
    m_widgetItemToItem.remove(item);

    WidgetItem *parent = item->parent;
    // Taken before the record leaves its sibling list, since rowOf relies on its position there.
    const int row = rowOf(item);
    (parent ? parent->children : m_topLevelWidgetItems).removeAll(item);

    // The editor, and a group box with the editors inside it, may be the
    // very widgets handling the event that removed the row: they go once
    // control is back in the event loop. An editor waiting outside the grid
    // (its group lost its last child) has no grid and no parent any more.
    forgetEditor(item);
    QGridLayout *grid = gridOf(item);
    // If the item was a group, its editor sits in its own group layout rather than in the row
    // grid.
    QtBrowserRows::disposeLater(item->groupBox ? item->layout : grid, item->editor, q_ptr);
    QtBrowserRows::disposeLater(grid, item->groupBox);
    // Labels cannot be handling the removing event, so they are deleted at once.
    delete item->label;
    delete item->valueLabel;

    if (!parent) {
        QtBrowserRows::shiftUp(m_mainLayout, row);
    } else if (!parent->children.isEmpty()) {
        QtBrowserRows::shiftUp(parent->layout, row);
    } else {
        // The parent lost its last child row: its editor (or value label)
        // waits outside the grid until the row is filled again on the next
        // turn of the event loop.
        QWidget *cell = parent->editor ? static_cast<QWidget *>(parent->editor) : parent->valueLabel;
        if (cell) {
            cell->hide();
            cell->setParent(nullptr);
        }
        // The fields are cleared at once, so gridOf, rowOf and insertions treat the parent as a
        // plain row from here on.
        QtBrowserRows::disposeLater(gridOf(parent), parent->groupBox);
        parent->groupBox = nullptr;
        parent->line = nullptr;
        parent->layout = nullptr;
        // No duplicates, so slotUpdate rebuilds each row only once.
        if (!m_labelQueue.contains(parent))
            m_labelQueue.append(parent);
        QTimer::singleShot(0, q_ptr, &QtGroupBoxPropertyBrowser::slotUpdate);
    }

    // A removed record that was itself queued must not reach slotUpdate after it is deleted.
    m_labelQueue.removeAll(item);
    delete item;
}

void QtGroupBoxPropertyBrowserPrivate::slotUpdate()
{
    // Copied and cleared first, so each queued record is handled once.
    const QList<WidgetItem *> queue = m_labelQueue;
    m_labelQueue.clear();
    for (WidgetItem *item : queue) {
        QWidget *target = widgetOf(item);
        QGridLayout *grid = gridOf(item);
        const int row = rowOf(item);
        QWidget *cell = item->editor;
        if (!cell) {
            if (!item->valueLabel) {
                // Needed when the value label was deleted as the row became a group; it gets its
                // parent just below.
                item->valueLabel = new QtElidingLabel;
                item->valueLabel->setSizePolicy(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed));
                item->valueLabel->setTextFormat(Qt::PlainText);
            }
            cell = item->valueLabel;
        }
        cell->setParent(target);
        // Hidden while it waited outside the grid.
        cell->show();
        grid->addWidget(cell, row, 1);
        // The old name label was deleted when the row became a group box.
        item->label = new QLabel(target);
        item->label->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        grid->addWidget(item->label, row, 0);
        updateWidgetItem(item);
    }
}

void QtGroupBoxPropertyBrowserPrivate::slotEditorDestroyed(QObject *object)
{
    QtBrowserRows::forgetDestroyedEditor(m_editorToWidgetItem, object);
}

QtGroupBoxPropertyBrowser::QtGroupBoxPropertyBrowser(QWidget *parent)
    : QtAbstractPropertyBrowser(parent), d_ptr(new QtGroupBoxPropertyBrowserPrivate(this))
{
    d_ptr->m_mainLayout = new QGridLayout;
    setLayout(d_ptr->m_mainLayout);
    // An expanding spacer at row 0 takes the spare vertical space of the main grid.
    d_ptr->m_mainLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Expanding),
                                 0, 0, 1, 1);
}

QtGroupBoxPropertyBrowser::~QtGroupBoxPropertyBrowser()
{
    // Editors die with the widget tree after this object is gone: they must
    // not call back into it. Cells waiting outside the grid have no parent.
    const QList<WidgetItem *> records = d_ptr->m_widgetItemToItem.keys();
    for (WidgetItem *record : records) {
        d_ptr->forgetEditor(record);
        // Only queued records can hold cells that have no parent, so only these are deleted by
        // hand here.
        if (d_ptr->m_labelQueue.contains(record)) {
            if (record->editor && !record->editor->parent())
                delete record->editor;
            if (record->valueLabel && !record->valueLabel->parent())
                delete record->valueLabel;
        }
    }
    // Deletes the records themselves; widgets that have a parent are left to the widget tree.
    qDeleteAll(records);
}

void QtGroupBoxPropertyBrowser::itemInserted(QtBrowserItem *item, QtBrowserItem *afterItem)
{
    d_ptr->itemInserted(item, afterItem);
}

void QtGroupBoxPropertyBrowser::itemRemoved(QtBrowserItem *item)
{
    d_ptr->itemRemoved(item);
}

void QtGroupBoxPropertyBrowser::itemChanged(QtBrowserItem *item)
{
    // Items without a record are ignored.
    if (WidgetItem *record = d_ptr->m_itemToWidgetItem.value(item))
        d_ptr->updateWidgetItem(record);
}

void QtGroupBoxPropertyBrowser::slotUpdate()
{
    d_ptr->slotUpdate();
}

void QtGroupBoxPropertyBrowser::slotEditorDestroyed()
{
    // sender() is the destroyed editor and serves only as a map key.
    d_ptr->slotEditorDestroyed(sender());
}
