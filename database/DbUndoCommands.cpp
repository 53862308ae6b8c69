#include "database/DbUndoCommands.h"

#include "core/AppEvent.h"
#include "core/AppTranslation.h"
#include "database/DBControl.h"
#include "database/DbDocument.h"

#include <QScopeGuard>
#include <QSqlRecord>

#include <memory>

namespace {

CheckableTableModel *modelOf(DbDocument *document)
{
    DBControl *binding = document ? document->dbControl() : nullptr;
    return binding ? binding->m_model : nullptr;
}

void announceRow(int row)
{
    emit AppEvent::instance()->changeDbIndexSignal(row);
}

// Exactly the saved ticks come back (no row for an empty set).
void restoreChecks(CheckableTableModel *model, const CheckableTableModel::Ticks &ticks)
{
    if (ticks.rows.isEmpty())
        model->checkAll(false);
    model->setTicks(ticks);
}

// How a step's reading of the table went (the model's last select, sort or
// refresh), told either way: why it could not read, or what changed in the
// table since it was read before and what of the query went with it.
enum class Reading {
    // It read.
    Done,
    // It changed nothing, and may when tried again (it was cancelled, or a
    // wait on another program ended): the step stays where it was, and a
    // step being pushed is not added.
    Stays,
    // A step on the stack whose table cannot be read as it stands: the
    // records stay as they are, and the step goes on without them, so that
    // it never holds the steps below it.
    GoesOn
};

Reading readingOf(DbDocument *document, CheckableTableModel *model, bool onStack)
{
    const bool goesOn = onStack && model->unchanged() && !model->unchangedForNow();
    if (DBControl *binding = document->dbControl())
        binding->tellReadFailure(goesOn);
    if (!model->unchanged())
        return Reading::Done;
    return goesOn ? Reading::GoesOn : Reading::Stays;
}

QSqlRecord recordAt(const CheckableTableModel *model, int row)
{
    if (!model || row < 0 || row >= model->rowCount())
        return QSqlRecord();
    return model->record(row);
}

QSqlRecord currentRecord(const CheckableTableModel *model)
{
    return recordAt(model, model->m_currentRow);
}

// The row that shows a step's record now: the row it had where that row
// shows it still; the first row where no row does. Without a record (the
// step had no row inside the table) the row as it was.
int rowNow(const CheckableTableModel *model, const QSqlRecord &record, int row)
{
    if (record.isEmpty())
        return row;
    return qMax(0, model->rowOfRecord(record, row));
}

} // namespace

// ---------------------------------------------------------------------------

DbReadingStep::DbReadingStep(DbDocument *document, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pView(document)
{
}

bool DbReadingStep::push(QUndoStack *stack, DbReadingStep *step)
{
    step->redo();
    if (step->isObsolete()) {
        delete step;
        return false;
    }
    step->m_pass = true;
    stack->push(step);
    return true;
}

void DbReadingStep::stay(bool undoing)
{
    if (!undoing && !m_pushed) {
        setObsolete(true);
        return;
    }
    QUndoStack *stack = m_pView ? m_pView->dbUndoStack() : nullptr;
    if (!stack)
        return;
    m_pass = true;
    // The stack has moved once it announces its new index: the opposite
    // move, on this step only, puts it back.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(stack, &QUndoStack::indexChanged, stack, [this, stack, once, undoing](int index) {
        QObject::disconnect(*once);
        const bool onThisStep = undoing ? stack->command(index) == this : stack->command(index - 1) == this;
        if (!onThisStep) {
            m_pass = false;
            return;
        }
        if (undoing)
            stack->redo();
        else
            stack->undo();
    });
}

bool DbReadingStep::passing()
{
    const bool pass = m_pass;
    m_pass = false;
    return pass;
}

// ---------------------------------------------------------------------------

SetDbCurrentIndexCommand::SetDbCurrentIndexCommand(DbDocument *document, int oldRow, int newRow, bool canMerge,
                                                   QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pView(document)
    , m_newRow(newRow)
    , m_oldRow(oldRow)
    , m_newRecord(recordAt(modelOf(document), newRow))
    , m_oldRecord(recordAt(modelOf(document), oldRow))
    , m_bCanMerge(canMerge)
{
}

void SetDbCurrentIndexCommand::moveTo(int row, const QSqlRecord &record)
{
    if (const CheckableTableModel *model = modelOf(m_pView))
        row = rowNow(model, record, row);
    announceRow(row);
    updateText(row);
}

void SetDbCurrentIndexCommand::updateText(int row)
{
    setText(QStringLiteral("%1 : %2").arg(tr_("Database row"), QString::number(row)));
}

void SetDbCurrentIndexCommand::redo()
{
    moveTo(m_newRow, m_newRecord);
}

void SetDbCurrentIndexCommand::undo()
{
    moveTo(m_oldRow, m_oldRecord);
}

bool SetDbCurrentIndexCommand::mergeWith(const QUndoCommand *other)
{
    if (other->id() != Id)
        return false;
    const auto *next = static_cast<const SetDbCurrentIndexCommand *>(other);
    if (!m_bCanMerge || !next->m_bCanMerge)
        return false;
    m_newRow = next->m_newRow;
    m_newRecord = next->m_newRecord;
    updateText(m_newRow);
    return true;
}

// ---------------------------------------------------------------------------

DbConnectCommand::DbConnectCommand(DbDocument *document, bool connect, QUndoCommand *parent)
    : DbReadingStep(document, parent)
    , m_bConnect(connect)
    , m_bRestore(!connect)
{
    DBControl *binding = document ? document->dbControl() : nullptr;
    if (!binding || !binding->m_db.isOpen() || !binding->m_model)
        return;
    CheckableTableModel *model = binding->m_model;
    m_sourceType = model->m_sourceType;
    m_tableName = binding->m_tableName;
    m_connectionString = binding->m_connectString;
    // Unless told otherwise, the document stored nothing before the connect.
    m_before = {-1, m_tableName, m_connectionString};
    if (!connect) {
        m_checked = model->ticks();
        m_currentRow = model->m_currentRow;
        m_currentRecord = currentRecord(model);
        m_query = model->queryState();
    }
}

DbConnectCommand::DbConnectCommand(DbDocument *document, const DBControl::Stored &before, QUndoCommand *parent)
    : DbConnectCommand(document, true, parent)
{
    m_before = before;
}

void DbConnectCommand::updateText(bool connected)
{
    setText(QStringLiteral("%1 : %2").arg(tr_("Database Connect"), QString::number(connected ? 1 : 0)));
}

void DbConnectCommand::disconnectStep()
{
    if (!m_pView)
        return;
    m_pView->announceDbDisconnect();
    // A connect undone: the document stores what it did before it; a
    // disconnect stores nothing (also where its undo only kept the source).
    m_pView->dbControl()->keepStored(m_bConnect ? m_before : DBControl::Stored());
}

bool DbConnectCommand::reconnectStep(bool undoing)
{
    if (!m_pView)
        return true;
    if (m_bRestore) {
        DBControl *binding = m_pView->dbControl();
        binding->m_tableName = m_tableName;
        binding->m_connectString = m_connectionString;
        // A binding that cannot be opened for now (told by the binding), or
        // whose saved query cannot be read for now (told here), leaves the
        // document without it, as it was, and the step where it was, with
        // what it restores kept for the next try. The undo of a disconnect
        // whose source cannot be opened as it stands goes on: the document
        // keeps the source, as one it could not open.
        const DBControl::Stored source{m_sourceType, m_tableName, m_connectionString};
        const bool undoesDisconnect = undoing && !m_bConnect;
        bool bound = binding->reconnect(
            m_sourceType, QString(),
            undoesDisconnect ? tr_("The step is passed over: the document keeps its data source, is saved with it, "
                                   "and opens it again when the document is opened next.")
                             : QString());
        if (!bound && undoesDisconnect && !binding->failedForNow()) {
            binding->keepStored(source);
            m_pView->announceDbRemapping();
            return true;
        }
        if (bound && !m_bConnect) {
            CheckableTableModel *model = binding->m_model;
            model->restoreSavedQuery(m_query);
            if (readingOf(m_pView, model, true) == Reading::Stays) {
                bound = false;
                m_pView->announceDbDisconnect();
            } else {
                restoreChecks(model, m_checked);
                model->m_currentRow = rowNow(model, m_currentRecord, m_currentRow);
                announceRow(model->m_currentRow);
            }
        }
        if (!bound) {
            stay(undoing);
            m_pView->announceDbRemapping();
            return false;
        }
        m_pView->pushDbStateToShownSide();
    }
    m_pView->announceDbRemapping();
    return true;
}

void DbConnectCommand::redo()
{
    if (passing())
        return;
    // A step that stays where it was keeps its text.
    if (m_bConnect ? !reconnectStep(false) : (disconnectStep(), false))
        return;
    updateText(m_bConnect);
    pushed();
}

void DbConnectCommand::undo()
{
    if (passing())
        return;
    m_bRestore = true;
    if (m_bConnect)
        disconnectStep();
    else if (!reconnectStep(true))
        return;
    updateText(!m_bConnect);
}

// ---------------------------------------------------------------------------

DbRefreshCommand::DbRefreshCommand(DbDocument *document, QUndoCommand *parent)
    : DbReadingStep(document, parent)
{
    if (CheckableTableModel *model = modelOf(document)) {
        m_query = model->queryState();
        m_checked = model->ticks();
        m_currentRow = model->m_currentRow;
        m_currentRecord = currentRecord(model);
    }
}

void DbRefreshCommand::redo()
{
    if (passing())
        return;
    const auto done = qScopeGuard([this] { pushed(); });
    if (CheckableTableModel *model = modelOf(m_pView)) {
        // The current record stays current where the reload puts it; a
        // record that is gone leaves the row number as it was.
        const QSqlRecord current = currentRecord(model);
        model->refresh();
        // Cancelled, or the table cannot be read (gone): nothing changed,
        // the operator has learnt why, and the step stays where it was (is
        // not added); one on the stack goes on with the records as they are.
        if (readingOf(m_pView, model, isPushed()) == Reading::Stays) {
            stay(false);
            return;
        }
        int row = current.isEmpty() ? -1 : model->rowOfRecord(current);
        if (row < 0)
            row = qBound(0, model->m_currentRow, qMax(0, model->rowCount() - 1));
        announceRow(row);
    }
    setText(tr_("Database refresh"));
}

void DbRefreshCommand::undo()
{
    if (passing())
        return;
    if (CheckableTableModel *model = modelOf(m_pView)) {
        model->restoreSavedQuery(m_query);
        if (readingOf(m_pView, model, true) == Reading::Stays) {
            stay(true);
            return;
        }
        restoreChecks(model, m_checked);
        announceRow(rowNow(model, m_currentRecord, m_currentRow));
    }
    setText(tr_("Uudo database refresh"));
}

// ---------------------------------------------------------------------------

DbSortFilterCommand::DbSortFilterCommand(DbDocument *document, int sortColumn, Qt::SortOrder sortOrder,
                                         const QString &filter, const QModelIndexList &checked, int row,
                                         QUndoCommand *parent)
    : DbReadingStep(document, parent)
    , m_newSortOrder(sortOrder)
    , m_newSortColumn(sortColumn)
    , m_newFilter(filter)
    , m_newRow(row < 0 ? int(KeepCurrentRecord) : row)
{
    for (const QModelIndex &index : checked)
        m_newChecked << index.row();
    if (CheckableTableModel *model = modelOf(document)) {
        m_old = model->queryState();
        m_oldChecked = model->ticks();
        m_oldRow = model->m_currentRow;
        m_oldRecord = currentRecord(model);
    }
}

DbSortFilterCommand::DbSortFilterCommand(DbDocument *document, const CheckableTableModel::QueryState &query,
                                         const CheckableTableModel::Ticks &ticks, int row, QUndoCommand *parent)
    : DbSortFilterCommand(document, query.sortColumn, query.sortOrder, query.filter, {}, row, parent)
{
    m_exact = true;
    m_newQuery = query;
    m_newTicks = ticks;
}

void DbSortFilterCommand::redo()
{
    if (passing())
        return;
    const auto done = qScopeGuard([this] { pushed(); });
    if (CheckableTableModel *model = modelOf(m_pView)) {
        const QSqlRecord current = currentRecord(model);
        bool selected = true;
        if (m_queryTaken) {
            model->restoreSavedQuery(m_newQuery);
        } else if (m_exact) {
            model->restoreQueryState(m_newQuery);
        } else if (m_newSortColumn >= 0) {
            model->applyQuery(m_newFilter.isEmpty() ? model->filter() : m_newFilter, m_newSortColumn,
                              m_newSortOrder);
        } else if (!m_newFilter.isEmpty()) {
            model->setFilter(m_newFilter);
        } else {
            selected = false;
        }
        // Cancelled or not read for now: nothing changed, and the step
        // stays where it was (is not added).
        if (selected && readingOf(m_pView, model, isPushed()) == Reading::Stays) {
            stay(false);
            return;
        }
        // The query it made, column names and all, is the one it makes
        // again.
        if (selected && !m_queryTaken) {
            m_newQuery = model->queryState();
            m_queryTaken = true;
        }
        // The ticks and row given are rows of the new rows as the first
        // redo reads them; from then on the step names their records.
        const bool setsTicks = m_exact || !m_newChecked.isEmpty();
        int row = m_newRow;
        if (m_exact || (m_ticksTaken && setsTicks))
            restoreChecks(model, m_newTicks);
        if (!m_ticksTaken) {
            if (!m_newChecked.isEmpty())
                model->setCheckedRows(m_newChecked);
            if (setsTicks)
                m_newTicks = model->ticks();
            m_newRecord = recordAt(model, row);
            m_ticksTaken = true;
        } else if (row != KeepCurrentRecord) {
            row = rowNow(model, m_newRecord, row);
        }
        if (row == KeepCurrentRecord)
            row = qMax(0, current.isEmpty() ? 0 : model->rowOfRecord(current));
        announceRow(row);
    }
    setText(QStringLiteral("%1 ").arg(tr_("Database filter and sort")));
}

void DbSortFilterCommand::undo()
{
    if (passing())
        return;
    if (CheckableTableModel *model = modelOf(m_pView)) {
        model->restoreSavedQuery(m_old);
        if (readingOf(m_pView, model, true) == Reading::Stays) {
            stay(true);
            return;
        }
        restoreChecks(model, m_oldChecked);
        announceRow(rowNow(model, m_oldRecord, m_oldRow));
    }
    setText(QStringLiteral("%1 ").arg(tr_("Database filter and sort")));
}

// ---------------------------------------------------------------------------

DbSetCheckAllCommand::DbSetCheckAllCommand(DbDocument *document, bool check, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pView(document)
    , m_bCheck(check)
{
    if (CheckableTableModel *model = modelOf(document))
        m_checked = model->ticks();
}

void DbSetCheckAllCommand::redo()
{
    if (CheckableTableModel *model = modelOf(m_pView))
        model->checkAll(m_bCheck);
    setText(QStringLiteral("%1: %2 ").arg(tr_("Database check all"), QString::number(m_bCheck ? 1 : 0)));
}

void DbSetCheckAllCommand::undo()
{
    if (CheckableTableModel *model = modelOf(m_pView))
        restoreChecks(model, m_checked);
    setText(QStringLiteral("%1 ").arg(tr_("Uudo database check all")));
}

// ---------------------------------------------------------------------------

DbSetRowCheckCommand::DbSetRowCheckCommand(DbDocument *document, const QModelIndex &index,
                                           const QVariant &value, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_pView(document)
    , m_row(index.row())
    , m_column(index.column())
{
    if (CheckableTableModel *model = modelOf(document)) {
        m_record = recordAt(model, m_row);
        m_oldValue = model->checkState(index);
        m_newValue = value;
    }
}

void DbSetRowCheckCommand::apply(const QVariant &value)
{
    // The record the row showed, wherever it is now (a model read anew
    // since, or a new model after a reconnect).
    if (CheckableTableModel *model = modelOf(m_pView)) {
        if (m_record.isEmpty() || m_column != 0)
            model->setCheckStateDirect(model->index(m_row, m_column), value);
        else
            model->setRecordChecked(m_record, m_row, value.toInt() == Qt::Checked);
    }
    setText(QStringLiteral("%1 %2:%3 ").arg(tr_("set Database row"), QString::number(m_row),
                                                QString::number(value.toInt())));
}

void DbSetRowCheckCommand::redo()
{
    apply(m_newValue);
}

void DbSetRowCheckCommand::undo()
{
    apply(m_oldValue);
}
