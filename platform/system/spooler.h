// The print spooler's list of installed printer queues, each with its driver
// name. By default it lists the printers of the card printer device (its
// devices.ini) followed by one printer of another make, "Office Laser" on
// "Generic PCL"; tests may put their own list in its place.
#pragma once

#include <string>
#include <vector>

#if defined(__GNUC__)
#define TOMBRA_SYSTEM_API __attribute__((visibility("default")))
#else
#define TOMBRA_SYSTEM_API
#endif

namespace spooler {

struct InstalledPrinter
{
    std::u16string name;
    std::u16string driver;
};

// The installed printers in the spooler's order.
TOMBRA_SYSTEM_API std::vector<InstalledPrinter> installedPrinters();
// Replaces the list until resetInstalledPrinters().
TOMBRA_SYSTEM_API void setInstalledPrinters(const std::vector<InstalledPrinter> &printers);
TOMBRA_SYSTEM_API void resetInstalledPrinters();

} // namespace spooler
