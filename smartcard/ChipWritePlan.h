#pragma once

#include "smartcard/WriteListRecords.h"

#include <QBitArray>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

// A chip job turned into the writes for the card in the station: every
// entry marked for writing with its value put in (the record's column or
// the fixed data), its address, its exact length, its key, and the order
// the card needs (a Mifare sector's data blocks before its trailer, a tag's
// lock pages after the pages they lock, an SLE's rows before its PIN
// change). A plan is valid as a whole or refused, naming the entry and the
// reason: a refused plan writes nothing. Lengths are never cut or padded.
//
// The checks that need no card are made when the plan is built; those that
// need the card in the station (its type and size, its keys and access
// conditions, its lock bits) are made by the reader before the first write,
// through the fit... functions.
class ChipWritePlan
{
public:
    using Record = QMap<QString, QVariant>;

    // One write: a Mifare block, a tag page, or an SLE row.
    struct Write
    {
        int sector = 0;   // Mifare
        int number = 0;   // the block inside the sector, the page or the row
        QString data;     // upper-case hexadecimal of the exact length
        QString entry;    // as the operator knows it: "Sector 1, Block 3"
        bool mayLock = false;
    };
    // The writes of one Mifare sector under one key: the data blocks in list
    // order, then the trailer.
    struct Sector
    {
        int sector = 0;
        int keyType = 0;   // 0 key A, 1 key B
        QString key;       // 12 upper-case hexadecimal digits
        QList<Write> blocks;
        const Write *trailer() const;
    };

    // The plans. record: the values of the card's record; null where they
    // are not known yet (a list checked as it is imported), so that entries
    // bound to a column are checked for all but their value. Entries not
    // marked for writing, or whose data is empty, take no part.
    static ChipWritePlan mifare(const QList<BlockValue> &list, const Record *record);
    static ChipWritePlan tag(const QList<NtagPageValue> &list, const Record *record);
    // cardType 0 SLE4442, 1 SLE4428; pin: the PIN that unlocks the card.
    static ChipWritePlan contact(int cardType, const QString &pin, const QList<NtagPageValue> &rows,
                                 const Record *record);

    bool isRefused() const { return m_code != 0; }
    // The reader's code of the refusal: 100 for a list that cannot be
    // written as it stands, 1 for a PIN of the wrong length, -1 for a card
    // type that does not exist; -65 or 4 from the fit... functions.
    int refusalCode() const { return m_code; }
    // "Sector 1, Block 3: <reason>"; empty when the plan stands.
    QString refusal() const;
    // True when the plan has nothing to write.
    bool isEmpty() const { return m_sectors.isEmpty() && m_writes.isEmpty() && m_newPin.isEmpty(); }

    const QList<Sector> &sectors() const { return m_sectors; }
    // Tag pages (in writing order once fitted) or SLE rows, in list order.
    const QList<Write> &writes() const { return m_writes; }
    // SLE: the PIN to present, and the new PIN written last (empty: none).
    const QString &pin() const { return m_pin; }
    const QString &newPin() const { return m_newPin; }

    // ---- Fitting the plan to the card in the station ----------------------

    // A Mifare card of `sectors` sectors (16 or 40): every sector written
    // must be on it.
    void fitMifareCard(int sectors);
    // A list made for a Mifare Classic type of `sectors` sectors, named
    // `typeName` as the editor offers it ("S50(1K)"): every sector written
    // must be on it.
    void fitMifareType(int sectors, const QString &typeName);
    // One sector after its key opened it: trailer is the trailer as the card
    // shows it (key A as zeros; key B as zeros where it cannot be read), and
    // keyAIs tells whether the sector's key A is a given key. Refused (-65)
    // when the access conditions keep the key from writing a block, or a
    // trailer would not come out as listed (a key or the access bits the
    // key may not change, and that differ from the card's).
    void fitSector(const Sector &sector, const QByteArray &trailer,
                   const std::function<bool(const QString &key)> &keyAIs);
    // A tag of `pages` pages that holds these bytes in its pages 2 and 3,
    // its dynamic lock page and its CFG1 (a page missing: zeros): every page
    // written must be on it and not locked, and a write that turns on a
    // bit that locks it must be allowed to. The writes are then ordered:
    // data pages in list order, then CFG1, page 3, the dynamic lock page
    // and page 2.
    void fitTag(int pages, const QMap<int, QByteArray> &held);
    // A list made for a tag type of `pages` pages, named `typeName` as the
    // editor offers it ("NTAG 213"): every page written must be on it.
    void fitTagType(int pages, const QString &typeName);
    // An SLE card whose bytes set in protectedBytes (by offset) are
    // protected: a row writing one of them is refused (-65), naming it.
    void fitContactCard(const QBitArray &protectedBytes);
    // Refuses the plan with a reason found at the card (code -65 or 4).
    void refuse(int code, const QString &entry, const QString &reason);

    // ---- What the chips do ------------------------------------------------

    // The text is one or more hexadecimal digits and nothing else (no
    // line feed, blank or control character anywhere): the one reading of
    // every hex value, key and PIN.
    static bool isHexText(const QString &text);
    // Why a text is not hexadecimal, as a sentence naming its first
    // character that is no hexadecimal digit ("It holds a line break.");
    // empty for a hexadecimal text.
    static QString strayCharacter(const QString &text);

    // Trailer data whose access bytes match their complements.
    static bool isValidTrailer(const QString &data);
    // A valid trailer after which no key can change the sector's access
    // bits again: its keys and conditions stay for good.
    static bool trailerLocksSector(const QString &data);
    // The access condition (C1 C2 C3, C1 the high bit) of a group of a
    // sector (0-2 its data blocks, 3 its trailer) in the trailer's bytes.
    static int accessCondition(const QByteArray &trailer, int group);
    // The group of a block inside its sector.
    static int accessGroup(int sector, int block);

    // A tag page write that locks a tag of `pages` pages for good, on a tag
    // whose page holds `held` (zeros when empty): it turns on a lock bit in
    // page 2, a dynamic lock bit, CFG1's CFGLCK, or any bit of the one-time
    // page 3.
    static bool tagPageLocks(int page, const QString &data, int pages, const QByteArray &held = QByteArray());
    // ... on any of the tags a list may meet.
    static bool tagPageLocksAnyTag(int page, const QString &data);
    // A page where some value locks some tag: an entry taking its value
    // from a column there may lock the card.
    static bool isTagLockPage(int page);
    // Pages of the tags a list may meet (NTAG 213/215/216, Ultralight EV1
    // of 20 and 41 pages), and the page holding each one's dynamic lock
    // bytes (-1: none) and CFG1.
    static QList<int> tagSizes();
    // The size a tag's capability container (its page 3) names, in pages;
    // 0 where it names none of the tags a list may meet (an Ultralight's
    // unwritten container, say).
    static int tagSizeOfContainer(const QByteArray &page3);
    static int tagDynamicLockPage(int pages);
    static int tagConfigPage(int pages);
    // The page is locked by the lock bytes of a tag of `pages` pages.
    static bool tagPageLocked(int page, int pages, const QByteArray &page2, const QByteArray &dynamicLock);

    // "Sector 1, Block 3", "Page 40", "Offset 32", "New Password".
    static QString describeBlock(int sector, int block);
    static QString describePage(int page);
    static QString describeRow(int row);

private:
    // What an entry writes: its fixed data, or its column's value in the
    // record (not known without a record).
    struct Value
    {
        bool known = true;
        QString text;
    };
    void refuseWith(int code, const QString &entry, const QString &reason);
    // The value of the entry named `name`; false when it writes nothing (an
    // empty value) or the plan was refused (a column the record lacks).
    bool takeValue(const QString &name, int source, const QString &data, const QString &column,
                   const Record *record, Value *value);
    // False, the plan refused, when a known value is not hexadecimal or,
    // with `digits` above 0, has another number of digits (`takes` says
    // what takes how many).
    bool hexValue(const QString &name, const Value &value, int digits, const QString &takes);

    int m_code = 0;
    QString m_entry;
    QString m_reason;
    QList<Sector> m_sectors;
    QList<Write> m_writes;
    QString m_pin;
    QString m_newPin;
};
