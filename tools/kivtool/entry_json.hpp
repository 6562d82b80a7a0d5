// Product records and SIF entries as JSON, under the Java field names. A
// bitmap is written as its little-endian 64-bit value (a Java long) and read
// as that value or as 16 hex digits giving its bytes in stored order.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

#include "sif_image.hpp"

namespace kivtool {

nlohmann::ordered_json recordToJson(const InstallerProductInfo& record);

// index, offset, length and key, then the record's fields. build reads this
// back: it ignores index and offset.
nlohmann::ordered_json entryToJson(const SifEntry& entry);

struct EntryInputError {
    std::string message;  // names the entry index and the field
};

// A JSON array of entries: each an object with "key", optionally "length"
// (94 or more), and any record field by name; missing fields take the
// record's defaults.
std::variant<std::vector<EntryContent>, EntryInputError> entriesFromJson(const nlohmann::json& input);

}  // namespace kivtool
