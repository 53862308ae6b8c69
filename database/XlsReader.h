#pragma once

#include "database/TableData.h"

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

    // The helper's path.
    static QString helperPath();
};
