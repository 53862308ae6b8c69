/*
 * Two property managers, one for int rectangles and one for double rectangles, each keep a value
 * and a constraint per property and mirror them into four child properties held by a sub-manager.
 * The shared templates in the anonymous namespace do the work. setValue normalizes the rectangle,
 * clips it to the constraint, stores it, writes the components and emits valueChanged. A component
 * edit comes back through the sub-manager's slot, is applied to a copy of the rectangle and goes
 * through setValue again. setConstraint also resets each component's range and moves the value
 * inside.
 */
#include "propertybrowser/QtRectPropertyManagers.h"

#include "propertybrowser/QtCompoundSupport.h"
#include "propertybrowser/QtDoublePropertyManager.h"
#include "propertybrowser/QtIntPropertyManager.h"

#include "core/AppTranslation.h"

#include <limits>

namespace {

// Component indices, in the order initializeProperty creates the children and the order the range
// table and writeComponents use.
enum Component { X = 0, Y = 1, Width = 2, Height = 3 };

// The default constraint is a null QRect, which leaves the value unconstrained.
struct RectRecord
{
    QRect value;
    QRect constraint;
};

struct RectFRecord
{
    QRectF value;
    QRectF constraint;
    // Handed to each double component when it is created.
    int decimals = 2;
};

QStringList componentNames()
{
    return {QStringLiteral("X"), QStringLiteral("Y"),
            AppTranslation::translate(QStringLiteral("Width")),
            AppTranslation::translate(QStringLiteral("Height"))};
}

bool hasNaN(const QRectF &r)
{
    // NaN compares unequal to everything, so the equality and containment checks would not hold
    // for it; the F manager drops such input.
    return qIsNaN(r.x()) || qIsNaN(r.y()) || qIsNaN(r.width()) || qIsNaN(r.height());
}

// The part of rect inside the constraint; false when they do not meet. A
// null constraint constrains nothing.
template<class Rect>
bool clip(Rect &rect, const Rect &constraint)
{
    // Example with QRectF constraint (0,0,100,100) and rect (80,80,50,50): the edges clip to left
    // 80, right 100, top 80, bottom 100, giving (80,80,20,20). A rect wholly to the right, such as
    // (150,0,10,10), gets left 150 and right 100, a negative width, and is rejected.
    if (constraint.isNull() || constraint.contains(rect))
        return true;
    Rect clipped = rect;
    clipped.setLeft(qMax(constraint.left(), rect.left()));
    clipped.setRight(qMin(constraint.right(), rect.right()));
    clipped.setTop(qMax(constraint.top(), rect.top()));
    clipped.setBottom(qMin(constraint.bottom(), rect.bottom()));
    if (clipped.width() < 0 || clipped.height() < 0)
        return false;
    rect = clipped;
    return true;
}

// Moves (and shrinks, if it is larger) the value into a new constraint.
template<class Rect>
void moveInside(Rect &value, const Rect &constraint)
{
    if (constraint.isNull() || constraint.contains(value))
        return;
    // Shrinking first lets the moves below place the whole rectangle inside. Example with QRectF
    // constraint (0,0,100,50) and value (90,10,30,80): height becomes 50, the right edge 120 moves
    // to 100 giving x 70, and the bottom 60 moves to 50 giving y 0, so the value ends as
    // (70,0,30,50).
    if (value.width() > constraint.width())
        value.setWidth(constraint.width());
    if (value.height() > constraint.height())
        value.setHeight(constraint.height());
    if (value.left() < constraint.left())
        value.moveLeft(constraint.left());
    else if (value.right() > constraint.right())
        value.moveRight(constraint.right());
    if (value.top() < constraint.top())
        value.moveTop(constraint.top());
    else if (value.bottom() > constraint.bottom())
        value.moveBottom(constraint.bottom());
}

// A component's new value in the compound's rectangle; a width or height
// that would cross the constraint's far edge moves the rectangle back.
template<class Rect, class Value>
void applyComponent(Rect &r, int component, Value v, const Rect &constraint)
{
    switch (component) {
    case X:
        r.moveLeft(v);
        break;
    case Y:
        r.moveTop(v);
        break;
    case Width:
        r.setWidth(v);
        // Example: constraint left 0, width 100, rectangle at left 30 and new width 80. Since 100
        // < 110, the rectangle moves to left 20, so the new width is kept instead of being clipped
        // away.
        if (!constraint.isNull() && constraint.left() + constraint.width() < r.left() + v)
            r.moveLeft(constraint.left() + constraint.width() - v);
        break;
    case Height:
        r.setHeight(v);
        if (!constraint.isNull() && constraint.top() + constraint.height() < r.top() + v)
            r.moveTop(constraint.top() + constraint.height() - v);
        break;
    default:
        break;
    }
}

// Both managers work alike; Bound is the component type (int or double).
template<class Manager, class Map, class SubManager, class Rect>
void setRectValue(Manager *manager, Map &records, const QtComponentMap &components,
                  SubManager *sub, QtProperty *property, Rect val)
{
    auto it = records.find(property);
    if (it == records.end())
        return;
    // Normalizing turns a negative width or height into a positive one by moving the origin, so
    // the clip and the components see ordinary edges.
    val = val.normalized();
    // An unchanged value, or one lying entirely outside the constraint, is ignored without a
    // signal.
    if (!clip(val, it->constraint) || val == it->value)
        return;
    // The value is stored before the components are written, so a component change that comes back
    // through the slot into setValue finds an equal value and stops there.
    it->value = val;
    if (!QtCompound::writeComponents(components, records, property, sub,
                                     {val.x(), val.y(), val.width(), val.height()}))
        return;
    // No valueChanged is emitted when writing the components reports failure.
    QtRecordMap::announce(manager, records, property, &Map::mapped_type::value,
                          &Manager::valueChanged);
}

template<class Manager, class Map, class SubManager, class Rect, class Bound>
void setRectConstraint(Manager *manager, Map &records, const QtComponentMap &components,
                       SubManager *sub, QtProperty *property, Rect constraint, Bound lowest,
                       Bound highest, Bound (*bound)(double))
{
    auto it = records.find(property);
    if (it == records.end())
        return;
    constraint = constraint.normalized();
    // A constraint equal to the current one after normalizing emits nothing.
    if (constraint == it->constraint)
        return;
    // old is kept so that valueChanged is emitted only if the new constraint actually moved the
    // value.
    const Rect old = it->value;
    it->constraint = constraint;
    moveInside(it->value, constraint);
    emit manager->constraintChanged(property, constraint);

    // The record is looked up again because connected slots run during the emit; if the property
    // is gone by then, nothing more happens.
    const auto *record = QtRecordMap::find(records, property);
    if (!record)
        return;
    const Rect value = record->value;
    const bool open = constraint.isNull();
    // One row of component bounds per Component. Example: int constraint (10,20,100,50) gives X 10
    // to 110, Y 20 to 70, Width 0 to 100 and Height 0 to 50. A null constraint gives X and Y the
    // whole lowest-to-highest span and sizes 0 to highest.
    const Bound ranges[4][2] = {
        {open ? lowest : bound(constraint.left()),
         open ? highest : bound(constraint.left() + constraint.width())},
        {open ? lowest : bound(constraint.top()),
         open ? highest : bound(constraint.top() + constraint.height())},
        {Bound(0), open ? highest : bound(constraint.width())},
        {Bound(0), open ? highest : bound(constraint.height())}};
    if (!QtCompound::forEachComponent(components, records, property, [&](QtProperty *c) {
            int index = -1;
            components.compoundOf(c, &index);
            // The component's own index, found through the component map, picks its row of bounds.
            sub->setRange(c, ranges[index][0], ranges[index][1]);
        }))
        return;
    // Values are written from the rectangle captured after moveInside, once the new ranges are in
    // place.
    if (!QtCompound::writeComponents(components, records, property, sub,
                                     {value.x(), value.y(), value.width(), value.height()}))
        return;
    if (QtRecordMap::find(records, property)->value != old)
        QtRecordMap::announce(manager, records, property, &Map::mapped_type::value,
                              &Manager::valueChanged);
}

template<class Manager, class Map, class Value>
void rectComponentChanged(Manager *manager, const Map &records, const QtComponentMap &components,
                          QtProperty *sub, Value v)
{
    int index = -1;
    QtProperty *compound = components.compoundOf(sub, &index);
    const auto *record = QtRecordMap::find(records, compound);
    if (!record)
        return;
    // The change is applied to a copy and passed through setValue, so component edits get the same
    // normalizing, clipping, equality check and valueChanged as direct ones.
    auto copy = record->value;
    applyComponent(copy, index, v, record->constraint);
    manager->setValue(compound, copy);
}

void renameComponents(const QtComponentMap &components, QtProperty *property)
{
    const QStringList names = componentNames();
    for (int i = 0; i < names.size(); ++i) {
        if (QtProperty *c = components.component(property, i))
            c->setPropertyName(names.at(i));
    }
}

int intBound(double v)
{
    // The edges of an int constraint pass through double and convert back unchanged.
    return int(v);
}

double floatBound(double v)
{
    // Passes the edge through float precision, matching the float-based lowest and highest bounds
    // the F manager passes.
    return double(float(v));
}

QString fixed(double value, int decimals)
{
    // Fixed notation with the record's decimals: 1.5 with 2 decimals prints 1.50.
    return QString::number(value, 'f', decimals);
}

} // namespace

// QtRectPropertyManager

class QtRectPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, RectRecord> m_values;
    QtIntPropertyManager *m_intManager = nullptr;
    QtComponentMap m_components;
};

QtRectPropertyManager::QtRectPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtRectPropertyManagerPrivate)
{
    d_ptr->m_intManager = QtCompound::createSubManager<QtIntPropertyManager>(
        this, &QtRectPropertyManager::slotIntChanged, &QtRectPropertyManager::slotPropertyDestroyed);
}

QtRectPropertyManager::~QtRectPropertyManager()
{
    clear();
}

QtIntPropertyManager *QtRectPropertyManager::subIntPropertyManager() const
{
    return d_ptr->m_intManager;
}

QRect QtRectPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &RectRecord::value);
}

QRect QtRectPropertyManager::constraint(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &RectRecord::constraint);
}

QString QtRectPropertyManager::valueText(const QtProperty *property) const
{
    const RectRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    if (!record)
        return QString();
    const QRect &r = record->value;
    // Example: QRect(10, 20, 30, 40) shows as [(10, 20), 30 x 40].
    return QStringLiteral("[(%1, %2), %3 x %4]").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void QtRectPropertyManager::setValue(QtProperty *property, const QRect &val)
{
    setRectValue(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_intManager, property, val);
}

void QtRectPropertyManager::setConstraint(QtProperty *property, const QRect &constraint)
{
    // Without a constraint, the X and Y components span the whole int range.
    setRectConstraint(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_intManager, property,
                      constraint, std::numeric_limits<int>::min(),
                      std::numeric_limits<int>::max(), &intBound);
}

void QtRectPropertyManager::retranslateSubProperties(QtProperty *property)
{
    renameComponents(d_ptr->m_components, property);
}

void QtRectPropertyManager::slotIntChanged(QtProperty *sub, int value)
{
    rectComponentChanged(this, d_ptr->m_values, d_ptr->m_components, sub, value);
}

void QtRectPropertyManager::slotPropertyDestroyed(QtProperty *sub)
{
    d_ptr->m_components.forget(sub);
}

void QtRectPropertyManager::initializeProperty(QtProperty *property)
{
    // The default record holds a null constraint, so a new rectangle starts unconstrained.
    d_ptr->m_values[property] = RectRecord();
    QtIntPropertyManager *sub = d_ptr->m_intManager;
    const QStringList names = componentNames();
    for (int i = 0; i < names.size(); ++i) {
        QtProperty *c = sub->addProperty();
        c->setPropertyName(names.at(i));
        sub->setValue(c, 0);
        if (i >= Width)
            sub->setMinimum(c, 0);
        d_ptr->m_components.add(property, c);
        property->addSubProperty(c);
    }
}

void QtRectPropertyManager::uninitializeProperty(QtProperty *property)
{
    // The children are deleted before the record is removed.
    d_ptr->m_components.deleteComponents(property);
    d_ptr->m_values.remove(property);
}

// QtRectFPropertyManager

class QtRectFPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, RectFRecord> m_values;
    QtDoublePropertyManager *m_doubleManager = nullptr;
    QtComponentMap m_components;
};

QtRectFPropertyManager::QtRectFPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtRectFPropertyManagerPrivate)
{
    d_ptr->m_doubleManager = QtCompound::createSubManager<QtDoublePropertyManager>(
        this, &QtRectFPropertyManager::slotDoubleChanged, &QtRectFPropertyManager::slotPropertyDestroyed);
}

QtRectFPropertyManager::~QtRectFPropertyManager()
{
    clear();
}

QtDoublePropertyManager *QtRectFPropertyManager::subDoublePropertyManager() const
{
    return d_ptr->m_doubleManager;
}

QRectF QtRectFPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &RectFRecord::value);
}

QRectF QtRectFPropertyManager::constraint(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &RectFRecord::constraint);
}

int QtRectFPropertyManager::decimals(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &RectFRecord::decimals);
}

QString QtRectFPropertyManager::valueText(const QtProperty *property) const
{
    const RectFRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    if (!record)
        return QString();
    const QRectF &r = record->value;
    const int d = record->decimals;
    return QStringLiteral("[(%1, %2), %3 x %4]")
        .arg(fixed(r.x(), d), fixed(r.y(), d), fixed(r.width(), d), fixed(r.height(), d));
}

void QtRectFPropertyManager::setValue(QtProperty *property, const QRectF &val)
{
    if (hasNaN(val))
        return;
    setRectValue(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_doubleManager, property,
                 val);
}

void QtRectFPropertyManager::setConstraint(QtProperty *property, const QRectF &constraint)
{
    if (hasNaN(constraint))
        return;
    // Without a constraint, the components span float's range expressed as doubles.
    setRectConstraint(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_doubleManager,
                      property, constraint, double(std::numeric_limits<float>::lowest()),
                      double(std::numeric_limits<float>::max()), &floatBound);
}

void QtRectFPropertyManager::setDecimals(QtProperty *property, int prec)
{
    QtCompound::setDecimals(this, d_ptr->m_values, d_ptr->m_components, d_ptr->m_doubleManager,
                            property, prec);
}

void QtRectFPropertyManager::retranslateSubProperties(QtProperty *property)
{
    renameComponents(d_ptr->m_components, property);
}

void QtRectFPropertyManager::slotDoubleChanged(QtProperty *sub, double value)
{
    rectComponentChanged(this, d_ptr->m_values, d_ptr->m_components, sub, value);
}

void QtRectFPropertyManager::slotPropertyDestroyed(QtProperty *sub)
{
    d_ptr->m_components.forget(sub);
}

void QtRectFPropertyManager::initializeProperty(QtProperty *property)
{
    const RectFRecord record;
    d_ptr->m_values[property] = record;
    QtDoublePropertyManager *sub = d_ptr->m_doubleManager;
    const QStringList names = componentNames();
    for (int i = 0; i < names.size(); ++i) {
        QtProperty *c = sub->addProperty();
        c->setPropertyName(names.at(i));
        // Each component starts with the record's default of 2 decimals.
        sub->setDecimals(c, record.decimals);
        sub->setValue(c, 0.0);
        if (i >= Width)
            sub->setMinimum(c, 0.0);
        d_ptr->m_components.add(property, c);
        property->addSubProperty(c);
    }
}

void QtRectFPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_components.deleteComponents(property);
    d_ptr->m_values.remove(property);
}
