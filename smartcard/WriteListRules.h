#pragma once

#include "smartcard/WriteListRecords.h"

#include <QList>
#include <QString>

class QXmlStreamReader;

// The rules a chip write list keeps wherever it is made or read: a
// write-list file, a card document, the editor's Add and card-type switch,
// an export. A list names each block, page or row once, carries one key per
// Mifare sector, and is one that a card of its type takes as it stands (the
// write plan decides; permission to lock the card is asked apart, so it is
// taken as given here). Each rule is one function that every path calls.
namespace WriteListRules {

enum Kind { Mifare, Tag, Contact };

// The block's root element ("M1Sectors", "NtagPages", "Pages4442"), its
// entry element, the root attribute that holds the card type, and the
// highest card type (the lowest is 0).
QString rootName(Kind kind);
QString entryName(Kind kind);
QString typeAttribute(Kind kind);
int highestType(Kind kind);
// The most entries a list of the kind can hold: every block of an S70,
// every page of an NTAG 216, every row of an SLE4428 and its new PIN.
int maxEntries(Kind kind);

// The card types as the editors offer them.
QString mifareTypeName(int type);   // 0 "S50(1K)", 1 "S70(4K)"
int mifareSectors(int type);        // 16, 40
QString tagTypeName(int type);      // 0 "NTAG 213" ... 4 "Ultralight EV1 2"
int tagPages(int type);             // 45, 135, 231, 20, 41
QString contactTypeName(int type);  // 0 "SLE4442", 1 "SLE4428"

// Why no card of the type takes the entries as a list holds them ("the
// entry: the reason"); empty when one does.
QString mifareRefusal(const QList<BlockValue> &entries, int type);
QString tagRefusal(const QList<NtagPageValue> &entries, int type);
// pin: the PIN that unlocks the card.
QString contactRefusal(const QList<NtagPageValue> &rows, int type, const QString &pin);

// A whole list block as read.
struct Block
{
    int cardType = 0;
    QString pin;                   // Contact
    QList<BlockValue> blocks;      // Mifare
    QList<NtagPageValue> pages;    // Tag and Contact
};

// Reads the block whose root start element the reader stands on, the same
// for a write-list file and for a card document, and leaves the reader on
// the root's end. The root holds its card type (and for Contact the PIN)
// and no other attribute; the entries are read by their readXml; then the
// list's rules are checked. Ok: the block holds the list. Otherwise nothing
// is to be taken and the result's reason() says why, naming the entry.
WriteListReading readBlock(QXmlStreamReader *reader, Kind kind, Block *block);

} // namespace WriteListRules
