#include "product_fields.hpp"

#include <algorithm>
#include <cstring>

namespace kivtool {

#define KIVTOOL_FIELD(member, kind)                                      \
    ProductField {                                                       \
#member, FieldKind::kind, offsetof(InstallerProductInfo, member) \
    }

const std::array<ProductField, kProductFieldCount> kProductFields = {
    KIVTOOL_FIELD(structureSize, Int32),
    KIVTOOL_FIELD(productIdentifier, Int16),
    KIVTOOL_FIELD(productRevision, Int32),
    KIVTOOL_FIELD(productPlatformsControlValue, Int16),
    KIVTOOL_FIELD(productPlatformsBitmap, Bitmap),
    KIVTOOL_FIELD(productLocalesControlValue, Int16),
    KIVTOOL_FIELD(productLocalesBitmap, Bitmap),
    KIVTOOL_FIELD(defaultProductLocaleControlValue, Int16),
    KIVTOOL_FIELD(defaultProductLocaleBitmap, Bitmap),
    KIVTOOL_FIELD(seatNumber, Int32),
    KIVTOOL_FIELD(productAttributesControlValue, Int16),
    KIVTOOL_FIELD(productAttributesBitmap, Bitmap),
    KIVTOOL_FIELD(deliveryMethodsControlValue, Int16),
    KIVTOOL_FIELD(deliveryMethodsBitmap, Bitmap),
    KIVTOOL_FIELD(expirationType, Int16),
    KIVTOOL_FIELD(expirationValue, Int32),
    KIVTOOL_FIELD(customerAttributesControlValue, Int16),
    KIVTOOL_FIELD(customerAttributesBitmap, Bitmap),
    KIVTOOL_FIELD(customerIdentifier, Int16),
    KIVTOOL_FIELD(oemIdentifier, Int16),
    KIVTOOL_FIELD(oemRelease, Int16),
};

#undef KIVTOOL_FIELD

const ProductField* findProductField(std::string_view name) noexcept {
    const auto* found = std::find_if(kProductFields.begin(), kProductFields.end(),
                                     [name](const ProductField& field) { return field.name == name; });
    return found == kProductFields.end() ? nullptr : found;
}

namespace {

const unsigned char* at(const InstallerProductInfo& record, const ProductField& field) noexcept {
    return reinterpret_cast<const unsigned char*>(&record) + field.offset;
}
unsigned char* at(InstallerProductInfo& record, const ProductField& field) noexcept {
    return reinterpret_cast<unsigned char*>(&record) + field.offset;
}

}  // namespace

std::int64_t integerValue(const InstallerProductInfo& record, const ProductField& field) noexcept {
    switch (field.kind) {
        case FieldKind::Int16: {
            std::int16_t value = 0;
            std::memcpy(&value, at(record, field), sizeof value);
            return value;
        }
        case FieldKind::Int32: {
            std::int32_t value = 0;
            std::memcpy(&value, at(record, field), sizeof value);
            return value;
        }
        case FieldKind::Bitmap: {
            std::uint64_t value = 0;
            const auto bytes = bitmapBytes(record, field);
            for (std::size_t i = bytes.size(); i-- > 0;) {
                value = (value << 8U) | bytes[i];
            }
            return static_cast<std::int64_t>(value);
        }
    }
    return 0;
}

void setIntegerValue(InstallerProductInfo& record, const ProductField& field, std::int64_t value) noexcept {
    switch (field.kind) {
        case FieldKind::Int16: {
            const auto narrow = static_cast<std::int16_t>(value);
            std::memcpy(at(record, field), &narrow, sizeof narrow);
            break;
        }
        case FieldKind::Int32: {
            const auto narrow = static_cast<std::int32_t>(value);
            std::memcpy(at(record, field), &narrow, sizeof narrow);
            break;
        }
        case FieldKind::Bitmap: {
            std::array<std::uint8_t, 8> bytes{};
            auto bits = static_cast<std::uint64_t>(value);
            for (auto& byte : bytes) {
                byte = static_cast<std::uint8_t>(bits & 0xFFU);
                bits >>= 8U;
            }
            setBitmapBytes(record, field, bytes);
            break;
        }
    }
}

std::array<std::uint8_t, 8> bitmapBytes(const InstallerProductInfo& record, const ProductField& field) noexcept {
    std::array<std::uint8_t, 8> bytes{};
    std::memcpy(bytes.data(), at(record, field), bytes.size());
    return bytes;
}

void setBitmapBytes(InstallerProductInfo& record, const ProductField& field,
                    const std::array<std::uint8_t, 8>& bytes) noexcept {
    std::memcpy(at(record, field), bytes.data(), bytes.size());
}

}  // namespace kivtool
