// Texts of the system's error codes, as the system's message table gives
// them: one line, no trailing line break; empty for a code without text.
// Tests may put their own table in place of the built-in one.
#pragma once

#include "spooler.h"

#include <cstdint>
#include <map>
#include <string>

namespace sysmessages {

TOMBRA_SYSTEM_API std::u16string systemMessageText(uint32_t code);
TOMBRA_SYSTEM_API void setSystemMessageTexts(const std::map<uint32_t, std::u16string> &texts);
TOMBRA_SYSTEM_API void resetSystemMessageTexts();

} // namespace sysmessages
