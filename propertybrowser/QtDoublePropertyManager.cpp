/*
 * Stores one QtDoubleRecord per property in a map owned by the private class. Every getter and
 * setter goes through the shared QtRecordMap and QtRangeRules helpers, naming the record field it
 * touches. initializeProperty gives a property a default record and uninitializeProperty drops it.
 * Setters taking a double reject NaN before any helper runs. valueText formats only the bare
 * value, using the system locale and the record's decimals.
 */
#include "propertybrowser/QtDoublePropertyManager.h"

#include "propertybrowser/QtValueRecords.h"

#include <QLocale>
#include <QMap>
#include <QtMath>

class QtDoublePropertyManagerPrivate
{
public:
    // Keyed by the property pointer; an entry lives from initializeProperty until
    // uninitializeProperty.
    QMap<const QtProperty *, QtDoubleRecord> m_values;
};

QtDoublePropertyManager::QtDoublePropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtDoublePropertyManagerPrivate)
{
}

QtDoublePropertyManager::~QtDoublePropertyManager()
{
    // Runs in the destructor body, while d_ptr still holds the map and virtual calls still reach
    // this class's overrides.
    clear();
}

double QtDoublePropertyManager::value(const QtProperty *property) const
{
    // Each getter passes QtRecordMap::get a pointer to the record member it reads.
    return QtRecordMap::get(d_ptr->m_values, property, &QtDoubleRecord::value);
}

double QtDoublePropertyManager::minimum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtDoubleRecord::minimum);
}

double QtDoublePropertyManager::maximum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtDoubleRecord::maximum);
}

double QtDoublePropertyManager::singleStep(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtDoubleRecord::singleStep);
}

int QtDoublePropertyManager::decimals(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtDoubleRecord::decimals);
}

bool QtDoublePropertyManager::isReadOnly(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtDoubleRecord::readOnly);
}

QString QtDoublePropertyManager::suffix(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtDoubleRecord::suffix);
}

QString QtDoublePropertyManager::specialValueText(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtDoubleRecord::specialValueText);
}

QString QtDoublePropertyManager::valueText(const QtProperty *property) const
{
    const QtDoubleRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // A property this manager doesn't hold shows empty text.
    if (!record)
        return QString();
    // Example: value 3.14159 with decimals 2 gives "3.14" under an English system locale and
    // "3,14" under a German one. The suffix is not appended.
    return QLocale::system().toString(record->value, 'f', record->decimals);
}

// Not a number is refused everywhere: it compares unequal to everything and
// would pass every range check.
void QtDoublePropertyManager::setValue(QtProperty *property, double val)
{
    if (qIsNaN(val))
        return;
    // Range handling and the change signal are left to QtRecordMap::setRangedValue.
    QtRecordMap::setRangedValue(this, d_ptr->m_values, property, val);
}

void QtDoublePropertyManager::setMinimum(QtProperty *property, double minVal)
{
    if (qIsNaN(minVal))
        return;
    // The lambda applies the new bound through QtRangeRules and hands that result back to
    // changeRange.
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [minVal](QtDoubleRecord &record) {
        return QtRangeRules::setMinimum(record, minVal);
    });
}

void QtDoublePropertyManager::setMaximum(QtProperty *property, double maxVal)
{
    if (qIsNaN(maxVal))
        return;
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [maxVal](QtDoubleRecord &record) {
        return QtRangeRules::setMaximum(record, maxVal);
    });
}

void QtDoublePropertyManager::setRange(QtProperty *property, double minVal, double maxVal)
{
    if (qIsNaN(minVal) || qIsNaN(maxVal))
        return;
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [=](QtDoubleRecord &record) {
        // Captures both bounds by value, so the range rules see them together.
        return QtRangeRules::setRange(record, minVal, maxVal);
    });
}

void QtDoublePropertyManager::setSingleStep(QtProperty *property, double step)
{
    if (qIsNaN(step))
        return;
    QtRecordMap::setSingleStep(this, d_ptr->m_values, property, step);
}

void QtDoublePropertyManager::setDecimals(QtProperty *property, int prec)
{
    // Clamped before storing: setDecimals(p, 20) and setDecimals(p, 15) both store 13, and a
    // negative precision stores 0.
    prec = qBound(0, prec, 13);
    // The signal is emitted here only when assign reports true, and it carries the clamped
    // precision.
    if (QtRecordMap::assign(d_ptr->m_values, property, &QtDoubleRecord::decimals, prec))
        emit decimalsChanged(property, prec);
}

void QtDoublePropertyManager::setReadOnly(QtProperty *property, bool readOnly)
{
    // For these plain fields the helper is also given the signal to emit.
    QtRecordMap::set(this, d_ptr->m_values, property, &QtDoubleRecord::readOnly, readOnly,
                     &QtDoublePropertyManager::readOnlyChanged);
}

void QtDoublePropertyManager::setSuffix(QtProperty *property, const QString &suffix)
{
    QtRecordMap::set(this, d_ptr->m_values, property, &QtDoubleRecord::suffix, suffix,
                     &QtDoublePropertyManager::suffixChanged);
}

void QtDoublePropertyManager::setSpecialValueText(QtProperty *property, const QString &text)
{
    QtRecordMap::set(this, d_ptr->m_values, property, &QtDoubleRecord::specialValueText, text,
                     &QtDoublePropertyManager::specialValueTextChanged);
}

void QtDoublePropertyManager::initializeProperty(QtProperty *property)
{
    // Assignment replaces any record already there with a default one.
    d_ptr->m_values[property] = QtDoubleRecord();
}

void QtDoublePropertyManager::uninitializeProperty(QtProperty *property)
{
    // Removing a property that has no record does nothing.
    d_ptr->m_values.remove(property);
}
