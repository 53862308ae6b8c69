#pragma once

#include <QString>

// A folder that only its user may enter: made with mode 0700 when missing,
// narrowed to 0700 when it exists with other rights, and refused when it is
// a symbolic link, not a folder, or another user's. The folders above it are
// not made.
namespace PrivateFolder {

enum Result { Ready, CannotCreate, NotAFolder, OtherOwner };

Result make(const QString &dir);

} // namespace PrivateFolder
