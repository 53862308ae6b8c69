#pragma once

#include "printing/PrintCard.h"

#include <QString>
#include <functional>

class DrawScene;

// Where the print run meets the chip: reading the UID of the card at the
// contactless station before a card that shows it, and the chip writes of a
// card. The card reader side installs the two functions; until then no card
// carries chip work and a UID cannot be read.
class PrintChip
{
public:
    // (port, uid) -> the reader's code, 0 with the UID as hex text.
    using UidReader = std::function<int(int port, QString *uid)>;
    // The chip work of a card from its front side (GUI thread).
    using WorkBuilder = std::function<ChipWork(DrawScene *front)>;

    static void setUidReader(UidReader reader);
    static void setWorkBuilder(WorkBuilder builder);

    static int readCardUid(int port, QString *uid);
    static ChipWork chipWork(DrawScene *front);
};
