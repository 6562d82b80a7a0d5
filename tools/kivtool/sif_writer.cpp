// Writing SIF images: the tool is the only part of the system that does.
#include "product_fields.hpp"
#include "sif_image.hpp"

namespace kivtool {

namespace {

void put16(std::vector<std::uint8_t>& out, std::int64_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<std::uint8_t>(bits & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(bits >> 8U));
}

void put32(std::vector<std::uint8_t>& out, std::int64_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (unsigned shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((bits >> shift) & 0xFFU));
    }
}

}  // namespace

std::vector<std::uint8_t> encodeImage(std::span<const EntryContent> entries) {
    std::size_t total = kHeaderSize;
    for (const EntryContent& entry : entries) {
        total += static_cast<std::size_t>(entry.length);
    }
    std::vector<std::uint8_t> out(kSifMagic.begin(), kSifMagic.end());
    out.reserve(total);
    for (const std::int32_t word : {1, 0, 0, 0}) {
        put32(out, word);
    }
    for (const EntryContent& entry : entries) {
        const std::size_t start = out.size();
        put32(out, entry.length);
        put32(out, entry.key);
        for (const ProductField& field : kProductFields) {
            switch (field.kind) {
                case FieldKind::Int16: put16(out, integerValue(entry.record, field)); break;
                case FieldKind::Int32: put32(out, integerValue(entry.record, field)); break;
                case FieldKind::Bitmap: {
                    const auto bytes = bitmapBytes(entry.record, field);
                    out.insert(out.end(), bytes.begin(), bytes.end());
                    break;
                }
            }
        }
        out.resize(start + static_cast<std::size_t>(entry.length), 0);
    }
    return out;
}

}  // namespace kivtool
