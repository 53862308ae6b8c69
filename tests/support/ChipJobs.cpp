/*
 * Draws random chip write jobs for Mifare, tag and SLE cards and runs each through SCardReader
 * against the simulated dcrf32 reader. Each run's card is checked against ChipCardModel. generate
 * picks a kind, builds a card with earlier state and a write list that mixes proper and malformed
 * values, then may add a read fault. run places the card, arms the fault through failNext or the
 * fail file, writes, and compares the code, card bytes, PIN, tries, refusal text, write count and
 * open handles. runWithWriteFaults first writes a job without faults to learn its writes from the
 * journal, then replays it with each write (and, for Mifare, each later authentication) failing in
 * turn. After each failure it expects the card to hold exactly the earlier writes and the refusal
 * to name both sides.
 */
#include "ChipJobs.h"

#include "ChipCardModel.h"

#include "smartcard/SCardReader.h"

#include "platform/dcrf32/control.h"

#include <QFile>
#include <QRegularExpression>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>

// Reduces next() modulo n, so the result lies in 0..n-1. For n of 1 or less it returns 0 without
// calling next(), so such calls use up no input. Example: next() gives 0x107 (263) and n is 16, so
// the result is 263 % 16 = 7.
int ChipDraw::below(int n)
{
    return n <= 1 ? 0 : int(next() % quint32(n));
}

// Packs the next four input bytes big-endian. Once the input runs out it shifts in zeros, so an
// exhausted source yields 0 and every below() after that returns 0. Example: the bytes 01 02 and
// then nothing give 0x01020000.
quint32 BytesDraw::next()
{
    // The value builds up as a 32-bit number; each of the four steps shifts it left by one byte.
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        value <<= 8;
        if (m_pos < m_size)
            value |= m_data[m_pos++];
    }
    return value;
}

namespace {

// Six-byte keys written as 12 hex digits. They are drawn for trailers placed on the card, for
// trailers in lists and for keys that miss.
const QStringList kKeys{QStringLiteral("FFFFFFFFFFFF"), QStringLiteral("A0A1A2A3A4A5"),
                        QStringLiteral("B0B1B2B3B4B5"), QStringLiteral("D3F7D3F7D3F7")};
// Only three names, so bound entries often draw the same column; bind relies on that to share
// values between entries.
const QStringList kColumns{QStringLiteral("Chip"), QStringLiteral("Serial"), QStringLiteral("Code")};

// One draw per digit, always upper case, exactly `digits` characters long.
QString hexOf(ChipDraw &d, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    QString text;
    for (int i = 0; i < digits; ++i)
        text += QLatin1Char(kDigits[d.below(16)]);
    return text;
}

// Upper-case hex of raw bytes, used both to print card images and to build the expected text of
// blocks and pages.
QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// A character no hex value, key or PIN holds: a line break, a blank, a
// control character, a digit or letter of another script that some readings
// take for hexadecimal.
QString strayOf(ChipDraw &d)
{
    // The entry is picked uniformly; the count is taken from the array's size.
    static const ushort kStray[] = {'\n', '\r', ' ', '\t', 0, 0x7F, 0x0B, 0x0C, 0xA0, 0x0661, 0xFF21, 0x2028};
    return QString(QChar(kStray[d.below(int(sizeof kStray / sizeof kStray[0]))]));
}

// The text with a stray character: in place of its last character (the
// length the format takes, which a check of the length alone lets through),
// after it, before it, or inside it.
QString withStray(ChipDraw &d, const QString &text)
{
    // Each placement has a one-in-four chance. Case 0 keeps the length, so a 12-digit key stays 12
    // characters. On empty text, cases 0 and 2 give the stray character alone.
    switch (d.below(4)) {
    case 0: return text.left(qMax(0, text.size() - 1)) + strayOf(d);
    case 1: return text + strayOf(d);
    case 2: return strayOf(d) + text.mid(1);
    default: {
        QString t = text;
        // The insertion index runs from 0 to size inclusive, so the stray character can also land
        // at either end.
        t.insert(d.below(t.size() + 1), strayOf(d));
        return t;
    }
    }
}

// Keys of every length and alphabet; mostly one the card knows. A clean
// job (half of them) takes the likely key, so that lists are also written.
QString keyOf(ChipDraw &d, const QString &likely, bool clean)
{
    // A clean job only varies letter case, one time in ten, and never changes the key itself.
    if (clean)
        return d.chance(10) ? likely.toLower() : likely;
    // Twelve of the 24 outcomes (9 to 19 and 23) keep the likely key, so half of unclean draws
    // still match. The rest give empty, short, non-hex, lower-case, too long, blank-padded, random
    // or pooled keys.
    switch (d.below(24)) {
    case 20: case 21: return withStray(d, likely);
    // 11 hex digits and a line break make 12 characters, a key that only a check of the content
    // catches.
    case 22: return likely.left(11) + QStringLiteral("\n");
    case 0: return QString();
    case 1: return QStringLiteral("12345");
    case 2: return QStringLiteral("GGGGGGGGGGGG");
    case 3: return likely.toLower();
    case 4: return likely + QStringLiteral("0");
    case 5: return likely.left(11) + QStringLiteral(" ");
    case 6: return hexOf(d, 12);
    case 7: case 8: return kKeys.at(d.below(kKeys.size()));
    default: return likely;
    }
}

// Data of the given length, now and then another length, letters that are
// no digits, lower case or nothing.
QString dataOf(ChipDraw &d, const QString &proper, bool clean)
{
    // Clean data differs from the proper value only in case, one time in twenty.
    if (clean)
        return d.chance(5) ? proper.toLower() : proper;
    // 19 of the 30 outcomes (7 to 23, 28 and 29) keep the proper value.
    switch (d.below(30)) {
    case 24: case 25: case 26: return withStray(d, proper);
    case 27: return proper.left(proper.size() - 1) + QStringLiteral("\n");
    case 0: return QString();
    case 1: return proper.left(proper.size() - 2);
    // Adds 2, 4, 6 or 8 hex digits, so the value stays an even number of digits but too long.
    case 2: return proper + hexOf(d, 2 + 2 * d.below(4));
    case 3: return proper.left(proper.size() - 1) + QStringLiteral("G");
    // Keeps the proper length, with a blank and a digit as the last two characters.
    case 4: return proper.left(qMax(0, proper.size() - 2)) + QStringLiteral(" 1");
    case 5: return proper.toLower();
    case 6: return proper.left(1);
    default: return proper;
    }
}

// A value for a bound entry: usually the column holds proper data; else a
// number, a fraction, null, or no such column at all.
void bind(ChipDraw &d, const QString &proper, bool clean, QMap<QString, QVariant> *record, QString *column,
          int *source)
{
    *source = 1;
    *column = kColumns.at(d.below(kColumns.size()));
    // In a clean job each bound entry gets a column of its own with proper data. A name already
    // taken becomes Column plus the record's size; for example, with two entries already held it
    // becomes Column2.
    if (clean) {
        if (record->contains(*column))
            *column = QStringLiteral("Column%1").arg(record->size());
        record->insert(*column, dataOf(d, proper, true));
        return;
    }
    // bind never inserts this name, so the record never holds the column.
    if (d.chance(8)) {
        *column = QStringLiteral("Missing");
        return;
    }
    // Reusing the value another entry stored means one column can hold data proper for a different
    // entry or length.
    if (record->contains(*column) && d.chance(60))
        return;   // shared with another entry
    QVariant value;
    // 4 of the 16 outcomes give a non-text value; the other 12 give unclean text from dataOf.
    switch (d.below(16)) {
    case 0: value = QVariant(12345678); break;
    case 1: value = QVariant(1.5); break;
    // A null QVariant of string type: the column exists but holds no value.
    case 2: value = QVariant(QVariant::String); break;
    // A number far past the int range; with next() at its maximum it is about 4.3e17.
    case 3: value = QVariant(qlonglong(d.next()) * 100000000LL + 1); break;
    default: value = dataOf(d, proper, false); break;
    }
    record->insert(*column, value);
}

// Any order: trailers before data blocks, sectors and pages mixed.
template <typename Entry>
void shuffle(QList<Entry> *entries, ChipDraw &d)
{
    // Fisher–Yates: below(i + 1) picks a partner from 0..i, so every order is possible.
    for (int i = entries->size() - 1; i > 0; --i)
        entries->swapItemsAt(i, d.below(i + 1));
}

// A trailer: keys from the pool, access bits for each group, general byte.
QString trailerOf(ChipDraw &d, const QString &keyA, const QString &keyB, bool valid, bool clean = false)
{
    // The three access bits for each of the four groups. Half of the time they are 0, otherwise
    // any value from 0 to 7.
    int c[4];
    for (int &bits : c)
        bits = d.chance(50) ? 0 : d.below(8);
    // c[3] is the trailer's own group; it is forced to 1 more often in clean jobs.
    if (d.chance(clean ? 80 : 40))
        c[3] = 1;   // the transport configuration of the trailer
    // Gathers bit 2, bit 1 and bit 0 of every group into c1, c2 and c3 at bit position g. Example:
    // c = {0,0,0,1} gives c1 = 0, c2 = 0, c3 = 8.
    int c1 = 0, c2 = 0, c3 = 0;
    for (int g = 0; g < 4; ++g) {
        c1 |= ((c[g] >> 2) & 1) << g;
        c2 |= ((c[g] >> 1) & 1) << g;
        c3 |= (c[g] & 1) << g;
    }
    QByteArray access(3, '\0');
    // The three access bytes hold each bit once plainly and once inverted. For the example above
    // they come out as FF 07 80: ~c2 and ~c1 give FF, c1 and ~c3 give 07, c3 and c2 give 80.
    access[0] = char(((~c2 & 0xF) << 4) | (~c1 & 0xF));
    access[1] = char((c1 << 4) | (~c3 & 0xF));
    access[2] = char((c3 << 4) | c2);
    if (!valid)
        access[d.below(3)] = char(access[d.below(3)] ^ (1 << d.below(8)));
    // Key A, three access bytes, the general byte and key B make 12 + 6 + 2 + 12 = 32 hex digits,
    // one 16-byte block.
    return keyA + hexOf(access) + QStringLiteral("69") + keyB;
}

ChipJob mifareJob(ChipDraw &d)
{
    ChipJob job;
    job.kind = ChipJob::Mifare;
    const bool clean = d.chance(50);
    // Two in five Mifare jobs use the 4K card, which has 40 sectors instead of 16.
    const bool large = d.chance(40);
    job.card = VirtualCard::factory(large ? VirtualCard::Mifare4K : VirtualCard::Mifare1K, VirtualCard::NoContact,
                                    QByteArray::fromHex("C1A55E77"));
    const int sectors = large ? 40 : 16;
    // The first 32 sectors have four blocks each and the rest sixteen. Sector 5 has its trailer at
    // block 23, and sector 33 at 128 + 16 + 15 = 159.
    auto trailerBlock = [](int s) { return s < 32 ? 4 * s + 3 : 128 + 16 * (s - 32) + 15; };
    // Sectors personalised before: other keys and access conditions.
    const int personalised = d.below(4);
    for (int i = 0; i < personalised; ++i) {
        // With at least 16 sectors this always picks from 1 to 6, the sectors the lists mostly
        // target; sector 0 keeps its factory trailer.
        const int s = 1 + d.below(qMin(sectors - 1, 6));
        const QString trailer =
            trailerOf(d, kKeys.at(d.below(kKeys.size())), kKeys.at(d.below(kKeys.size())), true);
        // Trailers placed on the card are always valid, so the card's own access bits agree with
        // themselves.
        job.card.setBlock(trailerBlock(s), QByteArray::fromHex(trailer.toLatin1()));
    }
    // Mostly the sectors that matter, now and then one of another card.
    auto sectorOf = [&]() {
        if (clean)
            return 1 + d.below(6);
        switch (d.below(20)) {
        // Besides the usual sectors 1 to 6: sector 0, sectors 16 to 39 that only a 4K card has,
        // and -1 or 40 and up that no card has.
        case 0: return 0;
        case 1: return 16 + d.below(24);
        case 2: return d.chance(50) ? -1 : 40 + d.below(1000);
        default: return 1 + d.below(6);
        }
    };
    // One key and key type per sector, so all entries of a sector agree unless the draws below
    // change them.
    QMap<int, QPair<int, QString>> sectorKeys;
    const int entries = d.below(8);
    for (int i = 0; i < entries; ++i) {
        BlockValue e;
        e.sector = sectorOf();
        // Sectors 32 and above count 16 blocks, including those past 39 that no card has.
        const int blocks = e.sector >= 32 ? 16 : 4;
        const int pick = d.below(clean ? 9 : 10);
        // Picks 0 to 5 give a data block, 6 to 8 the trailer, and 9 (unclean jobs only) block
        // `blocks` or -1, both out of range.
        e.block = pick < 6 ? d.below(blocks - 1) : pick < 9 ? blocks - 1 : (d.chance(50) ? blocks : -1);
        e.isWrite = !d.chance(8);
        e.mayLock = d.chance(50);
        if (!sectorKeys.contains(e.sector)) {
            // The key the card has, of type A or B, or another.
            const QByteArray t = e.sector >= 0 && e.sector < sectors ? job.card.block(trailerBlock(e.sector))
                                                                     : QByteArray(16, char(0xFF));
            // Type 0 is picked 90% of the time in clean jobs and 70% otherwise. The rest is type
            // 1, except in unclean jobs, where one draw in ten of that rest gives 2, a type that
            // is neither.
            const int keyType = d.chance(clean ? 90 : 70) ? 0 : (clean || d.chance(90)) ? 1 : 2;
            sectorKeys.insert(e.sector, {keyType, keyOf(d, hexOf(t.mid(keyType == 1 ? 10 : 0, 6)), clean)});
        }
        e.keyType = sectorKeys.value(e.sector).first;
        e.key = sectorKeys.value(e.sector).second;
        // 1 - keyType swaps 0 and 1 and turns 2 into -1.
        if (!clean && d.chance(5))
            e.keyType = 1 - e.keyType;
        if (!clean && d.chance(5))
            e.key = keyOf(d, e.key, false);
        const bool trailer = e.block == blocks - 1;
        // A listed trailer uses pooled keys; it is valid in clean jobs and nine times in ten
        // otherwise.
        QString proper = trailer ? trailerOf(d, kKeys.at(d.below(kKeys.size())), kKeys.at(d.below(kKeys.size())),
                                             clean || !d.chance(10), clean)
                                 : hexOf(d, 32);
        // Keys changed under the access bits the sector has (which may
        // have locked it already).
        if (trailer && e.sector >= 0 && e.sector < sectors && d.chance(30)) {
            const QByteArray held = job.card.block(trailerBlock(e.sector));
            // held.mid(6, 4) is the three access bytes and the general byte, so only the keys
            // differ from what the card holds.
            proper = kKeys.at(d.below(kKeys.size())) + hexOf(held.mid(6, 4)) + kKeys.at(d.below(kKeys.size()));
        }
        // A bound entry's own data is zeros, so a block that comes out right shows that the
        // record's value was used.
        if (d.chance(25)) {
            bind(d, proper, clean, &job.record, &e.dbColumn, &e.source);
            e.data = QStringLiteral("00000000000000000000000000000000");
        } else {
            e.data = dataOf(d, proper, clean);
        }
        job.blocks.append(e);
    }
    shuffle(&job.blocks, d);
    return job;
}

ChipJob tagJob(ChipDraw &d)
{
    ChipJob job;
    job.kind = ChipJob::Tag;
    const bool clean = d.chance(50);
    const VirtualCard::Contactless kinds[] = {VirtualCard::Ntag213, VirtualCard::Ntag215, VirtualCard::Ntag216,
                                              VirtualCard::UltralightEV1_20, VirtualCard::UltralightEV1_41};
    // Every tag job starts from a factory tag of one of the five kinds, with the same seven-byte
    // UID.
    job.card = VirtualCard::factory(kinds[d.below(5)], VirtualCard::NoContact, QByteArray::fromHex("04C1A55E77A0B1"));
    const int pages = job.card.pageCount();
    // Lock bits set before, a container with bits of its own.
    if (d.chance(25)) {
        // Only bytes 2 and 3 of page 2 get a bit; bytes 0 and 1 stay as the factory set them.
        QByteArray p2 = job.card.page(2);
        p2[2 + d.below(2)] = char(1 << d.below(8));
        job.card.setPage(2, p2);
    }
    // Page counts, compared with pageCount() below; a list built for one of these sizes may be run
    // on a tag of another.
    const QList<int> sizes{45, 135, 231, 20, 41};
    // Gives the page whose bits are set below for each size, or -1 for 20, which gets none.
    // Example: 45 gives 40, five pages before the end.
    auto dynamicOf = [](int size) { return size == 45 ? 40 : size == 135 ? 130 : size == 231 ? 226 : size == 41 ? 36 : -1; };
    if (d.chance(25) && dynamicOf(pages) > 0) {
        QByteArray lock = job.card.page(dynamicOf(pages));
        // One bit in one of the page's first three bytes; the fourth stays untouched.
        lock[d.below(3)] = char(1 << d.below(8));
        job.card.setPage(dynamicOf(pages), lock);
    }
    if (d.chance(10))
        job.card.setPage(3, QByteArray(4, '\0'));
    // Tags whose size the sources disagree on: a container naming another
    // tag, and memory that repeats pages 0-2 where a smaller tag would roll
    // over (with the container blank now and then).
    if (d.chance(8)) {
        static const char *const kContainers[] = {"E1100600", "E1101000", "E1101200", "E1103E00", "E1106D00"};
        job.card.setPage(3, QByteArray::fromHex(kContainers[d.below(5)]));
    }
    if (d.chance(8)) {
        QList<int> smaller;
        for (const int size : sizes) {
            // size + 3 <= pages makes sure the three copied pages fit inside this tag.
            if (size + 3 <= pages)
                smaller << size;
        }
        if (!smaller.isEmpty()) {
            const int at = smaller.at(d.below(smaller.size()));
            for (int i = 0; i < 3; ++i)
                job.card.setPage(at + i, job.card.page(i));
            if (d.chance(50))
                job.card.setPage(3, QByteArray(4, '\0'));
        }
    }
    if (d.chance(10)) {
        // The page three from the end. For a 45-page tag that is page 42.
        const int config = pages - 3;
        QByteArray cfg1 = job.card.page(config);
        // OR keeps the page's other configuration bits as they were.
        cfg1[0] = char(uchar(cfg1[0]) | 0x40);   // CFGLCK set before
        job.card.setPage(config, cfg1);
    }
    auto pageOf = [&]() {
        // Clean jobs use pages 4 to pages - 5. Example: a 45-page tag gives pages 4 to 40.
        if (clean)
            return 4 + d.below(pages - 8);
        // The size is drawn from the whole table whatever the tag's kind, so pages can lie past
        // this tag's end.
        const int size = sizes.at(d.below(sizes.size()));   // a list made for another tag, now and then
        switch (d.below(20)) {
        // Cases 0 to 3 target pages 0–1, 2 and 3. Cases 4 to 7 target the last pages of the drawn
        // size: its bit page or config page, size - 3, size - 2 or size - 1. Case 8 is out of
        // range, and the default is 4 to size - 5.
        case 0: return d.below(2);
        case 1: case 2: return 2;
        case 3: return 3;
        case 4: case 5: return dynamicOf(size) > 0 ? dynamicOf(size) : size - 3;
        case 6: return size - 3;
        case 7: return size - 2 + d.below(2);
        // -1, or 231 to 330, which is past the largest size in the table.
        case 8: return d.chance(50) ? -1 : 231 + d.below(100);
        default: return 4 + d.below(size - 8);
        }
    };
    const int entries = d.below(8);
    for (int i = 0; i < entries; ++i) {
        NtagPageValue e;
        e.pageNum = pageOf();
        e.isWrite = !d.chance(8);
        e.mayLock = d.chance(50);
        // Lock pages mostly carry a few bits, or none.
        QString proper = hexOf(d, 8);
        // Pages 2 and 3, and 30% of the others, get zeros (40% of the time) or a single bit in the
        // first byte.
        if (e.pageNum == 2 || e.pageNum == 3 || d.chance(30))
            proper = d.chance(40) ? QStringLiteral("00000000") : hexOf(QByteArray(1, char(1 << d.below(8))) + QByteArray(3, '\0'));
        if (e.pageNum == 2 && d.chance(50))
            proper = hexOf(job.card.page(2).left(2)) + hexOf(d, 2) + QStringLiteral("00");
        // The page as the tag holds it (its own capability container, lock
        // bits set already): a write that turns no bit on.
        if (e.pageNum >= 2 && e.pageNum < pages && d.chance(25))
            proper = hexOf(job.card.page(e.pageNum));
        if (d.chance(25)) {
            bind(d, proper, clean, &job.record, &e.dbColumn, &e.source);
        } else {
            e.data = dataOf(d, proper, clean);
        }
        job.pages.append(e);
    }
    shuffle(&job.pages, d);
    return job;
}

ChipJob contactJob(ChipDraw &d)
{
    ChipJob job;
    job.kind = ChipJob::Contact;
    const bool clean = d.chance(50);
    const bool sle4428 = d.chance(50);
    VirtualCard card = VirtualCard::factory(VirtualCard::NoContactless,
                                            sle4428 ? VirtualCard::Sle4428 : VirtualCard::Sle4442);
    // The PIN and its counter go in through the card's JSON form and fromJson.
    QJsonObject json = card.toJson();
    QJsonObject contact = json.value(QStringLiteral("contact")).toObject();
    // The all-F PIN is 4 digits on an SLE4428 and 6 on an SLE4442; otherwise the PIN is random of
    // the same length.
    const QString pin = d.chance(60) ? QString(sle4428 ? 4 : 6, QLatin1Char('F')) : hexOf(d, sle4428 ? 4 : 6);
    contact.insert(QStringLiteral("pin"), pin);
    // In unclean jobs, one in five cards has from 0 to maxPinTries() tries left.
    contact.insert(QStringLiteral("tries"),
                   (clean || d.chance(80)) ? card.maxPinTries() : d.below(card.maxPinTries() + 1));
    json.insert(QStringLiteral("contact"), contact);
    job.card = VirtualCard::fromJson(json);
    // Bytes the card protects: an SLE4442's protection memory covers bytes
    // 0-31, an SLE4428 protects any byte; mostly in the rows lists write.
    if (d.chance(35)) {
        // Protects one to three bytes: on an SLE4428 from 16 to 95, on an SLE4442 from 4 to 31.
        for (int n = 1 + d.below(3); n > 0; --n)
            job.card.setProtected(sle4428 ? 16 + d.below(80) : 4 + d.below(28), true);
    }
    // The list's card type: mostly the card's.
    job.contactType = (clean || d.chance(85)) ? (sle4428 ? 1 : 0) : d.chance(80) ? (sle4428 ? 0 : 1) : 2;
    // The PIN length follows the list's type, not the card's, so a wrong type asks for the other
    // length.
    const int digits = job.contactType == 1 ? 4 : 6;
    // Clean jobs always give the card's PIN. Unclean ones keep it for cases 4 to 9, half the
    // draws.
    switch (clean ? 9 : d.below(12)) {
    case 10: job.pin = withStray(d, pin); break;
    case 11: job.pin = pin.left(pin.size() - 1) + QStringLiteral("\n"); break;
    case 0: job.pin = hexOf(d, digits); break;
    case 1: job.pin = pin + QStringLiteral("99"); break;
    case 2: job.pin = pin.left(pin.size() - 1); break;
    case 3: job.pin = pin.toLower(); break;
    default: job.pin = pin; break;
    }
    const int rows = sle4428 ? 64 : 16;
    const int entries = d.below(6);
    for (int i = 0; i < entries; ++i) {
        NtagPageValue e;
        // Clean jobs draw only the default rows. Unclean ones also give row 0, the new-PIN row -1,
        // and rows from -2 to -11 or from `rows` to rows + 59.
        switch (clean ? 4 + d.below(8) : d.below(12)) {
        case 0: e.pageNum = 0; break;
        case 1: case 2: e.pageNum = -1; break;
        case 3: e.pageNum = d.chance(50) ? -2 - d.below(10) : rows + d.below(60); break;
        // Rows 1 to 5 or 1 to rows - 1, each half the time.
        default: e.pageNum = 1 + d.below(d.chance(50) ? qMin(5, rows - 1) : rows - 1); break;
        }
        e.isWrite = !d.chance(10);
        // The new-PIN row gets a PIN as long as the list's type asks for. Other rows get 1 to 16
        // bytes, that is 2 to 32 hex digits.
        const QString proper = e.pageNum == -1 ? hexOf(d, digits) : hexOf(d, 2 * (1 + d.below(16)));
        if (d.chance(25))
            bind(d, proper, clean, &job.record, &e.dbColumn, &e.source);
        else
            e.data = dataOf(d, proper, clean);
        job.pages.append(e);
    }
    shuffle(&job.pages, d);
    return job;
}

// One text per card kind: blocks or pages as index:hex, or else the SLE memory, PIN, tries and the
// protected offsets.
QString cardText(const ChipJob &job, const VirtualCard &card)
{
    QStringList parts;
    if (card.isMifare()) {
        for (int b = 0; b < card.blockCount(); ++b)
            parts << QStringLiteral("%1:%2").arg(b).arg(hexOf(card.block(b)));
    } else if (card.isPaged()) {
        for (int p = 0; p < card.pageCount(); ++p)
            parts << QStringLiteral("%1:%2").arg(p).arg(hexOf(card.page(p)));
    } else {
        parts << hexOf(card.memory()) << QStringLiteral("pin %1 tries %2").arg(hexOf(card.pin())).arg(card.pinTries());
        QStringList protectedBytes;
        for (int i = 0; i < card.memorySize(); ++i) {
            if (card.isProtected(i))
                protectedBytes << QString::number(i);
        }
        parts << QStringLiteral("protected %1").arg(protectedBytes.join(QLatin1Char(',')));
    }
    Q_UNUSED(job)
    return parts.join(QLatin1Char(' '));
}

// The bytes that differ between two card images, as text.
QString difference(const VirtualCard &want, const VirtualCard &got)
{
    // The card kind is taken from `want`; `got` is read the same way. Each line gives the value
    // got first and the value wanted second.
    QStringList out;
    if (want.isMifare()) {
        for (int b = 0; b < want.blockCount(); ++b) {
            if (want.block(b) != got.block(b))
                out << QStringLiteral("block %1 %2 != %3").arg(b).arg(hexOf(got.block(b)), hexOf(want.block(b)));
        }
    } else if (want.isPaged()) {
        for (int p = 0; p < want.pageCount(); ++p) {
            if (want.page(p) != got.page(p))
                out << QStringLiteral("page %1 %2 != %3").arg(p).arg(hexOf(got.page(p)), hexOf(want.page(p)));
        }
    } else {
        // SLE memory is compared in 16-byte pieces named by their start offset, and protection
        // byte by byte.
        for (int i = 0; i < want.memorySize(); i += 16) {
            if (want.memory().mid(i, 16) != got.memory().mid(i, 16))
                out << QStringLiteral("memory %1 %2 != %3").arg(i).arg(hexOf(got.memory().mid(i, 16)),
                                                                       hexOf(want.memory().mid(i, 16)));
        }
        for (int i = 0; i < want.memorySize(); ++i) {
            if (want.isProtected(i) != got.isProtected(i))
                out << QStringLiteral("protection of byte %1").arg(i);
        }
    }
    return out.join(QStringLiteral("; "));
}

} // namespace

QString ChipJob::describe() const
{
    // Turns a job into text for failure messages: the card, every list entry, the record's values
    // with their types, and any fault.
    QStringList lines;
    lines << QStringLiteral("card: %1 %2").arg(VirtualCard::contactlessName(card.contactless()),
                                             VirtualCard::contactName(card.contact()));
    lines << QStringLiteral("card bytes: %1").arg(cardText(*this, card));
    for (const BlockValue &e : blocks)
        lines << QStringLiteral("  M1Block sector=%1 block=%2 write=%3 source=%4 keyType=%5 key=%6 data=%7 column=%8 mayLock=%9")
                     .arg(e.sector).arg(e.block).arg(e.isWrite).arg(e.source).arg(e.keyType)
                     .arg(e.key, e.data, e.dbColumn).arg(e.mayLock);
    if (kind == Contact)
        lines << QStringLiteral("  contact type %1, PIN %2").arg(contactType).arg(pin);
    for (const NtagPageValue &e : pages)
        lines << QStringLiteral("  %1 page=%2 write=%3 source=%4 data=%5 column=%6 mayLock=%7")
                     .arg(kind == Contact ? QStringLiteral("Row") : QStringLiteral("Page"))
                     .arg(e.pageNum).arg(e.isWrite).arg(e.source).arg(e.data, e.dbColumn).arg(e.mayLock);
    for (auto it = record.constBegin(); it != record.constEnd(); ++it)
        lines << QStringLiteral("  record %1 = %2 (%3)").arg(it.key(), it.value().toString(),
                                                            QLatin1String(it.value().typeName()));
    if (!faultCall.isEmpty())
        lines << QStringLiteral("  fault: call %1 %2 fails with %3%4%5")
                     .arg(faultCall)
                     .arg(faultNth)
                     .arg(faultCode)
                     .arg(faultSticky ? QStringLiteral(", for good") : QString())
                     .arg(faultByFile ? QStringLiteral(", by the failure file") : QString());
    return lines.join(QLatin1Char('\n'));
}

namespace {

int writeJob(const ChipJob &job, SCardReader &reader, int *count)
{
    // SLE4442 and SLE4428 jobs both go to write4442Data, which the list's contactType steers.
    // `count` receives the number of writes made.
    switch (job.kind) {
    case ChipJob::Mifare: return reader.writeM1Blocks(job.blocks, job.record, count);
    case ChipJob::Tag: return reader.writeNtagPages(job.pages, job.record, count);
    case ChipJob::Contact: break;
    }
    return reader.write4442Data(job.contactType, job.pin, job.pages, job.record, count);
}

// Now and then a read before the first write fails: any of the reads the
// writer makes of that kind of card, once or for good, with a status the
// reader gives or one it never should.
void addFault(ChipDraw &d, ChipJob *job)
{
    // One job in five gets a read fault.
    if (!d.chance(20))
        return;
    switch (job->kind) {
    case ChipJob::Mifare: job->faultCall = QStringLiteral("dc_read_hex"); break;
    case ChipJob::Tag: job->faultCall = QStringLiteral("dc_read2_hex"); break;
    case ChipJob::Contact: {
        const bool sle4428 = job->card.contact() == VirtualCard::Sle4428;
        job->faultCall = d.chance(50) ? (sle4428 ? QStringLiteral("dc_readprotect_4428_hex")
                                                 : QStringLiteral("dc_readprotect_4442_hex"))
                                      : (sle4428 ? QStringLiteral("dc_readpincount_4428")
                                                 : QStringLiteral("dc_readpincount_4442"));
        break;
    }
    }
    // The first three statuses are negative; a PIN counter read draws only from those.
    static const int kCodes[] = {-64, -1, -32, 1, 4, 100, 7};
    // A PIN counter's answer of 0 or more is a count: its faults are the
    // negative statuses.
    const bool counter = job->faultCall.startsWith(QLatin1String("dc_readpincount"));
    job->faultCode = kCodes[d.below(counter ? 3 : int(sizeof kCodes / sizeof kCodes[0]))];
    // The fault hits the 1st to 6th call of that name; one in seven faults keeps failing
    // (`faultSticky`).
    job->faultNth = 1 + d.below(6);
    job->faultSticky = d.chance(15);
    // Three in ten faults are armed through the fail file rather than through failNext.
    job->faultByFile = d.chance(30);
}

} // namespace

// The kind is drawn first and the fault last, so the same input bytes always give the same job.
ChipJob ChipJobs::generate(ChipDraw &draw)
{
    ChipJob job;
    // Each kind comes up for one value of below(3), a third of the draws each.
    switch (draw.below(3)) {
    case 0: job = mifareJob(draw); break;
    case 1: job = tagJob(draw); break;
    default: job = contactJob(draw); break;
    }
    addFault(draw, &job);
    return job;
}

ChipJobs::Result ChipJobs::run(const ChipJob &job)
{
    // The journal of one job at a time: long runs keep neither memory nor
    // disk growing.
    Dcrf32Control::clearJournal();
    // The journal file goes too, so it holds only this job's calls.
    QFile::remove(Dcrf32Control::readerFolder() + QStringLiteral("/journal.log"));
    const QString failFile = Dcrf32Control::readerFolder() + QStringLiteral("/fail.txt");
    Dcrf32Control::placeCard(job.card, Dcrf32Control::BothStations);
    if (!job.faultCall.isEmpty()) {
        // The fail file lists the call, the status, the call number and ` sticky`, on one line.
        if (job.faultByFile) {
            QFile file(failFile);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QStringLiteral("%1 %2 %3%4\n")
                               .arg(job.faultCall)
                               .arg(job.faultCode)
                               .arg(job.faultNth)
                               .arg(job.faultSticky ? QStringLiteral(" sticky") : QString())
                               .toLatin1());
            }
        } else {
            Dcrf32Control::failNext(job.faultCall, job.faultCode, job.faultNth, job.faultSticky);
        }
    }
    // Clears the armed fault and the fail file when run returns, so they cannot reach the next
    // job.
    const auto clearFaults = qScopeGuard([&failFile] {
        Dcrf32Control::clearFaults();
        QFile::remove(failFile);
    });
    // The reader is still in scope when openHandles() is checked, so the writer must close the
    // connection itself.
    SCardReader reader;
    Result result;
    int count = 0;
    result.code = writeJob(job, reader, &count);
    // Only a code of 0 counts as written.
    result.written = result.code == 0;
    result.writes = count;
    const VirtualCard after = Dcrf32Control::card();
    // A fault that came during the reads before the first write: the job
    // is refused and the card stays as it was.
    bool faulted = !job.faultCall.isEmpty() && Dcrf32Control::journalNames().count(job.faultCall) >= job.faultNth;
    // A fault that hit, once, a read of a tag page past the tag's end, which
    // the tag refuses anyway, changed nothing.
    if (faulted && job.kind == ChipJob::Tag && !job.faultSticky) {
        int nth = 0;
        // Finds the faulted call. If its page argument lies past the tag's end, it is not counted
        // as a fault. Example: on a 45-page tag, a failed read of page=45 changes nothing.
        for (const DeviceCall &call : Dcrf32Control::journal()) {
            if (call.name != job.faultCall || ++nth != job.faultNth)
                continue;
            static const QRegularExpression pageArgument(QStringLiteral("page=(\\d+)"));
            const QRegularExpressionMatch match = pageArgument.match(call.arguments);
            faulted = !(match.hasMatch() && match.captured(1).toInt() >= job.card.pageCount());
            break;
        }
    }
    result.faulted = faulted;
    // A counted fault means the model's refusal with the card unchanged; otherwise the model's
    // normal outcome.
    const ChipOutcome expected = faulted ? ChipCardModel::refused(job, QStringLiteral("reader fault"))
                                         : ChipCardModel::expect(job);
    QStringList failures;
    if (result.written != expected.written)
        failures << QStringLiteral("the writer returned %1 (%2), the model %3 (%4)")
                        .arg(result.code)
                        .arg(reader.refusal())
                        .arg(expected.written ? QStringLiteral("writes it") : QStringLiteral("refuses it"))
                        .arg(expected.reason);
    const QString differs = difference(expected.card, after);
    if (!differs.isEmpty())
        failures << QStringLiteral("the card differs from the model: %1").arg(differs);
    // For SLE jobs the PIN and the tries left must also match the model.
    if (job.kind == ChipJob::Contact && (after.pin() != expected.pin || after.pinTries() != expected.tries))
        failures << QStringLiteral("PIN %1 tries %2, the model PIN %3 tries %4")
                        .arg(hexOf(after.pin()))
                        .arg(after.pinTries())
                        .arg(hexOf(expected.pin))
                        .arg(expected.tries);
    // A tag whose size cannot be told may also be refused as such when a
    // fault came: the read after its false roll-over reads on a second try.
    const bool sizeRefused = result.code == -1 && reader.refusal().startsWith(QLatin1String("The size of the tag"))
                             && ChipCardModel::expect(job).reason == QLatin1String("the size cannot be told");
    // A tag read that faulted must end as code -64 with a refusal text, unless it is a size
    // refusal the model also gives.
    if (faulted && job.kind == ChipJob::Tag && (result.code != -64 || reader.refusal().isEmpty()) && !sizeRefused)
        failures << QStringLiteral("a failed read of the tag gave %1 (%2), not a reader fault that names the page")
                        .arg(result.code)
                        .arg(reader.refusal());
    // The size refusal comes exactly where the model cannot tell the size.
    if (!faulted && job.kind == ChipJob::Tag
        && reader.refusal().startsWith(QLatin1String("The size of the tag"))
               != (expected.reason == QLatin1String("the size cannot be told")))
        failures << QStringLiteral("the writer's refusal \"%1\", the model's \"%2\"").arg(reader.refusal(), expected.reason);
    // A refused job that has already written something breaks the all-or-nothing rule.
    if (!result.written && count != 0)
        failures << QStringLiteral("refused with code %1 after %2 writes").arg(result.code).arg(count);
    if (Dcrf32Control::openHandles() != 0)
        failures << QStringLiteral("the connection was left open");
    if (!failures.isEmpty())
        result.failure = failures.join(QLatin1Char('\n')) + QLatin1Char('\n') + job.describe();
    return result;
}

namespace {

int argumentOf(const DeviceCall &call, const char *name)
{
    // Reads the integer after `name=`; \b stops a longer name from matching. A missing argument
    // gives 0. Example: "addr=7 ..." gives 7.
    const QRegularExpression pattern(QStringLiteral("\\b%1=(-?\\d+)").arg(QLatin1String(name)));
    return pattern.match(call.arguments).captured(1).toInt();
}

// One write the reader's journal shows, named as the operator knows its
// entry, with the place it wrote on the card.
struct JournalWrite
{
    // Position in the full journal, used to set writes and authentications in order.
    int index = 0;       // in the journal
    QString call;
    // Counted over every call of that name, failed ones included, so it matches the call number
    // failNext is given.
    int nth = 0;         // among the journal's calls of that name
    QString entry;
    int place = 0;       // Mifare block, tag page, SLE offset
    // The length argument halved.
    int bytes = 0;       // SLE
    bool pin = false;    // an SLE's new PIN
};

QList<JournalWrite> journalWrites(const QList<DeviceCall> &journal, bool succeededOnly)
{
    QList<JournalWrite> writes;
    QMap<QString, int> seen;
    for (int i = 0; i < journal.size(); ++i) {
        const DeviceCall &call = journal.at(i);
        // nth is counted before failed calls are skipped, so numbering is the same whether or not
        // succeededOnly is set.
        const int nth = ++seen[call.name];
        if (succeededOnly && call.result != 0)
            continue;
        JournalWrite w;
        w.index = i;
        w.call = call.name;
        w.nth = nth;
        if (call.name == QLatin1String("dc_write_hex")) {
            w.place = argumentOf(call, "addr");
            // Turns a block address back into sector and block. Example: addr 23 gives sector 5,
            // block 3; addr 131 gives sector 32, block 3.
            const int sector = w.place < 128 ? w.place / 4 : 32 + (w.place - 128) / 16;
            const int block = w.place < 128 ? w.place % 4 : (w.place - 128) % 16;
            w.entry = QStringLiteral("Sector %1, Block %2").arg(sector).arg(block);
        } else if (call.name == QLatin1String("dc_write2_hex")) {
            w.place = argumentOf(call, "page");
            w.entry = QStringLiteral("Page %1").arg(w.place);
        } else if (call.name.startsWith(QLatin1String("dc_write_44"))) {
            w.place = argumentOf(call, "offset");
            w.bytes = argumentOf(call, "length") / 2;
            w.entry = QStringLiteral("Offset %1").arg(w.place);
        } else if (call.name.startsWith(QLatin1String("dc_changepin_44"))) {
            w.pin = true;
            w.entry = QStringLiteral("New Password");
        } else {
            // Reads, authentications and other calls are not writes and are left out.
            continue;
        }
        writes << w;
    }
    return writes;
}

QString entryList(const QList<JournalWrite> &writes)
{
    QStringList names;
    for (const JournalWrite &w : writes)
        names << w.entry;
    // "none" stands for an empty list, as the refusal text expects.
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral("; "));
}

// The card as it was with the given writes of a run made on it: each place
// they wrote as the card that run left holds it.
VirtualCard withWrites(const VirtualCard &before, const VirtualCard &written, const QList<JournalWrite> &writes)
{
    // Each step starts from the card as changed so far; json is refreshed after every step, so a
    // PIN write keeps earlier memory writes.
    QJsonObject json = before.toJson();
    VirtualCard card = before;
    for (const JournalWrite &w : writes) {
        if (w.pin) {
            QJsonObject contact = json.value(QStringLiteral("contact")).toObject();
            contact.insert(QStringLiteral("pin"), hexOf(written.pin()));
            json.insert(QStringLiteral("contact"), contact);
            card = VirtualCard::fromJson(json);
        } else if (card.isMifare()) {
            card.setBlock(w.place, written.block(w.place));
        } else if (card.isPaged()) {
            card.setPage(w.place, written.page(w.place));
        } else {
            card.setMemory(w.place, written.memory().mid(w.place, w.bytes));
        }
        json = card.toJson();
    }
    return card;
}

// A failure the injected status must be told with: the reader's words for
// the statuses a card gives when it leaves or refuses.
QString reasonWords(int status)
{
    // Other statuses give no words, and the refusal text is then not checked for any.
    switch (status) {
    case 1: return QStringLiteral("taken away");
    case 4: return QStringLiteral("refused the key");
    case -65: return QStringLiteral("refused the write");
    default: return QString();
    }
}

} // namespace

ChipJobs::WriteFaults ChipJobs::runWithWriteFaults(const ChipJob &drawn, ChipDraw &draw)
{
    // The read fault is dropped so that only the write faults below apply.
    ChipJob job = drawn;
    job.faultCall.clear();
    WriteFaults outcome;
    const QString failFile = Dcrf32Control::readerFolder() + QStringLiteral("/fail.txt");
    QFile::remove(failFile);
    Dcrf32Control::clearFaults();
    Dcrf32Control::clearJournal();
    Dcrf32Control::placeCard(job.card, Dcrf32Control::BothStations);
    int count = 0;
    {
        SCardReader reader;
        // A job the writer refuses or that writes nothing has no write to fail, and gives an
        // outcome with no positions.
        if (writeJob(job, reader, &count) != 0 || count == 0)
            return outcome;
    }
    // The card and journal of the run without faults are what each replay is measured against.
    const VirtualCard written = Dcrf32Control::card();
    const QList<DeviceCall> clean = Dcrf32Control::journal();
    const QList<JournalWrite> writes = journalWrites(clean, true);
    // Each counted write must appear as a successful write in the journal.
    if (writes.size() != count) {
        outcome.failure = QStringLiteral("the writer counted %1 writes, the journal shows %2\n%3")
                              .arg(count)
                              .arg(writes.size())
                              .arg(job.describe());
        return outcome;
    }

    // The faults: each write, and each sector a Mifare job opens to write
    // (the opening just before the first write and every one after it).
    struct Fault
    {
        QString call;
        int nth = 0;
        int code = 0;
        QString entry;
        int before = 0;   // writes before it
    };
    QList<Fault> faults;
    // -65 appears twice, so it is drawn twice as often as the others.
    static const int kWriteCodes[] = {1, -65, -65, -64, 100, 7};
    for (int i = 0; i < writes.size(); ++i) {
        const JournalWrite &w = writes.at(i);
        // A write fault at position i leaves exactly the i earlier writes on the card.
        faults << Fault{w.call, w.nth, kWriteCodes[draw.below(int(sizeof kWriteCodes / sizeof kWriteCodes[0]))],
                        w.entry, i};
    }
    if (job.kind == ChipJob::Mifare) {
        int nth = 0;
        for (int i = 0; i < clean.size(); ++i) {
            const DeviceCall &call = clean.at(i);
            if (call.name != QLatin1String("dc_authentication_pass_hex"))
                continue;
            ++nth;
            // Skips authentications before the one right before the first write. Example: with the
            // first write at index 10, the authentications at 9 and later are kept and one at 4 is
            // not.
            if (i < writes.first().index - 1)
                continue;
            int before = 0;
            // Counts the writes that come before this authentication. Example: writes at 10 and 20
            // and an authentication at 15 give 1.
            while (before < writes.size() && writes.at(before).index < i)
                ++before;
            // Seven in ten authentication faults give status 4, the others status 1.
            faults << Fault{call.name, nth, draw.chance(70) ? 4 : 1,
                            QStringLiteral("Sector %1").arg(argumentOf(call, "sector")), before};
        }
    }

    QStringList failures;
    for (const Fault &fault : qAsConst(faults)) {
        Dcrf32Control::clearJournal();
        // Each replay starts from the original card, not from what the last replay left.
        Dcrf32Control::placeCard(job.card, Dcrf32Control::BothStations);
        Dcrf32Control::failNext(fault.call, fault.code, fault.nth);
        SCardReader reader;
        int taken = 0;
        const int result = writeJob(job, reader, &taken);
        // Faults are cleared right away, so nothing later in the check is affected by them.
        Dcrf32Control::clearFaults();
        ++outcome.positions;
        const QString what = QStringLiteral("%1 number %2 failing with %3: ").arg(fault.call).arg(fault.nth).arg(fault.code);
        const QList<JournalWrite> before = writes.mid(0, fault.before);
        const QList<JournalWrite> after = writes.mid(fault.before);
        // The writer must fail, report that it stopped while writing, and count just the writes
        // made before the fault.
        if (result == 0 || !reader.stoppedWhileWriting() || taken != fault.before) {
            failures << what + QStringLiteral("the writer returned %1 after %2 writes (stopped while writing: %3)")
                                   .arg(result)
                                   .arg(taken)
                                   .arg(reader.stoppedWhileWriting());
        }
        // What the card took, by the journal of this run.
        const QList<JournalWrite> took = journalWrites(Dcrf32Control::journal(), true);
        if (entryList(took) != entryList(before))
            failures << what + QStringLiteral("the card took %1, not %2").arg(entryList(took), entryList(before));
        const QStringList lines = reader.refusal().split(QLatin1Char('\n'));
        const QString words = reasonWords(fault.code);
        const bool named = lines.size() == 3 && lines.at(0).startsWith(fault.entry + QStringLiteral(": "))
                           && lines.at(0).contains(QStringLiteral("status %1)").arg(fault.code))
                           && (words.isEmpty() || lines.at(0).contains(words))
                           && lines.at(1) == QStringLiteral("Written: %1.").arg(entryList(before))
                           && lines.at(2) == QStringLiteral("Not written: %1.").arg(entryList(after));
        if (!named)
            failures << what + QStringLiteral("told \"%1\"; expected %2 with status %3%4, written %5, not written %6")
                                   .arg(reader.refusal(), fault.entry)
                                   .arg(fault.code)
                                   .arg(words.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(words))
                                   .arg(entryList(before), entryList(after));
        // The expected card is the original with only the earlier writes applied, as the run
        // without faults wrote them.
        const VirtualCard want = withWrites(job.card, written, before);
        const VirtualCard got = Dcrf32Control::card();
        const QString differs = difference(want, got);
        if (!differs.isEmpty())
            failures << what + QStringLiteral("the card differs: %1").arg(differs);
        // SLE jobs must also have the PIN the earlier writes leave.
        if (job.kind == ChipJob::Contact && got.pin() != want.pin())
            failures << what + QStringLiteral("PIN %1, not %2").arg(hexOf(got.pin()), hexOf(want.pin()));
        if (Dcrf32Control::openHandles() != 0)
            failures << what + QStringLiteral("the connection was left open");
    }
    if (!failures.isEmpty())
        outcome.failure = failures.join(QLatin1Char('\n')) + QLatin1Char('\n') + job.describe();
    return outcome;
}
