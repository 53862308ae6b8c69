#pragma once

#include "database/FileSqlDriver.h"
#include "database/WaitNotice.h"

#include <QSqlDriver>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVector>

#include <functional>
#include <memory>

// The Qt SQL driver of registered ODBC data sources. The connection, its
// identifiers and its transactions are those of Qt's ODBC driver, and so is
// its catalog except where the driver takes its texts as UTF-8 (below);
// every statement runs here, so that each value is read in a form that
// cannot lose digits or characters:
// - a data source of SQLite's driver is asked, whatever options it sets,
//   for names as SQLite gives them, rows one at a time (the result is not
//   held in the driver besides the rows read) and no database file made; a
//   missing database file is told as such. Each cell of its rows comes as
//   SQLite holds it, through a statement around the one given: an integer
//   with every digit, a floating-point value as exactly that double, a
//   text with every character (U+FEFF, U+FFFE and NUL too), a BLOB as the
//   text of its literal, X'00FF'; at any width of the result;
// - a cell of any other data source comes as the driver's own text, never
//   through a binary type the driver names for the column (a 64-bit value
//   in a column the driver calls INTEGER is not cut to 32 bits, a text in a
//   number column stays the text): a whole number as a qlonglong where it
//   fits 64 bits and as its digits (a QString) where it does not, a decimal
//   of a DECIMAL or NUMERIC column as the driver's text; each UTF-16 unit
//   as it comes (none is taken for a byte-order mark);
// - dates, times and date-times come as QDate, QTime and QDateTime where a
//   column of that type holds the text the record views write, as the text
//   otherwise;
// - a cell that cannot be read whole fails the fetch with an error that
//   names its column.
// Names and texts pass whole whatever the locale: SQLite's driver built
// without the wide calls gets statements, names and texts as UTF-8 through
// its 8-bit calls, and lists its catalog so (the driver manager would pass
// them through UCS-2 in the locale's character set); for a wide driver a
// bound text goes as UTF-16, and a quoted text of the statement that holds
// more than ASCII is bound in its place.
// A data source is named as the driver manager's files hold it (UTF-8),
// whatever the locale. A database of SQLite's driver that another program
// holds (its lock) is waited for, never taken for broken: the wait is the
// program's, not the driver's (SQLite's own wait is taken away and the
// driver's is at its shortest, so a call returns at once to the program),
// the window goes on drawing, the wait is told with Cancel after
// Waits::tellAfterMs and ends after Waits::giveUpAfterMs; a statement that
// cannot have it fails saying that another program holds the database,
// its error marked as such (WaitNotice::ended), and until the program is
// back in its event loop the connection's next statements that find it
// held fail so at once.
// The rows read are held packed (PackedRows), the row looked at as values.
class OdbcSqlDriver : public QSqlDriver
{
    Q_OBJECT
public:
    // The driver's name for QSqlDatabase; registered on the first call.
    static QString driverName();

    explicit OdbcSqlDriver(QObject *parent = nullptr);
    ~OdbcSqlDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override;
    void close() override;
    QSqlResult *createResult() const override;
    QStringList tables(QSql::TableType type) const override;
    // No fields and no key: a table is described by a statement on it
    // (the record table reads its fields so, see CheckableTableModel), never
    // by the catalog, which a table model asks whenever it is given a
    // table; so giving a model a table reads nothing and waits for nothing.
    QSqlRecord record(const QString &tableName) const override;
    QSqlIndex primaryIndex(const QString &tableName) const override;
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override;
    bool isIdentifierEscaped(const QString &identifier, IdentifierType type) const override;
    QString stripDelimiters(const QString &identifier, IdentifierType type) const override;
    QString formatValue(const QSqlField &field, bool trimStrings = false) const override;
    // The connection handle (an SQLHANDLE), as Qt's ODBC driver gives it.
    QVariant handle() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;

    // Whether the data source is an SQLite database.
    bool isSqlite() const { return m_sqlite; }
    // Whether statements, names and texts go to the driver, and come back
    // from it, as UTF-8 through its 8-bit calls (SQLite's driver built
    // without the wide ones).
    bool narrowTexts() const { return m_narrow; }
    // How an SQLite database keeps its texts.
    enum TextEncoding { Utf8, Utf16LittleEndian, Utf16BigEndian };
    TextEncoding textEncoding() const { return m_textEncoding; }

    // A statement whose quoted texts of more than ASCII are placeholders,
    // and the values in the order of all its placeholders: those given for
    // the statement's own, with the texts taken out put in their places.
    static QString unicodeTextsBound(const QString &statement, const QVector<QVariant> &values,
                                     QVector<QVariant> *bound);

    // The user tables of the open data source, in the catalog's order;
    // false, with the reason, where they cannot be read (a file that is no
    // database, one that another program holds), which an empty list
    // would not tell.
    bool userTables(QStringList *names, QString *error) const;
    // Runs a statement that reads the schema (waiting while another program
    // holds the database), so that a database that cannot be read is told,
    // which SQLite's driver does not do when it lists its catalog; false
    // with the reason.
    bool schemaReadable(QString *error) const;

    // The wait for another program that holds an SQLite database (see
    // WaitNotice::Waits).
    using Waits = WaitNotice::Waits;
    static Waits waits();
    static void setWaits(const Waits &waits);
    static void resetWaits();
    // The calls that found a database held by another program, since the
    // program started.
    static int busyCount();
    // The calls of the driver manager that may find the database held
    // (each statement's preparing, running and each row read), since the
    // program started; and a function called before each of them (none:
    // nothing), for tests that hold the database at any one of them.
    static int callCount();
    static void setBeforeCall(const std::function<void()> &before);

    // Calls attempt (a call of the driver manager on handle, of type
    // SQL_HANDLE_STMT or SQL_HANDLE_DBC) and, while another program holds
    // the database, again (again: what runs in its place then; none: the
    // same), as the class comment says; its last result. Where the database
    // stays held, *held is the reason. SQLite's driver ends a statement
    // whose row it could not read: a first row is read by running the
    // statement again, and a later one cannot be read again (once a
    // statement has begun to read, another program cannot take the
    // database), which fails at once (canTryAgain false), saying so.
    int whileHeld(const std::function<int()> &attempt, short handleType, void *handle, QString *held,
                  const std::function<int()> &again = {}, bool canTryAgain = true) const;

private:
    // Why a statement cannot go on: another program holds the database
    // (the wait was cancelled, gave up, or could not be: it took the
    // database while a statement read it).
    enum class Ended { Waiting, Free, Cancelled, GaveUp, Taken };
    QString heldText(Ended ended) const;
    // The reason a database cannot be read, as told (held: another program
    // holds it, which the reason says).
    QString unreadableText(const QString &why, bool held) const;

    QSqlDriver *m_odbc = nullptr;
    bool m_sqlite = false;
    bool m_narrow = false;
    TextEncoding m_textEncoding = Utf8;
    // The data source's name and its database file, for messages.
    QString m_dataSource;
    QString m_databasePath;
    // A wait on this connection was cancelled or given up: statements that
    // find the database held fail at once until the program is back in its
    // event loop.
    mutable bool m_heldRefused = false;
    mutable QString m_heldWhy;
};

// One statement of an OdbcSqlDriver connection.
class OdbcSqlResult : public QSqlResult
{
public:
    explicit OdbcSqlResult(const OdbcSqlDriver *driver);
    ~OdbcSqlResult() override;

    QVariant handle() const override;

    struct Parameters;

protected:
    bool reset(const QString &query) override;
    bool prepare(const QString &query) override;
    bool exec() override;
    QVariant data(int i) override;
    bool isNull(int i) override;
    bool fetch(int i) override;
    bool fetchNext() override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;
    void detachFromResultSet() override;

private:
    bool run(const QString &statement, const QVector<QVariant> &values);
    bool runOnce(const QString &statement, const QVector<QVariant> &bound, bool *wholeFailed);
    bool readRow();
    // Stops the rows with the error of a cell that cannot be read whole.
    bool cellNotWhole(int column, const QString &why);
    // A cell's value as it is shown: a null of its column's type, a date
    // where a date column's text writes one.
    QVariant shownCell(int column, const QVariant &cell) const;
    void release();

    void *m_statement = nullptr; // SQLHSTMT
    std::unique_ptr<Parameters> m_parameters;
    QString m_prepared;
    QSqlRecord m_record;
    QVector<short> m_sqlTypes;
    // The rows come as SQLite holds each cell, as one text of its kind and
    // its value.
    bool m_sqliteCells = false;
    // The rows read so far, packed (none when forward only); the row last
    // looked at: its number, where its cells start, its values and which of
    // them are read (all of a row read forward only).
    PackedRows m_rows;
    int m_currentRow = -1;
    QVector<size_t> m_currentStarts;
    QVector<QVariant> m_current;
    QVector<bool> m_currentRead;
    // The number of the first row held.
    int m_firstHeld = 0;
    int m_read = 0;
    bool m_done = true;
    qint64 m_affected = -1;
};
