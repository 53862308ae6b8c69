/*
 * Holds values for date, time, date-time, key-sequence and one-character properties and turns them
 * into display text. The date manager keeps a value with a minimum and maximum in a QtDateRecord
 * and refuses invalid dates. The other four managers share SingleValues: a map of one-field
 * records with a getter, and a setter that passes the manager's valueChanged signal to
 * QtRecordMap::set. The date, time and date-time privates each fix their display format once, when
 * they are built. In every manager, initializeProperty creates a record, uninitializeProperty
 * removes it, and valueText returns an empty string for a property without a record.
 */
#include "propertybrowser/QtDateTimePropertyManagers.h"

#include "propertybrowser/QtValueRecords.h"

#include <QLocale>

namespace {

// Wraps a single value in a struct, so the QtRecordMap helpers that take a pointer to a member
// work for plain types too.
template<class T>
struct ValueRecord
{
    T value;
};

// The records of a single-value manager and the setter they share.
template<class T>
class SingleValues
{
public:
    using Record = ValueRecord<T>;
    // Maps each initialized property to its record.
    QMap<const QtProperty *, Record> m_values;

    T value(const QtProperty *property) const
    {
        return QtRecordMap::get(m_values, property, &Record::value);
    }

    // Manager must declare a valueChanged signal whose value argument matches T, because the
    // setter names it through Manager.
    template<class Manager>
    void set(Manager *manager, QtProperty *property, const T &val)
    {
        QtRecordMap::set(manager, m_values, property, &Record::value, val, &Manager::valueChanged);
    }
};

} // namespace

// QtDatePropertyManager

class QtDatePropertyManagerPrivate
{
public:
    QMap<const QtProperty *, QtDateRecord> m_values;
    // Taken once, from the default locale current when the private object is constructed. Because
    // the member is const, a later change of the default locale does not reach an existing
    // manager.
    const QString m_format = QLocale().dateFormat(QLocale::ShortFormat);
};

QtDatePropertyManager::QtDatePropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtDatePropertyManagerPrivate)
{
}

QtDatePropertyManager::~QtDatePropertyManager()
{
    clear();
}

QDate QtDatePropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtDateRecord::value);
}

QDate QtDatePropertyManager::minimum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtDateRecord::minimum);
}

QDate QtDatePropertyManager::maximum(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtDateRecord::maximum);
}

QString QtDatePropertyManager::valueText(const QtProperty *property) const
{
    const QtDateRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // Formats the date with the short format fixed at construction.
    return record ? record->value.toString(d_ptr->m_format) : QString();
}

void QtDatePropertyManager::setValue(QtProperty *property, const QDate &val)
{
    if (!val.isValid())
        return; // an invalid date has no place in a range
    // setRangedValue stores the date in the property's record together with its minimum and
    // maximum.
    QtRecordMap::setRangedValue(this, d_ptr->m_values, property, val);
}

void QtDatePropertyManager::setMinimum(QtProperty *property, const QDate &minVal)
{
    // An invalid bound is dropped before changeRange runs, so the record is left untouched.
    if (!minVal.isValid())
        return;
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [&](QtDateRecord &record) {
        // The bound logic lives in QtRangeRules, so the minimum, maximum and range setters share
        // it. changeRange applies the lambda to the property's record.
        return QtRangeRules::setMinimum(record, minVal);
    });
}

void QtDatePropertyManager::setMaximum(QtProperty *property, const QDate &maxVal)
{
    if (!maxVal.isValid())
        return;
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [&](QtDateRecord &record) {
        return QtRangeRules::setMaximum(record, maxVal);
    });
}

void QtDatePropertyManager::setRange(QtProperty *property, const QDate &minVal,
                                     const QDate &maxVal)
{
    // Both bounds must be valid. If either one is invalid, the whole call is ignored and neither
    // bound changes.
    if (!minVal.isValid() || !maxVal.isValid())
        return;
    QtRecordMap::changeRange(this, d_ptr->m_values, property, [&](QtDateRecord &record) {
        return QtRangeRules::setRange(record, minVal, maxVal);
    });
}

void QtDatePropertyManager::initializeProperty(QtProperty *property)
{
    // Replaces any earlier record with a default QtDateRecord.
    d_ptr->m_values[property] = QtDateRecord();
}

void QtDatePropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}

// QtTimePropertyManager

class QtTimePropertyManagerPrivate : public SingleValues<QTime>
{
public:
    // The short time format of the default locale, fixed for the manager's lifetime.
    const QString m_format = QLocale().timeFormat(QLocale::ShortFormat);
};

QtTimePropertyManager::QtTimePropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtTimePropertyManagerPrivate)
{
}

QtTimePropertyManager::~QtTimePropertyManager()
{
    clear();
}

QTime QtTimePropertyManager::value(const QtProperty *property) const
{
    return d_ptr->value(property);
}

QString QtTimePropertyManager::valueText(const QtProperty *property) const
{
    const auto *record = QtRecordMap::find(d_ptr->m_values, property);
    return record ? record->value.toString(d_ptr->m_format) : QString();
}

void QtTimePropertyManager::setValue(QtProperty *property, const QTime &val)
{
    d_ptr->set(this, property, val);
}

void QtTimePropertyManager::initializeProperty(QtProperty *property)
{
    // operator[] creates the record, and a new time property starts at the clock time when it was
    // added.
    d_ptr->m_values[property].value = QTime::currentTime();
}

void QtTimePropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}

// QtDateTimePropertyManager

class QtDateTimePropertyManagerPrivate : public SingleValues<QDateTime>
{
public:
    // Joins the short date format and the short time format with one space. For example,
    // "dd/MM/yyyy" and "HH:mm" become "dd/MM/yyyy HH:mm".
    const QString m_format = QLocale().dateFormat(QLocale::ShortFormat) + QLatin1Char(' ')
        + QLocale().timeFormat(QLocale::ShortFormat);
};

QtDateTimePropertyManager::QtDateTimePropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtDateTimePropertyManagerPrivate)
{
}

QtDateTimePropertyManager::~QtDateTimePropertyManager()
{
    clear();
}

QDateTime QtDateTimePropertyManager::value(const QtProperty *property) const
{
    return d_ptr->value(property);
}

QString QtDateTimePropertyManager::valueText(const QtProperty *property) const
{
    const auto *record = QtRecordMap::find(d_ptr->m_values, property);
    return record ? record->value.toString(d_ptr->m_format) : QString();
}

void QtDateTimePropertyManager::setValue(QtProperty *property, const QDateTime &val)
{
    d_ptr->set(this, property, val);
}

void QtDateTimePropertyManager::initializeProperty(QtProperty *property)
{
    // A new date-time property starts at the moment it was added.
    d_ptr->m_values[property].value = QDateTime::currentDateTime();
}

void QtDateTimePropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}

// QtKeySequencePropertyManager

class QtKeySequencePropertyManagerPrivate : public SingleValues<QKeySequence>
{
};

QtKeySequencePropertyManager::QtKeySequencePropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtKeySequencePropertyManagerPrivate)
{
}

QtKeySequencePropertyManager::~QtKeySequencePropertyManager()
{
    clear();
}

QKeySequence QtKeySequencePropertyManager::value(const QtProperty *property) const
{
    return d_ptr->value(property);
}

QString QtKeySequencePropertyManager::valueText(const QtProperty *property) const
{
    const auto *record = QtRecordMap::find(d_ptr->m_values, property);
    // NativeText gives the platform's own names for the keys, rather than the portable text form.
    return record ? record->value.toString(QKeySequence::NativeText) : QString();
}

void QtKeySequencePropertyManager::setValue(QtProperty *property, const QKeySequence &val)
{
    d_ptr->set(this, property, val);
}

void QtKeySequencePropertyManager::initializeProperty(QtProperty *property)
{
    // A new key-sequence property starts empty, so valueText shows nothing.
    d_ptr->m_values[property] = {};
}

void QtKeySequencePropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}

// QtCharPropertyManager

class QtCharPropertyManagerPrivate : public SingleValues<QChar>
{
};

QtCharPropertyManager::QtCharPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtCharPropertyManagerPrivate)
{
}

QtCharPropertyManager::~QtCharPropertyManager()
{
    clear();
}

QChar QtCharPropertyManager::value(const QtProperty *property) const
{
    return d_ptr->value(property);
}

QString QtCharPropertyManager::valueText(const QtProperty *property) const
{
    const auto *record = QtRecordMap::find(d_ptr->m_values, property);
    // A null character shows as empty text rather than as a one-character string holding a null.
    if (!record || record->value.isNull())
        return QString();
    return QString(record->value);
}

void QtCharPropertyManager::setValue(QtProperty *property, const QChar &val)
{
    d_ptr->set(this, property, val);
}

void QtCharPropertyManager::initializeProperty(QtProperty *property)
{
    // A new character property starts with a null QChar, which valueText shows as blank.
    d_ptr->m_values[property] = {};
}

void QtCharPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}
