#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QVector>

class QtProperty;

// The component sub-properties of compound properties (the x and y of a
// point, the flags of a flag set ...): per compound the sub-property of each
// component in order, and back from a sub-property to its compound. A
// component deleted from outside leaves a null entry behind.
class QtComponentMap
{
public:
    // Appends the sub-property as the compound's next component.
    void add(QtProperty *compound, QtProperty *sub);

    // The component at index, or null (unknown compound, deleted component).
    QtProperty *component(const QtProperty *compound, int index) const;
    int count(const QtProperty *compound) const;

    // The compound of a component and the component's index; null and -1
    // for a property that is no (live) component.
    QtProperty *compoundOf(const QtProperty *sub, int *index = nullptr) const;

    // A component was deleted from outside: its entry becomes null.
    void forget(const QtProperty *sub);

    // Deletes the compound's live components in order and forgets them.
    void deleteComponents(const QtProperty *compound);

private:
    QMap<const QtProperty *, QVector<QtProperty *>> m_components;
    QMap<const QtProperty *, QPair<QtProperty *, int>> m_compounds;
};
