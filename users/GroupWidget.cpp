/*
 * Shows the groups table beside a name and description form and a tree of permission check boxes
 * built from PermissionKeys. setValue fills the form, ticks every node, then unticks each key the
 * permissions model stores for that group. saveValue collects the unticked nodes as
 * underscore-joined keys and hands them, with the group, to GroupManager::writeGroup inside
 * runChange. m_itemChangesOn stays off while the code itself changes ticks, so onItemChanged
 * neither cascades nor marks the form edited. shownValues and storedValues build maps of the same
 * shape: the row values plus the group's sorted keys.
 */
#include "users/GroupWidget.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "users/PermissionKeys.h"
#include "users/PremTreeItem.h"
#include "users/UserName.h"
#include "users/UsersChange.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlRecord>
#include <QTableView>
#include <QTreeWidget>
#include <QtDebug>

namespace {

// The parent key whose children become the top-level nodes of the tree.
const char *const TopLevel = "TopLevel";

// QSqlTableModel fetches rows lazily, and rowCount counts only the rows fetched so far. Without
// this, the loops below could miss a group's later rows.
void fetchAll(QSqlTableModel *model)
{
    while (model->canFetchMore())
        model->fetchMore();
}

} // namespace

// m_table, m_nameEdit and the three buttons are inherited from AccountPage. They are used here but
// not created here.
GroupWidget::GroupWidget(QSqlTableModel *groupsModel, QSqlTableModel *permissionsModel, QWidget *parent)
    : AccountPage(parent, QT_TR_NOOP("Save group"), QT_TR_NOOP("Do you want to save group"), QT_TR_NOOP("Save group"), QT_TR_NOOP("Add group"), QT_TR_NOOP("Delete group"))
{
    m_permissionsModel = permissionsModel;
    m_manager.setModel(groupsModel);
    m_readOnly = false;
    m_itemChangesOn = true;
    m_modified = false;
    m_visibleColumns = QStringList{QStringLiteral("groupname"), QStringLiteral("description")};

    m_tree = new QTreeWidget(this);
    m_nameLabel = new QLabel(tr_("Group name"), this);
    m_descriptionLabel = new QLabel(tr_("Description"), this);
    m_descriptionEdit = new QLineEdit(this);
    const QFont font(AppSettings::uiFontFamily(), 9);
    for (QWidget *w : std::initializer_list<QWidget *>{m_nameLabel, m_descriptionLabel, m_descriptionEdit}) {
        w->setMinimumHeight(40);
        w->setFont(font);
    }

    // The table takes rows 0–5 of columns 0–3, and the tree spans all nine rows in columns 4–7.
    // The form fills rows 6–7, and the buttons sit in row 8 with column 2 left empty.
    auto *grid = new QGridLayout(this);
    grid->addWidget(m_table, 0, 0, 6, 4);
    grid->addWidget(m_tree, 0, 4, 9, 4);
    grid->addWidget(m_nameLabel, 6, 0, 1, 1);
    grid->addWidget(m_descriptionLabel, 7, 0, 1, 1);
    grid->addWidget(m_nameEdit, 6, 1, 1, 3);
    grid->addWidget(m_descriptionEdit, 7, 1, 1, 3);
    grid->addWidget(m_addButton, 8, 0, 1, 1);
    grid->addWidget(m_deleteButton, 8, 1, 1, 1);
    grid->addWidget(m_saveButton, 8, 3, 1, 1);

    m_table->setMinimumWidth(250);
    m_columnNames = m_manager.columnNames();
    setUpTable(groupsModel, m_columnNames, m_visibleColumns);
    // The group name column, when the table has it.
    if (groupsModel && groupsModel->columnCount() > 1)
        m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    m_tree->setMinimumWidth(300);
    m_tree->setColumnCount(1);
    QFont headerFont = m_tree->header()->font();
    headerFont.setWeight(75);
    headerFont.setPointSize(9);
    m_tree->header()->setFont(headerFont);
    m_tree->setHeaderLabel(tr_("Permission"));
    // Captions must exist before the tree is built, because every node's text is looked up through
    // caption().
    buildCaptions();
    buildPermissionTree();
    // Connected only after the tree is built and ticked, so the setCheckState calls made during
    // construction never reach onItemChanged.
    connect(m_tree, &QTreeWidget::itemChanged, this, &GroupWidget::onItemChanged);

    m_nameEdit->setEnabled(false);
    connect(m_nameEdit, &QLineEdit::textChanged, this, &GroupWidget::markEdited);
    for (QLineEdit *edit : {m_nameEdit, m_descriptionEdit})
        connect(edit, &QLineEdit::textEdited, this, &GroupWidget::markEdited);
    connect(m_addButton, &QPushButton::clicked, this, &GroupWidget::clearValue);
    connect(m_saveButton, &QPushButton::clicked, this, &GroupWidget::saveValue);
    connect(m_deleteButton, &QPushButton::clicked, this, &GroupWidget::delRow);

    // Shows the first row. With an empty table, groupAccount returns an empty account and the form
    // starts blank.
    setValue(0);

}

void GroupWidget::buildCaptions()
{
    // Maps node names to display texts, marked for translation.
    static const std::pair<const char *, const char *> kCaptions[] = {
        {"AlignToolBar", QT_TR_NOOP("Align ToolBar")},       {"ItemList", QT_TR_NOOP("Item List")},
        {"ImageCrop", QT_TR_NOOP("Image Crop")},             {"DatabaseDock", QT_TR_NOOP("Database")},
        {"OpenImageFile", QT_TR_NOOP("Open Image file")},    {"TextInput", QT_TR_NOOP("Text Input")},
        {"UserManagement", QT_TR_NOOP("User Management")},   {"SaveAs", QT_TR_NOOP("Save As")},
        {"RecentFiles", QT_TR_NOOP("Recent files")},         {"UserAccount", QT_TR_NOOP("User Account")},
        {"SelectAll", QT_TR_NOOP("Select all")},             {"FitToCard", QT_TR_NOOP("Fit to card")},
        {"BringToFront", QT_TR_NOOP("Bring to front")},      {"BringForward", QT_TR_NOOP("Bring forward")},
        {"SendBackward", QT_TR_NOOP("Send backward")},       {"SendToBack", QT_TR_NOOP("Send to back")},
        {"AlignLeft", QT_TR_NOOP("Align Left")},             {"AlignRight", QT_TR_NOOP("Align Right")},
        {"AlignHorizontalCenter", QT_TR_NOOP("Align HCenter")}, {"ZoomIn", QT_TR_NOOP("Zoom In")},
        {"ZoomOut", QT_TR_NOOP("Zoom Out")},                 {"FrontSide", QT_TR_NOOP("Front side")},
        {"BackSide", QT_TR_NOOP("Back side")},               {"SelectTool", QT_TR_NOOP("Select")},
        {"RotateTool", QT_TR_NOOP("Rotate")},                {"Barcode2D", QT_TR_NOOP("2D Barcode")},
        {"RoundRectangle", QT_TR_NOOP("Round Rectangle")},   {"BlockArea", QT_TR_NOOP("Print blocking")},
        {"ConnectDisconnent", QT_TR_NOOP("Connect")},        {"First", QT_TR_NOOP("First data")},
        {"Previous", QT_TR_NOOP("Previous data")},           {"Next", QT_TR_NOOP("Next data")},
        {"Last", QT_TR_NOOP("Last data")},                   {"DatabaseMonitor", QT_TR_NOOP("Database monitor")},
        {"PreviousWindow", QT_TR_NOOP("Previous window")},   {"NextWindow", QT_TR_NOOP("Next window")},
        {"CloseAll", QT_TR_NOOP("Close all")},               {"SwitchWindow", QT_TR_NOOP("Switch windows")},
        {"CardSetup", QT_TR_NOOP("Card Setup")},             {"Outline/Fill", QT_TR_NOOP("Outline / Fill")},
        {"MagTrack", QT_TR_NOOP("Mag Track")},               {"AddUser", QT_TR_NOOP("Add user")},
        {"DeleteUser", QT_TR_NOOP("Delete user")},           {"EditUser", QT_TR_NOOP("Edit user")},
        {"AddGroup", QT_TR_NOOP("Add group")},               {"DeleteGroup", QT_TR_NOOP("Delete group")},
        {"EditGroup", QT_TR_NOOP("Edit group")},
    };
    // Every other node is captioned with its own name.
    m_captions.clear();
    for (const auto &pair : kCaptions)
        m_captions.insert(QString::fromLatin1(pair.first), QString::fromLatin1(pair.second));
}

QString GroupWidget::caption(const QString &name) const
{
    // A name missing from the table falls back to itself before translation. For example,
    // "Barcode2D" becomes "2D Barcode", while an unlisted name passes through unchanged.
    return AppTranslation::translate(m_captions.value(name, name));
}

void GroupWidget::buildPermissionTree()
{
    // Top-level nodes only group their children: their check box is removed and they are expanded
    // after their subtree is added.
    for (const QString &name : PermissionKeys::permissionChildKeys(QString::fromLatin1(TopLevel))) {
        auto *item = new PremTreeItem(m_tree, QStringList{caption(name)});
        item->key = name;
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        addChildItems(item, name);
        item->setExpanded(true);
    }
}

void GroupWidget::addChildItems(QTreeWidgetItem *parent, const QString &name)
{
    for (const QString &childName : PermissionKeys::permissionChildKeys(name)) {
        auto *child = new PremTreeItem(parent, QStringList{caption(childName)});
        child->key = childName;
        // Every node below the top level can be ticked and starts ticked, meaning allowed. The
        // recursion goes as deep as PermissionKeys has child keys.
        child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
        child->setCheckState(0, Qt::Checked);
        addChildItems(child, childName);
    }
}

void GroupWidget::onItemChanged(QTreeWidgetItem *item, int column)
{
    // Returns at once while the code itself is setting ticks, so only user changes pass.
    if (!item || column != 0 || !m_itemChangesOn)
        return;
    // Top-level items have no check box, so a change to them only marks the form edited.
    if (item->flags() & Qt::ItemIsUserCheckable) {
        // A branch follows its node; nothing moves upward.
        m_itemChangesOn = false;
        setChildrenCheckState(item, item->checkState(0));
        m_itemChangesOn = true;
    }
    markEdited();
}

void GroupWidget::setChildrenCheckState(QTreeWidgetItem *item, Qt::CheckState state)
{
    // Every descendant takes the state, at any depth, but the item itself is left as it is.
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        child->setCheckState(0, state);
        setChildrenCheckState(child, state);
    }
}

void GroupWidget::setAllCheckState(Qt::CheckState state)
{
    // The previous value is restored rather than forced on, so a caller that already turned
    // changes off keeps them off.
    const bool was = m_itemChangesOn;
    m_itemChangesOn = false;
    // Only descendants change; the top-level nodes themselves have no check box.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        setChildrenCheckState(m_tree->topLevelItem(i), state);
    m_itemChangesOn = was;
}

PremTreeItem *GroupWidget::itemByKey(const QString &key) const
{
    QTreeWidgetItem *current = m_tree->invisibleRootItem();
    // Each underscore-separated part selects a child of the node found so far. For example,
    // Menu_Edit_Cut finds top node Menu, then its child Edit, then Cut.
    for (const QString &part : key.split(QLatin1Char('_'))) {
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < current->childCount() && !next; ++i) {
            // Every item in this tree is built as a PremTreeItem, which is what makes this cast
            // hold.
            auto *child = static_cast<PremTreeItem *>(current->child(i));
            if (child->key == part)
                next = child;
        }
        // A stored key naming a node that is not in the tree is logged and ignored.
        if (!next) {
            qDebug().noquote() << "Item not found: " + part;
            return nullptr;
        }
        current = next;
    }
    return current == m_tree->invisibleRootItem() ? nullptr : static_cast<PremTreeItem *>(current);
}

void GroupWidget::setCheckStateByKey(const QString &key, Qt::CheckState state)
{
    // The top-level nodes carry no check box, also when a stored key names one.
    PremTreeItem *item = itemByKey(key);
    if (item && (item->flags() & Qt::ItemIsUserCheckable))
        item->setCheckState(0, state);
}

void GroupWidget::loadPermissions(const QString &groupname)
{
    // Off during loading, so unticking a stored key neither unticks its children nor marks the
    // form edited. Each stored key is applied on its own.
    m_itemChangesOn = false;
    if (m_permissionsModel) {
        fetchAll(m_permissionsModel);
        const int groupColumn = m_permissionsModel->fieldIndex(QStringLiteral("groupname"));
        const int actionColumn = m_permissionsModel->fieldIndex(QStringLiteral("action"));
        // If either column is missing from the model, no rows are read and the tree stays fully
        // ticked.
        for (int row = 0; groupColumn >= 0 && actionColumn >= 0 && row < m_permissionsModel->rowCount(); ++row) {
            if (m_permissionsModel->data(m_permissionsModel->index(row, groupColumn)).toString() == groupname)
                setCheckStateByKey(m_permissionsModel->data(m_permissionsModel->index(row, actionColumn)).toString(),
                                   Qt::Unchecked);
        }
    }
    // Set back to on rather than restored to its previous value.
    m_itemChangesOn = true;
}

void GroupWidget::setValue(int row)
{
    const GroupAccount account = m_manager.groupAccount(row);
    lockName(row >= 0);
    UserName::showStored(m_nameEdit, account.groupname);
    m_descriptionEdit->setText(account.description);
    // The snapshot of the shown row; a new group has an empty one.
    m_shownValues = row >= 0 ? shownValues(row) : QVariantMap();
    m_shownName = account.groupname;
    // Ticking everything first clears the previous group's unticked nodes before this group's
    // stored keys are unticked.
    setAllCheckState(Qt::Checked);
    loadPermissions(account.groupname);
    // Comes last, after the name text and tick changes above, which may have marked the form
    // edited.
    setModified(false);
}

QStringList GroupWidget::deniedKeys() const
{
    QStringList keys;
    // Each top node's key is used as the prefix; a top node itself is never added.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        auto *top = static_cast<PremTreeItem *>(m_tree->topLevelItem(i));
        savePermissions(top, top->key, &keys);
    }
    return keys;
}

void GroupWidget::savePermissions(QTreeWidgetItem *item, const QString &parentKey, QStringList *keys) const
{
    for (int i = 0; i < item->childCount(); ++i) {
        auto *child = static_cast<PremTreeItem *>(item->child(i));
        // Child key X under prefix UserManagement gives UserManagement_X, the same form itemByKey
        // splits. A parent's key is appended before its children's.
        const QString key = parentKey + QLatin1Char('_') + child->key;
        if (child->checkState(0) == Qt::Unchecked)
            keys->append(key);
        savePermissions(child, key, keys);
    }
}

QString GroupWidget::nameColumn() const
{
    return QStringLiteral("groupname");
}

QVariantMap GroupWidget::shownValues(int row) const
{
    // A row without values, or a missing permissions model, leaves out the keys.
    QVariantMap values = m_manager.rowValues(row);
    if (values.isEmpty() || !m_permissionsModel)
        return values;
    // What the tree was loaded from: the group's keys as the model holds them.
    QStringList keys;
    const QString name = values.value(QStringLiteral("groupname")).toString();
    const int groupColumn = m_permissionsModel->fieldIndex(QStringLiteral("groupname"));
    const int actionColumn = m_permissionsModel->fieldIndex(QStringLiteral("action"));
    fetchAll(m_permissionsModel);
    for (int r = 0; groupColumn >= 0 && actionColumn >= 0 && r < m_permissionsModel->rowCount(); ++r) {
        if (m_permissionsModel->data(m_permissionsModel->index(r, groupColumn)).toString() == name)
            keys << m_permissionsModel->data(m_permissionsModel->index(r, actionColumn)).toString();
    }
    // Sorting makes the list independent of row order. storedValues builds the same list from
    // inside the change.
    keys.sort();
    values.insert(QStringLiteral("keys"), keys);
    return values;
}

QVariantMap GroupWidget::storedValues(UsersChange &change, const QString &name) const
{
    // An empty map means the change found no row of that name.
    QVariantMap values = TableManager::storedRow(change, QStringLiteral("groups"), QStringLiteral("groupname"), name);
    if (values.isEmpty())
        return values;
    QStringList keys;
    for (const QVariantList &row :
         change.read(QStringLiteral("SELECT action FROM permissions WHERE groupname = ?"), {name}))
        keys << row.value(0).toString();
    keys.sort();
    values.insert(QStringLiteral("keys"), keys);
    return values;
}

void GroupWidget::saveValue()
{
    if (m_readOnly)
        return;
    // A new group also needs UserManagement_AddGroup to be allowed.
    const bool existing = holdsExistingRow();
    if (!existing && !allows("UserManagement_AddGroup"))
        return;
    // A new group's name as typed (in capitals); an existing one keeps its
    // name as stored.
    const QString name = existing ? m_shownName : m_nameEdit->text().trimmed();
    // A name whose key is empty, such as one of only spaces, is refused.
    if (UserName::key(name).isEmpty()) {
        refuse(tr_("Please enter a group name!"));
        return;
    }
    if (!acceptNewName(existing, name))
        return;
    // Refused now, and again inside the change should the name be taken meanwhile.
    const char *const taken = QT_TR_NOOP("Group name already exists.");
    if (!acceptNameRow(m_manager.findRow(name), taken))
        return;
    GroupAccount account;
    account.groupname = name;
    account.description = m_descriptionEdit->text().trimmed();
    // The tree replaces the group's rows of the keys it shows; rows of other
    // keys stay.
    QStringList shownKeys;
    // Only keys containing an underscore, meaning nodes below the top level, are replaced. Rows
    // for top-level keys, or for keys the tree does not show, survive the save.
    for (const QString &key : PermissionKeys::allNodeKeys()) {
        if (key.contains(QLatin1Char('_')))
            shownKeys << key;
    }
    // Taken before runChange, so the lambda writes the ticks and the snapshot as they were when
    // Save was pressed.
    const QStringList denied = deniedKeys();
    const QVariantMap shown = m_shownValues;
    // A new group also needs UserManagement_AddGroup inside the change.
    QStringList needed{QStringLiteral("UserAct"), QStringLiteral("UserManagement_EditGroup")};
    if (!existing)
        needed << QStringLiteral("UserManagement_AddGroup");
    // The group's row and its denied keys are one change: a group is never
    // stored without the keys it is denied.
    const bool stored = runChange("Save group", needed, [&](UsersChange &change) {
        // When savedRowHolds refuses, the lambda returns without writing anything.
        if (!savedRowHolds(change, existing, shown, name, taken))
            return;
        GroupManager::writeGroup(change, account, existing, shownKeys, denied);
    }, name, 0);
    // Names change only when a group is added, so an edited existing group does not emit.
    if (stored && !existing)
        emit groupChanged(m_manager.groupNames());
}

void GroupWidget::delRow()
{
    if (!allows("UserManagement_DeleteGroup"))
        return;
    // The group goes with its denied keys, and its accounts as the database
    // holds them then lose it, all together or not at all.
    if (deleteShownRow(QT_TR_NOOP("Delete group"), QT_TR_NOOP("Administrator group cannot be deleted"),
                       QT_TR_NOOP("Do you want to delete group"), QStringLiteral("UserManagement_DeleteGroup"),
                       &GroupManager::removeGroup))
        emit groupChanged(m_manager.groupNames());
}

void GroupWidget::clearValue()
{
    // Adding a group needs the same permission as saving a new one.
    if (!allows("UserManagement_AddGroup"))
        return;
    // Runs before setValue(-1) wipes the form and the shown snapshot.
    maybeSave();
    setValue(-1);
}

void GroupWidget::applyDeniedItems(const QStringList &items)
{
    // Each denied action disables its control. A denied EditGroup makes the save button, the tree
    // and both edits read-only.
    setDeniedItems(items);
    if (items.contains(QStringLiteral("UserManagement_AddGroup")))
        m_addButton->setEnabled(false);
    if (items.contains(QStringLiteral("UserManagement_DeleteGroup")))
        m_deleteButton->setEnabled(false);
    if (items.contains(QStringLiteral("UserManagement_EditGroup")))
        makeReadOnly({m_saveButton, m_tree, m_nameEdit, m_descriptionEdit});
}
