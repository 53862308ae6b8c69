#include "smartcard/WriteListRecords.h"

#include <QDebug>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Base-10 integer of an attribute; missing or not a number reads 0.
int intAttribute(const QXmlStreamAttributes &attrs, const char *name)
{
    bool ok = false;
    const int v = attrs.value(QLatin1String(name)).toInt(&ok, 10);
    return ok ? v : 0;
}

QString textAttribute(const QXmlStreamAttributes &attrs, const char *name)
{
    return attrs.value(QLatin1String(name)).toString();
}

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

BlockValue &BlockValue::operator=(const BlockValue &other)
{
    if (this == &other)
        return *this;
    if (sector != other.sector)
        qDebug() << "sector mismatch!";
    if (block != other.block)
        qDebug() << "block mismatch!";
    isWrite = other.isWrite;
    source = other.source;
    keyType = other.keyType;
    key = other.key;
    data = other.data;
    dbColumn = other.dbColumn;
    return *this;
}

bool BlockValue::operator==(const BlockValue &other) const
{
    return isWrite == other.isWrite && sector == other.sector && block == other.block && source == other.source
           && keyType == other.keyType && key == other.key && data == other.data && dbColumn == other.dbColumn;
}

void BlockValue::writeXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(QStringLiteral("M1Block"));
    writer->writeAttribute(QStringLiteral("SectorID"), QString::number(sector));
    writer->writeAttribute(QStringLiteral("BlockID"), QString::number(block));
    writer->writeAttribute(QStringLiteral("KeyType"), QString::number(keyType));
    writer->writeAttribute(QStringLiteral("Key"), key);
    writer->writeAttribute(QStringLiteral("SourceType"), QString::number(source));
    writer->writeAttribute(QStringLiteral("IsWrite"), flagText(isWrite));
    writer->writeAttribute(QStringLiteral("data"), data);
    writer->writeAttribute(QStringLiteral("dbColumn"), dbColumn);
    writer->writeEndElement();
}

void BlockValue::readXml(QXmlStreamReader *reader)
{
    const QXmlStreamAttributes attrs = reader->attributes();
    sector = intAttribute(attrs, "SectorID");
    block = intAttribute(attrs, "BlockID");
    keyType = intAttribute(attrs, "KeyType");
    key = textAttribute(attrs, "Key");
    source = intAttribute(attrs, "SourceType");
    isWrite = intAttribute(attrs, "IsWrite") != 0;
    data = textAttribute(attrs, "data");
    dbColumn = textAttribute(attrs, "dbColumn");
    reader->skipCurrentElement();
}

NtagPageValue &NtagPageValue::operator=(const NtagPageValue &other)
{
    if (this == &other)
        return *this;
    if (pageNum != other.pageNum)
        qDebug() << "page addr mismatch!";
    isWrite = other.isWrite;
    source = other.source;
    data = other.data;
    dbColumn = other.dbColumn;
    return *this;
}

bool NtagPageValue::operator==(const NtagPageValue &other) const
{
    return isWrite == other.isWrite && pageNum == other.pageNum && source == other.source && data == other.data
           && dbColumn == other.dbColumn;
}

void NtagPageValue::writeXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(QStringLiteral("NTagPageData"));
    writer->writeAttribute(QStringLiteral("PageNum"), QString::number(pageNum));
    writer->writeAttribute(QStringLiteral("SourceType"), QString::number(source));
    writer->writeAttribute(QStringLiteral("IsWrite"), flagText(isWrite));
    writer->writeAttribute(QStringLiteral("data"), data);
    writer->writeAttribute(QStringLiteral("dbColumn"), dbColumn);
    writer->writeEndElement();
}

void NtagPageValue::readXml(QXmlStreamReader *reader)
{
    const QXmlStreamAttributes attrs = reader->attributes();
    pageNum = intAttribute(attrs, "PageNum");
    source = intAttribute(attrs, "SourceType");
    isWrite = intAttribute(attrs, "IsWrite") != 0;
    data = textAttribute(attrs, "data");
    dbColumn = textAttribute(attrs, "dbColumn");
    reader->skipCurrentElement();
}

namespace {

// Entries of one block by the rule the three blocks share; `take` reads the
// current entry element and says whether it lies in range.
template <typename Take>
WriteListReading readEntries(QXmlStreamReader *reader, const QString &entryName, int maxEntries, Take take)
{
    WriteListReading reading;
    int depth = 0;
    int count = 0;
    while (!reader->atEnd()) {
        const QXmlStreamReader::TokenType token = reader->readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (reader->name() != entryName) {
                ++depth;
                continue;
            }
            if (count >= maxEntries) {
                // The rest is passed over, so that the reader still ends on
                // the block's own end tag.
                reading.result = WriteListReading::TooMany;
                reader->skipCurrentElement();
                continue;
            }
            ++count;
            if (!take(&reading) && reading.result == WriteListReading::Ok)
                reading.result = WriteListReading::OutOfRange;
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 0)
                break;
            --depth;
        }
    }
    if (reader->hasError() && reading.result == WriteListReading::Ok)
        reading.result = WriteListReading::XmlError;
    return reading;
}

} // namespace

WriteListReading readM1Entries(QXmlStreamReader *reader, QList<BlockValue> *entries, int maxEntries)
{
    return readEntries(reader, QStringLiteral("M1Block"), maxEntries, [reader, entries](WriteListReading *r) {
        BlockValue entry;
        entry.readXml(reader);
        if (!entry.inRange()) {
            if (r->refused.isEmpty())
                r->refused = QStringLiteral("SectorID=%1, BlockID=%2").arg(entry.sector).arg(entry.block);
            return false;
        }
        entries->append(entry);
        return true;
    });
}

WriteListReading readPageEntries(QXmlStreamReader *reader, QList<NtagPageValue> *entries, bool contact,
                                 int maxEntries)
{
    return readEntries(reader, QStringLiteral("NTagPageData"), maxEntries,
                       [reader, entries, contact](WriteListReading *r) {
                           NtagPageValue entry;
                           entry.readXml(reader);
                           if (contact ? !entry.isContactRow() : !entry.isNtagPage()) {
                               if (r->refused.isEmpty())
                                   r->refused = QStringLiteral("PageNum=%1").arg(entry.pageNum);
                               return false;
                           }
                           entries->append(entry);
                           return true;
                       });
}
