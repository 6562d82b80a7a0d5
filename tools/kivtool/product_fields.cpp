/*
 * Looks up product fields by name and moves their values between an InstallerProductInfo and
 * 64-bit integers or raw bytes. A ProductField says where in the record the member lies and which
 * kind it is; reads and writes go to the record's memory at that offset, so the field must
 * describe this struct.
 */
#include "product_fields.hpp"

#include <algorithm>
#include <cstring>

#include "product_info/sif/little_endian.hpp"

namespace kivtool {

const ProductField* findProductField(std::string_view name) noexcept {
    const auto* found = std::find_if(kProductFields.begin(), kProductFields.end(),
                                     [name](const ProductField& field) { return field.name == name; });
    return found == kProductFields.end() ? nullptr : found;
}

namespace {

const std::uint8_t* at(const InstallerProductInfo& record, const ProductField& field) noexcept {
    return reinterpret_cast<const std::uint8_t*>(&record) + field.recordOffset;
}
std::uint8_t* at(InstallerProductInfo& record, const ProductField& field) noexcept {
    return reinterpret_cast<std::uint8_t*>(&record) + field.recordOffset;
}

}  // namespace

std::int64_t integerValue(const InstallerProductInfo& record, const ProductField& field) noexcept {
    return valueAt(at(record, field), field.kind);
}

// The value must fit the member's kind, since the casts keep only the low bits: 70000 stored as
// Int16 becomes 4464.
void setIntegerValue(InstallerProductInfo& record, const ProductField& field, std::int64_t value) noexcept {
    switch (field.kind) {
        case FieldKind::Int16: kiv::sif::storeLittle(at(record, field), static_cast<std::int16_t>(value)); break;
        case FieldKind::Int32: kiv::sif::storeLittle(at(record, field), static_cast<std::int32_t>(value)); break;
        case FieldKind::Bitmap: kiv::sif::storeLittle(at(record, field), value); break;
    }
}

std::array<std::uint8_t, 8> bitmapBytes(const InstallerProductInfo& record, const ProductField& field) noexcept {
    std::array<std::uint8_t, 8> bytes{};
    std::memcpy(bytes.data(), at(record, field), bytes.size());
    return bytes;
}

}  // namespace kivtool
