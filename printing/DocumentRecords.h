#pragma once

#include "printing/PrintRecordSource.h"

class DrawView;
class CheckableTableModel;

// The records of a document's bound table, as the print job reads them: the
// record model of the document's data source while it is open. A job's
// records are held as the table's rows were read when it began.
class DocumentRecords : public PrintRecordSource
{
public:
    explicit DocumentRecords(DrawView *view)
        : m_view(view)
    {
    }

    // Whether the document is bound to a table now.
    bool isBound() const { return model() != nullptr; }

    int rowCount() const override;
    QSqlRecord record(int row) const override;
    QList<int> checkedRows() const override;
    int currentRow() const override;
    void setCurrentRow(int row) override;
    std::unique_ptr<PlannedRecords> takeRecords(const QList<int> &rows) const override;
    int rowOf(const QSqlRecord &record) const override;

private:
    CheckableTableModel *model() const;

    DrawView *m_view;
};
