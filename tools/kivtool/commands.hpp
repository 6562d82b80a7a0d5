// kivtool's subcommands. Each reads "-" arguments from `in`, writes its
// answer to `out` and one line per failure or warning to `err`, and returns
// the exit status.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "record_text.hpp"

namespace kivtool {

struct LookupOptions {
    std::string file;
    std::int32_t key = 0;
    bool json = false;
};

struct DumpOptions {
    std::string file;
    DumpFormat format = DumpFormat::Table;
    std::string fields;               // "" for the format's default
    bool all = false;   // every column in the table too
};

struct CheckOptions {
    std::string file;
    bool strict = false;  // warnings fail the check too
    bool json = false;
};

struct BuildOptions {
    std::string input;
    std::string output;
    bool force = false;
    bool strict = false;  // refuse keys given twice
};

struct DiffOptions {
    std::string first;
    std::string second;
    bool json = false;
};

enum class CipherDirection { Encrypt, Decrypt };

int runVersion(bool json, std::ostream& out, std::ostream& err);
int runLookup(const LookupOptions& options, std::istream& in, std::ostream& out, std::ostream& err);
int runDump(const DumpOptions& options, std::istream& in, std::ostream& out, std::ostream& err);
int runCheck(const CheckOptions& options, std::istream& in, std::ostream& out, std::ostream& err);
int runBuild(const BuildOptions& options, std::istream& in, std::ostream& out, std::ostream& err);
int runDiff(const DiffOptions& options, std::istream& in, std::ostream& out, std::ostream& err);
int runCipher(CipherDirection direction, const std::string& digits, std::ostream& out, std::ostream& err);

// Indented JSON; bytes that are not UTF-8 become U+FFFD instead of failing.
inline void printJson(std::ostream& out, const nlohmann::ordered_json& value) {
    out << value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace kivtool
