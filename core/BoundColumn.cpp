/*
 * Stateless rules for a binding's column name against a freshly read column list: what the binding
 * keeps, what it takes anew, and which choices are offered.
 */
#include "core/BoundColumn.h"

namespace BoundColumn {

QString kept(const QString &bound, const QStringList &columns)
{
    return bound.isEmpty() ? columns.value(0) : bound;
}

QString takenAnew(const QString &bound, const QStringList &columns)
{
    return columns.isEmpty() || columns.contains(bound) ? bound : columns.first();
}

QStringList offered(const QStringList &columns, const QString &bound)
{
    if (bound.isEmpty() || columns.contains(bound))
        return columns;
    return columns + QStringList{bound};
}

} // namespace BoundColumn
