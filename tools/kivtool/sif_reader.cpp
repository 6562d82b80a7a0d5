// Reading a SIF image entry by entry. The library's parser only answers with
// a table or a result code; this walk also says where each entry starts and
// where and why an image goes wrong.
#include <cstring>
#include <map>
#include <string>

#include "product_fields.hpp"
#include "result_codes.hpp"
#include "sif_image.hpp"

namespace kivtool {

namespace {

std::int32_t read32(std::span<const std::uint8_t> image, std::int64_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8U) | image[static_cast<std::size_t>(at + i)];
    }
    return static_cast<std::int32_t>(value);
}

std::int16_t read16(std::span<const std::uint8_t> image, std::int64_t at) {
    const auto low = image[static_cast<std::size_t>(at)];
    const auto high = image[static_cast<std::size_t>(at + 1)];
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8U)));
}

InstallerProductInfo decodeFields(std::span<const std::uint8_t> image, std::int64_t at) {
    InstallerProductInfo record;
    kivInst_InstallerProductInfo_constructor(&record);
    for (const ProductField& field : kProductFields) {
        switch (field.kind) {
            case FieldKind::Int16: setIntegerValue(record, field, read16(image, at)); break;
            case FieldKind::Int32: setIntegerValue(record, field, read32(image, at)); break;
            case FieldKind::Bitmap: {
                std::array<std::uint8_t, 8> bytes{};
                std::memcpy(bytes.data(), image.data() + at, bytes.size());
                setBitmapBytes(record, field, bytes);
                break;
            }
        }
        at += static_cast<std::int64_t>(storedSize(field.kind));
    }
    return record;
}

std::optional<SifFinding> headerFault(std::span<const std::uint8_t> image) {
    const auto size = static_cast<std::int64_t>(image.size());
    if (size < kHeaderSize) {
        return SifFinding{size, std::nullopt,
                          "the image is " + std::to_string(size) + " bytes, shorter than the 32-byte header",
                          KIV_ERR_BUFFER};
    }
    for (std::size_t i = 0; i < kSifMagic.size(); ++i) {
        if (image[i] != static_cast<std::uint8_t>(kSifMagic[i])) {
            return SifFinding{static_cast<std::int64_t>(i), std::nullopt,
                              "the first 16 bytes are not the SIF magic \"Tarvo KIV SIF   \"", KIV_ERR_MAGIC};
        }
    }
    constexpr std::int32_t expected[3] = {1, 0, 0};
    for (int word = 0; word < 3; ++word) {
        const std::int64_t at = 16 + 4 * word;
        const std::int32_t value = read32(image, at);
        if (value != expected[word]) {
            return SifFinding{at, std::nullopt,
                              "format word " + std::to_string(word + 1) + " is " + std::to_string(value) + ", not " +
                                  std::to_string(expected[word]) + " (the words must be 1, 0, 0)",
                              KIV_ERR_VERSION};
        }
    }
    return std::nullopt;
}

}  // namespace

std::string describeFinding(const SifFinding& finding) {
    std::string text = "byte " + std::to_string(finding.offset);
    if (finding.entryIndex) {
        text += ", entry " + std::to_string(*finding.entryIndex);
    }
    text += ": " + finding.message;
    if (finding.result != KIV_OK) {
        text += " (every lookup answers " + resultLabel(finding.result) + ")";
    }
    return text;
}

SifWalk walkImage(std::span<const std::uint8_t> image) {
    SifWalk walk;
    walk.fault = headerFault(image);
    if (walk.fault) {
        return walk;
    }
    const auto size = static_cast<std::int64_t>(image.size());
    std::map<std::int32_t, std::size_t> firstWithKey;
    std::int64_t at = kHeaderSize;
    for (std::size_t index = 0; at < size; ++index) {
        const std::int64_t left = size - at;
        const std::string entryName = "entry " + std::to_string(index);
        if (left < 4) {
            walk.fault = SifFinding{at, index,
                                    std::to_string(left) + " stray byte" + (left == 1 ? "" : "s") +
                                        " after the last entry, too few for an entry's length",
                                    KIV_ERR_BUFFER};
            break;
        }
        const std::int32_t length = read32(image, at);
        if (length <= 0) {
            walk.fault = SifFinding{at, index,
                                    entryName + " has length " + std::to_string(length) +
                                        "; a length must be positive to reach the next entry",
                                    KIV_ERR_BUFFER};
            break;
        }
        if (left < kEntryFieldsSize) {
            walk.fault = SifFinding{
                at, index,
                entryName + " is cut short: " + std::to_string(left) + " bytes are left of the 94 its fields need",
                KIV_ERR_BUFFER};
            break;
        }
        SifEntry entry{index, at, EntryContent{read32(image, at + 4), length, decodeFields(image, at + 8)}};
        if (length < kEntryFieldsSize) {
            walk.warnings.push_back({at, index,
                                     entryName + " has length " + std::to_string(length) +
                                         ", below 94: the next entry starts inside its fields",
                                     KIV_OK});
        } else if (length > left) {
            walk.warnings.push_back({at, index,
                                     entryName + " has length " + std::to_string(length) + " but only " +
                                         std::to_string(left) + " bytes are left in the image",
                                     KIV_OK});
        }
        const auto [first, inserted] = firstWithKey.emplace(entry.content.key, index);
        if (!inserted) {
            walk.warnings.push_back({at, index,
                                     entryName + " carries key " + std::to_string(entry.content.key) + ", as entry " +
                                         std::to_string(first->second) + " does: only the first is ever found",
                                     KIV_OK});
        }
        walk.entries.push_back(entry);
        at += length;
    }
    return walk;
}

}  // namespace kivtool
