// The chip write plan against the virtual cards: the input's bytes draw one
// chip job (a card in the station, its write list and a record), which is
// written on the reader stand-in. Either the job is refused and the card is
// as it was, or it is written whole and the card holds what the model of the
// card says (support/ChipCardModel). A job that writes is then stopped at
// each of its writes, and must tell what it wrote and what not.

#include "FuzzApplication.h"
#include "support/ChipJobs.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"

#include "platform/dcrf32/control.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::start();
    Dcrf32Control::setStateFolder(TestHarness::makeFolder(QStringLiteral("devices")));
    AppSettings::setValue(QStringLiteral("SmartCard"), QStringLiteral("Port"), 0);
    AppSettings::remove(QStringLiteral("Application"), QStringLiteral("WriteDebugLog"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BytesDraw draw(data, size);
    const ChipJob job = ChipJobs::generate(draw);
    const ChipJobs::Result result = ChipJobs::run(job);
    if (!result.failure.isEmpty()) {
        std::fprintf(stderr, "The card does not end as the job says or as it was:\n%s\n", qPrintable(result.failure));
        std::abort();
    }
    // A job that writes, stopped at each of its writes: told as it happened.
    const ChipJobs::WriteFaults faults = ChipJobs::runWithWriteFaults(job, draw);
    if (!faults.failure.isEmpty()) {
        std::fprintf(stderr, "A job stopped while writing is not told as it happened:\n%s\n", qPrintable(faults.failure));
        std::abort();
    }
    return 0;
}
