/*
 * Builds editors for the variant property manager by delegating to one sub-factory per value type.
 * The constructor creates each sub-factory and records it under its property type. linkManager
 * attaches those sub-factories to every typed manager found among the variant manager's children,
 * or detaches them; compound managers hand over a sub-manager instead of themselves. createEditor
 * looks up the property's type and lets the matching sub-factory build the widget, answering null
 * for a type with no factory.
 */
#include "propertybrowser/QtVariantEditorFactory.h"

#include "propertybrowser/QtBoolStringPropertyManagers.h"
#include "propertybrowser/QtColorFontEditorFactories.h"
#include "propertybrowser/QtCustomEditorFactories.h"
#include "propertybrowser/QtDateTimeEditorFactories.h"
#include "propertybrowser/QtEnumCursorEditorFactories.h"
#include "propertybrowser/QtLocalePropertyManager.h"
#include "propertybrowser/QtNumericEditorFactories.h"
#include "propertybrowser/QtPointSizePropertyManagers.h"
#include "propertybrowser/QtRectPropertyManagers.h"
#include "propertybrowser/QtTextEditorFactories.h"

// Holds the sub-factories twice over: as typed pointers for linkManager and as maps for lookups by
// property type.
class QtVariantEditorFactoryPrivate
{
public:
    explicit QtVariantEditorFactoryPrivate(QtVariantEditorFactory *q) : q_ptr(q) {}

    // Builds a sub-factory with the public factory as its constructor argument and records it in
    // both maps. A second factory for the same type replaces the first in m_typeToFactory, while
    // both stay in m_factoryToType.
    template<class Factory>
    Factory *addFactory(int type)
    {
        auto *factory = new Factory(q_ptr);
        m_factoryToType[factory] = type;
        m_typeToFactory[type] = factory;
        return factory;
    }

    QtVariantEditorFactory *const q_ptr;
    QtSpinBoxFactory *m_spinBoxFactory = nullptr;
    QtSliderSpinFactory *m_sliderSpinFactory = nullptr;
    QtDoubleSpinBoxFactory *m_doubleSpinBoxFactory = nullptr;
    QtCheckBoxFactory *m_checkBoxFactory = nullptr;
    QtLineEditFactory *m_lineEditFactory = nullptr;
    QtDateEditFactory *m_dateEditFactory = nullptr;
    QtTimeEditFactory *m_timeEditFactory = nullptr;
    QtDateTimeEditFactory *m_dateTimeEditFactory = nullptr;
    QtKeySequenceEditorFactory *m_keySequenceEditorFactory = nullptr;
    QtCharEditorFactory *m_charEditorFactory = nullptr;
    QtEnumEditorFactory *m_comboBoxFactory = nullptr;
    QtCursorEditorFactory *m_cursorEditorFactory = nullptr;
    QtColorEditorFactory *m_colorEditorFactory = nullptr;
    QtFontEditorFactory *m_fontEditorFactory = nullptr;
    QtFileNameFactory *m_fileNameFactory = nullptr;
    QtRotateEditorFactory *m_rotateFactory = nullptr;
    QtEnumButtonFactory *m_enumButtonFactory = nullptr;
    QtStringListEditorFactory *m_stringListFactory = nullptr;
    // Both maps are filled only by addFactory, in the constructor.
    QMap<QtAbstractEditorFactoryBase *, int> m_factoryToType;
    QMap<int, QtAbstractEditorFactoryBase *> m_typeToFactory;
};

QtVariantEditorFactory::QtVariantEditorFactory(QObject *parent)
    : QtAbstractEditorFactory<QtVariantPropertyManager>(parent),
      d_ptr(new QtVariantEditorFactoryPrivate(this))
{
    QtVariantEditorFactoryPrivate *d = d_ptr.get();
    // Standard types register under QVariant type ids and custom kinds under ids from
    // QtVariantPropertyManager, so factoryForType answers both through one map.
    d->m_spinBoxFactory = d->addFactory<QtSpinBoxFactory>(QVariant::Int);
    d->m_doubleSpinBoxFactory = d->addFactory<QtDoubleSpinBoxFactory>(QVariant::Double);
    d->m_checkBoxFactory = d->addFactory<QtCheckBoxFactory>(QVariant::Bool);
    d->m_lineEditFactory = d->addFactory<QtLineEditFactory>(QVariant::String);
    d->m_dateEditFactory = d->addFactory<QtDateEditFactory>(QVariant::Date);
    d->m_timeEditFactory = d->addFactory<QtTimeEditFactory>(QVariant::Time);
    d->m_dateTimeEditFactory = d->addFactory<QtDateTimeEditFactory>(QVariant::DateTime);
    d->m_keySequenceEditorFactory =
        d->addFactory<QtKeySequenceEditorFactory>(QVariant::KeySequence);
    d->m_charEditorFactory = d->addFactory<QtCharEditorFactory>(QVariant::Char);
    d->m_cursorEditorFactory = d->addFactory<QtCursorEditorFactory>(QVariant::Cursor);
    d->m_colorEditorFactory = d->addFactory<QtColorEditorFactory>(QVariant::Color);
    d->m_fontEditorFactory = d->addFactory<QtFontEditorFactory>(QVariant::Font);
    d->m_comboBoxFactory =
        d->addFactory<QtEnumEditorFactory>(QtVariantPropertyManager::enumTypeId());
    d->m_fileNameFactory =
        d->addFactory<QtFileNameFactory>(QtVariantPropertyManager::FileNamePropertyType);
    d->m_rotateFactory =
        d->addFactory<QtRotateEditorFactory>(QtVariantPropertyManager::RotatePropertyType);
    d->m_enumButtonFactory =
        d->addFactory<QtEnumButtonFactory>(QtVariantPropertyManager::EnumButtonPropertyType);
    // The slider factory is registered only for the slider type, but linkManager also gives it the
    // colour manager's integer sub-manager.
    d->m_sliderSpinFactory =
        d->addFactory<QtSliderSpinFactory>(QtVariantPropertyManager::IntSliderPropertyType);
    d->m_stringListFactory = d->addFactory<QtStringListEditorFactory>(
        QtVariantPropertyManager::StringListPropertyType);
}

// Defaulted here, where the private class is complete, because unique_ptr must see the full type
// to delete it.
QtVariantEditorFactory::~QtVariantEditorFactory() = default;

QtAbstractEditorFactoryBase *QtVariantEditorFactory::factoryForType(int propertyType) const
{
    // Answers null for any type not registered in the constructor.
    return d_ptr->m_typeToFactory.value(propertyType, nullptr);
}

void QtVariantEditorFactory::connectPropertyManager(QtVariantPropertyManager *manager)
{
    // Connecting and disconnecting share linkManager, so both always touch the same managers with
    // the same factories.
    linkManager(manager, true);
}

void QtVariantEditorFactory::disconnectPropertyManager(QtVariantPropertyManager *manager)
{
    linkManager(manager, false);
}

namespace {

// Attaches (or detaches) a factory to every typed manager of one class
// inside the variant manager, at any depth; sub gives the manager handed on
// (the typed manager itself, or one of its sub-managers).
template<class Manager, class Factory, class Sub>
void attachAll(QtVariantPropertyManager *variant, Factory *factory, bool connecting, Sub sub)
{
    // findChildren searches recursively by default, so typed managers nested at any depth are
    // found. When the variant manager holds no manager of this class, the factory is left
    // untouched.
    const QList<Manager *> managers = variant->findChildren<Manager *>();
    for (Manager *manager : managers) {
        // For example, a point manager hands on its integer sub-manager, so the spin box factory
        // builds the editors of its components.
        auto *handed = sub(manager);
        if (connecting)
            factory->addPropertyManager(handed);
        else
            factory->removePropertyManager(handed);
    }
}

// The overload for managers that are handed on as they are.
template<class Manager, class Factory>
void attachAll(QtVariantPropertyManager *variant, Factory *factory, bool connecting)
{
    attachAll<Manager>(variant, factory, connecting, [](Manager *m) { return m; });
}

} // namespace

void QtVariantEditorFactory::linkManager(QtVariantPropertyManager *manager, bool connecting)
{
    QtVariantEditorFactoryPrivate *d = d_ptr.get();
    const bool c = connecting;
    // One spin box factory serves plain integers and the integer sub-managers of points, sizes,
    // rects and size policies. The double factory does the same for the floating-point kinds.
    attachAll<QtIntPropertyManager>(manager, d->m_spinBoxFactory, c);
    attachAll<QtIntSliderPropertyManager>(manager, d->m_sliderSpinFactory, c);
    attachAll<QtDoublePropertyManager>(manager, d->m_doubleSpinBoxFactory, c);
    attachAll<QtBoolPropertyManager>(manager, d->m_checkBoxFactory, c);
    attachAll<QtStringPropertyManager>(manager, d->m_lineEditFactory, c);
    attachAll<QtStringListPropertyManager>(manager, d->m_stringListFactory, c);
    attachAll<QtDatePropertyManager>(manager, d->m_dateEditFactory, c);
    attachAll<QtTimePropertyManager>(manager, d->m_timeEditFactory, c);
    attachAll<QtDateTimePropertyManager>(manager, d->m_dateTimeEditFactory, c);
    attachAll<QtKeySequencePropertyManager>(manager, d->m_keySequenceEditorFactory, c);
    attachAll<QtCharPropertyManager>(manager, d->m_charEditorFactory, c);
    // Locale and flag managers are never handed on themselves; only their enum or bool
    // sub-managers get editors, through the combo box and check box factories.
    attachAll<QtLocalePropertyManager>(manager, d->m_comboBoxFactory, c,
                                       [](auto *m) { return m->subEnumPropertyManager(); });
    attachAll<QtPointPropertyManager>(manager, d->m_spinBoxFactory, c,
                                      [](auto *m) { return m->subIntPropertyManager(); });
    attachAll<QtPointFPropertyManager>(manager, d->m_doubleSpinBoxFactory, c,
                                       [](auto *m) { return m->subDoublePropertyManager(); });
    attachAll<QtSizePropertyManager>(manager, d->m_spinBoxFactory, c,
                                     [](auto *m) { return m->subIntPropertyManager(); });
    attachAll<QtSizeFPropertyManager>(manager, d->m_doubleSpinBoxFactory, c,
                                      [](auto *m) { return m->subDoublePropertyManager(); });
    attachAll<QtRectPropertyManager>(manager, d->m_spinBoxFactory, c,
                                     [](auto *m) { return m->subIntPropertyManager(); });
    attachAll<QtRectFPropertyManager>(manager, d->m_doubleSpinBoxFactory, c,
                                      [](auto *m) { return m->subDoublePropertyManager(); });
    attachAll<QtColorPropertyManager>(manager, d->m_colorEditorFactory, c);
    // Colour managers get two factories: the colour editor for the whole value and the slider
    // factory for their integer sub-manager.
    attachAll<QtColorPropertyManager>(manager, d->m_sliderSpinFactory, c,
                                      [](auto *m) { return m->subIntPropertyManager(); });
    attachAll<QtEnumPropertyManager>(manager, d->m_comboBoxFactory, c);
    attachAll<QtSizePolicyPropertyManager>(manager, d->m_spinBoxFactory, c,
                                           [](auto *m) { return m->subIntPropertyManager(); });
    attachAll<QtSizePolicyPropertyManager>(manager, d->m_comboBoxFactory, c,
                                           [](auto *m) { return m->subEnumPropertyManager(); });
    attachAll<QtFontPropertyManager>(manager, d->m_fontEditorFactory, c);
    attachAll<QtCursorPropertyManager>(manager, d->m_cursorEditorFactory, c);
    attachAll<QtFlagPropertyManager>(manager, d->m_checkBoxFactory, c,
                                     [](auto *m) { return m->subBoolPropertyManager(); });
    attachAll<QtFileNameManager>(manager, d->m_fileNameFactory, c);
    attachAll<QtRotatePropertyManager>(manager, d->m_rotateFactory, c);
    attachAll<QtEnumButtonManager>(manager, d->m_enumButtonFactory, c);
}

QWidget *QtVariantEditorFactory::createEditor(QtVariantPropertyManager *manager,
                                              QtProperty *property, QWidget *parent)
{
    QtAbstractEditorFactoryBase *factory = factoryForType(manager->propertyType(property));
    if (!factory)
        return nullptr;
    // The sub-factory is given QtVariantPropertyManager::wrappedProperty(property) rather than the
    // variant property, since it works with the typed managers that linkManager attached it to.
    return factory->createEditor(QtVariantPropertyManager::wrappedProperty(property), parent);
}
