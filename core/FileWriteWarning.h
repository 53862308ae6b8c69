#pragma once

#include <QString>

class QFile;

// The warning for a file that cannot be opened for writing: titled "Save
// File", text "Cannot write file <path>:\n<error>.", translated, with an OK
// button and no parent.

// Shows it now on the GUI thread; from another thread (the print worker) it
// is queued to the GUI thread and the caller goes on without waiting.
void warnCannotWriteFile(const QString &path, const QString &errorText);

// The same for a file that cannot be read: titled "Load File", text "Cannot
// read file <path>:\n<error>.".
void warnCannotReadFile(const QString &path, const QString &errorText);

// Opens a file of the program's data (the style sheet, a translation table)
// for reading, only when it is a regular file (RegularFile::open). A file
// that is not there is no fault: false, without a word. Anything else in
// its place that cannot be read so (a FIFO, a device, a folder, a link to
// one or to nothing) is told with warnCannotReadFile, and false.
bool openProgramData(const QString &path, QFile *file);
