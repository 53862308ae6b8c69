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
    // and selected. An open error is shown as "Database Error". A wizard
    // cancelled or a table that cannot be opened leaves what the binding
    // stored (a source kept unopened stays kept).
    bool connectWithWizard(QWidget *parent, int kinds = AllSources);
    // Opens the stored connection string and table as a new model of the
    // source kind; true at once when already open. Failures are shown here
    // (with the note on a line of its own, and noteUnlessForNow where the
    // failure is not for now) and leave the binding closed, storing what it
    // stored.
    bool reconnect(int sourceType, const QString &note = QString(), const QString &noteUnlessForNow = QString());
    // The last reconnect() failed for now: a wait on another program that
    // holds the source ended, or its reading was cancelled. Otherwise the
    // source or its table cannot be opened as they stand.
    bool failedForNow() const { return m_failedForNow; }
    // Opens a document's stored binding as reconnect() does. One that
    // cannot be opened now (another program holds the database and the
    // wait was cancelled, the source is gone) stays the document's: it is
    // told so, and written with the document (storedSourceType()) until
    // the binding opens or another takes its place.
    bool openStored(int sourceType);
    // The source kind the document stores with its table and connection
    // string: the model's while open, else that of a stored binding that
    // could not be opened; -1: the document stores none.
    int storedSourceType() const;

    // What the document stores of its binding, open or kept unopened: the
    // source kind (-1: none), the table and the connection string. A step
    // that changes the binding keeps it, so that its undo gives it back.
    // (m_tableName and m_connectString are what reconnect() opens: after a
    // failed attempt, those it tried.)
    struct Stored
    {
        int sourceType = -1;
        QString tableName;
        QString connectString;
        // Of a binding kept unopened: why it could not be opened, as the
        // operator was told then (empty: not known). Not part of what the
        // document stores.
        QString failure;
        bool operator==(const Stored &other) const
        {
            return sourceType == other.sourceType && tableName == other.tableName
                   && connectString == other.connectString;
        }
    };
    Stored stored() const;
    // The binding closed, storing what it stored then: a binding that was
    // open is kept as one that could not be opened (the document is saved
    // with it and opens it when it is opened next, and reconnect() opens
    // it); none stores nothing.
    void keepStored(const Stored &stored);
    // Deletes the model and closes the connection; always true.
    bool disconnectDatabase();
    // The text that names the source in messages.
    QString sourcePath(int sourceType) const;
    // Of a stored binding that is not open (kept unopened): what it is and
    // why its records cannot be read, as the operator reads it; empty while
    // the binding is open or the document stores none.
    QString unopenedText() const;
    // The message of a table that cannot be read: the source is gone, or
    // what it is and why (reason, the reader's or the driver's words) it
    // cannot be read.
    QString readFailureText(int sourceType, const QString &reason = QString()) const;
    // Tells why the model's last select, sort or refresh could not read the
    // table, and that the records stayed as they were where they did
    // (CheckableTableModel::unchanged()), and that the step that read goes
    // on all the same where stepGoesOn; nothing where it read.
    // Where it read, tells what changed in the table since the rows shown
    // before were read (tellTableChanges()).
    void tellReadFailure(bool stepGoesOn = false) const;
    // The columns gone and the ticks that could not be kept by a model's
    // last read (CheckableTableModel::columnsGone()), and the filter or
    // sort dropped with columns gone (filterColumnsGone(),
    // sortColumnGone()); nothing where none.
    static void tellTableChanges(const CheckableTableModel *model, QWidget *parent = nullptr);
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
    // note: a line added to a failure's message.
    bool openConnection(const QString &note = QString(), const QString &noteUnlessForNow = QString());
    // On failure, reason says why the table cannot be read.
    bool bindTable(int sourceType, QString *reason);
    void releaseConnection();

    // The text that names a binding's source in messages.
    static QString pathOf(const Stored &binding);
    // Shows a failure to open or read the binding, with the note, and
    // keeps what it says (without the note) as the last failure.
    void showFailure(const QString &text, const QString &note, const QString &other = QString());

    static int s_connectionCounter;
    // A stored binding that could not be opened; source kind -1: none.
    Stored m_unopened;
    bool m_failedForNow = false;
    // What the last failure to open or read the binding said.
    QString m_lastFailure;
};
