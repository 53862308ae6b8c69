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
    // kept and the user is asked. Then one change of the database is opened
    // (it holds the write lock, so it comes after the question): the guard
    // may refuse (told under the title), else the row goes and `alongside`
    // writes what goes with it, all stored together or not at all. Returns
    // the deleted row's name, or an empty text; *failure (when given) is
    // the database's reason when the change was not stored, else empty.
    QString deleteNamedRow(int row, const QString &column, const char *title, const char *builtInRefusal,
                           const char *question, const std::function<bool(const QString &)> &allowed,
                           const std::function<void(const QString &)> &alongside, QString *failure);

    QPointer<QSqlTableModel> m_model;
};
