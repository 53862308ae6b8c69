// The library calls of the card printer device.

#include "Device.h"
#include "hvxprinter.h"

#include <QImage>
#include <QJsonArray>

#include <cstring>

using namespace hvxprinter;
using namespace hvxprinter::detail;

namespace {

// Result codes the calls return besides 0 for success. A few checks below return their codes
// inline.
constexpr uint32_t kParameterError = 0x12003;
constexpr uint32_t kInvalidCommand = 0x12002;
constexpr uint32_t kNoCardInside = 0x12007;
constexpr uint32_t kNoMagneticModule = 0x11005;
constexpr uint32_t kTracksEmpty = 0x11001;
constexpr uint32_t kNo600Dpi = 0x11008;

uint32_t load32(const uint8_t *p)
{
    // Little-endian whatever the host's byte order: bytes 01 02 03 04 give 0x04030201.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t load16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint64_t load64(const uint8_t *p)
{
    // The low word comes first, as in load32.
    return uint64_t(load32(p)) | uint64_t(load32(p + 4)) << 32;
}

const uint8_t *address(const uint8_t *record, int offset)
{
    // The record holds a 64-bit little-endian address in the caller's memory, which is turned back
    // into a pointer here. readPanel rejects only a null one.
    return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(load64(record + offset)));
}

// One image of a print call, checked.
struct Panel
{
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    const uint8_t *pixels = nullptr;
};

// 0 and the panel (pixels null for a missing image), or the parameter error.
uint32_t readPanel(const uint8_t *record, Panel *panel)
{
    // A null record and an all-zero record both mean the slot has no image. Both return 0 and
    // leave panel->pixels null.
    if (!record)
        return 0;
    static const uint8_t zero[HVX_IMAGE_RECORD_SIZE] = {};
    if (std::memcmp(record, zero, sizeof zero) == 0)
        return 0;
    // Only 32-bit images carrying the expected tag are taken.
    if (load32(record + HVX_IMAGE_OFF_TAG) != HVX_IMAGE_TAG || load16(record + HVX_IMAGE_OFF_BITS) != 32)
        return kParameterError;
    const uint32_t w = load32(record + HVX_IMAGE_OFF_WIDTH);
    const uint32_t h = load32(record + HVX_IMAGE_OFF_HEIGHT);
    const uint32_t bpl = load32(record + HVX_IMAGE_OFF_BYTES_PER_LINE);
    const uint8_t *pixels = address(record, HVX_IMAGE_OFF_PIXELS);
    // Each line needs at least 4 bytes per pixel, so a width of 100 needs a bytesPerLine of 400 or
    // more. Sizes above 20000 are refused before this test, so 4 * w cannot overflow.
    if (w == 0 || h == 0 || w > 20000 || h > 20000 || bpl < 4 * w || !pixels)
        return kParameterError;
    // The panel is filled only on success; on an error it keeps its defaults.
    panel->width = int(w);
    panel->height = int(h);
    panel->bytesPerLine = int(bpl);
    panel->pixels = pixels;
    return 0;
}

QString hex(uint32_t v)
{
    // hex(255) gives "0xff", with no padding.
    return QStringLiteral("0x") + QString::number(v, 16);
}

// Where a card goes for an output code of the configuration block.
QString outputName(int code)
{
    // Code 4 and any unknown code give an empty name.
    switch (code) {
    case 0: return QStringLiteral("output hopper");
    case 1: return QStringLiteral("front manual feed slot");
    case 2: return QStringLiteral("back manual feed slot");
    case 3: return QStringLiteral("reject tray");
    case 5: return QStringLiteral("down exit");
    default: return QString(); // 4: the card stays in the printer
    }
}

void saveImage(const QString &folder, const QString &name, const Panel &panel, const QString &format)
{
    // "none" writes no file, but the image still appears in the card's journal entry.
    if (format == QLatin1String("none"))
        return;
    // The caller's pixels are copied here; nothing of them is kept.
    const QImage image = QImage(panel.pixels, panel.width, panel.height, panel.bytesPerLine,
                                QImage::Format_ARGB32_Premultiplied)
                             .copy();
    if (format == QLatin1String("bmp")) {
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".bmp"), "BMP");
        return;
    }
    // Quality 80 gives the fastest zlib level that still compresses.
    const int quality = format == QLatin1String("png") ? -1 : 80;
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG", quality);
}

bool inAlphabet(const QString &track, ushort low, ushort high)
{
    // An empty track has no characters and so passes. The calls reject tracks that are all empty
    // separately.
    for (const QChar c : track) {
        if (c.unicode() < low || c.unicode() > high)
            return false;
    }
    return true;
}

} // namespace

extern "C" {

HVX_API uint32_t HVX_PR_PrintOneCard2W(const hvx_char *printerName, const void *sides, const void *config,
                                       uint32_t reserved)
{
    // Every path below returns through call.finish.
    Call call("HVX_PR_PrintOneCard2W", printerName, 0);
    const auto *record = static_cast<const uint8_t *>(sides);
    const auto *block = static_cast<const uint8_t *>(config);
    // The arguments are logged only when both pointers are set. A null pointer is refused below
    // with the parameter error.
    if (record && block)
        call.setArgs(QStringLiteral("sides=%1 next=%2 resolution=%3 reserved=%4")
                         .arg(hex(block[2]))
                         .arg(record[HVX_SIDES_OFF_NEXT_SIDE])
                         .arg(block[13])
                         .arg(reserved));
    Printer *printer = call.printer();
    // The checks run in this order: refusal, the printer's error status, the records, the 600 dpi
    // choice, each image slot, then feeding a card. The first check that fails decides the code.
    if (const uint32_t refused = call.refusal())
        return call.finish(refused);
    if (printer->status)
        return call.finish(printer->status);
    // block[2], the sides value, must be nonzero, and the record must state its own size.
    if (!record || !block || load32(record + HVX_SIDES_OFF_SIZE) != HVX_SIDES_RECORD_SIZE || block[2] == 0)
        return call.finish(kParameterError);
    // block[13] equal to 1 asks for 300x600, which needs resolutionChoice 1.
    if (block[13] == 1 && printer->setup.resolutionChoice != 1)
        return call.finish(kNo600Dpi);
    Panel panels[HVX_SIDES_IMAGE_SLOTS];
    for (int slot = 0; slot < HVX_SIDES_IMAGE_SLOTS; ++slot) {
        // The first slot with a bad image decides the error, before any card is fed.
        if (const uint32_t error = readPanel(address(record, HVX_SIDES_OFF_IMAGE(slot)), &panels[slot]))
            return call.finish(error);
    }

    Device &device = call.device();
    if (const uint32_t error = device.feed(*printer))
        return call.finish(error);
    // feed succeeded, so a card is inside. printCalls tells the first call on this card from the
    // second.
    Card &card = *printer->card;
    ++card.printCalls;

    // Each call on a card stores its block under a new name: config-1.bin, then config-2.bin.
    // HVX_CONFIG_SIZE bytes are copied from block, and the result of the write is ignored.
    const QString configName = QStringLiteral("config-%1.bin").arg(++card.configCount);
    devicekit::writeFile(card.folder + QLatin1Char('/') + configName,
                         QByteArray(reinterpret_cast<const char *>(block), HVX_CONFIG_SIZE));

    // The first call of a card prints its first face; a second call (after
    // "another side follows") the other one.
    static const char *const panelNames[] = {"color", "black", "overlay"};
    QJsonObject images;
    for (int slot = 0; slot < HVX_SIDES_IMAGE_SLOTS; ++slot) {
        const Panel &panel = panels[slot];
        if (!panel.pixels)
            continue;
        // Slots 3 and up are back panels, and on a second call on the card every panel is named
        // back. So slot 4 gives "back-black", and slot 1 on a second call does too.
        const bool back = slot >= 3 || card.printCalls > 1;
        const QString name = QStringLiteral("%1-%2").arg(back ? QStringLiteral("back") : QStringLiteral("front"),
                                                         QLatin1String(panelNames[slot % 3]));
        saveImage(card.folder, name, panel, device.imageFormat);
        // The journal keeps only each image's width and height.
        images.insert(name, QJsonArray{panel.width, panel.height});
    }

    const bool anotherSide = record[HVX_SIDES_OFF_NEXT_SIDE] == 1;
    QJsonObject entry;
    entry.insert(QStringLiteral("call"), QStringLiteral("print"));
    entry.insert(QStringLiteral("sides"), block[2]);
    entry.insert(QStringLiteral("anotherSideFollows"), anotherSide);
    entry.insert(QStringLiteral("orientation"), block[0]);
    entry.insert(QStringLiteral("ribbon"), block[1]);
    entry.insert(QStringLiteral("autoDetectRibbon"), block[15] != 0);
    entry.insert(QStringLiteral("panelsFront"), block[3]);
    entry.insert(QStringLiteral("panelsBack"), block[4]);
    entry.insert(QStringLiteral("rotate"), block[7]);
    entry.insert(QStringLiteral("mirror"), block[16]);
    entry.insert(QStringLiteral("resolution"),
                 block[13] == 1 ? QStringLiteral("300x600") : QStringLiteral("300x300"));
    entry.insert(QStringLiteral("images"), images);
    entry.insert(QStringLiteral("config"), configName);
    card.calls.append(entry);
    // The card's JSON is rewritten after each call, listing all of the card's calls so far.
    device.writeCardJson(*printer);

    // A card is finished only when no other side follows; otherwise it stays inside for the next
    // print call.
    if (!anotherSide) {
        // A nonzero block[12] sends the card to the preset output without waiting. Otherwise
        // block[10] picks the place, and block[11] equal to 1 asks to wait.
        if (block[12]) {
            device.finishCard(*printer, QStringLiteral("preset output"), false);
        } else {
            const QString destination = outputName(block[10]);
            // Output code 4 gives no name, so the card stays inside.
            if (!destination.isEmpty())
                device.finishCard(*printer, destination, block[11] == 1);
        }
    }
    return call.finish(0);
}

HVX_API uint32_t HVX_PR_ExecCommandW(const hvx_char *printerName, uint32_t command)
{
    // The command also goes to Call as its third argument, where the print call passes 0.
    Call call("HVX_PR_ExecCommandW", printerName, command);
    call.setArgs(QStringLiteral("command=%1").arg(command));
    Printer *printer = call.printer();
    if (const uint32_t refused = call.refusal())
        return call.finish(refused);
    Device &device = call.device();

    // Each eject lists the command number, where the card goes and whether finishCard is asked to
    // wait. For example, command 1 goes to the output hopper without waiting, and command 4 goes
    // to the hopper or back slot with waiting.
    struct Eject
    {
        uint32_t command;
        const char *destination;
        bool wait;
    };
    static const Eject ejects[] = {
        {1, "output hopper", false},          {4, "output hopper or back slot", true},
        {8, "front manual feed slot", true},  {12, "down exit", true},
        {9, "front manual feed slot", false}, {6, "reject tray", false},
        {7, "down exit", false},              {1901, "preset output", false},
    };

    // Adds an entry to the card inside and rewrites its JSON. With no card inside, it does
    // nothing.
    auto record = [&](const QString &what) {
        if (!printer->card)
            return;
        QJsonObject entry;
        entry.insert(QStringLiteral("call"), what);
        entry.insert(QStringLiteral("command"), int(command));
        printer->card->calls.append(entry);
        device.writeCardJson(*printer);
    };

    switch (command) {
    case 50: // clear the error status
        // Only the status changes: no card moves and nothing is journaled.
        printer->status = 0;
        return call.finish(0);
    case 21: // cancel: clear the error; a card inside goes to the reject tray
        printer->status = 0;
        record(QStringLiteral("cancel"));
        // finishCard runs whether or not a card is inside, and the error status is not checked
        // first.
        device.finishCard(*printer, QStringLiteral("reject tray"), false);
        return call.finish(0);
    case 22:   // reject a card still inside
    case 1902: // release the card from the encoder to the reject tray
        // Unlike the ejects below, these commands do not look at the error status.
        if (!printer->card)
            return call.finish(kNoCardInside);
        record(QStringLiteral("reject"));
        device.finishCard(*printer, QStringLiteral("reject tray"), false);
        return call.finish(0);
    case 2:
    case 3: {
        if (printer->status)
            return call.finish(printer->status);
        if (const uint32_t error = device.feed(*printer))
            return call.finish(error);
        record(QStringLiteral("move"));
        // After a successful feed the card is moved: 3 sends it to the contactless station, 2 to
        // the contact station.
        device.moveCard(*printer, command == 3 ? Station::Contactless : Station::Contact);
        return call.finish(0);
    }
    default:
        break;
    }

    // Any command not handled above is looked up in ejects. The error status is checked before the
    // presence of a card.
    for (const Eject &e : ejects) {
        if (e.command != command)
            continue;
        if (printer->status)
            return call.finish(printer->status);
        if (!printer->card)
            return call.finish(kNoCardInside);
        record(QStringLiteral("eject"));
        device.finishCard(*printer, QString::fromLatin1(e.destination), e.wait);
        return call.finish(0);
    }
    // A number found nowhere, such as 5, gives kInvalidCommand.
    return call.finish(kInvalidCommand);
}

HVX_API uint32_t HVX_PR_EncodeTrackW(const hvx_char *printerName, uint32_t highCoercivity, const hvx_char *track1,
                                     const hvx_char *track2, const hvx_char *track3, uint32_t flags)
{
    Call call("HVX_PR_EncodeTrackW", printerName, highCoercivity);
    const QString tracks[3] = {Device::fromUtf16(track1, 511), Device::fromUtf16(track2, 511),
                               Device::fromUtf16(track3, 511)};
    // Track contents never reach the journal: only their lengths.
    call.setArgs(QStringLiteral("hico=%1 %2 %3 %4 flags=%5")
                     .arg(highCoercivity)
                     .arg(devicekit::masked(QStringLiteral("track1"), tracks[0]),
                          devicekit::masked(QStringLiteral("track2"), tracks[1]),
                          devicekit::masked(QStringLiteral("track3"), tracks[2]))
                     .arg(flags));
    Printer *printer = call.printer();
    if (const uint32_t refused = call.refusal())
        return call.finish(refused);
    if (printer->status)
        return call.finish(printer->status);
    // The checks run in this order: refusal, status, magnetic module, all tracks empty, then the
    // alphabets of tracks 1, 2 and 3, each with its own code. A card is fed only once all of them
    // pass.
    if (!printer->setup.magnetic)
        return call.finish(kNoMagneticModule);
    // An empty track on its own is allowed; one filled track is enough.
    if (tracks[0].isEmpty() && tracks[1].isEmpty() && tracks[2].isEmpty())
        return call.finish(kTracksEmpty);
    // Track 1 takes the 64 characters from blank to '_', tracks 2 and 3 the
    // 16 from '0' to '?'.
    if (!inAlphabet(tracks[0], 0x20, 0x5F))
        return call.finish(0x11002);
    if (!inAlphabet(tracks[1], 0x30, 0x3F))
        return call.finish(0x11003);
    if (!inAlphabet(tracks[2], 0x30, 0x3F))
        return call.finish(0x11004);

    Device &device = call.device();
    if (const uint32_t error = device.feed(*printer))
        return call.finish(error);
    Card &card = *printer->card;
    QString text = QStringLiteral("coercivity: ") + (highCoercivity ? QStringLiteral("HICO") : QStringLiteral("LOCO"))
                   + QLatin1Char('\n');
    for (int i = 0; i < 3; ++i)
        text += QStringLiteral("track%1: ").arg(i + 1) + tracks[i] + QLatin1Char('\n');
    // The card folder's tracks.txt holds the track text as given and is replaced whole on each
    // encode call. The result of the write is ignored.
    devicekit::writeFile(card.folder + QStringLiteral("/tracks.txt"), text.toUtf8());
    QJsonObject entry;
    entry.insert(QStringLiteral("call"), QStringLiteral("encode"));
    // The journal entry names only the coercivity, not the tracks.
    entry.insert(QStringLiteral("coercivity"), highCoercivity ? QStringLiteral("HICO") : QStringLiteral("LOCO"));
    card.calls.append(entry);
    device.writeCardJson(*printer);
    return call.finish(0);
}

HVX_API uint32_t HVX_PR_GetPrinterInfoW(const hvx_char *printerName, uint32_t id, hvx_char *buffer)
{
    Call call("HVX_PR_GetPrinterInfoW", printerName, id);
    call.setArgs(QStringLiteral("id=%1").arg(id));
    Printer *printer = call.printer();
    if (const uint32_t refused = call.refusal())
        return call.finish(refused);
    // A null buffer is refused only after the refusal check, so a refused call reports its own
    // code instead.
    if (!buffer)
        return call.finish(kParameterError);
    long long value = 0;
    switch (id) {
    case HVX_INFO_CARD_READER:
        // The value is 0 without a reader, 9 when the card sits at the contact station, and 1
        // otherwise.
        value = !printer->setup.cardReader ? 0
                : printer->card && printer->card->station == Station::Contact ? 9
                                                                               : 1;
        break;
    case HVX_INFO_CAPABILITIES: value = printer->setup.capabilities; break;
    case HVX_INFO_TYPE: value = printer->setup.type; break;
    case HVX_INFO_RESOLUTION: value = printer->setup.resolutionChoice; break;
    default: return call.finish(kParameterError);
    }
    // The number is written as UTF-16 with a terminating zero, so the buffer needs room for up to
    // 64 units. For example, the value 9 writes "9" and then 0, two units.
    const QString text = QString::number(value).left(63);
    std::memcpy(buffer, text.utf16(), size_t(text.size()) * sizeof(hvx_char));
    buffer[text.size()] = 0;
    return call.finish(0);
}

HVX_API uint32_t HVX_PR_GetPrinterConfigW(const hvx_char *printerName, uint32_t id, uint32_t *value)
{
    Call call("HVX_PR_GetPrinterConfigW", printerName, id);
    call.setArgs(QStringLiteral("id=%1").arg(id));
    Printer *printer = call.printer();
    if (const uint32_t refused = call.refusal())
        return call.finish(refused);
    // Only ids already in the printer's config can be read; the Set call below never adds one.
    if (!value || !printer->config.contains(id))
        return call.finish(kParameterError);
    *value = printer->config.value(id);
    return call.finish(0);
}

HVX_API uint32_t HVX_PR_SetPrinterConfigW(const hvx_char *printerName, uint32_t id, uint32_t value)
{
    Call call("HVX_PR_SetPrinterConfigW", printerName, id);
    call.setArgs(QStringLiteral("id=%1 value=%2").arg(id).arg(value));
    Printer *printer = call.printer();
    if (const uint32_t refused = call.refusal())
        return call.finish(refused);
    if (!printer->config.contains(id))
        return call.finish(kParameterError);
    // Each change is saved right away through saveConfig.
    printer->config[id] = value;
    call.device().saveConfig(*printer);
    return call.finish(0);
}

HVX_API uint32_t HVX_PR_GetPrinterStatusW(const hvx_char *printerName, uint32_t *status)
{
    Call call("HVX_PR_GetPrinterStatusW", printerName, 0);
    // A call that fails (no such printer, a failed exchange) reports no
    // status; a printer in an error state reports that error.
    const uint32_t refused = call.refusal();
    // A refused call returns its refusal and leaves *status untouched. Otherwise the printer's
    // status is both the result and *status, and a null status pointer is allowed.
    const bool answered = refused == 0;
    // call.printer() is asked only once the call was not refused.
    const uint32_t result = answered ? call.printer()->status : refused;
    if (status && answered)
        *status = result;
    call.setArgs(answered ? QStringLiteral("status=%1").arg(hex(result)) : QStringLiteral("no answer"));
    return call.finish(result);
}

} // extern "C"
