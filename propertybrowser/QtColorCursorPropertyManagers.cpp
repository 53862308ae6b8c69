/*
 * Two property managers keep one value record per property, made by initializeProperty and removed
 * by uninitializeProperty. The colour manager also gives each property four slider sub-properties
 * from its int sub-manager. setValue writes the colour's channels into those sliders, and a slider
 * change comes back through slotIntChanged, which rebuilds the colour and calls setValue. The
 * cursor manager stores a QCursor and shows its shape's name and icon from QtCursorShapeTable.
 */
#include "propertybrowser/QtColorCursorPropertyManagers.h"

#include "propertybrowser/QtCompoundSupport.h"
#include "propertybrowser/QtCursorShapeTable.h"
#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtValueDisplay.h"

#include "core/AppTranslation.h"

namespace {

// The order matches componentNames and the channel arrays, so a sub-property's index is its
// channel.
enum Component { Red, Green, Blue, Alpha };

struct ColorRecord
{
    QColor value;
};

struct CursorRecord
{
    QCursor value;
};

QStringList componentNames()
{
    return {AppTranslation::translate(QStringLiteral("Red")),
            AppTranslation::translate(QStringLiteral("Green")),
            AppTranslation::translate(QStringLiteral("Blue")),
            AppTranslation::translate(QStringLiteral("Alpha"))};
}

} // namespace

// QtColorPropertyManager

class QtColorPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, ColorRecord> m_values;
    QtIntSliderPropertyManager *m_intManager = nullptr;
    QtComponentMap m_components;
};

QtColorPropertyManager::QtColorPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtColorPropertyManagerPrivate)
{
    d_ptr->m_intManager = QtCompound::createSubManager<QtIntSliderPropertyManager>(
        this, &QtColorPropertyManager::slotIntChanged, &QtColorPropertyManager::slotPropertyDestroyed);
}

QtColorPropertyManager::~QtColorPropertyManager()
{
    clear();
}

QtIntSliderPropertyManager *QtColorPropertyManager::subIntPropertyManager() const
{
    return d_ptr->m_intManager;
}

QColor QtColorPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &ColorRecord::value);
}

QString QtColorPropertyManager::valueText(const QtProperty *property) const
{
    const ColorRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    return record ? QtValueDisplay::colorText(record->value) : QString();
}

QIcon QtColorPropertyManager::valueIcon(const QtProperty *property) const
{
    const ColorRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    return record ? QtValueDisplay::brushIcon(QBrush(record->value)) : QIcon();
}

void QtColorPropertyManager::setValue(QtProperty *property, const QColor &val)
{
    // Stops when assign reports that nothing was stored.
    if (!QtRecordMap::assign(d_ptr->m_values, property, &ColorRecord::value, val))
        return;
    // The channels go in Component order: red, green, blue, alpha.
    if (!QtCompound::writeComponents(d_ptr->m_components, d_ptr->m_values, property,
                                     d_ptr->m_intManager,
                                     {val.red(), val.green(), val.blue(), val.alpha()}))
        return;
    QtRecordMap::announce(this, d_ptr->m_values, property, &ColorRecord::value,
                          &QtColorPropertyManager::valueChanged);
}

void QtColorPropertyManager::retranslateSubProperties(QtProperty *property)
{
    const QStringList names = componentNames();
    for (int i = 0; i < names.size(); ++i) {
        if (QtProperty *c = d_ptr->m_components.component(property, i))
            c->setPropertyName(names.at(i));
    }
}

// compoundOf gives the colour property and the slider's index. An index outside the four channels
// stops the update. For example, an Alpha slider moved to 128 gives the stored colour with alpha
// 128, which goes through setValue.
void QtColorPropertyManager::slotIntChanged(QtProperty *sub, int value)
{
    int component = -1;
    QtProperty *property = d_ptr->m_components.compoundOf(sub, &component);
    const ColorRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    if (!record)
        return;
    QColor color = record->value;
    switch (component) {
    case Red:
        color.setRed(value);
        break;
    case Green:
        color.setGreen(value);
        break;
    case Blue:
        color.setBlue(value);
        break;
    case Alpha:
        color.setAlpha(value);
        break;
    default:
        return;
    }
    setValue(property, color);
}

void QtColorPropertyManager::slotPropertyDestroyed(QtProperty *sub)
{
    d_ptr->m_components.forget(sub);
}

void QtColorPropertyManager::initializeProperty(QtProperty *property)
{
    // Every new property starts from a default-constructed QColor, and its sliders from that
    // colour's channels.
    const QColor color;
    d_ptr->m_values[property] = ColorRecord{color};
    const int values[] = {color.red(), color.green(), color.blue(), color.alpha()};
    const QStringList names = componentNames();
    QtIntSliderPropertyManager *sub = d_ptr->m_intManager;
    for (int i = 0; i < names.size(); ++i) {
        QtProperty *c = sub->addProperty();
        c->setPropertyName(names.at(i));
        sub->setValue(c, values[i]);
        // 0..255 is the range of an 8-bit colour channel.
        sub->setRange(c, 0, 255);
        sub->setSingleStep(c, 1);
        d_ptr->m_components.add(property, c);
        property->addSubProperty(c);
    }
}

void QtColorPropertyManager::uninitializeProperty(QtProperty *property)
{
    // The sub-properties go first, while the value record still exists.
    d_ptr->m_components.deleteComponents(property);
    d_ptr->m_values.remove(property);
}

// QtCursorPropertyManager

class QtCursorPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, CursorRecord> m_values;
};

QtCursorPropertyManager::QtCursorPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtCursorPropertyManagerPrivate)
{
}

QtCursorPropertyManager::~QtCursorPropertyManager()
{
    clear();
}

QCursor QtCursorPropertyManager::value(const QtProperty *property) const
{
    const CursorRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    return record ? record->value : QCursor();
}

QString QtCursorPropertyManager::valueText(const QtProperty *property) const
{
    const CursorRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    return record ? QtCursorShapeTable::instance()->shapeName(record->value) : QString();
}

QIcon QtCursorPropertyManager::valueIcon(const QtProperty *property) const
{
    const CursorRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    return record ? QtCursorShapeTable::instance()->shapeIcon(record->value) : QIcon();
}

void QtCursorPropertyManager::setValue(QtProperty *property, const QCursor &val)
{
    // Properties this manager does not hold are ignored.
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    // Two bitmap cursors always count as different.
    if (it->value.shape() == val.shape() && val.shape() != Qt::BitmapCursor)
        return;
    it->value = val;
    QtRecordMap::announce(this, d_ptr->m_values, property, &CursorRecord::value,
                          &QtCursorPropertyManager::valueChanged);
}

void QtCursorPropertyManager::initializeProperty(QtProperty *property)
{
    // A default QCursor has the arrow shape.
    d_ptr->m_values[property] = CursorRecord();
}

void QtCursorPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}
