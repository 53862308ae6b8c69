#include "database/XlsxReader.h"

#include "database/BlockList.h"
#include "database/RowProgress.h"
#include "database/WorkbookValue.h"

#include "core/RecordText.h"

#include <QBitArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;
// Bytes inflated at a time while a part is parsed.
constexpr zip_uint64_t kChunk = 256u * 1024u;

XlsxReader::Limits &currentLimits()
{
    static XlsxReader::Limits limits;
    return limits;
}

// What the rows handed on between two steps of the progress may hold at
// most beside StepRows rows: a cell weighs one, and so do each
// kCharactersPerCell characters of its text.
constexpr qint64 kStepWeight = RowProgress::StepRows * 32;
constexpr int kCharactersPerCell = 64;

qint64 g_inflated = 0;
qint64 g_formatCharacters = 0;
qint64 g_cellsHeld = 0;

QString tooMuchMarkupText()
{
    return QStringLiteral("The workbook holds more than %1 elements and attributes beside %2 for each cell and each "
                          "row of the sheet.")
        .arg(TableData::limitText(currentLimits().elements))
        .arg(XlsxReader::ElementsPerCell);
}

// The elements and attributes the parts read for a sheet may hold with
// so many cells and rows (no more rows than a sheet has).
qint64 elementsAllowed(qint64 cells, qint64 rows)
{
    return currentLimits().elements + XlsxReader::ElementsPerCell * cells
           + XlsxReader::ElementsPerRow * qMin<qint64>(rows, kMaxRows);
}

QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString budgetText()
{
    return QStringLiteral("The workbook's parts are larger than %1 beside the sheet's cells (%2 bytes each), rows "
                          "(%3 bytes each), text and formulas (%4 bytes a character).")
        .arg(sizeText(currentLimits().workbookBudget))
        .arg(XlsxReader::BytesPerCell)
        .arg(XlsxReader::BytesPerRow)
        .arg(XlsxReader::BytesPerCharacter);
}

// The parts of one workbook. Parts are inflated piece by piece while they
// are parsed, never whole: what a part inflates to only costs time, bounded
// by the size limit of one part and the budget of all parts read.
class Package
{
public:
    // progress: stepped as the parts are read; none, nothing is told.
    explicit Package(const QByteArray &bytes, RowProgress *progress = nullptr)
        : m_bytes(bytes)
        , m_progress(progress)
    {
        g_formatCharacters = 0;
        g_cellsHeld = 0;
        // Opening a package reads its whole directory: one that announces
        // more parts than any workbook has is not opened.
        if (announcedParts(m_bytes) > XlsxReader::MaxParts) {
            m_error = QStringLiteral("The workbook has more than %1 parts.")
                          .arg(TableData::limitText(XlsxReader::MaxParts));
            return;
        }
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
        if (source) {
            m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!m_zip)
                zip_source_free(source);
        }
        zip_error_fini(&error);
    }
    ~Package()
    {
        if (m_zip)
            zip_discard(m_zip);
        g_inflated = qint64(m_read);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    zip_t *zip() const { return m_zip; }
    // Why the package was not opened, when a limit says so.
    QString error() const { return m_error; }

    // Bytes inflated from any part, whether parsed or only counted.
    void inflated(zip_uint64_t bytes) { m_read += bytes; }
    // Bytes parsed so far from all parts; false once they are more than
    // the budget allows beside what the sheet's cells, rows, formulas and
    // text read so far earned.
    bool spend(zip_uint64_t bytes)
    {
        m_inflated += bytes;
        return qint64(m_inflated) <= currentLimits().workbookBudget + XlsxReader::BytesPerCell * m_cells
                                         + XlsxReader::BytesPerRow * m_rows
                                         + XlsxReader::BytesPerCharacter * m_characters;
    }

    // Markup read from any part (an element and each of its attributes,
    // a comment, an instruction); false once it is more than the limit
    // allows beside the cells and rows read so far.
    bool step(qint64 units)
    {
        m_elements += units;
        return m_elements <= elementsAllowed(m_cells, m_rows);
    }
    // A cell element of the sheet (with a value or not: the cell limit
    // counts each), a row element (no more than a sheet has rows), the
    // characters of text its cells keep and of their formulas: each earns
    // room for the markup it comes in.
    void earnCell() { ++m_cells; }
    void earnRow() { m_rows = qMin<qint64>(m_rows + 1, kMaxRows); }
    void keepText(qint64 characters) { m_characters += characters; }

    // done of total bytes of a part read; false once the reading is
    // cancelled, and for every step after.
    bool advance(qint64 done, qint64 total)
    {
        m_cancelled = m_cancelled || (m_progress && !m_progress->step(done, total));
        return !m_cancelled;
    }
    bool cancelled() const { return m_cancelled; }

private:
    // The number of entries the package's end records announce (the
    // largest, where several are found), 0 without one.
    static qint64 announcedParts(const QByteArray &bytes)
    {
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
        const qint64 size = bytes.size();
        const auto little = [data](qint64 at, int width) {
            quint64 value = 0;
            for (int i = width - 1; i >= 0; --i)
                value = value << 8 | data[at + i];
            return value;
        };
        qint64 most = 0;
        for (qint64 at = size - 22; at >= 0 && at >= size - 22 - 65535; --at) {
            if (memcmp(data + at, "PK\x05\x06", 4) != 0)
                continue;
            most = qMax(most, qint64(little(at + 10, 2)));
            // The zip64 end record, through its locator right before.
            if (at >= 20 && memcmp(data + at - 20, "PK\x06\x07", 4) == 0) {
                const quint64 record = little(at - 20 + 8, 8);
                if (record <= quint64(size) && quint64(size) - record >= 56
                    && memcmp(data + record, "PK\x06\x06", 4) == 0)
                    most = qMax(most, qint64(qMin<quint64>(little(qint64(record) + 32, 8), quint64(1) << 62)));
            }
        }
        return most;
    }

    QByteArray m_bytes;
    RowProgress *m_progress;
    bool m_cancelled = false;
    zip_t *m_zip = nullptr;
    QString m_error;
    zip_uint64_t m_inflated = 0;
    zip_uint64_t m_read = 0;
    qint64 m_elements = 0;
    qint64 m_cells = 0;
    qint64 m_rows = 0;
    qint64 m_characters = 0;
};

// Looks at the bytes of a part before the XML reader is given them, for
// what that reader would hold or work on at once: text runs up to the next
// markup (the reader keeps them whole until it sees the end), long markup,
// elements of very many attributes (its check for repeated attribute names
// takes time that grows with their square) and document type declarations
// (which the package format forbids, and with them entities that expand).
// Each limit is beyond what any real workbook holds.
class MarkupGuard
{
public:
    // The longest run of text between markup, in bytes: a cell's most
    // characters, each of them written as a character reference.
    static constexpr qint64 MaxTextRun = qint64(TableData::MaxCellText) * 10;
    static constexpr qint64 MaxMarkup = 1024 * 1024;
    static constexpr int MaxAttributes = XlsxReader::MaxAttributes;

    // False, with the reason, at the first byte past a limit.
    bool scan(const char *data, qint64 size, const QString &part, QString *error)
    {
        const char *const end = data + size;
        const char *at = data;
        while (at < end) {
            if (m_state == Text) {
                const char *open = static_cast<const char *>(memchr(at, '<', size_t(end - at)));
                m_length += (open ? open : end) - at;
                if (m_length > MaxTextRun)
                    return fail(error, longTextRun(part));
                if (!open)
                    return true;
                at = open + 1;
                m_state = Open;
                m_length = 1;
                continue;
            }
            if (m_state == Tag && !m_naming) {
                // The rest of an element's tag after its name, where only
                // quotes, equals signs and its end matter: taken a run at
                // a time, up to the longest markup.
                const char *const stop = end - at > MaxMarkup - m_length ? at + (MaxMarkup - m_length) : end;
                const char *p = at;
                bool ended = false;
                while (p < stop && !ended) {
                    if (m_quote) {
                        const void *close = memchr(p, m_quote, size_t(stop - p));
                        p = close ? static_cast<const char *>(close) + 1 : stop;
                        if (close)
                            m_quote = 0;
                        continue;
                    }
                    const char c = *p++;
                    if (quoteOrAttribute(c)) {
                        if (m_attributes > MaxAttributes)
                            return fail(error, tooManyAttributes(part));
                    } else if (c == '>') {
                        ended = true;
                        // An empty element ("/>") ends where it starts.
                        if ((p - 2 >= at ? p[-2] : char(m_tail & 0xff)) == '/')
                            --m_depth;
                    }
                }
                if (p > at)
                    m_tail = uchar(p[-1]);
                m_length += p - at;
                at = p;
                if (ended)
                    endMarkup();
                else if (at < end)
                    return fail(error, tooLongMarkup(part));
                continue;
            }
            const char c = *at++;
            if (++m_length > MaxMarkup)
                return fail(error, tooLongMarkup(part));
            switch (m_state) {
            case Text:
                break;
            case Open:
                m_state = c == '!' ? Bang : (c == '?' ? Instruction : Tag);
                m_attributes = 0;
                m_quote = 0;
                m_tail = 0;
                m_naming = true;
                m_local = 0;
                m_nameLength = 0;
                if (m_state == Tag)
                    --at; // the name's first byte
                break;
            case Bang:
                if (c == '-') {
                    m_state = Comment;
                } else if (c == '[') {
                    m_state = CData;
                } else {
                    return fail(error, QStringLiteral("The workbook part %1 has a document type declaration, which "
                                                      "workbooks may not have.")
                                           .arg(part));
                }
                break;
            case Tag:
                if (m_naming) {
                    name(c);
                    if (m_depth > XlsxReader::MaxDepth)
                        return fail(error, XlsxReader::tooDeepText(part));
                }
                if (m_quote) {
                    if (c == m_quote)
                        m_quote = 0;
                } else if (quoteOrAttribute(c)) {
                    if (m_attributes > MaxAttributes)
                        return fail(error, tooManyAttributes(part));
                } else if (c == '>') {
                    endMarkup();
                }
                break;
            case Comment:
                if (c == '>' && m_tail == ('-' << 8 | '-') && m_length > 6) {
                    ++m_units;
                    endMarkup();
                }
                break;
            case Instruction:
                if (c == '>' && (m_tail & 0xff) == '?' && m_length > 3) {
                    ++m_instructions;
                    endMarkup();
                }
                break;
            case CData:
                if (c == '>' && m_tail == (']' << 8 | ']'))
                    endMarkup();
                else if (m_length > MaxTextRun)
                    return fail(error, longTextRun(part));
                break;
            }
            m_tail = (m_tail << 8 | uchar(c)) & 0xffff;
        }
        return true;
    }

    // The elements named "c" (in any namespace) whose start was scanned:
    // the cells of a sheet, with or without a value; and those named
    // "row", its rows.
    qint64 cells() const { return m_cells; }
    qint64 rows() const { return m_rows; }
    // The elements, attributes (namespace declarations among them),
    // comments and processing instructions whose start was scanned: at
    // most what the XML reader counts of the same bytes (which takes the
    // XML declaration for none).
    qint64 units() const { return m_units + qMax<qint64>(0, m_instructions - 1); }

private:
    enum State { Text, Open, Bang, Tag, Comment, Instruction, CData };

    // A byte of a tag outside quotes that opens a quote or gives an
    // attribute its value (counted); false for any other byte.
    Q_ALWAYS_INLINE bool quoteOrAttribute(char c)
    {
        if (c == '"' || c == '\'') {
            m_quote = c;
            return true;
        }
        if (c != '=')
            return false;
        ++m_units;
        ++m_attributes;
        return true;
    }

    // One byte of an element's name: its local name (after any prefix) is
    // kept as far as telling "c" and "row" from other names needs (three
    // bytes).
    void name(char c)
    {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/') {
            m_naming = false;
            if (m_nameLength > 0) {
                ++m_units; // an element's start, not "</"
                ++m_depth;
            } else if (c == '/' && m_depth > 0) {
                --m_depth; // an element's end
            }
            if (m_local == 'c')
                ++m_cells;
            else if (m_local == ('r' << 16 | 'o' << 8 | 'w'))
                ++m_rows;
        } else if (c == ':') {
            m_local = 0;
            ++m_nameLength;
        } else {
            m_local = m_local < 0 || m_local > 0xFFFF ? -1 : m_local << 8 | uchar(c);
            ++m_nameLength;
        }
    }

    void endMarkup()
    {
        m_state = Text;
        m_length = 0;
    }
    static bool fail(QString *error, const QString &text)
    {
        *error = text;
        return false;
    }
    static QString tooLongMarkup(const QString &part)
    {
        return QStringLiteral("The workbook part %1 holds markup longer than %2 bytes.")
            .arg(part, TableData::limitText(MaxMarkup));
    }
    static QString tooManyAttributes(const QString &part)
    {
        return QStringLiteral("The workbook part %1 has an element of more than %2 attributes.")
            .arg(part)
            .arg(MaxAttributes);
    }
    static QString longTextRun(const QString &part)
    {
        return QStringLiteral("The workbook part %1 holds more than %2 characters of text in one place.")
            .arg(part, TableData::limitText(TableData::MaxCellText));
    }

    State m_state = Text;
    qint64 m_length = 0; // of the text run or the markup so far
    int m_attributes = 0;
    char m_quote = 0;
    int m_tail = 0; // the last two bytes of the markup
    bool m_naming = false; // within an element's name
    int m_local = 0; // the local name's bytes; 0 none yet, -1 longer than three
    int m_nameLength = 0;
    qint64 m_cells = 0;
    qint64 m_rows = 0;
    qint64 m_units = 0;
    qint64 m_instructions = 0;
    int m_depth = 0; // the elements open
};

// One XML part of a package, parsed as it is inflated. A part that is
// missing is no error (the caller decides); a part that is there but cannot
// be read whole, is larger than the limit or breaks the budget is.
class XmlPart
{
public:
    enum Status { Missing, Open, Failed };

    // guarded: the part's bytes passed the markup guard whole already in
    // this reading (counted by countCells()), and are not looked at again.
    XmlPart(Package &package, const QString &name, bool guarded = false)
        : m_package(package)
        , m_name(name)
        , m_guarded(guarded)
    {
        while (m_name.startsWith(QLatin1Char('/')))
            m_name.remove(0, 1);
        if (!package.isOpen())
            return;
        const zip_int64_t index = zip_name_locate(package.zip(), m_name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(package.zip(), zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            fail(QStringLiteral("The workbook part %1 cannot be read.").arg(m_name));
            return;
        }
        m_size = stat.size;
        if (m_size > zip_uint64_t(currentLimits().partSize)) {
            failTooLarge();
            return;
        }
        m_file = zip_fopen_index(package.zip(), zip_uint64_t(index), 0);
        if (!m_file) {
            fail(QStringLiteral("The workbook part %1 cannot be read: %2.")
                     .arg(m_name, QString::fromUtf8(zip_strerror(package.zip()))));
            return;
        }
        m_status = Open;
    }
    ~XmlPart()
    {
        if (m_file)
            zip_fclose(m_file);
    }
    XmlPart(const XmlPart &) = delete;
    XmlPart &operator=(const XmlPart &) = delete;

    Status status() const { return m_status; }
    QString error() const { return m_error; }
    QXmlStreamReader &xml() { return m_xml; }

    // The next token; more of the part is inflated when the parser needs
    // it. Invalid at the end, after a read error (status() Failed) or at
    // an XML error of the part.
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            qint64 units = 0;
            if (token == QXmlStreamReader::StartElement) {
                const int declared = m_xml.namespaceDeclarations().size();
                units = 1 + m_xml.attributes().size() + declared;
                // The XML reader looks a prefix up among all namespaces
                // declared by the open elements, one by one.
                m_declared.push_back(declared);
                m_inScope += declared;
                if (m_declared.size() > size_t(XlsxReader::MaxDepth)) {
                    fail(XlsxReader::tooDeepText(m_name));
                    return QXmlStreamReader::Invalid;
                }
                if (m_inScope > XlsxReader::MaxNamespaces) {
                    fail(QStringLiteral("The workbook part %1 declares more than %2 namespaces at once.")
                             .arg(m_name)
                             .arg(XlsxReader::MaxNamespaces));
                    return QXmlStreamReader::Invalid;
                }
            } else if (token == QXmlStreamReader::EndElement && !m_declared.empty()) {
                m_inScope -= m_declared.back();
                m_declared.pop_back();
            } else if (token == QXmlStreamReader::Comment || token == QXmlStreamReader::ProcessingInstruction) {
                units = 1;
            }
            if (units > 0 && !m_formOnly && !m_package.step(units)) {
                fail(tooMuchMarkupText());
                return QXmlStreamReader::Invalid;
            }
            if (token != QXmlStreamReader::Invalid || m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError
                || m_status != Open || m_finished)
                return token;
            if (!inflateMore())
                return QXmlStreamReader::Invalid;
        }
    }
    // Reads the whole part without parsing it, only counting its cell
    // elements: false, with the refusal, at the first beyond limit, or at
    // a limit of the part. The part is then read no further.
    bool countCells(qint64 limit, QString *error)
    {
        m_counted = true;
        while (m_status == Open && !m_finished) {
            if (!inflateMore(false))
                return finish(error);
            if (m_guard.cells() > limit) {
                m_status = Failed;
                m_error = TableData::tooManyCellsText(limit);
                return finish(error);
            }
            // What the parsing would refuse for its markup is refused here.
            if (m_guard.units() > elementsAllowed(m_guard.cells(), m_guard.rows())) {
                m_status = Failed;
                m_error = tooMuchMarkupText();
                return finish(error);
            }
        }
        return finish(error);
    }
    bool atEnd()
    {
        return m_status != Open || (m_xml.atEnd() && (m_finished || m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError));
    }
    // False with the reason after a read error or an XML error (a part
    // that ends early is an XML error too). What the parsing did not need
    // is read too, and parsed to its end: a part is taken only when all its
    // bytes are there, pass the zip's check and are well-formed XML. What is
    // parsed here only for its form keeps nothing, so it costs none of the
    // reading's budgets (the strings of a workbook's other sheets after the
    // ones a sheet shows): the part's size bounds it, and the progress tells
    // it and can cancel it as any reading.
    bool finish(QString *error)
    {
        if (!m_counted) {
            m_formOnly = true;
            while (!atEnd() && m_status == Open && !m_xml.hasError())
                next();
        }
        while (m_status == Open && !m_finished && !m_xml.hasError()) {
            if (!inflateMore(false))
                break;
        }
        if (m_status == Failed) {
            if (error)
                *error = m_error;
            return false;
        }
        if (m_xml.hasError()) {
            if (error)
                *error = QStringLiteral("The workbook part %1 is damaged: %2").arg(m_name, m_xml.errorString());
            return false;
        }
        return true;
    }

private:
    void fail(const QString &text)
    {
        m_status = Failed;
        m_error = text;
    }
    void failTooLarge()
    {
        fail(QStringLiteral("The workbook part %1 is larger than %2.").arg(m_name, sizeText(currentLimits().partSize)));
    }

    // Inflates and checks the next piece; the XML reader is given it
    // unless only the cells are counted (which costs no budget: what
    // counting reads is read again by the parsing that follows).
    bool inflateMore(bool parse = true)
    {
        // (The piece is read into the same bytes each time, unless the XML
        // reader still holds the last one.)
        QByteArray &chunk = m_chunk;
        if (!chunk.isDetached())
            chunk = QByteArray();
        chunk.resize(int(kChunk));
        const zip_int64_t n = zip_fread(m_file, chunk.data(), kChunk);
        if (n < 0) {
            // The zip library checks the bytes of each part against the
            // CRC-32 its directory gives, when the last of them is read.
            if (zip_error_code_zip(zip_file_get_error(m_file)) == ZIP_ER_CRC)
                fail(QStringLiteral("The workbook part %1 is damaged: its bytes fail the zip's check (CRC-32).")
                         .arg(m_name));
            else
                fail(QStringLiteral("The workbook part %1 cannot be read: %2.")
                         .arg(m_name, QString::fromUtf8(zip_file_strerror(m_file))));
            return false;
        }
        if (n == 0) {
            m_finished = true;
            if (m_done != m_size) {
                fail(QStringLiteral("The workbook part %1 cannot be read whole.").arg(m_name));
                return false;
            }
            return true;
        }
        m_done += zip_uint64_t(n);
        m_package.inflated(zip_uint64_t(n));
        if (m_done > zip_uint64_t(currentLimits().partSize)) {
            failTooLarge();
            return false;
        }
        if (parse && !m_formOnly && !m_package.spend(zip_uint64_t(n))) {
            fail(budgetText());
            return false;
        }
        chunk.resize(int(n));
        QString refusal;
        if (!m_guarded && !m_guard.scan(chunk.constData(), chunk.size(), m_name, &refusal)) {
            fail(refusal);
            return false;
        }
        // Cancelled: the reading stops, with no reason of its own.
        if (!m_package.advance(qint64(m_done), qint64(m_size))) {
            fail(QString());
            return false;
        }
        if (parse)
            m_xml.addData(chunk);
        return true;
    }

    Package &m_package;
    QString m_name;
    Status m_status = Missing;
    QString m_error;
    zip_file_t *m_file = nullptr;
    zip_uint64_t m_size = 0;
    zip_uint64_t m_done = 0;
    bool m_finished = false;
    bool m_counted = false; // read by countCells(), not parsed
    bool m_formOnly = false; // the rest parsed by finish() for its form alone
    const bool m_guarded;
    MarkupGuard m_guard;
    QByteArray m_chunk;
    std::vector<int> m_declared; // by each open element
    qint64 m_inScope = 0;
    QXmlStreamReader m_xml;
};

struct SheetEntry
{
    QString name;
    QString part;
};

struct Workbook
{
    QList<SheetEntry> sheets;
    bool date1904 = false;
};

bool isTrue(const QStringRef &value)
{
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Targets are relative to the workbook's folder unless they start with "/".
QString partPath(const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QString path = QStringLiteral("xl/") + target;
    // "xl/../x" and "./" forms.
    path.replace(QLatin1String("/./"), QLatin1String("/"));
    while (path.contains(QLatin1String("/../"))) {
        const int at = path.indexOf(QLatin1String("/../"));
        const int start = path.lastIndexOf(QLatin1Char('/'), at - 1);
        path.remove(start + 1, at + 4 - start - 1);
    }
    return path;
}

bool readWorkbook(Package &package, Workbook *book, QString *error)
{
    // The package's own parts, which name its parts and their kinds, are
    // whole where they are there.
    for (const QString &name : {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels")}) {
        XmlPart whole(package, name);
        if (whole.status() != XmlPart::Missing && !whole.finish(error))
            return false;
    }
    QHash<QString, QString> targets;
    QStringList named; // the styles the workbook names
    {
        XmlPart rels(package, QStringLiteral("xl/_rels/workbook.xml.rels"));
        while (!rels.atEnd()) {
            if (rels.next() == QXmlStreamReader::StartElement
                && rels.xml().name() == QLatin1String("Relationship")) {
                const QXmlStreamAttributes a = rels.xml().attributes();
                const QString target = a.value(QLatin1String("Target")).toString();
                targets.insert(a.value(QLatin1String("Id")).toString(), target);
                const QStringRef type = a.value(QLatin1String("Type"));
                if (type.endsWith(QLatin1String("/styles")))
                    named << partPath(target);
            }
        }
        if (rels.status() != XmlPart::Missing && !rels.finish(error))
            return false;
    }
    // Styles that the workbook names and the package lacks (their name
    // damaged in the zip's directory) would change what the cells show
    // without a word. (A missing shared string is refused where a cell
    // shows it.)
    for (const QString &part : qAsConst(named)) {
        if (zip_name_locate(package.zip(), part.toUtf8().constData(), ZIP_FL_NOCASE) < 0) {
            if (error)
                *error = QStringLiteral("The workbook is damaged: its part %1 is missing.").arg(part);
            return false;
        }
    }
    XmlPart part(package, QStringLiteral("xl/workbook.xml"));
    if (part.status() == XmlPart::Missing) {
        // An Excel binary workbook holds its parts as records, not XML.
        if (error && zip_name_locate(package.zip(), "xl/workbook.bin", ZIP_FL_NOCASE) >= 0)
            *error = QStringLiteral("The workbook is an Excel binary workbook (.xlsb), which is not read; save it as an "
                                    "Excel workbook (.xlsx).");
        else if (error)
            *error = QStringLiteral("The file is no workbook.");
        return false;
    }
    QXmlStreamReader &xml = part.xml();
    while (!part.atEnd()) {
        if (part.next() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            book->date1904 = isTrue(xml.attributes().value(QLatin1String("date1904")));
        } else if (xml.name() == QLatin1String("sheet")) {
            if (book->sheets.size() >= TableData::MaxSheets) {
                if (error)
                    *error = TableData::tooManySheetsText();
                return false;
            }
            SheetEntry entry;
            entry.name = XlsxReader::unescapedText(xml.attributes().value(QLatin1String("name")).toString());
            const QString refusal = TableData::sheetNameRefusal(entry.name);
            if (!refusal.isEmpty()) {
                if (error)
                    *error = refusal;
                return false;
            }
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                if (a.name() == QLatin1String("id"))
                    entry.part = partPath(targets.value(a.value().toString()));
            }
            book->sheets << entry;
        }
    }
    return part.finish(error);
}

// Whether an element's local name is the one of the sheet's markup given,
// told by its length first (it runs for every element of a sheet).
template<int N>
bool isName(const QStringRef &name, const char (&literal)[N])
{
    if (name.size() != N - 1)
        return false;
    const QChar *at = name.unicode();
    for (int i = 0; i < N - 1; ++i) {
        if (at[i].unicode() != ushort(uchar(literal[i])))
            return false;
    }
    return true;
}

QString tooMuchText(qint64 limit)
{
    return QStringLiteral("The sheet holds more than %1 characters of text.").arg(TableData::limitText(limit));
}

// A shared string the sheet uses, and by how many cells: those whose
// values are kept, and those a preview passes over (counted as the binding
// counts them, but not kept).
struct UsedString
{
    int index;
    int cells;
    int passed;
};

// The shared strings that the cells use, in the order of their index,
// each with the cells kept and passed over that show it (kept: the
// strings that kept cells show): the indices of the cells sorted a block
// at a time, then merged, with a step of the progress every so many, as a
// sheet of millions of such cells takes seconds to sort. False once the
// reading is cancelled.
bool usedStrings(Package &package, BlockList<int> *cells, BlockList<int> *passed, BlockList<UsedString> *used,
                 int *kept)
{
    constexpr int kStepIndices = RowProgress::StepRows * 64;
    struct Run
    {
        const int *at;
        const int *end;
        bool kept;
    };
    std::vector<Run> runs;
    const qint64 total = qint64(cells->size()) + passed->size();
    qint64 done = 0;
    for (BlockList<int> *list : {cells, passed}) {
        for (int b = 0; b < list->blockCount(); ++b) {
            std::sort(list->blockBegin(b), list->blockEnd(b));
            done += list->blockEnd(b) - list->blockBegin(b);
            if (!package.advance(done, total))
                return false;
            runs.push_back(Run{list->blockBegin(b), list->blockEnd(b), list == cells});
        }
    }
    // The runs as a heap of their next index, the least on top.
    const auto later = [](const Run &a, const Run &b) { return *a.at > *b.at; };
    std::make_heap(runs.begin(), runs.end(), later);
    *kept = 0;
    done = 0;
    while (!runs.empty()) {
        std::pop_heap(runs.begin(), runs.end(), later);
        Run &run = runs.back();
        const int index = *run.at++;
        if (used->isEmpty() || used->last().index != index)
            used->append(UsedString{index, 0, 0});
        UsedString &string = used->last();
        if (run.kept && string.cells++ == 0)
            ++*kept;
        else if (!run.kept)
            ++string.passed;
        if (run.at == run.end)
            runs.pop_back();
        else
            std::push_heap(runs.begin(), runs.end(), later);
        if (++done % kStepIndices == 0 && !package.advance(done, total))
            return false;
    }
    return true;
}

// The shared strings that the sheet uses (the others are skipped as they
// are parsed), and uses, the cells to be handed on that show each.
// Each string counts for every cell that holds it against the sheet's text
// budget (text, the characters counted so far): the reading stops as soon
// as the cells would hold more.
bool sharedStrings(Package &package, const BlockList<UsedString> &used, QHash<int, QString> *strings,
                   QHash<int, int> *uses, qint64 *text, int *found, QString *error)
{
    *found = 0;
    XmlPart part(package, QStringLiteral("xl/sharedStrings.xml"));
    if (part.status() == XmlPart::Missing)
        return true;
    const qint64 limit = currentLimits().sheetText;
    QXmlStreamReader &xml = part.xml();
    int index = -1;
    int usedAt = 0; // the next index wanted in the sorted list
    qint64 cells = 0; // cells holding the current string; 0 when it is not wanted
    qint64 counted = 0; // those and the cells passed over that show it
    bool inItem = false;
    bool inText = false;
    int phonetic = 0;
    QString current;
    while (!part.atEnd()) {
        const QXmlStreamReader::TokenType token = part.next();
        if (token == QXmlStreamReader::StartElement) {
            if (isName(xml.name(), "si")) {
                if (inItem) {
                    if (error)
                        *error = QStringLiteral("The workbook part xl/sharedStrings.xml is damaged: a string begins "
                                                "inside the string %1.")
                                     .arg(index);
                    return false;
                }
                ++index;
                *found = index + 1;
                while (usedAt < used.size() && used.at(usedAt).index < index)
                    ++usedAt;
                const bool wanted = usedAt < used.size() && used.at(usedAt).index == index;
                cells = wanted ? used.at(usedAt).cells : 0;
                counted = wanted ? cells + used.at(usedAt).passed : 0;
                inItem = true;
                current.clear();
            } else if (isName(xml.name(), "rPh")) {
                ++phonetic;
            } else if (isName(xml.name(), "t") && inItem && phonetic == 0) {
                inText = true;
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (inText && counted > 0) {
                current += xml.text();
                if (current.size() > TableData::MaxCellText) {
                    if (error)
                        *error = TableData::tooLongCellText();
                    return false;
                }
                if (*text + current.size() * counted > limit) {
                    if (error)
                        *error = tooMuchText(limit);
                    return false;
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (isName(xml.name(), "si")) {
                if (counted > 0) {
                    *text += current.size() * counted;
                    package.keepText(current.size());
                }
                if (cells > 0) {
                    // Kept in as much memory as it needs; current keeps
                    // its room for the next string.
                    strings->insert(index, XlsxReader::unescapedText(QString(current.constData(), current.size())));
                    uses->insert(index, int(cells));
                }
                current.resize(0);
                inItem = false;
                inText = false;
                // Once nothing further is wanted, the rest of the part is
                // read for its form only.
                if (usedAt >= used.size() || (counted > 0 && usedAt + 1 >= used.size()))
                    break;
            } else if (isName(xml.name(), "rPh")) {
                --phonetic;
            } else if (isName(xml.name(), "t")) {
                inText = false;
            }
        }
    }
    return part.finish(error);
}

// For each cell style: what its number format shows (a number, a date, a
// time): a format the workbook defines by its code, whatever its number,
// else the built-in one of that number.
bool dateStyles(Package &package, QVector<WorkbookValue::Kind> *styles, QString *error)
{
    XmlPart part(package, QStringLiteral("xl/styles.xml"));
    if (part.status() == XmlPart::Missing)
        return true;
    QXmlStreamReader &xml = part.xml();
    // What each number format shows, told once for the format (however
    // many styles use it).
    QHash<int, WorkbookValue::Kind> formats;
    bool inCellXfs = false;
    while (!part.atEnd()) {
        const QXmlStreamReader::TokenType token = part.next();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("numFmt")) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                const QString code = a.value(QLatin1String("formatCode")).toString();
                g_formatCharacters += code.size();
                formats.insert(id, WorkbookValue::formatKind(code));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (xml.name() == QLatin1String("xf") && inCellXfs) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                const auto format = formats.constFind(id);
                *styles << (format != formats.constEnd() ? *format : WorkbookValue::builtInKind(id));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return part.finish(error);
}

// A number cell's value as text: a whole number as the workbook writes it,
// every digit kept; any other number without loss.
// A number of the sheet's markup (a row, a style, a shared string's index):
// plain digits are read here, anything else as Qt reads it, which costs
// more than the rest of a cell.
int markupNumber(const QStringRef &text, bool *ok = nullptr)
{
    const int size = text.size();
    if (size > 0 && size <= 9) {
        int value = 0;
        int i = 0;
        for (; i < size; ++i) {
            const ushort c = text.at(i).unicode();
            if (c < '0' || c > '9')
                break;
            value = value * 10 + (c - '0');
        }
        if (i == size) {
            if (ok)
                *ok = true;
            return value;
        }
    }
    return text.toInt(ok);
}

QString numberText(const QString &written, double number)
{
    QString text = written.trimmed();
    // A zero written with a sign ("-0", "-0.0") is the zero Excel shows.
    if (number == 0 && text.startsWith(QLatin1Char('-'))) {
        text.remove(0, 1);
        number = 0.0;
    }
    bool digits = !text.isEmpty();
    for (int i = text.startsWith(QLatin1Char('-')) ? 1 : 0; i < text.size() && digits; ++i)
        digits = text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
    return digits && text != QLatin1String("-") ? text : RecordText::ofNumber(number);
}

// Where a row's number or a cell's reference places it: within a sheet,
// nowhere (malformed: the cell goes where its order puts it), or beyond
// the last row or column a sheet has.
enum class Place { Within, Malformed, Beyond };

// A row's number as written (from 1); *row from 0 where it is within.
Place rowPlace(const QStringRef &text, int *row)
{
    bool ok = false;
    const int r = markupNumber(text, &ok);
    if (ok && r >= 1 && r <= kMaxRows) {
        *row = r - 1;
        return Place::Within;
    }
    // Plain digits past the last row, however many of them.
    bool digits = !text.isEmpty();
    for (int i = 0; i < text.size() && digits; ++i)
        digits = text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
    return digits && (!ok || r > kMaxRows) ? Place::Beyond : Place::Malformed;
}

// Column and row of a reference like "BC12".
Place cellPosition(const QStringRef &ref, int *column, int *row)
{
    int c = 0;
    int i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        const int letter = ref.at(i).toUpper().unicode() - 'A';
        if (letter < 0 || letter > 25)
            return Place::Malformed;
        c = qMin(c * 26 + letter + 1, kMaxColumns + 1);
        ++i;
    }
    int r = 0;
    const Place place = i == 0 ? Place::Malformed : rowPlace(ref.mid(i), &r);
    if (place != Place::Within)
        return place;
    if (c > kMaxColumns)
        return Place::Beyond;
    *column = c - 1;
    *row = r;
    return Place::Within;
}

QString beyondSheetText(const QString &sheet)
{
    return QStringLiteral("The sheet %1 holds cells beyond the last row (%2) or column (XFD) a sheet has.")
        .arg(sheet, TableData::limitText(kMaxRows));
}

} // namespace

QString XlsxReader::unescapedText(const QString &written)
{
    int at = written.indexOf(QLatin1String("_x"));
    if (at < 0)
        return written;
    const auto hexAt = [&written](int i) {
        const ushort c = written.at(i).unicode();
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QString text;
    text.reserve(written.size());
    text.append(written.constData(), at);
    while (at < written.size()) {
        if (written.at(at) == QLatin1Char('_') && at + 6 < written.size() && written.at(at + 1) == QLatin1Char('x')
            && written.at(at + 6) == QLatin1Char('_')) {
            int code = 0;
            int i = at + 2;
            for (; i < at + 6 && hexAt(i) >= 0; ++i)
                code = code * 16 + hexAt(i);
            if (i == at + 6) {
                text += QChar(ushort(code));
                at += 7;
                continue;
            }
        }
        text += written.at(at);
        ++at;
    }
    return text;
}

QString XlsxReader::tooDeepText(const QString &part)
{
    return QStringLiteral("The workbook part %1 nests elements more than %2 deep.").arg(part).arg(MaxDepth);
}

qint64 XlsxReader::inflatedBytes()
{
    return g_inflated;
}

qint64 XlsxReader::formatCharacters()
{
    return g_formatCharacters;
}

qint64 XlsxReader::cellsHeld()
{
    return g_cellsHeld;
}

XlsxReader::Limits XlsxReader::limits()
{
    return currentLimits();
}

void XlsxReader::setLimits(const Limits &limits)
{
    currentLimits() = limits;
}

bool XlsxReader::sheetNames(const QByteArray &workbook, QStringList *names, QString *error)
{
    Package package(workbook);
    if (!package.isOpen()) {
        if (error)
            *error = package.error().isEmpty() ? QStringLiteral("The file is no workbook.") : package.error();
        return false;
    }
    Workbook book;
    if (!readWorkbook(package, &book, error))
        return false;
    for (const SheetEntry &entry : qAsConst(book.sheets))
        *names << entry.name;
    return true;
}

namespace {

// The values of one row as they are read, packed: for each cell its
// column and its value, in the order the cells come. Rows hold their values
// only while the sheet is read: the empty cells before a value count
// against the cell limit but are not built until the sheet is accepted, so
// that a refusal costs no more than the values read, and a table at the
// cell limit takes a few bytes a cell. A whole number is held as its
// digits, a boolean in the kind, a shared string as its index (filled in
// once the strings the sheet uses are known); any other value goes to the
// sheet's list of values, and the row holds its place there.
class HeldRow
{
public:
    enum Kind : char { Number, False, True, Shared, Listed };

    bool isEmpty() const { return m_cells == 0; }
    // One past the last column with a value.
    int width() const { return m_width; }

    // Sets the value at column; false when the row had one there already,
    // which the later one replaces.
    bool set(int column, Kind kind, quint64 payload)
    {
        bool added = true;
        if (column < m_width) {
            // A cell out of the columns' order (or given twice): which
            // columns hold a value is kept from then on, so that each
            // such cell is told in constant time.
            if (m_present.isEmpty()) {
                m_present.resize(m_width);
                forEach([this](int c, Kind, quint64) { m_present.setBit(c); });
            }
            added = !m_present.testBit(column);
        }
        if (!m_present.isEmpty()) {
            if (column >= m_present.size())
                m_present.resize(column + 1);
            m_present.setBit(column);
        }
        putNumber(quint64(column));
        m_bytes.append(char(kind));
        if (kind != False && kind != True)
            putNumber(payload);
        m_width = qMax(m_width, column + 1);
        if (added)
            ++m_cells;
        return added;
    }

    // Each cell in the order it came: fn(column, kind, payload).
    template<typename Fn>
    void forEach(Fn fn) const
    {
        const char *at = m_bytes.constData();
        const char *end = at + m_bytes.size();
        while (at < end) {
            const int column = int(takeNumber(&at));
            const Kind kind = Kind(*at++);
            const quint64 payload = (kind == False || kind == True) ? 0 : takeNumber(&at);
            fn(column, kind, payload);
        }
    }

    // A whole number as the payload of a Number, and back.
    static quint64 zigzag(qint64 value) { return (quint64(value) << 1) ^ quint64(value >> 63); }
    static qint64 unzigzag(quint64 value) { return qint64(value >> 1) ^ -qint64(value & 1); }

private:
    // Seven bits to a byte, the last without the high bit.
    void putNumber(quint64 value)
    {
        while (value >= 0x80) {
            m_bytes.append(char(0x80 | (value & 0x7f)));
            value >>= 7;
        }
        m_bytes.append(char(value));
    }
    static quint64 takeNumber(const char **at)
    {
        quint64 value = 0;
        for (int shift = 0;; shift += 7) {
            const uchar b = uchar(*(*at)++);
            value |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                return value;
        }
    }

    QByteArray m_bytes;
    QBitArray m_present; // of a row whose cells came out of order
    int m_width = 0;
    int m_cells = 0; // columns with a value
};

// The cells of a sheet that was read, as a table's rows: each row as wide as
// its last value, with the empty cells before them built. A shared string
// that is empty makes no cell, and rows end at their last value.
class HeldSheet
{
public:
    BlockList<HeldRow> rows;
    BlockList<QVariant> listed;     // the values rows hold by their place
    QHash<int, QString> strings;    // the shared strings the cells use
    QHash<int, int> uses;           // the cells still to be handed on that use each

    // counted: the empty cells built count as held (once for each row).
    QVector<QVariant> expanded(const HeldRow &row, bool counted) const
    {
        QVector<QVariant> cells(row.width());
        row.forEach([&](int column, HeldRow::Kind kind, quint64 payload) {
            QVariant &cell = cells[column];
            switch (kind) {
            case HeldRow::Number:
                cell = qlonglong(HeldRow::unzigzag(payload));
                break;
            case HeldRow::False:
            case HeldRow::True:
                cell = kind == HeldRow::True;
                break;
            case HeldRow::Shared: {
                const QString text = strings.value(int(payload));
                cell = text.isEmpty() ? QVariant() : QVariant(text);
                break;
            }
            case HeldRow::Listed:
                cell = listed.at(int(payload));
                break;
            }
        });
        int width = cells.size();
        while (width > 0 && cells.at(width - 1).isNull())
            --width;
        cells.resize(width);
        if (counted) {
            int values = 0;
            for (const QVariant &cell : qAsConst(cells))
                values += cell.isNull() ? 0 : 1;
            g_cellsHeld += width - values;
        }
        return cells;
    }

    // Lets go of a row, of the values it listed and of the shared strings
    // no row still to come uses.
    void release(int row)
    {
        rows.at(row).forEach([this](int, HeldRow::Kind kind, quint64 payload) {
            if (kind == HeldRow::Listed) {
                listed.release(int(payload));
            } else if (kind == HeldRow::Shared) {
                // (Removed by key: erasing at an iterator walks on to
                // the next entry, which costs a sparse table dearly.)
                const auto left = uses.find(int(payload));
                if (left != uses.end() && --*left <= 0) {
                    strings.remove(int(payload));
                    uses.remove(int(payload));
                }
            }
        });
        rows.release(row);
    }
};

// A whole number cell written as its digits (no sign but a minus, no
// leading zero) is held as the number, which gives back the same text and
// takes no memory of its own; any other keeps its text.
QVariant numberValue(const QString &written, double number)
{
    const QString text = numberText(written, number);
    const int digits = text.size() - (text.startsWith(QLatin1Char('-')) ? 1 : 0);
    if (digits < 1 || digits > 18)
        return text;
    // "0" alone; no "-0", "007".
    if (text.at(text.size() - digits) == QLatin1Char('0') && text.size() > 1)
        return text;
    for (int i = text.size() - digits; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return text;
    }
    return text.toLongLong();
}

// What a cell's type attribute ("t") says its value is: a shared
// string, an inline string, a formula's text, a boolean, an error, an ISO
// date; a number without one ("n", or any other).
enum class CellType : char { Number, Shared, Inline, Text, Boolean, Error, IsoDate };

CellType cellType(const QStringRef &written)
{
    if (written == QLatin1String("s"))
        return CellType::Shared;
    if (written == QLatin1String("inlineStr"))
        return CellType::Inline;
    if (written == QLatin1String("str"))
        return CellType::Text;
    if (written == QLatin1String("b"))
        return CellType::Boolean;
    if (written == QLatin1String("e"))
        return CellType::Error;
    if (written == QLatin1String("d"))
        return CellType::IsoDate;
    return CellType::Number;
}

// One <c> element as it is parsed. Its texts keep their room from cell to
// cell: a cell's value is built without taking memory of its own.
struct CellState
{
    bool open = false;
    bool skip = false;
    int row = 0;
    int column = 0;
    CellType type = CellType::Number;
    int style = 0;
    QString value;
    QString inlineText;
    bool hasValue = false;
    bool inValue = false;
    bool inFormula = false;
    qint64 formula = 0; // its characters so far
    bool inInline = false;
    bool inText = false;
    int phonetic = 0;

    // A new cell, its texts empty.
    void start()
    {
        open = true;
        skip = false;
        type = CellType::Number;
        style = 0;
        if (!value.isEmpty())
            value.resize(0);
        if (!inlineText.isEmpty())
            inlineText.resize(0);
        hasValue = false;
        inValue = false;
        inFormula = false;
        formula = 0;
        inInline = false;
        inText = false;
        phonetic = 0;
    }
};

// A number cell whose text is a whole number as the workbook writes it
// (no sign but a minus, no leading zero, no blanks, at most 18 digits):
// its value, which numberValue() gives for it too, without reading the
// text as a double first. False for any other text.
bool plainWholeNumber(const QString &written, qint64 *value)
{
    const QChar *at = written.constData();
    const int size = written.size();
    const int sign = size > 0 && at[0] == QLatin1Char('-') ? 1 : 0;
    const int digits = size - sign;
    if (digits < 1 || digits > 18)
        return false;
    // "0" alone; "-0" (which shows 0) and "007" go the long way.
    if (at[sign] == QLatin1Char('0') && size > 1)
        return false;
    qint64 number = 0;
    for (int i = sign; i < size; ++i) {
        const ushort c = at[i].unicode();
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    *value = sign ? -number : number;
    return true;
}

} // namespace

bool XlsxReader::readSheet(const QByteArray &workbook, const QString &sheet, TableData *table, QString *error,
                           int wanted, TableData::RowSink *sink, RowProgress *progress)
{
    Package package(workbook, progress);
    Workbook book;
    if (!package.isOpen() || !readWorkbook(package, &book, error)) {
        if (error && error->isEmpty() && !package.cancelled())
            *error = package.error().isEmpty() ? QStringLiteral("The file is no workbook.") : package.error();
        return false;
    }
    QString partName;
    for (const SheetEntry &entry : qAsConst(book.sheets)) {
        if (entry.name.compare(sheet, Qt::CaseInsensitive) == 0) {
            partName = entry.part;
            break;
        }
    }
    QVector<WorkbookValue::Kind> dates;
    if (!dateStyles(package, &dates, error))
        return false;

    const qint64 cellLimit = TableData::cellLimit();
    const qint64 textLimit = currentLimits().sheetText;
    qint64 text = 0; // characters of text held by the cells
    HeldSheet held;
    BlockList<HeldRow> &rows = held.rows;
    BlockList<int> shared; // the index of each cell's shared string
    // A preview passes over the cells below its rows, but counts them as
    // the binding does (their values against the limits, their markup
    // against the allowance each cell earns): what binds is previewed, and
    // what is refused is refused by both. Each row passed over keeps only
    // which columns hold a value.
    BlockList<HeldRow> passedRows;
    BlockList<int> passedShared; // the index of each such cell's shared string
    bool guarded = false; // the sheet's bytes passed the markup guard
    if (!partName.isEmpty()) {
        // A sheet of more cells than the limit is refused before any of
        // them is parsed (by a preview too): the cells are counted in a
        // first reading of its bytes.
        XmlPart counted(package, partName);
        if (counted.status() != XmlPart::Missing && !counted.countCells(cellLimit, error))
            return false;
        guarded = counted.status() != XmlPart::Missing;
    }
    {
        XmlPart part(package, partName, guarded);
        if (partName.isEmpty() || part.status() == XmlPart::Missing) {
            if (error)
                *error = QStringLiteral("The workbook has no sheet %1.").arg(sheet);
            return false;
        }
        QXmlStreamReader &xml = part.xml();
        int row = -1;
        int column = -1;
        int rowsWithValues = 0;
        // A preview holds the rows below this one only: its first rows, as
        // the whole sheet gives them (a cell given later for one of them,
        // the header row given again, wins here too).
        int cutoff = kMaxRows;
        CellState cell;
        while (!part.atEnd()) {
            const QXmlStreamReader::TokenType token = part.next();
            if (token == QXmlStreamReader::Characters) {
                // Text is counted as it comes, not once its cell is whole.
                QString *held = nullptr;
                if (cell.inValue)
                    held = &cell.value;
                else if (cell.inText && cell.phonetic == 0)
                    held = &cell.inlineText;
                if (held) {
                    *held += xml.text();
                    if (held->size() > TableData::MaxCellText) {
                        if (error)
                            *error = TableData::tooLongCellText();
                        return false;
                    }
                } else if (cell.inFormula) {
                    // A formula earns room for its markup, as far as
                    // Excel's longest one.
                    const qint64 earned = qMin<qint64>(xml.text().size(),
                                                       XlsxReader::MaxFormulaCharacters - cell.formula);
                    cell.formula += earned;
                    package.keepText(earned);
                }
                continue;
            }
            if (token == QXmlStreamReader::StartElement) {
                const QStringRef name = xml.name();
                if (cell.open) {
                    if (isName(name, "v")) {
                        cell.inValue = true;
                        if (!cell.value.isEmpty())
                            cell.value.resize(0);
                        cell.hasValue = true;
                    } else if (isName(name, "is")) {
                        cell.inInline = true;
                        cell.hasValue = true;
                    } else if (isName(name, "rPh") && cell.inInline) {
                        ++cell.phonetic;
                    } else if (isName(name, "t") && cell.inInline) {
                        cell.inText = true;
                    } else if (isName(name, "f")) {
                        cell.inFormula = true;
                    }
                    continue;
                }
                if (isName(name, "row")) {
                    package.earnRow();
                    // The next row where its number is missing or
                    // malformed; a sheet holds no row past its last.
                    int at = row + 1;
                    if (rowPlace(xml.attributes().value(QLatin1String("r")), &at) == Place::Beyond
                        || at >= kMaxRows) {
                        if (error)
                            *error = beyondSheetText(sheet);
                        return false;
                    }
                    row = at;
                    column = -1;
                    continue;
                }
                if (!isName(name, "c"))
                    continue;
                package.earnCell();
                cell.start();
                cell.row = row;
                cell.column = column + 1;
                // Its attributes by their names as written, the first of a
                // name counting.
                bool placed = false;
                bool typed = false;
                bool styled = false;
                const QXmlStreamAttributes a = xml.attributes();
                for (const QXmlStreamAttribute &attribute : a) {
                    const QStringRef named = attribute.qualifiedName();
                    if (named.size() != 1)
                        continue;
                    const ushort letter = named.at(0).unicode();
                    if (letter == 'r' && !placed) {
                        placed = true;
                        const Place place = cellPosition(attribute.value(), &cell.column, &cell.row);
                        if (place == Place::Beyond) {
                            if (error)
                                *error = beyondSheetText(sheet);
                            return false;
                        }
                        if (place == Place::Malformed) {
                            cell.row = row;
                            cell.column = column + 1;
                        }
                    } else if (letter == 't' && !typed) {
                        typed = true;
                        cell.type = cellType(attribute.value());
                    } else if (letter == 's' && !styled) {
                        styled = true;
                        cell.style = markupNumber(attribute.value());
                    }
                }
                if (cell.column >= kMaxColumns) {
                    if (error)
                        *error = beyondSheetText(sheet);
                    return false;
                }
                cell.skip = row < 0; // outside any row
                if (!cell.skip)
                    column = cell.column;
                continue;
            }
            if (token != QXmlStreamReader::EndElement || !cell.open)
                continue;
            const QStringRef name = xml.name();
            if (isName(name, "v")) {
                cell.inValue = false;
                continue;
            }
            if (isName(name, "t")) {
                cell.inText = false;
                continue;
            }
            if (isName(name, "f")) {
                cell.inFormula = false;
                continue;
            }
            if (isName(name, "rPh")) {
                --cell.phonetic;
                continue;
            }
            if (isName(name, "is")) {
                cell.inInline = false;
                continue;
            }
            if (!isName(name, "c"))
                continue;
            cell.open = false;
            if (cell.skip)
                continue;
            const bool passed = cell.row >= cutoff;

            const CellType type = cell.type;
            const QString &value = cell.value;
            QVariant data;
            int sharedIndex = -1;
            // A plain whole number, held as such without a value built.
            bool whole = false;
            qint64 wholeNumber = 0;
            if (type == CellType::Shared) {
                bool ok = false;
                sharedIndex = markupNumber(QStringRef(&value).trimmed(), &ok);
                if (!ok || sharedIndex < 0) {
                    if (error)
                        *error = QStringLiteral("The sheet %1 refers to a shared string that is not there.").arg(sheet);
                    return false;
                }
                data = sharedIndex; // a place holder until the strings are read
            } else if (type == CellType::Inline) {
                data = unescapedText(cell.inlineText);
            } else if (type == CellType::Text) {
                data = unescapedText(value);
            } else if (type == CellType::Boolean) {
                data = value.trimmed() == QLatin1String("1");
            } else if (type == CellType::Error) {
                // An error shows as Excel writes it ("#DIV/0!", "#N/A").
                data = value.trimmed();
            } else if (type == CellType::IsoDate) {
                // An ISO date, with a time of day or not, read without a
                // time zone (local time skips an hour a year).
                // Its time is rounded to the second as a serial number's
                // is, and a style that shows a time keeps it at midnight.
                const QString written = value.trimmed();
                QDate date = QDate::fromString(written.left(10), Qt::ISODate);
                QTime time = written.size() > 11 && written.at(10) == QLatin1Char('T')
                                 ? QTime::fromString(written.mid(11), Qt::ISODate)
                                 : QTime(0, 0);
                if (date.isValid() && time.isValid() && (written.size() == 10 || written.size() > 11)) {
                    const int seconds = (time.msecsSinceStartOfDay() + 500) / 1000;
                    date = date.addDays(seconds / 86400);
                    time = QTime(0, 0).addSecs(seconds % 86400);
                    const bool clock = cell.style >= 0 && cell.style < dates.size()
                                       && dates.at(cell.style) == WorkbookValue::DateTimeFormat;
                    if (!date.isValid())
                        data = value;
                    else
                        data = time == QTime(0, 0) && !clock ? QVariant(date) : QVariant(QDateTime(date, time, Qt::UTC));
                } else {
                    data = value;
                }
            } else if (cell.hasValue && !value.isEmpty()) {
                const WorkbookValue::Kind shown = cell.style >= 0 && cell.style < dates.size()
                                                      ? dates.at(cell.style)
                                                      : WorkbookValue::NumberFormat;
                bool ok = false;
                if (shown == WorkbookValue::NumberFormat && plainWholeNumber(value, &wholeNumber)) {
                    whole = true;
                } else if (const double number = value.toDouble(&ok); ok) {
                    data = WorkbookValue::of(number, shown, book.date1904);
                    // What is no date or time keeps its number.
                    if (data.isNull())
                        data = numberValue(value, number);
                } else {
                    data = value;
                }
            }
            if (data.userType() == QMetaType::QString) {
                if (data.toString().isEmpty())
                    data = QVariant();
                else
                {
                    text += data.toString().size();
                    package.keepText(data.toString().size());
                }
                if (text > textLimit) {
                    if (error)
                        *error = tooMuchText(textLimit);
                    return false;
                }
            }
            if (data.isNull() && !whole)
                continue;
            const int r = cell.row;
            const int c = cell.column;
            // The private database takes so many columns; a sheet wider
            // than that is refused at its first cell beyond them.
            if (c >= TableData::MaxColumns) {
                if (error)
                    *error = TableData::tooManyColumnsText();
                return false;
            }
            BlockList<HeldRow> &kept = passed ? passedRows : rows;
            if (kept.size() <= r)
                kept.resize(r + 1);
            HeldRow &cells = kept[r];
            if (cells.isEmpty() && !passed)
                ++rowsWithValues;
            const int width = cells.width();
            if (width <= c) {
                // Every cell counts, also the empty ones before it.
                table->cells += c + 1 - width;
                if (table->cells > cellLimit) {
                    if (error)
                        *error = TableData::tooManyCellsText();
                    return false;
                }
            }
            if (passed) {
                // Counted as a value, kept as a column that holds one.
                cells.set(c, HeldRow::True, 0);
                if (sharedIndex >= 0)
                    passedShared.append(sharedIndex);
                continue;
            }
            HeldRow::Kind kind = HeldRow::Listed;
            quint64 payload = 0;
            if (sharedIndex >= 0) {
                kind = HeldRow::Shared;
                payload = quint64(sharedIndex);
                shared.append(sharedIndex);
            } else if (whole) {
                kind = HeldRow::Number;
                payload = HeldRow::zigzag(wholeNumber);
            } else if (data.userType() == QMetaType::LongLong) {
                kind = HeldRow::Number;
                payload = HeldRow::zigzag(data.toLongLong());
            } else if (data.userType() == QMetaType::Bool) {
                kind = data.toBool() ? HeldRow::True : HeldRow::False;
            } else {
                // A text is kept in as much memory as it needs, not in the
                // room it grew in while it was read.
                if (data.userType() == QMetaType::QString) {
                    QString exact = data.toString();
                    data = QVariant();
                    exact.squeeze();
                    data = exact;
                }
                payload = quint64(held.listed.size());
                held.listed.append(data);
            }
            if (cells.set(c, kind, payload))
                ++g_cellsHeld;
            // A preview's rows are the header and the rows it wanted: one
            // more, and the last of them goes.
            if (wanted >= 0 && rowsWithValues - (rows.first().isEmpty() ? 0 : 1) > wanted) {
                int last = rows.size() - 1;
                while (last > 0 && rows.at(last).isEmpty())
                    --last;
                cutoff = last;
                // Its cells stay counted: which columns hold a value.
                if (passedRows.size() <= last)
                    passedRows.resize(last + 1);
                HeldRow &cut = passedRows[last];
                rows.at(last).forEach([&cut](int column, HeldRow::Kind, quint64) { cut.set(column, HeldRow::True, 0); });
                rows.resize(last);
                --rowsWithValues;
            }
        }
        if (!part.finish(error))
            return false;
    }

    passedRows = BlockList<HeldRow>();
    if (!shared.isEmpty() || !passedShared.isEmpty()) {
        BlockList<UsedString> used;
        int kept = 0;
        if (!usedStrings(package, &shared, &passedShared, &used, &kept)) {
            if (error)
                error->clear();
            return false;
        }
        shared = BlockList<int>();
        passedShared = BlockList<int>();
        held.strings.reserve(kept);
        held.uses.reserve(kept);
        int found = 0;
        if (!sharedStrings(package, used, &held.strings, &held.uses, &text, &found, error))
            return false;
        if (used.last().index >= found) {
            if (error)
                *error = QStringLiteral("The sheet %1 refers to a shared string that is not there.").arg(sheet);
            return false;
        }
    }

    // The first row names the columns; empty rows in between stay out.
    if (!rows.isEmpty()) {
        for (const QVariant &name : held.expanded(rows.first(), true))
            table->header << TableData::stored(name, TableData::Text).toString();
        held.release(0);
    }
    // A step every so many rows (the header not counted), from the first,
    // as the rows are gone through, and sooner after rows that hold much:
    // a row of thousands of cells or of long texts costs as much as
    // thousands of small ones.
    qint64 weight = 0; // of the rows since the last step
    const auto weigh = [&weight](const QVector<QVariant> &cells) {
        weight += cells.size();
        for (const QVariant &cell : cells) {
            if (cell.userType() == QMetaType::QString)
                weight += static_cast<const QString *>(cell.constData())->size() / kCharactersPerCell;
        }
    };
    const auto stepAt = [&package, &rows, &weight, error](int row) {
        if ((row - 1) % RowProgress::StepRows != 0 && weight < kStepWeight)
            return true;
        weight = 0;
        if (package.advance(row - 1, rows.size() - 1))
            return true;
        if (error)
            error->clear();
        return false;
    };
    if (!sink) {
        for (int i = 1; i < rows.size(); ++i) {
            if (!stepAt(i)) {
                table->header.clear();
                table->rows.clear();
                return false;
            }
            QVector<QVariant> cells = held.expanded(rows.at(i), true);
            held.release(i);
            weigh(cells);
            if (!cells.isEmpty())
                table->rows << cells;
        }
        return true;
    }
    // The columns and their types first, then each row, built as it is
    // handed on and let go of: the table is never held whole.
    int columns = table->header.size();
    TableData::ColumnKinds kinds;
    for (int i = 1; i < rows.size(); ++i) {
        if (!stepAt(i))
            return false;
        const QVector<QVariant> cells = held.expanded(rows.at(i), false);
        columns = qMax(columns, cells.size());
        for (int c = 0; c < cells.size(); ++c)
            kinds.add(c, cells.at(c));
        weigh(cells);
    }
    weight = 0;
    if (!sink->begin(TableData::columnNames(table->header, columns), kinds.types(columns), error))
        return false;
    for (int i = 1; i < rows.size(); ++i) {
        if (!stepAt(i))
            return false;
        const QVector<QVariant> cells = held.expanded(rows.at(i), true);
        held.release(i);
        if (!cells.isEmpty() && !sink->add(cells, error))
            return false;
        weigh(cells);
    }
    return true;
}
