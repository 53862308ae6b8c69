#include "smartcard/WriteListRules.h"

#include "core/AppTranslation.h"
#include "smartcard/ChipWritePlan.h"
#include "smartcard/SCardReader.h"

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

// "<reason> (<entry>)": a list the editor cannot hold.
QString naming(const QString &reason, const QString &entry)
{
    return QStringLiteral("%1 (%2)").arg(reason, entry);
}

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

QString mifareRefusal(const QList<BlockValue> &entries, int type)
{
    // The editor and its table hold one key per sector and one entry per
    // block.
    const QString repeated = repeatedBlock(entries);
    if (!repeated.isEmpty())
        return naming(tr_("Two entries name the same block"), repeated);
    const QString twoKeys = sectorWithTwoKeys(entries);
    if (!twoKeys.isEmpty())
        return naming(tr_("Entries of one sector carry different keys"), twoKeys);
    return planRefusal(entries, &ChipWritePlan::mifare,
                       [type](ChipWritePlan *plan) { plan->fitMifareType(mifareSectors(type), mifareTypeName(type)); });
}

QString tagRefusal(const QList<NtagPageValue> &entries, int type)
{
    // One record per page in the editor, written or not.
    const QString repeated = repeatedPage(entries);
    if (!repeated.isEmpty())
        return naming(tr_("Two entries name the same block"), repeated);
    return planRefusal(entries, &ChipWritePlan::tag,
                       [type](ChipWritePlan *plan) { plan->fitTagType(tagPages(type), tagTypeName(type)); });
}

QString contactRefusal(const QList<NtagPageValue> &rows, int type, const QString &pin)
{
    const QString repeated = repeatedPage(rows);
    if (!repeated.isEmpty())
        return naming(tr_("Two entries name the same block"), repeated);
    return ChipWritePlan::contact(type, pin, rows, nullptr).refusal();
}

namespace {

// The root's attributes: its card type (and the PIN of a contact list), and
// nothing else.
bool readRoot(QXmlStreamReader *reader, Kind kind, Block *block)
{
    const QString typeName = typeAttribute(kind);
    QStringList names{typeName};
    if (kind == Contact)
        names << QStringLiteral("Key4442");
    if (!checkAttributeNames(reader, names, names))
        return false;
    const QXmlStreamAttributes attrs = reader->attributes();
    // A type that is not one of the kind's refuses the list, naming it: read
    // as another type, the list would be checked and written for a card it
    // was not made for.
    if (!readListNumber(attrs.value(typeName), 0, highestType(kind), &block->cardType)) {
        reader->raiseError(QStringLiteral("%1 (%2=%3)")
                               .arg(tr_("The card type of the list is not valid"), typeName,
                                    attrs.value(typeName).toString().left(24)));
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
    if (reading.result != WriteListReading::Ok)
        return reading;

    // Two entries for one block, page or row, and a sector with two keys,
    // are told as such; then the list must be one a card takes.
    const QString repeated = kind == Mifare ? repeatedBlock(block->blocks) : repeatedPage(block->pages);
    const QString twoKeys = kind == Mifare ? sectorWithTwoKeys(block->blocks) : QString();
    QString refused;
    if (!repeated.isEmpty()) {
        reading.result = WriteListReading::RepeatedEntry;
        refused = repeated;
    } else if (!twoKeys.isEmpty()) {
        reading.result = WriteListReading::TwoKeys;
        refused = twoKeys;
    } else {
        switch (kind) {
        case Mifare: refused = mifareRefusal(block->blocks, block->cardType); break;
        case Tag: refused = tagRefusal(block->pages, block->cardType); break;
        case Contact: refused = contactRefusal(block->pages, block->cardType, block->pin); break;
        }
        if (!refused.isEmpty())
            reading.result = WriteListReading::Unwritable;
    }
    if (reading.result != WriteListReading::Ok) {
        reading.refused = refused;
        block->blocks.clear();
        block->pages.clear();
    }
    return reading;
}

} // namespace WriteListRules
