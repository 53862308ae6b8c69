#pragma once

#include <QList>
#include <QSqlRecord>
#include <QVector>

#include <functional>

// The records a print job planned when it began, one for each card: what
// the card prints, and the row it is named by (as the table stood then,
// counted from 0), whatever the table does while the job runs (a sort, a
// reload with another program's changes, a filter, ticks). A source holds
// the records as copies, or holds them otherwise (heldRecord: the record
// table holds the rows it read, see DocumentRecords) until it copies them.
// The records of the cards a job has done can be let go.
class PlannedRecords
{
public:
    explicit PlannedRecords(const QList<int> &rows);
    virtual ~PlannedRecords();
    PlannedRecords(const PlannedRecords &) = delete;
    PlannedRecords &operator=(const PlannedRecords &) = delete;

    int count() const { return m_rows.size(); }
    // The card's row as the table stood; -1 for a card without a record.
    int row(int card) const;
    // The card's record as it stood; empty for a card without one, or one
    // let go.
    QSqlRecord record(int card) const;
    // The cards before this one are done: their records are not asked for
    // again.
    void letGoBefore(int card);
    // Copies the record of every card not let go (recordOf a card with a
    // record): from then on they are held here.
    void copy(const std::function<QSqlRecord(int card)> &recordOf);

    // Whether two records hold the same values, column for column.
    static bool sameValues(const QSqlRecord &a, const QSqlRecord &b);

protected:
    // The record of a card that is not copied; empty here.
    virtual QSqlRecord heldRecord(int card) const;
    // Cards whose records are still asked for.
    int cardsKept() const { return count() - m_firstKept; }

private:
    QList<int> m_rows;
    QVector<QSqlRecord> m_copies;
    bool m_copied = false;
    int m_firstKept = 0;
};
