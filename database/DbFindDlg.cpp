/*
 * Builds a find dialog with three condition rows, a search button, previous and next steps, a
 * Recursive box and a result label. A search gathers the rows' conditions and warns, without
 * searching, when they do not fit the model's columns. Otherwise it judges either the rows a
 * record model already holds or the model itself, reporting to a progress box that can cancel. The
 * found rows and a position into them are kept, and each step emits selectChanged with the row
 * reached and rewrites the label. setModel must come before a search, since a search without a
 * model only clears the results.
 */
#include "database/DbFindDlg.h"

#include "core/AppResources.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/QtDbQueryWidget.h"
#include "database/RowProgress.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QSqlTableModel>
#include <QTextEdit>
#include <QToolButton>

namespace {

// The tip arrives marked with QT_TR_NOOP and is translated here, so the button shows it in the
// current language.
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

    // Each row gets its starting column from its index in setFieldNames, so the order of m_rows
    // matters.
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

    // The dialog's own progress box is used until setProgress names another.
    m_ownProgress = std::make_unique<RowProgress>(this, tr_("Searching the records..."));
    m_progress = m_ownProgress.get();
}

DbFindDlg::~DbFindDlg() = default;

void DbFindDlg::setProgress(RowProgress *progress)
{
    // A null argument falls back to the dialog's own box, so m_progress is never null.
    m_progress = progress ? progress : m_ownProgress.get();
}

void DbFindDlg::setModel(QSqlTableModel *model)
{
    // A null model is ignored, and the model set before stays.
    if (!model)
        return;
    m_model = model;
    setFieldNames(CheckableTableModel::fieldNames(model));
}

void DbFindDlg::setFieldNames(const QStringList &names)
{
    if (names != m_fieldNames)
        m_fieldNames = names;
    // Types come from m_model, which may still be null when names are set directly; rows then keep
    // their own types.
    const QMap<QString, int> types = QtDbQueryWidget::fieldTypes(m_model);
    for (int i = 0; i < m_rows.size(); ++i) {
        QtDbQueryWidget *row = m_rows.at(i);
        row->addFieldNames(m_fieldNames);
        if (m_model)
            row->setFieldTypes(types);
        // Row i starts on column i, so the three rows open on the first three columns.
        row->setFieldIndex(i);
    }
}

void DbFindDlg::setNavigationEnabled(bool enabled)
{
    PreviousBtn->setEnabled(enabled);
    NextBtn->setEnabled(enabled);
}

void DbFindDlg::on_SearchBtn_clicked()
{
    const RecordFilter conditions = QtDbQueryWidget::conditions(m_rows);
    // No conditions or no model clears the results and shows "No Match.". m_searched keeps its
    // value, so Previous and Next then only refresh the label.
    if (conditions.isEmpty() || !m_model) {
        m_QryRowList.clear();
        m_bFound = false;
        m_nPos = 0;
        showQueryResult();
        setNavigationEnabled(false);
        return;
    }
    // A value the column cannot be compared with, or a column the table does
    // not have, is told before anything is searched.
    const QStringList columns = CheckableTableModel::fieldNames(m_model);
    const QString refusal = conditions.refusal(columns);
    if (!refusal.isEmpty()) {
        m_QryRowList.clear();
        m_bFound = false;
        m_nPos = 0;
        showQueryResult();
        setNavigationEnabled(false);
        UiPrompt::warning(this, windowTitle(), refusal);
        return;
    }
    bool cancelled = false;
    QList<int> rows;
    // A record model that already holds its rows is judged on a copy of its query. Any other model
    // is judged through the model itself.
    const auto *records = qobject_cast<const CheckableTableModel *>(m_model);
    if (records && records->recordsKnown()) {
        // The rows of the record table, read whole, judged from a position
        // of the search's own: the table painting meanwhile moves none.
        const QSqlQuery shown = records->query();
        rows = conditions.rowsOf(shown, records->rowCount(), columns, m_progress, &cancelled);
        // Rows read anew meanwhile: what was found names other records.
        cancelled = cancelled || records->query().result() != shown.result();
    } else {
        rows = conditions.rowsOf(m_model, columns, m_progress, &cancelled);
    }
    m_progress->finish();
    // Cancelled: the rows found before stay, and where the steps were.
    if (cancelled)
        return;
    m_searched = true;
    m_QryRowList = rows;
    m_nPos = 0;
    m_bFound = false;
    if (m_QryRowList.isEmpty()) {
        showQueryResult();
        qDebug() << "DbFindDlg->quary is success. But m_QryRowList <0 ";
        setNavigationEnabled(false);
        return;
    }
    // The first found row is announced at once, at position 0.
    m_bFound = true;
    emit selectChanged(m_QryRowList.at(0));
    qDebug() << "DbFindDlg->quary is success. Count= " << m_QryRowList.size();
    setNavigationEnabled(true);
    showQueryResult();
}

void DbFindDlg::on_PreviousBtn_clicked()
{
    if (!m_searched)
        return;
    const bool recursive = m_recursiveBox->isChecked();
    if (m_bFound) {
        // Example with three found rows: at position 1 without Recursive, the position drops to 0
        // and Previous is disabled. At 0 with Recursive, it wraps to 2. Any step back leaves a row
        // ahead, so Next is enabled again.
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
    if (!m_searched)
        return;
    const bool recursive = m_recursiveBox->isChecked();
    if (m_bFound) {
        // Example with three found rows: at position 1 without Recursive, the position moves to 2
        // and Next is disabled. At 2 with Recursive, it wraps to 0.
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
        // Positions and rows are shown counting from 1. For example, five found rows at position 0
        // on model row 7 of 20 read "Find result: 5 - 1" and "Record: 20 - 8".
        text = tr_("Found records") + QStringLiteral(": %1 ").arg(count) + QStringLiteral(".\n  ")
               + tr_("Find result") + QStringLiteral(": %1 - %2.\n  ").arg(count).arg(m_nPos + 1) + tr_("Record")
               + QStringLiteral(": %1 - %2.").arg(m_model ? m_model->rowCount() : 0).arg(m_QryRowList.at(m_nPos) + 1);
    } else {
        text = tr_("No Match.");
    }
    QueryResultLabel->setText(text);
}
