// kivtool's whole command line, run in-process: what it prints, the files it
// writes (or does not), and its exit statuses.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli.hpp"
#include "kiveu.h"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

using kiv::test::distinctProductInfo;
using kiv::test::SifImageBuilder;
using kiv::test::TempDirectory;
using kiv::test::TempFile;
using nlohmann::json;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun kivtool(std::vector<std::string> args) {
    args.insert(args.begin(), "kivtool");
    std::vector<const char*> argv;
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = kivtool::runKivtool(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::uint64_t littleEndian(const std::uint8_t (&bytes)[8]) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8U) | bytes[i];
    }
    return value;
}

// Every field of `record` as the tool's JSON names it, bitmaps alternately
// as hex strings and as integers so that both input forms are exercised.
json recordAsInput(const InstallerProductInfo& p, bool bitmapsAsHex) {
    auto bitmap = [bitmapsAsHex](const std::uint8_t(&bytes)[8]) -> json {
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
json recordAsOutput(const InstallerProductInfo& p) {
    return recordAsInput(p, false);
}

TEST(KivtoolBuild, DumpAndLookupGiveBackEveryFieldOfEveryEntry) {
    const TempDirectory dir;
    json input = json::array();
    std::vector<InstallerProductInfo> records;
    for (int i = 0; i < 4; ++i) {
        records.push_back(distinctProductInfo(i * 40));  // bytes of 0x80 and above among them
        json entry = recordAsInput(records.back(), i % 2 == 0);
        entry["key"] = i == 3 ? -7 : 1000 + i;
        if (i == 1) {
            entry["length"] = 120;  // padding after the fields
        }
        input.push_back(entry);
    }
    // An entry that names no field holds the record's defaults.
    input.push_back({{"key", 5}});
    InstallerProductInfo defaults;
    kivInst_InstallerProductInfo_constructor(&defaults);
    records.push_back(defaults);

    writeText(dir / "in.json", input.dump());
    const std::string sif = (dir / "out.sif").string();
    const ToolRun build = kivtool({"build", (dir / "in.json").string(), "-o", sif});
    ASSERT_EQ(build.status, kivtool::kExitOk) << build.err;

    const ToolRun dump = kivtool({"dump", "--json", sif});
    ASSERT_EQ(dump.status, kivtool::kExitOk) << dump.err;
    const json dumped = json::parse(dump.out);
    ASSERT_EQ(dumped.size(), records.size());
    std::int64_t offset = 32;
    for (std::size_t i = 0; i < records.size(); ++i) {
        json expected = recordAsOutput(records[i]);
        expected["index"] = i;
        expected["offset"] = offset;
        expected["length"] = i == 1 ? 120 : 94;
        expected["key"] = input[i]["key"];
        EXPECT_EQ(dumped[i], expected) << "entry " << i;
        offset += expected["length"].get<std::int64_t>();

        const ToolRun lookup = kivtool({"lookup", "--json", sif, std::to_string(input[i]["key"].get<int>())});
        ASSERT_EQ(lookup.status, kivtool::kExitOk) << lookup.err;
        EXPECT_EQ(json::parse(lookup.out), recordAsOutput(records[i])) << "entry " << i;
    }
    EXPECT_EQ(defaults.structureSize, dumped[4]["structureSize"]);

    // dump --json is build input: the same bytes come back.
    writeText(dir / "again.json", dump.out);
    ASSERT_EQ(kivtool({"build", (dir / "again.json").string(), "-o", (dir / "again.sif").string()}).status, 0);
    std::ifstream first(sif, std::ios::binary);
    std::ifstream second(dir / "again.sif", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}),
              std::string(std::istreambuf_iterator<char>(second), {}));
}

TEST(KivtoolLookup, TextShowsBitmapBytesInStoredOrderAndTheirValue) {
    InstallerProductInfo p = distinctProductInfo(0);
    const std::uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x80};
    std::memcpy(p.productPlatformsBitmap, bytes, 8);
    SifImageBuilder image;
    image.entry(9, p);
    const TempFile file(image.bytes());

    const ToolRun run = kivtool({"lookup", file.string(), "9"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto value = static_cast<std::int64_t>(littleEndian(bytes));
    ASSERT_LT(value, 0);
    EXPECT_NE(run.out.find("productPlatformsBitmap:           01 02 03 04 05 06 07 80  (little-endian value " +
                           std::to_string(value) + ")\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("productIdentifier:                -1000\n"), std::string::npos) << run.out;
}

TEST(KivtoolLookup, FailuresNameTheResultCode) {
    SifImageBuilder image;
    image.entry(1, distinctProductInfo(1));
    const TempFile file(image.bytes());
    const TempFile missing;
    const TempFile badMagic(SifImageBuilder(std::string("Tarvo KIV SIF  X", 16)).bytes());

    struct Case {
        std::string file;
        std::string key;
        std::string line;
    };
    const Case cases[] = {
        {file.string(), "42", "KIV_ERR_NOT_FOUND (16): no entry carries key 42\n"},
        {missing.string(), "1", "KIV_ERR_OPEN (12): cannot read the status of " + missing.string() + " or open it\n"},
        {badMagic.string(), "1", "KIV_ERR_MAGIC (14): " + badMagic.string() + " does not start with the SIF magic\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = kivtool({"lookup", c.file, c.key});
        EXPECT_EQ(run.status, kivtool::kExitFailed) << c.line;
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(run.out, "");
    }
}

TEST(KivtoolCheck, ReportsTheFirstFaultWhereItIs) {
    const InstallerProductInfo p = distinctProductInfo(2);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        std::string fault;
    };
    const Case cases[] = {
        {"header too short", SifImageBuilder().truncateBy(12).bytes(),
         "fault: byte 20: the image is 20 bytes, shorter than the 32-byte header (every lookup answers "
         "KIV_ERR_BUFFER (4))\n"},
        {"wrong magic", SifImageBuilder(std::string("Tarvo KIV SIF  \0", 16)).entry(1, p).bytes(),
         "fault: byte 15: the first 16 bytes are not the SIF magic \"Tarvo KIV SIF   \" (every lookup answers "
         "KIV_ERR_MAGIC (14))\n"},
        {"wrong format word", SifImageBuilder(std::string("Tarvo KIV SIF   ", 16), {1, 0, 1, 0}).bytes(),
         "fault: byte 24: format word 3 is 1, not 0 (the words must be 1, 0, 0) (every lookup answers "
         "KIV_ERR_VERSION (15))\n"},
        {"entry cut short", SifImageBuilder().entry(1, p).entry(2, p).truncateBy(10).bytes(),
         "fault: byte 126, entry 1: entry 1 is cut short: 84 bytes are left of the 94 its fields need (every "
         "lookup answers KIV_ERR_BUFFER (4))\n"},
        {"length zero", SifImageBuilder().entry(1, p).entry(2, p, 0).bytes(),
         "fault: byte 126, entry 1: entry 1 has length 0; a length must be positive to reach the next entry "
         "(every lookup answers KIV_ERR_BUFFER (4))\n"},
        {"length negative", SifImageBuilder().entry(1, p, -94).bytes(),
         "fault: byte 32, entry 0: entry 0 has length -94; a length must be positive to reach the next entry "
         "(every lookup answers KIV_ERR_BUFFER (4))\n"},
        {"stray bytes", SifImageBuilder().entry(1, p).raw({0, 0, 0}).bytes(),
         "fault: byte 126, entry 1: 3 stray bytes after the last entry, too few for an entry's length (every "
         "lookup answers KIV_ERR_BUFFER (4))\n"},
    };
    for (const Case& c : cases) {
        const TempFile file(c.image);
        const ToolRun run = kivtool({"check", file.string()});
        EXPECT_EQ(run.status, kivtool::kExitFailed) << c.name;
        EXPECT_EQ(run.err, c.fault) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST(KivtoolCheck, WarnsAboutDuplicateKeysAndOverlappingEntriesButPasses) {
    const InstallerProductInfo p = distinctProductInfo(3);
    SifImageBuilder image;
    // Entry 1 is 60 bytes long: entry 2 starts inside its fields, which
    // read on into entry 2's first 34 bytes. Entry 2 repeats entry 0's key.
    image.entry(1, p).entry(2, p, 60, false).truncateBy(34).entry(1, p);
    const TempFile file(image.bytes());

    const ToolRun run = kivtool({"check", file.string()});
    EXPECT_EQ(run.status, kivtool::kExitOk) << run.err;
    EXPECT_EQ(run.out, file.string() + ": sound, 3 entries, 2 warnings\n");
    EXPECT_NE(run.err.find("warning: byte 126, entry 1: entry 1 has length 60, below 94: the next entry starts "
                           "inside its fields\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("entry 2 carries key"), std::string::npos) << run.err;
    const ToolRun strict = kivtool({"check", "--strict", file.string()});
    EXPECT_EQ(strict.status, kivtool::kExitFailed);
    EXPECT_EQ(strict.out, "") << "sound only with exit status 0";
    EXPECT_NE(strict.err.find("kivtool: error: " + file.string() + ": 3 entries, 2 warnings, which --strict refuses\n"),
              std::string::npos)
        << strict.err;

    SifImageBuilder clean;
    clean.entry(1, p).entry(2, p, 100);
    const TempFile cleanFile(clean.bytes());
    const ToolRun sound = kivtool({"check", "--strict", cleanFile.string()});
    EXPECT_EQ(sound.status, kivtool::kExitOk);
    EXPECT_EQ(sound.err, "");
}

// A key given twice is written (it is a valid image) but warned about, as
// check warns; --strict refuses it and writes nothing.
TEST(KivtoolBuild, WarnsOfARepeatedKeyAndRefusesItWhenStrict) {
    const TempDirectory dir;
    writeText(dir / "in.json", R"([{"key": 1}, {"key": 2}, {"key": 1}])");
    const std::string out = (dir / "out.sif").string();
    const ToolRun built = kivtool({"build", (dir / "in.json").string(), "-o", out});
    EXPECT_EQ(built.status, kivtool::kExitOk) << built.err;
    EXPECT_EQ(built.err, "kivtool: warning: entry 2 repeats key 1 of entry 0: a lookup only ever finds the first\n");
    EXPECT_TRUE(std::filesystem::exists(out));

    const std::string strictOut = (dir / "strict.sif").string();
    const ToolRun strict = kivtool({"build", (dir / "in.json").string(), "-o", strictOut, "--strict"});
    EXPECT_EQ(strict.status, kivtool::kExitFailed);
    EXPECT_NE(strict.err.find("repeats 1 key, which --strict refuses; nothing was written\n"), std::string::npos)
        << strict.err;
    EXPECT_FALSE(std::filesystem::exists(strictOut));
}

TEST(KivtoolBuild, RefusesBadInputAndWritesNothing) {
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {R"([{"key": 1}, {"key": 2, "seats": 3}])", "entry 1, field \"seats\": unknown field"},
        {R"([{"key": 1, "productIdentifier": 40000}])",
         "entry 0, field \"productIdentifier\": 40000 is out of range (-32768 to 32767)"},
        {R"([{"key": 2147483648}])", "entry 0, field \"key\": 2147483648 is out of range"},
        {R"([{"key": 1, "seatNumber": 1.5}])", "entry 0, field \"seatNumber\": must be an integer, not 1.5"},
        {R"([{"key": 1}, {"key": 2, "productLocalesBitmap": "00112233445566GG"}])",
         "entry 1, field \"productLocalesBitmap\": \"00112233445566GG\" is not 16 hex digits"},
        {R"([{"key": 1, "productLocalesBitmap": "0011"}])",
         "entry 0, field \"productLocalesBitmap\": must be 16 hex digits, not 4 characters"},
        {R"([{"key": 1}, {"seatNumber": 5}])", "entry 1, field \"key\": missing"},
        {R"([{"key": 1, "length": 93}])", "entry 0, field \"length\": 93 is out of range (94 to 2147483647)"},
        {R"([{"key": 1, "length": 2147483647}])", "entry 0, field \"length\": the image would exceed"},
        {R"({"key": 1})", "the input must be a JSON array of entries, not object"},
        {R"([{"key": 1},])", "not valid JSON"},
    };
    for (const Case& c : cases) {
        const TempDirectory dir;
        writeText(dir / "in.json", c.input);
        const ToolRun run = kivtool({"build", (dir / "in.json").string(), "-o", (dir / "out.sif").string()});
        EXPECT_EQ(run.status, kivtool::kExitFailed) << c.input;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.input << "\n" << run.err;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.json"}) << c.input;
    }
}

TEST(KivtoolBuild, ReplacesAnExistingFileOnlyWithForce) {
    const TempDirectory dir;
    writeText(dir / "in.json", R"([{"key": 1}])");
    writeText(dir / "out.sif", "keep me");
    const std::string in = (dir / "in.json").string();
    const std::string out = (dir / "out.sif").string();

    const ToolRun refused = kivtool({"build", in, "-o", out});
    EXPECT_EQ(refused.status, kivtool::kExitFailed);
    EXPECT_EQ(refused.err, out + " exists; use --force to replace it\n");
    EXPECT_EQ(std::filesystem::file_size(out), 7U);

    const ToolRun forced = kivtool({"build", in, "-o", out, "--force"});
    EXPECT_EQ(forced.status, kivtool::kExitOk) << forced.err;
    EXPECT_EQ(std::filesystem::file_size(out), 32U + 94U);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.json", "out.sif"}));
}

TEST(KivtoolCipher, EncryptsAndDecryptsThroughTheLibrary) {
    const ToolRun encrypted = kivtool({"encrypt", "0123456789"});
    EXPECT_EQ(encrypted.status, 0);
    EXPECT_EQ(encrypted.out, "7215904420\n");
    const ToolRun decrypted = kivtool({"decrypt", "7215904420"});
    EXPECT_EQ(decrypted.out, "0123456789\n");

    // Refused before the library is asked, as a usage error that names the
    // argument and says what is wrong: the first non-digit, or the length.
    struct Refused {
        const char* digits;
        const char* says;
    };
    const Refused refused[] = {
        {"12a4", "DIGITS: must be decimal digits: character 3 is not a digit\n"},
        {"-12", "DIGITS: must be decimal digits: character 1 is not a digit\n"},
        {"1234567890123456789012345", "DIGITS: holds 25 characters, more than the 24 digits the cipher takes\n"},
    };
    for (const Refused& c : refused) {
        const ToolRun run = kivtool({"encrypt", "--", c.digits});
        EXPECT_EQ(run.status, kivtool::kExitUsage) << c.digits;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.says) << c.digits;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(kivtool({"encrypt", "123456789012345678901234"}).status, kivtool::kExitOk);
    EXPECT_EQ(kivtool({"encrypt", ""}).out, "\n");
}

// A key is decimal whatever it looks like: "010" is ten, never eight; hex,
// octal, exponents and spaces are refused, not read as another number.
TEST(KivtoolLookup, KeysAreDecimalAndNothingElse) {
    SifImageBuilder image;
    for (const std::int32_t key : {8, 10, 1000, -10, 2147483647, -2147483647 - 1}) {
        image.entry(key, distinctProductInfo(key % 97 + 1));
    }
    const TempFile file(image.bytes());
    struct Found {
        const char* key;
        std::int32_t means;
    };
    for (const Found& c : {Found{"010", 10}, Found{"+10", 10}, Found{"-0010", -10}, Found{"0000001000", 1000},
                           Found{"2147483647", 2147483647}, Found{"-2147483648", -2147483647 - 1}}) {
        const ToolRun run = kivtool({"lookup", "--json", file.string(), "--", c.key});
        ASSERT_EQ(run.status, kivtool::kExitOk) << c.key << ": " << run.err;
        EXPECT_EQ(json::parse(run.out), recordAsOutput(distinctProductInfo(c.means % 97 + 1))) << c.key;
    }
    struct Refused {
        const char* key;
        const char* says;
    };
    const Refused refused[] = {
        {"0x3E8", "KEY: must be a decimal integer (digits with an optional sign), not \"0x3E8\"\n"},
        {"08.0", "KEY: must be a decimal integer (digits with an optional sign), not \"08.0\"\n"},
        {"1e3", "KEY: must be a decimal integer (digits with an optional sign), not \"1e3\"\n"},
        {" 12", "KEY: must be a decimal integer (digits with an optional sign), not \" 12\"\n"},
        {"12 ", "KEY: must be a decimal integer (digits with an optional sign), not \"12 \"\n"},
        {"-", "KEY: must be a decimal integer (digits with an optional sign), not \"-\"\n"},
        {"2147483648", "KEY: must be from -2147483648 to 2147483647, not \"2147483648\"\n"},
        {"-2147483649", "KEY: must be from -2147483648 to 2147483647, not \"-2147483649\"\n"},
        {"99999999999999999999999", "KEY: must be from -2147483648 to 2147483647, not \"99999999999999999999999\"\n"},
    };
    for (const Refused& c : refused) {
        const ToolRun run = kivtool({"lookup", file.string(), "--", c.key});
        EXPECT_EQ(run.status, kivtool::kExitUsage) << c.key;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.says) << c.key;
        EXPECT_EQ(run.out, "");
    }
}

// Standard output on a full disk: every write fails as write(2) does there.
class FullDisk : public std::streambuf {
protected:
    int_type overflow(int_type) override {
        errno = ENOSPC;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize) override {
        errno = ENOSPC;
        return 0;
    }
};

// What a command prints must reach standard output; when it cannot, the
// command fails and says why, whatever it printed.
TEST(KivtoolOutput, AWriteThatFailsIsAFailure) {
    const TempDirectory dir;
    const std::string sif = (dir / "db.sif").string();
    {
        SifImageBuilder image;
        image.entry(1, distinctProductInfo(1)).entry(2, distinctProductInfo(2));
        std::ofstream(sif, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.bytes().data()), static_cast<std::streamsize>(image.size()));
    }
    const std::vector<std::vector<std::string>> commands = {
        {"version"},          {"version", "--json"},          {"dump", sif},  {"dump", "--json", sif},
        {"lookup", sif, "1"}, {"lookup", "--json", sif, "1"}, {"check", sif}, {"encrypt", "0123"},
    };
    for (const auto& command : commands) {
        std::vector<const char*> argv{"kivtool"};
        for (const auto& arg : command) {
            argv.push_back(arg.c_str());
        }
        FullDisk full;
        std::ostream out(&full);
        std::ostringstream err;
        const int status = kivtool::runKivtool(static_cast<int>(argv.size()), argv.data(), out, err);
        EXPECT_EQ(status, kivtool::kExitFailed) << command[0];
        EXPECT_EQ(err.str(),
                  "kivtool: error: cannot write standard output: " + std::string(std::strerror(ENOSPC)) + "\n")
            << command[0];
    }
}

TEST(KivtoolUsage, ExitStatuses) {
    EXPECT_EQ(kivtool({"--help"}).status, kivtool::kExitOk);
    EXPECT_EQ(kivtool({"build", "--help"}).status, kivtool::kExitOk);
    EXPECT_EQ(kivtool({}).status, kivtool::kExitUsage);
    EXPECT_EQ(kivtool({"lookup", "only-a-file"}).status, kivtool::kExitUsage);
    EXPECT_EQ(kivtool({"lookup", "file", "not-a-number"}).status, kivtool::kExitUsage);
    EXPECT_EQ(kivtool({"lookup", "file", "2147483648"}).status, kivtool::kExitUsage);
    EXPECT_EQ(kivtool({"frobnicate"}).status, kivtool::kExitUsage);

    // No subcommand, "help" or an unknown one: the list of subcommands.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"help"}, {"frobnicate"}}) {
        const ToolRun run = kivtool(args);
        EXPECT_EQ(run.status, kivtool::kExitUsage);
        for (const char* command : {"version", "lookup", "dump", "check", "build", "encrypt", "decrypt"}) {
            EXPECT_NE(run.err.find(std::string("\n  ") + command + " "), std::string::npos) << command << run.err;
        }
    }
    EXPECT_EQ(kivtool({"frobnicate"}).err.rfind("kivtool: error: there is no subcommand \"frobnicate\"\n", 0), 0U);
    const ToolRun toolVersion = kivtool({"--version"});
    EXPECT_EQ(toolVersion.status, kivtool::kExitOk);
    EXPECT_EQ(toolVersion.out.rfind("kivtool 1.6.0.2, library 1.6.0.2 (", 0), 0U) << toolVersion.out;

    const ToolRun version = kivtool({"version", "--json"});
    EXPECT_EQ(version.status, kivtool::kExitOk);
    const json record = json::parse(version.out);
    EXPECT_EQ(record["fileVersion"], json({1, 6, 0, 2}));
    EXPECT_EQ(record["originalFileName"], "KIV.DLL");
}

}  // namespace
