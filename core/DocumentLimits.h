#pragma once

#include "core/DataCipher.h"

#include <QtGlobal>

// The size limits of a card document file. They are known below the
// document layer, so that what is placed on a card is held to them as it is
// placed, not only when the document is saved.
namespace DocumentLimits {

// The largest card document file that is read or written.
constexpr qint64 MaxFileSize = 64LL * 1024 * 1024;
// The largest text a card document file unpacks to.
constexpr qint64 MaxTextSize = DataCipher::MaxPlainSize;

} // namespace DocumentLimits
