// kivtool's whole command line, run in-process: what it prints, the files it
// writes (or does not), and its exit statuses.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli.hpp"
#include "kiveu.h"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"
#include "tool/kivtool_run.hpp"

namespace {

using kiv::test::asText;
using kiv::test::distinctProductInfo;
using kiv::test::kivtool;
using kiv::test::linesOf;
using kiv::test::SifImageBuilder;
using kiv::test::TempDirectory;
using kiv::test::TempFile;
using kiv::test::ToolRun;
using nlohmann::json;

// Binary mode keeps the text byte for byte, with no newline translation on Windows. The stream is
// a temporary that closes at the end of the statement, so the file is complete before a test hands
// its path to kivtool. A failed open or write is not reported here; it shows up as a failure of
// the run that reads the file.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Walks from byte 7 down to byte 0, so the first stored byte ends up lowest: 01 02 03 04 05 06 07
// 80 gives 0x8007060504030201. The result does not depend on the byte order of the machine that
// runs the test. Taking a reference to an array of exactly 8 keeps a shorter bitmap from
// compiling.
std::uint64_t littleEndian(const std::uint8_t (&bytes)[8]) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8U) | bytes[i];
    }
    return value;
}

// How kivtool shows a bitmap: "0x" and its little-endian value in hex.
std::string hexValue(const std::uint8_t (&bytes)[8]) {
    std::ostringstream hex;
    // The width holds for the next output only, so it is set after "0x" has been written, while
    // hex and the fill character stay in force. A value of 3 comes out as 0x0000000000000003, and
    // digits above 9 are in lower case.
    hex << "0x" << std::hex << std::setw(16) << std::setfill('0') << littleEndian(bytes);
    return hex.str();
}

// Every field of `record` as the tool's JSON names it, bitmaps alternately
// as hex strings and as integers so that both input forms are exercised.
json recordAsInput(const InstallerProductInfo& p, bool bitmapsAsHex) {
    // One flag picks the form for all the bitmaps of a record; the alternation comes from the
    // caller, which flips the flag from entry to entry. The two forms order the bytes differently:
    // the string lists them as stored, "0102030405060780", while the integer is their
    // little-endian value.
    auto bitmap = [bitmapsAsHex](const std::uint8_t(&bytes)[8]) -> json {
        if (!bitmapsAsHex) {
            // The cast makes a bitmap whose last stored byte is 0x80 or more a negative number: 01
            // 02 03 04 05 06 07 80 becomes -9221395093405892095.
            return static_cast<std::int64_t>(littleEndian(bytes));
        }
        std::string hex;
        for (const std::uint8_t byte : bytes) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            // High nibble first, two digits a byte, so eight bytes always give the 16 digits that
            // build takes as stored bytes when there is no 0x in front.
            hex += kDigits[byte >> 4U];
            hex += kDigits[byte & 0xFU];
        }
        return hex;
    };
    // A braced list of pairs that each start with a string becomes a JSON object. The entry's key
    // and length are not part of the record, so callers add them where a command reads or prints
    // them.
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
    // The integer form is the one the tool prints in JSON, so the input builder is reused with hex
    // turned off. A field added to recordAsInput is therefore expected in the output as well.
    return recordAsInput(p, false);
}

// Goes the whole way round: JSON to image with build, image back to JSON with dump and lookup, and
// the dumped JSON to an image again, which must match the first byte for byte. Five entries cover
// both bitmap forms, a negative key, padding, and an entry left to its defaults.
TEST(KivtoolBuild, DumpAndLookupGiveBackEveryFieldOfEveryEntry) {
    const TempDirectory dir;
    json input = json::array();
    std::vector<InstallerProductInfo> records;
    for (int i = 0; i < 4; ++i) {
        records.push_back(distinctProductInfo(i * 40));  // bytes of 0x80 and above among them
        // Entries 0 and 2 give their bitmaps as hex strings, entries 1 and 3 as integers.
        json entry = recordAsInput(records.back(), i % 2 == 0);
        // The keys are 1000, 1001, 1002 and -7, and 5 for the entry added later. They must stay
        // distinct, since lookup finds only the first entry of a key and each entry is looked up
        // below.
        entry["key"] = i == 3 ? -7 : 1000 + i;
        if (i == 1) {
            entry["length"] = 120;  // padding after the fields
        }
        input.push_back(entry);
    }
    // An entry that names no field holds the record's defaults.
    input.push_back({{"key", 5}});
    // The expected defaults come from the library's own constructor, not from numbers written
    // here, so build is held to whatever the library sets.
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
    // The first entry follows the 32-byte header, and each next one lies the length of the one
    // before further on. With entry 1 at 120 bytes the offsets are 32, 126, 246, 340 and 434.
    std::int64_t offset = 32;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The whole objects are compared, so a field that dump prints beyond these fails the test
        // just as a missing one does.
        json expected = recordAsOutput(records[i]);
        expected["index"] = i;
        expected["offset"] = offset;
        expected["length"] = i == 1 ? 120 : 94;
        expected["key"] = input[i]["key"];
        EXPECT_EQ(dumped[i], expected) << "entry " << i;
        offset += expected["length"].get<std::int64_t>();

        // The key goes in as an argument without "--" before it, so -7 must be taken as the KEY
        // and not as an option.
        const ToolRun lookup = kivtool({"lookup", "--json", sif, std::to_string(input[i]["key"].get<int>())});
        ASSERT_EQ(lookup.status, kivtool::kExitOk) << lookup.err;
        // The expected object has no key, index, offset or length: lookup --json prints the
        // record's fields alone.
        EXPECT_EQ(json::parse(lookup.out), recordAsOutput(records[i])) << "entry " << i;
    }
    EXPECT_EQ(defaults.structureSize, dumped[4]["structureSize"]);

    // dump --json is build input: the same bytes come back.
    writeText(dir / "again.json", dump.out);
    // The dumped objects also carry index and offset, so build has to accept those two names
    // although it refuses unknown fields. The length must be honoured as well, or entry 1 would
    // lose its 26 bytes of padding and the images would differ.
    ASSERT_EQ(kivtool({"build", (dir / "again.json").string(), "-o", (dir / "again.sif").string()}).status, 0);
    std::ifstream first(sif, std::ios::binary);
    std::ifstream second(dir / "again.sif", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}),
              std::string(std::istreambuf_iterator<char>(second), {}));
}

// Uses a bitmap whose value has its top bit set, the case where hex text and a signed integer look
// nothing alike, and checks that lookup's text form shows the hex value followed by the bytes in
// stored order.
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
    // Guards the test data: if the bytes were changed so that the value is no longer negative, the
    // check below would stop telling an unsigned hex display from a signed one.
    ASSERT_LT(value, 0);
    EXPECT_NE(run.out.find("productPlatformsBitmap:           0x8007060504030201  (bytes 01 02 03 04 05 06 07 80)\n"),
              std::string::npos)
        << run.out;
    // Integer fields are printed as signed decimals; seed 0 gives this record a productIdentifier
    // of -1000.
    EXPECT_NE(run.out.find("productIdentifier:                -1000\n"), std::string::npos) << run.out;
}

// Each way a lookup can fail has its own result code, and the message must carry the code's name
// and number as well as the path or key concerned. Standard input is then tried with the same
// image and must give the same answers, with "standard input" where a path would stand.
TEST(KivtoolLookup, FailuresNameTheResultCode) {
    SifImageBuilder image;
    image.entry(1, distinctProductInfo(1));
    const TempFile file(image.bytes());
    const TempFile missing;
    // Differs from the magic in its 16th character only, an X for a space, so a comparison that
    // stops early would let it pass. The explicit length makes the string exactly the 16 bytes of
    // the magic field.
    const TempFile badMagic(SifImageBuilder(std::string("Tarvo KIV SIF  X", 16)).bytes());
    const TempDirectory folder;

    struct Case {
        std::string file;
        std::string key;
        std::string line;
    };
    // The operating system's wording is taken from strerror instead of being written out, because
    // it differs between platforms. A directory is reported in kivtool's own words.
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
    EXPECT_EQ(json::parse(fromInput.out), recordAsOutput(distinctProductInfo(1)));
    EXPECT_EQ(kivtool({"lookup", "-", "42"}, asText(image.bytes())).err,
              "kivtool: error: KIV_ERR_NOT_FOUND (16): no entry carries key 42\n");
    // The text is 32 characters long, as long as the header, so the wrong magic is the fault to
    // report and not a short image.
    EXPECT_EQ(kivtool({"lookup", "-", "1"}, "Tarvo KIV SIF  X0000000000000000").err,
              "kivtool: error: KIV_ERR_MAGIC (14): standard input does not start with the SIF magic\n");
}

// One image for each kind of fault, with the exact line that check prints. The byte named is where
// the fault lies: the image's end for a short header, the first differing byte for the magic, the
// wrong word for the format, and the start of the entry for a bad entry.
TEST(KivtoolCheck, ReportsTheFirstFaultWhereItIs) {
    const InstallerProductInfo p = distinctProductInfo(2);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        std::string fault;
    };
    // The numbers follow from the layout. Cutting 12 bytes off the header leaves 20; the magic's
    // last character is byte 15; the third format word is at 16 + 2 * 4 = 24; entry 1 starts at 32
    // + 94 = 126; and cutting 10 bytes off it leaves 84 of 94. The strings need their explicit
    // length of 16, above all the one ending in a zero byte, which would otherwise be cut there.
    const Case cases[] = {
        {"header too short", SifImageBuilder().truncateBy(12).bytes(),
         "byte 20: the image is 20 bytes, shorter than the 32-byte header (every lookup answers "
         "KIV_ERR_BUFFER (4))\n"},
        {"wrong magic", SifImageBuilder(std::string("Tarvo KIV SIF  \0", 16)).entry(1, p).bytes(),
         "byte 15: the first 16 bytes are not the SIF magic \"Tarvo KIV SIF   \" (every lookup answers "
         "KIV_ERR_MAGIC (14))\n"},
        {"wrong format word", SifImageBuilder(std::string("Tarvo KIV SIF   ", 16), {1, 0, 1, 0}).bytes(),
         "byte 24: format word 3 is 1, not 0 (the words must be 1, 0, 0) (every lookup answers "
         "KIV_ERR_VERSION (15))\n"},
        {"entry cut short", SifImageBuilder().entry(1, p).entry(2, p).truncateBy(10).bytes(),
         "byte 126, entry 1: entry 1 is cut short: 84 bytes are left of the 94 its fields need (every "
         "lookup answers KIV_ERR_BUFFER (4))\n"},
        {"length zero", SifImageBuilder().entry(1, p).entry(2, p, 0).bytes(),
         "byte 126, entry 1: entry 1 has length 0; a length must be positive to reach the next entry "
         "(every lookup answers KIV_ERR_BUFFER (4))\n"},
        {"length negative", SifImageBuilder().entry(1, p, -94).bytes(),
         "byte 32, entry 0: entry 0 has length -94; a length must be positive to reach the next entry "
         "(every lookup answers KIV_ERR_BUFFER (4))\n"},
        {"stray bytes", SifImageBuilder().entry(1, p).raw({0, 0, 0}).bytes(),
         "byte 126, entry 1: 3 stray bytes after the last entry, too few for an entry's length (every "
         "lookup answers KIV_ERR_BUFFER (4))\n"},
    };
    for (const Case& c : cases) {
        const TempFile file(c.image);
        const ToolRun run = kivtool({"check", file.string()});
        EXPECT_EQ(run.status, kivtool::kExitFailed) << c.name;
        EXPECT_EQ(run.err, "kivtool: error: " + file.string() + ": " + c.fault) << c.name;
        // A fault leaves standard output empty, so a script that captures it never sees a verdict
        // for a bad image.
        EXPECT_EQ(run.out, "") << c.name;
    }
}

// Puts both kinds of warning into one image. Warnings go to standard error and leave the exit
// status at success; --strict turns the same image into a failure. A second image shows that
// --strict lets through an entry longer than its fields.
TEST(KivtoolCheck, WarnsAboutDuplicateKeysAndOverlappingEntriesButPasses) {
    const InstallerProductInfo p = distinctProductInfo(3);
    SifImageBuilder image;
    // Entry 1 is 60 bytes long: entry 2 starts inside its fields, which
    // read on into entry 2's first 34 bytes. Entry 2 repeats entry 0's key.
    image.entry(1, p).entry(2, p, 60, false).truncateBy(34).entry(1, p);
    const TempFile file(image.bytes());

    // Entry 1 starts at byte 126 and, with its last 34 bytes cut, is 60 bytes long, so entry 2
    // starts at 186. Entry 2's own 94 bytes reach to byte 280, which leaves enough behind entry 1
    // for all its fields; otherwise this would be a fault and not a warning.
    const ToolRun run = kivtool({"check", file.string()});
    EXPECT_EQ(run.status, kivtool::kExitOk) << run.err;
    EXPECT_EQ(run.out, file.string() + ": sound, 3 entries, 2 warnings\n");
    EXPECT_EQ(run.err, "kivtool: warning: " + file.string() +
                           ": 1 entry has a length below 94, so the next entry starts inside its fields: entry 1 "
                           "(byte 126) has length 60\n"
                           "kivtool: warning: " +
                           file.string() +
                           ": 1 entry repeats the key of an earlier entry, and a lookup only ever finds the first: "
                           "entry 2 (byte 186) repeats key 1 of entry 0\n");
    const ToolRun strict = kivtool({"check", "--strict", file.string()});
    EXPECT_EQ(strict.status, kivtool::kExitFailed);
    EXPECT_EQ(strict.out, "") << "sound only with exit status 0";
    EXPECT_NE(strict.err.find("kivtool: error: " + file.string() + ": 3 entries, 2 warnings, which --strict refuses\n"),
              std::string::npos)
        << strict.err;

    SifImageBuilder clean;
    // A length of 100 adds 6 bytes of padding after the fields, which is no reason for a warning;
    // only a length below 94 is.
    clean.entry(1, p).entry(2, p, 100);
    const TempFile cleanFile(clean.bytes());
    const ToolRun sound = kivtool({"check", "--strict", cleanFile.string()});
    EXPECT_EQ(sound.status, kivtool::kExitOk);
    EXPECT_EQ(sound.err, "");
}

// An image of millions of overlapping entries: each kind of warning is one
// line with its count and its first entries, never a line per entry.
TEST(KivtoolCheck, SummarizesEachKindOfWarning) {
    // Entry 0 is an ordinary one, and 199,998 entries of 4 bytes follow it before the last. Each
    // short entry holds nothing but its length, and its fields are read from the entries after it,
    // so its key is the next entry's length.
    SifImageBuilder image;
    constexpr int kEntries = 200000;
    image.entry(7, distinctProductInfo(1));
    for (int i = 1; i < kEntries - 1; ++i) {
        image.raw({4, 0, 0, 0});  // length 4: the next entry starts 4 bytes on
    }
    // The last entry, of length 94, which the fields of the ones before read into.
    std::vector<std::uint8_t> last(94, 0);
    // The length 94 in little-endian order; with the rest zero, the last entry's key is 0. These
    // 94 bytes also give the short entries just before it enough to read, so no entry is cut
    // short.
    last[0] = 94;
    image.raw(last);
    const TempFile file(image.bytes());

    const ToolRun run = kivtool({"check", file.string()});
    // Failure messages are cut to 400 characters, since an output with a line for each entry would
    // flood the test log, and that is the very failure this test looks for.
    EXPECT_EQ(run.status, kivtool::kExitOk) << run.err.substr(0, 400);
    const std::vector<std::string> lines = linesOf(run.err);
    ASSERT_EQ(lines.size(), 2U) << run.err.substr(0, 400);
    // Entry 1 starts at byte 126; its key is the next entry's length, 4.
    EXPECT_EQ(lines[0], "kivtool: warning: " + file.string() + ": " + std::to_string(kEntries - 2) +
                            " entries have a length below 94, so the next entry starts inside their fields: entry 1 "
                            "(byte 126) has length 4; entry 2 (byte 130) has length 4; entry 3 (byte 134) has length "
                            "4; and " +
                            std::to_string(kEntries - 5) + " more");
    // Entries 1 to 199,997 have key 4 and the last short one has key 94, so all but the first of
    // those 199,997 are repeats: 199,996, or kEntries - 4. Only the start of the line is compared,
    // up to the first entry named.
    EXPECT_EQ(lines[1].rfind("kivtool: warning: " + file.string() + ": " + std::to_string(kEntries - 4) +
                                 " entries repeat the key of an earlier entry, and a lookup only ever finds the first: "
                                 "entry 2 (byte 130) repeats key 4 of entry 1; ",
                             0),
              0U)
        << lines[1];

    const ToolRun report = kivtool({"check", "--json", "--strict", file.string()});
    EXPECT_EQ(report.status, kivtool::kExitFailed);
    const json verdict = json::parse(report.out);
    // Under --strict the report says the image is not sound although it has no fault: the warnings
    // alone decide it, and the fault stays null.
    EXPECT_EQ(verdict["sound"], false);
    EXPECT_EQ(verdict["entries"], kEntries);
    EXPECT_EQ(verdict["fault"], nullptr);
    // Asserted before the elements are read, because operator[] past the end of a const JSON array
    // is undefined behaviour and not a test failure.
    ASSERT_EQ(verdict["warnings"].size(), 2U);
    EXPECT_EQ(verdict["warnings"][0]["kind"], "shortLength");
    EXPECT_EQ(verdict["warnings"][0]["count"], kEntries - 2);
    EXPECT_EQ(verdict["warnings"][0]["first"][0], json({{"entry", 1}, {"offset", 126}, {"detail", "has length 4"}}));
    EXPECT_EQ(verdict["warnings"][1]["kind"], "repeatedKey");
    // The count is of entries warned about and not of kinds: 199,998 short lengths and 199,996
    // repeated keys make 399,994, which is 2 * 200,000 - 6.
    EXPECT_EQ(verdict["warningCount"], 2 * kEntries - 6);
}

// With --json the fault moves from standard error to the report on standard output, while the exit
// status still says that the check failed. The entry count covers only the entries before the
// fault, here one.
TEST(KivtoolCheck, JsonNamesTheFaultAndWhatEveryLookupAnswers) {
    const TempFile file(SifImageBuilder().entry(1, distinctProductInfo(1)).entry(1, distinctProductInfo(2), 0).bytes());
    const ToolRun run = kivtool({"check", "--json", file.string()});
    EXPECT_EQ(run.status, kivtool::kExitFailed);
    EXPECT_EQ(run.err, "");
    const json verdict = json::parse(run.out);
    EXPECT_EQ(verdict["sound"], false);
    EXPECT_EQ(verdict["entries"], 1);
    EXPECT_EQ(verdict["fault"]["offset"], 126);
    EXPECT_EQ(verdict["fault"]["entry"], 1);
    EXPECT_EQ(verdict["fault"]["everyLookupAnswers"], 4);
    EXPECT_EQ(verdict["fault"]["resultName"], "KIV_ERR_BUFFER");
    // The faulty entry was written with the same key as entry 0, yet no repeated key is reported:
    // the fault is the whole verdict.
    EXPECT_EQ(verdict["warnings"], json::array());

    const ToolRun sound = kivtool({"check", "--json", "-"}, asText(SifImageBuilder().entry(1, {}).bytes()));
    EXPECT_EQ(sound.status, kivtool::kExitOk);
    EXPECT_EQ(json::parse(sound.out)["file"], "standard input");
    EXPECT_EQ(json::parse(sound.out)["sound"], true);
}

// A key given twice is written (it is a valid image) but warned about, as
// check warns; --strict refuses it and writes nothing.
TEST(KivtoolBuild, WarnsOfARepeatedKeyAndRefusesItWhenStrict) {
    // Entry 2 lies at byte 32 + 2 * 94 = 220. The warning names the JSON input but gives the
    // offset in the image, so that the same words fit what check says about the written file.
    const TempDirectory dir;
    writeText(dir / "in.json", R"([{"key": 1}, {"key": 2}, {"key": 1}])");
    const std::string out = (dir / "out.sif").string();
    const ToolRun built = kivtool({"build", (dir / "in.json").string(), "-o", out});
    EXPECT_EQ(built.status, kivtool::kExitOk) << built.err;
    // The same words as check's warning.
    EXPECT_EQ(built.err, "kivtool: warning: " + (dir / "in.json").string() +
                             ": 1 entry repeats the key of an earlier entry, and a lookup only ever finds the first: "
                             "entry 2 (byte 220) repeats key 1 of entry 0\n");
    EXPECT_EQ(kivtool({"check", out}).err, "kivtool: warning: " + out +
                                               ": 1 entry repeats the key of an earlier entry, and a lookup only ever "
                                               "finds the first: entry 2 (byte 220) repeats key 1 of entry 0\n");
    EXPECT_TRUE(std::filesystem::exists(out));

    const std::string strictOut = (dir / "strict.sif").string();
    const ToolRun strict = kivtool({"build", (dir / "in.json").string(), "-o", strictOut, "--strict"});
    EXPECT_EQ(strict.status, kivtool::kExitFailed);
    EXPECT_NE(strict.err.find("repeats key 1 of entry 0; --strict refuses it, nothing was written\n"),
              std::string::npos)
        << strict.err;
    // The refusal has to come before the output is put in place; a file left here would be an
    // image that the caller was told does not exist.
    EXPECT_FALSE(std::filesystem::exists(strictOut));
}

// Repeated keys are found in keys written in order and out of it alike,
// with the entry each repeats and the count of the rest.
TEST(KivtoolBuild, FindsRepeatedKeysInAnyOrder) {
    struct Case {
        const char* keys;
        const char* warning;
    };
    // Each repeat is traced to the first entry with its key and not to the nearest: in 1,2,2,3,3,3
    // both entry 4 and entry 5 point to entry 3. The second list has repeats at entries 2, 4, 5
    // and 6, of which three are named and one is counted as more. The third uses both ends of the
    // 32-bit range, where subtracting keys to compare them would overflow.
    const Case cases[] = {
        {"1,2,2,3,3,3",
         "3 entries repeat the key of an earlier entry, and a lookup only ever finds the first: entry 2 "
         "(byte 220) repeats key 2 of entry 1; entry 4 (byte 408) repeats key 3 of entry 3; entry 5 "
         "(byte 502) repeats key 3 of entry 3"},
        {"3,-1,3,7,-1,3,3",
         "4 entries repeat the key of an earlier entry, and a lookup only ever finds the first: "
         "entry 2 (byte 220) repeats key 3 of entry 0; entry 4 (byte 408) repeats key -1 of entry "
         "1; entry 5 (byte 502) repeats key 3 of entry 0; and 1 more"},
        {"-2147483648,2147483647,0,-2147483648",
         "1 entry repeats the key of an earlier entry, and a lookup only ever "
         "finds the first: entry 3 (byte 314) repeats key -2147483648 of "
         "entry 0"},
    };
    for (const Case& c : cases) {
        json input = json::array();
        std::istringstream keys(c.keys);
        for (std::string key; std::getline(keys, key, ',');) {
            input.push_back({{"key", std::stoi(key)}});
        }
        // With "-o -" the image goes to standard output and the warnings to standard error, so the
        // latter can be compared whole.
        const ToolRun run = kivtool({"build", "-", "-o", "-"}, input.dump());
        EXPECT_EQ(run.status, kivtool::kExitOk) << c.keys;
        EXPECT_EQ(run.err, std::string("kivtool: warning: standard input: ") + c.warning + "\n") << c.keys;
    }
    // Keys 5 and -5 differ only in sign and are not in ascending order; neither may cause a
    // warning.
    const ToolRun unique = kivtool({"build", "-", "-o", "-"}, R"([{"key": 5}, {"key": -5}, {"key": 0}])");
    EXPECT_EQ(unique.err, "");
}

// Each input breaks one rule and must be refused with a message that names the entry and field, or
// the place in the text when the JSON itself is broken. The messages listed are parts of the line
// and are searched for, so some leave out its end.
TEST(KivtoolBuild, RefusesBadInputAndWritesNothing) {
    struct Case {
        const char* input;
        const char* message;
    };
    // Several rows sit one step past a limit: 2147483648 for a key, 18446744073709551616 (2 to the
    // 64th) for a bitmap, and 93 for a length. A length of 2147483647 is in range by itself, but
    // with the 32-byte header the image would pass the largest size. A repeated field is refused
    // even with equal values; a parser that keeps one value a name would hide it.
    const Case cases[] = {
        {R"([{"key": 1}, {"key": 2, "seats": 3}])", "entry 1, field \"seats\": unknown field"},
        {R"([{"key": 1, "productIdentifier": 40000}])",
         "entry 0, field \"productIdentifier\": 40000 is out of range (-32768 to 32767)"},
        {R"([{"key": 2147483648}])", "entry 0, field \"key\": 2147483648 is out of range"},
        {R"([{"key": 1, "seatNumber": 1.5}])", "entry 0, field \"seatNumber\": must be an integer, not 1.5"},
        {R"([{"key": 1}, {"key": 2, "productLocalesBitmap": "00112233445566GG"}])",
         "entry 1, field \"productLocalesBitmap\": \"00112233445566GG\" is neither 0x and up to 16 hex digits"},
        {R"([{"key": 1, "productLocalesBitmap": "0011"}])",
         "entry 0, field \"productLocalesBitmap\": \"0011\" is neither 0x and up to 16 hex digits"},
        {R"([{"key": 1, "productLocalesBitmap": 18446744073709551616}])",
         "entry 0, field \"productLocalesBitmap\": 18446744073709551616 does not fit in 64 bits"},
        {R"([{"key": 1, "productLocalesBitmap": true}])",
         "entry 0, field \"productLocalesBitmap\": must be an integer or a hex string, not true"},
        {R"([{"key": "1"}])", "entry 0, field \"key\": must be an integer, not the string \"1\""},
        {R"([{"key": 1, "key": 2}])", "entry 0, field \"key\": given twice in one entry"},
        {R"([{"key": 1}, {"key": 2, "seatNumber": 1, "seatNumber": 1}])",
         "entry 1, field \"seatNumber\": given twice in one entry"},
        {R"([{"key": 1}, 5])", "entry 1: must be a JSON object, not 5"},
        {"[{\"key\": 1},\n {\"key\": 2}\n x]", "not valid JSON at line 3, column 2 (byte "},
        {"", "not valid JSON at line 1"},
        {R"([{"key": 1}, {"seatNumber": 5}])", "entry 1, field \"key\": missing"},
        {R"([{"key": 1, "length": 93}])", "entry 0, field \"length\": 93 is out of range (94 to 2147483647)"},
        {R"([{"key": 1, "length": 2147483647}])", "entry 0, field \"length\": the image would exceed"},
        {R"({"key": 1})", "the input must be a JSON array of entries, not an object"},
        {R"([{"key": 1},])", "not valid JSON"},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so that a file left by one input cannot be mistaken for
        // the work of another.
        const TempDirectory dir;
        writeText(dir / "in.json", c.input);
        const ToolRun run = kivtool({"build", (dir / "in.json").string(), "-o", (dir / "out.sif").string()});
        EXPECT_EQ(run.status, kivtool::kExitFailed) << c.input;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.input << "\n" << run.err;
        // Comparing the full listing catches a leftover temporary file as well as the output
        // itself.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.json"}) << c.input;
    }
}

// An existing file stays as it was unless --force is given. The old content is 7 bytes, so its
// size alone tells it from an image, which is 32 + 94 = 126 bytes for one entry.
TEST(KivtoolBuild, ReplacesAnExistingFileOnlyWithForce) {
    const TempDirectory dir;
    writeText(dir / "in.json", R"([{"key": 1}])");
    writeText(dir / "out.sif", "keep me");
    const std::string in = (dir / "in.json").string();
    const std::string out = (dir / "out.sif").string();

    const ToolRun refused = kivtool({"build", in, "-o", out});
    EXPECT_EQ(refused.status, kivtool::kExitFailed);
    EXPECT_EQ(refused.err, "kivtool: error: " + out + " exists; use --force to replace it\n");
    EXPECT_EQ(std::filesystem::file_size(out), 7U);

    const ToolRun forced = kivtool({"build", in, "-o", out, "--force"});
    EXPECT_EQ(forced.status, kivtool::kExitOk) << forced.err;
    EXPECT_EQ(std::filesystem::file_size(out), 32U + 94U);
    // The replacement must not leave any helper file next to the output.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.json", "out.sif"}));
}

// Covers a known pair in both directions, then the limits of the argument. The digits are text and
// not a number: the leading 0 survives the way there and back, and an empty string is accepted and
// gives an empty line.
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
    // The length is judged first: 25 characters ending in x are called too long, while 24 ending
    // in x are refused for character 24. Characters are counted from 1, so in "12a4" the third is
    // at fault.
    const Refused refused[] = {
        {"12a4", "kivtool: error: DIGITS: must be decimal digits: character 3 is not a digit\n"},
        {"-12", "kivtool: error: DIGITS: must be decimal digits: character 1 is not a digit\n"},
        {"1234567890123456789012345",
         "kivtool: error: DIGITS: holds 25 characters, more than the 24 digits the cipher takes\n"},
        {"123456789012345678901234x",  // too long, whatever follows the 24th
         "kivtool: error: DIGITS: holds 25 characters, more than the 24 digits the cipher takes\n"},
        {"12345678901234567890123x", "kivtool: error: DIGITS: must be decimal digits: character 24 is not a digit\n"},
    };
    for (const Refused& c : refused) {
        // The "--" ends the options, so that "-12" reaches the DIGITS check and is not refused as
        // an unknown option.
        const ToolRun run = kivtool({"encrypt", "--", c.digits});
        EXPECT_EQ(run.status, kivtool::kExitUsage) << c.digits;
        // Only the first line is compared, newline included, because a usage error may go on with
        // a line that points to the help.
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
    // The smallest key is written as -2147483647 - 1, since 2147483648 does not fit in an int; the
    // literal would take a wider type and the list could no longer be deduced. Keys 8 and 10 are
    // both present on purpose: were "010" read as octal, it would find the entry of key 8 and its
    // different record.
    for (const std::int32_t key : {8, 10, 1000, -10, 2147483647, -2147483647 - 1}) {
        // The seed ties each record to its key, and the comparison below uses the same formula, so
        // both must change together. The remainder keeps the sign of the key: 10 gives seed 11 and
        // -10 gives -9, so these two get different records.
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
    // There are two kinds of refusal: text that is not a decimal integer, and an integer outside
    // 32 bits. The 23-digit number is too large even for 64 bits and must still be called out of
    // range, not malformed.
    const Refused refused[] = {
        {"0x3E8", "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \"0x3E8\"\n"},
        {"08.0", "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \"08.0\"\n"},
        {"1e3", "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \"1e3\"\n"},
        {" 12", "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \" 12\"\n"},
        {"12 ", "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \"12 \"\n"},
        {"-", "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \"-\"\n"},
        {"2147483648", "kivtool: error: KEY: must be from -2147483648 to 2147483647, not \"2147483648\"\n"},
        {"-2147483649", "kivtool: error: KEY: must be from -2147483648 to 2147483647, not \"-2147483649\"\n"},
        {"99999999999999999999999",
         "kivtool: error: KEY: must be from -2147483648 to 2147483647, not \"99999999999999999999999\"\n"},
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
    // Returning eof makes the stream set its bad bit, which is how the caller learns of the
    // failure. Setting errno imitates the system call, and the message expected below is built
    // from that value.
    int_type overflow(int_type) override {
        errno = ENOSPC;
        return traits_type::eof();
    }
    // Blocks of text reach the buffer here and single characters through overflow; both fail, so
    // it does not matter how a command writes. Zero characters taken out of those offered counts
    // as a failed write.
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
    // The list has short outputs as well as tables and JSON. A short output may sit in a buffer
    // until the end, so its failure can show only when the command flushes.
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
        std::istringstream in;
        std::ostream out(&full);
        std::ostringstream err;
        // Called directly and not through the kivtool helper, because the helper always supplies a
        // string stream, which has room for everything. The argument pointers refer to strings in
        // commands, which outlive the call.
        const int status = kivtool::runKivtool(static_cast<int>(argv.size()), argv.data(), in, out, err);
        EXPECT_EQ(status, kivtool::kExitFailed) << command[0];
        EXPECT_EQ(err.str(),
                  "kivtool: error: cannot write standard output: " + std::string(std::strerror(ENOSPC)) + "\n")
            << command[0];
    }
}

// Asking for help with --help is a success, while a missing or unknown subcommand and the bare
// word "help" are usage errors that print the list of subcommands on standard error. A bad KEY
// also counts as a usage error.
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
            // Looks for a line break, two spaces, the name and a space, so that a name mentioned
            // in running text does not count as an entry of the list.
            EXPECT_NE(run.err.find(std::string("\n  ") + command + " "), std::string::npos) << command << run.err;
        }
    }
    // The unknown name must be reported first, ahead of the list of subcommands; rfind from
    // position 0 succeeds only for text at the very start.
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

// "-" is standard input for every file argument and standard output for
// build -o: no file named "-" is ever made.
TEST(KivtoolPipes, DashIsStandardInputAndOutput) {
    const TempDirectory dir;
    SifImageBuilder image;
    image.entry(5, distinctProductInfo(5)).entry(6, distinctProductInfo(6));
    const std::string sif = asText(image.bytes());

    const ToolRun dumped = kivtool({"dump", "--json", "-"}, sif);
    ASSERT_EQ(dumped.status, kivtool::kExitOk) << dumped.err;
    // The dump's output is fed to build as it is, as a shell pipe would do. Anything extra on
    // standard output from either command would break the JSON or the image.
    const ToolRun rebuilt = kivtool({"build", "-", "-o", "-"}, dumped.out);
    ASSERT_EQ(rebuilt.status, kivtool::kExitOk) << rebuilt.err;
    EXPECT_EQ(rebuilt.out, sif) << "the image itself, and nothing else, on standard output";
    EXPECT_EQ(kivtool({"check", "-"}, rebuilt.out).out, "standard input: sound, 2 entries, 0 warnings\n");
    // A relative path, so this looks in the working directory of the test, where a "-" taken as a
    // file name would have been created.
    EXPECT_FALSE(std::filesystem::exists("-"));

    EXPECT_EQ(kivtool({"dump", "-"}, "").err,
              "kivtool: error: standard input: byte 0: the image is 0 bytes, shorter than the 32-byte header (every "
              "lookup answers KIV_ERR_BUFFER (4))\n");
    // The third character, the closing bracket, is where the JSON breaks; columns are counted from
    // 1.
    EXPECT_EQ(kivtool({"build", "-", "-o", (dir / "x.sif").string()}, "[{]")
                  .err.rfind("kivtool: error: standard input: not valid JSON at line 1, column 3", 0),
              0U);
    // Standard input can be read only once, so it cannot supply both images.
    const ToolRun both = kivtool({"diff", "-", "-"}, sif);
    EXPECT_EQ(both.status, kivtool::kExitUsage);
    EXPECT_EQ(both.err, "kivtool: error: A and B cannot both be standard input\n");
}

// Files that cannot be read say why, as the OS says it, in every command.
TEST(KivtoolMessages, EveryFailureIsOneLineInOneScheme) {
    const TempDirectory dir;
    const std::string folder = dir.path().string();
    const std::string missing = (dir / "missing.sif").string();
    const std::string noEntry = std::strerror(ENOENT);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The rows with two bad paths also settle which is reported: diff names its first file, and
    // build names its input before it complains about the output. Only lookup puts a result code
    // in front.
    const Case cases[] = {
        {{"dump", folder}, "kivtool: error: " + folder + " is a directory\n"},
        {{"check", folder}, "kivtool: error: " + folder + " is a directory\n"},
        {{"lookup", folder, "1"}, "kivtool: error: KIV_ERR_OPEN (12): " + folder + " is a directory\n"},
        {{"diff", folder, missing}, "kivtool: error: " + folder + " is a directory\n"},
        {{"build", folder, "-o", missing}, "kivtool: error: " + folder + " is a directory\n"},
        {{"dump", missing}, "kivtool: error: cannot open " + missing + ": " + noEntry + "\n"},
        {{"check", "--json", missing}, "kivtool: error: cannot open " + missing + ": " + noEntry + "\n"},
        {{"build", missing, "-o", folder}, "kivtool: error: cannot open " + missing + ": " + noEntry + "\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = kivtool(c.args);
        // The exact status is left open, since the commands differ here: diff keeps kExitFailed
        // for images that differ and answers kExitUsage for one it cannot use.
        EXPECT_NE(run.status, kivtool::kExitOk) << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
        EXPECT_EQ(run.out, "") << c.args[0];
    }
    writeText(dir / "in.json", R"([{"key": 1}])");
    EXPECT_EQ(kivtool({"build", (dir / "in.json").string(), "-o", folder}).err,
              "kivtool: error: " + folder + " is a directory\n");
    // A write that fails names the output, never the temporary file beside it.
    const std::string nowhere = (dir / "no such folder" / "out.sif").string();
    // The folder does not exist, so the write fails before any output can be made; the reason is
    // the system's and the path is the one the user gave.
    EXPECT_EQ(kivtool({"build", (dir / "in.json").string(), "-o", nowhere}).err,
              "kivtool: error: cannot write " + nowhere + ": " + noEntry + "\n");
    // A usage error: the scheme's line, then where to read more.
    EXPECT_EQ(kivtool({"dump", "--fields", "key,seats,colour", "x"}).err,
              "kivtool: error: --fields: \"colour\" is not a column (kivtool dump --help lists them)\n"
              "(kivtool dump --help tells more)\n");
}

// Hostile input never makes build crash or print without bound: each is
// refused in one short line naming the entry and the field.
TEST(KivtoolBuild, HostileJsonIsRefusedInOneShortLine) {
    // 50,000 levels would exhaust the stack of a reader that calls itself for each level, so
    // nesting must be handled without deep recursion.
    const std::string deep = std::string(50000, '[') + "1" + std::string(50000, ']');
    const std::string huge(5'000'000, '7');
    const std::string longName(100000, 'n');
    struct Case {
        const char* name;
        std::string input;
        std::string message;
    };
    // Long values are shown by their first characters and their full size. The minus sign is
    // counted too, which is why the negative number is given 5000001 digits. In the last row the
    // field's name holds a real newline once the JSON is read, and the message has to show it as
    // an escape to stay on one line.
    const Case cases[] = {
        {"a field nested 50,000 deep", R"([{"key": 1}, {"key": 2, "seatNumber": )" + deep + "}]",
         "entry 1, field \"seatNumber\": must be an integer, not an array"},
        {"entries nested 50,000 deep", deep, "entry 0: must be a JSON object, not an array"},
        {"a 5 MB number", R"([{"key": 1, "oemRelease": )" + huge + "}]",
         "entry 0, field \"oemRelease\": 7777777777777777777777777777777777777... (5000000 digits) is out of "
         "range (-32768 to 32767)"},
        {"a 5 MB number in 64 bits", R"([{"key": 1, "productLocalesBitmap": -)" + huge + "}]",
         "entry 0, field \"productLocalesBitmap\": -777777777777777777777777777777777777... (5000001 digits) does "
         "not fit in 64 bits"},
        {"a 5 MB string", R"([{"key": 1, "deliveryMethodsBitmap": ")" + huge + "\"}]",
         "entry 0, field \"deliveryMethodsBitmap\": \"7777777777777777777777777777777777777...\" (5000000 "
         "characters) is neither"},
        {"a long unknown name", R"([{"key": 1, ")" + longName + R"(": 1}])",
         "entry 0, field \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\" (100000 characters): unknown field"},
        {"a control character", "[{\"key\": 1, \"a\\nb\": 1}]", "entry 0, field \"a\\nb\": unknown field"},
    };
    for (const Case& c : cases) {
        const TempDirectory dir;
        writeText(dir / "in.json", c.input);
        const ToolRun run = kivtool({"build", (dir / "in.json").string(), "-o", (dir / "out.sif").string()});
        EXPECT_EQ(run.status, kivtool::kExitFailed) << c.name;
        EXPECT_EQ(run.err.rfind("kivtool: error: " + (dir / "in.json").string() + ": " + c.message, 0), 0U)
            << c.name << "\n"
            << run.err.substr(0, 300);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name;
        // The limit covers the whole line, the path of the temporary directory included.
        EXPECT_LT(run.err.size(), 300U) << c.name;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.json"}) << c.name;
    }
}

// Bitmaps are read in the notation dump prints them in, as well as as the
// JSON integer and as the stored bytes.
TEST(KivtoolBuild, ReadsEveryBitmapNotation) {
    const TempDirectory dir;
    // The first three bitmaps are one value in three notations: 0x8007060504030201 as a number,
    // the same bytes in stored order, and the signed integer. "0x3" shows that a number may have
    // fewer than 16 digits and is then filled with zeros at the high end.
    writeText(dir / "in.json", R"([{"key": 1, "productPlatformsBitmap": "0x8007060504030201",
                                    "productLocalesBitmap": "0102030405060780",
                                    "deliveryMethodsBitmap": -9221395093405892095,
                                    "customerAttributesBitmap": "0x3"}])");
    const ToolRun built = kivtool({"build", (dir / "in.json").string(), "-o", "-"});
    ASSERT_EQ(built.status, kivtool::kExitOk) << built.err;
    // The short column names platforms and locales are accepted next to the full field names; the
    // CSV heading gives the full name in either case.
    const ToolRun dumped = kivtool({"dump", "--format", "csv", "--fields",
                                    "platforms,locales,deliveryMethodsBitmap,customerAttributesBitmap", "-"},
                                   built.out);
    EXPECT_EQ(dumped.out,
              "productPlatformsBitmap,productLocalesBitmap,deliveryMethodsBitmap,customerAttributesBitmap\n"
              "0x8007060504030201,0x8007060504030201,0x8007060504030201,0x0000000000000003\n");
}

// Checks what becomes of the output's name and attributes: a file name of 255 characters, the
// permission bits of a replaced file, and symbolic links, whose target is written while the link
// remains. Permissions and links are tried only where the platform is not Windows.
TEST(KivtoolOutputFiles, LongNamesPermissionsAndLinks) {
    const TempDirectory dir;
    writeText(dir / "in.json", R"([{"key": 1}])");
    const std::string in = (dir / "in.json").string();

    // As long as the file system allows: the temporary name is shorter.
    const std::filesystem::path longName = dir / std::string(255, 'L');
    const ToolRun built = kivtool({"build", in, "-o", longName.string()});
    EXPECT_EQ(built.status, kivtool::kExitOk) << built.err;
    EXPECT_EQ(std::filesystem::file_size(longName), 126U);

#ifndef _WIN32
    namespace fs = std::filesystem;
    // --force keeps the permission bits of the file it replaces.
    const fs::path secret = dir / "secret.sif";
    writeText(secret, "old");
    // Readable and writable by the owner alone, which is narrower than a newly created file
    // usually gets. Bits taken from the process's defaults would show up as a difference below.
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(kivtool({"build", in, "-o", secret.string(), "--force"}).status, kivtool::kExitOk);
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(secret), 126U);

    // Through a symbolic link the file it points to is written; the link stays.
    fs::create_directory(dir / "real");
    writeText(dir / "real" / "db.sif", "old");
    // The target is relative and so is resolved from the folder that holds the link, not from the
    // working directory; kivtool has to follow it in the same way.
    fs::create_symlink("real/db.sif", dir / "link.sif");
    EXPECT_EQ(kivtool({"build", in, "-o", (dir / "link.sif").string()}).err,
              "kivtool: error: " + (dir / "link.sif").string() + " exists; use --force to replace it\n");
    ASSERT_EQ(kivtool({"build", in, "-o", (dir / "link.sif").string(), "-f"}).status, kivtool::kExitOk);
    EXPECT_TRUE(fs::is_symlink(dir / "link.sif"));
    EXPECT_EQ(fs::file_size(dir / "real" / "db.sif"), 126U);
    // A link to a file not there yet makes that file.
    fs::create_symlink("real/new.sif", dir / "ahead.sif");
    // No --force is needed: the link exists, but the file it leads to does not, so nothing would
    // be replaced.
    ASSERT_EQ(kivtool({"build", in, "-o", (dir / "ahead.sif").string()}).status, kivtool::kExitOk);
    EXPECT_TRUE(fs::is_symlink(dir / "ahead.sif"));
    EXPECT_EQ(fs::file_size(dir / "real" / "new.sif"), 126U);
    // The listing is in byte order, which puts the name of capital L's ahead of the lower-case
    // ones.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{longName.filename().string(), "ahead.sif", "in.json", "link.sif",
                                                     "real", "secret.sif"}))
        << "no temporary file is left";
#endif
}

// The default table fits 100 columns whatever the values; --fields, --all
// and the formats choose what is shown.
TEST(KivtoolDump, TableFitsAHundredColumnsAndFormatsChooseTheRest) {
    // Even rows carry the widest values a field is given here and odd rows ordinary ones, so the
    // columns must be sized over all rows and not from the first.
    InstallerProductInfo extreme = distinctProductInfo(1);
    extreme.productIdentifier = -32768;
    extreme.productRevision = -32768;
    extreme.seatNumber = -2147483647 - 1;
    extreme.expirationType = -32768;
    extreme.expirationValue = -2147483647 - 1;
    SifImageBuilder image;
    for (int i = 0; i < 20000; ++i) {
        // Starts at the smallest 32-bit key and counts up, so the keys are all different and 11
        // characters wide.
        image.entry(-2147483647 - 1 + i, i % 2 == 0 ? extreme : distinctProductInfo(i % 50));
    }
    image.entry(2147483647, extreme, 2147483647, false);  // the last entry may claim any length
    const TempFile file(image.bytes());

    const ToolRun table = kivtool({"dump", file.string()});
    ASSERT_EQ(table.status, kivtool::kExitOk) << table.err;
    const std::vector<std::string> lines = linesOf(table.out);
    // One heading, 20,000 rows from the loop and the entry added after it.
    ASSERT_EQ(lines.size(), 20002U);
    EXPECT_EQ(lines[0], "index  offset     length         key product revision       seats expType    expValue");
    // Each column is as wide as its widest value or its heading, whichever is longer. The length
    // column is 10 wide because of the last entry's 2147483647, though this row holds only 94.
    EXPECT_EQ(lines[1], "    0      32         94 -2147483648  -32768   -32768 -2147483648  -32768 -2147483648");
    for (const std::string& line : lines) {
        ASSERT_LE(line.size(), 100U) << line;
    }

    const ToolRun chosen = kivtool({"dump", "--fields", "key,seatNumber,platforms", file.string()});
    // A bitmap column is 18 characters wide, "0x" and 16 digits, and the heading is set to its
    // right edge. The columns come in the order asked for.
    EXPECT_EQ(linesOf(chosen.out)[0], "        key       seats          platforms");
    EXPECT_EQ(linesOf(chosen.out)[1], "-2147483648 -2147483648 " + hexValue(extreme.productPlatformsBitmap));
    const ToolRun all = kivtool({"dump", "--all", file.string()});
    EXPECT_EQ(linesOf(all.out)[0].substr(0, 50), "index  offset     length         key size product ");
    EXPECT_NE(linesOf(all.out)[0].find(" oemRelease"), std::string::npos);

    const ToolRun records =
        kivtool({"dump", "--format", "records", "--fields", "index,key,productPlatformsBitmap", "-"},
                asText(SifImageBuilder().entry(3, extreme).entry(4, extreme).bytes()));
    std::ostringstream bytes;
    for (const std::uint8_t byte : extreme.productPlatformsBitmap) {
        // The conversion to int is needed because a uint8_t would be printed as a character. The
        // width is set again for each byte, as it lasts for one output only.
        bytes << ' ' << std::hex << std::setw(2) << std::setfill('0') << int{byte};
    }
    const std::string bitmapLine =
        "productPlatformsBitmap: " + hexValue(extreme.productPlatformsBitmap) + "  (bytes" + bytes.str() + ")\n";
    // In this format each field has its own line, with the values lined up after the longest label
    // chosen, and an empty line separates the records but does not follow the last.
    EXPECT_EQ(records.out, "index:                  0\nkey:                    3\n" + bitmapLine +
                               "\nindex:                  1\nkey:                    4\n" + bitmapLine);

    const ToolRun csv = kivtool({"dump", "--format", "csv", "-"}, asText(SifImageBuilder().entry(3, extreme).bytes()));
    ASSERT_EQ(linesOf(csv.out).size(), 2U);
    EXPECT_EQ(linesOf(csv.out)[0].rfind("index,offset,length,key,structureSize,productIdentifier,", 0), 0U);
    EXPECT_EQ(linesOf(csv.out)[1].rfind("0,32,94,3,", 0), 0U);
    // An image of the header alone is well formed and has no entries, so the result is an empty
    // array and not an error.
    EXPECT_EQ(kivtool({"dump", "--json", "-"}, asText(SifImageBuilder().bytes())).out, "[]\n");
    EXPECT_EQ(kivtool({"dump", "--format", "xml", "x"}).status, kivtool::kExitUsage);
    // --all and --fields both choose the columns, and --json and --format both choose the form, so
    // either pair together is a usage error.
    EXPECT_EQ(kivtool({"dump", "--all", "--fields", "key", "x"}).status, kivtool::kExitUsage);
    EXPECT_EQ(kivtool({"dump", "--json", "--format", "csv", "x"}).status, kivtool::kExitUsage);
}

// A file is read in chunks, standard input whole: the same image gives the
// same answers both ways, entries across chunk boundaries included.
TEST(KivtoolDump, AFileReadInChunksReadsAsTheWholeImage) {
    SifImageBuilder image;
    for (int i = 0; i < 25000; ++i) {
        // Every seventh entry is 131 bytes long instead of 94, so entries do not keep a regular
        // spacing and fall across block boundaries at varying places. Keys start again after
        // 9,000, which makes repeats that lie far apart in the file.
        image.entry(i % 9000, distinctProductInfo(i % 90), i % 7 == 0 ? 131 : 94);
    }
    // Adds an entry of 60 bytes whose fields run on into the next one, so that overlapping entries
    // are compared in both ways of reading too.
    image.entry(1, distinctProductInfo(2), 60, false).truncateBy(34).entry(2, distinctProductInfo(3));
    // Keeps the image above 2 MiB; the test proves little if the whole file fits into a single
    // read.
    ASSERT_GT(image.size(), 1 << 21);
    const TempFile file(image.bytes());
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"dump", "--json"}, {"dump", "--all"}, {"check", "--json"}}) {
        std::vector<std::string> fromFile = command;
        fromFile.push_back(file.string());
        std::vector<std::string> fromInput = command;
        fromInput.push_back("-");
        const ToolRun chunked = kivtool(fromFile);
        const ToolRun whole = kivtool(fromInput, asText(image.bytes()));
        EXPECT_EQ(chunked.status, whole.status) << command[1];
        if (command[0] == "check") {
            json verdict = json::parse(whole.out);
            // The report names its source, the one part that must differ, so it is replaced before
            // the rest is compared.
            verdict["file"] = file.string();
            EXPECT_EQ(json::parse(chunked.out), verdict);
        } else {
            EXPECT_EQ(chunked.out, whole.out) << command[1];
        }
    }
}

// diff compares what lookups answer: a key's first entry, field by field.
TEST(KivtoolDiff, ReportsWhatChangesForACaller) {
    const InstallerProductInfo p1 = distinctProductInfo(1);
    InstallerProductInfo p1Changed = p1;
    p1Changed.seatNumber = 99;
    // Flips a single bit in the first byte, so a comparison that passes over any part of the
    // bitmap would miss the change.
    p1Changed.productPlatformsBitmap[0] ^= 0x10U;
    const InstallerProductInfo p2 = distinctProductInfo(2);
    const TempFile a(SifImageBuilder().entry(1, p1).entry(2, p2).entry(3, p2).bytes());
    // Same answers: other lengths, and a second entry of key 2 no lookup finds.
    const TempFile sameAnswers(SifImageBuilder().entry(3, p2, 150).entry(1, p1).entry(2, p2).entry(2, p1).bytes());
    const TempFile b(SifImageBuilder().entry(1, p1Changed).entry(2, p2).entry(4, p2).bytes());
    // One byte is missing from the only entry, which leaves 93 of the 94 its fields need.
    const TempFile faulty(SifImageBuilder().entry(1, p1).truncateBy(1).bytes());

    const ToolRun same = kivtool({"diff", a.string(), sameAnswers.string()});
    EXPECT_EQ(same.status, kivtool::kExitOk) << same.err;
    EXPECT_EQ(same.out, "");

    const ToolRun differ = kivtool({"diff", a.string(), b.string()});
    EXPECT_EQ(differ.status, kivtool::kExitFailed) << differ.err;
    // Keys come in ascending order, and within a key the changed fields come in the order of the
    // record, so the bitmap is named before seatNumber. Key 2 is equal in both and is not
    // mentioned.
    EXPECT_EQ(differ.out, "key 1: productPlatformsBitmap " + hexValue(p1.productPlatformsBitmap) + " -> " +
                              hexValue(p1Changed.productPlatformsBitmap) + ", seatNumber " +
                              std::to_string(p1.seatNumber) + " -> 99\nkey 3: only in A\nkey 4: only in B\n");

    const ToolRun report = kivtool({"diff", "--json", a.string(), "-"},
                                   asText(SifImageBuilder().entry(1, p1Changed).entry(2, p2).entry(4, p2).bytes()));
    EXPECT_EQ(report.status, kivtool::kExitFailed);
    const json differences = json::parse(report.out);
    EXPECT_EQ(differences["same"], false);
    EXPECT_EQ(differences["b"], "standard input");
    EXPECT_EQ(differences["onlyInA"], json({3}));
    EXPECT_EQ(differences["onlyInB"], json({4}));
    EXPECT_EQ(differences["changed"][0]["key"], 1);
    EXPECT_EQ(differences["changed"][0]["fields"]["seatNumber"], json({{"from", p1.seatNumber}, {"to", 99}}));

    const ToolRun broken = kivtool({"diff", a.string(), faulty.string()});
    // A faulty image is not reported as a difference: kExitFailed means that the images differ, so
    // a script can tell that from a comparison that could not be made.
    EXPECT_EQ(broken.status, kivtool::kExitUsage);
    EXPECT_EQ(broken.err.rfind("kivtool: error: " + faulty.string() + ": byte 32, entry 0: entry 0 is cut short", 0),
              0U)
        << broken.err;
    EXPECT_EQ(kivtool({"diff", a.string()}).status, kivtool::kExitUsage);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // EXPECT and not ASSERT, because a function that returns a value cannot use the latter. A
    // missing file is recorded as a failure with its path, and the empty text returned then fails
    // the checks that follow.
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

// The options a --help text lists ("-o,--output" gives both), without --help.
std::set<std::string> helpOptions(const std::string& help) {
    std::set<std::string> options;
    // Takes the options at the start of an indented line only, so one mentioned later in a
    // description is not counted. From a line that starts with "-o,--output" the first group is
    // that whole list, which is split at the commas below.
    static const std::regex kOptionLine(R"(^ +(-[-A-Za-z]+(,-[-A-Za-z]+)*))");
    for (const std::string& line : linesOf(help)) {
        std::smatch match;
        if (std::regex_search(line, match, kOptionLine)) {
            std::istringstream names(match[1].str());
            for (std::string name; std::getline(names, name, ',');) {
                if (name != "-h" && name != "--help") {
                    options.insert(name);
                }
            }
        }
    }
    return options;
}

std::set<std::string> wordsOf(const std::string& text) {
    // Splits at any white space and returns a set, so neither the order of the words nor a
    // repeated word matters in a comparison.
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), {}};
}

// The man page and the bash completion describe the command line that
// --help describes: the same subcommands, each with the same options.
TEST(KivtoolDocs, ManPageAndCompletionMatchTheHelp) {
    std::string page = fileText(KIVTOOL_SOURCE_DIR "/kivtool.1");
    for (std::size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at)) {
        // Only the backslash goes and the minus sign stays, so "\-\-strict" becomes "--strict".
        // Each pass removes one character at the position found, so searching on from that same
        // position comes to an end.
        page.erase(at, 1);  // roff's minus sign
    }
    const std::string completion = fileText(KIVTOOL_SOURCE_DIR "/kivtool.bash");

    std::vector<std::string> commands;
    bool listed = false;
    for (const std::string& line : linesOf(kivtool({"help"}).err)) {
        if (listed) {
            // A command's line is indented by two spaces, and its name runs from there to the next
            // space. Every line after the heading is taken for a command, so further text below
            // the list would upset the count asserted next.
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
        // Set after the test above, so that the heading itself is not taken for a command.
        listed = listed || line == "commands:";
    }
    ASSERT_EQ(commands.size(), 8U);
    std::smatch match;
    // The raw string has its own delimiter because the pattern contains a parenthesis followed by
    // a quote, which would end a plain one. The match refers to the completion text, which
    // therefore has to outlive it.
    ASSERT_TRUE(std::regex_search(completion, match, std::regex(R"re(local commands="([^"]*)")re")));
    std::set<std::string> expected(commands.begin(), commands.end());
    // The completion offers "help" as a word, although the list of subcommands does not name it.
    expected.insert("help");
    EXPECT_EQ(wordsOf(match[1].str()), expected);
    EXPECT_EQ(helpOptions(kivtool({"--help"}).out), (std::set<std::string>{"--version"}));
    EXPECT_NE(completion.find("\"$commands --help --version\""), std::string::npos);

    for (const std::string& command : commands) {
        const std::set<std::string> options = helpOptions(kivtool({command, "--help"}).out);
        // Finds the branch for this command in the completion script. The line break and spaces in
        // front tie the name to the start of a line, so that a command is not found inside another
        // word.
        ASSERT_TRUE(
            std::regex_search(completion, match, std::regex("\n +" + command + R"re(\) options="([^"]*)" ;;)re")))
            << command;
        EXPECT_EQ(wordsOf(match[1].str()), options) << command << " in the completion";

        const std::size_t section = page.find(".SS \"kivtool " + command + " ");
        ASSERT_NE(section, std::string::npos) << command << " has no section in the man page";
        // The section ends at the next line that starts with a .S request. For the last section
        // there is none; the subtraction then gives a very large count, which substr limits to the
        // end of the page.
        const std::string text = page.substr(section, page.find("\n.S", section + 1) - section);
        std::set<std::string> documented;
        // An option counts only after white space, a bracket, a bar, a comma, a quote or at the
        // start, so the hyphen inside a compound word is not taken for one. The second group is
        // the option without the character before it.
        static const std::regex kOption(R"((^|[\s\[|,"])(--?[a-z][-a-z]*))");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption); it != std::sregex_iterator(); ++it) {
            documented.insert((*it)[2].str());
        }
        // helpOptions leaves these two out, so they are removed here as well to make the sets
        // comparable.
        documented.erase("-h");
        documented.erase("--help");
        EXPECT_EQ(documented, options) << command << " in the man page";
    }
}

}  // namespace
