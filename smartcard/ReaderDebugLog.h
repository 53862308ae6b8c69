#pragma once

#include <QString>

// The card-reader debug log: one line per card-reader library call of the
// reader operations, "[yyyy/MM/dd hh:mm:ss]<tab>message", appended to
// "ScardSDKdebug.log" in the program folder (or, when that cannot be
// written, in the user's data folder) while the setting
// Application/WriteDebugLog is true (read for every line). Keys, PINs and
// sector trailers never reach it: callers pass messages without them.
//
// A file that cannot be opened costs the line; the first such failure of a
// run shows the "Cannot write file" warning (on the GUI thread), later ones
// stay silent.
void writeSdkDebugLog(const QString &message);

QString sdkDebugLogPath();

// Appends one line to the given log file, whatever the setting says (the
// print worker takes the setting and the path on the GUI thread).
void appendSdkDebugLog(const QString &path, const QString &message);

// Lets the next failure warn again (a new run of the program, or a test).
void resetSdkDebugLogWarning();
