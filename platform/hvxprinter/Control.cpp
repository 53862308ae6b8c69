#include "Device.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>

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
    d.folderOverride = QFile::decodeName(QByteArray::fromStdString(path));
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
    Device::writeDevicesIni(d.folder + QStringLiteral("/devices.ini"),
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
        if (!p || !p->card)
            return false;
        QFile file(p->card->folder + QStringLiteral("/chip.json"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(json.data(), qint64(json.size()));
        return true;
    });
}

int addCardListener(CardListener listener)
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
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
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    return std::vector<JournalEntry>(d.journal.cbegin(), d.journal.cend());
}

void clearJournal()
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    d.journal.clear();
}

void failNext(const std::string &call, uint32_t code, int nth, bool sticky)
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    detail::Failure f;
    f.call = QString::fromStdString(call);
    f.code = code;
    f.countdown = nth < 1 ? 1 : nth;
    f.sticky = sticky;
    d.failures.append(f);
}

void clearFailures()
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    d.failures.clear();
}

void setLatency(const std::string &call, int milliseconds)
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    d.latency.insert(QString::fromStdString(call), milliseconds);
}

void gate(const std::string &call, int nth)
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    d.gates.append({QString::fromStdString(call), nth < 1 ? 1 : nth});
}

bool waitUntilHeld(int timeoutMs)
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    QDeadlineTimer deadline(timeoutMs);
    while (d.held == 0) {
        if (!d.changed.wait(&d.mutex, deadline))
            break;
    }
    return d.held > 0;
}

void release()
{
    Device &d = Device::instance();
    QMutexLocker lock(&d.mutex);
    ++d.releases;
    d.changed.wakeAll();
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
