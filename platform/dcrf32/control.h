#pragma once

// Control of the card-reader stand-in, for tests and for the printer
// stand-in, which moves the card it holds into the reader's field. The
// program itself never calls it.
//
// The reader's state folder is "<device state folder>/reader": "journal.log"
// (every call, keys and PINs masked), "fail.txt" (failures to inject, read
// and removed at the next call). The device state folder's "devices.ini"
// configures the reader in its group "Reader":
//   Ports=100        the ports a reader is attached at (comma list)
//   Card=card.json   a card lying on the reader at start (in both fields),
//                    relative to the reader's folder; kept in step with the
//                    card's memory
//   PrinterCardContactless=mifare-1k, PrinterCardContact=sle4442
//                    the chips of the cards the printer feeds (these are
//                    the defaults; an empty name: no such chip)
//
// The reader sits in the printer: a card the printer feeds gets factory
// chips of those kinds with the printer's UID (a tag's seven bytes start with
// 04 and the printer's four), and the printer names the card by the UID its
// chip has (none without a contactless chip); while the printer holds it at the contactless
// or contact station it lies on the reader (taking the place of a card put
// there by hand), and each time it leaves the reader, and when it leaves the
// printer, its chip image is written as "chip.json" into the card's folder.

#include "VirtualCard.h"

#include <QList>
#include <QString>
#include <QStringList>

// One journalled call of the reader.
struct DeviceCall
{
    QString name;
    QString arguments;  // as written in the journal (secrets already masked)
    QString thread;     // "main" or "thread-<id>"
    long long result = 0;

    // "name(arguments) -> result [thread]"
    QString line() const;
};

namespace Dcrf32Control {

enum Station {
    NoStation = 0,
    ContactlessStation = 1,   // in the RF field
    ContactStation = 2,       // in the contact slot
    BothStations = 3          // a card placed by hand on a desk reader
};

// Forgets the card, the open handles, the journal and the injected faults,
// and reads devices.ini again at the next call.
void resetDevice();
// The device state folder: this one, or with an empty path the printer's
// again. readerFolder() is the reader's own inside it.
void setStateFolder(const QString &path);
QString readerFolder();

void setPorts(const QList<int> &ports);
// The chips of the cards the printer feeds from now on.
void setPrinterCardKinds(VirtualCard::Contactless contactless, VirtualCard::Contact contact);
QList<int> ports();
int openHandles();

// The card on the reader. A card is seen only by calls for the station it
// is at: contactless calls in the field, contact calls in the slot.
void placeCard(const VirtualCard &card, Station at = BothStations);
// Places the card saved in a JSON file; the file follows every change of
// the card's memory until the card is taken or another one placed.
bool loadCard(const QString &path, Station at = BothStations);
// Moves the card on the reader (the printer moving its card between
// stations); leaving a station turns its field off or powers its slot down.
void moveCard(Station at);
// Removes the card and returns it (a null card when there was none).
VirtualCard takeCard();
// A copy of the card on the reader (a null card when there is none).
VirtualCard card();
Station cardStation();

// Journal.
QList<DeviceCall> journal();
QStringList journalLines();
QStringList journalNames();
void clearJournal();

// Faults (see devicekit::DeviceFaults; the name "*" stands for any call).
void failNext(const QString &call, int code, int nth = 1, bool sticky = false);
void setLatency(const QString &call, int milliseconds);
void gate(const QString &call, int nth = 1);
bool waitForGate(int timeoutMs = 5000);
void release();
void clearFaults();

} // namespace Dcrf32Control
