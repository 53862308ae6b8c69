#pragma once

// Writes .xls workbooks for the tests, record by record, as Excel 97-2003
// (BIFF8) or Excel 95 (BIFF5) writes them: what no other writer at hand
// stores (a formula's result and the text that follows it, booleans and
// errors, long texts carried on in CONTINUE records, chart sheets, no
// CODEPAGE record), and workbooks broken on purpose. The workbook stream
// goes into a compound file of 512-byte sectors (with the extra lists of
// its allocation table that a large one needs).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <QVector>
#include <QtEndian>

#include <cstring>

namespace BiffWriter {

inline QByteArray u8(int value)
{
    return QByteArray(1, char(value));
}

inline QByteArray u16(int value)
{
    char bytes[2];
    qToLittleEndian(quint16(value), bytes);
    return QByteArray(bytes, 2);
}

inline QByteArray u32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

inline QByteArray f64(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    return QByteArray(bytes, 8);
}

inline QByteArray record(int id, const QByteArray &data)
{
    return u16(id) + u16(data.size()) + data;
}

inline bool fitsLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// Characters of a BIFF8 string, one byte each where all fit, else two.
inline QByteArray characters(const QString &text, bool wide)
{
    QByteArray out;
    for (const QChar c : text)
        out += wide ? u16(c.unicode()) : u8(c.unicode());
    return out;
}

// A record whose data ends in a BIFF8 string (head, then the string's
// count, its flag byte and its characters), carried on in CONTINUE records
// of at most limit bytes, each part of the characters preceded by its own
// flag byte.
inline QByteArray continuedString(int id, const QByteArray &head, const QString &text, int limit = 8224)
{
    const bool wide = !fitsLatin1(text);
    const int size = wide ? 2 : 1;
    QByteArray out;
    QByteArray data = head + u16(text.size()) + u8(wide ? 1 : 0);
    int done = 0;
    int recordId = id;
    while (true) {
        const int room = (limit - data.size()) / size;
        const int take = qMin(room, text.size() - done);
        data += characters(text.mid(done, take), wide);
        done += take;
        out += record(recordId, data);
        if (done >= text.size())
            break;
        recordId = 0x003C;
        data = u8(wide ? 1 : 0);
    }
    return out;
}

inline QByteArray bytesIn(const QString &text, int codePage)
{
    QTextCodec *codec = QTextCodec::codecForName(codePage == 1252 ? QByteArray("windows-1252")
                                                                   : "windows-" + QByteArray::number(codePage));
    return codec ? codec->fromUnicode(text) : text.toLatin1();
}

// Cell records.
inline QByteArray place(int row, int column, int xf)
{
    return u16(row) + u16(column) + u16(xf);
}

inline QByteArray number(int row, int column, int xf, double value)
{
    return record(0x0203, place(row, column, xf) + f64(value));
}

// The RK form of a number, when it has one: an integer of 30 bits, the
// high 30 bits of a double, either divided by 100; 0 otherwise (0 is no RK
// of any use: it holds the double 0 and is written as NUMBER here).
inline quint32 rkOf(double value)
{
    for (const bool hundredths : {false, true}) {
        const double v = hundredths ? value * 100 : value;
        if (v == double(qint64(v)) && v >= -(1 << 29) && v < (1 << 29) && (!hundredths || v / 100 == value))
            return (quint32(qint32(v)) << 2) | 2u | (hundredths ? 1u : 0u);
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        if ((bits & 0x3FFFFFFFFull) == 0 && v != 0) {
            double back;
            const quint64 high = bits & 0xFFFFFFFC00000000ull;
            std::memcpy(&back, &high, sizeof back);
            if ((hundredths ? back / 100 : back) == value)
                return quint32(bits >> 32) | (hundredths ? 1u : 0u);
        }
    }
    return 0;
}

inline QByteArray rk(int row, int column, int xf, quint32 rkValue)
{
    return record(0x027E, place(row, column, xf) + u32(rkValue));
}

// Cells side by side from column: each its format and RK number.
inline QByteArray mulRk(int row, int column, const QVector<QPair<int, quint32>> &cells)
{
    QByteArray data = u16(row) + u16(column);
    for (const auto &cell : cells)
        data += u16(cell.first) + u32(cell.second);
    return record(0x00BD, data + u16(column + cells.size() - 1));
}

inline QByteArray labelSst(int row, int column, int xf, int index)
{
    return record(0x00FD, place(row, column, xf) + u32(quint32(index)));
}

inline QByteArray label(int row, int column, int xf, const QString &text, bool biff8 = true, int codePage = 1252)
{
    if (biff8)
        return continuedString(0x0204, place(row, column, xf), text);
    const QByteArray bytes = bytesIn(text, codePage);
    return record(0x0204, place(row, column, xf) + u16(bytes.size()) + bytes);
}

inline QByteArray boolErr(int row, int column, int xf, int value, bool error)
{
    return record(0x0205, place(row, column, xf) + u8(value) + u8(error ? 1 : 0));
}

inline QByteArray blank(int row, int column, int xf)
{
    return record(0x0201, place(row, column, xf));
}

// A formula (its expression a reference to A1) and its stored result.
inline QByteArray formula(int row, int column, int xf, const QByteArray &result)
{
    const QByteArray expression = u8(0x44) + u16(0) + u16(0xC000); // tRefV A1
    return record(0x0006, place(row, column, xf) + result + u16(0) + u32(0) + u16(expression.size()) + expression);
}

inline QByteArray formulaNumber(int row, int column, int xf, double value)
{
    return formula(row, column, xf, f64(value));
}

// A text result: its STRING record follows (carried on where it is long).
inline QByteArray formulaText(int row, int column, int xf, const QString &text, bool biff8 = true,
                              int codePage = 1252)
{
    const QByteArray result = u8(0) + QByteArray(5, '\0') + u16(0xFFFF);
    if (!biff8) {
        const QByteArray bytes = bytesIn(text, codePage);
        return formula(row, column, xf, result) + record(0x0207, u16(bytes.size()) + bytes);
    }
    return formula(row, column, xf, result) + continuedString(0x0207, QByteArray(), text);
}

inline QByteArray formulaFlag(int row, int column, int xf, bool value)
{
    return formula(row, column, xf, u8(1) + u8(0) + u8(value ? 1 : 0) + QByteArray(3, '\0') + u16(0xFFFF));
}

inline QByteArray formulaError(int row, int column, int xf, int code)
{
    return formula(row, column, xf, u8(2) + u8(0) + u8(code) + QByteArray(3, '\0') + u16(0xFFFF));
}

inline QByteArray formulaEmpty(int row, int column, int xf)
{
    return formula(row, column, xf, u8(3) + QByteArray(5, '\0') + u16(0xFFFF));
}

// Error codes as Excel writes them.
inline int errorCode(const QString &text)
{
    static const QStringList texts{QStringLiteral("#NULL!"), QStringLiteral("#DIV/0!"), QStringLiteral("#VALUE!"),
                                   QStringLiteral("#REF!"),  QStringLiteral("#NAME?"),  QStringLiteral("#NUM!"),
                                   QStringLiteral("#N/A")};
    static const int codes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A};
    return codes[texts.indexOf(text)];
}

struct Sheet
{
    QString name;
    int type = 0;       // 0 a worksheet, 2 a chart sheet
    QByteArray records; // between its BOF and EOF
};

// Whether the records hold one of that kind.
inline bool holds(const QByteArray &records, int id)
{
    for (int at = 0; at + 4 <= records.size();) {
        const auto *p = reinterpret_cast<const uchar *>(records.constData() + at);
        if (qFromLittleEndian<quint16>(p) == id)
            return true;
        at += 4 + qFromLittleEndian<quint16>(p + 2);
    }
    return false;
}

// A workbook: its globals, then its sheets.
struct Book
{
    bool biff8 = true;
    bool date1904 = false;
    int codePage = 1200; // -1: no CODEPAGE record
    QStringList formats; // codes of formats firstFormat, firstFormat + 1, ...
    // The number of the workbook's first format of its own: 164 as Excel
    // numbers them, 50 as Gnumeric does (where Excel has built-in dates).
    int firstFormat = 164;
    QVector<int> xfFormats{0, 14, 20, 164, 165};
    QStringList strings; // the shared strings (BIFF8)
    QVector<Sheet> sheets;
    int limit = 8224; // the most data one record of the shared strings holds
    QByteArray extraGlobals; // records put in before the sheets' entries

    QByteArray sharedStrings() const
    {
        // Each string's head (count and flag byte) in one record; its
        // characters carried on where the record is full.
        QVector<QByteArray> parts{u32(quint32(strings.size())) + u32(quint32(strings.size()))};
        for (const QString &text : strings) {
            const bool wide = !fitsLatin1(text);
            const int size = wide ? 2 : 1;
            if (parts.last().size() + 3 > limit)
                parts << QByteArray();
            parts.last() += u16(text.size()) + u8(wide ? 1 : 0);
            int done = 0;
            while (done < text.size()) {
                int room = (limit - parts.last().size()) / size;
                if (room <= 0) {
                    parts << u8(wide ? 1 : 0);
                    room = (limit - 1) / size;
                }
                const int take = qMin(room, text.size() - done);
                parts.last() += characters(text.mid(done, take), wide);
                done += take;
            }
        }
        QByteArray out;
        for (int i = 0; i < parts.size(); ++i)
            out += record(i == 0 ? 0x00FC : 0x003C, parts.at(i));
        return out;
    }

    QByteArray stream() const
    {
        const int version = biff8 ? 0x0600 : 0x0500;
        QByteArray globals = record(0x0809, u16(version) + u16(0x0005) + (biff8 ? QByteArray(12, '\0') : QByteArray(4, '\0')));
        if (codePage >= 0)
            globals += record(0x0042, u16(codePage));
        globals += record(0x0022, u16(date1904 ? 1 : 0));
        // Every format of the workbook's own that a cell format names is
        // there: those not given show numbers as they are ("General").
        QStringList codes = formats;
        for (const int format : xfFormats) {
            while (format >= 164 && format >= firstFormat + codes.size())
                codes << QStringLiteral("General");
        }
        for (int i = 0; i < codes.size(); ++i) {
            if (biff8) {
                globals += continuedString(0x041E, u16(firstFormat + i), codes.at(i));
            } else {
                const QByteArray bytes = codes.at(i).toLatin1();
                globals += record(0x041E, u16(firstFormat + i) + u8(bytes.size()) + bytes);
            }
        }
        for (const int format : xfFormats)
            globals += record(0x00E0, u16(0) + u16(format) + QByteArray(biff8 ? 16 : 12, '\0'));
        globals += extraGlobals;
        // The sheets' entries, their offsets filled in below.
        QVector<int> entries;
        for (const Sheet &sheet : sheets) {
            entries << globals.size();
            QByteArray name;
            if (biff8) {
                const bool wide = !fitsLatin1(sheet.name);
                name = u8(sheet.name.size()) + u8(wide ? 1 : 0) + characters(sheet.name, wide);
            } else {
                const QByteArray bytes = bytesIn(sheet.name, codePage < 0 ? 1252 : codePage);
                name = u8(bytes.size()) + bytes;
            }
            globals += record(0x0085, u32(0) + u8(0) + u8(sheet.type) + name);
        }
        if (biff8 && !strings.isEmpty())
            globals += sharedStrings();
        globals += record(0x000A, QByteArray());
        QByteArray out = globals;
        for (int i = 0; i < sheets.size(); ++i) {
            const QByteArray offset = u32(quint32(out.size()));
            out.replace(entries.at(i) + 4, 4, offset);
            const int kind = sheets.at(i).type == 2 ? 0x0020 : 0x0010;
            out += record(0x0809, u16(version) + u16(kind) + (biff8 ? QByteArray(12, '\0') : QByteArray(4, '\0')));
            // A worksheet's area (every writer writes one): the whole
            // sheet, where its records give none of their own.
            if (sheets.at(i).type == 0 && !holds(sheets.at(i).records, 0x0200))
                out += record(0x0200, (biff8 ? u32(0) + u32(65536) : u16(0) + u16(0xFFFF)) + u16(0) + u16(0xFFFF)
                                          + u16(0));
            out += sheets.at(i).records;
            out += record(0x000A, QByteArray());
        }
        return out;
    }
};

// A row of a sheet written as spreadsheet programs write one: its cell
// records, and the first column and one past the last that its ROW record
// declares.
struct Row
{
    int row = 0;
    int first = 0;
    int end = 0;
    QByteArray cells;
};

// A sheet as the spreadsheet programs write it.
struct OfficeSheet
{
    QString name;
    QVector<Row> rows;
    int columns = 0; // one past the last column of the sheet's area
};

// A workbook (Excel 97-2003) laid out as LibreOffice Calc writes one: the
// globals' settings, fonts, number formats (the currency ones and the
// workbook's own from 164), cell formats, styles and palette, the sheets'
// entries, the shared strings carried on in CONTINUE records with their
// index; each sheet's settings, page setup and column widths, its area,
// its rows in blocks of 32 (the ROW records, then the cells), its window
// and selection, and records of kinds read nowhere (the printer's
// settings, a sheet's colour). With rowIndex, each block ends in a DBCELL
// pointing back at its rows, all listed by the sheet's INDEX, as Excel
// writes them; LibreOffice writes neither.
inline QByteArray officeStream(const QStringList &strings, const QStringList &formats, const QVector<int> &xfFormats,
                               const QVector<OfficeSheet> &sheets, bool rowIndex = false)
{
    const auto bof = [](int kind) {
        return record(0x0809, u16(0x0600) + u16(kind) + u16(0x0DBB) + u16(0x07CC) + u32(0x000100C1) + u32(0x00000406));
    };
    const auto unicodeText = [](const QString &text) {
        const bool wide = !fitsLatin1(text);
        return u16(text.size()) + u8(wide ? 1 : 0) + characters(text, wide);
    };
    QByteArray globals = bof(0x0005);
    globals += record(0x00E1, u16(1200)) + record(0x00C1, u16(0)) + record(0x00E2, QByteArray());
    globals += record(0x005C, (u16(9) + u8(0) + QByteArray("LibreOffi")).leftJustified(112, ' '));
    globals += record(0x0042, u16(1200)) + record(0x0161, u16(0));
    QByteArray tabs;
    for (int i = 0; i < sheets.size(); ++i)
        tabs += u16(i + 1);
    globals += record(0x013D, tabs) + record(0x009C, u16(14));
    for (const int id : {0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC, 0x0040, 0x008D})
        globals += record(id, u16(0));
    globals += record(0x003D, u16(0x0168) + u16(0x001E) + u16(0x4000) + u16(0x2000) + u16(0x0038) + u16(0)
                                  + u16(0) + u16(1) + u16(0x0258));
    globals += record(0x0022, u16(0)) + record(0x000E, u16(1)) + record(0x01B7, u16(0)) + record(0x00DA, u16(0));
    const QStringList fonts{QStringLiteral("Arial"), QStringLiteral("Arial"), QStringLiteral("Arial"),
                            QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")};
    for (const QString &font : fonts) {
        const bool wide = !fitsLatin1(font);
        globals += record(0x0031, u16(200) + u16(0) + u16(0x7FFF) + u16(400) + u16(0) + u8(0) + u8(0) + u8(0)
                                      + u8(0) + u8(font.size()) + u8(wide ? 1 : 0) + characters(font, wide));
    }
    const QStringList currency{QStringLiteral("\"$\"#,##0_);\\(\"$\"#,##0\\)"),
                               QStringLiteral("\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)"),
                               QStringLiteral("\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"),
                               QStringLiteral("\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)")};
    for (int i = 0; i < currency.size(); ++i)
        globals += record(0x041E, u16(5 + i) + unicodeText(currency.at(i)));
    for (int i = 0; i < formats.size(); ++i)
        globals += record(0x041E, u16(164 + i) + unicodeText(formats.at(i)));
    // The style formats LibreOffice writes first, then the cells'.
    for (int i = 0; i < 15; ++i)
        globals += record(0x00E0, u16(i % 5) + u16(0) + u16(0xFFF5) + u16(0x20) + QByteArray(12, '\0'));
    for (const int format : xfFormats)
        globals += record(0x00E0, u16(0) + u16(format) + u16(0x0001) + u16(0x20) + QByteArray(12, '\0'));
    globals += record(0x0293, u16(0x8010) + u8(3) + u8(0xFF)) + record(0x0293, u16(0x8000) + u8(0) + u8(0xFF));
    globals += record(0x0293, u16(0x0011) + unicodeText(QStringLiteral("Accent")));
    QByteArray palette = u16(56);
    for (int i = 0; i < 56; ++i)
        palette += u32(quint32(i * 0x040404));
    globals += record(0x0092, palette) + record(0x0160, u16(0));
    QVector<int> entries;
    for (const OfficeSheet &sheet : sheets) {
        entries << globals.size();
        const bool wide = !fitsLatin1(sheet.name);
        globals += record(0x0085, u32(0) + u8(0) + u8(0) + u8(sheet.name.size()) + u8(wide ? 1 : 0)
                                       + characters(sheet.name, wide));
    }
    globals += record(0x008C, u16(1) + u16(49));
    Book table;
    table.strings = strings;
    table.limit = 1024; // carried on in CONTINUE records, as a long table is
    globals += table.sharedStrings();
    QByteArray buckets = u16(8);
    for (int i = 0; i < (strings.size() + 7) / 8; ++i)
        buckets += u32(0) + u16(0) + u16(0);
    globals += record(0x00FF, buckets) + record(0x000A, QByteArray());

    QByteArray out = globals;
    for (int s = 0; s < sheets.size(); ++s) {
        const OfficeSheet &sheet = sheets.at(s);
        out.replace(entries.at(s) + 4, 4, u32(quint32(out.size())));
        const int sheetAt = out.size();
        QByteArray head = bof(0x0010);
        const int indexAt = head.size();
        const int blocks = (sheet.rows.size() + 31) / 32;
        if (rowIndex)
            head += record(0x020B, QByteArray(16 + 4 * blocks, '\0'));
        for (const int id : {0x000D, 0x000C, 0x000F, 0x0011})
            head += record(id, u16(id == 0x000C ? 100 : 1));
        head += record(0x0010, f64(0.001)) + record(0x005F, u16(1)) + record(0x002A, u16(0))
                + record(0x002B, u16(0)) + record(0x0082, u16(1)) + record(0x0080, u16(0) + u16(0) + u16(0) + u16(0))
                + record(0x0225, u16(0) + u16(0x00FF)) + record(0x0081, u16(0x04C1)) + record(0x0014, unicodeText(QStringLiteral("&A")))
                + record(0x0015, unicodeText(QStringLiteral("Page &P"))) + record(0x0083, u16(0))
                + record(0x0084, u16(0));
        for (const int id : {0x0026, 0x0027, 0x0028, 0x0029})
            head += record(id, f64(0.7875));
        // The printer's own settings (as Excel keeps them): a record of
        // a size only its data tells, read nowhere.
        QByteArray printer = characters(QStringLiteral("Office Printer"), true).leftJustified(64, '\0') + u16(0x0401)
                             + u16(0x0600) + u16(156) + u16(48) + u32(0x0000FF53);
        printer = printer.leftJustified(156, '\0');
        for (int i = 0; i < 48; ++i)
            printer += u8(i * 7 + 3);
        head += record(0x004D, u16(0) + printer);
        head += record(0x00A1, u16(9) + u16(100) + u16(1) + u16(1) + u16(1) + u16(0x0083) + u16(300) + u16(300)
                                   + f64(0.5) + f64(0.5) + u16(1));
        const int defColumnWidthAt = head.size();
        head += record(0x0055, u16(8));
        for (int c = 0; c < sheet.columns; c += 3)
            head += record(0x007D, u16(c) + u16(qMin(c + 2, sheet.columns - 1)) + u16(2340) + u16(15) + u16(0)
                                       + u16(0));
        head += record(0x0200, u32(sheet.rows.isEmpty() ? 0 : quint32(sheet.rows.first().row))
                                   + u32(sheet.rows.isEmpty() ? 0 : quint32(sheet.rows.last().row + 1)) + u16(0)
                                   + u16(sheet.columns) + u16(0));
        // The index: the rows' range, where DEFCOLWIDTH is, each block's DBCELL.
        QByteArray index = u32(0) + u32(sheet.rows.isEmpty() ? 0 : quint32(sheet.rows.first().row))
                           + u32(sheet.rows.isEmpty() ? 0 : quint32(sheet.rows.last().row + 1))
                           + u32(quint32(sheetAt + defColumnWidthAt));
        QByteArray body;
        for (int b = 0; b < blocks; ++b) {
            const int blockAt = sheetAt + head.size() + body.size();
            const QVector<Row> rows = sheet.rows.mid(b * 32, 32);
            for (const Row &row : rows)
                body += record(0x0208, u16(row.row) + u16(row.first) + u16(row.end) + u16(0x00FF) + u16(0)
                                           + u16(0) + u32(0x000F0100));
            QVector<int> cellsAt;
            for (const Row &row : rows) {
                cellsAt << sheetAt + head.size() + body.size();
                body += row.cells;
            }
            if (!rowIndex)
                continue;
            const int dbcellAt = sheetAt + head.size() + body.size();
            QByteArray dbcell = u32(quint32(dbcellAt - blockAt));
            // The first row's cells from the second ROW record, each
            // next row's from the first cell of the row before.
            int from = blockAt + 20;
            for (const int at : qAsConst(cellsAt)) {
                dbcell += u16(at - from);
                from = at;
            }
            body += record(0x00D7, dbcell);
            index += u32(quint32(dbcellAt));
        }
        if (rowIndex)
            head.replace(indexAt + 4, index.size(), index);
        out += head + body;
        out += record(0x023E, u16(0x06B6) + u16(0) + u16(0) + u16(64) + u16(0) + u16(0) + u16(0) + u32(0));
        out += record(0x0862, u16(0x0862) + QByteArray(10, '\0') + u32(0x28) + u32(0x7F) + u32(0));
        out += record(0x001D, u8(3) + u16(0) + u16(0) + u16(0) + u16(1) + u16(0) + u16(0) + u8(0) + u8(0));
        out += record(0x000A, QByteArray());
    }
    return out;
}

// A compound file of 512-byte sectors holding the stream under name (the
// stream first, then its allocation table, its extra lists and the
// directory).
inline QByteArray compoundFile(const QByteArray &stream, const QString &name = QStringLiteral("Workbook"))
{
    constexpr quint32 kEnd = 0xFFFFFFFEu;
    constexpr quint32 kFree = 0xFFFFFFFFu;
    // At least the size below which a stream goes into the mini stream.
    QByteArray data = stream;
    if (data.size() < 4096)
        data.append(QByteArray(4096 - data.size(), '\0'));
    const quint32 streamSectors = quint32((data.size() + 511) / 512);
    data.append(QByteArray(int(streamSectors * 512 - quint32(data.size())), '\0'));
    // The table's sectors, and the lists (127 entries each) of those past
    // the header's 109.
    quint32 fatSectors = 1;
    quint32 listSectors = 0;
    for (;;) {
        listSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
        const quint32 total = streamSectors + fatSectors + listSectors + 1;
        if ((total + 127) / 128 <= fatSectors)
            break;
        ++fatSectors;
    }
    const quint32 fatStart = streamSectors;
    const quint32 listStart = fatStart + fatSectors;
    const quint32 directory = listStart + listSectors;
    QVector<quint32> fat(int(fatSectors * 128), kFree);
    for (quint32 s = 0; s < streamSectors; ++s)
        fat[int(s)] = s + 1 < streamSectors ? s + 1 : kEnd;
    for (quint32 s = 0; s < fatSectors; ++s)
        fat[int(fatStart + s)] = 0xFFFFFFFDu;
    for (quint32 s = 0; s < listSectors; ++s)
        fat[int(listStart + s)] = 0xFFFFFFFCu;
    fat[int(directory)] = kEnd;

    QByteArray header = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(16, '\0');
    header += u16(0x3E) + u16(3) + u16(0xFFFE) + u16(9) + u16(6) + QByteArray(6, '\0');
    header += u32(0) + u32(fatSectors) + u32(directory) + u32(0) + u32(4096) + u32(kEnd) + u32(0);
    header += u32(listSectors ? listStart : kEnd) + u32(listSectors);
    for (quint32 i = 0; i < 109; ++i)
        header += u32(i < fatSectors ? fatStart + i : kFree);

    QByteArray out = header + data;
    for (const quint32 entry : fat)
        out += u32(entry);
    for (quint32 l = 0; l < listSectors; ++l) {
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 n = 109 + l * 127 + i;
            out += u32(n < fatSectors ? fatStart + n : kFree);
        }
        out += u32(l + 1 < listSectors ? listStart + l + 1 : kEnd);
    }
    const auto entry = [](const QString &entryName, int type, quint32 child, quint32 start, quint32 size) {
        QByteArray bytes;
        for (const QChar c : entryName)
            bytes += u16(c.unicode());
        const int length = entryName.isEmpty() ? 0 : bytes.size() + 2;
        bytes = bytes.leftJustified(64, '\0', true);
        bytes += u16(length) + u8(type) + u8(1) + u32(kFree) + u32(kFree) + u32(child);
        bytes += QByteArray(16, '\0') + u32(0) + QByteArray(16, '\0') + u32(start) + u32(size) + u32(0);
        return bytes;
    };
    out += entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    out += entry(name, 2, kFree, 0, quint32(stream.size() < 4096 ? 4096 : stream.size()));
    out += entry(QString(), 0, kFree, 0, 0) + entry(QString(), 0, kFree, 0, 0);
    return out;
}

} // namespace BiffWriter
