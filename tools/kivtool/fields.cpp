#include "fields.hpp"

#include <algorithm>
#include <array>

#include "messages.hpp"

namespace kivtool {

namespace {

struct Label {
    std::string_view name;
    std::string_view label;
};

constexpr std::array<Label, kProductFields.size()> kFieldLabels = {{
    {"structureSize", "size"},
    {"productIdentifier", "product"},
    {"productRevision", "revision"},
    {"productPlatformsControlValue", "platformsCtl"},
    {"productPlatformsBitmap", "platforms"},
    {"productLocalesControlValue", "localesCtl"},
    {"productLocalesBitmap", "locales"},
    {"defaultProductLocaleControlValue", "defLocaleCtl"},
    {"defaultProductLocaleBitmap", "defLocale"},
    {"seatNumber", "seats"},
    {"productAttributesControlValue", "attributesCtl"},
    {"productAttributesBitmap", "attributes"},
    {"deliveryMethodsControlValue", "deliveryCtl"},
    {"deliveryMethodsBitmap", "delivery"},
    {"expirationType", "expType"},
    {"expirationValue", "expValue"},
    {"customerAttributesControlValue", "customerAttrsCtl"},
    {"customerAttributesBitmap", "customerAttrs"},
    {"customerIdentifier", "customer"},
    {"oemIdentifier", "oem"},
    {"oemRelease", "oemRelease"},
}};

std::array<DumpColumn, 4 + kProductFields.size()> makeColumns() {
    std::array<DumpColumn, 4 + kProductFields.size()> columns{{
        {"index", "index", ColumnSource::Index, nullptr},
        {"offset", "offset", ColumnSource::Offset, nullptr},
        {"length", "length", ColumnSource::Length, nullptr},
        {"key", "key", ColumnSource::Key, nullptr},
    }};
    for (std::size_t i = 0; i < kProductFields.size(); ++i) {
        const ProductField& field = kProductFields[i];
        const auto* label = std::find_if(kFieldLabels.begin(), kFieldLabels.end(),
                                         [&](const Label& l) { return l.name == field.name; });
        columns[4 + i] = {field.name, label != kFieldLabels.end() ? label->label : field.name, ColumnSource::Field,
                          &field};
    }
    return columns;
}

const std::array<DumpColumn, 4 + kProductFields.size()> kColumns = makeColumns();

}  // namespace

const ProductField* findProductField(std::string_view name) noexcept {
    const auto* found = std::find_if(kProductFields.begin(), kProductFields.end(),
                                     [name](const ProductField& field) { return field.name == name; });
    return found == kProductFields.end() ? nullptr : found;
}

std::span<const DumpColumn> allDumpColumns() noexcept {
    return kColumns;
}

std::vector<DumpColumn> defaultTableColumns() {
    std::vector<DumpColumn> columns;
    for (const std::string_view name : {"index", "offset", "length", "key", "productIdentifier", "productRevision",
                                        "seatNumber", "expirationType", "expirationValue"}) {
        columns.push_back(*std::find_if(kColumns.begin(), kColumns.end(),
                                        [&](const DumpColumn& column) { return column.name == name; }));
    }
    return columns;
}

std::variant<std::vector<DumpColumn>, std::string> dumpColumnsNamed(std::string_view list) {
    std::vector<DumpColumn> columns;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view name = list.substr(start, comma - start);
        const auto* found = std::find_if(kColumns.begin(), kColumns.end(), [&](const DumpColumn& column) {
            return column.name == name || column.label == name;
        });
        if (found == kColumns.end()) {
            std::vector<std::string> names;
            for (const DumpColumn& column : kColumns) {
                names.emplace_back(column.name);
            }
            return (name.empty() ? std::string("an empty name") : excerptOf(name)) + " is not a column" +
                   nearestNameHint(name, names);
        }
        columns.push_back(*found);
        start = comma + 1;
    }
    return columns;
}

}  // namespace kivtool
