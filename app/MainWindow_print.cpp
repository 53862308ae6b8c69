// The print command of the main window: every document gets its print job,
// and the print action prints the active document.

#include "app/MainWindow.h"

#include "editor/DrawView.h"
#include "printing/DocumentPrinter.h"

#include <QAction>

void MainWindow::attachPrintJob(DrawView *view)
{
    new DocumentPrinter(view);
}

void MainWindow::on_print()
{
    DrawView *view = activeMdiChild();
    // The action is off while the document prints or printing is denied;
    // its shortcut must not start a second job either.
    if (!view || !printAct || !printAct->isEnabled() || !permits(printAct) || view->m_bPrinting)
        return;
    // The print options dialog prints with the right as it stands when its
    // Print is pressed.
    const ActionRights::Scope scope({printAct->objectName()}, rightsJudge());
    if (DocumentPrinter *printer = DocumentPrinter::of(view))
        printer->on_print();
}
