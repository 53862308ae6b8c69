#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What a group of users can be denied. The keys form a fixed tree below the
// root "TopLevel"; the key of a node joins the names on its path below the
// root with "_" (Menu_File_New, Dock_Property_Outline/Fill). Four maps turn the
// keys of the leaves into the object names by which the program finds what to
// disable: main-window actions (and the language button), property-panel
// groups, docks and dialog items. A parent key is in no map and denies
// nothing by itself.
namespace PermissionKeys {

// The children of the node of that name, in tree order; empty for a leaf or
// a name that is no node. Names are compared exactly.
QStringList permissionChildKeys(const QString &name);

struct KeyMaps
{
    QMap<QString, QString> menuActions;
    QMap<QString, QString> propertyGroups;
    QMap<QString, QString> docks;
    QMap<QString, QString> dialogItems;
};

// The four maps (91 pairs).
const KeyMaps &keyMaps();

// Every node key of the tree, depth first, a parent before its children.
QStringList allNodeKeys();

} // namespace PermissionKeys
