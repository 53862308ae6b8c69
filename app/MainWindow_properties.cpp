// The property panel in the property dock: it shows the selection of the
// active document's shown side (or its card), follows the language and
// takes the property groups the user's permissions deny.

#include "app/MainWindow.h"

#include "editor/DrawScene.h"
#include "propertypanel/PropertyController.h"

#include <QDockWidget>

void MainWindow::createPropertyPanel()
{
    propertyPanel = new PropertyController(propertyDock);
    propertyDock->setWidget(propertyPanel);
    // An edit acts with its group's right as it stands then.
    propertyPanel->setRightJudge(rightsJudge());
}

void MainWindow::updateProperties()
{
    if (propertyPanel)
        propertyPanel->updateProperties(activeScene());
}

void MainWindow::retranslatePropertyPanel()
{
    if (propertyPanel)
        propertyPanel->retranslate();
}

// Denying locks the stored groups in the panel, now and whenever they are
// shown; lifting the denial gives them back to their own rules.
void MainWindow::applyPropertyGroupPermissions(bool denied)
{
    if (!propertyPanel || deniedPropertyGroups.isEmpty())
        return;
    if (denied)
        propertyPanel->denyPropertyGroups(deniedPropertyGroups);
    else
        propertyPanel->resetDeniedPropertyGroups(deniedPropertyGroups);
}
