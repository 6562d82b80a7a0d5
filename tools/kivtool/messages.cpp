#include "messages.hpp"

#include <nlohmann/json.hpp>

#include <cstring>

namespace kivtool {

std::string inputName(std::string_view name) {
    return name == "-" ? std::string("standard input") : std::string(name);
}

std::string excerptOf(std::string_view text, Excerpt kind, std::size_t most) {
    std::string_view shown = text;
    if (text.size() > most) {
        std::size_t cut = most - 3;
        // Back to the first byte of a UTF-8 sequence: never half a character.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
            --cut;
        }
        shown = text.substr(0, cut);
    }
    if (kind == Excerpt::Number) {
        return shown.size() < text.size() ? std::string(shown) + "... (" + std::to_string(text.size()) + " digits)"
                                          : std::string(text);
    }
    std::string quoted =
        nlohmann::json(std::string(shown)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (shown.size() < text.size()) {
        quoted.insert(quoted.size() - 1, "...");
        quoted += " (" + std::to_string(text.size()) + " characters)";
    }
    return quoted;
}

std::string systemReason(int error) {
    return error == 0 ? std::string() : std::string(std::strerror(error));
}

std::string countOf(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace kivtool
