#pragma once

#include <QString>

// The reader settings an operation uses, read once on the caller's thread:
// an operation of the dialogs reads them when it starts; a print run takes
// them when it begins and uses them for every card of the run.
struct ChipSettings
{
    int port = 0;            // SmartCard/Port: 0 USB, n serial port COMn
    QString debugLogPath;    // the debug log file while Application/WriteDebugLog is on, else empty

    static ChipSettings current();
};
