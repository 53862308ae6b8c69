#pragma once

#include <QString>

// The warning for a file that cannot be opened for writing: titled "Save
// File", text "Cannot write file <path>:\n<error>.", translated, with an OK
// button and no parent.

// Shows it now on the GUI thread; from another thread (the print worker) it
// is queued to the GUI thread and the caller goes on without waiting.
void warnCannotWriteFile(const QString &path, const QString &errorText);
