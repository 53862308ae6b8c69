#pragma once

// The printer stand-in of a test: a fresh state folder of the test's own
// and the printers configured in it. The reader follows the printer's
// folder unless a test gives it one.

#include "platform/hvxprinter/control.h"
#include "TestHarness.h"

#include <string>
#include <vector>

namespace DeviceFolder {

// A printer of devices.ini by queue name, driver, type and capability bits;
// everything else as a new entry has it.
inline hvxprinter::PrinterSetup printer(const std::u16string &name, const std::u16string &driver, int type,
                                        uint32_t capabilities = 1)
{
    hvxprinter::PrinterSetup p;
    p.name = name;
    p.driver = driver;
    p.type = type;
    p.capabilities = capabilities;
    return p;
}

// An empty "devices" folder: the printer starts afresh there and, without
// a devices.ini, writes its default printers at the first call.
inline void fresh()
{
    hvxprinter::setStateFolder(TestHarness::makeFolder(QStringLiteral("devices")).toStdString());
}

// An empty "devices" folder holding these printers.
inline void fresh(const std::vector<hvxprinter::PrinterSetup> &printers)
{
    fresh();
    hvxprinter::configure(printers);
}

} // namespace DeviceFolder
