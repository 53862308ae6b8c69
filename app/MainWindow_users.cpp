// Main-window side of users and login: the permissions of the logged-in
// user's group and the user-account command.

#include "app/MainWindow.h"

#include "app/QRibbonButton.h"
#include "editor/DrawTool.h"

#include <QAction>
#include <QDockWidget>
#include <QToolBar>

namespace {

const char *const LanguageButton = "languageBtn";
// The property group that holds position, size, rotation and lock: denying it
// also stops geometry edits through the selection handles.
const char *const BasicGroup = "Basic";

} // namespace

void MainWindow::applyPermissions(const QStringList &menuActions, const QStringList &propertyGroups,
                                  const QStringList &docks, const QStringList &dialogItems, bool reset)
{
    if (reset)
        resetPermissions();

    deniedActions = menuActions;
    for (const QString &name : menuActions) {
        if (name.isEmpty())
            continue;
        if (QAction *action = findChild<QAction *>(name))
            action->setEnabled(false);
    }
    if (menuActions.contains(QLatin1String(LanguageButton)) && m_languageButton)
        m_languageButton->setEnabled(false);

    deniedPropertyGroups = propertyGroups;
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

void MainWindow::resetPermissions()
{
    for (const QString &name : qAsConst(deniedActions)) {
        if (name.isEmpty())
            continue;
        if (QAction *action = findChild<QAction *>(name))
            action->setEnabled(true);
    }
    if (deniedActions.contains(QLatin1String(LanguageButton)) && m_languageButton)
        m_languageButton->setEnabled(true);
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

void MainWindow::userAccount() {}
