#include "database/DbFilterDlg.h"

#include "core/AppResources.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "database/CheckableHeaderView.h"
#include "database/QtDbQueryWidget.h"

#include <QGridLayout>
#include <QItemSelectionModel>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTableView>
#include <QToolButton>

namespace {

QToolButton *toolButton(QWidget *parent, const char *name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedHeight(40);
    button->setAutoRaise(true);
    button->setAttribute(Qt::WA_Hover, true);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return button;
}

} // namespace

DbFilterDlg::DbFilterDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr_("Database Filter"));
    FilterBtn = toolButton(this, "FilterBtn");
    FilterBtn->setIcon(loadIcon(QStringLiteral("db_filter.png")));
    FilterBtn->setToolTip(tr_("Filter specify value on database"));
    ResetBtn = toolButton(this, "ResetBtn");
    ResetBtn->setIcon(loadIcon(QStringLiteral("db_refresh.png")));
    ResetBtn->setToolTip(tr_("Refresh database"));
    ApplyBtn = toolButton(this, "ApplyBtn");
    ApplyBtn->setText(tr_("Apply"));
    CancelBtn = toolButton(this, "CancelBtn");
    CancelBtn->setText(tr_("Cancel"));
    ApplyBtn->setAutoRaise(false);
    CancelBtn->setAutoRaise(false);
    FilterBtn->setFocus();

    connect(FilterBtn, &QToolButton::pressed, this, &DbFilterDlg::on_FilterBtn_clicked);
    connect(ResetBtn, &QToolButton::pressed, this, &DbFilterDlg::on_ResetBtn_clicked);
    connect(ApplyBtn, &QToolButton::pressed, this, &QDialog::accept);
    connect(CancelBtn, &QToolButton::pressed, this, &QDialog::reject);
}

DbFilterDlg::~DbFilterDlg()
{
    dropTableView();
    delete m_model;
    m_model = nullptr;
    dropRows();
}

void DbFilterDlg::dropTableView()
{
    if (!m_tableView)
        return;
    if (auto *header = qobject_cast<CheckableHeaderView *>(m_tableView->horizontalHeader())) {
        header->disconnect(m_model);
        if (m_model)
            m_model->disconnect(header);
    }
    m_tableView->setModel(nullptr);
    delete m_tableView;
    m_tableView = nullptr;
}

void DbFilterDlg::dropRows()
{
    qDeleteAll(m_conditionRows);
    m_conditionRows.clear();
}

void DbFilterDlg::setModel(CheckableTableModel *source)
{
    if (!source)
        return;
    m_sourceModel = source;
    m_sourceSortColumn = source->m_sortColumn;
    m_sourceSortOrder = source->lastSortOrder();
    m_sourceFilter = source->filter();
    m_fieldNames = CheckableTableModel::fieldNames(source);

    dropTableView();
    delete m_model;
    m_model = new CheckableTableModel(this, source->database());
    m_model->m_sourceType = source->m_sourceType;
    m_model->setTable(source->tableName());
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_model->m_bCheckByCommand = false;

    QMap<QString, int> types;
    const QSqlRecord first = source->record(0);
    for (int i = 0; i < first.count(); ++i)
        types.insert(first.fieldName(i), int(first.field(i).type()));

    dropRows();
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        auto *row = new QtDbQueryWidget(this);
        row->setObjectName(QStringLiteral("DbQueryWidget_%1").arg(i));
        row->addFieldNames(m_fieldNames);
        row->setFieldTypes(types);
        row->setSource(source);
        row->setFieldIndex(i);
        m_conditionRows << row;
    }
    if (!m_conditionRows.isEmpty())
        m_conditionRows.last()->setLinkVisible(false);

    m_tableView = new QTableView(this);
    m_tableView->setAlternatingRowColors(true);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *header = new CheckableHeaderView(m_tableView);
    m_tableView->setHorizontalHeader(header);
    header->setSectionsClickable(true);
    m_tableView->setModel(m_model);
    connect(header, &CheckableHeaderView::checked, m_model, &CheckableTableModel::checkAll);
    connect(header, &QHeaderView::sectionClicked, m_model, &CheckableTableModel::sortbyView);
    connect(m_model, &CheckableTableModel::sortItemOrder, header, &CheckableHeaderView::slotHeaderClick);

    // The same query as the document's, so the same row numbers name the
    // same records: ticks and the current row carry over.
    m_model->restoreQueryState(source->queryState());
    m_model->setTicks(source->ticks());
    m_tableView->setCurrentIndex(m_model->index(source->m_currentRow, 0));

    auto *grid = new QGridLayout;
    setMinimumSize(600, 400);
    const int n = m_conditionRows.size();
    grid->addWidget(ResetBtn, 0, 0, 1, 2);
    grid->addWidget(FilterBtn, 0, 2, 1, 2);
    for (int i = 0; i < n; ++i)
        grid->addWidget(m_conditionRows.at(i), i + 1, 0, 1, 4);
    if (n > 0) {
        grid->setRowStretch(n + 1, 1);
        grid->addWidget(ApplyBtn, n + 2, 0, 1, 2);
        grid->addWidget(CancelBtn, n + 2, 2, 1, 2);
        grid->addWidget(m_tableView, 0, 4, n + 3, 8);
    } else {
        grid->addWidget(ApplyBtn, 1, 0, 1, 2);
        grid->addWidget(CancelBtn, 1, 2, 1, 2);
    }
    delete layout();
    setLayout(grid);
}

void DbFilterDlg::on_FilterBtn_clicked()
{
    if (!m_model)
        return;
    // A value the column cannot be compared with is told; the filter stays.
    const QString refusal = QtDbQueryWidget::refusal(m_conditionRows);
    if (!refusal.isEmpty()) {
        UiPrompt::warning(this, windowTitle(), refusal);
        return;
    }
    const QString conditions = QtDbQueryWidget::joinConditions(m_conditionRows);
    if (conditions.isEmpty())
        return;
    const CheckableTableModel::QueryState previous = m_model->queryState();
    m_model->setFilter(conditions);
    const QSqlError error = m_model->lastSelectError();
    if (!error.isValid())
        return;
    UiPrompt::warning(this, error.driverText(),
                      tr_("Error code") + QStringLiteral(": ") + error.nativeErrorCode() + QLatin1Char('\n')
                          + error.databaseText());
    // Back to what was shown before, with its ticks.
    m_model->restoreQueryState(previous);
}

void DbFilterDlg::on_ResetBtn_clicked()
{
    if (m_model)
        m_model->refresh();
}

QString DbFilterDlg::filter() const
{
    return m_model ? m_model->filter() : QString();
}

int DbFilterDlg::sortColumn() const
{
    return m_model ? m_model->m_sortColumn : 0;
}

Qt::SortOrder DbFilterDlg::sortOrder() const
{
    return m_model ? m_model->lastSortOrder() : Qt::AscendingOrder;
}

QModelIndexList DbFilterDlg::checkedIndexes() const
{
    return m_model ? m_model->checkedIndexes() : QModelIndexList();
}

CheckableTableModel::Ticks DbFilterDlg::ticks() const
{
    return m_model ? m_model->ticks() : CheckableTableModel::Ticks();
}

int DbFilterDlg::currentRow() const
{
    if (!m_tableView || !m_tableView->currentIndex().isValid())
        return -1;
    return m_tableView->currentIndex().row();
}

CheckableTableModel::QueryState DbFilterDlg::queryState() const
{
    return m_model ? m_model->queryState() : CheckableTableModel::QueryState();
}
