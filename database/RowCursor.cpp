/*
 * Wraps an executed query in a QSqlResult that keeps its own row number. Before each value is
 * read, it seeks the shared rows back to that row if another reader has moved them. The QSqlQuery
 * returned by over() is built on that wrapper.
 */
#include "database/RowCursor.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>

namespace {

class OwnPosition : public QSqlResult
{
public:
    explicit OwnPosition(const QSqlQuery &rows)
        : QSqlResult(rows.driver())
        , m_rows(rows)
        , m_fields(rows.record())
    {
        // Keeps the field names and types without the values of whatever row was current.
        m_fields.clearValues();
        setQuery(rows.lastQuery());
        setForwardOnly(false);
        setSelect(true);
        // A query that is not active, or has an error, gives a wrapper in the same state.
        setActive(rows.isActive());
        setAt(QSql::BeforeFirstRow);
        if (rows.lastError().isValid())
            setLastError(rows.lastError());
    }

protected:
    QVariant data(int i) override { return onOwnRow() ? m_rows.value(i) : QVariant(); }
    bool isNull(int i) override { return !onOwnRow() || m_rows.isNull(i); }
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override
    {
        if (i < 0 || !m_rows.seek(i)) {
            if (m_rows.lastError().isValid())
                setLastError(m_rows.lastError());
            return false;
        }
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override
    {
        if (!m_rows.last()) {
            if (m_rows.lastError().isValid())
                setLastError(m_rows.lastError());
            return false;
        }
        // last() leaves the shared rows on the final row, and its number becomes this position.
        setAt(m_rows.at());
        return true;
    }
    int size() override { return m_rows.size(); }
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override { return m_fields; }

private:
    // The shared rows on this position's row (another reader may have
    // moved them since).
    bool onOwnRow()
    {
        if (at() < 0)
            return false;
        // Seeks only when the shared rows have moved off this position's row.
        return m_rows.at() == at() || m_rows.seek(at());
    }

    QSqlQuery m_rows;
    QSqlRecord m_fields;
};

} // namespace

QSqlQuery RowCursor::over(const QSqlQuery &rows)
{
    return QSqlQuery(new OwnPosition(rows));
}
