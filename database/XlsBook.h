#pragma once

#include "database/WorkbookValue.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class CompoundFile;
class QTextCodec;

// The records of a BIFF5 or BIFF8 workbook (.xls, Excel 95 to 2003), read
// from its stream in a compound file as they are needed: the workbook's
// globals (date system, code page, number formats, cell formats, shared
// strings, the sheets) once, then a sheet's cells record by record, as
// often as its reader walks them. Each cell comes as the sheet holds it
// (a number with what its format shows, a shared or an inline text, a
// boolean, an error, a formula's stored result) and value() gives what the
// spreadsheet shows for it, the same as a cell of an .xlsx shows. Every
// record is checked against the stream as it is read: a record that runs
// past the end, a record the reader takes something from (a cell, a row,
// a format, a sheet's entry, its area and index) at a length its kind
// cannot have (every kind of a known size at that size, a kind whose size
// follows from its data, such as a formula with its tokens as Excel 97 or
// Excel 95 lays them out, at the size its data gives, a boolean in 8 bytes
// or LibreOffice's 9 where records of the format follow in step), a record
// the reader takes nothing from (a user name, column widths, a pane, a
// drawing) after which records of the format (the kinds [MS-XLS] lists,
// and Excel 95's) do not follow in step at the length its writer gave it,
// or follow as well after it at its kind's own sizes (it is taken at any
// length writers give it: SheetJS's Excel 95 user name of 54 bytes), or
// whose data ends in whole records of the format it grew over, a record
// of no kind of the format, a record whose data with its CONTINUE records
// holds more than it says, a formula whose text does not follow it, a
// sheet that does not begin where the workbook says or begins as another
// kind of sheet than it says, two sheets on the same bytes, the globals
// or a sheet that ends elsewhere than where the next part begins (a reader
// out of step), a worksheet without its area (DIMENSIONS) or that does not
// hold the rows, the area (its columns counted from 0, or from 1 as
// PhpSpreadsheet writes them) and the blocks of rows its own ROW,
// DIMENSIONS, INDEX and DBCELL records declare (each block's first cell
// where its DBCELL says), a record of another kind among a sheet's cells
// (every writer writes them together), a cell that names a cell format the
// workbook lacks, a number format a cell format names that the workbook
// lacks make the workbook damaged, told so with what is wrong; chart and
// macro sheets and the charts inside a worksheet are passed over. A number
// format the workbook defines shows what its code says, whatever its number
// (Gnumeric numbers its own from 50, SheetJS from 56); a built-in one
// (numbered up to 58) what Excel's does. Depends on Qt Core only: the .xls
// helper process builds it in.
class XlsBook
{
public:
    explicit XlsBook(CompoundFile *stream);

    // Reads the globals; false with the reason (which names the file as
    // fileName) for a workbook that cannot be read.
    bool open(const QString &fileName, QString *reason);

    // The worksheets in workbook order (chart and macro sheets left out).
    QStringList worksheetNames() const;
    // The index of the worksheet of that name (case ignored), or -1.
    int worksheetIndex(const QString &name) const;

    enum CellKind : quint8 { Number, Whole, Shared, Inline, Flag, Error, Empty };
    // One cell as the sheet gives it. payload: Number and Whole the number
    // (as the bits of a double), Shared the index of the shared string,
    // Inline where its text lies in the stream, Flag 0 or 1, Error the
    // error's code.
    struct Cell
    {
        quint32 row = 0;
        quint16 column = 0;
        CellKind kind = Empty;
        quint8 shown = WorkbookValue::NumberFormat; // a WorkbookValue::Kind
        quint64 payload = 0;
        double number() const;
    };
    // An Inline cell's text, while the visit of its cell lasts; null
    // otherwise.
    const QString *visitedText() const { return m_visitedText; }
    // Whether cell is the Inline cell visited now (another one, held from
    // before, is read again from the stream).
    bool visiting(const Cell &cell) const
    {
        return m_visitedText && cell.kind == Inline && cell.payload == m_visitedAt;
    }

    // Calls visit for each cell of the worksheet in the order the sheet
    // gives them, until it returns false; false with the reason (naming the
    // sheet and the file) for a sheet that cannot be read whole, or when
    // visit returned false (reason untouched then).
    bool scan(int worksheet, const std::function<bool(const Cell &)> &visit, QString *reason);

    // What the cell shows: a number or what its format makes of it (a
    // date, a date-time, a time of day, an elapsed time), a text, a
    // boolean, an error as Excel writes it ("#DIV/0!"); null for an empty
    // text or an empty result. An Inline cell outside its visit is read
    // again from the stream; false with the reason when that fails.
    bool value(const Cell &cell, QVariant *value, QString *reason);
    // Whether value() is null, without building it.
    bool isEmpty(const Cell &cell) const;
    // The characters value() holds for a text cell; 0 for others.
    int textLength(const Cell &cell) const;

    // The text Excel shows for an error code; empty for a code it has not.
    static QString errorText(int code);

private:
    struct Judged;
    class Record;
    class Continued;
    struct Sheet
    {
        QString name;
        quint32 offset = 0;
    };

    QString damaged(const QString &what) const;
    // Reads the next record of part ("its globals", "the sheet Staff");
    // false, told as damage, at the end of the stream (noEnd), for a record
    // that runs past it, or whose length its kind cannot have.
    bool nextRecord(Record *record, const QString &part, const QString &noEnd, QString *reason) const;
    // How many of the records after record are read in step, up to
    // kInStep: records of kinds of the format, of lengths their kinds can
    // have, one after the other; kInStep where they reach the end of a
    // part; one more for a record of a kind of the format whose length its
    // kind cannot have (where the reader stopped). They are read ahead
    // through record, whose next() hands them over then.
    static constexpr int kInStep = 4;
    int inStep(Record *record) const;
    // Whether the record's data ends in whole records of the format (it
    // grew over them).
    bool swallows(const Record &record) const;
    // Whether a record the reader reads at a size common writers give its
    // kind leaves the reader in step; false, told as damage, where not.
    bool inWritersStep(Record *record, const QString &part, QString *reason) const;
    // Whether a record of a kind the reader takes nothing from is whole
    // where it is (fit: at a length its kind gives it); false, told as
    // damage, where not.
    bool passedOver(Record *record, bool fit, const QString &part, QString *reason) const;
    QString cannotBe(const Record &record, const QString &part) const;
    // Whether a record's length is one its kind can have (judged once).
    bool fits(quint16 id, const QByteArray &data, Judged *judged) const;
    bool readSharedStrings(qint64 at, QString *reason);
    bool inlineText(qint64 at, QString *text, QString *reason);
    QString sharedString(quint32 index) const;
    QString bytesText(const char *data, int length) const;

    CompoundFile *m_stream;
    QString m_fileName;
    bool m_biff8 = true;
    bool m_date1904 = false;
    QTextCodec *m_codec = nullptr;
    QVector<WorkbookValue::Kind> m_xfKinds;
    QVector<Sheet> m_sheets;
    // Where each sheet begins (charts and macros too), in order, and where
    // the stream's data ends (padding of zeros after it): a sheet ends
    // where the next one begins or at the data's end.
    QVector<quint32> m_starts;
    qint64 m_dataEnd = 0;
    // The shared strings, each kept as the workbook holds it: a length and
    // whether its characters are of two bytes, then the characters.
    QByteArray m_pool;
    QVector<quint32> m_strings; // where each starts in m_pool
    const QString *m_visitedText = nullptr;
    quint64 m_visitedAt = 0; // the record of the Inline cell visited
    QString m_visitedSheet;
};
