// Fuzz target for build's JSON reader. The input is the JSON text. Whatever
// it holds, the reader answers without crashing: either an image, which
// walks back to as many entries as were read and which, dumped as JSON and
// read again, gives the very same image; or one refusal of one short line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <variant>

#include "entry_format.hpp"
#include "json_input.hpp"
#include "sif_image.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "build JSON fuzzer: %s\n", what);
    std::abort();
}

// What a refusal may take of a line, the input's excerpts included.
constexpr std::size_t kLongestMessage = 240;
// The largest image built: a "length" may ask for up to 2 GiB of zeros,
// which is right for build and more than the fuzzer's memory.
constexpr std::int64_t kLargestFuzzedImage = std::int64_t{1} << 24;

std::variant<kivtool::JsonImage, kivtool::JsonInputError, kivtool::FileError> read(const std::string& text) {
    std::istringstream in(text);
    return kivtool::imageFromJson(in, "the input", kLargestFuzzedImage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto built = read(std::string(reinterpret_cast<const char*>(data), size));
    if (const auto* refused = std::get_if<kivtool::JsonInputError>(&built)) {
        if (refused->message.empty() || refused->message.size() > kLongestMessage) {
            fault("a refusal is empty or longer than a line");
        }
        if (refused->message.find('\n') != std::string::npos) {
            fault("a refusal spans lines");
        }
        return 0;
    }
    if (!std::holds_alternative<kivtool::JsonImage>(built)) {
        fault("a text in memory could not be read");
    }
    const kivtool::JsonImage& image = std::get<kivtool::JsonImage>(built);
    // The image walks back to its entries; dumped as JSON it builds again.
    std::ostringstream dumped;
    std::size_t seen = 0;
    {
        kivtool::TextOutput text(dumped);
        const auto columns = kivtool::allDumpColumns();
        const kivtool::EntryFormat json(kivtool::EntryFormatKind::Json, {columns.begin(), columns.end()});
        json.begin(text);
        if (kivtool::walkImage(image.image.span(), [&](const kivtool::EntryView& entry) {
                json.entry(text, entry);
                ++seen;
            })) {
            fault("the image built does not walk to its end");
        }
        json.end(text, seen > 0);
    }
    if (seen != image.entries) {
        fault("the image holds another number of entries than were read");
    }
    const auto again = read(dumped.str());
    const auto* rebuilt = std::get_if<kivtool::JsonImage>(&again);
    if (rebuilt == nullptr || rebuilt->image.size() != image.image.size() ||
        !std::equal(image.image.data(), image.image.data() + image.image.size(), rebuilt->image.data())) {
        fault("dump --json of the image builds another image");
    }
    return 0;
}
