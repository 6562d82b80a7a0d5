#include "messages.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/result_codes.hpp"
#include "json_writer.hpp"

namespace kivtool {

std::string inputName(std::string_view name) {
    return name == "-" ? std::string("standard input") : std::string(name);
}

namespace {

// Back to the first byte of a UTF-8 sequence: never half a character.
std::size_t characterStart(std::string_view text, std::size_t cut) {
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    return cut;
}

}  // namespace

std::string excerptOf(std::string_view text, Excerpt kind, std::size_t most) {
    if (kind == Excerpt::Number) {
        if (text.size() <= most) {
            return std::string(text);
        }
        return std::string(text.substr(0, characterStart(text, most - 3))) + "... (" + std::to_string(text.size()) +
               " digits)";
    }
    // A text is measured as it is shown, escapes and all: a control character
    // takes six columns, so a cut by bytes alone could run far past a line.
    std::string quoted = jsonString(text);
    if (quoted.size() <= most + 2) {
        return quoted;
    }
    std::size_t cut = characterStart(text, std::min(text.size(), most - 3));
    quoted = jsonString(text.substr(0, cut));
    while (cut > 0 && quoted.size() > most - 3 + 2) {
        cut = characterStart(text, cut - 1);
        quoted = jsonString(text.substr(0, cut));
    }
    quoted.insert(quoted.size() - 1, "...");
    quoted += " (" + std::to_string(text.size()) + " characters)";
    return quoted;
}

namespace {

// Edits (a letter added, dropped or changed, two swapped) from a to b,
// letters compared without case.
std::size_t editDistance(std::string_view a, std::string_view b) {
    auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The order matters: the row from two letters back must be saved before `previous` is
        // overwritten. Only the swap case needs it.
        before = previous;
        previous = row;
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            // Two neighbouring letters swapped cost one edit, not two: "lokoup" is 1 away from
            // "lookup".
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
    }
    return row[b.size()];
}

}  // namespace

std::string nearestNameHint(std::string_view given, const std::vector<std::string>& known) {
    const std::string* nearest = nullptr;
    std::size_t best = 0;
    for (const std::string& name : known) {
        // Near enough: a third of the name's letters at most, and never all.
        const std::size_t most = std::max<std::size_t>(1, name.size() / 3);
        if (given.size() + most < name.size() || name.size() + most < given.size()) {
            continue;  // the lengths alone differ by more
        }
        const std::size_t distance = editDistance(given, name);
        if (distance <= most && (nearest == nullptr || distance < best)) {
            nearest = &name;
            best = distance;
        }
    }
    if (nearest == nullptr || best == 0) {
        return {};
    }
    return " (did you mean " + *nearest + "?)";
}

std::string withExamples(std::string what, const std::vector<std::string>& first, std::size_t count) {
    what += ":";
    const char* separator = " ";
    for (const std::string& example : first) {
        what += separator + example;
        separator = "; ";
    }
    // `count` is the full number, of which `first` holds only some: a count of 5 with 3 examples
    // ends in "; and 2 more".
    if (count > first.size()) {
        what += "; and " + std::to_string(count - first.size()) + " more";
    }
    return what;
}

std::string resultLabel(KivResult result) {
    return std::string(kiv_result_name(result)) + " (" + std::to_string(result) + ")";
}

std::string resultMessage(KivResult result, const std::string& file, std::int32_t key) {
#define KIVTOOL_RESULT_MEANING(name, meaning) \
    case name: text = meaning; break;
    std::string text = "the call failed";
    switch (result) {
        KIV_RESULT_CODES(KIVTOOL_RESULT_MEANING)
        default: break;
    }
#undef KIVTOOL_RESULT_MEANING
    for (const auto& [placeholder, value] : {std::pair{"{file}", file}, std::pair{"{key}", std::to_string(key)}}) {
        for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
            text.replace(at, std::strlen(placeholder), value);
        }
    }
    return text;
}

std::string countOf(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace kivtool
