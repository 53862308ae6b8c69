#pragma once

#include "database/TableData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The helper process's side of reading BIFF workbooks (.xls): it reads the
// compound file and its records (CompoundFile, XlsBook) in a process of its
// own ("tombra-xlsreader" in the program folder, tools/xlsreader), so that
// a malformed workbook can fail the read but never harm the program, and
// hands its answer over as a stream of frames that the program takes in as
// they come (XlsReader): the sheet names, or a sheet's columns and types,
// then its rows one by one, and last whether it was read whole and why
// not. While it works it sends a mark of progress now and then, so that a
// helper that says nothing is one that waits (a file that does not
// answer), never one that works.
//
// A sheet is read in passes over its records, each as long as the sheet
// and none holding the sheet: rows as the sheet gives them in order, or,
// for cells out of order or given twice, in slices of rows that fit in a
// bounded buffer (cellsPerSlice() cells), the last cell given at a place
// winning. Its limits follow from the file alone: its size bounds every
// pass and what is held, never the time it takes.
namespace XlsFile {

// The characters of text the cells of one sheet may hold (a shared string
// counts for each cell that shows it), as for an .xlsx.
constexpr qint64 MaxSheetText = 64ll * 1024 * 1024;
// The cells a slice of an unordered sheet holds at once (16 bytes each);
// tests make it small, for the sheets they read in this process.
int cellsPerSlice();
void setCellsPerSlice(int cells);
// The memory the helper may take: a sheet read in order holds its shared
// strings, the places of one row's cells and one value at a time (a row's
// values are written as they are built), so any workbook within the
// README's size reads within it.
constexpr qint64 HelperMemory = 128ll * 1024 * 1024;

// In this process (for tests and the fuzz target): what the helper answers.
bool sheetNames(const QString &path, QStringList *names, QString *error = nullptr);
// With rows of 0 or more, the header and that many rows only.
bool readSheet(const QString &path, const QString &sheet, TableData *table, QString *error = nullptr, int rows = -1);

// A whole answer: sheet names, or a sheet's header and rows.
struct Reply
{
    bool ok = false;
    QString error;
    QStringList names;
    TableData table;
};
QByteArray encode(const Reply &reply);
// False for bytes that are no whole answer.
bool decode(const QByteArray &bytes, Reply *reply);

// Takes an answer in as its bytes come. The sheet's columns are told
// before its rows: with a sink, the rows go to it (begin() with the
// columns and types, then add() for each row) and table keeps the header;
// without, table takes them. A sheet of more cells than
// TableData::cellLimit() (with those table holds already) is refused when
// its columns are told, before any row.
class ReplyReader
{
public:
    ReplyReader(TableData *table, QStringList *names, TableData::RowSink *sink = nullptr);
    // False once the bytes are no answer, or the sink or a limit refused
    // it (reason()).
    bool feed(const char *data, qint64 size);
    // Whether the answer ended, and whether it was read whole.
    bool ended() const { return m_ended; }
    bool ok() const { return m_ok; }
    // The helper's refusal, or why the answer was refused here; empty for
    // an answer that is no answer (damaged()).
    QString reason() const { return m_reason; }
    bool damaged() const { return m_damaged; }
    // Frames taken in, marks of progress among them.
    qint64 frames() const { return m_frames; }

private:
    bool frame(char tag, const char *data, qint64 size);
    // The header's names or a row's cells are all in.
    bool completed();
    bool broken();

    TableData *m_table;
    QStringList *m_names;
    TableData::RowSink *m_sink;
    QByteArray m_buffer;
    bool m_started = false;
    bool m_header = false;
    int m_columns = 0;
    QVector<TableData::ColumnType> m_types;
    // The header's names or a row's cells taken in so far, and how many
    // are still to come.
    QVector<QVariant> m_row;
    int m_pending = 0;
    bool m_inHeader = false;
    bool m_ended = false;
    bool m_ok = false;
    bool m_failed = false;
    bool m_damaged = false;
    QString m_reason;
    qint64 m_frames = 0;
};

// The helper process: "names PATH" or "sheet PATH NAME [ROWS]"; the answer
// goes to the standard output.
int helperMain(int argc, char **argv);

} // namespace XlsFile
