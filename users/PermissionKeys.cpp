/*
 * Defines the permission tree and the four maps from leaf keys to object names, each built once on
 * first use as a function-local static. permissionChildKeys() looks a node up in the tree by its
 * bare name. allNodeKeys() walks that tree from "TopLevel" through collectKeys(), joining names
 * with "_" to form keys. keyMaps() turns the constant pair tables into QMap objects with
 * makeMap(). The tree gives the keys, while the maps decide what a denied key disables; nodes with
 * children, such as Menu_File, appear in no map.
 */
#include "users/PermissionKeys.h"

#include <QHash>

namespace PermissionKeys {

namespace {

using Pair = std::pair<const char *, const char *>;

// Children are looked up by bare node name, not by full key, so a name used in several branches
// shares one entry: "Text" sits under Create, Property and TextInput, and an entry for it here
// would add the same children under Menu_Create_Text, Dock_Property_Text and
// Dialog_TextInput_Text. A name with no entry is a leaf.
const QHash<QString, QStringList> &tree()
{
    // Built on the first call only; C++ makes that initialization happen once even when threads
    // race to it.
    static const QHash<QString, QStringList> children = {
        {QStringLiteral("TopLevel"), {"Menu", "Dock", "Dialog"}},
        {QStringLiteral("Menu"),
         {"File", "Edit", "View", "Create", "Database", "SmartCard", "Print", "Window", "Help"}},
        {QStringLiteral("File"), {"New", "Open", "Save", "SaveAs", "RecentFiles", "UserAccount"}},
        {QStringLiteral("Edit"),
         {"Redo", "Undo", "Cut", "Copy", "Paste", "Duplicate", "Delete", "SelectAll", "FitToCard",
          "BringToFront", "BringForward", "SendBackward", "SendToBack", "AlignLeft",
          "AlignHorizontalCenter", "AlignRight"}},
        {QStringLiteral("View"), {"ZoomIn", "ZoomOut", "FrontSide", "BackSide", "Ruler", "Grid", "Layout"}},
        {QStringLiteral("Create"),
         {"SelectTool", "RotateTool", "Text", "Image", "Barcode", "Barcode2D", "Rectangle",
          "RoundRectangle", "Line", "Ellipse", "Polygon", "Polyline", "Bezier", "Date", "Template",
          "BlockArea"}},
        // "ConnectDisconnent" is the stored spelling; keys in existing databases use it.
        {QStringLiteral("Database"),
         {"ConnectDisconnent", "First", "Previous", "Next", "Last", "Refresh", "Find", "Filter",
          "DatabaseMonitor"}},
        {QStringLiteral("SmartCard"), {"M1", "UL"}},
        {QStringLiteral("Window"),
         {"Cascade", "Tile", "PreviousWindow", "NextWindow", "Close", "CloseAll", "SwitchWindow"}},
        {QStringLiteral("Help"), {"Language", "Manual", "About"}},
        {QStringLiteral("Dock"), {"AlignToolBar", "ItemList", "ImageCrop", "DatabaseDock", "Property"}},
        {QStringLiteral("Property"),
         {"CardSetup", "Basic", "Outline/Fill", "Source", "Text", "Image", "Barcode", "Barcode2D"}},
        {QStringLiteral("Dialog"), {"OpenImageFile", "TextInput", "UserManagement"}},
        {QStringLiteral("TextInput"), {"MagTrack", "Text", "Barcode", "Barcode2D"}},
        {QStringLiteral("UserManagement"),
         {"AddUser", "DeleteUser", "EditUser", "AddGroup", "DeleteGroup", "EditGroup"}},
    };
    return children;
}

// N is deduced from the table, so each table is passed whole without a separate count. QMap keeps
// keys sorted, so a map iterates in key order rather than table order, and a repeated key would
// keep its last value.
template <size_t N>
QMap<QString, QString> makeMap(const Pair (&pairs)[N])
{
    QMap<QString, QString> map;
    for (const Pair &p : pairs)
        map.insert(QString::fromLatin1(p.first), QString::fromLatin1(p.second));
    return map;
}

// Menu leaf keys to main-window object names; Menu_Help_Language names the language button rather
// than an action, and Menu_Print sits directly below Menu because Print has no children in the
// tree.
const Pair kMenuActions[] = {
        {"Menu_File_New", "NewAct"},
        {"Menu_File_Open", "OpenAct"},
        {"Menu_File_Save", "SaveAct"},
        {"Menu_File_SaveAs", "SaveAsAct"},
        {"Menu_File_RecentFiles", "recentAct"},
        {"Menu_File_UserAccount", "UserAct"},
        {"Menu_Edit_Redo", "redoAct"},
        {"Menu_Edit_Undo", "undoAct"},
        {"Menu_Edit_Cut", "cutAct"},
        {"Menu_Edit_Copy", "copyAct"},
        {"Menu_Edit_Paste", "pasteAct"},
        {"Menu_Edit_Duplicate", "duplicateAct"},
        {"Menu_Edit_Delete", "deleteAct"},
        {"Menu_Edit_SelectAll", "selectAllAct"},
        {"Menu_Edit_FitToCard", "fitToCardAct"},
        {"Menu_Edit_BringToFront", "bringToFrontAct"},
        {"Menu_Edit_BringForward", "bringForwardAct"},
        {"Menu_Edit_SendBackward", "sendBackwardAct"},
        {"Menu_Edit_SendToBack", "sendToBackAct"},
        {"Menu_Edit_AlignLeft", "leftAct"},
        {"Menu_Edit_AlignHorizontalCenter", "hCenterAct"},
        {"Menu_Edit_AlignRight", "rightAct"},
        {"Menu_View_ZoomIn", "zoomInAct"},
        {"Menu_View_ZoomOut", "zoomOutAct"},
        {"Menu_View_FrontSide", "frontSideAct"},
        {"Menu_View_BackSide", "backSideAct"},
        {"Menu_View_Ruler", "rulerAct"},
        {"Menu_View_Grid", "gridAct"},
        {"Menu_View_Layout", "layoutAct"},
        {"Menu_Create_SelectTool", "selectAct"},
        {"Menu_Create_RotateTool", "rotateAct"},
        {"Menu_Create_Text", "textAct"},
        {"Menu_Create_Image", "imageAct"},
        {"Menu_Create_Barcode", "barcodeAct"},
        {"Menu_Create_Barcode2D", "barcode2DAct"},
        {"Menu_Create_Rectangle", "rectAct"},
        {"Menu_Create_RoundRectangle", "roundRectAct"},
        {"Menu_Create_Line", "lineAct"},
        {"Menu_Create_Ellipse", "ellipseAct"},
        {"Menu_Create_Polygon", "polygonAct"},
        {"Menu_Create_Polyline", "polylineAct"},
        {"Menu_Create_Bezier", "bezierAct"},
        {"Menu_Create_Date", "dateAct"},
        {"Menu_Create_Template", "templateAct"},
        {"Menu_Create_BlockArea", "pntblockAct"},
        {"Menu_Create_Webcam", "camAct"},
        {"Menu_Database_ConnectDisconnent", "dbConnectAct"},
        {"Menu_Database_First", "dbFirstAct"},
        {"Menu_Database_Previous", "dbPrevAct"},
        {"Menu_Database_Next", "dbNextAct"},
        {"Menu_Database_Last", "dbLastAct"},
        {"Menu_Database_Refresh", "dbRefreshAct"},
        {"Menu_Database_Find", "dbFindAct"},
        {"Menu_Database_Filter", "dbFilterAct"},
        {"Menu_Database_DatabaseMonitor", "dbMonitorAct"},
        {"Menu_SmartCard_M1", "cardM1Act"},
        {"Menu_SmartCard_UL", "cardUlAct"},
        {"Menu_Print", "printAct"},
        {"Menu_Window_Cascade", "cascadeAct"},
        {"Menu_Window_Tile", "tileAct"},
        {"Menu_Window_PreviousWindow", "previousAct"},
        {"Menu_Window_NextWindow", "nextAct"},
        {"Menu_Window_Close", "closeAct"},
        {"Menu_Window_CloseAll", "closeAllAct"},
        {"Menu_Window_SwitchWindow", "openedWindowAct"},
        {"Menu_Help_Language", "languageBtn"},
        {"Menu_Help_Manual", "helpAct"},
        {"Menu_Help_About", "aboutAct"},
};

// Property-panel leaves map to bare group names, e.g. Dock_Property_Outline/Fill to
// "Outline/Fill"; the "/" is part of the node name, not a separator.
const Pair kPropertyGroups[] = {
        {"Dock_Property_CardSetup", "CardSetup"},
        {"Dock_Property_Basic", "Basic"},
        {"Dock_Property_Outline/Fill", "Outline/Fill"},
        {"Dock_Property_Source", "Source"},
        {"Dock_Property_Text", "Text"},
        {"Dock_Property_Image", "Image"},
        {"Dock_Property_Barcode", "Barcode"},
        {"Dock_Property_Barcode2D", "Barcode2D"},
};

const Pair kDocks[] = {
        {"Dock_AlignToolBar", "AlignToolBar"},
        {"Dock_ItemList", "ItemList"},
        {"Dock_ImageCrop", "ImageCrop"},
        {"Dock_DatabaseDock", "DatabaseDock"},
};

// A dialog item's name drops only the "Dialog_" prefix: Dialog_TextInput_Text becomes
// "TextInput_Text", so items of different dialogs stay apart.
const Pair kDialogItems[] = {
        {"Dialog_OpenImageFile", "OpenImageFile"},
        {"Dialog_TextInput_MagTrack", "TextInput_MagTrack"},
        {"Dialog_TextInput_Text", "TextInput_Text"},
        {"Dialog_TextInput_Barcode", "TextInput_Barcode"},
        {"Dialog_TextInput_Barcode2D", "TextInput_Barcode2D"},
        {"Dialog_UserManagement_AddUser", "UserManagement_AddUser"},
        {"Dialog_UserManagement_DeleteUser", "UserManagement_DeleteUser"},
        {"Dialog_UserManagement_EditUser", "UserManagement_EditUser"},
        {"Dialog_UserManagement_AddGroup", "UserManagement_AddGroup"},
        {"Dialog_UserManagement_DeleteGroup", "UserManagement_DeleteGroup"},
        {"Dialog_UserManagement_EditGroup", "UserManagement_EditGroup"},
};

// Preorder walk: each child's key is appended before its own children's keys. With an empty key
// the child's name stands alone, so from "TopLevel" the first keys are "Menu", "Menu_File",
// "Menu_File_New". The recursion ends at leaves; a name listed among its own descendants would
// recurse without end.
void collectKeys(const QString &name, const QString &key, QStringList *out)
{
    for (const QString &child : permissionChildKeys(name)) {
        const QString childKey = key.isEmpty() ? child : key + QLatin1Char('_') + child;
        out->append(childKey);
        collectKeys(child, childKey, out);
    }
}

} // namespace

QStringList permissionChildKeys(const QString &name)
{
    // value() returns an empty list for a leaf or an unknown name, which ends collectKeys() there.
    return tree().value(name);
}

const KeyMaps &keyMaps()
{
    // The initializers follow the member order of KeyMaps: menu actions, property groups, docks,
    // dialog items.
    static const KeyMaps maps{makeMap(kMenuActions), makeMap(kPropertyGroups), makeMap(kDocks),
                              makeMap(kDialogItems)};
    return maps;
}

QStringList allNodeKeys()
{
    QStringList keys;
    // "TopLevel" itself is not a key; the list starts with its first child.
    collectKeys(QStringLiteral("TopLevel"), QString(), &keys);
    return keys;
}

} // namespace PermissionKeys
