#include "printing/DocumentRecords.h"

#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/RowCursor.h"
#include "editor/DrawView.h"
#include "printing/PlannedRecords.h"

#include <QObject>
#include <QSqlQuery>

namespace {

// A copied record takes about the room of this many rows held packed (its
// fields, a value and a text of its own for each cell).
constexpr int kCopiedRowCost = 8;

// The planned records of a job over the record table. The table's rows are
// held as they were read: a later reading (a sort, a reload, a filter) makes
// rows of its own and never changes these, so nothing is copied while the
// table shows them. Once it shows other rows, the records still to print
// are copied where that takes less room than the rows held (a few ticked
// records of a large table); and always as the table goes, before its
// connection closes, which its rows need.
class TableRecords : public QObject, public PlannedRecords
{
public:
    TableRecords(CheckableTableModel *model, const QList<int> &rows)
        : PlannedRecords(rows)
        , m_rowsHeld(model->rowCount())
    {
        for (int row : rows) {
            if (row >= 0) {
                m_fields = model->record(row);
                break;
            }
        }
        // A position of its own: the table paints the same rows.
        m_rows = std::make_unique<QSqlQuery>(RowCursor::over(model->query()));
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            if (cardsKept() * kCopiedRowCost <= m_rowsHeld)
                letRowsGo();
        });
        connect(model, &QObject::destroyed, this, [this] { letRowsGo(); });
    }

protected:
    QSqlRecord heldRecord(int card) const override
    {
        if (!m_rows || !m_rows->seek(row(card)))
            return QSqlRecord();
        QSqlRecord record = m_fields;
        for (int column = 0; column < record.count(); ++column)
            record.setValue(column, m_rows->value(column));
        return record;
    }

private:
    void letRowsGo()
    {
        if (!m_rows)
            return;
        copy([this](int card) { return heldRecord(card); });
        m_rows.reset();
    }

    int m_rowsHeld;
    // The fields of the rows, named as the table names them.
    QSqlRecord m_fields;
    std::unique_ptr<QSqlQuery> m_rows;
};

} // namespace

CheckableTableModel *DocumentRecords::model() const
{
    return m_view && m_view->m_dbControl.isOpen() ? m_view->m_dbControl.m_model : nullptr;
}

int DocumentRecords::rowCount() const
{
    const CheckableTableModel *m = model();
    return m ? m->rowCount() : 0;
}

QSqlRecord DocumentRecords::record(int row) const
{
    const CheckableTableModel *m = model();
    return m && isRow(row) ? m->record(row) : QSqlRecord();
}

QList<int> DocumentRecords::checkedRows() const
{
    const CheckableTableModel *m = model();
    return m ? m->checkedRows() : QList<int>();
}

int DocumentRecords::currentRow() const
{
    const CheckableTableModel *m = model();
    return m ? m->m_currentRow : -1;
}

void DocumentRecords::setCurrentRow(int row)
{
    if (CheckableTableModel *m = model())
        m->m_currentRow = row;
}

std::unique_ptr<PlannedRecords> DocumentRecords::takeRecords(const QList<int> &rows) const
{
    CheckableTableModel *m = model();
    if (!m)
        return PrintRecordSource::takeRecords(rows);
    return std::make_unique<TableRecords>(m, rows);
}

int DocumentRecords::rowOf(const QSqlRecord &record) const
{
    const CheckableTableModel *m = model();
    return m && !record.isEmpty() ? m->rowOfRecord(record) : -1;
}
