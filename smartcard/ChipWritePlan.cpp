/*
 * Checks lists of chip writes (Mifare Classic blocks, tag pages, contact card rows) and turns them
 * into a plan, or a refusal that carries a code, the entry's name and a reason. The factories
 * mifare, tag and contact check each entry on its own and against the record's data, and stop at
 * the first problem. The fit functions then compare the plan with what was read from the card in
 * the station (its size, trailers, lock bytes, protected bytes); they may refuse the plan, and
 * fitTag also reorders its writes. Every refusal goes through refuseWith, and a refused plan keeps
 * its writes.
 */
#include "smartcard/ChipWritePlan.h"

#include "core/AppTranslation.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

bool isHex(const QString &text)
{
    return ChipWritePlan::isHexText(text);
}

QString missingColumn(const QString &column)
{
    return QStringLiteral("%1 \"%2\" %3").arg(tr_("The column"), column, tr_("is not in the data source."));
}

QString wrongLength(int digits, const QString &expected)
{
    return QStringLiteral("%1 %2 %3; %4").arg(tr_("The data has"), QString::number(digits), tr_("digits"), expected);
}

// A Mifare trailer's rights, by the condition of its own access bits: who
// may write key A, the access bytes (with the general purpose byte) and key
// B, and who may read key B. 1 key A, 2 key B, 3 either, 0 nobody.
const int kKeyAWrite[8] = {1, 1, 0, 2, 2, 0, 0, 0};
const int kAccessWrite[8] = {0, 1, 0, 2, 0, 2, 0, 0};
const int kKeyBWrite[8] = {1, 1, 0, 2, 2, 0, 0, 0};
const int kKeyBRead[8] = {1, 1, 1, 0, 0, 0, 0, 0};
// Who may write a data block, by its group's condition.
const int kDataWrite[8] = {3, 0, 0, 2, 2, 0, 2, 0};

// who comes from the rights tables (1 key A, 2 key B, 3 either). For example, may(2, false)
// computes 2 & 1, so key A may not.
bool may(int who, bool keyB)
{
    return (who & (keyB ? 2 : 1)) != 0;
}

QString keyName(bool keyB)
{
    return QStringLiteral("%1 %2").arg(tr_("key"), keyB ? QStringLiteral("B") : QStringLiteral("A"));
}

// Takes the first 8 hex digits as 4 bytes, cut or padded with zero bytes to exactly 4; for example
// "0102" gives 01 02 00 00. The callers check that the text is hexadecimal first.
QByteArray pageBytes(const QString &data)
{
    return QByteArray::fromHex(data.left(8).toLatin1()).leftJustified(4, '\0', true);
}

} // namespace

// Finds the sector's trailer write only in the last place, where mifare() moves it. A sector with
// no blocks, or one whose last block is not the trailer, gives null.
const ChipWritePlan::Write *ChipWritePlan::Sector::trailer() const
{
    if (blocks.isEmpty() || blocks.last().number != BlockValue::blocksInSector(sector) - 1)
        return nullptr;
    return &blocks.last();
}

QString ChipWritePlan::refusal() const
{
    // A plan that is not refused gives empty text. A refusal without an entry name, such as an
    // unknown contact card type, gives the reason alone; otherwise the text is "entry: reason".
    if (!isRefused())
        return QString();
    return m_entry.isEmpty() ? m_reason : QStringLiteral("%1: %2").arg(m_entry, m_reason);
}

void ChipWritePlan::refuseWith(int code, const QString &entry, const QString &reason)
{
    // The writes stay: a refusal can come while the reader goes through
    // them. A refused plan writes nothing.
    m_code = code;
    m_entry = entry;
    m_reason = reason;
}

void ChipWritePlan::refuse(int code, const QString &entry, const QString &reason)
{
    refuseWith(code, entry, reason);
}

// Fills value from the entry's own data, or from the record's column when source is 1. Without a
// record the value is unknown but the entry still passes, so the other checks can run. A missing
// column refuses the plan. An empty text gives false, which the callers treat as "skip this entry"
// unless the plan was refused.
bool ChipWritePlan::takeValue(const QString &name, int source, const QString &data, const QString &column,
                              const Record *record, Value *value)
{
    value->known = true;
    value->text.clear();
    if (source != 1) {
        value->text = data;
    } else if (!record) {
        value->known = false;
        return true;
    } else if (!record->contains(column)) {
        refuseWith(100, name, missingColumn(column));
        return false;
    } else {
        value->text = record->value(column).toString();
    }
    return !value->text.isEmpty();
}

bool ChipWritePlan::hexValue(const QString &name, const Value &value, int digits, const QString &takes)
{
    // An unknown value cannot be checked yet and passes. A digits value of 0 skips the length
    // test, as contact rows do.
    if (!value.known)
        return true;
    if (!isHex(value.text)) {
        refuseWith(100, name, QStringLiteral("%1 %2").arg(tr_("The data is not hexadecimal."), strayCharacter(value.text)));
        return false;
    }
    if (digits > 0 && value.text.size() != digits) {
        refuseWith(100, name, wrongLength(value.text.size(), takes));
        return false;
    }
    return true;
}

bool ChipWritePlan::isHexText(const QString &text)
{
    // The whole text: a line feed, blank or control character anywhere
    // (also at the end, where "$" would let a line feed through) fails.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]+")));
    return hex.match(text).hasMatch();
}

QString ChipWritePlan::strayCharacter(const QString &text)
{
    // Reports the first character that is not a hexadecimal digit: any kind of line break, a tab,
    // a blank, a control or format character, or anything else with its code (for example 'g' as
    // U+0067). A text of hexadecimal digits only gives an empty string.
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))
            continue;
        if (u == '\n' || u == '\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029)
            return tr_("It holds a line break.");
        if (u == '\t')
            return tr_("It holds a tab.");
        if (c.category() == QChar::Separator_Space)
            return tr_("It holds a blank.");
        const QString code = QStringLiteral("U+%1").arg(u, 4, 16, QLatin1Char('0')).toUpper();
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c.isSurrogate()
            || !c.isPrint())
            return tr_("It holds the control character %1.").arg(code);
        return tr_("It holds \"%1\" (%2), which is not a hexadecimal digit.").arg(c).arg(code);
    }
    return text.isEmpty() ? tr_("It is empty.") : QString();
}

QString ChipWritePlan::describeBlock(int sector, int block)
{
    return QStringLiteral("%1 %2, %3 %4").arg(tr_("Sector")).arg(sector).arg(tr_("Block")).arg(block);
}

QString ChipWritePlan::describePage(int page)
{
    return QStringLiteral("%1 %2").arg(tr_("Page")).arg(page);
}

QString ChipWritePlan::describeRow(int row)
{
    if (row < 0)
        return tr_("New Password");
    // Each row is 16 bytes, so row 3 is offset 48; the product is taken in qint64. Row -1 stands
    // for the new PIN.
    return QStringLiteral("%1 %2").arg(tr_("Offset")).arg(qint64(row) * 16);
}

// ---------------------------------------------------------------------------
// Mifare Classic

ChipWritePlan ChipWritePlan::mifare(const QList<BlockValue> &list, const Record *record)
{
    ChipWritePlan plan;
    // sectorIndex maps a sector number to its place in m_sectors, so sectors keep the order of
    // their first entry. blocks holds the sector * 64 + block addresses already written, to catch
    // duplicates.
    QHash<int, int> sectorIndex;
    QSet<int> blocks;
    for (const BlockValue &entry : list) {
        if (!entry.isWrite)
            continue;
        const QString name = describeBlock(entry.sector, entry.block);
        Value value;
        // An entry without a value is skipped; only a refusal stops the plan.
        if (!plan.takeValue(name, entry.source, entry.data, entry.dbColumn, record, &value)) {
            if (plan.isRefused())
                return plan;
            continue;
        }
        if (!entry.inRange()) {
            plan.refuseWith(100, name, tr_("No Mifare Classic card has this block."));
            return plan;
        }
        if (entry.sector == 0 && entry.block == 0) {
            plan.refuseWith(100, name, tr_("Block 0 holds the card's serial number; it cannot be written."));
            return plan;
        }
        if (entry.keyType != 0 && entry.keyType != 1) {
            plan.refuseWith(100, name, tr_("The key type is neither A nor B."));
            return plan;
        }
        if (!entry.key.isEmpty() && !isHex(entry.key)) {
            // Told before its length: a key of 11 digits and a line feed
            // has 12 characters, and the line feed is what is wrong.
            QString stray = strayCharacter(entry.key);
            // strayCharacter ends with a full stop; dropping it lets "; a key is ..." follow in
            // the same sentence.
            stray.chop(1);
            plan.refuseWith(100, name,
                            QStringLiteral("%1 %2; %3").arg(tr_("The key is not hexadecimal."), stray,
                                                            tr_("a key is 12 hexadecimal digits.")));
            return plan;
        }
        // An empty key skips the hexadecimal check above and fails here with 0 characters.
        if (entry.key.size() != 12) {
            plan.refuseWith(100, name,
                            QStringLiteral("%1 %2 %3").arg(tr_("The key has"), QString::number(entry.key.size()),
                                                           tr_("characters; a key is 12 hexadecimal digits.")));
            return plan;
        }
        const bool trailer = entry.block == BlockValue::blocksInSector(entry.sector) - 1;
        if (!plan.hexValue(name, value, 32, tr_("a Mifare block takes exactly 32.")))
            return plan;
        // A trailer value that is still unknown, because there is no record yet, is not checked
        // here.
        if (value.known && trailer && !isValidTrailer(value.text)) {
            plan.refuseWith(100, name,
                            tr_("The access bytes of this trailer do not match their complements; the card would "
                                "refuse them."));
            return plan;
        }
        // Distinct for any block number below 64: sector 2, block 1 gives 129.
        const int address = entry.sector * 64 + entry.block;
        if (blocks.contains(address)) {
            plan.refuseWith(100, name, tr_("Two entries write this block."));
            return plan;
        }
        blocks.insert(address);
        // Keys are compared in upper case, so "aabbccddeeff" and "AABBCCDDEEFF" in one sector
        // count as the same key.
        const QString key = entry.key.toUpper();
        auto found = sectorIndex.constFind(entry.sector);
        if (found == sectorIndex.constEnd()) {
            Sector sector;
            sector.sector = entry.sector;
            sector.keyType = entry.keyType;
            sector.key = key;
            found = sectorIndex.insert(entry.sector, plan.m_sectors.size());
            plan.m_sectors.append(sector);
        }
        Sector &sector = plan.m_sectors[found.value()];
        // The first entry of a sector fixes its key type and key; every later entry of that sector
        // must match both.
        if (sector.keyType != entry.keyType || sector.key != key) {
            plan.refuseWith(100, name, tr_("The entries of this sector carry different keys."));
            return plan;
        }
        Write write;
        write.sector = entry.sector;
        write.number = entry.block;
        write.data = value.text.toUpper();
        write.entry = name;
        write.mayLock = entry.mayLock;
        sector.blocks.append(write);
    }
    // The trailer holds the keys the data blocks are written with: last.
    for (Sector &sector : plan.m_sectors) {
        // Keeps the data blocks in list order and puts the trailer last (at most one, since
        // duplicates were refused), which Sector::trailer() relies on.
        std::stable_partition(sector.blocks.begin(), sector.blocks.end(), [&sector](const Write &w) {
            return w.number != BlockValue::blocksInSector(sector.sector) - 1;
        });
    }
    return plan;
}

// Refuses at the first sector past the card's count and names that sector's first entry. Every
// sector in the plan was created together with a write, so first() always has an element.
void ChipWritePlan::fitMifareCard(int sectors)
{
    for (const Sector &sector : qAsConst(m_sectors)) {
        if (sector.sector >= sectors) {
            refuseWith(100, sector.blocks.first().entry,
                       QStringLiteral("%1 %2.")
                           .arg(tr_("The card in the station is a Mifare Classic with sectors 0 to"))
                           .arg(sectors - 1));
            return;
        }
    }
}

// Works like fitMifareCard, but the message names a card type instead of the card in the station.
void ChipWritePlan::fitMifareType(int sectors, const QString &typeName)
{
    for (const Sector &sector : qAsConst(m_sectors)) {
        if (sector.sector >= sectors) {
            refuseWith(100, sector.blocks.first().entry, tr_("An %1 has sectors 0 to %2.").arg(typeName).arg(sectors - 1));
            return;
        }
    }
}

// Checks one sector against the trailer bytes read from the card, in this order: whether key B is
// readable, the data blocks, the trailer's rights, what the key cannot change, and locking. The
// first failure refuses the plan.
void ChipWritePlan::fitSector(const Sector &sector, const QByteArray &trailer,
                              const std::function<bool(const QString &key)> &keyAIs)
{
    const bool keyB = sector.keyType == 1;
    // own is the trailer's own condition, group 3 of its access bits, a value from 0 to 7 that
    // indexes the rights tables.
    const int own = accessCondition(trailer, 3);
    if (keyB && kKeyBRead[own] != 0) {
        refuseWith(-65, describeBlock(sector.sector, BlockValue::blocksInSector(sector.sector) - 1),
                   tr_("Key B of this sector can be read, so the card refuses any access with key B."));
        return;
    }
    const Write *trailerWrite = sector.trailer();
    for (const Write &write : sector.blocks) {
        if (&write == trailerWrite)
            continue;
        // Each data block is judged by its access group's condition; for example, sector 33, block
        // 7 is in group 1.
        if (!may(kDataWrite[accessCondition(trailer, accessGroup(sector.sector, write.number))], keyB)) {
            refuseWith(-65, write.entry,
                       QStringLiteral("%1 %2 %3").arg(tr_("The sector's access conditions do not let"), keyName(keyB),
                                                      tr_("write this block.")));
            return;
        }
    }
    if (!trailerWrite)
        return;
    const bool keyAWritable = may(kKeyAWrite[own], keyB);
    const bool accessWritable = may(kAccessWrite[own], keyB);
    const bool keyBWritable = may(kKeyBWrite[own], keyB);
    if (!keyAWritable && !accessWritable && !keyBWritable) {
        refuseWith(-65, trailerWrite->entry,
                   QStringLiteral("%1 %2 %3").arg(tr_("The sector's access conditions do not let"), keyName(keyB),
                                                  tr_("write its trailer.")));
        return;
    }
    // What the key may not change must already be as listed: the card
    // would keep it, and the sector would not end as the list says.
    const QByteArray wanted = QByteArray::fromHex(trailerWrite->data.toLatin1());
    const QString keep = tr_("The sector's access conditions keep its %1 as it is, and the card's differs from "
                             "this trailer's.");
    if (!accessWritable && wanted.mid(6, 4) != trailer.mid(6, 4)) {
        refuseWith(-65, trailerWrite->entry, keep.arg(tr_("access bits")));
        return;
    }
    const QString wantedKeyB = trailerWrite->data.mid(20, 12);
    // A key B that cannot be written still passes when the sector is opened with key B and the
    // plan's key equals the trailer's key B.
    if (!keyBWritable && !(keyB && sector.key == wantedKeyB)) {
        refuseWith(-65, trailerWrite->entry, keep.arg(keyName(true)));
        return;
    }
    const QString wantedKeyA = trailerWrite->data.left(12);
    // With key A, sector.key is key A itself. With key B, whether the card's key A equals the
    // wanted one is left to keyAIs.
    if (!keyAWritable && !(keyB ? keyAIs(wantedKeyA) : sector.key == wantedKeyA)) {
        refuseWith(-65, trailerWrite->entry, keep.arg(keyName(false)));
        return;
    }
    // A trailer after which no key can change the access bits locks the
    // sector for good where it changes them; one that keeps the card's
    // (a sector locked already, its keys changed) locks nothing.
    if (!trailerWrite->mayLock && trailerLocksSector(trailerWrite->data) && wanted.mid(6, 3) != trailer.mid(6, 3)) {
        // Reached only when bytes 6..8 differ from the card's; a change in byte 9 alone never
        // leads here.
        refuseWith(100, trailerWrite->entry,
                   tr_("This trailer would lock the sector for good, and the entry may not lock the card."));
        return;
    }
}

// Each access-bit nibble must be the complement of its partner: the low nibble of byte 6 against
// the high nibble of byte 7, the high nibble of byte 6 against the low nibble of byte 8, and the
// low nibble of byte 7 against the high nibble of byte 8. Bytes FF 07 80 pass: the complements of
// FF's nibbles are 0 and 0, and the low nibble of 07 complements to 8, the high nibble of 80.
bool ChipWritePlan::isValidTrailer(const QString &data)
{
    if (!isHex(data))
        return false;
    const QByteArray t = QByteArray::fromHex(data.left(32).toLatin1()).leftJustified(16, '\0', true);
    const unsigned b6 = uchar(t[6]), b7 = uchar(t[7]), b8 = uchar(t[8]);
    return (~b6 & 0xFu) == (b7 >> 4) && ((~b6 >> 4) & 0xFu) == (b8 & 0xFu) && (~b7 & 0xFu) == (b8 >> 4);
}

bool ChipWritePlan::trailerLocksSector(const QString &data)
{
    if (!isValidTrailer(data))
        return false;
    const QByteArray t = QByteArray::fromHex(data.left(32).toLatin1()).leftJustified(16, '\0', true);
    // Only the trailer conditions 001, 011 and 101 leave the access bits
    // writable by a key.
    const int condition = accessCondition(t, 3);
    return condition != 1 && condition != 3 && condition != 5;
}

// Packs bits c1, c2 and c3 of one group (0..3) from bytes 7 and 8 into a value from 0 to 7. For
// bytes 07 80 and group 3, c1 is bit 7 of 07 (0), c2 is bit 3 of 80 (0) and c3 is bit 7 of 80 (1),
// so the condition is 1. A trailer shorter than 9 bytes gives 0.
int ChipWritePlan::accessCondition(const QByteArray &trailer, int group)
{
    if (trailer.size() < 9)
        return 0;
    const unsigned b7 = uchar(trailer[7]), b8 = uchar(trailer[8]);
    const int c1 = (b7 >> (4 + group)) & 1;
    const int c2 = (b8 >> group) & 1;
    const int c3 = (b8 >> (4 + group)) & 1;
    return c1 << 2 | c2 << 1 | c3;
}

// Below sector 32 each block is its own group. From sector 32 on, blocks come in groups of five,
// so block 7 is in group 1 and block 15, the trailer, in group 3.
int ChipWritePlan::accessGroup(int sector, int block)
{
    return sector < 32 ? block : block / 5;
}

// ---------------------------------------------------------------------------
// NTAG / Ultralight

ChipWritePlan ChipWritePlan::tag(const QList<NtagPageValue> &list, const Record *record)
{
    // Follows the same steps as mifare, without keys: skip entries with no value, check the range
    // and the serial pages, require exactly 8 hex digits, allow one entry per page. The writes
    // keep list order until fitTag sorts them.
    ChipWritePlan plan;
    QSet<int> pages;
    for (const NtagPageValue &entry : list) {
        if (!entry.isWrite)
            continue;
        const QString name = describePage(entry.pageNum);
        Value value;
        if (!plan.takeValue(name, entry.source, entry.data, entry.dbColumn, record, &value)) {
            if (plan.isRefused())
                return plan;
            continue;
        }
        if (!entry.isNtagPage()) {
            plan.refuseWith(100, name, tr_("No tag has this page."));
            return plan;
        }
        if (entry.pageNum < 2) {
            plan.refuseWith(100, name, tr_("Pages 0 and 1 hold the tag's serial number; they cannot be written."));
            return plan;
        }
        if (!plan.hexValue(name, value, 8, tr_("a tag page takes exactly 8.")))
            return plan;
        if (pages.contains(entry.pageNum)) {
            plan.refuseWith(100, name, tr_("Two entries write this page."));
            return plan;
        }
        pages.insert(entry.pageNum);
        Write write;
        write.number = entry.pageNum;
        write.data = value.text.toUpper();
        write.entry = name;
        write.mayLock = entry.mayLock;
        plan.m_writes.append(write);
    }
    return plan;
}

// held maps a page number to its current bytes. A page missing from held reads as empty, which
// tagPageLocked treats as nothing locked and tagPageLocks as all bits clear.
void ChipWritePlan::fitTag(int pages, const QMap<int, QByteArray> &held)
{
    const QByteArray page2 = held.value(2);
    const QByteArray dynamicLock = held.value(tagDynamicLockPage(pages));
    for (const Write &write : qAsConst(m_writes)) {
        if (write.number >= pages) {
            refuseWith(100, write.entry,
                       QStringLiteral("%1 %2.").arg(tr_("The tag in the station has pages 0 to")).arg(pages - 1));
            return;
        }
        if (tagPageLocked(write.number, pages, page2, dynamicLock)) {
            refuseWith(-65, write.entry, tr_("The page is locked on the tag in the station."));
            return;
        }
        // Only a bit that the write turns on locks: one the tag has set
        // already stays as it is.
        if (!write.mayLock && tagPageLocks(write.number, write.data, pages, held.value(write.number))) {
            refuseWith(100, write.entry,
                       tr_("This value would lock the tag for good, and the entry may not lock the card."));
            return;
        }
    }
    // Lock pages come after the pages they may lock; page 2's lock bits
    // also lock page 3.
    const int config = tagConfigPage(pages);
    const int dynamic = tagDynamicLockPage(pages);
    // Ordinary pages rank 0 and go first, followed by the configuration page, page 3, the dynamic
    // lock page and page 2; stable_sort keeps list order within a rank. On a 45-page tag, writes
    // to pages 2, 10 and 42 end up as 10, 42, 2.
    auto rank = [config, dynamic](const Write &w) {
        if (w.number == config)
            return 1;
        if (w.number == 3)
            return 2;
        if (w.number == dynamic)
            return 3;
        if (w.number == 2)
            return 4;
        return 0;
    };
    std::stable_sort(m_writes.begin(), m_writes.end(),
                     [&rank](const Write &a, const Write &b) { return rank(a) < rank(b); });
}

void ChipWritePlan::fitTagType(int pages, const QString &typeName)
{
    for (const Write &write : qAsConst(m_writes)) {
        if (write.number >= pages) {
            refuseWith(100, write.entry, tr_("An %1 has pages 0 to %2.").arg(typeName).arg(pages - 1));
            return;
        }
    }
}

// The page counts of the tag sizes known here; tagPageLocksAnyTag and isTagLockPage try each of
// them.
QList<int> ChipWritePlan::tagSizes()
{
    return {20, 41, 45, 135, 231};
}

// Maps page 3's size byte to a page count from tagSizes. A short page, a different first byte or
// an unlisted size byte gives 0.
int ChipWritePlan::tagSizeOfContainer(const QByteArray &page3)
{
    if (page3.size() < 4 || uchar(page3[0]) != 0xE1)
        return 0;
    // The size byte counts the data area in units of 8 bytes.
    switch (uchar(page3[2])) {
    case 0x06: return 20;
    case 0x10: return 41;
    case 0x12: return 45;
    case 0x3E: return 135;
    case 0x6D: return 231;
    default: return 0;
    }
}

// A 20-page tag, or any size not listed, has no dynamic lock page and gives -1.
int ChipWritePlan::tagDynamicLockPage(int pages)
{
    switch (pages) {
    case 41: return 36;
    case 45: return 40;
    case 135: return 130;
    case 231: return 226;
    default: return -1;
    }
}

// The configuration page is three from the end, for example 42 on a 45-page tag; below 20 pages
// there is none.
int ChipWritePlan::tagConfigPage(int pages)
{
    return pages >= 20 ? pages - 3 : -1;
}

// Says whether writing data to page would set a lock bit that held does not have set; pages 0 and
// 1 and non-hexadecimal data never lock. For example, on page 2 with held bytes 2 and 3 at 00,
// data 0000000F turns on bits of byte 3, so it locks.
bool ChipWritePlan::tagPageLocks(int page, const QString &data, int pages, const QByteArray &held)
{
    if (!isHex(data) || page < 2)
        return false;
    const QByteArray b = pageBytes(data);
    const QByteArray now = held.leftJustified(4, '\0', true);
    // The bits of byte i that the write turns on.
    auto turnsOn = [&](int i, uchar mask) { return (uchar(b[i]) & ~uchar(now[i]) & mask) != 0; };
    // Page 3 is one-time programmable: a bit once set stays.
    if (page == 3)
        return turnsOn(0, 0xFF) || turnsOn(1, 0xFF) || turnsOn(2, 0xFF) || turnsOn(3, 0xFF);
    // Static lock bytes.
    if (page == 2)
        return turnsOn(2, 0xFF) || turnsOn(3, 0xFF);
    if (page == tagDynamicLockPage(pages))
        return turnsOn(0, 0xFF) || turnsOn(1, 0xFF) || turnsOn(2, 0xFF);
    // CFG1's CFGLCK bit freezes the configuration pages.
    if (page == tagConfigPage(pages))
        return turnsOn(0, 0x40);
    return false;
}

// Tries every size in tagSizes, so a page whose write would lock a tag of any one of those sizes
// counts.
bool ChipWritePlan::tagPageLocksAnyTag(int page, const QString &data)
{
    const QList<int> sizes = tagSizes();
    return std::any_of(sizes.begin(), sizes.end(), [&](int pages) { return tagPageLocks(page, data, pages); });
}

// Pages 2 and 3 on every tag, plus any page that is the dynamic lock page or the configuration
// page for one of the known sizes.
bool ChipWritePlan::isTagLockPage(int page)
{
    if (page == 2 || page == 3)
        return true;
    const QList<int> sizes = tagSizes();
    return std::any_of(sizes.begin(), sizes.end(), [page](int pages) {
        return page == tagDynamicLockPage(pages) || page == tagConfigPage(pages);
    });
}

// Page 3 is locked by bit 3 of page 2's byte 2, pages 4..7 by bits 4..7 of that byte, and pages
// 8..15 by byte 3. Pages from 16 up to the dynamic lock page are locked by one bit per block of
// pages. Without a full page 2, nothing counts as locked.
bool ChipWritePlan::tagPageLocked(int page, int pages, const QByteArray &page2, const QByteArray &dynamicLock)
{
    if (page2.size() < 4)
        return false;
    const uchar lock0 = uchar(page2[2]);
    const uchar lock1 = uchar(page2[3]);
    if (page == 3)
        return lock0 & 0x08;
    if (page >= 4 && page <= 7)
        return lock0 & (1u << page);
    if (page >= 8 && page <= 15)
        return lock1 & (1u << (page - 8));
    const int dynamic = tagDynamicLockPage(pages);
    if (dynamic < 0 || page < 16 || page >= dynamic || dynamicLock.size() < 3)
        return false;
    // One bit covers 2 pages on a 45-page tag, 4 on a 41-page tag and 16 otherwise; for example,
    // page 50 of 135 gives bit 2 of the first byte.
    const int perBit = pages == 45 ? 2 : pages == 41 ? 4 : 16;
    const int bit = (page - 16) / perBit;
    return uchar(dynamicLock[bit / 8]) & (1u << (bit % 8));
}

// ---------------------------------------------------------------------------
// SLE4442 / SLE4428

ChipWritePlan ChipWritePlan::contact(int cardType, const QString &pin, const QList<NtagPageValue> &rows,
                                     const Record *record)
{
    ChipWritePlan plan;
    if (cardType != 0 && cardType != 1) {
        plan.refuseWith(-1, QString(), tr_("There is no such contact card type."));
        return plan;
    }
    const bool sle4442 = cardType == 0;
    const QString cardName = sle4442 ? QStringLiteral("SLE4442") : QStringLiteral("SLE4428");
    // 16 rows for an SLE4442 and 64 for an SLE4428, each row 16 bytes, so 256 and 1024 bytes.
    const int memoryRows = sle4442 ? 16 : 64;
    const int pinDigits = sle4442 ? 6 : 4;
    const QString pinLength = QStringLiteral("%1 %2 %3").arg(tr_("a PIN of an"), cardName, tr_("has %1 digits."))
                                  .arg(pinDigits);
    QSet<int> written;
    for (const NtagPageValue &row : rows) {
        if (!row.isWrite)
            continue;
        const QString name = describeRow(row.pageNum);
        Value value;
        if (!plan.takeValue(name, row.source, row.data, row.dbColumn, record, &value)) {
            if (plan.isRefused())
                return plan;
            continue;
        }
        // -1 is the only negative row allowed, the new PIN.
        if (row.pageNum < -1 || row.pageNum >= memoryRows) {
            plan.refuseWith(100, name, QStringLiteral("%1 %2.").arg(tr_("The row is not on an"), cardName));
            return plan;
        }
        // A new PIN must have exactly the PIN length; data rows pass 0 here, and their length is
        // checked next.
        if (!plan.hexValue(name, value, row.pageNum < 0 ? pinDigits : 0, pinLength))
            return plan;
        if (value.known && row.pageNum >= 0 && (value.text.size() % 2 != 0 || value.text.size() > 32)) {
            plan.refuseWith(100, name, wrongLength(value.text.size(), tr_("a row takes whole bytes, at most 32 digits.")));
            return plan;
        }
        // Row 0 holds bytes 0..15, so it covers the protected bytes 0 to 3.
        if (sle4442 && row.pageNum == 0) {
            plan.refuseWith(100, name, tr_("Bytes 0 to 3 of an SLE4442 hold the maker's data and are protected."));
            return plan;
        }
        if (written.contains(row.pageNum)) {
            plan.refuseWith(100, name,
                            row.pageNum < 0 ? tr_("Two entries set a new PIN.") : tr_("Two entries write this row."));
            return plan;
        }
        written.insert(row.pageNum);
        if (row.pageNum < 0) {
            // An unknown value still takes the new PIN's place.
            plan.m_newPin = value.known ? value.text.toUpper() : QStringLiteral("?");
            continue;
        }
        Write write;
        write.number = row.pageNum;
        write.data = value.text.toUpper();
        write.entry = name;
        plan.m_writes.append(write);
    }
    // A PIN is presented only to write: a wrong one costs an attempt.
    if (plan.isEmpty())
        return plan;
    // What is not a digit is told before the length: a PIN of 5 digits and
    // CR LF has 7 characters, and the line break is what is wrong.
    if (!pin.isEmpty() && !isHex(pin)) {
        plan.refuseWith(100, tr_("Password"),
                        QStringLiteral("%1 %2").arg(tr_("The PIN is not hexadecimal."), strayCharacter(pin)));
        return plan;
    }
    // Reached with a hexadecimal PIN or an empty one; an empty PIN fails here with 0 digits.
    if (pin.size() != pinDigits) {
        plan.refuseWith(1, tr_("Password"), QStringLiteral("%1 %2 %3; %4")
                                                .arg(tr_("The PIN has"), QString::number(pin.size()), tr_("digits"),
                                                     pinLength));
        return plan;
    }
    plan.m_pin = pin.toUpper();
    return plan;
}

// Refuses at the first byte covered by a write that the card marks as protected. A write on row r
// with n hex digits covers bytes 16r to 16r + n/2 - 1, so row 2 with 8 digits covers bytes 32..35.
// Bits past the end of protectedBytes count as unprotected.
void ChipWritePlan::fitContactCard(const QBitArray &protectedBytes)
{
    for (const Write &write : qAsConst(m_writes)) {
        const int first = write.number * 16;
        for (int i = first; i < first + write.data.size() / 2; ++i) {
            if (i < protectedBytes.size() && protectedBytes.testBit(i)) {
                refuseWith(-65, write.entry, tr_("Byte %1 is protected on the card in the station.").arg(i));
                return;
            }
        }
    }
}
