/*
 * Builds the table widgets that show a write list: a base table that fills rows from strings,
 * centres chosen columns and offers a context menu whose actions only emit signals, plus a Mifare
 * block table and a page table that turn each entry into cell texts. Each subclass uses one text
 * routine per entry both for inserting a single row and for refilling the whole list, so the two
 * paths show the same cells. The data cell carries the lock mark when the entry's own data locks
 * the card, or when it takes a column's value and is allowed to lock.
 */
#include "smartcardui/WriteListTables.h"

#include "core/AppTranslation.h"
#include "smartcard/ChipWritePlan.h"

#include <QContextMenuEvent>
#include <QMenu>

QMenu *WriteListTable::createContextMenu()
{
    auto *menu = new QMenu(this);
    QAction *one = menu->addAction(tr_("Delete block"));
    connect(one, &QAction::triggered, this, &WriteListTable::deleteOneRow);
    addMiddleActions(menu);
    QAction *all = menu->addAction(tr_("Clear all"));
    connect(all, &QAction::triggered, this, &WriteListTable::deleteAllRows);
    // The loop runs after addMiddleActions, so on an empty table the middle actions are disabled
    // as well.
    if (rowCount() == 0) {
        for (QAction *action : menu->actions())
            action->setEnabled(false);
    }
    return menu;
}

QString WriteListTable::locksMark()
{
    return tr_("locks the card");
}

void WriteListTable::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    menu->exec(event->globalPos());
    // The menu has the table as its parent, so deleting it here keeps one menu from staying alive
    // after each right click.
    delete menu;
}

void WriteListTable::fillRow(int row, const QStringList &texts, const QList<int> &centred)
{
    for (int column = 0; column < texts.size(); ++column) {
        auto *item = new QTableWidgetItem(texts.at(column));
        if (centred.contains(column))
            item->setTextAlignment(Qt::AlignCenter);
        setItem(row, column, item);
    }
}

void WriteListTable::setRowCells(int row, const QStringList &texts, const QList<int> &centred)
{
    insertRow(row);
    fillRow(row, texts, centred);
    // The columns are refitted on each insert; setAllRows fits them only once for a whole list.
    resizeColumnsToContents();
}

void WriteListTable::setAllRows(const QVector<QStringList> &rows, const QList<int> &centred)
{
    // The earlier update state is restored afterwards rather than forced on, so a caller that had
    // updates off keeps them off.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    clearSpans();
    // Dropping to zero rows first discards every old item before the new rows are filled.
    setRowCount(0);
    setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        fillRow(r, rows.at(r), centred);
    resizeColumnsToContents();
    setUpdatesEnabled(updates);
}

namespace {

// The data cell: the data or the column, and a mark on an entry that locks
// the card for good.
QString dataText(const QString &text, bool locks)
{
    if (!locks)
        return text;
    return QStringLiteral("%1  [%2]").arg(text, WriteListTable::locksMark());
}

QStringList blockTexts(const BlockValue &entry)
{
    // A keyType of 0 shows "A", 1 shows "B", and any other value shows "?".
    const QString keyType = entry.keyType == 0 ? QStringLiteral("A")
                            : entry.keyType == 1 ? QStringLiteral("B")
                                                 : QStringLiteral("?");
    // A trailer that locks its sector, or one taking a column's value that
    // is allowed to.
    const bool locks = entry.inRange() && entry.block == BlockValue::blocksInSector(entry.sector) - 1
                       && (entry.source == 0 ? ChipWritePlan::trailerLocksSector(entry.data) : entry.mayLock);
    return {QString::number(entry.sector), keyType, entry.key, QString::number(entry.block),
            dataText(entry.source != 0 ? entry.dbColumn : entry.data, locks)};
}

} // namespace

void M1TableWidget::insertBlockRow(int row, const BlockValue &entry)
{
    // Columns 0, 1 and 3 (sector, key type and block) are centred.
    setRowCells(row, blockTexts(entry), {0, 1, 3});
}

void M1TableWidget::setEntries(const QList<BlockValue> &entries)
{
    QVector<QStringList> rows;
    rows.reserve(entries.size());
    for (const BlockValue &entry : entries)
        rows.append(blockTexts(entry));
    setAllRows(rows, {0, 1, 3});
}

void M1TableWidget::addMiddleActions(QMenu *menu)
{
    QAction *sector = menu->addAction(AppTranslation::translate(QStringLiteral("Delete sector")));
    connect(sector, &QAction::triggered, this, &M1TableWidget::deleteOneSector);
}

void NtagTableWidget::insertPageRow(int row, const NtagPageValue &entry)
{
    setRowCells(row, pageTexts(entry), {0});
}

void NtagTableWidget::setEntries(const QList<NtagPageValue> &entries)
{
    QVector<QStringList> rows;
    rows.reserve(entries.size());
    for (const NtagPageValue &entry : entries)
        rows.append(pageTexts(entry));
    setAllRows(rows, {0});
}

QStringList NtagTableWidget::pageTexts(const NtagPageValue &entry) const
{
    // A page whose data locks some tag, or one taking a column's value that
    // is allowed to: whatever tag the list meets.
    const bool locks = tagList
                       && (entry.source == 0 ? ChipWritePlan::tagPageLocksAnyTag(entry.pageNum, entry.data)
                                             : entry.mayLock && ChipWritePlan::isTagLockPage(entry.pageNum));
    // Wide arithmetic: a page number from outside cannot overflow.
    return {entry.pageNum < 0 ? offsetRowLabel : QString::number(qint64(entry.pageNum) * rowMultiplier),
            dataText(entry.source != 0 ? entry.dbColumn : entry.data, locks)};
}
