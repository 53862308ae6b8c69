// Main-window side of users and login: the permissions of the logged-in
// user's group and the user-account command.

#include "app/MainWindow.h"

#include "app/QRibbonButton.h"
#include "core/UiPrompt.h"
#include "editor/DrawTool.h"
#include "users/QUserPermissionDialog.h"

#include <QAction>
#include <QDockWidget>
#include <QToolBar>

namespace {

const char *const LanguageButton = "languageBtn";
// The property group that holds position, size, rotation and lock: denying it
// also stops geometry edits through the selection handles.
const char *const BasicGroup = "Basic";

// Switches the named actions (and the language button) on or off; names that
// match no action are ignored.
void setNamedActionsEnabled(MainWindow *window, const QStringList &names, bool enabled)
{
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        if (QAction *action = window->findChild<QAction *>(name))
            action->setEnabled(enabled);
    }
    if (names.contains(QLatin1String(LanguageButton)) && window->m_languageButton)
        window->m_languageButton->setEnabled(enabled);
}

// Rights that an action needs besides its own: the Webcam tool draws a
// picture item, so a group denied the Image tool is denied it too (the
// group editor offers the Webcam tool no node of its own).
const QList<QPair<const char *, const char *>> &impliedDenials()
{
    static const QList<QPair<const char *, const char *>> pairs = {{"imageAct", "camAct"}};
    return pairs;
}

// The actions denied by the lists and by what they imply.
QStringList withImpliedDenials(QStringList denied)
{
    for (const auto &pair : impliedDenials()) {
        const QString implied = QLatin1String(pair.second);
        if (denied.contains(QLatin1String(pair.first)) && !denied.contains(implied))
            denied.append(implied);
    }
    return denied;
}

// The dock of the item list.
const char *const ItemListDock = "ItemList";

} // namespace

void MainWindow::applyPermissions(const QStringList &menuActions, const QStringList &propertyGroups,
                                  const QStringList &docks, const QStringList &dialogItems, bool reset)
{
    if (reset)
        resetPermissions();

    deniedActions = withImpliedDenials(menuActions);
    setNamedActionsEnabled(this, deniedActions, false);

    deniedPropertyGroups = propertyGroups;
    applyPropertyGroupPermissions(true);
    if (propertyGroups.contains(QLatin1String(BasicGroup)))
        DrawTool::editingAllowed = false;

    deniedDialogItems = dialogItems;
    applyDialogItemPermissions(dialogItems);

    deniedDocks = docks;
    for (const QString &name : docks) {
        if (QWidget *dock = deniedDockWidget(name))
            dock->setEnabled(false);
    }

    if (!reset)
        createRibbon();
    else
        updateRibbonState();
}

bool MainWindow::permits(const QAction *action) const
{
    return action && permits(action->objectName());
}

bool MainWindow::permits(const QString &name) const
{
    return !deniedActions.contains(name);
}

bool MainWindow::permits(EditRight right) const
{
    switch (right) {
    case EditRight::Save:
        return permits(SaveAct);
    case EditRight::SaveAs:
        return permits(SaveAsAct);
    case EditRight::AddPicture:
        return permits(imageAct);
    case EditRight::TakePhoto:
        return permits(camAct);
    case EditRight::Restack:
        // A drag in the item list moves one item up past others, which move
        // down: both stacking steps, in the dock the list is in.
        return permits(bringForwardAct) && permits(sendBackwardAct)
               && !deniedDocks.contains(QLatin1String(ItemListDock));
    }
    return false;
}

void MainWindow::resetPermissions()
{
    setNamedActionsEnabled(this, deniedActions, true);
    applyPropertyGroupPermissions(false);
    if (deniedPropertyGroups.contains(QLatin1String(BasicGroup)))
        DrawTool::editingAllowed = true;
    applyDialogItemPermissions(QStringList());
    for (const QString &name : qAsConst(deniedDocks)) {
        if (QWidget *dock = deniedDockWidget(name))
            dock->setEnabled(true);
    }
}

QWidget *MainWindow::deniedDockWidget(const QString &name) const
{
    if (name == QLatin1String("ItemList"))
        return itemListDock;
    if (name == QLatin1String("ImageCrop"))
        return imageCropDock;
    if (name == QLatin1String("AlignToolBar"))
        return alignToolBar;
    if (name == QLatin1String("DatabaseDock"))
        return databaseDock;
    return nullptr;
}

void MainWindow::userAccount()
{
    if (!permits(UserAct))
        return;
    QUserPermissionDialog dialog(nullptr);
    dialog.setDeniedItems(deniedDialogItems);
    UiPrompt::exec(&dialog);
}
