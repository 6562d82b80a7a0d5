#include "json_writer.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace kivtool {

std::string jsonString(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonWriter::newLine(std::size_t depth) {
    text_.put('\n');
    for (std::size_t i = 0; i < depth; ++i) {
        text_.put("  ");
    }
}

// What comes before a value: nothing after a key; else the comma after the
// member before, and a new line.
void JsonWriter::beforeValue() {
    if (std::exchange(afterKey_, false) || levels_.empty()) {
        return;
    }
    if (!levels_.back().empty) {
        text_.put(',');
    }
    newLine(levels_.size());
    levels_.back().empty = false;
}

JsonWriter& JsonWriter::open(char opener, char closer) {
    beforeValue();
    text_.put(opener);
    levels_.push_back({closer});
    return *this;
}

JsonWriter& JsonWriter::end() {
    const Level level = levels_.back();
    levels_.pop_back();
    if (!level.empty) {
        newLine(levels_.size());
    }
    text_.put(level.closer);
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    text_.put('"');
    text_.put(name);  // the names kivtool writes need no escape
    text_.put("\": ");
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    beforeValue();
    text_.put(text);
    return *this;
}

}  // namespace kivtool
