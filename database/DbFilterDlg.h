#pragma once

#include "database/CheckableTableModel.h"

#include <QDialog>
#include <QList>
#include <QModelIndexList>
#include <QStringList>

#include <memory>

class QScrollArea;
class RowProgress;
class QStringListModel;
class QTableView;
class QToolButton;
class QVBoxLayout;
class QtDbQueryWidget;

// Filters, sorts and ticks the records of the bound table on a private copy
// (its own model on the same connection, with the document model's query,
// ticks and current row copied in). Nothing reaches the document's model
// here; after acceptance the main window applies the result as one undo
// step.
//
// The dialog opens on the rows the document's model holds, as they were
// read (with the kinds of their columns), without a statement. Filter
// judges the rows held (Reset reads the table anew); work on many rows
// shows its progress and can be cancelled, which leaves the table as it
// was, and so does a read that cannot be done (another program holds the
// database), which is told.
//
// There is a condition row for each column, in a scrolled list. A wide
// table's rows are built as they are scrolled into view, a batch at a time
// (a row not built states no condition), and every row lists the column
// names of one shared model: the dialog opens at once on a table of as many
// columns as a table may have.
class DbFilterDlg : public QDialog
{
    Q_OBJECT
public:
    explicit DbFilterDlg(QWidget *parent = nullptr);
    ~DbFilterDlg() override;

    // False (nothing shown) for a model whose records are not known
    // (CheckableTableModel::recordsKnown()): the dialog would have to read
    // them.
    bool setModel(CheckableTableModel *source);

    QString filter() const;
    int sortColumn() const;
    Qt::SortOrder sortOrder() const;
    QModelIndexList checkedIndexes() const;
    // Every tick of the private model: its ticked rows and the ticked
    // records its filter hides.
    CheckableTableModel::Ticks ticks() const;
    int currentRow() const;
    // The private model's query as it is: filter, the statement's sort (or
    // none) and the remembered sort.
    CheckableTableModel::QueryState queryState() const;

    CheckableTableModel *model() const { return m_model; }
    QTableView *tableView() const { return m_tableView; }
    // The condition rows built so far: the first RowsAtOnce, more as the
    // list is scrolled to its end, up to one per column.
    QList<QtDbQueryWidget *> conditionRows() const { return m_conditionRows; }
    QScrollArea *conditionList() const { return m_conditionList; }
    static constexpr int RowsAtOnce = 40;
    // Where reading and judging rows reports its progress, in place of the
    // dialog's own box (not owned; tests count and cancel with it).
    void setProgress(RowProgress *progress);

public slots:
    void on_FilterBtn_clicked();
    // Reads the table anew; where it cannot (another program holds it), the
    // table stays as it was and the operator is told why.
    void on_ResetBtn_clicked();
    // A click on a column's header: sorts by it, or tells why not.
    void sortByView(int column);

private:
    // Tells why the last read of the table changed nothing.
    void tellUnread();
    // After a read of the table: the conditions judge the kinds of values
    // and offer the columns it holds now.
    void followTable();
    // The condition rows of the columns named (the first batch), and the
    // form laid out with them.
    void buildConditionRows();
    void layOut();
    void takeFieldTypes(const QMap<QString, int> &types);
    void dropTableView();
    void dropRows();
    // Builds up to count more condition rows.
    void addRows(int count);
    // Builds more rows when the list is scrolled to its end, or when it
    // shows all rows built without scrolling.
    void addRowsWhenAtEnd();

    QStringList m_fieldNames;
    QString m_sourceFilter;
    int m_sourceSortColumn = 0;
    Qt::SortOrder m_sourceSortOrder = Qt::AscendingOrder;
    CheckableTableModel *m_sourceModel = nullptr;
    CheckableTableModel *m_model = nullptr;
    QList<QtDbQueryWidget *> m_conditionRows;
    QMap<QString, int> m_fieldTypes;
    QStringListModel *m_fieldModel = nullptr;
    int m_fieldLength = 1;
    QScrollArea *m_conditionList = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QTableView *m_tableView = nullptr;
    QToolButton *FilterBtn = nullptr;
    QToolButton *ResetBtn = nullptr;
    QToolButton *ApplyBtn = nullptr;
    QToolButton *CancelBtn = nullptr;
    std::unique_ptr<RowProgress> m_ownProgress;
    RowProgress *m_progress = nullptr;
};
