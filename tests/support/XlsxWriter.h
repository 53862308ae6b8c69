#pragma once

// Writes .xlsx workbooks for the tests from the XML of their sheet "Staff"
// and of its shared strings, with the styles below; and text and column
// names as a workbook writes them.

#include "core/RecordText.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

#include <zip.h>

#include <cstring>
#include <functional>

namespace XlsxWriter {

inline const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
inline const char kRootRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
inline const char kWorkbook[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Staff\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
inline const char kWorkbookRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";
// Style 1 shows a date, 2 a time of day ("h:mm"), 3 hours that may pass a
// day ("[h]:mm", a format of the workbook's own), 4 a date and a time of
// day ("yyyy-mm-dd hh:mm").
inline const char kStyles[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                       "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"[h]:mm\"/>"
                       "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd hh:mm\"/></numFmts>"
                       "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
                       "<xf numFmtId=\"20\" applyNumberFormat=\"1\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/>"
                       "<xf numFmtId=\"165\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";

// Text as a workbook writes it: the characters XML cannot hold as
// "_xHHHH_", an underscore that would start such a form as "_x005F_", and
// XML's own escapes (a CR as its reference, which a reader keeps).
inline QByteArray escaped(const QString &text)
{
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{4}")));
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool form = c == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x')
                          && text.at(i + 6) == QLatin1Char('_') && hex.match(text.mid(i + 2, 4)).hasMatch();
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("&quot;");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("&#13;");
        else if ((c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n')) || c.unicode() == 0xFFFE
                 || c.unicode() == 0xFFFF || form)
            out += QLatin1String("_x") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'))
                   + QLatin1Char('_');
        else
            out += c;
    }
    return out.toUtf8();
}

// A styles part whose cell formats, in order, show the number formats
// given: built-in ones by their number, and the workbook's own (codes)
// numbered from firstFormat (164 as Excel numbers them).
inline QByteArray styles(const QStringList &codes, int firstFormat, const QVector<int> &xfFormats)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                     "<numFmts count=\"" + QByteArray::number(codes.size()) + "\">";
    for (int i = 0; i < codes.size(); ++i)
        out += "<numFmt numFmtId=\"" + QByteArray::number(firstFormat + i) + "\" formatCode=\"" + escaped(codes.at(i))
               + "\"/>";
    out += "</numFmts><cellXfs count=\"" + QByteArray::number(xfFormats.size()) + "\">";
    for (const int format : xfFormats)
        out += "<xf numFmtId=\"" + QByteArray::number(format) + "\" applyNumberFormat=\"1\"/>";
    return out + "</cellXfs></styleSheet>";
}

inline QString columnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name;
}

// Adds the parts (names and bytes, which stay until the zip is closed);
// false, the zip discarded, where one cannot be added.
inline bool addParts(zip_t *zip, const QList<QPair<const char *, QByteArray>> &parts)
{
    for (const auto &part : parts) {
        zip_source_t *source = zip_source_buffer(zip, part.second.constData(), zip_uint64_t(part.second.size()), 0);
        if (!source || zip_file_add(zip, part.first, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    return true;
}

// The workbook of the sheet and shared strings parts given (whole XML
// documents), in the 1904 date system or not, its sheet named so, with
// the styles above or those given.
inline bool write(const QString &path, const QByteArray &sheet, const QByteArray &strings, bool date1904 = false,
                  const QString &sheetName = QStringLiteral("Staff"), const QByteArray &styleSheet = QByteArray())
{
    QByteArray workbook(kWorkbook);
    workbook.replace("name=\"Staff\"", "name=\"" + escaped(sheetName) + '"');
    if (date1904)
        workbook.replace("<sheets>", "<workbookPr date1904=\"1\"/><sheets>");
    const QList<QPair<const char *, QByteArray>> parts{
        {"[Content_Types].xml", QByteArray(kContentTypes)},
        {"_rels/.rels", QByteArray(kRootRels)},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", QByteArray(kWorkbookRels)},
        {"xl/styles.xml", styleSheet.isEmpty() ? QByteArray(kStyles) : styleSheet},
        {"xl/sharedStrings.xml", strings},
        {"xl/worksheets/sheet1.xml", sheet}};
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    return zip && addParts(zip, parts) && zip_close(zip) == 0;
}

// The bytes of a workbook's part (an entry of its zip), or empty.
inline QByteArray partOf(const QString &path, const char *name)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return QByteArray();
    QByteArray bytes;
    zip_stat_t stat;
    zip_file_t *file = nullptr;
    if (zip_stat(zip, name, 0, &stat) == 0 && (file = zip_fopen(zip, name, 0)) != nullptr) {
        bytes.resize(int(stat.size));
        if (zip_fread(file, bytes.data(), stat.size) != zip_int64_t(stat.size))
            bytes.clear();
        zip_fclose(file);
    }
    zip_discard(zip);
    return bytes;
}

// A part of a workbook made as it is written, piece by piece (a large
// sheet is never held whole): next appends the next piece and answers
// false once there is none.
class StreamedPart
{
public:
    explicit StreamedPart(std::function<bool(QByteArray *)> next)
        : m_next(std::move(next))
    {
    }

    // A zip source that reads the part; libzip frees it (and the part)
    // once it is written.
    static zip_source_t *source(zip_t *zip, std::function<bool(QByteArray *)> next)
    {
        return zip_source_function(zip, &StreamedPart::command, new StreamedPart(std::move(next)));
    }

private:
    static zip_int64_t command(void *state, void *data, zip_uint64_t length, zip_source_cmd_t cmd)
    {
        auto *part = static_cast<StreamedPart *>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_READ: {
            while (qint64(part->m_buffer.size()) - part->m_at < qint64(length) && !part->m_ended) {
                part->m_buffer.remove(0, int(part->m_at));
                part->m_at = 0;
                part->m_ended = !part->m_next(&part->m_buffer);
            }
            const qint64 n = qMin<qint64>(qint64(length), part->m_buffer.size() - part->m_at);
            std::memcpy(data, part->m_buffer.constData() + part->m_at, size_t(n));
            part->m_at += n;
            return n;
        }
        case ZIP_SOURCE_STAT: {
            auto *stat = static_cast<zip_stat_t *>(data);
            zip_stat_init(stat);
            return sizeof(*stat);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&part->m_error, data, length);
        case ZIP_SOURCE_FREE:
            delete part;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        default:
            return -1;
        }
    }

    std::function<bool(QByteArray *)> m_next;
    QByteArray m_buffer;
    qint64 m_at = 0;
    bool m_ended = false;
    zip_error_t m_error{};
};

// The sheet "Staff" as a spreadsheet program writes a large one, each row
// made as it is written: a header, then rows of numbers, formulas after
// them (each of formulaLength characters and up to formulaSpread - 1 more,
// in turn from row to row, with its stored result; a sum of the row's
// numbers, or where it has none its row number, an eighth of it in
// LibreOffice's) and styled empty cells.
// LibreOffice types every cell, writes "aca" on each formula and a hundred
// bytes of attributes on each row; XlsxWriter writes the columns a row
// spans, and no type on a number.
struct ShapedSheet
{
    enum Writer { LibreOffice, XlsxWriterShape };
    Writer writer = LibreOffice;
    int rows = 0; // below the header
    int numbers = 2;
    int formulas = 0;
    int formulaLength = 62;
    int formulaSpread = 14;
    int blanks = 0;
    QByteArray settings; // the sheet's markup before its data

    int columns() const { return numbers + formulas; }

    // Row r (0 the header) as the writer writes it.
    QByteArray row(int r) const
    {
        const QByteArray number = QByteArray::number(r + 1);
        QByteArray xml = writer == LibreOffice
                             ? "<row r=\"" + number
                                   + "\" customFormat=\"false\" ht=\"12.8\" hidden=\"false\" customHeight=\"false\" "
                                     "outlineLevel=\"0\" collapsed=\"false\">"
                             : "<row r=\"" + number + "\" spans=\"1:" + QByteArray::number(columns() + blanks) + "\">";
        for (int c = 0; c < columns(); ++c) {
            const QByteArray at = columnName(c).toLatin1() + number;
            const QByteArray typed = writer == LibreOffice ? " s=\"0\" t=\"n\"" : QByteArray();
            if (r == 0) {
                xml += "<c r=\"" + at + "\" t=\"inlineStr\"><is><t>C" + QByteArray::number(c) + "</t></is></c>";
            } else if (c < numbers) {
                xml += "<c r=\"" + at + "\"" + typed + "><v>" + QByteArray::number(qint64(r) * 100 + c) + "</v></c>";
            } else {
                // A sum of the numbers, or where there are none an eighth
                // of the row's number, made as long as wanted.
                const bool office = writer == LibreOffice;
                QByteArray formula = numbers > 0
                                         ? "SUM(A" + number + ":" + columnName(numbers - 1).toLatin1() + number + ")"
                                         : QByteArray(office ? "ROW()/8" : "ROW()");
                const int length = formulaLength + (r + c) % formulaSpread;
                while (formula.size() + 4 <= length)
                    formula += "+0*1";
                // LibreOffice writes a formula without the blanks it was
                // typed with: it ends in noughts.
                const int left = qMax(0, length - formula.size());
                if (!office)
                    formula += QByteArray(left, ' ');
                else if (left > 0)
                    formula += left == 1 ? QByteArray("0") : "+" + QByteArray(left - 1, '0');
                // Its stored result: what the formula gives as LibreOffice
                // stores it (124999.125), the value given as XlsxWriter
                // stores it (none given: 0).
                QByteArray result = QByteArray::number(qint64(r) * 100 * numbers);
                if (office && numbers > 0)
                    result = QByteArray::number(qint64(r) * 100 * numbers + numbers * (numbers - 1) / 2);
                else if (office)
                    result = RecordText::ofNumber((r + 1) / 8.0).toLatin1();
                xml += "<c r=\"" + at + "\"" + typed + "><f" + (office ? " aca=\"false\"" : "") + ">" + formula
                       + "</f><v>" + result + "</v></c>";
            }
        }
        for (int b = 0; b < blanks; ++b)
            xml += "<c r=\"" + columnName(columns() + b).toLatin1() + number + "\" s=\"1\""
                   + (writer == LibreOffice ? " t=\"n\"" : "") + "/>";
        return xml + "</row>";
    }

    // The size of the sheet's part, without writing it, where each row
    // below the header is at least as long as the one a period before it
    // (formulas of one length: a formulaSpread of 1; LibreOffice's results
    // of formulas alone, an eighth of the row's number, take a shape of
    // eight rows): rows that hold as many bytes as rows further on hold as
    // many as each row between them. -1 otherwise.
    qint64 partSize() const
    {
        if (formulaSpread != 1)
            return -1;
        const int period = writer == LibreOffice && numbers == 0 && formulas > 0 ? 8 : 1;
        qint64 size = head().size() + row(0).size() + tail().size();
        for (int first = 1; first <= qMin(rows, period); ++first) {
            // The rows first, first + period, ... up to rows.
            const int count = (rows - first) / period + 1;
            const auto at = [&](int k) { return qint64(row(first + k * period).size()); };
            const std::function<qint64(int, int, qint64, qint64)> span = [&](int from, int to, qint64 low,
                                                                            qint64 high) -> qint64 {
                if (low == high || to - from < 2)
                    return low == high ? qint64(to - from + 1) * low : low + (to > from ? high : 0);
                const int middle = from + (to - from) / 2;
                return span(from, middle, low, at(middle)) + span(middle + 1, to, at(middle + 1), high);
            };
            size += span(0, count - 1, at(0), at(count - 1));
        }
        return size;
    }

    QByteArray head() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
               + settings + "<sheetData>";
    }
    static QByteArray tail() { return "</sheetData></worksheet>"; }

    // The workbook, written piece by piece.
    bool write(const QString &path) const
    {
        int error = 0;
        zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip)
            return false;
        const QList<QPair<const char *, QByteArray>> parts{
            {"[Content_Types].xml", QByteArray(kContentTypes)},
            {"_rels/.rels", QByteArray(kRootRels)},
            {"xl/workbook.xml", QByteArray(kWorkbook)},
            {"xl/_rels/workbook.xml.rels", QByteArray(kWorkbookRels)},
            {"xl/styles.xml", QByteArray(kStyles)},
            {"xl/sharedStrings.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"}};
        if (!addParts(zip, parts))
            return false;
        const ShapedSheet shape = *this;
        int next = -1; // the part's head first
        zip_source_t *sheet = StreamedPart::source(zip, [shape, next](QByteArray *out) mutable {
            if (next > shape.rows + 1)
                return false;
            if (next < 0)
                *out += shape.head();
            else if (next <= shape.rows)
                *out += shape.row(next);
            else
                *out += tail();
            ++next;
            return true;
        });
        if (!sheet || zip_file_add(zip, "xl/worksheets/sheet1.xml", sheet, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(sheet);
            zip_discard(zip);
            return false;
        }
        return zip_close(zip) == 0;
    }
};

} // namespace XlsxWriter
