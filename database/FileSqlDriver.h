#pragma once

#include "database/SchemaIni.h"
#include "database/SourceFile.h"
#include "database/TableData.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class QFile;
class RowProgress;

struct sqlite3;

// The rows of a result, packed: each cell a kind byte and its bytes (text
// as UTF-8), so that a table at the cell limit stays small. A long text or
// blob that an earlier cell holds already is kept once: the later cell
// only says where the earlier one is. The buffer grows in place where it
// can (a large block is remapped, not copied).
class PackedRows
{
public:
    enum Kind : char { Null, Integer, Real, Text, Blob, Same };
    PackedRows() = default;
    ~PackedRows();
    PackedRows(PackedRows &&other) noexcept;
    PackedRows &operator=(PackedRows &&other) noexcept;
    PackedRows(const PackedRows &) = delete;
    PackedRows &operator=(const PackedRows &) = delete;

    void beginRow();
    void addNull();
    void addInteger(qint64 value);
    void addReal(double value);
    void addBytes(Kind kind, const char *data, int size);
    int size() const { return int(m_starts.size()); }
    // Where each cell of a row starts; false for a row that is not there.
    bool cellStarts(int row, QVector<size_t> *starts) const;
    // The cell that starts there (a Same cell read as the one it repeats).
    void cellAt(size_t start, Kind *kind, qint64 *integer, double *real, QByteArray *bytes) const;

    // The characters of a Text cell's UTF-8, every one as it is: a
    // byte-order mark that begins it is a character of the text. `whole`,
    // when given, tells whether the bytes were UTF-8 throughout.
    static QString text(const QByteArray &utf8, bool *whole = nullptr);

    // Texts and blobs at least this long are kept once.
    static constexpr int SharedSize = 256;

private:
    void append(const char *data, size_t size);
    void appendNumber(quint64 value);
    // The number written by appendNumber at *at; *at moves past it.
    size_t takeNumber(size_t *at) const;
    // The kind of the cell at *at and the size of its bytes; *at moves to
    // its bytes.
    Kind header(size_t *at, size_t *length) const;

    char *m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    std::vector<size_t> m_starts;     // of each row in m_bytes
    QMultiHash<uint, size_t> m_long;  // long texts and blobs by their hash: where each starts
};

// The Qt SQL driver of text-file and workbook data sources. The connection
// strings name the text and spreadsheet ODBC drivers, which Linux does not
// have: this driver reads the folder or the workbook that the string names
// instead. Each table a statement needs (a text file of the folder, or a
// sheet as "<sheet>$") is imported into a private in-memory SQLite database
// row by row as its reader builds the rows, never held whole beside it, and
// imported again when its file changed; what cannot be imported is refused, and the refusal remembered
// while the file stays as it was, also when the source is bound again after
// its last connection closed. The wizard's preview (the first rows of
// one table) imports the table whole too, so that what the binding would
// refuse it refuses. Connections open at the same
// time to the same folder or workbook share that database, so a table read
// for the wizard's preview serves the binding made from it while the file
// stays as it was. Statements are rewritten from
// the drivers' dialect (SqlDialect) and run there. Read-only: only
// statements that change nothing run.
class FileSqlDriver : public QSqlDriver
{
    Q_OBJECT
public:
    enum SourceKind { NoFileSource, TextFolder, Workbook };

    // The driver's name for QSqlDatabase; registered on the first call.
    static QString driverName();
    // The source a stored connection string names, and its folder or file.
    static SourceKind parseConnectString(const QString &connectString, QString *path = nullptr);

    // Tables read from their files and imported since the program started.
    static int importCount();
    // Tables read from their files since the program started, imported or
    // refused.
    static int readCount();
    // Workbooks whose sheet names were read since the program started.
    static int sheetNameReadCount();
    // The sheet names of the workbook at path, or why it has none (error):
    // read once while the file stands as it was (SourceFile::Stamp) and the
    // readers' limits do, for the wizard's file page and every binding
    // alike; a file that cannot be opened, or did not answer, is asked
    // again each time (unanswered tells the latter).
    static QStringList workbookSheets(const QString &path, QString *error, bool *unanswered = nullptr);

    // Reading a file into a table (an import, for a preview too)
    // and taking in a result's rows steps a progress as it goes: the one
    // set here, for every statement (a test's, which counts and cancels),
    // or else one of the driver's own for each statement, whose box stands
    // over the window active then once the work has taken about a second
    // (RowProgress). A statement whose step was cancelled fails with
    // cancelledText() and the code WaitNotice::cancelledCode() (told by
    // WaitNotice::cancelled), and keeps nothing of a reading it cut short:
    // no table (one imported before stays as it was) and no refusal (the
    // file is read again next time). An import
    // that was whole before (the step cancelled was one of the result's
    // rows) is kept, as any import is while its file stays as it was.
    static void setProgress(RowProgress *progress);
    static QString cancelledText();

    explicit FileSqlDriver(QObject *parent = nullptr);
    ~FileSqlDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override;
    void close() override;
    QSqlResult *createResult() const override;
    QStringList tables(QSql::TableType type) const override;
    QSqlRecord record(const QString &tableName) const override;
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override;
    bool isIdentifierEscaped(const QString &identifier, IdentifierType type) const override;
    QString stripDelimiters(const QString &identifier, IdentifierType type) const override;

    // Runs one statement; the whole result is read, and held packed.
    struct Result
    {
        QSqlRecord record;
        QVector<bool> typed; // a column of a table, whose type says what its text is
        QVector<TableData::ColumnType> types;
        PackedRows rows;
        // The value of the cell that starts there (see
        // PackedRows::cellStarts) as the record gives it: a number column's
        // text as it is written, a date as a QDate, a date-time as a
        // QDateTime in UTC holding the date and time of day written.
        QVariant valueAt(size_t start, int column) const;
    };
    bool run(const QString &statement, Result *result, QSqlError *error) const;

private:
    class Progress;
    struct Imported
    {
        // The file as it stood when read, and its Schema.ini (text files).
        SourceFile::Stamp stamp;
        SourceFile::Stamp schemaStamp;
        SchemaIni::Entry format; // of a text file
        QStringList columns;
        QVector<TableData::ColumnType> types;
        // The limits it was read under (a refusal stands while they do).
        QString limits;
        // Why the file was refused; empty for a table that was imported.
        QString refusal;
    };
    // Refusals of files as they stood, by source and table, kept beyond the
    // store of the source; and by the empty table, a workbook's sheet names
    // (columns) or why it has none (refusal).
    static QHash<QString, Imported> &refusals();
    static void keepRefusal(const QString &key, const Imported &state);
    QString refusalKey(const QString &table) const;
    static QString readingLimits();

    bool isTable(const QString &name) const;
    // The file a table is read from (the text file, or the workbook).
    QString fileOf(const QString &table) const;
    // The table as the operator knows it: the text file's name, or "the
    // sheet <name>".
    QString sourceName(const QString &table) const;
    // Why a table the source does not have cannot be read ("The workbook
    // has no sheet After.").
    QString missingText(const QString &table) const;
    // Why a table is not read while another is read into the same store.
    static QString busyText();
    QString canonicalTable(const QString &name) const;
    // Finds a table's file and opens it (a regular file only) into source,
    // with its stamp in state: Current when the store holds what
    // the file holds now, Stale when it is to be read, Failed with the
    // reason (a refusal remembered for the file as it stands among them).
    enum Found { Current, Stale, Failed };
    Found locate(const QString &name, QString *table, QFile *source, Imported *state, QString *error) const;
    // Remembers a refusal of the file as it stands (state), for this store
    // and for later ones.
    void refuse(const QString &table, Imported state, const QString &refusal) const;
    // Imports a table whose file is not held as it stands; false with the
    // reason (a refusal is remembered, a cancelled reading is not).
    bool ensureTable(const QString &table, QString *error, Progress *progress) const;
    // The workbook's sheets; empty, with the reason in *error, when it
    // cannot be read (unanswered: its reader did not answer, and it is
    // asked again next time).
    QStringList sheets(QString *error = nullptr, bool *unanswered = nullptr) const;

    // The private database of one source, shared by its open connections.
    struct Store
    {
        ~Store();
        sqlite3 *db = nullptr;
        QHash<QString, Imported> imported; // by the table's exact name
        // A table's file is being read into it (a progress handles events
        // meanwhile): no other is read into it until that ends.
        bool reading = false;
    };
    static std::shared_ptr<Store> storeFor(SourceKind kind, const QString &path, QString *error);

    SourceKind m_kind = NoFileSource;
    QString m_path;
    std::shared_ptr<Store> m_store;
    mutable sqlite3 *m_db = nullptr; // m_store's database while open
    mutable QStringList m_sheets;
    mutable QString m_sheetsError;
    mutable SourceFile::Stamp m_sheetsStamp;
};

// A result of FileSqlDriver: every row held, so its size is known.
class FileSqlResult : public QSqlResult
{
public:
    explicit FileSqlResult(const FileSqlDriver *driver);

protected:
    QVariant data(int i) override;
    bool isNull(int i) override;
    bool reset(const QString &query) override;
    bool fetch(int i) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;

private:
    FileSqlDriver::Result m_result;
    QVector<size_t> m_cells; // where the cells of row m_unpacked start
    int m_unpacked = QSql::BeforeFirstRow;
};
