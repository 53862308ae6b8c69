#include "printing/DocumentRecords.h"

#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "editor/DrawView.h"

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
