#pragma once

#include "database/TableData.h"

#include <QByteArray>
#include <QChar>
#include <QString>

class QIODevice;

// Reads a delimited text file: decodes it (a byte-order mark wins over the
// character set), splits it into records with RFC 4180 quoting (quoted
// fields may hold the delimiter, doubled quotes and line breaks) and takes
// the first record as the column names when the file has a header. Empty
// fields are empty cells; blank lines are skipped.
//
// The file is read piece by piece, twice: the first time only its cells
// and their characters are counted, so that a file over a limit is refused
// as soon as it passes it, before any value is built; the second time the
// table is built (and counted again, as the file may have changed).
class CsvReader
{
public:
    // What one text file may cost: the characters of text its cells hold
    // (the column names among them). The cells are bounded by
    // TableData::cellLimit(). A file over either is refused with a message
    // that names the limit. Tests lower them.
    struct Limits
    {
        qint64 text = 64ll * 1024 * 1024;
    };
    static Limits limits();
    static void setLimits(const Limits &limits);

    // Reads the device from its start; the device must be open and allow
    // seeking. False with the reason when the file is over a limit or
    // cannot be read; the table then holds no rows and is marked overLimit
    // when a limit refused it.
    static bool read(QIODevice *device, QChar delimiter, bool header, const QString &characterSet, TableData *table,
                     QString *error = nullptr);
    static bool read(const QByteArray &bytes, QChar delimiter, bool header, const QString &characterSet,
                     TableData *table, QString *error = nullptr);
};
