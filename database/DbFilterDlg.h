#pragma once

#include "database/CheckableTableModel.h"

#include <QDialog>
#include <QList>
#include <QModelIndexList>
#include <QStringList>

class QTableView;
class QToolButton;
class QtDbQueryWidget;

// Filters, sorts and ticks the records of the bound table on a private copy
// (its own model on the same connection, with the document model's query,
// ticks and current row copied in). Nothing reaches the document's model
// here; after acceptance the main window applies the result as one undo
// step.
class DbFilterDlg : public QDialog
{
    Q_OBJECT
public:
    explicit DbFilterDlg(QWidget *parent = nullptr);
    ~DbFilterDlg() override;

    void setModel(CheckableTableModel *source);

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
    QList<QtDbQueryWidget *> conditionRows() const { return m_conditionRows; }

public slots:
    void on_FilterBtn_clicked();
    void on_ResetBtn_clicked();

private:
    void dropTableView();
    void dropRows();

    QStringList m_fieldNames;
    QString m_sourceFilter;
    int m_sourceSortColumn = 0;
    Qt::SortOrder m_sourceSortOrder = Qt::AscendingOrder;
    CheckableTableModel *m_sourceModel = nullptr;
    CheckableTableModel *m_model = nullptr;
    QList<QtDbQueryWidget *> m_conditionRows;
    QTableView *m_tableView = nullptr;
    QToolButton *FilterBtn = nullptr;
    QToolButton *ResetBtn = nullptr;
    QToolButton *ApplyBtn = nullptr;
    QToolButton *CancelBtn = nullptr;
};
