#include "database/FileSqlDriver.h"

#include "core/AppTranslation.h"
#include "core/RecordText.h"
#include "database/CsvReader.h"
#include "database/RowProgress.h"
#include "database/SchemaIni.h"
#include "database/SourceFile.h"
#include "database/SqlDialect.h"
#include "database/WaitNotice.h"
#include "database/WorkbookReader.h"
#include "database/XlsReader.h"
#include "database/XlsxReader.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QTextCodec>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

int g_imports = 0;
int g_reads = 0;
int g_sheetReads = 0;
RowProgress *g_progress = nullptr;

// Text files larger than this are not imported.
constexpr qint64 kMaxTextFileSize = 512ll * 1024 * 1024;

const QStringList &textSuffixes()
{
    static const QStringList suffixes{QStringLiteral("csv"), QStringLiteral("txt")};
    return suffixes;
}

QVariant::Type variantType(TableData::ColumnType type)
{
    switch (type) {
    case TableData::Integer:
        return QVariant::LongLong;
    case TableData::Real:
        return QVariant::Double;
    case TableData::Date:
        return QVariant::Date;
    case TableData::DateTime:
        return QVariant::DateTime;
    case TableData::Text:
        break;
    }
    return QVariant::String;
}

bool execute(sqlite3 *db, const QString &sql, QString *error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message ? message : "SQLite error");
    sqlite3_free(message);
    return false;
}

QString sqliteError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// A number as the collation reads it: the digits of its mantissa (with
// the place of the point skipped) and where its first significant digit
// stands. Text that is no number is not one.
struct WrittenNumber
{
    bool number = false;
    bool zero = true;
    bool negative = false;
    const char *digits = nullptr; // the mantissa as written, point included
    int length = 0;
    int point = -1;      // index of the point in digits, -1 without one
    int first = 0;       // index (among the digits alone) of the first non-zero digit
    int significant = 0; // digits from the first to the last non-zero one
    qint64 order = 0;    // the value is 0.d1d2... times ten to this

    char digit(int k) const // k-th significant digit, '0' past the end
    {
        if (k >= significant)
            return '0';
        int at = first + k;
        if (point >= 0 && at >= point)
            ++at;
        return digits[at];
    }
};

WrittenNumber readNumber(const char *text, int size)
{
    WrittenNumber n;
    int i = 0;
    while (i < size && text[i] == ' ')
        ++i;
    while (size > i && text[size - 1] == ' ')
        --size;
    if (i < size && (text[i] == '+' || text[i] == '-'))
        n.negative = text[i++] == '-';
    n.digits = text + i;
    int count = 0;     // digits seen
    int before = -1;   // digits before the point
    int last = -1;     // index (among the digits) of the last non-zero one
    n.first = -1;
    for (; i < size; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (c != '0') {
                if (n.first < 0)
                    n.first = count;
                last = count;
            }
            ++count;
        } else if (c == '.' && before < 0) {
            before = count;
            n.point = int(text + i - n.digits);
        } else {
            break;
        }
    }
    n.length = int(text + i - n.digits);
    if (count == 0)
        return n;
    qint64 exponent = 0;
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < size && (text[i] == '+' || text[i] == '-'))
            minus = text[i++] == '-';
        const int start = i;
        for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = qMin<qint64>(exponent * 10 + (text[i] - '0'), 1000000000);
        if (i == start)
            return n;
        if (minus)
            exponent = -exponent;
    }
    if (i != size)
        return n;
    n.number = true;
    if (n.first < 0)
        return n; // zero, whatever its sign
    n.zero = false;
    n.significant = last - n.first + 1;
    n.order = qint64(before < 0 ? count : before) - n.first + exponent;
    return n;
}

// The collation of number columns: numbers (as the text of a value or of
// a literal they are compared with) by their value, "1.50" beside "1.5";
// anything else after them, by its bytes.
int compareNumbers(void *, int sizeA, const void *textA, int sizeB, const void *textB)
{
    const auto *a = static_cast<const char *>(textA);
    const auto *b = static_cast<const char *>(textB);
    const WrittenNumber x = readNumber(a, sizeA);
    const WrittenNumber y = readNumber(b, sizeB);
    if (!x.number || !y.number) {
        if (x.number != y.number)
            return x.number ? -1 : 1;
        const int common = memcmp(a, b, size_t(qMin(sizeA, sizeB)));
        return common != 0 ? common : (sizeA < sizeB ? -1 : (sizeA > sizeB ? 1 : 0));
    }
    const int signX = x.zero ? 0 : (x.negative ? -1 : 1);
    const int signY = y.zero ? 0 : (y.negative ? -1 : 1);
    if (signX != signY)
        return signX < signY ? -1 : 1;
    if (signX == 0)
        return 0;
    int magnitude = 0;
    if (x.order != y.order) {
        magnitude = x.order < y.order ? -1 : 1;
    } else {
        const int digits = qMax(x.significant, y.significant);
        for (int k = 0; k < digits && magnitude == 0; ++k) {
            const char dx = x.digit(k);
            const char dy = y.digit(k);
            if (dx != dy)
                magnitude = dx < dy ? -1 : 1;
        }
    }
    return signX < 0 ? -magnitude : magnitude;
}

const char kNumberCollation[] = "NUMBER";

// Writes the import of one table into the private database: created with
// its columns and filled row by row, as a reader hands the rows on, in one
// transaction, which is undone unless it is committed.
class TableWriter : public TableData::RowSink
{
public:
    // source: what the columns are of, as the operator knows it (a text
    // file's name, a sheet's).
    TableWriter(sqlite3 *db, const QString &table, const QString &source)
        : m_db(db)
        , m_name(QStringLiteral("main.") + SqlDialect::quoted(table))
        , m_source(source)
    {
    }
    ~TableWriter() override
    {
        sqlite3_finalize(m_insert);
        if (m_begun)
            execute(m_db, QStringLiteral("ROLLBACK"), nullptr);
    }
    TableWriter(const TableWriter &) = delete;
    TableWriter &operator=(const TableWriter &) = delete;

    const QStringList &columns() const { return m_columns; }
    const QVector<TableData::ColumnType> &types() const { return m_types; }

    // Replaces the table with an empty one of these columns. The private
    // database takes so many columns: a wider table is refused here, before
    // any row is read.
    bool create(const QStringList &columns, const QVector<TableData::ColumnType> &types, QString *error)
    {
        if (!acceptColumns(columns, types, m_source, &m_columns, &m_types, error))
            return false;
        QStringList definitions;
        QStringList marks;
        for (int i = 0; i < m_columns.size(); ++i) {
            const TableData::ColumnType type = m_types.at(i);
            definitions << SqlDialect::quoted(m_columns.at(i)) + QLatin1Char(' ') + TableData::sqlType(type)
                               + (TableData::isNumber(type)
                                      ? QStringLiteral(" COLLATE ") + QLatin1String(kNumberCollation)
                                      : QString());
            marks << QStringLiteral("?");
        }
        if (!execute(m_db, QStringLiteral("BEGIN"), error))
            return false;
        m_begun = true;
        const QByteArray insert = QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                      .arg(m_name, marks.join(QLatin1Char(',')))
                                      .toUtf8();
        if (!execute(m_db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_name), error)
            || !execute(m_db,
                        QStringLiteral("CREATE TABLE %1 (%2)").arg(m_name, definitions.join(QStringLiteral(", "))),
                        error))
            return false;
        if (sqlite3_prepare_v2(m_db, insert.constData(), insert.size(), &m_insert, nullptr) != SQLITE_OK) {
            *error = sqliteError(m_db);
            return false;
        }
        return true;
    }

    // The columns a table of the private database gets for these: refused
    // where there are more than it takes, or where a name holds what no
    // statement can (a NUL, from a file in UTF-16 read in a one-byte
    // character set); source names the file or sheet in the refusal. A file
    // without any field still is a table, of one empty column.
    static bool acceptColumns(const QStringList &columns, const QVector<TableData::ColumnType> &types,
                              const QString &source, QStringList *accepted, QVector<TableData::ColumnType> *typesOf,
                              QString *error)
    {
        if (columns.size() > TableData::MaxColumns) {
            *error = TableData::tooManyColumnsText();
            return false;
        }
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i).contains(QChar(0))) {
                *error = QStringLiteral("The name of column %1 of %2 (\"%3\") holds a NUL character: is the file "
                                        "read in its own character set?")
                             .arg(i + 1)
                             .arg(source, QString(columns.at(i)).replace(QChar(0), QChar(0x2400)));
                return false;
            }
        }
        *accepted = columns;
        *typesOf = types;
        if (accepted->isEmpty()) {
            *accepted << QStringLiteral("F1");
            *typesOf << TableData::Text;
        }
        return true;
    }

    bool begin(const QStringList &columns, const QVector<TableData::ColumnType> &types, QString *error) override
    {
        return create(columns, types, error);
    }

    bool add(const QVector<QVariant> &row, QString *error) override
    {
        if (row.size() > m_columns.size()) {
            *error = QStringLiteral("The file changed while it was read.");
            return false;
        }
        // Values are bound as UTF-8, the database's own encoding, and held
        // here until the row is written, so that SQLite copies and converts
        // nothing. A long text that several cells of the row show (a
        // workbook's shared string) is converted once.
        m_bound.resize(m_columns.size());
        m_texts.resize(m_columns.size());
        m_converted.clear();
        for (int c = 0; c < m_columns.size(); ++c) {
            if (c < row.size() && bindPlain(c, row.at(c)))
                continue;
            const QVariant value = c < row.size() ? TableData::stored(row.at(c), m_types.at(c)) : QVariant();
            if (value.isNull()) {
                m_bound[c].clear();
                m_texts[c].clear();
                sqlite3_bind_null(m_insert, c + 1);
                continue;
            }
            // Held for the row, so that the characters a long text is known
            // by belong to it while the row is bound.
            m_texts[c] = value.toString();
            const QString &text = m_texts.at(c);
            if (text.size() >= kSharedText) {
                const auto known = m_converted.constFind(text.constData());
                if (known != m_converted.constEnd() && m_texts.at(*known).size() == text.size()) {
                    m_bound[c] = m_bound.at(*known);
                } else {
                    m_bound[c] = text.toUtf8();
                    m_converted.insert(text.constData(), c);
                }
            } else {
                m_bound[c] = text.toUtf8();
            }
            sqlite3_bind_text(m_insert, c + 1, m_bound.at(c).constData(), m_bound.at(c).size(), SQLITE_STATIC);
        }
        const bool stepped = sqlite3_step(m_insert) == SQLITE_DONE;
        sqlite3_reset(m_insert);
        if (!stepped)
            *error = sqliteError(m_db);
        return stepped;
    }

    // Binds a cell that the column keeps as it is written: a whole number
    // as its digits, a short text of ASCII characters byte for byte (what
    // TableData::stored() and UTF-8 make of them), in the bytes the column
    // kept from the row before. False for any other cell.
    bool bindPlain(int c, const QVariant &cell)
    {
        const TableData::ColumnType type = m_types.at(c);
        if (type == TableData::Date || type == TableData::DateTime)
            return false;
        QByteArray &bound = m_bound[c];
        if (cell.userType() == QMetaType::LongLong) {
            const qlonglong number = cell.toLongLong();
            char digits[24];
            char *at = digits + sizeof digits;
            quint64 rest = number < 0 ? 0 - quint64(number) : quint64(number);
            do {
                *--at = char('0' + rest % 10);
                rest /= 10;
            } while (rest > 0);
            if (number < 0)
                *--at = '-';
            bound.resize(int(digits + sizeof digits - at));
            memcpy(bound.data(), at, size_t(bound.size()));
        } else if (cell.userType() == QMetaType::QString) {
            const QString &text = *static_cast<const QString *>(cell.constData());
            if (text.isNull() || text.size() >= kSharedText)
                return false;
            const QChar *from = text.constData();
            for (int i = 0; i < text.size(); ++i) {
                if (from[i].unicode() >= 0x80)
                    return false;
            }
            bound.resize(text.size());
            char *to = bound.data();
            for (int i = 0; i < text.size(); ++i)
                to[i] = char(from[i].unicode());
        } else {
            return false;
        }
        m_texts[c].clear();
        sqlite3_bind_text(m_insert, c + 1, bound.constData(), bound.size(), SQLITE_STATIC);
        return true;
    }

    bool commit(QString *error)
    {
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        m_begun = false;
        if (execute(m_db, QStringLiteral("COMMIT"), error))
            return true;
        execute(m_db, QStringLiteral("ROLLBACK"), nullptr);
        return false;
    }

private:
    // Texts at least this long that several cells of a row show are
    // converted once.
    static constexpr int kSharedText = 256;

    sqlite3 *m_db;
    QString m_name;
    QString m_source;
    sqlite3_stmt *m_insert = nullptr;
    bool m_begun = false;
    QVector<QByteArray> m_bound;           // the row's values, as bound
    QVector<QString> m_texts;              // and as text
    QHash<const QChar *, int> m_converted; // columns of the row's long texts, by their characters
    QStringList m_columns;
    QVector<TableData::ColumnType> m_types;
};

} // namespace

// ---------------------------------------------------------------------------

// The progress of one statement: the one set for every statement, or the
// statement's own over the window active now; and whether a step of it was
// cancelled (every step after that one is).
class FileSqlDriver::Progress : public RowProgress
{
public:
    Progress()
        : RowProgress(g_progress ? nullptr
                                 : (QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                     : QApplication::activeWindow()))
    {
    }
    ~Progress() override { finish(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    bool step(qint64 done, qint64 total) override
    {
        if (!m_cancelled)
            m_cancelled = !(g_progress ? g_progress->step(done, total) : RowProgress::step(done, total));
        return !m_cancelled;
    }
    // The statement's work has ended.
    void finish() override
    {
        if (m_finished)
            return;
        m_finished = true;
        if (g_progress)
            g_progress->finish();
        else
            RowProgress::finish();
    }
    bool cancelled() const { return m_cancelled; }
    // The reading could not be had now, with nothing wrong with the file:
    // its reader did not answer, or the store was reading another.
    void waitEnded() { m_waitEnded = true; }
    bool hasWaitEnded() const { return m_waitEnded; }

private:
    bool m_cancelled = false;
    bool m_waitEnded = false;
    bool m_finished = false;
};

void FileSqlDriver::setProgress(RowProgress *progress)
{
    g_progress = progress;
}

QString FileSqlDriver::cancelledText()
{
    return tr_("The reading was cancelled.");
}


QString FileSqlDriver::driverName()
{
    static QMutex mutex;
    static bool registered = false;
    const QString name = QStringLiteral("TOMBRAFILE");
    QMutexLocker lock(&mutex);
    if (!registered) {
        QSqlDatabase::registerSqlDriver(name, new QSqlDriverCreator<FileSqlDriver>);
        registered = true;
    }
    return name;
}

FileSqlDriver::SourceKind FileSqlDriver::parseConnectString(const QString &connectString, QString *path)
{
    const int driverAt = connectString.indexOf(QLatin1String("DRIVER="), 0, Qt::CaseInsensitive);
    const int dbqAt = connectString.indexOf(QLatin1String("DBQ="), 0, Qt::CaseInsensitive);
    if (driverAt < 0 || dbqAt < 0)
        return NoFileSource;
    int end = connectString.indexOf(QLatin1Char(';'), driverAt);
    if (connectString.midRef(driverAt + 7).startsWith(QLatin1Char('{')))
        end = connectString.indexOf(QLatin1Char('}'), driverAt);
    const QString driver = connectString.mid(driverAt + 7, end < 0 ? -1 : end - driverAt - 7);
    SourceKind kind = NoFileSource;
    if (driver.contains(QLatin1String("Microsoft Text Driver"), Qt::CaseInsensitive))
        kind = TextFolder;
    else if (driver.contains(QLatin1String("Microsoft Excel Driver"), Qt::CaseInsensitive))
        kind = Workbook;
    // The path runs to the end: the stored strings put DBQ last, and a path
    // may hold a semicolon.
    if (kind != NoFileSource && path)
        *path = connectString.mid(dbqAt + 4);
    return kind;
}

int FileSqlDriver::importCount()
{
    return g_imports;
}

int FileSqlDriver::readCount()
{
    return g_reads;
}

int FileSqlDriver::sheetNameReadCount()
{
    return g_sheetReads;
}

FileSqlDriver::Store::~Store()
{
    if (db)
        sqlite3_close(db);
}

std::shared_ptr<FileSqlDriver::Store> FileSqlDriver::storeFor(SourceKind kind, const QString &path, QString *error)
{
    // GUI thread only, like the connections themselves.
    static QHash<QString, std::weak_ptr<Store>> stores;
    const QString key = QString::number(int(kind)) + QLatin1Char(':') + QFileInfo(path).absoluteFilePath();
    if (std::shared_ptr<Store> store = stores.value(key).lock())
        return store;
    auto store = std::make_shared<Store>();
    // Only this thread uses the store: SQLite takes no locks for it.
    if (sqlite3_open_v2(":memory:", &store->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
            != SQLITE_OK
        || sqlite3_create_collation_v2(store->db, kNumberCollation, SQLITE_UTF8, nullptr, compareNumbers, nullptr)
               != SQLITE_OK) {
        *error = sqliteError(store->db);
        return nullptr;
    }
    // A quoted name that names no column is an error, never a text: a
    // column gone from the file does not show its own name in every row.
    sqlite3_db_config(store->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(store->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    for (auto it = stores.begin(); it != stores.end();) {
        if (it->expired())
            it = stores.erase(it);
        else
            ++it;
    }
    stores.insert(key, store);
    return store;
}

FileSqlDriver::FileSqlDriver(QObject *parent)
    : QSqlDriver(parent)
{
}

FileSqlDriver::~FileSqlDriver()
{
    close();
}

bool FileSqlDriver::hasFeature(DriverFeature feature) const
{
    return feature == QuerySize || feature == Unicode;
}

bool FileSqlDriver::open(const QString &db, const QString &, const QString &, const QString &, int,
                         const QString &)
{
    close();
    m_kind = parseConnectString(db, &m_path);
    if (m_kind == NoFileSource) {
        setLastError(QSqlError(QStringLiteral("The connection string names no text or workbook source."),
                               QString(), QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    }
    QString error;
    m_store = storeFor(m_kind, m_path, &error);
    if (!m_store) {
        setLastError(QSqlError(error, QString(), QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    }
    m_db = m_store->db;
    setOpen(true);
    setOpenError(false);
    return true;
}

void FileSqlDriver::close()
{
    m_db = nullptr;
    m_store.reset();
    m_sheets.clear();
    m_sheetsError.clear();
    m_sheetsStamp = SourceFile::Stamp();
    if (isOpen())
        setOpen(false);
}

QSqlResult *FileSqlDriver::createResult() const
{
    return new FileSqlResult(this);
}

QString FileSqlDriver::escapeIdentifier(const QString &identifier, IdentifierType) const
{
    QString body = identifier;
    body.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + body + QLatin1Char(']');
}

bool FileSqlDriver::isIdentifierEscaped(const QString &identifier, IdentifierType) const
{
    return identifier.size() > 1 && identifier.startsWith(QLatin1Char('[')) && identifier.endsWith(QLatin1Char(']'));
}

QString FileSqlDriver::stripDelimiters(const QString &identifier, IdentifierType type) const
{
    if (!isIdentifierEscaped(identifier, type))
        return identifier;
    QString name = identifier.mid(1, identifier.size() - 2);
    name.replace(QLatin1String("]]"), QLatin1String("]"));
    return name;
}

// ---------------------------------------------------------------------------
// Tables

QStringList FileSqlDriver::sheets(QString *error, bool *unanswered) const
{
    if (unanswered)
        *unanswered = false;
    const QFileInfo file(m_path);
    QString unreadable;
    if (!file.exists())
        unreadable = QStringLiteral("The workbook does not exist.");
    else
        SourceFile::check(m_path, &unreadable);
    if (!unreadable.isEmpty()) {
        // Nothing is kept of a workbook that cannot be opened now.
        m_sheets.clear();
        m_sheetsError.clear();
        m_sheetsStamp = SourceFile::Stamp();
    } else if (m_sheetsStamp.isNull() || m_sheetsStamp != SourceFile::stampOf(m_path)) {
        m_sheetsStamp = SourceFile::stampOf(m_path);
        bool waited = false;
        m_sheets = workbookSheets(m_path, &m_sheetsError, &waited);
        // A workbook that did not answer is asked again next time.
        if (waited)
            m_sheetsStamp = SourceFile::Stamp();
        if (unanswered)
            *unanswered = waited;
    }
    if (error)
        *error = unreadable.isEmpty() ? m_sheetsError : unreadable;
    return m_sheets;
}

QStringList FileSqlDriver::workbookSheets(const QString &path, QString *error, bool *unanswered)
{
    if (unanswered)
        *unanswered = false;
    // Nothing is kept of a workbook that cannot be opened now.
    if (!SourceFile::check(path))
        return WorkbookReader::sheetNames(path, error);
    // The names, or why there are none, stand while the file does, also
    // for a later binding: a workbook is not read again (an .xls not by
    // its helper either) while it stands as it was. The stamp is taken
    // before the file is read: a change while it is read is seen next time.
    Imported state;
    state.stamp = SourceFile::stampOf(path);
    state.limits = readingLimits();
    const QString key = QString::number(int(Workbook)) + QLatin1Char(':') + QFileInfo(path).absoluteFilePath()
                        + QLatin1Char('\n');
    const auto known = refusals().constFind(key);
    if (!state.stamp.isNull() && known != refusals().constEnd() && known->stamp == state.stamp
        && known->limits == state.limits) {
        if (error)
            *error = known->refusal;
        return known->columns;
    }
    bool waited = false;
    state.columns = WorkbookReader::sheetNames(path, &state.refusal, &waited);
    ++g_sheetReads;
    // A workbook that did not answer may answer next time.
    if (!waited)
        keepRefusal(key, state);
    if (unanswered)
        *unanswered = waited;
    if (error)
        *error = state.refusal;
    return state.columns;
}

QStringList FileSqlDriver::tables(QSql::TableType type) const
{
    QStringList names;
    if (!isOpen() || type != QSql::Tables)
        return names;
    if (m_kind == TextFolder) {
        const QFileInfoList files = QDir(m_path).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &file : files) {
            if (textSuffixes().contains(file.suffix(), Qt::CaseInsensitive))
                names << file.fileName();
        }
    } else {
        for (const QString &sheet : sheets())
            names << sheet + QLatin1Char('$');
    }
    return names;
}

QString FileSqlDriver::canonicalTable(const QString &name) const
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QString();
    if (m_kind == TextFolder) {
        // The file's own name; "list#csv" also names list.csv.
        for (const QString &candidate : {name, QString(name).replace(QLatin1Char('#'), QLatin1Char('.'))}) {
            if (candidate == QLatin1String(".") || candidate == QLatin1String(".."))
                continue;
            if (QFileInfo(QDir(m_path).filePath(candidate)).isFile())
                return candidate;
            const QStringList entries = QDir(m_path).entryList(QDir::Files);
            for (const QString &entry : entries) {
                if (entry.compare(candidate, Qt::CaseInsensitive) == 0)
                    return entry;
            }
        }
        // A FIFO or a folder named like a text file is a table too, which
        // its import refuses with a reason that names it.
        const QFileInfo special(QDir(m_path).filePath(name));
        if (special.exists() && textSuffixes().contains(special.suffix(), Qt::CaseInsensitive))
            return name;
        return QString();
    }
    if (!name.endsWith(QLatin1Char('$')))
        return QString();
    const QString sheet = name.left(name.size() - 1);
    for (const QString &known : sheets()) {
        if (known.compare(sheet, Qt::CaseInsensitive) == 0)
            return known + QLatin1Char('$');
    }
    return QString();
}

bool FileSqlDriver::isTable(const QString &name) const
{
    if (m_store && m_store->imported.contains(name))
        return true;
    if (!canonicalTable(name).isEmpty())
        return true;
    // Imported before, its file gone since: named in any case, as the
    // drivers take names.
    if (m_store) {
        for (auto it = m_store->imported.cbegin(); it != m_store->imported.cend(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

QString FileSqlDriver::fileOf(const QString &table) const
{
    return m_kind == TextFolder ? QDir(m_path).filePath(table) : m_path;
}

QString FileSqlDriver::busyText()
{
    return tr_("The data source is still reading a table.");
}

QString FileSqlDriver::missingText(const QString &table) const
{
    if (m_kind == Workbook && table.endsWith(QLatin1Char('$')))
        return QStringLiteral("The workbook has no sheet %1.").arg(table.left(table.size() - 1));
    return QStringLiteral("The table %1 does not exist.").arg(table);
}

QString FileSqlDriver::sourceName(const QString &table) const
{
    return m_kind == TextFolder ? table : QStringLiteral("the sheet %1").arg(table.left(table.size() - 1));
}

FileSqlDriver::Found FileSqlDriver::locate(const QString &name, QString *table, QFile *source, Imported *state,
                                           QString *error) const
{
    *table = canonicalTable(name);
    if (table->isEmpty()) {
        // A table imported before whose file is gone cannot be read. No
        // file (or sheet) of the name is there in any case either.
        bool held = false;
        for (auto it = m_store->imported.begin(); it != m_store->imported.end();) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                held = held || it->refusal.isEmpty();
                it = m_store->imported.erase(it);
            } else {
                ++it;
            }
        }
        if (held)
            execute(m_db, QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(SqlDialect::quoted(name)), nullptr);
        QString unreadable;
        if (m_kind == Workbook)
            sheets(&unreadable);
        *error = unreadable.isEmpty() ? missingText(name) : unreadable;
        return Failed;
    }
    // Only a regular file is read, and nothing is kept of what a file that
    // cannot be opened was before.
    const QString path = fileOf(*table);
    if (!SourceFile::open(path, source, error))
        return Failed;
    state->stamp = SourceFile::stampOf(*source);
    state->schemaStamp = m_kind == TextFolder
                             ? SourceFile::stampOf(QFileInfo(path).path() + QLatin1Char('/') + SchemaIni::fileName())
                             : SourceFile::Stamp();
    // The format the file is read with: an import of the same file with
    // another format is not used.
    if (m_kind == TextFolder) {
        state->format = SchemaIni::read(path, error);
        if (!error->isEmpty())
            return Failed;
    }
    // Imports are kept by the table's exact name (the file's own): a.csv
    // and A.csv are two tables.
    const auto same = [state](const Imported &known) {
        return !state->stamp.isNull() && known.stamp == state->stamp && known.schemaStamp == state->schemaStamp
               && known.format == state->format
               && known.limits == state->limits;
    };
    state->limits = readingLimits();
    const auto known = m_store->imported.constFind(*table);
    if (known != m_store->imported.constEnd() && same(*known)) {
        // A table refused before is refused again without reading it.
        if (known->refusal.isEmpty())
            return Current;
        *error = known->refusal;
        return Failed;
    }
    // So is a table refused while an earlier binding of the source was open.
    const auto refused = refusals().constFind(refusalKey(*table));
    if (refused != refusals().constEnd() && same(*refused)) {
        *error = refused->refusal;
        m_store->imported.insert(*table, *refused);
        return Failed;
    }
    return Stale;
}

QHash<QString, FileSqlDriver::Imported> &FileSqlDriver::refusals()
{
    // GUI thread only, like the stores.
    static QHash<QString, Imported> refused;
    return refused;
}

QString FileSqlDriver::refusalKey(const QString &table) const
{
    return QString::number(int(m_kind)) + QLatin1Char(':') + QFileInfo(m_path).absoluteFilePath() + QLatin1Char('\n')
           + table;
}

QString FileSqlDriver::readingLimits()
{
    // Whatever the workbook reader's limits hold, as they are, and the
    // .xls reader as it stands (one installed or replaced reads anew).
    const XlsxReader::Limits workbook = XlsxReader::limits();
    const QByteArray workbookLimits(reinterpret_cast<const char *>(&workbook), int(sizeof workbook));
    const SourceFile::Stamp helper = SourceFile::stampOf(XlsReader::helperPath());
    return QStringLiteral("%1 %2 %3 %4:%5 %6 %7 %8")
        .arg(TableData::cellLimit())
        .arg(CsvReader::limits().text)
        .arg(QString::fromLatin1(workbookLimits.toHex()))
        .arg(helper.device)
        .arg(helper.inode)
        .arg(helper.size)
        .arg(helper.modifiedNs)
        .arg(helper.changedNs);
}

void FileSqlDriver::refuse(const QString &table, Imported state, const QString &refusal) const
{
    // Remembered like an import, so that the unchanged file is not read
    // again for the same refusal.
    const auto known = m_store->imported.constFind(table);
    if (known != m_store->imported.constEnd() && known->refusal.isEmpty())
        execute(m_db, QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(SqlDialect::quoted(table)), nullptr);
    state.refusal = refusal;
    m_store->imported.insert(table, state);
    // And beyond the store, which goes with the source's last connection:
    // the same file bound again is not read again either.
    keepRefusal(refusalKey(table), state);
}

void FileSqlDriver::keepRefusal(const QString &key, const Imported &state)
{
    // Only the latest refusals are kept.
    constexpr int kKeptRefusals = 256;
    if (refusals().size() >= kKeptRefusals && !refusals().contains(key))
        refusals().erase(refusals().begin());
    refusals().insert(key, state);
}

bool FileSqlDriver::ensureTable(const QString &name, QString *error, Progress *progress) const
{
    QString table;
    QFile source;
    Imported imported;
    QString reason;
    switch (locate(name, &table, &source, &imported, &reason)) {
    case Current:
        return true;
    case Failed:
        if (error)
            *error = reason;
        return false;
    case Stale:
        break;
    }
    if (m_store->reading) {
        progress->waitEnded();
        if (error)
            *error = busyText();
        return false;
    }
    m_store->reading = true;
    const auto read = qScopeGuard([this] { m_store->reading = false; });

    // Read and written into the private database as it is read: a text
    // file row by row, a sheet from the table its reader made. Until the
    // writer commits, the table imported before stays as it was.
    TableWriter writer(m_db, table, sourceName(table));
    QString refusal;
    bool unanswered = false;
    if (m_kind == TextFolder) {
        CsvReader reader(&source, imported.format.delimiter, imported.format.header, imported.format.characterSet);
        reader.setProgress(progress);
        CsvReader::Shape shape;
        if (imported.stamp.size > kMaxTextFileSize
            || !(reader.scan(&shape, &refusal) && writer.create(shape.columns, shape.types, &refusal)
                 && reader.forEachRow([&writer](const QVector<QVariant> &row,
                                                QString *why) { return writer.add(row, why); },
                                      &refusal)
                 && writer.commit(&refusal))) {
            if (refusal.isEmpty())
                refusal = QStringLiteral("The file %1 cannot be read.").arg(table);
        }
    } else {
        // The rows go into the table as the reader builds them.
        source.close();
        TableData data;
        if (!WorkbookReader::readSheet(m_path, table.left(table.size() - 1), &data, &refusal, -1, &writer,
                                       &unanswered, progress)
            || !writer.commit(&refusal)) {
            if (refusal.isEmpty())
                refusal = QStringLiteral("The workbook cannot be read.");
        }
    }
    // Cancelled: nothing was read, nothing is remembered.
    if (progress->cancelled()) {
        if (error)
            *error = cancelledText();
        return false;
    }
    ++g_reads;
    if (!refusal.isEmpty()) {
        // A workbook that did not answer may answer next time.
        if (unanswered)
            progress->waitEnded();
        else
            refuse(table, imported, refusal);
        if (error)
            *error = refusal;
        return false;
    }
    // The private database folds the case of names as the drivers do: a
    // table that differs only in case (A.csv beside a.csv) cannot stay
    // beside this one, and its import went.
    for (auto it = m_store->imported.begin(); it != m_store->imported.end();) {
        if (it.key() != table && it.key().compare(table, Qt::CaseInsensitive) == 0)
            it = m_store->imported.erase(it);
        else
            ++it;
    }
    imported.columns = writer.columns();
    imported.types = writer.types();
    m_store->imported.insert(table, imported);
    refusals().remove(refusalKey(table));
    ++g_imports;
    return true;
}

QSqlRecord FileSqlDriver::record(const QString &tableName) const
{
    QSqlRecord fields;
    if (!isOpen())
        return fields;
    const QString name = stripDelimiters(tableName, TableName);
    Progress progress;
    if (!ensureTable(name, nullptr, &progress))
        return fields;
    const Imported imported = m_store->imported.value(canonicalTable(name));
    for (int i = 0; i < imported.columns.size(); ++i)
        fields.append(QSqlField(imported.columns.at(i), variantType(imported.types.at(i)), name));
    return fields;
}

// ---------------------------------------------------------------------------
// Statements

bool FileSqlDriver::run(const QString &statement, Result *result, QSqlError *error) const
{
    Progress progress;
    const auto fail = [error, &progress](const QString &text, QSqlError::ErrorType type) {
        if (progress.cancelled())
            *error = QSqlError(QString(), cancelledText(), type, WaitNotice::cancelledCode());
        else if (progress.hasWaitEnded())
            *error = QSqlError(QString(), text, type, WaitNotice::endedCode());
        else
            *error = QSqlError(QString(), text, type);
        return false;
    };
    if (!m_db)
        return fail(QStringLiteral("The data source is not open."), QSqlError::ConnectionError);
    // A workbook that cannot be read has no sheet to run on: its reason
    // tells more than a missing table would.
    if (m_kind == Workbook) {
        QString unreadable;
        bool unanswered = false;
        sheets(&unreadable, &unanswered);
        if (unanswered)
            progress.waitEnded();
        if (!unreadable.isEmpty())
            return fail(unreadable, QSqlError::StatementError);
    }

    const SqlDialect::Result rewritten =
        SqlDialect::rewrite(statement, [this](const QString &name) { return isTable(name); });
    // Every table the statement names is read whole (the wizard's preview
    // too, which then shows the first rows of what binds, or why nothing
    // does, and leaves the import to the binding made from it).
    for (const QString &table : rewritten.tables) {
        QString text;
        if (!ensureTable(table, &text, &progress))
            return fail(text, QSqlError::StatementError);
    }

    const QByteArray sql = rewritten.statement.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), sql.size(), &stmt, &tail) != SQLITE_OK || !stmt) {
        QString text = stmt ? sqliteError(m_db) : (sql.trimmed().isEmpty() ? QStringLiteral("No statement.")
                                                                         : sqliteError(m_db));
        // A table the source does not have (a sheet gone from a workbook
        // replaced since) is named as the source's.
        static const QString noTable = QStringLiteral("no such table: ");
        if (text.startsWith(noTable))
            text = missingText(text.mid(noTable.size()));
        sqlite3_finalize(stmt);
        return fail(text, QSqlError::StatementError);
    }
    if (!QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";") {
        sqlite3_finalize(stmt);
        return fail(QStringLiteral("Only one statement runs at a time."), QSqlError::StatementError);
    }
    if (!sqlite3_stmt_readonly(stmt)) {
        sqlite3_finalize(stmt);
        return fail(QStringLiteral("The data source is read-only."), QSqlError::StatementError);
    }

    const int columns = sqlite3_column_count(stmt);
    result->typed.resize(columns);
    result->types.resize(columns);
    for (int c = 0; c < columns; ++c) {
        const char *declared = sqlite3_column_decltype(stmt, c);
        result->typed[c] = declared != nullptr;
        result->types[c] = TableData::typeOfSqlType(QString::fromUtf8(declared));
        const QString name = PackedRows::text(QByteArray(sqlite3_column_name(stmt, c)));
        result->record.append(
            QSqlField(name, result->typed.at(c) ? variantType(result->types.at(c)) : QVariant::String));
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!RowProgress::at(&progress, result->rows.size(), -1)) {
            sqlite3_finalize(stmt);
            return fail(QString(), QSqlError::StatementError);
        }
        result->rows.beginRow();
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                result->rows.addNull();
                break;
            case SQLITE_INTEGER:
                result->rows.addInteger(sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_FLOAT:
                result->rows.addReal(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_BLOB: {
                const void *bytes = sqlite3_column_blob(stmt, c);
                result->rows.addBytes(PackedRows::Blob, static_cast<const char *>(bytes),
                                      sqlite3_column_bytes(stmt, c));
                break;
            }
            default: {
                const unsigned char *text = sqlite3_column_text(stmt, c);
                result->rows.addBytes(PackedRows::Text, reinterpret_cast<const char *>(text),
                                      sqlite3_column_bytes(stmt, c));
                break;
            }
            }
        }
    }
    const QString failure = step == SQLITE_DONE ? QString() : sqliteError(m_db);
    sqlite3_finalize(stmt);
    if (!failure.isEmpty())
        return fail(failure, QSqlError::StatementError);
    return true;
}

QVariant FileSqlDriver::Result::valueAt(size_t start, int column) const
{
    const bool isTyped = column < typed.size() && typed.at(column);
    const TableData::ColumnType type = isTyped ? types.at(column) : TableData::Text;
    PackedRows::Kind kind = PackedRows::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
    rows.cellAt(start, &kind, &integer, &real, &bytes);
    if (kind == PackedRows::Null)
        return QVariant(isTyped ? variantType(type) : QVariant::String);
    if (!isTyped) {
        switch (kind) {
        case PackedRows::Integer:
            return qlonglong(integer);
        case PackedRows::Real:
            return real;
        case PackedRows::Blob:
            return bytes;
        default:
            return PackedRows::text(bytes);
        }
    }
    // The columns of the tables hold text; an expression of a column's
    // type may still come as a number. (Text is read by its length: a NUL
    // inside a value is part of it.)
    const QString text = kind == PackedRows::Integer ? QString::number(integer)
                         : kind == PackedRows::Real  ? RecordText::ofNumber(real)
                                                     : PackedRows::text(bytes);
    switch (type) {
    case TableData::Date:
        return QDate::fromString(text, Qt::ISODate);
    case TableData::DateTime:
        // Stored as "yyyy-MM-dd HH:mm:ss": that date and time of day, in
        // UTC, which has them all (the local clock skips an hour a year).
        return QDateTime(QDate::fromString(text.left(10), Qt::ISODate), QTime::fromString(text.mid(11), Qt::ISODate),
                         Qt::UTC);
    default:
        // A number column's value is its text as written.
        return text;
    }
}

// ---------------------------------------------------------------------------

PackedRows::~PackedRows()
{
    std::free(m_bytes);
}

PackedRows::PackedRows(PackedRows &&other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
    , m_starts(std::move(other.m_starts))
    , m_long(std::move(other.m_long))
{
}

PackedRows &PackedRows::operator=(PackedRows &&other) noexcept
{
    if (this != &other) {
        std::free(m_bytes);
        m_bytes = std::exchange(other.m_bytes, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_starts = std::move(other.m_starts);
        m_long = std::move(other.m_long);
    }
    return *this;
}

QString PackedRows::text(const QByteArray &utf8, bool *whole)
{
    static QTextCodec *const codec = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QString text = codec->toUnicode(utf8.constData(), utf8.size(), &state);
    if (whole)
        *whole = state.invalidChars == 0 && state.remainingChars == 0;
    return text;
}

void PackedRows::append(const char *data, size_t size)
{
    if (m_size + size > m_capacity) {
        // realloc() remaps a large block in place of copying it, so that
        // growing never holds the old bytes beside the new.
        const size_t capacity = qMax(qMax(m_capacity * 2, m_size + size), size_t(4096));
        void *grown = std::realloc(m_bytes, capacity);
        if (!grown)
            throw std::bad_alloc();
        m_bytes = static_cast<char *>(grown);
        m_capacity = capacity;
    }
    memcpy(m_bytes + m_size, data, size);
    m_size += size;
}

void PackedRows::appendNumber(quint64 value)
{
    // Seven bits to a byte, the last without the high bit.
    char bytes[10];
    int n = 0;
    while (value >= 0x80) {
        bytes[n++] = char(0x80 | (value & 0x7f));
        value >>= 7;
    }
    bytes[n++] = char(value);
    append(bytes, size_t(n));
}

void PackedRows::beginRow()
{
    m_starts.push_back(m_size);
}

void PackedRows::addNull()
{
    const char kind = Null;
    append(&kind, 1);
}

void PackedRows::addInteger(qint64 value)
{
    const char kind = Integer;
    append(&kind, 1);
    append(reinterpret_cast<const char *>(&value), sizeof value);
}

void PackedRows::addReal(double value)
{
    const char kind = Real;
    append(&kind, 1);
    append(reinterpret_cast<const char *>(&value), sizeof value);
}

void PackedRows::addBytes(Kind kind, const char *data, int size)
{
    const size_t length = size_t(qMax(size, 0));
    uint hash = 0;
    if (length >= size_t(SharedSize)) {
        hash = qHashBits(data, length);
        for (auto it = m_long.constFind(hash); it != m_long.constEnd() && it.key() == hash; ++it) {
            size_t at = *it;
            size_t known = 0;
            if (header(&at, &known) == kind && known == length && memcmp(m_bytes + at, data, length) == 0) {
                const char same = Same;
                append(&same, 1);
                appendNumber(*it);
                return;
            }
        }
        m_long.insert(hash, m_size);
    }
    const char k = kind;
    append(&k, 1);
    appendNumber(length);
    if (length > 0)
        append(data, length);
}

size_t PackedRows::takeNumber(size_t *at) const
{
    size_t value = 0;
    for (int shift = 0;; shift += 7) {
        const uchar b = uchar(m_bytes[(*at)++]);
        value |= size_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            return value;
    }
}

PackedRows::Kind PackedRows::header(size_t *at, size_t *length) const
{
    const Kind kind = Kind(m_bytes[(*at)++]);
    *length = 0;
    switch (kind) {
    case Integer:
    case Real:
        *length = 8;
        break;
    case Text:
    case Blob:
        *length = takeNumber(at);
        break;
    case Same:
        takeNumber(at); // where the cell it repeats starts
        break;
    case Null:
        break;
    }
    return kind;
}

bool PackedRows::cellStarts(int row, QVector<size_t> *starts) const
{
    starts->clear();
    if (row < 0 || size_t(row) >= m_starts.size())
        return false;
    const size_t end = size_t(row) + 1 < m_starts.size() ? m_starts[size_t(row) + 1] : m_size;
    size_t at = m_starts[size_t(row)];
    while (at < end) {
        starts->append(at);
        size_t length = 0;
        header(&at, &length);
        at += length;
    }
    return true;
}

void PackedRows::cellAt(size_t start, Kind *kind, qint64 *integer, double *real, QByteArray *bytes) const
{
    size_t at = start;
    size_t length = 0;
    *kind = header(&at, &length);
    if (*kind == Same) {
        at = start + 1;
        at = takeNumber(&at);
        *kind = header(&at, &length);
    }
    if (*kind == Integer)
        memcpy(integer, m_bytes + at, 8);
    else if (*kind == Real)
        memcpy(real, m_bytes + at, 8);
    else if (*kind != Null)
        *bytes = QByteArray(m_bytes + at, int(length));
}

// ---------------------------------------------------------------------------

FileSqlResult::FileSqlResult(const FileSqlDriver *driver)
    : QSqlResult(driver)
{
}

bool FileSqlResult::reset(const QString &query)
{
    m_result = FileSqlDriver::Result();
    m_cells.clear();
    m_unpacked = QSql::BeforeFirstRow;
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    const auto *fileDriver = static_cast<const FileSqlDriver *>(driver());
    QSqlError error;
    if (!fileDriver || !fileDriver->run(query, &m_result, &error)) {
        setLastError(error);
        return false;
    }
    setSelect(m_result.record.count() > 0);
    setActive(true);
    return true;
}

QVariant FileSqlResult::data(int i)
{
    // The record of a row asks for each of its values in turn: where they
    // start is found once for the row, and each value is built as asked.
    if (m_unpacked != at()) {
        m_result.rows.cellStarts(at(), &m_cells);
        m_unpacked = at();
    }
    return i >= 0 && i < m_cells.size() ? m_result.valueAt(m_cells.at(i), i) : QVariant();
}

bool FileSqlResult::isNull(int i)
{
    return data(i).isNull();
}

bool FileSqlResult::fetch(int i)
{
    if (i < 0 || i >= m_result.rows.size())
        return false;
    setAt(i);
    return true;
}

bool FileSqlResult::fetchFirst()
{
    return fetch(0);
}

bool FileSqlResult::fetchLast()
{
    return fetch(m_result.rows.size() - 1);
}

int FileSqlResult::size()
{
    return isSelect() ? m_result.rows.size() : -1;
}

int FileSqlResult::numRowsAffected()
{
    return 0;
}

QSqlRecord FileSqlResult::record() const
{
    return m_result.record;
}
