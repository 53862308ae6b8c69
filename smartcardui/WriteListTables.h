#pragma once

#include "smartcard/WriteListRecords.h"

#include <QString>
#include <QTableWidget>
#include <QVector>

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
    // The mark in the data cell of an entry that locks the card for good.
    static QString locksMark();

signals:
    void deleteOneRow();
    void deleteAllRows();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Actions between "Delete block" and "Clear all".
    virtual void addMiddleActions(QMenu *) {}
    // Fills a new row's cells and fits the columns.
    void setRowCells(int row, const QStringList &texts, const QList<int> &centred);
    // Replaces all rows in one pass and fits the columns once.
    void setAllRows(const QVector<QStringList> &rows, const QList<int> &centred);

private:
    void fillRow(int row, const QStringList &texts, const QList<int> &centred);
};

// The Mifare write list: sector, key type, key, block, data (or column).
class M1TableWidget : public WriteListTable
{
    Q_OBJECT
public:
    using WriteListTable::WriteListTable;

    void insertBlockRow(int row, const BlockValue &entry);
    // The whole list in one pass (no spans).
    void setEntries(const QList<BlockValue> &entries);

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
    // The whole list in one pass.
    void setEntries(const QList<NtagPageValue> &entries);

    QString offsetRowLabel;
    int rowMultiplier = 1;
    // The list is a tag's: entries that may lock the tag are marked (not
    // on contact rows).
    bool tagList = false;

private:
    QStringList pageTexts(const NtagPageValue &entry) const;
};
