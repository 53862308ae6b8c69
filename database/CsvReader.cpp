#include "database/CsvReader.h"

#include "database/RowProgress.h"
#include "database/SchemaIni.h"

#include <QBuffer>
#include <QTextCodec>

#include <atomic>
#include <memory>

namespace {

// Bytes read and decoded at a time.
constexpr qint64 kChunk = 1024 * 1024;

CsvReader::Limits &currentLimits()
{
    static CsvReader::Limits limits;
    return limits;
}

std::atomic<qint64> g_gathered{0};

QString tooMuchText(qint64 limit)
{
    return QStringLiteral("The file holds more than %1 characters of text.").arg(TableData::limitText(limit));
}

// What becomes of the records a reading splits.
class RecordSink
{
public:
    virtual ~RecordSink() = default;
    // One field of the record being read, as written; empty for an empty
    // cell.
    virtual void field(const QString &text) = 0;
    // The record is whole. False stops the reading: with a reason, as a
    // refusal; without one, because nothing more is wanted.
    virtual bool endRecord(QString *reason) = 0;
};

// Splits decoded text into fields and records, piece by piece, and counts
// what they hold; it stops at the first limit passed.
class Splitter
{
public:
    // header: the first record names the columns, each name no longer
    // than a cell may be.
    Splitter(QChar delimiter, bool header, RecordSink *sink)
        : m_delimiter(delimiter)
        , m_sink(sink)
        , m_cellLimit(TableData::cellLimit())
        , m_textLimit(currentLimits().text)
        , m_header(header)
    {
    }

    QString error() const { return m_error; }
    bool overLimit() const { return m_overLimit; }
    bool stopped() const { return m_stopped; }
    qint64 cells() const { return m_cells; }

    // False once a limit is passed or the sink wants no more.
    bool add(const QChar *text, int size)
    {
        for (int i = 0; i < size && running(); ++i) {
            const QChar c = text[i];
            // The lines of the file as it is written (a line break inside a
            // quoted value ends one too): a carriage return, a line feed,
            // or both together end a line.
            if (c == QLatin1Char('\r') || (c == QLatin1Char('\n') && !m_lineReturn))
                ++m_line;
            m_lineReturn = c == QLatin1Char('\r');
            if (m_quoteSeen) {
                // A quote inside a quoted field: doubled it stands for
                // itself, else it ended the quoting.
                m_quoteSeen = false;
                if (c == QLatin1Char('"')) {
                    append(c);
                    continue;
                }
                m_quoted = false;
            } else if (m_quoted) {
                if (c == QLatin1Char('"'))
                    m_quoteSeen = true;
                else
                    append(c);
                continue;
            }
            if (m_returnSeen) {
                m_returnSeen = false;
                if (c == QLatin1Char('\n'))
                    continue;
            }
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                m_returnSeen = c == QLatin1Char('\r');
                endRecord();
                continue;
            }
            m_recordStarted = true;
            if (c == m_delimiter) {
                endField();
            } else if (c == QLatin1Char('"') && m_field.isEmpty() && !m_wasQuoted) {
                m_quoted = true;
                m_wasQuoted = true;
                m_quoteLine = m_line;
            } else {
                append(c);
            }
        }
        return running();
    }

    // The end of the file: a quoted value still open there took the rest
    // of the file for its own, and the file is refused.
    bool finish()
    {
        if (running() && m_quoted && !m_quoteSeen)
            m_error = QStringLiteral("A quoted value that opens on line %1 is not closed before the end of the file.")
                          .arg(m_quoteLine + 1);
        if (running())
            endRecord();
        return m_error.isEmpty();
    }

private:
    bool running() const { return m_error.isEmpty() && !m_stopped; }

    void refuse(const QString &reason)
    {
        m_error = reason;
        m_overLimit = true;
    }

    void append(QChar c)
    {
        if (++m_characters > m_textLimit) {
            refuse(tooMuchText(m_textLimit));
            return;
        }
        // A column's name holds no more than a cell may: a longer one is
        // refused where it passes the limit, not once it is whole.
        if (m_header && m_records == 0 && m_field.size() >= TableData::MaxCellText) {
            refuse(QStringLiteral("The name of column %1 holds more than %2 characters, the most a cell may hold.")
                       .arg(m_fields + 1)
                       .arg(TableData::limitText(TableData::MaxCellText)));
            return;
        }
        m_field += c;
    }

    void endField()
    {
        if (++m_cells > m_cellLimit) {
            refuse(TableData::tooManyCellsText());
            return;
        }
        // A record wider than a table may be is refused where it passes
        // the limit: the header of a table too wide, before any row.
        if (++m_fields > TableData::MaxColumns) {
            refuse(TableData::tooManyColumnsText());
            return;
        }
        m_sink->field(m_field);
        m_field.clear();
        m_wasQuoted = false;
    }

    void endRecord()
    {
        if (!m_recordStarted)
            return;
        endField();
        if (!m_error.isEmpty())
            return;
        QString reason;
        if (!m_sink->endRecord(&reason)) {
            m_error = reason;
            m_stopped = reason.isEmpty();
        }
        m_recordStarted = false;
        m_fields = 0;
        ++m_records;
    }

    const QChar m_delimiter;
    RecordSink *const m_sink;
    const qint64 m_cellLimit;
    const qint64 m_textLimit;
    const bool m_header;
    qint64 m_records = 0; // ended so far
    qint64 m_line = 0; // from 0
    bool m_lineReturn = false; // the last character a carriage return
    qint64 m_quoteLine = 0; // where the open quoted value began
    qint64 m_cells = 0;
    qint64 m_characters = 0;
    int m_fields = 0; // of the record being read
    QString m_error;
    bool m_overLimit = false;
    bool m_stopped = false;

    QString m_field;
    bool m_quoted = false;    // inside a quoted field
    bool m_quoteSeen = false; // a quote inside it, its meaning still open
    bool m_wasQuoted = false;
    bool m_returnSeen = false; // a carriage return ended the last record
    bool m_recordStarted = false;
};

// Records as rows: the first one the header (when the file has one).
class RowSink : public RecordSink
{
public:
    explicit RowSink(bool header)
        : m_header(header)
    {
    }

    void field(const QString &text) override { m_record.append(text.isEmpty() ? QVariant() : QVariant(text)); }

    bool endRecord(QString *reason) override
    {
        // Each record starts a vector of its own: a row kept by the taker
        // holds its own width, not that of the widest record before it.
        QVector<QVariant> record;
        record.swap(m_record);
        bool go = true;
        if (m_first && m_header) {
            for (const QVariant &name : qAsConst(record))
                m_names << name.toString();
        } else {
            go = take(record, reason);
        }
        m_first = false;
        return go;
    }

    const QStringList &names() const { return m_names; }

protected:
    virtual bool take(const QVector<QVariant> &row, QString *reason) = 0;

private:
    const bool m_header;
    bool m_first = true;
    QStringList m_names;
    QVector<QVariant> m_record;
};

// The first reading: the header, the widest row and each column's kinds.
class ShapeSink : public RowSink
{
public:
    using RowSink::RowSink;
    int columns() const { return m_columns; }
    const TableData::ColumnKinds &kinds() const { return m_kinds; }

protected:
    bool take(const QVector<QVariant> &row, QString *) override
    {
        m_columns = qMax(m_columns, row.size());
        for (int c = 0; c < row.size(); ++c)
            m_kinds.add(c, row.at(c));
        return true;
    }

private:
    int m_columns = 0;
    TableData::ColumnKinds m_kinds;
};

class FunctionSink : public RowSink
{
public:
    FunctionSink(bool header, const std::function<bool(const QVector<QVariant> &, QString *)> &take)
        : RowSink(header)
        , m_take(take)
    {
    }

protected:
    bool take(const QVector<QVariant> &row, QString *reason) override { return m_take(row, reason); }

private:
    std::function<bool(const QVector<QVariant> &, QString *)> m_take;
};

// The next chunk of the device: no more room is taken than a file has left.
QByteArray readChunk(QIODevice *device)
{
    const qint64 left = device->isSequential() ? kChunk : device->size() - device->pos();
    return device->read(qBound<qint64>(1, left, kChunk));
}

// One reading of the device from its start. False at a limit, a read
// error, where the sink stopped it, or (without a reason) at a step of the
// progress that is cancelled.
bool pass(QIODevice *device, const QString &characterSet, Splitter *splitter, RowProgress *progress, QString *error)
{
    if (!device->seek(0)) {
        *error = QStringLiteral("The file cannot be read.");
        return false;
    }
    QByteArray chunk = readChunk(device);
    QByteArray codecName = SchemaIni::codecName(characterSet);
    // A byte-order mark at the very start names the form the file is
    // written in, whatever character set is declared: a file a text editor
    // saved as "Unicode big endian" is read so with "UTF-16" declared. Only
    // the first mark is one: a U+FEFF after it is the text's.
    static const struct
    {
        const char *mark;
        const char *codec;
    } marks[] = {{"\xEF\xBB\xBF", "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
    int skip = 0;
    for (const auto &mark : marks) {
        if (chunk.startsWith(mark.mark)) {
            codecName = mark.codec;
            skip = int(qstrlen(mark.mark));
            break;
        }
    }
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    if (!codec)
        codec = QTextCodec::codecForName("windows-1252");
    // UTF-16 text is read only where the bytes can be it: an even number of
    // them, and, for a file declared so without a mark, line breaks where
    // its bytes hold any (a file in another encoding, or in the other byte
    // order, read as UTF-16 is one line of other characters).
    const bool wide = codecName.startsWith("UTF-16");
    const bool declaredWide = wide && skip == 0;
    qint64 wideBytes = 0;
    bool textBreaks = false;
    bool byteBreaks = false;
    // Why the bytes read so far (all of them: atEnd) are no UTF-16 text;
    // empty while they may be.
    const auto notWide = [&](bool atEnd) {
        const bool odd = atEnd && wideBytes % 2 != 0;
        if (!wide || !(odd || (declaredWide && byteBreaks && !textBreaks)))
            return QString();
        const QString form = codecName == "UTF-16BE" ? QStringLiteral("UTF-16 (big-endian)")
                                                     : QStringLiteral("UTF-16 (little-endian)");
        return (odd ? QStringLiteral("The file is not %1 text: it holds an odd number of bytes.")
                    : QStringLiteral("The file is not %1 text: its lines do not end as lines of %1 text do."))
                   .arg(form)
               + QStringLiteral(" Choose the encoding it is written in.");
    };
    // The file's own byte-order mark was taken away above: every other
    // character is the text's, a U+FEFF that begins the first value too.
    const std::unique_ptr<QTextDecoder> decoder(codec->makeDecoder(QTextCodec::IgnoreHeader));
    QString text;
    while (!chunk.isEmpty()) {
        if (progress && !progress->step(device->pos(), device->size())) {
            error->clear();
            return false;
        }
        text = decoder->toUnicode(chunk.constData() + skip, chunk.size() - skip);
        wideBytes += chunk.size() - skip;
        if (declaredWide) {
            textBreaks = textBreaks || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
            byteBreaks = byteBreaks || chunk.contains('\n') || chunk.contains('\r');
        }
        skip = 0;
        if (!splitter->add(text.constData(), text.size())) {
            // A limit that a text read in the wrong form passes (one line
            // holding the whole file) is told as that.
            const QString form = splitter->error().isEmpty() ? QString() : notWide(false);
            *error = form.isEmpty() ? splitter->error() : form;
            return false;
        }
        chunk = readChunk(device);
    }
    if (!device->atEnd()) {
        *error = QStringLiteral("The file cannot be read.");
        return false;
    }
    const QString form = notWide(true);
    if (!form.isEmpty()) {
        *error = form;
        return false;
    }
    if (!splitter->finish()) {
        *error = splitter->error();
        return false;
    }
    return true;
}

// What one reading came to.
struct Reading
{
    bool overLimit = false;
    bool stopped = false; // by the sink, wanting no more
    qint64 cells = 0;
};

// One reading of the device through the sink; false with the reason at a
// limit, a read error, or where the sink stopped it.
bool readThrough(QIODevice *device, const QString &characterSet, QChar delimiter, bool header, RecordSink *sink,
                 RowProgress *progress, Reading *reading, QString *error)
{
    Splitter splitter(delimiter, header, sink);
    QString reason;
    const bool read = pass(device, characterSet, &splitter, progress, &reason);
    reading->overLimit = splitter.overLimit();
    reading->stopped = splitter.stopped();
    reading->cells = splitter.cells();
    if (!read && error)
        *error = reason;
    return read;
}

} // namespace

qint64 CsvReader::rowsGathered()
{
    return g_gathered;
}

CsvReader::Limits CsvReader::limits()
{
    return currentLimits();
}

void CsvReader::setLimits(const Limits &limits)
{
    currentLimits() = limits;
}

CsvReader::CsvReader(QIODevice *device, QChar delimiter, bool header, const QString &characterSet)
    : m_device(device)
    , m_delimiter(delimiter)
    , m_header(header)
    , m_characterSet(characterSet)
{
}

bool CsvReader::scan(Shape *shape, QString *error)
{
    ShapeSink sink(m_header);
    Reading reading;
    const bool read = readThrough(m_device, m_characterSet, m_delimiter, m_header, &sink, m_progress, &reading, error);
    m_overLimit = reading.overLimit;
    if (!read)
        return false;
    m_columns = qMax(sink.columns(), sink.names().size());
    shape->header = sink.names();
    shape->columns = TableData::columnNames(shape->header, m_columns);
    shape->types = sink.kinds().types(m_columns);
    shape->cells = reading.cells;
    return true;
}

bool CsvReader::forEachRow(const std::function<bool(const QVector<QVariant> &, QString *)> &take, QString *error)
{
    const int columns = m_columns;
    FunctionSink sink(m_header, [&](const QVector<QVariant> &row, QString *reason) {
        if (columns >= 0 && row.size() > columns) {
            *reason = QStringLiteral("The file changed while it was read.");
            return false;
        }
        return take(row, reason);
    });
    Reading reading;
    const bool read = readThrough(m_device, m_characterSet, m_delimiter, m_header, &sink, m_progress, &reading, error);
    m_overLimit = reading.overLimit;
    return read;
}

bool CsvReader::readFirst(int rows, TableData *table, QString *error)
{
    FunctionSink sink(m_header, [&](const QVector<QVariant> &row, QString *) {
        if (table->rows.size() >= rows)
            return false;
        table->rows.append(row);
        ++g_gathered;
        return table->rows.size() < rows;
    });
    Reading reading;
    QString reason;
    if (!readThrough(m_device, m_characterSet, m_delimiter, m_header, &sink, m_progress, &reading, &reason) && !reading.stopped) {
        table->rows.clear();
        table->overLimit = reading.overLimit;
        if (error)
            *error = reason;
        return false;
    }
    table->header = sink.names();
    table->cells = reading.cells;
    return true;
}

bool CsvReader::read(QIODevice *device, QChar delimiter, bool header, const QString &characterSet, TableData *table,
                     QString *error)
{
    CsvReader reader(device, delimiter, header, characterSet);
    Shape shape;
    QString reason;
    const bool read = reader.scan(&shape, &reason)
                      && reader.forEachRow(
                          [table](const QVector<QVariant> &row, QString *) {
                              table->rows.append(row);
                              ++g_gathered;
                              return true;
                          },
                          &reason);
    if (!read) {
        table->header.clear();
        table->rows.clear();
        table->overLimit = reader.m_overLimit;
        if (error)
            *error = reason;
        return false;
    }
    table->header = shape.header;
    table->cells = shape.cells;
    return true;
}

bool CsvReader::read(const QByteArray &bytes, QChar delimiter, bool header, const QString &characterSet,
                     TableData *table, QString *error)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return read(&buffer, delimiter, header, characterSet, table, error);
}
