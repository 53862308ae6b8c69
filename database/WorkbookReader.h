#pragma once

#include "database/TableData.h"

#include <QString>
#include <QStringList>

class RowProgress;

// Workbooks by their content: Office Open XML (.xlsx, .xlsm) through
// XlsxReader, BIFF (.xls) through XlsReader. Other formats (.xlsb,
// OpenDocument .ods) are not read.
class WorkbookReader
{
public:
    enum Format { Unsupported, Xlsx, Xls };

    // The sheet names in workbook order; empty when the file is missing or
    // not read (a workbook without a worksheet is not read either), with
    // the reason in error. unanswered tells a refusal for a file that did
    // not answer (XlsReader), which holds for the moment only.
    static QStringList sheetNames(const QString &path, QString *error = nullptr, bool *unanswered = nullptr);
    // The sheet's cells; with rows of 0 or more, only the header and that
    // many rows (a preview: an .xls is read no further than they reach, an
    // .xlsx whole, its other cells counted as the binding counts them).
    // With a sink,
    // the rows go to it as they are built (table keeps the header only).
    // With a progress, the reading steps it as it goes and stops at a step
    // that is cancelled: false, without a reason.
    static bool readSheet(const QString &path, const QString &sheet, TableData *table, QString *error = nullptr,
                          int rows = -1, TableData::RowSink *sink = nullptr, bool *unanswered = nullptr,
                          RowProgress *progress = nullptr);
};
