#pragma once

#include <QObject>
#include <QPointer>
#include <QSqlTableModel>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>

// What the user and group managers share: one table model of the users
// database (not owned), read and written cell by cell through it, never
// through SQL of their own. Every pass over the rows covers the whole table.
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

protected:
    // Keeps the model (a null one changes nothing) and captions its columns:
    // the English captions by field name, translated; other fields keep
    // their name.
    void setTableModel(QSqlTableModel *model, const QList<std::pair<const char *, const char *>> &captions);
    // First row whose column holds the text exactly; -1 none; -2 without a
    // model or the column.
    int findRowBy(const QString &column, const QString &text) const;
    // The saving shared by both tables, for the row findRowBy gave for the
    // record's name: -2 passes through (`what` names the caller on the
    // debug output); a new name is inserted (result 0, the new top row);
    // otherwise the row is updated (result its row).
    int saveRow(int row, const char *what, const std::function<void()> &insert,
                const std::function<void(int)> &update);
    // Writes a cell (edit role) when the model has the column.
    void putCell(int row, const QString &column, const QVariant &value);
    // The deletion shared by both tables: the built-in administrator row is
    // kept, the user is asked, and the guard may refuse; then the row goes,
    // as one change of the database (or part of the change open). Returns
    // the deleted row's name, or an empty text (also when the database
    // refused the deletion).
    QString deleteNamedRow(int row, const QString &column, const char *title, const char *builtInRefusal,
                           const char *question, const std::function<bool(const QString &)> &allowed);

    QPointer<QSqlTableModel> m_model;
};
