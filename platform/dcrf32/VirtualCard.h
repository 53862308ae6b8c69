#pragma once

// A virtual chip card of the reader stand-in: a contactless chip (Mifare
// Classic 1K/4K, NTAG213/215/216, Ultralight EV1, or a kind that only tells
// its type), a contact chip (SLE4442, SLE4428, or a kind that only tells its
// type), or both, with the memory, keys, access bits, lock bits, PINs and
// error counters of the real chips. Saved and loaded as JSON.
//
// The card keeps its session state too (the authenticated Mifare sector, the
// unlocked state of a contact chip), which is never saved: a card taken out
// of the field or powered down loses it.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

class VirtualCard
{
public:
    enum Contactless {
        NoContactless,
        Mifare1K,
        Mifare4K,
        Ntag213,
        Ntag215,
        Ntag216,
        UltralightEV1_20,   // 20 pages
        UltralightEV1_41,   // 41 pages
        CpuTypeA,
        CpuTypeB,
        MemoryTypeB
    };
    enum Contact {
        NoContact,
        Sle4442,
        Sle4428,
        Eeprom24C01,
        Eeprom24C02,
        Eeprom24C04,
        Eeprom24C08,
        Eeprom24C16,
        Eeprom24C64,
        CpuT0,
        CpuT1
    };

    // Statuses of the reader calls.
    enum Status {
        Ok = 0,
        NoCard = 1,
        Refused = 4,          // authentication or PIN
        ReadRefused = -64,
        WriteRefused = -65,
        Malformed = 100,
        WrongKind = -1
    };

    VirtualCard() = default;

    // A card as it leaves the factory. An empty UID gets a fresh random one
    // (4 bytes for Mifare Classic, 7 for NTAG/Ultralight, 4 otherwise).
    static VirtualCard factory(Contactless contactless, Contact contact = NoContact,
                               const QByteArray &uid = QByteArray());
    // Names used in the JSON form and in the device configuration:
    // "mifare-1k", "mifare-4k", "ntag213", "ntag215", "ntag216",
    // "ultralight-ev1-20", "ultralight-ev1-41", "cpu-a", "cpu-b", "memory-b";
    // "sle4442", "sle4428", "24c01" ... "24c64", "cpu-t0", "cpu-t1".
    static Contactless contactlessFromName(const QString &name, bool *ok = nullptr);
    static Contact contactFromName(const QString &name, bool *ok = nullptr);
    static QString contactlessName(Contactless kind);
    static QString contactName(Contact kind);

    static VirtualCard fromJson(const QJsonObject &json, bool *ok = nullptr);
    QJsonObject toJson() const;

    bool isNull() const { return m_contactless == NoContactless && m_contact == NoContact; }
    Contactless contactless() const { return m_contactless; }
    Contact contact() const { return m_contact; }
    QByteArray uid() const { return m_uid; }

    // The type codes the reader reports: dc_RfGetCardType (negative when
    // there is no contactless chip) and dc_CheckCard (negative without a
    // contact chip).
    int contactlessTypeCode() const;
    int contactTypeCode() const;

    // The field went off: no Mifare sector stays authenticated.
    void fieldOff();
    // The contact slot powered down or up: the contact chip is locked again.
    void powerCycle();

    // ---- Mifare Classic -------------------------------------------------
    bool isMifare() const { return m_contactless == Mifare1K || m_contactless == Mifare4K; }
    int sectorCount() const;
    int blockCount() const { return m_blocks.size(); }
    static int sectorOfBlock(int block);
    static int firstBlockOfSector(int sector);
    static int blocksInSector(int sector);
    static bool isTrailer(int block);
    // A trailer's access bytes (6-8) match their stored complements.
    static bool accessBytesValid(const QByteArray &trailer);
    // The 16 bytes of a block as stored (keys included).
    QByteArray block(int block) const { return m_blocks.value(block); }
    // Stores bytes directly, as a personalisation machine would (tests).
    void setBlock(int block, const QByteArray &bytes);

    int authenticate(int sector, bool keyB, const QByteArray &key);
    int readBlock(int block, QByteArray *out) const;
    int writeBlock(int block, const QByteArray &bytes);

    // ---- NTAG / Ultralight ---------------------------------------------
    bool isPaged() const;
    int pageCount() const { return m_pages.size(); }
    QByteArray page(int page) const { return m_pages.value(page); }
    void setPage(int page, const QByteArray &bytes);
    // 16 bytes from the page on, rolling over to page 0.
    int readPages(int page, QByteArray *out) const;
    int writePage(int page, const QByteArray &bytes);

    // ---- SLE4442 / SLE4428 ---------------------------------------------
    bool isSle() const { return m_contact == Sle4442 || m_contact == Sle4428; }
    int memorySize() const { return m_memory.size(); }
    QByteArray memory() const { return m_memory; }
    QByteArray pin() const { return m_pin; }
    int pinTries() const { return m_tries; }
    int maxPinTries() const;
    bool isUnlocked() const { return m_unlocked; }
    bool isProtected(int offset) const;
    void setProtected(int offset, bool on);
    void setMemory(int offset, const QByteArray &bytes);

    int verifyPin(const QByteArray &pin);
    int changePin(const QByteArray &pin);
    int readMemory(int offset, int count, QByteArray *out) const;
    // The protection bits of `count` bytes from offset, as the chip answers
    // them: bit i % 8 of byte i / 8 for the byte at offset + i, 0 where it
    // is protected. An SLE4442 answers its protection memory (bytes 0-31)
    // only, an SLE4428 any bytes of its memory, with the data. Needs no PIN.
    int readProtection(int offset, int count, QByteArray *out) const;
    int writeMemory(int offset, const QByteArray &bytes);

private:
    enum Who { Never, KeyA, KeyB, Either };
    int accessCondition(int sector, int group) const;
    bool allowed(Who who) const;
    bool keyBReadable(int sector) const;
    int ntagUserEnd() const;       // last user page
    int ntagDynamicLockPage() const;
    int ntagPagesPerLockBit() const;
    bool ntagPageLocked(int page) const;
    bool ntagSecretPage(int page) const;

    Contactless m_contactless = NoContactless;
    Contact m_contact = NoContact;
    QByteArray m_uid;
    QVector<QByteArray> m_blocks;  // Mifare Classic, 16 bytes each
    QVector<QByteArray> m_pages;   // NTAG/Ultralight, 4 bytes each
    QByteArray m_memory;           // SLE
    QVector<bool> m_protected;     // SLE: per byte (SLE4442: bytes 0-31 only)
    QByteArray m_pin;
    int m_tries = 0;

    // Session.
    int m_authSector = -1;
    bool m_authKeyB = false;
    bool m_unlocked = false;
};
