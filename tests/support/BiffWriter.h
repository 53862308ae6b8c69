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

// A workbook: its globals, then its sheets.
struct Book
{
    bool biff8 = true;
    bool date1904 = false;
    int codePage = 1200; // -1: no CODEPAGE record
    QStringList formats; // codes of formats 164, 165, ...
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
        for (int i = 0; i < formats.size(); ++i) {
            if (biff8) {
                globals += continuedString(0x041E, u16(164 + i), formats.at(i));
            } else {
                const QByteArray bytes = formats.at(i).toLatin1();
                globals += record(0x041E, u16(164 + i) + u8(bytes.size()) + bytes);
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
            out += sheets.at(i).records;
            out += record(0x000A, QByteArray());
        }
        return out;
    }
};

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
