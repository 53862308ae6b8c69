/*
 * Keeps the set of properties a manager has created and the default answers a concrete manager can
 * override. addProperty makes a property, names it, registers it and then initializes it. When a
 * property is deleted, QtProperty calls back propertyBeingDestroyed. That call emits
 * propertyDestroyed, lets the concrete manager drop its record and unregisters the property.
 * clear() and the destructors rely on this callback to empty the set.
 */
#include "propertybrowser/QtAbstractPropertyManager.h"

class QtAbstractPropertyManagerPrivate
{
public:
    QSet<QtProperty *> m_properties;
};

QtAbstractPropertyManager::QtAbstractPropertyManager(QObject *parent)
    : QObject(parent), d_ptr(new QtAbstractPropertyManagerPrivate)
{
    // Runs before any property of this manager exists, so the value types its signals carry are
    // already registered.
    QtPropertyBrowserMetaTypes::registerAll();
}

QtAbstractPropertyManager::~QtAbstractPropertyManager()
{
    // By the time this base destructor runs, the derived parts are already gone, so
    // uninitializeProperty reached from here is only the base no-op. That is why each concrete
    // destructor calls clear() itself first.
    clear();
}

QSet<QtProperty *> QtAbstractPropertyManager::properties() const
{
    return d_ptr->m_properties;
}

void QtAbstractPropertyManager::clear() const
{
    // The loop ends only because deleting a property removes it from the set through
    // propertyBeingDestroyed. Each pass re-reads the first element because the delete changes the
    // set under it.
    while (!d_ptr->m_properties.isEmpty()) {
        QtProperty *property = *d_ptr->m_properties.cbegin();
        delete property;
    }
}

QtProperty *QtAbstractPropertyManager::addProperty(const QString &name)
{
    // An override of createProperty may answer null; then nothing is named, registered or
    // initialized.
    QtProperty *property = createProperty();
    if (!property)
        return nullptr;
    property->setPropertyName(name);
    // The property is registered before initializeProperty, so it already counts as held while its
    // record is built.
    d_ptr->m_properties.insert(property);
    initializeProperty(property);
    return property;
}

void QtAbstractPropertyManager::retranslateProperty(QtProperty *property)
{
    Q_UNUSED(property)
}

bool QtAbstractPropertyManager::hasValue(const QtProperty *property) const
{
    Q_UNUSED(property)
    return true;
}

QIcon QtAbstractPropertyManager::valueIcon(const QtProperty *property) const
{
    Q_UNUSED(property)
    return QIcon();
}

QString QtAbstractPropertyManager::valueText(const QtProperty *property) const
{
    Q_UNUSED(property)
    return QString();
}

QString QtAbstractPropertyManager::displayText(const QtProperty *property) const
{
    Q_UNUSED(property)
    return QString();
}

QLineEdit::EchoMode QtAbstractPropertyManager::echoMode(const QtProperty *property) const
{
    Q_UNUSED(property)
    return QLineEdit::Normal;
}

void QtAbstractPropertyManager::uninitializeProperty(QtProperty *property)
{
    Q_UNUSED(property)
}

QtProperty *QtAbstractPropertyManager::createProperty()
{
    return new QtProperty(this);
}

void QtAbstractPropertyManager::propertyBeingDestroyed(QtProperty *property)
{
    // Properties this manager does not hold are ignored, so a second call for the same property
    // does nothing.
    if (!d_ptr->m_properties.contains(property))
        return;
    // The signal goes out before uninitializeProperty, so receivers can still query the property's
    // values.
    emit propertyDestroyed(property);
    uninitializeProperty(property);
    d_ptr->m_properties.remove(property);
}

QtGroupPropertyManager::QtGroupPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent)
{
}

QtGroupPropertyManager::~QtGroupPropertyManager()
{
    // Runs while this class's overrides are still active, before the base destructor's own
    // clear().
    clear();
}

bool QtGroupPropertyManager::hasValue(const QtProperty *property) const
{
    Q_UNUSED(property)
    return false;
}

void QtGroupPropertyManager::initializeProperty(QtProperty *property)
{
    Q_UNUSED(property)
}

void QtGroupPropertyManager::uninitializeProperty(QtProperty *property)
{
    Q_UNUSED(property)
}
