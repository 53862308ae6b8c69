/*
 * Holds the fixed tables for the supported card printers: driver names, ribbon types with their
 * codes, panel lists and the feed, eject and reject positions of each type. ribbonCode, inputCode
 * and outputCode turn a dialog's list index into a device code; each rebuilds its table and falls
 * back to a default for an index out of range. enumSupportedPrinters keeps the spooler's printers
 * whose driver name is listed here.
 */
#include "printing/PrinterCatalog.h"

#include "core/AppTranslation.h"
#include "platform/system/spooler.h"

namespace PrinterCatalog {

const QStringList &supportedDrivers()
{
    // Built once on first use.
    static const QStringList drivers{
        "Halvex M41",   "Halvex M41A",   "Halvex M41B",  "Halvex M41C", "Halvex M63",  "Halvex M63D",
        "Halvex M63F",  "Halvex M63G",   "Halvex M63J",  "Halvex M63B", "Halvex M63B-K", "Halvex M75",
        "Halvex M75D",  "Halvex M75K",   "Halvex M75L",  "Halvex M75P", "Halvex M75F", "Halvex M75G",
        "Halvex M75Q",  "Halvex M75J",   "Halvex M75S",  "Halvex M75U", "Halvex M75A", "Halvex M75AK",
        "Halvex M75AL", "Halvex M75B",   "Halvex M75W",  "Halvex M75X", "Halvex M75C", "Halvex M75Y",
        "Halvex M75Z",  "Halvex V18",    "Halvex M87",   "Halvex M92",  "Halvex M96",  "Halvex T140",
        "Halvex T470",  "Halvex T470A",  "Halvex T180",  "Halvex T490", "Halvex V518"};
    return drivers;
}

QVector<Entry> ribbonTypes(int printerCaps)
{
    // Bit 2 set: three ribbons, codes 100, 101 and 1.
    if (printerCaps & 4)
        return {{"YMCK", 100}, {"YMCKK", 101}, {"K", 1}};
    // Codes are not always the index: none has code 9, so index 9 (RYMCK) has code 10 and the
    // later ones shift by one.
    return {{"YMCKO", 0}, {"K", 1},       {"1/2 ymcKO", 2}, {"YMCKOK", 3}, {"KO", 4},
            {QT_TR_NOOP("Gold"), 5},  {QT_TR_NOOP("Silver"), 6},  {QT_TR_NOOP("White"), 7},     {"1/2 ymcKOKO", 8},
            {"RYMCK", 10}, {"UV", 11},    {QT_TR_NOOP("Red"), 12},      {QT_TR_NOOP("Blue"), 13}};
}

int ribbonCode(int printerCaps, int ribbonType)
{
    const QVector<Entry> list = ribbonTypes(printerCaps);
    // Caps 0 and type 9 give 10; caps 4 and type 5 give 0, as that list has three entries.
    return ribbonType >= 0 && ribbonType < list.size() ? list[ribbonType].code : 0;
}

QStringList defaultPanels(int printerCaps)
{
    if (printerCaps & 4)
        return {"YMCK", "YMC", "K"};
    return {"YMCKO", "YMCO", "K", "KO", "YMCK", "YMC"};
}

QStringList panelsForRibbon(const QString &shownText)
{
    // The multi-panel names are compared as they stand, the single-colour names after translation.
    if (shownText == QLatin1String("YMCK"))
        return {"YMCK", "YMC", "K"};
    if (shownText == QLatin1String("RYMCK"))
        return {"RYMCK", "RYMC", "K", "RK", "RYMCK+R", "YMCK+R"};
    if (shownText == QLatin1String("K") || shownText == QLatin1String("KO"))
        return {};
    for (const char *single : {QT_TR_NOOP("Gold"), QT_TR_NOOP("Silver"), QT_TR_NOOP("White"), "UV", QT_TR_NOOP("Red"), QT_TR_NOOP("Blue")}) {
        if (shownText == AppTranslation::translate(QLatin1String(single)))
            return {};
    }
    // Any other text, YMCKO among them, gets the long default list.
    return defaultPanels(0);
}

CardPositions cardPositions(int printerType)
{
    // Texts repeat with different codes: the down slot is 3 as an input but 5 as an output, and
    // card feeder and output hopper are both 0.
    static const Entry frontSlot{QT_TR_NOOP("Front end manual feed slot"), 1};
    static const Entry backSlot{QT_TR_NOOP("Back end manual feed slot"), 2};
    static const Entry feeder{QT_TR_NOOP("Card feeder"), 0};
    static const Entry downFeed{QT_TR_NOOP("Down end manual feed slot"), 3};
    static const Entry hopper{QT_TR_NOOP("Output hopper"), 0};
    static const Entry reject{QT_TR_NOOP("Reject tray"), 3};
    static const Entry keep{QT_TR_NOOP("Do not eject card"), 4};
    static const Entry rejectDown{QT_TR_NOOP("Reject tray (down)"), 5};
    static const Entry frontOut{QT_TR_NOOP("Front end manual feed slot"), 1};
    static const Entry backOut{QT_TR_NOOP("Back end manual feed slot"), 2};
    static const Entry downOut{QT_TR_NOOP("Down end manual feed slot"), 5};

    CardPositions p;
    // Types 0 and 8 have only manual slots: an out-of-range index there gives input 1 and output
    // 2; type 4 gives output 1, all others 0.
    switch (printerType) {
    case 0:
        p.feed = {frontSlot, backSlot};
        p.feedOther = 1;
        p.eject = {backOut, frontOut, keep};
        p.ejectOther = 2;
        // The reject positions are plain texts without codes.
        p.reject = QStringList{QT_TR_NOOP("Back end manual feed slot"), QT_TR_NOOP("Front end manual feed slot")};
        break;
    case 1:
        p.feed = {feeder, backSlot, frontSlot};
        p.eject = {hopper, frontOut, reject, keep};
        p.reject = QStringList{QT_TR_NOOP("Reject tray"), QT_TR_NOOP("Output hopper"), QT_TR_NOOP("Front end manual feed slot")};
        break;
    case 2:
    // Types 2 and 5 share one layout.
    case 5:
        p.feed = {feeder, backSlot};
        p.eject = {hopper, reject, keep};
        p.reject = QStringList{QT_TR_NOOP("Reject tray"), QT_TR_NOOP("Output hopper")};
        break;
    case 3:
        p.feed = {feeder, backSlot, frontSlot};
        p.eject = {hopper, reject, keep};
        p.reject = QStringList{QT_TR_NOOP("Reject tray"), QT_TR_NOOP("Output hopper")};
        break;
    case 4:
        p.feed = {feeder, frontSlot};
        p.eject = {frontOut, reject, keep};
        p.ejectOther = 1;
        p.reject = QStringList{QT_TR_NOOP("Reject tray"), QT_TR_NOOP("Front end manual feed slot")};
        break;
    case 6:
        p.feed = {feeder, backSlot};
        p.eject = {hopper, reject, keep, rejectDown};
        p.reject = QStringList{QT_TR_NOOP("Reject tray"), QT_TR_NOOP("Output hopper"), QT_TR_NOOP("Reject tray (down)")};
        break;
    case 7:
        p.feed = {feeder, backSlot, downFeed};
        p.eject = {hopper, reject, keep, rejectDown};
        p.reject = QStringList{QT_TR_NOOP("Reject tray"), QT_TR_NOOP("Output hopper"), QT_TR_NOOP("Reject tray (down)")};
        break;
    case 8:
        p.feed = {frontSlot, backSlot, downFeed};
        p.feedOther = 1;
        p.eject = {backOut, frontOut, downOut, keep};
        p.ejectOther = 2;
        p.reject = QStringList{QT_TR_NOOP("Back end manual feed slot"), QT_TR_NOOP("Front end manual feed slot"), QT_TR_NOOP("Down end manual feed slot")};
        break;
    default:
        break;
    }
    return p;
}

int inputCode(int printerType, int feedIndex)
{
    const CardPositions p = cardPositions(printerType);
    // Type 4 feed index 1 gives the front slot's 1; index 5 is outside, giving feedOther 0.
    return feedIndex >= 0 && feedIndex < p.feed.size() ? p.feed[feedIndex].code : p.feedOther;
}

int outputCode(int printerType, int ejectIndex)
{
    const CardPositions p = cardPositions(printerType);
    // Type 0 eject index 0 gives the back exit's 2; index 7 gives ejectOther 2 as well.
    return ejectIndex >= 0 && ejectIndex < p.eject.size() ? p.eject[ejectIndex].code : p.ejectOther;
}

int waitConfigId(int printerType, int ejectIndex)
{
    switch (printerType) {
    case 0:
    case 1:
        // Index 0 is the first exit in the eject list: type 1 index 1 is the front slot, 17.
        return ejectIndex == 0 ? 18 : ejectIndex == 1 ? 17 : 0;
    case 2:
    case 3:
    case 5:
    case 6:
        return ejectIndex == 0 ? 18 : 0;
    case 4:
        return ejectIndex == 0 ? 17 : 0;
    case 7:
        // Type 7 index 3 is the lower reject tray, 22; for type 8 the down slot is index 2.
        return ejectIndex == 0 ? 18 : ejectIndex == 3 ? 22 : 0;
    case 8:
        return ejectIndex == 0 ? 18 : ejectIndex == 1 ? 17 : ejectIndex == 2 ? 22 : 0;
    default:
        return 0;
    }
}

bool waitOffered(int printerType, int ejectIndex)
{
    // Offered at index 0 and below on every type, and at index 1 only on type 0, whatever
    // waitConfigId gives.
    return ejectIndex <= 0 || (ejectIndex == 1 && printerType == 0);
}

} // namespace PrinterCatalog

int enumSupportedPrinters(QStringList *printerNames, QStringList *driverNames)
{
    const std::vector<spooler::InstalledPrinter> installed = spooler::installedPrinters();
    // Printers installed but none supported gives 0, not -3012.
    if (installed.empty())
        return -3012;
    int count = 0;
    for (const spooler::InstalledPrinter &p : installed) {
        const QString driver = QString::fromStdU16String(p.driver);
        // The whole driver name must match exactly.
        if (!PrinterCatalog::supportedDrivers().contains(driver, Qt::CaseSensitive))
            continue;
        // Either list may be null and the count still includes the printer; lists are appended to,
        // not cleared.
        if (printerNames)
            printerNames->append(QString::fromStdU16String(p.name).left(255));
        if (driverNames)
            driverNames->append(driver.left(255));
        ++count;
    }
    return count;
}
