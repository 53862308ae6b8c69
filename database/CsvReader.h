#pragma once

#include "database/TableData.h"

#include <QByteArray>
#include <QChar>
#include <QString>

// Reads a delimited text file: decodes it (a byte-order mark wins over the
// character set), splits it into records with RFC 4180 quoting (quoted
// fields may hold the delimiter, doubled quotes and line breaks) and takes
// the first record as the column names when the file has a header. Empty
// fields are empty cells; blank lines are skipped. A file of more cells
// than TableData::cellLimit() gives no rows and is marked overLimit.
class CsvReader
{
public:
    static TableData read(const QByteArray &bytes, QChar delimiter, bool header, const QString &characterSet);
    static QString decode(const QByteArray &bytes, const QString &characterSet);
};
