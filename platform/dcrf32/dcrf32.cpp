// The card-reader stand-in: one reader with one virtual card at a time.

#include "dcrf32.h"
#include "control.h"

#include "devicekit/DeviceFaults.h"
#include "devicekit/DeviceJournal.h"
#include "devicekit/DeviceKit.h"
#include "hvxprinter/control.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

#include <cctype>
#include <cstring>

namespace {

// The reader keeps its files in this subfolder of the device state folder. kFailFile is the
// injected-failure file inside it, and every call hands its path to the fault checker.
const char kDevice[] = "reader";
const char kFailFile[] = "fail.txt";

// Without a folder of its own the reader keeps its state beside the
// printer's.
QString printerStateFolder()
{
    // Serves as the fallback for stateFolder. hvxprinter's folder arrives as a std::string of
    // encoded file-name bytes and is decoded with the platform's file-name codec.
    return QFile::decodeName(QByteArray::fromStdString(hvxprinter::stateFolder()));
}

// Per-handle state, created by dc_init and dropped by dc_exit. A session's flags, not the card,
// decide whether that handle may address the card.
struct Session
{
    int port = 0;
    // The card family chosen with dc_config_card. dc_card_n_hex finds a card only while it is 'A'.
    unsigned char family = 'A';
    // The transmit CRC is off by default, so dc_read2_hex and dc_write2_hex are refused until
    // dc_RfCrcModeConfig turns it on.
    bool crcTx = false;
    bool crcRx = true;
    // Set by a successful dc_card_n_hex. Cleared whenever the field goes off, the family changes
    // or a new select starts. Contactless data calls need it.
    bool selected = false;
    // Set by the first contact call on this handle (slotCard), which power-cycles the chip at that
    // point. Cleared when the slot powers down.
    bool powered = false;
};

// The single reader shared by all handles and by the control API. Every member above the three
// self-guarding ones is read or written only while mutex is held.
struct Reader
{
    QMutex mutex;
    // Set lazily by configure(). resetDevice clears it, so the next call reads devices.ini again.
    bool configured = false;
    // The port list used when devices.ini names none. dc_init fails with -1 on any port not
    // listed.
    QList<int> ports{100};
    QHash<DC_HANDLE, Session> sessions;
    // Handles start at 1 and only grow. resetDevice does not rewind this counter, so a handle
    // issued before a reset is never issued again.
    DC_HANDLE nextHandle = 1;
    // The card on the reader. A null card means the reader is empty, whatever station holds.
    VirtualCard card;
    // A bitmask of where the card sits. inField and inSlot test bits 1 and 2, so BothStations (3)
    // satisfies both.
    Dcrf32Control::Station station = Dcrf32Control::NoStation;
    // The card file that saveBound rewrites after each call that may change memory. It is empty
    // for cards placed by value and for printer cards.
    QString boundPath;
    // Cards inside the printer, by their output folder; the one on the
    // reader (fieldOwner) is held in `card` meanwhile.
    QHash<QString, VirtualCard> printerCards;
    // The output folder of the printer card currently held in card. It is empty when the card on
    // the reader was placed by hand, or when there is no card.
    QString fieldOwner;
    // The chips given to newly fed printer cards. resetDevice restores these defaults, and
    // devices.ini or setPrinterCardKinds can override them.
    VirtualCard::Contactless fedContactless = VirtualCard::Mifare1K;
    VirtualCard::Contact fedContact = VirtualCard::Sle4442;
    // These three guard themselves.
    devicekit::StateFolder stateFolder{printerStateFolder};
    devicekit::DeviceJournal<DeviceCall> journal;
    devicekit::DeviceFaults faults;

    // Expands to "<state folder>/reader".
    QString folder() const { return stateFolder.subfolder(QLatin1String(kDevice)); }
    void configure();
    void saveBound();
    bool inField() const { return !card.isNull() && (station & Dcrf32Control::ContactlessStation); }
    bool inSlot() const { return !card.isNull() && (station & Dcrf32Control::ContactStation); }
    void setCard(const VirtualCard &newCard, Dcrf32Control::Station at, const QString &path);
    void fieldOff();
    void powerDown();
    void printerCardEvent(const QString &folder, const QString &uid, bool inside, hvxprinter::Station at);
    void returnPrinterCard();
};

// A function-local static, built on first use. The listener registered at load time and the
// library calls therefore share one instance.
Reader &reader()
{
    static Reader instance;
    return instance;
}

// Fails on an unreadable file, on text that is not a JSON object, or on a card that fromJson
// rejects. In that last case *card has already been overwritten.
bool readCardFile(const QString &path, VirtualCard *card)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return false;
    bool ok = false;
    *card = VirtualCard::fromJson(doc.object(), &ok);
    return ok;
}

// Runs once per reset, from run, locked and onPrinterCard, always with mutex held. A missing
// devices.ini leaves every default in place.
void Reader::configure()
{
    if (configured)
        return;
    configured = true;
    const QString ini = stateFolder.devicesIni();
    if (!QFile::exists(ini))
        return;
    QSettings settings(ini, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Reader"));
    const QStringList portList = settings.value(QStringLiteral("Ports")).toStringList();
    // A Ports entry replaces the whole list, and entries that are not integers are dropped. For
    // example, "100, x, 101" gives ports 100 and 101, and a list of only bad entries leaves no
    // port open.
    if (!portList.isEmpty()) {
        ports.clear();
        for (const QString &p : portList) {
            bool ok = false;
            const int port = p.trimmed().toInt(&ok);
            if (ok)
                ports << port;
        }
    }
    bool ok = false;
    const VirtualCard::Contactless cl =
        VirtualCard::contactlessFromName(settings.value(QStringLiteral("PrinterCardContactless")).toString(), &ok);
    // The contains() test keeps the default when the key is absent. A key that is present and
    // parses replaces it, even when it names no chip.
    if (ok && settings.contains(QStringLiteral("PrinterCardContactless")))
        fedContactless = cl;
    const VirtualCard::Contact ct =
        VirtualCard::contactFromName(settings.value(QStringLiteral("PrinterCardContact")).toString(), &ok);
    if (ok && settings.contains(QStringLiteral("PrinterCardContact")))
        fedContact = ct;
    // The card file is resolved against the reader's folder and placed in both stations. It is
    // also bound, so later memory changes are written back to that file.
    const QString cardName = settings.value(QStringLiteral("Card")).toString();
    if (!cardName.isEmpty()) {
        const QString path = QDir(folder()).absoluteFilePath(cardName);
        VirtualCard loaded;
        if (readCardFile(path, &loaded))
            setCard(loaded, Dcrf32Control::BothStations, path);
    }
}

// Called after every call that may change card memory, including calls that end in an error, so
// whatever the card recorded is kept in the file.
void Reader::saveBound()
{
    if (boundPath.isEmpty() || card.isNull())
        return;
    devicekit::writeFile(boundPath, QJsonDocument(card.toJson()).toJson());
}

// Drops the card's authenticated sector and deselects every handle, so each handle must run
// dc_card_n_hex again.
void Reader::fieldOff()
{
    card.fieldOff();
    for (Session &s : sessions)
        s.selected = false;
}

// Relocks the contact chip and marks every handle unpowered, so the next contact call on each
// handle power-cycles the chip again before use.
void Reader::powerDown()
{
    card.powerCycle();
    for (Session &s : sessions)
        s.powered = false;
}

// The order matters. The old card's session state is cleared first, then a printer card on the
// reader is parked back in printerCards, with its image written, before card is overwritten. The
// new card then starts with no session state.
void Reader::setCard(const VirtualCard &newCard, Dcrf32Control::Station at, const QString &path)
{
    fieldOff();
    powerDown();
    returnPrinterCard();
    card = newCard;
    card.fieldOff();
    card.powerCycle();
    // A null card always sits at NoStation, whatever station was asked for.
    station = newCard.isNull() ? Dcrf32Control::NoStation : at;
    boundPath = path;
}

// ---------------------------------------------------------------------------
// The printer's cards: a card the printer feeds gets a factory chip of the
// configured kinds with the printer's UID; at the contactless or contact
// station it lies on the reader; whenever it leaves the reader and when it
// leaves the printer, its chip image is written as "chip.json" into the
// card's output folder.

void writeChipImage(const QString &folder, const VirtualCard &chip)
{
    // An empty folder means the card has no output folder, so nothing is written.
    if (!folder.isEmpty())
        devicekit::writeFile(folder + QStringLiteral("/chip.json"), QJsonDocument(chip.toJson()).toJson());
}

// Moves the printer's card off the reader. Its session state is cleared before it is stored and
// its chip image is written. The reader is left empty, with every handle deselected and unpowered.
// Does nothing when the card on the reader is not the printer's.
void Reader::returnPrinterCard()
{
    if (fieldOwner.isEmpty())
        return;
    card.fieldOff();
    card.powerCycle();
    printerCards.insert(fieldOwner, card);
    writeChipImage(fieldOwner, card);
    fieldOwner.clear();
    card = VirtualCard();
    station = Dcrf32Control::NoStation;
    for (Session &s : sessions) {
        s.selected = false;
        s.powered = false;
    }
}

// Handles one printer notification. A card leaving the printer is taken off the reader if it is
// there, then its final image is written and it is forgotten. A card inside the printer is created
// the first time it is seen, then placed on, moved on or taken off the reader to match the printer
// station.
void Reader::printerCardEvent(const QString &folder, const QString &uid, bool inside, hvxprinter::Station at)
{
    if (!inside) {
        if (fieldOwner == folder)
            returnPrinterCard();
        if (printerCards.contains(folder))
            writeChipImage(folder, printerCards.take(folder));
        return;
    }
    // This is the first sighting of a card: it is neither parked nor on the reader. The probe only
    // answers whether the configured contactless kind is a paged tag.
    if (!printerCards.contains(folder) && fieldOwner != folder) {
        QByteArray id = QByteArray::fromHex(uid.toLatin1());
        const VirtualCard probe = VirtualCard::factory(fedContactless);
        // Worked example: printer UID "11223344" gives 04 11 22 33 44 4B 4B, where each of the
        // last two bytes is the first byte XOR 0x5A. An empty printer UID gives 04 00 00. Other
        // kinds take the printer's bytes unchanged.
        if (probe.isPaged()) {
            // Tags carry seven bytes, the maker's code first.
            id = QByteArray(1, char(0x04)) + id.left(4) + QByteArray(2, char(id.isEmpty() ? 0 : id.at(0) ^ 0x5A));
        }
        const VirtualCard chip = VirtualCard::factory(fedContactless, fedContact, id);
        printerCards.insert(folder, chip);
        // The printer names the card by the UID its chip really has.
        const QByteArray chipUid =
            chip.contactless() == VirtualCard::NoContactless ? QByteArray() : chip.uid().toHex().toUpper();
        hvxprinter::setChipUid(QFile::encodeName(folder).toStdString(), chipUid.toStdString());
    }
    // Printer stations other than the contactless and contact ones map to NoStation, meaning the
    // card is not on the reader.
    Dcrf32Control::Station wanted = Dcrf32Control::NoStation;
    if (at == hvxprinter::Station::Contactless)
        wanted = Dcrf32Control::ContactlessStation;
    else if (at == hvxprinter::Station::Contact)
        wanted = Dcrf32Control::ContactStation;
    // For the card already on the reader, leaving both reader stations parks it. A change of
    // station turns the field off and powers the slot down, and both happen unconditionally, even
    // for the station being entered.
    if (fieldOwner == folder) {
        if (wanted == Dcrf32Control::NoStation) {
            returnPrinterCard();
        } else if (wanted != station) {
            fieldOff();
            powerDown();
            station = wanted;
        }
        return;
    }
    if (wanted == Dcrf32Control::NoStation)
        return;
    // A parked card goes onto the reader. setCard first parks any other printer card that is
    // there, while a hand-placed card is simply replaced. The empty path means nothing is bound.
    const VirtualCard chip = printerCards.take(folder);
    setCard(chip, wanted, QString());
    fieldOwner = folder;
}

void onPrinterCard(const std::u16string &, const hvxprinter::CardState &state)
{
    // Printer callbacks take the same lock as library calls, so a card cannot move in the middle
    // of a call.
    Reader &r = reader();
    QMutexLocker lock(&r.mutex);
    r.configure();
    r.printerCardEvent(QFile::decodeName(QByteArray::fromStdString(state.folder)),
                       QString::fromStdString(state.uid), state.inside, state.station);
}

// The reader sits in the printer from the moment the library is loaded.
const int s_printerLink = hvxprinter::addCardListener(onPrinterCard);

// ---------------------------------------------------------------------------
// Call plumbing

QString text(const char *in, int limit = 4096)
{
    // Null pointers read as an empty string. strnlen stops at the first NUL or at limit
    // characters, so at most 4096 bytes of an unterminated buffer are read.
    if (!in)
        return QString();
    return QString::fromLatin1(in, int(strnlen(in, size_t(limit))));
}

bool isHex(const QString &s)
{
    // Needs a non-empty, even number of hex digits. Both "0A1" and "" fail.
    if (s.isEmpty() || s.size() % 2 != 0)
        return false;
    for (const QChar c : s) {
        if (!std::isxdigit(uchar(c.toLatin1())))
            return false;
    }
    return true;
}

// out must hold two characters per byte plus a terminating NUL; for example, 16 bytes need 33
// characters.
void writeOut(char *out, const QByteArray &bytes)
{
    const QByteArray hex = bytes.toHex().toUpper();
    std::memcpy(out, hex.constData(), size_t(hex.size()));
    out[hex.size()] = '\0';
}

// Runs one call: the injected faults first, then the body under the device
// lock, then the journal line.
template <typename Body>
long long run(const char *name, const QString &arguments, Body body)
{
    // Each call journals exactly one line, whether or not a fault was injected. When faults.enter
    // reports an injected result, the body and the device lock are skipped entirely and no state
    // changes. Otherwise configure runs before the body, so devices.ini is in effect.
    Reader &r = reader();
    DeviceCall call;
    call.name = QLatin1String(name);
    call.arguments = arguments;
    call.thread = devicekit::threadTag();
    long long injected = 0;
    if (r.faults.enter(call.name, r.folder() + QLatin1Char('/') + QLatin1String(kFailFile), &injected)) {
        call.result = injected;
    } else {
        QMutexLocker lock(&r.mutex);
        r.configure();
        call.result = body(r);
    }
    // Recorded after the device lock has been released.
    r.journal.record(call, r.folder(), call.line());
    return call.result;
}

// Returned by any call given a handle that dc_init did not issue or that dc_exit has already
// closed.
const long long kBadHandle = -32;

// Pages of a tag that hold its password (PWD) and acknowledge (PACK): the
// last two of the tag in the field, or of any kind of tag when no tag is
// there. Their data is never journalled.
bool tagSecretPage(int page)
{
    // Takes the device lock itself, so it must be called outside run's body and outside locked().
    // QMutex is not recursive, so locking it again would deadlock.
    Reader &r = reader();
    QMutexLocker lock(&r.mutex);
    if (r.card.isPaged())
        return page >= r.card.pageCount() - 2;
    // Without a paged card, the page counts in this list decide. A page is secret if it is one of
    // the last two pages for any of those counts, for example 18 or 19 for the 20-page kind.
    for (const int pages : {20, 41, 45, 135, 231}) {
        if (page == pages - 2 || page == pages - 1)
            return true;
    }
    return false;
}

// What a block write (or a tag's compatibility write) at this address
// holds that is never journalled: "trailer", "password", or nothing.
QString secretAt(unsigned char address)
{
    // The card's kind is read under the lock, which is released before tagSecretPage takes it
    // again.
    bool paged = false;
    bool mifare = false;
    {
        Reader &r = reader();
        QMutexLocker lock(&r.mutex);
        paged = r.card.isPaged();
        mifare = r.card.isMifare();
    }
    // Mifare trailer addresses are masked for any card that is not a tag, including when no card
    // is present. A Mifare card never masks any other address.
    if (!paged && VirtualCard::isTrailer(address))
        return QStringLiteral("trailer");
    if (mifare)
        return QString();
    return tagSecretPage(address) ? QStringLiteral("password") : QString();
}



// The handle argument that starts every journal line, for example "hDev=1".
QString handleArg(DC_HANDLE h)
{
    return QStringLiteral("hDev=%1").arg(h);
}

// A contactless call needs an open handle and a selected card in the field.
long long selectedCard(Reader &r, DC_HANDLE h)
{
    // Order of checks: a bad handle wins over a missing card. A card that is in the field but not
    // selected through this handle counts as no card.
    if (!r.sessions.contains(h))
        return kBadHandle;
    if (!r.inField() || !r.sessions.value(h).selected)
        return VirtualCard::NoCard;
    return 0;
}

// A contact call needs an open handle and a card in the slot; the slot
// powers the card on first use.
long long slotCard(Reader &r, DC_HANDLE h)
{
    // The card must be in the slot and carry a contact chip. A contactless-only card in the slot
    // counts as no card.
    if (!r.sessions.contains(h))
        return kBadHandle;
    if (!r.inSlot() || r.card.contact() == VirtualCard::NoContact)
        return VirtualCard::NoCard;
    Session &s = r.sessions[h];
    // Each handle's first contact use power-cycles the chip, which locks it. A chip unlocked
    // through one handle is therefore locked again when another handle first touches it.
    if (!s.powered) {
        r.card.powerCycle();
        s.powered = true;
    }
    return 0;
}

// A contact call for one chip kind: the card in the slot must be of it.
long long slotCardOf(Reader &r, DC_HANDLE h, VirtualCard::Contact kind)
{
    // Slot errors come first. A chip of the other contact kind gives WrongKind.
    if (const long long e = slotCard(r, h))
        return e;
    return r.card.contact() == kind ? 0 : VirtualCard::WrongKind;
}

// Verifies the PIN (change false) or sets a new one.
long long pinCommand(DC_HANDLE h, const char *pin, VirtualCard::Contact kind, int digits, const char *name,
                     bool change)
{
    // digits counts hex characters: 6 for SLE4442 (3 bytes) and 4 for SLE4428 (2 bytes). The PIN
    // is masked in the journal. The card is saved even when the command fails, so whatever the
    // attempt changed reaches the bound file.
    const QString value = text(pin);
    return run(name, handleArg(h) + QStringLiteral(", pin=") + devicekit::masked(QStringLiteral("pin"), value),
               [&](Reader &r) -> long long {
                   if (const long long e = slotCardOf(r, h, kind))
                       return e;
                   if (value.size() != digits || !isHex(value))
                       return VirtualCard::Malformed;
                   const QByteArray bytes = QByteArray::fromHex(value.toLatin1());
                   const long long result = change ? r.card.changePin(bytes) : r.card.verifyPin(bytes);
                   r.saveBound();
                   return result;
               });
}

long long readPin(DC_HANDLE h, char *out, VirtualCard::Contact kind, const char *name)
{
    return run(name, handleArg(h), [&](Reader &r) -> long long {
        if (const long long e = slotCardOf(r, h, kind))
            return e;
        if (!out)
            return VirtualCard::Malformed;
        // The PIN is read back only while the chip is unlocked. Otherwise the call returns Refused
        // and leaves out untouched.
        if (!r.card.isUnlocked())
            return VirtualCard::Refused;
        writeOut(out, r.card.pin());
        return 0;
    });
}

long long pinCount(DC_HANDLE h, VirtualCard::Contact kind, const char *name)
{
    return run(name, handleArg(h), [&](Reader &r) -> long long {
        if (const long long e = slotCardOf(r, h, kind))
            return e;
        // The call's result is the card's try count itself, not a status.
        return r.card.pinTries();
    });
}

// Offset and count go to the card unchanged, and the card decides range errors. The bytes read are
// written to out as hex only when the read succeeds.
long long readMemory(DC_HANDLE h, int16_t offset, int16_t count, char *out, VirtualCard::Contact kind,
                     const char *name)
{
    return run(name, handleArg(h) + QStringLiteral(", offset=%1, count=%2").arg(offset).arg(count),
               [&](Reader &r) -> long long {
                   if (const long long e = slotCardOf(r, h, kind))
                       return e;
                   if (!out)
                       return VirtualCard::Malformed;
                   QByteArray bytes;
                   const long long result = r.card.readMemory(offset, count, &bytes);
                   if (result == 0)
                       writeOut(out, bytes);
                   return result;
               });
}

// The protection bits (and, given a data buffer, the bytes) from offset.
long long readProtection(DC_HANDLE h, int16_t offset, int16_t count, char *data, char *protection,
                         VirtualCard::Contact kind, const char *name)
{
    // Protection bits are read before data, and neither buffer is written unless both reads
    // succeed. With a null data buffer, only the protection bits are read.
    return run(name, handleArg(h) + QStringLiteral(", offset=%1, count=%2").arg(offset).arg(count),
               [&](Reader &r) -> long long {
                   if (const long long e = slotCardOf(r, h, kind))
                       return e;
                   if (!protection)
                       return VirtualCard::Malformed;
                   QByteArray bits;
                   QByteArray bytes;
                   long long result = r.card.readProtection(offset, count, &bits);
                   if (result == 0 && data)
                       result = r.card.readMemory(offset, count, &bytes);
                   if (result != 0)
                       return result;
                   writeOut(protection, bits);
                   if (data)
                       writeOut(data, bytes);
                   return 0;
               });
}

// length counts hex characters of data, not bytes. Length 6 with data "A1B2C3FF" writes the three
// bytes A1 B2 C3 at offset, while length 5 fails the hex check. The data appears unmasked in the
// journal.
long long writeMemory(DC_HANDLE h, int16_t offset, int16_t length, const char *data, VirtualCard::Contact kind,
                      const char *name)
{
    const QString value = text(data);
    return run(name,
               handleArg(h) + QStringLiteral(", offset=%1, length=%2, data=%3").arg(offset).arg(length).arg(value),
               [&](Reader &r) -> long long {
                   if (const long long e = slotCardOf(r, h, kind))
                       return e;
                   if (length <= 0 || length > value.size() || !isHex(value.left(length)))
                       return VirtualCard::Malformed;
                   const long long result =
                       r.card.writeMemory(offset, QByteArray::fromHex(value.left(length).toLatin1()));
                   r.saveBound();
                   return result;
               });
}

} // namespace

// Example line: "dc_beep(hDev=1, msec=100) -> 0 [main]".
QString DeviceCall::line() const
{
    return QStringLiteral("%1(%2) -> %3 [%4]").arg(name, arguments).arg(result).arg(thread);
}

// ---------------------------------------------------------------------------
// The library calls

extern "C" {

// Returns the new handle, or -1 for a port not in the list. The handle is a positive number and is
// also the journalled result.
DC_HANDLE dc_init(int16_t port, int32_t baud)
{
    return DC_HANDLE(run("dc_init", QStringLiteral("port=%1, baud=%2").arg(port).arg(baud),
                         [&](Reader &r) -> long long {
                             if (!r.ports.contains(port))
                                 return -1;
                             const DC_HANDLE h = r.nextHandle++;
                             Session s;
                             s.port = port;
                             r.sessions.insert(h, s);
                             return h;
                         }));
}

int16_t dc_exit(DC_HANDLE icdev)
{
    return int16_t(run("dc_exit", handleArg(icdev), [&](Reader &r) -> long long {
        // Drops the card's authenticated sector and relocks its contact chip. The other handles
        // keep their selected and powered flags.
        if (!r.sessions.remove(icdev))
            return kBadHandle;
        r.card.fieldOff();
        r.card.powerCycle();
        return 0;
    }));
}

int16_t dc_beep(DC_HANDLE icdev, uint16_t msec)
{
    return int16_t(run("dc_beep", handleArg(icdev) + QStringLiteral(", msec=%1").arg(msec),
                       [&](Reader &r) -> long long { return r.sessions.contains(icdev) ? 0 : kBadHandle; }));
}

int16_t dc_reset(DC_HANDLE icdev, uint16_t msec)
{
    return int16_t(run("dc_reset", handleArg(icdev) + QStringLiteral(", msec=%1").arg(msec),
                       [&](Reader &r) -> long long {
                           if (!r.sessions.contains(icdev))
                               return kBadHandle;
                           // Resets only the field: every handle is deselected and Mifare
                           // authentication is dropped. The contact slot is untouched.
                           r.fieldOff();
                           return 0;
                       }));
}

int16_t dc_config_card(DC_HANDLE icdev, unsigned char cardType)
{
    return int16_t(run("dc_config_card", handleArg(icdev) + QStringLiteral(", type=%1").arg(QChar(cardType)),
                       [&](Reader &r) -> long long {
                           if (!r.sessions.contains(icdev))
                               return kBadHandle;
                           // Switching family deselects this handle, so the next select runs under
                           // the new family.
                           if (cardType != 'A' && cardType != 'B')
                               return VirtualCard::Malformed;
                           Session &s = r.sessions[icdev];
                           s.family = cardType;
                           s.selected = false;
                           return 0;
                       }));
}

int16_t dc_card_n_hex(DC_HANDLE icdev, unsigned char mode, uint32_t *length, char *uid)
{
    return int16_t(run("dc_card_n_hex", handleArg(icdev) + QStringLiteral(", mode=%1").arg(mode),
                       [&](Reader &r) -> long long {
                           if (!r.sessions.contains(icdev))
                               return kBadHandle;
                           if (!uid)
                               return VirtualCard::Malformed;
                           Session &s = r.sessions[icdev];
                           // Every select starts by deselecting, so a failed select leaves the
                           // handle unselected.
                           s.selected = false;
                           const int code = r.inField() ? r.card.contactlessTypeCode() : -1;
                           // Type A cards answer only a type A configuration.
                           if (code < 0 || code >= 0x20 || s.family != 'A')
                               return VirtualCard::NoCard;
                           // Selecting drops any earlier Mifare authentication, so a sector must
                           // be authenticated again after every select.
                           r.card.fieldOff();
                           s.selected = true;
                           // At most ten UID bytes are reported. A 4-byte UID writes 8 hex
                           // characters plus NUL and sets *length to 4. length is optional.
                           const QByteArray id = r.card.uid().left(10);
                           writeOut(uid, id);
                           if (length)
                               *length = uint32_t(id.size());
                           return 0;
                       }));
}

int16_t dc_RfCrcModeConfig(DC_HANDLE icdev, unsigned char txCrc, unsigned char rxCrc)
{
    return int16_t(run("dc_RfCrcModeConfig",
                       handleArg(icdev) + QStringLiteral(", tx=%1, rx=%2").arg(txCrc).arg(rxCrc),
                       [&](Reader &r) -> long long {
                           if (!r.sessions.contains(icdev))
                               return kBadHandle;
                           Session &s = r.sessions[icdev];
                           // Any non-zero value turns a CRC on. Only crcTx is consulted by the
                           // calls here.
                           s.crcTx = txCrc != 0;
                           s.crcRx = rxCrc != 0;
                           return 0;
                       }));
}

int16_t dc_RfGetCardType(DC_HANDLE icdev)
{
    return int16_t(run("dc_RfGetCardType", handleArg(icdev), [&](Reader &r) -> long long {
        if (!r.sessions.contains(icdev))
            return kBadHandle;
        // Needs an open handle but no select. Returns -1 when no card is in the field.
        return r.inField() ? r.card.contactlessTypeCode() : -1;
    }));
}

int16_t dc_authentication_pass_hex(DC_HANDLE icdev, unsigned char mode, unsigned char sector, const char *key)
{
    const QString value = text(key);
    return int16_t(run("dc_authentication_pass_hex",
                       handleArg(icdev)
                           + QStringLiteral(", mode=%1, sector=%2, key=%3")
                                 .arg(mode)
                                 .arg(sector)
                                 .arg(devicekit::masked(QStringLiteral("key"), value)),
                       [&](Reader &r) -> long long {
                           if (const long long e = selectedCard(r, icdev))
                               return e;
                           if (!r.card.isMifare())
                               return VirtualCard::WrongKind;
                           // Mode 0 authenticates with key A and mode 4 with key B. The key must
                           // be exactly 12 hex characters (6 bytes), and it is masked in the
                           // journal.
                           if ((mode != 0 && mode != 4) || value.size() != 12 || !isHex(value))
                               return VirtualCard::Malformed;
                           return r.card.authenticate(sector, mode == 4,
                                                      QByteArray::fromHex(value.toLatin1()));
                       }));
}

int16_t dc_read_hex(DC_HANDLE icdev, unsigned char address, char *data)
{
    return int16_t(run("dc_read_hex", handleArg(icdev) + QStringLiteral(", addr=%1").arg(address),
                       [&](Reader &r) -> long long {
                           if (const long long e = selectedCard(r, icdev))
                               return e;
                           if (!data)
                               return VirtualCard::Malformed;
                           QByteArray bytes;
                           // The read command serves tags too: four pages.
                           const long long result = r.card.isPaged() ? r.card.readPages(address, &bytes)
                                                                     : r.card.readBlock(address, &bytes);
                           if (result == 0)
                               writeOut(data, bytes);
                           return result;
                       }));
}

int16_t dc_write_hex(DC_HANDLE icdev, unsigned char address, const char *data)
{
    const QString value = text(data);
    // A trailer holds the sector's keys, a tag's last pages its password:
    // their data is never journalled.
    const QString secret = secretAt(address);
    const QString shown = secret.isEmpty() ? value : devicekit::masked(secret, value);
    return int16_t(run("dc_write_hex",
                       handleArg(icdev) + QStringLiteral(", addr=%1, data=%2").arg(address).arg(shown),
                       [&](Reader &r) -> long long {
                           if (const long long e = selectedCard(r, icdev))
                               return e;
                           if (!r.card.isMifare() && !r.card.isPaged())
                               return VirtualCard::WrongKind;
                           // Both kinds require exactly 32 hex characters. A tag stores only the
                           // first 4 bytes at that page and ignores the rest.
                           if (value.size() != 32 || !isHex(value))
                               return VirtualCard::Malformed;
                           const QByteArray bytes = QByteArray::fromHex(value.toLatin1());
                           // A tag takes the first four bytes (compatibility write).
                           const long long result = r.card.isPaged() ? r.card.writePage(address, bytes.left(4))
                                                                     : r.card.writeBlock(address, bytes);
                           r.saveBound();
                           return result;
                       }));
}

int16_t dc_read2_hex(DC_HANDLE icdev, unsigned char flag, unsigned char length, unsigned char page, char *data)
{
    return int16_t(run("dc_read2_hex",
                       handleArg(icdev)
                           + QStringLiteral(", flag=%1, length=%2, page=%3").arg(flag).arg(length).arg(page),
                       [&](Reader &r) -> long long {
                           if (const long long e = selectedCard(r, icdev))
                               return e;
                           if (!r.card.isPaged())
                               return VirtualCard::WrongKind;
                           // Only flag 255 and length 4 are accepted. The tag answers 16 bytes
                           // from page on, rolling over to page 0.
                           if (flag != 255 || length != 4 || !data)
                               return VirtualCard::Malformed;
                           // Without the transmit CRC the tag does not answer.
                           if (!r.sessions.value(icdev).crcTx)
                               return VirtualCard::ReadRefused;
                           QByteArray bytes;
                           const long long result = r.card.readPages(page, &bytes);
                           if (result == 0)
                               writeOut(data, bytes);
                           return result;
                       }));
}

int16_t dc_write2_hex(DC_HANDLE icdev, unsigned char flag, unsigned char length, unsigned char page,
                      const char *data)
{
    const QString value = text(data);
    return int16_t(run("dc_write2_hex",
                       handleArg(icdev)
                           + QStringLiteral(", flag=%1, length=%2, page=%3, data=%4")
                                 .arg(flag)
                                 .arg(length)
                                 .arg(page)
                                 .arg(tagSecretPage(page) ? devicekit::masked(QStringLiteral("password"), value)
                                                          : value),
                       [&](Reader &r) -> long long {
                           if (const long long e = selectedCard(r, icdev))
                               return e;
                           if (!r.card.isPaged())
                               return VirtualCard::WrongKind;
                           // At least 8 hex characters are required. Only the first 8 (4 bytes)
                           // are written; anything after them is ignored but still journalled,
                           // unless the page is secret.
                           if (flag != 255 || length != 4 || value.size() < 8 || !isHex(value.left(8)))
                               return VirtualCard::Malformed;
                           if (!r.sessions.value(icdev).crcTx)
                               return VirtualCard::WriteRefused;
                           const long long result =
                               r.card.writePage(page, QByteArray::fromHex(value.left(8).toLatin1()));
                           r.saveBound();
                           return result;
                       }));
}

int16_t dc_CheckCard(DC_HANDLE icdev)
{
    return int16_t(run("dc_CheckCard", handleArg(icdev), [&](Reader &r) -> long long {
        // Also powers the chip on first use, through slotCard. Slot errors other than a bad handle
        // all become -1, so the result is -32, -1 or the contact type code.
        const long long e = slotCard(r, icdev);
        if (e == kBadHandle)
            return e;
        if (e)
            return -1;
        return r.card.contactTypeCode();
    }));
}

int16_t dc_verifypin_4442_hex(DC_HANDLE icdev, const char *pin)
{
    return int16_t(pinCommand(icdev, pin, VirtualCard::Sle4442, 6, "dc_verifypin_4442_hex", false));
}

int16_t dc_verifypin_4428_hex(DC_HANDLE icdev, const char *pin)
{
    return int16_t(pinCommand(icdev, pin, VirtualCard::Sle4428, 4, "dc_verifypin_4428_hex", false));
}

int16_t dc_changepin_4442_hex(DC_HANDLE icdev, const char *pin)
{
    return int16_t(pinCommand(icdev, pin, VirtualCard::Sle4442, 6, "dc_changepin_4442_hex", true));
}

int16_t dc_changepin_4428_hex(DC_HANDLE icdev, const char *pin)
{
    return int16_t(pinCommand(icdev, pin, VirtualCard::Sle4428, 4, "dc_changepin_4428_hex", true));
}

int16_t dc_readpin_4442_hex(DC_HANDLE icdev, char *pin)
{
    return int16_t(readPin(icdev, pin, VirtualCard::Sle4442, "dc_readpin_4442_hex"));
}

int16_t dc_readpin_4428_hex(DC_HANDLE icdev, char *pin)
{
    return int16_t(readPin(icdev, pin, VirtualCard::Sle4428, "dc_readpin_4428_hex"));
}

int16_t dc_readpincount_4442(DC_HANDLE icdev)
{
    return int16_t(pinCount(icdev, VirtualCard::Sle4442, "dc_readpincount_4442"));
}

int16_t dc_readpincount_4428(DC_HANDLE icdev)
{
    return int16_t(pinCount(icdev, VirtualCard::Sle4428, "dc_readpincount_4428"));
}

int16_t dc_read_4442_hex(DC_HANDLE icdev, int16_t offset, int16_t count, char *data)
{
    return int16_t(readMemory(icdev, offset, count, data, VirtualCard::Sle4442, "dc_read_4442_hex"));
}

int16_t dc_read_4428_hex(DC_HANDLE icdev, int16_t offset, int16_t count, char *data)
{
    return int16_t(readMemory(icdev, offset, count, data, VirtualCard::Sle4428, "dc_read_4428_hex"));
}

int16_t dc_readprotect_4442_hex(DC_HANDLE icdev, char *data)
{
    // Always covers the whole 32-byte protection area from offset 0. No data bytes are read.
    return int16_t(readProtection(icdev, 0, 32, nullptr, data, VirtualCard::Sle4442, "dc_readprotect_4442_hex"));
}

int16_t dc_readprotect_4428_hex(DC_HANDLE icdev, int16_t offset, int16_t count, char *data, char *protection)
{
    // Checked before run, so a null data buffer returns Malformed without any injected fault or
    // journal line.
    if (!data)
        return int16_t(VirtualCard::Malformed);
    return int16_t(
        readProtection(icdev, offset, count, data, protection, VirtualCard::Sle4428, "dc_readprotect_4428_hex"));
}

int16_t dc_write_4442_hex(DC_HANDLE icdev, int16_t offset, int16_t length, const char *data)
{
    return int16_t(writeMemory(icdev, offset, length, data, VirtualCard::Sle4442, "dc_write_4442_hex"));
}

int16_t dc_write_4428_hex(DC_HANDLE icdev, int16_t offset, int16_t length, const char *data)
{
    return int16_t(writeMemory(icdev, offset, length, data, VirtualCard::Sle4428, "dc_write_4428_hex"));
}

} // extern "C"

// ---------------------------------------------------------------------------
// Control

namespace Dcrf32Control {

namespace {

// Control calls take the same lock as library calls and run configure first, so they see
// devices.ini even before any library call.
template <typename F>
auto locked(F f)
{
    Reader &r = reader();
    QMutexLocker lock(&r.mutex);
    r.configure();
    return f(r);
}

} // namespace

void resetDevice()
{
    Reader &r = reader();
    // faults and journal guard themselves, so they are cleared before the device lock is taken.
    // The state folder stays, and nextHandle keeps counting.
    r.faults.clear();
    r.journal.clear();
    QMutexLocker lock(&r.mutex);
    r.sessions.clear();
    r.card = VirtualCard();
    r.station = NoStation;
    r.boundPath.clear();
    r.printerCards.clear();
    r.fieldOwner.clear();
    r.fedContactless = VirtualCard::Mifare1K;
    r.fedContact = VirtualCard::Sle4442;
    r.ports = {100};
    // The next locked call reads devices.ini again, which may place its card once more.
    r.configured = false;
}

void setStateFolder(const QString &path)
{
    // The reset follows so that the new folder's devices.ini is read at the next call.
    reader().stateFolder.set(path);
    resetDevice();
}

QString readerFolder()
{
    return reader().folder();
}

void setPorts(const QList<int> &ports)
{
    locked([&](Reader &r) { r.ports = ports; return 0; });
}

QList<int> ports()
{
    return locked([](Reader &r) { return r.ports; });
}

void setPrinterCardKinds(VirtualCard::Contactless contactless, VirtualCard::Contact contact)
{
    locked([&](Reader &r) {
        r.fedContactless = contactless;
        r.fedContact = contact;
        return 0;
    });
}

int openHandles()
{
    return locked([](Reader &r) { return r.sessions.size(); });
}

void placeCard(const VirtualCard &card, Station at)
{
    locked([&](Reader &r) { r.setCard(card, at, QString()); return 0; });
}

bool loadCard(const QString &path, Station at)
{
    VirtualCard card;
    // The file is read outside the lock, and an unreadable file leaves the reader as it was. The
    // absolute path is bound, so later writes land on that file even if the working directory
    // changes.
    if (!readCardFile(path, &card))
        return false;
    locked([&](Reader &r) { r.setCard(card, at, QFileInfo(path).absoluteFilePath()); return 0; });
    return true;
}

void moveCard(Station at)
{
    locked([&](Reader &r) {
        // An empty reader ignores moves. Only a station being left is shut down: moving from Both
        // to Contact turns the field off but keeps the slot powered and the chip unlocked.
        if (r.card.isNull())
            return 0;
        if ((r.station & ContactlessStation) && !(at & ContactlessStation))
            r.fieldOff();
        if ((r.station & ContactStation) && !(at & ContactStation))
            r.powerDown();
        r.station = at;
        return 0;
    });
}

VirtualCard takeCard()
{
    return locked([](Reader &r) {
        // The copy is taken first because setCard clears the reader. If the card belonged to the
        // printer, setCard parks it back in the printer, so the caller gets a copy while the
        // printer keeps the card.
        VirtualCard card = r.card;
        r.setCard(VirtualCard(), NoStation, QString());
        return card;
    });
}

VirtualCard card()
{
    return locked([](Reader &r) { return r.card; });
}

Station cardStation()
{
    return locked([](Reader &r) { return r.station; });
}

QList<DeviceCall> journal()
{
    // Returns a snapshot; entries recorded later are not in it.
    return reader().journal.entries();
}

QStringList journalLines()
{
    QStringList lines;
    for (const DeviceCall &call : journal())
        lines << call.line();
    return lines;
}

QStringList journalNames()
{
    QStringList names;
    for (const DeviceCall &call : journal())
        names << call.name;
    return names;
}

void clearJournal()
{
    reader().journal.clear();
}

void failNext(const QString &call, int code, int nth, bool sticky)
{
    reader().faults.failNext(call, code, nth, sticky);
}

void setLatency(const QString &call, int milliseconds)
{
    reader().faults.setLatency(call, milliseconds);
}

void gate(const QString &call, int nth)
{
    reader().faults.gate(call, nth);
}

bool waitForGate(int timeoutMs)
{
    return reader().faults.waitUntilHeld(timeoutMs);
}

void release()
{
    reader().faults.release();
}

void clearFaults()
{
    reader().faults.clear();
}

} // namespace Dcrf32Control
