#include "database/XlsxReader.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>
#include <memory>

namespace {

// Largest part read from a workbook; a larger one is refused.
constexpr zip_uint64_t kMaxPartSize = 256u * 1024u * 1024u;
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

// The parts of one workbook, read on demand.
class Package
{
public:
    explicit Package(const QByteArray &bytes)
        : m_bytes(bytes)
    {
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
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    bool isOpen() const { return m_zip != nullptr; }

    // The part's bytes; false when it is missing or unreadable.
    bool read(const QString &name, QByteArray *out) const
    {
        if (!m_zip)
            return false;
        QString path = name;
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        const zip_int64_t index = zip_name_locate(m_zip, path.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return false;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
            || stat.size > kMaxPartSize)
            return false;
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            return false;
        out->resize(int(stat.size));
        zip_int64_t done = 0;
        while (done < zip_int64_t(stat.size)) {
            const zip_int64_t n = zip_fread(file, out->data() + done, stat.size - zip_uint64_t(done));
            if (n <= 0)
                break;
            done += n;
        }
        zip_fclose(file);
        out->resize(int(done));
        return done == zip_int64_t(stat.size);
    }

private:
    QByteArray m_bytes;
    zip_t *m_zip = nullptr;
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

bool readWorkbook(const Package &package, Workbook *book, QString *error)
{
    QByteArray relsXml;
    QHash<QString, QString> targets;
    if (package.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &relsXml)) {
        QXmlStreamReader rels(relsXml);
        while (!rels.atEnd()) {
            if (rels.readNext() == QXmlStreamReader::StartElement && rels.name() == QLatin1String("Relationship")) {
                const QXmlStreamAttributes a = rels.attributes();
                targets.insert(a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Target")).toString());
            }
        }
    }
    QByteArray workbookXml;
    if (!package.read(QStringLiteral("xl/workbook.xml"), &workbookXml)) {
        if (error)
            *error = QStringLiteral("The file is no workbook.");
        return false;
    }
    QXmlStreamReader xml(workbookXml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            book->date1904 = isTrue(xml.attributes().value(QLatin1String("date1904")));
        } else if (xml.name() == QLatin1String("sheet")) {
            SheetEntry entry;
            entry.name = xml.attributes().value(QLatin1String("name")).toString();
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                if (a.name() == QLatin1String("id"))
                    entry.part = partPath(targets.value(a.value().toString()));
            }
            book->sheets << entry;
        }
    }
    if (xml.hasError()) {
        if (error)
            *error = xml.errorString();
        return false;
    }
    return true;
}

QStringList sharedStrings(const Package &package)
{
    QStringList strings;
    QByteArray bytes;
    if (!package.read(QStringLiteral("xl/sharedStrings.xml"), &bytes))
        return strings;
    QXmlStreamReader xml(bytes);
    QString current;
    int phonetic = 0;
    bool inItem = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (xml.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (xml.name() == QLatin1String("t") && inItem && phonetic == 0) {
                current += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("si")) {
                strings << current;
                inItem = false;
            } else if (xml.name() == QLatin1String("rPh")) {
                --phonetic;
            }
        }
    }
    return strings;
}

// For each cell style: whether its number format shows a date.
QVector<bool> dateStyles(const Package &package)
{
    QVector<bool> styles;
    QByteArray bytes;
    if (!package.read(QStringLiteral("xl/styles.xml"), &bytes))
        return styles;
    QHash<int, QString> formats;
    QXmlStreamReader xml(bytes);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("numFmt")) {
                formats.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (xml.name() == QLatin1String("xf") && inCellXfs) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                styles << XlsxReader::isDateFormat(id, formats.value(id));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return styles;
}

// Column and row of a reference like "BC12"; false for a malformed one.
bool cellPosition(const QStringRef &ref, int *column, int *row)
{
    int c = 0;
    int i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        const int letter = ref.at(i).toUpper().unicode() - 'A';
        if (letter < 0 || letter > 25)
            return false;
        c = c * 26 + letter + 1;
        if (c > kMaxColumns)
            return false;
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (i == 0 || !ok || r < 1 || r > kMaxRows)
        return false;
    *column = c - 1;
    *row = r - 1;
    return true;
}

} // namespace

bool XlsxReader::isDateFormat(int numFmtId, const QString &formatCode)
{
    if ((numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 27 && numFmtId <= 36) || (numFmtId >= 45 && numFmtId <= 47)
        || (numFmtId >= 50 && numFmtId <= 58))
        return true;
    if (formatCode.isEmpty())
        return false;
    // Letters inside quotes, after a backslash or in brackets (colours,
    // conditions, locales) do not count; "[h]" elapsed hours do.
    bool quoted = false;
    for (int i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int end = formatCode.indexOf(QLatin1Char(']'), i);
            const QString inner = formatCode.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (inner == QLatin1String("h") || inner == QLatin1String("hh") || inner == QLatin1String("m")
                || inner == QLatin1String("mm") || inner == QLatin1String("s") || inner == QLatin1String("ss"))
                return true;
            if (end < 0)
                break;
            i = end;
            continue;
        }
        const QChar lower = c.toLower();
        if (lower == QLatin1Char('d') || lower == QLatin1Char('m') || lower == QLatin1Char('y')
            || lower == QLatin1Char('h') || lower == QLatin1Char('s'))
            return true;
        if (lower == QLatin1Char('g') && formatCode.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            i += 6;
    }
    return false;
}

QVariant XlsxReader::serialDate(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0)
        return QVariant();
    const qint64 days = qint64(std::floor(serial));
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days >= 61) // the 1900 system counts a 29 February 1900 that never was
        date = QDate(1899, 12, 30).addDays(days);
    else
        date = QDate(1899, 12, 31).addDays(days);
    const double fraction = serial - std::floor(serial);
    const qint64 ms = qint64(std::llround(fraction * 86400000.0));
    if (ms == 0)
        return date;
    if (ms >= 86400000)
        return QDateTime(date.addDays(1), QTime(0, 0));
    return QDateTime(date, QTime(0, 0).addMSecs(int(ms)));
}

bool XlsxReader::sheetNames(const QByteArray &workbook, QStringList *names, QString *error)
{
    Package package(workbook);
    if (!package.isOpen()) {
        if (error)
            *error = QStringLiteral("The file is no workbook.");
        return false;
    }
    Workbook book;
    if (!readWorkbook(package, &book, error))
        return false;
    for (const SheetEntry &entry : qAsConst(book.sheets))
        *names << entry.name;
    return true;
}

bool XlsxReader::readSheet(const QByteArray &workbook, const QString &sheet, TableData *table, QString *error)
{
    Package package(workbook);
    Workbook book;
    if (!package.isOpen() || !readWorkbook(package, &book, error)) {
        if (error && error->isEmpty())
            *error = QStringLiteral("The file is no workbook.");
        return false;
    }
    QString part;
    for (const SheetEntry &entry : qAsConst(book.sheets)) {
        if (entry.name.compare(sheet, Qt::CaseInsensitive) == 0) {
            part = entry.part;
            break;
        }
    }
    QByteArray bytes;
    if (part.isEmpty() || !package.read(part, &bytes)) {
        if (error)
            *error = QStringLiteral("The workbook has no sheet %1.").arg(sheet);
        return false;
    }
    const QStringList strings = sharedStrings(package);
    const QVector<bool> dates = dateStyles(package);

    QVector<QVector<QVariant>> rows;
    QXmlStreamReader xml(bytes);
    int row = -1;
    int column = -1;
    while (!xml.atEnd() && table->cells < TableData::MaxCells) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            row = (ok && r >= 1 && r <= kMaxRows) ? r - 1 : row + 1;
            column = -1;
            continue;
        }
        if (xml.name() != QLatin1String("c") || row < 0 || row >= kMaxRows)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        int r = row;
        int c = column + 1;
        if (a.hasAttribute(QLatin1String("r")) && !cellPosition(a.value(QLatin1String("r")), &c, &r))
            c = column + 1;
        if (c >= kMaxColumns)
            continue;
        column = c;
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.value(QLatin1String("s")).toInt();
        QString value;
        QString inlineText;
        bool hasValue = false;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                int depth = 1;
                while (depth > 0 && !xml.atEnd()) {
                    const QXmlStreamReader::TokenType token = xml.readNext();
                    if (token == QXmlStreamReader::StartElement) {
                        if (xml.name() == QLatin1String("t")) {
                            inlineText += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                        } else if (xml.name() == QLatin1String("rPh")) {
                            xml.skipCurrentElement();
                        } else {
                            ++depth;
                        }
                    } else if (token == QXmlStreamReader::EndElement) {
                        --depth;
                    }
                }
                hasValue = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        QVariant cell;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.toInt(&ok);
            if (ok && index >= 0 && index < strings.size())
                cell = strings.at(index);
        } else if (type == QLatin1String("inlineStr")) {
            cell = inlineText;
        } else if (type == QLatin1String("str")) {
            cell = value;
        } else if (type == QLatin1String("b")) {
            cell = value.trimmed() == QLatin1String("1");
        } else if (type == QLatin1String("e")) {
            cell = QVariant();
        } else if (type == QLatin1String("d")) {
            const QDateTime when = QDateTime::fromString(value, Qt::ISODate);
            if (when.isValid())
                cell = when.time() == QTime(0, 0) ? QVariant(when.date()) : QVariant(when);
        } else if (hasValue && !value.isEmpty()) {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (ok) {
                const bool date = style >= 0 && style < dates.size() && dates.at(style);
                cell = date ? serialDate(number, book.date1904) : QVariant(number);
            } else {
                cell = value;
            }
        }
        if (cell.userType() == QMetaType::QString && cell.toString().isEmpty())
            cell = QVariant();
        if (cell.isNull())
            continue;
        if (rows.size() <= r)
            rows.resize(r + 1);
        QVector<QVariant> &cells = rows[r];
        if (cells.size() <= c) {
            // Every cell held counts, also the empty ones before it.
            table->cells += c + 1 - cells.size();
            cells.resize(c + 1);
        }
        cells[c] = cell;
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        if (error)
            *error = xml.errorString();
        return false;
    }
    // The first row names the columns; empty rows in between stay out.
    if (!rows.isEmpty()) {
        for (const QVariant &name : rows.first())
            table->header << TableData::stored(name, TableData::Text).toString();
        for (int i = 1; i < rows.size(); ++i) {
            if (!rows.at(i).isEmpty())
                table->rows << rows.at(i);
        }
    }
    return true;
}
