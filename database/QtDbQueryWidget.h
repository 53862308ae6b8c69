#pragma once

#include "database/NumberCondition.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class CheckableTableModel;
class QAbstractItemModel;
class QComboBox;
class QLineEdit;

// One condition of the find and filter dialogs: a field, a compare
// operator, a value and the word that links it to the next condition. Its
// SQL text quotes the field as an identifier and the value as a literal, so
// nothing typed can change the statement, and Include and Exclude look for
// the value as it is written (no character of it is a wildcard). A number
// compares exactly with the column's values (NumberCondition), a date,
// date-time or time of day as a value of the column's kind (DateCondition).
class QtDbQueryWidget : public QWidget
{
    Q_OBJECT
public:
    // How date and time values are written: #...# for the text and
    // workbook sources, the ODBC escapes {d '...'}, {t '...'}, {ts '...'}
    // for registered data sources.
    enum DateLiterals { HashDates, OdbcDateEscapes };

    explicit QtDbQueryWidget(QWidget *parent = nullptr);
    ~QtDbQueryWidget() override;

    void addFieldNames(const QStringList &names);
    // Lists the names of a model that many rows share (not owned), in place
    // of names of its own; the field combo is as wide as contentsLength
    // characters, so that no row measures every name.
    void setFieldModel(QAbstractItemModel *names, int contentsLength);
    // Clamped to the names held.
    void setFieldIndex(int index);
    // Column name to the variant type id of its values.
    void setFieldTypes(const QMap<QString, int> &types);
    void setLinkVisible(bool visible);
    void setDateLiterals(DateLiterals style) { m_dateLiterals = style; }
    // The characters the field is quoted with: backticks for the text and
    // workbook sources, the data source's own for a registered one.
    void setIdentifierQuote(QChar open, QChar close)
    {
        m_quoteOpen = open;
        m_quoteClose = close;
    }
    // How numbers are compared: as the text and workbook sources hold them,
    // unless set otherwise.
    void setNumberStyle(NumberCondition::Style style) { m_numberStyle = style; }
    // Date literals, identifier quotes and number comparisons as the
    // model's source takes them.
    void setSource(const CheckableTableModel *model);

    // The condition with a blank at both ends; empty when the row states
    // none (no value, unless the operator needs none).
    QString conditionText() const;
    // Why the row's value cannot be compared with its column (a date
    // column's value that is no date, DateCondition); empty when it can or
    // when the row states no condition. The dialogs tell it and do not
    // search; the condition text of such a row meets nothing.
    QString refusal() const;
    static QString refusal(const QString &field, int operatorIndex, const QString &value, int typeId);
    // The first refusal of the rows.
    static QString refusal(const QList<QtDbQueryWidget *> &rows);
    // "AND" or "OR".
    QString linkText() const;

    // Joins rows: empty conditions skipped, the earlier row's link word
    // between two.
    static QString joinConditions(const QList<QtDbQueryWidget *> &rows);

    // The parts of conditionText, for callers that build their own.
    static QString condition(const QString &field, int operatorIndex, const QString &value, int typeId,
                             DateLiterals style, QChar quoteOpen = QLatin1Char('`'),
                             QChar quoteClose = QLatin1Char('`'),
                             NumberCondition::Style numbers = NumberCondition::CollatedText);

    // The operand of LIKE and NOT LIKE that meets the texts holding the
    // value as it is written: the wildcards % and _, the [ that some data
    // sources read as the start of a set of characters, and the escape
    // character itself each stand for themselves under the ESCAPE clause
    // that ends it. Every source kind takes it alike.
    static QString containsPattern(const QString &value);

    QComboBox *fieldCombo() const { return m_fieldCombo; }
    QComboBox *operatorCombo() const { return m_operatorCombo; }
    QLineEdit *valueEdit() const { return m_valueEdit; }
    QComboBox *linkCombo() const { return m_linkCombo; }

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

private:
    QComboBox *m_fieldCombo = nullptr;
    QComboBox *m_operatorCombo = nullptr;
    QLineEdit *m_valueEdit = nullptr;
    QComboBox *m_linkCombo = nullptr;
    QMap<QString, int> m_fieldTypes;
    DateLiterals m_dateLiterals = HashDates;
    QChar m_quoteOpen = QLatin1Char('`');
    QChar m_quoteClose = QLatin1Char('`');
    NumberCondition::Style m_numberStyle = NumberCondition::CollatedText;
};
