// Product records and SIF entries as JSON, under the Java field names. A
// bitmap is written as its little-endian 64-bit value (a Java long) and read
// as that value, as "0x" and its value in hex, or as 16 hex digits giving
// its bytes in stored order.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sif_image.hpp"

namespace kivtool {

nlohmann::ordered_json recordToJson(const InstallerProductInfo& record);

struct EntryInputError {
    std::string message;  // names the entry index and the field; echoes at most a line of the input
};

// The entries of a JSON text: an array of objects, each with "key",
// optionally "length" (94 or more), and any record field by name; missing
// fields take the record's defaults; "index" and "offset" (which dump
// writes) are ignored. The text is read as it is parsed, without a tree of
// it: a value nested in a field, a name given twice in an entry or a field
// that is not one is refused at once, naming the entry and the field.
// Bitmaps written as 16 hex digits without "0x", which are read as the
// stored bytes ("0300000000000000" is 3) though a reader may take them for
// the value: how many, and the first few, each saying both readings.
struct StoredByteBitmaps {
    std::size_t count = 0;
    std::vector<std::string> first;
};
inline constexpr std::size_t kStoredByteExamples = 3;

std::variant<std::vector<EntryContent>, EntryInputError> entriesFromJson(std::span<const std::uint8_t> text,
                                                                         StoredByteBitmaps* storedBytes = nullptr);

}  // namespace kivtool
