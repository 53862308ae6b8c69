#pragma once

#include "printing/PrintCard.h"
#include "smartcard/ChipSettings.h"

#include <QString>
#include <functional>

class DrawScene;

// Where the print run meets the chip: reading the UID of the card at the
// contactless station before a card that shows it, and the chip writes of a
// card. The card reader side installs the two functions; until then no card
// carries chip work and a UID cannot be read. Both use the reader settings
// the run took when it began.
class PrintChip
{
public:
    // (reader settings, uid) -> the reader's code, 0 with the UID as hex text.
    using UidReader = std::function<int(const ChipSettings &reader, QString *uid)>;
    // The chip work of a card from its front side (GUI thread), run with the
    // given reader settings.
    using WorkBuilder = std::function<ChipWork(DrawScene *front, const ChipSettings &reader)>;

    static void setUidReader(UidReader reader);
    static void setWorkBuilder(WorkBuilder builder);

    static int readCardUid(const ChipSettings &reader, QString *uid);
    static ChipWork chipWork(DrawScene *front, const ChipSettings &reader);
};
