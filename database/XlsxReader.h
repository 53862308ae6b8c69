#pragma once

#include "database/TableData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class RowProgress;

// Reads an Office Open XML workbook (.xlsx, .xlsm) held in memory: the
// sheet names in workbook order, and one sheet's cells with their types
// (shared and inline strings, rich text, numbers, booleans, dates and times
// by their number format in the 1900 or the 1904 date system). The first row of a
// sheet holds the column names. Parts are parsed as they are inflated, and
// every byte is charged to the limits below as it is read, before the XML
// reader holds or works on it; a part that cannot be read whole makes the
// sheet unreadable.
class XlsxReader
{
public:
    // What one workbook may cost: the size one part inflates to (as the
    // zip's directory lists it), the size of all parts read for one call
    // beyond what the sheet's markup earns (BytesPerCell for each cell
    // element, with a value or not, BytesPerRow for each row element, and
    // BytesPerCharacter for each character of text its cells hold and of
    // their formulas, up to MaxFormulaCharacters of each), the characters
    // of text the cells of one sheet hold (shared strings count for each
    // cell that uses them; strings no cell uses are not kept), and the work
    // of one call: the XML elements, their attributes, the comments and
    // the processing instructions of all parts read, beyond ElementsPerCell
    // for each cell and ElementsPerRow for each row of the sheet. Whatever
    // its writer puts on a row or a cell (LibreOffice a hundred bytes of
    // attributes on each row, XlsxWriter formulas of any length) is
    // earned by it; what the budget leaves over is for the rest (styles,
    // strings no cell of the sheet shows, a sheet's settings). Strings no
    // cell uses, rows and cells without a value and formatting are passed
    // without building anything, but each of their elements costs time;
    // small files of many tiny elements meet these limits long before the
    // others. Beside them, limits no real workbook meets bound what one
    // place of a part holds: the characters of one cell
    // (TableData::MaxCellText, counted as they come), a run of text or a
    // piece of markup, the attributes of one element (MaxAttributes), the
    // namespaces in force at once (MaxNamespaces), the depth of nesting
    // (MaxDepth), the sheets (TableData::MaxSheets) and the characters of a
    // sheet name (TableData::MaxSheetName), the columns
    // (TableData::MaxColumns), the rows and columns of a sheet (1,048,576
    // and 16,384: a sheet with cells beyond them cannot be held) and the
    // parts of the package (MaxParts, told by its directory before it is
    // read); a document type declaration is refused. A workbook over one
    // of them is refused with a message that names it. The cells of a
    // sheet read whole are counted in its bytes before it is parsed (every
    // cell element, with a value or not), so that a sheet of more than
    // TableData::cellLimit() is refused before its values are built; while
    // it is parsed, the empty cells before a value count too. Numbers are
    // no text. Tests lower the Limits.
    static constexpr qint64 BytesPerCell = 64;
    static constexpr qint64 BytesPerRow = 256;
    static constexpr qint64 BytesPerCharacter = 4;
    // The longest formula Excel writes: the characters of one beyond these
    // earn nothing.
    static constexpr qint64 MaxFormulaCharacters = 8192;
    // The size one part may inflate to: what the budget allows a sheet of
    // cells cells holding text characters of text, in whole megabytes. A
    // sheet within the limits on cells and text fits whichever program
    // wrote it (they spend 35 to 140 bytes on a cell and its row), with
    // formulas of about 55 characters on each of the most cells a sheet
    // may hold as XlsxWriter writes them (25 as LibreOffice does), and
    // longer ones on fewer.
    static constexpr qint64 partSizeFor(qint64 cells, qint64 text, qint64 budget)
    {
        return (budget + BytesPerCell * cells + BytesPerCharacter * text + (1ll << 20) - 1) / (1ll << 20) * (1ll << 20);
    }
    struct Limits
    {
        qint64 workbookBudget = 64ll * 1024 * 1024;
        qint64 sheetText = 64ll * 1024 * 1024;
        qint64 partSize = partSizeFor(TableData::MaxCells, 64ll * 1024 * 1024, 64ll * 1024 * 1024);
        qint64 elements = 1000000;
    };
    static constexpr qint64 ElementsPerCell = 16;
    static constexpr qint64 ElementsPerRow = ElementsPerCell;
    // The most parts (files) a package may have.
    static constexpr int MaxParts = 10000;
    // The most attributes one element may have; a cell, a row or a sheet's
    // settings have a few dozen at the most.
    static constexpr int MaxAttributes = 128;
    // The most namespaces the open elements of a part may declare together;
    // a workbook's parts declare a dozen or two.
    static constexpr int MaxNamespaces = 256;
    // The deepest elements may nest in a part; a workbook's parts nest a
    // dozen deep at the most.
    static constexpr int MaxDepth = 256;
    // Why a part nesting elements deeper is refused.
    static QString tooDeepText(const QString &part);
    static Limits limits();
    static void setLimits(const Limits &limits);
    // The bytes the last call inflated, for tests that check where a
    // reading stopped.
    static qint64 inflatedBytes();
    // The characters of number formats the last call looked at (each
    // format once, however many styles use it), and the cells it held in
    // memory (values, and the empty cells before them in a sheet that was
    // accepted).
    static qint64 formatCharacters();
    static qint64 cellsHeld();

    // False when the bytes are no readable workbook.
    static bool sheetNames(const QByteArray &workbook, QStringList *names, QString *error = nullptr);
    // With rows of 0 or more, only the header and that many rows with
    // values are held: the sheet is read whole and its cells below them
    // are counted against the limits as the binding counts them, so that
    // a preview takes what the binding takes and refuses what it refuses.
    // With a sink,
    // the rows go to it once the sheet was read, each built as it is handed
    // on and let go of (table keeps the header only). With a progress, the
    // reading steps it as it goes (each part's bytes as they are inflated,
    // then the rows as they are handed on) and stops at a step that is
    // cancelled: false, without a reason.
    static bool readSheet(const QByteArray &workbook, const QString &sheet, TableData *table,
                          QString *error = nullptr, int rows = -1, TableData::RowSink *sink = nullptr,
                          RowProgress *progress = nullptr);

    // The text of a string value as the workbook means it: Excel writes a
    // character XML cannot hold as "_xHHHH_" (its UTF-16 code in four hex
    // digits) and an underscore that would start such a form as "_x005F_".
    static QString unescapedText(const QString &written);
};
