#include "database/CsvReader.h"

#include "database/SchemaIni.h"

#include <QBuffer>
#include <QTextCodec>

#include <memory>

namespace {

// Bytes read and decoded at a time.
constexpr qint64 kChunk = 1024 * 1024;

CsvReader::Limits &currentLimits()
{
    static CsvReader::Limits limits;
    return limits;
}

QString tooMuchText(qint64 limit)
{
    return QStringLiteral("The file holds more than %1 characters of text.").arg(TableData::limitText(limit));
}

// Splits decoded text into fields and records, piece by piece. Without a
// table it only counts the cells and the characters they hold; with one,
// it builds the rows too. Either way it stops at the first limit passed.
class Splitter
{
public:
    Splitter(QChar delimiter, bool header, TableData *table)
        : m_delimiter(delimiter)
        , m_header(header)
        , m_table(table)
        , m_cellLimit(TableData::cellLimit())
        , m_textLimit(currentLimits().text)
    {
    }

    QString error() const { return m_error; }

    // False once a limit is passed.
    bool add(const QChar *text, int size)
    {
        for (int i = 0; i < size && m_error.isEmpty(); ++i) {
            const QChar c = text[i];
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
            } else if (c == QLatin1Char('"') && m_fieldSize == 0 && !m_wasQuoted) {
                m_quoted = true;
                m_wasQuoted = true;
            } else {
                append(c);
            }
        }
        return m_error.isEmpty();
    }

    bool finish()
    {
        if (m_error.isEmpty())
            endRecord();
        return m_error.isEmpty();
    }

private:
    void append(QChar c)
    {
        if (++m_characters > m_textLimit) {
            m_error = tooMuchText(m_textLimit);
            return;
        }
        ++m_fieldSize;
        if (m_table)
            m_field += c;
    }

    void endField()
    {
        if (++m_cells > m_cellLimit) {
            m_error = TableData::tooManyCellsText();
            return;
        }
        if (m_table) {
            m_record.append(m_field.isEmpty() ? QVariant() : QVariant(m_field));
            m_field.clear();
        }
        m_fieldSize = 0;
        m_wasQuoted = false;
    }

    void endRecord()
    {
        if (!m_recordStarted)
            return;
        endField();
        if (!m_error.isEmpty())
            return;
        if (m_table) {
            if (m_firstRecord && m_header) {
                for (const QVariant &name : qAsConst(m_record))
                    m_table->header << name.toString();
            } else {
                m_table->rows.append(m_record);
            }
            m_table->cells = m_cells;
            m_record.clear();
        }
        m_firstRecord = false;
        m_recordStarted = false;
    }

    const QChar m_delimiter;
    const bool m_header;
    TableData *const m_table;
    const qint64 m_cellLimit;
    const qint64 m_textLimit;
    qint64 m_cells = 0;
    qint64 m_characters = 0;
    QString m_error;

    QVector<QVariant> m_record;
    QString m_field;
    int m_fieldSize = 0;
    bool m_quoted = false;    // inside a quoted field
    bool m_quoteSeen = false; // a quote inside it, its meaning still open
    bool m_wasQuoted = false;
    bool m_returnSeen = false; // a carriage return ended the last record
    bool m_recordStarted = false;
    bool m_firstRecord = true;
};

// One pass over the device from its start.
bool pass(QIODevice *device, const QString &characterSet, Splitter *splitter, QString *error)
{
    if (!device->seek(0)) {
        *error = QStringLiteral("The file cannot be read.");
        return false;
    }
    QByteArray chunk = device->read(kChunk);
    QByteArray codecName = SchemaIni::codecName(characterSet);
    int skip = 0;
    if (chunk.startsWith("\xEF\xBB\xBF")) {
        codecName = "UTF-8";
        skip = 3;
    } else if (chunk.startsWith("\xFF\xFE")) {
        codecName = "UTF-16LE";
        skip = 2;
    } else if (chunk.startsWith("\xFE\xFF")) {
        codecName = "UTF-16BE";
        skip = 2;
    }
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    if (!codec)
        codec = QTextCodec::codecForName("windows-1252");
    const std::unique_ptr<QTextDecoder> decoder(codec->makeDecoder());
    QString text;
    while (!chunk.isEmpty()) {
        text = decoder->toUnicode(chunk.constData() + skip, chunk.size() - skip);
        skip = 0;
        if (!splitter->add(text.constData(), text.size())) {
            *error = splitter->error();
            return false;
        }
        chunk = device->read(kChunk);
    }
    if (!device->atEnd()) {
        *error = QStringLiteral("The file cannot be read.");
        return false;
    }
    if (!splitter->finish()) {
        *error = splitter->error();
        return false;
    }
    return true;
}

} // namespace

CsvReader::Limits CsvReader::limits()
{
    return currentLimits();
}

void CsvReader::setLimits(const Limits &limits)
{
    currentLimits() = limits;
}

bool CsvReader::read(QIODevice *device, QChar delimiter, bool header, const QString &characterSet, TableData *table,
                     QString *error)
{
    QString reason;
    Splitter counter(delimiter, header, nullptr);
    Splitter builder(delimiter, header, table);
    const bool read = pass(device, characterSet, &counter, &reason) && pass(device, characterSet, &builder, &reason);
    if (!read) {
        table->header.clear();
        table->rows.clear();
        table->overLimit = !counter.error().isEmpty() || !builder.error().isEmpty();
        if (error)
            *error = reason;
    }
    return read;
}

bool CsvReader::read(const QByteArray &bytes, QChar delimiter, bool header, const QString &characterSet,
                     TableData *table, QString *error)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return read(&buffer, delimiter, header, characterSet, table, error);
}
