/*
 * Builds one row of the find and filter dialogs and turns its entries into a RecordFilter
 * condition. The row holds three combos and a value edit in a fixed-height horizontal layout. The
 * operator combo's entries are added in the order of the Operator enum, so its current index is
 * cast straight to the operator. condition() joins the field's text, operator, value and the
 * field's type from the map given to setFieldTypes (which fieldTypes can fill); conditions()
 * gathers them from the rows that state one.
 */
#include "database/QtDbQueryWidget.h"

#include "core/AppTranslation.h"
#include "database/CheckableTableModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMetaType>
#include <QSqlField>
#include <QSqlRecord>

namespace {

// A combo of a condition row. Its popup (a list view whose entries are at
// least 50 pixels high) is made when it first opens: a dialog of many rows
// builds no popup it does not show.
class ConditionCombo : public QComboBox
{
public:
    explicit ConditionCombo(QWidget *parent)
        : QComboBox(parent)
    {
    }

    void showPopup() override
    {
        // The stylesheet and list view are set only at the first opening, so a combo that is never
        // opened builds neither; later openings reuse that view.
        if (!m_popupMade) {
            m_popupMade = true;
            setStyleSheet(QStringLiteral("QComboBox QAbstractItemView:Item{min-height:50px;}"));
            setView(new QListView(this));
        }
        QComboBox::showPopup();
    }

private:
    bool m_popupMade = false;
};

} // namespace

QtDbQueryWidget::QtDbQueryWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(5, 5, 5, 5);

    m_fieldCombo = new ConditionCombo(this);
    m_operatorCombo = new ConditionCombo(this);
    m_valueEdit = new QLineEdit(this);
    m_linkCombo = new ConditionCombo(this);

    m_valueEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_valueEdit->setToolTip(tr_("Value"));
    for (QComboBox *combo : {m_fieldCombo, m_operatorCombo, m_linkCombo}) {
        combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
        combo->setMinimumContentsLength(1);
        combo->setEditable(false);
        combo->setCurrentIndex(0);
    }
    m_fieldCombo->setToolTip(tr_("Field name"));
    m_operatorCombo->setToolTip(tr_("Compare operator"));
    m_linkCombo->setToolTip(tr_("The method to link next condition"));

    // Index 0 is "=" and index 9 is "IS NOT NULL", matching Operator; condition() depends on this
    // order.
    m_operatorCombo->addItems({QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"), QStringLiteral(">="),
                               QStringLiteral("<"), QStringLiteral("<="), tr_("Include"), tr_("Exclude"),
                               tr_("IS NULL"), tr_("IS NOT NULL")});
    m_linkCombo->addItems({tr_("AND"), tr_("OR")});

    layout->addWidget(m_fieldCombo);
    layout->addWidget(m_operatorCombo);
    layout->addWidget(m_valueEdit, 1);
    // The spacer takes the extra width so the link combo stays at the right edge.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(m_linkCombo);
    setFixedHeight(40);
}

QtDbQueryWidget::~QtDbQueryWidget() = default;

void QtDbQueryWidget::addFieldNames(const QStringList &names)
{
    m_fieldCombo->addItems(names);
}

void QtDbQueryWidget::setFieldModel(QAbstractItemModel *names, int contentsLength)
{
    m_fieldCombo->setModel(names);
    m_fieldCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // qMax keeps the width at one character or more when contentsLength is zero or negative.
    m_fieldCombo->setMinimumContentsLength(qMax(1, contentsLength));
}

void QtDbQueryWidget::setFieldIndex(int index)
{
    const int count = m_fieldCombo->count();
    // With 5 names, 7 selects 4 and -2 selects 0; with no names the index asked is 0.
    m_fieldCombo->setCurrentIndex(qBound(0, index, qMax(0, count - 1)));
}

void QtDbQueryWidget::setFieldTypes(const QMap<QString, int> &types)
{
    m_fieldTypes = types;
}

void QtDbQueryWidget::setLinkVisible(bool visible)
{
    m_linkCombo->setVisible(visible);
}

QMap<QString, int> QtDbQueryWidget::fieldTypes(const QSqlTableModel *model)
{
    QMap<QString, int> types;
    if (!model)
        return types;
    // The record table knows them with its rows.
    if (const auto *records = qobject_cast<const CheckableTableModel *>(model))
        return records->columnTypes();
    // Any other model is described by its record's field types.
    const QSqlRecord fields = model->record();
    for (int i = 0; i < fields.count(); ++i)
        types.insert(fields.fieldName(i), int(fields.field(i).type()));
    return types;
}

bool QtDbQueryWidget::statesCondition() const
{
    const int op = m_operatorCombo->currentIndex();
    // IS NULL and IS NOT NULL need no value, the other operators need non-empty text; an index of
    // -1 (no entry) states nothing.
    return op == IsNull || op == IsNotNull || (op >= 0 && op <= IsNotNull && !m_valueEdit->text().isEmpty());
}

RecordFilter::Condition QtDbQueryWidget::condition() const
{
    RecordFilter::Condition condition;
    condition.field = m_fieldCombo->currentText();
    // The clamp turns an index of -1 into Equal.
    condition.op = RecordFilter::Operator(qBound(0, m_operatorCombo->currentIndex(), int(IsNotNull)));
    // An operator that takes no value ignores a typed one.
    if (condition.op != RecordFilter::IsNull && condition.op != RecordFilter::IsNotNull)
        condition.value = m_valueEdit->text();
    // A field missing from the type map is compared as a QString.
    condition.typeId = m_fieldTypes.value(condition.field, QMetaType::QString);
    // Only the second entry, OR, links with OR; anything else links with AND.
    condition.orNext = m_linkCombo->currentIndex() == 1;
    return condition;
}

RecordFilter QtDbQueryWidget::conditions(const QList<QtDbQueryWidget *> &rows)
{
    QVector<RecordFilter::Condition> conditions;
    for (QtDbQueryWidget *row : rows) {
        // Rows that state nothing are skipped, so a row's link word joins its condition to the
        // next row that states one.
        if (row->statesCondition())
            conditions << row->condition();
    }
    return RecordFilter(conditions);
}
