#pragma once

#include "smartcard/WriteListRecords.h"

#include <QString>
#include <QTableWidget>

class QMenu;

// The tables that show a write list. Their context menu asks the owning
// dialog for deletions through the signals; the table removes nothing itself.
class WriteListTable : public QTableWidget
{
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;

    // The context menu: "Delete block", ("Delete sector",) "Clear all",
    // every action disabled while the table has no rows. The caller owns it.
    QMenu *createContextMenu();

signals:
    void deleteOneRow();
    void deleteAllRows();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Actions between "Delete block" and "Clear all".
    virtual void addMiddleActions(QMenu *) {}
    // Fills a new row's cells and fits the columns.
    void setRowCells(int row, const QStringList &texts, const QList<int> &centred);
};

// The Mifare write list: sector, key type, key, block, data (or column).
class M1TableWidget : public WriteListTable
{
    Q_OBJECT
public:
    using WriteListTable::WriteListTable;

    void insertBlockRow(int row, const BlockValue &entry);

signals:
    void deleteOneSector();

protected:
    void addMiddleActions(QMenu *menu) override;
};

// An NTAG write list or the SLE4442/4428 rows: the page (times the row
// multiplier; offsetRowLabel for the new-PIN row) and the data (or column).
class NtagTableWidget : public WriteListTable
{
    Q_OBJECT
public:
    using WriteListTable::WriteListTable;

    void insertPageRow(int row, const NtagPageValue &entry);

    QString offsetRowLabel;
    int rowMultiplier = 1;
};
