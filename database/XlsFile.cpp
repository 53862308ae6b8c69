#include "database/XlsFile.h"

#include "database/SourceFile.h"
#include "database/WorkbookValue.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <freexl.h>

#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

quint16 u16(const QByteArray &bytes, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}

quint32 u32(const QByteArray &bytes, qint64 at)
{
    return quint32(u16(bytes, at)) | quint32(u16(bytes, at + 2)) << 16;
}

// The workbook stream ("Workbook", or "Book" in older files) of a compound
// file: its bytes, and where each piece of it lies in the file.
struct Stream
{
    QByteArray bytes;
    QVector<qint64> pieces; // the file offset of each piece
    qint64 piece = 512;
    qint64 fileOffset(qint64 at) const { return pieces.at(int(at / piece)) + at % piece; }
};

// The sectors of a chain through an allocation table, each below count;
// false for a chain that leaves the table or the file, or runs in a loop.
bool chain(const QVector<quint32> &table, quint32 start, quint32 count, QVector<quint32> *out)
{
    for (quint32 s = start; s != 0xFFFFFFFEu; s = table.at(int(s))) {
        if (s >= count || int(s) >= table.size() || quint32(out->size()) >= count)
            return false;
        *out << s;
    }
    return true;
}

bool compoundStream(const QByteArray &file, Stream *out)
{
    if (file.size() < 512 || !file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return false;
    const int shift = u16(file, 0x1E);
    if ((shift != 9 && shift != 12) || u16(file, 0x20) != 6)
        return false;
    const qint64 size = qint64(1) << shift;
    const quint32 sectors = quint32((file.size() - size) / size);
    const auto sectorAt = [size](quint32 s) { return (qint64(s) + 1) * size; };
    // The allocation table: its sectors are listed in the header and in
    // a chain of further list sectors.
    QVector<quint32> fatSectors;
    for (int i = 0; i < 109; ++i) {
        const quint32 s = u32(file, 0x4C + 4 * i);
        if (s < sectors)
            fatSectors << s;
    }
    quint32 list = u32(file, 0x44);
    for (quint32 n = 0; n < u32(file, 0x48) && list < sectors; ++n) {
        if (n >= sectors)
            return false;
        for (qint64 i = 0; i + 1 < size / 4; ++i) {
            const quint32 s = u32(file, sectorAt(list) + 4 * i);
            if (s < sectors)
                fatSectors << s;
        }
        list = u32(file, sectorAt(list) + size - 4);
    }
    if (quint32(fatSectors.size()) > sectors)
        return false;
    QVector<quint32> fat;
    for (const quint32 s : qAsConst(fatSectors)) {
        for (qint64 i = 0; i < size / 4; ++i)
            fat << u32(file, sectorAt(s) + 4 * i);
    }
    QVector<quint32> directory;
    if (!chain(fat, u32(file, 0x30), sectors, &directory) || directory.isEmpty())
        return false;
    const auto entryAt = [&](int i) { return sectorAt(directory.at(int(i * 128 / size))) + i * 128 % size; };
    const int entries = int(directory.size() * size / 128);
    int found = -1;
    for (const QString &wanted : {QStringLiteral("Workbook"), QStringLiteral("Book")}) {
        for (int i = 1; i < entries && found < 0; ++i) {
            const qint64 e = entryAt(i);
            const int length = qMin<int>(u16(file, e + 0x40), 64);
            if (file.at(int(e + 0x42)) != 2 || length < 2)
                continue;
            QString name;
            for (int c = 0; c + 1 < length / 2; ++c)
                name += QChar(u16(file, e + 2 * c));
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                found = i;
        }
    }
    if (found < 0)
        return false;
    const qint64 streamSize = u32(file, entryAt(found) + 0x78);
    const quint32 start = u32(file, entryAt(found) + 0x74);
    QVector<quint32> pieces;
    if (streamSize < u32(file, 0x38)) {
        // In the mini stream (the root entry's chain), in pieces of 64
        // bytes whose chains its own table holds.
        QVector<quint32> container;
        QVector<quint32> tableSectors;
        if (!chain(fat, u32(file, entryAt(0) + 0x74), sectors, &container)
            || !chain(fat, u32(file, 0x3C), sectors, &tableSectors))
            return false;
        QVector<quint32> miniFat;
        for (const quint32 s : qAsConst(tableSectors)) {
            for (qint64 i = 0; i < size / 4; ++i)
                miniFat << u32(file, sectorAt(s) + 4 * i);
        }
        const quint32 miniSectors = quint32(container.size() * size / 64);
        if (!chain(miniFat, start, miniSectors, &pieces))
            return false;
        out->piece = 64;
        for (const quint32 m : qAsConst(pieces))
            out->pieces << sectorAt(container.at(int(m * 64 / size))) + m * 64 % size;
    } else {
        if (!chain(fat, start, sectors, &pieces))
            return false;
        out->piece = size;
        for (const quint32 s : qAsConst(pieces))
            out->pieces << sectorAt(s);
    }
    if (qint64(out->pieces.size()) * out->piece < streamSize)
        return false;
    out->bytes.reserve(int(streamSize));
    for (qint64 at = 0; at < streamSize; at += out->piece) {
        const qint64 from = out->fileOffset(at);
        const qint64 length = qMin(out->piece, streamSize - at);
        if (from + length > file.size())
            return false;
        out->bytes.append(file.constData() + from, int(length));
    }
    return true;
}

// What the workbook stream of a BIFF5 or BIFF8 workbook says of its cells'
// formats: the date system, what each cell format (XF) shows, where each
// XF names its number format, and where each sheet begins.
struct Globals
{
    bool date1904 = false;
    QVector<WorkbookValue::Kind> xfKinds;
    QVector<qint64> xfFormatAt;
    QVector<quint32> sheetAt;
};

// Calls record(id, offset of the data, length) for each record from at up
// to the first end of file record; false where a record runs past the end.
template<typename Record>
bool forRecords(const QByteArray &stream, qint64 at, Record record)
{
    while (at + 4 <= stream.size()) {
        const quint16 id = u16(stream, at);
        const qint64 length = u16(stream, at + 2);
        if (at + 4 + length > stream.size())
            return false;
        if (id == 0x000A)
            return true;
        if (!record(id, at + 4, length))
            return false;
        at += 4 + length;
    }
    return false;
}

bool readGlobals(const QByteArray &stream, Globals *globals)
{
    if (stream.size() < 8 || u16(stream, 0) != 0x0809 || u16(stream, 2) < 4)
        return false;
    const quint16 version = u16(stream, 4);
    if (version != 0x0600 && version != 0x0500)
        return false;
    const bool biff8 = version == 0x0600;
    QHash<int, QString> codes;
    QVector<int> formats;
    const bool read = forRecords(stream, u16(stream, 2) + 4, [&](quint16 id, qint64 at, qint64 length) {
        switch (id) {
        case 0x002F: // the workbook is encrypted: its records cannot be read here
            return false;
        case 0x0022:
            globals->date1904 = length >= 2 && u16(stream, at) == 1;
            break;
        case 0x00E0:
            if (length < 4)
                return false;
            formats << u16(stream, at + 2);
            globals->xfFormatAt << at + 2;
            break;
        case 0x0085:
            if (length < 4)
                return false;
            globals->sheetAt << u32(stream, at);
            break;
        case 0x041E: {
            if (length < 3)
                return false;
            QString code;
            if (biff8 && length >= 5) {
                const qint64 count = u16(stream, at + 2);
                const bool wide = stream.at(int(at + 4)) & 1;
                const qint64 available = wide ? (length - 5) / 2 : length - 5;
                for (qint64 i = 0; i < qMin(count, available); ++i)
                    code += QChar(wide ? u16(stream, at + 5 + 2 * i) : uchar(stream.at(int(at + 5 + i))));
            } else if (!biff8) {
                code = QString::fromLatin1(stream.constData() + at + 3,
                                           int(qMin<qint64>(uchar(stream.at(int(at + 2))), length - 3)));
            }
            codes.insert(u16(stream, at), code);
            break;
        }
        default:
            break;
        }
        return true;
    });
    if (!read)
        return false;
    for (const int format : qAsConst(formats))
        globals->xfKinds << WorkbookValue::formatKind(format, codes.value(format));
    return true;
}

// What the number cells of the sheet whose records begin at at show, by
// their place (row << 16 | column); cells of plain numbers are left out.
// False when no sheet begins there.
bool readSheetKinds(const QByteArray &stream, const Globals &globals, quint32 at,
                    QHash<quint32, WorkbookValue::Kind> *kinds)
{
    if (qint64(at) + 4 > stream.size() || u16(stream, at) != 0x0809)
        return false;
    const auto place = [&](qint64 row, qint64 column, int xf) {
        const quint32 key = quint32(row) << 16 | quint32(column & 0xFFFF);
        const WorkbookValue::Kind kind = globals.xfKinds.value(xf, WorkbookValue::NumberFormat);
        if (kind == WorkbookValue::NumberFormat)
            kinds->remove(key);
        else
            kinds->insert(key, kind);
    };
    // A sheet cut short keeps the cells before the cut, as FreeXL does.
    forRecords(stream, at + 4 + u16(stream, at + 2), [&](quint16 id, qint64 data, qint64 length) {
        if ((id == 0x0203 && length >= 14) || (id == 0x027E && length >= 10)) {
            place(u16(stream, data), u16(stream, data + 2), u16(stream, data + 4));
        } else if (id == 0x00BD && length >= 6) {
            qint64 column = u16(stream, data + 2);
            for (qint64 off = 4; off + 6 < length; off += 6)
                place(u16(stream, data), column++, u16(stream, data + off));
        }
        return true;
    });
    return true;
}

// An open workbook, closed when it goes. Only a regular file is opened,
// without blocking; FreeXL, which opens files by name, is then given the
// name of the open file itself, so that it reads the file that was checked.
//
// FreeXL turns the numbers of date and time cells into texts of its own,
// which lose the number (fractions of a second, the days of an elapsed
// time) and miss the century rule of leap years, day by day for a far
// date. So for a BIFF5 or BIFF8 workbook it reads a copy (in memory) in
// which every cell format shows a plain number, and each number cell's
// format is looked up here: kindAt() tells what it shows, and
// WorkbookValue makes the cell's value of the number, as for an .xlsx.
// A workbook whose records are not followed so is read as it stands, and
// a sheet of it that holds dates or times is refused.
class XlsHandle
{
public:
    explicit XlsHandle(const QString &path)
    {
        if (!SourceFile::open(path, &m_file, &m_error))
            return;
        QByteArray name = QFile::encodeName(path);
        if (QFile::exists(QStringLiteral("/proc/self/fd"))) {
            name = "/proc/self/fd/" + QByteArray::number(m_file.handle());
            if (plainCopy())
                name = "/proc/self/fd/" + QByteArray::number(m_copy);
        }
        // FreeXL gives up a workbook whose sheets claim more cells than
        // the helper's memory holds either with its error of memory or, as
        // a "success" without a workbook.
        int status = freexl_open(name.constData(), &m_handle);
        unsigned int count = 0;
        if (status == FREEXL_OK && m_handle && m_copy >= 0
            && (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK
                || count != unsigned(m_globals.sheetAt.size()))) {
            // The sheets FreeXL found are not those read here.
            freexl_close(m_handle);
            m_handle = nullptr;
            m_scanned = false;
            name = "/proc/self/fd/" + QByteArray::number(m_file.handle());
            status = freexl_open(name.constData(), &m_handle);
        }
        if (status == FREEXL_OK && m_handle)
            return;
        m_handle = nullptr;
        if (status == FREEXL_OK || status == FREEXL_INSUFFICIENT_MEMORY) {
            m_error = QStringLiteral("The workbook %1 cannot be opened within the %2 MB of memory the .xls reader "
                                     "may use: one of its sheets claims more cells than that holds.")
                          .arg(QFileInfo(path).fileName())
                          .arg(XlsFile::HelperMemory >> 20);
        } else {
            m_error = QStringLiteral("The file is no readable workbook.");
        }
    }
    ~XlsHandle()
    {
        if (m_handle)
            freexl_close(m_handle);
        if (m_copy >= 0)
            ::close(m_copy);
    }
    XlsHandle(const XlsHandle &) = delete;
    XlsHandle &operator=(const XlsHandle &) = delete;

    const void *get() const { return m_handle; }
    // Why get() is null.
    QString error() const { return m_error; }

    bool date1904() const { return m_globals.date1904; }
    // Reads what the number cells of the sheet show; false when its records
    // cannot be read.
    bool selectKinds(int sheet)
    {
        m_kinds.clear();
        return m_scanned && sheet >= 0 && sheet < m_globals.sheetAt.size()
               && readSheetKinds(m_stream.bytes, m_globals, m_globals.sheetAt.at(sheet), &m_kinds);
    }
    WorkbookValue::Kind kindAt(unsigned int row, unsigned short column) const
    {
        return m_kinds.value(row << 16 | column, WorkbookValue::NumberFormat);
    }

private:
    // Writes the copy whose cell formats all show plain numbers.
    bool plainCopy()
    {
        constexpr qint64 kLargest = 48ll * 1024 * 1024;
        if (m_file.size() > kLargest)
            return false;
        QByteArray file = m_file.readAll();
        if (!m_file.seek(0) || file.size() != m_file.size() || !compoundStream(file, &m_stream)
            || !readGlobals(m_stream.bytes, &m_globals))
            return false;
        for (const qint64 at : qAsConst(m_globals.xfFormatAt)) {
            for (qint64 i = 0; i < 2; ++i)
                file[int(m_stream.fileOffset(at + i))] = 0;
        }
        m_copy = ::memfd_create("workbook", MFD_CLOEXEC);
        if (m_copy < 0)
            return false;
        for (qint64 done = 0; done < file.size();) {
            const ssize_t n = ::write(m_copy, file.constData() + done, size_t(file.size() - done));
            if (n <= 0) {
                ::close(m_copy);
                m_copy = -1;
                return false;
            }
            done += n;
        }
        m_scanned = true;
        return true;
    }

    QFile m_file;
    QString m_error;
    const void *m_handle = nullptr;
    int m_copy = -1;
    bool m_scanned = false;
    Stream m_stream;
    Globals m_globals;
    QHash<quint32, WorkbookValue::Kind> m_kinds;
};

bool names(const void *handle, QStringList *out, QString *error)
{
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        *error = QStringLiteral("The file is no readable workbook.");
        return false;
    }
    if (count > unsigned(TableData::MaxSheets)) {
        *error = TableData::tooManySheetsText();
        return false;
    }
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name) {
            *error = QStringLiteral("The file is no readable workbook.");
            return false;
        }
        const QString sheet = QString::fromUtf8(name);
        *error = TableData::sheetNameRefusal(sheet);
        if (!error->isEmpty())
            return false;
        *out << sheet;
    }
    return true;
}

QVariant cellValue(const FreeXL_CellValue &cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return qlonglong(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        // A negative zero is the zero Excel shows.
        return cell.value.double_value == 0 ? 0.0 : cell.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
        const QString text = QString::fromUtf8(cell.value.text_value);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default:
        return QVariant();
    }
}

// Cells on the wire: a tag and the value.
enum Tag : quint8 { Null = 0, Integer = 1, Real = 2, Text = 3, Day = 4, Moment = 5, Flag = 6 };

const quint32 kMagic = 0x54584c53; // "TXLS"

void writeCell(QDataStream &out, const QVariant &cell)
{
    switch (cell.userType()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        out << quint8(Integer) << qint64(cell.toLongLong());
        break;
    case QMetaType::Double:
        out << quint8(Real) << cell.toDouble();
        break;
    case QMetaType::Bool:
        out << quint8(Flag) << cell.toBool();
        break;
    case QMetaType::QDate:
        out << quint8(Day) << qint64(cell.toDate().toJulianDay());
        break;
    case QMetaType::QDateTime: {
        const QDateTime when = cell.toDateTime();
        out << quint8(Moment) << qint64(when.date().toJulianDay()) << qint32(when.time().msecsSinceStartOfDay());
        break;
    }
    default:
        if (cell.isNull())
            out << quint8(Null);
        else
            out << quint8(Text) << cell.toString();
        break;
    }
}

bool readCell(QDataStream &in, QVariant *cell)
{
    quint8 tag = Null;
    in >> tag;
    switch (tag) {
    case Null:
        *cell = QVariant();
        break;
    case Integer: {
        qint64 value = 0;
        in >> value;
        *cell = qlonglong(value);
        break;
    }
    case Real: {
        double value = 0;
        in >> value;
        *cell = value;
        break;
    }
    case Flag: {
        bool value = false;
        in >> value;
        *cell = value;
        break;
    }
    case Text: {
        QString value;
        in >> value;
        *cell = value;
        break;
    }
    case Day: {
        qint64 day = 0;
        in >> day;
        *cell = QDate::fromJulianDay(day);
        break;
    }
    case Moment: {
        qint64 day = 0;
        qint32 ms = 0;
        in >> day >> ms;
        if (ms < 0 || ms >= 86400000)
            return false;
        *cell = QDateTime(QDate::fromJulianDay(day), QTime(0, 0).addMSecs(ms), Qt::UTC);
        break;
    }
    default:
        return false;
    }
    return in.status() == QDataStream::Ok;
}

// Lists are written as a count and their texts; a count is checked against
// what is left before anything is held for it.
void writeTexts(QDataStream &out, const QStringList &texts)
{
    out << quint32(texts.size());
    for (const QString &text : texts)
        out << text;
}

bool readTexts(QDataStream &in, qint64 available, QStringList *texts)
{
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || qint64(count) * 4 > available)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        in >> text;
        if (in.status() != QDataStream::Ok)
            return false;
        *texts << text;
    }
    return true;
}

} // namespace

bool XlsFile::sheetNames(const QString &path, QStringList *out, QString *error)
{
    XlsHandle handle(path);
    QString reason = handle.error();
    if (!handle.get() || !names(handle.get(), out, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

bool XlsFile::readSheet(const QString &path, const QString &sheet, TableData *table, QString *error, int rows)
{
    XlsHandle handle(path);
    QStringList sheets;
    QString reason = handle.error();
    if (!handle.get() || !names(handle.get(), &sheets, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    int index = -1;
    for (int i = 0; i < sheets.size() && index < 0; ++i) {
        if (sheets.at(i).compare(sheet, Qt::CaseInsensitive) == 0)
            index = i;
    }
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (index < 0 || freexl_select_active_worksheet(handle.get(), static_cast<unsigned short>(index)) != FREEXL_OK
        || freexl_worksheet_dimensions(handle.get(), &rowCount, &columnCount) != FREEXL_OK) {
        if (error)
            *error = QStringLiteral("The workbook has no sheet %1.").arg(sheet);
        return false;
    }
    if (columnCount > TableData::MaxColumns) {
        if (error)
            *error = TableData::tooManyColumnsText();
        return false;
    }
    if (qint64(rowCount) * columnCount > TableData::cellLimit()) {
        if (error)
            *error = TableData::tooManyCellsText();
        return false;
    }
    const bool kinds = handle.selectKinds(index);
    for (unsigned int r = 0; r < rowCount && (rows < 0 || table->rows.size() < rows); ++r) {
        QVector<QVariant> cells(columnCount);
        bool any = false;
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle.get(), r, c, &cell) != FREEXL_OK)
                continue;
            // A date or time is worked out from the cell's number only,
            // never from FreeXL's text of it: a workbook whose records were
            // not followed here (kindAt()) gives no dates.
            if (cell.type == FREEXL_CELL_DATE || cell.type == FREEXL_CELL_DATETIME || cell.type == FREEXL_CELL_TIME) {
                if (error)
                    *error = QStringLiteral("The dates and times of the sheet %1 cannot be read: the workbook's "
                                            "records are not laid out as the .xls reader can follow them.")
                                 .arg(sheet);
                return false;
            }
            cells[c] = cellValue(cell);
            const WorkbookValue::Kind kind = kinds ? handle.kindAt(r, c) : WorkbookValue::NumberFormat;
            if (kind != WorkbookValue::NumberFormat
                && (cell.type == FREEXL_CELL_INT || cell.type == FREEXL_CELL_DOUBLE)) {
                // What is no date or time keeps its number.
                const QVariant value = WorkbookValue::of(
                    cell.type == FREEXL_CELL_INT ? double(cell.value.int_value) : cell.value.double_value, kind,
                    handle.date1904());
                if (!value.isNull())
                    cells[c] = value;
            }
            any = any || !cells.at(c).isNull();
        }
        table->cells += columnCount;
        if (r == 0) {
            for (const QVariant &name : qAsConst(cells))
                table->header << TableData::stored(name, TableData::Text).toString();
        } else if (any) {
            table->rows << cells;
        }
    }
    return true;
}

QByteArray XlsFile::encode(const Reply &reply)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << kMagic << reply.ok << reply.error;
    writeTexts(out, reply.names);
    writeTexts(out, reply.table.header);
    out << quint32(reply.table.rows.size());
    for (const QVector<QVariant> &row : reply.table.rows) {
        out << quint32(row.size());
        for (const QVariant &cell : row)
            writeCell(out, cell);
    }
    out << kMagic;
    return bytes;
}

bool XlsFile::decode(const QByteArray &bytes, Reply *reply)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0;
    quint32 rows = 0;
    in >> magic >> reply->ok >> reply->error;
    if (in.status() != QDataStream::Ok || magic != kMagic || !readTexts(in, bytes.size(), &reply->names)
        || !readTexts(in, bytes.size(), &reply->table.header))
        return false;
    in >> rows;
    if (in.status() != QDataStream::Ok || qint64(rows) * 4 > bytes.size())
        return false;
    qint64 cells = 0;
    for (quint32 r = 0; r < rows; ++r) {
        quint32 count = 0;
        in >> count;
        // Every cell takes a byte at least: a count beyond what is left is
        // no reply of the helper.
        cells += count;
        if (in.status() != QDataStream::Ok || count > quint32(bytes.size()) || cells > TableData::MaxCells)
            return false;
        QVector<QVariant> row(static_cast<int>(count));
        for (quint32 c = 0; c < count; ++c) {
            if (!readCell(in, &row[int(c)]))
                return false;
        }
        reply->table.rows << row;
    }
    in >> magic;
    return in.status() == QDataStream::Ok && magic == kMagic && in.atEnd();
}

int XlsFile::helperMain(int argc, char **argv)
{
    Reply reply;
    const QString request = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString path = argc > 2 ? QFile::decodeName(argv[2]) : QString();
    // Whatever the workbook holds, the helper reads or gives it up within
    // these: past them the system stops it (processor time) or its memory
    // requests fail, and the workbook is refused.
    qint64 budgetMs = HelperBaseMs + HelperMsPerMegabyte * (QFileInfo(path).size() >> 20);
    const rlimit memory{rlim_t(HelperMemory), rlim_t(HelperMemory)};
    const rlimit noCore{0, 0};
    const rlimit processor{2, 3}; // in whole seconds; the timer below comes first
    setrlimit(RLIMIT_CORE, &noCore);
    setrlimit(RLIMIT_CPU, &processor);
#if !defined(__SANITIZE_ADDRESS__) && !(defined(__has_feature) && __has_feature(address_sanitizer))
    // (The address sanitizer maps its shadow memory as data, and works
    // several times slower.)
    setrlimit(RLIMIT_DATA, &memory);
#else
    Q_UNUSED(memory)
    budgetMs *= 4;
#endif
    // Processor time, counted from here: SIGPROF ends the process.
    itimerval timer{};
    timer.it_value.tv_sec = budgetMs / 1000;
    timer.it_value.tv_usec = (budgetMs % 1000) * 1000;
    setitimer(ITIMER_PROF, &timer, nullptr);
    if (request == QLatin1String("names") && argc == 3) {
        reply.ok = sheetNames(path, &reply.names, &reply.error);
    } else if (request == QLatin1String("sheet") && (argc == 4 || argc == 5)) {
        bool ok = argc == 4;
        const int rows = argc == 5 ? QByteArray(argv[4]).toInt(&ok) : -1;
        if (ok && rows >= -1)
            reply.ok = readSheet(path, QString::fromUtf8(argv[3]), &reply.table, &reply.error, rows);
        else
            reply.error = QStringLiteral("usage: names PATH | sheet PATH NAME [ROWS]");
    } else {
        reply.error = QStringLiteral("usage: names PATH | sheet PATH NAME [ROWS]");
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    const QByteArray bytes = encode(reply);
    return out.write(bytes) == bytes.size() ? 0 : 2;
}
