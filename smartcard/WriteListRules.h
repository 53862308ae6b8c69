#pragma once

#include "smartcard/WriteListRecords.h"

#include <QList>
#include <QString>

class QXmlStreamReader;

// The rules a chip write list keeps wherever it is made or read: a
// write-list file, a card document, the editor's Add and card-type switch,
// an export, a document's save. Two kinds of rule, each one function that
// every path calls:
// - a list is readable (checkReadable): its card type is one of the kind's,
//   each entry names a block, page or row of the largest card once, with
//   settings of 0 or 1, and a Mifare sector carries one key. A document or
//   a file whose list is not readable is refused when it is opened, and a
//   document whose list is not is refused when it is saved: what is saved
//   opens.
// - a card of the list's type takes it as it stands (unwritable): the write
//   plan decides, with permission to lock the card taken as given (it is
//   asked apart). That belongs to writing: a document whose list a card of
//   its type cannot take opens with its list as written and the operator is
//   told which entries (unwritableEntries); a chip job refuses it before it
//   writes; a write-list file, Add and an export refuse it.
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

// "Mifare write list", "NTAG write list", "SLE4442/4428 write list".
QString listName(Kind kind);

// Why no card of the type takes the entries as a list holds them: the
// list's readability (checkReadable's reason), then the write plan's ("the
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

// Whether the list, as read or as a side holds it, is readable (above). Ok,
// or the first rule it breaks, with the entry named as a list file names it
// (the result's reason() says it in words).
WriteListReading checkReadable(Kind kind, const Block &block);

// Why no card of the block's type takes its list as it stands (the
// refusal functions above); empty when one does.
QString unwritable(Kind kind, const Block &block);
// Each entry that a card of the block's type cannot take as listed ("the
// entry: the reason"), in list order; a reason that holds for several (a
// contact card's PIN) once. Empty when the list is written as it stands.
QStringList unwritableEntries(Kind kind, const Block &block);

// Reads the block whose root start element the reader stands on, the same
// for a write-list file and for a card document, and leaves the reader on
// the root's end. The root holds its card type (missing: the first type;
// and for Contact the PIN, missing: empty) and no other attribute; the
// entries are read by their readXml; then the list must be readable. Ok:
// the block holds the list. Otherwise nothing is to be taken and the
// result's reason() says why, naming the entry.
WriteListReading readBlock(QXmlStreamReader *reader, Kind kind, Block *block);
// A write-list file's block: readBlock, and then a list no card of its type
// takes as it stands is refused as well (Unwritable).
WriteListReading readListFile(QXmlStreamReader *reader, Kind kind, Block *block);

} // namespace WriteListRules
