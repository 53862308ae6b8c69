/*
 * Puts many typed property managers behind one QVariant-based manager. Each variant property is
 * paired with an internal property owned by the typed manager registered for its type, and reads
 * and writes pass through that internal property. The constructor fills a type table (typed
 * manager, value type, declared attributes) and connects each typed manager's change signals to
 * relays that re-emit them for the matching variant property. Values are dispatched by trying
 * typed managers with qobject_cast, and attributes through per-manager get/set accessors. Children
 * that typed managers add under an internal property are mirrored as child variant properties, and
 * two lookups are kept in step: internal-to-variant in the private part, variant-to-internal in a
 * process-wide map.
 */
#include "propertybrowser/QtVariantPropertyManager.h"

#include "propertybrowser/QtBoolStringPropertyManagers.h"
#include "propertybrowser/QtColorCursorPropertyManagers.h"
#include "propertybrowser/QtCustomPropertyManagers.h"
#include "propertybrowser/QtDateTimePropertyManagers.h"
#include "propertybrowser/QtDoublePropertyManager.h"
#include "propertybrowser/QtEnumPropertyManagers.h"
#include "propertybrowser/QtFontPropertyManager.h"
#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtLocalePropertyManager.h"
#include "propertybrowser/QtPointSizePropertyManagers.h"
#include "propertybrowser/QtRectPropertyManagers.h"

#include <functional>
#include <type_traits>

// Marker types: only their registered ids are used, as property type ids.
struct QtEnumPropertyType
{
};
struct QtFlagPropertyType
{
};
struct QtGroupPropertyType
{
};
// Registers each marker with the meta-type system, so qMetaTypeId can give the ids that
// enumTypeId, flagTypeId and groupTypeId return.
QT_PROPERTYBROWSER_DECLARE_METATYPE(QtEnumPropertyType)
QT_PROPERTYBROWSER_DECLARE_METATYPE(QtFlagPropertyType)
QT_PROPERTYBROWSER_DECLARE_METATYPE(QtGroupPropertyType)

namespace {

// The internal property behind every variant property of every variant
// manager (null while a mirrored sub-property is being made).
typedef QMap<const QtProperty *, QtProperty *> WrappedMap;
// The map is global rather than per manager, so the static wrappedProperty can answer without an
// instance. Entries are added in initializeProperty and createSubProperty and removed in
// uninitializeProperty and slotPropertyRemoved.
Q_GLOBAL_STATIC(WrappedMap, internalByVariant)

const QString Constraint = QStringLiteral("constraint");
const QString SingleStep = QStringLiteral("singleStep");
const QString Decimals = QStringLiteral("decimals");
const QString EnumIcons = QStringLiteral("enumIcons");
const QString EnumIconsPath = QStringLiteral("enumIconsPath");
const QString EnumNames = QStringLiteral("enumNames");
const QString FlagNames = QStringLiteral("flagNames");
const QString Maximum = QStringLiteral("maximum");
const QString Minimum = QStringLiteral("minimum");
const QString RegExpName = QStringLiteral("regExp");
const QString EchoMode = QStringLiteral("echoMode");
const QString ReadOnly = QStringLiteral("readOnly");
const QString TextVisible = QStringLiteral("textVisible");
const QString BtnPerRow = QStringLiteral("btnPerRow");
const QString Suffix = QStringLiteral("suffix");
const QString SpecialValueText = QStringLiteral("specialValueText");
const QString Editable = QStringLiteral("editable");
const QString DialogType = QStringLiteral("dialogType");
const QString NameFilter = QStringLiteral("nameFilter");

template<class Manager>
Manager *managerOf(const QtProperty *internal)
{
    // A null internal property, such as an unknown property or a mirror still being made, gives
    // null, so callers can pass the result of wrappedProperty unchecked.
    return internal ? qobject_cast<Manager *>(internal->propertyManager()) : nullptr;
}

// Runs f on the typed manager of the internal property, trying the classes
// in the order given; false when none of them owns it (a group).
template<class... Managers>
struct Dispatch
{
    template<class Function>
    static bool run(const QtProperty *internal, Function &&f)
    {
        // The fold over || stops at the first class whose qobject_cast succeeds, so f runs at most
        // once. If one listed class derives from another, the earlier entry in the list takes its
        // properties.
        return (tryOne<Managers>(internal, f) || ...);
    }

private:
    template<class Manager, class Function>
    static bool tryOne(const QtProperty *internal, Function &f)
    {
        Manager *manager = managerOf<Manager>(internal);
        if (!manager)
            return false;
        f(manager);
        return true;
    }
};

using ValueManagers =
    Dispatch<QtIntPropertyManager, QtIntSliderPropertyManager, QtDoublePropertyManager,
             QtBoolPropertyManager, QtStringPropertyManager, QtStringListPropertyManager,
             QtDatePropertyManager, QtTimePropertyManager, QtDateTimePropertyManager,
             QtKeySequencePropertyManager, QtCharPropertyManager, QtLocalePropertyManager,
             QtPointPropertyManager, QtPointFPropertyManager, QtSizePropertyManager,
             QtSizeFPropertyManager, QtRectPropertyManager, QtRectFPropertyManager,
             QtColorPropertyManager, QtEnumPropertyManager, QtSizePolicyPropertyManager,
             QtFontPropertyManager, QtCursorPropertyManager, QtFlagPropertyManager,
             QtFileNameManager, QtRotatePropertyManager, QtEnumButtonManager>;

// One attribute of one typed manager: how it is read and written.
struct Accessor
{
    // Reads the attribute from the internal property and wraps it in a QVariant.
    std::function<QVariant(const QtProperty *)> get;
    std::function<void(QtProperty *, const QVariant &)> set;
    // An accessor counts as present when it has a getter. accessorFor returns a default one, with
    // both functions empty, for names it does not serve.
    explicit operator bool() const { return bool(get); }
};

// Builds an Accessor from a member getter and setter. T is the getter's return type with reference
// and const stripped, found through an unevaluated call, and the setter receives the incoming
// variant converted to T with qvariant_cast. For a double maximum, set(p, QVariant(5)) calls
// setMaximum(p, 5.0). The manager pointer is captured raw, so an accessor must not outlive m.
template<class Manager, class Getter, class Setter>
Accessor bind(Manager *m, Getter getter, Setter setter)
{
    using T = std::decay_t<decltype((m->*getter)(nullptr))>;
    return {[m, getter](const QtProperty *p) { return QVariant::fromValue((m->*getter)(p)); },
            [m, setter](QtProperty *p, const QVariant &v) { (m->*setter)(p, qvariant_cast<T>(v)); }};
}

// The attributes each typed manager serves; an empty accessor for a name it
// does not serve.
Accessor accessorFor(const QtProperty *internal, const QString &a)
{
    // Branches are tried in order, and the first manager class that qobject_cast accepts decides.
    // Inside a branch, an unmatched name returns an empty accessor instead of falling through to a
    // later class.
    if (auto *m = managerOf<QtIntPropertyManager>(internal)) {
        using M = QtIntPropertyManager;
        if (a == Maximum) return bind(m, &M::maximum, &M::setMaximum);
        if (a == Minimum) return bind(m, &M::minimum, &M::setMinimum);
        if (a == SingleStep) return bind(m, &M::singleStep, &M::setSingleStep);
        if (a == ReadOnly) return bind(m, &M::isReadOnly, &M::setReadOnly);
        if (a == Suffix) return bind(m, &M::suffix, &M::setSuffix);
        return {};
    }
    if (auto *m = managerOf<QtIntSliderPropertyManager>(internal)) {
        using M = QtIntSliderPropertyManager;
        if (a == Maximum) return bind(m, &M::maximum, &M::setMaximum);
        if (a == Minimum) return bind(m, &M::minimum, &M::setMinimum);
        if (a == SingleStep) return bind(m, &M::singleStep, &M::setSingleStep);
        if (a == Suffix) return bind(m, &M::suffix, &M::setSuffix);
        return {};
    }
    if (auto *m = managerOf<QtDoublePropertyManager>(internal)) {
        using M = QtDoublePropertyManager;
        if (a == Maximum) return bind(m, &M::maximum, &M::setMaximum);
        if (a == Minimum) return bind(m, &M::minimum, &M::setMinimum);
        if (a == SingleStep) return bind(m, &M::singleStep, &M::setSingleStep);
        if (a == Decimals) return bind(m, &M::decimals, &M::setDecimals);
        if (a == ReadOnly) return bind(m, &M::isReadOnly, &M::setReadOnly);
        if (a == Suffix) return bind(m, &M::suffix, &M::setSuffix);
        if (a == SpecialValueText) return bind(m, &M::specialValueText, &M::setSpecialValueText);
        return {};
    }
    if (auto *m = managerOf<QtBoolPropertyManager>(internal)) {
        using M = QtBoolPropertyManager;
        if (a == TextVisible) return bind(m, &M::textVisible, &M::setTextVisible);
        return {};
    }
    if (auto *m = managerOf<QtStringPropertyManager>(internal)) {
        using M = QtStringPropertyManager;
        if (a == RegExpName) return bind(m, &M::regExp, &M::setRegExp);
        if (a == ReadOnly) return bind(m, &M::isReadOnly, &M::setReadOnly);
        if (a == EchoMode) {
            // An int on the outside, the line edit's mode inside.
            return {[m](const QtProperty *p) { return QVariant(int(m->echoMode(p))); },
                    [m](QtProperty *p, const QVariant &v) {
                        // Values outside the line edit's mode range, such as 4 or -1, are dropped
                        // with no change; 2 becomes Password.
                        const int mode = qvariant_cast<int>(v);
                        if (mode >= QLineEdit::Normal && mode <= QLineEdit::PasswordEchoOnEdit)
                            m->setEchoMode(p, static_cast<QLineEdit::EchoMode>(mode));
                    }};
        }
        return {};
    }
    if (auto *m = managerOf<QtStringListPropertyManager>(internal)) {
        using M = QtStringListPropertyManager;
        if (a == EnumNames) return bind(m, &M::enumNames, &M::setEnumNames);
        if (a == Editable) return bind(m, &M::isEditable, &M::setEditable);
        return {};
    }
    if (auto *m = managerOf<QtDatePropertyManager>(internal)) {
        using M = QtDatePropertyManager;
        if (a == Maximum) return bind(m, &M::maximum, &M::setMaximum);
        if (a == Minimum) return bind(m, &M::minimum, &M::setMinimum);
        return {};
    }
    if (auto *m = managerOf<QtPointFPropertyManager>(internal)) {
        using M = QtPointFPropertyManager;
        if (a == Decimals) return bind(m, &M::decimals, &M::setDecimals);
        if (a == Suffix) return bind(m, &M::suffix, &M::setSuffix);
        if (a == SingleStep) return bind(m, &M::singleStep, &M::setSingleStep);
        return {};
    }
    if (auto *m = managerOf<QtSizePropertyManager>(internal)) {
        using M = QtSizePropertyManager;
        if (a == Maximum) return bind(m, &M::maximum, &M::setMaximum);
        if (a == Minimum) return bind(m, &M::minimum, &M::setMinimum);
        return {};
    }
    if (auto *m = managerOf<QtSizeFPropertyManager>(internal)) {
        using M = QtSizeFPropertyManager;
        if (a == Maximum) return bind(m, &M::maximum, &M::setMaximum);
        if (a == Minimum) return bind(m, &M::minimum, &M::setMinimum);
        if (a == Decimals) return bind(m, &M::decimals, &M::setDecimals);
        if (a == Suffix) return bind(m, &M::suffix, &M::setSuffix);
        if (a == SingleStep) return bind(m, &M::singleStep, &M::setSingleStep);
        return {};
    }
    if (auto *m = managerOf<QtRectPropertyManager>(internal)) {
        using M = QtRectPropertyManager;
        if (a == Constraint) return bind(m, &M::constraint, &M::setConstraint);
        return {};
    }
    if (auto *m = managerOf<QtRectFPropertyManager>(internal)) {
        using M = QtRectFPropertyManager;
        if (a == Constraint) return bind(m, &M::constraint, &M::setConstraint);
        if (a == Decimals) return bind(m, &M::decimals, &M::setDecimals);
        return {};
    }
    if (auto *m = managerOf<QtEnumPropertyManager>(internal)) {
        using M = QtEnumPropertyManager;
        if (a == EnumNames) return bind(m, &M::enumNames, &M::setEnumNames);
        if (a == EnumIcons) return bind(m, &M::enumIcons, &M::setEnumIcons);
        return {};
    }
    if (auto *m = managerOf<QtFlagPropertyManager>(internal)) {
        using M = QtFlagPropertyManager;
        if (a == FlagNames) return bind(m, &M::flagNames, &M::setFlagNames);
        return {};
    }
    if (auto *m = managerOf<QtFileNameManager>(internal)) {
        using M = QtFileNameManager;
        if (a == DialogType) return bind(m, &M::dialogType, &M::setDialogType);
        // The filter is read with filter and written with selectNameFilter, both under the single
        // name "nameFilter".
        if (a == NameFilter) return bind(m, &M::filter, &M::selectNameFilter);
        return {};
    }
    if (auto *m = managerOf<QtEnumButtonManager>(internal)) {
        using M = QtEnumButtonManager;
        if (a == EnumNames) return bind(m, &M::enumNames, &M::setEnumNames);
        if (a == EnumIconsPath) return bind(m, &M::enumIconsPath, &M::setEnumIconsPath);
        if (a == EnumIcons) return bind(m, &M::enumIcons, &M::setEnumIcons);
        if (a == BtnPerRow) return bind(m, &M::buttonPerRow, &M::setButtonPerRow);
        return {};
    }
    // Managers with no branch here, such as time, cursor or font, and a null internal property get
    // an empty accessor.
    return {};
}

} // namespace

// QtVariantProperty

QtVariantProperty::QtVariantProperty(QtVariantPropertyManager *manager)
    : QtProperty(manager), m_manager(manager)
{
}

QtVariantProperty::~QtVariantProperty() = default;

// Every accessor of the property forwards itself to its manager, so the manager's maps decide each
// result.
QVariant QtVariantProperty::value() const
{
    return m_manager->value(this);
}

QVariant QtVariantProperty::attributeValue(const QString &attribute) const
{
    return m_manager->attributeValue(this, attribute);
}

int QtVariantProperty::valueType() const
{
    return m_manager->valueType(this);
}

int QtVariantProperty::propertyType() const
{
    return m_manager->propertyType(this);
}

void QtVariantProperty::setValue(const QVariant &value)
{
    m_manager->setValue(this, value);
}

void QtVariantProperty::setAttribute(const QString &attribute, const QVariant &value)
{
    m_manager->setAttribute(this, attribute, value);
}

// QtVariantPropertyManagerPrivate

class QtVariantPropertyManagerPrivate
{
public:
    explicit QtVariantPropertyManagerPrivate(QtVariantPropertyManager *q) : q_ptr(q) {}

    // One row of the type table: the typed manager, the value type and the
    // attributes with their types.
    template<class Manager>
    Manager *addType(int type, int valueType, const QMap<QString, int> &attributes = {});

    // The relays: changes of the typed managers come out as changes of the
    // variant property standing for the internal one.
    template<class Manager, class Arg>
    void linkValue(Manager *manager, void (Manager::*signal)(QtProperty *, Arg));
    template<class Manager, class Arg>
    void linkAttribute(Manager *manager, void (Manager::*signal)(QtProperty *, Arg),
                       const QString &attribute);
    template<class Manager, class Arg>
    void linkRange(Manager *manager, void (Manager::*signal)(QtProperty *, Arg, Arg));
    void linkStructure(QtAbstractPropertyManager *manager);

    void relayValue(QtProperty *internal, const QVariant &value);
    void relayAttribute(QtProperty *internal, const QString &attribute, const QVariant &value);

    // Mirroring of sub-properties.
    int mirrorType(const QtProperty *internal) const;
    QtVariantProperty *createSubProperty(QtVariantProperty *parent, QtVariantProperty *after,
                                         QtProperty *internal);
    void slotPropertyInserted(QtProperty *property, QtProperty *parent, QtProperty *after);
    void slotPropertyRemoved(QtProperty *property, QtProperty *parent);

    QtVariantPropertyManager *const q_ptr;
    // Set during addProperty. createProperty refuses to make properties otherwise, and
    // slotPropertyInserted ignores children inserted while it is set, because initializeProperty
    // mirrors those itself.
    bool m_creatingProperty = false;
    // Set while createSubProperty builds a mirror, so initializeProperty does not ask the typed
    // manager for a new internal property; the mirror wraps a child that already exists.
    bool m_creatingSubProperties = false;
    // Set while slotPropertyRemoved deletes a mirror, so uninitializeProperty leaves the internal
    // child alone, since its typed manager is removing it.
    bool m_destroyingSubProperties = false;
    // Carries the requested type from addProperty to createProperty and initializeProperty; it is
    // zero outside addProperty.
    int m_propertyType = 0;
    QMap<int, QtAbstractPropertyManager *> m_typeToPropertyManager;
    // Only types registered with a non-empty attribute map have an entry; the others read as an
    // empty map.
    QMap<int, QMap<QString, int>> m_typeToAttributeToAttributeType;
    // Keyed by the variant property itself. The pair holds it as a QtVariantProperty, which saves
    // a cast, together with its property type.
    QMap<const QtProperty *, QPair<QtVariantProperty *, int>> m_propertyToType;
    QMap<int, int> m_typeToValueType;
    // Maps an internal property to its variant property, both for top-level properties and for
    // mirrors; the relays use it to route signals.
    QMap<const QtProperty *, QtVariantProperty *> m_internalToProperty;
};

template<class Manager>
Manager *QtVariantPropertyManagerPrivate::addType(int type, int valueType,
                                                  const QMap<QString, int> &attributes)
{
    // Registering the same type twice replaces its table entries. A value type of zero, as for
    // groups, still counts as supported, because support is tested by key.
    auto *manager = new Manager(q_ptr);
    m_typeToPropertyManager[type] = manager;
    if (!attributes.isEmpty())
        m_typeToAttributeToAttributeType[type] = attributes;
    m_typeToValueType[type] = valueType;
    return manager;
}

template<class Manager, class Arg>
void QtVariantPropertyManagerPrivate::linkValue(Manager *manager,
                                                void (Manager::*signal)(QtProperty *, Arg))
{
    // With q_ptr as the connection context, the lambda is dropped when the variant manager is
    // destroyed. Arg may be a const reference, and decaying it names the plain value type for
    // fromValue.
    QObject::connect(manager, signal, q_ptr, [this](QtProperty *property, Arg value) {
        relayValue(property, QVariant::fromValue(std::decay_t<Arg>(value)));
    });
}

template<class Manager, class Arg>
void QtVariantPropertyManagerPrivate::linkAttribute(Manager *manager,
                                                    void (Manager::*signal)(QtProperty *, Arg),
                                                    const QString &attribute)
{
    // attribute is captured by value, so each connection keeps its own name.
    QObject::connect(manager, signal, q_ptr, [this, attribute](QtProperty *property, Arg value) {
        relayAttribute(property, attribute, QVariant::fromValue(std::decay_t<Arg>(value)));
    });
}

template<class Manager, class Arg>
void QtVariantPropertyManagerPrivate::linkRange(Manager *manager,
                                                void (Manager::*signal)(QtProperty *, Arg, Arg))
{
    QObject::connect(manager, signal, q_ptr,
                     [this](QtProperty *property, Arg minimum, Arg maximum) {
                         // A copy: the receivers of "minimum" may change the range.
                         const QVariant maxValue = QVariant::fromValue(std::decay_t<Arg>(maximum));
                         relayAttribute(property, Minimum,
                                        QVariant::fromValue(std::decay_t<Arg>(minimum)));
                         relayAttribute(property, Maximum, maxValue);
                     });
}

// Lets mirrors follow children that a typed manager inserts or removes under an internal property
// after it was created.
void QtVariantPropertyManagerPrivate::linkStructure(QtAbstractPropertyManager *manager)
{
    QObject::connect(manager, &QtAbstractPropertyManager::propertyInserted, q_ptr,
                     [this](QtProperty *property, QtProperty *parent, QtProperty *after) {
                         slotPropertyInserted(property, parent, after);
                     });
    QObject::connect(manager, &QtAbstractPropertyManager::propertyRemoved, q_ptr,
                     [this](QtProperty *property, QtProperty *parent) {
                         slotPropertyRemoved(property, parent);
                     });
}

void QtVariantPropertyManagerPrivate::relayValue(QtProperty *internal, const QVariant &value)
{
    // Signals from internal properties with no variant counterpart, such as children of types that
    // are not mirrored, stop here.
    QtVariantProperty *property = m_internalToProperty.value(internal);
    if (!property)
        return;
    emit q_ptr->valueChanged(property, value);
    // A receiver may have deleted the property.
    if (m_internalToProperty.value(internal) == property)
        emit q_ptr->propertyChanged(property);
}

void QtVariantPropertyManagerPrivate::relayAttribute(QtProperty *internal,
                                                     const QString &attribute,
                                                     const QVariant &value)
{
    // Attribute changes of internal properties without a variant property are not announced.
    if (QtVariantProperty *property = m_internalToProperty.value(internal))
        emit q_ptr->attributeChanged(property, attribute, value);
}

// Maps the manager class of a child to the type its mirror gets. Zero for any other manager means
// "do not mirror" to createSubProperty. A child owned by a QtBoolPropertyManager, as the flag
// manager's sub-manager is, gets a Bool mirror.
int QtVariantPropertyManagerPrivate::mirrorType(const QtProperty *internal) const
{
    if (managerOf<QtIntPropertyManager>(internal))
        return QVariant::Int;
    if (managerOf<QtIntSliderPropertyManager>(internal))
        return QtVariantPropertyManager::IntSliderPropertyType;
    if (managerOf<QtEnumPropertyManager>(internal))
        return QtVariantPropertyManager::enumTypeId();
    if (managerOf<QtBoolPropertyManager>(internal))
        return QVariant::Bool;
    if (managerOf<QtDoublePropertyManager>(internal))
        return QVariant::Double;
    return 0;
}

QtVariantProperty *QtVariantPropertyManagerPrivate::createSubProperty(QtVariantProperty *parent,
                                                                      QtVariantProperty *after,
                                                                      QtProperty *internal)
{
    const int type = mirrorType(internal);
    if (!type)
        return nullptr;
    // The flag is saved and restored rather than reset, so a mirror built while another is being
    // built leaves the outer flag set.
    const bool wasCreatingSubProperties = m_creatingSubProperties;
    m_creatingSubProperties = true;
    // addProperty runs initializeProperty with m_creatingSubProperties set, so no new internal
    // property is made and the variant-to-internal entry starts as null. The map writes below then
    // tie the mirror to the existing child.
    QtVariantProperty *mirror = q_ptr->addProperty(type, internal->propertyName());
    m_creatingSubProperties = wasCreatingSubProperties;
    if (!mirror)
        return nullptr;
    mirror->setPropertyName(internal->propertyName());
    mirror->setToolTip(internal->toolTip());
    mirror->setStatusTip(internal->statusTip());
    mirror->setWhatsThis(internal->whatsThis());
    parent->insertSubProperty(mirror, after);
    // Both directions are recorded, so the relays find the mirror, and value and setValue on the
    // mirror reach the child.
    m_internalToProperty[internal] = mirror;
    (*internalByVariant())[mirror] = internal;
    return mirror;
}

void QtVariantPropertyManagerPrivate::slotPropertyInserted(QtProperty *property,
                                                           QtProperty *parent,
                                                           QtProperty *after)
{
    // While addProperty runs, children added by the typed manager are mirrored by
    // initializeProperty's loop instead; acting here as well would mirror them twice.
    if (m_creatingProperty)
        return;
    // Two kinds of child are not mirrored: children of internal properties with no variant
    // counterpart, and children placed after an unmirrored sibling.
    QtVariantProperty *varParent = m_internalToProperty.value(parent);
    if (!varParent)
        return;
    QtVariantProperty *varAfter = nullptr;
    if (after) {
        varAfter = m_internalToProperty.value(after);
        if (!varAfter)
            return;
    }
    createSubProperty(varParent, varAfter, property);
}

void QtVariantPropertyManagerPrivate::slotPropertyRemoved(QtProperty *property, QtProperty *)
{
    // Only children that have a mirror are handled. The internal pointer is read before the mirror
    // is deleted, and the removals afterwards use values fetched beforehand.
    QtVariantProperty *mirror = m_internalToProperty.value(property);
    if (!mirror)
        return;
    QtProperty *internal = internalByVariant()->value(mirror);
    const bool wasDestroying = m_destroyingSubProperties;
    // Set around the delete, so that uninitializeProperty, if reached for the mirror, does not
    // delete the child the typed manager is removing.
    m_destroyingSubProperties = true;
    delete mirror;
    m_destroyingSubProperties = wasDestroying;
    m_internalToProperty.remove(internal);
    internalByVariant()->remove(mirror);
}

// QtVariantPropertyManager

QtVariantPropertyManager::QtVariantPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtVariantPropertyManagerPrivate(this))
{
    QtVariantPropertyManagerPrivate *d = d_ptr.get();
    // Value and attribute types are QVariant type ids held as int; the enum, flag and group types
    // use the registered marker ids.
    const int Int = QVariant::Int, Bool = QVariant::Bool, Double = QVariant::Double,
              String = QVariant::String, StringList = QVariant::StringList;

    // Each block registers one property type, then connects the typed manager's value, range and
    // attribute signals, naming the attribute each one reports. An attribute that is declared but
    // never linked can still be read and written, but changes to it raise no attributeChanged.
    auto *intManager = d->addType<QtIntPropertyManager>(
        QVariant::Int, Int,
        {{Minimum, Int}, {Maximum, Int}, {SingleStep, Int}, {ReadOnly, Bool}, {Suffix, String}});
    d->linkValue(intManager, &QtIntPropertyManager::valueChanged);
    // One rangeChanged is relayed as two attributeChanged signals, minimum first, then maximum.
    d->linkRange(intManager, &QtIntPropertyManager::rangeChanged);
    d->linkAttribute(intManager, &QtIntPropertyManager::singleStepChanged, SingleStep);
    d->linkAttribute(intManager, &QtIntPropertyManager::suffixChanged, Suffix);

    auto *sliderManager = d->addType<QtIntSliderPropertyManager>(
        IntSliderPropertyType, Int,
        {{Minimum, Int}, {Maximum, Int}, {SingleStep, Int}, {Suffix, String}});
    d->linkValue(sliderManager, &QtIntSliderPropertyManager::valueChanged);
    d->linkRange(sliderManager, &QtIntSliderPropertyManager::rangeChanged);
    d->linkAttribute(sliderManager, &QtIntSliderPropertyManager::singleStepChanged, SingleStep);
    d->linkAttribute(sliderManager, &QtIntSliderPropertyManager::suffixChanged, Suffix);

    auto *doubleManager = d->addType<QtDoublePropertyManager>(
        QVariant::Double, Double,
        {{Minimum, Double}, {Maximum, Double}, {SingleStep, Double}, {Decimals, Int},
         {ReadOnly, Bool}, {Suffix, String}, {SpecialValueText, String}});
    d->linkValue(doubleManager, &QtDoublePropertyManager::valueChanged);
    d->linkRange(doubleManager, &QtDoublePropertyManager::rangeChanged);
    d->linkAttribute(doubleManager, &QtDoublePropertyManager::singleStepChanged, SingleStep);
    d->linkAttribute(doubleManager, &QtDoublePropertyManager::decimalsChanged, Decimals);
    d->linkAttribute(doubleManager, &QtDoublePropertyManager::suffixChanged, Suffix);
    d->linkAttribute(doubleManager, &QtDoublePropertyManager::specialValueTextChanged,
                     SpecialValueText);

    auto *boolManager =
        d->addType<QtBoolPropertyManager>(QVariant::Bool, Bool, {{TextVisible, Bool}});
    d->linkValue(boolManager, &QtBoolPropertyManager::valueChanged);
    d->linkAttribute(boolManager, &QtBoolPropertyManager::textVisibleChanged, TextVisible);

    auto *stringManager = d->addType<QtStringPropertyManager>(
        QVariant::String, String,
        {{RegExpName, QVariant::RegExp}, {EchoMode, Int}, {ReadOnly, Bool}});
    d->linkValue(stringManager, &QtStringPropertyManager::valueChanged);
    d->linkAttribute(stringManager, &QtStringPropertyManager::regExpChanged, RegExpName);
    d->linkAttribute(stringManager, &QtStringPropertyManager::echoModeChanged, EchoMode);
    d->linkAttribute(stringManager, &QtStringPropertyManager::readOnlyChanged, ReadOnly);

    auto *stringListManager = d->addType<QtStringListPropertyManager>(
        StringListPropertyType, String, {{EnumNames, StringList}, {Editable, Bool}});
    d->linkValue(stringListManager, &QtStringListPropertyManager::valueChanged);
    d->linkAttribute(stringListManager, &QtStringListPropertyManager::enumNamesChanged, EnumNames);
    d->linkAttribute(stringListManager, &QtStringListPropertyManager::editableChanged, Editable);

    auto *dateManager = d->addType<QtDatePropertyManager>(
        QVariant::Date, QVariant::Date, {{Minimum, QVariant::Date}, {Maximum, QVariant::Date}});
    d->linkValue(dateManager, &QtDatePropertyManager::valueChanged);
    d->linkRange(dateManager, &QtDatePropertyManager::rangeChanged);

    d->linkValue(d->addType<QtTimePropertyManager>(QVariant::Time, QVariant::Time),
                 &QtTimePropertyManager::valueChanged);
    d->linkValue(d->addType<QtDateTimePropertyManager>(QVariant::DateTime, QVariant::DateTime),
                 &QtDateTimePropertyManager::valueChanged);
    d->linkValue(
        d->addType<QtKeySequencePropertyManager>(QVariant::KeySequence, QVariant::KeySequence),
        &QtKeySequencePropertyManager::valueChanged);
    d->linkValue(d->addType<QtCharPropertyManager>(QVariant::Char, QVariant::Char),
                 &QtCharPropertyManager::valueChanged);

    auto *localeManager = d->addType<QtLocalePropertyManager>(QVariant::Locale, QVariant::Locale);
    d->linkValue(localeManager, &QtLocalePropertyManager::valueChanged);
    // Sub-managers are linked as well. A changed child value is relayed for the child's mirror if
    // it has one, and dropped otherwise.
    d->linkValue(localeManager->subEnumPropertyManager(), &QtEnumPropertyManager::valueChanged);
    d->linkStructure(localeManager);

    auto *pointManager = d->addType<QtPointPropertyManager>(QVariant::Point, QVariant::Point);
    d->linkValue(pointManager, &QtPointPropertyManager::valueChanged);
    d->linkValue(pointManager->subIntPropertyManager(), &QtIntPropertyManager::valueChanged);
    d->linkStructure(pointManager);

    auto *pointFManager = d->addType<QtPointFPropertyManager>(
        QVariant::PointF, QVariant::PointF,
        {{Decimals, Int}, {Suffix, String}, {SingleStep, Double}});
    d->linkValue(pointFManager, &QtPointFPropertyManager::valueChanged);
    d->linkAttribute(pointFManager, &QtPointFPropertyManager::decimalsChanged, Decimals);
    d->linkValue(pointFManager->subDoublePropertyManager(), &QtDoublePropertyManager::valueChanged);
    d->linkStructure(pointFManager);
    d->linkAttribute(pointFManager, &QtPointFPropertyManager::suffixChanged, Suffix);
    d->linkAttribute(pointFManager, &QtPointFPropertyManager::singleStepChanged, SingleStep);

    auto *sizeManager = d->addType<QtSizePropertyManager>(
        QVariant::Size, QVariant::Size, {{Minimum, QVariant::Size}, {Maximum, QVariant::Size}});
    d->linkValue(sizeManager, &QtSizePropertyManager::valueChanged);
    d->linkRange(sizeManager, &QtSizePropertyManager::rangeChanged);
    d->linkValue(sizeManager->subIntPropertyManager(), &QtIntPropertyManager::valueChanged);
    d->linkRange(sizeManager->subIntPropertyManager(), &QtIntPropertyManager::rangeChanged);
    d->linkStructure(sizeManager);

    auto *sizeFManager = d->addType<QtSizeFPropertyManager>(
        QVariant::SizeF, QVariant::SizeF,
        {{Minimum, QVariant::SizeF}, {Maximum, QVariant::SizeF}, {Decimals, Int},
         {Suffix, String}, {SingleStep, Double}});
    d->linkValue(sizeFManager, &QtSizeFPropertyManager::valueChanged);
    d->linkRange(sizeFManager, &QtSizeFPropertyManager::rangeChanged);
    d->linkAttribute(sizeFManager, &QtSizeFPropertyManager::decimalsChanged, Decimals);
    d->linkValue(sizeFManager->subDoublePropertyManager(), &QtDoublePropertyManager::valueChanged);
    d->linkRange(sizeFManager->subDoublePropertyManager(), &QtDoublePropertyManager::rangeChanged);
    d->linkStructure(sizeFManager);
    d->linkAttribute(sizeFManager, &QtSizeFPropertyManager::suffixChanged, Suffix);
    d->linkAttribute(sizeFManager, &QtSizeFPropertyManager::singleStepChanged, SingleStep);

    auto *rectManager = d->addType<QtRectPropertyManager>(QVariant::Rect, QVariant::Rect,
                                                          {{Constraint, QVariant::Rect}});
    d->linkValue(rectManager, &QtRectPropertyManager::valueChanged);
    d->linkAttribute(rectManager, &QtRectPropertyManager::constraintChanged, Constraint);
    d->linkValue(rectManager->subIntPropertyManager(), &QtIntPropertyManager::valueChanged);
    d->linkRange(rectManager->subIntPropertyManager(), &QtIntPropertyManager::rangeChanged);
    d->linkStructure(rectManager);

    auto *rectFManager = d->addType<QtRectFPropertyManager>(
        QVariant::RectF, QVariant::RectF, {{Constraint, QVariant::RectF}, {Decimals, Int}});
    d->linkValue(rectFManager, &QtRectFPropertyManager::valueChanged);
    d->linkAttribute(rectFManager, &QtRectFPropertyManager::constraintChanged, Constraint);
    d->linkAttribute(rectFManager, &QtRectFPropertyManager::decimalsChanged, Decimals);
    d->linkValue(rectFManager->subDoublePropertyManager(), &QtDoublePropertyManager::valueChanged);
    d->linkRange(rectFManager->subDoublePropertyManager(), &QtDoublePropertyManager::rangeChanged);
    d->linkStructure(rectFManager);

    auto *colorManager = d->addType<QtColorPropertyManager>(QVariant::Color, QVariant::Color);
    d->linkValue(colorManager, &QtColorPropertyManager::valueChanged);
    d->linkValue(colorManager->subIntPropertyManager(), &QtIntSliderPropertyManager::valueChanged);
    d->linkStructure(colorManager);

    // iconMapTypeId registers the library's meta types before reading the id, so the id is fetched
    // once, before either enum-like type declares it.
    const int iconMap = iconMapTypeId();
    auto *enumManager = d->addType<QtEnumPropertyManager>(
        enumTypeId(), Int,
        {{EnumNames, StringList}, {EnumIconsPath, StringList}, {EnumIcons, iconMap}});
    d->linkValue(enumManager, &QtEnumPropertyManager::valueChanged);
    d->linkAttribute(enumManager, &QtEnumPropertyManager::enumNamesChanged, EnumNames);
    d->linkAttribute(enumManager, &QtEnumPropertyManager::enumIconsChanged, EnumIcons);

    auto *policyManager =
        d->addType<QtSizePolicyPropertyManager>(QVariant::SizePolicy, QVariant::SizePolicy);
    d->linkValue(policyManager, &QtSizePolicyPropertyManager::valueChanged);
    d->linkValue(policyManager->subIntPropertyManager(), &QtIntPropertyManager::valueChanged);
    d->linkRange(policyManager->subIntPropertyManager(), &QtIntPropertyManager::rangeChanged);
    d->linkValue(policyManager->subEnumPropertyManager(), &QtEnumPropertyManager::valueChanged);
    // Enum children of a size policy also relay their name lists, under "enumNames", to the
    // child's mirror.
    d->linkAttribute(policyManager->subEnumPropertyManager(),
                     &QtEnumPropertyManager::enumNamesChanged, EnumNames);
    d->linkStructure(policyManager);

    auto *fontManager = d->addType<QtFontPropertyManager>(QVariant::Font, QVariant::Font);
    d->linkValue(fontManager, &QtFontPropertyManager::valueChanged);
    d->linkStructure(fontManager);

    d->linkValue(d->addType<QtCursorPropertyManager>(QVariant::Cursor, QVariant::Cursor),
                 &QtCursorPropertyManager::valueChanged);

    auto *flagManager =
        d->addType<QtFlagPropertyManager>(flagTypeId(), Int, {{FlagNames, StringList}});
    d->linkValue(flagManager, &QtFlagPropertyManager::valueChanged);
    d->linkAttribute(flagManager, &QtFlagPropertyManager::flagNamesChanged, FlagNames);
    d->linkValue(flagManager->subBoolPropertyManager(), &QtBoolPropertyManager::valueChanged);
    d->linkStructure(flagManager);

    // Groups get a typed manager, but their value type is Invalid and they have no links and no
    // attributes. hasValue reports false for them, and value dispatch finds no manager for them.
    d->addType<QtGroupPropertyManager>(groupTypeId(), QVariant::Invalid);

    auto *fileNameManager = d->addType<QtFileNameManager>(
        FileNamePropertyType, String, {{NameFilter, String}, {DialogType, Int}});
    d->linkValue(fileNameManager, &QtFileNameManager::valueChanged);
    d->linkAttribute(fileNameManager, &QtFileNameManager::filterSelected, NameFilter);
    d->linkAttribute(fileNameManager, &QtFileNameManager::dialogTypeChanged, DialogType);

    // Rotation has a Double value type and no attributes.
    d->linkValue(d->addType<QtRotatePropertyManager>(RotatePropertyType, Double),
                 &QtRotatePropertyManager::valueChanged);

    auto *buttonManager = d->addType<QtEnumButtonManager>(
        EnumButtonPropertyType, Int,
        {{EnumNames, StringList}, {EnumIconsPath, StringList}, {EnumIcons, iconMap},
         {BtnPerRow, Int}});
    d->linkValue(buttonManager, &QtEnumButtonManager::valueChanged);
    d->linkAttribute(buttonManager, &QtEnumButtonManager::enumNamesChanged, EnumNames);
    d->linkAttribute(buttonManager, &QtEnumButtonManager::enumIconsPathChanged, EnumIconsPath);
    d->linkAttribute(buttonManager, &QtEnumButtonManager::enumIconsChanged, EnumIcons);
    d->linkAttribute(buttonManager, &QtEnumButtonManager::buttonPerRowChanged, BtnPerRow);
}

QtVariantPropertyManager::~QtVariantPropertyManager()
{
    // Calling clear in this destructor means virtual calls made while properties are removed still
    // reach this class's uninitializeProperty, which deletes the internal properties.
    clear();
}

// The marker ids serve as keys in the type table, and propertyType returns them for enum, flag and
// group properties.
int QtVariantPropertyManager::enumTypeId()
{
    return qMetaTypeId<QtEnumPropertyType>();
}

int QtVariantPropertyManager::flagTypeId()
{
    return qMetaTypeId<QtFlagPropertyType>();
}

int QtVariantPropertyManager::groupTypeId()
{
    return qMetaTypeId<QtGroupPropertyType>();
}

int QtVariantPropertyManager::iconMapTypeId()
{
    // Registered after the fixed property type ids are taken.
    QtPropertyBrowserMetaTypes::registerAll();
    return qMetaTypeId<QtIconMap>();
}

// Returns null for properties never initialized by a variant manager and for internal properties
// themselves. Because the map is global, it answers for variant properties of any variant manager.
QtProperty *QtVariantPropertyManager::wrappedProperty(const QtProperty *property)
{
    return internalByVariant()->value(property, nullptr);
}

QtVariantProperty *QtVariantPropertyManager::variantProperty(const QtProperty *property) const
{
    // For properties this manager did not create, the default pair yields null.
    return d_ptr->m_propertyToType.value(property).first;
}

bool QtVariantPropertyManager::isPropertyTypeSupported(int propertyType) const
{
    // Support is tested by key, so the group type counts as supported although its value type is
    // Invalid.
    return d_ptr->m_typeToValueType.contains(propertyType);
}

// m_creatingProperty is saved and restored, so a nested call from createSubProperty leaves the
// outer state intact. m_propertyType is reset to zero afterwards, which does not disturb an outer
// initializeProperty, because that call has already looked up its manager.
QtVariantProperty *QtVariantPropertyManager::addProperty(int propertyType, const QString &name)
{
    if (!isPropertyTypeSupported(propertyType))
        return nullptr;
    const bool wasCreating = d_ptr->m_creatingProperty;
    d_ptr->m_creatingProperty = true;
    d_ptr->m_propertyType = propertyType;
    // The base call reaches createProperty and initializeProperty, which read the two fields just
    // set.
    QtProperty *property = QtAbstractPropertyManager::addProperty(name);
    d_ptr->m_creatingProperty = wasCreating;
    d_ptr->m_propertyType = 0;
    // A null base result, for instance when createProperty refused, gives null here.
    return property ? variantProperty(property) : nullptr;
}

QtProperty *QtVariantPropertyManager::createProperty()
{
    // Properties are made only through this class's addProperty; a base addProperty(name) called
    // otherwise gets null.
    if (!d_ptr->m_creatingProperty)
        return nullptr;
    auto *property = new QtVariantProperty(this);
    // The type is recorded for propertyType; initializeProperty reads it through m_propertyType
    // instead.
    d_ptr->m_propertyToType.insert(property, qMakePair(property, d_ptr->m_propertyType));
    return property;
}

void QtVariantPropertyManager::initializeProperty(QtProperty *property)
{
    // Only properties created by createProperty are handled.
    QtVariantProperty *varProp = variantProperty(property);
    if (!varProp)
        return;
    QtAbstractPropertyManager *manager =
        d_ptr->m_typeToPropertyManager.value(d_ptr->m_propertyType, nullptr);
    if (!manager)
        return;
    QtProperty *internal = nullptr;
    // A mirror gets its internal child from createSubProperty, so only a top-level property asks
    // its typed manager for a new internal property. Children that the typed manager inserts at
    // once are ignored by slotPropertyInserted while m_creatingProperty is set.
    if (!d_ptr->m_creatingSubProperties) {
        internal = manager->addProperty();
        d_ptr->m_internalToProperty[internal] = varProp;
    }
    (*internalByVariant())[varProp] = internal;
    if (!internal)
        return;
    // Existing children are mirrored in order, each placed after the last mirror made. A child of
    // an unmirrored type is skipped, and the next one goes after the previous mirror. For children
    // a, b, c where b is not mirrored, a goes at the front and c after a.
    QtVariantProperty *lastMirror = nullptr;
    const QList<QtProperty *> children = internal->subProperties();
    for (QtProperty *child : children) {
        if (QtVariantProperty *mirror = d_ptr->createSubProperty(varProp, lastMirror, child))
            lastMirror = mirror;
    }
}

void QtVariantPropertyManager::uninitializeProperty(QtProperty *property)
{
    // Properties this manager did not create are ignored.
    const auto typeIt = d_ptr->m_propertyToType.find(property);
    if (typeIt == d_ptr->m_propertyToType.end())
        return;
    const auto it = internalByVariant()->find(property);
    if (it != internalByVariant()->end()) {
        QtProperty *internal = it.value();
        internalByVariant()->erase(it);
        if (internal) {
            // The link is removed before the delete, so signals raised while the internal property
            // dies find no variant property.
            d_ptr->m_internalToProperty.remove(internal);
            // During slotPropertyRemoved the child belongs to the typed manager that is removing
            // it. In every other case the internal property is deleted here.
            if (!d_ptr->m_destroyingSubProperties)
                delete internal;
        }
    }
    d_ptr->m_propertyToType.remove(property);
}

int QtVariantPropertyManager::propertyType(const QtProperty *property) const
{
    // Zero for properties this manager does not know.
    return d_ptr->m_propertyToType.value(property, qMakePair(nullptr, 0)).second;
}

int QtVariantPropertyManager::valueType(const QtProperty *property) const
{
    return valueType(propertyType(property));
}

int QtVariantPropertyManager::valueType(int propertyType) const
{
    // Zero both for unknown types and for the group type, whose value type is Invalid.
    return d_ptr->m_typeToValueType.value(propertyType, 0);
}

QStringList QtVariantPropertyManager::attributes(int propertyType) const
{
    // Names come out in QMap key order, that is sorted, not in the order given in the constructor.
    // An unknown type gives an empty list.
    return d_ptr->m_typeToAttributeToAttributeType.value(propertyType).keys();
}

int QtVariantPropertyManager::attributeType(int propertyType, const QString &attribute) const
{
    // Zero when either the type or the name is not declared.
    return d_ptr->m_typeToAttributeToAttributeType.value(propertyType).value(attribute, 0);
}

QVariant QtVariantPropertyManager::value(const QtProperty *property) const
{
    const QtProperty *internal = wrappedProperty(property);
    QVariant result;
    // Each typed manager's value is wrapped with its own type. A null internal property or a group
    // leaves the result invalid.
    ValueManagers::run(internal, [&](auto *manager) {
        result = QVariant::fromValue(manager->value(internal));
    });
    return result;
}

void QtVariantPropertyManager::setValue(QtProperty *property, const QVariant &val)
{
    const int type = valueType(property);
    // For an int property, QVariant(QStringLiteral("7")) passes by conversion and is stored as 7.
    // An invalid variant, or one that cannot be converted, changes nothing.
    if (!val.isValid() || (val.userType() != type && !val.canConvert(type)))
        return;
    QtProperty *internal = wrappedProperty(property);
    // Nothing is announced here: the typed manager's own signals come back
    // through the relays when it took the value.
    ValueManagers::run(internal, [&](auto *manager) {
        using Value = std::decay_t<decltype(manager->value(internal))>;
        manager->setValue(internal, qvariant_cast<Value>(val));
    });
}

QVariant QtVariantPropertyManager::attributeValue(const QtProperty *property,
                                                  const QString &attribute) const
{
    const int type = propertyType(property);
    // Only attributes declared for the property's type in the constructor table are looked up. The
    // accessor then finds the getter by the internal property's manager class.
    if (!d_ptr->m_typeToAttributeToAttributeType.value(type).contains(attribute))
        return QVariant();
    const QtProperty *internal = wrappedProperty(property);
    const Accessor accessor = accessorFor(internal, attribute);
    return accessor ? accessor.get(internal) : QVariant();
}

void QtVariantPropertyManager::setAttribute(QtProperty *property, const QString &attribute,
                                            const QVariant &value)
{
    // Reading the attribute first doubles as the existence check: an undeclared name, or one
    // without an accessor, gives an invalid value and the call stops.
    if (!attributeValue(property, attribute).isValid() || !value.isValid())
        return;
    // The check uses the declared attribute type, and the accessor then converts to the getter's
    // return type. The maximum of a double property, declared Double, accepts QVariant(10), which
    // becomes 10.0.
    const int type = attributeType(propertyType(property), attribute);
    if (value.userType() != type && !value.canConvert(type))
        return;
    QtProperty *internal = wrappedProperty(property);
    const Accessor accessor = accessorFor(internal, attribute);
    if (accessor)
        accessor.set(internal, value);
}

bool QtVariantPropertyManager::hasValue(const QtProperty *property) const
{
    // Unknown properties have type zero, which never equals the registered group id, so they
    // report true.
    return propertyType(property) != groupTypeId();
}

QString QtVariantPropertyManager::valueText(const QtProperty *property) const
{
    const QtProperty *internal = wrappedProperty(property);
    if (!internal)
        return QString();
    // A non-empty display text of the internal property takes precedence over its value text.
    const QString display = internal->displayText();
    return display.isEmpty() ? internal->valueText() : display;
}

QIcon QtVariantPropertyManager::valueIcon(const QtProperty *property) const
{
    const QtProperty *internal = wrappedProperty(property);
    // A null internal property gives a null icon.
    return internal ? internal->valueIcon() : QIcon();
}

void QtVariantPropertyManager::retranslateProperty(QtProperty *property)
{
    QtProperty *internal = wrappedProperty(property);
    if (!internal)
        return;
    // Managers with sub-properties retranslate those, and the font manager does so through its
    // WidgetRetranslateUI signal. Everything else falls to its own retranslateProperty through the
    // value dispatch, and the first matching class wins.
    if (auto *m = managerOf<QtLocalePropertyManager>(internal))
        m->retranslateSubProperties(internal);
    else if (auto *m = managerOf<QtSizePropertyManager>(internal))
        m->retranslateSubProperties(internal);
    else if (auto *m = managerOf<QtSizeFPropertyManager>(internal))
        m->retranslateSubProperties(internal);
    else if (auto *m = managerOf<QtRectPropertyManager>(internal))
        m->retranslateSubProperties(internal);
    else if (auto *m = managerOf<QtRectFPropertyManager>(internal))
        m->retranslateSubProperties(internal);
    else if (auto *m = managerOf<QtColorPropertyManager>(internal))
        m->retranslateSubProperties(internal);
    else if (auto *m = managerOf<QtSizePolicyPropertyManager>(internal))
        m->retranslateSubProperties(internal);
    else if (auto *m = managerOf<QtFontPropertyManager>(internal))
        emit m->WidgetRetranslateUI(internal);
    else
        ValueManagers::run(internal, [&](auto *manager) { manager->retranslateProperty(internal); });

    // The mirrors take the names over (an unchanged name announces nothing).
    const QList<QtProperty *> children = internal->subProperties();
    for (QtProperty *child : children) {
        // Children without a mirror have no name to refresh and are skipped.
        if (QtVariantProperty *mirror = d_ptr->m_internalToProperty.value(child))
            mirror->setPropertyName(child->propertyName());
    }
}
