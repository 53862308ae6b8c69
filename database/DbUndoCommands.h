#pragma once

#include "database/CheckableTableModel.h"
#include "database/DBControl.h"

#include <QList>
#include <QModelIndex>
#include <QSqlRecord>
#include <QString>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVariant>

class CheckableTableModel;
class DbDocument;

// Undo steps of a document's data-source binding: the current record,
// connecting and disconnecting, reloading, sorting and filtering, and the
// check boxes of the records.
//
// The commands keep no model: each step takes the document's model as it is
// then, so a step undone after a reconnect works on the new model; a
// document without a model only gets the text. A step names the records it
// works on by their values, never by a row alone: the table may have been
// read again meanwhile (a Refresh, a sort or filter, or an undo of one of
// them, after another program deleted, added or changed rows), and the
// step finds its records where they are now. Saved ticks are kept as the
// rows shown, each with its record, and the records no row showed. A
// current record that no row shows any longer makes the first row current
// (a Refresh keeps the row number where its current record is gone).
// Windows follow through the event hub (current row, remapping,
// disconnect). A step whose reading of the table is cancelled or cannot be
// done for now (another program holds the database) changes nothing and is
// told: the records, ticks, order and current record stay as they are.
// Pushed, such a step is not added; undone or redone, it stays where it was
// on the stack, to be undone or redone again (DbReadingStep). A step on the
// stack never holds the steps below it for what the table is now: the
// filter and sort it gives back lose what names a column another program
// renamed or dropped (told, CheckableTableModel::restoreSavedQuery()), and
// one whose table cannot be read as it stands (gone, or refusing its
// statement) is told and goes on, the records as they are, its ticks and
// current record given back on them; the undo of a disconnect whose source
// cannot be opened as it stands leaves the document keeping the source.

// A step that reads the table when it is done or undone. The stack moves
// past a step as soon as its undo or redo returns; one that changed
// nothing is put back there at once, by the opposite move, which the step
// lets pass without touching anything.
class DbReadingStep : public QUndoCommand
{
public:
    explicit DbReadingStep(DbDocument *document, QUndoCommand *parent = nullptr);

    // Does the step, and pushes it where it changed something (the push's
    // redo lets it pass): a step that changed nothing is deleted and leaves
    // the stack as it was, its steps to redo and its saved place too, which
    // a push of it would have discarded. False where it was not pushed.
    static bool push(QUndoStack *stack, DbReadingStep *step);

protected:
    // The undo (undoing) or redo that is running changed nothing: the
    // step stays where it was (a redo in a push: it is not added).
    void stay(bool undoing);
    // Whether this undo or redo only puts the stack back after one that
    // changed nothing: then the step does nothing.
    bool passing();
    // The first redo (the push) is over.
    void pushed() { m_pushed = true; }
    bool isPushed() const { return m_pushed; }

    DbDocument *m_pView;

private:
    bool m_pushed = false;
    bool m_pass = false;
};

// The current record. Consecutive steps merge into one that returns to the
// record current before the first.
class SetDbCurrentIndexCommand : public QUndoCommand
{
public:
    enum { Id = 1241 };
    SetDbCurrentIndexCommand(DbDocument *document, int oldRow, int newRow, bool canMerge,
                             QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;
    int id() const override { return Id; }
    bool mergeWith(const QUndoCommand *other) override;

    int newRow() const { return m_newRow; }
    int oldRow() const { return m_oldRow; }

private:
    void moveTo(int row, const QSqlRecord &record);
    void updateText(int row);

    DbDocument *m_pView;
    int m_newRow;
    int m_oldRow;
    QSqlRecord m_newRecord;
    QSqlRecord m_oldRecord;
    bool m_bCanMerge;
};

// Connecting (the binding is already open when it is pushed) or
// disconnecting. Undoing a disconnect opens the same table again with the
// same filter and sort, the same ticks and the same current record.
// Undoing a connect gives back what the document stored before it (a data
// source it kept without being able to open it stays its own); a redo of
// either that cannot open the table leaves what the document stores as it
// was (DBControl::reconnect).
class DbConnectCommand : public DbReadingStep
{
public:
    DbConnectCommand(DbDocument *document, bool connect, QUndoCommand *parent = nullptr);
    // A connect; before: what the document stored before the binding now
    // open took its place.
    DbConnectCommand(DbDocument *document, const DBControl::Stored &before, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void disconnectStep();
    // undoing: called by undo(), else by redo(); false where the step
    // stays where it was.
    bool reconnectStep(bool undoing);
    void updateText(bool connected);

    bool m_bConnect;
    bool m_bRestore;
    int m_sourceType = 0;
    QString m_tableName;
    QString m_connectionString;
    CheckableTableModel::Ticks m_checked;
    int m_currentRow = 0;
    QSqlRecord m_currentRecord;
    CheckableTableModel::QueryState m_query;
    DBControl::Stored m_before;
};

// Reloads the whole table; undo brings back filter, sort, ticks and row.
class DbRefreshCommand : public DbReadingStep
{
public:
    explicit DbRefreshCommand(DbDocument *document, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;

private:
    CheckableTableModel::QueryState m_query;
    int m_currentRow = 0;
    QSqlRecord m_currentRecord;
    CheckableTableModel::Ticks m_checked;
};

// Sort column and order, filter, ticks and current row in one step. An
// empty filter leaves the filter alone, a negative column the sort, an
// empty tick list the ticks (the ticked records stay ticked in the new
// order). A negative row keeps the record that was current, found again in
// the new order (the first row when it is gone).
class DbSortFilterCommand : public DbReadingStep
{
public:
    enum { KeepCurrentRecord = -1 };
    DbSortFilterCommand(DbDocument *document, int sortColumn, Qt::SortOrder sortOrder,
                        const QString &filter, const QModelIndexList &checked, int row,
                        QUndoCommand *parent = nullptr);
    // The filter dialog's result: its query exactly (an empty filter clears
    // the filter, no sort leaves the table unsorted), exactly its ticks (of
    // its rows, which are the new rows) and its row.
    DbSortFilterCommand(DbDocument *document, const CheckableTableModel::QueryState &query,
                        const CheckableTableModel::Ticks &ticks, int row, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;

private:
    Qt::SortOrder m_newSortOrder;
    int m_newSortColumn;
    QString m_newFilter;
    QList<int> m_newChecked;
    int m_newRow;
    // The records of the new row and ticks, once the first redo found them
    // (the rows given are those of the new rows then).
    QSqlRecord m_newRecord;
    bool m_ticksTaken = false;
    bool m_exact = false;
    // The query the first redo made, which each redo makes again.
    bool m_queryTaken = false;
    CheckableTableModel::QueryState m_newQuery;
    CheckableTableModel::Ticks m_newTicks;
    CheckableTableModel::QueryState m_old;
    CheckableTableModel::Ticks m_oldChecked;
    int m_oldRow = 0;
    QSqlRecord m_oldRecord;
};

// Every record checked or unchecked.
class DbSetCheckAllCommand : public QUndoCommand
{
public:
    DbSetCheckAllCommand(DbDocument *document, bool check, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;

private:
    DbDocument *m_pView;
    bool m_bCheck;
    CheckableTableModel::Ticks m_checked;
};

// One record's check box: the record the row showed, wherever it is now.
class DbSetRowCheckCommand : public QUndoCommand
{
public:
    DbSetRowCheckCommand(DbDocument *document, const QModelIndex &index, const QVariant &value,
                         QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void apply(const QVariant &value);

    DbDocument *m_pView;
    int m_row;
    int m_column;
    QSqlRecord m_record;
    QVariant m_newValue;
    QVariant m_oldValue;
};
