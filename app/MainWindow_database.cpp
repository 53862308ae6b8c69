// Database commands of the main window and the record dock: connecting and
// disconnecting the active document's data source, the record table with
// its check boxes and sortable header, the fields of the current record,
// moving the current record, refreshing and sorting. Every change of the
// binding, the ticks, the order and the current row is an undo command on
// the document's stack.

#include "app/MainWindow.h"

#include "core/AppTranslation.h"
#include "core/RecordText.h"
#include "core/UiPrompt.h"
#include "database/CheckableHeaderView.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbFilterDlg.h"
#include "database/DbFindDlg.h"
#include "database/DbUndoCommands.h"
#include "database/RowProgress.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "printing/PrintRuns.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QDataWidgetMapper>
#include <QDebug>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QSqlError>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QUndoStack>

namespace {

constexpr QItemSelectionModel::SelectionFlags kRowSelection =
    QItemSelectionModel::Select | QItemSelectionModel::Current | QItemSelectionModel::Rows;

// Tells that the bound table cannot be read (its file is gone, or the
// reader's reason), in the words of the binding's read failures.
void showUnreadableSource(DrawView *view, const QSqlError &error)
{
    const DBControl &binding = view->m_dbControl;
    const int sourceType = binding.m_model ? binding.m_model->m_sourceType : int(DbTextFile);
    UiPrompt::critical(nullptr, tr_("Database Error"),
                       binding.readFailureText(sourceType, CheckableTableModel::errorText(error)));
}

// Find and Filter judge the records as they were read, with the kinds of
// their columns, and read nothing: a table whose source could not be read
// at the last reload has no records to find or filter in, which is told.
bool recordsUnknown(DrawView *view, CheckableTableModel *model)
{
    if (model->recordsKnown())
        return false;
    showUnreadableSource(view, model->lastSelectError().isValid() ? model->lastSelectError() : model->lastError());
    return true;
}

} // namespace

CheckableTableModel *MainWindow::activeRecordModel() const
{
    DrawView *view = activeMdiChild();
    return view ? view->m_dbControl.m_model : nullptr;
}

// ---------------------------------------------------------------------------
// Connecting

void MainWindow::on_db_connect()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!permits(dbConnectAct)) {
        // A refused toggle keeps the state the document has.
        if (action == dbConnectAct)
            updateDBActions(activeRecordModel() != nullptr);
        return;
    }
    DrawView *view = activeMdiChild();
    if (!view) {
        UiPrompt::warning(this, tr_("error"), tr_("No Document."));
        updateDBActions(false);
        return;
    }
    if (action && !action->isChecked()) {
        on_db_disconnect();
        return;
    }
    // A printing document keeps its binding, as Disconnect does.
    if (PrintRuns::refuseChange(this, view)) {
        if (action)
            action->setChecked(view->m_dbControl.isOpen());
        updateDBActions(view->m_dbControl.isOpen());
        return;
    }
    // What the document stores now (a data source it kept without being
    // able to open it) comes back with the undo of the connect.
    const DBControl::Stored before = view->m_dbControl.stored();
    const ActionRights::Scope scope({dbConnectAct->objectName()}, rightsJudge());
    if (view->m_dbControl.connectWithWizard(this, DBControl::AllSources)) {
        view->undoStack()->push(new DbConnectCommand(view, before));
    } else {
        if (action)
            action->setChecked(false);
        updateDBActions(false);
        updateProperties();
    }
    if (databaseDock && recordView)
        databaseDock->raise();
}

void MainWindow::on_db_disconnect()
{
    DrawView *view = activeMdiChild();
    if (!view || !permits(dbConnectAct))
        return;
    if (PrintRuns::refuseChange(this, view)) {
        if (auto *action = qobject_cast<QAction *>(sender()))
            action->setChecked(true);
        updateDBActions(true);
        return;
    }
    // A document without an open binding has nothing to undo; the dock is
    // only tidied.
    if (!view->m_dbControl.isOpen()) {
        db_disconnect(view);
        return;
    }
    view->undoStack()->push(new DbConnectCommand(view, false));
}

void MainWindow::db_remapping(DrawView *activeView)
{
    CheckableTableModel *model = activeView ? activeView->m_dbControl.m_model : nullptr;
    if (!model) {
        qDebug() << "MainWindow::on_db_connect(tableModel is null)";
        updateDBActions(false);
        return;
    }
    // The record table and its mapper made anew show the document's records
    // as they are: what they set on the way is not the operator's (see
    // showingRecords).
    const QScopedValueRollback<bool> showing(showingRecords, true);
    const QString title = tr_("Database") + QStringLiteral("--") + activeView->m_dbControl.m_tableName;
    const QStringList columns = CheckableTableModel::fieldNames(model);
    const int savedRow = model->m_currentRow;

    if (recordView) {
        unhookRecordView();
    } else {
        recordView = new QTableView(this);
        recordView->setAlternatingRowColors(true);
        recordView->setSelectionBehavior(QAbstractItemView::SelectRows);
        recordView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        recordView->setSelectionMode(QAbstractItemView::SingleSelection);
        auto *header = new CheckableHeaderView(recordView);
        recordView->setHorizontalHeader(header);
        header->setSectionsClickable(true);
    }
    auto *header = static_cast<CheckableHeaderView *>(recordView->horizontalHeader());
    setRecordViewModel(model);
    header->setChecked(model->m_bAllChecked);
    // The arrow shows the order this document's rows are in (none where
    // they are in the source's own), not the last document's.
    const CheckableTableModel::QueryState order = model->queryState();
    header->slotHeaderClick(order.sortColumn, order.sortOrder);
    connect(header, &QHeaderView::sectionClicked, this, &MainWindow::db_sortByView);
    connect(header, &CheckableHeaderView::checked, this, &MainWindow::db_setTableModelCheckAll);
    connect(model, &CheckableTableModel::sortItemOrder, header, &CheckableHeaderView::slotHeaderClick);

    createDatabaseDock();
    if (databaseDock && recordView) {
        QWidget *shown = dbMonitorAct->isChecked() ? static_cast<QWidget *>(recordView) : fieldValueView;
        databaseDock->setWidget(shown);
        shown->show();
        databaseDock->setWindowTitle(title);
    }
    rebuildRecordMapper();
    emit activeView->databaseFieldNameChanged(columns);
    // The record current before is the one shown: the table's row, the
    // fields, the mapper and the bound items.
    dbIndexChanged(savedRow);
    updateDBActions(true);
    updateProperties();
}

void MainWindow::unhookRecordView()
{
    if (!recordView)
        return;
    auto *header = static_cast<CheckableHeaderView *>(recordView->horizontalHeader());
    disconnect(header, &QHeaderView::sectionClicked, this, &MainWindow::db_sortByView);
    disconnect(header, &CheckableHeaderView::checked, this, &MainWindow::db_setTableModelCheckAll);
    if (auto *model = qobject_cast<CheckableTableModel *>(recordView->model()))
        disconnect(model, &CheckableTableModel::sortItemOrder, header, &CheckableHeaderView::slotHeaderClick);
    setRecordViewModel(nullptr);
}

void MainWindow::setRecordViewModel(QAbstractItemModel *model)
{
    // The view makes a selection model for every model it is given; the
    // one it had goes.
    QItemSelectionModel *previous = recordView->selectionModel();
    recordView->setModel(model);
    if (previous && previous != recordView->selectionModel())
        delete previous;
}

void MainWindow::showRecordRow(CheckableTableModel *model, int row)
{
    if (!recordView || !recordView->selectionModel() || recordView->model() != model)
        return;
    // After a reload the view still scrolls over the rows it had before;
    // laid out first, it can bring the row into sight.
    recordView->doItemsLayout();
    const QModelIndex index = model->index(row, 0);
    recordView->selectionModel()->setCurrentIndex(index, kRowSelection);
    if (index.isValid())
        recordView->scrollTo(index);
}

void MainWindow::releaseRecordViews()
{
    delete recordMapper;
    recordMapper = nullptr;
    if (recordView) {
        unhookRecordView();
        delete recordView;
        recordView = nullptr;
    }
}

void MainWindow::db_disconnect(DrawView *activeView)
{
    if (!activeView || activeView != activeMdiChild())
        return;
    deleteFieldValueView();
    if (recordMapper)
        recordMapper->clearMapping();
    releaseRecordViews();
    emit activeView->databaseDisconnected();
    activeView->m_dbControl.disconnectDatabase();
    if (dbConnectAct->isChecked()) {
        setRibbonButtonState(QStringLiteral("s5"), dbConnectAct, false, QStringLiteral("Disconnect"),
                             QStringLiteral("Connect"));
    }
    if (databaseDock)
        databaseDock->setWindowTitle(tr_("Database"));
    updateDBActions(false);
}

void MainWindow::deleteFieldValueView()
{
    if (fieldValueView) {
        fieldValueView->setModel(nullptr);
        delete fieldValueView;
        fieldValueView = nullptr;
    }
    if (fieldValueModel) {
        fieldValueModel->clear();
        delete fieldValueModel;
        fieldValueModel = nullptr;
    }
}

// ---------------------------------------------------------------------------
// The current record

void MainWindow::rebuildRecordMapper()
{
    if (recordMapper) {
        recordMapper->clearMapping();
        delete recordMapper;
        recordMapper = nullptr;
    }
    CheckableTableModel *model = activeRecordModel();
    if (!model || !recordView)
        return;
    const QScopedValueRollback<bool> showing(showingRecords, true);
    recordMapper = new QDataWidgetMapper(this);
    recordMapper->setModel(model);
    connect(recordView->selectionModel(), &QItemSelectionModel::currentRowChanged, recordMapper,
            &QDataWidgetMapper::setCurrentModelIndex);
    connect(recordMapper, &QDataWidgetMapper::currentIndexChanged, this, &MainWindow::onMapperRowChanged);
    // Made anew, it stands on the current record, not on the first row.
    recordMapper->setCurrentIndex(model->m_currentRow);
}

void MainWindow::onMapperRowChanged(int row)
{
    DrawView *view = activeMdiChild();
    CheckableTableModel *model = view ? view->m_dbControl.m_model : nullptr;
    // Only the operator's moves are steps: not what the record table and
    // its mapper set while they are made anew or follow a step, nor the
    // rows a print run shows.
    if (!model || showingRecords || row == model->m_currentRow || view->m_bPrinting)
        return;
    view->undoStack()->push(new SetDbCurrentIndexCommand(view, model->m_currentRow, row, true));
}

void MainWindow::dbIndexChanged(int curRow)
{
    DrawView *view = activeMdiChild();
    CheckableTableModel *model = view ? view->m_dbControl.m_model : nullptr;
    if (!model)
        return;
    model->m_currentRow = curRow;
    const QScopedValueRollback<bool> showing(showingRecords, true);
    showRecordRow(model, curRow);
    showRecordFields(curRow);
    emit view->databaseSelectionChanged(model->record(curRow));
}

void MainWindow::showRecordFields(int row)
{
    CheckableTableModel *model = activeRecordModel();
    if (!fieldValueModel || !model)
        return;
    updateDBIndexActions(row, model->rowCount() - 1);
    fieldValueModel->removeRows(0, fieldValueModel->rowCount());
    const QSqlRecord record = model->record(row);
    for (int i = 0; i < record.count(); ++i) {
        // As the record table shows it and a bound card item prints it.
        const QString value = RecordText::of(record.value(i));
        fieldValueModel->insertRow(i, {new QStandardItem(record.fieldName(i)), new QStandardItem(value)});
    }
    itemSelected();
}

void MainWindow::followPrintedRow(int row)
{
    auto *sender = qobject_cast<DrawView *>(this->sender());
    DrawView *active = activeMdiChild();
    CheckableTableModel *model = active ? active->m_dbControl.m_model : nullptr;
    if (!active || !model)
        return;
    if (sender != active || !active->m_bPrinting) {
        qDebug() << "View is different. senderView:" << sender << ", activeView:" << active;
        return;
    }
    showRecordRow(model, row);
    showRecordFields(row);
    emit active->databaseSelectionChanged(model->record(row));
}

void MainWindow::on_db_first()
{
    if (recordMapper && permits(dbFirstAct))
        recordMapper->toFirst();
}

void MainWindow::on_db_previous()
{
    if (recordMapper && permits(dbPrevAct))
        recordMapper->toPrevious();
}

void MainWindow::on_db_next()
{
    if (recordMapper && permits(dbNextAct))
        recordMapper->toNext();
}

void MainWindow::on_db_last()
{
    if (recordMapper && permits(dbLastAct))
        recordMapper->toLast();
}

// ---------------------------------------------------------------------------
// Ticks, order, reloading

void MainWindow::db_setTableModelDataCheck(const QModelIndex &index, const QVariant &value)
{
    DrawView *view = activeMdiChild();
    if (!view || index.model() != view->m_dbControl.m_model)
        return;
    view->undoStack()->push(new DbSetRowCheckCommand(view, index, value));
}

void MainWindow::db_setTableModelCheckAll(bool bisCheck)
{
    if (DrawView *view = activeMdiChild())
        view->undoStack()->push(new DbSetCheckAllCommand(view, bisCheck));
}

void MainWindow::withRecordProgress(CheckableTableModel *model, const std::function<void()> &step)
{
    RowProgress own(this, tr_("Reading the records..."));
    model->setProgress(m_recordProgress ? m_recordProgress : &own);
    step();
    model->setProgress(nullptr);
}

void MainWindow::db_sortByView(int logicIndex)
{
    DrawView *view = activeMdiChild();
    CheckableTableModel *model = view ? view->m_dbControl.m_model : nullptr;
    if (!model || !recordMapper)
        return;
    withRecordProgress(model, [&] {
        if (!activeScene()) {
            model->sortbyView(logicIndex);
            view->m_dbControl.tellReadFailure();
            return;
        }
        // The record current before the click stays current in the new
        // order.
        DbReadingStep::push(view->undoStack(),
                            new DbSortFilterCommand(view, logicIndex, model->nextSortOrder(logicIndex), QString(), {},
                                                    DbSortFilterCommand::KeepCurrentRecord));
    });
}

void MainWindow::on_db_refresh()
{
    DrawView *view = permits(dbRefreshAct) ? activeMdiChild() : nullptr;
    CheckableTableModel *model = view ? view->m_dbControl.m_model : nullptr;
    if (!model)
        return;
    // Where the table cannot be read, the operator learns why (the step
    // does so for a document with a card scene).
    withRecordProgress(model, [&] {
        if (activeScene()) {
            DbReadingStep::push(view->undoStack(), new DbRefreshCommand(view));
        } else {
            model->refresh();
            view->m_dbControl.tellReadFailure();
        }
    });
}

void MainWindow::on_db_monitor()
{
    if (!permits(dbMonitorAct))
        return;
    if (databaseDock && recordView) {
        QWidget *shown = dbMonitorAct->isChecked() ? static_cast<QWidget *>(recordView) : fieldValueView;
        if (shown) {
            databaseDock->setWidget(shown);
            shown->show();
        }
        return;
    }
    // No record table to show: the action is judged off.
    updateActions();
}

void MainWindow::on_db_find()
{
    CheckableTableModel *model = permits(dbFindAct) ? activeRecordModel() : nullptr;
    if (!model || !recordMapper || recordsUnknown(activeMdiChild(), model))
        return;
    DbFindDlg dialog(nullptr);
    // A record found becomes current with the right to Find as it stands then.
    connect(&dialog, &DbFindDlg::selectChanged, recordMapper, [this](int row) {
        if (recordMapper && allowsNow({dbFindAct->objectName()}, true))
            recordMapper->setCurrentIndex(row);
    });
    dialog.setModel(model);
    UiPrompt::exec(&dialog);
}

void MainWindow::on_db_filter()
{
    DrawView *view = permits(dbFilterAct) ? activeMdiChild() : nullptr;
    CheckableTableModel *model = view ? view->m_dbControl.m_model : nullptr;
    if (!model || !recordMapper || recordsUnknown(view, model))
        return;
    DbFilterDlg dialog(nullptr);
    if (!dialog.setModel(model))
        return;
    // The filter applies with the right as it stands when the dialog has
    // answered, however long it was open.
    if (UiPrompt::exec(&dialog) != QDialog::Accepted || !allowsNow({dbFilterAct->objectName()}, true))
        return;
    // The document goes on with the records the dialog judged (read anew
    // by its Reset, or the document's own), so that its rows, ticks and
    // current row name the same records.
    if (dialog.model())
        model->holdRowsOf(*dialog.model());
    withRecordProgress(model, [&] {
        if (activeScene()) {
            // The dialog's query as it stands (also an emptied filter or an
            // unsorted table), its ticks and its current row, as one step.
            DbReadingStep::push(view->undoStack(),
                                new DbSortFilterCommand(view, dialog.queryState(), dialog.ticks(), dialog.currentRow()));
        } else {
            model->restoreQueryState(dialog.queryState());
            view->m_dbControl.tellReadFailure();
        }
    });
}
