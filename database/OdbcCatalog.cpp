#include "database/OdbcCatalog.h"

#include "core/AppTranslation.h"
#include "database/OdbcSqlDriver.h"

#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <string>

namespace {

constexpr SQLSMALLINT kTextUnits = 256;

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide text is UTF-16");

QString fromSqlWide(const SQLWCHAR *text, int capacity = kTextUnits)
{
    return OdbcCatalog::wideText(text, capacity);
}

// An entry of the driver manager's configuration, read as UTF-8 (how its
// files are written); file is "odbc.ini" (user and system data sources) or
// "odbcinst.ini" (drivers).
QString profileEntry(const QString &section, const char *entry, const char *file)
{
    QByteArray value(4096, '\0');
    const int length = SQLGetPrivateProfileString(section.toUtf8().constData(), entry, "", value.data(),
                                                  value.size(), file);
    if (length <= 0)
        return QString();
    value.truncate(qstrnlen(value.constData(), size_t(value.size())));
    return QString::fromUtf8(value);
}

// A text of the driver manager's files as a listing gives it: its UTF-8
// bytes up to the first NUL, cut to kTextUnits - 1 UTF-16 units (never
// within a pair of them); *cut where it was cut.
QString listedText(const char *bytes, int capacity, bool *cut)
{
    QString text = QString::fromUtf8(bytes, int(qstrnlen(bytes, size_t(capacity))));
    if (text.size() >= kTextUnits) {
        int keep = kTextUnits - 1;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        *cut = true;
    }
    return text;
}

// Calls a listing function of the driver manager from the first entry to
// the last. The 8-bit calls hand over the bytes of the driver manager's
// files, which hold UTF-8 (the wide calls widen each byte on its own, so
// "ä" would come as "Ã¤").
template<typename Fetch>
QList<OdbcCatalog::Entry> list(SQLUSMALLINT first, Fetch fetch)
{
    QList<OdbcCatalog::Entry> entries;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return entries;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // Room for the longest text listed whole in UTF-8.
    constexpr int kBytes = kTextUnits * 4 + 1;
    char name[kBytes];
    char description[kBytes];
    SQLUSMALLINT direction = first;
    for (;;) {
        name[0] = 0;
        description[0] = 0;
        const SQLRETURN result = fetch(env, direction, reinterpret_cast<SQLCHAR *>(name),
                                       reinterpret_cast<SQLCHAR *>(description), SQLSMALLINT(kBytes));
        if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO)
            break;
        name[kBytes - 1] = 0;
        description[kBytes - 1] = 0;
        bool cut = result == SQL_SUCCESS_WITH_INFO;
        OdbcCatalog::Entry entry;
        entry.name = listedText(name, kBytes, &cut);
        entry.description = listedText(description, kBytes, &cut);
        entry.truncated = cut;
        entries << entry;
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return entries;
}

// A text column of the current row of a catalog result (narrow: the
// driver's UTF-8); false when it cannot be read whole.
bool textColumn(SQLHSTMT statement, SQLUSMALLINT column, bool narrow, QString *text)
{
    SQLLEN length = 0;
    if (narrow) {
        char buffer[4096];
        const SQLRETURN result = SQLGetData(statement, column, SQL_C_CHAR, buffer, sizeof buffer, &length);
        if (result != SQL_SUCCESS || length < 0 || size_t(length) >= sizeof buffer)
            return false;
        *text = QString::fromUtf8(buffer, int(length));
        return true;
    }
    SQLWCHAR buffer[1024];
    const SQLRETURN result = SQLGetData(statement, column, SQL_C_WCHAR, buffer, sizeof buffer, &length);
    if (result != SQL_SUCCESS || length < 0 || size_t(length) >= sizeof buffer)
        return false;
    *text = fromSqlWide(buffer, 1024);
    return true;
}

// A name as a search pattern of the catalog: its wildcards escaped as the
// data source asks.
QString searchPattern(SQLHDBC connection, const QString &name)
{
    SQLWCHAR escape[8] = {};
    SQLSMALLINT escapeLength = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_SEARCH_PATTERN_ESCAPE, escape, sizeof escape, &escapeLength))
        || escape[0] == 0)
        return name;
    const QChar escapeChar = QChar(ushort(escape[0]));
    QString pattern;
    for (const QChar c : name) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == escapeChar)
            pattern += escapeChar;
        pattern += c;
    }
    return pattern;
}

// Whether a connection's driver takes and gives its texts as UTF-8
// through the 8-bit calls.
bool narrowTexts(const QSqlDatabase &db)
{
    const auto *odbc = qobject_cast<const OdbcSqlDriver *>(db.driver());
    return odbc && odbc->narrowTexts();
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

QString OdbcCatalog::wideText(const void *units, int capacity)
{
    const auto *text = static_cast<const QChar *>(units);
    int length = 0;
    while (length < capacity && !text[length].isNull())
        ++length;
    return QString(text, length);
}

OdbcCatalog::DataSourceSetup OdbcCatalog::dataSourceSetup(const QString &name)
{
    DataSourceSetup setup;
    if (name.isEmpty())
        return setup;
    setup.driver = profileEntry(name, "Driver", "odbc.ini");
    setup.database = profileEntry(name, "Database", "odbc.ini");
    // A data source names its driver by the driver's entry, or by the
    // library itself.
    setup.library = setup.driver.contains(QLatin1Char('/')) ? setup.driver
                                                            : profileEntry(setup.driver, "Driver", "odbcinst.ini");
    return setup;
}

bool OdbcCatalog::dataSourceIsThere(const QString &name)
{
    if (name.isEmpty())
        return false;
    // The entries of the data source's section: the driver manager reads its
    // files for these each time (a single entry it may answer from what it
    // read up to 20 s before).
    QByteArray entries(4096, '\0');
    return SQLGetPrivateProfileString(name.toUtf8().constData(), nullptr, "", entries.data(), entries.size(),
                                      "odbc.ini")
           > 0;
}

QString OdbcCatalog::dataSourceNameError(const QString &name)
{
    const QByteArray bytes = name.toUtf8();
    if (name.trimmed().isEmpty() || name.trimmed() != name || !name.isValidUtf16() || name.contains(QLatin1Char('\n'))
        || name.contains(QLatin1Char('\r')) || bytes.contains('\0') || !SQLValidDSN(bytes.constData())
        || name.contains(QLatin1String(".dsn"), Qt::CaseInsensitive)) {
        return tr_("The name of a data source may not be empty, have blanks around it or hold a line break, .dsn or "
                   "any of %2, and takes at most %1 bytes in UTF-8 (%1 letters of ASCII, fewer of others).")
            .arg(SQL_MAX_DSN_LENGTH)
            .arg(QStringLiteral("[ ] { } ( ) , ; ? * = ! @ \\"));
    }
    return QString();
}

bool OdbcCatalog::isSqliteDriver(const QString &library)
{
    return QFileInfo(library).fileName().contains(QLatin1String("sqlite3odbc"), Qt::CaseInsensitive);
}

QString OdbcCatalog::dbmsName(void *connection)
{
    if (!connection)
        return QString();
    SQLWCHAR name[kTextUnits] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_DBMS_NAME, name, sizeof name, &length)))
        return QString();
    name[kTextUnits - 1] = 0;
    return fromSqlWide(name);
}

bool OdbcCatalog::tableColumns(const QSqlDatabase &db, const QString &table, QList<TableColumn> *columns,
                               QSqlError *error)
{
    columns->clear();
    const auto *odbc = qobject_cast<const OdbcSqlDriver *>(db.driver());
    if (odbc && odbc->isSqlite()) {
        // A statement, which waits while another program holds the
        // database and fails saying so.
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
        query.addBindValue(table);
        if (!query.exec()) {
            *error = query.lastError();
            return false;
        }
        while (query.next())
            columns->append({query.value(0).toString(), query.value(1).toString(), true});
        if (query.lastError().isValid()) {
            columns->clear();
            *error = query.lastError();
            return false;
        }
        return true;
    }
    for (const Column &column : OdbcCatalog::columns(connectionOf(db), table, narrowTexts(db)))
        columns->append({column.name, QString(), false});
    return true;
}

QStringList OdbcCatalog::columnNames(const QSqlDatabase &db, const QString &table)
{
    QStringList names;
    QList<TableColumn> columns;
    QSqlError error;
    // (A catalog that cannot be read lists nothing.)
    if (!tableColumns(db, table, &columns, &error))
        return names;
    for (const TableColumn &column : qAsConst(columns))
        names << column.name;
    return names;
}

QList<OdbcCatalog::Column> OdbcCatalog::columns(void *connection, const QString &table, bool narrow)
{
    if (!connection || table.isEmpty())
        return {};
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)))
        return {};
    const auto release = qScopeGuard([statement] { SQLFreeHandle(SQL_HANDLE_STMT, statement); });
    // The catalog takes the name as a search pattern: only rows of exactly
    // this table count.
    const QString pattern = searchPattern(connection, table);
    SQLRETURN listed = SQL_ERROR;
    if (narrow) {
        QByteArray bytes = pattern.toUtf8();
        listed = SQLColumns(statement, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR *>(bytes.data()),
                            SQLSMALLINT(bytes.size()), nullptr, 0);
    } else {
        std::u16string wide = pattern.toStdU16String();
        listed = SQLColumnsW(statement, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR *>(&wide[0]),
                             SQLSMALLINT(wide.size()), nullptr, 0);
    }
    if (!SQL_SUCCEEDED(listed))
        return {};
    QMap<int, Column> byPosition;
    SQLRETURN fetched;
    while (SQL_SUCCEEDED(fetched = SQLFetch(statement))) {
        QString name;
        Column column;
        SQLSMALLINT type = 0;
        SQLINTEGER position = 0;
        SQLLEN indicator = 0;
        if (!textColumn(statement, 3, narrow, &name) || !textColumn(statement, 4, narrow, &column.name)
            || !SQL_SUCCEEDED(SQLGetData(statement, 5, SQL_C_SSHORT, &type, 0, &indicator))
            || !SQL_SUCCEEDED(SQLGetData(statement, 17, SQL_C_SLONG, &position, 0, &indicator)))
            return {};
        if (name != table)
            continue;
        // Two tables of the name (in two schemas): which one is meant is
        // not known here.
        if (byPosition.contains(position))
            return {};
        column.sqlType = type;
        byPosition.insert(position, column);
    }
    if (fetched != SQL_NO_DATA)
        return {};
    return byPosition.values();
}

QStringList OdbcCatalog::tables(void *connection, const QString &kinds, bool narrow)
{
    if (!connection)
        return {};
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)))
        return {};
    const auto release = qScopeGuard([statement] { SQLFreeHandle(SQL_HANDLE_STMT, statement); });
    SQLRETURN listed = SQL_ERROR;
    if (narrow) {
        QByteArray bytes = kinds.toUtf8();
        listed = SQLTables(statement, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR *>(bytes.data()),
                           SQLSMALLINT(bytes.size()));
    } else {
        std::u16string wide = kinds.toStdU16String();
        listed = SQLTablesW(statement, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR *>(&wide[0]),
                            SQLSMALLINT(wide.size()));
    }
    QStringList names;
    if (!SQL_SUCCEEDED(listed))
        return names;
    while (SQL_SUCCEEDED(SQLFetch(statement))) {
        QString name;
        if (textColumn(statement, 3, narrow, &name))
            names << name;
    }
    return names;
}

QList<OdbcCatalog::Entry> OdbcCatalog::dataSources(bool userOnly)
{
    return list(userOnly ? SQLUSMALLINT(SQL_FETCH_FIRST_USER) : SQLUSMALLINT(SQL_FETCH_FIRST),
                [](SQLHENV env, SQLUSMALLINT direction, SQLCHAR *name, SQLCHAR *description, SQLSMALLINT bytes) {
                    SQLSMALLINT nameLength = 0;
                    SQLSMALLINT descriptionLength = 0;
                    return SQLDataSources(env, direction, name, bytes, &nameLength, description, bytes,
                                          &descriptionLength);
                });
}

QStringList OdbcCatalog::drivers()
{
    QStringList names;
    const QList<Entry> entries = list(
        SQL_FETCH_FIRST, [](SQLHENV env, SQLUSMALLINT direction, SQLCHAR *name, SQLCHAR *attributes, SQLSMALLINT bytes) {
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT attributesLength = 0;
            return SQLDrivers(env, direction, name, bytes, &nameLength, attributes, bytes, &attributesLength);
        });
    for (const Entry &entry : entries)
        names << entry.name;
    return names;
}
