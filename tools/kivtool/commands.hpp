// kivtool's subcommands. Each writes its answer to `out` and one line per
// failure or warning to `err`, and returns the exit status.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace kivtool {

struct LookupOptions {
    std::string file;
    std::int32_t key = 0;
    bool json = false;
};

struct DumpOptions {
    std::string file;
    bool json = false;
};

struct CheckOptions {
    std::string file;
    bool strict = false;  // warnings fail the check too
};

struct BuildOptions {
    std::string input;
    std::string output;
    bool force = false;
    bool strict = false;  // refuse keys given twice
};

enum class CipherDirection { Encrypt, Decrypt };

int runVersion(bool json, std::ostream& out, std::ostream& err);
int runLookup(const LookupOptions& options, std::ostream& out, std::ostream& err);
int runDump(const DumpOptions& options, std::ostream& out, std::ostream& err);
int runCheck(const CheckOptions& options, std::ostream& out, std::ostream& err);
int runBuild(const BuildOptions& options, std::ostream& out, std::ostream& err);
int runCipher(CipherDirection direction, const std::string& digits, std::ostream& out, std::ostream& err);

// "1 entry", "3 entries".
inline std::string countOfEntries(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// Indented JSON; bytes that are not UTF-8 become U+FFFD instead of failing.
inline void printJson(std::ostream& out, const nlohmann::ordered_json& value) {
    out << value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace kivtool
