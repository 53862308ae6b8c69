/*
 * Keeps the card printer device's state in one process-wide Device and runs each library call
 * inside a Call frame. On first use ensureLoaded reads devices.ini, writing two default printers
 * when the file is missing. It then reads each printer's state.ini and card-NNNNNN folders. feed,
 * moveCard and finishCard change the card inside a printer, rewrite its card.json and queue card
 * events in pendingEvents. A Call holds Device::mutex from the end of its constructor until
 * finish, which journals the call, unlocks and only then hands the queued events to the listeners.
 */
#include "Device.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

namespace hvxprinter {
namespace detail {

namespace {

// Per-printer file in the printer's folder, holding the last configuration values under keys
// "Config/<id>".
const char kStateIni[] = "state.ini";
// Failures to inject for manual runs (see devicekit::DeviceFaults).
const char kFailFile[] = "failnext.txt";
// Only these ids are read from devices.ini and restored from state.ini, so after loading each
// Printer::config holds exactly these four keys.
const uint32_t kConfigIds[] = {HVX_CONFIG_CARD_INPUT, HVX_CONFIG_WAIT_FRONT, HVX_CONFIG_WAIT_BACK,
                               HVX_CONFIG_WAIT_DOWN};

// The printers written into a state folder that has no devices.ini yet.
QVector<PrinterSetup> defaultPrinters()
{
    // Fields left unset keep the PrinterSetup defaults: unlimited cards (-1), status 0 and an
    // empty config, which loadDevicesIni reads back as 0 for each id.
    PrinterSetup m75;
    m75.name = u"Halvex M75 Card Printer";
    m75.driver = u"Halvex M75";
    m75.capabilities = 1;
    m75.type = 1;
    m75.resolutionChoice = 1;
    PrinterSetup m63;
    m63.name = u"Halvex M63 Card Printer";
    m63.driver = u"Halvex M63";
    m63.capabilities = 0;
    m63.type = 2;
    m63.cardReader = false;
    m63.magnetic = false;
    return {m75, m63};
}

} // namespace

void Device::writeDevicesIni(const QString &path, const QVector<PrinterSetup> &printers)
{
    // Removing the file first drops groups and keys of an earlier, longer list that QSettings
    // would otherwise keep.
    QFile::remove(path);
    QSettings ini(path, QSettings::IniFormat);
    // Written also for no printer at all, so the file exists.
    ini.setValue(QStringLiteral("Printers"), printers.size());
    int n = 0;
    for (const PrinterSetup &p : printers) {
        // Groups are numbered from 1 in vector order, so three printers give Printer1 to Printer3;
        // only ids present in p.config get a ConfigN key.
        ini.beginGroup(QStringLiteral("Printer%1").arg(++n));
        ini.setValue(QStringLiteral("Name"), QString::fromStdU16String(p.name));
        ini.setValue(QStringLiteral("Driver"), QString::fromStdU16String(p.driver));
        ini.setValue(QStringLiteral("Capabilities"), p.capabilities);
        ini.setValue(QStringLiteral("Type"), p.type);
        ini.setValue(QStringLiteral("ResolutionChoice"), p.resolutionChoice);
        ini.setValue(QStringLiteral("CardReader"), p.cardReader);
        ini.setValue(QStringLiteral("Magnetic"), p.magnetic);
        ini.setValue(QStringLiteral("Cards"), p.cards);
        ini.setValue(QStringLiteral("Status"), p.status);
        for (const auto &c : p.config)
            ini.setValue(QStringLiteral("Config%1").arg(c.first), c.second);
        ini.endGroup();
    }
    // Flushes to disk, because loadDevicesIni reopens the same path with a new QSettings right
    // after.
    ini.sync();
}

namespace {

QString readText(const QSettings &ini, const QString &key)
{
    // An INI value with commas reads back as a list.
    const QVariant v = ini.value(key);
    // For example, a hand-written "Name = A,B" reads back as the list ["A", "B"] and is returned
    // as "A, B".
    return v.type() == QVariant::StringList ? v.toStringList().join(QStringLiteral(", ")) : v.toString();
}

} // namespace

Device &Device::instance()
{
    // A function-local static is built once on first use, and the language makes that thread-safe;
    // the private constructor keeps it the only Device.
    static Device device;
    return device;
}

QString Device::fromUtf16(const hvx_char *text, int maxUnits)
{
    if (!text)
        return QString();
    int n = 0;
    // Stops at the terminator or at maxUnits, so unterminated text is cut at 255 units by default;
    // a null pointer gives an empty string.
    while (n < maxUnits && text[n])
        ++n;
    return QString::fromUtf16(text, n);
}

std::u16string Device::toU16(const QString &text)
{
    // Copies the UTF-16 code units as they are; size() counts units, not characters.
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
}

QString Device::safeFolderName(const QString &printerName)
{
    QString name;
    for (const QChar c : printerName) {
        // Any other character becomes '_', so "M75/A:1" gives "M75_A_1".
        const bool plain = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-')
                           || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('(')
                           || c == QLatin1Char(')');
        name += plain ? c : QLatin1Char('_');
    }
    // The prefix keeps the result from being empty, ".", ".." or a dot-leading hidden name: ".."
    // becomes "_..".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name;
}

QString Device::cardFolderName(int number)
{
    // Pads with zeros to six digits, so 7 gives "card-000007"; larger numbers are not cut and
    // still match the loader's {1,9} pattern.
    return QStringLiteral("card-%1").arg(number, 6, 10, QLatin1Char('0'));
}

void Device::ensureLoaded()
{
    // resetLocked clears loaded, so the next call rereads the folder path, the image format and
    // devices.ini.
    if (loaded)
        return;
    folder = stateFolder.path();
    imageFormat = devicekit::setting(QStringLiteral("Device/ImageFormat"), QStringLiteral("png-fast"))
                      .toString()
                      .toLower();
    // The folder has to exist before writeDevicesIni can create devices.ini in a fresh state
    // folder.
    QDir().mkpath(folder);
    loadDevicesIni();
    loaded = true;
}

void Device::loadDevicesIni()
{
    const QString path = devicekit::devicesIni(folder);
    // Defaults are written only when the file is missing; an existing file without printer groups
    // gives an empty list.
    if (!QFileInfo::exists(path))
        writeDevicesIni(path, defaultPrinters());

    QSettings ini(path, QSettings::IniFormat);
    QStringList groups;
    // The anchored pattern rejects names like "Printer1x"; at most nine digits keep toInt within
    // int range.
    const QRegularExpression printerGroup(QRegularExpression::anchoredPattern(QStringLiteral("Printer([0-9]{1,9})")));
    for (const QString &g : ini.childGroups()) {
        if (printerGroup.match(g).hasMatch())
            groups << g;
    }
    // Sorts numerically, so Printer10 comes after Printer9 rather than after Printer1 as in string
    // order.
    std::sort(groups.begin(), groups.end(), [&](const QString &a, const QString &b) {
        return printerGroup.match(a).captured(1).toInt() < printerGroup.match(b).captured(1).toInt();
    });

    printers.clear();
    for (const QString &g : groups) {
        ini.beginGroup(g);
        Printer p;
        p.name = readText(ini, QStringLiteral("Name"));
        p.driver = readText(ini, QStringLiteral("Driver"));
        p.setup.name = toU16(p.name);
        p.setup.driver = toU16(p.driver);
        // Missing keys fall back to the same values PrinterSetup starts with.
        p.setup.capabilities = ini.value(QStringLiteral("Capabilities"), 1).toUInt();
        p.setup.type = ini.value(QStringLiteral("Type"), 1).toInt();
        p.setup.resolutionChoice = ini.value(QStringLiteral("ResolutionChoice"), 0).toInt();
        p.setup.cardReader = ini.value(QStringLiteral("CardReader"), true).toBool();
        p.setup.magnetic = ini.value(QStringLiteral("Magnetic"), true).toBool();
        p.setup.cards = ini.value(QStringLiteral("Cards"), -1).toInt();
        p.setup.status = ini.value(QStringLiteral("Status"), 0).toUInt();
        // Each id always gets an entry, 0 when absent; setup.config keeps the devices.ini value,
        // while p.config may be overridden from state.ini below.
        for (uint32_t id : kConfigIds) {
            const uint32_t v = ini.value(QStringLiteral("Config%1").arg(id), 0).toUInt();
            p.setup.config[id] = v;
            p.config[id] = v;
        }
        ini.endGroup();
        // A group without a Name is dropped after reading, so it gets no folder and find never
        // matches it.
        if (p.name.isEmpty())
            continue;
        p.status = p.setup.status;
        p.cardsLeft = p.setup.cards;
        p.folder = folder + QLatin1Char('/') + safeFolderName(p.name);
        QDir().mkpath(p.folder);

        // The printer keeps the configuration values it was last given.
        QSettings state(p.folder + QLatin1Char('/') + QLatin1String(kStateIni), QSettings::IniFormat);
        for (uint32_t id : kConfigIds) {
            const QString key = QStringLiteral("Config/%1").arg(id);
            if (state.contains(key))
                p.config[id] = state.value(key).toUInt();
        }
        // Card numbers go on from the cards already in the folder.
        const QRegularExpression cardFolder(QRegularExpression::anchoredPattern(QStringLiteral("card-([0-9]{1,9})")));
        const QStringList cards = QDir(p.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &c : cards) {
            const QRegularExpressionMatch m = cardFolder.match(c);
            // lastCard becomes the highest existing number, so card-000003 and card-000010 make
            // the next feed card 11; gaps are not reused and non-matching entries are ignored.
            if (m.hasMatch())
                p.lastCard = std::max(p.lastCard, m.captured(1).toInt());
        }
        printers.append(p);
    }
}

void Device::resetLocked()
{
    // Listeners, nextListener and the sequence counter are left as they are and survive a reset.
    loaded = false;
    printers.clear();
    journal.clear();
    faults.clear();
    pendingEvents.clear();
}

Printer *Device::find(const QString &name)
{
    // Returns the first exact name match; the pointer is into the QVector and is valid only until
    // printers is cleared or grows.
    for (Printer &p : printers) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

Printer *Device::find(const std::u16string &name)
{
    return find(QString::fromStdU16String(name));
}

uint32_t Device::feed(Printer &printer)
{
    // A card already inside counts as fed and nothing changes.
    if (printer.card)
        return 0;
    if (printer.cardsLeft == 0)
        return 0x11014;
    // A negative count means unlimited and is never decremented; with cardsLeft 2 two feeds
    // succeed, and the third returns 0x11014.
    if (printer.cardsLeft > 0)
        --printer.cardsLeft;
    Card card;
    card.number = ++printer.lastCard;
    // The UID is the first 4 bytes of SHA-1 over "<name>#<number>" as 8 upper-case hex digits, so
    // the same printer name and number always give the same UID.
    const QByteArray seed = printer.name.toUtf8() + '#' + QByteArray::number(card.number);
    card.uid = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).left(4).toHex())
                   .toUpper();
    card.input = int(printer.config.value(HVX_CONFIG_CARD_INPUT));
    card.folder = printer.folder + QLatin1Char('/') + cardFolderName(card.number);
    // Empties any folder already at this number, so the new card starts with no files from an
    // earlier run.
    QDir(card.folder).removeRecursively();
    QDir().mkpath(card.folder);
    printer.card = card;
    writeCardJson(printer);
    announce(printer);
    return 0;
}

void Device::finishCard(Printer &printer, const QString &destination, bool waitForRemoval)
{
    // Without a card inside, nothing is written or announced.
    if (!printer.card)
        return;
    printer.card->destination = destination;
    printer.card->waitForRemoval = waitForRemoval;
    printer.card->station = Station::None;
    writeCardJson(printer);
    // The card is copied first because reset() destroys the optional's contents.
    const Card card = *printer.card;
    printer.card.reset();
    // The queued state keeps inside false and station None, which tells listeners the card has
    // left; number, uid and folder still identify it.
    CardState state;
    state.number = card.number;
    state.uid = card.uid.toStdString();
    state.folder = QFile::encodeName(card.folder).toStdString();
    pendingEvents.append({printer.setup.name, state});
}

void Device::moveCard(Printer &printer, Station station)
{
    // No event is queued when there is no card or the station is unchanged.
    if (!printer.card || printer.card->station == station)
        return;
    printer.card->station = station;
    announce(printer);
}

void Device::writeCardJson(const Printer &printer) const
{
    if (!printer.card)
        return;
    const Card &card = *printer.card;
    QJsonObject o;
    o.insert(QStringLiteral("card"), card.number);
    o.insert(QStringLiteral("printer"), printer.name);
    o.insert(QStringLiteral("driver"), printer.driver);
    o.insert(QStringLiteral("uid"), card.uid);
    o.insert(QStringLiteral("input"), card.input);
    o.insert(QStringLiteral("calls"), card.calls);
    // finished follows from a non-empty destination, so finishCard with an empty destination still
    // records false.
    o.insert(QStringLiteral("finished"), !card.destination.isEmpty());
    if (!card.destination.isEmpty()) {
        o.insert(QStringLiteral("destination"), card.destination);
        o.insert(QStringLiteral("waitForRemoval"), card.waitForRemoval);
    }
    devicekit::writeFile(card.folder + QStringLiteral("/card.json"), QJsonDocument(o).toJson());
}

bool Device::setChipUid(const QString &folder, const QString &uid)
{
    for (Printer &p : printers) {
        // A card still inside is matched by its exact folder and updated in memory as well as in
        // card.json.
        if (p.card && p.card->folder == folder) {
            p.card->uid = uid;
            writeCardJson(p);
            return true;
        }
    }
    // The card has left the printer already: its record is mended.
    for (const Printer &p : qAsConst(printers)) {
        // The trailing '/' keeps a folder under "…/M75x" from matching the printer folder "…/M75";
        // only the first printer whose folder matches is tried.
        if (!folder.startsWith(p.folder + QLatin1Char('/')))
            continue;
        QFile file(folder + QStringLiteral("/card.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Reads at most 1 MiB; unreadable JSON gives an empty object, which the "card" check
        // rejects.
        QJsonObject o = QJsonDocument::fromJson(file.read(1 << 20)).object();
        if (!o.contains(QStringLiteral("card")))
            return false;
        o.insert(QStringLiteral("uid"), uid);
        return devicekit::writeFile(file.fileName(), QJsonDocument(o).toJson());
    }
    return false;
}

CardState Device::cardState(const Printer &printer) const
{
    CardState s;
    // With no card this returns the default state: inside false, number 0.
    if (!printer.card)
        return s;
    s.inside = true;
    s.number = printer.card->number;
    s.uid = printer.card->uid.toStdString();
    s.station = printer.card->station;
    s.folder = QFile::encodeName(printer.card->folder).toStdString();
    return s;
}

void Device::announce(const Printer &printer)
{
    // Queued, not sent; Call::finish delivers it after the mutex is released.
    pendingEvents.append({printer.setup.name, cardState(printer)});
}

void Device::saveConfig(const Printer &printer) const
{
    QSettings state(printer.folder + QLatin1Char('/') + QLatin1String(kStateIni), QSettings::IniFormat);
    // Writes every id present in config, but loadDevicesIni restores only the ids in kConfigIds.
    for (auto it = printer.config.cbegin(); it != printer.config.cend(); ++it)
        state.setValue(QStringLiteral("Config/%1").arg(it.key()), it.value());
    state.sync();
}

// ---------------------------------------------------------------------------
// The frame of a call

Call::Call(const char *name, const hvx_char *printer, uint32_t arg)
    : m_device(Device::instance())
    , m_name(QString::fromLatin1(name))
    , m_printerName(Device::fromUtf16(printer))
    , m_arg(arg)
{
    QString failFile;
    {
        // The lock is held only to load and build the path; faults.enter then runs unlocked, so a
        // held or slow call does not block other calls.
        QMutexLocker lock(&m_device.mutex);
        m_device.ensureLoaded();
        failFile = m_device.folder + QLatin1Char('/') + QLatin1String(kFailFile);
    }
    long long code = 0;
    if (m_device.faults.enter(m_name, failFile, &code))
        m_injected = uint32_t(code);

    // This lock is released only in finish, which the destructor calls if the caller did not.
    m_device.mutex.lock();
    // Held or delayed, the state may have been reset meanwhile.
    m_device.ensureLoaded();
    // Null for an unknown name; refusal() then answers kNotConnected.
    m_printer = m_device.find(m_printerName);
}

Call::~Call()
{
    if (!m_finished)
        finish(0);
}

uint32_t Call::finish(uint32_t result)
{
    m_finished = true;
    JournalEntry e;
    // Numbers every finished call from 1; resetLocked does not reset the counter.
    e.sequence = ++m_device.sequence;
    e.call = m_name.toStdString();
    e.printer = Device::toU16(m_printerName);
    e.arg = m_arg;
    e.args = m_args.toStdString();
    e.thread = devicekit::threadNumber();
    e.result = result;
    // The text line reads, for example, "12 HVX_PR_ExecCommandW printer="M75" <args> thread=3
    // result=0x11014", with the result in lower-case hex without padding.
    m_device.journal.record(e, m_device.folder,
                            QString::number(e.sequence) + QLatin1Char(' ') + m_name + QStringLiteral(" printer=\"")
                                + m_printerName + QStringLiteral("\" ") + m_args + QStringLiteral(" thread=")
                                + QString::number(e.thread) + QStringLiteral(" result=0x")
                                + QString::number(result, 16));

    // Events and listeners are copied under the lock, so listeners run unlocked and each event
    // goes to every listener in id order, queue order kept.
    const auto events = m_device.pendingEvents;
    m_device.pendingEvents.clear();
    const QList<CardListener> listeners = m_device.listeners.values();
    m_device.mutex.unlock();
    for (const auto &event : events) {
        for (const CardListener &l : listeners)
            l(event.first, event.second);
    }
    return result;
}

} // namespace detail
} // namespace hvxprinter
