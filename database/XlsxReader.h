#pragma once

#include "database/TableData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads an Office Open XML workbook (.xlsx, .xlsm) held in memory: the
// sheet names in workbook order, and one sheet's cells with their types
// (shared and inline strings, rich text, numbers, booleans, dates by their
// number format in the 1900 or the 1904 date system). The first row of a
// sheet holds the column names. Parts are parsed as they are inflated; a
// part that cannot be read whole makes the sheet unreadable.
class XlsxReader
{
public:
    // What one workbook may cost: the size one part inflates to, the size
    // of all parts read for one call, the characters of text the cells of
    // one sheet hold (shared strings count for each cell that uses them;
    // strings no cell uses are not kept), and the work of one call: the XML
    // elements of all parts read, beyond ElementsPerCell for each cell the
    // sheet keeps. Strings no cell uses, rows and cells without a value and
    // formatting are passed without building anything, but each of their
    // elements costs time; small files of many tiny elements meet this
    // limit long before the others. A workbook over one of them is refused
    // with a message that names it. Tests lower them.
    struct Limits
    {
        qint64 partSize = 256ll * 1024 * 1024;
        qint64 workbookBudget = 512ll * 1024 * 1024;
        qint64 sheetText = 64ll * 1024 * 1024;
        qint64 elements = 1000000;
    };
    static constexpr qint64 ElementsPerCell = 16;
    static Limits limits();
    static void setLimits(const Limits &limits);

    // False when the bytes are no readable workbook.
    static bool sheetNames(const QByteArray &workbook, QStringList *names, QString *error = nullptr);
    static bool readSheet(const QByteArray &workbook, const QString &sheet, TableData *table,
                          QString *error = nullptr);

    // The date a serial number stands for (1900 system with its leap-year
    // quirk, or the 1904 system); a fraction gives a date-time.
    static QVariant serialDate(double serial, bool date1904);
    // Whether a number format shows a date or a time.
    static bool isDateFormat(int numFmtId, const QString &formatCode);
};
