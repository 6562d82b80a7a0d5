#include "result_names.hpp"

#include "common/result_codes.hpp"

namespace kivtool {

const char* resultName(KivResult result) noexcept {
    return kiv_result_name(result);
}

namespace {

const char* resultMeaning(KivResult result) noexcept {
#define KIVTOOL_RESULT_MEANING(name, meaning) \
    case name: return meaning;
    switch (result) {
        KIV_RESULT_CODES(KIVTOOL_RESULT_MEANING)
        default: return "the call failed";
    }
#undef KIVTOOL_RESULT_MEANING
}

void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    // The search resumes after the inserted value, so a file itself named {file} is not expanded
    // again, which would never end.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

std::string resultLabel(KivResult result) {
    return std::string(resultName(result)) + " (" + std::to_string(result) + ")";
}

std::string resultMessage(KivResult result, const std::string& file, std::int32_t key) {
    std::string text = resultMeaning(result);
    replaceAll(text, "{file}", file);
    replaceAll(text, "{key}", std::to_string(key));
    return text;
}

}  // namespace kivtool
