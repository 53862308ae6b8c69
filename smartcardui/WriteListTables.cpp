#include "smartcardui/WriteListTables.h"

#include "core/AppTranslation.h"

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
    if (rowCount() == 0) {
        for (QAction *action : menu->actions())
            action->setEnabled(false);
    }
    return menu;
}

void WriteListTable::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    menu->exec(event->globalPos());
    delete menu;
}

void WriteListTable::setRowCells(int row, const QStringList &texts, const QList<int> &centred)
{
    insertRow(row);
    for (int column = 0; column < texts.size(); ++column) {
        auto *item = new QTableWidgetItem(texts.at(column));
        if (centred.contains(column))
            item->setTextAlignment(Qt::AlignCenter);
        setItem(row, column, item);
    }
    resizeColumnsToContents();
}

void M1TableWidget::insertBlockRow(int row, const BlockValue &entry)
{
    const QString keyType = entry.keyType == 0 ? QStringLiteral("A")
                            : entry.keyType == 1 ? QStringLiteral("B")
                                                 : QStringLiteral("?");
    setRowCells(row,
                {QString::number(entry.sector), keyType, entry.key, QString::number(entry.block),
                 entry.source != 0 ? entry.dbColumn : entry.data},
                {0, 1, 3});
}

void M1TableWidget::addMiddleActions(QMenu *menu)
{
    QAction *sector = menu->addAction(AppTranslation::translate(QStringLiteral("Delete sector")));
    connect(sector, &QAction::triggered, this, &M1TableWidget::deleteOneSector);
}

void NtagTableWidget::insertPageRow(int row, const NtagPageValue &entry)
{
    setRowCells(row,
                {entry.pageNum < 0 ? offsetRowLabel : QString::number(entry.pageNum * rowMultiplier),
                 entry.source != 0 ? entry.dbColumn : entry.data},
                {0});
}
