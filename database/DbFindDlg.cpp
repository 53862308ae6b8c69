#include "database/DbFindDlg.h"

#include "core/AppResources.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/QtDbQueryWidget.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace {

QToolButton *toolButton(QWidget *parent, const char *name, const char *icon, const char *tip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(loadIcon(QString::fromLatin1(icon)));
    button->setAutoRaise(true);
    button->setAttribute(Qt::WA_Hover, true);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    button->setFixedHeight(40);
    button->setToolTip(tr_(tip));
    return button;
}

uint valuesHash(const QVector<QVariant> &values)
{
    uint hash = 0;
    for (const QVariant &value : values)
        hash = hash * 31u + qHash(value.toString()) + (value.isNull() ? 7u : 0u);
    return hash;
}

// The first model row for each set of values: one pass over the model, so
// mapping many results costs no more than a pass over the rows.
class RowIndex
{
public:
    explicit RowIndex(const QSqlTableModel *model)
    {
        // The model's own result, read in order (one step a row, not one
        // positioning a cell).
        QSqlQuery rows = model->query();
        const int count = model->rowCount();
        const int columns = model->columnCount();
        m_values.resize(count);
        int row = 0;
        if (!rows.seek(0))
            return;
        do {
            QVector<QVariant> &values = m_values[row];
            values.resize(columns);
            for (int c = 0; c < columns; ++c)
                values[c] = rows.value(c);
            QVector<int> &bucket = m_buckets[valuesHash(values)];
            if (std::none_of(bucket.cbegin(), bucket.cend(), [&](int other) { return m_values.at(other) == values; }))
                bucket << row;
            ++row;
        } while (row < count && rows.next());
    }

    int rowOf(const QVector<QVariant> &wanted) const
    {
        const QVector<int> bucket = m_buckets.value(valuesHash(wanted));
        for (int row : bucket) {
            if (m_values.at(row) == wanted)
                return row;
        }
        return -1;
    }

private:
    QVector<QVector<QVariant>> m_values;
    QHash<uint, QVector<int>> m_buckets;
};

} // namespace

DbFindDlg::DbFindDlg(QWidget *parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DbFindDlg"));
    resize(702, 272);
    setWindowTitle(tr_("Database Find"));

    PreviousBtn = toolButton(this, "PreviousBtn", "db_prev.png", QT_TR_NOOP("Go to previous data"));
    NextBtn = toolButton(this, "NextBtn", "db_next.png", QT_TR_NOOP("Go to next data"));
    SearchBtn = toolButton(this, "SearchBtn", "db_find.png", QT_TR_NOOP("Search specify value on database"));
    QueryTextEdit = new QTextEdit(this);
    QueryTextEdit->setObjectName(QStringLiteral("QueryTextEdit"));
    QueryTextEdit->hide();
    QueryResultLabel = new QLabel(this);
    QueryResultLabel->setObjectName(QStringLiteral("QueryResultLabel"));
    QueryResultLabel->setStyleSheet(QString());
    QueryResultLabel->setFrameShape(QFrame::StyledPanel);
    QueryResultLabel->setFrameShadow(QFrame::Plain);
    QueryResultLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QueryResultLabel->setWordWrap(true);
    QueryResultLabel->setAcceptDrops(false);
    PreviousBtn->setEnabled(false);
    NextBtn->setEnabled(false);

    for (int i = 0; i < 3; ++i)
        m_rows << new QtDbQueryWidget(this);
    m_rows.last()->setLinkVisible(false);
    m_recursiveBox = new QCheckBox(tr_("Recursive"), this);
    m_recursiveBox->setChecked(false);

    auto *grid = new QGridLayout(this);
    for (int i = 0; i < 3; ++i)
        grid->addWidget(m_rows.at(i), i, 0, 1, 2);
    grid->setRowStretch(3, 1);
    grid->addWidget(SearchBtn, 0, 2);
    grid->addWidget(QueryResultLabel, 1, 2, 5, 1);
    grid->addWidget(m_recursiveBox, 4, 0, 1, 2);
    grid->addWidget(PreviousBtn, 5, 0);
    grid->addWidget(NextBtn, 5, 1);

    connect(SearchBtn, &QToolButton::clicked, this, &DbFindDlg::on_SearchBtn_clicked);
    connect(PreviousBtn, &QToolButton::clicked, this, &DbFindDlg::on_PreviousBtn_clicked);
    connect(NextBtn, &QToolButton::clicked, this, &DbFindDlg::on_NextBtn_clicked);
}

DbFindDlg::~DbFindDlg() = default;

void DbFindDlg::setModel(QSqlTableModel *model)
{
    if (!model)
        return;
    m_model = model;
    setFieldNames(CheckableTableModel::fieldNames(model));
}

void DbFindDlg::setFieldNames(const QStringList &names)
{
    if (names != m_fieldNames)
        m_fieldNames = names;
    const auto *records = qobject_cast<CheckableTableModel *>(m_model);
    QMap<QString, int> types;
    if (m_model) {
        // Under the columns' own names, as the rows name them.
        const QSqlRecord first = records ? records->record(0) : m_model->record(0);
        for (int i = 0; i < first.count(); ++i)
            types.insert(first.fieldName(i), int(first.field(i).type()));
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        QtDbQueryWidget *row = m_rows.at(i);
        row->addFieldNames(m_fieldNames);
        if (m_model)
            row->setFieldTypes(types);
        row->setSource(records);
        row->setFieldIndex(i);
    }
}

void DbFindDlg::setNavigationEnabled(bool enabled)
{
    PreviousBtn->setEnabled(enabled);
    NextBtn->setEnabled(enabled);
}

QString DbFindDlg::searchStatement(const QString &conditions) const
{
    const auto *records = qobject_cast<const CheckableTableModel *>(m_model);
    if (!records)
        return QString();
    QString statement = records->selectClause();
    if (statement.isEmpty())
        return statement;
    statement += QStringLiteral(" WHERE ");
    if (!records->filter().isEmpty())
        statement += QStringLiteral("(%1) AND ").arg(records->filter());
    statement += QStringLiteral("(%1)").arg(conditions);
    const QString order = records->orderByClause();
    if (!order.isEmpty())
        statement += QLatin1Char(' ') + order;
    return statement;
}

QString DbFindDlg::matchStatement(const QString &conditions) const
{
    const auto *records = qobject_cast<const CheckableTableModel *>(m_model);
    if (!records)
        return QString();
    const QString select = records->selectClause();
    if (select.isEmpty())
        return select;
    // The model's own statement with a first column that tells whether the
    // row meets the conditions.
    QString statement = QStringLiteral("SELECT (CASE WHEN (%1) THEN 1 ELSE 0 END), %2")
                            .arg(conditions, select.mid(int(qstrlen("SELECT "))));
    if (!records->filter().isEmpty())
        statement += QStringLiteral(" WHERE ") + records->filter();
    const QString order = records->orderByClause();
    if (!order.isEmpty())
        statement += QLatin1Char(' ') + order;
    return statement;
}

bool DbFindDlg::runQuery(QSqlQuery *query, const QString &statement)
{
    query->setForwardOnly(true);
    m_hasQuery = true;
    m_queryActive = query->exec(statement) && query->isActive();
    m_queryError = query->lastError();
    return m_queryActive && !m_queryError.isValid();
}

void DbFindDlg::on_SearchBtn_clicked()
{
    m_QryRowList.clear();
    m_bFound = false;
    m_nPos = 0;
    // A value the column cannot be compared with is told, before anything
    // is searched.
    const QString refusal = QtDbQueryWidget::refusal(m_rows);
    if (!refusal.isEmpty()) {
        showQueryResult();
        setNavigationEnabled(false);
        UiPrompt::warning(this, windowTitle(), refusal);
        return;
    }
    const QString conditions = QtDbQueryWidget::joinConditions(m_rows);
    if (conditions.isEmpty() || !m_model) {
        showQueryResult();
        setNavigationEnabled(false);
        return;
    }
    // The model's rows in the model's order, each flagged: the flagged
    // positions are the rows found. Only when the table no longer has the
    // rows the model holds, or the flag finds no room (a table with as many
    // columns as the database allows in a result), are the found records
    // compared with the model's.
    QSqlQuery matches(m_model->database());
    bool byRecords = !runQuery(&matches, matchStatement(conditions));
    if (!byRecords) {
        const int rowCount = m_model->rowCount();
        const int columns = m_model->columnCount();
        bool sameRows = true;
        int row = 0;
        while (sameRows && matches.next()) {
            if (row < rowCount && matches.value(0).toInt() == 1) {
                m_QryRowList << row;
                // A row found must be the record the model shows there: a
                // file changed since the model's select can hold as many
                // rows in another order or with other values.
                for (int c = 0; c < columns && sameRows; ++c)
                    sameRows = matches.value(c + 1) == m_model->data(m_model->index(row, c), Qt::EditRole);
            }
            ++row;
        }
        byRecords = !sameRows || row != rowCount;
    }
    if (byRecords) {
        m_QryRowList.clear();
        QSqlQuery found(m_model->database());
        if (!runQuery(&found, searchStatement(conditions))) {
            qDebug() << "DbFindDlg->quary is fail. ";
            setNavigationEnabled(false);
            showQueryResult();
            return;
        }
        const RowIndex index(m_model);
        const int columns = found.record().count();
        QVector<QVariant> values(columns);
        while (found.next()) {
            for (int c = 0; c < columns; ++c)
                values[c] = found.value(c);
            const int at = index.rowOf(values);
            if (at >= 0)
                m_QryRowList << at;
        }
    }
    m_bFound = true;
    if (m_QryRowList.isEmpty()) {
        m_bFound = false;
        showQueryResult();
        qDebug() << "DbFindDlg->quary is success. But m_QryRowList <0 ";
        setNavigationEnabled(false);
        return;
    }
    std::sort(m_QryRowList.begin(), m_QryRowList.end());
    m_nPos = 0;
    emit selectChanged(m_QryRowList.at(0));
    qDebug() << "DbFindDlg->quary is success. Count= " << m_QryRowList.size();
    setNavigationEnabled(true);
    showQueryResult();
}

void DbFindDlg::on_PreviousBtn_clicked()
{
    if (!m_hasQuery || !m_queryActive)
        return;
    const bool recursive = m_recursiveBox->isChecked();
    if (m_bFound) {
        if (m_nPos - 1 >= 0) {
            --m_nPos;
            if (!recursive && m_nPos == 0)
                PreviousBtn->setEnabled(false);
        } else if (recursive) {
            m_nPos = m_QryRowList.size() - 1;
        } else {
            PreviousBtn->setEnabled(false);
        }
        if (!NextBtn->isEnabled())
            NextBtn->setEnabled(true);
        emit selectChanged(m_QryRowList.at(m_nPos));
    }
    showQueryResult();
}

void DbFindDlg::on_NextBtn_clicked()
{
    if (!m_hasQuery || !m_queryActive)
        return;
    const bool recursive = m_recursiveBox->isChecked();
    if (m_bFound) {
        if (m_nPos + 1 < m_QryRowList.size()) {
            ++m_nPos;
            if (!recursive && m_nPos == m_QryRowList.size() - 1)
                NextBtn->setEnabled(false);
        } else if (recursive) {
            m_nPos = 0;
        } else {
            NextBtn->setEnabled(false);
        }
        if (!PreviousBtn->isEnabled())
            PreviousBtn->setEnabled(true);
        emit selectChanged(m_QryRowList.at(m_nPos));
    }
    showQueryResult();
}

void DbFindDlg::showQueryResult()
{
    QString text;
    if (m_bFound) {
        const int count = m_QryRowList.size();
        text = tr_("Found records") + QStringLiteral(": %1 ").arg(count) + QStringLiteral(".\n  ")
               + tr_("Find result") + QStringLiteral(": %1 - %2.\n  ").arg(count).arg(m_nPos + 1) + tr_("Record")
               + QStringLiteral(": %1 - %2.").arg(m_model ? m_model->rowCount() : 0).arg(m_QryRowList.at(m_nPos) + 1);
    } else if (m_hasQuery && m_queryError.isValid()) {
        text = tr_("Error code") + QStringLiteral(": ") + m_queryError.nativeErrorCode() + QLatin1Char('\n')
               + m_queryError.databaseText();
    } else {
        text = tr_("No Match.");
    }
    QueryResultLabel->setText(text);
}
