/*
 * Keeps a browser's items in step with property trees and their managers. insertSubTree and
 * removeSubTree record every parent under which a property is shown, and connect a manager while
 * at least one of its properties is shown. createBrowserIndex and removeBrowserIndex build and
 * tear down one QtBrowserItem for each place a property appears, calling the concrete browser's
 * itemInserted and itemRemoved. Manager signals reach the slot methods, which apply the same pair
 * of steps to sub-properties. A process-wide FactoryRegistry records which editor factory each
 * browser uses per manager, and calls a factory's breakConnection once no browser uses it for that
 * manager.
 */
#include "propertybrowser/QtAbstractPropertyBrowser.h"

#include "propertybrowser/QtEditorSupport.h"
#include "propertybrowser/QtProperty.h"

#include <QMap>

namespace {

typedef QMap<QtAbstractPropertyManager *, QtAbstractEditorFactoryBase *> FactoryOfManager;
typedef QMap<QtAbstractEditorFactoryBase *, QList<QtAbstractPropertyBrowser *>> BrowsersOfFactory;

// The process-wide factory registry: which factory each browser uses for a
// manager, and which browsers use a factory for a manager (the factory stays
// connected to the manager while that list is not empty).
struct FactoryRegistry
{
    // Per browser, the factory it uses for each manager.
    QMap<QtAbstractPropertyBrowser *, FactoryOfManager> browserMap;
    // Per manager and factory, the browsers using that pair; a factory stays linked to the manager
    // while its list is non-empty.
    QMap<QtAbstractPropertyManager *, BrowsersOfFactory> managerMap;
    // Factories whose destroyed() is already tied to forgetFactory, so each gets exactly one such
    // connection.
    QSet<QtAbstractEditorFactoryBase *> watchedFactories;
};

// Created lazily on the first call to factoryRegistry().
Q_GLOBAL_STATIC(FactoryRegistry, factoryRegistry)

} // namespace

class QtAbstractPropertyBrowserPrivate
{
public:
    explicit QtAbstractPropertyBrowserPrivate(QtAbstractPropertyBrowser *q) : q_ptr(q) {}

    void insertSubTree(QtProperty *property, QtProperty *parentProperty);
    void removeSubTree(QtProperty *property, QtProperty *parentProperty);
    void createBrowserIndexes(QtProperty *property, QtProperty *parentProperty,
                              QtProperty *afterProperty);
    void removeBrowserIndexes(QtProperty *property, QtProperty *parentProperty);
    QtBrowserItem *createBrowserIndex(QtProperty *property, QtBrowserItem *parentItem,
                                      QtBrowserItem *afterItem);
    void removeBrowserIndex(QtBrowserItem *item);
    void connectManager(QtAbstractPropertyManager *manager, bool connect);
    static void deleteItemTree(QtBrowserItem *item);
    static void forgetFactory(QtAbstractEditorFactoryBase *factory);

    QtAbstractPropertyBrowser *const q_ptr;
    // The top-level properties in display order.
    QList<QtProperty *> m_subItems;
    // The shown properties of each manager; the manager is connected exactly while its list is
    // non-empty.
    QMap<QtAbstractPropertyManager *, QList<QtProperty *>> m_managerToProperties;
    // One entry per parent a shown property appears under, with nullptr for top level, so a
    // property under two parents holds two entries.
    QMap<QtProperty *, QList<QtProperty *>> m_propertyToParents;
    QMap<QtProperty *, QtBrowserItem *> m_topLevelPropertyToIndex;
    QList<QtBrowserItem *> m_topLevelIndexes;
    // Every item of a property, one for each place it appears in the tree.
    QMap<QtProperty *, QList<QtBrowserItem *>> m_propertyToIndexes;
    QtBrowserItem *m_currentItem = nullptr;
};

void QtAbstractPropertyBrowserPrivate::connectManager(QtAbstractPropertyManager *manager,
                                                      bool connect)
{
    using Manager = QtAbstractPropertyManager;
    using Browser = QtAbstractPropertyBrowser;
    // The same list of pairs serves connecting and disconnecting, so the two cannot drift apart.
    const QtManagerLinks<Manager, Browser> link(manager, q_ptr, connect);
    link(&Manager::propertyInserted, &Browser::slotPropertyInserted);
    link(&Manager::propertyRemoved, &Browser::slotPropertyRemoved);
    link(&Manager::propertyDestroyed, &Browser::slotPropertyDestroyed);
    link(&Manager::propertyChanged, &Browser::slotPropertyDataChanged);
}

void QtAbstractPropertyBrowserPrivate::insertSubTree(QtProperty *property,
                                                     QtProperty *parentProperty)
{
    auto it = m_propertyToParents.find(property);
    if (it != m_propertyToParents.end()) {
        // Shown already: its manager is connected and its sub-tree registered.
        it.value().append(parentProperty);
        return;
    }
    QtAbstractPropertyManager *manager = property->propertyManager();
    // Connects only for the manager's first shown property; a second connect would deliver each
    // signal twice.
    if (!m_managerToProperties.contains(manager))
        connectManager(manager, true);
    m_managerToProperties[manager].append(property);
    m_propertyToParents[property].append(parentProperty);

    // Reached only on the property's first appearance, so a shared sub-tree is registered once,
    // however many parents show it.
    const QList<QtProperty *> subs = property->subProperties();
    for (QtProperty *sub : subs)
        insertSubTree(sub, property);
}

void QtAbstractPropertyBrowserPrivate::removeSubTree(QtProperty *property,
                                                     QtProperty *parentProperty)
{
    auto it = m_propertyToParents.find(property);
    if (it == m_propertyToParents.end())
        return;
    // While another parent still shows the property, it stays registered and its sub-tree is left
    // untouched.
    it.value().removeAll(parentProperty);
    if (!it.value().isEmpty())
        return;
    m_propertyToParents.erase(it);

    QtAbstractPropertyManager *manager = property->propertyManager();
    auto mit = m_managerToProperties.find(manager);
    if (mit != m_managerToProperties.end()) {
        mit.value().removeAll(property);
        if (mit.value().isEmpty()) {
            m_managerToProperties.erase(mit);
            // The manager's last shown property has gone, so its signals are no longer needed.
            connectManager(manager, false);
        }
    }

    // Each sub-property loses this property as a parent; one still shown under another parent
    // survives.
    const QList<QtProperty *> subs = property->subProperties();
    for (QtProperty *sub : subs)
        removeSubTree(sub, property);
}

void QtAbstractPropertyBrowserPrivate::createBrowserIndexes(QtProperty *property,
                                                            QtProperty *parentProperty,
                                                            QtProperty *afterProperty)
{
    // Maps each parent item to the item the new one goes after, so one new item is made under each
    // parent item.
    QMap<QtBrowserItem *, QtBrowserItem *> parentToAfter;
    // Only items of afterProperty that sit under an item of parentProperty (or at top level when
    // parentProperty is null) pick the insertion points.
    if (afterProperty) {
        const QList<QtBrowserItem *> afterItems = m_propertyToIndexes.value(afterProperty);
        for (QtBrowserItem *afterItem : afterItems) {
            QtBrowserItem *parentItem = afterItem->parent();
            if (parentProperty ? (parentItem && parentItem->property() == parentProperty)
                               : !parentItem)
                parentToAfter[parentItem] = afterItem;
        }
    } else if (parentProperty) {
        // Without afterProperty the new item goes first under every item of the parent: a null
        // after item gives index -1 + 1 = 0.
        const QList<QtBrowserItem *> parentItems = m_propertyToIndexes.value(parentProperty);
        for (QtBrowserItem *parentItem : parentItems)
            parentToAfter[parentItem] = nullptr;
    } else {
        // A top-level property with nothing before it: a single item inserted at the front.
        parentToAfter[nullptr] = nullptr;
    }

    for (auto it = parentToAfter.cbegin(); it != parentToAfter.cend(); ++it)
        createBrowserIndex(property, it.key(), it.value());
}

QtBrowserItem *QtAbstractPropertyBrowserPrivate::createBrowserIndex(QtProperty *property,
                                                                   QtBrowserItem *parentItem,
                                                                   QtBrowserItem *afterItem)
{
    QtBrowserItem *item = new QtBrowserItem(q_ptr, property, parentItem);
    if (parentItem) {
        // Inserts right after afterItem: at index 2 the new child lands at 3; a null afterItem
        // (index -1) puts it at 0.
        if (!parentItem->m_children.contains(item))
            parentItem->m_children.insert(parentItem->m_children.indexOf(afterItem) + 1, item);
    } else {
        m_topLevelPropertyToIndex[property] = item;
        m_topLevelIndexes.insert(m_topLevelIndexes.indexOf(afterItem) + 1, item);
    }
    m_propertyToIndexes[property].append(item);

    // The concrete browser hears of the item before its children exist, so each parent is
    // announced before its children.
    q_ptr->itemInserted(item, afterItem);

    // Children follow the order of subProperties, each placed after the one made before it.
    QtBrowserItem *afterChild = nullptr;
    const QList<QtProperty *> subs = property->subProperties();
    for (QtProperty *sub : subs)
        afterChild = createBrowserIndex(sub, item, afterChild);
    return item;
}

void QtAbstractPropertyBrowserPrivate::removeBrowserIndexes(QtProperty *property,
                                                            QtProperty *parentProperty)
{
    // Only the items under parentProperty's items (or the top-level ones) go; items of the same
    // property elsewhere stay.
    QList<QtBrowserItem *> toRemove;
    const QList<QtBrowserItem *> items = m_propertyToIndexes.value(property);
    for (QtBrowserItem *item : items) {
        QtBrowserItem *parentItem = item->parent();
        if (parentProperty ? (parentItem && parentItem->property() == parentProperty)
                           : !parentItem)
            toRemove.append(item);
    }
    for (QtBrowserItem *item : qAsConst(toRemove))
        removeBrowserIndex(item);
}

void QtAbstractPropertyBrowserPrivate::removeBrowserIndex(QtBrowserItem *item)
{
    // A copy, since each removal edits m_children; the last child goes first, and every child is
    // removed and announced before its parent.
    const QList<QtBrowserItem *> children = item->m_children;
    for (int i = children.count() - 1; i >= 0; --i)
        removeBrowserIndex(children.at(i));

    q_ptr->itemRemoved(item);

    if (QtBrowserItem *parentItem = item->parent()) {
        parentItem->m_children.removeAll(item);
    } else {
        m_topLevelPropertyToIndex.remove(item->property());
        m_topLevelIndexes.removeAll(item);
    }

    auto it = m_propertyToIndexes.find(item->property());
    if (it != m_propertyToIndexes.end()) {
        it.value().removeAll(item);
        if (it.value().isEmpty())
            m_propertyToIndexes.erase(it);
    }
    // Clears a current item that is about to be deleted, without emitting currentItemChanged.
    if (m_currentItem == item)
        m_currentItem = nullptr;
    delete item;
}

// Deletes a whole item tree without touching the maps or calling itemRemoved.
void QtAbstractPropertyBrowserPrivate::deleteItemTree(QtBrowserItem *item)
{
    for (QtBrowserItem *child : qAsConst(item->m_children))
        deleteItemTree(child);
    delete item;
}

// Runs when a factory is destroyed and erases every browser and manager entry that names it. It
// does not call breakConnection, because the factory is already going.
void QtAbstractPropertyBrowserPrivate::forgetFactory(QtAbstractEditorFactoryBase *factory)
{
    FactoryRegistry *registry = factoryRegistry();
    registry->watchedFactories.remove(factory);
    for (auto bit = registry->browserMap.begin(); bit != registry->browserMap.end();) {
        for (auto fit = bit.value().begin(); fit != bit.value().end();) {
            if (fit.value() == factory)
                fit = bit.value().erase(fit);
            else
                ++fit;
        }
        if (bit.value().isEmpty())
            bit = registry->browserMap.erase(bit);
        else
            ++bit;
    }
    for (auto mit = registry->managerMap.begin(); mit != registry->managerMap.end();) {
        mit.value().remove(factory);
        if (mit.value().isEmpty())
            mit = registry->managerMap.erase(mit);
        else
            ++mit;
    }
}

QtAbstractPropertyBrowser::QtAbstractPropertyBrowser(QWidget *parent)
    : QWidget(parent), d_ptr(new QtAbstractPropertyBrowserPrivate(this))
{
    QtPropertyBrowserMetaTypes::registerAll();
}

QtAbstractPropertyBrowser::~QtAbstractPropertyBrowser()
{
    // Items go without itemRemoved: the concrete browser is gone already.
    const QList<QtBrowserItem *> topLevel = d_ptr->m_topLevelIndexes;
    for (QtBrowserItem *item : topLevel)
        QtAbstractPropertyBrowserPrivate::deleteItemTree(item);
    d_ptr->m_topLevelIndexes.clear();

    // Leave the factory registry, so that a later browser at this address
    // starts without registrations and factories no browser uses let go.
    const FactoryOfManager used = factoryRegistry()->browserMap.value(this);
    // Walks a copy, since unsetFactoryForManager edits browserMap; the remove below clears
    // whatever is left.
    for (auto it = used.cbegin(); it != used.cend(); ++it)
        unsetFactoryForManager(it.key());
    factoryRegistry()->browserMap.remove(this);
}

QList<QtProperty *> QtAbstractPropertyBrowser::properties() const
{
    return d_ptr->m_subItems;
}

QList<QtBrowserItem *> QtAbstractPropertyBrowser::items(QtProperty *property) const
{
    return d_ptr->m_propertyToIndexes.value(property);
}

QtBrowserItem *QtAbstractPropertyBrowser::topLevelItem(QtProperty *property) const
{
    return d_ptr->m_topLevelPropertyToIndex.value(property);
}

QList<QtBrowserItem *> QtAbstractPropertyBrowser::topLevelItems() const
{
    return d_ptr->m_topLevelIndexes;
}

void QtAbstractPropertyBrowser::clear()
{
    // Removes from the last property to the first, working on a copy, since removeProperty
    // shortens m_subItems.
    const QList<QtProperty *> subList = properties();
    for (int i = subList.count() - 1; i >= 0; --i)
        removeProperty(subList.at(i));
}

QtBrowserItem *QtAbstractPropertyBrowser::addProperty(QtProperty *property)
{
    // Appends after the current last top-level property, or at the front when there is none.
    QtProperty *after = d_ptr->m_subItems.isEmpty() ? nullptr : d_ptr->m_subItems.last();
    return insertProperty(property, after);
}

QtBrowserItem *QtAbstractPropertyBrowser::insertProperty(QtProperty *property,
                                                         QtProperty *afterProperty)
{
    if (!property)
        return nullptr;

    const int newPos = qtPropertyInsertionIndex(d_ptr->m_subItems, property, afterProperty);
    // A negative position means the property is not inserted, and no item is returned.
    if (newPos < 0)
        return nullptr;
    // QList::value gives null for index -1, so position 0 inserts at the front.
    QtProperty *properAfter = d_ptr->m_subItems.value(newPos - 1);
    // The items are built first, then the manager links, and the property joins m_subItems last.
    d_ptr->createBrowserIndexes(property, nullptr, properAfter);
    d_ptr->insertSubTree(property, nullptr);
    d_ptr->m_subItems.insert(newPos, property);
    return topLevelItem(property);
}

void QtAbstractPropertyBrowser::removeProperty(QtProperty *property)
{
    if (!property)
        return;
    const int pos = d_ptr->m_subItems.indexOf(property);
    if (pos < 0)
        return;
    d_ptr->m_subItems.removeAt(pos);
    // Unregisters the tree before removing its items, the reverse of the order used by
    // insertProperty.
    d_ptr->removeSubTree(property, nullptr);
    d_ptr->removeBrowserIndexes(property, nullptr);
}

void QtAbstractPropertyBrowser::slotPropertyInserted(QtProperty *property, QtProperty *parent,
                                                     QtProperty *after)
{
    // Ignores insertions under a parent this browser does not show.
    if (!d_ptr->m_propertyToParents.contains(parent))
        return;
    d_ptr->createBrowserIndexes(property, parent, after);
    d_ptr->insertSubTree(property, parent);
}

void QtAbstractPropertyBrowser::slotPropertyRemoved(QtProperty *property, QtProperty *parent)
{
    if (!d_ptr->m_propertyToParents.contains(parent))
        return;
    d_ptr->removeSubTree(property, parent);
    d_ptr->removeBrowserIndexes(property, parent);
}

void QtAbstractPropertyBrowser::slotPropertyDestroyed(QtProperty *property)
{
    // Handles top-level properties only; shown sub-properties leave through propertyRemoved.
    if (d_ptr->m_subItems.contains(property))
        removeProperty(property);
}

void QtAbstractPropertyBrowser::slotPropertyDataChanged(QtProperty *property)
{
    // Only properties this browser shows make their items report a change.
    if (!d_ptr->m_propertyToParents.contains(property))
        return;
    const QList<QtBrowserItem *> items = d_ptr->m_propertyToIndexes.value(property);
    for (QtBrowserItem *item : items)
        itemChanged(item);
}

// Returns true when no browser yet uses this factory for the manager, so the caller must link
// them; returns false when this browser already uses the same pair.
bool QtAbstractPropertyBrowser::addFactory(QtAbstractPropertyManager *manager,
                                           QtAbstractEditorFactoryBase *factory)
{
    FactoryRegistry *registry = factoryRegistry();
    bool connectNeeded = false;
    auto mit = registry->managerMap.find(manager);
    if (mit == registry->managerMap.end() || !mit.value().contains(factory)) {
        connectNeeded = true;
    } else if (mit.value().value(factory).contains(this)) {
        return false;
    }

    // A different factory this browser used for the manager is released first, which may break
    // that factory's link.
    if (registry->browserMap.value(this).contains(manager))
        unsetFactoryForManager(manager);

    registry->managerMap[manager][factory].append(this);
    registry->browserMap[this][manager] = factory;

    if (!registry->watchedFactories.contains(factory)) {
        registry->watchedFactories.insert(factory);
        // The factory is the context object, so this connection lives exactly as long as the
        // factory.
        connect(factory, &QObject::destroyed, factory, [factory] {
            QtAbstractPropertyBrowserPrivate::forgetFactory(factory);
        });
    }
    return connectNeeded;
}

void QtAbstractPropertyBrowser::unsetFactoryForManager(QtAbstractPropertyManager *manager)
{
    FactoryRegistry *registry = factoryRegistry();
    auto bit = registry->browserMap.find(this);
    if (bit == registry->browserMap.end() || !bit.value().contains(manager))
        return;

    // Drops this browser's choice for the manager, along with its whole entry once it has no
    // choices left.
    QtAbstractEditorFactoryBase *factory = bit.value().take(manager);
    if (bit.value().isEmpty())
        registry->browserMap.erase(bit);

    auto mit = registry->managerMap.find(manager);
    if (mit == registry->managerMap.end())
        return;
    auto fit = mit.value().find(factory);
    if (fit == mit.value().end())
        return;
    fit.value().removeAll(this);
    // This was the last browser using the factory for the manager, so the factory detaches from
    // it.
    if (fit.value().isEmpty()) {
        mit.value().erase(fit);
        factory->breakConnection(manager);
        if (mit.value().isEmpty())
            registry->managerMap.erase(mit);
    }
}

QtBrowserItem *QtAbstractPropertyBrowser::currentItem() const
{
    return d_ptr->m_currentItem;
}

void QtAbstractPropertyBrowser::setCurrentItem(QtBrowserItem *item)
{
    QtBrowserItem *oldItem = d_ptr->m_currentItem;
    d_ptr->m_currentItem = item;
    // Emits only when the current item actually changes.
    if (oldItem != item)
        emit currentItemChanged(item);
}

QWidget *QtAbstractPropertyBrowser::createEditor(QtProperty *property, QWidget *parent)
{
    const FactoryOfManager factories = factoryRegistry()->browserMap.value(this);
    // A manager with no registered factory gives a null editor.
    QtAbstractEditorFactoryBase *factory = factories.value(property->propertyManager());
    QWidget *editor = factory ? factory->createEditor(property, parent) : nullptr;
    QtEditorSupport::wheelEditsOnlyWithFocus(editor);
    return editor;
}
