#pragma once

#include "database/RecordFilter.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractItemModel;
class QComboBox;
class QLineEdit;
class QSqlTableModel;

// One condition of the find and filter dialogs: a field, a compare
// operator, a value and the word that links it to the next condition. The
// program judges it on the values the record table shows (RecordFilter);
// nothing typed reaches a statement.
class QtDbQueryWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QtDbQueryWidget(QWidget *parent = nullptr);
    ~QtDbQueryWidget() override;

    void addFieldNames(const QStringList &names);
    // Lists the names of a model that many rows share (not owned), in place
    // of names of its own; the field combo is as wide as contentsLength
    // characters, so that no row measures every name.
    void setFieldModel(QAbstractItemModel *names, int contentsLength);
    // Clamped to the names held.
    void setFieldIndex(int index);
    // Column name to the type of its values (a QMetaType id; see
    // RecordFilter for QMetaType::QVariant).
    void setFieldTypes(const QMap<QString, int> &types);
    void setLinkVisible(bool visible);

    // The types of a model's columns as its rows were read with them: the
    // record table's columnTypes() (QMetaType::QVariant for a column of an
    // SQLite data source that keeps numbers as numbers whatever its values
    // are described as: no declared type, BLOB, or another type without
    // text affinity), the fields' types of any other model. Reads nothing.
    static QMap<QString, int> fieldTypes(const QSqlTableModel *model);

    // Whether the row states a condition (a value, or an operator that needs
    // none).
    bool statesCondition() const;
    // The row's condition, linked to the next by the row's link word.
    RecordFilter::Condition condition() const;

    // The conditions of the rows that state one, in row order, each linked
    // to the next by its own row's link word.
    static RecordFilter conditions(const QList<QtDbQueryWidget *> &rows);

    QComboBox *fieldCombo() const { return m_fieldCombo; }
    QComboBox *operatorCombo() const { return m_operatorCombo; }
    QLineEdit *valueEdit() const { return m_valueEdit; }
    QComboBox *linkCombo() const { return m_linkCombo; }

    // The operator combo's entries, in order.
    enum Operator {
        Equal = RecordFilter::Equal,
        NotEqual = RecordFilter::NotEqual,
        Greater = RecordFilter::Greater,
        GreaterOrEqual = RecordFilter::GreaterOrEqual,
        Less = RecordFilter::Less,
        LessOrEqual = RecordFilter::LessOrEqual,
        Include = RecordFilter::Include,
        Exclude = RecordFilter::Exclude,
        IsNull = RecordFilter::IsNull,
        IsNotNull = RecordFilter::IsNotNull
    };

private:
    QComboBox *m_fieldCombo = nullptr;
    QComboBox *m_operatorCombo = nullptr;
    QLineEdit *m_valueEdit = nullptr;
    QComboBox *m_linkCombo = nullptr;
    QMap<QString, int> m_fieldTypes;
};
