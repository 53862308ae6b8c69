#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QAbstractItemModel;
class QSqlRecord;
class RowProgress;

// The conditions of the find and filter dialogs, and the one rule that
// judges them: a condition meets a record exactly when the value the record
// table shows (RecordText) meets it, on every source and whatever the
// database's own comparison would say (type affinity, numbers held as text,
// the 15 digits SQLite writes of a floating-point value, dates held as text
// in another form). So the program judges them; no value the operator
// typed reaches a statement.
//
// How a shown value meets a typed one depends on the kind of the column,
// taken from the type of its values (a QMetaType id):
// - a number column (also QMetaType::QVariant, a column that holds values of
//   any kind, as an SQLite column without a declared type does): where both
//   the shown and the typed value read as numbers (NumberCondition) they
//   compare exactly as numbers; a typed number and a shown value that is no
//   number are only unequal; where the typed value is no number the texts
//   compare;
// - a date, date-time or time column: the typed value must read as a value
//   of the column's kind (refusal() tells why not) and stands for the whole
//   day, minute, second or part it names; the shown value reads the same way
//   (DateCondition); a shown value that reads as none is only unequal;
// - any other column: the texts compare, character by character as their
//   Unicode code points.
// Include and Exclude look for the typed text in the shown text as written
// (letters A to Z in either case); on a date column a whole typed date,
// date-time or time of day means = and <>. An empty cell (NULL) meets only
// IS NULL. Linked conditions take AND before OR.
class RecordFilter
{
public:
    enum Operator {
        Equal,
        NotEqual,
        Greater,
        GreaterOrEqual,
        Less,
        LessOrEqual,
        Include,
        Exclude,
        IsNull,
        IsNotNull
    };

    struct Condition
    {
        QString field;
        Operator op = Equal;
        QString value;
        int typeId = QMetaType::QString; // of the column's values
        bool orNext = false;             // linked to the next condition by OR, else AND
        bool operator==(const Condition &other) const
        {
            return field == other.field && op == other.op && value == other.value && typeId == other.typeId
                   && orNext == other.orNext;
        }
    };

    RecordFilter() = default;
    explicit RecordFilter(const QVector<Condition> &conditions);

    bool isEmpty() const { return m_conditions.isEmpty(); }
    const QVector<Condition> &conditions() const { return m_conditions; }
    bool operator==(const RecordFilter &other) const { return m_conditions == other.m_conditions; }
    bool operator!=(const RecordFilter &other) const { return !(*this == other); }

    // Why a condition cannot be judged (a value that is no date for a date
    // column); empty when it can.
    static QString refusal(const Condition &condition);
    // The first refusal of the conditions, also for a field that names none
    // of the columns; empty when all can be judged.
    QString refusal(const QStringList &columns) const;

    // Whether one value, as a model holds it, meets the condition.
    static bool meets(const Condition &condition, const QVariant &value);

    // The rows of a model (its values as it holds them, Qt::EditRole) that
    // meet the conditions, in ascending order; columns are the names of the
    // model's columns. Each row judged is a step of progress; work that is
    // cancelled there sets *cancelled and finds nothing.
    QList<int> rowsOf(const QAbstractItemModel *model, const QStringList &columns,
                      RowProgress *progress = nullptr, bool *cancelled = nullptr) const;
    // The rows of an executed query (of a model's rows, read whole) that
    // meet the conditions, in ascending order, read from a position of
    // their own: a view painting the same rows meanwhile moves none of
    // them. Steps (of total rows) and cancels as rowsOf(model).
    QList<int> rowsOf(const QSqlQuery &rows, qint64 total, const QStringList &columns,
                      RowProgress *progress = nullptr, bool *cancelled = nullptr) const;
    // A query of the rows of an executed one that meet the conditions, in
    // their order; fields names its columns. Every row is read, from the
    // first whatever row the query is on; a row that cannot be read, or a
    // field the query does not have, gives an inactive query with the
    // error. Each row is a step of progress (of total rows, -1 when not
    // known); work that is cancelled there sets *cancelled and gives an
    // inactive query without an error. The rows are judged, and the query
    // given reads them, from positions of their own (RowCursor).
    QSqlQuery narrowed(QSqlQuery query, const QSqlRecord &fields, RowProgress *progress = nullptr,
                       qint64 total = -1, bool *cancelled = nullptr) const;

private:
    QVector<Condition> m_conditions;
};
