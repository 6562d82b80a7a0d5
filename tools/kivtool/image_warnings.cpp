#include "image_warnings.hpp"

#include "messages.hpp"

namespace kivtool {

std::string entriesDo(std::size_t count, const char* one, const char* many) {
    return countOfEntries(count) + " " + (count == 1 ? one : many);
}

ImageWarning repeatedKeysWarning(const RepeatedKeys& repeated,
                                 const std::function<WarningExample(const RepeatedKey&)>& example) {
    ImageWarning warning{"repeatedKey", repeated.count,
                         entriesDo(repeated.count, "repeats", "repeat") +
                             " the key of an earlier entry, and a lookup only ever finds the first",
                         {}};
    for (const RepeatedKey& repeat : repeated.first) {
        warning.first.push_back(example(repeat));
    }
    return warning;
}

std::string describeWarning(const ImageWarning& warning) {
    std::vector<std::string> first;
    for (const WarningExample& example : warning.first) {
        first.push_back("entry " + std::to_string(example.index) + " (" +
                        (example.place.empty() ? "byte " + std::to_string(example.offset) : example.place) + ") " +
                        example.detail);
    }
    return withExamples(warning.what, first, warning.count);
}

}  // namespace kivtool
