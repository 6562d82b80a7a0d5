// The page's way into kivtool: the same command line, run in-process on
// files in the module's memory file system, with what it writes returned
// as one JSON object. The page thus checks, dumps, looks up and builds with
// kivtool's own code, and says what kivtool says, in the same words.
#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.hpp"

namespace {

std::string jsonText(const std::string& bytes) {
    return nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// `argumentsJson`: the arguments after "kivtool", as a JSON array of
// strings; `inputPath`: the file standard input reads ("" for none).
// Returns {"status": N, "out": "...", "err": "..."} in a block the caller
// frees with free().
extern "C" EMSCRIPTEN_KEEPALIVE char* kiveu_web_run(const char* argumentsJson, const char* inputPath) {
    std::string result;
    try {
        const nlohmann::json parsed = nlohmann::json::parse(argumentsJson);
        std::vector<std::string> arguments{"kivtool"};
        for (const auto& argument : parsed) {
            arguments.push_back(argument.get<std::string>());
        }
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments) {
            pointers.push_back(argument.c_str());
        }
        std::ifstream file;
        std::istringstream nothing;
        if (inputPath != nullptr && *inputPath != '\0') {
            file.open(inputPath, std::ios::binary);
        }
        std::istream& in = file.is_open() ? static_cast<std::istream&>(file) : nothing;
        std::ostringstream out;
        std::ostringstream err;
        const int status = kivtool::runKivtool(static_cast<int>(pointers.size()), pointers.data(), in, out, err);
        result = "{\"status\": " + std::to_string(status) + ", \"out\": " + jsonText(out.str()) +
                 ", \"err\": " + jsonText(err.str()) + "}";
    } catch (const std::exception& failure) {
        result = "{\"status\": 2, \"out\": \"\", \"err\": " + jsonText(std::string("kivtool: error: ") + failure.what()) +
                 "}";
    }
    char* copy = static_cast<char*>(std::malloc(result.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, result.c_str(), result.size() + 1);
    }
    return copy;
}
