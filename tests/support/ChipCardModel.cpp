/*
 * Works out the outcome a chip-card write job should have on a virtual card: the card as it would
 * come out, its PIN and tries, and whether the write happened or why it was refused. expect sends
 * each job by kind to mifare, tag or contact. Each of these collects its entries through writing,
 * checks them, and then checks them against the card. Any failed check returns refusedAs, which
 * carries the job's card, PIN and tries unchanged. Only when every check passes does it return a
 * copy of the card with all writes applied.
 */
#include "ChipCardModel.h"

#include <QSet>

namespace {

// True only for non-empty text made wholly of 0-9, a-f and A-F; a character outside Latin-1
// becomes 0 under toLatin1 and fails.
bool hexDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char l = c.toLatin1();
        if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f') || (l >= 'A' && l <= 'F')))
            return false;
    }
    return true;
}

QByteArray bytes(const QString &hex)
{
    // Callers check hexDigits and the length first, so every two digits give one byte: a 12-digit
    // key gives 6 bytes, 32 digits give a 16-byte block.
    return QByteArray::fromHex(hex.toLatin1());
}

// The entries marked for writing that have something to write, each with
// its text (the fixed data or the record's value); false when one takes a
// column the record does not have.
template <typename Entry>
bool writing(const QList<Entry> &entries, const QMap<QString, QVariant> &record, QList<QPair<Entry, QString>> *out)
{
    for (const Entry &e : entries) {
        if (!e.isWrite)
            continue;
        // Source 1 takes the value from the record column, so a missing column refuses the whole
        // job. An empty text is skipped without error.
        if (e.source == 1 && !record.contains(e.dbColumn))
            return false;
        const QString text = e.source == 1 ? record.value(e.dbColumn).toString() : e.data;
        if (!text.isEmpty())
            out->append({e, text});
    }
    return true;
}

// Refusal keeps the job's card, PIN and tries as they were, so a refused job changes nothing.
ChipOutcome refusedAs(const ChipJob &job, const QString &reason)
{
    ChipOutcome out;
    out.written = false;
    out.card = job.card;
    out.pin = job.card.pin();
    out.tries = job.card.pinTries();
    out.reason = reason;
    return out;
}

// ---- Mifare Classic, as the chip's data sheet gives its access rights ----

// Rights by condition C1 C2 C3 ("A" key A, "B" key B, "-" nobody).
struct TrailerRights
{
    const char *keyAWrite;
    const char *accessWrite;
    const char *keyBWrite;
    const char *keyBRead;
};
const TrailerRights kTrailer[8] = {
    {"A", "-", "A", "A"},   // 000
    {"A", "A", "A", "A"},   // 001, the transport configuration
    {"-", "-", "-", "A"},   // 010
    {"B", "B", "B", "-"},   // 011
    {"B", "-", "B", "-"},   // 100
    {"-", "B", "-", "-"},   // 101
    {"-", "-", "-", "-"},   // 110
    {"-", "-", "-", "-"},   // 111
};
// Which key may write a data block, by that block group's condition; "-" means no key may.
const char *const kDataWrite[8] = {"AB", "-", "-", "B", "B", "-", "B", "-"};

// "AB" grants both keys, and "-" grants neither.
bool grants(const char *who, bool keyB)
{
    return QByteArray(who).contains(keyB ? 'B' : 'A');
}

// C1 comes from the high nibble of byte 7, and C2 and C3 from the low and high nibbles of byte 8,
// each at bit `group`. With bytes 6-8 of FF 07 80, group 3 gives c1=0, c2=0, c3=1, so condition 1;
// groups 0-2 give condition 0.
int conditionOf(const QByteArray &trailer, int group)
{
    const int c1 = (uchar(trailer.at(7)) >> 4 >> group) & 1;
    const int c2 = (uchar(trailer.at(8)) >> group) & 1;
    const int c3 = (uchar(trailer.at(8)) >> 4 >> group) & 1;
    return c1 * 4 + c2 * 2 + c3;
}

// Bytes 6-8 hold each condition bit and its inverse.
bool accessBytesMatch(const QByteArray &trailer)
{
    // With FF 07 80, c1=0, c2=0 and c3=8. byte6 then works out to FF, and the low nibble of byte 7
    // must be ~8&F=7, so the trailer matches.
    const int c1 = uchar(trailer.at(7)) >> 4;
    const int c2 = uchar(trailer.at(8)) & 0x0F;
    const int c3 = uchar(trailer.at(8)) >> 4;
    const int byte6 = ((~c2 & 0x0F) << 4) | (~c1 & 0x0F);
    return uchar(trailer.at(6)) == byte6 && (uchar(trailer.at(7)) & 0x0F) == (~c3 & 0x0F);
}

int sectorsOf(const VirtualCard &card)
{
    // Any card other than a 1K is taken as 40 sectors.
    return card.contactless() == VirtualCard::Mifare1K ? 16 : 40;
}

int firstBlock(int sector)
{
    // The first 32 sectors have four blocks each; the later ones have 16 blocks each from block
    // 128. Sector 33, for example, starts at block 144.
    return sector < 32 ? 4 * sector : 128 + 16 * (sector - 32);
}

int blocksOf(int sector)
{
    return sector < 32 ? 4 : 16;
}

ChipOutcome mifare(const ChipJob &job)
{
    if (!job.card.isMifare())
        return refusedAs(job, QStringLiteral("not a Mifare Classic card"));
    struct Sector
    {
        int keyType = 0;
        QString key;
        QList<QPair<int, QByteArray>> writes;   // block in sector, bytes
        bool mayLock = true;                    // the trailer's entry
    };
    QMap<int, Sector> sectors;
    QSet<QPair<int, int>> seen;
    QList<QPair<BlockValue, QString>> entries;
    if (!writing(job.blocks, job.record, &entries))
        return refusedAs(job, QStringLiteral("missing column"));
    for (const auto &entry : qAsConst(entries)) {
        const BlockValue &e = entry.first;
        const QString &text = entry.second;
        // Sectors 0-39 pass here whatever the card; whether the sector exists on this card is
        // checked later against sectorsOf.
        if (e.sector < 0 || e.sector >= 40 || e.block < 0 || e.block >= blocksOf(e.sector))
            return refusedAs(job, QStringLiteral("no such block"));
        if (e.sector == 0 && e.block == 0)
            return refusedAs(job, QStringLiteral("block 0"));
        if (e.keyType != 0 && e.keyType != 1)
            return refusedAs(job, QStringLiteral("key type"));
        // A key is 12 hex digits (6 bytes) and a block is 32 hex digits (16 bytes).
        if (e.key.size() != 12 || !hexDigits(e.key))
            return refusedAs(job, QStringLiteral("key"));
        if (text.size() != 32 || !hexDigits(text))
            return refusedAs(job, QStringLiteral("data"));
        const QByteArray b = bytes(text);
        const bool trailer = e.block == blocksOf(e.sector) - 1;
        if (trailer && !accessBytesMatch(b))
            return refusedAs(job, QStringLiteral("broken trailer"));
        if (seen.contains({e.sector, e.block}))
            return refusedAs(job, QStringLiteral("block twice"));
        seen.insert({e.sector, e.block});
        // Every block written in one sector must use the same key type and key; the key is
        // compared in upper case, so the case of its digits does not matter.
        const bool first = !sectors.contains(e.sector);
        Sector &s = sectors[e.sector];
        if (first) {
            s.keyType = e.keyType;
            s.key = e.key.toUpper();
        } else if (s.keyType != e.keyType || s.key != e.key.toUpper()) {
            return refusedAs(job, QStringLiteral("two keys"));
        }
        s.writes.append({e.block, b});
        // mayLock comes only from the trailer's entry; a sector with no trailer write keeps true.
        if (trailer)
            s.mayLock = e.mayLock;
    }
    ChipOutcome out;
    out.card = job.card;
    // Sectors run in ascending order. A failure in a later sector still returns the original card
    // through refusedAs, discarding writes already made to out.card.
    for (auto it = sectors.constBegin(); it != sectors.constEnd(); ++it) {
        const int number = it.key();
        const Sector &s = it.value();
        if (number >= sectorsOf(job.card))
            return refusedAs(job, QStringLiteral("sector not on the card"));
        // Rights and keys come from the trailer as it is on the card now, not as this job would
        // leave it.
        const QByteArray t = job.card.block(firstBlock(number) + blocksOf(number) - 1);
        const bool keyB = s.keyType == 1;
        // Key A is in trailer bytes 0-5 and key B in bytes 10-15.
        if (t.mid(keyB ? 10 : 0, 6) != bytes(s.key))
            return refusedAs(job, QStringLiteral("wrong key"));
        const TrailerRights &rights = kTrailer[conditionOf(t, 3)];
        // Logging in with key B is refused while the current condition lets key A read key B.
        if (keyB && grants(rights.keyBRead, false))
            return refusedAs(job, QStringLiteral("key B readable"));
        for (const auto &w : s.writes) {
            const bool isTrailer = w.first == blocksOf(number) - 1;
            if (!isTrailer) {
                // In a four-block sector each data block is its own group. In a 16-block sector
                // five blocks share a group, so block 12 falls in group 2.
                const int group = number < 32 ? w.first : w.first / 5;
                if (!grants(kDataWrite[conditionOf(t, group)], keyB))
                    return refusedAs(job, QStringLiteral("data not writable"));
                continue;
            }
            const bool a = grants(rights.keyAWrite, keyB);
            const bool access = grants(rights.accessWrite, keyB);
            const bool bWrite = grants(rights.keyBWrite, keyB);
            if (!a && !access && !bWrite)
                return refusedAs(job, QStringLiteral("trailer not writable"));
            // Each part of the trailer the key may not write must stay as it is: key A in bytes
            // 0-5, access bytes 6-9 and key B in bytes 10-15.
            if ((!a && w.second.mid(0, 6) != t.mid(0, 6)) || (!access && w.second.mid(6, 4) != t.mid(6, 4))
                || (!bWrite && w.second.mid(10, 6) != t.mid(10, 6)))
                return refusedAs(job, QStringLiteral("trailer would not come out as listed"));
            // Access bits nobody may change again lock the sector for good,
            // where the write changes them.
            if (!s.mayLock && QByteArray(kTrailer[conditionOf(w.second, 3)].accessWrite) == "-"
                && w.second.mid(6, 3) != t.mid(6, 3))
                return refusedAs(job, QStringLiteral("trailer locks, not allowed"));
        }
        // Writes are applied only after every block of the sector has passed.
        for (const auto &w : s.writes)
            out.card.setBlock(firstBlock(number) + w.first, w.second);
    }
    out.written = true;
    // A Mifare write leaves the PIN and tries as they were.
    out.pin = job.card.pin();
    out.tries = job.card.pinTries();
    return out;
}

// ---- NTAG / Ultralight ---------------------------------------------------

int dynamicLockPage(int pages)
{
    // The page holding the dynamic lock bytes for each known page count; -1 (a 20-page tag, for
    // example) means none.
    switch (pages) {
    case 45: return 40;
    case 135: return 130;
    case 231: return 226;
    case 41: return 36;
    default: return -1;
    }
}

// A write that turns on a bit that locks the tag (one set already stays).
bool locksTag(int page, const QByteArray &b, int pages, const QByteArray &now)
{
    // on(i) gives the bits the write turns on that the page does not yet have, so bits already set
    // never count.
    auto on = [&](int i) { return uchar(b.at(i)) & ~uchar(now.at(i)); };
    if (page == 2)
        return on(2) || on(3);
    if (page == 3)
        return on(0) || on(1) || on(2) || on(3);
    if (page == dynamicLockPage(pages))
        return on(0) || on(1) || on(2);
    if (pages >= 20 && page == pages - 3)
        return on(0) & 0x40;
    return false;
}

bool lockedOnTag(const VirtualCard &card, int page)
{
    // Static lock bits: bit 3 of byte 2 locks page 3, bits 4-7 of byte 2 lock pages 4-7, and byte
    // 3 locks pages 8-15.
    const QByteArray p2 = card.page(2);
    const int pages = card.pageCount();
    if (page == 3)
        return uchar(p2.at(2)) & 0x08;
    if (page >= 4 && page < 8)
        return (uchar(p2.at(2)) >> page) & 1;
    if (page >= 8 && page < 16)
        return (uchar(p2.at(3)) >> (page - 8)) & 1;
    const int dyn = dynamicLockPage(pages);
    if (dyn < 0 || page < 16 || page >= dyn)
        return false;
    // Each dynamic lock bit covers `group` pages from page 16. With 135 pages, page 50 gives bit
    // (50-16)/16=2, which is byte 0 bit 2 of page 130. Pages at or past the lock page count as
    // unlocked here.
    const int group = pages == 45 ? 2 : pages == 41 ? 4 : 16;
    const int bit = (page - 16) / group;
    return (uchar(card.page(dyn).at(bit / 8)) >> (bit % 8)) & 1;
}

// The size the tag's capability container names: an NFC Forum container
// (E1h) with the data area of one of the tags lists are made for (8 bytes a
// unit); 0 for any other page 3.
int containerSize(const QByteArray &page3)
{
    if (uchar(page3.at(0)) != 0xE1)
        return 0;
    switch (uchar(page3.at(2))) {
    case 0x06: return 20;
    case 0x10: return 41;
    case 0x12: return 45;
    case 0x3E: return 135;
    case 0x6D: return 231;
    default: return 0;
    }
}

// Whether the tag's size can be told from what it shows: a read from page p
// gives pages p to p + 3 rolling over at the end, the last two pages
// (password and its acknowledge) as zeros, and pages past the end are
// refused. The tag is taken for the first of the known sizes whose last
// page rolls over to pages 0-2; that holds only when it is the tag's own
// size (the page after it is refused) and the container names it or no size.
bool sizeIsCertain(const VirtualCard &card)
{
    // The last two pages read as zeros. For a 45-page tag, shown(45..47) are pages 0-2 and so
    // equal head, giving rolled=45 unless a smaller known size happens to match first.
    const int pages = card.pageCount();
    auto shown = [&](int p) {
        p %= pages;
        return p >= pages - 2 ? QByteArray(4, '\0') : card.page(p);
    };
    const QByteArray head = shown(0) + shown(1) + shown(2);
    int rolled = 0;
    for (const int size : {20, 41, 45, 135, 231}) {
        if (size > pages)
            break;
        if (shown(size) + shown(size + 1) + shown(size + 2) == head) {
            rolled = size;
            break;
        }
    }
    const int named = containerSize(card.page(3));
    return rolled == pages && (named == 0 || named == pages);
}

ChipOutcome tag(const ChipJob &job)
{
    if (!job.card.isPaged())
        return refusedAs(job, QStringLiteral("not a tag"));
    const int pages = job.card.pageCount();
    QSet<int> seen;
    struct PageWrite
    {
        int page;
        QByteArray bytes;
        bool mayLock;
    };
    QList<PageWrite> writes;
    QList<QPair<NtagPageValue, QString>> entries;
    if (!writing(job.pages, job.record, &entries))
        return refusedAs(job, QStringLiteral("missing column"));
    for (const auto &entry : qAsConst(entries)) {
        const NtagPageValue &e = entry.first;
        const QString &text = entry.second;
        // Only pages 2-230 pass here; a page past this tag's end is refused later.
        if (e.pageNum < 2 || e.pageNum > 230)
            return refusedAs(job, QStringLiteral("no such page"));
        // A page is 8 hex digits, which is 4 bytes.
        if (text.size() != 8 || !hexDigits(text))
            return refusedAs(job, QStringLiteral("data"));
        if (seen.contains(e.pageNum))
            return refusedAs(job, QStringLiteral("page twice"));
        seen.insert(e.pageNum);
        writes.append({e.pageNum, bytes(text), e.mayLock});
    }
    // A job writes only on a tag whose size is certain.
    if (!writes.isEmpty() && !sizeIsCertain(job.card))
        return refusedAs(job, QStringLiteral("the size cannot be told"));
    ChipOutcome out;
    out.card = job.card;
    // Every page is checked before any page is written, so a refused job writes nothing.
    for (const PageWrite &w : writes) {
        if (w.page >= pages)
            return refusedAs(job, QStringLiteral("page not on the tag"));
        if (!w.mayLock && locksTag(w.page, w.bytes, pages, job.card.page(w.page)))
            return refusedAs(job, QStringLiteral("locks, not allowed"));
        if (lockedOnTag(job.card, w.page))
            return refusedAs(job, QStringLiteral("page locked"));
    }
    // Lock and one-time pages are ORed into what the card has, so their bits can only be set: 0x01
    // written with 0x02 gives 0x03. Bytes 0-1 of page 2 always stay as they are.
    for (const PageWrite &w : writes) {
        QByteArray now = out.card.page(w.page);
        if (w.page == 2) {
            now[2] = char(uchar(now[2]) | uchar(w.bytes[2]));
            now[3] = char(uchar(now[3]) | uchar(w.bytes[3]));
        } else if (w.page == 3 || w.page == dynamicLockPage(pages)) {
            for (int i = 0; i < 4; ++i)
                now[i] = char(uchar(now[i]) | uchar(w.bytes[i]));
        } else {
            now = w.bytes;
        }
        out.card.setPage(w.page, now);
    }
    out.written = true;
    return out;
}

// ---- SLE4442 / SLE4428 ---------------------------------------------------

ChipOutcome contact(const ChipJob &job)
{
    // Type 0 is an SLE4442 with 16 rows and a 6-digit PIN; type 1 is an SLE4428 with 64 rows and a
    // 4-digit PIN. Each row is 16 bytes.
    if (job.contactType != 0 && job.contactType != 1)
        return refusedAs(job, QStringLiteral("no such card type"));
    const VirtualCard::Contact kind = job.contactType == 0 ? VirtualCard::Sle4442 : VirtualCard::Sle4428;
    const int rows = job.contactType == 0 ? 16 : 64;
    const int digits = job.contactType == 0 ? 6 : 4;
    QSet<int> seen;
    QList<QPair<int, QByteArray>> writes;
    QByteArray newPin;
    QList<QPair<NtagPageValue, QString>> entries;
    if (!writing(job.pages, job.record, &entries))
        return refusedAs(job, QStringLiteral("missing column"));
    for (const auto &entry : qAsConst(entries)) {
        const NtagPageValue &e = entry.first;
        const QString &text = entry.second;
        // Row -1 stands for a new PIN, and rows 0 to rows-1 are memory.
        if (e.pageNum < -1 || e.pageNum >= rows)
            return refusedAs(job, QStringLiteral("no such row"));
        if (!hexDigits(text))
            return refusedAs(job, QStringLiteral("data"));
        // A new PIN must have exactly `digits` hex digits. Row data needs an even number of
        // digits, at most 32, written from byte 16*row: row 3 with "AABB" fills bytes 48-49.
        if (e.pageNum == -1 ? text.size() != digits : (text.size() % 2 != 0 || text.size() > 32))
            return refusedAs(job, QStringLiteral("length"));
        // On an SLE4442, row 0 is refused outright.
        if (kind == VirtualCard::Sle4442 && e.pageNum == 0)
            return refusedAs(job, QStringLiteral("protected bytes"));
        if (seen.contains(e.pageNum))
            return refusedAs(job, QStringLiteral("row twice"));
        seen.insert(e.pageNum);
        if (e.pageNum == -1)
            newPin = bytes(text);
        else
            writes.append({16 * e.pageNum, bytes(text)});
    }
    if (job.card.contact() != kind)
        return refusedAs(job, QStringLiteral("other card"));
    // Starts as a refusal with an empty reason, so it already carries the card, PIN and tries.
    ChipOutcome out = refusedAs(job, QString());
    // An empty job succeeds without checking the PIN, so the tries stay as they were.
    if (writes.isEmpty() && newPin.isEmpty()) {
        out.written = true;   // nothing to write: no PIN presented
        return out;
    }
    // A protected byte is found before the PIN is presented.
    for (const auto &w : writes) {
        for (int i = 0; i < w.second.size(); ++i) {
            if (job.card.isProtected(w.first + i))
                return refusedAs(job, QStringLiteral("protected byte %1").arg(w.first + i));
        }
    }
    if (job.pin.size() != digits || !hexDigits(job.pin))
        return refusedAs(job, QStringLiteral("PIN"));
    // With one try or fewer left the PIN is never presented, so a wrong PIN cannot use up the last
    // attempt.
    if (job.card.pinTries() <= 1)
        return refusedAs(job, QStringLiteral("no attempt to spare"));
    // A wrong PIN costs one try and leaves the card unchanged, with written false.
    if (bytes(job.pin) != job.card.pin()) {
        out.reason = QStringLiteral("wrong PIN");
        out.tries = job.card.pinTries() - 1;
        return out;
    }
    // On success memory is written, the PIN is replaced only when a new one was given, and the
    // tries return to their maximum.
    for (const auto &w : writes)
        out.card.setMemory(w.first, w.second);
    if (!newPin.isEmpty())
        out.pin = newPin;
    out.tries = job.card.maxPinTries();
    out.written = true;
    return out;
}

} // namespace

ChipOutcome ChipCardModel::expect(const ChipJob &job)
{
    switch (job.kind) {
    case ChipJob::Mifare: return mifare(job);
    case ChipJob::Tag: return tag(job);
    case ChipJob::Contact: return contact(job);
    }
    // A kind outside the three is refused with an empty reason.
    return refusedAs(job, QString());
}

ChipOutcome ChipCardModel::refused(const ChipJob &job, const QString &reason)
{
    // Gives callers outside this file the same refusal outcome the models use.
    return refusedAs(job, reason);
}
