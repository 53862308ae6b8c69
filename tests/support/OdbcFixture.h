#pragma once

#include "core/UiPrompt.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class CheckableTableModel;
class QProcess;
class QRandomGenerator;
class QSqlRecord;

// Registered ODBC data sources over SQLite files, for tests: the SQLite ODBC
// driver and the data sources go into the test's private odbcinst.ini and
// odbc.ini (see TestHarness).
namespace OdbcFixture {

// The SQLite ODBC driver's library; empty when it is not installed.
QString sqliteDriverPath();

// Registers the SQLite ODBC driver as "SQLite3"; false when it is missing.
bool registerSqliteDriver();

// Adds a user data source over an SQLite file (the driver registered first),
// with the driver's options ("BigInt=1") given.
bool addDataSource(const QString &name, const QString &sqliteFile, const QStringList &options = {});

// Creates (or replaces) a table in an SQLite file and fills it; columns are
// "name type" declarations, each row one value per column.
bool makeTable(const QString &sqliteFile, const QString &table, const QStringList &columns,
               const QList<QVariantList> &rows);

// Runs one statement on an SQLite file, as another program would (for
// example ALTER TABLE while a table is bound); false when it fails.
bool execute(const QString &sqliteFile, const QString &statement);

// Starts a child (Python's sqlite3) that holds an SQLite file's lock, as a
// program inside a change would (BEGIN EXCLUSIVE), until its standard
// input closes; false when it does not say that it holds the lock.
bool holdLock(QProcess *child, const QString &sqliteFile);
// Ends such a child: the lock is free once this returns true.
bool releaseLock(QProcess *child);

// A child (Python's sqlite3) that takes an SQLite file's lock and gives it
// back on command, as another program beginning and ending a change would
// (BEGIN EXCLUSIVE, ROLLBACK). Taking it does not wait: while a connection
// reads the file (a statement begun and not ended) it cannot be had, and
// hold() says so at once.
class LockHolder
{
public:
    explicit LockHolder(const QString &sqliteFile);
    ~LockHolder();
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool started() const { return m_started; }
    // True once the lock is held; false where it cannot be had now.
    bool hold();
    // Gives the lock back (nothing where it is not held); true once it is
    // free.
    bool release();
    // Runs one statement (a change of the database), or several separated
    // by semicolons (none inside one), while it holds the lock, and commits
    // them, which gives the lock back; true once it did.
    bool commit(const QString &statement);
    bool holding() const { return m_holding; }

private:
    QString ask(const QByteArray &command);

    QProcess *m_child;
    bool m_started = false;
    bool m_holding = false;
};

// A table People(id integer, Name text, City text, Born date, Score real)
// with the given number of rows: id = row, Name "Name <row>", City
// "City <row % 10>", Born 2000-01-01 plus row days, Score row / 2.
bool makePeople(const QString &sqliteFile, const QString &table, int rows);

// What a table of an SQLite file holds, as Python's sqlite3 reads it, in
// the text the record table shows and a bound item prints: an integer with
// every digit, a floating-point value as the shortest number that reads
// back as it (without an exponent from 1e-7 up to below 1e21, with one
// beyond: 1e+300, 1e-310; a zero as 0; inf and -inf), a text as
// it is held (a NUL, U+FEFF and U+FFFE too), a BLOB as X'<hex digits>', an
// empty cell as the empty text.
struct HeldTable
{
    QStringList names;
    QList<QStringList> rows;
    QString error; // why the file could not be read; empty when it was
};
HeldTable heldTable(const QString &sqliteFile, const QString &table);

// Any finite double, drawn from its bits (so every exponent and every
// digit count comes up).
double anyFiniteDouble(QRandomGenerator &random);

// A text as a test's message shows it: control characters and all beyond
// ASCII by their numbers, a long text cut.
QString visible(const QString &text);

// The text a bound item prints for each column of a record.
using Printer = std::function<QStringList(const QSqlRecord &record)>;

// What a bound item prints for a cell of a column (its index) that holds a
// text; none: the text held.
using PrintOracle = std::function<QString(int column, const QString &held)>;

// Where the record table differs from what the table holds (its column
// names, the headers, a cell it shows, a cell a bound item prints), rows
// matched by their first column; empty where it shows all as held.
QString shownMismatch(CheckableTableModel *model, const HeldTable &held, const Printer &printed,
                      const PrintOracle &printOracle = PrintOracle());

// What a scripted run of the data-source wizard saw on its pages.
struct WizardRun
{
    QStringList dataSources;
    QStringList tables;
    int previewRows = -1;
    int previewColumns = -1;
    // The preview's column headers and the text of each cell, row by row.
    QStringList previewHeader;
    QList<QStringList> previewTexts;
};

// A reply for UiPrompt::exec of the data-source wizard that chooses a
// registered data source and one of its tables (the first when table is
// empty) and finishes on the preview page.
UiPrompt::Reply odbcWizardReply(const QString &dataSource, const QString &table, WizardRun *seen = nullptr);

// For its life, a wait of the data source for a database another program
// holds is told at once, on a clock that does not move.
struct WaitsToldAtOnce
{
    WaitsToldAtOnce();
    ~WaitsToldAtOnce();
    WaitsToldAtOnce(const WaitsToldAtOnce &) = delete;
    WaitsToldAtOnce &operator=(const WaitsToldAtOnce &) = delete;
};

} // namespace OdbcFixture
