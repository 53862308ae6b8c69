#pragma once

#include <QString>
#include <QStringList>

// The column a card item or a chip entry takes its value from is the
// operator's choice: it changes only when the operator binds it to another.
// A table read again (a document opened, Refresh, the record table built
// anew, a connect) may lack it, after another program renamed or dropped
// it: the binding stays, and a record that cannot give the column is
// refused where it is printed. Only a binding that names no column yet, or
// one newly given the source Database, takes the table's first column.
namespace BoundColumn {

// The column a binding holds after the table's columns were read: its own,
// whether the table has it or not; the first column where it names none
// (and none where the table has no columns).
QString kept(const QString &bound, const QStringList &columns);

// The column of a binding newly given the source Database: its own where
// the table has it (or where no columns are known), else the first column.
QString takenAnew(const QString &bound, const QStringList &columns);

// The columns offered to choose from for a binding: the table's, and after
// them the bound column where the table lacks it, so that the choice shows
// the column the binding keeps and never another.
QStringList offered(const QStringList &columns, const QString &bound);

} // namespace BoundColumn
