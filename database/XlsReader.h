#pragma once

#include "database/TableData.h"

#include <QString>
#include <QStringList>

// Reads a BIFF workbook (.xls) through FreeXL: the sheet names in workbook
// order and one sheet's cells with their types. The first row of a sheet
// holds the column names.
class XlsReader
{
public:
    static bool sheetNames(const QString &path, QStringList *names, QString *error = nullptr);
    static bool readSheet(const QString &path, const QString &sheet, TableData *table, QString *error = nullptr);
};
