/*
 * Keeps two process-wide function slots, filled by setUidReader and setWorkBuilder, and forwards
 * readCardUid and chipWork to them. While a slot is empty, readCardUid returns kNoReader and
 * chipWork returns an empty ChipWork.
 */
#include "printing/PrintChip.h"

namespace {

// The reader's "open port error": there is no reader to ask.
constexpr int kNoReader = -32;

PrintChip::UidReader &uidReader()
{
    // A function-local static is built on first use, so a setter may run before or after the first
    // read.
    static PrintChip::UidReader reader;
    return reader;
}

PrintChip::WorkBuilder &workBuilder()
{
    static PrintChip::WorkBuilder builder;
    return builder;
}

} // namespace

void PrintChip::setUidReader(UidReader reader)
{
    uidReader() = std::move(reader);
}

void PrintChip::setWorkBuilder(WorkBuilder builder)
{
    workBuilder() = std::move(builder);
}

int PrintChip::readCardUid(const ChipSettings &reader, QString *uid)
{
    return uidReader() ? uidReader()(reader, uid) : kNoReader;
}

ChipWork PrintChip::chipWork(DrawScene *front, const ChipSettings &reader)
{
    // A null front also yields an empty ChipWork, and the builder is not called.
    return workBuilder() && front ? workBuilder()(front, reader) : ChipWork();
}
