// The floor of kivtool dump: the same bytes as `kivtool dump --format FORMAT`
// (table, csv or json) with its default columns, written by one walk (the
// table a walk more for its column widths) with std::to_chars into 64 KiB
// blocks, with the columns fixed at compile time instead of chosen.
//   dump_floor FORMAT IMAGE > OUTPUT     (prints its processor seconds on standard error)
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "floor_support.hpp"

namespace {

using kiv::sif::FieldKind;
using kiv::sif::kProductFields;
using kiv::sif::ProductField;

std::int64_t valueOf(const floors::Entry& entry, const ProductField& field) {
    const std::uint8_t* at = entry.at + field.storedOffset;
    switch (field.kind) {
        case FieldKind::Int16: return kiv::sif::loadLittle<std::int16_t>(at);
        case FieldKind::Int32: return kiv::sif::loadLittle<std::int32_t>(at);
        case FieldKind::Bitmap: return kiv::sif::loadLittle<std::int64_t>(at);
    }
    return 0;
}

char* writeHex(char* at, std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    *at++ = '0';
    *at++ = 'x';
    for (unsigned i = 0; i < 16; ++i) {
        *at++ = kDigits[(value >> (60U - 4U * i)) & 0xFU];
    }
    return at;
}

char* writeNumber(char* at, std::int64_t value) { return std::to_chars(at, at + 20, value).ptr; }

std::size_t digitsOf(std::int64_t value) {
    char digits[20];
    return static_cast<std::size_t>(writeNumber(digits, value) - digits);
}

const ProductField& field(std::string_view name) {
    for (const ProductField& candidate : kProductFields) {
        if (candidate.name == name) {
            return candidate;
        }
    }
    std::abort();
}

// The table: index, offset, length, key and five fields, right-aligned.
void table(const char* path) {
    static constexpr std::array<std::string_view, 9> kLabels = {"index", "offset", "length", "key", "product",
                                                                "revision", "seats", "expType", "expValue"};
    const std::array<const ProductField*, 5> fields = {&field("productIdentifier"), &field("productRevision"),
                                                       &field("seatNumber"), &field("expirationType"),
                                                       &field("expirationValue")};
    auto valuesOf = [&](const floors::Entry& entry) {
        return std::array<std::int64_t, 9>{entry.index,           entry.offset,          entry.length,
                                           entry.key(),           valueOf(entry, *fields[0]), valueOf(entry, *fields[1]),
                                           valueOf(entry, *fields[2]), valueOf(entry, *fields[3]), valueOf(entry, *fields[4])};
    };
    std::array<std::int64_t, 9> lowest{};
    std::array<std::int64_t, 9> highest{};
    bool any = false;
    floors::walkFile(path, [&](const floors::Entry& entry) {
        const auto values = valuesOf(entry);
        for (std::size_t i = 0; i < values.size(); ++i) {
            lowest[i] = any ? std::min(lowest[i], values[i]) : values[i];
            highest[i] = any ? std::max(highest[i], values[i]) : values[i];
        }
        any = true;
    });
    std::array<std::size_t, 9> widths{};
    floors::Output out;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        widths[i] = any ? std::max({kLabels[i].size(), digitsOf(lowest[i]), digitsOf(highest[i])}) : kLabels[i].size();
        const std::string cell = (i == 0 ? "" : " ") + std::string(widths[i] - kLabels[i].size(), ' ') + std::string(kLabels[i]);
        out.put(cell.data(), cell.size());
    }
    out.put("\n", 1);
    floors::walkFile(path, [&](const floors::Entry& entry) {
        const auto values = valuesOf(entry);
        char* at = out.room(256);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                *at++ = ' ';
            }
            char digits[20];
            const char* end = writeNumber(digits, values[i]);
            const auto length = static_cast<std::size_t>(end - digits);
            if (widths[i] > length) {
                at = std::fill_n(at, widths[i] - length, ' ');
            }
            at = std::copy(static_cast<const char*>(digits), end, at);
        }
        *at++ = '\n';
        out.commit(at);
    });
}

// CSV and JSON: every column, bitmaps in hex (CSV) or as numbers (JSON).
void everyColumn(const char* path, bool json) {
    std::array<std::string, 4 + kProductFields.size()> prefixes;
    const std::array<std::string_view, 4> kPlaces = {"index", "offset", "length", "key"};
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        const std::string name(i < 4 ? kPlaces[i] : kProductFields[i - 4].name);
        prefixes[i] = json ? (i == 0 ? "\"" : ", \"") + name + "\": " : (i == 0 ? "" : ",");
    }
    floors::Output out;
    if (json) {
        out.put("[", 1);
    } else {
        for (std::size_t i = 0; i < prefixes.size(); ++i) {
            const std::string name = (i == 0 ? "" : ",") + std::string(i < 4 ? kPlaces[i] : kProductFields[i - 4].name);
            out.put(name.data(), name.size());
        }
        out.put("\n", 1);
    }
    bool any = false;
    floors::walkFile(path, [&](const floors::Entry& entry) {
        char* at = out.room(2048);
        if (json) {
            at = std::copy_n(entry.index == 0 ? "\n  {" : ",\n  {", entry.index == 0 ? 4 : 5, at);
        }
        const std::int64_t places[4] = {entry.index, entry.offset, entry.length, entry.key()};
        for (std::size_t i = 0; i < prefixes.size(); ++i) {
            at = std::copy(prefixes[i].begin(), prefixes[i].end(), at);
            if (i < 4) {
                at = writeNumber(at, places[i]);
                continue;
            }
            const ProductField& f = kProductFields[i - 4];
            const std::int64_t value = valueOf(entry, f);
            at = !json && f.kind == FieldKind::Bitmap ? writeHex(at, static_cast<std::uint64_t>(value)) : writeNumber(at, value);
        }
        *at++ = json ? '}' : '\n';
        out.commit(at);
        any = true;
    });
    if (json) {
        out.put(any ? "\n]\n" : "]\n", any ? 3 : 2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: dump_floor table|csv|json IMAGE\n", stderr);
        return 2;
    }
    const std::string_view format = argv[1];
    if (format == "table") {
        table(argv[2]);
    } else if (format == "csv" || format == "json") {
        everyColumn(argv[2], format == "json");
    } else {
        return 2;
    }
    floors::reportProcessorTime();
    return 0;
}
