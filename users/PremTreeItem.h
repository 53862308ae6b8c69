#pragma once

#include <QString>
#include <QTreeWidgetItem>

// One node of the permission tree in the group editor: column 0 shows the
// node's caption and, below the top level, its check box (ticked: allowed).
class PremTreeItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    ~PremTreeItem() override = default;

    // The node name (File, New, Outline/Fill), one part of a permission key.
    QString key;
};
