/*
 * Runs a filter dialog on a second model of the document's records. setModel() builds that model
 * over the same database, showing the source's rows, ticks and current row, and adds a condition
 * row per field and a table view. Filter applies the stated conditions as the model's query state,
 * Reset refreshes, and a header click sorts. After each read, followTable() rebuilds the condition
 * rows when the columns changed, keeping what was stated on columns still there. Condition rows
 * are created in batches as the list scrolls to its end, and the accessors hand back the model's
 * filter, sort, ticks and query state.
 */
#include "database/DbFilterDlg.h"

#include "core/AppResources.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "database/CheckableHeaderView.h"
#include "database/DBControl.h"
#include "database/QtDbQueryWidget.h"
#include "database/RowProgress.h"
#include "database/WaitNotice.h"

#include <QComboBox>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QSqlError>
#include <QTableView>
#include <QToolButton>

namespace {

// An auto-raised, hover-aware tool button 40 pixels high. The constructor turns auto-raise off
// again for Apply and Cancel.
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

    // The buttons act on pressed, not on release.
    connect(FilterBtn, &QToolButton::pressed, this, &DbFilterDlg::on_FilterBtn_clicked);
    connect(ResetBtn, &QToolButton::pressed, this, &DbFilterDlg::on_ResetBtn_clicked);
    connect(ApplyBtn, &QToolButton::pressed, this, &QDialog::accept);
    connect(CancelBtn, &QToolButton::pressed, this, &QDialog::reject);

    // The dialog's own progress is the default. setProgress() can lend another one and falls back
    // to this one on null.
    m_ownProgress = std::make_unique<RowProgress>(this, tr_("Filtering the records..."));
    m_progress = m_ownProgress.get();
}

void DbFilterDlg::setProgress(RowProgress *progress)
{
    // A null progress restores the dialog's own. A model already built is switched over at once.
    m_progress = progress ? progress : m_ownProgress.get();
    if (m_model)
        m_model->setProgress(m_progress);
}

DbFilterDlg::~DbFilterDlg()
{
    // The view goes first: its header signals are cut and it is detached before the model is
    // deleted.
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
        // setModel() connects the header and the model in both directions, so both directions are
        // cut before either object goes.
        header->disconnect(m_model);
        if (m_model)
            m_model->disconnect(header);
    }
    // Detaching the model before deleting the view keeps the view from reaching it while it is
    // torn down.
    m_tableView->setModel(nullptr);
    delete m_tableView;
    m_tableView = nullptr;
}

void DbFilterDlg::dropRows()
{
    qDeleteAll(m_conditionRows);
    m_conditionRows.clear();
    // Deleting the scroll area also deletes its inner box and the rows' layout, so the layout
    // pointer is only cleared.
    delete m_conditionList;
    m_conditionList = nullptr;
    m_rowsLayout = nullptr;
}

void DbFilterDlg::addRows(int count)
{
    // There is nothing to add until buildConditionRows() makes a list, which it does only when
    // there are field names.
    if (!m_rowsLayout)
        return;
    const int first = m_conditionRows.size();
    // Rows continue from those already built and never exceed the field count; a count of zero or
    // less adds none.
    const int end = qMin(m_fieldNames.size(), first + count);
    QWidget *box = m_rowsLayout->parentWidget();
    for (int i = first; i < end; ++i) {
        auto *row = new QtDbQueryWidget(box);
        row->setObjectName(QStringLiteral("DbQueryWidget_%1").arg(i));
        row->setFieldModel(m_fieldModel, m_fieldLength);
        row->setFieldTypes(m_fieldTypes);
        // Row i starts on field i, so each column gets a row of its own.
        row->setFieldIndex(i);
        // The last row has no link to a following condition.
        if (i == m_fieldNames.size() - 1)
            row->setLinkVisible(false);
        // Before the stretch that ends the list.
        m_rowsLayout->insertWidget(i, row);
        m_conditionRows << row;
    }
}

void DbFilterDlg::addRowsWhenAtEnd()
{
    // Builds the next batch once the list is scrolled to its end. It also runs on range changes:
    // while the rows do not fill the list, the maximum is 0, so batches keep coming until the list
    // scrolls or every field has its row.
    if (!m_conditionList || m_conditionRows.size() >= m_fieldNames.size())
        return;
    const QScrollBar *bar = m_conditionList->verticalScrollBar();
    if (bar->value() >= bar->maximum())
        addRows(RowsAtOnce);
}

bool DbFilterDlg::setModel(CheckableTableModel *source)
{
    // Only a model whose records were read can be filtered. Otherwise the dialog is left as it
    // was.
    if (!source || !source->recordsKnown())
        return false;
    // The source's sort and filter are kept as they were when the dialog opened.
    m_sourceModel = source;
    m_sourceSortColumn = source->m_sortColumn;
    m_sourceSortOrder = source->lastSortOrder();
    m_sourceFilter = source->filter();
    m_fieldNames = CheckableTableModel::fieldNames(source);

    dropTableView();
    delete m_model;
    // The dialog's own model on the same database. With OnManualSubmit, edits stay cached until
    // they are submitted.
    m_model = new CheckableTableModel(this, source->database());
    m_model->m_sourceType = source->m_sourceType;
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_model->m_bCheckByCommand = false;
    m_model->setProgress(m_progress);

    // The conditions are judged on the kinds of values the records were
    // read with.
    m_fieldTypes = source->columnTypes();

    buildConditionRows();

    m_tableView = new QTableView(this);
    m_tableView->setAlternatingRowColors(true);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *header = new CheckableHeaderView(m_tableView);
    m_tableView->setHorizontalHeader(header);
    header->setSectionsClickable(true);
    m_tableView->setModel(m_model);
    // Ticking the header ticks every row. A header click sorts through sortByView(), and the
    // model's sort order is shown back on the header.
    connect(header, &CheckableHeaderView::checked, m_model, &CheckableTableModel::checkAll);
    connect(header, &QHeaderView::sectionClicked, this, &DbFilterDlg::sortByView);
    connect(m_model, &CheckableTableModel::sortItemOrder, header, &CheckableHeaderView::slotHeaderClick);

    // The document's table, rows and query, not read again, so the same
    // row numbers name the same records: ticks and the current row carry
    // over.
    m_model->showRowsOf(*source);
    m_model->setTicks(source->ticks());
    m_tableView->setCurrentIndex(m_model->index(source->m_currentRow, 0));

    layOut();
    return true;
}

void DbFilterDlg::buildConditionRows()
{
    dropRows();
    // One list of the names for every row; the rows in a scrolled list,
    // built a batch at a time.
    if (!m_fieldModel)
        m_fieldModel = new QStringListModel(this);
    m_fieldModel->setStringList(m_fieldNames);
    // The field combos are as wide as the longest name (up to a bound
    // beyond which a name is cut short), measured once.
    constexpr int kLongestShown = 40;
    // For example, the names "Id" and "CustomerName" give 12, a 60-character name counts as 40,
    // and an empty list leaves 1.
    m_fieldLength = 1;
    for (const QString &name : qAsConst(m_fieldNames))
        m_fieldLength = qMax(m_fieldLength, qMin(int(name.size()), kLongestShown));
    // With no field names no list is built, and layOut() places only the buttons.
    if (!m_fieldNames.isEmpty()) {
        m_conditionList = new QScrollArea(this);
        m_conditionList->setObjectName(QStringLiteral("ConditionList"));
        m_conditionList->setWidgetResizable(true);
        m_conditionList->setFrameShape(QFrame::NoFrame);
        auto *box = new QWidget;
        m_rowsLayout = new QVBoxLayout(box);
        m_rowsLayout->setContentsMargins(0, 0, 0, 0);
        m_rowsLayout->setSpacing(0);
        m_rowsLayout->addStretch(1);
        m_conditionList->setWidget(box);
        // The first batch is built here; later ones come from addRowsWhenAtEnd().
        addRows(RowsAtOnce);
        // As wide as a row, with room for the scroll bar.
        m_conditionList->setMinimumWidth(m_conditionRows.first()->sizeHint().width()
                                         + m_conditionList->verticalScrollBar()->sizeHint().width());
        const QScrollBar *bar = m_conditionList->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, &DbFilterDlg::addRowsWhenAtEnd);
        connect(bar, &QScrollBar::rangeChanged, this, &DbFilterDlg::addRowsWhenAtEnd);
    }
}

void DbFilterDlg::layOut()
{
    auto *grid = new QGridLayout;
    setMinimumSize(600, 400);
    // Row 0 holds Reset and Filter, the conditions fill the stretched row 1, and Apply and Cancel
    // sit in row 2, with the table view spanning all three rows to their right.
    grid->addWidget(ResetBtn, 0, 0, 1, 2);
    grid->addWidget(FilterBtn, 0, 2, 1, 2);
    if (m_conditionList) {
        grid->addWidget(m_conditionList, 1, 0, 1, 4);
        grid->setRowStretch(1, 1);
        grid->addWidget(ApplyBtn, 2, 0, 1, 2);
        grid->addWidget(CancelBtn, 2, 2, 1, 2);
        grid->addWidget(m_tableView, 0, 4, 3, 8);
    } else {
        grid->addWidget(ApplyBtn, 1, 0, 1, 2);
        grid->addWidget(CancelBtn, 1, 2, 1, 2);
    }
    // QWidget::setLayout() does nothing while a layout is set, so the old one is deleted first.
    // Its widgets are kept, since they were re-added above.
    delete layout();
    setLayout(grid);
}

void DbFilterDlg::followTable()
{
    // There is nothing to follow when the read left the records as they were or no records are
    // known.
    if (m_model->unchanged() || !m_model->recordsKnown())
        return;
    // The records read anew may hold other kinds of values.
    takeFieldTypes(m_model->columnTypes());
    const QStringList names = CheckableTableModel::fieldNames(m_model);
    // With the same columns, the condition rows and what they state stay as they are.
    if (names == m_fieldNames)
        return;
    // Another program renamed, added or dropped columns: the conditions
    // offer the columns the table has now. A condition stated on a column
    // still there stays in its row; one on a column gone goes with it (the
    // column was told gone).
    struct Stated
    {
        QString field;
        int op;
        QString value;
        int link;
    };
    QVector<Stated> stated;
    for (QtDbQueryWidget *row : qAsConst(m_conditionRows)) {
        stated << Stated{row->fieldCombo()->currentText(), row->operatorCombo()->currentIndex(),
                         row->valueEdit()->text(), row->linkCombo()->currentIndex()};
    }
    m_fieldNames = names;
    buildConditionRows();
    // The rebuilt list starts with one batch, so rows are added to hold every stated condition,
    // capped at the new field count.
    addRows(stated.size() - m_conditionRows.size());
    for (int i = 0; i < stated.size() && i < m_conditionRows.size(); ++i) {
        // Conditions are matched by row position and field name. Row i takes back its condition
        // only if its field still exists, and then at that field's new index.
        const int field = names.indexOf(stated.at(i).field);
        if (field < 0)
            continue;
        QtDbQueryWidget *row = m_conditionRows.at(i);
        row->setFieldIndex(field);
        row->operatorCombo()->setCurrentIndex(stated.at(i).op);
        row->valueEdit()->setText(stated.at(i).value);
        row->linkCombo()->setCurrentIndex(stated.at(i).link);
    }
    // The scroll area was replaced, so the grid is laid out again.
    layOut();
}

void DbFilterDlg::on_FilterBtn_clicked()
{
    if (!m_model)
        return;
    const RecordFilter conditions = QtDbQueryWidget::conditions(m_conditionRows);
    // When no condition is stated, the current rows stay.
    if (conditions.isEmpty())
        return;
    // A value the column cannot be compared with is told; the filter stays.
    const QString refusal = conditions.refusal(CheckableTableModel::fieldNames(m_model));
    if (!refusal.isEmpty()) {
        UiPrompt::warning(this, windowTitle(), refusal);
        return;
    }
    // The conditions take the place of what filtered the rows.
    const CheckableTableModel::QueryState previous = m_model->queryState();
    // Starting from the current state keeps its other parts for the new read.
    CheckableTableModel::QueryState next = previous;
    next.filter.clear();
    next.conditions = conditions;
    m_model->restoreQueryState(next);
    // Cancelled or not read: the table stays as it was.
    const QSqlError error = m_model->lastSelectError();
    if (m_model->cancelled())
        return;
    if (!error.isValid()) {
        // Rows read anew (not those held) show the table as it is now.
        DBControl::tellTableChanges(m_model, this);
        followTable();
        return;
    }
    // An error that WaitNotice::ended() recognises is told with the note that the records stay as
    // they were. Any other error is shown with the driver's code and text.
    if (WaitNotice::ended(error)) {
        tellUnread();
        return;
    }
    UiPrompt::warning(this, error.driverText(),
                      tr_("Error code") + QStringLiteral(": ") + error.nativeErrorCode() + QLatin1Char('\n')
                          + error.databaseText());
}

void DbFilterDlg::on_ResetBtn_clicked()
{
    if (!m_model)
        return;
    // A refresh can fail or read changed columns, so it is followed by the same reporting and
    // column check as a sort.
    m_model->refresh();
    tellUnread();
    followTable();
}

void DbFilterDlg::sortByView(int column)
{
    if (!m_model)
        return;
    // The same order as Reset: read, tell, then follow the columns.
    m_model->sortbyView(column);
    tellUnread();
    followTable();
}

void DbFilterDlg::tellUnread()
{
    const QSqlError error = m_model->lastSelectError();
    // A read that changed the records is told only through its table changes. The error message is
    // reserved for a read that left them as they were.
    if (!m_model->unchanged()) {
        DBControl::tellTableChanges(m_model, this);
        return;
    }
    if (!error.isValid())
        return;
    UiPrompt::warning(this, windowTitle(),
                      CheckableTableModel::errorText(error) + QLatin1Char('\n')
                          + tr_("The records stay as they were."));
}

void DbFilterDlg::takeFieldTypes(const QMap<QString, int> &types)
{
    // Every built row takes the new kinds; rows built later get them in addRows().
    m_fieldTypes = types;
    for (QtDbQueryWidget *row : qAsConst(m_conditionRows))
        row->setFieldTypes(m_fieldTypes);
}

QString DbFilterDlg::filter() const
{
    // Without a model each accessor returns an empty default: no filter, column 0, ascending
    // order, no ticks and a default query state.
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
    // -1 when there is no view or no current row.
    if (!m_tableView || !m_tableView->currentIndex().isValid())
        return -1;
    return m_tableView->currentIndex().row();
}

CheckableTableModel::QueryState DbFilterDlg::queryState() const
{
    return m_model ? m_model->queryState() : CheckableTableModel::QueryState();
}
