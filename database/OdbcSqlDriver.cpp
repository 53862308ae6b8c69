#include "database/OdbcSqlDriver.h"

#include "core/AppTranslation.h"
#include "core/Wait.h"
#include "core/DateCondition.h"
#include "core/RecordText.h"
#include "core/UiPrompt.h"
#include "database/FileSqlDriver.h"
#include "database/OdbcCatalog.h"
#include "database/SourceFile.h"
#include "database/WaitNotice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QMutex>
#include <QPluginLoader>
#include <QSqlDatabase>
#include <QSqlDriverPlugin>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QThread>
#include <QTimer>

#include <sql.h>
#include <sqlext.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide text is UTF-16");

namespace {

// What a connection to a data source of SQLite's driver asks of it, over
// what the data source sets: no database file made where there is none;
// columns named as SQLite names them (neither with their table in front
// nor cut at a dot); rows read one at a time, not the whole result held
// in the driver besides the rows read; its own wait for another program's
// lock at its shortest (the program waits itself, see whileHeld, without
// holding the window): the driver tries a statement again after one pause
// of 10 ms, whatever it is told (0 means its 100 s).
const char kSqliteReading[] = "NoCreat=1;LongNames=0;ShortNames=0;StepAPI=1;Timeout=1";
// SQLite's own wait on a lock (the busy handler the driver gives it, which
// waits the driver's Timeout at every read of the schema and catalog) is
// taken away: a lock is answered at once.
const char kNoSqliteWait[] = "PRAGMA busy_timeout=0";

// Qt's own ODBC driver, from its plugin: it makes and describes the
// connection.
QSqlDriver *qtOdbcDriver()
{
    QStringList folders = QCoreApplication::libraryPaths();
    folders << QLibraryInfo::location(QLibraryInfo::PluginsPath);
    for (const QString &folder : folders) {
        const QString path = folder + QStringLiteral("/sqldrivers/libqsqlodbc.so");
        if (!QFileInfo::exists(path))
            continue;
        QPluginLoader loader(path);
        if (auto *plugin = qobject_cast<QSqlDriverPlugin *>(loader.instance())) {
            if (QSqlDriver *driver = plugin->create(QStringLiteral("QODBC")))
                return driver;
        }
    }
    return nullptr;
}

SQLHANDLE connectionOf(const QSqlDriver *driver)
{
    if (!driver || !driver->isOpen())
        return SQL_NULL_HANDLE;
    const QVariant handle = driver->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && handle.userType() != QMetaType::VoidStar))
        return SQL_NULL_HANDLE;
    return *static_cast<const SQLHANDLE *>(handle.constData());
}

// A thread's C library locale for the length of a call: UTF-8 for its
// characters. The driver manager hands a driver of 8-bit texts (SQLite's
// is one) every text in the character set of the locale in force when the
// connection opens; a connection opened inside reads and writes UTF-8,
// which is what SQLite's driver speaks, whatever the program's locale (in
// the C locale "é" would go as "?").
class Utf8Characters
{
public:
    explicit Utf8Characters(bool wanted)
    {
        if (!wanted)
            return;
        static const locale_t utf8 = [] {
            for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
                if (const locale_t made = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr)))
                    return made;
            }
            return locale_t(nullptr);
        }();
        if (utf8)
            m_previous = uselocale(utf8);
    }
    ~Utf8Characters()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    Utf8Characters(const Utf8Characters &) = delete;
    Utf8Characters &operator=(const Utf8Characters &) = delete;

private:
    locale_t m_previous = nullptr;
};

// A data source's name as the connection string hands it to the driver
// manager: the driver manager looks the name up in its files, which hold
// it as UTF-8, with each UTF-16 unit of the string taken as one byte (as
// Latin-1), and hands the string so to a driver of 8-bit texts; so each
// byte of the name's UTF-8 goes as a unit. Braces would not do: the driver
// manager ends a value in braces at the first "}" and SQLite's driver
// keeps the braces. Empty for a name that cannot go so: one that starts
// with "{", has blanks around it (which the driver manager's files drop)
// or holds ".dsn" (Qt's ODBC driver takes it for a file data source).
QString dataSourceOnWire(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('{')) || name.trimmed() != name || name.contains(QChar(0))
        || name.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        return QString();
    return QString::fromLatin1(name.toUtf8());
}

// SQLite's codes for a database that another connection holds (busy) or
// that a connection of the same program holds (locked).
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

// Whether a call failed because another program holds the database: the
// native code of its diagnostics is SQLite's busy or locked.
bool heldByAnother(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN result)
{
    if (SQL_SUCCEEDED(result) || result == SQL_NO_DATA || !handle)
        return false;
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[16] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length)))
        return false;
    return (native & 0xff) == kSqliteBusy || (native & 0xff) == kSqliteLocked;
}

WaitNotice::Setting g_waits;
int g_busy = 0;
int g_calls = 0;
std::function<void()> g_beforeCall;

// The data source's words for what went wrong with a statement (narrow:
// the driver's UTF-8 through the 8-bit call).
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, bool narrow)
{
    QStringList texts;
    for (SQLSMALLINT record = 1; record < 10; ++record) {
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (narrow) {
            SQLCHAR state[6] = {};
            char message[2048] = {};
            if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, state, &native,
                                             reinterpret_cast<SQLCHAR *>(message), sizeof message, &length)))
                break;
            texts << QString::fromUtf8(message, int(qstrnlen(message, sizeof message)));
        } else {
            SQLWCHAR state[6] = {};
            SQLWCHAR message[1024] = {};
            if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length)))
                break;
            texts << OdbcCatalog::wideText(message, 1024);
        }
    }
    return texts.join(QLatin1Char(' '));
}

// The name of a result's column. SQLite's driver gives the name as SQLite
// does as its label only (the name it describes is cut at a dot within a
// select list); through the 8-bit call where it takes its texts so.
QString columnLabel(SQLHSTMT handle, SQLUSMALLINT column, bool sqlite, bool narrow, const SQLWCHAR *described)
{
    SQLSMALLINT length = 0;
    SQLLEN unused = 0;
    if (narrow) {
        char label[2048] = {};
        if (SQL_SUCCEEDED(SQLColAttribute(handle, column, SQL_DESC_LABEL, label, sizeof label, &length, &unused)))
            return QString::fromUtf8(label, int(qstrnlen(label, sizeof label)));
    } else if (sqlite) {
        SQLWCHAR label[1024] = {};
        if (SQL_SUCCEEDED(SQLColAttributeW(handle, column, SQL_DESC_LABEL, label, sizeof label, &length, &unused)))
            return OdbcCatalog::wideText(label, 1024);
    }
    return OdbcCatalog::wideText(described, 512);
}

// SQLite reads a database's tables anew, where another connection changed
// them, only when a statement reads the database: until then a statement
// is described with the columns a table had before. One that reads the
// list of tables makes it read them.
void refreshSqliteSchema(SQLHANDLE connection)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)))
        return;
    char sql[] = "SELECT 1 FROM sqlite_master LIMIT 1";
    if (SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR *>(sql), SQL_NTS)))
        SQLFetch(statement);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

// Prepares a statement, as UTF-8 through the 8-bit call where the driver
// takes its texts so.
SQLRETURN prepareStatement(SQLHSTMT handle, const QString &statement, bool narrow)
{
    if (narrow) {
        QByteArray bytes = statement.toUtf8();
        return SQLPrepare(handle, reinterpret_cast<SQLCHAR *>(bytes.data()), SQLINTEGER(bytes.size()));
    }
    std::u16string wide = statement.toStdU16String();
    return SQLPrepareW(handle, reinterpret_cast<SQLWCHAR *>(&wide[0]), SQLINTEGER(wide.size()));
}

QVariant::Type typeOfSqlType(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QVariant::Double;
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIT:
    case SQL_TINYINT:
        return QVariant::Int;
    case SQL_BIGINT:
        return QVariant::LongLong;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return QVariant::ByteArray;
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return QVariant::Date;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return QVariant::Time;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return QVariant::DateTime;
    default:
        return QVariant::String;
    }
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// "[+-]digits".
bool isWholeNumber(const QString &text)
{
    int i = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (!isAsciiDigit(text.at(i)))
            return false;
    }
    return true;
}

// "[+-]digits[.digits][e[+-]digits]" or "[+-].digits...".
bool isNumber(const QString &text)
{
    int i = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    int digits = 0;
    for (; i < text.size() && isAsciiDigit(text.at(i)); ++i)
        ++digits;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        for (++i; i < text.size() && isAsciiDigit(text.at(i)); ++i)
            ++digits;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
            ++i;
        const int from = i;
        while (i < text.size() && isAsciiDigit(text.at(i)))
            ++i;
        if (i == from)
            return false;
    }
    return i == text.size();
}

// A whole number: a qlonglong where it fits and writes back the same,
// else the text as written (more digits than 64 bits hold, "+5", "007").
QVariant wholeNumber(const QString &text)
{
    bool fits = false;
    const qlonglong value = text.toLongLong(&fits);
    if (fits && QString::number(value) == text)
        return value;
    return text;
}

// A date, time of day or date-time in a column the driver gives that type,
// where the text names one (DateCondition) and writes it as the record
// views write that value; else the text, which then shows as it is held.
QVariant dateOrText(const QString &text, SQLSMALLINT sqlType)
{
    DateCondition::ColumnKind column = DateCondition::DateColumn;
    int type = QMetaType::QDate;
    switch (sqlType) {
    case SQL_DATE:
    case SQL_TYPE_DATE:
        break;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        column = DateCondition::TimeColumn;
        type = QMetaType::QTime;
        break;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        column = DateCondition::DateTimeColumn;
        type = QMetaType::QDateTime;
        break;
    default:
        return text;
    }
    const QVariant value = DateCondition::value(text, column);
    if (value.userType() == type && RecordText::of(value) == text)
        return value;
    return text;
}

// The value of a cell from the driver's text, by the type the driver gives
// its column: a number where the column is one of numbers and the text
// writes one, else the text (dates are read from it when it is shown).
QVariant numberOrText(const QString &text, SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // An exact decimal: as the driver writes it.
        return isWholeNumber(text) ? wholeNumber(text) : QVariant(text);
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        if (isWholeNumber(text))
            return wholeNumber(text);
        if (isNumber(text)) {
            bool ok = false;
            const double value = text.toDouble(&ok);
            if (ok)
                return value;
        }
        return text;
    default:
        return text;
    }
}

// The text of UTF-8 bytes, every character as it is (a byte-order mark
// too); false where the bytes are no UTF-8.
bool utf8Text(const QByteArray &bytes, QString *text)
{
    bool whole = false;
    *text = PackedRows::text(bytes, &whole);
    return whole;
}

// The expression that gives an SQLite cell as one text: its kind, then
// every digit or character of it. "i" and the digits of an integer; "r"
// and a floating-point value with more digits than it needs ("Inf" and
// "-Inf" for the infinities); "t" and a text; "x" and the hexadecimal
// digits of a text that holds a NUL (which the driver would end the text
// at); "b" and the hexadecimal digits of a BLOB; nothing for NULL.
QString sqliteCellExpression(const QString &column)
{
    return QStringLiteral("CASE typeof(%1) WHEN 'integer' THEN 'i' || %1 WHEN 'real' THEN 'r' || printf('%!.20e', %1) "
                          "WHEN 'text' THEN CASE WHEN instr(%1, char(0)) > 0 THEN 'x' || hex(%1) ELSE 't' || %1 END "
                          "WHEN 'blob' THEN 'b' || hex(%1) END")
        .arg(column);
}

bool isHexDigits(const QByteArray &digits)
{
    if (digits.size() % 2 != 0)
        return false;
    for (const char c : digits) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The value of an SQLite cell from its text (sqliteCellExpression): an
// integer, a floating-point value or a text; false where the text is not
// one that expression writes. A BLOB is the text of its hexadecimal digits
// as SQLite writes the literal, X'00FF'.
bool sqliteCellValue(const QByteArray &cell, OdbcSqlDriver::TextEncoding encoding, QVariant *value)
{
    if (cell.isEmpty())
        return false;
    const QByteArray body = QByteArray::fromRawData(cell.constData() + 1, cell.size() - 1);
    bool ok = false;
    switch (cell.at(0)) {
    case 'i': {
        const qlonglong integer = body.toLongLong(&ok);
        *value = integer;
        return ok;
    }
    case 'r': {
        if (body == "Inf" || body == "-Inf") {
            *value = body.startsWith('-') ? -std::numeric_limits<double>::infinity()
                                          : std::numeric_limits<double>::infinity();
            return true;
        }
        const double real = body.toDouble(&ok);
        *value = real;
        return ok && std::isfinite(real);
    }
    case 't': {
        QString text;
        if (!utf8Text(body, &text))
            return false;
        *value = text;
        return true;
    }
    case 'x': {
        if (!isHexDigits(body))
            return false;
        // The bytes of the text as the database keeps them.
        const QByteArray bytes = QByteArray::fromHex(body);
        QString text;
        if (encoding == OdbcSqlDriver::Utf8) {
            if (!utf8Text(bytes, &text))
                return false;
        } else {
            if (bytes.size() % 2 != 0)
                return false;
            const bool littleEndian = encoding == OdbcSqlDriver::Utf16LittleEndian;
            text.resize(bytes.size() / 2);
            for (int i = 0; i < text.size(); ++i) {
                const uchar first = uchar(bytes.at(2 * i));
                const uchar second = uchar(bytes.at(2 * i + 1));
                text[i] = QChar(littleEndian ? ushort(first | second << 8) : ushort(first << 8 | second));
            }
        }
        *value = text;
        return true;
    }
    case 'b':
        if (!isHexDigits(body))
            return false;
        *value = QString(QStringLiteral("X'") + QLatin1String(body) + QLatin1Char('\''));
        return true;
    default:
        return false;
    }
}

// Runs a statement of ASCII on an SQLite connection, waiting while another
// program holds the database, and gives the first cell of its first row as
// text (empty without a row); false with the reason where it fails (*held:
// another program holds the database).
bool sqliteReads(const OdbcSqlDriver *driver, SQLHANDLE connection, const char *sql, QByteArray *cell,
                 QString *error, bool *held)
{
    *held = false;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement))) {
        *error = diagnostics(SQL_HANDLE_DBC, connection, driver->narrowTexts());
        return false;
    }
    QByteArray text(sql);
    QString heldWhy;
    // Run and its first row read as one call: SQLite's driver reads at the
    // first fetch, and ends a statement whose row it could not read.
    const auto runAndFetch = [&] {
        SQLFreeStmt(statement, SQL_CLOSE);
        const SQLRETURN ran = SQLExecDirect(statement, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS);
        return int(SQL_SUCCEEDED(ran) ? SQLFetch(statement) : ran);
    };
    SQLRETURN r = SQLRETURN(driver->whileHeld(runAndFetch, SQL_HANDLE_STMT, statement, &heldWhy));
    char value[64] = {};
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(r))
        r = SQLGetData(statement, 1, SQL_C_CHAR, value, sizeof value, &length);
    const bool read = SQL_SUCCEEDED(r) || r == SQL_NO_DATA;
    if (!read)
        *error = !heldWhy.isEmpty() ? heldWhy : diagnostics(SQL_HANDLE_STMT, statement, driver->narrowTexts());
    else
        *cell = QByteArray(value);
    *held = !heldWhy.isEmpty();
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return read;
}

// The error of a statement that could not run because the wait for another
// program that holds the database was cancelled or gave up.
QSqlError heldError(const QString &what, const QString &why)
{
    return QSqlError(what, why, QSqlError::StatementError, WaitNotice::endedCode());
}

// Takes SQLite's own wait on a lock away from a connection (it needs no
// lock itself).
void sqliteWaitsNot(SQLHANDLE connection)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)))
        return;
    QByteArray text(kNoSqliteWait);
    SQLExecDirect(statement, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

// The statement the schema is read with: it fails where the database
// cannot be read.
const char kReadsSchema[] = "SELECT 1 FROM sqlite_master LIMIT 1";

} // namespace

// The values bound to a statement, kept while it runs.
struct OdbcSqlResult::Parameters
{
    std::vector<std::u16string> texts;
    std::vector<QByteArray> bytes;
    std::vector<SQLBIGINT> integers;
    std::vector<double> reals;
    std::vector<SQL_DATE_STRUCT> dates;
    std::vector<SQL_TIME_STRUCT> times;
    std::vector<SQL_TIMESTAMP_STRUCT> stamps;
    std::vector<SQLLEN> lengths;
};

// ---------------------------------------------------------------------------

QString OdbcSqlDriver::driverName()
{
    static QMutex mutex;
    static bool registered = false;
    const QString name = QStringLiteral("TOMBRAODBC");
    QMutexLocker lock(&mutex);
    if (!registered) {
        QSqlDatabase::registerSqlDriver(name, new QSqlDriverCreator<OdbcSqlDriver>);
        registered = true;
    }
    return name;
}

OdbcSqlDriver::OdbcSqlDriver(QObject *parent)
    : QSqlDriver(parent)
    , m_odbc(qtOdbcDriver())
{
}

OdbcSqlDriver::~OdbcSqlDriver()
{
    delete m_odbc;
}

bool OdbcSqlDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case QuerySize:
    case NamedPlaceholders:
    case LastInsertId:
    case BatchOperations:
    case SimpleLocking:
    case EventNotifications:
    case MultipleResultSets:
    case CancelQuery:
    case LowPrecisionNumbers:
        return false;
    case PreparedQueries:
    case PositionalPlaceholders:
    case Unicode:
    case BLOB:
        return true;
    default:
        return m_odbc && m_odbc->hasFeature(feature);
    }
}

bool OdbcSqlDriver::open(const QString &db, const QString &user, const QString &password, const QString &host,
                         int port, const QString &options)
{
    if (isOpen())
        close();
    // The reason alone, as the message shows it.
    const auto refuse = [this](const QString &text) {
        setLastError(QSqlError(QString(), text, QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    };
    if (!m_odbc)
        return refuse(QStringLiteral("The ODBC driver of Qt is missing."));

    // A data source of SQLite's driver: its database file must be there
    // (the driver would make an empty one and report its tables missing),
    // and the connection is told how to give the values and names of a
    // result, whatever the data source sets: names as SQLite gives them,
    // rows one at a time, no file made.
    QString connection = db;
    bool sqliteSource = false;
    m_narrow = false;
    m_dataSource.clear();
    m_databasePath.clear();
    if (!db.contains(QLatin1Char('=')) && !db.contains(QLatin1Char(';'))) {
        m_dataSource = db;
        const QString wire = dataSourceOnWire(db);
        if (wire.isEmpty()) {
            return refuse(tr_("The data source \"%1\" cannot be opened: ODBC takes no name that starts with {, has "
                              "blanks around it or holds .dsn.")
                              .arg(db));
        }
        const OdbcCatalog::DataSourceSetup setup = OdbcCatalog::dataSourceSetup(db);
        sqliteSource = OdbcCatalog::isSqliteDriver(setup.library);
        // A driver without the wide calls gets them from the driver manager,
        // which converts every text through UCS-2 (no character beyond it,
        // 😀, goes through): it takes its texts as UTF-8 through the 8-bit
        // calls, which the driver manager hands on as they are.
        m_narrow = sqliteSource && !QLibrary(setup.library).resolve("SQLDriverConnectW");
        const bool file = !setup.database.isEmpty() && setup.database != QLatin1String(":memory:");
        if (sqliteSource && file) {
            m_databasePath = setup.database;
            const QFileInfo database(setup.database);
            if (!database.exists()) {
                return refuse(QStringLiteral("%1 [ %2: %3]")
                                  .arg(tr_("Database file is not exist."), tr_("File"), setup.database));
            }
            // SQLite would wait on a FIFO and say only that it cannot
            // connect to a folder.
            QString why;
            if (database.isDir()) {
                return refuse(tr_("The database %1 of the data source \"%2\" is a folder, not a database file.")
                                  .arg(setup.database, db));
            }
            if (!SourceFile::check(setup.database, &why)) {
                return refuse(tr_("The database %1 of the data source \"%2\" cannot be opened: %3")
                                  .arg(setup.database, db, why));
            }
        }
        // Qt's ODBC driver passes a connection string on as it is only
        // where it names a driver or a server; the driver manager keeps
        // (and never frees) what a driver named beside a data source
        // takes, and SQLite's driver takes no server.
        connection = sqliteSource
                         ? QStringLiteral("DSN=%1;SERVER=;%2").arg(wire, QLatin1String(kSqliteReading))
                         : wire;
    }
    bool opened = false;
    {
        const Utf8Characters utf8(sqliteSource);
        opened = m_odbc->open(connection, user, password, host, port, options);
    }
    if (!opened) {
        setLastError(m_odbc->lastError());
        setOpenError(true);
        return false;
    }
    m_sqlite = false;
    m_heldRefused = false;
    m_textEncoding = Utf8;
    if (const SQLHANDLE handle = connectionOf(m_odbc)) {
        m_sqlite = OdbcCatalog::dbmsName(handle).startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive);
        // A database that cannot be read (a file that is no database, one
        // that another program holds for longer than the wait) is told
        // here, with why.
        if (m_sqlite)
            sqliteWaitsNot(handle);
        QByteArray encoding;
        QString why;
        bool held = false;
        if (m_sqlite && !sqliteReads(this, handle, "PRAGMA encoding", &encoding, &why, &held)) {
            why = unreadableText(why, held);
            m_odbc->close();
            m_sqlite = false;
            return refuse(why);
        }
        if (qstricmp(encoding.constData(), "UTF-16le") == 0)
            m_textEncoding = Utf16LittleEndian;
        else if (qstricmp(encoding.constData(), "UTF-16be") == 0)
            m_textEncoding = Utf16BigEndian;
    }
    setOpen(true);
    setOpenError(false);
    return true;
}

QString OdbcSqlDriver::heldText(Ended ended) const
{
    const QString what = m_databasePath.isEmpty()
                             ? tr_("the database of the data source \"%1\"").arg(m_dataSource)
                             : tr_("the database %1 of the data source \"%2\"").arg(m_databasePath, m_dataSource);
    if (ended == Ended::Cancelled)
        return tr_("Another program holds %1: the wait for it was cancelled.").arg(what);
    if (ended == Ended::Taken)
        return tr_("Another program holds %1: it took it while the program read it.").arg(what);
    return tr_("Another program holds %1: it was not free within %2 seconds.")
        .arg(what)
        .arg((waits().giveUpAfterMs + 999) / 1000);
}

OdbcSqlDriver::Waits OdbcSqlDriver::waits()
{
    return g_waits.get();
}

void OdbcSqlDriver::setWaits(const Waits &waits)
{
    g_waits.set(waits);
}

void OdbcSqlDriver::resetWaits()
{
    g_waits.reset();
}

int OdbcSqlDriver::busyCount()
{
    return g_busy;
}

int OdbcSqlDriver::callCount()
{
    return g_calls;
}

void OdbcSqlDriver::setBeforeCall(const std::function<void()> &before)
{
    g_beforeCall = before;
}

int OdbcSqlDriver::whileHeld(const std::function<int()> &attempt, short handleType, void *handle, QString *held,
                             const std::function<int()> &again, bool canTryAgain) const
{
    ++g_calls;
    if (g_beforeCall)
        g_beforeCall();
    SQLRETURN result = SQLRETURN(attempt());
    if (!m_sqlite || !heldByAnother(handleType, handle, result))
        return result;
    ++g_busy;
    Ended ended = canTryAgain ? Ended::Waiting : Ended::Taken;
    if (!m_heldRefused && canTryAgain) {
        const qint64 start = waits().now();
        const auto elapsed = [start] { return waits().now() - start; };
        // Once more, and whether the wait is over.
        const auto tryAgain = [&] {
            result = SQLRETURN(again ? again() : attempt());
            if (!heldByAnother(handleType, handle, result))
                ended = Ended::Free;
            else if (elapsed() >= waits().giveUpAfterMs)
                ended = Ended::GaveUp;
            else
                ++g_busy;
            return ended != Ended::Waiting;
        };
        const QCoreApplication *application = QCoreApplication::instance();
        if (!qobject_cast<const QApplication *>(application) || QThread::currentThread() != application->thread()) {
            // Without a window (or off its thread): waits in steps, the
            // same limit in force; the program asked to end ends it.
            while (!tryAgain()) {
                if (Wait::ending()) {
                    ended = Ended::Cancelled;
                    break;
                }
                QThread::msleep(10);
            }
        } else {
            const QString text =
                tr_("Another program holds %1 (a change it has not finished). The program waits for it for up to %2 "
                    "seconds.")
                    .arg(m_databasePath.isEmpty() ? tr_("the database of the data source \"%1\"").arg(m_dataSource)
                                                  : m_databasePath)
                    .arg((waits().giveUpAfterMs + 999) / 1000);
            WaitNotice notice(tr_("Waiting for the database"), text);
            // The window goes on drawing; the operator's input waits, and
            // goes to the notice once it is told. Its limit is tryAgain's.
            Wait::Steps steps;
            steps.pollMs = 10;
            bool first = true;
            steps.over = [&] {
                if (first) {
                    first = false;
                    return false;
                }
                return tryAgain();
            };
            steps.clock = [] { return waits().now(); };
            steps.tellAfterMs = waits().tellAfterMs;
            steps.tell = [&notice] { notice.show(); };
            steps.cancelled = [&notice] { return notice.cancelled(); };
            if (Wait::run(steps) == Wait::Cancelled && ended == Ended::Waiting)
                ended = Ended::Cancelled;
            notice.close();
        }
    }
    if (ended == Ended::Free)
        return result;
    // The statements that follow in the same operation are refused at once,
    // with the same reason.
    if (!m_heldRefused) {
        m_heldWhy = heldText(ended);
        if (QCoreApplication::instance()) {
            m_heldRefused = true;
            QTimer::singleShot(0, const_cast<OdbcSqlDriver *>(this), [this] { m_heldRefused = false; });
        }
    }
    if (held)
        *held = m_heldWhy;
    return result;
}

void OdbcSqlDriver::close()
{
    if (m_odbc)
        m_odbc->close();
    setOpen(false);
    setOpenError(false);
}

QSqlResult *OdbcSqlDriver::createResult() const
{
    return new OdbcSqlResult(this);
}

QString OdbcSqlDriver::unreadableText(const QString &why, bool held) const
{
    if (held || m_databasePath.isEmpty())
        return why;
    return tr_("The database %1 of the data source \"%2\" cannot be read: %3").arg(m_databasePath, m_dataSource, why);
}

bool OdbcSqlDriver::schemaReadable(QString *error) const
{
    if (!m_sqlite)
        return true;
    QByteArray cell;
    bool held = false;
    if (sqliteReads(this, connectionOf(m_odbc), kReadsSchema, &cell, error, &held))
        return true;
    *error = unreadableText(*error, held);
    return false;
}

QStringList OdbcSqlDriver::tables(QSql::TableType type) const
{
    // SQLite's driver lists no table, without an error, where the database
    // cannot be read: a statement that reads the schema first tells it.
    QString error;
    if (!schemaReadable(&error))
        return QStringList();
    if (!m_narrow)
        return m_odbc ? m_odbc->tables(type) : QStringList();
    QStringList kinds;
    if (type & QSql::Tables)
        kinds << QStringLiteral("'TABLE'");
    if (type & QSql::Views)
        kinds << QStringLiteral("'VIEW'");
    if (type & QSql::SystemTables)
        kinds << QStringLiteral("'SYSTEM TABLE'");
    return kinds.isEmpty() ? QStringList()
                           : OdbcCatalog::tables(connectionOf(m_odbc), kinds.join(QLatin1Char(',')), true);
}

bool OdbcSqlDriver::userTables(QStringList *names, QString *error) const
{
    names->clear();
    if (!isOpen()) {
        *error = tr_("The data source is not open.");
        return false;
    }
    if (!schemaReadable(error))
        return false;
    *names = tables(QSql::Tables);
    return true;
}

QSqlRecord OdbcSqlDriver::record(const QString &) const
{
    return QSqlRecord();
}

QSqlIndex OdbcSqlDriver::primaryIndex(const QString &) const
{
    return QSqlIndex();
}

QString OdbcSqlDriver::escapeIdentifier(const QString &identifier, IdentifierType type) const
{
    return m_odbc ? m_odbc->escapeIdentifier(identifier, type) : QSqlDriver::escapeIdentifier(identifier, type);
}

bool OdbcSqlDriver::isIdentifierEscaped(const QString &identifier, IdentifierType type) const
{
    return m_odbc ? m_odbc->isIdentifierEscaped(identifier, type) : QSqlDriver::isIdentifierEscaped(identifier, type);
}

QString OdbcSqlDriver::stripDelimiters(const QString &identifier, IdentifierType type) const
{
    return m_odbc ? m_odbc->stripDelimiters(identifier, type) : QSqlDriver::stripDelimiters(identifier, type);
}

QString OdbcSqlDriver::formatValue(const QSqlField &field, bool trimStrings) const
{
    return m_odbc ? m_odbc->formatValue(field, trimStrings) : QSqlDriver::formatValue(field, trimStrings);
}

QVariant OdbcSqlDriver::handle() const
{
    return m_odbc ? m_odbc->handle() : QVariant();
}

bool OdbcSqlDriver::beginTransaction()
{
    return m_odbc && m_odbc->beginTransaction();
}

bool OdbcSqlDriver::commitTransaction()
{
    return m_odbc && m_odbc->commitTransaction();
}

bool OdbcSqlDriver::rollbackTransaction()
{
    return m_odbc && m_odbc->rollbackTransaction();
}

QString OdbcSqlDriver::unicodeTextsBound(const QString &statement, const QVector<QVariant> &values,
                                         QVector<QVariant> *bound)
{
    bound->clear();
    QString out;
    out.reserve(statement.size());
    int given = 0;
    const int n = statement.size();
    int i = 0;
    while (i < n) {
        const QChar c = statement.at(i);
        if (c == QLatin1Char('\'')) {
            // A quoted text, '' for a quote inside.
            int end = i + 1;
            QString text;
            bool wide = false;
            for (; end < n; ++end) {
                const QChar t = statement.at(end);
                if (t == QLatin1Char('\'')) {
                    if (end + 1 < n && statement.at(end + 1) == QLatin1Char('\'')) {
                        text += t;
                        ++end;
                        continue;
                    }
                    break;
                }
                wide = wide || t.unicode() >= 0x80;
                text += t;
            }
            if (end >= n) {
                // Not closed: the statement stays as it is.
                out += statement.midRef(i);
                break;
            }
            if (wide) {
                out += QLatin1Char('?');
                bound->append(text);
            } else {
                out += statement.midRef(i, end + 1 - i);
            }
            i = end + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // A quoted name, passed on as it is.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int end = statement.indexOf(close, i + 1);
            while (end >= 0 && end + 1 < n && statement.at(end + 1) == close)
                end = statement.indexOf(close, end + 2);
            if (end < 0) {
                out += statement.midRef(i);
                break;
            }
            out += statement.midRef(i, end + 1 - i);
            i = end + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && statement.at(i + 1) == QLatin1Char('-')) {
            int end = statement.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = n - 1;
            out += statement.midRef(i, end + 1 - i);
            i = end + 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && statement.at(i + 1) == QLatin1Char('*')) {
            int end = statement.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n - 1 : end + 1;
            out += statement.midRef(i, end + 1 - i);
            i = end + 1;
        } else {
            if (c == QLatin1Char('?'))
                bound->append(given < values.size() ? values.at(given++) : QVariant());
            out += c;
            ++i;
        }
    }
    while (given < values.size())
        bound->append(values.at(given++));
    return out;
}

// ---------------------------------------------------------------------------

OdbcSqlResult::OdbcSqlResult(const OdbcSqlDriver *driver)
    : QSqlResult(driver)
{
}

OdbcSqlResult::~OdbcSqlResult()
{
    release();
}

void OdbcSqlResult::release()
{
    if (m_statement) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
        m_statement = nullptr;
    }
    m_parameters.reset();
    m_rows = PackedRows();
    m_current.clear();
    m_currentRead.clear();
    m_currentStarts.clear();
    m_currentRow = -1;
    m_firstHeld = 0;
    m_read = 0;
    m_done = true;
}

QVariant OdbcSqlResult::handle() const
{
    return QVariant(qRegisterMetaType<SQLHANDLE>("SQLHANDLE"), &m_statement);
}

bool OdbcSqlResult::reset(const QString &query)
{
    return run(query, {});
}

bool OdbcSqlResult::prepare(const QString &query)
{
    m_prepared = query;
    return true;
}

bool OdbcSqlResult::exec()
{
    return run(m_prepared, boundValues());
}


namespace {

bool bindAll(SQLHSTMT statement, const QVector<QVariant> &values, bool narrow, OdbcSqlResult::Parameters *p,
             QString *error)
{
    const size_t count = size_t(values.size());
    // Sized once: the driver keeps the addresses.
    p->texts.resize(count);
    p->bytes.resize(count);
    p->integers.resize(count);
    p->reals.resize(count);
    p->dates.resize(count);
    p->times.resize(count);
    p->stamps.resize(count);
    p->lengths.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const QVariant &value = values.at(int(i));
        SQLLEN *length = &p->lengths[i];
        const SQLUSMALLINT number = SQLUSMALLINT(i + 1);
        SQLRETURN r = SQL_ERROR;
        const int type = value.userType();
        if (value.isNull()) {
            *length = SQL_NULL_DATA;
            r = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, nullptr, 0,
                                 length);
        } else if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                   || type == QMetaType::Bool || type == QMetaType::Short || type == QMetaType::UShort
                   || type == QMetaType::Char || type == QMetaType::UChar
                   || (type == QMetaType::ULongLong && value.toULongLong() <= quint64(LLONG_MAX))) {
            p->integers[i] = value.toLongLong();
            *length = 0;
            r = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                 &p->integers[i], 0, length);
        } else if (type == QMetaType::Double || type == QMetaType::Float) {
            p->reals[i] = value.toDouble();
            *length = 0;
            r = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &p->reals[i],
                                 0, length);
        } else if (type == QMetaType::QDate) {
            const QDate d = value.toDate();
            p->dates[i] = SQL_DATE_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())};
            *length = 0;
            r = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0,
                                 &p->dates[i], 0, length);
        } else if (type == QMetaType::QTime) {
            const QTime t = value.toTime();
            p->times[i] = SQL_TIME_STRUCT{SQLUSMALLINT(t.hour()), SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second())};
            *length = 0;
            r = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0,
                                 &p->times[i], 0, length);
        } else if (type == QMetaType::QDateTime) {
            const QDateTime when = value.toDateTime();
            const QDate d = when.date();
            const QTime t = when.time();
            p->stamps[i] = SQL_TIMESTAMP_STRUCT{SQLSMALLINT(d.year()),  SQLUSMALLINT(d.month()),
                                                SQLUSMALLINT(d.day()),  SQLUSMALLINT(t.hour()),
                                                SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second()),
                                                SQLUINTEGER(t.msec()) * 1000000u};
            *length = 0;
            r = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                                 &p->stamps[i], 0, length);
        } else if (type == QMetaType::QByteArray) {
            p->bytes[i] = value.toByteArray();
            *length = p->bytes[i].size();
            r = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                                 SQLULEN(qMax(1, p->bytes[i].size())), 0, p->bytes[i].data(), *length, length);
        } else if (narrow) {
            // The text as UTF-8, which the driver takes whole.
            p->bytes[i] = value.toString().toUtf8();
            *length = p->bytes[i].size();
            r = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                 SQLULEN(qMax(1, p->bytes[i].size())), 0, p->bytes[i].data(), *length, length);
        } else {
            p->texts[i] = value.toString().toStdU16String();
            const SQLLEN bytes = SQLLEN(p->texts[i].size() * sizeof(char16_t));
            *length = bytes;
            r = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                 SQLULEN(qMax<size_t>(1, p->texts[i].size())), 0, &p->texts[i][0], bytes, length);
        }
        if (!SQL_SUCCEEDED(r)) {
            *error = diagnostics(SQL_HANDLE_STMT, statement, narrow);
            return false;
        }
    }
    return true;
}

// A quoted name of the program's own for a statement around the one given,
// which names no table, view or column of that statement: the name
// proposed, with a number after it where the statement holds it anywhere
// (in any case; SQLite takes names so).
QString unusedName(const QString &proposed, const QString &statement)
{
    QString name = proposed;
    for (int n = 1; statement.contains(name, Qt::CaseInsensitive); ++n)
        name = proposed + QString::number(n);
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// "SELECT" or "WITH" first: a statement that gives rows.
bool givesRows(const QString &statement)
{
    const QString start = statement.trimmed().left(6).toUpper();
    return start == QLatin1String("SELECT") || start.startsWith(QLatin1String("WITH"));
}

// A statement without the blanks and semicolons after it, so that it can
// stand inside another.
QString withoutEnd(QString statement)
{
    while (!statement.isEmpty() && (statement.back().isSpace() || statement.back() == QLatin1Char(';')))
        statement.chop(1);
    return statement;
}

} // namespace

bool OdbcSqlResult::run(const QString &text, const QVector<QVariant> &values)
{
    QVector<QVariant> bound;
    const QString statement = OdbcSqlDriver::unicodeTextsBound(text, values, &bound);
    // The statement that gives every cell of SQLite's rows whole may fail
    // where the plain one prepares: the first statement after another
    // connection changed a table is described with the columns it had
    // before. It runs again once.
    bool wholeFailed = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (runOnce(statement, bound, &wholeFailed) || !wholeFailed)
            return isActive();
        wholeFailed = false;
    }
    return false;
}

bool OdbcSqlResult::runOnce(const QString &statement, const QVector<QVariant> &bound, bool *wholeFailed)
{
    release();
    setLastError(QSqlError());
    m_record = QSqlRecord();
    m_sqlTypes.clear();
    m_sqliteCells = false;
    m_affected = -1;
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    setSelect(false);
    const auto *odbc = static_cast<const OdbcSqlDriver *>(driver());
    const SQLHANDLE connection = odbc ? connectionOf(odbc) : SQL_NULL_HANDLE;
    const bool narrow = odbc && odbc->narrowTexts();
    // Why the database could not be had: another program holds it.
    QString held;
    const auto fail = [this, narrow, &held](const QString &what, SQLSMALLINT type, SQLHANDLE handle) {
        setLastError(!held.isEmpty() ? heldError(what, held)
                                     : QSqlError(what, handle ? diagnostics(type, handle, narrow) : QString(),
                                                 QSqlError::StatementError));
        release();
        return false;
    };
    if (!connection)
        return fail(QStringLiteral("Unable to execute statement"), SQL_HANDLE_DBC, SQL_NULL_HANDLE);
    const bool sqliteRows = odbc->isSqlite() && givesRows(statement);
    if (sqliteRows)
        refreshSqliteSchema(connection);

    SQLHSTMT handle = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle)))
        return fail(QStringLiteral("Unable to allocate statement"), SQL_HANDLE_DBC, connection);
    m_statement = handle;
    const auto prepared = [&](const QString &text) {
        return SQL_SUCCEEDED(SQLRETURN(odbc->whileHeld([&] { return int(prepareStatement(handle, text, narrow)); },
                                                       SQL_HANDLE_STMT, handle, &held)));
    };
    if (!prepared(statement))
        return fail(QStringLiteral("Unable to prepare statement"), SQL_HANDLE_STMT, handle);
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(handle, &columns)))
        columns = 0;
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
        SQLWCHAR name[512] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
        if (!SQL_SUCCEEDED(SQLDescribeColW(handle, c, name, 512, &nameLength, &type, &size, &digits, &nullable)))
            return fail(QStringLiteral("Unable to describe the result"), SQL_HANDLE_STMT, handle);
        QSqlField field(columnLabel(handle, c, odbc->isSqlite(), narrow, name), typeOfSqlType(type));
        field.setLength(size > SQLULEN(INT_MAX) ? INT_MAX : int(size));
        field.setPrecision(digits);
        field.setSqlType(type);
        if (nullable != SQL_NULLABLE_UNKNOWN)
            field.setRequired(nullable == SQL_NO_NULLS);
        m_record.append(field);
        m_sqlTypes << type;
    }

    // SQLite's driver writes a floating-point value with 15 significant
    // digits, which need not give it back, ends a text at a NUL and gives
    // a BLOB as its driver options say: the rows come from a statement
    // around this one that gives each cell as SQLite holds it, as one text.
    if (sqliteRows && columns > 0) {
        QStringList names;
        QStringList cells;
        for (int c = 1; c <= columns; ++c) {
            const QString name = QStringLiteral("\"c%1\"").arg(c);
            names << name;
            cells << sqliteCellExpression(name);
        }
        const QString rows = unusedName(QStringLiteral("tombra_rows"), statement);
        const QString whole = QStringLiteral("WITH %1(%2) AS (%3) SELECT %4 FROM %1")
                                  .arg(rows, names.join(QLatin1Char(',')), withoutEnd(statement),
                                       cells.join(QLatin1Char(',')));
        SQLSMALLINT wholeColumns = 0;
        if (!SQL_SUCCEEDED(SQLFreeStmt(handle, SQL_CLOSE)) || !prepared(whole)
            || !SQL_SUCCEEDED(SQLNumResultCols(handle, &wholeColumns)) || wholeColumns != columns) {
            *wholeFailed = held.isEmpty();
            return fail(QStringLiteral("Unable to prepare statement"), SQL_HANDLE_STMT, handle);
        }
        m_sqliteCells = true;
    }

    m_parameters.reset(new Parameters);
    QString bindError;
    if (!bindAll(handle, bound, narrow, m_parameters.get(), &bindError)) {
        setLastError(QSqlError(QStringLiteral("Unable to bind value"), bindError, QSqlError::StatementError));
        release();
        return false;
    }
    const SQLRETURN executed =
        SQLRETURN(odbc->whileHeld([handle] { return int(SQLExecute(handle)); }, SQL_HANDLE_STMT, handle, &held));
    if (!SQL_SUCCEEDED(executed) && executed != SQL_NO_DATA) {
        *wholeFailed = m_sqliteCells && held.isEmpty();
        return fail(QStringLiteral("Unable to execute statement"), SQL_HANDLE_STMT, handle);
    }
    SQLLEN affected = -1;
    if (SQL_SUCCEEDED(SQLRowCount(handle, &affected)))
        m_affected = affected;
    m_done = columns == 0;
    setSelect(columns > 0);
    setActive(true);
    return true;
}

bool OdbcSqlResult::cellNotWhole(int column, const QString &why)
{
    setLastError(QSqlError(QStringLiteral("Unable to fetch row"),
                           QStringLiteral("The value of column \"%1\" cannot be read whole.").arg(m_record.fieldName(column))
                               + (why.isEmpty() ? QString() : QLatin1Char(' ') + why),
                           QSqlError::StatementError));
    m_done = true;
    return false;
}

bool OdbcSqlResult::readRow()
{
    if (m_done || !m_statement)
        return false;
    const auto *odbc = static_cast<const OdbcSqlDriver *>(driver());
    const bool narrow = odbc->narrowTexts();
    const SQLHSTMT handle = m_statement;
    QString held;
    // SQLite's driver begins to read at the first fetch and ends a statement
    // whose row it could not read: the first row is read again by running
    // the statement again; a later one is not (another program cannot take
    // the database while a statement reads it; where it did, the rows read
    // would not be those of one moment).
    const auto again = [handle] {
        SQLFreeStmt(handle, SQL_CLOSE);
        const SQLRETURN ran = SQLExecute(handle);
        return int(SQL_SUCCEEDED(ran) || ran == SQL_NO_DATA ? SQLFetch(handle) : ran);
    };
    const SQLRETURN fetched = SQLRETURN(odbc->whileHeld([handle] { return int(SQLFetch(handle)); }, SQL_HANDLE_STMT,
                                                        handle, &held, again, m_read == 0));
    if (fetched == SQL_NO_DATA) {
        m_done = true;
        SQLFreeStmt(handle, SQL_CLOSE);
        return false;
    }
    if (!SQL_SUCCEEDED(fetched)) {
        setLastError(!held.isEmpty() ? heldError(QStringLiteral("Unable to fetch row"), held)
                                     : QSqlError(QStringLiteral("Unable to fetch row"),
                                                 diagnostics(SQL_HANDLE_STMT, handle, narrow),
                                                 QSqlError::StatementError));
        m_done = true;
        return false;
    }
    // Every cell read in column order (some drivers give the columns only
    // so), in parts of the buffer's size: SQLite's as its cell's UTF-8 text,
    // any other as the driver's text (UTF-16) or bytes. A cell is null, a
    // qlonglong, a double, a QString or a QByteArray here.
    QVector<QVariant> row(m_record.count());
    QByteArray bytes;
    // Set once, so that looking for a text's end mark reads only bytes
    // that were written.
    alignas(8) char buffer[4096] = {};
    for (int c = 0; c < m_record.count(); ++c) {
        const bool binary = !m_sqliteCells && m_record.field(c).type() == QVariant::ByteArray;
        const bool wide = !m_sqliteCells && !binary;
        const SQLSMALLINT target = m_sqliteCells ? SQL_C_CHAR : (binary ? SQL_C_BINARY : SQL_C_WCHAR);
        // What a full buffer holds less its end mark.
        const size_t room = binary ? sizeof(SQLWCHAR) * 2048 : (wide ? sizeof(SQLWCHAR) * 2047 : 4095);
        bytes.clear();
        bool null = false;
        for (;;) {
            SQLLEN length = 0;
            const SQLRETURN r = SQLGetData(handle, SQLUSMALLINT(c + 1), target, buffer, sizeof buffer, &length);
            if (r == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(r) || (length < 0 && length != SQL_NULL_DATA && length != SQL_NO_TOTAL))
                return cellNotWhole(c, diagnostics(SQL_HANDLE_STMT, handle, narrow));
            if (length == SQL_NULL_DATA) {
                null = true;
                break;
            }
            const bool more = r == SQL_SUCCESS_WITH_INFO && (length == SQL_NO_TOTAL || size_t(length) >= room);
            size_t got = more ? room : qMin(size_t(length), room);
            // The driver manager gives a driver of 8-bit texts the length
            // of its UTF-8 bytes for the UTF-16 text: where the end mark
            // is not where the length says, the part ends at its end mark.
            if (wide) {
                const auto *units = reinterpret_cast<const SQLWCHAR *>(buffer);
                if (units[got / 2] != 0)
                    got = size_t(OdbcCatalog::wideText(units, 2047).size()) * 2;
            }
            bytes.append(buffer, int(got));
            if (!more)
                break;
        }
        if (null)
            continue;
        if (m_sqliteCells) {
            if (!sqliteCellValue(bytes, odbc->textEncoding(), &row[c]))
                return cellNotWhole(c, QString());
        } else if (binary) {
            row[c] = bytes;
        } else {
            // Each UTF-16 unit as it came: none is taken for a byte-order
            // mark.
            const QString text(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
            // Without every digit from SQLite (a statement that gives no
            // rows of a table), a floating-point value of a number column
            // comes only as 15 digits, which need not give it back: told,
            // never shown changed.
            if (odbc->isSqlite() && m_record.field(c).type() == QVariant::Double && !isWholeNumber(text)
                && isNumber(text))
                return cellNotWhole(c, QString());
            row[c] = numberOrText(text, m_sqlTypes.at(c));
        }
        // Half of a pair of UTF-16 units cannot be held (nor shown) as it
        // came.
        if (row.at(c).userType() == QMetaType::QString && !row.at(c).toString().isValidUtf16())
            return cellNotWhole(c, QString());
    }
    if (isForwardOnly()) {
        for (int c = 0; c < row.size(); ++c)
            row[c] = shownCell(c, row.at(c));
        m_current = row;
        m_currentRead.clear();
        m_currentRow = m_read;
        m_firstHeld = m_read;
    } else {
        // Held packed: a cell takes its bytes and a few more.
        m_rows.beginRow();
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &cell = row.at(c);
            switch (cell.userType()) {
            case QMetaType::LongLong:
                m_rows.addInteger(cell.toLongLong());
                break;
            case QMetaType::Double:
                m_rows.addReal(cell.toDouble());
                break;
            case QMetaType::QString: {
                const QByteArray utf8 = cell.toString().toUtf8();
                m_rows.addBytes(PackedRows::Text, utf8.constData(), utf8.size());
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray blob = cell.toByteArray();
                m_rows.addBytes(PackedRows::Blob, blob.constData(), blob.size());
                break;
            }
            default:
                m_rows.addNull();
                break;
            }
        }
    }
    ++m_read;
    return true;
}

QVariant OdbcSqlResult::shownCell(int column, const QVariant &cell) const
{
    if (!cell.isValid())
        return QVariant(m_record.field(column).type());
    if (cell.userType() == QMetaType::QString)
        return dateOrText(cell.toString(), m_sqlTypes.at(column));
    return cell;
}

QVariant OdbcSqlResult::data(int i)
{
    const int row = at();
    if (row != m_currentRow) {
        // A packed row's cells are read as they are asked for.
        if (isForwardOnly() || !m_rows.cellStarts(row, &m_currentStarts))
            return QVariant();
        m_current = QVector<QVariant>(m_currentStarts.size());
        m_currentRead = QVector<bool>(m_currentStarts.size(), false);
        m_currentRow = row;
    }
    if (i < 0 || i >= m_current.size())
        return QVariant();
    if (i < m_currentRead.size() && !m_currentRead.at(i)) {
        PackedRows::Kind kind = PackedRows::Null;
        qint64 integer = 0;
        double real = 0;
        QByteArray bytes;
        m_rows.cellAt(m_currentStarts.at(i), &kind, &integer, &real, &bytes);
        QVariant cell;
        if (kind == PackedRows::Integer) {
            cell = qlonglong(integer);
        } else if (kind == PackedRows::Real) {
            cell = real;
        } else if (kind == PackedRows::Text) {
            QString text;
            utf8Text(bytes, &text);
            cell = text;
        } else if (kind == PackedRows::Blob) {
            cell = bytes;
        }
        m_current[i] = shownCell(i, cell);
        m_currentRead[i] = true;
    }
    return m_current.at(i);
}

bool OdbcSqlResult::isNull(int i)
{
    return data(i).isNull();
}

bool OdbcSqlResult::fetch(int i)
{
    if (!isActive() || i < 0 || i < m_firstHeld)
        return false;
    while (m_read <= i) {
        if (!readRow())
            return false;
    }
    setAt(i);
    return true;
}

bool OdbcSqlResult::fetchNext()
{
    if (at() == QSql::AfterLastRow)
        return false;
    return fetch(at() < 0 ? 0 : at() + 1);
}

bool OdbcSqlResult::fetchFirst()
{
    return fetch(0);
}

bool OdbcSqlResult::fetchLast()
{
    if (!isActive())
        return false;
    while (readRow()) {
    }
    if (m_read == 0 || lastError().isValid())
        return false;
    setAt(m_read - 1);
    return true;
}

int OdbcSqlResult::size()
{
    return -1;
}

int OdbcSqlResult::numRowsAffected()
{
    return int(m_affected);
}

QSqlRecord OdbcSqlResult::record() const
{
    return m_record;
}

void OdbcSqlResult::detachFromResultSet()
{
    if (m_statement)
        SQLFreeStmt(m_statement, SQL_CLOSE);
    m_done = true;
}
