#pragma once

#include <QObject>
#include <QPointer>
#include <QSqlTableModel>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <utility>

class UsersChange;

// What the user and group managers share: one table model of the users
// database (not owned), through which the pages show the table. Changes
// are written inside a UsersChange, worked out from the database as it is
// then, never from the model's rows. Every pass over the rows covers the
// whole table.
class TableManager : public QObject
{
    Q_OBJECT
public:
    QSqlTableModel *model() const { return m_model; }
    // Field names of the model's record in column order.
    QStringList columnNames() const;
    // All rows, fetching what the model has not read yet; 0 without a model.
    int rowCount() const;
    // Display value of a cell; invalid without a model, for an unknown
    // column or an invalid cell.
    QVariant value(int row, const QString &column) const;

    // The row as the model holds it: every column by name.
    QVariantMap rowValues(int row) const;
    // The row of `table` whose `column` holds `name`, as the database holds
    // it inside the change (every column by name); empty when there is none.
    static QVariantMap storedRow(UsersChange &change, const QString &table, const QString &column,
                                 const QString &name);
    // The name stored in `column` of `table` inside the change that is the
    // same name as `name` (UserName::same): the one a new row of that name
    // would duplicate; empty when there is none.
    static QString storedAlike(UsersChange &change, const QString &table, const QString &column,
                               const QString &name);

protected:
    // Keeps the model (a null one changes nothing) and captions its columns:
    // the English captions by field name, translated; other fields keep
    // their name.
    void setTableModel(QSqlTableModel *model, const QList<std::pair<const char *, const char *>> &captions);
    // The row whose column holds the name as stored, else the first whose
    // name is the same name (UserName::same); -1 none; -2 without a model
    // or the column.
    int findRowBy(const QString &column, const QString &text) const;
    QPointer<QSqlTableModel> m_model;
};
