// Inside of the card printer device: its state, guarded by one mutex, and
// the frame every call runs in (journal, failure injection, gate, latency).
#pragma once

#include "control.h"
#include "hvxprinter.h"

#include "devicekit/DeviceFaults.h"
#include "devicekit/DeviceJournal.h"
#include "devicekit/DeviceKit.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QVector>

#include <optional>
#include <utility>

namespace hvxprinter {
namespace detail {

// The answer for a printer name that is not configured.
constexpr uint32_t kNotConnected = 0x120FF;

struct Card
{
    int number = 0;
    QString uid;
    Station station = Station::Transport;
    QString folder;
    int input = 0;
    int printCalls = 0;  // print calls received for this card
    int configCount = 0; // configuration blocks written
    QJsonArray calls;
    QString destination; // where the card went; empty while inside
    bool waitForRemoval = false;
};

struct Printer
{
    PrinterSetup setup;
    QString name;
    QString driver;
    QString folder;
    uint32_t status = 0;
    QMap<uint32_t, uint32_t> config;
    int cardsLeft = -1;
    int lastCard = 0;
    std::optional<Card> card;
};

class Device
{
public:
    static Device &instance();

    // These three guard themselves.
    devicekit::StateFolder stateFolder;
    devicekit::DeviceJournal<JournalEntry> journal;
    devicekit::DeviceFaults faults;

    QMutex mutex;
    // Everything below is guarded by `mutex`.
    bool loaded = false;
    QString folder;
    QString imageFormat;
    QVector<Printer> printers;
    long long sequence = 0;
    QMap<int, CardListener> listeners;
    int nextListener = 1;
    // Card events of the call under way, sent out after the lock is left.
    QVector<std::pair<std::u16string, CardState>> pendingEvents;

    // Reads the state folder, devices.ini and each printer's state once.
    void ensureLoaded();
    // Forgets the state held in memory, the journal and the injected
    // faults; lets held calls go on.
    void resetLocked();
    Printer *find(const QString &name);
    Printer *find(const std::u16string &name);

    // The card inside, fed from the input when there is none; 0 or 0x11014.
    uint32_t feed(Printer &printer);
    // The card leaves the printer for `destination`.
    void finishCard(Printer &printer, const QString &destination, bool waitForRemoval);
    void moveCard(Printer &printer, Station station);
    void writeCardJson(const Printer &printer) const;
    // The UID of the chip of the card written to `folder`, as the reader
    // made it; false when no card of this device was written there.
    bool setChipUid(const QString &folder, const QString &uid);
    void announce(const Printer &printer);
    CardState cardState(const Printer &printer) const;
    void saveConfig(const Printer &printer) const;

    static QString fromUtf16(const hvx_char *text, int maxUnits = 255);
    static std::u16string toU16(const QString &text);
    static QString safeFolderName(const QString &printerName);
    static QString cardFolderName(int number);
    static void writeDevicesIni(const QString &path, const QVector<PrinterSetup> &printers);

private:
    Device() = default;
    void loadDevicesIni();
};

// The frame of one library call: reads the state on first use, holds at a
// gate, waits out a latency, picks an injected failure and takes the lock.
// finish() writes the journal entry, leaves the lock and sends out the card
// events of the call.
class Call
{
public:
    Call(const char *name, const hvx_char *printer, uint32_t arg);
    ~Call();
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    Device &device() { return m_device; }
    // The printer named by the call; null for an unknown name.
    Printer *printer() { return m_printer; }
    // What a call answers before it reaches the printer: 0x120FF for an
    // unknown printer, else the injected failure; 0 when it goes on.
    uint32_t refusal() const { return m_printer ? m_injected : kNotConnected; }
    void setArgs(const QString &args) { m_args = args; }
    uint32_t finish(uint32_t result);

private:
    Device &m_device;
    QString m_name;
    QString m_printerName;
    uint32_t m_arg = 0;
    QString m_args;
    Printer *m_printer = nullptr;
    uint32_t m_injected = 0;
    bool m_finished = false;
};

} // namespace detail
} // namespace hvxprinter
