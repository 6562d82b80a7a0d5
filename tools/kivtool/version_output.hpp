// The library's version record as text (one field a line) and as JSON under
// the Java field names.
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>

#include "kiveu.h"

namespace kivtool {

void printVersion(std::ostream& out, const KivVersion& version);
nlohmann::ordered_json versionToJson(const KivVersion& version);

}  // namespace kivtool
