// Command slots of the main window whose behaviour is built with the editing,
// database, print, smart-card and user-account commands. Until then they do
// nothing; "Card Setting" and "Test Tool" stay without effect for good.

#include "app/MainWindow.h"

#include "app/AppResources.h"

void MainWindow::cardset() {}
void MainWindow::deleteItem() {}
void MainWindow::on_cut() {}
void MainWindow::on_copy() {}
void MainWindow::on_paste() {}
void MainWindow::on_duplicate() {}
void MainWindow::dataChanged() {}
void MainWindow::on_selectAll() {}
void MainWindow::on_deleteAll() {}
void MainWindow::on_fitToCard() {}
void MainWindow::undo() {}
void MainWindow::redo() {}
void MainWindow::on_rectfitContent() {}
void MainWindow::itemSelected() {}
void MainWindow::itemMoved(QGraphicsItem *, QPointF, bool) {}
void MainWindow::itemAdded(QGraphicsItem *) {}
void MainWindow::itemRotate(QGraphicsItem *, double) {}
void MainWindow::itemResize(QGraphicsItem *, int, QPointF) {}
void MainWindow::itemControl(QGraphicsItem *, int, QPointF, QPointF) {}
void MainWindow::on_aglin_triggered() {}
void MainWindow::on_actionBringToFront_triggered() {}
void MainWindow::on_actionSendToBack_triggered() {}
void MainWindow::on_actionBringForward_triggered() {}
void MainWindow::on_actionSendBackward_triggered() {}
void MainWindow::on_group_triggered() {}
void MainWindow::on_unGroup_triggered() {}
void MainWindow::zoomIn() {}
void MainWindow::zoomOut() {}
void MainWindow::changeViewMode() {}
void MainWindow::ruler() {}
void MainWindow::grid() {}
void MainWindow::changeLayout() {}
void MainWindow::addShape() {}
void MainWindow::updateProperties() {}
void MainWindow::changeSide(int) {}

void MainWindow::on_db_connect() {}
void MainWindow::on_db_disconnect() {}
void MainWindow::on_db_first() {}
void MainWindow::on_db_previous() {}
void MainWindow::on_db_next() {}
void MainWindow::on_db_last() {}
void MainWindow::on_db_refresh() {}
void MainWindow::on_db_find() {}
void MainWindow::on_db_monitor() {}
void MainWindow::on_db_filter() {}
void MainWindow::dbIndexChanged(int) {}
void MainWindow::db_remapping(DrawView *) {}
void MainWindow::db_disconnect(DrawView *) {}
void MainWindow::db_sortByView(int) {}
void MainWindow::db_setTableModelDataCheck(const QModelIndex &, const QVariant &) {}
void MainWindow::db_setTableModelCheckAll(bool) {}
void MainWindow::followPrintedRow(int) {}

void MainWindow::userAccount() {}
void MainWindow::on_print() {}
void MainWindow::testTool() {}
void MainWindow::cardMag() {}
void MainWindow::cardM1() {}
void MainWindow::cardUl() {}
void MainWindow::card4442() {}
void MainWindow::onlineUpdate() {}

void MainWindow::updateActions() {}

void MainWindow::on_func_test_triggered()
{
    loadStyleSheet();
}
