// JSON as every kivtool command writes it: indented by two spaces a level,
// written as it goes (a dump of millions of entries is never held), with a
// record's fields always under the Java names and bitmaps as their 64-bit
// value. An object may be kept on one line (dump's entries).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kiveu.h"
#include "text_output.hpp"

namespace kivtool {

// `text` as a JSON string, quoted; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(std::string_view text);

class JsonWriter {
public:
    explicit JsonWriter(TextOutput& text) noexcept : text_(text) {}

    // An object or array, and its end; `oneLine`: its members on one line.
    JsonWriter& object(bool oneLine = false) { return open('{', oneLine); }
    JsonWriter& array() { return open('[', false); }
    JsonWriter& end();
    JsonWriter& key(std::string_view name);
    JsonWriter& number(std::int64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& string(std::string_view text);
    JsonWriter& null();
    // "name": value for each field of the record, in stored order.
    JsonWriter& recordFields(const InstallerProductInfo& record);
    // Ends the text with a newline, as printed JSON does.
    void finish() { text_.put('\n'); }

private:
    struct Level {
        char closer;
        bool oneLine;
        bool empty = true;
    };
    JsonWriter& open(char opener, bool oneLine);
    void beforeValue();
    void newLine(std::size_t depth);

    TextOutput& text_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace kivtool
