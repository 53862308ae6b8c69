#pragma once

#include "propertybrowser/QtComponentMap.h"
#include "propertybrowser/QtValueRecords.h"

#include <QtMath>

#include <initializer_list>

// What the compound managers (point, size, rectangle, locale, colour ...)
// share: writing a value into the component sub-properties and handing the
// display settings of floating-point compounds on to their components. Every
// step that lets receivers run looks the compound up again afterwards.
namespace QtCompound {

// The internal manager of a compound manager's components, its child: value
// changes of components go to valueSlot, and components deleted from
// outside are reported to destroyedSlot.
template<class SubManager, class Manager, class ValueSlot, class DestroyedSlot>
SubManager *createSubManager(Manager *owner, ValueSlot valueSlot, DestroyedSlot destroyedSlot)
{
    auto *sub = new SubManager(owner);
    QObject::connect(sub, &SubManager::valueChanged, owner, valueSlot);
    QObject::connect(sub, &QtAbstractPropertyManager::propertyDestroyed, owner, destroyedSlot);
    return sub;
}

// Writes the values into the compound's components, in order, through the
// sub-manager's setValue; answers false as soon as a receiver deleted the
// compound.
template<class SubManager, class Map, class Value>
bool writeComponents(const QtComponentMap &components, const Map &records,
                     QtProperty *compound, SubManager *sub, std::initializer_list<Value> values)
{
    int index = 0;
    for (const Value &value : values) {
        if (QtProperty *component = components.component(compound, index))
            sub->setValue(component, value);
        if (!QtRecordMap::find(records, compound))
            return false;
        ++index;
    }
    return true;
}

// Runs f on every live component of the compound; false when a receiver
// deleted the compound meanwhile.
template<class Map, class Function>
bool forEachComponent(const QtComponentMap &components, const Map &records, QtProperty *compound,
                      Function f)
{
    const int count = components.count(compound);
    for (int index = 0; index < count; ++index) {
        if (QtProperty *component = components.component(compound, index))
            f(component);
        if (!QtRecordMap::find(records, compound))
            return false;
    }
    return true;
}

// Decimals between 0 and 13: the components take them, then decimalsChanged
// (the compound's own text follows at its next change).
template<class Manager, class Map, class SubManager>
void setDecimals(Manager *manager, Map &records, const QtComponentMap &components,
                 SubManager *sub, QtProperty *property, int prec)
{
    const auto *record = QtRecordMap::find(records, property);
    prec = qBound(0, prec, 13);
    if (!record || record->decimals == prec)
        return;
    if (!forEachComponent(components, records, property,
                          [&](QtProperty *c) { sub->setDecimals(c, prec); }))
        return;
    records[property].decimals = prec;
    emit manager->decimalsChanged(property, prec);
}

// A suffix shown after the value: stored, handed on, then announced.
template<class Manager, class Map, class SubManager>
void setSuffix(Manager *manager, Map &records, const QtComponentMap &components, SubManager *sub,
               QtProperty *property, const QString &suffix)
{
    using Record = typename Map::mapped_type;
    if (!QtRecordMap::assign(records, property, &Record::suffix, suffix))
        return;
    if (!forEachComponent(components, records, property,
                          [&](QtProperty *c) { sub->setSuffix(c, suffix); }))
        return;
    QtRecordMap::announce(manager, records, property, &Record::suffix, &Manager::suffixChanged);
}

// A single step, never negative; only singleStepChanged tells.
template<class Manager, class Map, class SubManager>
void setSingleStep(Manager *manager, Map &records, const QtComponentMap &components,
                   SubManager *sub, QtProperty *property, double step)
{
    using Record = typename Map::mapped_type;
    if (qIsNaN(step))
        return;
    if (step < 0)
        step = 0.0;
    if (!QtRecordMap::assign(records, property, &Record::singleStep, step))
        return;
    if (!forEachComponent(components, records, property,
                          [&](QtProperty *c) { sub->setSingleStep(c, step); }))
        return;
    emit manager->singleStepChanged(property, step);
}

} // namespace QtCompound
