#pragma once

#include <QSqlDriver>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVector>

#include <memory>

// The Qt SQL driver of registered ODBC data sources. The connection, its
// catalog (tables, fields, identifiers) and its transactions are those of
// Qt's ODBC driver; every statement runs here, so that each value is read in
// a form that cannot lose digits:
// - each cell comes as the driver's own text, never through a binary type
//   the driver names for the column (a 64-bit value in a column the driver
//   calls INTEGER is not cut to 32 bits, a text in a number column stays the
//   text);
// - a whole number comes as a qlonglong where it fits 64 bits and as its
//   digits (a QString) where it does not;
// - a floating-point value comes as a double that is exactly the one the
//   database holds: where the data source is SQLite, whose driver writes
//   only 15 significant digits, the statement also asks SQLite for every
//   digit of each floating-point cell (where the result has room for as
//   many columns again; else a floating-point value of a number column
//   cannot be read whole);
// - a decimal of a DECIMAL or NUMERIC column keeps the driver's text;
// - dates, times and date-times come as QDate, QTime and QDateTime where
//   the driver's text is one, as the text otherwise;
// - a cell that cannot be read whole fails the fetch with an error that
//   names its column.
// Texts reach the driver as UTF-16 whatever the locale: a bound text as
// such, and a quoted text of the statement that holds more than ASCII is
// bound in its place (the driver manager would otherwise write the
// statement in the locale's character set).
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

    // A statement whose quoted texts of more than ASCII are placeholders,
    // and the values in the order of all its placeholders: those given for
    // the statement's own, with the texts taken out put in their places.
    static QString unicodeTextsBound(const QString &statement, const QVector<QVariant> &values,
                                     QVector<QVariant> *bound);

private:
    QSqlDriver *m_odbc = nullptr;
    bool m_sqlite = false;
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
    bool runOnce(const QString &statement, const QVector<QVariant> &bound, bool exact, bool *exactFailed);
    bool readRow();
    void release();

    void *m_statement = nullptr; // SQLHSTMT
    std::unique_ptr<Parameters> m_parameters;
    QString m_prepared;
    QSqlRecord m_record;
    QVector<short> m_sqlTypes;
    // Where a cell's every digit comes in a column of its own (SQLite's
    // floating-point cells): the column, else -1.
    QVector<int> m_exactColumns;
    int m_columnsRead = 0;
    // The driver writes floating-point values with fewer digits than they
    // need, and no column gives them all.
    bool m_cutReals = false;
    // The rows read so far (only the last one when forward only), and the
    // number of the first one held.
    QVector<QVector<QVariant>> m_rows;
    int m_firstHeld = 0;
    int m_read = 0;
    bool m_done = true;
    qint64 m_affected = -1;
};
