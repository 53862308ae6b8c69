/*
 * Keeps two maps in step: for each compound, the list of its sub-properties by position, and for
 * each sub-property, its compound and that position. Every change here therefore touches both
 * maps.
 */
#include "propertybrowser/QtComponentMap.h"

#include "propertybrowser/QtProperty.h"

void QtComponentMap::add(QtProperty *compound, QtProperty *sub)
{
    // operator[] creates an empty list for a new compound. The position stored is the size before
    // the append, so a third component gets index 2.
    QVector<QtProperty *> &list = m_components[compound];
    m_compounds.insert(sub, qMakePair(compound, list.size()));
    list.append(sub);
}

QtProperty *QtComponentMap::component(const QtProperty *compound, int index) const
{
    return m_components.value(compound).value(index);
}

int QtComponentMap::count(const QtProperty *compound) const
{
    return m_components.value(compound).size();
}

QtProperty *QtComponentMap::compoundOf(const QtProperty *sub, int *index) const
{
    const auto it = m_compounds.constFind(sub);
    if (index)
        *index = it == m_compounds.constEnd() ? -1 : it->second;
    return it == m_compounds.constEnd() ? nullptr : it->first;
}

void QtComponentMap::forget(const QtProperty *sub)
{
    const auto it = m_compounds.find(sub);
    if (it == m_compounds.end())
        return;
    auto list = m_components.find(it->first);
    if (list != m_components.end() && it->second < list->size())
        (*list)[it->second] = nullptr;
    m_compounds.erase(it);
}

void QtComponentMap::deleteComponents(const QtProperty *compound)
{
    // The list is taken out of the map first; null entries left by forget are then skipped.
    const QVector<QtProperty *> list = m_components.take(compound);
    for (QtProperty *sub : list) {
        if (!sub)
            continue;
        m_compounds.remove(sub);
        delete sub;
    }
}
