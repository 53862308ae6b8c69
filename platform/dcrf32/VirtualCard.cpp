/*
 * Models a card in memory with an optional contactless side (isMifare blocks, isPaged pages, or
 * other kinds without stored content) and an optional contact side (isSle memory with protection
 * bits, a PIN and a try counter). factory builds fresh content for a pair of kinds; fromJson
 * starts from factory and overlays the stored content; toJson writes it back. Operations return
 * status codes and enforce access rules. Block access needs a prior authenticate of the block's
 * sector, page writes respect lock bits, and memory writes need a successful verifyPin. fieldOff
 * and powerCycle clear the session state those checks depend on.
 */
#include "VirtualCard.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <cctype>

namespace {

// Pairs an enum value with the text used for it in JSON.
struct KindName
{
    int kind;
    const char *name;
};

const KindName kContactlessNames[] = {
    {VirtualCard::Mifare1K, "mifare-1k"},
    {VirtualCard::Mifare4K, "mifare-4k"},
    {VirtualCard::Ntag213, "ntag213"},
    {VirtualCard::Ntag215, "ntag215"},
    {VirtualCard::Ntag216, "ntag216"},
    {VirtualCard::UltralightEV1_20, "ultralight-ev1-20"},
    {VirtualCard::UltralightEV1_41, "ultralight-ev1-41"},
    {VirtualCard::CpuTypeA, "cpu-a"},
    {VirtualCard::CpuTypeB, "cpu-b"},
    {VirtualCard::MemoryTypeB, "memory-b"},
};

const KindName kContactNames[] = {
    {VirtualCard::Sle4442, "sle4442"},     {VirtualCard::Sle4428, "sle4428"},
    {VirtualCard::Eeprom24C01, "24c01"},   {VirtualCard::Eeprom24C02, "24c02"},
    {VirtualCard::Eeprom24C04, "24c04"},   {VirtualCard::Eeprom24C08, "24c08"},
    {VirtualCard::Eeprom24C16, "24c16"},   {VirtualCard::Eeprom24C64, "24c64"},
    {VirtualCard::CpuT0, "cpu-t0"},        {VirtualCard::CpuT1, "cpu-t1"},
};

template <size_t N>
int kindFromName(const KindName (&table)[N], const QString &name, bool *ok)
{
    // Linear search by exact, case-sensitive text.
    for (const KindName &entry : table) {
        if (name == QLatin1String(entry.name)) {
            if (ok)
                *ok = true;
            return entry.kind;
        }
    }
    // No match returns 0; ok is true only for an empty name, so a missing "kind" is not an error
    // while an unknown one is.
    if (ok)
        *ok = name.isEmpty();
    return 0;
}

template <size_t N>
QString nameOfKind(const KindName (&table)[N], int kind)
{
    for (const KindName &entry : table) {
        if (entry.kind == kind)
            return QLatin1String(entry.name);
    }
    // Kinds absent from the table give an empty name.
    return QString();
}

// The factory trailer: key A and key B all ones, access bytes FF 07 80 (data
// blocks free with either key, trailer in transport configuration), 69.
const QByteArray kFactoryTrailer = QByteArray::fromHex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF");

// Mifare Classic access tables, indexed by the condition C1 C2 C3 (C1 the
// high bit).
enum Who { Never, KeyA, KeyB, Either };
// Each table maps the 3-bit condition from accessCondition to who may perform that operation;
// readBlock and writeBlock pass the entry to allowed().
const int kDataRead[8] = {Either, Either, Either, KeyB, Either, KeyB, Either, Never};
const int kDataWrite[8] = {Either, Never, Never, KeyB, KeyB, Never, KeyB, Never};
const int kKeyAWrite[8] = {KeyA, KeyA, Never, KeyB, KeyB, Never, Never, Never};
const int kAccessRead[8] = {KeyA, KeyA, KeyA, Either, Either, Either, Either, Either};
const int kAccessWrite[8] = {Never, KeyA, Never, KeyB, Never, KeyB, Never, Never};
const int kKeyBRead[8] = {KeyA, KeyA, KeyA, Never, Never, Never, Never, Never};
const int kKeyBWrite[8] = {KeyA, KeyA, Never, KeyB, KeyB, Never, Never, Never};

// Each byte is drawn uniformly from 0 to 255 by the global generator.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    for (int i = 0; i < count; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QByteArray fromHexStrict(const QString &text, bool *ok)
{
    *ok = text.size() % 2 == 0;
    for (const QChar c : text) {
        // A character outside Latin-1 turns into 0, which is not a hex digit, so it fails the
        // check.
        if (!std::isxdigit(uchar(c.toLatin1())))
            *ok = false;
    }
    return QByteArray::fromHex(text.toLatin1());
}

QString hexText(const QByteArray &bytes)
{
    // Uppercase hex with no separators, the form fromHexStrict reads back.
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace

VirtualCard::Contactless VirtualCard::contactlessFromName(const QString &name, bool *ok)
{
    return static_cast<Contactless>(kindFromName(kContactlessNames, name, ok));
}

VirtualCard::Contact VirtualCard::contactFromName(const QString &name, bool *ok)
{
    return static_cast<Contact>(kindFromName(kContactNames, name, ok));
}

QString VirtualCard::contactlessName(Contactless kind)
{
    return nameOfKind(kContactlessNames, kind);
}

QString VirtualCard::contactName(Contact kind)
{
    return nameOfKind(kContactNames, kind);
}

// Without a uid, a random one is made, 7 bytes for isPaged kinds and 4 otherwise; a given uid is
// used as it is, whatever its length.
VirtualCard VirtualCard::factory(Contactless contactless, Contact contact, const QByteArray &uid)
{
    VirtualCard card;
    card.m_contactless = contactless;
    card.m_contact = contact;
    const bool paged = card.isPaged();
    card.m_uid = uid.isEmpty() ? randomBytes(paged ? 7 : 4) : uid;
    if (paged && card.m_uid.size() == 7 && uid.isEmpty())
        card.m_uid[0] = char(0x04);   // the maker's code of NXP tags

    if (card.isMifare()) {
        // 64 blocks for Mifare1K, 256 for Mifare4K; every trailer starts as kFactoryTrailer, and
        // the other blocks start as zeros.
        const int blocks = contactless == Mifare1K ? 64 : 256;
        card.m_blocks.fill(QByteArray(16, '\0'), blocks);
        for (int b = 0; b < blocks; ++b) {
            if (isTrailer(b))
                card.m_blocks[b] = kFactoryTrailer;
        }
        // Block 0: UID, its check byte, SAK, ATQA and the maker's data.
        QByteArray maker = card.m_uid.left(4).leftJustified(4, '\0');
        char bcc = 0;
        // The check byte is the XOR of the four UID bytes: UID 01 02 03 04 gives 01^02^03^04 = 04.
        // The parts add up to 4+1+1+2+8 = 16 bytes, a full block.
        for (char c : maker)
            bcc ^= c;
        maker += bcc;
        maker += char(contactless == Mifare1K ? 0x08 : 0x18);
        maker += QByteArray::fromHex(contactless == Mifare1K ? "0400" : "0200");
        maker += QByteArray::fromHex("6263646566676869");
        card.m_blocks[0] = maker.left(16);
    } else if (paged) {
        // These defaults are the Ntag213 layout; the switch overrides them for the other paged
        // kinds.
        int pages = 45;
        QByteArray cc = QByteArray::fromHex("E1101200");
        switch (contactless) {
        case Ntag215: pages = 135; cc = QByteArray::fromHex("E1103E00"); break;
        case Ntag216: pages = 231; cc = QByteArray::fromHex("E1106D00"); break;
        case UltralightEV1_20: pages = 20; cc = QByteArray(4, '\0'); break;
        case UltralightEV1_41: pages = 41; cc = QByteArray(4, '\0'); break;
        default: break;
        }
        card.m_pages.fill(QByteArray(4, '\0'), pages);
        // The UID is padded or cut to 7 bytes. Pages 0 and 1 hold it with the first check byte,
        // page 2 starts with the second check byte, and its two lock bytes start at zero, so no
        // page starts locked.
        const QByteArray u = card.m_uid.leftJustified(7, '\0').left(7);
        const char bcc0 = char(0x88 ^ u[0] ^ u[1] ^ u[2]);
        const char bcc1 = char(u[3] ^ u[4] ^ u[5] ^ u[6]);
        card.m_pages[0] = u.left(3) + bcc0;
        card.m_pages[1] = u.mid(3, 4);
        card.m_pages[2] = QByteArray(1, bcc1) + char(0x48) + QByteArray(2, '\0');
        card.m_pages[3] = cc;
        // Kinds with a dynamic lock page get an initial value there.
        const int dynLock = card.ntagDynamicLockPage();
        if (dynLock > 0)
            card.m_pages[dynLock] = QByteArray::fromHex("000000BD");
        // The configuration pages follow the user area and any dynamic lock page. Example Ntag213:
        // user area to 39, dynamic lock 40, configuration at 41 and 42, password at 43, and 44 is
        // the last of the 45 pages.
        const int cfg0 = card.ntagUserEnd() + (dynLock > 0 ? 2 : 1);
        card.m_pages[cfg0] = QByteArray::fromHex("040000FF");
        card.m_pages[cfg0 + 1] = QByteArray::fromHex("00050000");
        card.m_pages[cfg0 + 2] = QByteArray::fromHex("FFFFFFFF");   // password
    }

    // Sle4442 has 256 bytes with protection bits for the first 32, the first 4 of them protected,
    // a 3-byte PIN and 3 tries. Sle4428 has 1024 bytes with one bit for each byte, none protected,
    // a 2-byte PIN and 8 tries.
    if (contact == Sle4442) {
        card.m_memory = QByteArray(256, char(0xFF));
        card.m_memory.replace(0, 4, QByteArray::fromHex("A2131091"));
        card.m_protected.fill(false, 32);
        for (int i = 0; i < 4; ++i)
            card.m_protected[i] = true;
        card.m_pin = QByteArray::fromHex("FFFFFF");
        card.m_tries = 3;
    } else if (contact == Sle4428) {
        card.m_memory = QByteArray(1024, char(0xFF));
        card.m_protected.fill(false, 1024);
        card.m_pin = QByteArray::fromHex("FFFF");
        card.m_tries = 8;
    }
    return card;
}

VirtualCard VirtualCard::fromJson(const QJsonObject &json, bool *ok)
{
    // Each error only clears good: a card is always returned, holding whatever parsed, and factory
    // content stands wherever the file had nothing usable.
    bool good = true;
    bool kindOk = false;
    const QJsonObject cl = json.value(QStringLiteral("contactless")).toObject();
    const QJsonObject ct = json.value(QStringLiteral("contact")).toObject();
    const Contactless contactless =
        contactlessFromName(cl.value(QStringLiteral("kind")).toString(), &kindOk);
    good &= kindOk;
    const Contact contact = contactFromName(ct.value(QStringLiteral("kind")).toString(), &kindOk);
    good &= kindOk;
    bool hexOk = true;
    // A bad uid clears good, but whatever fromHex made of it still reaches factory.
    const QByteArray uid = fromHexStrict(json.value(QStringLiteral("uid")).toString(), &hexOk);
    good &= hexOk;

    // Start from a factory card of the kind (a fresh UID when none is
    // given), then take what the file holds.
    VirtualCard card = factory(contactless, contact, uid);
    // Only the first min(array, card) items are read: extra items are ignored and missing ones
    // keep factory content. A malformed item or one of the wrong size clears good and leaves its
    // slot untouched.
    auto readList = [&](const QJsonArray &items, QVector<QByteArray> *target, int size) {
        for (int i = 0; i < items.size() && i < target->size(); ++i) {
            bool itemOk = true;
            const QByteArray bytes = fromHexStrict(items.at(i).toString(), &itemOk);
            if (!itemOk || bytes.size() != size)
                good = false;
            else
                (*target)[i] = bytes;
        }
    };
    if (card.isMifare())
        readList(cl.value(QStringLiteral("blocks")).toArray(), &card.m_blocks, 16);
    else if (card.isPaged())
        readList(cl.value(QStringLiteral("pages")).toArray(), &card.m_pages, 4);
    if (card.isSle()) {
        bool itemOk = true;
        const QByteArray memory = fromHexStrict(ct.value(QStringLiteral("memory")).toString(), &itemOk);
        // Memory must be exactly the factory size, or it is rejected whole; without the key, the
        // factory memory stays.
        if (ct.contains(QStringLiteral("memory"))) {
            if (itemOk && memory.size() == card.m_memory.size())
                card.m_memory = memory;
            else
                good = false;
        }
        if (ct.contains(QStringLiteral("protected"))) {
            const QJsonArray prot = ct.value(QStringLiteral("protected")).toArray();
            // The presence of the list resets every bit before setting the listed offsets.
            // Non-integer entries read as -1 and clear good, like out-of-range offsets.
            card.m_protected.fill(false);
            for (const QJsonValue &v : prot) {
                const int offset = v.toInt(-1);
                if (offset >= 0 && offset < card.m_protected.size())
                    card.m_protected[offset] = true;
                else
                    good = false;
            }
        }
        if (ct.contains(QStringLiteral("pin"))) {
            const QByteArray pin = fromHexStrict(ct.value(QStringLiteral("pin")).toString(), &itemOk);
            if (itemOk && pin.size() == card.m_pin.size())
                card.m_pin = pin;
            else
                good = false;
        }
        // Clamped rather than rejected: a "tries" of 5 on an Sle4442 becomes 3 without clearing
        // good.
        if (ct.contains(QStringLiteral("tries")))
            card.m_tries = qBound(0, ct.value(QStringLiteral("tries")).toInt(), card.maxPinTries());
    }
    if (ok)
        *ok = good;
    return card;
}

QJsonObject VirtualCard::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("uid"), hexText(m_uid));
    // Each side's object is written only when that side exists.
    if (m_contactless != NoContactless) {
        QJsonObject cl;
        cl.insert(QStringLiteral("kind"), contactlessName(m_contactless));
        QJsonArray items;
        // isMifare kinds list blocks, others list pages; kinds with neither store nothing, so no
        // list key is written for them.
        for (const QByteArray &bytes : isMifare() ? m_blocks : m_pages)
            items.append(hexText(bytes));
        if (isMifare())
            cl.insert(QStringLiteral("blocks"), items);
        else if (isPaged())
            cl.insert(QStringLiteral("pages"), items);
        json.insert(QStringLiteral("contactless"), cl);
    }
    if (m_contact != NoContact) {
        QJsonObject ct;
        ct.insert(QStringLiteral("kind"), contactName(m_contact));
        // Only isSle kinds carry memory, protection, PIN and tries; other contact kinds write only
        // their kind.
        if (isSle()) {
            ct.insert(QStringLiteral("memory"), hexText(m_memory));
            QJsonArray prot;
            for (int i = 0; i < m_protected.size(); ++i) {
                if (m_protected.at(i))
                    prot.append(i);
            }
            ct.insert(QStringLiteral("protected"), prot);
            ct.insert(QStringLiteral("pin"), hexText(m_pin));
            ct.insert(QStringLiteral("tries"), m_tries);
        }
        json.insert(QStringLiteral("contact"), ct);
    }
    return json;
}

int VirtualCard::contactlessTypeCode() const
{
    // Every paged kind shares one code; -1 means no contactless side.
    switch (m_contactless) {
    case Mifare1K: return 0x13;
    case Mifare4K: return 0x14;
    case Ntag213:
    case Ntag215:
    case Ntag216:
    case UltralightEV1_20:
    case UltralightEV1_41: return 0x15;
    case CpuTypeA: return 0x11;
    case CpuTypeB: return 0x21;
    case MemoryTypeB: return 0x22;
    case NoContactless: break;
    }
    return -1;
}

int VirtualCard::contactTypeCode() const
{
    // -1 means no contact side.
    switch (m_contact) {
    case Sle4442: return 8;
    case Sle4428: return 9;
    case Eeprom24C01: return 21;
    case Eeprom24C02: return 22;
    case Eeprom24C04: return 23;
    case Eeprom24C08: return 24;
    case Eeprom24C16: return 25;
    case Eeprom24C64: return 26;
    case CpuT0: return 30;
    case CpuT1: return 31;
    case NoContact: break;
    }
    return -1;
}

void VirtualCard::fieldOff()
{
    // Ends any authentication, so block access needs a new authenticate.
    m_authSector = -1;
    m_authKeyB = false;
}

void VirtualCard::powerCycle()
{
    // Locks the memory again until verifyPin succeeds; the try counter is kept.
    m_unlocked = false;
}

// ---------------------------------------------------------------------------
// Mifare Classic

int VirtualCard::sectorCount() const
{
    return m_contactless == Mifare1K ? 16 : m_contactless == Mifare4K ? 40 : 0;
}

// The first 128 blocks form 32 sectors of 4 blocks; after them come sectors of 16. Example: block
// 200 is in sector 32 + 72/16 = 36, which starts at 128 + 4*16 = 192, and 207 is its trailer.
int VirtualCard::sectorOfBlock(int block)
{
    return block < 128 ? block / 4 : 32 + (block - 128) / 16;
}

int VirtualCard::firstBlockOfSector(int sector)
{
    return sector < 32 ? sector * 4 : 128 + (sector - 32) * 16;
}

int VirtualCard::blocksInSector(int sector)
{
    return sector < 32 ? 4 : 16;
}

bool VirtualCard::isTrailer(int block)
{
    return block < 128 ? block % 4 == 3 : block % 16 == 15;
}

bool VirtualCard::accessBytesValid(const QByteArray &trailer)
{
    // Bytes 6 to 8 hold each condition bit with its inverse, and each nibble must match the
    // complement of its partner. Factory FF 07 80: ~FF low nibble 0 equals 07>>4 = 0, the high
    // nibble 0 equals 80&F = 0, and ~07&F = 8 equals 80>>4 = 8, so it is valid.
    if (trailer.size() < 9)
        return false;
    const unsigned b6 = uchar(trailer[6]), b7 = uchar(trailer[7]), b8 = uchar(trailer[8]);
    const unsigned c1 = b7 >> 4, c2 = b8 & 0xF, c3 = b8 >> 4;
    return (~b6 & 0xF) == c1 && ((~b6 >> 4) & 0xF) == c2 && (~b7 & 0xF) == c3;
}

void VirtualCard::setBlock(int block, const QByteArray &bytes)
{
    // Sets content directly without access rules; a wrong index or size is ignored without a
    // result.
    if (block >= 0 && block < m_blocks.size() && bytes.size() == 16)
        m_blocks[block] = bytes;
}

int VirtualCard::accessCondition(int sector, int group) const
{
    // Groups 0 to 2 are the data groups and group 3 is the trailer; each bit sits at the group's
    // position in its nibble. Factory 07 80 gives condition 0 for group 0 and (0,0,1) = 1 for
    // group 3.
    const QByteArray trailer = m_blocks.value(firstBlockOfSector(sector) + blocksInSector(sector) - 1);
    const unsigned b7 = uchar(trailer[7]), b8 = uchar(trailer[8]);
    const unsigned c1 = (b7 >> (4 + group)) & 1;
    const unsigned c2 = (b8 >> group) & 1;
    const unsigned c3 = (b8 >> (4 + group)) & 1;
    return int((c1 << 2) | (c2 << 1) | c3);
}

bool VirtualCard::keyBReadable(int sector) const
{
    // Key B counts as readable when the trailer condition lets anyone read it.
    return kKeyBRead[accessCondition(sector, 3)] != Never;
}

bool VirtualCard::allowed(Who who) const
{
    switch (who) {
    case Never: return false;
    // KeyA and KeyB check which key the current session authenticated with.
    case KeyA: return !m_authKeyB;
    case KeyB: return m_authKeyB;
    case Either: return true;
    }
    return false;
}

int VirtualCard::authenticate(int sector, bool keyB, const QByteArray &key)
{
    if (!isMifare())
        return WrongKind;
    // The old authentication is dropped before any check, so a failed attempt leaves no sector
    // authenticated.
    m_authSector = -1;
    if (sector < 0 || sector >= sectorCount() || key.size() != 6)
        return Refused;
    const QByteArray trailer = m_blocks.at(firstBlockOfSector(sector) + blocksInSector(sector) - 1);
    // Key A is compared with trailer bytes 0 to 5, key B with bytes 10 to 15.
    if (trailer.mid(keyB ? 10 : 0, 6) != key)
        return Refused;
    m_authSector = sector;
    m_authKeyB = keyB;
    return Ok;
}

int VirtualCard::readBlock(int block, QByteArray *out) const
{
    if (!isMifare())
        return WrongKind;
    // Only blocks of the authenticated sector can be read.
    if (block < 0 || block >= m_blocks.size() || sectorOfBlock(block) != m_authSector)
        return ReadRefused;
    const int sector = m_authSector;
    // While the sector's conditions leave key B readable, a key B session gets nothing.
    if (m_authKeyB && keyBReadable(sector))
        return ReadRefused;
    if (!isTrailer(block)) {
        const int index = block - firstBlockOfSector(sector);
        // In a small sector each data block has its own group; in a large one, five blocks share a
        // group: index 0-4 is group 0, 5-9 group 1, 10-14 group 2.
        const int group = sector < 32 ? index : index / 5;
        if (!allowed(Who(kDataRead[accessCondition(sector, group)])))
            return ReadRefused;
        *out = m_blocks.at(block);
        return Ok;
    }
    const int cond = accessCondition(sector, 3);
    // Byte 9 is shown together with the access bytes 6 to 8.
    QByteArray shown(16, '\0');   // key A never shows
    if (allowed(Who(kAccessRead[cond])))
        shown.replace(6, 4, m_blocks.at(block).mid(6, 4));
    if (allowed(Who(kKeyBRead[cond])))
        shown.replace(10, 6, m_blocks.at(block).mid(10, 6));
    *out = shown;
    return Ok;
}

int VirtualCard::writeBlock(int block, const QByteArray &bytes)
{
    if (!isMifare())
        return WrongKind;
    if (bytes.size() != 16)
        return Malformed;
    // Block 0 is never writable here, whatever the conditions say.
    if (block <= 0 || block >= m_blocks.size() || sectorOfBlock(block) != m_authSector)
        return WriteRefused;
    const int sector = m_authSector;
    if (m_authKeyB && keyBReadable(sector))
        return WriteRefused;
    if (!isTrailer(block)) {
        const int index = block - firstBlockOfSector(sector);
        const int group = sector < 32 ? index : index / 5;
        if (!allowed(Who(kDataWrite[accessCondition(sector, group)])))
            return WriteRefused;
        m_blocks[block] = bytes;
        return Ok;
    }
    const int cond = accessCondition(sector, 3);
    // Each part of the trailer is replaced only where its own condition allows. A part that is not
    // allowed silently keeps its stored bytes while the call still returns Ok.
    const bool keyA = allowed(Who(kKeyAWrite[cond]));
    const bool access = allowed(Who(kAccessWrite[cond]));
    const bool keyBWrite = allowed(Who(kKeyBWrite[cond]));
    if (!keyA && !access && !keyBWrite)
        return WriteRefused;
    // Access bytes that do not match their complements would lock the sector
    // for ever on a real card: refused, nothing changes.
    if (access && !accessBytesValid(bytes))
        return WriteRefused;
    QByteArray trailer = m_blocks.at(block);
    if (keyA)
        trailer.replace(0, 6, bytes.mid(0, 6));
    if (access)
        trailer.replace(6, 4, bytes.mid(6, 4));
    if (keyBWrite)
        trailer.replace(10, 6, bytes.mid(10, 6));
    m_blocks[block] = trailer;
    return Ok;
}

// ---------------------------------------------------------------------------
// NTAG / Ultralight

bool VirtualCard::isPaged() const
{
    // The paged kinds are the three Ntag kinds and the two UltralightEV1 kinds.
    switch (m_contactless) {
    case Ntag213:
    case Ntag215:
    case Ntag216:
    case UltralightEV1_20:
    case UltralightEV1_41: return true;
    default: return false;
    }
}

int VirtualCard::ntagUserEnd() const
{
    // The last user page, or -1 for non-paged kinds.
    switch (m_contactless) {
    case Ntag213: return 39;
    case Ntag215: return 129;
    case Ntag216: return 225;
    case UltralightEV1_20: return 15;
    case UltralightEV1_41: return 35;
    default: return -1;
    }
}

int VirtualCard::ntagDynamicLockPage() const
{
    // The page right after the user area. There is none for UltralightEV1_20, and non-paged kinds
    // give 0, which callers' "> 0" tests treat as none.
    return m_contactless == UltralightEV1_20 ? -1 : ntagUserEnd() + 1;
}

// Each dynamic lock bit covers this many user pages from page 16 on.
int VirtualCard::ntagPagesPerLockBit() const
{
    switch (m_contactless) {
    case Ntag213: return 2;
    case UltralightEV1_41: return 4;
    default: return 16;
    }
}

// The last two pages of the card.
bool VirtualCard::ntagSecretPage(int page) const
{
    // The password and its acknowledge read as zeros.
    return page >= m_pages.size() - 2;
}

bool VirtualCard::ntagPageLocked(int page) const
{
    // The static lock bytes are bytes 2 and 3 of page 2. Page 3 uses bit 3 of the first, pages 4
    // to 7 use its bits 4 to 7, and pages 8 to 15 use bits 0 to 7 of the second.
    const uchar lock0 = uchar(m_pages.at(2).at(2));
    const uchar lock1 = uchar(m_pages.at(2).at(3));
    if (page == 3)
        return lock0 & 0x08;
    if (page >= 4 && page <= 7)
        return lock0 & (1u << (page - 4 + 4));
    if (page >= 8 && page <= 15)
        return lock1 & (1u << (page - 8));
    const int dyn = ntagDynamicLockPage();
    if (dyn > 0 && page >= 16 && page <= ntagUserEnd()) {
        // Example: page 20 on Ntag213 is bit (20-16)/2 = 2, bit 2 of byte 0 of page 40; on Ntag215
        // it is bit 0.
        const int bit = (page - 16) / ntagPagesPerLockBit();
        const uchar byte = uchar(m_pages.at(dyn).at(bit / 8));
        return byte & (1u << (bit % 8));
    }
    return false;
}

void VirtualCard::setPage(int page, const QByteArray &bytes)
{
    // Sets content directly, ignoring locks; a wrong index or size is ignored.
    if (page >= 0 && page < m_pages.size() && bytes.size() == 4)
        m_pages[page] = bytes;
}

int VirtualCard::readPages(int page, QByteArray *out) const
{
    if (!isPaged())
        return WrongKind;
    if (page < 0 || page >= m_pages.size())
        return ReadRefused;
    QByteArray bytes;
    // Always 16 bytes, four pages from the start page, wrapping to page 0 past the end, with
    // secret pages read as zeros. Example Ntag213 at 43: zeros, zeros, page 0, page 1.
    for (int i = 0; i < 4; ++i) {
        const int p = (page + i) % m_pages.size();
        bytes += ntagSecretPage(p) ? QByteArray(4, '\0') : m_pages.at(p);
    }
    *out = bytes;
    return Ok;
}

int VirtualCard::writePage(int page, const QByteArray &bytes)
{
    if (!isPaged())
        return WrongKind;
    if (bytes.size() != 4)
        return Malformed;
    // Pages 0 and 1 never take a write, and neither does any locked page.
    if (page < 2 || page >= m_pages.size() || ntagPageLocked(page))
        return WriteRefused;
    QByteArray &stored = m_pages[page];
    // Bytes 0 and 1 of page 2 are left as they are. OR-ing means a written 08 in the first lock
    // byte locks page 3, and a later write of 00 keeps it.
    if (page == 2) {
        // Only the lock bytes take the write, and their bits only turn on.
        stored[2] = char(uchar(stored[2]) | uchar(bytes[2]));
        stored[3] = char(uchar(stored[3]) | uchar(bytes[3]));
    } else if (page == 3 || page == ntagDynamicLockPage()) {
        // One-time programmable: bits only turn on.
        for (int i = 0; i < 4; ++i)
            stored[i] = char(uchar(stored[i]) | uchar(bytes[i]));
    } else {
        stored = bytes;
    }
    return Ok;
}

// ---------------------------------------------------------------------------
// SLE4442 / SLE4428

int VirtualCard::maxPinTries() const
{
    // 3 for every kind other than Sle4428, including non-SLE kinds.
    return m_contact == Sle4428 ? 8 : 3;
}

bool VirtualCard::isProtected(int offset) const
{
    // Offsets outside the bit list count as unprotected.
    return offset >= 0 && offset < m_protected.size() && m_protected.at(offset);
}

void VirtualCard::setProtected(int offset, bool on)
{
    if (offset >= 0 && offset < m_protected.size())
        m_protected[offset] = on;
}

void VirtualCard::setMemory(int offset, const QByteArray &bytes)
{
    // Bypasses PIN and protection; a range that does not fit is ignored.
    if (offset >= 0 && offset + bytes.size() <= m_memory.size())
        m_memory.replace(offset, bytes.size(), bytes);
}

int VirtualCard::verifyPin(const QByteArray &pin)
{
    // Example with 3 tries: two wrong PINs leave 1, and the right one then restores 3. At 0, even
    // the right PIN is refused for good. A wrong PIN also locks the session again.
    if (!isSle())
        return WrongKind;
    if (pin.size() != m_pin.size())
        return Malformed;
    if (m_tries <= 0)
        return Refused;
    if (pin != m_pin) {
        --m_tries;
        m_unlocked = false;
        return Refused;
    }
    m_tries = maxPinTries();
    m_unlocked = true;
    return Ok;
}

int VirtualCard::changePin(const QByteArray &pin)
{
    if (!isSle())
        return WrongKind;
    if (pin.size() != m_pin.size())
        return Malformed;
    // Needs a session unlocked by verifyPin; the new PIN must keep the stored length.
    if (!m_unlocked)
        return WriteRefused;
    m_pin = pin;
    return Ok;
}

int VirtualCard::readMemory(int offset, int count, QByteArray *out) const
{
    if (!isSle())
        return WrongKind;
    // Reading needs no PIN.
    if (offset < 0 || count < 0 || offset + count > m_memory.size())
        return ReadRefused;
    *out = m_memory.mid(offset, count);
    return Ok;
}

int VirtualCard::readProtection(int offset, int count, QByteArray *out) const
{
    if (!isSle())
        return WrongKind;
    // A set bit means the byte is not protected, least significant bit first. Example: factory
    // Sle4442 with offset 0 and count 10 gives F0 (bytes 0 to 3 protected) and then 03.
    if (offset < 0 || count <= 0 || offset + count > m_protected.size())
        return ReadRefused;
    QByteArray bits((count + 7) / 8, '\0');
    for (int i = 0; i < count; ++i) {
        if (!isProtected(offset + i))
            bits[i / 8] = char(uchar(bits[i / 8]) | (1u << (i % 8)));
    }
    *out = bits;
    return Ok;
}

int VirtualCard::writeMemory(int offset, const QByteArray &bytes)
{
    if (!isSle())
        return WrongKind;
    if (!m_unlocked || offset < 0 || offset + bytes.size() > m_memory.size())
        return WriteRefused;
    // Every byte is checked before anything changes, so a write that touches any protected byte
    // changes nothing; an empty write on an unlocked card returns Ok.
    for (int i = 0; i < bytes.size(); ++i) {
        if (isProtected(offset + i))
            return WriteRefused;
    }
    m_memory.replace(offset, bytes.size(), bytes);
    return Ok;
}
