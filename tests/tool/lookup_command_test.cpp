// kivtool lookup: the library's answer for a key, and keys as decimal
// integers and nothing else.

#include <cerrno>

#include "tool/kivtool_run.hpp"

namespace {

using kiv::test::asText;
using kiv::test::distinctProductInfo;
using kiv::test::kivtool;
using kiv::test::littleEndian;
using kiv::test::lookupAsOutput;
using kiv::test::SifImageBuilder;
using kiv::test::TempDirectory;
using kiv::test::TempFile;
using kiv::test::ToolRun;
using nlohmann::json;

// The bitmap's last stored byte is 0x80, which becomes the top byte of the little-endian value and
// so sets bit 63. Printed as a signed number it would come out negative, and this test pins the
// unsigned hex form next to the bytes in stored order.
TEST(KivtoolLookup, TextShowsBitmapsAsTheirValueInHexWithTheStoredBytes) {
    InstallerProductInfo p = distinctProductInfo(0);
    const std::uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x80};
    std::memcpy(p.productPlatformsBitmap, bytes, 8);
    SifImageBuilder image;
    image.entry(9, p);
    const TempFile file(image.bytes());

    const ToolRun run = kivtool({"lookup", file.string(), "9"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto value = static_cast<std::int64_t>(littleEndian(bytes));
    // Guards the test data, not the tool: 0x8007060504030201 must be negative as an int64. If the
    // bytes were changed so that the sign bit is clear, the hex check below would no longer cover
    // the sign case.
    ASSERT_LT(value, 0);
    EXPECT_NE(run.out.find("productPlatformsBitmap:           0x8007060504030201  (bytes 01 02 03 04 05 06 07 80)\n"),
              std::string::npos)
        << run.out;
    // Identifiers, unlike bitmaps, stay signed decimal in the text output.
    EXPECT_NE(run.out.find("productIdentifier:                -1000\n"), std::string::npos) << run.out;
}

TEST(KivtoolLookup, FailuresNameTheResultCode) {
    SifImageBuilder image;
    image.entry(1, distinctProductInfo(1));
    const TempFile file(image.bytes());
    const TempFile missing;
    const TempFile badMagic(SifImageBuilder(std::string("Tarvo KIV SIF  X", 16)).bytes());
    const TempDirectory folder;

    struct Case {
        std::string file;
        std::string key;
        std::string line;
    };
    const Case cases[] = {
        {file.string(), "42", "kivtool: error: KIV_ERR_NOT_FOUND (16): no entry carries key 42\n"},
        {missing.string(), "1",
         "kivtool: error: KIV_ERR_OPEN (12): cannot open " + missing.string() + ": " + std::strerror(ENOENT) + "\n"},
        {folder.path().string(), "1",
         "kivtool: error: KIV_ERR_OPEN (12): " + folder.path().string() + " is a directory\n"},
        {badMagic.string(), "1",
         "kivtool: error: KIV_ERR_MAGIC (14): " + badMagic.string() + " does not start with the SIF magic\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = kivtool({"lookup", c.file, c.key});
        EXPECT_EQ(run.status, kivtool::kExitFailed) << c.line;
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(run.out, "");
    }
    // Standard input goes through the memory lookup, with the same answers.
    const ToolRun fromInput = kivtool({"lookup", "--json", "-", "1"}, asText(image.bytes()));
    EXPECT_EQ(fromInput.status, kivtool::kExitOk) << fromInput.err;
    EXPECT_EQ(json::parse(fromInput.out), lookupAsOutput(1, distinctProductInfo(1)));
    EXPECT_EQ(kivtool({"lookup", "-", "42"}, asText(image.bytes())).err,
              "kivtool: error: KIV_ERR_NOT_FOUND (16): no entry carries key 42\n");
    EXPECT_EQ(kivtool({"lookup", "-", "1"}, "Tarvo KIV SIF  X0000000000000000").err,
              "kivtool: error: KIV_ERR_MAGIC (14): standard input does not start with the SIF magic\n");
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
        EXPECT_EQ(json::parse(run.out), lookupAsOutput(c.means, distinctProductInfo(c.means % 97 + 1))) << c.key;
    }
    struct Refused {
        const char* key;
        const char* says;
    };
    const Refused refused[] = {
        {"0x3E8",
         "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \"0x3E8\" (kivtool lookup "
         "--help tells more)\n"},
        {"08.0",
         "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \"08.0\" (kivtool lookup "
         "--help tells more)\n"},
        {"1e3",
         "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \"1e3\" (kivtool lookup "
         "--help tells more)\n"},
        {" 12",
         "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \" 12\" (kivtool lookup "
         "--help tells more)\n"},
        {"12 ",
         "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \"12 \" (kivtool lookup "
         "--help tells more)\n"},
        {"-",
         "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \"-\" (kivtool lookup "
         "--help tells more)\n"},
        {"2147483648",
         "kivtool: error: KEY: must be from -2147483648 to 2147483647, not \"2147483648\" (kivtool lookup --help tells "
         "more)\n"},
        {"-2147483649",
         "kivtool: error: KEY: must be from -2147483648 to 2147483647, not \"-2147483649\" (kivtool lookup --help "
         "tells more)\n"},
        {"99999999999999999999999",
         "kivtool: error: KEY: must be from -2147483648 to 2147483647, not \"99999999999999999999999\" (kivtool lookup "
         "--help tells more)\n"},
    };
    for (const Refused& c : refused) {
        const ToolRun run = kivtool({"lookup", file.string(), "--", c.key});
        EXPECT_EQ(run.status, kivtool::kExitUsage) << c.key;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.says) << c.key;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
