#include "database/OdbcSqlDriver.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMutex>
#include <QPluginLoader>
#include <QSqlDatabase>
#include <QSqlDriverPlugin>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide text is UTF-16");

namespace {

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

QString wideText(const SQLWCHAR *text, int units)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), units);
}

// The data source's words for what went wrong with a statement.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList texts;
    for (SQLSMALLINT record = 1; record < 10; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length);
        if (!SQL_SUCCEEDED(r))
            break;
        texts << wideText(message, qBound(0, int(length), 1023));
    }
    return texts.join(QLatin1Char(' '));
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

// A time of day written "HH:mm:ss" (or with its milliseconds where they
// are not all 0): written back the same.
QTime timeOfText(const QString &text)
{
    if (text.size() == 8)
        return QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    const QTime time = text.size() == 12 ? QTime::fromString(text, QStringLiteral("HH:mm:ss.zzz")) : QTime();
    return time.isValid() && time.msec() != 0 ? time : QTime();
}

// The value of a cell from the driver's text, by the type the driver gives
// its column; exact is the text of every digit of a floating-point cell
// where the data source gives it apart.
QVariant valueOf(const QString &text, SQLSMALLINT sqlType, const QString &exact, bool hasExact)
{
    if (hasExact) {
        bool ok = false;
        const double value = exact.toDouble(&ok);
        if (ok)
            return value;
    }
    switch (sqlType) {
    case SQL_DATE:
    case SQL_TYPE_DATE: {
        const QDate date = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
        return date.isValid() ? QVariant(date) : QVariant(text);
    }
    case SQL_TIME:
    case SQL_TYPE_TIME: {
        const QTime time = timeOfText(text);
        return time.isValid() ? QVariant(time) : QVariant(text);
    }
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: {
        // "yyyy-MM-dd HH:mm:ss", as the record views write a date-time.
        const QDate date = text.size() == 19 ? QDate::fromString(text.left(10), Qt::ISODate) : QDate();
        const QTime time = date.isValid() ? QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")) : QTime();
        if (date.isValid() && time.isValid() && text.at(10) == QLatin1Char(' '))
            return QDateTime(date, time);
        return text;
    }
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
    if (!m_odbc) {
        setLastError(QSqlError(QStringLiteral("Unable to connect"), QStringLiteral("The ODBC driver of Qt is missing."),
                               QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    }
    if (!m_odbc->open(db, user, password, host, port, options)) {
        setLastError(m_odbc->lastError());
        setOpenError(true);
        return false;
    }
    m_sqlite = false;
    if (const SQLHANDLE connection = connectionOf(m_odbc)) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT length = 0;
        if (SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_DBMS_NAME, name, sizeof name, &length))) {
            name[255] = 0;
            m_sqlite = QString::fromUtf16(reinterpret_cast<const char16_t *>(name))
                           .startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive);
        }
    }
    setOpen(true);
    setOpenError(false);
    return true;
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

QStringList OdbcSqlDriver::tables(QSql::TableType type) const
{
    return m_odbc ? m_odbc->tables(type) : QStringList();
}

QSqlRecord OdbcSqlDriver::record(const QString &tableName) const
{
    return m_odbc ? m_odbc->record(tableName) : QSqlRecord();
}

QSqlIndex OdbcSqlDriver::primaryIndex(const QString &tableName) const
{
    return m_odbc ? m_odbc->primaryIndex(tableName) : QSqlIndex();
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
    m_rows.clear();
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

bool bindAll(SQLHSTMT statement, const QVector<QVariant> &values, OdbcSqlResult::Parameters *p, QString *error)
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
        } else {
            p->texts[i] = value.toString().toStdU16String();
            const SQLLEN bytes = SQLLEN(p->texts[i].size() * sizeof(char16_t));
            *length = bytes;
            r = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                 SQLULEN(qMax<size_t>(1, p->texts[i].size())), 0, &p->texts[i][0], bytes, length);
        }
        if (!SQL_SUCCEEDED(r)) {
            *error = diagnostics(SQL_HANDLE_STMT, statement);
            return false;
        }
    }
    return true;
}

// "SELECT" or "WITH" first: a statement that gives rows.
bool givesRows(const QString &statement)
{
    const QString start = statement.trimmed().left(6).toUpper();
    return start == QLatin1String("SELECT") || start.startsWith(QLatin1String("WITH"));
}

} // namespace

bool OdbcSqlResult::run(const QString &text, const QVector<QVariant> &values)
{
    QVector<QVariant> bound;
    const QString statement = OdbcSqlDriver::unicodeTextsBound(text, values, &bound);
    // A statement with every digit of SQLite's floating-point values may
    // fail where the plain one runs: the first statement after another
    // connection changed a table is described with the columns it had
    // before. It runs again, and plain as the last resort.
    bool exactFailed = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (runOnce(statement, bound, true, &exactFailed) || !exactFailed)
            return isActive();
        exactFailed = false;
    }
    return runOnce(statement, bound, false, &exactFailed);
}

bool OdbcSqlResult::runOnce(const QString &statement, const QVector<QVariant> &bound, bool exact,
                            bool *exactFailed)
{
    release();
    setLastError(QSqlError());
    m_record = QSqlRecord();
    m_sqlTypes.clear();
    m_exactColumns.clear();
    m_columnsRead = 0;
    m_affected = -1;
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    setSelect(false);
    const auto *odbc = static_cast<const OdbcSqlDriver *>(driver());
    const SQLHANDLE connection = odbc ? connectionOf(odbc) : SQL_NULL_HANDLE;
    const auto fail = [this](const QString &what, SQLSMALLINT type, SQLHANDLE handle) {
        setLastError(QSqlError(what, handle ? diagnostics(type, handle) : QString(), QSqlError::StatementError));
        release();
        return false;
    };
    if (!connection)
        return fail(QStringLiteral("Unable to execute statement"), SQL_HANDLE_DBC, SQL_NULL_HANDLE);

    SQLHSTMT handle = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle)))
        return fail(QStringLiteral("Unable to allocate statement"), SQL_HANDLE_DBC, connection);
    m_statement = handle;
    std::u16string wide = statement.toStdU16String();
    if (!SQL_SUCCEEDED(SQLPrepareW(handle, reinterpret_cast<SQLWCHAR *>(&wide[0]), SQLINTEGER(wide.size()))))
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
        QSqlField field(wideText(name, qBound(0, int(nameLength), 511)), typeOfSqlType(type));
        field.setLength(size > SQLULEN(INT_MAX) ? INT_MAX : int(size));
        field.setPrecision(digits);
        field.setSqlType(type);
        if (nullable != SQL_NULLABLE_UNKNOWN)
            field.setRequired(nullable == SQL_NO_NULLS);
        m_record.append(field);
        m_sqlTypes << type;
        m_exactColumns << -1;
    }
    m_columnsRead = columns;
    m_cutReals = odbc->isSqlite();

    // SQLite's driver writes a floating-point value with 15 significant
    // digits, which need not give the value back: the statement runs
    // within one that adds, for each column, the value's every digit where
    // it is a floating-point value.
    if (exact && odbc->isSqlite() && columns > 0 && columns <= 1000 && givesRows(statement)) {
        QStringList names;
        QStringList all;
        QStringList exact;
        for (int c = 1; c <= columns; ++c) {
            const QString name = QStringLiteral("\"c%1\"").arg(c);
            names << name;
            all << name;
            exact << QStringLiteral("CASE WHEN typeof(%1) = 'real' THEN printf('%!.20e', %1) END").arg(name);
        }
        const QString wrapped = QStringLiteral("WITH \"tombra_rows\"(%1) AS (%2) SELECT %3, %4 FROM \"tombra_rows\"")
                                    .arg(names.join(QLatin1Char(',')), statement, all.join(QLatin1Char(',')),
                                         exact.join(QLatin1Char(',')));
        SQLHSTMT second = SQL_NULL_HSTMT;
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &second))) {
            std::u16string secondText = wrapped.toStdU16String();
            SQLSMALLINT secondColumns = 0;
            if (SQL_SUCCEEDED(SQLPrepareW(second, reinterpret_cast<SQLWCHAR *>(&secondText[0]),
                                          SQLINTEGER(secondText.size())))
                && SQL_SUCCEEDED(SQLNumResultCols(second, &secondColumns)) && secondColumns == 2 * columns) {
                SQLFreeHandle(SQL_HANDLE_STMT, handle);
                handle = second;
                m_statement = handle;
                for (int c = 0; c < columns; ++c)
                    m_exactColumns[c] = columns + c;
                m_cutReals = false;
                m_columnsRead = 2 * columns;
            } else {
                SQLFreeHandle(SQL_HANDLE_STMT, second);
            }
        }
    }

    m_parameters.reset(new Parameters);
    QString bindError;
    if (!bindAll(handle, bound, m_parameters.get(), &bindError)) {
        setLastError(QSqlError(QStringLiteral("Unable to bind value"), bindError, QSqlError::StatementError));
        release();
        return false;
    }
    const SQLRETURN executed = SQLExecute(handle);
    if (!SQL_SUCCEEDED(executed) && executed != SQL_NO_DATA) {
        *exactFailed = m_columnsRead > columns;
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

bool OdbcSqlResult::readRow()
{
    if (m_done || !m_statement)
        return false;
    const SQLHSTMT handle = m_statement;
    const SQLRETURN fetched = SQLFetch(handle);
    if (fetched == SQL_NO_DATA) {
        m_done = true;
        SQLFreeStmt(handle, SQL_CLOSE);
        return false;
    }
    if (!SQL_SUCCEEDED(fetched)) {
        setLastError(QSqlError(QStringLiteral("Unable to fetch row"), diagnostics(SQL_HANDLE_STMT, handle),
                               QSqlError::StatementError));
        m_done = true;
        return false;
    }
    // Every cell as the driver's text, read in column order (some drivers
    // give the columns only so).
    QVector<QString> texts(m_columnsRead);
    QVector<bool> nulls(m_columnsRead, false);
    QVector<QByteArray> blobs(m_columnsRead);
    for (int c = 0; c < m_columnsRead; ++c) {
        const bool binary = c < m_sqlTypes.size() && typeOfSqlType(m_sqlTypes.at(c)) == QVariant::ByteArray;
        QString text;
        QByteArray bytes;
        bool null = false;
        for (;;) {
            alignas(8) char buffer[4096];
            SQLLEN length = 0;
            const SQLRETURN r = SQLGetData(handle, SQLUSMALLINT(c + 1), binary ? SQL_C_BINARY : SQL_C_WCHAR, buffer,
                                           sizeof buffer, &length);
            if (r == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(r) || (length < 0 && length != SQL_NULL_DATA && length != SQL_NO_TOTAL)) {
                const QString column = m_record.fieldName(c < m_record.count() ? c : c - m_record.count());
                const QString why = diagnostics(SQL_HANDLE_STMT, handle);
                setLastError(QSqlError(QStringLiteral("Unable to fetch row"),
                                       QStringLiteral("The value of column \"%1\" cannot be read whole.").arg(column)
                                           + (why.isEmpty() ? QString() : QLatin1Char(' ') + why),
                                       QSqlError::StatementError));
                m_done = true;
                return false;
            }
            if (length == SQL_NULL_DATA) {
                null = true;
                break;
            }
            // A part of the value: the buffer is full (less the wide end mark
            // of a text).
            const bool more = r == SQL_SUCCESS_WITH_INFO
                              && (length == SQL_NO_TOTAL || size_t(length) >= (binary ? sizeof buffer : sizeof buffer - 2));
            const size_t got = more ? (binary ? sizeof buffer : sizeof buffer - 2) : size_t(length);
            if (binary)
                bytes.append(buffer, int(got));
            else
                text += QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), int(got / 2));
            if (!more)
                break;
        }
        nulls[c] = null;
        texts[c] = text;
        blobs[c] = bytes;
    }
    QVector<QVariant> row(m_record.count());
    for (int c = 0; c < m_record.count(); ++c) {
        const QVariant::Type type = m_record.field(c).type();
        if (nulls.at(c)) {
            row[c] = QVariant(type);
        } else if (type == QVariant::ByteArray) {
            row[c] = blobs.at(c);
        } else {
            const int exact = m_exactColumns.at(c);
            const bool hasExact = exact >= 0 && !nulls.at(exact);
            // Without every digit from SQLite, a floating-point value of a
            // number column (where SQLite keeps no number as text) comes
            // only as 15 digits, which need not give it back: told, never
            // shown changed.
            if (m_cutReals && type == QVariant::Double && !isWholeNumber(texts.at(c))
                && isNumber(texts.at(c))) {
                setLastError(QSqlError(QStringLiteral("Unable to fetch row"),
                                       QStringLiteral("The value of column \"%1\" cannot be read whole.")
                                           .arg(m_record.fieldName(c)),
                                       QSqlError::StatementError));
                m_done = true;
                return false;
            }
            row[c] = valueOf(texts.at(c), m_sqlTypes.at(c), hasExact ? texts.at(exact) : QString(), hasExact);
        }
    }
    if (isForwardOnly()) {
        m_rows = {row};
        m_firstHeld = m_read;
    } else {
        m_rows << row;
    }
    ++m_read;
    return true;
}

QVariant OdbcSqlResult::data(int i)
{
    const int row = at() - m_firstHeld;
    if (row < 0 || row >= m_rows.size() || i < 0 || i >= m_rows.at(row).size())
        return QVariant();
    return m_rows.at(row).at(i);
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
