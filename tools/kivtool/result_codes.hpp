// Names of the library's result codes, for messages such as
// "KIV_ERR_NOT_FOUND (16): no entry carries key 42".
#pragma once

#include <string>

#include "kiveu.h"

namespace kivtool {

// "KIV_ERR_NOT_FOUND (16)"; an unknown code as "result (N)".
std::string resultLabel(KivResult result);

}  // namespace kivtool
