/*
 * Implements the property node. Its texts and flags live in a private record, each setter stores
 * only a changed value and then emits the manager's propertyChanged, and value queries go to the
 * owning manager. Sub-properties form a graph in which one property may have several parents. Each
 * link is recorded on both sides: in the parent's ordered m_subItems and in the child's
 * m_parentItems set. Insertion, removal and destruction keep both sides in step and announce
 * through the manager's propertyInserted and propertyRemoved signals. A shared alive flag lets
 * removal notice that a signal receiver deleted one of the properties.
 */
#include "propertybrowser/QtProperty.h"

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QSet>

class QtPropertyPrivate
{
public:
    explicit QtPropertyPrivate(QtAbstractPropertyManager *manager) : m_manager(manager) {}

    // A set, since one property may sit under several parents; the order of children lives only in
    // m_subItems.
    QSet<QtProperty *> m_parentItems;
    QList<QtProperty *> m_subItems;
    QString m_toolTip;
    QString m_statusTip;
    QString m_whatsThis;
    QString m_name;
    bool m_enabled = true;
    bool m_modified = false;
    bool m_visible = true;
    // Fixed at construction; every signal of this property goes out through this manager.
    QtAbstractPropertyManager *const m_manager;
    // Expires when the property is gone; checked after announcements whose
    // receivers may delete it.
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

QtProperty::QtProperty(QtAbstractPropertyManager *manager)
    : d_ptr(new QtPropertyPrivate(manager))
{
}

QtProperty::~QtProperty()
{
    // A receiver of propertyRemoved may delete a parent; a deleted parent has
    // left m_parentItems (its destructor detaches its sub-properties), so each
    // parent is looked up again before it is used.
    const QSet<QtProperty *> parents = d_ptr->m_parentItems;
    for (QtProperty *parent : parents) {
        if (d_ptr->m_parentItems.contains(parent))
            emit parent->d_ptr->m_manager->propertyRemoved(this, parent);
    }

    // Runs after every remaining parent has announced the removal, while the links still exist.
    d_ptr->m_manager->propertyBeingDestroyed(this);

    // Children survive and only lose this parent. Both directions are unlinked so no neighbour
    // keeps a pointer to this object.
    for (QtProperty *sub : qAsConst(d_ptr->m_subItems))
        sub->d_ptr->m_parentItems.remove(this);
    for (QtProperty *parent : qAsConst(d_ptr->m_parentItems))
        parent->d_ptr->m_subItems.removeAll(this);
}

QtAbstractPropertyManager *QtProperty::propertyManager() const { return d_ptr->m_manager; }
QString QtProperty::toolTip() const { return d_ptr->m_toolTip; }
QString QtProperty::statusTip() const { return d_ptr->m_statusTip; }
QString QtProperty::whatsThis() const { return d_ptr->m_whatsThis; }
QString QtProperty::propertyName() const { return d_ptr->m_name; }
bool QtProperty::isEnabled() const { return d_ptr->m_enabled; }
bool QtProperty::isModified() const { return d_ptr->m_modified; }
bool QtProperty::isVisible() const { return d_ptr->m_visible; }
QList<QtProperty *> QtProperty::subProperties() const { return d_ptr->m_subItems; }

bool QtProperty::hasValue() const { return d_ptr->m_manager->hasValue(this); }
QIcon QtProperty::valueIcon() const { return d_ptr->m_manager->valueIcon(this); }
QString QtProperty::valueText() const { return d_ptr->m_manager->valueText(this); }
QString QtProperty::displayText() const { return d_ptr->m_manager->displayText(this); }

namespace {
// Returns true only on a real change, so each setter emits propertyChanged just then; for example,
// setEnabled(true) on an enabled property emits nothing.
template<typename T>
bool storeIfChanged(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void QtProperty::setToolTip(const QString &text)
{
    if (storeIfChanged(d_ptr->m_toolTip, text))
        propertyChanged();
}

void QtProperty::setStatusTip(const QString &text)
{
    if (storeIfChanged(d_ptr->m_statusTip, text))
        propertyChanged();
}

void QtProperty::setWhatsThis(const QString &text)
{
    if (storeIfChanged(d_ptr->m_whatsThis, text))
        propertyChanged();
}

void QtProperty::setPropertyName(const QString &text)
{
    if (storeIfChanged(d_ptr->m_name, text))
        propertyChanged();
}

void QtProperty::setEnabled(bool enable)
{
    if (storeIfChanged(d_ptr->m_enabled, enable))
        propertyChanged();
}

void QtProperty::setModified(bool modified)
{
    if (storeIfChanged(d_ptr->m_modified, modified))
        propertyChanged();
}

void QtProperty::setVisible(bool visible)
{
    if (storeIfChanged(d_ptr->m_visible, visible))
        propertyChanged();
}

void QtProperty::addSubProperty(QtProperty *property)
{
    // Appends by inserting after the current last child; with no children, after is null and the
    // index becomes 0.
    QtProperty *after = d_ptr->m_subItems.isEmpty() ? nullptr : d_ptr->m_subItems.last();
    insertSubProperty(property, after);
}

void QtProperty::insertSubProperty(QtProperty *property, QtProperty *afterProperty)
{
    if (!property || property == this)
        return;

    // Refuse a cycle: this property must not already lie below the new child.
    QList<QtProperty *> pending = property->subProperties();
    // A descendant reachable through several parents is expanded only once.
    QSet<QtProperty *> visited;
    while (!pending.isEmpty()) {
        QtProperty *i = pending.takeFirst();
        if (i == this)
            return;
        if (!visited.contains(i)) {
            visited.insert(i);
            pending += i->subProperties();
        }
    }

    const int newPos = qtPropertyInsertionIndex(d_ptr->m_subItems, property, afterProperty);
    // A negative index means the property already is a child, so a property appears at most once
    // in m_subItems.
    if (newPos < 0)
        return;
    // QList::value gives null for index -1, so an insertion at the front announces a null
    // predecessor.
    QtProperty *properAfter = d_ptr->m_subItems.value(newPos - 1);

    d_ptr->m_subItems.insert(newPos, property);
    property->d_ptr->m_parentItems.insert(this);
    // Emitted only after both links exist, so receivers see a consistent tree.
    emit d_ptr->m_manager->propertyInserted(property, this, properAfter);
}

void QtProperty::removeSubProperty(QtProperty *property)
{
    if (!property)
        return;

    // Announced before the search, also for a property that is no child. A
    // receiver may delete either property; each then detached itself.
    const std::weak_ptr<bool> self = d_ptr->m_alive;
    const std::weak_ptr<bool> child = property->d_ptr->m_alive;
    // Emitted while the child is still linked, so receivers can still look up its place.
    emit d_ptr->m_manager->propertyRemoved(property, this);
    if (self.expired() || child.expired())
        return;

    // Searched only after the signal, because receivers may already have changed the list.
    const int pos = d_ptr->m_subItems.indexOf(property);
    if (pos >= 0) {
        d_ptr->m_subItems.removeAt(pos);
        property->d_ptr->m_parentItems.remove(this);
    }
}

void QtProperty::propertyChanged()
{
    // Shared by every setter and open to subclasses, which also change what the property shows.
    emit d_ptr->m_manager->propertyChanged(this);
}

int qtPropertyInsertionIndex(const QList<QtProperty *> &list, const QtProperty *property,
                             const QtProperty *afterProperty)
{
    int index = 0;
    // The scan always runs to the end, so a match of property anywhere returns -1; for example, in
    // [A, B, C], inserting D after B gives 2, and after an absent X gives 0.
    for (int pos = 0; pos < list.count(); ++pos) {
        const QtProperty *i = list.at(pos);
        if (i == property)
            return -1;
        if (i == afterProperty)
            index = pos + 1;
    }
    return index;
}
