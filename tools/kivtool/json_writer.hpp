// JSON as check, diff and version write it: indented by two spaces a level,
// written as it goes, so that nothing is held (records are entry_format's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_output.hpp"

namespace kivtool {

// `text` as a JSON string, quoted; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(std::string_view text);

class JsonWriter {
public:
    explicit JsonWriter(TextOutput& text) noexcept : text_(text) {}

    JsonWriter& object() { return open('{', '}'); }
    JsonWriter& array() { return open('[', ']'); }
    JsonWriter& end();  // of the object or array opened last
    JsonWriter& key(std::string_view name);
    JsonWriter& number(std::int64_t n) { return value(std::to_string(n)); }
    JsonWriter& boolean(bool yes) { return value(yes ? "true" : "false"); }
    JsonWriter& string(std::string_view text) { return value(jsonString(text)); }
    JsonWriter& null() { return value("null"); }
    // Ends the text with a newline, as printed JSON does.
    void finish() { text_.put('\n'); }

private:
    struct Level {
        char closer;
        bool empty = true;
    };
    JsonWriter& open(char opener, char closer);
    JsonWriter& value(std::string_view text);
    void beforeValue();
    void newLine(std::size_t depth);

    TextOutput& text_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace kivtool
