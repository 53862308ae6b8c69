/*
 * Keeps per-property values for three property kinds: a file path with its name filter and dialog
 * kind, a rotation angle with its display decimals, and a chosen index into a list of names with
 * pictures and a button count per row. Each manager owns a private map from property pointer to
 * record. initializeProperty puts a fresh record in and uninitializeProperty takes it out, and
 * every read and write of the map goes through the QtRecordMap helpers. Getters that read through
 * find return a fixed fallback for a property that has no record.
 */
#include "propertybrowser/QtCustomPropertyManagers.h"

#include "propertybrowser/QtValueRecords.h"

#include <QLocale>
#include <QtMath>

// QtFileNameManager

class QtFileNameManagerPrivate
{
public:
    // Holds one record for each property that has gone through initializeProperty. The key is the
    // property pointer, so a record stays only until uninitializeProperty removes it.
    QMap<const QtProperty *, QtFileNameRecord> m_values;
};

QtFileNameManager::QtFileNameManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtFileNameManagerPrivate)
{
}

QtFileNameManager::~QtFileNameManager()
{
    // clear() runs in the body, while d_ptr still exists. Members are destroyed after the body,
    // and the base destructor runs later still, when d_ptr is gone and virtual calls no longer
    // reach this class.
    clear();
}

QString QtFileNameManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtFileNameRecord::fileName);
}

QString QtFileNameManager::filter(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtFileNameRecord::filter);
}

int QtFileNameManager::dialogType(const QtProperty *property) const
{
    const QtFileNameRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // A property with no record reports 1, the existing-file dialog kind, so callers always get a
    // usable type.
    return record ? record->dialogType : 1;
}

QString QtFileNameManager::valueText(const QtProperty *property) const
{
    // The text form is the raw path, unchanged, and displayText returns the same string.
    return value(property);
}

QString QtFileNameManager::displayText(const QtProperty *property) const
{
    return value(property); // a line edit in normal echo mode shows the path itself
}

void QtFileNameManager::setValue(QtProperty *property, const QString &val)
{
    QtRecordMap::set(this, d_ptr->m_values, property, &QtFileNameRecord::fileName, val,
                     &QtFileNameManager::valueChanged);
}

void QtFileNameManager::selectNameFilter(QtProperty *property, const QString &filter)
{
    // The signal goes out only when assign returns true, so the editor side is told only about
    // filters that were stored.
    if (QtRecordMap::assign(d_ptr->m_values, property, &QtFileNameRecord::filter, filter))
        emit filterSelected(property, filter);
}

void QtFileNameManager::setDialogType(QtProperty *property, int type)
{
    // The type is stored without any check, so values other than 1 and 2 pass through to
    // dialogTypeChanged as given.
    if (QtRecordMap::assign(d_ptr->m_values, property, &QtFileNameRecord::dialogType, type))
        emit dialogTypeChanged(property, type);
}

void QtFileNameManager::initializeProperty(QtProperty *property)
{
    d_ptr->m_values[property] = QtFileNameRecord();
}

void QtFileNameManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}

// QtRotatePropertyManager

namespace {
// Holds an angle in degrees, stored as given, and decimals, the number of fraction digits
// valueText shows, which starts at 2.
struct RotateRecord
{
    double value = 0.0;
    int decimals = 2;
};
} // namespace

class QtRotatePropertyManagerPrivate
{
public:
    QMap<const QtProperty *, RotateRecord> m_values;
};

QtRotatePropertyManager::QtRotatePropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtRotatePropertyManagerPrivate)
{
}

QtRotatePropertyManager::~QtRotatePropertyManager()
{
    clear();
}

double QtRotatePropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &RotateRecord::value);
}

QString QtRotatePropertyManager::valueText(const QtProperty *property) const
{
    const RotateRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // The system locale formats the angle with the record's decimals. For example, 90 with 2
    // decimals gives "90.00", or "90,00" in a locale that uses a comma. A property with no record
    // gives an empty string.
    return record ? QLocale::system().toString(record->value, 'f', record->decimals) : QString();
}

void QtRotatePropertyManager::setValue(QtProperty *property, double val)
{
    // Any angle is kept as given, but not a number would turn the item
    // into nothing (and never compares equal, so it would be announced on
    // every call).
    if (qIsNaN(val))
        return;
    QtRecordMap::set(this, d_ptr->m_values, property, &RotateRecord::value, val,
                     &QtRotatePropertyManager::valueChanged);
}

void QtRotatePropertyManager::initializeProperty(QtProperty *property)
{
    d_ptr->m_values[property] = RotateRecord();
}

void QtRotatePropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}

// QtEnumButtonManager

class QtEnumButtonManagerPrivate
{
public:
    QMap<const QtProperty *, QtEnumButtonRecord> m_values;
};

QtEnumButtonManager::QtEnumButtonManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtEnumButtonManagerPrivate)
{
}

QtEnumButtonManager::~QtEnumButtonManager()
{
    clear();
}

int QtEnumButtonManager::value(const QtProperty *property) const
{
    const QtEnumButtonRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // -1 stands for "no choice", because no list index takes that value.
    return record ? record->value : -1;
}

int QtEnumButtonManager::buttonPerRow(const QtProperty *property) const
{
    const QtEnumButtonRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // Five buttons per row is the fallback for a property with no record.
    return record ? record->btnPerRow : 5;
}

QStringList QtEnumButtonManager::enumNames(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtEnumButtonRecord::enumNames);
}

QStringList QtEnumButtonManager::enumIconsPath(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtEnumButtonRecord::enumIconsPath);
}

QtIconMap QtEnumButtonManager::enumIcons(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &QtEnumButtonRecord::enumIcons);
}

QString QtEnumButtonManager::valueText(const QtProperty *property) const
{
    const QtEnumButtonRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // QStringList::value returns an empty string when the index is out of range. For example, an
    // index of -1, or an index of 3 with three names, shows as blank.
    return record ? record->enumNames.value(record->value) : QString();
}

QIcon QtEnumButtonManager::valueIcon(const QtProperty *property) const
{
    const QtEnumButtonRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // The picture is whatever the icon table holds for the chosen index, so the name and the icon
    // follow the same index.
    return record ? record->enumIcons.value(record->value) : QIcon();
}

void QtEnumButtonManager::setValue(QtProperty *property, int val)
{
    // Storing the index and announcing it are left to setIndex, which receives the manager so it
    // can signal.
    QtRecordMap::setIndex(this, d_ptr->m_values, property, val);
}

void QtEnumButtonManager::setEnumNames(QtProperty *property, const QStringList &names)
{
    QtRecordMap::replaceList(this, d_ptr->m_values, property, &QtEnumButtonRecord::enumNames,
                             names, &QtEnumButtonManager::enumNamesChanged);
}

// New icon names choose the first entry, exactly as new names do.
void QtEnumButtonManager::setEnumIconsPath(QtProperty *property, const QStringList &names)
{
    QtRecordMap::replaceList(this, d_ptr->m_values, property, &QtEnumButtonRecord::enumIconsPath,
                             names, &QtEnumButtonManager::enumIconsPathChanged);
}

void QtEnumButtonManager::setEnumIcons(QtProperty *property, const QtIconMap &icons)
{
    QtRecordMap::setIcons(this, d_ptr->m_values, property, icons);
}

void QtEnumButtonManager::setButtonPerRow(QtProperty *property, int btnPerRow)
{
    // A negative count is ignored without any signal. Zero passes the check and is stored.
    if (btnPerRow < 0)
        return;
    QtRecordMap::set(this, d_ptr->m_values, property, &QtEnumButtonRecord::btnPerRow, btnPerRow,
                     &QtEnumButtonManager::buttonPerRowChanged);
}

void QtEnumButtonManager::initializeProperty(QtProperty *property)
{
    // Assigning through operator[] replaces any earlier record for the same pointer with default
    // values.
    d_ptr->m_values[property] = QtEnumButtonRecord();
}

void QtEnumButtonManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}
