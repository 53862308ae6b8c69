/*
 * Keeps, for each card of a job, the table row it was planned from, and hands out the card's
 * record either from a subclass's heldRecord or, once copy has run, from its own vector.
 * letGoBefore marks cards as done, so record returns empty for them and copy skips them.
 */
#include "printing/PlannedRecords.h"

#include <algorithm>

PlannedRecords::PlannedRecords(const QList<int> &rows)
    : m_rows(rows)
{
}

PlannedRecords::~PlannedRecords() = default;

int PlannedRecords::row(int card) const
{
    return card >= 0 && card < m_rows.size() ? m_rows.at(card) : -1;
}

QSqlRecord PlannedRecords::record(int card) const
{
    if (row(card) < 0 || card < m_firstKept)
        return QSqlRecord();
    return m_copied ? m_copies.at(card) : heldRecord(card);
}

void PlannedRecords::letGoBefore(int card)
{
    // Clamped so that the first kept card never moves back or past the end. With cards kept from 3
    // of 5, letGoBefore(1) leaves 3 and letGoBefore(9) makes it 5.
    const int first = std::min(std::max(card, m_firstKept), count());
    if (m_copied) {
        for (int i = m_firstKept; i < first; ++i)
            m_copies[i] = QSqlRecord();
    }
    m_firstKept = first;
}

void PlannedRecords::copy(const std::function<QSqlRecord(int card)> &recordOf)
{
    // Copying happens at most once; later calls keep the first copies and never call recordOf.
    if (m_copied)
        return;
    m_copies.resize(count());
    for (int card = m_firstKept; card < count(); ++card) {
        if (m_rows.at(card) >= 0)
            m_copies[card] = recordOf(card);
    }
    m_copied = true;
}

bool PlannedRecords::sameValues(const QSqlRecord &a, const QSqlRecord &b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i) {
        const QVariant x = a.value(i);
        const QVariant y = b.value(i);
        // Nullness and type are compared as well as value, so an int 1 and a double 1.0, or a null
        // and a zero, count as different.
        if (x.isNull() != y.isNull() || x.userType() != y.userType() || x != y)
            return false;
    }
    return true;
}

QSqlRecord PlannedRecords::heldRecord(int) const
{
    return QSqlRecord();
}
