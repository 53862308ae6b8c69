#pragma once

#include "database/TableData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The FreeXL side of reading BIFF workbooks (.xls). FreeXL does not stand up
// to every malformed file, so it runs in a helper process of its own
// ("tombra-xlsreader" in the program folder, tools/xlsreader); these
// functions are that process's work and the form in which it hands its
// results over. The program itself reads workbooks through XlsReader.
namespace XlsFile {

bool sheetNames(const QString &path, QStringList *names, QString *error = nullptr);
// With rows of 0 or more, the header and that many rows only.
bool readSheet(const QString &path, const QString &sheet, TableData *table, QString *error = nullptr, int rows = -1);

// The result of one request: sheet names, or a sheet's header and rows.
struct Reply
{
    bool ok = false;
    QString error;
    QStringList names;
    TableData table;
};
QByteArray encode(const Reply &reply);
// False for bytes that are no whole reply.
bool decode(const QByteArray &bytes, Reply *reply);

// The helper process: "names PATH" or "sheet PATH NAME [ROWS]"; the reply goes to
// the standard output. It runs with at most HelperBaseMs of processor time
// and HelperMsPerMegabyte more for each MB of the workbook (FreeXL reads a
// real workbook's 15 MB in half a second; a crafted one of a few KB can
// keep it busy for seconds), and HelperMemory bytes of data.
constexpr int HelperBaseMs = 250;
constexpr int HelperMsPerMegabyte = 60;
constexpr qint64 HelperMemory = 128ll * 1024 * 1024;
int helperMain(int argc, char **argv);

} // namespace XlsFile
