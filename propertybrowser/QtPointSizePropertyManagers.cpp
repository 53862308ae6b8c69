/*
 * Keeps compound point and size properties, integer and floating-point, each made of two component
 * sub-properties (X and Y, or translated Width and Height) owned by a sub-manager. Each manager
 * stores a record per property, and setValue writes the stored value into the components through
 * QtCompound::writeComponents before valueChanged is announced. In the other direction, a
 * component's change reaches componentChanged, which copies the compound's value, replaces one
 * coordinate and feeds the copy back through the manager's own setValue. The size managers also
 * carry a minimum and maximum, and after a range change changeSizeRange pushes the new bounds and
 * value into Width and then Height. Floating-point input holding a NaN is rejected before any
 * record is touched.
 */
#include "propertybrowser/QtPointSizePropertyManagers.h"

#include "propertybrowser/QtCompoundSupport.h"
#include "propertybrowser/QtDoublePropertyManager.h"
#include "propertybrowser/QtIntPropertyManager.h"

#include "core/AppTranslation.h"

#include <QtMath>

namespace {

// Index of a component within its compound: First selects X or Width and Second selects Y or
// Height, as the lambdas and lookups below use them.
enum Component { First = 0, Second = 1 };

struct PointRecord
{
    QPoint value;
};

// These defaults are also what new X and Y components get in initializeProperty: step 1.0, 2
// decimals and an empty suffix.
struct PointFRecord
{
    QPointF value;
    double singleStep = 1.0;
    int decimals = 2;
    QString suffix;
};

// Fixed notation with the given digits, so fixed(1.5, 2) gives 1.50 and both coordinates show the
// record's precision.
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// True when either coordinate is NaN; the floating-point setters return early on such input, so no
// NaN reaches a record or a component.
bool hasNaN(const QPointF &p)
{
    return qIsNaN(p.x()) || qIsNaN(p.y());
}

bool hasNaN(const QSizeF &s)
{
    return qIsNaN(s.width()) || qIsNaN(s.height());
}

// A new component of a compound: named, configured and appended.
template<class SubManager, class Configure>
QtProperty *addComponent(QtComponentMap &components, SubManager *sub, QtProperty *compound,
                         const QString &name, Configure configure)
{
    // configure runs before components.add and addSubProperty, so any change signal the
    // sub-manager sends while configuring comes before the component is known to the map or
    // attached to the compound.
    QtProperty *component = sub->addProperty();
    component->setPropertyName(name);
    configure(component);
    components.add(compound, component);
    compound->addSubProperty(component);
    return component;
}

// Translated on each call, so initializeProperty and retranslateSubProperties both take the name
// in the language current at that moment; X and Y are literal and never translated.
QString widthName()
{
    return AppTranslation::translate(QStringLiteral("Width"));
}

QString heightName()
{
    return AppTranslation::translate(QStringLiteral("Height"));
}

// Sizes: the range rules, and after a range change the components' ranges
// and values (Width, then Height) before the value is announced.
template<class Manager, class Map, class SubManager, class Rule>
void changeSizeRange(Manager *manager, Map &records, const QtComponentMap &components,
                     SubManager *sub, QtProperty *property, Rule rule)
{
    // The lambda receives the bounds and value that changeRange passes it, and copies each size's
    // width into the Width component, then its height into Height.
    QtRecordMap::changeRange(manager, records, property, rule,
                             [&](const auto &minimum, const auto &maximum, const auto &value) {
        if (QtProperty *width = components.component(property, First)) {
            sub->setRange(width, minimum.width(), maximum.width());
            sub->setValue(width, value.width());
        }
        // The width calls can emit signals that run other code before the height is set, so the
        // record is looked up again and Height is touched only while the property is still
        // managed.
        if (!QtRecordMap::find(records, property))
            return;
        if (QtProperty *height = components.component(property, Second)) {
            sub->setRange(height, minimum.height(), maximum.height());
            sub->setValue(height, value.height());
        }
    });
}

// A value of a component changed: the compound takes it over.
template<class Manager, class Map, class Value, class Apply>
void componentChanged(Manager *manager, const Map &records, const QtComponentMap &components,
                      QtProperty *sub, Value v, Apply apply)
{
    int index = -1;
    QtProperty *compound = components.compoundOf(sub, &index);
    const auto *record = QtRecordMap::find(records, compound);
    // A component whose compound has no record here is ignored.
    if (!record)
        return;
    // Example: a point at (3, 4) whose Y component becomes 9 gives index Second, so the copy
    // becomes (3, 9). setValue then treats it like any outside change, with the same checks and
    // announcement.
    auto copy = record->value;
    apply(copy, index, v);
    manager->setValue(compound, copy);
}

} // namespace

// QtPointPropertyManager

class QtPointPropertyManagerPrivate
{
public:
    // One record per property, made in initializeProperty and removed in uninitializeProperty.
    QMap<const QtProperty *, PointRecord> m_values;
    // Sub-manager owning the X and Y components; made in the constructor and wired to
    // slotIntChanged and slotPropertyDestroyed.
    QtIntPropertyManager *m_intManager = nullptr;
    // Links each compound to its components and back; componentChanged and writeComponents move
    // values across it.
    QtComponentMap m_components;
};

QtPointPropertyManager::QtPointPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtPointPropertyManagerPrivate)
{
    d_ptr->m_intManager = QtCompound::createSubManager<QtIntPropertyManager>(
        this, &QtPointPropertyManager::slotIntChanged, &QtPointPropertyManager::slotPropertyDestroyed);
}

QtPointPropertyManager::~QtPointPropertyManager()
{
    // clear() runs in the body, while d_ptr and the sub-manager pointer are still valid.
    clear();
}

QtIntPropertyManager *QtPointPropertyManager::subIntPropertyManager() const
{
    return d_ptr->m_intManager;
}

QPoint QtPointPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &PointRecord::value);
}

QString QtPointPropertyManager::valueText(const QtProperty *property) const
{
    const PointRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    if (!record)
        return QString();
    // Example: (3, 4). An unknown property gives an empty string.
    return QStringLiteral("(%1, %2)").arg(record->value.x()).arg(record->value.y());
}

void QtPointPropertyManager::setValue(QtProperty *property, const QPoint &val)
{
    // A false result from assign ends the call with no component write and no signal.
    if (!QtRecordMap::assign(d_ptr->m_values, property, &PointRecord::value, val))
        return;
    // The components get the new x and y before valueChanged is announced; a false result from
    // writeComponents also stops the announcement.
    if (!QtCompound::writeComponents(d_ptr->m_components, d_ptr->m_values, property,
                                     d_ptr->m_intManager, {val.x(), val.y()}))
        return;
    QtRecordMap::announce(this, d_ptr->m_values, property, &PointRecord::value,
                          &QtPointPropertyManager::valueChanged);
}

void QtPointPropertyManager::slotIntChanged(QtProperty *sub, int value)
{
    // The lambda writes x for First and y for any other index.
    componentChanged(this, d_ptr->m_values, d_ptr->m_components, sub, value,
                     [](QPoint &p, int index, int v) { (index == First ? p.rx() : p.ry()) = v; });
}

void QtPointPropertyManager::slotPropertyDestroyed(QtProperty *sub)
{
    // Drops the destroyed component from the map so no compound keeps pointing at it.
    d_ptr->m_components.forget(sub);
}

void QtPointPropertyManager::initializeProperty(QtProperty *property)
{
    // A fresh record holds QPoint(), i.e. (0, 0), matching the 0 each component is given below.
    d_ptr->m_values[property] = PointRecord();
    for (const QString &name : {QStringLiteral("X"), QStringLiteral("Y")}) {
        addComponent(d_ptr->m_components, d_ptr->m_intManager, property, name,
                     [this](QtProperty *c) { d_ptr->m_intManager->setValue(c, 0); });
    }
}

void QtPointPropertyManager::uninitializeProperty(QtProperty *property)
{
    // Components are deleted while the compound's record still exists; the record goes last.
    d_ptr->m_components.deleteComponents(property);
    d_ptr->m_values.remove(property);
}

// QtPointFPropertyManager

class QtPointFPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, PointFRecord> m_values;
    QtDoublePropertyManager *m_doubleManager = nullptr;
    QtComponentMap m_components;
};

QtPointFPropertyManager::QtPointFPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtPointFPropertyManagerPrivate)
{
    d_ptr->m_doubleManager = QtCompound::createSubManager<QtDoublePropertyManager>(
        this, &QtPointFPropertyManager::slotDoubleChanged, &QtPointFPropertyManager::slotPropertyDestroyed);
}

QtPointFPropertyManager::~QtPointFPropertyManager()
{
    clear();
}

QtDoublePropertyManager *QtPointFPropertyManager::subDoublePropertyManager() const
{
    return d_ptr->m_doubleManager;
}

QPointF QtPointFPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &PointFRecord::value);
}

int QtPointFPropertyManager::decimals(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &PointFRecord::decimals);
}

QString QtPointFPropertyManager::suffix(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &PointFRecord::suffix);
}

double QtPointFPropertyManager::singleStep(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &PointFRecord::singleStep);
}

QString QtPointFPropertyManager::valueText(const QtProperty *property) const
{
    const PointFRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    if (!record)
        return QString();
    // Example: value (1.5, 2) with 2 decimals and suffix " mm" reads (1.50, 2.00) mm, with the
    // suffix appended directly and no separator added.
    return QStringLiteral("(%1, %2)%3")
        .arg(fixed(record->value.x(), record->decimals), fixed(record->value.y(), record->decimals),
             record->suffix);
}

void QtPointFPropertyManager::setValue(QtProperty *property, const QPointF &val)
{
    // A NaN in either coordinate stops the call before the record changes.
    if (hasNaN(val)
        || !QtRecordMap::assign(d_ptr->m_values, property, &PointFRecord::value, val))
        return;
    if (!QtCompound::writeComponents(d_ptr->m_components, d_ptr->m_values, property,
                                     d_ptr->m_doubleManager, {val.x(), val.y()}))
        return;
    QtRecordMap::announce(this, d_ptr->m_values, property, &PointFRecord::value,
                          &QtPointFPropertyManager::valueChanged);
}

void QtPointFPropertyManager::setDecimals(QtProperty *property, int prec)
{
    // Decimals, suffix and step are passed to the shared QtCompound helpers, which receive the
    // records, the components and the sub-manager together.
    QtCompound::setDecimals(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_doubleManager,
                            property, prec);
}

void QtPointFPropertyManager::setSuffix(QtProperty *property, const QString &suffix)
{
    QtCompound::setSuffix(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_doubleManager,
                          property, suffix);
}

void QtPointFPropertyManager::setSingleStep(QtProperty *property, double step)
{
    QtCompound::setSingleStep(this, d_ptr->m_values, d_ptr->m_components,
                              d_ptr->m_doubleManager, property, step);
}

void QtPointFPropertyManager::slotDoubleChanged(QtProperty *sub, double value)
{
    componentChanged(this, d_ptr->m_values, d_ptr->m_components, sub, value,
                     [](QPointF &p, int index, double v) {
                         (index == First ? p.rx() : p.ry()) = v;
                     });
}

void QtPointFPropertyManager::slotPropertyDestroyed(QtProperty *sub)
{
    d_ptr->m_components.forget(sub);
}

void QtPointFPropertyManager::initializeProperty(QtProperty *property)
{
    // One default PointFRecord supplies decimals, suffix and step to both components, so compound
    // and components start with the same display settings.
    const PointFRecord record;
    d_ptr->m_values[property] = record;
    QtDoublePropertyManager *sub = d_ptr->m_doubleManager;
    for (const QString &name : {QStringLiteral("X"), QStringLiteral("Y")}) {
        addComponent(d_ptr->m_components, sub, property, name, [&](QtProperty *c) {
            sub->setDecimals(c, record.decimals);
            sub->setValue(c, 0.0);
            sub->setSuffix(c, record.suffix);
            sub->setSingleStep(c, record.singleStep);
        });
    }
}

void QtPointFPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_components.deleteComponents(property);
    d_ptr->m_values.remove(property);
}

// QtSizePropertyManager

class QtSizePropertyManagerPrivate
{
public:
    // QtSizeRecord carries a minimum and maximum besides the value, and the QtRangeRules calls
    // below act on it.
    QMap<const QtProperty *, QtSizeRecord> m_values;
    QtIntPropertyManager *m_intManager = nullptr;
    QtComponentMap m_components;
};

QtSizePropertyManager::QtSizePropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtSizePropertyManagerPrivate)
{
    d_ptr->m_intManager = QtCompound::createSubManager<QtIntPropertyManager>(
        this, &QtSizePropertyManager::slotIntChanged, &QtSizePropertyManager::slotPropertyDestroyed);
}

QtSizePropertyManager::~QtSizePropertyManager()
{
    clear();
}

QtIntPropertyManager *QtSizePropertyManager::subIntPropertyManager() const
{
    return d_ptr->m_intManager;
}

QSize QtSizePropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtSizeRecord::value);
}

QSize QtSizePropertyManager::minimum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtSizeRecord::minimum);
}

QSize QtSizePropertyManager::maximum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtSizeRecord::maximum);
}

QString QtSizePropertyManager::valueText(const QtProperty *property) const
{
    const QtSizeRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    if (!record)
        return QString();
    // Example: 640 x 480.
    return QStringLiteral("%1 x %2").arg(record->value.width()).arg(record->value.height());
}

void QtSizePropertyManager::setValue(QtProperty *property, const QSize &val)
{
    // The record is looked up directly rather than through assign because
    // QtRangeRules::setSizeValue applies the range rules to it; a false result from either check
    // leaves everything as it was.
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || !QtRangeRules::setSizeValue(it.value(), val))
        return;
    // stored is read back after the rules, so the components show what the record now holds, which
    // need not equal val.
    const QSize stored = it->value;
    if (!QtCompound::writeComponents(d_ptr->m_components, d_ptr->m_values, property,
                                     d_ptr->m_intManager, {stored.width(), stored.height()}))
        return;
    QtRecordMap::announce(this, d_ptr->m_values, property, &QtSizeRecord::value,
                          &QtSizePropertyManager::valueChanged);
}

void QtSizePropertyManager::setMinimum(QtProperty *property, const QSize &minVal)
{
    // The rule lambda is handed to changeSizeRange, which also brings Width and Height up to date
    // afterwards; setMaximum and setRange below follow the same path.
    changeSizeRange(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_intManager, property,
                    [&](QtSizeRecord &r) { return QtRangeRules::setMinimum(r, minVal); });
}

void QtSizePropertyManager::setMaximum(QtProperty *property, const QSize &maxVal)
{
    changeSizeRange(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_intManager, property,
                    [&](QtSizeRecord &r) { return QtRangeRules::setMaximum(r, maxVal); });
}

void QtSizePropertyManager::setRange(QtProperty *property, const QSize &minVal,
                                     const QSize &maxVal)
{
    changeSizeRange(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_intManager, property,
                    [&](QtSizeRecord &r) { return QtRangeRules::setSizeRange(r, minVal, maxVal); });
}

void QtSizePropertyManager::retranslateSubProperties(QtProperty *property)
{
    // A missing component is skipped.
    if (QtProperty *width = d_ptr->m_components.component(property, First))
        width->setPropertyName(widthName());
    if (QtProperty *height = d_ptr->m_components.component(property, Second))
        height->setPropertyName(heightName());
}

void QtSizePropertyManager::slotIntChanged(QtProperty *sub, int value)
{
    componentChanged(this, d_ptr->m_values, d_ptr->m_components, sub, value,
                     [](QSize &s, int index, int v) {
                         (index == First ? s.rwidth() : s.rheight()) = v;
                     });
}

void QtSizePropertyManager::slotPropertyDestroyed(QtProperty *sub)
{
    d_ptr->m_components.forget(sub);
}

void QtSizePropertyManager::initializeProperty(QtProperty *property)
{
    d_ptr->m_values[property] = QtSizeRecord();
    QtIntPropertyManager *sub = d_ptr->m_intManager;
    // Width and Height both start at 0, with a minimum of 0 set on the sub-manager after the
    // value.
    for (const QString &name : {widthName(), heightName()}) {
        addComponent(d_ptr->m_components, sub, property, name, [sub](QtProperty *c) {
            sub->setValue(c, 0);
            sub->setMinimum(c, 0);
        });
    }
}

void QtSizePropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_components.deleteComponents(property);
    d_ptr->m_values.remove(property);
}

// QtSizeFPropertyManager

class QtSizeFPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, QtSizeFRecord> m_values;
    QtDoublePropertyManager *m_doubleManager = nullptr;
    QtComponentMap m_components;
};

QtSizeFPropertyManager::QtSizeFPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtSizeFPropertyManagerPrivate)
{
    d_ptr->m_doubleManager = QtCompound::createSubManager<QtDoublePropertyManager>(
        this, &QtSizeFPropertyManager::slotDoubleChanged, &QtSizeFPropertyManager::slotPropertyDestroyed);
}

QtSizeFPropertyManager::~QtSizeFPropertyManager()
{
    clear();
}

QtDoublePropertyManager *QtSizeFPropertyManager::subDoublePropertyManager() const
{
    return d_ptr->m_doubleManager;
}

QSizeF QtSizeFPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtSizeFRecord::value);
}

QSizeF QtSizeFPropertyManager::minimum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtSizeFRecord::minimum);
}

QSizeF QtSizeFPropertyManager::maximum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtSizeFRecord::maximum);
}

int QtSizeFPropertyManager::decimals(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtSizeFRecord::decimals);
}

QString QtSizeFPropertyManager::suffix(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtSizeFRecord::suffix);
}

double QtSizeFPropertyManager::singleStep(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtSizeFRecord::singleStep);
}

QString QtSizeFPropertyManager::valueText(const QtProperty *property) const
{
    const QtSizeFRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    if (!record)
        return QString();
    // Example: 1.5 by 2 with 2 decimals and suffix mm reads 1.50 x 2.00 (mm).
    return QStringLiteral("%1 x %2 (%3)")
        .arg(fixed(record->value.width(), record->decimals),
             fixed(record->value.height(), record->decimals), record->suffix);
}

void QtSizeFPropertyManager::setValue(QtProperty *property, const QSizeF &val)
{
    auto it = d_ptr->m_values.find(property);
    // NaN is tested first, before the record is looked up or changed.
    if (hasNaN(val) || it == d_ptr->m_values.end() || !QtRangeRules::setSizeValue(it.value(), val))
        return;
    // As in the integer size manager, the components receive the value kept after the range rules,
    // not val.
    const QSizeF stored = it->value;
    if (!QtCompound::writeComponents(d_ptr->m_components, d_ptr->m_values, property,
                                     d_ptr->m_doubleManager, {stored.width(), stored.height()}))
        return;
    QtRecordMap::announce(this, d_ptr->m_values, property, &QtSizeFRecord::value,
                          &QtSizeFPropertyManager::valueChanged);
}

void QtSizeFPropertyManager::setMinimum(QtProperty *property, const QSizeF &minVal)
{
    // A NaN bound is rejected before any range rule runs; setMaximum and setRange do the same for
    // their bounds.
    if (hasNaN(minVal))
        return;
    changeSizeRange(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_doubleManager, property,
                    [&](QtSizeFRecord &r) { return QtRangeRules::setMinimum(r, minVal); });
}

void QtSizeFPropertyManager::setMaximum(QtProperty *property, const QSizeF &maxVal)
{
    if (hasNaN(maxVal))
        return;
    changeSizeRange(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_doubleManager, property,
                    [&](QtSizeFRecord &r) { return QtRangeRules::setMaximum(r, maxVal); });
}

void QtSizeFPropertyManager::setRange(QtProperty *property, const QSizeF &minVal,
                                      const QSizeF &maxVal)
{
    if (hasNaN(minVal) || hasNaN(maxVal))
        return;
    changeSizeRange(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_doubleManager, property,
                    [&](QtSizeFRecord &r) { return QtRangeRules::setSizeRange(r, minVal, maxVal); });
}

void QtSizeFPropertyManager::setDecimals(QtProperty *property, int prec)
{
    QtCompound::setDecimals(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_doubleManager,
                            property, prec);
}

void QtSizeFPropertyManager::setSuffix(QtProperty *property, const QString &suffix)
{
    QtCompound::setSuffix(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_doubleManager,
                          property, suffix);
}

void QtSizeFPropertyManager::setSingleStep(QtProperty *property, double step)
{
    QtCompound::setSingleStep(this, d_ptr->m_values, d_ptr->m_components,
                              d_ptr->m_doubleManager, property, step);
}

void QtSizeFPropertyManager::retranslateSubProperties(QtProperty *property)
{
    if (QtProperty *width = d_ptr->m_components.component(property, First))
        width->setPropertyName(widthName());
    if (QtProperty *height = d_ptr->m_components.component(property, Second))
        height->setPropertyName(heightName());
}

void QtSizeFPropertyManager::slotDoubleChanged(QtProperty *sub, double value)
{
    componentChanged(this, d_ptr->m_values, d_ptr->m_components, sub, value,
                     [](QSizeF &s, int index, double v) {
                         (index == First ? s.rwidth() : s.rheight()) = v;
                     });
}

void QtSizeFPropertyManager::slotPropertyDestroyed(QtProperty *sub)
{
    d_ptr->m_components.forget(sub);
}

void QtSizeFPropertyManager::initializeProperty(QtProperty *property)
{
    const QtSizeFRecord record;
    d_ptr->m_values[property] = record;
    QtDoublePropertyManager *sub = d_ptr->m_doubleManager;
    for (const QString &name : {widthName(), heightName()}) {
        addComponent(d_ptr->m_components, sub, property, name, [&](QtProperty *c) {
            // Unlike the point components, these also get a minimum of 0.0, set after the value
            // 0.0.
            sub->setDecimals(c, record.decimals);
            sub->setValue(c, 0.0);
            sub->setMinimum(c, 0.0);
            sub->setSuffix(c, record.suffix);
            sub->setSingleStep(c, record.singleStep);
        });
    }
}

void QtSizeFPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_components.deleteComponents(property);
    d_ptr->m_values.remove(property);
}
