// Names of the library's result codes, for messages such as
// "KIV_ERR_NOT_FOUND (16): no entry carries key 42".
#pragma once

#include <cstdint>
#include <string>

#include "kiveu.h"

namespace kivtool {

// "KIV_ERR_NOT_FOUND", as the library names it; an unknown code as
// "unknown result code".
const char* resultName(KivResult result) noexcept;

// "KIV_ERR_NOT_FOUND (16)"; an unknown code as "unknown result code (N)".
std::string resultLabel(KivResult result);

// What the code means for a lookup of `key` in `file`, e.g. "no entry
// carries key 42".
std::string resultMessage(KivResult result, const std::string& file, std::int32_t key);

}  // namespace kivtool
