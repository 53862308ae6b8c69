// The print command of the main window: every document gets its print job,
// and the print action prints the active document.

#include "app/MainWindow.h"

#include "editor/DrawView.h"
#include "printing/DocumentPrinter.h"

#include "core/AppTranslation.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

void MainWindow::attachPrintJob(DrawView *view)
{
    auto *printer = new DocumentPrinter(view);
    // Print comes back when the job has ended (judged once the event loop
    // runs: a job may end while its document is taken down).
    connect(printer, &DocumentPrinter::jobEnded, this, &MainWindow::actionInputsChanged);
    // A job is work the right to print protects: it stops when the right
    // goes, however it went (Print denied, the account turned off, its
    // group deleted).
    printer->setRightWatch([window = QPointer<MainWindow>(this)] {
        return window ? window->printRightGone() : QString();
    });
}

QString MainWindow::printRightGone() const
{
    if (!printAct || permits(printAct))
        return QString();
    const QString why = m_rightsLost.isEmpty()
                            ? tr_("your account does not allow %1 now.").arg(printAct->text().remove(QLatin1Char('&')))
                            : QString(m_rightsLost).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return tr_("Printing was stopped: %1").arg(why);
}

void MainWindow::judgePrintJobs()
{
    if (!mdiArea)
        return;
    const QList<QMdiSubWindow *> windows = mdiArea->subWindowList();
    for (QMdiSubWindow *window : windows) {
        if (DocumentPrinter *printer = DocumentPrinter::of(qobject_cast<DrawView *>(window->widget())))
            printer->judgeRight();
    }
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
