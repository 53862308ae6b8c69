#pragma once

#include "support/OdbcFixture.h"

#include <QString>

#include <cstdio>

// The registered data source "Bench" of a benchmark: its table People of
// `rows` rows (OdbcFixture::makePeople) in an SQLite file of the folder, over
// the SQLite ODBC driver. False, and said, where it cannot be made.
inline bool makeBenchSource(const QString &folder, int rows)
{
    const QString file = folder + QStringLiteral("/bench.sqlite");
    if (!OdbcFixture::registerSqliteDriver() || !OdbcFixture::makePeople(file, QStringLiteral("People"), rows)
        || !OdbcFixture::addDataSource(QStringLiteral("Bench"), file)) {
        std::fprintf(stderr, "Cannot prepare the data source (is libsqliteodbc installed?)\n");
        return false;
    }
    std::printf("%d rows over the SQLite ODBC driver\n", rows);
    return true;
}
