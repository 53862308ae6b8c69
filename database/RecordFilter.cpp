/*
 * Filters records in the program itself against a list of conditions, comparing each cell as its
 * shown text (RecordText) rather than letting the database compare. Judge reads one condition's
 * typed value once, as a date span, a number or lowered text, and judges a cell value against it.
 * Judges links the Judge objects in AND groups separated by OR and pulls cell values through a
 * callback, so the same logic serves a model and a query. For a query, rowsMet walks the rows
 * through a RowCursor position and steps progress every StepRows rows. narrowed then wraps the
 * chosen row numbers in SelectedRows, which seeks the underlying rows on each fetch.
 */
#include "database/RecordFilter.h"

#include "core/AppTranslation.h"
#include "core/DateCondition.h"
#include "core/RecordText.h"
#include "database/NumberCondition.h"
#include "database/RowCursor.h"
#include "database/RowProgress.h"

#include <QAbstractItemModel>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>

#include <optional>
#include <utility>

namespace {

// The comparison family of a column, chosen from the type of its values.
enum class Kind { Text, Number, Date, DateTime, Time };

// QMetaType::QVariant counts as a number column; QString and any type not listed here fall back to
// Text.
Kind kindOf(int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::QVariant:
        return Kind::Number;
    case QMetaType::QDate:
        return Kind::Date;
    case QMetaType::QDateTime:
        return Kind::DateTime;
    case QMetaType::QTime:
        return Kind::Time;
    default:
        return Kind::Text;
    }
}

// Only reached for date kinds; anything other than Date or Time maps to DateTimeColumn.
DateCondition::ColumnKind dateColumn(Kind kind)
{
    switch (kind) {
    case Kind::Date:
        return DateCondition::DateColumn;
    case Kind::Time:
        return DateCondition::TimeColumn;
    default:
        return DateCondition::DateTimeColumn;
    }
}

bool isDateKind(Kind kind)
{
    return kind == Kind::Date || kind == Kind::DateTime || kind == Kind::Time;
}

// UTF-16 code units ordered as the code points they write: a surrogate
// (of a code point past U+FFFF) comes after every unit up to U+FFFF.
int codePointOrder(QStringView a, QStringView b)
{
    // Surrogates 0xD800 to 0xDFFF move up by 0x2000 to 0xF800 to 0xFFFF, and units 0xE000 to
    // 0xFFFF move down by 0x800. For example, U+FFFD ranks 0xF7FD and a high surrogate 0xD83D
    // ranks 0xF83D, so the emoji sorts after U+FFFD, as its code point does.
    const auto rank = [](ushort unit) -> uint {
        if (unit < 0xD800)
            return unit;
        return unit < 0xE000 ? uint(unit) + 0x2000 : uint(unit) - 0x800;
    };
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const ushort x = a.at(i).unicode();
        const ushort y = b.at(i).unicode();
        if (x != y)
            return rank(x) < rank(y) ? -1 : 1;
    }
    // On an equal prefix the shorter text is less, so "ab" comes before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Only A to Z change: "ÄB" becomes "Äb", and every other character is left as it is.
QString asciiLower(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(ushort(c.unicode() + 32));
    }
    return text;
}

// Maps a three-way result onto a comparing operator; any other operator gives false.
bool ordered(int compared, RecordFilter::Operator op)
{
    switch (op) {
    case RecordFilter::Equal:
        return compared == 0;
    case RecordFilter::NotEqual:
        return compared != 0;
    case RecordFilter::Greater:
        return compared > 0;
    case RecordFilter::GreaterOrEqual:
        return compared >= 0;
    case RecordFilter::Less:
        return compared < 0;
    case RecordFilter::LessOrEqual:
        return compared <= 0;
    default:
        return false;
    }
}

// A moment within, before or after a span.
bool meetsSpan(const DateCondition::Moment &at, RecordFilter::Operator op, const DateCondition::Span &span)
{
    // The span is half-open: Equal holds for from <= at < to, and Greater needs at to be at or
    // past to. A moment inside the span is therefore neither Greater nor Less.
    const int fromStart = DateCondition::compare(at, span.from);
    const int fromEnd = DateCondition::compare(at, span.to);
    switch (op) {
    case RecordFilter::Equal:
        return fromStart >= 0 && fromEnd < 0;
    case RecordFilter::NotEqual:
        return fromStart < 0 || fromEnd >= 0;
    case RecordFilter::Greater:
        return fromEnd >= 0;
    case RecordFilter::GreaterOrEqual:
        return fromStart >= 0;
    case RecordFilter::Less:
        return fromStart < 0;
    case RecordFilter::LessOrEqual:
        return fromEnd < 0;
    default:
        return false;
    }
}

// A condition with its typed value read once, and the column it is on.
class Judge
{
public:
    // column stays -1 when no column is given, as for the static meets(), which never reads it.
    explicit Judge(const RecordFilter::Condition &condition, int column = -1)
        : m_op(condition.op)
        , m_kind(kindOf(condition.typeId))
        , m_typed(condition.value)
        , m_column(column)
    {
        const bool contains = m_op == RecordFilter::Include || m_op == RecordFilter::Exclude;
        // Relies on the enum order: Equal to LessOrEqual are the first six operators.
        const bool compares = m_op <= RecordFilter::LessOrEqual;
        if (isDateKind(m_kind) && (compares || contains)) {
            const DateCondition::Span span = DateCondition::read(m_typed);
            // Where the typed text does not fit the column's kind, m_span is left unset and an
            // Include or Exclude stays a text search below.
            if (DateCondition::fits(span.kind, dateColumn(m_kind))) {
                // A whole date, date-time or time of day: Include and
                // Exclude mean = and <>.
                m_span = span;
                if (contains)
                    m_op = m_op == RecordFilter::Include ? RecordFilter::Equal : RecordFilter::NotEqual;
            }
        } else if (m_kind == Kind::Number && compares) {
            // m_number stays empty when the typed text is no number, so meets() falls back to
            // comparing texts.
            m_number = NumberCondition::read(m_typed);
        }
        // Checked after a date Include or Exclude may have become = or <>; only the text searches
        // that remain need the lowered text.
        if (m_op == RecordFilter::Include || m_op == RecordFilter::Exclude)
            m_lowered = asciiLower(m_typed);
    }

    int column() const { return m_column; }

    bool meets(const QVariant &value) const
    {
        // Null is decided before anything else: IsNull and IsNotNull look at nothing but null, and
        // no other operator, not even NotEqual or Exclude, meets a null cell.
        if (m_op == RecordFilter::IsNull || m_op == RecordFilter::IsNotNull)
            return value.isNull() == (m_op == RecordFilter::IsNull);
        if (value.isNull())
            return false;
        const QString shown = RecordText::of(value);
        if (m_op == RecordFilter::Include || m_op == RecordFilter::Exclude)
            return asciiLower(shown).contains(m_lowered) == (m_op == RecordFilter::Include);
        if (isDateKind(m_kind)) {
            // A typed value that is no date meets nothing (refused before).
            if (m_span.kind == DateCondition::NoDate)
                return false;
            const DateCondition::Span cell = DateCondition::read(shown);
            if (!DateCondition::fits(cell.kind, dateColumn(m_kind)))
                return m_op == RecordFilter::NotEqual;
            return meetsSpan(cell.from, m_op, m_span);
        }
        if (m_number) {
            const std::optional<NumberCondition::Number> cell = NumberCondition::read(shown);
            if (!cell)
                return m_op == RecordFilter::NotEqual;
            return ordered(NumberCondition::compare(*cell, *m_number), m_op);
        }
        // Text fallback: on a text column, shown "9" is Greater than typed "10", because '9' ranks
        // above '1'.
        return ordered(codePointOrder(shown, m_typed), m_op);
    }

private:
    // May differ from the condition's operator, since a whole date turns Include into Equal and
    // Exclude into NotEqual.
    RecordFilter::Operator m_op;
    Kind m_kind;
    QString m_typed;
    // -1 when the field names no column.
    int m_column;
    // Set only when the typed value fits the column's kind.
    DateCondition::Span m_span;
    std::optional<NumberCondition::Number> m_number;
    // Empty except for a text Include or Exclude.
    QString m_lowered;
};

// The conditions on their columns, linked: AND before OR.
class Judges
{
public:
    // indexOf gives -1 for an unknown field; callers check missing() before meet(), which would
    // otherwise read column -1.
    Judges(const QVector<RecordFilter::Condition> &conditions, const QStringList &columns)
    {
        for (const RecordFilter::Condition &condition : conditions) {
            m_judges << Judge(condition, columns.indexOf(condition.field));
            m_orNext << condition.orNext;
        }
    }

    // The first field that names no column; empty when all do.
    QString missing(const QVector<RecordFilter::Condition> &conditions) const
    {
        for (int i = 0; i < m_judges.size(); ++i) {
            if (m_judges.at(i).column() < 0)
                return conditions.at(i).field;
        }
        return QString();
    }

    template<typename ValueAt>
    bool meet(ValueAt valueAt) const
    {
        // For A AND B OR C, orNext is false, true, false. The first group tests A, then A && B,
        // and returns true if it holds, otherwise it resets. The last condition closes the group
        // holding C. Because && short-circuits, the rest of a failed group is never read. With no
        // conditions the loop never runs and nothing is met.
        bool group = true;
        const int n = m_judges.size();
        for (int i = 0; i < n; ++i) {
            const Judge &judge = m_judges.at(i);
            group = group && judge.meets(valueAt(judge.column()));
            // The last condition closes its group whatever its orNext says.
            if (m_orNext.at(i) || i == n - 1) {
                if (group)
                    return true;
                group = true;
            }
        }
        return false;
    }

private:
    QVector<Judge> m_judges;
    QVector<bool> m_orNext;
};

QString noColumnText(const QString &field)
{
    return tr_("The table has no column \"%1\".").arg(field);
}

// Some rows of an executed query, in its order: the query keeps its rows,
// and each row here reads the one it stands for. Or, built with an error,
// no rows.
class SelectedRows : public QSqlResult
{
public:
    // Position i of this result stands for row m_selected[i] of m_rows.
    SelectedRows(const QSqlQuery &rows, QVector<int> selected)
        : QSqlResult(rows.driver())
        , m_rows(rows)
        , m_selected(std::move(selected))
    {
        setQuery(rows.lastQuery());
        setForwardOnly(false);
        setSelect(true);
        setActive(true);
        // Starts before the first row, as an executed query does.
        setAt(QSql::BeforeFirstRow);
    }

    // Has no rows and stays inactive; the QSqlQuery built on it reports the error.
    SelectedRows(const QSqlQuery &rows, const QSqlError &error)
        : QSqlResult(rows.driver())
    {
        setQuery(rows.lastQuery());
        setLastError(error);
    }

protected:
    // Reads whichever row m_rows is on, which fetch() has just sought.
    QVariant data(int i) override { return m_rows.value(i); }
    bool isNull(int i) override { return m_rows.isNull(i); }
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override
    {
        // Out of range, or a row of m_rows that cannot be sought, fails the fetch.
        if (i < 0 || i >= m_selected.size() || !m_rows.seek(m_selected.at(i)))
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    // With an empty selection this is fetch(-1), which fails.
    bool fetchLast() override { return fetch(int(m_selected.size()) - 1); }
    int size() override { return int(m_selected.size()); }
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override { return m_rows.record(); }

private:
    QSqlQuery m_rows;
    QVector<int> m_selected;
};

} // namespace

RecordFilter::RecordFilter(const QVector<Condition> &conditions)
    : m_conditions(conditions)
{
}

// Only a comparing operator with a non-empty value on a date column can be refused; Include,
// Exclude and an empty value pass.
QString RecordFilter::refusal(const Condition &condition)
{
    const Kind kind = kindOf(condition.typeId);
    if (!isDateKind(kind) || condition.op > LessOrEqual || condition.value.isEmpty())
        return QString();
    return DateCondition::refusal(condition.field, condition.value, dateColumn(kind));
}

// Conditions are checked in order, each for its column before its value, so the first problem
// found is the one returned.
QString RecordFilter::refusal(const QStringList &columns) const
{
    for (const Condition &condition : m_conditions) {
        if (!columns.contains(condition.field))
            return noColumnText(condition.field);
        const QString reason = refusal(condition);
        if (!reason.isEmpty())
            return reason;
    }
    return QString();
}

bool RecordFilter::meets(const Condition &condition, const QVariant &value)
{
    return Judge(condition).meets(value);
}

QList<int> RecordFilter::rowsOf(const QAbstractItemModel *model, const QStringList &columns,
                                RowProgress *progress, bool *cancelled) const
{
    if (cancelled)
        *cancelled = false;
    QList<int> rows;
    if (!model || isEmpty())
        return rows;
    const Judges judges(m_conditions, columns);
    // An unknown field gives an empty list without setting *cancelled; refusal() tells why.
    if (!judges.missing(m_conditions).isEmpty())
        return rows;
    const int count = model->rowCount();
    for (int row = 0; row < count; ++row) {
        // at() steps at rows 0, 1024, 2048 and so on; a cancelled step discards every row found so
        // far.
        if (!RowProgress::at(progress, row, count)) {
            if (cancelled)
                *cancelled = true;
            return {};
        }
        if (judges.meet([&](int column) { return model->index(row, column).data(Qt::EditRole); }))
            rows << row;
    }
    // A final step with done equal to total fills the bar; a cancel there still discards the
    // result.
    if (progress && !progress->step(count, count)) {
        if (cancelled)
            *cancelled = true;
        return {};
    }
    return rows;
}

namespace {

// The rows of an executed query that the judges meet, read from a position
// of the work's own (see RowCursor); the query's error where a row cannot
// be read.
QVector<int> rowsMet(const Judges &judges, const QSqlQuery &query, RowProgress *progress, qint64 total,
                     bool *cancelled, QSqlError *error)
{
    // The RowCursor position is read from row 0 whatever row the query is on. The loop ends at the
    // first row that cannot be sought, and lastError() then tells a failure from the end of the
    // rows.
    QSqlQuery rows = RowCursor::over(query);
    QVector<int> selected;
    int row = 0;
    for (; rows.seek(row); ++row) {
        if (!RowProgress::at(progress, row, total)) {
            *cancelled = true;
            return {};
        }
        // The progress step above may let a view move the shared rows; value() goes through the
        // RowCursor position, which puts them back on this row first.
        if (judges.meet([&rows](int column) { return rows.value(column); }))
            selected << row;
    }
    if (rows.lastError().isValid())
        *error = rows.lastError();
    return selected;
}

} // namespace

QList<int> RecordFilter::rowsOf(const QSqlQuery &rows, qint64 total, const QStringList &columns,
                                RowProgress *progress, bool *cancelled) const
{
    bool stopped = false;
    if (cancelled)
        *cancelled = false;
    // An inactive query, or no conditions, finds nothing.
    if (isEmpty() || !rows.isActive())
        return {};
    const Judges judges(m_conditions, columns);
    if (!judges.missing(m_conditions).isEmpty())
        return {};
    QSqlError error;
    const QVector<int> met = rowsMet(judges, rows, progress, total, &stopped, &error);
    // The closing step is only taken when the work was not already stopped.
    if (!stopped && progress)
        stopped = !progress->step(total, total);
    if (stopped) {
        if (cancelled)
            *cancelled = true;
        return {};
    }
    return QList<int>(met.cbegin(), met.cend());
}

QSqlQuery RecordFilter::narrowed(QSqlQuery query, const QSqlRecord &fields, RowProgress *progress, qint64 total,
                                 bool *cancelled) const
{
    if (cancelled)
        *cancelled = false;
    QStringList columns;
    // Names are taken in the order of fields, so a column's index matches its position in the
    // query's values.
    for (int i = 0; i < fields.count(); ++i)
        columns << fields.fieldName(i);
    const Judges judges(m_conditions, columns);
    const QString missing = judges.missing(m_conditions);
    if (!missing.isEmpty()) {
        // An unknown field gives an inactive query carrying a StatementError with the no-column
        // text.
        return QSqlQuery(new SelectedRows(
            query, QSqlError(QStringLiteral("Unable to select the rows"), noColumnText(missing),
                             QSqlError::StatementError)));
    }
    bool stopped = false;
    QSqlError error;
    QVector<int> selected = rowsMet(judges, query, progress, total, &stopped, &error);
    if (stopped) {
        if (cancelled)
            *cancelled = true;
        // A default QSqlError is not valid: a cancel gives an inactive query without an error.
        return QSqlQuery(new SelectedRows(query, QSqlError()));
    }
    if (error.isValid())
        return QSqlQuery(new SelectedRows(query, error));
    // The rows shown read through a position of their own as well.
    return QSqlQuery(new SelectedRows(RowCursor::over(query), std::move(selected)));
}
