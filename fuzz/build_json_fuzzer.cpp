// Fuzz target for build's JSON reader. The input is the JSON text. Whatever
// it holds, the reader answers without crashing: either entries, which
// build an image that the walk reads back entry for entry, or one refusal
// of one short line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <variant>

#include "entry_json.hpp"
#include "sif_image.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "build JSON fuzzer: %s\n", what);
    std::abort();
}

// The entry's key, length and record as a lookup of its key would copy it.
kivtool::EntryContent decodeContent(const kivtool::EntryView& entry) noexcept {
    kivtool::EntryContent content{entry.key(), entry.length, InstallerProductInfo{}};
    kiv::sif::decodeEntry(entry.at, content.record);
    return content;
}

// What a refusal may take of a line, the input's excerpts included.
constexpr std::size_t kLongestMessage = 240;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read = kivtool::entriesFromJson(std::span<const std::uint8_t>(data, size));
    if (const auto* refused = std::get_if<kivtool::EntryInputError>(&read)) {
        if (refused->message.empty() || refused->message.size() > kLongestMessage) {
            fault("a refusal is empty or longer than a line");
        }
        if (refused->message.find('\n') != std::string::npos) {
            fault("a refusal spans lines");
        }
        return 0;
    }
    const auto& entries = std::get<std::vector<kivtool::EntryContent>>(read);
    const std::vector<std::uint8_t> image = kivtool::encodeImage(entries);
    std::size_t seen = 0;
    const auto walkFault = kivtool::walkImage(image, [&](const kivtool::EntryView& view) {
        if (seen >= entries.size()) {
            fault("the image holds more entries than were read");
        }
        const kivtool::EntryContent back = decodeContent(view);
        const kivtool::EntryContent& given = entries[seen];
        if (back.key != given.key || back.length != given.length) {
            fault("an entry's key or length did not survive the image");
        }
        for (const auto& field : kiv::sif::kProductFields) {
            const auto* a = reinterpret_cast<const std::uint8_t*>(&back.record) + field.recordOffset;
            const auto* b = reinterpret_cast<const std::uint8_t*>(&given.record) + field.recordOffset;
            if (std::memcmp(a, b, field.memberSize) != 0) {
                fault("a field did not survive the image");
            }
        }
        ++seen;
    });
    if (walkFault || seen != entries.size()) {
        fault("the image built from the entries does not walk back to them");
    }
    return 0;
}
