#include "database/OdbcCatalog.h"

#include <sql.h>
#include <sqlext.h>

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

} // namespace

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
