// The print command of the main window: every document gets its print job,
// and the print action prints the active document.

#include "app/MainWindow.h"

#include "editor/DrawView.h"
#include "printing/DocumentPrinter.h"

#include <QAction>

void MainWindow::attachPrintJob(DrawView *view)
{
    auto *printer = new DocumentPrinter(view);
    // Print comes back when the job has ended (judged once the event loop
    // runs: a job may end while its document is taken down).
    connect(printer, &DocumentPrinter::jobEnded, this, &MainWindow::actionInputsChanged);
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
    // A job started is no second job: Print is off while it runs.
    updateActions();
}
