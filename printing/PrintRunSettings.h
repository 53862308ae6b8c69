#pragma once

#include "smartcard/ChipSettings.h"

// The settings a print run depends on, taken once on the GUI thread when it
// begins: every card, copy and retry of the run uses these, whatever is
// saved while it runs (the encoding station's reader port, the data log's
// switches), which reaches the next run.
struct PrintRunSettings
{
    // The reader's port and debug log: the UID reads and the chip writes.
    ChipSettings reader;
    // Application/SaveRaw: the rendered panels also go to bitmap files.
    bool saveRaw = false;
    // The print data log: Application/WriteLog, WriteLogTimeStamp and
    // LogDelimiter.
    bool writeLog = false;
    bool logTimeStamp = true;
    int logDelimiter = 0;

    static PrintRunSettings current();
};
