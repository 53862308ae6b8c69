#pragma once

#include "core/RegularFile.h"

#include <QMap>
#include <QString>
#include <QVariant>

// Reading a settings file in Qt's INI form (the settings file, keys.ini,
// Schema.ini) without ever waiting on it: only a regular file is read,
// opened without blocking, at most MaxBytes of it, and Qt's own INI reader
// parses it through the descriptor that was checked, so that nothing put in
// the file's place after the check is read.
namespace IniFile {

enum Result {
    Read,       // the values were read
    Missing,    // there is no such file
    NotRegular, // a FIFO, a device, a folder (or, refusing links, a link)
    Link,       // a symbolic link, where links are refused
    OtherOwner, // another account's file, where only one's own is read
    TooLarge,   // larger than MaxBytes
    Unreadable, // the system refused to open or read it
};

// Whose file may be read: anyone's, following links (program data such as
// keys.ini), or only a file of this account in the named place itself, no
// link (the user's settings, which can hold keys).
enum Trust { AnyRegularFile, OwnFileOnly };

constexpr qint64 MaxBytes = 8 * 1024 * 1024;

using Values = QMap<QString, QVariant>;

// Reads every key ("Group/Key") of the file into *values (emptied first),
// with text in the given encoding (Qt's INI default when null). For
// anything but Read and Missing, *reason (when given) receives why, in
// words for the operator (English: the caller translates them).
Result read(const QString &path, Trust trust, Values *values, QString *reason = nullptr,
            const char *codec = nullptr);

} // namespace IniFile
