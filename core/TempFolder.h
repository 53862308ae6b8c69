#pragma once

#include <QString>

// The program's private temporary folder "Halvex": $XDG_RUNTIME_DIR/Halvex
// when that variable is set, else <temp>/Halvex-<uid>. It is created with
// mode 0700 and refused when it is a symbolic link or belongs to another user.
namespace TempFolder {

// The folder's path, created when needed; empty when it cannot be used.
QString path();

// Whether a file of the folder, by its name, is one the program makes
// there: the camera's photos, the raw print panels and the copies of a
// document's pictures.
bool isProgramFile(const QString &name);

// Deletes the regular files directly inside the folder that the program
// made there (isProgramFile); nothing else, not a file someone put there.
// Returns the number of files removed.
int clear();

} // namespace TempFolder
