// dump's whole output for an image of many entries, in every format,
// written through the descriptor output kivtool's standard output uses and
// compared byte for byte with what this test formats itself from the
// records it put into the image: several MiB, so that every block boundary
// of the output and every chunk boundary of the read is crossed.

#include <fcntl.h>

#include <functional>
#include <random>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "standard_streams.hpp"
#include "tool/kivtool_run.hpp"

namespace {

using kiv::test::littleEndian;
using kiv::test::SifImageBuilder;
using kiv::test::TempFile;

struct Entry {
    std::int32_t offset;
    std::int32_t length;
    std::int32_t key;
    InstallerProductInfo record;
};

enum class Kind { Number, Bitmap };

// A column as the help lists it: its name, its table label, and its value.
struct Column {
    const char* name;
    const char* label;
    Kind kind;
    std::function<std::int64_t(const Entry&)> value;  // a bitmap: its little-endian value's bits
};

template <class Member>
std::function<std::int64_t(const Entry&)> number(Member InstallerProductInfo::*member) {
    return [member](const Entry& e) { return static_cast<std::int64_t>(e.record.*member); };
}

std::function<std::int64_t(const Entry&)> bitmap(std::uint8_t (InstallerProductInfo::*member)[8]) {
    return [member](const Entry& e) { return static_cast<std::int64_t>(littleEndian(e.record.*member)); };
}

const std::vector<Column>& columns() {
    using P = InstallerProductInfo;
    static const std::vector<Column> all = {
        {"index", "index", Kind::Number, nullptr},
        {"offset", "offset", Kind::Number, [](const Entry& e) { return std::int64_t{e.offset}; }},
        {"length", "length", Kind::Number, [](const Entry& e) { return std::int64_t{e.length}; }},
        {"key", "key", Kind::Number, [](const Entry& e) { return std::int64_t{e.key}; }},
        {"structureSize", "size", Kind::Number, number(&P::structureSize)},
        {"productIdentifier", "product", Kind::Number, number(&P::productIdentifier)},
        {"productRevision", "revision", Kind::Number, number(&P::productRevision)},
        {"productPlatformsControlValue", "platformsCtl", Kind::Number, number(&P::productPlatformsControlValue)},
        {"productPlatformsBitmap", "platforms", Kind::Bitmap, bitmap(&P::productPlatformsBitmap)},
        {"productLocalesControlValue", "localesCtl", Kind::Number, number(&P::productLocalesControlValue)},
        {"productLocalesBitmap", "locales", Kind::Bitmap, bitmap(&P::productLocalesBitmap)},
        {"defaultProductLocaleControlValue", "defLocaleCtl", Kind::Number,
         number(&P::defaultProductLocaleControlValue)},
        {"defaultProductLocaleBitmap", "defLocale", Kind::Bitmap, bitmap(&P::defaultProductLocaleBitmap)},
        {"seatNumber", "seats", Kind::Number, number(&P::seatNumber)},
        {"productAttributesControlValue", "attributesCtl", Kind::Number, number(&P::productAttributesControlValue)},
        {"productAttributesBitmap", "attributes", Kind::Bitmap, bitmap(&P::productAttributesBitmap)},
        {"deliveryMethodsControlValue", "deliveryCtl", Kind::Number, number(&P::deliveryMethodsControlValue)},
        {"deliveryMethodsBitmap", "delivery", Kind::Bitmap, bitmap(&P::deliveryMethodsBitmap)},
        {"expirationType", "expType", Kind::Number, number(&P::expirationType)},
        {"expirationValue", "expValue", Kind::Number, number(&P::expirationValue)},
        {"customerAttributesControlValue", "customerAttrsCtl", Kind::Number,
         number(&P::customerAttributesControlValue)},
        {"customerAttributesBitmap", "customerAttrs", Kind::Bitmap, bitmap(&P::customerAttributesBitmap)},
        {"customerIdentifier", "customer", Kind::Number, number(&P::customerIdentifier)},
        {"oemIdentifier", "oem", Kind::Number, number(&P::oemIdentifier)},
        {"oemRelease", "oemRelease", Kind::Number, number(&P::oemRelease)},
    };
    return all;
}

// The table's default columns.
const std::vector<std::string> kTableColumns = {"index",          "offset",         "length",
                                                "key",            "productIdentifier", "productRevision",
                                                "seatNumber",     "expirationType", "expirationValue"};

std::int64_t valueOf(const Column& column, const Entry& entry, std::size_t index) {
    return column.value ? column.value(entry) : static_cast<std::int64_t>(index);
}

std::string hex(std::int64_t bits) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bits));
    return text;
}

std::string human(const Column& column, std::int64_t value) {
    return column.kind == Kind::Bitmap ? hex(value) : std::to_string(value);
}

std::vector<const Column*> chosen(const std::vector<std::string>& names) {
    std::vector<const Column*> picked;
    for (const std::string& name : names) {
        for (const Column& column : columns()) {
            if (name == column.name) {
                picked.push_back(&column);
            }
        }
    }
    return picked;
}

std::vector<const Column*> everyColumn() {
    std::vector<const Column*> picked;
    for (const Column& column : columns()) {
        picked.push_back(&column);
    }
    return picked;
}

std::string table(const std::vector<Entry>& entries, const std::vector<const Column*>& shown) {
    std::vector<std::size_t> widths;
    for (const Column* column : shown) {
        std::size_t width = std::strlen(column->label);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            width = std::max(width, human(*column, valueOf(*column, entries[i], i)).size());
        }
        widths.push_back(width);
    }
    std::string out;
    auto cell = [&](std::size_t c, const std::string& text) {
        out += (c == 0 ? "" : " ") + std::string(widths[c] - text.size(), ' ') + text;
    };
    for (std::size_t c = 0; c < shown.size(); ++c) {
        cell(c, shown[c]->label);
    }
    out += '\n';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t c = 0; c < shown.size(); ++c) {
            cell(c, human(*shown[c], valueOf(*shown[c], entries[i], i)));
        }
        out += '\n';
    }
    return out;
}

std::string records(const std::vector<Entry>& entries) {
    std::size_t width = 0;
    for (const Column& column : columns()) {
        width = std::max(width, std::strlen(column.name) + 2);
    }
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        for (const Column& column : columns()) {
            const std::string label = std::string(column.name) + ":";
            const std::int64_t value = valueOf(column, entries[i], i);
            out += label + std::string(width - label.size(), ' ') + human(column, value);
            if (column.kind == Kind::Bitmap) {
                out += "  (bytes";
                for (int b = 0; b < 8; ++b) {
                    char text[4];
                    std::snprintf(text, sizeof text, " %02x",
                                  static_cast<unsigned>((static_cast<std::uint64_t>(value) >> (8 * b)) & 0xFFU));
                    out += text;
                }
                out += ')';
            }
            out += '\n';
        }
    }
    return out;
}

std::string json(const std::vector<Entry>& entries) {
    std::string out = "[\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += "  {";
        for (const Column& column : columns()) {
            out += (&column == &columns().front() ? "\"" : ", \"") + std::string(column.name) +
                   "\": " + std::to_string(valueOf(column, entries[i], i));
        }
        out += i + 1 < entries.size() ? "},\n" : "}\n";
    }
    return out + "]\n";
}

std::string csv(const std::vector<Entry>& entries) {
    std::string out;
    for (const Column& column : columns()) {
        out += (&column == &columns().front() ? "" : ",") + std::string(column.name);
    }
    out += '\n';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (const Column& column : columns()) {
            out += (&column == &columns().front() ? "" : ",") + human(column, valueOf(column, entries[i], i));
        }
        out += '\n';
    }
    return out;
}

// Records of every value a field's type holds, the extremes often.
InstallerProductInfo randomRecord(std::mt19937_64& random) {
    auto pick = [&random](auto low, auto high) {
        using T = decltype(low);
        if (random() % 8 == 0) {
            return random() % 2 == 0 ? low : high;
        }
        return static_cast<T>(std::uniform_int_distribution<std::int64_t>(low, high)(random));
    };
    auto small = [&] { return pick(std::int16_t{-32768}, std::int16_t{32767}); };
    auto large = [&] { return pick(std::int32_t{-2147483647 - 1}, std::int32_t{2147483647}); };
    auto fill = [&](std::uint8_t(&bytes)[8]) {
        const std::uint64_t bits = random() % 8 == 0 ? (random() % 2 == 0 ? ~0ULL : 1ULL << 63U) : random();
        for (int b = 0; b < 8; ++b) {
            bytes[b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    };
    InstallerProductInfo p{};
    p.structureSize = large();
    p.productIdentifier = small();
    p.productRevision = large();
    p.productPlatformsControlValue = small();
    fill(p.productPlatformsBitmap);
    p.productLocalesControlValue = small();
    fill(p.productLocalesBitmap);
    p.defaultProductLocaleControlValue = small();
    fill(p.defaultProductLocaleBitmap);
    p.seatNumber = large();
    p.productAttributesControlValue = small();
    fill(p.productAttributesBitmap);
    p.deliveryMethodsControlValue = small();
    fill(p.deliveryMethodsBitmap);
    p.expirationType = small();
    p.expirationValue = large();
    p.customerAttributesControlValue = small();
    fill(p.customerAttributesBitmap);
    p.customerIdentifier = small();
    p.oemIdentifier = small();
    p.oemRelease = small();
    return p;
}

int openOutput(const TempFile& file) {
#ifdef _WIN32
    return ::_open(file.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
#else
    return ::open(file.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
#endif
}

void closeOutput(int fd) {
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
}

// Writes to a file through kivtool's own descriptor output, as its
// standard output does.
std::string dumpThroughADescriptor(std::vector<std::string> args) {
    const TempFile output;
    const int fd = openOutput(output);
    EXPECT_GE(fd, 0);
    args.insert(args.begin(), "kivtool");
    std::vector<const char*> argv;
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    {
        kivtool::DescriptorOutput buffer(fd);
        std::ostream out(&buffer);
        std::istringstream in;
        std::ostringstream err;
        EXPECT_EQ(::kivtool::runKivtool(static_cast<int>(argv.size()), argv.data(), in, out, err), kivtool::kExitOk)
            << err.str();
        EXPECT_EQ(err.str(), "");
    }
    closeOutput(fd);
    return kiv::test::fileText(output.path());
}

// The output block takes single characters, short texts, texts that fill it
// exactly and texts larger than it, in any order, and passes every byte on
// in order.
TEST(KivtoolLargeOutput, TheOutputBlockKeepsEveryByteHoweverItIsWritten) {
    const TempFile output;
    const int fd = openOutput(output);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
        kivtool::DescriptorOutput buffer(fd);
        std::ostream out(&buffer);
        // 65535 and two single characters: the second finds the block full.
        const std::size_t sizes[] = {1, 7, 65536, 70001, 65535, 1, 1, 3, 65528, 1, 200000};
        for (int round = 0; round < 40; ++round) {
            const std::size_t size = sizes[static_cast<std::size_t>(round) % std::size(sizes)];
            std::string text(size, '\0');
            for (std::size_t i = 0; i < size; ++i) {
                text[i] = static_cast<char>('a' + (static_cast<std::size_t>(round) + i) % 26);
            }
            if (size == 1) {
                out.put(text[0]);
            } else {
                out.write(text.data(), static_cast<std::streamsize>(size));
            }
            expected += text;
        }
        out.flush();
        EXPECT_TRUE(out.good());
    }
    closeOutput(fd);
    const std::string written = kiv::test::fileText(output.path());
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the bytes differ from byte "
                                     << std::mismatch(written.begin(), written.end(), expected.begin()).first -
                                            written.begin();
}

TEST(KivtoolLargeOutput, EveryFormatIsWhatTheRecordsSayByteForByte) {
    std::mt19937_64 random(20270103);
    SifImageBuilder image;
    std::vector<Entry> entries;
    std::int32_t offset = 32;
    for (int i = 0; i < 8000; ++i) {
        Entry entry{offset, i % 11 == 0 ? 94 + static_cast<std::int32_t>(random() % 300) : 94,
                    static_cast<std::int32_t>(random()), randomRecord(random)};
        image.entry(entry.key, entry.record, entry.length);
        entries.push_back(entry);
        offset += entry.length;
    }
    const TempFile file(image.bytes());

    struct Case {
        std::vector<std::string> options;
        std::string expected;
    };
    const Case cases[] = {
        {{}, table(entries, chosen(kTableColumns))},
        {{"--all"}, table(entries, everyColumn())},
        {{"--format", "records"}, records(entries)},
        {{"--json"}, json(entries)},
        {{"--format", "csv"}, csv(entries)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "table" : c.options.back());
        ASSERT_GT(c.expected.size(), c.options.empty() ? 500'000U : 2'000'000U) << "large enough to cross many blocks";
        std::vector<std::string> args{"dump"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file.string());
        const std::string out = dumpThroughADescriptor(args);
        ASSERT_EQ(out.size(), c.expected.size());
        // The first byte that differs, with its line, rather than megabytes.
        const auto differs = std::mismatch(out.begin(), out.end(), c.expected.begin());
        if (differs.first != out.end()) {
            const auto at = static_cast<std::size_t>(differs.first - out.begin());
            const std::size_t line = out.rfind('\n', at) == std::string::npos ? 0 : out.rfind('\n', at) + 1;
            ADD_FAILURE() << "byte " << at << " differs, in the line\n"
                          << out.substr(line, out.find('\n', at) - line) << "\nwhere the records say\n"
                          << c.expected.substr(line, c.expected.find('\n', at) - line);
        }
    }
}

}  // namespace
