#include "database/OdbcCatalog.h"

#include "database/OdbcSqlDriver.h"

#include <QMap>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace {

constexpr SQLSMALLINT kTextUnits = 256;

QString fromSqlWide(const SQLWCHAR *text)
{
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide text is UTF-16");
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text));
}

// Calls a listing function of the driver manager from the first entry to
// the last.
template<typename Fetch>
QList<OdbcCatalog::Entry> list(SQLUSMALLINT first, Fetch fetch)
{
    QList<OdbcCatalog::Entry> entries;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return entries;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLWCHAR name[kTextUnits];
    SQLWCHAR description[kTextUnits];
    SQLUSMALLINT direction = first;
    for (;;) {
        name[0] = 0;
        description[0] = 0;
        const SQLRETURN result = fetch(env, direction, name, description);
        if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO)
            break;
        name[kTextUnits - 1] = 0;
        description[kTextUnits - 1] = 0;
        entries << OdbcCatalog::Entry{fromSqlWide(name), fromSqlWide(description), result == SQL_SUCCESS_WITH_INFO};
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return entries;
}

// A text column of the current row of a catalog result; false when it
// cannot be read whole.
bool wideColumn(SQLHSTMT statement, SQLUSMALLINT column, QString *text)
{
    SQLWCHAR buffer[1024];
    SQLLEN length = 0;
    const SQLRETURN result = SQLGetData(statement, column, SQL_C_WCHAR, buffer, sizeof buffer, &length);
    if (result != SQL_SUCCESS || length < 0 || size_t(length) >= sizeof buffer)
        return false;
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide text is UTF-16");
    *text = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), int(size_t(length) / sizeof(SQLWCHAR)));
    return true;
}

// The connection handle of an open ODBC connection; null for any other.
SQLHDBC connectionOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver()
        || (db.driverName() != OdbcSqlDriver::driverName() && !db.driverName().startsWith(QLatin1String("QODBC"))))
        return SQL_NULL_HDBC;
    // Our ODBC driver and Qt's hand out the connection handle (an
    // SQLHANDLE, which is a void pointer).
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && handle.userType() != QMetaType::VoidStar))
        return SQL_NULL_HDBC;
    return *static_cast<const SQLHANDLE *>(handle.constData());
}

} // namespace

QString OdbcCatalog::dbmsName(const QSqlDatabase &db)
{
    const SQLHDBC connection = connectionOf(db);
    if (!connection)
        return QString();
    SQLWCHAR name[kTextUnits] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_DBMS_NAME, name, sizeof name, &length)))
        return QString();
    name[kTextUnits - 1] = 0;
    return fromSqlWide(name);
}

QStringList OdbcCatalog::columnNames(const QSqlDatabase &db, const QString &table)
{
    const SQLHDBC connection = table.isEmpty() ? SQL_NULL_HDBC : connectionOf(db);
    if (!connection)
        return {};
    // The catalog takes the name as a search pattern: its wildcards are
    // escaped as the data source asks, and only rows of exactly this table
    // count.
    QString pattern = table;
    SQLWCHAR escape[8] = {};
    SQLSMALLINT escapeLength = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_SEARCH_PATTERN_ESCAPE, escape, sizeof escape, &escapeLength))
        && escape[0] != 0) {
        const QChar escapeChar = QChar(ushort(escape[0]));
        pattern.clear();
        for (const QChar c : table) {
            if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == escapeChar)
                pattern += escapeChar;
            pattern += c;
        }
    }
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)))
        return {};
    const auto release = qScopeGuard([statement] { SQLFreeHandle(SQL_HANDLE_STMT, statement); });
    std::u16string wide = pattern.toStdU16String();
    if (!SQL_SUCCEEDED(SQLColumnsW(statement, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR *>(&wide[0]),
                                   SQLSMALLINT(wide.size()), nullptr, 0)))
        return {};
    QMap<int, QString> byPosition;
    SQLRETURN fetched;
    while (SQL_SUCCEEDED(fetched = SQLFetch(statement))) {
        QString name;
        QString column;
        SQLINTEGER position = 0;
        SQLLEN indicator = 0;
        if (!wideColumn(statement, 3, &name) || !wideColumn(statement, 4, &column)
            || !SQL_SUCCEEDED(SQLGetData(statement, 17, SQL_C_SLONG, &position, 0, &indicator)))
            return {};
        if (name != table)
            continue;
        // Two tables of the name (in two schemas): which one is meant is
        // not known here.
        if (byPosition.contains(position))
            return {};
        byPosition.insert(position, column);
    }
    if (fetched != SQL_NO_DATA)
        return {};
    return byPosition.values();
}

QList<OdbcCatalog::Entry> OdbcCatalog::dataSources(bool userOnly)
{
    return list(userOnly ? SQLUSMALLINT(SQL_FETCH_FIRST_USER) : SQLUSMALLINT(SQL_FETCH_FIRST),
                [](SQLHENV env, SQLUSMALLINT direction, SQLWCHAR *name, SQLWCHAR *description) {
                    SQLSMALLINT nameLength = 0;
                    SQLSMALLINT descriptionLength = 0;
                    return SQLDataSourcesW(env, direction, name, kTextUnits, &nameLength, description,
                                           kTextUnits, &descriptionLength);
                });
}

QStringList OdbcCatalog::drivers()
{
    QStringList names;
    const QList<Entry> entries =
        list(SQL_FETCH_FIRST, [](SQLHENV env, SQLUSMALLINT direction, SQLWCHAR *name, SQLWCHAR *attributes) {
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT attributesLength = 0;
            return SQLDriversW(env, direction, name, kTextUnits, &nameLength, attributes, kTextUnits,
                               &attributesLength);
        });
    for (const Entry &entry : entries)
        names << entry.name;
    return names;
}
