// Control of the card printer device, for tests, manual runs and the card
// reader that sits in the printer. The program itself never calls it.
//
// The device keeps its state in a folder (setting "Device/Folder", default
// <AppDataLocation>/devices): the configured printers in "devices.ini", the
// journal of calls ("journal.log"), and one subfolder per printer with what
// it printed ("card-000001/...") and its configuration values ("state.ini").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define HVX_CONTROL_API __attribute__((visibility("default")))
#else
#define HVX_CONTROL_API
#endif

namespace hvxprinter {

// One configured printer (a section "PrinterN" of devices.ini).
struct PrinterSetup
{
    std::u16string name;   // queue name, the first argument of every call
    std::u16string driver; // driver name, as the spooler lists it
    uint32_t capabilities = 1; // bit 0 both sides in one call, bit 1 rewritable, bit 2 short ribbon list
    int type = 1;              // printer type 0-8 (any number is answered)
    int resolutionChoice = 0;  // 1: 300 x 600 dpi can be chosen
    bool cardReader = true;    // a card reader is built in
    bool magnetic = true;      // magnetic encoding module present
    int cards = -1;            // cards in the input, -1 unlimited
    uint32_t status = 0;       // sticky status at start
    std::map<uint32_t, uint32_t> config; // configuration values 3, 17, 18, 22
};

// Where the card in transport is.
enum class Station { None = 0, Transport = 1, Contactless = 3, Contact = 9 };

struct CardState
{
    bool inside = false;
    int number = 0;          // 1, 2, ... per printer
    std::string uid;         // chip UID, upper-case hex
    Station station = Station::None;
    std::string folder;      // the card's output folder
};

struct JournalEntry
{
    long long sequence = 0;
    std::string call;        // "HVX_PR_ExecCommandW", ...
    std::u16string printer;
    uint32_t arg = 0;        // command, information or configuration id; 0 otherwise
    std::string args;        // all arguments as text (tracks masked)
    unsigned long long thread = 0;
    uint32_t result = 0;
};

// ---- state folder and printers ----------------------------------------------
// Uses this folder instead of the setting and starts afresh (as reset()).
HVX_CONTROL_API void setStateFolder(const std::string &path);
HVX_CONTROL_API std::string stateFolder();
// Forgets everything held in memory (cards, statuses, journal, failures,
// gates, latencies; a held call is released); the state folder is read
// again on the next call.
HVX_CONTROL_API void reset();
// Writes devices.ini with these printers and starts afresh.
HVX_CONTROL_API void configure(const std::vector<PrinterSetup> &printers);
// The configured printers, in order.
HVX_CONTROL_API std::vector<PrinterSetup> printers();

// ---- device state -----------------------------------------------------------
HVX_CONTROL_API void setStatus(const std::u16string &printer, uint32_t status);
HVX_CONTROL_API uint32_t status(const std::u16string &printer);
HVX_CONTROL_API uint32_t configValue(const std::u16string &printer, uint32_t id);
HVX_CONTROL_API void setCardsLeft(const std::u16string &printer, int cards);
HVX_CONTROL_API int cardsLeft(const std::u16string &printer);
// The card in transport (inside false when there is none).
HVX_CONTROL_API CardState card(const std::u16string &printer);
// Output folder of card `number` of a printer (it may not exist).
HVX_CONTROL_API std::string cardFolder(const std::u16string &printer, int number);
// Number of the last card fed by a printer, 0 before the first.
HVX_CONTROL_API int lastCardNumber(const std::u16string &printer);
// The chip image a reader left on the card in transport, written as
// "chip.json" into the card's folder. False when no card is inside.
HVX_CONTROL_API bool setChipImage(const std::u16string &printer, const std::string &json);
// The UID of the chip of the card whose output folder is `cardFolder`, as
// the reader that sits in the printer made the chip (a tag's seven bytes, a
// Mifare card's four; empty for a card without a contactless chip): the
// card's record ("card.json") and its state name it from then on, also
// when the card has left the printer. Upper-case hex; false when no card
// of this device was written to that folder or the UID is no hex text.
HVX_CONTROL_API bool setChipUid(const std::string &cardFolder, const std::string &uid);
// Called (outside the device lock) whenever a card is fed, moves to a
// station or leaves the printer. Returns an id for removeCardListener.
using CardListener = std::function<void(const std::u16string &printer, const CardState &card)>;
HVX_CONTROL_API int addCardListener(CardListener listener);
HVX_CONTROL_API void removeCardListener(int id);

// ---- journal ------------------------------------------------------------------
HVX_CONTROL_API std::vector<JournalEntry> journal();
HVX_CONTROL_API void clearJournal();

// ---- failures, latency and the gate --------------------------------------------
// The nth next call of that name fails with code; a sticky failure goes on
// failing every later call of that name until clearFailures(). The call
// names are those of the library ("HVX_PR_PrintOneCard2W", ...; "*" stands
// for any call). A file "failnext.txt" in the state folder does the same
// for manual runs: lines of "<call> <code> [nth] [sticky]", read and removed
// at the next call.
HVX_CONTROL_API void failNext(const std::string &call, uint32_t code, int nth = 1, bool sticky = false);
HVX_CONTROL_API void clearFailures();
// Every call of that name takes at least this long.
HVX_CONTROL_API void setLatency(const std::string &call, int milliseconds);
// Holds the nth next call of that name at its start until release().
HVX_CONTROL_API void gate(const std::string &call, int nth = 1);
// True once a call is held; false after the timeout.
HVX_CONTROL_API bool waitUntilHeld(int timeoutMs);
// Lets every held call go on.
HVX_CONTROL_API void release();

// UTF-8 / UTF-16 helpers for tests.
HVX_CONTROL_API std::u16string u16(const std::string &utf8);
HVX_CONTROL_API std::string u8(const std::u16string &utf16);

} // namespace hvxprinter
