#include "database/XlsFile.h"

#include "database/CompoundFile.h"
#include "database/SourceFile.h"
#include "database/XlsBook.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// The answer on the wire: "TXLS" and a version, then frames of a tag, the
// length of what follows and that: N the sheet names, H a sheet's cells,
// columns, column types and the number of its header's names, R the number
// of a row's cells, C one name of the header or cell of a row (each after
// its H or R, in order), P a mark of progress (between any two frames), E
// the end (read whole or not, and why not). Numbers are little-endian,
// texts their length and UTF-16 units. A frame holds at most one value, so
// what the helper holds to write it is bounded by the largest cell, and a
// frame is written whole or not at all: an answer that ends early (the
// helper's memory ran out) ends with an E of its own, never inside a frame.

const char kMagic[] = {'T', 'X', 'L', 'S', 3};
int g_cellsPerSlice = 1 << 20;
constexpr qint64 kMaxFrame = qint64(1) << 28;

enum Cell : quint8 { Null = 0, Integer = 1, Real = 2, Text = 3, Day = 4, Moment = 5, Flag = 6 };

void putU8(QByteArray *out, quint8 value)
{
    out->append(char(value));
}

void putU32(QByteArray *out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out->append(bytes, 4);
}

void putI64(QByteArray *out, qint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out->append(bytes, 8);
}

void putText(QByteArray *out, const QString &text)
{
    putU32(out, quint32(text.size()));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    out->append(reinterpret_cast<const char *>(text.utf16()), 2 * text.size());
#else
    const int at = out->size();
    out->resize(at + 2 * text.size());
    char *to = out->data() + at;
    for (int i = 0; i < text.size(); ++i)
        qToLittleEndian(text.at(i).unicode(), to + 2 * i);
#endif
}

void putTexts(QByteArray *out, const QStringList &texts)
{
    putU32(out, quint32(texts.size()));
    for (const QString &text : texts)
        putText(out, text);
}

void putCell(QByteArray *out, const QVariant &cell)
{
    switch (cell.userType()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        putU8(out, Integer);
        putI64(out, cell.toLongLong());
        break;
    case QMetaType::Double: {
        putU8(out, Real);
        const double value = cell.toDouble();
        qint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        putI64(out, bits);
        break;
    }
    case QMetaType::Bool:
        putU8(out, Flag);
        putU8(out, cell.toBool() ? 1 : 0);
        break;
    case QMetaType::QDate:
        putU8(out, Day);
        putI64(out, cell.toDate().toJulianDay());
        break;
    case QMetaType::QDateTime: {
        const QDateTime when = cell.toDateTime();
        putU8(out, Moment);
        putI64(out, when.date().toJulianDay());
        putU32(out, quint32(when.time().msecsSinceStartOfDay()));
        break;
    }
    default:
        if (cell.isNull()) {
            putU8(out, Null);
        } else {
            putU8(out, Text);
            putText(out, cell.toString());
        }
        break;
    }
}

// Reads what the put functions wrote; every count is checked against what
// is left before anything is held for it.
class Cursor
{
public:
    Cursor(const char *data, qint64 size)
        : m_data(data)
        , m_left(size)
    {
    }
    bool atEnd() const { return m_left == 0; }
    qint64 left() const { return m_left; }
    bool u8(quint8 *value)
    {
        if (m_left < 1)
            return false;
        *value = quint8(*m_data);
        take(1);
        return true;
    }
    bool u32(quint32 *value)
    {
        if (m_left < 4)
            return false;
        *value = qFromLittleEndian<quint32>(m_data);
        take(4);
        return true;
    }
    bool i64(qint64 *value)
    {
        if (m_left < 8)
            return false;
        *value = qFromLittleEndian<qint64>(m_data);
        take(8);
        return true;
    }
    bool text(QString *text)
    {
        quint32 count = 0;
        if (!u32(&count) || qint64(count) * 2 > m_left)
            return false;
        text->resize(int(count));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        std::memcpy(text->data(), m_data, size_t(count) * 2);
#else
        for (quint32 i = 0; i < count; ++i)
            (*text)[int(i)] = QChar(qFromLittleEndian<quint16>(m_data + 2 * i));
#endif
        take(qint64(count) * 2);
        return true;
    }
    bool texts(QStringList *texts)
    {
        quint32 count = 0;
        if (!u32(&count) || qint64(count) * 4 > m_left)
            return false;
        for (quint32 i = 0; i < count; ++i) {
            QString text;
            if (!this->text(&text))
                return false;
            *texts << text;
        }
        return true;
    }
    bool cell(QVariant *cell)
    {
        quint8 tag = Null;
        if (!u8(&tag))
            return false;
        switch (tag) {
        case Null:
            *cell = QVariant();
            return true;
        case Integer: {
            qint64 value = 0;
            if (!i64(&value))
                return false;
            *cell = qlonglong(value);
            return true;
        }
        case Real: {
            qint64 bits = 0;
            if (!i64(&bits))
                return false;
            double value;
            std::memcpy(&value, &bits, sizeof value);
            *cell = value;
            return true;
        }
        case Flag: {
            quint8 value = 0;
            if (!u8(&value) || value > 1)
                return false;
            *cell = value == 1;
            return true;
        }
        case Text: {
            QString value;
            if (!text(&value))
                return false;
            *cell = value;
            return true;
        }
        case Day: {
            qint64 day = 0;
            if (!i64(&day))
                return false;
            *cell = QDate::fromJulianDay(day);
            return true;
        }
        case Moment: {
            qint64 day = 0;
            quint32 ms = 0;
            if (!i64(&day) || !u32(&ms) || ms >= 86400000u)
                return false;
            *cell = QDateTime(QDate::fromJulianDay(day), QTime(0, 0).addMSecs(int(ms)), Qt::UTC);
            return true;
        }
        default:
            return false;
        }
    }

private:
    void take(qint64 n)
    {
        m_data += n;
        m_left -= n;
    }
    const char *m_data;
    qint64 m_left;
};

// Writes the frames of an answer, to a descriptor (the helper's standard
// output) in pieces, or into bytes.
class Writer
{
public:
    // The answer begins at once: the program hears from a helper that
    // started.
    explicit Writer(int fd)
        : m_fd(fd)
    {
        flush();
    }
    explicit Writer(QByteArray *bytes)
        : m_bytes(bytes)
    {
    }
    ~Writer() { flush(); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void names(const QStringList &names)
    {
        QByteArray payload;
        putTexts(&payload, names);
        frame('N', payload);
    }
    // The columns; the header's names follow, each by cell().
    void header(qint64 cells, int columns, int names, const QVector<TableData::ColumnType> &types)
    {
        QByteArray payload;
        putI64(&payload, cells);
        putU32(&payload, quint32(columns));
        putU32(&payload, quint32(names));
        putU32(&payload, quint32(types.size()));
        for (const TableData::ColumnType type : types)
            putU8(&payload, quint8(type));
        frame('H', payload);
    }
    // A row of that many cells; they follow, each by cell().
    void row(int cells)
    {
        QByteArray payload;
        putU32(&payload, quint32(cells));
        frame('R', payload);
    }
    void cell(const QVariant &value)
    {
        m_cell.clear();
        putCell(&m_cell, value);
        frame('C', m_cell);
    }
    // Work done (bytes read, cells looked at): now and then a mark of
    // progress goes out at once.
    void progress(qint64 units)
    {
        m_units += units;
        if (m_units < (qint64(1) << 18))
            return;
        m_units = 0;
        frame('P', QByteArray());
        flush();
    }
    void end(bool ok, const QString &error)
    {
        QByteArray payload;
        putU8(&payload, ok ? 1 : 0);
        putText(&payload, error);
        frame('E', payload);
        flush();
    }
    // Whether the answer can no longer be written (the program is gone).
    bool failed() const { return m_failed; }

private:
    // Whole or not at all: the room is taken before anything is put in.
    void frame(char tag, const QByteArray &payload)
    {
        m_out.reserve(m_out.size() + 5 + payload.size());
        m_out.append(tag);
        putU32(&m_out, quint32(payload.size()));
        m_out.append(payload);
        if (m_out.size() >= 64 * 1024)
            flush();
    }
    void flush()
    {
        if (m_bytes) {
            m_bytes->append(m_out);
        } else {
            for (qint64 done = 0; done < m_out.size() && !m_failed;) {
                const ssize_t n = ::write(m_fd, m_out.constData() + done, size_t(m_out.size() - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    m_failed = true;
                else
                    done += n;
            }
        }
        m_out.clear();
    }

    int m_fd = -1;
    QByteArray *m_bytes = nullptr;
    QByteArray m_out = QByteArray(kMagic, sizeof kMagic);
    QByteArray m_cell;
    qint64 m_units = 0;
    bool m_failed = false;
};

// ---------------------------------------------------------------------------
// A sheet's rows, in the order of their numbers, each its cells up to its
// last one that shows a value (the last cell given at a place winning; a
// place without one Empty). A row is held as its cells, never as their
// values: a value is built when it is looked at or written, one at a time.

using Cells = QVector<XlsBook::Cell>;

class SheetRows
{
public:
    enum Walk { Walked, Stopped, Failed };
    using RowFn = std::function<bool(quint32 row, const Cells &cells)>;

    SheetRows(XlsBook *book, int sheet, Writer *writer)
        : m_book(book)
        , m_sheet(sheet)
        , m_writer(writer)
    {
    }

    // Calls each(row, cells) for each row below end that holds a cell,
    // until it returns false (Stopped). restart() is called when rows were
    // handed on before the sheet was found out of order: they come again.
    // The first walk looks at the whole sheet's order, also where it stops
    // early: a preview's rows are the first of the rows the whole sheet
    // gives.
    Walk walk(quint32 end, const RowFn &each, const std::function<void()> &restart, QString *reason)
    {
        if (!m_unordered) {
            const Walk walked = walkInOrder(end, each, reason);
            if (!m_unordered)
                return walked;
            restart();
        }
        return walkInSlices(end, each, reason);
    }

private:
    void put(Cells *cells, const XlsBook::Cell &cell) const
    {
        // A cell given again replaces the one before it; an empty one
        // leaves it (as in an .xlsx).
        if (m_book->isEmpty(cell))
            return;
        if (cells->size() <= cell.column)
            cells->resize(cell.column + 1);
        (*cells)[cell.column] = cell;
    }

    // In the order the sheet gives them, as long as that is the order of
    // rows and columns, each cell once.
    // (Until the sheet's order is known, a walk that stops goes on over
    // the rest of the sheet, looking at the order only.)
    Walk walkInOrder(quint32 end, const RowFn &each, QString *reason)
    {
        quint32 current = 0;
        bool open = false;
        quint32 last = 0;
        bool any = false;
        bool stopped = false;
        QString why;
        Cells cells;
        const bool read = m_book->scan(
            m_sheet,
            [&](const XlsBook::Cell &cell) {
                m_writer->progress(16);
                const quint32 key = cell.row << 16 | cell.column;
                if (any && key <= last) {
                    m_unordered = true;
                    return false;
                }
                any = true;
                last = key;
                if (stopped)
                    return !m_ordered;
                if (open && cell.row != current) {
                    open = false;
                    if (!each(current, cells)) {
                        stopped = true;
                        return !m_ordered;
                    }
                }
                if (cell.row >= end) {
                    stopped = true;
                    return !m_ordered;
                }
                if (!open) {
                    cells.clear();
                    current = cell.row;
                    open = true;
                }
                put(&cells, cell);
                return true;
            },
            &why);
        if (m_unordered)
            return Failed;
        if (!why.isEmpty()) {
            *reason = why;
            return Failed;
        }
        if (read)
            m_ordered = true;
        if (stopped)
            return Stopped;
        if (!read)
            return Failed;
        if (open && !each(current, cells))
            return Stopped;
        return Walked;
    }

    // The sheet's rows in slices of rows whose cells fit in the buffer,
    // each slice put in order (the last cell given at a place winning).
    Walk walkInSlices(quint32 end, const RowFn &each, QString *reason)
    {
        if (m_perRow.empty()) {
            m_perRow.assign(65536, 0);
            QString why;
            if (!m_book->scan(
                    m_sheet,
                    [&](const XlsBook::Cell &cell) {
                        m_writer->progress(16);
                        ++m_perRow[cell.row & 0xFFFF];
                        return true;
                    },
                    &why)) {
                *reason = why;
                return Failed;
            }
        }
        // The cells held for a slice (Inline texts are read again from the
        // workbook when their row is built).
        std::vector<XlsBook::Cell> held;
        for (quint32 from = 0; from < end && from < 65536;) {
            quint32 to = from;
            qint64 cells = 0;
            while (to < end && to < 65536 && (to == from || cells + m_perRow[to] <= g_cellsPerSlice))
                cells += m_perRow[to++];
            held.clear();
            QString why;
            const bool read = m_book->scan(
                m_sheet,
                [&](const XlsBook::Cell &cell) {
                    m_writer->progress(16);
                    if (cell.row < from || cell.row >= to)
                        return true;
                    // An empty cell holds nothing, and replaces nothing.
                    if (m_book->isEmpty(cell))
                        return true;
                    held.push_back(cell);
                    // Cells given again and again at the same places are
                    // folded before they outgrow the buffer.
                    if (held.size() >= size_t(g_cellsPerSlice) + 65536)
                        fold(&held);
                    return true;
                },
                &why);
            if (!read) {
                *reason = why;
                return Failed;
            }
            fold(&held);
            size_t i = 0;
            while (i < held.size()) {
                const quint32 row = held.at(i).row;
                Cells cells;
                for (; i < held.size() && held.at(i).row == row; ++i)
                    put(&cells, held.at(i));
                if (!each(row, cells))
                    return Stopped;
            }
            from = to;
        }
        return Walked;
    }

    // Puts the cells in order of rows and columns, the last one given at a
    // place only.
    static void fold(std::vector<XlsBook::Cell> *held)
    {
        std::stable_sort(held->begin(), held->end(), [](const XlsBook::Cell &a, const XlsBook::Cell &b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        size_t kept = 0;
        for (size_t i = 0; i < held->size(); ++i) {
            if (i + 1 < held->size() && held->at(i + 1).row == held->at(i).row
                && held->at(i + 1).column == held->at(i).column)
                continue;
            (*held)[kept++] = held->at(i);
        }
        held->resize(kept);
    }

    XlsBook *m_book;
    int m_sheet;
    Writer *m_writer;
    bool m_unordered = false;
    bool m_ordered = false; // a walk in order looked at the whole sheet
    std::vector<quint32> m_perRow; // cells given in each row
};

// ---------------------------------------------------------------------------
// The helper's work.

struct Opened
{
    QFile file;
    CompoundFile *stream = nullptr;
    XlsBook *book = nullptr;
    ~Opened()
    {
        delete book;
        delete stream;
    }
};

// Why the stream failed, when it did (the file cannot be read, or changed
// while it was read), in place of what its records seemed to say.
QString streamReason(const Opened &opened, const QString &path, const QString &reason)
{
    const QString name = QFileInfo(path).fileName();
    switch (opened.stream ? opened.stream->status() : CompoundFile::Ok) {
    case CompoundFile::Unreadable:
        return QStringLiteral("The file %1 cannot be read: %2.").arg(name, opened.stream->detail());
    case CompoundFile::Damaged:
        return QStringLiteral("The workbook %1 is damaged: %2.").arg(name, opened.stream->detail());
    default:
        return reason;
    }
}

// Opens the workbook at path (a regular file only, without blocking) and
// reads its globals; false with the reason.
bool openBook(const QString &path, Writer *writer, Opened *opened, QString *reason)
{
    const QString name = QFileInfo(path).fileName();
    if (!SourceFile::open(path, &opened->file, reason))
        return false;
    opened->stream = new CompoundFile(opened->file.handle());
    opened->stream->setProgress([writer](qint64 bytes) { writer->progress(bytes); });
    const CompoundFile::Status status = opened->stream->open({QStringLiteral("Workbook"), QStringLiteral("Book")});
    if (status == CompoundFile::NotCompound) {
        *reason = QStringLiteral("The file %1 holds no Excel workbook.").arg(name);
        return false;
    }
    opened->book = new XlsBook(opened->stream);
    if (status != CompoundFile::Ok || !opened->book->open(name, reason)) {
        *reason = streamReason(*opened, path, *reason);
        return false;
    }
    if (opened->book->worksheetNames().isEmpty()) {
        *reason = streamReason(
            *opened, path, QStringLiteral("The workbook %1 has no worksheet, only charts or macros.").arg(name));
        return false;
    }
    return true;
}

bool names(const QString &path, Writer *writer, QString *reason)
{
    Opened opened;
    if (!openBook(path, writer, &opened, reason))
        return false;
    writer->names(opened.book->worksheetNames());
    return true;
}

bool sheet(const QString &path, const QString &name, int rows, Writer *writer, QString *reason)
{
    Opened opened;
    if (!openBook(path, writer, &opened, reason))
        return false;
    const int index = opened.book->worksheetIndex(name);
    if (index < 0) {
        *reason = QStringLiteral("The workbook has no sheet %1.").arg(name);
        return false;
    }
    SheetRows sheetRows(opened.book, index, writer);

    // First the columns: the header, the width, the kinds of values of
    // each column, and the last row the answer takes (a preview's rows).
    Cells headerCells;
    TableData::ColumnKinds kinds;
    int columns = 0;
    qint64 kept = 0;
    qint64 text = 0;
    quint32 end = 65536;
    QString refusal;
    QString failure; // a value that cannot be read: the workbook is damaged
    const auto restart = [&] {
        headerCells.clear();
        kinds = TableData::ColumnKinds();
        columns = 0;
        kept = 0;
        text = 0;
        end = 65536;
        refusal.clear();
    };
    // The value a place of a row shows; false with failure set.
    const auto valueAt = [&](const Cells &cells, int column, QVariant *value) {
        *value = QVariant();
        return cells.at(column).kind == XlsBook::Empty || opened.book->value(cells.at(column), value, &failure);
    };
    const auto look = [&](quint32 row, const Cells &cells) {
        if (cells.size() > TableData::MaxColumns) {
            refusal = TableData::tooManyColumnsText();
            return false;
        }
        for (int c = 0; c < cells.size(); ++c) {
            QVariant value;
            if (!valueAt(cells, c, &value))
                return false;
            if (row > 0)
                kinds.add(c, value);
            if (value.userType() != QMetaType::QString)
                continue;
            const int length = value.toString().size();
            text += length;
            if (length > TableData::MaxCellText) {
                refusal = TableData::tooLongCellText();
                return false;
            }
        }
        if (text > XlsFile::MaxSheetText) {
            refusal = QStringLiteral("The sheet holds more than %1 characters of text.")
                          .arg(TableData::limitText(XlsFile::MaxSheetText));
            return false;
        }
        if (row == 0)
            headerCells = cells;
        else if (!cells.isEmpty())
            ++kept;
        columns = qMax(columns, cells.size());
        if (rows >= 0 && kept >= rows) {
            end = row + 1;
            return false;
        }
        return true;
    };
    const auto failed = [&](SheetRows::Walk walk) {
        if (!failure.isEmpty())
            *reason = failure;
        else if (walk != SheetRows::Failed)
            return false;
        *reason = streamReason(opened, path, *reason);
        return true;
    };
    if (failed(sheetRows.walk(65536, look, restart, reason)))
        return false;
    if (!refusal.isEmpty()) {
        *reason = refusal;
        return false;
    }
    // Every row kept holds the table's columns, empty ones too.
    const qint64 cells = (kept + 1) * columns;
    if (cells > TableData::cellLimit()) {
        *reason = TableData::tooManyCellsText();
        return false;
    }
    writer->header(cells, columns, headerCells.size(), kinds.types(columns));
    for (int c = 0; c < headerCells.size(); ++c) {
        QVariant value;
        if (!valueAt(headerCells, c, &value)) {
            *reason = streamReason(opened, path, failure);
            return false;
        }
        writer->cell(TableData::stored(value, TableData::Text).toString());
    }

    // Then the rows, a value at a time.
    const auto send = [&](quint32 row, const Cells &cells) {
        if (row == 0 || cells.isEmpty())
            return true;
        writer->row(cells.size());
        for (int c = 0; c < cells.size() && !writer->failed(); ++c) {
            QVariant value;
            if (!valueAt(cells, c, &value))
                return false;
            writer->cell(value);
        }
        return !writer->failed();
    };
    if (failed(sheetRows.walk(end, send, [] {}, reason)))
        return false;
    return true;
}

// Answers one request ("names PATH" or "sheet PATH NAME [ROWS]").
void answer(const QStringList &arguments, Writer *writer)
{
    const QString usage = QStringLiteral("usage: names PATH | sheet PATH NAME [ROWS]");
    const QString request = arguments.value(0);
    const QString path = arguments.value(1);
    QString reason;
    bool ok = false;
    try {
        if (request == QLatin1String("names") && arguments.size() == 2) {
            ok = names(path, writer, &reason);
        } else if (request == QLatin1String("sheet") && (arguments.size() == 3 || arguments.size() == 4)) {
            bool number = arguments.size() == 3;
            const int rows = arguments.size() == 4 ? arguments.at(3).toInt(&number) : -1;
            if (number && rows >= -1)
                ok = sheet(path, arguments.at(2), rows, writer, &reason);
            else
                reason = usage;
        } else {
            reason = usage;
        }
    } catch (const std::bad_alloc &) {
        ok = false;
        reason = QStringLiteral("The workbook %1 needs more than the %2 MB of memory the .xls reader may use.")
                     .arg(QFileInfo(path).fileName())
                     .arg(XlsFile::HelperMemory >> 20);
    }
    writer->end(ok, ok ? QString() : reason);
}

bool inProcess(const QStringList &arguments, TableData *table, QStringList *names, QString *error)
{
    QByteArray bytes;
    {
        Writer writer(&bytes);
        answer(arguments, &writer);
    }
    TableData read;
    QStringList listed;
    XlsFile::ReplyReader reader(&read, &listed);
    const bool ok = reader.feed(bytes.constData(), bytes.size()) && reader.ended() && reader.ok();
    if (!ok) {
        if (error)
            *error = reader.reason();
        return false;
    }
    if (table) {
        table->header = read.header;
        table->rows = read.rows;
        table->cells += read.cells;
    }
    if (names)
        *names = listed;
    return true;
}

} // namespace

namespace XlsFile {

int cellsPerSlice()
{
    return g_cellsPerSlice;
}

void setCellsPerSlice(int cells)
{
    g_cellsPerSlice = qMax(1, cells);
}

bool sheetNames(const QString &path, QStringList *names, QString *error)
{
    return inProcess({QStringLiteral("names"), path}, nullptr, names, error);
}

bool readSheet(const QString &path, const QString &sheet, TableData *table, QString *error, int rows)
{
    QStringList arguments{QStringLiteral("sheet"), path, sheet};
    if (rows >= 0)
        arguments << QString::number(rows);
    return inProcess(arguments, table, nullptr, error);
}

ReplyReader::ReplyReader(TableData *table, QStringList *names, TableData::RowSink *sink)
    : m_table(table)
    , m_names(names)
    , m_sink(sink)
{
}

bool ReplyReader::broken()
{
    m_failed = true;
    m_damaged = true;
    m_reason.clear();
    return false;
}

bool ReplyReader::frame(char tag, const char *data, qint64 size)
{
    ++m_frames;
    Cursor in(data, size);
    switch (tag) {
    case 'P':
        return size == 0 || broken();
    case 'N': {
        QStringList names;
        if (!in.texts(&names) || !in.atEnd())
            return broken();
        if (m_names)
            *m_names = names;
        return true;
    }
    case 'H': {
        qint64 cells = 0;
        quint32 columns = 0;
        quint32 names = 0;
        quint32 count = 0;
        if (m_header || m_pending > 0 || !in.i64(&cells) || !in.u32(&columns) || !in.u32(&names)
            || !in.u32(&count) || count != columns || names > columns || columns > quint32(TableData::MaxColumns)
            || qint64(count) > in.left() || cells < 0)
            return broken();
        m_types.clear();
        for (quint32 i = 0; i < count; ++i) {
            quint8 type = 0;
            if (!in.u8(&type) || type > TableData::Text)
                return broken();
            m_types << TableData::ColumnType(type);
        }
        if (!in.atEnd())
            return broken();
        m_header = true;
        m_columns = int(columns);
        if (m_table->cells + cells > TableData::cellLimit()) {
            m_failed = true;
            m_reason = TableData::tooManyCellsText();
            return false;
        }
        m_table->cells += cells;
        m_inHeader = true;
        m_row = QVector<QVariant>();
        m_row.reserve(int(names));
        m_pending = int(names);
        return m_pending > 0 || completed();
    }
    case 'R': {
        quint32 count = 0;
        if (!m_header || m_pending > 0 || !in.u32(&count) || count > quint32(m_columns) || !in.atEnd())
            return broken();
        m_inHeader = false;
        m_row = QVector<QVariant>();
        m_row.reserve(int(count));
        m_pending = int(count);
        return m_pending > 0 || completed();
    }
    case 'C': {
        QVariant cell;
        if (m_pending == 0 || !in.cell(&cell) || !in.atEnd()
            || (m_inHeader && cell.userType() != QMetaType::QString && !cell.isNull()))
            return broken();
        m_row << cell;
        return --m_pending > 0 || completed();
    }
    case 'E': {
        quint8 ok = 0;
        QString error;
        if (!in.u8(&ok) || ok > 1 || !in.text(&error) || !in.atEnd())
            return broken();
        // An answer that ends within a header or a row is a failure.
        if (m_pending > 0 && ok == 1)
            return broken();
        m_ended = true;
        m_ok = ok == 1;
        m_reason = error;
        return true;
    }
    default:
        return broken();
    }
}

bool ReplyReader::completed()
{
    if (m_inHeader) {
        QStringList header;
        for (const QVariant &name : qAsConst(m_row))
            header << name.toString();
        m_row = QVector<QVariant>();
        m_table->header = header;
        if (m_sink && !m_sink->begin(TableData::columnNames(header, m_columns), m_types, &m_reason)) {
            m_failed = true;
            return false;
        }
        return true;
    }
    if (m_sink) {
        const QVector<QVariant> row = std::move(m_row);
        m_row = QVector<QVariant>();
        if (!m_sink->add(row, &m_reason)) {
            m_failed = true;
            return false;
        }
    } else {
        m_table->rows << std::move(m_row);
        m_row = QVector<QVariant>();
    }
    return true;
}

bool ReplyReader::feed(const char *data, qint64 size)
{
    if (m_failed)
        return false;
    if (m_ended)
        return size == 0 || broken(); // nothing follows the end
    m_buffer.append(data, int(size));
    qint64 at = 0;
    if (!m_started) {
        if (m_buffer.size() < qint64(sizeof kMagic))
            return true;
        if (std::memcmp(m_buffer.constData(), kMagic, sizeof kMagic) != 0)
            return broken();
        m_started = true;
        at = sizeof kMagic;
    }
    while (m_buffer.size() - at >= 5) {
        const qint64 length = qFromLittleEndian<quint32>(m_buffer.constData() + at + 1);
        if (length > kMaxFrame)
            return broken();
        if (m_buffer.size() - at - 5 < length)
            break;
        if (m_ended || !frame(m_buffer.at(int(at)), m_buffer.constData() + at + 5, length))
            return m_ended ? broken() : false;
        at += 5 + length;
    }
    m_buffer.remove(0, int(at));
    if (m_ended && !m_buffer.isEmpty())
        return broken();
    return true;
}

QByteArray encode(const Reply &reply)
{
    QByteArray bytes;
    {
        Writer writer(&bytes);
        if (!reply.names.isEmpty())
            writer.names(reply.names);
        if (!reply.table.header.isEmpty() || !reply.table.rows.isEmpty()) {
            const int columns = reply.table.columnCount();
            writer.header(reply.table.cells, columns, reply.table.header.size(), reply.table.columnTypes());
            for (const QString &name : reply.table.header)
                writer.cell(name);
            for (const QVector<QVariant> &row : reply.table.rows) {
                writer.row(row.size());
                for (const QVariant &cell : row)
                    writer.cell(cell);
            }
        }
        writer.end(reply.ok, reply.error);
    }
    return bytes;
}

bool decode(const QByteArray &bytes, Reply *reply)
{
    ReplyReader reader(&reply->table, &reply->names);
    if (!reader.feed(bytes.constData(), bytes.size()) || !reader.ended())
        return false;
    reply->ok = reader.ok();
    reply->error = reader.reason();
    return true;
}

int helperMain(int argc, char **argv)
{
    // The workbook's structure bounds what the helper does; its memory is
    // bounded besides (a workbook that needs more is refused, saying so).
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#if !defined(__SANITIZE_ADDRESS__) && !(defined(__has_feature) && __has_feature(address_sanitizer))
    // (The address sanitizer maps its shadow memory as data.)
    const rlimit memory{rlim_t(HelperMemory), rlim_t(HelperMemory)};
    setrlimit(RLIMIT_DATA, &memory);
#endif
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << (i == 2 ? QFile::decodeName(argv[i]) : QString::fromUtf8(argv[i]));
    Writer writer(STDOUT_FILENO);
    answer(arguments, &writer);
    return writer.failed() ? 2 : 0;
}

} // namespace XlsFile
