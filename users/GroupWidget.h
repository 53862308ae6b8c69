#pragma once

#include "users/AccountPage.h"
#include "users/GroupManager.h"

#include <QMap>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class PremTreeItem;

// The "Groups" page of the user account dialog: the groups table, a form for
// one group, and the group's permissions as a tree of check boxes (ticked:
// allowed; an unticked node is stored as a denied key).
class GroupWidget : public AccountPage
{
    Q_OBJECT
public:
    GroupWidget(QSqlTableModel *groupsModel, QSqlTableModel *permissionsModel, QWidget *parent = nullptr);

    void applyDeniedItems(const QStringList &items);

    GroupManager &manager() { return m_manager; }
    QTreeWidget *tree() const { return m_tree; }
    QLineEdit *descriptionEdit() const { return m_descriptionEdit; }
    // The item of a key (Menu_Edit_Cut), or null.
    PremTreeItem *itemByKey(const QString &key) const;

protected:
    QString nameColumn() const override;
    QString tableName() const override { return QStringLiteral("groups"); }
    int rowOfName(const QString &name) const override { return name.isEmpty() ? -1 : m_manager.findRow(name); }
    QVariantMap shownValues(int row) const override;
    QVariantMap storedValues(UsersChange &change, const QString &name) const override;

public slots:
    void setValue(int row) override;
    void clearValue();
    void saveValue() override;
    void delRow();
    void onItemChanged(QTreeWidgetItem *item, int column);

signals:
    void groupChanged(QStringList groupnames);

private:
    void buildCaptions();
    void buildPermissionTree();
    void addChildItems(QTreeWidgetItem *parent, const QString &name);
    void setChildrenCheckState(QTreeWidgetItem *item, Qt::CheckState state);
    void setAllCheckState(Qt::CheckState state);
    void setCheckStateByKey(const QString &key, Qt::CheckState state);
    void loadPermissions(const QString &groupname);
    // The keys of the unticked nodes, depth first, a parent before its children.
    QStringList deniedKeys() const;
    void savePermissions(QTreeWidgetItem *item, const QString &parentKey, QStringList *keys) const;
    QString caption(const QString &name) const;

    GroupManager m_manager;
    QMap<QString, QString> m_captions;
    QSqlTableModel *m_permissionsModel = nullptr;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_descriptionLabel = nullptr;
    QLineEdit *m_descriptionEdit = nullptr;
    bool m_itemChangesOn = true;
    QStringList m_columnNames;
    QStringList m_visibleColumns;
};
