#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

class CheckableTableModel;
class QWidget;

// A document's data-source binding: its connection, the bound table, the
// record model and the connection string that the document stores.
//
// Closed: no model, the connection closed. Open: the connection open and a
// model on the table. Closing keeps the table name and the connection
// string, so reconnect() opens the same binding again.
//
// Connections are named "QODBC<n>" from one counter shared by every binding
// of the process; the counter moves on only after a successful open, so a
// failed attempt leaves its name to the next one.
class DBControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString dbSelectedDSN READ selectedDSN WRITE setSelectedDSN)
public:
    // Source kinds offered by the wizard (bits).
    enum SourceKinds { TextFiles = 1, Workbooks = 2, OdbcSources = 4, AllSources = 7 };

    explicit DBControl(QObject *parent = nullptr);
    ~DBControl() override;

    // Runs the data-source wizard and binds its table; true when connected
    // and selected. An open error is shown as "Database Error".
    bool connectWithWizard(QWidget *parent, int kinds = AllSources);
    // Opens the stored connection string and table as a new model of the
    // source kind; true at once when already open. Failures are shown here
    // and leave the binding closed.
    bool reconnect(int sourceType);
    // Deletes the model and closes the connection; always true.
    bool disconnectDatabase();
    // The text that names the source in messages.
    QString sourcePath(int sourceType) const;
    // The message of a table that cannot be read: the source is gone, or
    // what it is and why (reason, the reader's or the driver's words) it
    // cannot be read.
    QString readFailureText(int sourceType, const QString &reason = QString()) const;
    // Tells why the model's last select, sort or refresh could not read the
    // table, and that the records stayed as they were where they did
    // (CheckableTableModel::unchanged()); nothing where it read.
    void tellReadFailure() const;
    // The table name that a source kind stores for the wizard's table: a
    // registered source's table as it lists it, brackets and all, except a
    // name wrapped whole in brackets that the source does not list, which
    // loses them (db: the source's connection, open or not); file and sheet
    // names are kept as they are.
    static QString storedTableName(int sourceType, const QString &wizardTable,
                                   const QSqlDatabase &db = QSqlDatabase());

    bool isOpen() const { return m_db.isOpen(); }
    QString selectedDSN() const { return m_connectString; }
    void setSelectedDSN(const QString &dsn) { m_connectString = dsn; }

    // The number the next connection's name takes.
    static int connectionCounter();

    QSqlDatabase m_db;
    QString m_tableName;
    CheckableTableModel *m_model = nullptr;
    QString m_connectString;

private:
    bool openConnection();
    // On failure, reason says why the table cannot be read.
    bool bindTable(int sourceType, QString *reason);
    void releaseConnection();

    static int s_connectionCounter;
};
