#pragma once

#include "database/TableData.h"
#include "database/XlsFile.h"

#include <QString>
#include <QStringList>

// Reads a BIFF workbook (.xls): the sheet names in workbook order and one
// sheet's cells with their types, the first row holding the column names.
// The file is read by a helper process of the program folder (XlsFile), so
// a malformed workbook can fail the read but never harm the program.
class XlsReader
{
public:
    static bool sheetNames(const QString &path, QStringList *names, QString *error = nullptr);
    // With rows of 0 or more, the header and that many rows only.
    static bool readSheet(const QString &path, const QString &sheet, TableData *table, QString *error = nullptr,
                          int rows = -1);

    // Whether the helper's reply is a success; a failure is one whatever
    // its text says, and one without a text gets a reason that names the
    // file and what was refused (the sheet names, or the sheet).
    static bool outcome(const XlsFile::Reply &reply, const QString &path, const QString &sheet, QString *error);

    // The helper's path.
    static QString helperPath();
    // The helper processes started since the program started.
    static int runCount();
};
