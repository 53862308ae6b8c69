#include "Device.h"

#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

namespace hvxprinter {

using detail::Device;
using detail::Printer;

namespace {

// Runs f on the printer under the lock, after the state was read.
template <typename F>
auto withPrinter(const std::u16string &name, F f) -> decltype(f(static_cast<Printer *>(nullptr)))
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    d.ensureLoaded();
    return f(d.find(name));
}

} // namespace

void setStateFolder(const std::string &path)
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    // decodeName turns the local 8-bit path into a QString. An empty path returns StateFolder to
    // its fallback.
    d.stateFolder.set(QFile::decodeName(QByteArray::fromStdString(path)));
    d.resetLocked();
}

std::string stateFolder()
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    d.ensureLoaded();
    return QFile::encodeName(d.folder).toStdString();
}

void reset()
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    d.resetLocked();
}

void configure(const std::vector<PrinterSetup> &printers)
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    d.ensureLoaded();
    // devices.ini is written in the folder already loaded, and only then is the state reset.
    Device::writeDevicesIni(devicekit::devicesIni(d.folder),
                            QVector<PrinterSetup>(printers.cbegin(), printers.cend()));
    d.resetLocked();
}

std::vector<PrinterSetup> printers()
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    d.ensureLoaded();
    std::vector<PrinterSetup> list;
    for (const Printer &p : d.printers)
        list.push_back(p.setup);
    return list;
}

void setStatus(const std::u16string &printer, uint32_t status)
{
    // An unknown name does nothing.
    withPrinter(printer, [&](Printer *p) {
        if (p)
            p->status = status;
    });
}

uint32_t status(const std::u16string &printer)
{
    return withPrinter(printer, [](Printer *p) { return p ? p->status : 0u; });
}

uint32_t configValue(const std::u16string &printer, uint32_t id)
{
    return withPrinter(printer, [&](Printer *p) { return p ? p->config.value(id) : 0u; });
}

void setCardsLeft(const std::u16string &printer, int cards)
{
    withPrinter(printer, [&](Printer *p) {
        if (p)
            p->cardsLeft = cards;
    });
}

int cardsLeft(const std::u16string &printer)
{
    return withPrinter(printer, [](Printer *p) { return p ? p->cardsLeft : 0; });
}

CardState card(const std::u16string &printer)
{
    Device &d = Device::instance();
    return withPrinter(printer, [&](Printer *p) { return p ? d.cardState(*p) : CardState(); });
}

std::string cardFolder(const std::u16string &printer, int number)
{
    return withPrinter(printer, [&](Printer *p) {
        if (!p)
            return std::string();
        // The folder name is built from number whether or not such a card exists.
        return QFile::encodeName(p->folder + QLatin1Char('/') + Device::cardFolderName(number)).toStdString();
    });
}

int lastCardNumber(const std::u16string &printer)
{
    return withPrinter(printer, [](Printer *p) { return p ? p->lastCard : 0; });
}

bool setChipImage(const std::u16string &printer, const std::string &json)
{
    return withPrinter(printer, [&](Printer *p) {
        // Returns false when there is no such printer, no card inside, or the write fails.
        return p && p->card
               && devicekit::writeFile(p->card->folder + QStringLiteral("/chip.json"),
                                       QByteArray::fromStdString(json));
    });
}

bool setChipUid(const std::string &cardFolder, const std::string &uid)
{
    const QString id = QString::fromStdString(uid).toUpper();
    // Accepts zero to ten byte pairs in upper case after toUpper. For example, "ab12" passes as
    // "AB12", "ABC" fails for its odd length, and an empty uid passes.
    static const QRegularExpression hex(QStringLiteral("\\A([0-9A-F]{2}){0,10}\\z"));
    // The uid is checked before the Device mutex is taken.
    if (!hex.match(id).hasMatch())
        return false;
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    d.ensureLoaded();
    return d.setChipUid(QFile::decodeName(QByteArray::fromStdString(cardFolder)), id);
}

int addCardListener(CardListener listener)
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    // Ids count up from nextListener and are not reused, so removing one never touches a later
    // listener.
    const int id = d.nextListener++;
    d.listeners.insert(id, std::move(listener));
    return id;
}

void removeCardListener(int id)
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    d.listeners.remove(id);
}

std::vector<JournalEntry> journal()
{
    // The journal has its own mutex, and entries returns a copy taken under it.
    const QList<JournalEntry> entries = Device::instance().journal.entries();
    return std::vector<JournalEntry>(entries.cbegin(), entries.cend());
}

void clearJournal()
{
    Device::instance().journal.clear();
}

void failNext(const std::string &call, uint32_t code, int nth, bool sticky)
{
    Device::instance().faults.failNext(QString::fromStdString(call), code, nth, sticky);
}

void clearFailures()
{
    Device::instance().faults.clearFailures();
}

void setLatency(const std::string &call, int milliseconds)
{
    Device::instance().faults.setLatency(QString::fromStdString(call), milliseconds);
}

void gate(const std::string &call, int nth)
{
    Device::instance().faults.gate(QString::fromStdString(call), nth);
}

bool waitUntilHeld(int timeoutMs)
{
    return Device::instance().faults.waitUntilHeld(timeoutMs);
}

void release()
{
    Device::instance().faults.release();
}

std::u16string u16(const std::string &utf8)
{
    return QString::fromStdString(utf8).toStdU16String();
}

std::string u8(const std::u16string &utf16)
{
    return QString::fromStdU16String(utf16).toStdString();
}

} // namespace hvxprinter
