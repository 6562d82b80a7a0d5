#include "json_writer.hpp"

#include <nlohmann/json.hpp>

#include "product_fields.hpp"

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

// What comes before a value: nothing after a key; else the separator from
// the member before, and in an indented level a new line.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) {
        return;
    }
    Level& level = levels_.back();
    if (!level.empty) {
        text_.put(level.oneLine ? ", " : ",");
    }
    if (!level.oneLine) {
        newLine(levels_.size());
    }
    level.empty = false;
}

JsonWriter& JsonWriter::open(char opener, bool oneLine) {
    beforeValue();
    text_.put(opener);
    levels_.push_back({opener == '{' ? '}' : ']', oneLine});
    return *this;
}

JsonWriter& JsonWriter::end() {
    const Level level = levels_.back();
    levels_.pop_back();
    if (!level.empty && !level.oneLine) {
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

JsonWriter& JsonWriter::number(std::int64_t value) {
    beforeValue();
    text_.putInteger(value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    beforeValue();
    text_.put(value ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    beforeValue();
    text_.put(jsonString(text));
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    text_.put("null");
    return *this;
}

JsonWriter& JsonWriter::recordFields(const InstallerProductInfo& record) {
    for (const ProductField& field : kProductFields) {
        key(field.name).number(integerValue(record, field));
    }
    return *this;
}

}  // namespace kivtool
