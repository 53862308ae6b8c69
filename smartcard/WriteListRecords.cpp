#include "smartcard/WriteListRecords.h"

#include "core/AppTranslation.h"
#include "core/XmlText.h"

#include <QDebug>
#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace {

// The numbers of one entry element, each parsed with a check: a whole
// base-10 number (an optional '-' and digits, nothing else) inside its range.
// What fails is noted with the attribute as written. The element holds
// every attribute it needs (checkAttributeNames): only MayLock may be
// missing, and then keeps its default.
class NumberAttributes
{
public:
    explicit NumberAttributes(const QXmlStreamAttributes &attrs)
        : m_attrs(attrs)
    {
    }

    // A number that places the entry. A refused number reads as the lowest
    // int, which names no block, page or row.
    int number(const char *name, qint64 low, qint64 high)
    {
        return read(name, low, high, std::numeric_limits<int>::min());
    }

    // A setting of 0 or 1 (IsWrite, MayLock, KeyType, SourceType): one that
    // fails is named apart, since it is no place on the card.
    int flag(const char *name, int fallback)
    {
        const int before = m_failed.size();
        const int value = read(name, 0, 1, fallback);
        if (m_failed.size() > before && m_failedFlag.isEmpty())
            m_failedFlag = QLatin1String(name);
        return value;
    }

    bool ok() const { return m_failed.isEmpty(); }
    // The first setting of 0 or 1 that failed; empty when none did.
    const QString &failedFlag() const { return m_failedFlag; }
    // The attributes named, as written ("SectorID=abc, BlockID=3"), then
    // those that failed and were not named.
    QString describe(const QStringList &names) const
    {
        QStringList parts;
        for (const QString &name : names)
            parts << QStringLiteral("%1=%2").arg(name, shown(name));
        for (const QString &name : m_failed) {
            if (!names.contains(name))
                parts << QStringLiteral("%1=%2").arg(name, shown(name));
        }
        return parts.join(QStringLiteral(", "));
    }

private:
    QString shown(const QString &name) const { return m_attrs.value(name).toString().left(24); }

    int read(const char *name, qint64 low, qint64 high, int fallback)
    {
        const QString key = QLatin1String(name);
        if (!m_attrs.hasAttribute(key))
            return fallback;
        int value = 0;
        if (!readListNumber(m_attrs.value(key), low, high, &value)) {
            m_failed << key;
            return fallback;
        }
        return value;
    }

    const QXmlStreamAttributes &m_attrs;
    QStringList m_failed;
    QString m_failedFlag;
};

constexpr qint64 kIntLow = std::numeric_limits<int>::min();
constexpr qint64 kIntHigh = std::numeric_limits<int>::max();

// "SectorID=5, BlockID=0": the numbers that name an entry, as written.
QString writtenAs(const QXmlStreamAttributes &attrs, const QStringList &names)
{
    QStringList parts;
    for (const QString &name : names) {
        parts << QStringLiteral("%1=%2").arg(name, attrs.hasAttribute(name) ? visibleName(attrs.value(name).left(24))
                                                                            : QStringLiteral("(missing)"));
    }
    return parts.join(QStringLiteral(", "));
}

QString textAttribute(const QXmlStreamAttributes &attrs, const char *name)
{
    return attrs.value(QLatin1String(name)).toString();
}

} // namespace

QString visibleName(const QStringRef &name)
{
    // A control character (which XML does not allow in a name, and which
    // the reader lets through inside one) is shown by its code.
    QString shown;
    for (const QChar c : name.left(40)) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c.isSurrogate()
            || !c.isPrint())
            shown += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    if (name.size() > 40)
        shown += QStringLiteral("...");
    return shown;
}

bool checkAttributeNames(QXmlStreamReader *reader, const QStringList &known, const QStringList &required,
                         const QString &element)
{
    const QXmlStreamAttributes attrs = reader->attributes();
    const qint64 line = reader->lineNumber();
    // The element as the file names it, with the numbers that name the entry.
    QString named = QLatin1Char('<') + reader->qualifiedName().toString();
    if (!element.isEmpty())
        named += QLatin1Char(' ') + element;
    named += QLatin1Char('>');
    for (const QXmlStreamAttribute &attr : attrs) {
        if (known.contains(attr.qualifiedName().toString()))
            continue;
        reader->raiseError(QStringLiteral("%1 %2: %3 (%4 %5)")
                               .arg(named, tr_("holds an attribute it does not know"),
                                    visibleName(attr.qualifiedName()), tr_("line"))
                               .arg(line));
        return false;
    }
    for (const QString &name : required) {
        if (attrs.hasAttribute(name))
            continue;
        reader->raiseError(QStringLiteral("%1 %2: %3 (%4 %5)")
                               .arg(named, tr_("lacks an attribute it needs"), name, tr_("line"))
                               .arg(line));
        return false;
    }
    return true;
}

namespace {

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The permission to lock the card is written only where it was given, so a
// list without it reads and writes as lists always have.
void writeMayLock(QXmlStreamWriter *writer, bool mayLock)
{
    if (mayLock)
        writer->writeAttribute(QStringLiteral("MayLock"), flagText(true));
}

// An element a write list does not know, where the reader stands: the list
// is refused, naming the element and its line.
void refuseElement(QXmlStreamReader *reader)
{
    reader->raiseError(QStringLiteral("%1 <%2> (%3 %4)")
                           .arg(tr_("The list holds an element that is not one of its entries"),
                                visibleName(reader->qualifiedName()), tr_("line"))
                           .arg(reader->lineNumber()));
}

// Reads to the end of the entry element the reader stands on; an element
// inside it (an entry within an entry, say) refuses the list.
void readToEntryEnd(QXmlStreamReader *reader)
{
    while (!reader->atEnd()) {
        const QXmlStreamReader::TokenType token = reader->readNext();
        if (token == QXmlStreamReader::EndElement)
            return;
        if (token == QXmlStreamReader::StartElement) {
            refuseElement(reader);
            return;
        }
    }
}

} // namespace

bool readListNumber(const QStringRef &text, qint64 low, qint64 high, int *value)
{
    // The whole text (no blank, '+' or line feed before or after: toLongLong
    // alone would take them), at most 18 digits, so that the number fits in
    // 64 bits before it is compared.
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]{1,18}")));
    if (!whole.match(text).hasMatch())
        return false;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    if (!ok || number < low || number > high || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return false;
    *value = int(number);
    return true;
}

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
    mayLock = other.mayLock;
    return *this;
}

bool BlockValue::operator==(const BlockValue &other) const
{
    return isWrite == other.isWrite && sector == other.sector && block == other.block && source == other.source
           && keyType == other.keyType && key == other.key && data == other.data && dbColumn == other.dbColumn
           && mayLock == other.mayLock;
}

void BlockValue::writeXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(QStringLiteral("M1Block"));
    XmlText::setPlace(QStringLiteral("M1Block SectorID=%1, BlockID=%2").arg(sector).arg(block));
    writer->writeAttribute(QStringLiteral("SectorID"), QString::number(sector));
    writer->writeAttribute(QStringLiteral("BlockID"), QString::number(block));
    writer->writeAttribute(QStringLiteral("KeyType"), QString::number(keyType));
    XmlText::writeAttribute(writer, QStringLiteral("Key"), key);
    writer->writeAttribute(QStringLiteral("SourceType"), QString::number(source));
    writer->writeAttribute(QStringLiteral("IsWrite"), flagText(isWrite));
    XmlText::writeAttribute(writer, QStringLiteral("data"), data);
    XmlText::writeAttribute(writer, QStringLiteral("dbColumn"), dbColumn);
    writeMayLock(writer, mayLock);
    writer->writeEndElement();
}

bool BlockValue::readXml(QXmlStreamReader *reader, QString *refused, QString *failedFlag)
{
    const QXmlStreamAttributes attrs = reader->attributes();
    static const QStringList required{QStringLiteral("SectorID"), QStringLiteral("BlockID"), QStringLiteral("KeyType"),
                                      QStringLiteral("Key"),      QStringLiteral("SourceType"), QStringLiteral("IsWrite"),
                                      QStringLiteral("data"),     QStringLiteral("dbColumn")};
    static const QStringList known = required + QStringList{QStringLiteral("MayLock")};
    if (!checkAttributeNames(reader, known, required, writtenAs(attrs, {QStringLiteral("SectorID"), QStringLiteral("BlockID")})))
        return false;
    NumberAttributes numbers(attrs);
    sector = numbers.number("SectorID", kIntLow, kIntHigh);
    block = numbers.number("BlockID", kIntLow, kIntHigh);
    keyType = numbers.flag("KeyType", 0);
    key = textAttribute(attrs, "Key");
    source = numbers.flag("SourceType", 0);
    isWrite = numbers.flag("IsWrite", 0) == 1;
    data = textAttribute(attrs, "data");
    dbColumn = textAttribute(attrs, "dbColumn");
    mayLock = numbers.flag("MayLock", 0) == 1;
    readToEntryEnd(reader);
    const bool taken = numbers.ok() && inRange();
    if (!taken && refused)
        *refused = numbers.describe({QStringLiteral("SectorID"), QStringLiteral("BlockID")});
    if (failedFlag)
        *failedFlag = numbers.failedFlag();
    return taken;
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
    mayLock = other.mayLock;
    return *this;
}

bool NtagPageValue::operator==(const NtagPageValue &other) const
{
    return isWrite == other.isWrite && pageNum == other.pageNum && source == other.source && data == other.data
           && dbColumn == other.dbColumn && mayLock == other.mayLock;
}

void NtagPageValue::writeXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(QStringLiteral("NTagPageData"));
    XmlText::setPlace(QStringLiteral("NTagPageData PageNum=%1").arg(pageNum));
    writer->writeAttribute(QStringLiteral("PageNum"), QString::number(pageNum));
    writer->writeAttribute(QStringLiteral("SourceType"), QString::number(source));
    writer->writeAttribute(QStringLiteral("IsWrite"), flagText(isWrite));
    XmlText::writeAttribute(writer, QStringLiteral("data"), data);
    XmlText::writeAttribute(writer, QStringLiteral("dbColumn"), dbColumn);
    writeMayLock(writer, mayLock);
    writer->writeEndElement();
}

bool NtagPageValue::readXml(QXmlStreamReader *reader, QString *refused, QString *failedFlag)
{
    const QXmlStreamAttributes attrs = reader->attributes();
    static const QStringList required{QStringLiteral("PageNum"), QStringLiteral("SourceType"), QStringLiteral("IsWrite"),
                                      QStringLiteral("data"), QStringLiteral("dbColumn")};
    static const QStringList known = required + QStringList{QStringLiteral("MayLock")};
    if (!checkAttributeNames(reader, known, required, writtenAs(attrs, {QStringLiteral("PageNum")})))
        return false;
    NumberAttributes numbers(attrs);
    pageNum = numbers.number("PageNum", kIntLow, kIntHigh);
    source = numbers.flag("SourceType", 0);
    isWrite = numbers.flag("IsWrite", 0) == 1;
    data = textAttribute(attrs, "data");
    dbColumn = textAttribute(attrs, "dbColumn");
    mayLock = numbers.flag("MayLock", 0) == 1;
    readToEntryEnd(reader);
    if (!numbers.ok() && refused)
        *refused = numbers.describe({QStringLiteral("PageNum")});
    if (failedFlag)
        *failedFlag = numbers.failedFlag();
    return numbers.ok();
}

namespace {

// Entries of one block by the rule the three blocks share; `take` reads the
// current entry element and says whether it lies in range.
template <typename Take>
WriteListReading readEntries(QXmlStreamReader *reader, const QString &entryName, int maxEntries, Take take)
{
    WriteListReading reading;
    reading.maxEntries = maxEntries;
    int count = 0;
    while (!reader->atEnd()) {
        const QXmlStreamReader::TokenType token = reader->readNext();
        if (token == QXmlStreamReader::StartElement) {
            // A list holds its entries and nothing else: an element of
            // another name (a damaged entry name, another case) refuses it,
            // so that no entry goes missing without a word.
            if (reader->qualifiedName() != entryName) {
                refuseElement(reader);
                break;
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
                reading.result = reading.badSetting.isEmpty() ? WriteListReading::OutOfRange
                                                              : WriteListReading::BadSetting;
        } else if (token == QXmlStreamReader::EndElement) {
            break;
        }
    }
    // A file the reader could not go through (an element the list does not
    // know included) is refused for that before anything else.
    if (reader->hasError())
        reading.result = WriteListReading::XmlError;
    return reading;
}

} // namespace

WriteListReading readM1Entries(QXmlStreamReader *reader, QList<BlockValue> *entries, int maxEntries)
{
    return readEntries(reader, QStringLiteral("M1Block"), maxEntries, [reader, entries](WriteListReading *r) {
        BlockValue entry;
        QString refused;
        QString flag;
        if (!entry.readXml(reader, &refused, &flag)) {
            ++r->leftOut;
            if (r->refused.isEmpty()) {
                r->refused = refused;
                r->badSetting = flag;
            }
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
                           QString refused;
                           QString flag;
                           const bool read = entry.readXml(reader, &refused, &flag);
                           if (read && (contact ? entry.isContactRow() : entry.isNtagPage())) {
                               entries->append(entry);
                               return true;
                           }
                           ++r->leftOut;
                           if (r->refused.isEmpty()) {
                               r->refused = read ? QStringLiteral("PageNum=%1").arg(entry.pageNum) : refused;
                               r->badSetting = read ? QString() : flag;
                           }
                           return false;
                       });
}

QString WriteListReading::reason(const QXmlStreamReader &reader) const
{
    if (result != XmlError)
        return reason();
    // The list's own refusals name their line already.
    if (reader.error() == QXmlStreamReader::CustomError)
        return reader.errorString();
    return QStringLiteral("%1 (%2 %3)").arg(reader.errorString(), tr_("line"), QString::number(reader.lineNumber()));
}

QString WriteListReading::reason() const
{
    switch (result) {
    case Ok:
        return QString();
    case TooMany:
        return QStringLiteral("%1 (%2)").arg(tr_("The list holds more entries than a card can take")).arg(maxEntries);
    case OutOfRange:
        return QStringLiteral("%1 (%2)").arg(tr_("An entry lies outside the card"), refused);
    case BadSetting:
        return QStringLiteral("%1 (%2)").arg(tr_("An entry's %1 is neither 0 nor 1").arg(badSetting), refused);
    case RepeatedEntry:
        return QStringLiteral("%1 (%2)").arg(tr_("Two entries name the same block"), refused);
    case TwoKeys:
        return QStringLiteral("%1 (%2)").arg(tr_("Entries of one sector carry different keys"), refused);
    case Unwritable:
        return QStringLiteral("%1\n%2").arg(tr_("No card could take the list as it stands:"), refused);
    case BadCardType:
        return QStringLiteral("%1 (%2)").arg(tr_("The card type of the list is not valid"), refused);
    case XmlError:
        return tr_("The list cannot be read");
    }
    return QString();
}

QString repeatedBlock(const QList<BlockValue> &entries)
{
    QSet<QPair<int, int>> seen;
    for (const BlockValue &entry : entries) {
        if (seen.contains({entry.sector, entry.block}))
            return QStringLiteral("SectorID=%1, BlockID=%2").arg(entry.sector).arg(entry.block);
        seen.insert({entry.sector, entry.block});
    }
    return QString();
}

QString sectorWithTwoKeys(const QList<BlockValue> &entries)
{
    QHash<int, QPair<int, QString>> keys;
    for (const BlockValue &entry : entries) {
        const QPair<int, QString> key(entry.keyType, entry.key.toUpper());
        const auto it = keys.constFind(entry.sector);
        if (it != keys.constEnd() && it.value() != key)
            return QStringLiteral("SectorID=%1").arg(entry.sector);
        keys.insert(entry.sector, key);
    }
    return QString();
}

QString repeatedPage(const QList<NtagPageValue> &entries)
{
    QSet<int> seen;
    for (const NtagPageValue &entry : entries) {
        if (seen.contains(entry.pageNum))
            return QStringLiteral("PageNum=%1").arg(entry.pageNum);
        seen.insert(entry.pageNum);
    }
    return QString();
}
