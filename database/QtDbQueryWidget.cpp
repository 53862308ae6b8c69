#include "database/QtDbQueryWidget.h"

#include "core/AppTranslation.h"
#include "database/CheckableTableModel.h"
#include "database/DateCondition.h"
#include "database/OdbcCatalog.h"
#include "database/SqlIdentifier.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMetaType>

static_assert(int(QtDbQueryWidget::Equal) == int(NumberCondition::Equal)
                  && int(QtDbQueryWidget::LessOrEqual) == int(NumberCondition::LessOrEqual)
                  && int(QtDbQueryWidget::Greater) == int(NumberCondition::Greater),
              "the six comparisons come first, in the same order");

namespace {

enum class ValueKind { Number, Date, Text };

ValueKind kindOf(int typeId)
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
        return ValueKind::Number;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return ValueKind::Date;
    default:
        return ValueKind::Text;
    }
}

NumberCondition::ColumnKind numberColumnKind(int typeId)
{
    switch (typeId) {
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberCondition::DecimalColumn;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return NumberCondition::UnsignedColumn;
    default:
        return NumberCondition::IntegerColumn;
    }
}

QString quotedString(const QString &value)
{
    QString body = value;
    body.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + body + QLatin1Char('\'');
}

DateCondition::ColumnKind dateColumnKind(int typeId)
{
    switch (typeId) {
    case QMetaType::QDate:
        return DateCondition::DateColumn;
    case QMetaType::QTime:
        return DateCondition::TimeColumn;
    default:
        return DateCondition::DateTimeColumn;
    }
}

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

    m_operatorCombo->addItems({QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"), QStringLiteral(">="),
                               QStringLiteral("<"), QStringLiteral("<="), tr_("Include"), tr_("Exclude"),
                               tr_("IS NULL"), tr_("IS NOT NULL")});
    m_linkCombo->addItems({tr_("AND"), tr_("OR")});

    layout->addWidget(m_fieldCombo);
    layout->addWidget(m_operatorCombo);
    layout->addWidget(m_valueEdit, 1);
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
    m_fieldCombo->setMinimumContentsLength(qMax(1, contentsLength));
}

void QtDbQueryWidget::setFieldIndex(int index)
{
    const int count = m_fieldCombo->count();
    m_fieldCombo->setCurrentIndex(qBound(0, index, qMax(0, count - 1)));
}

void QtDbQueryWidget::setFieldTypes(const QMap<QString, int> &types)
{
    m_fieldTypes = types;
}

void QtDbQueryWidget::setSource(const CheckableTableModel *model)
{
    if (!model || model->m_sourceType != DbOdbc)
        return;
    const QSqlDatabase db = model->database();
    setDateLiterals(OdbcDateEscapes);
    const SqlIdentifierQuote quote = sqlIdentifierQuote(db.driver());
    setIdentifierQuote(quote.open, quote.close);
    // SQLite keeps each value as an integer, a floating-point number or
    // text, whatever the column's type, and reads long literals as
    // floating point.
    const bool sqlite = OdbcCatalog::dbmsName(db).compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;
    setNumberStyle(sqlite ? NumberCondition::SqliteValues : NumberCondition::StandardSql);
}

void QtDbQueryWidget::setLinkVisible(bool visible)
{
    m_linkCombo->setVisible(visible);
}

QString QtDbQueryWidget::condition(const QString &field, int operatorIndex, const QString &value, int typeId,
                                   DateLiterals style, QChar quoteOpen, QChar quoteClose,
                                   NumberCondition::Style numbers)
{
    const bool noValue = operatorIndex == IsNull || operatorIndex == IsNotNull;
    if (value.isEmpty() && !noValue)
        return QString();
    QString sqlOperator;
    switch (operatorIndex) {
    case Equal:
        sqlOperator = QStringLiteral("=");
        break;
    case NotEqual:
        sqlOperator = QStringLiteral("<>");
        break;
    case Greater:
        sqlOperator = QStringLiteral(">");
        break;
    case GreaterOrEqual:
        sqlOperator = QStringLiteral(">=");
        break;
    case Less:
        sqlOperator = QStringLiteral("<");
        break;
    case LessOrEqual:
        sqlOperator = QStringLiteral("<=");
        break;
    case Include:
        sqlOperator = QStringLiteral("LIKE");
        break;
    case Exclude:
        sqlOperator = QStringLiteral("NOT LIKE");
        break;
    case IsNull:
        sqlOperator = QStringLiteral("IS NULL");
        break;
    case IsNotNull:
        sqlOperator = QStringLiteral("IS NOT NULL");
        break;
    default:
        return QString();
    }
    const QString quotedField = quoteSqlIdentifier(field, quoteOpen, quoteClose);
    if (kindOf(typeId) == ValueKind::Date && !noValue) {
        // A typed date compares as a value of the column's kind. Include
        // and Exclude of a whole date, date-time or time of day mean = and
        // <>; any other text they look for in the text of the value.
        const DateCondition::ColumnKind kind = dateColumnKind(typeId);
        const bool contains = operatorIndex == Include || operatorIndex == Exclude;
        if (!contains || DateCondition::readable(value, kind)) {
            const NumberCondition::Compare compare
                = NumberCondition::Compare(contains ? (operatorIndex == Include ? Equal : NotEqual) : operatorIndex);
            const QString compared = DateCondition::text(
                quotedField, compare, value, kind,
                style == OdbcDateEscapes ? DateCondition::OdbcEscapes : DateCondition::HashLiterals);
            // A value that is no date meets nothing; the dialogs refuse it
            // before they search (refusal).
            return compared.isEmpty() ? QStringLiteral(" %1 <> %1 ").arg(quotedField) : compared;
        }
    }
    if (operatorIndex <= LessOrEqual && kindOf(typeId) == ValueKind::Number) {
        const QString compared = NumberCondition::text(quotedField, NumberCondition::Compare(operatorIndex), value,
                                                       numbers, numberColumnKind(typeId));
        if (!compared.isEmpty())
            return compared;
    }
    QString text = QStringLiteral(" %1 %2 ").arg(quotedField, sqlOperator);
    if (noValue)
        return text;
    if (operatorIndex == Include || operatorIndex == Exclude)
        text += containsPattern(value);
    else
        text += quotedString(value);
    return text + QLatin1Char(' ');
}

QString QtDbQueryWidget::containsPattern(const QString &value)
{
    const QChar escape = QLatin1Char('!');
    QString body;
    body.reserve(value.size() + 2);
    for (const QChar c : value) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('[') || c == escape)
            body += escape;
        body += c;
    }
    return quotedString(QLatin1Char('%') + body + QLatin1Char('%')) + QStringLiteral(" ESCAPE '") + escape
           + QLatin1Char('\'');
}

QString QtDbQueryWidget::conditionText() const
{
    const QString field = m_fieldCombo->currentText();
    const int typeId = m_fieldTypes.value(field, QMetaType::QString);
    return condition(field, m_operatorCombo->currentIndex(), m_valueEdit->text(), typeId, m_dateLiterals,
                     m_quoteOpen, m_quoteClose, m_numberStyle);
}

QString QtDbQueryWidget::refusal(const QString &field, int operatorIndex, const QString &value, int typeId)
{
    if (kindOf(typeId) != ValueKind::Date || operatorIndex > LessOrEqual || value.isEmpty())
        return QString();
    return DateCondition::refusal(field, value, dateColumnKind(typeId));
}

QString QtDbQueryWidget::refusal() const
{
    const QString field = m_fieldCombo->currentText();
    return refusal(field, m_operatorCombo->currentIndex(), m_valueEdit->text(),
                   m_fieldTypes.value(field, QMetaType::QString));
}

QString QtDbQueryWidget::refusal(const QList<QtDbQueryWidget *> &rows)
{
    for (QtDbQueryWidget *row : rows) {
        const QString reason = row->refusal();
        if (!reason.isEmpty())
            return reason;
    }
    return QString();
}

QString QtDbQueryWidget::linkText() const
{
    // By position: the shown words are translated, the SQL keywords are not.
    switch (m_linkCombo->currentIndex()) {
    case 0:
        return QStringLiteral("AND");
    case 1:
        return QStringLiteral("OR");
    default:
        return m_linkCombo->currentText();
    }
}

QString QtDbQueryWidget::joinConditions(const QList<QtDbQueryWidget *> &rows)
{
    QString joined;
    QString pendingLink;
    for (QtDbQueryWidget *row : rows) {
        const QString condition = row->conditionText();
        if (condition.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += pendingLink;
        joined += condition;
        pendingLink = row->linkText();
    }
    return joined;
}
