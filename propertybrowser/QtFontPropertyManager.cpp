/*
 * Keeps one QFont per property in a map. An entry is created when a property is initialized and
 * removed when it is uninitialized. setValue ignores properties that have no entry and fonts that
 * have not changed. Otherwise it stores the font and announces it through QtRecordMap with
 * valueChanged. The row text and icon are built by QtValueDisplay from the stored font.
 */
#include "propertybrowser/QtFontPropertyManager.h"

#include "propertybrowser/QtValueRecords.h"
#include "propertybrowser/QtValueDisplay.h"

namespace {
struct FontRecord
{
    QFont value;
};
} // namespace

class QtFontPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, FontRecord> m_values;
};

QtFontPropertyManager::QtFontPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtFontPropertyManagerPrivate)
{
}

QtFontPropertyManager::~QtFontPropertyManager()
{
    // clear() runs in the destructor body, while d_ptr and its map still exist.
    clear();
}

QFont QtFontPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &FontRecord::value);
}

QString QtFontPropertyManager::valueText(const QtProperty *property) const
{
    const FontRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // A property with no entry shows empty text and, below, no icon.
    return record ? QtValueDisplay::fontText(record->value) : QString();
}

QIcon QtFontPropertyManager::valueIcon(const QtProperty *property) const
{
    const FontRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    return record ? QtValueDisplay::fontIcon(record->value) : QIcon();
}

void QtFontPropertyManager::setValue(QtProperty *property, const QFont &val)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    // Equal fonts with other explicitly set attributes still differ.
    if (it->value == val && it->value.resolve() == val.resolve())
        return;
    it->value = val;
    QtRecordMap::announce(this, d_ptr->m_values, property, &FontRecord::value,
                          &QtFontPropertyManager::valueChanged);
}

void QtFontPropertyManager::initializeProperty(QtProperty *property)
{
    // A new property starts with a default QFont, replacing any earlier record for the same
    // pointer.
    d_ptr->m_values[property] = FontRecord();
}

void QtFontPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}
