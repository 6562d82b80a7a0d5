#include "entry_json.hpp"

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>

#include "product_fields.hpp"

namespace kivtool {

namespace {

void appendFields(nlohmann::ordered_json& out, const InstallerProductInfo& record) {
    for (const ProductField& field : kProductFields) {
        out[std::string(field.name)] = integerValue(record, field);
    }
}

}  // namespace

nlohmann::ordered_json recordToJson(const InstallerProductInfo& record) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    appendFields(out, record);
    return out;
}

nlohmann::ordered_json entryToJson(const SifEntry& entry) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["index"] = entry.index;
    out["offset"] = entry.offset;
    out["length"] = entry.content.length;
    out["key"] = entry.content.key;
    appendFields(out, entry.content.record);
    return out;
}

namespace {

struct Range {
    std::int64_t low;
    std::int64_t high;
};

// An integer JSON value within the range, or a reason why not.
std::variant<std::int64_t, std::string> integerIn(const nlohmann::json& value, Range range) {
    if (!value.is_number_integer()) {
        return std::string("must be an integer, not ") + value.dump();
    }
    bool inRange = false;
    std::int64_t number = 0;
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        inRange = unsignedValue <= static_cast<std::uint64_t>(range.high) &&
                  (range.low <= 0 || unsignedValue >= static_cast<std::uint64_t>(range.low));
        number = static_cast<std::int64_t>(unsignedValue);
    } else {
        number = value.get<std::int64_t>();
        inRange = number >= range.low && number <= range.high;
    }
    if (!inRange) {
        return value.dump() + " is out of range (" + std::to_string(range.low) + " to " + std::to_string(range.high) +
               ")";
    }
    return number;
}

std::optional<int> hexDigit(char c) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
        return c - '0';
    }
    const int lower = std::tolower(static_cast<unsigned char>(c));
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return std::nullopt;
}

// A bitmap: 16 hex digits (bytes in stored order) or an integer, its
// little-endian 64-bit value, signed or unsigned.
std::variant<std::array<std::uint8_t, 8>, std::string> bitmapFrom(const nlohmann::json& value) {
    std::array<std::uint8_t, 8> bytes{};
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() != 16) {
            return "must be 16 hex digits, not " + std::to_string(text.size()) + " characters";
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto high = hexDigit(text[2 * i]);
            const auto low = hexDigit(text[2 * i + 1]);
            if (!high || !low) {
                return "\"" + text + "\" is not 16 hex digits";
            }
            bytes[i] = static_cast<std::uint8_t>(*high * 16 + *low);
        }
        return bytes;
    }
    if (!value.is_number_integer()) {
        return "must be 16 hex digits or an integer, not " + value.dump();
    }
    auto bits =
        value.is_number_unsigned() ? value.get<std::uint64_t>() : static_cast<std::uint64_t>(value.get<std::int64_t>());
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(bits & 0xFFU);
        bits >>= 8U;
    }
    return bytes;
}

Range rangeOf(FieldKind kind) {
    return kind == FieldKind::Int16
               ? Range{std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()}
               : Range{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
}

EntryInputError fieldError(std::size_t index, const std::string& field, const std::string& reason) {
    return {"entry " + std::to_string(index) + ", field \"" + field + "\": " + reason};
}

}  // namespace

std::variant<std::vector<EntryContent>, EntryInputError> entriesFromJson(const nlohmann::json& input) {
    if (!input.is_array()) {
        return EntryInputError{"the input must be a JSON array of entries, not " + std::string(input.type_name())};
    }
    std::vector<EntryContent> entries;
    std::int64_t imageSize = kHeaderSize;
    for (std::size_t index = 0; index < input.size(); ++index) {
        const nlohmann::json& object = input[index];
        if (!object.is_object()) {
            return EntryInputError{"entry " + std::to_string(index) + ": must be a JSON object, not " +
                                   std::string(object.type_name())};
        }
        if (!object.contains("key")) {
            return EntryInputError{"entry " + std::to_string(index) + ", field \"key\": missing"};
        }
        EntryContent entry;
        kivInst_InstallerProductInfo_constructor(&entry.record);
        for (const auto& [name, value] : object.items()) {
            if (name == "index" || name == "offset") {
                continue;  // where dump found the entry; the output decides anew
            }
            if (name == "key" || name == "length") {
                const Range range = name == "key" ? rangeOf(FieldKind::Int32)
                                                  : Range{kEntryFieldsSize, std::numeric_limits<std::int32_t>::max()};
                const auto number = integerIn(value, range);
                if (const auto* reason = std::get_if<std::string>(&number)) {
                    return fieldError(index, name, *reason);
                }
                (name == "key" ? entry.key : entry.length) = static_cast<std::int32_t>(std::get<std::int64_t>(number));
                continue;
            }
            const ProductField* field = findProductField(name);
            if (field == nullptr) {
                return fieldError(index, name, "unknown field");
            }
            if (field->kind == FieldKind::Bitmap) {
                const auto bytes = bitmapFrom(value);
                if (const auto* reason = std::get_if<std::string>(&bytes)) {
                    return fieldError(index, name, *reason);
                }
                setBitmapBytes(entry.record, *field, std::get<std::array<std::uint8_t, 8>>(bytes));
            } else {
                const auto number = integerIn(value, rangeOf(field->kind));
                if (const auto* reason = std::get_if<std::string>(&number)) {
                    return fieldError(index, name, *reason);
                }
                setIntegerValue(entry.record, *field, std::get<std::int64_t>(number));
            }
        }
        imageSize += entry.length;
        if (imageSize > kLargestImage) {
            return fieldError(
                index, "length",
                "the image would exceed " + std::to_string(kLargestImage) + " bytes, more than the library reads");
        }
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace kivtool
