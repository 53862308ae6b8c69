#include "smartcard/WriteListRules.h"

#include "core/AppTranslation.h"
#include "smartcard/ChipWritePlan.h"
#include "smartcard/SCardReader.h"

#include <QPair>
#include <QStringList>
#include <QXmlStreamReader>

namespace WriteListRules {

QString rootName(Kind kind)
{
    switch (kind) {
    case Mifare: return QStringLiteral("M1Sectors");
    case Tag: return QStringLiteral("NtagPages");
    case Contact: return QStringLiteral("Pages4442");
    }
    return QString();
}

QString entryName(Kind kind)
{
    return kind == Mifare ? QStringLiteral("M1Block") : QStringLiteral("NTagPageData");
}

QString typeAttribute(Kind kind)
{
    switch (kind) {
    case Mifare: return QStringLiteral("M1Type");
    case Tag: return QStringLiteral("NtagCardType");
    case Contact: return QStringLiteral("CardType4442");
    }
    return QString();
}

int highestType(Kind kind)
{
    return kind == Tag ? 4 : 1;
}

int maxEntries(Kind kind)
{
    switch (kind) {
    case Mifare: return 256;
    case Tag: return NtagPageValue::MaxNtagPage + 1;
    case Contact: return NtagPageValue::MaxContactRow + 2;
    }
    return 0;
}

QString mifareTypeName(int type)
{
    return type == 1 ? QStringLiteral("S70(4K)") : QStringLiteral("S50(1K)");
}

int mifareSectors(int type)
{
    return type == 1 ? 40 : 16;
}

QString tagTypeName(int type)
{
    static const QStringList names{QStringLiteral("NTAG 213"), QStringLiteral("NTAG 215"), QStringLiteral("NTAG 216"),
                                   QStringLiteral("Ultralight EV1 1"), QStringLiteral("Ultralight EV1 2")};
    return names.value(type);
}

int tagPages(int type)
{
    return SCardReader::ntagPageCount(type);
}

QString contactTypeName(int type)
{
    return type == 1 ? QStringLiteral("SLE4428") : QStringLiteral("SLE4442");
}

namespace {

// The write plan's refusal of the entries for a card of the type, with
// permission to lock taken as given (it is asked apart).
template <typename Entry, typename Fit>
QString planRefusal(QList<Entry> entries, ChipWritePlan (*make)(const QList<Entry> &, const ChipWritePlan::Record *),
                    Fit fit)
{
    for (Entry &entry : entries)
        entry.mayLock = true;
    ChipWritePlan plan = make(entries, nullptr);
    if (!plan.isRefused())
        fit(&plan);
    return plan.refusal();
}

} // namespace

QString listName(Kind kind)
{
    switch (kind) {
    case Mifare: return tr_("Mifare write list");
    case Tag: return tr_("NTAG write list");
    case Contact: return tr_("SLE4442/4428 write list");
    }
    return QString();
}

namespace {

// The entry as a list file names it, then those of its settings that are
// not 0 or 1 ("SectorID=5, BlockID=0, KeyType=2"); `bad` gets the first of
// those settings.
QString namedWithSettings(const QString &named, const QList<QPair<const char *, int>> &settings, QString *bad)
{
    QStringList parts{named};
    for (const auto &setting : settings) {
        if (setting.second == 0 || setting.second == 1)
            continue;
        if (bad->isEmpty())
            *bad = QLatin1String(setting.first);
        parts << QStringLiteral("%1=%2").arg(QLatin1String(setting.first)).arg(setting.second);
    }
    return parts.join(QStringLiteral(", "));
}

// The first entry that a list file could not hold as it is: a setting
// other than 0 or 1 (BadSetting), or a place outside the largest card
// (OutOfRange). True when there is none.
template <typename Entry, typename Named, typename Settings, typename InRange>
bool entriesReadable(const QList<Entry> &entries, Named named, Settings settings, InRange inRange,
                     WriteListReading *reading)
{
    for (const Entry &entry : entries) {
        QString bad;
        const QString described = namedWithSettings(named(entry), settings(entry), &bad);
        if (!bad.isEmpty()) {
            reading->result = WriteListReading::BadSetting;
            reading->badSetting = bad;
        } else if (!inRange(entry)) {
            reading->result = WriteListReading::OutOfRange;
        } else {
            continue;
        }
        reading->refused = described;
        reading->leftOut = 1;
        return false;
    }
    return true;
}

} // namespace

WriteListReading checkReadable(Kind kind, const Block &block)
{
    WriteListReading reading;
    reading.maxEntries = maxEntries(kind);
    if (block.cardType < 0 || block.cardType > highestType(kind)) {
        reading.result = WriteListReading::BadCardType;
        reading.refused = QStringLiteral("%1=%2").arg(typeAttribute(kind)).arg(block.cardType);
        return reading;
    }
    const int count = kind == Mifare ? block.blocks.size() : block.pages.size();
    if (count > reading.maxEntries) {
        reading.result = WriteListReading::TooMany;
        reading.leftOut = count - reading.maxEntries;
        return reading;
    }
    if (kind == Mifare) {
        const bool readable = entriesReadable(
            block.blocks,
            [](const BlockValue &e) { return QStringLiteral("SectorID=%1, BlockID=%2").arg(e.sector).arg(e.block); },
            [](const BlockValue &e) {
                return QList<QPair<const char *, int>>{{"KeyType", e.keyType}, {"SourceType", e.source}};
            },
            [](const BlockValue &e) { return e.inRange(); }, &reading);
        if (!readable)
            return reading;
    } else {
        const bool contact = kind == Contact;
        const bool readable = entriesReadable(
            block.pages, [](const NtagPageValue &e) { return QStringLiteral("PageNum=%1").arg(e.pageNum); },
            [](const NtagPageValue &e) { return QList<QPair<const char *, int>>{{"SourceType", e.source}}; },
            [contact](const NtagPageValue &e) { return contact ? e.isContactRow() : e.isNtagPage(); }, &reading);
        if (!readable)
            return reading;
    }
    // One entry for each block, page or row; one key for each sector: the
    // editor holds one record per block and one key per sector.
    const QString repeated = kind == Mifare ? repeatedBlock(block.blocks) : repeatedPage(block.pages);
    if (!repeated.isEmpty()) {
        reading.result = WriteListReading::RepeatedEntry;
        reading.refused = repeated;
        return reading;
    }
    const QString twoKeys = kind == Mifare ? sectorWithTwoKeys(block.blocks) : QString();
    if (!twoKeys.isEmpty()) {
        reading.result = WriteListReading::TwoKeys;
        reading.refused = twoKeys;
    }
    return reading;
}

QString unwritable(Kind kind, const Block &block)
{
    const WriteListReading readable = checkReadable(kind, block);
    if (readable.result != WriteListReading::Ok)
        return readable.reason();
    const int type = block.cardType;
    switch (kind) {
    case Mifare:
        return planRefusal(block.blocks, &ChipWritePlan::mifare, [type](ChipWritePlan *plan) {
            plan->fitMifareType(mifareSectors(type), mifareTypeName(type));
        });
    case Tag:
        return planRefusal(block.pages, &ChipWritePlan::tag,
                           [type](ChipWritePlan *plan) { plan->fitTagType(tagPages(type), tagTypeName(type)); });
    case Contact:
        return ChipWritePlan::contact(type, block.pin, block.pages, nullptr).refusal();
    }
    return QString();
}

QString mifareRefusal(const QList<BlockValue> &entries, int type)
{
    Block block;
    block.cardType = type;
    block.blocks = entries;
    return unwritable(Mifare, block);
}

QString tagRefusal(const QList<NtagPageValue> &entries, int type)
{
    Block block;
    block.cardType = type;
    block.pages = entries;
    return unwritable(Tag, block);
}

QString contactRefusal(const QList<NtagPageValue> &rows, int type, const QString &pin)
{
    Block block;
    block.cardType = type;
    block.pin = pin;
    block.pages = rows;
    return unwritable(Contact, block);
}

QStringList unwritableEntries(Kind kind, const Block &block)
{
    QStringList refusals;
    Block one = block;
    for (const BlockValue &entry : block.blocks) {
        one.blocks = {entry};
        refusals << unwritable(kind, one);
    }
    for (const NtagPageValue &entry : block.pages) {
        one.pages = {entry};
        refusals << unwritable(kind, one);
    }
    refusals.removeAll(QString());
    // The PIN of a contact list is named once, however many rows need it.
    refusals.removeDuplicates();
    // What only the entries together are refused for is told as well.
    if (refusals.isEmpty()) {
        const QString whole = unwritable(kind, block);
        if (!whole.isEmpty())
            refusals << whole;
    }
    return refusals;
}

namespace {

// The root's attributes: its card type (and the PIN of a contact list), and
// nothing else. A list without its card type is of the first type, and a
// contact list without its PIN has an empty one, as the format has always
// read them: whether a card takes the list is told apart.
bool readRoot(QXmlStreamReader *reader, Kind kind, Block *block)
{
    const QString typeName = typeAttribute(kind);
    QStringList names{typeName};
    if (kind == Contact)
        names << QStringLiteral("Key4442");
    if (!checkAttributeNames(reader, names, QStringList()))
        return false;
    const QXmlStreamAttributes attrs = reader->attributes();
    // A type that is not one of the kind's refuses the list, naming it: read
    // as another type, the list would be checked and written for a card it
    // was not made for.
    if (attrs.hasAttribute(typeName)
        && !readListNumber(attrs.value(typeName), 0, highestType(kind), &block->cardType)) {
        WriteListReading bad;
        bad.result = WriteListReading::BadCardType;
        bad.refused = QStringLiteral("%1=%2").arg(typeName, attrs.value(typeName).toString().left(24));
        reader->raiseError(bad.reason());
        return false;
    }
    if (kind == Contact)
        block->pin = attrs.value(QLatin1String("Key4442")).toString();
    return true;
}

} // namespace

WriteListReading readBlock(QXmlStreamReader *reader, Kind kind, Block *block)
{
    *block = Block();
    WriteListReading reading;
    reading.maxEntries = maxEntries(kind);
    if (!readRoot(reader, kind, block)) {
        reading.result = WriteListReading::XmlError;
        return reading;
    }
    if (kind == Mifare)
        reading = readM1Entries(reader, &block->blocks, maxEntries(kind));
    else
        reading = readPageEntries(reader, &block->pages, kind == Contact, maxEntries(kind));
    if (reading.result == WriteListReading::Ok)
        reading = checkReadable(kind, *block);
    if (reading.result != WriteListReading::Ok) {
        block->blocks.clear();
        block->pages.clear();
    }
    return reading;
}

WriteListReading readListFile(QXmlStreamReader *reader, Kind kind, Block *block)
{
    WriteListReading reading = readBlock(reader, kind, block);
    if (reading.result != WriteListReading::Ok)
        return reading;
    const QString refused = unwritable(kind, *block);
    if (!refused.isEmpty()) {
        reading.result = WriteListReading::Unwritable;
        reading.refused = refused;
        block->blocks.clear();
        block->pages.clear();
    }
    return reading;
}

} // namespace WriteListRules
