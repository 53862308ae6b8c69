/*
 * Serves the spooler's printer list and the system message texts from two overridable tables that
 * share one mutex. Each reader returns the table a setter stored, or else a built-in default. The
 * matching reset drops the stored table, so the default applies again.
 */
#include "messages.h"
#include "spooler.h"

#include "../hvxprinter/control.h"

#include <mutex>
#include <optional>

namespace {

std::mutex s_mutex;
std::optional<std::vector<spooler::InstalledPrinter>> s_printers;
std::optional<std::map<uint32_t, std::u16string>> s_texts;

// Texts used while no table has been set. A code that is missing here yields an empty string.
const std::map<uint32_t, std::u16string> &builtInTexts()
{
    static const std::map<uint32_t, std::u16string> texts{
        {2, u"The system cannot find the file specified."},
        {5, u"Access is denied."},
        {6, u"The handle is invalid."},
        {21, u"The device is not ready."},
        {31, u"A device attached to the system is not functioning."},
        {87, u"The parameter is incorrect."},
        {122, u"The data area passed to a system call is too small."},
        {1223, u"The operation was canceled by the user."},
        {1722, u"The RPC server is unavailable."},
        {1801, u"The printer name is invalid."},
    };
    return texts;
}

} // namespace

namespace spooler {

std::vector<InstalledPrinter> installedPrinters()
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // A stored list is copied out under the lock. The default below is built afresh on every
        // call, outside the lock, and is never stored.
        if (s_printers)
            return *s_printers;
    }
    std::vector<InstalledPrinter> list;
    for (const hvxprinter::PrinterSetup &p : hvxprinter::printers())
        list.push_back({p.name, p.driver});
    list.push_back({u"Office Laser", u"Generic PCL"});
    return list;
}

void setInstalledPrinters(const std::vector<InstalledPrinter> &printers)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_printers = printers;
}

void resetInstalledPrinters()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_printers.reset();
}

} // namespace spooler

namespace sysmessages {

std::u16string systemMessageText(uint32_t code)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // The reference may point into s_texts, so both the lookup and the copy returned below must
    // happen while the lock is still held.
    const std::map<uint32_t, std::u16string> &texts = s_texts ? *s_texts : builtInTexts();
    const auto it = texts.find(code);
    return it == texts.end() ? std::u16string() : it->second;
}

void setSystemMessageTexts(const std::map<uint32_t, std::u16string> &texts)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_texts = texts;
}

void resetSystemMessageTexts()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_texts.reset();
}

} // namespace sysmessages
