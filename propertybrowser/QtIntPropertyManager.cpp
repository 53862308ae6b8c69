/*
 * Keeps one record per property for two integer managers, each in a map keyed by the property
 * pointer. A record is created by initializeProperty and dropped by uninitializeProperty, which
 * the base class drives. Getters read one field of the record through QtRecordMap::get. Setters
 * hand the map, the property and a field or range rule to shared QtRecordMap helpers, together
 * with this manager, so the checking and signalling live outside this file. The two managers
 * mirror each other, except that the slider manager has no read-only flag.
 */
#include "propertybrowser/QtIntPropertyManager.h"

#include "propertybrowser/QtValueRecords.h"

#include <QMap>

// Record store of QtIntPropertyManager. valueText and the shared helpers look properties up here,
// so a property without an entry yields no text.
class QtIntPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, QtIntRecord> m_values;
};

class QtIntSliderPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, QtIntSliderRecord> m_values;
};

// QtIntPropertyManager

QtIntPropertyManager::QtIntPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtIntPropertyManagerPrivate)
{
}

// clear() runs here, while d_ptr is still alive and virtual calls still reach this class. Once
// this body ends, the members are destroyed, and the base destructor would dispatch only to base
// versions.
QtIntPropertyManager::~QtIntPropertyManager()
{
    clear();
}

int QtIntPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtIntRecord::value);
}

int QtIntPropertyManager::minimum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtIntRecord::minimum);
}

int QtIntPropertyManager::maximum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtIntRecord::maximum);
}

int QtIntPropertyManager::singleStep(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtIntRecord::singleStep);
}

bool QtIntPropertyManager::isReadOnly(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtIntRecord::readOnly);
}

QString QtIntPropertyManager::suffix(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtIntRecord::suffix);
}

// Looks the record up directly, so an unknown property gives an empty string rather than a number.
// The suffix is not appended: a value of 42 with suffix " px" shows as "42".
QString QtIntPropertyManager::valueText(const QtProperty *property) const
{
    const QtIntRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    return record ? QString::number(record->value) : QString();
}

// Whatever range check applies is done in the shared helper, which gets the whole map and this
// manager rather than a single field.
void QtIntPropertyManager::setValue(QtProperty *property, int val)
{
    QtRecordMap::setRangedValue(this, d_ptr->m_values, property, val);
}

// The lambda applies only the range rule to the record. changeRange does the lookup and whatever
// follows a change, so one helper serves setMinimum, setMaximum and setRange.
void QtIntPropertyManager::setMinimum(QtProperty *property, int minVal)
{
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [minVal](QtIntRecord &record) {
        return QtRangeRules::setMinimum(record, minVal);
    });
}

void QtIntPropertyManager::setMaximum(QtProperty *property, int maxVal)
{
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [maxVal](QtIntRecord &record) {
        return QtRangeRules::setMaximum(record, maxVal);
    });
}

// [=] copies both bounds into the lambda, so it needs nothing from this call's stack when
// changeRange runs it.
void QtIntPropertyManager::setRange(QtProperty *property, int minVal, int maxVal)
{
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [=](QtIntRecord &record) {
        return QtRangeRules::setRange(record, minVal, maxVal);
    });
}

void QtIntPropertyManager::setSingleStep(QtProperty *property, int step)
{
    QtRecordMap::setSingleStep(this, d_ptr->m_values, property, step);
}

// The field pointer picks which record member is written, and the signal pointer picks the signal
// that goes with it. setSuffix below uses the same helper with other pointers.
void QtIntPropertyManager::setReadOnly(QtProperty *property, bool readOnly)
{
    QtRecordMap::set(this, d_ptr->m_values, property, &QtIntRecord::readOnly, readOnly,
                     &QtIntPropertyManager::readOnlyChanged);
}

void QtIntPropertyManager::setSuffix(QtProperty *property, const QString &suffix)
{
    QtRecordMap::set(this, d_ptr->m_values, property, &QtIntRecord::suffix, suffix,
                     &QtIntPropertyManager::suffixChanged);
}

// Assignment replaces any existing entry with a default-constructed record, so the property starts
// from QtIntRecord's defaults.
void QtIntPropertyManager::initializeProperty(QtProperty *property)
{
    d_ptr->m_values[property] = QtIntRecord();
}

// Removing an absent key does nothing in QMap, so a second call is harmless.
void QtIntPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}

// QtIntSliderPropertyManager

QtIntSliderPropertyManager::QtIntSliderPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtIntSliderPropertyManagerPrivate)
{
}

// As in the other destructor, clear() has to run before d_ptr is destroyed.
QtIntSliderPropertyManager::~QtIntSliderPropertyManager()
{
    clear();
}

int QtIntSliderPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtIntSliderRecord::value);
}

int QtIntSliderPropertyManager::minimum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtIntSliderRecord::minimum);
}

int QtIntSliderPropertyManager::maximum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtIntSliderRecord::maximum);
}

int QtIntSliderPropertyManager::singleStep(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtIntSliderRecord::singleStep);
}

QString QtIntSliderPropertyManager::suffix(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtIntSliderRecord::suffix);
}

// As in QtIntPropertyManager, the text has no suffix and is empty for an unknown property.
QString QtIntSliderPropertyManager::valueText(const QtProperty *property) const
{
    const QtIntSliderRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    return record ? QString::number(record->value) : QString();
}

// Slider values go through the same ranged helper template as spin-box values, so both managers
// follow the same rules.
void QtIntSliderPropertyManager::setValue(QtProperty *property, int val)
{
    QtRecordMap::setRangedValue(this, d_ptr->m_values, property, val);
}

void QtIntSliderPropertyManager::setMinimum(QtProperty *property, int minVal)
{
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [minVal](QtIntSliderRecord &record) {
        return QtRangeRules::setMinimum(record, minVal);
    });
}

void QtIntSliderPropertyManager::setMaximum(QtProperty *property, int maxVal)
{
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [maxVal](QtIntSliderRecord &record) {
        return QtRangeRules::setMaximum(record, maxVal);
    });
}

void QtIntSliderPropertyManager::setRange(QtProperty *property, int minVal, int maxVal)
{
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [=](QtIntSliderRecord &record) {
        return QtRangeRules::setRange(record, minVal, maxVal);
    });
}

void QtIntSliderPropertyManager::setSingleStep(QtProperty *property, int step)
{
    QtRecordMap::setSingleStep(this, d_ptr->m_values, property, step);
}

// Only the suffix uses the generic setter here, because this record has no read-only flag.
void QtIntSliderPropertyManager::setSuffix(QtProperty *property, const QString &suffix)
{
    QtRecordMap::set(this, d_ptr->m_values, property, &QtIntSliderRecord::suffix, suffix,
                     &QtIntSliderPropertyManager::suffixChanged);
}

// Resets the entry to QtIntSliderRecord's defaults, whatever was stored before.
void QtIntSliderPropertyManager::initializeProperty(QtProperty *property)
{
    d_ptr->m_values[property] = QtIntSliderRecord();
}

void QtIntSliderPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}
