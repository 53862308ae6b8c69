/*
 * Lays out browser items as rows of nested two-column grids. Each item gets a WidgetItem holding
 * its name label or expand button, its editor or value label, and, once it has children, a framed
 * container with a grid of its own. itemInserted and itemRemoved keep the WidgetItem tree, the
 * lookup maps and the grid rows in step; a row's grid index comes from its sibling order, and an
 * expanded group takes two rows. A group that loses its last child gets a new name label on a
 * later event-loop turn through m_labelQueue and slotUpdate. After every layout request or resize,
 * fitNameColumns narrows the name columns until the browser fits its width.
 */
#include "propertybrowser/QtButtonPropertyBrowser.h"

#include "propertybrowser/QtBrowserRows.h"
#include "propertybrowser/QtElidingWidgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>

namespace {

// The row of one browser item.
struct WidgetItem
{
    // Made by createEditor; null when the property has none, and then the row may show valueLabel
    // instead.
    QWidget *editor = nullptr;
    // Null while the item is a group (the expand button takes its place) and while it waits in
    // m_labelQueue for a new label.
    QLabel *label = nullptr;
    // Only made when there is no editor and the property has a value; otherwise the name spans
    // both columns.
    QLabel *valueLabel = nullptr;
    // The button and the container and layout below exist only while the item has children.
    QToolButton *button = nullptr;
    QWidget *container = nullptr;
    QGridLayout *layout = nullptr;
    // Null for top-level items, whose rows live in the main grid.
    WidgetItem *parent = nullptr;
    QList<WidgetItem *> children;
    bool expanded = false;
};

// The name of a row: long names wrap at word breaks, and a narrow name
// column cuts a long word rather than widening the panel.
QLabel *createNameLabel(QWidget *parent)
{
    auto *label = new QtNameLabel(parent);
    label->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    return label;
}

} // namespace

// m_itemToWidgetItem and m_widgetItemToItem are kept as exact inverses. The editor and button maps
// let the slots find a row from sender().
class QtButtonPropertyBrowserPrivate
{
public:
    explicit QtButtonPropertyBrowserPrivate(QtButtonPropertyBrowser *q) : q_ptr(q) {}

    int gridRowOf(WidgetItem *item) const;
    static int gridSpanOf(WidgetItem *item);
    QToolButton *createExpandButton() const;
    void updateWidgetItem(WidgetItem *item) const;
    void applyExpanded(WidgetItem *item, bool expanded);
    void scheduleLabelUpdate();
    QGridLayout *gridOf(WidgetItem *item) const;
    void fitNameColumns();

    void itemInserted(QtBrowserItem *index, QtBrowserItem *afterIndex);
    void itemRemoved(QtBrowserItem *index);
    void slotUpdate();
    void slotEditorDestroyed(QObject *object);
    void slotToggled(QObject *button, bool checked);

    QtButtonPropertyBrowser *const q_ptr;
    QMap<QtBrowserItem *, WidgetItem *> m_itemToWidgetItem;
    QMap<WidgetItem *, QtBrowserItem *> m_widgetItemToItem;
    QMap<QWidget *, WidgetItem *> m_editorToWidgetItem;
    QMap<QObject *, WidgetItem *> m_buttonToWidgetItem;
    QGridLayout *m_mainLayout = nullptr;
    QList<WidgetItem *> m_topLevelWidgetItems;
    // Items that turned back into leaves and still need a name label; slotUpdate drains it.
    QList<WidgetItem *> m_labelQueue;
};

// Sums the spans of the siblings before the item. For example, with siblings A (leaf), B (expanded
// group) and C, C sits at row 1 + 2 = 3. The result is -1 if the item is no longer in its sibling
// list, so callers read the row before unlinking it.
int QtButtonPropertyBrowserPrivate::gridRowOf(WidgetItem *item) const
{
    const QList<WidgetItem *> &siblings = item->parent ? item->parent->children
                                                       : m_topLevelWidgetItems;
    int row = 0;
    for (WidgetItem *sibling : siblings) {
        if (sibling == item)
            return row;
        row += gridSpanOf(sibling);
    }
    return -1;
}

// An expanded group also takes the row below its button, where its container sits.
int QtButtonPropertyBrowserPrivate::gridSpanOf(WidgetItem *item)
{
    return item->container && item->expanded ? 2 : 1;
}

// The button has no parent yet; the grid's widget takes it when it is added to a layout. It is
// checkable so toggled carries the new state, and the down arrow marks it as collapsed.
QToolButton *QtButtonPropertyBrowserPrivate::createExpandButton() const
{
    auto *button = new QtExpandButton;
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setArrowType(Qt::DownArrow);
    button->setIconSize(QSize(3, 16));
    return button;
}

QGridLayout *QtButtonPropertyBrowserPrivate::gridOf(WidgetItem *item) const
{
    return item->parent ? item->parent->layout : m_mainLayout;
}

// Needs the item to be in m_widgetItemToItem already, so itemInserted fills the maps before
// calling it.
void QtButtonPropertyBrowserPrivate::updateWidgetItem(WidgetItem *item) const
{
    QtProperty *property = m_widgetItemToItem.value(item)->property();

    const bool visible = property->isVisible();
    if (item->button) {
        QtBrowserRows::applyNameLook(item->button, property);
        item->button->setVisible(visible);
        item->button->setText(property->propertyName());
    }
    if (item->label) {
        QtBrowserRows::applyNameLook(item->label, property);
        item->label->setVisible(visible);
        item->label->setText(property->propertyName());
    }
    if (item->valueLabel) {
        QtBrowserRows::applyValueLook(item->valueLabel, property);
        item->valueLabel->setText(property->valueText());
        item->valueLabel->setVisible(visible);
    }
    if (item->editor) {
        QtBrowserRows::applyValueLook(item->editor, property);
        item->editor->setVisible(visible);
        item->editor->setAttribute(Qt::WA_MouseTracking, false);
    }
    // The rows of an expanded group go with it: a hidden row leaves no
    // sub-rows behind without their heading.
    if (item->container && item->expanded)
        item->container->setVisible(visible);
}

// expanded is set before setChecked so that the toggled signal this may fire finds the state
// already matching in slotToggled, which then only emits the signal. Expanding frees the row below
// the button before adding the container there; collapsing removes it and then closes the gap.
// Callers make sure the item has a container.
void QtButtonPropertyBrowserPrivate::applyExpanded(WidgetItem *item, bool expanded)
{
    item->expanded = expanded;
    const int row = gridRowOf(item);
    QGridLayout *grid = gridOf(item);
    if (expanded) {
        QtBrowserRows::shiftDown(grid, row + 1);
        grid->addWidget(item->container, row + 1, 0, 1, 2);
        item->container->setVisible(m_widgetItemToItem.value(item)->property()->isVisible());
        item->button->setChecked(true);
        item->button->setArrowType(Qt::UpArrow);
    } else {
        grid->removeWidget(item->container);
        item->container->hide();
        QtBrowserRows::shiftUp(grid, row + 1);
        item->button->setChecked(false);
        item->button->setArrowType(Qt::DownArrow);
    }
}

// A zero-timeout single shot runs slotUpdate after control goes back to the event loop. Extra
// shots find the queue empty and do nothing.
void QtButtonPropertyBrowserPrivate::scheduleLabelUpdate()
{
    QTimer::singleShot(0, q_ptr, &QtButtonPropertyBrowser::slotUpdate);
}

// afterIndex names the preceding sibling; when it has no row, the new item goes first, at row 0 of
// its grid.
void QtButtonPropertyBrowserPrivate::itemInserted(QtBrowserItem *index, QtBrowserItem *afterIndex)
{
    WidgetItem *after = m_itemToWidgetItem.value(afterIndex);
    WidgetItem *parent = m_itemToWidgetItem.value(index->parent());

    auto *newItem = new WidgetItem;
    newItem->parent = parent;

    QList<WidgetItem *> &siblings = parent ? parent->children : m_topLevelWidgetItems;
    int row = 0;
    if (after) {
        // The row just past the preceding sibling. For example, after an expanded group at row 2
        // the new row is 2 + 2 = 4.
        row = gridRowOf(after) + gridSpanOf(after);
        siblings.insert(siblings.indexOf(after) + 1, newItem);
    } else {
        siblings.insert(0, newItem);
    }

    QWidget *target = q_ptr;
    QGridLayout *grid = m_mainLayout;
    // There are three cases: the parent is already a group, the parent is a leaf getting its first
    // child, or the item is top-level.
    if (parent && parent->container) {
        target = parent->container;
        grid = parent->layout;
    } else if (parent) {
        // The parent's first child row: the parent becomes a collapsed group.
        m_labelQueue.removeAll(parent);
        QGridLayout *parentGrid = gridOf(parent);
        const int parentRow = gridRowOf(parent);

        // The container belongs to the widget of the parent's grid from the
        // start (hidden until expanded), so it always has an owner.
        auto *container = new QFrame(parentGrid->parentWidget());
        container->hide();
        container->setFrameShape(QFrame::Panel);
        container->setFrameShadow(QFrame::Raised);
        parent->container = container;
        parent->button = createExpandButton();
        m_buttonToWidgetItem[parent->button] = parent;
        QObject::connect(parent->button, &QToolButton::toggled, q_ptr,
                         &QtButtonPropertyBrowser::slotToggled);
        parent->layout = new QGridLayout;
        parent->layout->setContentsMargins(4, 4, 4, 4);
        container->setLayout(parent->layout);
        if (parent->label) {
            parentGrid->removeWidget(parent->label);
            delete parent->label;
            parent->label = nullptr;
        }
        // The button spans both columns when the parent has neither an editor nor a value label.
        const int span = parent->editor || parent->valueLabel ? 1 : 2;
        parentGrid->addWidget(parent->button, parentRow, 0, 1, span);
        updateWidgetItem(parent);

        target = parent->container;
        grid = parent->layout;
    }

    newItem->label = createNameLabel(target);
    // Every widget of the row is parented to the grid's widget (the browser or the group's
    // container).
    newItem->editor = q_ptr->createEditor(index->property(), target);
    if (newItem->editor) {
        QtBrowserRows::letEditorShrink(newItem->editor);
        QObject::connect(newItem->editor, &QObject::destroyed, q_ptr,
                         &QtButtonPropertyBrowser::slotEditorDestroyed);
        m_editorToWidgetItem[newItem->editor] = newItem;
    } else if (index->property()->hasValue()) {
        newItem->valueLabel = new QtElidingLabel(target);
        // An Ignored width keeps long value text from widening the column.
        newItem->valueLabel->setSizePolicy(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed));
    }

    // Rows from row down are moved one row lower before the new row is placed there.
    QtBrowserRows::shiftDown(grid, row);
    int span = 1;
    if (newItem->editor)
        grid->addWidget(newItem->editor, row, 1);
    else if (newItem->valueLabel)
        grid->addWidget(newItem->valueLabel, row, 1);
    else
        span = 2;
    grid->addWidget(newItem->label, row, 0, 1, span);

    // The maps are filled before updateWidgetItem, which looks the item up in them.
    m_widgetItemToItem[newItem] = index;
    m_itemToWidgetItem[index] = newItem;
    updateWidgetItem(newItem);
}

// Unknown items are ignored.
void QtButtonPropertyBrowserPrivate::itemRemoved(QtBrowserItem *index)
{
    WidgetItem *item = m_itemToWidgetItem.take(index);
    if (!item)
        return;
    m_widgetItemToItem.remove(item);

    WidgetItem *parent = item->parent;
    QList<WidgetItem *> &siblings = parent ? parent->children : m_topLevelWidgetItems;
    // The row is read while the item is still in its sibling list, because gridRowOf returns -1
    // once it is gone.
    const int row = gridRowOf(item);
    siblings.removeAll(item);
    const int span = gridSpanOf(item);

    if (item->button) {
        m_buttonToWidgetItem.remove(item->button);
        // Cut before the deferred disposal so the dying button cannot reach slotToggled for a
        // deleted row.
        QObject::disconnect(item->button, nullptr, q_ptr, nullptr);
    }
    if (item->editor) {
        m_editorToWidgetItem.remove(item->editor);
        QObject::disconnect(item->editor, &QObject::destroyed, q_ptr,
                            &QtButtonPropertyBrowser::slotEditorDestroyed);
    }
    QGridLayout *grid = gridOf(item);
    QtBrowserRows::disposeLater(grid, item->editor);
    QtBrowserRows::disposeLater(grid, item->button);
    QtBrowserRows::disposeLater(grid, item->container);
    delete item->label;
    delete item->valueLabel;

    // One grid row is freed per row the item took. For example, an expanded group at row 3 frees
    // rows 3 and 4, so two shifts happen at row 3.
    if (!parent) {
        QtBrowserRows::shiftUp(m_mainLayout, row);
        if (span > 1)
            QtBrowserRows::shiftUp(m_mainLayout, row);
    } else if (!parent->children.isEmpty()) {
        QtBrowserRows::shiftUp(parent->layout, row);
        if (span > 1)
            QtBrowserRows::shiftUp(parent->layout, row);
    } else {
        // The parent lost its last child row: it turns back into a leaf,
        // whose name label is made on the next turn of the event loop.
        QGridLayout *grid = gridOf(parent);
        const int parentRow = gridRowOf(parent);
        // The span is read before container is nulled, which would make it 1.
        const int parentSpan = gridSpanOf(parent);
        m_buttonToWidgetItem.remove(parent->button);
        QObject::disconnect(parent->button, nullptr, q_ptr, nullptr);
        QtBrowserRows::disposeLater(grid, parent->button);
        QtBrowserRows::disposeLater(grid, parent->container);
        parent->button = nullptr;
        parent->container = nullptr;
        parent->layout = nullptr;
        parent->expanded = false;
        if (!m_labelQueue.contains(parent))
            m_labelQueue.append(parent);
        // Only an expanded parent had a container row below it to close.
        if (parentSpan == 2)
            QtBrowserRows::shiftUp(grid, parentRow + 1);
        scheduleLabelUpdate();
    }

    // The item must leave the queue before it is deleted, or slotUpdate would touch freed memory.
    m_labelQueue.removeAll(item);
    delete item;
}

// The queue is copied and cleared first. Each item gets its label at its current grid row, which
// may have moved since it was queued.
void QtButtonPropertyBrowserPrivate::slotUpdate()
{
    const QList<WidgetItem *> queue = m_labelQueue;
    m_labelQueue.clear();
    for (WidgetItem *item : queue) {
        QWidget *target = item->parent ? item->parent->container : q_ptr;
        QGridLayout *grid = gridOf(item);
        const int row = gridRowOf(item);
        item->label = createNameLabel(target);
        const int span = item->editor || item->valueLabel ? 1 : 2;
        grid->addWidget(item->label, row, 0, 1, span);
        updateWidgetItem(item);
    }
}

void QtButtonPropertyBrowserPrivate::slotEditorDestroyed(QObject *object)
{
    QtBrowserRows::forgetDestroyedEditor(m_editorToWidgetItem, object);
}

// The state is applied only when it differs and the item is a group. expanded or collapsed is
// still emitted either way, including when setExpanded's setChecked caused the toggle.
void QtButtonPropertyBrowserPrivate::slotToggled(QObject *button, bool checked)
{
    WidgetItem *item = m_buttonToWidgetItem.value(button);
    if (!item)
        return;
    if (checked != item->expanded && item->container)
        applyExpanded(item, checked);
    QtBrowserItem *index = m_widgetItemToItem.value(item);
    if (checked)
        emit q_ptr->expanded(index);
    else
        emit q_ptr->collapsed(index);
}

namespace {

// How much of the names the name columns try to show.
enum class NameRoom { Whole, GroupsFirstWord };

// The least width that shows a name of the name column: its words whole,
// and a group's name whole or its first word; 0 for anything else.
int naturalNameWidth(QWidget *widget, NameRoom room)
{
    // A label always reports its natural width. A group button's width depends on room: with Whole
    // it reports its whole name, otherwise its natural width.
    if (auto *label = qobject_cast<QtNameLabel *>(widget))
        return label->naturalWidth();
    if (auto *button = qobject_cast<QtExpandButton *>(widget))
        return room == NameRoom::Whole ? button->wholeWidth() : button->naturalWidth();
    return 0;
}

// Returns false and requests nothing when the minimum is already that width, so an unchanged
// column asks for no new layout.
bool setNameColumn(QGridLayout *grid, int width)
{
    if (grid->columnMinimumWidth(0) == width)
        return false;
    grid->setColumnMinimumWidth(0, width);
    // The size the grid's widget asks of the grid around it is renewed.
    if (QWidget *owner = grid->parentWidget())
        owner->updateGeometry();
    return true;
}

} // namespace

// The name columns show their names whole where the browser is wide enough
// for that; where it is not, a column's group names give way to their first
// words, and where that is still too wide, its names give way (the labels
// cut long words) before the browser needs more than it has.
void QtButtonPropertyBrowserPrivate::fitNameColumns()
{
    // Only expanded groups' grids are fitted; a collapsed container is hidden.
    QList<QGridLayout *> grids{m_mainLayout};
    for (WidgetItem *item : m_widgetItemToItem.keys()) {
        if (item->layout && item->container && item->expanded)
            grids << item->layout;
    }
    const auto widest = [](QGridLayout *grid, NameRoom room) {
        int width = 0;
        for (int i = 0; i < grid->count(); ++i) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            QWidget *widget = grid->itemAt(i)->widget();
            // Only visible widgets placed in column 0 alone count. A name spanning both columns
            // does not constrain the name column.
            if (column == 0 && columnSpan == 1 && widget && !widget->isHidden())
                width = qMax(width, naturalNameWidth(widget, room));
        }
        return width;
    };
    // Every name whole, where the browser has room for that.
    for (QGridLayout *grid : qAsConst(grids))
        setNameColumn(grid, widest(grid, NameRoom::Whole));
    if (q_ptr->minimumSizeHint().width() <= q_ptr->width())
        return;
    // Else each column shows as much as it can while the browser needs no
    // more than it has (or, narrower than its least, no more than that
    // least): its names whole, a group's first word, or the least.
    for (QGridLayout *grid : qAsConst(grids))
        setNameColumn(grid, 0);
    // A browser already narrower than its least width aims for that least width instead of its
    // actual width.
    const int room = qMax(q_ptr->width(), q_ptr->minimumSizeHint().width());
    for (QGridLayout *grid : qAsConst(grids)) {
        // Columns are tried one at a time, main grid first: whole names, then groups' first words,
        // then back to 0 if neither fits.
        for (const NameRoom names : {NameRoom::Whole, NameRoom::GroupsFirstWord}) {
            setNameColumn(grid, widest(grid, names));
            if (q_ptr->minimumSizeHint().width() <= room)
                break;
            setNameColumn(grid, 0);
        }
    }
}

QtButtonPropertyBrowser::QtButtonPropertyBrowser(QWidget *parent)
    : QtAbstractPropertyBrowser(parent), d_ptr(new QtButtonPropertyBrowserPrivate(this))
{
    d_ptr->m_mainLayout = new QGridLayout;
    d_ptr->m_mainLayout->setContentsMargins(4, 4, 4, 4);
    setLayout(d_ptr->m_mainLayout);
    // A vertically expanding spacer in the grid takes up spare height.
    d_ptr->m_mainLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Fixed,
                                                 QSizePolicy::Expanding),
                                 0, 0, 1, 1);
}

QtButtonPropertyBrowser::~QtButtonPropertyBrowser()
{
    // Editors and buttons die with the widget tree after this object is gone:
    // they must not call back into it.
    for (auto it = d_ptr->m_editorToWidgetItem.cbegin(); it != d_ptr->m_editorToWidgetItem.cend();
         ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    for (auto it = d_ptr->m_buttonToWidgetItem.cbegin(); it != d_ptr->m_buttonToWidgetItem.cend();
         ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    // Every widget of a row, containers of groups never expanded included,
    // is a descendant of this browser and goes with it.
    qDeleteAll(d_ptr->m_widgetItemToItem.keys());
}

// False for items without a row and for leaves.
bool QtButtonPropertyBrowser::isExpanded(QtBrowserItem *item) const
{
    WidgetItem *record = d_ptr->m_itemToWidgetItem.value(item);
    return record && record->expanded;
}

// Does nothing for unknown items, leaves or an unchanged state. Otherwise setChecked in
// applyExpanded fires toggled, and slotToggled then emits expanded or collapsed.
void QtButtonPropertyBrowser::setExpanded(QtBrowserItem *item, bool expanded)
{
    WidgetItem *record = d_ptr->m_itemToWidgetItem.value(item);
    if (record && record->expanded != expanded && record->container)
        d_ptr->applyExpanded(record, expanded);
}

QWidget *QtButtonPropertyBrowser::editor(QtBrowserItem *item) const
{
    WidgetItem *record = d_ptr->m_itemToWidgetItem.value(item);
    return record ? record->editor : nullptr;
}

bool QtButtonPropertyBrowser::event(QEvent *event)
{
    // The base class handles the event first; then the name columns are refitted after a layout
    // request or resize.
    const bool result = QtAbstractPropertyBrowser::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        d_ptr->fitNameColumns();
    return result;
}

void QtButtonPropertyBrowser::itemInserted(QtBrowserItem *item, QtBrowserItem *afterItem)
{
    d_ptr->itemInserted(item, afterItem);
}

void QtButtonPropertyBrowser::itemRemoved(QtBrowserItem *item)
{
    d_ptr->itemRemoved(item);
}

// Changes to items without a row are ignored.
void QtButtonPropertyBrowser::itemChanged(QtBrowserItem *item)
{
    if (WidgetItem *record = d_ptr->m_itemToWidgetItem.value(item))
        d_ptr->updateWidgetItem(record);
}

void QtButtonPropertyBrowser::slotUpdate()
{
    d_ptr->slotUpdate();
}

void QtButtonPropertyBrowser::slotEditorDestroyed()
{
    d_ptr->slotEditorDestroyed(sender());
}

void QtButtonPropertyBrowser::slotToggled(bool checked)
{
    d_ptr->slotToggled(sender(), checked);
}
