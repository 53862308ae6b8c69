#pragma once

#include <QString>

// A folder that only its user may enter: made with mode 0700 when missing,
// narrowed to 0700 when it exists with other rights, and refused when it is
// a symbolic link, not a folder, another user's, or cannot be narrowed. The
// folders above it are not made.
namespace PrivateFolder {

enum Result { Ready, CannotCreate, NotAFolder, OtherOwner, CannotNarrow };

Result make(const QString &dir);

// Why a folder was refused, in words for the operator (empty for Ready).
QString reason(Result result);

} // namespace PrivateFolder
