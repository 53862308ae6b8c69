#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QXmlStreamReader;
class QXmlStreamWriter;

// Entries of the chip write lists that a card side holds.

// A number of a write list (an entry's sector, block, page or row, a flag,
// the list's card type) as written: a whole base-10 number, an optional '-'
// and digits and nothing else (no blank, '+', line feed or other character
// before or after), from low to high. False leaves value as it was.
bool readListNumber(const QStringRef &text, qint64 low, qint64 high, int *value);

// A name from a list as a message shows it: at most 40 characters, a
// control character by its code ("da<U+0019>ta").
QString visibleName(const QStringRef &name);

// The attributes of the element the reader stands on are all `known`, and
// every `required` one is there. Otherwise an error is raised on the reader
// (CustomError) naming the element with `element` (the numbers that name an
// entry, as written), the attribute and the line, and false is returned: a
// damaged attribute name is never read as a missing attribute.
bool checkAttributeNames(QXmlStreamReader *reader, const QStringList &known, const QStringList &required,
                         const QString &element = QString());

// One Mifare Classic block to write.
struct BlockValue
{
    bool isWrite = false;   // false: kept in the list, skipped by the writers
    int sector = 0;         // 0-15 (S50) or 0-39 (S70)
    int block = 0;          // block inside the sector
    int source = 0;         // 0 fixed text in data, 1 database column dbColumn
    int keyType = 0;        // 0 key A, 1 key B
    QString key = QStringLiteral("FFFFFFFFFFFF");                      // 12 hex digits
    QString data = QStringLiteral("00000000000000000000000000000000"); // up to 32 hex digits
    QString dbColumn;
    // The operator allowed this entry to lock the card for good (a trailer
    // no key can change again). Written as MayLock="1" only when set.
    bool mayLock = false;

    BlockValue() = default;
    BlockValue(const BlockValue &other) = default;
    // Keeps this record's own sector and block and takes everything else:
    // the Mifare editor holds one fixed record per block and fills it by
    // assignment. A differing sector or block is noted on the debug output.
    BlockValue &operator=(const BlockValue &other);

    bool operator==(const BlockValue &other) const;
    bool operator!=(const BlockValue &other) const { return !(*this == other); }

    // One "M1Block" element with SectorID, BlockID, KeyType, Key,
    // SourceType, IsWrite, data and dbColumn, then MayLock when set. Its
    // texts go through XmlText::writeAttribute, so a text XML cannot hold
    // refuses the file, naming the entry.
    void writeXml(QXmlStreamWriter *writer) const;
    // Reads those attributes of the current "M1Block" element and leaves
    // the reader on the element's end (an element inside it is an error
    // raised on the reader). The element holds the eight attributes
    // writeXml always writes, and MayLock or nothing else: an attribute
    // missing or not known is an error raised on the reader
    // (checkAttributeNames). Every number is parsed with a check: SectorID
    // and BlockID whole base-10 numbers naming a block of the largest card;
    // IsWrite, KeyType, SourceType and MayLock 0 or 1.
    // False: the entry is not to be taken; `refused` then names its numbers
    // as written, and `failedFlag` the first of those settings that failed
    // (empty when none did).
    bool readXml(QXmlStreamReader *reader, QString *refused = nullptr, QString *failedFlag = nullptr);

    // Sectors 0-39 (sectors 0-31 have 4 blocks, 32-39 have 16): the blocks
    // of the largest Mifare Classic card.
    static constexpr int SectorCount = 40;
    static int blocksInSector(int sector) { return sector < 32 ? 4 : 16; }
    // The sector and block name a block of the largest card (compared
    // before any arithmetic, so any int is safe).
    bool inRange() const { return sector >= 0 && sector < SectorCount && block >= 0 && block < blocksInSector(sector); }
};

// One NTAG/Ultralight page, or one 16-byte row of an SLE4442/4428 card.
struct NtagPageValue
{
    bool isWrite = false;
    int pageNum = 0;        // page; for SLE4442/4428 the row (bytes 16r..16r+15), -1 the new-PIN row
    int source = 0;         // 0 fixed text in data, 1 database column dbColumn
    QString data = QStringLiteral("00000000");
    QString dbColumn;
    // The operator allowed this page to lock the tag for good (lock bits,
    // the one-time page 3, CFGLCK). Written as MayLock="1" only when set.
    bool mayLock = false;

    NtagPageValue() = default;
    NtagPageValue(const NtagPageValue &other) = default;
    // Keeps this record's own page number and takes everything else; a
    // differing page number is noted on the debug output.
    NtagPageValue &operator=(const NtagPageValue &other);

    bool operator==(const NtagPageValue &other) const;
    bool operator!=(const NtagPageValue &other) const { return !(*this == other); }

    // One "NTagPageData" element with PageNum, SourceType, IsWrite, data and
    // dbColumn, then MayLock when set.
    void writeXml(QXmlStreamWriter *writer) const;
    // Reads those attributes of the current "NTagPageData" element and
    // leaves the reader on the element's end, with the checks of
    // BlockValue::readXml: the five attributes writeXml always writes, and
    // MayLock or nothing else; PageNum a whole number.
    // Whether it names a page or a row is the caller's to check.
    bool readXml(QXmlStreamReader *reader, QString *refused = nullptr, QString *failedFlag = nullptr);

    // Pages of the largest NTAG (NTAG216: 0-230) and rows of the largest
    // contact card (SLE4428: -1 the new PIN, 0-63).
    static constexpr int MaxNtagPage = 230;
    static constexpr int MaxContactRow = 63;
    bool isNtagPage() const { return pageNum >= 0 && pageNum <= MaxNtagPage; }
    bool isContactRow() const { return pageNum >= -1 && pageNum <= MaxContactRow; }
};

// Reading the entries of one write-list block ("M1Sectors", "NtagPages" or
// "Pages4442"), the same in a write-list file and in a card document. The
// reader stands on the block's start element; the block's own end tag ends
// it. An element of another name, in the block or inside an entry, is an
// error raised on the reader (CustomError, naming the element and its line).
// Entries outside the largest card of their kind, or whose numbers do not
// parse, are not taken (the result says so); at most `maxEntries` entries
// are read.
struct WriteListReading
{
    // RepeatedEntry, TwoKeys and BadCardType are the list's rules
    // (WriteListRules::checkReadable): two entries for one block or page,
    // one sector with two keys, a card type that is not one of the kind's.
    // Unwritable: a list no card of its type would take as it stands
    // (`refused` names the entry and the reason), which a write-list file
    // is refused for (WriteListRules::readListFile).
    // BadSetting: an entry whose IsWrite, MayLock, KeyType or SourceType is
    // not 0 or 1 (`badSetting` names it). An attribute not known, or one
    // missing that an entry needs, is an XmlError (BlockValue::readXml).
    enum Result { Ok, OutOfRange, TooMany, XmlError, RepeatedEntry, TwoKeys, Unwritable, BadSetting, BadCardType };
    Result result = Ok;
    // The first refused entry's numbers as written, for a message.
    QString refused;
    QString badSetting;
    // How many entries were not taken.
    int leftOut = 0;
    // The most entries the list could take.
    int maxEntries = 0;

    // Why the list is refused, in words for the operator, from the result
    // and the reader it was read with; empty for Ok. The same
    // reasons refuse a write-list file and a card document's chip list.
    QString reason(const QXmlStreamReader &reader) const;
    // The same for a list checked as it is held, not read (no XmlError).
    QString reason() const;
};
WriteListReading readM1Entries(QXmlStreamReader *reader, QList<BlockValue> *entries, int maxEntries);
// contact: rows of an SLE card (-1..63), else NTAG pages (0..230).
WriteListReading readPageEntries(QXmlStreamReader *reader, QList<NtagPageValue> *entries, bool contact,
                                 int maxEntries);

// The first block that two entries of a list name ("SectorID=1, BlockID=2"),
// empty when none.
QString repeatedBlock(const QList<BlockValue> &entries);
// The first sector whose entries carry different keys or key types
// ("SectorID=1"), empty when none.
QString sectorWithTwoKeys(const QList<BlockValue> &entries);
// The first page or row that two entries name ("PageNum=5"), empty when none.
QString repeatedPage(const QList<NtagPageValue> &entries);

// The contact-chip record of a card side.
struct Card4442Data
{
    int cardType = 0;                           // 0 SLE4442, 1 SLE4428
    QString key = QStringLiteral("FFFFFF");     // the chip's PIN as hexadecimal text
    QList<NtagPageValue> rows;                  // rows to write; pageNum -1 is the new-PIN row

    bool operator==(const Card4442Data &other) const
    {
        return cardType == other.cardType && key == other.key && rows == other.rows;
    }
    bool operator!=(const Card4442Data &other) const { return !(*this == other); }
};
