// The online update command.

#include "app/MainWindow.h"

#include "app/CheckUpdateDialog.h"
#include "core/UiPrompt.h"

void MainWindow::onlineUpdate()
{
    CheckUpdateDialog dialog;
    UiPrompt::exec(&dialog);
}
