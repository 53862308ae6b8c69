#pragma once

#include "database/RecordFilter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndexList>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStringList>
#include <QVector>

#include <functional>

class RowProgress;

// The kind of a document's data source. The document stores it as DbType.
enum DbSourceType {
    DbTextFile = 0, // a text or CSV file; the table is the file name
    DbWorkbook = 1, // a workbook sheet; the model's table is the sheet name and "$"
    DbOdbc = 2      // a table of a registered data source
};

// The record table of a bound document: one table of its data source with a
// check box in column 0 of every row, the current row, header-click sorting
// and a select statement built for the kind of source.
//
// Every select reads the whole result, so ticking all rows, the ticked rows
// and printing see every record, not only the first rows fetched.
// Ticks belong to records, not to row positions: a re-selection (select,
// sort, filter, refresh) ticks the same records again wherever they are now.
// A ticked record that the rows do not show (a filter hides it) is held and
// ticked again when it shows. A record is known by its values; of records
// whose values are all equal, as many stay ticked as were.
//
// A user's click on a check box is not applied while m_bCheckByCommand is
// set: it is announced as AppEvent::db_updateModelDatacheck for the undo
// stack, whose command applies it with setCheckStateDirect.
//
// The rows of the last statement are held whole: a select that changes only
// the conditions (restoreQueryState, applyQuery) judges them again without
// reading the table again; select(), a sort and refresh() read it anew.
// Reading and judging step a progress (setProgress): work that is
// cancelled leaves the rows, their ticks, the query and the sort as they
// were (cancelled()).
//
// A read runs every statement it needs (the table's fields, what its
// columns hold, the rows) before anything is shown: where one cannot run
// (another program holds the database and the wait for it was cancelled
// or gave up, a statement the database refuses) the rows, the fields, the
// ticks, the query, the sort and the current row stay as they were, and
// lastSelectError() says why (unchanged()). So does refresh() of a table
// that is gone or cannot be read as it stands.
//
// The kind of each column's values (columnTypes()) is known with the rows
// it was read with, so judging conditions on them reads nothing.
//
// Table and column names reach SQL only as quoted identifiers. The model
// never writes to the database.
class CheckableTableModel : public QSqlTableModel
{
    Q_OBJECT
public:
    CheckableTableModel(QObject *parent, const QSqlDatabase &db);
    ~CheckableTableModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The fields, and the record of a row, with every column under its own
    // name: a data source may describe a result's columns by others (SQLite's
    // ODBC driver drops what comes before a dot in a name).
    QSqlRecord record() const;
    QSqlRecord record(int row) const;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Remembers and announces the sort, then sorts (a re-selection); one
    // that cannot read leaves everything as it was.
    void sort(int column, Qt::SortOrder order) override;
    // Reads the fields and runs sourceSelectStatement() (or judges the rows
    // held, see restoreQueryState); false where it cannot, with nothing
    // changed.
    bool select() override;
    // A filter that cannot be selected leaves everything as it was.
    void setFilter(const QString &filter) override;
    void clear() override;
    // The table and its fields. The fields are the table's own as a
    // statement on it gives them: a driver's catalog may take the name as a
    // search pattern ("_" and "%" match any character) and answer with the
    // fields of other tables too.
    void setTable(const QString &tableName) override;

    // Applies a check state without the undo route; false for an index
    // outside the rows.
    bool setCheckStateDirect(const QModelIndex &index, const QVariant &value);
    // The row's state (0 or 2) for a row inside the table, else invalid.
    QVariant checkState(const QModelIndex &index) const;
    // Column-0 indexes of the checked rows, in ascending row order.
    QModelIndexList checkedIndexes() const;
    // Exactly the rows of the given indexes become checked; only their rows
    // are read, so indexes of an earlier model name the same positions here.
    void setCheckedIndexes(const QModelIndexList &indexes);
    QList<int> checkedRows() const;
    // Exactly these rows of the rows shown become ticked; ticked records the
    // rows do not show stay ticked.
    void setCheckedRows(const QList<int> &rows);

    // Every tick: the ticked rows shown, and the ticked records the rows do
    // not show (by their values, with how many of them are ticked).
    struct Ticks
    {
        QList<int> rows;
        QHash<QByteArray, int> held;
        // The record each of the rows shows (none: the rows alone count),
        // and the columns the records were read with.
        QList<QByteArray> records;
        QStringList columns;
        // Every record of the table is ticked, also one that comes later.
        bool every = false;
        bool operator==(const Ticks &other) const
        {
            return rows == other.rows && held == other.held && records == other.records
                   && columns == other.columns && every == other.every;
        }
    };
    Ticks ticks() const;
    // Exactly these ticks. A row whose record is known and that shows
    // another one now (the table was read again since: another program
    // deleted, added or changed rows) gives way to its record, wherever a
    // row shows it; ticks of records read with other columns are found
    // again as a reading finds them (see columnsGone()).
    void setTicks(const Ticks &ticks);
    // Ticks or unticks one record (its values as record() gave them): at
    // the row given where that row shows it, else at a row that shows it;
    // a record no row shows keeps its tick for when it shows (or loses it).
    // Ticks of records equal in every column are counted: one more than
    // the rows that show them is held, and an untick takes a held one
    // first (the rows stay ticked while a tick stands for each).
    void setRecordChecked(const QSqlRecord &record, int row, bool checked);

    // The order a header click on the column asks for.
    Qt::SortOrder nextSortOrder(int column) const;
    // The order of the last sort() call.
    Qt::SortOrder lastSortOrder() const;

    // What decides the rows and their order: the filter, the conditions of
    // the filter dialog, the sort the statement carries (column -1: none,
    // for example after refresh()) and the remembered sort of the last
    // sort() call. The sort goes by the name of its column (sortName; none:
    // by the column's place): a reading that finds the columns moved sorts
    // by the same column where it is now, and one that finds it gone (another
    // program renamed or dropped it) shows the rows in the source's order
    // (sortColumnGone()).
    struct QueryState
    {
        QString filter;
        RecordFilter conditions;
        int sortColumn = -1;
        Qt::SortOrder sortOrder = Qt::AscendingOrder;
        QString sortName;
        int rememberedColumn = 0;
        bool rememberedAscending = true;
    };
    QueryState queryState() const;
    // Selects once with the filter and, for a column of 0 or more, the sort,
    // which is remembered and announced as by sort(); a column of -1 leaves
    // the rows unsorted and announces column -1 (no sort indicator). The
    // conditions stay.
    bool applyQuery(const QString &filter, int sortColumn, Qt::SortOrder order);
    // Selects once with a saved state; the remembered sort comes back too.
    bool restoreQueryState(const QueryState &state);
    // Selects once with the state a step saved, as far as the table allows
    // now: conditions that name a column the table no longer has (another
    // program renamed or dropped it) are dropped, all of them, and the rows
    // shown unfiltered by them (filterColumnsGone() names the columns); a
    // sort by such a column is dropped as by any reading.
    bool restoreSavedQuery(const QueryState &state);
    // The last select, sort or refresh changed nothing, and may when tried
    // again: it was cancelled, or a wait on another program that holds the
    // database ended. Otherwise the table cannot be read as it stands (it is
    // gone, or refuses the statement).
    bool unchangedForNow() const;
    // The table, the rows and the kinds of their columns that another model
    // on the same connection shows, with its query and sort, without
    // reading the table: the same row numbers name the same records. No
    // ticks. False (nothing shown) where the source knows no records
    // (recordsKnown()).
    bool showRowsOf(const CheckableTableModel &source);
    // The rows shown were read whole, with the kind of each column's
    // values: they can be judged, copied and stepped through without a
    // statement.
    bool recordsKnown() const;
    // The kind of each column's values (a QMetaType id; QMetaType::QVariant
    // for a column that holds values of any kind, as an SQLite column
    // without text affinity does), by column name, as the rows shown were
    // read; empty while no rows are.
    QMap<QString, int> columnTypes() const { return m_columnTypes; }
    // The rows another model on the same table read last (the filter
    // dialog's, which Reset may have read anew) become the rows held here,
    // for the next select that judges held rows; what is shown stays.
    void holdRowsOf(const CheckableTableModel &other);

    // Where the reading and judging of rows reports its progress (not
    // owned; none: it is not reported and cannot be cancelled).
    void setProgress(RowProgress *progress) { m_progress = progress; }
    // The last select, sort or refresh was cancelled: nothing changed.
    bool cancelled() const { return m_cancelled; }
    // The last select, sort or refresh changed nothing: it was cancelled,
    // or it could not read (lastSelectError() says why).
    bool unchanged() const { return m_cancelled || m_unread; }
    // The rows show only the records that meet these conditions, judged by
    // the program on what each row shows (RecordFilter), beside the filter;
    // they go with the filter (clear(), refresh()).
    const RecordFilter &conditions() const { return m_conditions; }

    // The select statement of the model: selectClause(), the filter and
    // orderByClause().
    QString sourceSelectStatement() const;
    // Runs the statement as the model's query; a failing or empty statement
    // changes nothing and reports false.
    bool selectWithStatement(const QString &statement);
    // Reloads the whole table without filter and sort; a table that cannot
    // be read (its file gone, or another program holds it and the wait was
    // cancelled or gave up) leaves everything as it was (unchanged()), its
    // error in lastSelectError().
    bool refresh();
    // What the last select, sort or refresh that read the table found
    // changed since the rows shown before were read (another program
    // renamed or dropped a column, perhaps while the reading waited): the
    // columns that are gone, and the ticks of records that cannot be found
    // again (a record is known by its values, and a column that came holds
    // values no tick knows). A renamed or dropped column leaves the ticks
    // on the records they were on.
    QStringList columnsGone() const { return m_columnsGone; }
    int ticksGone() const { return m_ticksGone; }
    // What the last select, sort or refresh dropped of the query, the table
    // no longer having its columns: the columns the dropped conditions named
    // (restoreSavedQuery()), and the column of a dropped sort.
    QStringList filterColumnsGone() const { return m_filterColumnsGone; }
    QString sortColumnGone() const { return m_sortColumnGone; }

    // The error of the last statement or reload that failed; invalid after
    // one that ran.
    QSqlError lastSelectError() const { return m_lastSelectError; }

    // Parts of the statement: "SELECT <fields> FROM <table>", empty while the
    // table is unknown; and "ORDER BY <column> ASC|DESC", empty while the
    // model is not sorted. A text file's sort column goes without the table
    // in front.
    QString selectClause() const;
    QString orderByClause() const override;
    // A name quoted as an identifier of the model's database.
    QString quoteIdentifier(const QString &name) const;

    // The first row whose values equal the record's values; -1 when none.
    // A row given (near) is taken where it shows the record. A record read
    // with other columns (renamed, dropped, moved since) is found as a
    // reading finds its ticks (see columnsGone()).
    int rowOfRecord(const QSqlRecord &record, int near = -1) const;

    // The column names of a model's table (also for a table without rows).
    static QStringList fieldNames(const QSqlTableModel *model);
    // An error's text for a message: the data source's words, else the
    // driver's.
    static QString errorText(const QSqlError &error);

    int m_sourceType = DbTextFile; // a DbSourceType; set by the creator before setTable
    int m_currentRow = 0;          // the current record; written by its users only
    bool m_bAllChecked = false;    // the value of the last checkAll
    bool m_bSortAscending = true;  // the order of the last sort()
    int m_sortColumn = 0;          // the column of the last sort()
    bool m_bCheckByCommand = true; // a user's check goes through the undo stack

signals:
    void sortItemOrder(int index, Qt::SortOrder order);

public slots:
    void checkAll(bool checked);
    void sortbyView(int column);

protected:
    QString selectStatement() const override;

private:
    // The rows of a statement, read whole (or held), and those the
    // conditions leave; not shown yet. Not ready: the error says why; or
    // the work was cancelled (m_cancelled).
    struct Rows
    {
        QSqlQuery base;
        QSqlQuery shown;
        int count = 0; // rows of base
        QSqlError error;
        bool ready = false;
        // The conditions judged, and the columns of those dropped.
        RecordFilter conditions;
        QStringList conditionsGone;
    };
    Rows prepareRows(const QString &statement, const RecordFilter &conditions, bool useHeld,
                     RowProgress *progress);
    // Shows prepared rows of the statement, now held; false (the model
    // empty, its error set) where they are not ready or not read whole.
    bool showRows(const QString &statement, const Rows &rows);
    // Takes a query state without selecting.
    void takeQueryState(const QueryState &state);
    // conditions by value: setTable() may clear the ones held. sortName:
    // the name of the sort column (none: the column's name now).
    bool selectWith(const QString &filter, RecordFilter conditions, int sortColumn, Qt::SortOrder order,
                    const QString &sortName = QString());
    // The place of the sort column among these fields: by its name where it
    // is known; -1 where there is none or it is gone.
    int sortColumnIn(const QSqlRecord &fields) const;
    // After rows are shown: the sort column where its name is now, or the
    // sort dropped (told by sortColumnGone()) where it is gone.
    void followSortColumn();
    // What a read learns of the table before its rows: its fields as a
    // statement gives them, its columns' own names (where described by
    // others) and SQLite's declared types.
    struct TableRead
    {
        QSqlRecord fields;
        QStringList columnNames;
        QMap<QString, QString> declaredTypes;
        QSqlError error;
        // The fields under the columns' own names.
        QSqlRecord ownFields() const;
        // The same columns, of the same declared types.
        bool sameAs(const TableRead &other) const;
    };
    // The rows of the statement on the table's fields, and the table read
    // again once they are: where its columns changed meanwhile, the
    // statement (statementOn the fields now) is read again, until the
    // fields stand. False where the rows are not ready (rows->error) or the
    // reading was cancelled.
    bool rowsOfTableNow(TableRead *table, QString *statement, Rows *rows, const RecordFilter &conditions,
                        const std::function<QString(const QSqlRecord &)> &statementOn);
    // The columns named before a read and those read now: the columns gone,
    // and the held ticks keyed by the columns now, each judged by the rows
    // read now (none: by the names alone), which are the whole table or not.
    void takeColumnsOf(const QStringList &before, const QSqlRecord &now, const QSqlQuery *rowsNow,
                       bool wholeTable);
    // Records (keys, with their counts) read with the columns before, as
    // the columns now (names) hold them, judged by the rows now; those that
    // cannot be found again are counted in *gone.
    static QHash<QByteArray, int> keysOnColumns(const QHash<QByteArray, int> &keys, const QStringList &before,
                                                const QStringList &names, const QSqlQuery *rowsNow,
                                                bool wholeTable, int *gone);
    // Records read with the columns before, as the rows held hold them.
    QHash<QByteArray, int> keysNow(const QHash<QByteArray, int> &keys, const QStringList &before,
                                   int *gone) const;
    // A record (its fields named) as the columns now hold it; empty where
    // it cannot be found again.
    QSqlRecord recordNow(const QSqlRecord &record) const;
    // open: the statement that gave the fields, still open; none: it ends.
    bool readTable(TableRead *table, QSqlQuery *open = nullptr) const;
    // One reading; agree: the catalog's columns are those the statement
    // described.
    bool readTableOnce(TableRead *table, QSqlQuery *open, bool *agree) const;
    // Takes what was read of the table.
    void takeTable(const TableRead &table);
    // The kind of each column's values of a record's fields.
    QMap<QString, int> typesOf(const QSqlRecord &fields) const;
    QString selectClauseOf(const QSqlRecord &fields) const;
    QString orderByClauseOf(const QSqlRecord &fields) const;
    // The statement of the model on these fields.
    QString statementOf(const QSqlRecord &fields) const;
    // Whether the rows of this statement are held whole.
    bool holdsRowsOf(const QString &statement) const;
    // Shows the rows of a statement: judged again where judgeHeld and they
    // are held, else read anew (after the table, when given); false with
    // nothing changed where they cannot be read.
    bool selectRows(QString statement, bool judgeHeld, TableRead *table);
    void startRead();
    // Nothing changed: the table could not be read, and why.
    bool notRead(const QSqlError &error);
    // Reads the whole table (shows the rows read for it) anew, without
    // filter, conditions or sort; none: the model is left empty.
    bool reload(const QString &statement, const Rows *prepared, const TableRead *table);
    void fetchAllRows();
    void uncheckRowsHeld();
    // A record's values as one key.
    QByteArray recordKey(int row) const;
    // Before the rows change: every ticked row shown becomes a held tick.
    void holdTicks();
    // After the rows changed: held ticks go back to the rows of their records.
    void placeHeldTicks();
    // Every record ticked is known without reading a row; a tick taken away
    // first turns the records the rows do not show into held ticks.
    void leaveEveryRecordTicked();
    void noteEveryRecordTicked();
    // The records of the table that no row shows, by key, with their count.
    QHash<QByteArray, int> recordsNotShown() const;
    int stateOf(int row) const;
    void storeState(int row, int state);
    void announceChecks(int first, int last);

    // A record with every column under its own name.
    QSqlRecord named(QSqlRecord record) const;

    // The columns' own names where the data source describes them by others
    // in a result; empty where it describes them by their own.
    QStringList m_columnNames;
    // SQLite's declared type of each column, by own name; the kind of each
    // column's values of the rows shown.
    QMap<QString, QString> m_declaredTypes;
    QMap<QString, int> m_columnTypes;
    QVector<quint8> m_checkStates;
    // Ticked records that no row shows, by key, with their count.
    QHash<QByteArray, int> m_heldTicks;
    // Every record of the table is ticked (shown or not; none is held).
    bool m_everyRecordTicked = false;
    // The rows are the whole table: no filter or other condition.
    bool m_wholeTable = false;
    // The sort the statement carries; none after clear() or refresh().
    int m_querySortColumn = -1;
    Qt::SortOrder m_querySortOrder = Qt::AscendingOrder;
    QString m_querySortName;
    // A step's saved query is selected (restoreSavedQuery()).
    bool m_dropGoneColumns = false;
    QStringList m_filterColumnsGone;
    QString m_sortColumnGone;
    RecordFilter m_conditions;
    bool m_holdSelect = false; // select() waits until everything is set
    QSqlError m_lastSelectError;
    // The rows of the last statement run, read whole, and their number.
    QSqlQuery m_heldRows;
    QString m_heldStatement;
    int m_heldCount = 0;
    // The fields, under their own names, the rows held were read with.
    QSqlRecord m_heldFields;
    // The kinds and own names of the columns of the rows held.
    QMap<QString, int> m_heldTypes;
    QStringList m_heldColumnNames;
    bool m_useHeldRows = false;
    RowProgress *m_progress = nullptr;
    bool m_cancelled = false;
    bool m_unread = false;
    QStringList m_columnsGone;
    int m_ticksGone = 0;
};
