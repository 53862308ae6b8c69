// Smart-card commands of the main window: the Mifare, NTAG and SLE4442/4428
// write-list dialogs of the active document's front side.

#include "app/MainWindow.h"

#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "smartcardui/Card4442Dialog.h"
#include "smartcardui/MifareDialog.h"
#include "smartcardui/NtagDialog.h"

namespace {

// Runs a write-list dialog on the front side of a document: with the
// column names of its data source while that is open, modally; when the
// dialog goes, its list returns to the side (an undo step when it changed).
template <typename Dialog>
void runWriteListDialog(DrawView *view, QWidget *parent)
{
    if (!view)
        return;
    DrawScene *front = view->frontScene();
    if (!front)
        return;
    QStringList columns;
    if (view->m_dbControl.isOpen())
        columns = CheckableTableModel::fieldNames(view->m_dbControl.m_model);
    Dialog dialog(columns, parent);
    dialog.setScene(front);
    UiPrompt::exec(&dialog);
}

} // namespace

// Each dialog's work (its list into the document, a file, the card in the
// station) acts with the right of its action as it stands then.
void MainWindow::cardM1()
{
    if (!permits(cardM1Act))
        return;
    const ActionRights::Scope scope({cardM1Act->objectName()}, rightsJudge());
    runWriteListDialog<MifareDialog>(activeMdiChild(), this);
}

void MainWindow::cardUl()
{
    if (!permits(cardUlAct))
        return;
    const ActionRights::Scope scope({cardUlAct->objectName()}, rightsJudge());
    runWriteListDialog<NtagDialog>(activeMdiChild(), this);
}

void MainWindow::card4442()
{
    if (!permits(card4442Act))
        return;
    const ActionRights::Scope scope({card4442Act->objectName()}, rightsJudge());
    runWriteListDialog<Card4442Dialog>(activeMdiChild(), this);
}
