// Warnings of images the library reads but that probably do not say what
// their author meant: each kind with its count and its first few entries,
// said in the same words by check (of an image) and build (of its JSON).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "key_table.hpp"

namespace kivtool {

struct WarningExample {
    std::size_t index = 0;
    std::int64_t offset = 0;
    std::string detail;  // "has length 60", "repeats key 1 of entry 0"
    std::string place;   // where the entry is, when not its byte offset: "line 4" of a JSON input
};

struct ImageWarning {
    std::string kind;  // shortLength, lengthPastEnd, repeatedKey
    std::size_t count = 0;
    std::string what;  // "2 entries have a length below 94, ..."
    std::vector<WarningExample> first;
};

// How many entries each warning shows.
inline constexpr std::size_t kWarningExamples = 3;

// The warning of keys given to more than one entry; `example` describes one.
ImageWarning repeatedKeysWarning(const RepeatedKeys& repeated,
                                 const std::function<WarningExample(const RepeatedKey&)>& example);

// "N entries do" / "1 entry does", as a warning says it.
std::string entriesDo(std::size_t count, const char* one, const char* many);

// One line: what, then the first entries, then how many more.
std::string describeWarning(const ImageWarning& warning);

}  // namespace kivtool
