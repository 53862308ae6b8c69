#pragma once

// The oracle of the chip write plan: what a card holds after a chip job, as
// the chips and the rule "the whole job or nothing" say, worked out from the
// card's bytes without the writer or its plan. A job that cannot be written
// whole leaves the card as it was (but for the attempt a wrong SLE PIN
// costs); one that can is written as listed: every block, page and row with
// exactly the listed bytes (a tag's lock and one-time bits are OR-ed into
// what the tag holds, and page 2's first two bytes stay), a Mifare sector's
// keys as its trailer lists them, an SLE's PIN as its new-PIN row lists it.

#include "ChipJobs.h"

#include <QByteArray>

struct ChipOutcome
{
    bool written = false;
    VirtualCard card;      // blocks, pages and memory as they must be
    QByteArray pin;        // SLE
    int tries = 0;         // SLE
    QString reason;        // why the model refuses the job (for messages)
};

namespace ChipCardModel {

ChipOutcome expect(const ChipJob &job);
// The job refused: the card as it was.
ChipOutcome refused(const ChipJob &job, const QString &reason);

} // namespace ChipCardModel
