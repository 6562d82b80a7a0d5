// kivtool's whole command line run in-process, as its suites drive it.
#pragma once

// What every kivtool suite includes, so that a test file names only what is
// its own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli.hpp"
#include "kiveu.h"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace kiv::test {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the command line with `input` as standard input.
inline ToolRun kivtool(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "kivtool");
    std::vector<const char*> argv;
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = ::kivtool::runKivtool(static_cast<int>(argv.size()), argv.data(), in, out, err);
    return {status, out.str(), err.str()};
}

inline std::string asText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::uint64_t littleEndian(const std::uint8_t (&bytes)[8]) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8U) | bytes[i];
    }
    return value;
}

// How kivtool shows a bitmap: "0x" and its little-endian value in hex.
inline std::string hexValue(const std::uint8_t (&bytes)[8]) {
    std::ostringstream hex;
    hex << "0x" << std::hex << std::setw(16) << std::setfill('0') << littleEndian(bytes);
    return hex.str();
}

// Every field of `record` as the tool's JSON names it, bitmaps alternately
// as hex strings and as integers so that both input forms are exercised.
inline nlohmann::json recordAsInput(const InstallerProductInfo& p, bool bitmapsAsHex) {
    auto bitmap = [bitmapsAsHex](const std::uint8_t(&bytes)[8]) -> nlohmann::json {
        if (!bitmapsAsHex) {
            return static_cast<std::int64_t>(littleEndian(bytes));
        }
        std::string hex;
        for (const std::uint8_t byte : bytes) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            hex += kDigits[byte >> 4U];
            hex += kDigits[byte & 0xFU];
        }
        return hex;
    };
    return {{"structureSize", p.structureSize},
            {"productIdentifier", p.productIdentifier},
            {"productRevision", p.productRevision},
            {"productPlatformsControlValue", p.productPlatformsControlValue},
            {"productPlatformsBitmap", bitmap(p.productPlatformsBitmap)},
            {"productLocalesControlValue", p.productLocalesControlValue},
            {"productLocalesBitmap", bitmap(p.productLocalesBitmap)},
            {"defaultProductLocaleControlValue", p.defaultProductLocaleControlValue},
            {"defaultProductLocaleBitmap", bitmap(p.defaultProductLocaleBitmap)},
            {"seatNumber", p.seatNumber},
            {"productAttributesControlValue", p.productAttributesControlValue},
            {"productAttributesBitmap", bitmap(p.productAttributesBitmap)},
            {"deliveryMethodsControlValue", p.deliveryMethodsControlValue},
            {"deliveryMethodsBitmap", bitmap(p.deliveryMethodsBitmap)},
            {"expirationType", p.expirationType},
            {"expirationValue", p.expirationValue},
            {"customerAttributesControlValue", p.customerAttributesControlValue},
            {"customerAttributesBitmap", bitmap(p.customerAttributesBitmap)},
            {"customerIdentifier", p.customerIdentifier},
            {"oemIdentifier", p.oemIdentifier},
            {"oemRelease", p.oemRelease}};
}

// What lookup --json and dump --json print for the record: bitmaps as the
// little-endian value, signed as a Java long.
inline nlohmann::json recordAsOutput(const InstallerProductInfo& p) {
    return recordAsInput(p, false);
}

// What lookup --json prints for a key found: the key and its record.
inline nlohmann::json lookupAsOutput(std::int32_t key, const InstallerProductInfo& p) {
    nlohmann::json found = recordAsOutput(p);
    found["key"] = key;
    return found;
}

}  // namespace kiv::test
