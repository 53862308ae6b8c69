/*
 * Three property managers keep a record per property in a map. The enumeration manager keeps an
 * index with its names and icons. The flag manager keeps a bit mask and, for each name, a bool
 * sub-property from its sub bool manager; the size policy manager keeps a QSizePolicy shown as two
 * enumeration and two integer sub-properties. In both compound managers a QtComponentMap ties each
 * sub-property to its property and position. setValue pushes a value down into the sub-properties,
 * and a change of one sub-property comes back through a slot that builds a new value and calls
 * setValue.
 */
#include "propertybrowser/QtEnumPropertyManagers.h"

#include "propertybrowser/QtBoolStringPropertyManagers.h"
#include "propertybrowser/QtCompoundSupport.h"
#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtMetaEnumProvider.h"

#include "core/AppTranslation.h"

#include <QDebug>

namespace {

struct EnumRecord
{
    // -1 means no choice; value() returns the same for an unknown property.
    int value = -1;
    QStringList enumNames;
    QtIconMap enumIcons;
};

struct FlagRecord
{
    // Bit i set means flagNames[i] is on.
    int value = 0;
    QStringList flagNames;
};

struct SizePolicyRecord
{
    QSizePolicy value;
};

// The order is each sub-property's position within its size policy: the first two are
// enumerations, the last two integers.
enum PolicyComponent { HorizontalPolicy, VerticalPolicy, HorizontalStretch, VerticalStretch };

// Names come in PolicyComponent order, so names.at(i) names position i.
QStringList policyComponentNames()
{
    return {AppTranslation::translate(QStringLiteral("Horizontal Policy")),
            AppTranslation::translate(QStringLiteral("Vertical Policy")),
            AppTranslation::translate(QStringLiteral("Horizontal Stretch")),
            AppTranslation::translate(QStringLiteral("Vertical Stretch"))};
}

} // namespace

// QtEnumPropertyManager

class QtEnumPropertyManagerPrivate
{
public:
    // Records are keyed by property; a property absent here is unknown to the manager.
    QMap<const QtProperty *, EnumRecord> m_values;
};

QtEnumPropertyManager::QtEnumPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtEnumPropertyManagerPrivate)
{
}

QtEnumPropertyManager::~QtEnumPropertyManager()
{
    clear();
}

int QtEnumPropertyManager::value(const QtProperty *property) const
{
    const EnumRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    return record ? record->value : -1;
}

QStringList QtEnumPropertyManager::enumNames(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &EnumRecord::enumNames);
}

QtIconMap QtEnumPropertyManager::enumIcons(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &EnumRecord::enumIcons);
}

QString QtEnumPropertyManager::valueText(const QtProperty *property) const
{
    const EnumRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // QStringList::value gives an empty string for -1 or any index past the names.
    return record ? record->enumNames.value(record->value) : QString();
}

QIcon QtEnumPropertyManager::valueIcon(const QtProperty *property) const
{
    const EnumRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // Likewise an index without an icon gives an empty icon.
    return record ? record->enumIcons.value(record->value) : QIcon();
}

void QtEnumPropertyManager::setValue(QtProperty *property, int val)
{
    QtRecordMap::setIndex(this, d_ptr->m_values, property, val);
}

void QtEnumPropertyManager::setEnumNames(QtProperty *property, const QStringList &names)
{
    QtRecordMap::replaceList(this, d_ptr->m_values, property, &EnumRecord::enumNames, names,
                             &QtEnumPropertyManager::enumNamesChanged);
}

void QtEnumPropertyManager::setEnumIcons(QtProperty *property, const QtIconMap &icons)
{
    QtRecordMap::setIcons(this, d_ptr->m_values, property, icons);
}

void QtEnumPropertyManager::initializeProperty(QtProperty *property)
{
    // A new property has no names and index -1.
    d_ptr->m_values[property] = EnumRecord();
}

void QtEnumPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}

// QtFlagPropertyManager

class QtFlagPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, FlagRecord> m_values;
    QtBoolPropertyManager *m_boolManager = nullptr;
    QtComponentMap m_components;
};

QtFlagPropertyManager::QtFlagPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtFlagPropertyManagerPrivate)
{
    // The sub bool manager is made with slotBoolChanged and slotPropertyDestroyed as the handlers
    // of its sub-properties.
    d_ptr->m_boolManager = QtCompound::createSubManager<QtBoolPropertyManager>(
        this, &QtFlagPropertyManager::slotBoolChanged, &QtFlagPropertyManager::slotPropertyDestroyed);
}

QtFlagPropertyManager::~QtFlagPropertyManager()
{
    clear();
}

QtBoolPropertyManager *QtFlagPropertyManager::subBoolPropertyManager() const
{
    return d_ptr->m_boolManager;
}

int QtFlagPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &FlagRecord::value);
}

QStringList QtFlagPropertyManager::flagNames(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &FlagRecord::flagNames);
}

QString QtFlagPropertyManager::valueText(const QtProperty *property) const
{
    const FlagRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    if (!record)
        return QString();
    // Names of set bits are joined by '|': names A, B, C and value 5 (bits 0 and 2) give "A|C",
    // and bits past the names are not shown.
    QStringList set;
    for (int bit = 0; bit < record->flagNames.count(); ++bit) {
        if (record->value & (1 << bit))
            set << record->flagNames.at(bit);
    }
    return set.join(QLatin1Char('|'));
}

void QtFlagPropertyManager::setValue(QtProperty *property, int val)
{
    const FlagRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // With n names the mask must lie in 0 to 2^n − 1, so three names allow 0–7. With no names only
    // 0 passes the range, and since that is the stored value the method returns there too.
    if (!record || val == record->value || val < 0
        || val >= (1 << record->flagNames.count()))
        return;
    // The mask is stored before the sub-properties are set, so a slotBoolChanged they cause finds
    // the new value and its setValue returns as unchanged.
    d_ptr->m_values[property].value = val;
    // When forEachComponent returns false, setValue ends without announcing valueChanged.
    if (!QtCompound::forEachComponent(d_ptr->m_components, d_ptr->m_values, property,
                                      [&](QtProperty *c) {
                                          int bit = -1;
                                          d_ptr->m_components.compoundOf(c, &bit);
                                          // The bit's position is the component's index; a
                                          // non-zero masked int becomes true.
                                          d_ptr->m_boolManager->setValue(c, val & (1 << bit));
                                      }))
        return;
    QtRecordMap::announce(this, d_ptr->m_values, property, &FlagRecord::value,
                          &QtFlagPropertyManager::valueChanged);
}

void QtFlagPropertyManager::setFlagNames(QtProperty *property, const QStringList &names)
{
    if (!QtRecordMap::find(d_ptr->m_values, property))
        return;
    // Lists longer than MaximumFlags are refused, and the names stay as they were.
    if (names.count() > MaximumFlags) {
        qDebug().noquote() << "A flag property holds at most" << MaximumFlags
                           << "names; refused" << names.count();
        return;
    }
    if (!QtRecordMap::assign(d_ptr->m_values, property, &FlagRecord::flagNames, names))
        return;
    // Old bits meant the old names, so the mask restarts at 0 and the sub-properties are rebuilt.
    d_ptr->m_values[property].value = 0;
    d_ptr->m_components.deleteComponents(property);
    // The record is looked up again after each call that can run other code, and the method stops
    // if the property has been removed meanwhile.
    if (!QtRecordMap::find(d_ptr->m_values, property))
        return;
    for (const QString &name : names) {
        // Sub-properties are added in name order, so the one for name i sits at position i and
        // stands for bit i.
        QtProperty *flag = d_ptr->m_boolManager->addProperty();
        flag->setPropertyName(name);
        d_ptr->m_components.add(property, flag);
        property->addSubProperty(flag);
        if (!QtRecordMap::find(d_ptr->m_values, property))
            return;
    }
    // The new names are announced before the value.
    emit flagNamesChanged(property, names);
    if (QtRecordMap::find(d_ptr->m_values, property))
        QtRecordMap::announce(this, d_ptr->m_values, property, &FlagRecord::value,
                              &QtFlagPropertyManager::valueChanged);
}

void QtFlagPropertyManager::slotBoolChanged(QtProperty *sub, bool value)
{
    int bit = -1;
    QtProperty *property = d_ptr->m_components.compoundOf(sub, &bit);
    const FlagRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    if (!record)
        return;
    // The toggled bit changes the mask: value 5 with bit 1 turned on gives 7, with bit 0 turned
    // off gives 4; setValue then sets the other sub-properties and announces the result.
    const int mask = 1 << bit;
    setValue(property, value ? (record->value | mask) : (record->value & ~mask));
}

void QtFlagPropertyManager::slotPropertyDestroyed(QtProperty *sub)
{
    // The component map forgets a sub-property destroyed elsewhere, so no compound lookup reaches
    // it.
    d_ptr->m_components.forget(sub);
}

void QtFlagPropertyManager::initializeProperty(QtProperty *property)
{
    d_ptr->m_values[property] = FlagRecord();
}

void QtFlagPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_components.deleteComponents(property);
    d_ptr->m_values.remove(property);
}

// QtSizePolicyPropertyManager

class QtSizePolicyPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, SizePolicyRecord> m_values;
    QtIntPropertyManager *m_intManager = nullptr;
    QtEnumPropertyManager *m_enumManager = nullptr;
    QtComponentMap m_components;
};

QtSizePolicyPropertyManager::QtSizePolicyPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtSizePolicyPropertyManagerPrivate)
{
    // Both sub managers are children of this manager; their value changes flow back through
    // slotIntChanged and slotEnumChanged.
    d_ptr->m_intManager = new QtIntPropertyManager(this);
    d_ptr->m_enumManager = new QtEnumPropertyManager(this);
    connect(d_ptr->m_intManager, &QtIntPropertyManager::valueChanged, this,
            &QtSizePolicyPropertyManager::slotIntChanged);
    connect(d_ptr->m_enumManager, &QtEnumPropertyManager::valueChanged, this,
            &QtSizePolicyPropertyManager::slotEnumChanged);
    connect(d_ptr->m_intManager, &QtAbstractPropertyManager::propertyDestroyed, this,
            &QtSizePolicyPropertyManager::slotPropertyDestroyed);
    connect(d_ptr->m_enumManager, &QtAbstractPropertyManager::propertyDestroyed, this,
            &QtSizePolicyPropertyManager::slotPropertyDestroyed);
}

QtSizePolicyPropertyManager::~QtSizePolicyPropertyManager()
{
    clear();
}

QtIntPropertyManager *QtSizePolicyPropertyManager::subIntPropertyManager() const
{
    return d_ptr->m_intManager;
}

QtEnumPropertyManager *QtSizePolicyPropertyManager::subEnumPropertyManager() const
{
    return d_ptr->m_enumManager;
}

QSizePolicy QtSizePolicyPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &SizePolicyRecord::value);
}

QString QtSizePolicyPropertyManager::valueText(const QtProperty *property) const
{
    const SizePolicyRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    if (!record)
        return QString();
    const QtMetaEnumProvider *provider = QtMetaEnumProvider::metaEnumProvider();
    const QStringList names = provider->policyEnumNames();
    // Policies without a name index show as the translated "Invalid" in angle brackets.
    const QString invalid =
        QStringLiteral("<%1>").arg(AppTranslation::translate(QStringLiteral("Invalid")));
    const int h = provider->sizePolicyToIndex(record->value.horizontalPolicy());
    const int v = provider->sizePolicyToIndex(record->value.verticalPolicy());
    // The two-string arg fills %1 and %2, then each int arg fills the lowest remaining marker:
    // stretches 1 and 0 give "[h, v, 1, 0]", with h and v the policy names.
    return QStringLiteral("[%1, %2, %3, %4]")
        .arg(h >= 0 ? names.at(h) : invalid, v >= 0 ? names.at(v) : invalid)
        .arg(record->value.horizontalStretch())
        .arg(record->value.verticalStretch());
}

void QtSizePolicyPropertyManager::setValue(QtProperty *property, const QSizePolicy &val)
{
    if (!QtRecordMap::assign(d_ptr->m_values, property, &SizePolicyRecord::value, val))
        return;
    const QtMetaEnumProvider *provider = QtMetaEnumProvider::metaEnumProvider();
    // The array is indexed by PolicyComponent, so each sub-property picks its entry by its
    // position.
    const int values[] = {provider->sizePolicyToIndex(val.horizontalPolicy()),
                          provider->sizePolicyToIndex(val.verticalPolicy()),
                          val.horizontalStretch(), val.verticalStretch()};
    if (!QtCompound::forEachComponent(d_ptr->m_components, d_ptr->m_values, property,
                                      [&](QtProperty *c) {
                                          int index = -1;
                                          d_ptr->m_components.compoundOf(c, &index);
                                          // Positions 0 and 1 are enumeration sub-properties, 2
                                          // and 3 integer ones.
                                          if (index <= VerticalPolicy)
                                              d_ptr->m_enumManager->setValue(c, values[index]);
                                          else
                                              d_ptr->m_intManager->setValue(c, values[index]);
                                      }))
        return;
    QtRecordMap::announce(this, d_ptr->m_values, property, &SizePolicyRecord::value,
                          &QtSizePolicyPropertyManager::valueChanged);
}

void QtSizePolicyPropertyManager::retranslateSubProperties(QtProperty *property)
{
    // Only existing sub-properties are renamed, in PolicyComponent order.
    const QStringList names = policyComponentNames();
    for (int i = 0; i < names.size(); ++i) {
        if (QtProperty *c = d_ptr->m_components.component(property, i))
            c->setPropertyName(names.at(i));
    }
}

void QtSizePolicyPropertyManager::slotIntChanged(QtProperty *sub, int value)
{
    int index = -1;
    QtProperty *property = d_ptr->m_components.compoundOf(sub, &index);
    const SizePolicyRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // Only stretch positions reach the policy; the stretch is bounded to 0–255, so 300 becomes
    // 255.
    if (!record || (index != HorizontalStretch && index != VerticalStretch))
        return;
    QSizePolicy policy = record->value;
    if (index == HorizontalStretch)
        policy.setHorizontalStretch(qBound(0, value, 255));
    else
        policy.setVerticalStretch(qBound(0, value, 255));
    setValue(property, policy);
}

void QtSizePolicyPropertyManager::slotEnumChanged(QtProperty *sub, int value)
{
    int index = -1;
    QtProperty *property = d_ptr->m_components.compoundOf(sub, &index);
    const SizePolicyRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // The list index turns into a policy; a negative result has no policy and changes nothing.
    const int policyValue = QtMetaEnumProvider::metaEnumProvider()->indexToSizePolicy(value);
    if (!record || policyValue < 0 || (index != HorizontalPolicy && index != VerticalPolicy))
        return;
    QSizePolicy policy = record->value;
    const auto newPolicy = static_cast<QSizePolicy::Policy>(policyValue);
    if (index == HorizontalPolicy)
        policy.setHorizontalPolicy(newPolicy);
    else
        policy.setVerticalPolicy(newPolicy);
    setValue(property, policy);
}

void QtSizePolicyPropertyManager::slotPropertyDestroyed(QtProperty *sub)
{
    d_ptr->m_components.forget(sub);
}

void QtSizePolicyPropertyManager::initializeProperty(QtProperty *property)
{
    // A default-built policy gives the sub-properties their first values; its stretches are 0,
    // like the integer sub-properties.
    const QSizePolicy policy;
    d_ptr->m_values[property] = SizePolicyRecord{policy};
    const QtMetaEnumProvider *provider = QtMetaEnumProvider::metaEnumProvider();
    const QStringList names = policyComponentNames();
    for (int i = 0; i < names.size(); ++i) {
        QtProperty *c = nullptr;
        if (i <= VerticalPolicy) {
            c = d_ptr->m_enumManager->addProperty();
            c->setPropertyName(names.at(i));
            d_ptr->m_enumManager->setEnumNames(c, provider->policyEnumNames());
            // Each policy sub-property starts at the list index of the default policy's direction.
            d_ptr->m_enumManager->setValue(
                c, provider->sizePolicyToIndex(i == HorizontalPolicy ? policy.horizontalPolicy()
                                                                     : policy.verticalPolicy()));
        } else {
            c = d_ptr->m_intManager->addProperty();
            c->setPropertyName(names.at(i));
            d_ptr->m_intManager->setValue(c, 0);
            // The stretch sub-properties take the same 0–255 range that slotIntChanged bounds to.
            d_ptr->m_intManager->setRange(c, 0, 255);
        }
        // Adding in loop order puts sub-property i at position i, which the slots read back
        // through compoundOf.
        d_ptr->m_components.add(property, c);
        property->addSubProperty(c);
    }
}

void QtSizePolicyPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_components.deleteComponents(property);
    d_ptr->m_values.remove(property);
}
