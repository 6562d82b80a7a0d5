// build's input: a JSON array of entries under the Java field names, read
// as it comes (never held whole) straight into the SIF image it describes.
// Each entry is an object with "key", optionally "length" (94 or more) and
// any record field by name; missing fields take the record's defaults;
// "index" and "offset" (which dump writes) are ignored. A bitmap is read as
// its 64-bit value, as "0x" and its value in hex, or as 16 hex digits giving
// its bytes in stored order. A value nested in a field, a name given twice
// in an entry or a field that is not one is refused at once, naming the
// entry (its index and line) and the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <variant>
#include <vector>

#include "file_io.hpp"
#include "key_table.hpp"
#include "sif_image.hpp"

namespace kivtool {

// Bitmaps written as 16 hex digits without "0x", which are read as the
// stored bytes ("0300000000000000" is 3) though a reader may take them for
// the value: how many, and the first few, each saying both readings.
struct StoredByteBitmaps {
    std::size_t count = 0;
    std::vector<std::string> first;
};
inline constexpr std::size_t kStoredByteExamples = 3;

// The image, with each entry's key by index and the line each starts on.
struct JsonImage {
    Bytes image;
    std::size_t entries = 0;
    KeyTable keys;
    std::vector<std::uint32_t> lines;
    StoredByteBitmaps storedBytes;
};

struct JsonInputError {
    std::string message;  // names the entry and the field; echoes at most a line of the input
};

// Reads the text of `in`, named `name` in messages of a failed read, into
// an image of at most `largest` bytes (the most a lookup reads; the fuzzer
// keeps its images small).
std::variant<JsonImage, JsonInputError, FileError> imageFromJson(std::istream& in, const std::string& name,
                                                                 std::int64_t largest = kLargestImage);

}  // namespace kivtool
