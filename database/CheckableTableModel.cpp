#include "database/CheckableTableModel.h"

#include "core/AppEvent.h"
#include "core/AppTranslation.h"
#include "core/RecordText.h"
#include "database/OdbcCatalog.h"
#include "database/RowCursor.h"
#include "database/RowProgress.h"
#include "database/SqlIdentifier.h"
#include "database/WaitNotice.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>

#include <algorithm>

namespace {
constexpr int kUnchecked = 0;
constexpr int kChecked = 2;

// Whether a column's own name is the one a result describes, or that name
// with what came before a dot dropped.
bool describedAs(const QString &own, const QString &described)
{
    return own == described || own.endsWith(QLatin1Char('.') + described);
}

// The catalog's names of the columns of a result, where the result
// describes any of them by another name; empty otherwise, and where the
// catalog's names are not those of the result's columns.
QStringList ownNames(const QSqlRecord &described, const QStringList &catalog)
{
    if (catalog.size() != described.count())
        return {};
    bool other = false;
    for (int i = 0; i < catalog.size(); ++i) {
        if (!describedAs(catalog.at(i), described.fieldName(i)))
            return {};
        other = other || catalog.at(i) != described.fieldName(i);
    }
    return other ? catalog : QStringList();
}

QStringList namesOf(const QSqlRecord &fields)
{
    QStringList names;
    names.reserve(fields.count());
    for (int i = 0; i < fields.count(); ++i)
        names << fields.fieldName(i);
    return names;
}
} // namespace

CheckableTableModel::CheckableTableModel(QObject *parent, const QSqlDatabase &db)
    : QSqlTableModel(parent, db)
{
}

CheckableTableModel::~CheckableTableModel() = default;

// ---------------------------------------------------------------------------
// Items

QVariant CheckableTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::CheckStateRole && index.column() == 0)
        return QVariant(stateOf(index.row()));
    // Shown as a bound card item prints it.
    if (role == Qt::DisplayRole)
        return RecordText::of(QSqlTableModel::data(index, role));
    return QSqlTableModel::data(index, role);
}

QVariant CheckableTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QVariant shown = QSqlTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole) && section >= 0
        && section < m_columnNames.size() && shown.toString() == QSqlTableModel::record().fieldName(section)) {
        return record().fieldName(section);
    }
    return shown;
}

QSqlRecord CheckableTableModel::record() const
{
    return named(QSqlTableModel::record());
}

QSqlRecord CheckableTableModel::record(int row) const
{
    return named(QSqlTableModel::record(row));
}

QSqlRecord CheckableTableModel::named(QSqlRecord record) const
{
    if (m_columnNames.size() != record.count())
        return record;
    for (int i = 0; i < record.count(); ++i) {
        if (m_columnNames.at(i) != record.fieldName(i) && describedAs(m_columnNames.at(i), record.fieldName(i))) {
            QSqlField field = record.field(i);
            field.setName(m_columnNames.at(i));
            record.replace(i, field);
        }
    }
    return record;
}

Qt::ItemFlags CheckableTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

bool CheckableTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid())
        return QSqlTableModel::setData(index, value, role);
    if (m_bCheckByCommand) {
        if (stateOf(index.row()) != value.toInt())
            emit AppEvent::instance()->db_updateModelDatacheck(index, value);
        return true;
    }
    if (index.column() == 0) {
        if (value.toInt() != kChecked)
            leaveEveryRecordTicked();
        storeState(index.row(), value.toInt());
        noteEveryRecordTicked();
        emit dataChanged(index, index, {Qt::CheckStateRole});
    }
    return QSqlTableModel::setData(index, value, Qt::CheckStateRole);
}

// ---------------------------------------------------------------------------
// Check states

int CheckableTableModel::stateOf(int row) const
{
    return (row >= 0 && row < m_checkStates.size()) ? m_checkStates.at(row) : kUnchecked;
}

void CheckableTableModel::storeState(int row, int state)
{
    if (row < 0)
        return;
    if (row >= m_checkStates.size()) {
        if (state == kUnchecked)
            return;
        m_checkStates.resize(row + 1);
    }
    m_checkStates[row] = quint8(state);
}

void CheckableTableModel::announceChecks(int first, int last)
{
    if (first < 0 || last < first)
        return;
    emit dataChanged(index(first, 0), index(last, 0), {Qt::CheckStateRole});
}

void CheckableTableModel::uncheckRowsHeld()
{
    const int rows = qMin(rowCount(), m_checkStates.size());
    std::fill(m_checkStates.begin(), m_checkStates.begin() + rows, quint8(kUnchecked));
}

bool CheckableTableModel::setCheckStateDirect(const QModelIndex &index, const QVariant &value)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    if (index.column() == 0) {
        if (value.toInt() != kChecked)
            leaveEveryRecordTicked();
        storeState(index.row(), value.toInt());
        noteEveryRecordTicked();
        emit dataChanged(index, index, {Qt::CheckStateRole});
    }
    return true;
}

QVariant CheckableTableModel::checkState(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    return QVariant(stateOf(index.row()));
}

void CheckableTableModel::checkAll(bool checked)
{
    m_bAllChecked = checked;
    if (!checked)
        leaveEveryRecordTicked();
    fetchAllRows();
    const int rows = rowCount();
    if (m_checkStates.size() < rows)
        m_checkStates.resize(rows);
    std::fill(m_checkStates.begin(), m_checkStates.begin() + rows,
              quint8(checked ? kChecked : kUnchecked));
    noteEveryRecordTicked();
    announceChecks(0, rows - 1);
}

QList<int> CheckableTableModel::checkedRows() const
{
    QList<int> rows;
    const int count = qMin(rowCount(), m_checkStates.size());
    for (int row = 0; row < count; ++row) {
        if (m_checkStates.at(row) == kChecked)
            rows << row;
    }
    return rows;
}

QModelIndexList CheckableTableModel::checkedIndexes() const
{
    QModelIndexList indexes;
    const QList<int> rows = checkedRows();
    indexes.reserve(rows.size());
    for (int row : rows)
        indexes << index(row, 0);
    return indexes;
}

// ---------------------------------------------------------------------------
// Ticks of records

namespace {

QByteArray valueKey(const QVariant &value)
{
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    out << value;
    return key;
}

QByteArray keyOf(const QSqlRecord &values)
{
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    for (int column = 0; column < values.count(); ++column)
        out << values.value(column);
    return key;
}

} // namespace

QByteArray CheckableTableModel::recordKey(int row) const
{
    // One look-up of the row, not one per column.
    return keyOf(QSqlQueryModel::record(row));
}

void CheckableTableModel::holdTicks()
{
    if (m_everyRecordTicked) {
        // Whatever rows come, each is ticked: no record needs reading.
        uncheckRowsHeld();
        return;
    }
    const int rows = qMin(rowCount(), m_checkStates.size());
    for (int row = 0; row < rows; ++row) {
        if (m_checkStates.at(row) != kChecked)
            continue;
        ++m_heldTicks[recordKey(row)];
        m_checkStates[row] = quint8(kUnchecked);
    }
}

void CheckableTableModel::placeHeldTicks()
{
    const int rows = rowCount();
    if (m_everyRecordTicked) {
        if (m_checkStates.size() < rows)
            m_checkStates.resize(rows);
        std::fill(m_checkStates.begin(), m_checkStates.begin() + rows, quint8(kChecked));
        announceChecks(0, rows - 1);
        return;
    }
    if (m_heldTicks.isEmpty())
        return;
    // A row's first value is read before the whole record: most rows hold
    // no ticked record, and one value costs a fraction of a row.
    QSet<QByteArray> firstValues;
    for (auto it = m_heldTicks.cbegin(); it != m_heldTicks.cend(); ++it) {
        QDataStream in(it.key());
        QVariant first;
        in >> first;
        firstValues.insert(valueKey(first));
    }
    for (int row = 0; row < rows && !m_heldTicks.isEmpty(); ++row) {
        if (!firstValues.contains(valueKey(QSqlQueryModel::data(index(row, 0), Qt::EditRole))))
            continue;
        if (stateOf(row) == kChecked)
            continue;
        const auto it = m_heldTicks.find(recordKey(row));
        if (it == m_heldTicks.end())
            continue;
        storeState(row, kChecked);
        if (--it.value() == 0)
            m_heldTicks.erase(it);
    }
    announceChecks(0, rows - 1);
}

void CheckableTableModel::noteEveryRecordTicked()
{
    const int rows = rowCount();
    m_everyRecordTicked = m_everyRecordTicked
                          || (m_wholeTable && m_heldTicks.isEmpty() && rows > 0 && m_checkStates.size() >= rows
                              && std::all_of(m_checkStates.cbegin(), m_checkStates.cbegin() + rows,
                                             [](quint8 state) { return state == kChecked; }));
}

QHash<QByteArray, int> CheckableTableModel::recordsNotShown() const
{
    QHash<QByteArray, int> records;
    if (m_wholeTable)
        return records;
    // Every record of the table, less those of the rows: without a filter
    // the rows held (before the conditions judged them) are the table, so
    // nothing is read; with one, the table is read once.
    if (filter().isEmpty() && m_heldRows.isActive()) {
        QSqlQuery held = RowCursor::over(m_heldRows);
        for (int row = 0; held.seek(row); ++row)
            ++records[keyOf(held.record())];
    } else {
        QSqlQuery all(database());
        all.setForwardOnly(true);
        if (!all.exec(selectClause()))
            return records;
        while (all.next())
            ++records[keyOf(all.record())];
    }
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        const auto it = records.find(recordKey(row));
        if (it != records.end() && --it.value() == 0)
            records.erase(it);
    }
    return records;
}

void CheckableTableModel::takeColumnsOf(const QStringList &before, const QSqlRecord &now, const QSqlQuery *rowsNow,
                                        bool wholeTable)
{
    if (now.isEmpty() || before.isEmpty())
        return;
    const QStringList names = namesOf(now);
    if (names == before)
        return;
    for (const QString &name : before) {
        if (!names.contains(name))
            m_columnsGone << name;
    }
    if (m_heldTicks.isEmpty())
        return;
    m_heldTicks = keysOnColumns(m_heldTicks, before, names, rowsNow, wholeTable, &m_ticksGone);
}

QHash<QByteArray, int> CheckableTableModel::keysNow(const QHash<QByteArray, int> &keys, const QStringList &before,
                                                    int *gone) const
{
    const QStringList names = fieldNames(this);
    if (keys.isEmpty() || before.isEmpty() || names.isEmpty() || names == before)
        return keys;
    return keysOnColumns(keys, before, names, m_heldRows.isActive() ? &m_heldRows : nullptr, filter().isEmpty(),
                         gone);
}

QHash<QByteArray, int> CheckableTableModel::keysOnColumns(const QHash<QByteArray, int> &keys,
                                                          const QStringList &before, const QStringList &names,
                                                          const QSqlQuery *rowsNow, bool wholeTable, int *gone)
{
    // Where each column's value was: under its name, or (a column renamed,
    // the table as wide as it was) at its place; -1 where it was not.
    QVector<int> from;
    for (int i = 0; i < names.size(); ++i) {
        int at = before.indexOf(names.at(i));
        if (at < 0 && names.size() == before.size() && !names.contains(before.at(i)))
            at = i;
        from << at;
    }
    // Names alone may have changed (two columns that swap names: each
    // column's values stay where they were), or the columns may have been
    // laid out anew (the values moved with their names). The records the
    // table holds now tell which, for each ticked record: it is found with
    // its values where they were, or where their names went, or (columns
    // renamed and others dropped or added at once) as the one record whose
    // values agree with it in every column that kept its name. A ticked
    // record found no way, where the rows read are the whole table, is
    // gone, and told; where a filter leaves some out, it is taken the way
    // the records found were (by their names where none was).
    // The columns that kept their names: where they are now, and were;
    // only where each column of another name can be one renamed (no more
    // of them than columns gone): a column that came holds values no tick
    // knows.
    QVector<int> keptNow;
    QVector<int> keptBefore;
    for (int i = 0; i < names.size(); ++i) {
        const int at = before.indexOf(names.at(i));
        if (at >= 0) {
            keptNow << i;
            keptBefore << at;
        }
    }
    if (names.size() - keptNow.size() > before.size() - keptBefore.size())
        keptNow.clear();
    // A record's values (a QSqlRecord, or a tick's values) in these columns.
    const auto valuesAt = [](const auto &values, const QVector<int> &columns) {
        QByteArray key;
        QDataStream out(&key, QIODevice::WriteOnly);
        for (int at : columns)
            out << values.value(at);
        return key;
    };
    QSet<QByteArray> recordsNow;
    // The records now by their values in the columns kept.
    QHash<QByteArray, QSet<QByteArray>> byKept;
    bool recordsRead = false;
    const auto readRecords = [&] {
        if (recordsRead || !rowsNow)
            return;
        recordsRead = true;
        QSqlQuery rows = RowCursor::over(*rowsNow);
        while (rows.next()) {
            const QSqlRecord record = rows.record();
            const QByteArray key = keyOf(record);
            recordsNow.insert(key);
            byKept[valuesAt(record, keptNow)].insert(key);
        }
    };
    const auto holdsNow = [&](const QByteArray &key) {
        readRecords();
        return recordsNow.contains(key);
    };
    const bool sameWidth = names.size() == before.size();
    struct Tick
    {
        QByteArray byName; // empty: no value for a column that came
        QByteArray inPlace; // empty: the table is not as wide as it was
        int count;
    };
    QVector<Tick> unsure;
    int foundByName = 0;
    int foundInPlace = 0;
    QHash<QByteArray, int> moved;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        QVector<QVariant> values;
        QDataStream in(it.key());
        while (!in.atEnd()) {
            QVariant value;
            in >> value;
            values << value;
        }
        Tick tick{QByteArray(), sameWidth && values.size() == names.size() ? it.key() : QByteArray(), it.value()};
        if (values.size() == before.size() && !from.contains(-1))
            tick.byName = valuesAt(values, from);
        if (rowsNow && !tick.byName.isEmpty() && holdsNow(tick.byName)) {
            foundByName += tick.byName != tick.inPlace ? 1 : 0;
            moved[tick.byName] += tick.count;
            continue;
        }
        if (rowsNow && !tick.inPlace.isEmpty() && holdsNow(tick.inPlace)) {
            ++foundInPlace;
            moved[tick.inPlace] += tick.count;
            continue;
        }
        if (rowsNow && !keptNow.isEmpty() && values.size() == before.size()) {
            readRecords();
            const QSet<QByteArray> agreeing = byKept.value(valuesAt(values, keptBefore));
            if (agreeing.size() == 1) {
                moved[*agreeing.cbegin()] += tick.count;
                continue;
            }
        }
        unsure << tick;
    }
    // A ticked record without a value for a column that came cannot be
    // found again; nor one that the whole table does not hold.
    for (const Tick &tick : qAsConst(unsure)) {
        QByteArray key;
        if (!rowsNow)
            key = tick.byName;
        else if (!wholeTable)
            key = (foundInPlace > foundByName && !tick.inPlace.isEmpty()) || tick.byName.isEmpty() ? tick.inPlace
                                                                                                   : tick.byName;
        if (key.isEmpty())
            *gone += tick.count;
        else
            moved[key] += tick.count;
    }
    return moved;
}

void CheckableTableModel::leaveEveryRecordTicked()
{
    if (!m_everyRecordTicked)
        return;
    m_everyRecordTicked = false;
    // The records the rows do not show stay ticked.
    m_heldTicks = recordsNotShown();
}

CheckableTableModel::Ticks CheckableTableModel::ticks() const
{
    Ticks ticks;
    ticks.rows = checkedRows();
    ticks.held = m_everyRecordTicked ? recordsNotShown() : m_heldTicks;
    ticks.columns = fieldNames(this);
    ticks.every = m_everyRecordTicked;
    // Every record ticked needs no record to be found again.
    if (!ticks.every) {
        ticks.records.reserve(ticks.rows.size());
        for (int row : qAsConst(ticks.rows))
            ticks.records << recordKey(row);
    }
    return ticks;
}

void CheckableTableModel::setTicks(const Ticks &ticks)
{
    m_everyRecordTicked = ticks.every;
    m_heldTicks.clear();
    uncheckRowsHeld();
    if (!ticks.every) {
        const bool sameColumns = ticks.columns.isEmpty() || ticks.columns == fieldNames(this);
        const bool byRecord = ticks.records.size() == ticks.rows.size();
        QHash<QByteArray, int> records = ticks.held;
        for (int i = 0; i < ticks.rows.size(); ++i) {
            const int row = ticks.rows.at(i);
            // A row that shows its record still: the row, without a search.
            if (!byRecord || (sameColumns && row < rowCount() && recordKey(row) == ticks.records.at(i)))
                storeState(row, kChecked);
            else
                ++records[ticks.records.at(i)];
        }
        // What cannot be found again is not ticked; the operator is told
        // of ticks gone by a reading of the table, not by an undo.
        int gone = 0;
        if (!sameColumns)
            records = keysNow(records, ticks.columns, &gone);
        m_heldTicks = records;
    }
    placeHeldTicks();
    noteEveryRecordTicked();
    announceChecks(0, rowCount() - 1);
}

void CheckableTableModel::setRecordChecked(const QSqlRecord &record, int row, bool checked)
{
    const QByteArray key = keyOf(recordNow(record));
    if (key.isEmpty())
        return;
    // Records equal in every column are ticked as many times as they were:
    // their rows show as many of the ticks as there are rows, and the ticks
    // beyond are held, as is the tick of a record no row shows. An untick
    // takes one of those first, so that the rows keep the ticks that still
    // stand.
    if (!checked) {
        leaveEveryRecordTicked();
        const auto held = m_heldTicks.find(key);
        if (held != m_heldTicks.end()) {
            if (--held.value() == 0)
                m_heldTicks.erase(held);
            return;
        }
    }
    // A row that shows the record with the other state: the one given
    // first.
    const int wanted = checked ? kChecked : kUnchecked;
    const auto fits = [&](int r) {
        return r >= 0 && r < rowCount() && stateOf(r) != wanted && recordKey(r) == key;
    };
    int at = fits(row) ? row : -1;
    for (int r = 0; at < 0 && r < rowCount(); ++r) {
        if (fits(r))
            at = r;
    }
    if (at >= 0) {
        setCheckStateDirect(index(at, 0), wanted);
        return;
    }
    // A tick that no row can show waits for a record that comes.
    if (checked) {
        leaveEveryRecordTicked();
        ++m_heldTicks[key];
    }
}

void CheckableTableModel::setCheckedRows(const QList<int> &rows)
{
    leaveEveryRecordTicked();
    uncheckRowsHeld();
    for (int row : rows)
        storeState(row, kChecked);
    noteEveryRecordTicked();
    announceChecks(0, rowCount() - 1);
}

void CheckableTableModel::setCheckedIndexes(const QModelIndexList &indexes)
{
    QList<int> rows;
    rows.reserve(indexes.size());
    for (const QModelIndex &i : indexes)
        rows << i.row();
    setCheckedRows(rows);
}

// ---------------------------------------------------------------------------
// Sorting

void CheckableTableModel::sort(int column, Qt::SortOrder order)
{
    const QueryState before = queryState();
    m_sortColumn = column;
    m_bSortAscending = order == Qt::AscendingOrder;
    emit sortItemOrder(column, order);
    m_querySortColumn = column;
    m_querySortOrder = order;
    m_querySortName = fieldNames(this).value(column);
    QSqlTableModel::sort(column, order);
    if (unchanged())
        takeQueryState(before);
}

Qt::SortOrder CheckableTableModel::nextSortOrder(int column) const
{
    if (column == m_sortColumn && m_bSortAscending)
        return Qt::DescendingOrder;
    return Qt::AscendingOrder;
}

Qt::SortOrder CheckableTableModel::lastSortOrder() const
{
    return m_bSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder;
}

void CheckableTableModel::sortbyView(int column)
{
    sort(column, nextSortOrder(column));
}

void CheckableTableModel::setFilter(const QString &filter)
{
    if (m_holdSelect) {
        QSqlTableModel::setFilter(filter);
        return;
    }
    const QueryState before = queryState();
    // (The base class selects only while rows are shown.)
    startRead();
    QSqlTableModel::setFilter(filter);
    if (unchanged())
        takeQueryState(before);
}

CheckableTableModel::QueryState CheckableTableModel::queryState() const
{
    QueryState state;
    state.filter = filter();
    state.conditions = m_conditions;
    state.sortColumn = m_querySortColumn;
    state.sortOrder = m_querySortOrder;
    state.sortName = m_querySortName;
    state.rememberedColumn = m_sortColumn;
    state.rememberedAscending = m_bSortAscending;
    return state;
}

bool CheckableTableModel::applyQuery(const QString &filter, int sortColumn, Qt::SortOrder order)
{
    return selectWith(filter, m_conditions, sortColumn, order);
}

bool CheckableTableModel::selectWith(const QString &filter, RecordFilter conditions, int sortColumn,
                                     Qt::SortOrder order, const QString &sortName)
{
    const QueryState before = queryState();
    // The base class selects as soon as the filter changes while it shows
    // data; here the one select comes when everything is set.
    m_holdSelect = true;
    setFilter(filter);
    m_holdSelect = false;
    m_conditions = conditions;
    if (sortColumn >= 0) {
        m_sortColumn = sortColumn;
        m_bSortAscending = order == Qt::AscendingOrder;
        emit sortItemOrder(sortColumn, order);
        QSqlTableModel::setSort(sortColumn, order);
    } else {
        // Unsorted: the header shows no sort indicator.
        emit sortItemOrder(-1, order);
    }
    m_querySortColumn = sortColumn;
    m_querySortOrder = order;
    m_querySortName = sortColumn < 0 ? QString() : sortName.isEmpty() ? fieldNames(this).value(sortColumn) : sortName;
    // Rows of the same statement held whole are judged again, not read
    // again.
    m_useHeldRows = true;
    const bool ran = select();
    m_useHeldRows = false;
    if (unchanged())
        takeQueryState(before);
    return ran;
}

void CheckableTableModel::takeQueryState(const QueryState &state)
{
    m_holdSelect = true;
    setFilter(state.filter);
    m_holdSelect = false;
    m_conditions = state.conditions;
    if (state.sortColumn >= 0)
        QSqlTableModel::setSort(state.sortColumn, state.sortOrder);
    m_querySortColumn = state.sortColumn;
    m_querySortOrder = state.sortOrder;
    m_querySortName = state.sortName;
    m_sortColumn = state.rememberedColumn;
    m_bSortAscending = state.rememberedAscending;
    emit sortItemOrder(state.sortColumn, state.sortOrder);
}

void CheckableTableModel::holdRowsOf(const CheckableTableModel &other)
{
    if (&other == this || !other.m_heldRows.isActive() || other.m_heldStatement.isEmpty())
        return;
    m_heldRows = other.m_heldRows;
    m_heldStatement = other.m_heldStatement;
    m_heldCount = other.m_heldCount;
    m_heldFields = other.m_heldFields;
    m_heldTypes = other.m_columnTypes;
    m_heldColumnNames = other.m_columnNames;
}

bool CheckableTableModel::showRowsOf(const CheckableTableModel &source)
{
    // The table, by name only: the fields come with the rows.
    QSqlTableModel::setTable(source.tableName());
    const QSqlQuery rows = source.query();
    if (!source.recordsKnown())
        return false;
    holdTicks();
    takeQueryState(source.queryState());
    m_columnNames = source.m_columnNames;
    m_columnTypes = source.m_columnTypes;
    m_lastSelectError = QSqlError();
    m_cancelled = false;
    m_unread = false;
    // The same rows from a position of this model's own: the two tables
    // paint, and the work on them judges, without moving each other's.
    setQuery(RowCursor::over(rows));
    fetchAllRows();
    uncheckRowsHeld();
    m_heldRows = source.m_heldRows;
    m_heldStatement = source.m_heldStatement;
    m_heldCount = source.m_heldCount;
    m_heldFields = source.m_heldFields;
    m_heldTypes = source.m_columnTypes;
    m_heldColumnNames = source.m_columnNames;
    m_wholeTable = source.m_wholeTable;
    placeHeldTicks();
    noteEveryRecordTicked();
    return true;
}

bool CheckableTableModel::recordsKnown() const
{
    return query().isActive() && !m_heldStatement.isEmpty() && columnCount() > 0;
}

bool CheckableTableModel::restoreQueryState(const QueryState &state)
{
    const bool result = selectWith(state.filter, state.conditions, state.sortColumn, state.sortOrder, state.sortName);
    if (!unchanged()) {
        m_sortColumn = state.rememberedColumn;
        m_bSortAscending = state.rememberedAscending;
    }
    return result;
}

bool CheckableTableModel::restoreSavedQuery(const QueryState &state)
{
    const QScopedValueRollback<bool> dropping(m_dropGoneColumns, true);
    return restoreQueryState(state);
}

bool CheckableTableModel::unchangedForNow() const
{
    return m_cancelled || (m_unread && WaitNotice::ended(m_lastSelectError));
}

// ---------------------------------------------------------------------------
// Statements

namespace {

// Whether SQLite keeps a number written into a column of this declared type
// as a number: every type but those of text affinity.
bool keepsNumbers(const QString &declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return true;
    return !type.contains(QLatin1String("CHAR")) && !type.contains(QLatin1String("CLOB"))
           && !type.contains(QLatin1String("TEXT"));
}

// A column described as text or bytes.
bool describedAsText(int typeId)
{
    return typeId == QMetaType::QString || typeId == QMetaType::QByteArray;
}

} // namespace

void CheckableTableModel::setTable(const QString &tableName)
{
    QSqlTableModel::setTable(tableName);
    m_columnNames.clear();
    m_columnTypes.clear();
    m_declaredTypes.clear();
    TableRead table;
    QSqlQuery fields;
    if (!readTable(&table, &fields))
        return;
    takeTable(table);
    // The fields known at once, with no rows: the statement that gave them
    // ends, as every one must before the next reads rows (see readTable).
    const QSqlRecord held = QSqlTableModel::record();
    bool same = table.fields.count() == held.count();
    for (int i = 0; same && i < table.fields.count(); ++i)
        same = table.fields.fieldName(i) == held.fieldName(i);
    if (!same && table.fields.count() > 0)
        setQuery(fields);
    fields.finish();
}

bool CheckableTableModel::readTable(TableRead *table, QSqlQuery *open) const
{
    // The statement's fields and the catalog's columns are read one after
    // the other: where they do not agree, another program changed the
    // table in between (while a call waited for it), and both are read
    // again. A data source whose catalog never agrees is taken as it
    // answers.
    constexpr int kRounds = 3;
    for (int round = 1;; ++round) {
        *table = TableRead();
        bool agree = true;
        if (!readTableOnce(table, open, &agree))
            return false;
        if (agree || round == kRounds)
            return true;
    }
}

bool CheckableTableModel::readTableOnce(TableRead *table, QSqlQuery *open, bool *agree) const
{
    if (tableName().isEmpty()) {
        table->error = QSqlError(QString(), QStringLiteral("No table."), QSqlError::StatementError);
        return false;
    }
    // The table's own fields: a statement that names it as one identifier
    // and reads no row. It runs twice: SQLite's ODBC driver describes the
    // first statement after another connection changed the table with the
    // columns it had before.
    const QString statement = QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(quoteIdentifier(tableName()));
    QSqlQuery fields(database());
    if (!fields.exec(statement) || !fields.exec(statement)) {
        table->error = fields.lastError();
        return false;
    }
    table->fields = fields.record();
    // Its fields known, the statement ends (where it is not wanted open): a
    // statement that stays open would have SQLite's driver read the whole
    // result of the next one before it gives a row.
    if (open)
        *open = fields;
    else
        fields.finish();
    const QSqlRecord &found = table->fields;
    if (m_sourceType != DbOdbc)
        return true;
    // The columns' own names, where the data source describes them by
    // others, and what SQLite's columns hold.
    QList<OdbcCatalog::TableColumn> columns;
    if (!OdbcCatalog::tableColumns(database(), tableName(), &columns, &table->error))
        return false;
    QStringList names;
    for (const OdbcCatalog::TableColumn &column : qAsConst(columns)) {
        names << column.name;
        if (column.declared)
            table->declaredTypes.insert(column.name, column.declaredType);
    }
    table->columnNames = ownNames(found, names);
    *agree = names.size() == found.count();
    for (int i = 0; *agree && i < names.size(); ++i)
        *agree = describedAs(names.at(i), found.fieldName(i));
    return true;
}

void CheckableTableModel::takeTable(const TableRead &table)
{
    m_columnNames = table.columnNames;
    m_declaredTypes = table.declaredTypes;
}

QMap<QString, int> CheckableTableModel::typesOf(const QSqlRecord &fields) const
{
    QMap<QString, int> types;
    for (int i = 0; i < fields.count(); ++i) {
        int type = int(fields.field(i).type());
        // SQLite's driver describes a column without a declared type by its
        // first value: what it holds is known from the declared type.
        const auto declared = m_declaredTypes.constFind(fields.fieldName(i));
        if (declared != m_declaredTypes.cend() && describedAsText(type) && keepsNumbers(declared.value()))
            type = QMetaType::QVariant;
        types.insert(fields.fieldName(i), type);
    }
    return types;
}

QString CheckableTableModel::quoteIdentifier(const QString &name) const
{
    return quoteSqlIdentifier(database().driver(), name);
}

QString CheckableTableModel::selectClause() const
{
    return selectClauseOf(record());
}

QString CheckableTableModel::selectClauseOf(const QSqlRecord &fields) const
{
    if (tableName().isEmpty() || fields.isEmpty())
        return QString();
    QStringList names;
    names.reserve(fields.count());
    for (int i = 0; i < fields.count(); ++i)
        names << quoteIdentifier(fields.fieldName(i));
    return QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")),
                                                    quoteIdentifier(tableName()));
}

QString CheckableTableModel::orderByClause() const
{
    return orderByClauseOf(record());
}

int CheckableTableModel::sortColumnIn(const QSqlRecord &fields) const
{
    if (m_querySortColumn < 0)
        return -1;
    if (m_querySortName.isEmpty())
        return m_querySortColumn < fields.count() ? m_querySortColumn : -1;
    // (QSqlRecord::indexOf() takes names in either case.)
    for (int i = 0; i < fields.count(); ++i) {
        if (fields.fieldName(i) == m_querySortName)
            return i;
    }
    return -1;
}

void CheckableTableModel::followSortColumn()
{
    if (m_querySortColumn < 0 || m_querySortName.isEmpty())
        return;
    const int now = sortColumnIn(record());
    if (now == m_querySortColumn)
        return;
    if (now < 0) {
        m_sortColumnGone = m_querySortName;
        m_querySortName.clear();
    } else if (m_sortColumn == m_querySortColumn) {
        m_sortColumn = now;
    }
    m_querySortColumn = now;
    emit sortItemOrder(now, m_querySortOrder);
}

QString CheckableTableModel::orderByClauseOf(const QSqlRecord &fields) const
{
    const int sortColumn = sortColumnIn(fields);
    if (sortColumn < 0)
        return QString();
    QString column = quoteIdentifier(fields.fieldName(sortColumn));
    // The text driver does not take a table-qualified sort column.
    if (m_sourceType != DbTextFile)
        column = quoteIdentifier(tableName()) + QLatin1Char('.') + column;
    return QStringLiteral("ORDER BY %1 %2")
        .arg(column, m_querySortOrder == Qt::AscendingOrder ? QStringLiteral("ASC")
                                                             : QStringLiteral("DESC"));
}

QString CheckableTableModel::statementOf(const QSqlRecord &fields) const
{
    QString statement = selectClauseOf(fields);
    if (statement.isEmpty())
        return statement;
    if (!filter().isEmpty())
        statement += QStringLiteral(" WHERE ") + filter();
    const QString order = orderByClauseOf(fields);
    if (!order.isEmpty())
        statement += QLatin1Char(' ') + order;
    return statement;
}

QString CheckableTableModel::selectStatement() const
{
    return statementOf(record());
}

QString CheckableTableModel::sourceSelectStatement() const
{
    return selectStatement();
}

void CheckableTableModel::startRead()
{
    m_columnsGone.clear();
    m_ticksGone = 0;
    m_filterColumnsGone.clear();
    m_sortColumnGone.clear();
    m_lastSelectError = QSqlError();
    m_cancelled = false;
    m_unread = false;
}

bool CheckableTableModel::notRead(const QSqlError &error)
{
    m_lastSelectError = error.isValid()
                            ? error
                            : QSqlError(QString(), QStringLiteral("The table cannot be read."),
                                        QSqlError::StatementError);
    m_unread = true;
    qDebug() << "tableModel->select() is fail";
    return false;
}

bool CheckableTableModel::select()
{
    if (m_holdSelect)
        return true;
    startRead();
    QString statement = sourceSelectStatement();
    bool useHeld = m_useHeldRows && holdsRowsOf(statement);
    // Rows taken from another model (holdRowsOf) may have been read with
    // other columns than those shown here (its Reset read the table after
    // another program changed it): they are judged on the columns they
    // were read with, not read again.
    if (m_useHeldRows && !useHeld && !m_heldFields.isEmpty()) {
        const QString onHeld = statementOf(m_heldFields);
        if (holdsRowsOf(onHeld)) {
            statement = onHeld;
            useHeld = true;
        }
    }
    // Read anew, the fields are read first: a data source may take a
    // quoted name that names no column for a text (SQLite does), so a
    // column gone since the fields were read would show its own name in
    // every row. Nothing changes before all is read.
    TableRead table;
    if (!useHeld) {
        if (!readTable(&table))
            return notRead(table.error);
        statement = statementOf(table.ownFields());
    }
    return selectRows(statement, useHeld, useHeld ? nullptr : &table);
}

bool CheckableTableModel::TableRead::sameAs(const TableRead &other) const
{
    const QSqlRecord mine = ownFields();
    const QSqlRecord theirs = other.ownFields();
    if (mine.count() != theirs.count() || declaredTypes != other.declaredTypes)
        return false;
    for (int i = 0; i < mine.count(); ++i) {
        if (mine.fieldName(i) != theirs.fieldName(i))
            return false;
    }
    return true;
}

bool CheckableTableModel::rowsOfTableNow(TableRead *table, QString *statement, Rows *rows,
                                         const RecordFilter &conditions,
                                         const std::function<QString(const QSqlRecord &)> &statementOn)
{
    // A few rounds at most: a table that changes at every reading is told.
    constexpr int kRounds = 3;
    for (int round = 1;; ++round) {
        *rows = prepareRows(*statement, conditions, false, m_progress);
        if (m_cancelled || (!rows->ready && WaitNotice::ended(rows->error)))
            return false;
        // The table as it is once its rows are read: another program may
        // rename or drop a column while the reading waits for it, and a
        // quoted name that names no column is read as a text (SQLite's
        // rule), the name in every row.
        // A statement the database refused on columns that have changed
        // since (a qualified name that names none) is made again as well.
        TableRead now;
        if (!readTable(&now)) {
            if (rows->ready || WaitNotice::ended(now.error)) {
                *rows = Rows();
                rows->error = now.error;
            }
            return false;
        }
        if (now.sameAs(*table))
            return rows->ready;
        *table = now;
        *statement = statementOn(table->ownFields());
        if (round == kRounds) {
            *rows = Rows();
            rows->error = QSqlError(QString(), tr_("The table changed at every reading."), QSqlError::StatementError);
            return false;
        }
    }
}

bool CheckableTableModel::holdsRowsOf(const QString &statement) const
{
    return !statement.isEmpty() && !m_heldStatement.isEmpty() && statement == m_heldStatement
           && m_heldRows.isActive();
}

bool CheckableTableModel::selectWithStatement(const QString &statement)
{
    startRead();
    return selectRows(statement, false, nullptr);
}

bool CheckableTableModel::selectRows(QString statement, bool judgeHeld, TableRead *table)
{
    if (statement.isEmpty()) {
        return notRead(lastError().isValid()
                           ? lastError()
                           : QSqlError(QString(), QStringLiteral("No statement."), QSqlError::StatementError));
    }
    const bool useHeld = judgeHeld && holdsRowsOf(statement);
    Rows rows;
    if (table)
        rowsOfTableNow(table, &statement, &rows, m_conditions,
                       [this](const QSqlRecord &fields) { return statementOf(fields); });
    else
        rows = prepareRows(statement, m_conditions, useHeld, m_progress);
    // Cancelled: the rows, their ticks and the error stay as they were.
    if (m_cancelled)
        return false;
    // Not read: nothing changed.
    if (!rows.ready)
        return notRead(rows.error);
    const QStringList before = fieldNames(this);
    if (table)
        takeTable(*table);
    else if (useHeld)
        m_columnNames = m_heldColumnNames;
    // The ticked records stay ticked in the new rows, wherever they are.
    holdTicks();
    takeColumnsOf(before, table ? table->ownFields() : QSqlRecord(), &rows.base, filter().isEmpty());
    const bool ran = showRows(statement, rows);
    if (ran) {
        m_conditions = rows.conditions;
        m_filterColumnsGone = rows.conditionsGone;
        followSortColumn();
        m_wholeTable = filter().isEmpty() && m_conditions.isEmpty() && statement == sourceSelectStatement();
        m_columnTypes = useHeld && !m_heldTypes.isEmpty() ? m_heldTypes : typesOf(record());
        m_heldTypes = m_columnTypes;
        m_heldColumnNames = m_columnNames;
    } else {
        m_lastSelectError = lastError();
        m_columnTypes.clear();
        qDebug() << "tableModel->select() is fail";
    }
    placeHeldTicks();
    noteEveryRecordTicked();
    return ran;
}

CheckableTableModel::Rows CheckableTableModel::prepareRows(const QString &statement, const RecordFilter &conditions,
                                                          bool useHeld, RowProgress *progress)
{
    // One piece of work: the progress box goes when it ends.
    const auto ended = qScopeGuard([progress] {
        if (progress)
            progress->finish();
    });
    Rows rows;
    if (useHeld && holdsRowsOf(statement)) {
        // The rows of this statement are held whole: only the conditions
        // are judged again.
        rows.base = m_heldRows;
        rows.count = m_heldCount;
    } else {
        QSqlQuery query(database());
        query.exec(statement);
        if (!query.isActive() || query.lastError().isValid()) {
            rows.error = query.lastError();
            return rows;
        }
        rows.base = query;
        rows.count = -1;
    }
    // A step's saved conditions that name a column the rows do not have
    // are dropped, all of them; others are refused when judged.
    rows.conditions = conditions;
    if (m_dropGoneColumns && !conditions.isEmpty()) {
        const QStringList names = namesOf(named(rows.base.record()));
        for (const RecordFilter::Condition &condition : conditions.conditions()) {
            if (!names.contains(condition.field) && !rows.conditionsGone.contains(condition.field))
                rows.conditionsGone << condition.field;
        }
        if (!rows.conditionsGone.isEmpty())
            rows.conditions = RecordFilter();
    }
    if (rows.conditions.isEmpty()) {
        if (rows.count < 0) {
            // Every row read before any is shown, so that the work can stop
            // with nothing changed.
            int row = 0;
            for (; rows.base.seek(row); ++row) {
                if (!RowProgress::at(progress, row, -1)) {
                    m_cancelled = true;
                    return Rows();
                }
            }
            // A row that could not be read whole stops the rows: none are
            // shown in part.
            if (rows.base.lastError().isValid()) {
                rows.error = rows.base.lastError();
                return rows;
            }
            rows.count = row;
        }
        rows.shown = rows.base;
    } else {
        // The conditions judge the rows as they show them.
        bool cancelled = false;
        rows.shown =
            rows.conditions.narrowed(rows.base, named(rows.base.record()), progress, rows.count, &cancelled);
        if (cancelled) {
            m_cancelled = true;
            return Rows();
        }
        if (!rows.shown.isActive() || rows.shown.lastError().isValid()) {
            rows.error = rows.shown.lastError();
            return rows;
        }
        if (rows.count < 0)
            rows.count = rows.base.last() ? rows.base.at() + 1 : 0;
    }
    rows.ready = true;
    return rows;
}

bool CheckableTableModel::showRows(const QString &statement, const Rows &rows)
{
    if (!rows.ready) {
        QSqlQueryModel::clear();
        setLastError(rows.error);
        return false;
    }
    setQuery(rows.shown);
    if (!rows.shown.isActive() || lastError().isValid())
        return false;
    fetchAllRows();
    const QSqlError rowError = this->query().lastError();
    if (rowError.isValid()) {
        QSqlQueryModel::clear();
        setLastError(rowError);
        return false;
    }
    uncheckRowsHeld();
    m_heldRows = rows.base;
    m_heldStatement = statement;
    m_heldCount = rows.count;
    m_heldFields = record();
    return true;
}

QSqlRecord CheckableTableModel::TableRead::ownFields() const
{
    QSqlRecord own = fields;
    if (columnNames.size() == own.count()) {
        for (int i = 0; i < own.count(); ++i) {
            QSqlField field = own.field(i);
            field.setName(columnNames.at(i));
            own.replace(i, field);
        }
    }
    return own;
}

bool CheckableTableModel::refresh()
{
    startRead();
    // Read anew, never from the rows held, and all before anything
    // changes: a wait for another program that ends without the table
    // leaves everything as it was.
    // The statement is the one the model has without filter and sort, so
    // that a model that takes these rows (a document after the filter
    // dialog's Reset) judges them without reading them again.
    // A table that cannot be read now (gone, or refusing its statement)
    // leaves the records as they are too, and says why.
    TableRead table;
    if (!readTable(&table))
        return notRead(table.error);
    QString statement = selectClauseOf(table.ownFields());
    Rows rows;
    rowsOfTableNow(&table, &statement, &rows, RecordFilter(),
                   [this](const QSqlRecord &fields) { return selectClauseOf(fields); });
    if (m_cancelled)
        return false;
    if (!rows.ready)
        return notRead(rows.error);
    const QStringList before = fieldNames(this);
    holdTicks();
    takeColumnsOf(before, table.ownFields(), &rows.base, true);
    const bool ran = reload(statement, &rows, &table);
    if (!ran)
        m_lastSelectError = lastError().isValid() ? lastError() : table.error;
    placeHeldTicks();
    noteEveryRecordTicked();
    return ran;
}

bool CheckableTableModel::reload(const QString &statement, const Rows *prepared, const TableRead *table)
{
    const QString name = tableName();
    clear();
    QSqlTableModel::setTable(name);
    if (prepared && table) {
        takeTable(*table);
        if (showRows(statement, *prepared)) {
            m_wholeTable = true;
            m_columnTypes = typesOf(record());
            m_heldTypes = m_columnTypes;
            m_heldColumnNames = m_columnNames;
            return true;
        }
    } else {
        QSqlQueryModel::clear();
        setLastError(table ? table->error : QSqlError());
    }
    m_columnTypes.clear();
    qDebug() << "tableModel->refresh() is fail";
    return false;
}

void CheckableTableModel::clear()
{
    holdTicks();
    m_wholeTable = false;
    m_conditions = RecordFilter();
    // The rows come back in the source's order: the header shows no arrow.
    emit sortItemOrder(-1, Qt::AscendingOrder);
    m_querySortColumn = -1;
    m_querySortOrder = Qt::AscendingOrder;
    m_querySortName.clear();
    m_heldRows = QSqlQuery();
    m_heldStatement.clear();
    m_heldCount = 0;
    m_heldFields = QSqlRecord();
    m_heldTypes.clear();
    m_heldColumnNames.clear();
    m_columnTypes.clear();
    QSqlTableModel::clear();
}

void CheckableTableModel::fetchAllRows()
{
    while (canFetchMore())
        fetchMore();
}

// ---------------------------------------------------------------------------
// Records

QSqlRecord CheckableTableModel::recordNow(const QSqlRecord &record) const
{
    const QStringList before = namesOf(record);
    const QStringList names = fieldNames(this);
    if (record.isEmpty() || before == names || names.isEmpty())
        return record;
    int gone = 0;
    const QHash<QByteArray, int> keys = keysNow({{keyOf(record), 1}}, before, &gone);
    if (keys.isEmpty())
        return QSqlRecord();
    QSqlRecord now = this->record();
    QDataStream in(keys.cbegin().key());
    for (int i = 0; i < now.count() && !in.atEnd(); ++i) {
        QVariant value;
        in >> value;
        now.setValue(i, value);
    }
    return now;
}

int CheckableTableModel::rowOfRecord(const QSqlRecord &record, int near) const
{
    const QSqlRecord wanted = recordNow(record);
    const int columns = columnCount();
    if (wanted.count() != columns || columns == 0)
        return -1;
    const int rows = rowCount();
    const auto shows = [&](int row) {
        bool equal = true;
        // Values only: the fields' other attributes are not reliable with
        // every driver.
        for (int column = 0; column < columns && equal; ++column)
            equal = QSqlQueryModel::data(index(row, column), Qt::EditRole) == wanted.value(column);
        return equal;
    };
    if (near >= 0 && near < rows && shows(near))
        return near;
    for (int row = 0; row < rows; ++row) {
        if (shows(row))
            return row;
    }
    return -1;
}

QStringList CheckableTableModel::fieldNames(const QSqlTableModel *model)
{
    if (!model)
        return QStringList();
    const auto *records = qobject_cast<const CheckableTableModel *>(model);
    // The fields without values: no row's values are built for their names.
    return namesOf(records ? records->record() : model->record());
}

QString CheckableTableModel::errorText(const QSqlError &error)
{
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.driverText().trimmed() : database;
}
