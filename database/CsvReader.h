#pragma once

#include "database/TableData.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <functional>

class QIODevice;
class RowProgress;

// Reads a delimited text file: decodes it (a byte-order mark at its start
// names its form, whatever character set is declared; a file read as
// UTF-16 whose bytes cannot be UTF-16 text is refused), splits it into records with RFC 4180 quoting (quoted
// fields may hold the delimiter, doubled quotes and line breaks; a quoted
// value still open at the end of the file is refused, with the line it
// opens on) and takes the first record as the column names when the file
// has a header (each of at most TableData::MaxCellText characters). Empty
// fields are empty cells; blank lines are skipped.
//
// The file is read piece by piece, twice, and never held whole: the first
// reading (scan) counts its cells and their characters, so that a file
// over a limit is refused as soon as it passes it, and learns the table's
// columns and their types; the second (forEachRow) hands the rows over one
// by one (and counts again, as the file may have changed). A preview reads
// only the rows it shows (readFirst).
class CsvReader
{
public:
    // What one text file may cost: the characters of text its cells hold
    // (the column names among them). The cells are bounded by
    // TableData::cellLimit(), the fields of one record by
    // TableData::MaxColumns. A file over any of them is refused with a
    // message that names the limit. Tests lower them.
    struct Limits
    {
        qint64 text = 64ll * 1024 * 1024;
    };
    static Limits limits();
    static void setLimits(const Limits &limits);
    // Rows gathered into a table in memory by all readings so far (those
    // handed over one by one are not), for tests.
    static qint64 rowsGathered();

    // The table a first reading found.
    struct Shape
    {
        QStringList header; // the first record as written, when the file has one
        QStringList columns; // TableData::columnNames
        QVector<TableData::ColumnType> types;
        qint64 cells = 0;
    };

    // The device must be open and allow seeking; it is read from its start.
    CsvReader(QIODevice *device, QChar delimiter, bool header, const QString &characterSet);

    // Each reading steps the progress as it goes (the bytes of the file
    // read, of its size) and stops at a step that is cancelled: false,
    // without a reason.
    void setProgress(RowProgress *progress) { m_progress = progress; }

    // The first reading. False with the reason for a file over a limit or
    // one that cannot be read.
    bool scan(Shape *shape, QString *error);
    // The second reading: each row after the header, in order, as wide as
    // it is written. The function returns false to stop the reading, which
    // then returns false with the reason it gave. A row wider than the
    // scan found (the file changed in between) is refused.
    bool forEachRow(const std::function<bool(const QVector<QVariant> &row, QString *reason)> &take,
                    QString *error);
    // The header and the first rows only, in one reading that stops there;
    // the limits hold for what is read.
    bool readFirst(int rows, TableData *table, QString *error);

    // Both readings into one table. False with the reason when the file is
    // over a limit or cannot be read; the table then holds no rows and is
    // marked overLimit when a limit refused it.
    static bool read(QIODevice *device, QChar delimiter, bool header, const QString &characterSet, TableData *table,
                     QString *error = nullptr);
    static bool read(const QByteArray &bytes, QChar delimiter, bool header, const QString &characterSet,
                     TableData *table, QString *error = nullptr);

private:
    QIODevice *m_device;
    QChar m_delimiter;
    bool m_header;
    QString m_characterSet;
    int m_columns = -1; // as the scan found them
    bool m_overLimit = false;
    RowProgress *m_progress = nullptr;
};
