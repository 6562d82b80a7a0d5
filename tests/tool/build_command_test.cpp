// kivtool build: JSON in, an image out; what it refuses, how it replaces a
// file, and what it leaves when the system fails it.

#include <algorithm>
#include <streambuf>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <csignal>
#endif

#include "tool/kivtool_run.hpp"

namespace {

using kiv::test::distinctProductInfo;
using kiv::test::fileText;
using kiv::test::kivtool;
using kiv::test::recordAsInput;
using kiv::test::lookupAsOutput;
using kiv::test::recordAsOutput;
using kiv::test::SifImageBuilder;
using kiv::test::TempDirectory;
using kiv::test::TempFile;
using kiv::test::ToolRun;
using kiv::test::writeText;
using nlohmann::json;

// Counts what is written to it and keeps none of it.
class CountingBuffer : public std::streambuf {
public:
    // Wide enough for the 2,147,483,647 bytes the largest-image test expects on any platform, with
    // nothing of the image itself kept.
    std::uintmax_t count = 0;

protected:
    // No put area is ever set, so a character written singly comes here while a block goes to
    // xsputn; the two together see every byte once. A call with eof carries no character and so is
    // not counted. The result must differ from eof, or the stream would take the write as failed
    // and set its badbit.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            ++count;
        }
        return traits_type::not_eof(c);
    }
    // Claims the whole block as written. A smaller result would tell the ostream that the write
    // fell short, and the build under test would see a failing output.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::uintmax_t>(n);
        return n;
    }
};

// Goes round the tool twice: JSON to image, image to dump and lookup, then the dump to a second
// image. input and records are kept in step, so index i means the same entry in the JSON, in the
// expected records and in the dump.
TEST(KivtoolBuild, DumpAndLookupGiveBackEveryFieldOfEveryEntry) {
    const TempDirectory dir;
    json input = json::array();
    std::vector<InstallerProductInfo> records;
    for (int i = 0; i < 4; ++i) {
        // The seeds are 0, 40, 80 and 120, so no two entries hold the same pattern and a value
        // read from the wrong entry shows up.
        records.push_back(distinctProductInfo(i * 40));  // bytes of 0x80 and above among them
        // The flag alternates, so both of the forms recordAsInput can give pass through build in
        // one image.
        json entry = recordAsInput(records.back(), i % 2 == 0);
        // The keys are 1000, 1001, 1002 and -7, and 5 for the entry added after the loop. They
        // must differ, because lookup finds only the first entry of a key. The negative one also
        // shows that lookup takes "-7" as a key and not as an option.
        entry["key"] = i == 3 ? -7 : 1000 + i;
        if (i == 1) {
            // 120 is the 94 bytes of the fields and 26 more. The entries behind this one move by
            // those 26 bytes, which the offsets below must follow.
            entry["length"] = 120;  // padding after the fields
        }
        input.push_back(entry);
    }
    // An entry that names no field holds the record's defaults.
    input.push_back({{"key", 5}});
    // Built by the library's own constructor, so the expected defaults are those of the record and
    // not a copy of them written down here.
    InstallerProductInfo defaults;
    kivInst_InstallerProductInfo_constructor(&defaults);
    records.push_back(defaults);

    writeText(dir / "in.json", input.dump());
    const std::string sif = (dir / "out.sif").string();
    const ToolRun build = kivtool({"build", (dir / "in.json").string(), "-o", sif});
    // An ASSERT and not an EXPECT: without an image the dump and the lookups below would only add
    // failures that say nothing new.
    ASSERT_EQ(build.status, kivtool::kExitOk) << build.err;

    const ToolRun dump = kivtool({"dump", "--json", sif});
    ASSERT_EQ(dump.status, kivtool::kExitOk) << dump.err;
    const json dumped = json::parse(dump.out);
    ASSERT_EQ(dumped.size(), records.size());
    // The first entry follows the 32 bytes of the header. With the lengths 94, 120, 94, 94, 94 the
    // expected offsets run 32, 126, 246, 340, 434.
    std::int64_t offset = 32;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // recordAsOutput gives the fields of the record; index, offset, length and key belong to
        // the entry's place in the image and are added here. The objects are compared whole, so a
        // field that dump leaves out or adds fails as well as a wrong value.
        json expected = recordAsOutput(records[i]);
        expected["index"] = i;
        expected["offset"] = offset;
        expected["length"] = i == 1 ? 120 : 94;
        expected["key"] = input[i]["key"];
        EXPECT_EQ(dumped[i], expected) << "entry " << i;
        offset += expected["length"].get<std::int64_t>();

        const ToolRun lookup = kivtool({"lookup", "--json", sif, std::to_string(input[i]["key"].get<int>())});
        ASSERT_EQ(lookup.status, kivtool::kExitOk) << lookup.err;
        EXPECT_EQ(json::parse(lookup.out), lookupAsOutput(input[i]["key"].get<int>(), records[i])) << "entry " << i;
    }
    // Compared with the struct directly and not through recordAsOutput, so this one default is
    // checked even if the helper and the dump should agree on a wrong value.
    EXPECT_EQ(defaults.structureSize, dumped[4]["structureSize"]);

    // dump --json is build input: the same bytes come back.
    writeText(dir / "again.json", dump.out);
    // The dump carries index and offset besides the fields, and build has to accept them for this
    // to succeed. The padded length of entry 1 has to survive too, or the second image would be 26
    // bytes shorter.
    ASSERT_EQ(kivtool({"build", (dir / "again.json").string(), "-o", (dir / "again.sif").string()}).status, 0);
    // Both files are opened as binary and read through istreambuf_iterator, which skips no white
    // space, so the comparison covers every byte.
    std::ifstream first(sif, std::ios::binary);
    std::ifstream second(dir / "again.sif", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}),
              std::string(std::istreambuf_iterator<char>(second), {}));
}

// A key given twice is written (it is a valid image) but warned about, as
// check warns; --strict refuses it and writes nothing.
TEST(KivtoolBuild, WarnsOfARepeatedKeyAndRefusesItWhenStrict) {
    const TempDirectory dir;
    writeText(dir / "in.json", "[\n  {\"key\": 1},\n  {\"key\": 2},\n\n  {\"key\": 1}\n]\n");
    const std::string out = (dir / "out.sif").string();
    const ToolRun built = kivtool({"build", (dir / "in.json").string(), "-o", out});
    EXPECT_EQ(built.status, kivtool::kExitOk) << built.err;
    // The same words as check's warning; build names the JSON's entries by
    // their lines, check the image's by their bytes.
    EXPECT_EQ(built.err, "kivtool: warning: " + (dir / "in.json").string() +
                             ": 1 entry repeats the key of an earlier entry, and a lookup only ever finds the first: "
                             "entry 2 (line 5) repeats key 1 of entry 0 (line 2)\n");
    // Byte 220 is where entry 2 starts: 32 for the header and 2 * 94 for the entries before it.
    EXPECT_EQ(kivtool({"check", out}).err, "kivtool: warning: " + out +
                                               ": 1 entry repeats the key of an earlier entry, and a lookup only ever "
                                               "finds the first: entry 2 (byte 220) repeats key 1 of entry 0\n");
    EXPECT_TRUE(std::filesystem::exists(out));

    // A name of its own, since out.sif already exists from the first build: the refusal must come
    // from --strict and not from the existing file, and the absence of the file afterwards must
    // mean something.
    const std::string strictOut = (dir / "strict.sif").string();
    const ToolRun strict = kivtool({"build", (dir / "in.json").string(), "-o", strictOut, "--strict"});
    EXPECT_EQ(strict.status, kivtool::kExitFailed);
    EXPECT_NE(strict.err.find("repeats key 1 of entry 0 (line 2); --strict refuses it, nothing was written\n"),
              std::string::npos)
        << strict.err;
    EXPECT_FALSE(std::filesystem::exists(strictOut));
}

// Repeated keys are found in keys written in order and out of it alike,
// with the entry each repeats and the count of the rest.
TEST(KivtoolBuild, FindsRepeatedKeysInAnyOrder) {
    // keys is a comma-separated list that the loop turns into entries; warning is the text
    // expected after "standard input: ".
    struct Case {
        const char* keys;
        const char* warning;
    };
    // Each repeat is reported against the first entry with its key, not the nearest: in the first
    // list entry 5 points to entry 3, not 4. At most three are spelled out: the second list has
    // repeats at entries 2, 4, 5 and 6, so the last becomes "and 1 more". The third list uses both
    // ends of the 32-bit range, where comparing keys by subtraction would overflow.
    const Case cases[] = {
        {"1,2,2,3,3,3",
         "3 entries repeat the key of an earlier entry, and a lookup only ever finds the first: entry 2 "
         "(line 1) repeats key 2 of entry 1 (line 1); entry 4 (line 1) repeats key 3 of entry 3 (line 1); entry 5 "
         "(line 1) repeats key 3 of entry 3 (line 1)"},
        {"3,-1,3,7,-1,3,3",
         "4 entries repeat the key of an earlier entry, and a lookup only ever finds the first: "
         "entry 2 (line 1) repeats key 3 of entry 0 (line 1); entry 4 (line 1) repeats key -1 of entry "
         "1 (line 1); entry 5 (line 1) repeats key 3 of entry 0 (line 1); and 1 more"},
        {"-2147483648,2147483647,0,-2147483648",
         "1 entry repeats the key of an earlier entry, and a lookup only ever "
         "finds the first: entry 3 (line 1) repeats key -2147483648 of "
         "entry 0 (line 1)"},
    };
    for (const Case& c : cases) {
        json input = json::array();
        std::istringstream keys(c.keys);
        for (std::string key; std::getline(keys, key, ',');) {
            input.push_back({{"key", std::stoi(key)}});
        }
        const ToolRun run = kivtool({"build", "-", "-o", "-"}, input.dump());
        EXPECT_EQ(run.status, kivtool::kExitOk) << c.keys;
        EXPECT_EQ(run.err, std::string("kivtool: warning: standard input: ") + c.warning + "\n") << c.keys;
    }
    // The counterpart: keys out of order, one the negative of another, but none repeated, so
    // nothing at all may be said.
    const ToolRun unique = kivtool({"build", "-", "-o", "-"}, R"([{"key": 5}, {"key": -5}, {"key": 0}])");
    EXPECT_EQ(unique.err, "");
}

// Each input breaks one rule, and the expected text names the entry and field where there is one
// to name. An entry's line is counted from 1, its index from 0.
TEST(KivtoolBuild, RefusesBadInputAndWritesNothing) {
    struct Case {
        const char* input;
        const char* message;
    };
    // Some cases sit next to a limit: a length of 93 is one less than the 94 bytes of the fields,
    // and 18446744073709551616 is 2^64, one more than 64 bits hold. The length 2147483647 is in
    // range by itself and fails only because the 32 bytes of the header come on top of it.
    const Case cases[] = {
        {R"([{"key": 1}, {"key": 2, "seats": 3}])", "entry 1 (line 1), field \"seats\": unknown field"},
        {R"([{"key": 1, "productIdentifier": 40000}])",
         "entry 0 (line 1), field \"productIdentifier\": 40000 is out of range (-32768 to 32767)"},
        {R"([{"key": 2147483648}])", "entry 0 (line 1), field \"key\": 2147483648 is out of range"},
        {R"([{"key": 1, "seatNumber": 1.5}])", "entry 0 (line 1), field \"seatNumber\": must be an integer, not 1.5"},
        {R"([{"key": 1}, {"key": 2, "productLocalesBitmap": "00112233445566GG"}])",
         "entry 1 (line 1), field \"productLocalesBitmap\": \"00112233445566GG\" is neither 0x and up to 16 hex "
         "digits"},
        {R"([{"key": 1, "productLocalesBitmap": "0011"}])",
         "entry 0 (line 1), field \"productLocalesBitmap\": \"0011\" is neither 0x and up to 16 hex digits"},
        {R"([{"key": 1, "productLocalesBitmap": 18446744073709551616}])",
         "entry 0 (line 1), field \"productLocalesBitmap\": 18446744073709551616 does not fit in 64 bits"},
        {R"([{"key": 1, "productLocalesBitmap": true}])",
         "entry 0 (line 1), field \"productLocalesBitmap\": must be an integer or a hex string, not true"},
        {R"([{"key": "1"}])", "entry 0 (line 1), field \"key\": must be an integer, not the string \"1\""},
        {R"([{"key": 1, "key": 2}])", "entry 0 (line 1), field \"key\": given twice in one entry"},
        {R"([{"key": 1}, {"key": 2, "seatNumber": 1, "seatNumber": 1}])",
         "entry 1 (line 1), field \"seatNumber\": given twice in one entry"},
        {R"([{"key": 1}, 5])", "entry 1 (line 1): must be a JSON object, not 5"},
        {"[{\"key\": 1},\n {\"key\": 2}\n x]", "not valid JSON at line 3, column 2 (byte "},
        {"", "the input is empty"},
        {R"([{"key": 1}, {"seatNumber": 5}])", "entry 1 (line 1), field \"key\": missing"},
        {R"([{"key": 1, "length": 93}])", "entry 0 (line 1), field \"length\": 93 is out of range (94 to 2147483647)"},
        {R"([{"key": 1, "length": 2147483647}])", "entry 0 (line 1), field \"length\": the image would exceed"},
        {R"({"key": 1})", "the input must be a JSON array of entries, not an object"},
        {R"([{"key": 1},])", "not valid JSON"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that a file left behind by one cannot be blamed on
        // another.
        const TempDirectory dir;
        writeText(dir / "in.json", c.input);
        const ToolRun run = kivtool({"build", (dir / "in.json").string(), "-o", (dir / "out.sif").string()});
        EXPECT_EQ(run.status, kivtool::kExitFailed) << c.input;
        // Only a part of the message is looked for, as it begins with the path of the temporary
        // folder and some of the texts here stop before the end.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.input << "\n" << run.err;
        // The folder must hold the input and nothing else, which rules out a temporary file as
        // well as an output.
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
    EXPECT_EQ(refused.err, "kivtool: error: " + out + " exists; use --force to replace it\n");
    // "keep me" is 7 bytes long, so the refused build neither truncated the file nor wrote to it.
    EXPECT_EQ(std::filesystem::file_size(out), 7U);

    const ToolRun forced = kivtool({"build", in, "-o", out, "--force"});
    EXPECT_EQ(forced.status, kivtool::kExitOk) << forced.err;
    // One entry without padding makes 32 + 94 = 126 bytes, a size that tests further down use as
    // the sign of a complete image.
    EXPECT_EQ(std::filesystem::file_size(out), 32U + 94U);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.json", "out.sif"}));
}

// Hostile input never makes build crash or print without bound: each is
// refused in one short line naming the entry and the field.
TEST(KivtoolBuild, HostileJsonIsRefusedInOneShortLine) {
    // Depth is a danger to a parser or a destructor that recurses, since 50,000 levels can use up
    // the stack. The text is valid JSON, so it has to be refused for its type and not for its
    // syntax.
    const std::string deep = std::string(50000, '[') + "1" + std::string(50000, ']');
    const std::string huge(5'000'000, '7');
    const std::string longName(100000, 'n');
    std::string controls;
    std::string sixEscapes;
    for (int i = 0; i < 100; ++i) {
        controls += "\\u001b";
        // Only the first six rounds add to it. Six escapes take 36 columns as shown and a seventh
        // would make 42, so this is what is left of the hundred once the excerpt is cut.
        sixEscapes += i < 6 ? "\\u001b" : "";
    }
    // The case has a short name because the inputs run to megabytes: a failure prints the name and
    // never the input.
    struct Case {
        const char* name;
        std::string input;
        std::string message;
    };
    const Case cases[] = {
        {"a field nested 50,000 deep", R"([{"key": 1}, {"key": 2, "seatNumber": )" + deep + "}]",
         "entry 1 (line 1), field \"seatNumber\": must be an integer, not an array"},
        {"entries nested 50,000 deep", deep, "entry 0 (line 1): must be a JSON object, not an array"},
        {"a 5 MB number", R"([{"key": 1, "oemRelease": )" + huge + "}]",
         "entry 0 (line 1), field \"oemRelease\": 7777777777777777777777777777777777777... (5000000 digits) is out of "
         "range (-32768 to 32767)"},
        {"a 5 MB number in 64 bits", R"([{"key": 1, "productLocalesBitmap": -)" + huge + "}]",
         "entry 0 (line 1), field \"productLocalesBitmap\": -777777777777777777777777777777777777... (5000001 digits) "
         "does "
         "not fit in 64 bits"},
        {"a 5 MB string", R"([{"key": 1, "deliveryMethodsBitmap": ")" + huge + "\"}]",
         "entry 0 (line 1), field \"deliveryMethodsBitmap\": \"7777777777777777777777777777777777777...\" (5000000 "
         "characters) is neither"},
        {"a long unknown name", R"([{"key": 1, ")" + longName + R"(": 1}])",
         "entry 0 (line 1), field \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\" (100000 characters): unknown field"},
        {"a control character", "[{\"key\": 1, \"a\\nb\": 1}]", "entry 0 (line 1), field \"a\\nb\": unknown field"},
        // An excerpt is measured as shown: a control character takes six columns.
        {"a string of control characters", R"([{"key": 1, "deliveryMethodsBitmap": ")" + controls + "\"}]",
         "entry 0 (line 1), field \"deliveryMethodsBitmap\": \"" + sixEscapes + "...\" (100 characters) is neither"},
        {"a name of control characters", R"([{"key": 1, ")" + controls + R"(": 1}])",
         "entry 0 (line 1), field \"" + sixEscapes + "...\" (100 characters): unknown field"},
    };
    for (const Case& c : cases) {
        const TempDirectory dir;
        writeText(dir / "in.json", c.input);
        const ToolRun run = kivtool({"build", (dir / "in.json").string(), "-o", (dir / "out.sif").string()});
        EXPECT_EQ(run.status, kivtool::kExitFailed) << c.name;
        // rfind with position 0 can match only at the start, so this tests for a prefix without
        // searching the rest of the text.
        EXPECT_EQ(run.err.rfind("kivtool: error: " + (dir / "in.json").string() + ": " + c.message, 0), 0U)
            << c.name << "\n"
            << run.err.substr(0, 300);
        // A single newline means the message is one line, and that control characters from the
        // input reached it escaped and not raw.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name;
        // The limit covers the whole line, with the path of the input in it, so an excerpt that
        // grew with the input would break it at once.
        EXPECT_LT(run.err.size(), 300U) << c.name;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.json"}) << c.name;
    }
}

// Bitmaps are read in the notation dump prints them in, as well as as the
// JSON integer and as the stored bytes.
TEST(KivtoolBuild, ReadsEveryBitmapNotation) {
    const TempDirectory dir;
    // The first three bitmaps are one value in three notations. As stored bytes, 01 02 ... 80 has
    // the lowest byte first, which reads as 0x8007060504030201; as a signed 64-bit integer that
    // value is -9221395093405892095. The fourth shows that a short 0x text is filled up with zeros
    // on the left.
    writeText(dir / "in.json", R"([{"key": 1, "productPlatformsBitmap": "0x8007060504030201",
                                    "productLocalesBitmap": "0102030405060780",
                                    "deliveryMethodsBitmap": -9221395093405892095,
                                    "customerAttributesBitmap": "0x3"}])");
    const ToolRun built = kivtool({"build", (dir / "in.json").string(), "-o", "-"});
    ASSERT_EQ(built.status, kivtool::kExitOk) << built.err;
    // dump reads the image from standard input, given here as the output of build, so no image
    // file is needed. platforms and locales are short names for fields; the header line of the CSV
    // gives their full ones.
    const ToolRun dumped = kivtool({"dump", "--format", "csv", "--fields",
                                    "platforms,locales,deliveryMethodsBitmap,customerAttributesBitmap", "-"},
                                   built.out);
    EXPECT_EQ(dumped.out,
              "productPlatformsBitmap,productLocalesBitmap,deliveryMethodsBitmap,customerAttributesBitmap\n"
              "0x8007060504030201,0x8007060504030201,0x8007060504030201,0x0000000000000003\n");
}

TEST(KivtoolOutputFiles, LongNamesPermissionsAndLinks) {
    const TempDirectory dir;
    writeText(dir / "in.json", R"([{"key": 1}])");
    const std::string in = (dir / "in.json").string();

    // As long as the file system allows: the temporary name is shorter.
    const std::filesystem::path longName = dir / std::string(255, 'L');
    // A temporary name made by adding something to this one would be longer than a file name may
    // be, and the build would fail before writing.
    const ToolRun built = kivtool({"build", in, "-o", longName.string()});
    EXPECT_EQ(built.status, kivtool::kExitOk) << built.err;
    EXPECT_EQ(std::filesystem::file_size(longName), 126U);

#ifndef _WIN32
    namespace fs = std::filesystem;
    // --force keeps the permission bits of the file it replaces.
    const fs::path secret = dir / "secret.sif";
    writeText(secret, "old");
    // Narrowed before the build, to bits that a usual umask would not give a new file; finding
    // them afterwards means they were taken from the old file.
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(kivtool({"build", in, "-o", secret.string(), "--force"}).status, kivtool::kExitOk);
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(secret), 126U);

    // Through a symbolic link the file it points to is written; the link stays.
    fs::create_directory(dir / "real");
    writeText(dir / "real" / "db.sif", "old");
    // A relative target is resolved from the folder of the link, not from the working directory,
    // so this names the file just made in "real".
    fs::create_symlink("real/db.sif", dir / "link.sif");
    EXPECT_EQ(kivtool({"build", in, "-o", (dir / "link.sif").string()}).err,
              "kivtool: error: " + (dir / "link.sif").string() + " exists; use --force to replace it\n");
    // Uses -f, the short form of --force. Both checks below are needed: a rename onto the link's
    // own name would leave a good image too, but the link would be gone and real/db.sif would
    // still hold "old".
    ASSERT_EQ(kivtool({"build", in, "-o", (dir / "link.sif").string(), "-f"}).status, kivtool::kExitOk);
    EXPECT_TRUE(fs::is_symlink(dir / "link.sif"));
    EXPECT_EQ(fs::file_size(dir / "real" / "db.sif"), 126U);
    // A link to nothing is refused: kivtool makes no file a link names.
    fs::create_symlink("real/new.sif", dir / "ahead.sif");
    // An empty string stands for no option and is left out of the arguments, as passing it on
    // would add an empty argument. The message must be the same both ways, so --force is no way
    // round the refusal.
    for (const char* force : {"", "--force"}) {
        std::vector<std::string> args{"build", in, "-o", (dir / "ahead.sif").string()};
        if (*force != '\0') {
            args.emplace_back(force);
        }
        EXPECT_EQ(kivtool(args).err, "kivtool: error: " + (dir / "ahead.sif").string() +
                                         " is a symbolic link to nothing: kivtool writes through a link only to a "
                                         "file that is there\n");
        EXPECT_FALSE(fs::exists(dir / "real" / "new.sif"));
    }
    // Upper case sorts before lower case, so the name made of L comes first. "real" is listed as a
    // folder only; what must not appear in it is checked in the loop above.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{longName.filename().string(), "ahead.sif", "in.json", "link.sif",
                                                     "real", "secret.sif"}))
        << "no temporary file is left";
#endif
}

#ifndef _WIN32
// --force keeps every permission bit of the file it replaces, each on its
// own; a new file takes what the umask leaves of rw for everyone.
TEST(KivtoolOutputFiles, ReplacedFilesKeepTheirModeAndNewOnesTakeTheUmask) {
    namespace fs = std::filesystem;
    const TempDirectory dir;
    writeText(dir / "in.json", R"([{"key": 1}])");
    const std::string in = (dir / "in.json").string();
    const fs::path target = dir / "db.sif";
    // The list has group and other bits that differ (0640, 0604), an owner with fewer rights than
    // the group (0460), execute bits (0751), a file without write permission (0444) and setgid
    // (02750), so a mode built from a few of the bits fails somewhere. The trace prints the number
    // in decimal: 0640 appears as 416.
    for (const unsigned mode : {0600U, 0640U, 0604U, 0460U, 0751U, 0444U, 0777U, 02750U}) {
        SCOPED_TRACE(mode);
        writeText(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(mode)), 0);
        // The word struct is needed here, because the function stat hides the type of the same
        // name.
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        // The mode is read back instead of trusting the one asked for, since the system may have
        // dropped setgid at the chmod. What build must keep is what the file really had.
        const auto before = status.st_mode & 07777U;  // setgid stays only for a member of the group
        const ToolRun replaced = kivtool({"build", in, "-o", target.string(), "--force"});
        ASSERT_EQ(replaced.status, kivtool::kExitOk) << replaced.err;
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777U, before);
        EXPECT_EQ(fs::file_size(target), 126U);
    }
    // With 022 a new file gets 0644, with 077 it gets 0600, with 0 it gets 0666 and with 027 it
    // gets 0640. Execute bits never come in, as 0666 has none.
    for (const unsigned mask : {022U, 077U, 0U, 027U}) {
        SCOPED_TRACE(mask);
        // The target must be gone, or build would refuse to replace it without --force and no new
        // file would be made.
        fs::remove(target);
        // The umask belongs to the whole process, so the old one is kept and put back straight
        // after the build. An ASSERT leaves the function when it fails; one placed before the
        // restore would leave the mask to the tests that follow.
        const mode_t before = ::umask(static_cast<mode_t>(mask));
        const ToolRun made = kivtool({"build", in, "-o", target.string()});
        ::umask(before);
        ASSERT_EQ(made.status, kivtool::kExitOk) << made.err;
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777U, 0666U & ~mask);
    }
}
#endif

#if !defined(_WIN32)
// Links are followed by the system, by its rules for this user, never by
// kivtool: a loop is refused, and so is a link the kernel will not follow
// (fs.protected_symlinks: in a sticky world-writable folder, a link another
// user owns), which root's --force must not take through to its target.
TEST(KivtoolOutputFiles, LinksAreFollowedOnlyAsTheSystemFollowsThem) {
    namespace fs = std::filesystem;
    const TempDirectory dir;
    writeText(dir / "in.json", R"([{"key": 1}])");
    const std::string in = (dir / "in.json").string();
    // A symbolic link may name something that does not exist yet, so the first can be made before
    // the second. From then on each leads to the other and no file is ever reached.
    fs::create_symlink("loop-b.sif", dir / "loop-a.sif");
    fs::create_symlink("loop-a.sif", dir / "loop-b.sif");
    for (const char* force : {"", "--force"}) {
        std::vector<std::string> args{"build", in, "-o", (dir / "loop-a.sif").string()};
        if (*force != '\0') {
            args.emplace_back(force);
        }
        EXPECT_EQ(kivtool(args).err,
                  "kivtool: error: " + (dir / "loop-a.sif").string() + " is a loop of symbolic links\n");
        EXPECT_TRUE(fs::is_symlink(dir / "loop-a.sif"));
    }

    std::ifstream rule("/proc/sys/fs/protected_symlinks");
    int protectedLinks = 0;
    // Reading the rule also fails where the system has no such file, and that counts as not having
    // the protection. The loop above has been checked by then, even though the test is reported as
    // skipped.
    if (::geteuid() != 0 || !(rule >> protectedLinks) || protectedLinks == 0) {
        GTEST_SKIP() << "needs root and fs.protected_symlinks to plant another user's link";
    }
    const fs::path sticky = dir / "shared";
    fs::create_directory(sticky);
    // The mode is set by chmod and not left to the creation of the folder, where the umask would
    // take bits away. Sticky and world-writable together are what makes the kernel apply its rule.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const fs::path precious = dir / "precious.sif";
    writeText(precious, "root's own");
    const fs::path planted = sticky / "db.sif";
    fs::create_symlink(precious, planted);
    // lchown changes the link itself; chown would follow it and give precious.sif away. The kernel
    // lets a link in such a folder be followed if its owner is the follower or the owner of the
    // folder. Both are root here, so another owner is needed for the refusal.
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);  // nobody's
    const ToolRun run = kivtool({"build", in, "-o", planted.string(), "--force"});
    EXPECT_EQ(run.status, kivtool::kExitFailed);
    EXPECT_EQ(run.err, "kivtool: error: the system does not follow the symbolic link " + planted.string() +
                           " for this user: Permission denied\n");
    // Both ends are checked: the target was not written through the link, and the link was not
    // replaced by an image.
    EXPECT_EQ(fileText(precious), "root's own");
    EXPECT_TRUE(fs::is_symlink(planted));
}
#endif

// A bitmap's text: "0x" with 1 to 16 hex digits of the value, or exactly 16
// hex digits of the bytes; one digit more or less is refused.
TEST(KivtoolBuildEdges, BitmapTextAtItsLimits) {
    const TempDirectory dir;
    struct Case {
        const char* text;
        bool accepted;
        // Used only for accepted texts; for the refused ones the 0 means nothing.
        std::uint64_t value;
    };
    // Digits are counted, not measured by value: 0x and 17 digits are refused even when they
    // amount to 1. Without 0x the text is bytes with the lowest first, so "0100000000000000" is 1.
    const Case cases[] = {
        {"0x", false, 0},
        {"0x0", true, 0},
        {"0xFFFFFFFFFFFFFFFF", true, ~std::uint64_t{0}},
        {"0x10000000000000000", false, 0},
        {"0x00000000000000001", false, 0},
        {"0100000000000000", true, 1},
        {"010000000000000", false, 0},
        {"01000000000000000", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeText(dir / "in.json", std::string(R"([{"key": 1, "productLocalesBitmap": ")") + c.text + "\"}]");
        // out.sif is used again by the next case, so --force is needed: otherwise an accepted case
        // after the first would be refused because the file is there.
        const ToolRun run = kivtool({"build", (dir / "in.json").string(), "-o", (dir / "out.sif").string(), "--force"});
        if (!c.accepted) {
            EXPECT_EQ(run.status, kivtool::kExitFailed);
            EXPECT_NE(run.err.find("field \"productLocalesBitmap\""), std::string::npos) << run.err;
            continue;
        }
        ASSERT_EQ(run.status, kivtool::kExitOk) << run.err;
        const ToolRun looked = kivtool({"lookup", "--json", (dir / "out.sif").string(), "1"});
        // lookup prints bitmaps as signed 64-bit integers, so the value is cast before comparing:
        // all 64 bits set come back as -1.
        EXPECT_EQ(json::parse(looked.out)["productLocalesBitmap"], static_cast<std::int64_t>(c.value));
    }
}

// Each kind of number on both sides of each edge of its range, and the
// hex notations beside what merely looks like them; what is accepted is
// checked through a lookup of what was built.
TEST(KivtoolBuildEdges, EveryKindOfValueOnBothSidesOfItsEdges) {
    const TempDirectory dir;
    struct Case {
        const char* field;
        const char* text;      // as it stands in the JSON
        const char* expected;  // lookup --json's value, or null: refused
    };
    // Bitmaps take the signed and the unsigned range together, from -2^63 to 2^64 - 1. What lies
    // above 2^63 - 1 comes back as the negative number with the same bits, so 18446744073709551615
    // gives -1. Other integers keep to their own signed range, and a number written with a point
    // or an exponent is refused even if it is whole, like 1.0 or 1e2.
    const Case cases[] = {
        {"oemRelease", "-32768", "-32768"},
        {"oemRelease", "32767", "32767"},
        {"oemRelease", "-32769", nullptr},
        {"oemRelease", "32768", nullptr},
        {"oemRelease", "-0", "0"},
        {"productRevision", "-2147483648", "-2147483648"},
        {"productRevision", "2147483647", "2147483647"},
        {"productRevision", "-2147483649", nullptr},
        {"productRevision", "2147483648", nullptr},
        {"seatNumber", "1e2", nullptr},
        {"seatNumber", "1.0", nullptr},
        {"seatNumber", "1E0", nullptr},
        {"seatNumber", "\"5\"", nullptr},
        {"seatNumber", "null", nullptr},
        {"key", "-2147483648", "-2147483648"},
        {"key", "2147483647", "2147483647"},
        {"key", "-2147483649", nullptr},
        {"productLocalesBitmap", "-9223372036854775808", "-9223372036854775808"},
        {"productLocalesBitmap", "18446744073709551615", "-1"},
        {"productLocalesBitmap", "9223372036854775808", "-9223372036854775808"},
        {"productLocalesBitmap", "-9223372036854775809", nullptr},
        {"productLocalesBitmap", "18446744073709551616", nullptr},
        {"productLocalesBitmap", "\"0X1\"", "1"},
        {"productLocalesBitmap", "\"0xaBcD\"", "43981"},
        {"productLocalesBitmap", "\"0x7FFFFFFFFFFFFFFF\"", "9223372036854775807"},
        {"productLocalesBitmap", "\"abcdefABCDEF0123\"", "2522560932936142251"},  // the bytes ab cd ef ...
        {"productLocalesBitmap", "\" 0x1\"", nullptr},
        {"productLocalesBitmap", "\"0x1 \"", nullptr},
        {"productLocalesBitmap", "\"-0x1\"", nullptr},
        {"productLocalesBitmap", "\"0x-1\"", nullptr},
        {"productLocalesBitmap", "\"0x+1\"", nullptr},
        {"productLocalesBitmap", "\"0x1_0\"", nullptr},
        {"productLocalesBitmap", "\"0xG\"", nullptr},
        {"productLocalesBitmap", "\"x1\"", nullptr},
        {"productLocalesBitmap", "1.0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        // The other fields need a key beside them, or the entry would be refused for the missing
        // key. When key is the field under test, adding one would give it twice.
        const bool isKey = std::string(c.field) == "key";
        writeText(dir / "in.json", std::string("[{") + (isKey ? "" : "\"key\": 1, ") + "\"" + c.field +
                                       "\": " + c.text + "}]");
        const ToolRun run = kivtool({"build", (dir / "in.json").string(), "-o", (dir / "out.sif").string(), "--force"});
        if (c.expected == nullptr) {
            EXPECT_EQ(run.status, kivtool::kExitFailed);
            // A refusal alone is not enough: it must name the field under test, so that an error
            // about something else in the entry does not pass for it.
            EXPECT_NE(run.err.find(std::string("field \"") + c.field + "\""), std::string::npos) << run.err;
            continue;
        }
        ASSERT_EQ(run.status, kivtool::kExitOk) << run.err;
        // Taken from a dump and not by a lookup, so the entry is found whatever key the case gave
        // it.
        const json entry = json::parse(kivtool({"dump", "--json", (dir / "out.sif").string()}).out).at(0);
        // Compared as text, which keeps all the digits of a 64-bit value and would tell 1 from
        // 1.0.
        EXPECT_EQ(entry.at(c.field).dump(), c.expected);
    }
}

// The largest image, 2,147,483,647 bytes: build writes it (to a stream that
// keeps nothing, so that no disk is needed), and refuses one byte more
// before anything is written; check and lookup read it whole (a sparse file).
// (A 64-bit process: build holds the image in memory.)
TEST(KivtoolBuildEdges, TheLargestImageIsBuiltAndOneByteMoreIsRefused) {
    const TempDirectory dir;
    const std::string target = (dir / "largest.sif").string();
    // 32 + 94 + 2147483522 is 2147483648, one byte over the largest size. Entry 1 is blamed, as
    // the one whose length takes the sum over the limit.
    writeText(dir / "over.json", R"([{"key": 1, "length": 94}, {"key": 2, "length": 2147483522}])");
    const ToolRun over = kivtool({"build", (dir / "over.json").string(), "-o", target});
    EXPECT_EQ(over.status, kivtool::kExitFailed);
    EXPECT_NE(over.err.find("entry 1 (line 1), field \"length\": the image would exceed"), std::string::npos)
        << over.err;
    EXPECT_FALSE(std::filesystem::exists(target));

    // Header, an entry of 94 bytes, and one that reaches the largest size.
    const TempFile largest(
        SifImageBuilder().entry(1, distinctProductInfo(1)).entry(2, distinctProductInfo(2), 2147483521, false).bytes());
    // The error_code form does not throw, so a file system that cannot hold such a file leads to a
    // skip and not to a failure. Enlarging a file fills it with zeros, which serve as the padding
    // that the second entry's length of 2147483521 announces: 32 + 94 + 2147483521 = 2147483647.
    std::error_code error;
    std::filesystem::resize_file(largest.path(), 2147483647U, error);
    if (error) {
        GTEST_SKIP() << "cannot make a sparse file of 2^31-1 bytes here: " << error.message();
    }
    const ToolRun checked = kivtool({"check", largest.string()});
    EXPECT_EQ(checked.status, kivtool::kExitOk) << checked.err;
    EXPECT_EQ(checked.out, largest.string() + ": sound, 2 entries, 0 warnings\n");
    // Key 2 belongs to the entry that reaches to the very end of the file, so the lookup has to
    // accept an end offset equal to the largest size.
    EXPECT_EQ(kivtool({"lookup", largest.string(), "2"}).status, kivtool::kExitOk);

    if (sizeof(void*) < 8) {
        GTEST_SKIP() << "a 2 GiB image does not fit this process";
    }
    writeText(dir / "largest.json", R"([{"key": 1, "length": 94}, {"key": 2, "length": 2147483521}])");
    const std::string path = (dir / "largest.json").string();
    // Calls the entry point directly, because collecting the output in a string would hold a
    // second copy of about 2 GiB. The 5 passed on below is the number of these arguments and has
    // to change with them.
    const char* argv[] = {"kivtool", "build", path.c_str(), "-o", "-"};
    std::istringstream in;
    CountingBuffer counted;
    std::ostream out(&counted);
    std::ostringstream err;
    EXPECT_EQ(kivtool::runKivtool(5, argv, in, out, err), kivtool::kExitOk) << err.str();
    EXPECT_EQ(counted.count, 2147483647U);
}

// --force puts a new file in place by rename: another name of the old file
// keeps the old bytes.
TEST(KivtoolOutputEdges, ForceReplacesTheFileWholeByRename) {
    const TempDirectory dir;
    writeText(dir / "old.json", R"([{"key": 1, "seatNumber": 10}])");
    writeText(dir / "new.json", R"([{"key": 1, "seatNumber": 20}, {"key": 2}])");
    const std::string target = (dir / "products.sif").string();
    ASSERT_EQ(kivtool({"build", (dir / "old.json").string(), "-o", target}).status, kivtool::kExitOk);
    // Read before the replacement, as the second name is compared with these bytes afterwards.
    const std::string oldBytes = fileText(target);
    // Now two names share one file. Writing in place would change both; a rename moves only the
    // target's name to a new file, so held.sif keeps the old bytes and its link count falls from 2
    // to 1.
    std::filesystem::create_hard_link(target, dir / "held.sif");

    ASSERT_EQ(kivtool({"build", (dir / "new.json").string(), "-o", target, "--force"}).status, kivtool::kExitOk);
    EXPECT_EQ(fileText(dir / "held.sif"), oldBytes) << "the old file is not written over";
    EXPECT_NE(fileText(target), oldBytes);
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "held.sif"), 1U);
    EXPECT_EQ(kivtool({"lookup", target, "2"}).status, kivtool::kExitOk);
}

#if !defined(_WIN32)
// A device, a FIFO or a socket at the output's name is never replaced by a
// regular file, with or without --force.
TEST(KivtoolOutputEdges, WhatIsNotARegularFileIsNeverReplaced) {
    const TempDirectory dir;
    writeText(dir / "in.json", R"([{"key": 1}])");
    // Nodes of the test's own (never the system's /dev/null, which a fault
    // here would replace): a FIFO, a socket, a device where this user may
    // make one, and a link to the FIFO.
    std::vector<std::string> names;
    // Nothing reads from this FIFO, and opening it to write would normally wait for a reader.
    // Build has to find out what it is without such an open, or the test would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    names.push_back((dir / "fifo").string());
    std::filesystem::create_symlink(dir / "fifo", dir / "fifo-link");
    names.push_back((dir / "fifo-link").string());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "socket").string();
    // The path must fit the fixed array in sockaddr_un. Less than its size, not equal, leaves at
    // least one byte of the zeroed address as the terminator.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // bind is what creates the socket's node in the folder; closing the descriptor later does not
    // remove it, so its type can still be checked at the end.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    names.push_back(socketPath);
    // Making a device node usually takes root, so failure is accepted here and the test goes on
    // with three names instead of four.
    if (::mknod((dir / "device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
        names.push_back((dir / "device").string());
    }
    for (const std::string& name : names) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(name + (force ? " --force" : ""));
            std::vector<std::string> args{"build", (dir / "in.json").string(), "-o", name};
            if (force) {
                args.push_back("--force");
            }
            const ToolRun run = kivtool(args);
            EXPECT_EQ(run.status, kivtool::kExitFailed);
            // For the link to the FIFO the message gives the name as the user wrote it, not the
            // name of what it leads to.
            EXPECT_EQ(run.err, "kivtool: error: " + name +
                                   " is not a regular file (a device, FIFO or socket): kivtool writes only regular "
                                   "files\n");
        }
    }
    ::close(listener);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_socket(dir / "socket"));
    // Four names mean that mknod succeeded; with three there is no device to look for.
    if (names.size() == 4) {
        EXPECT_TRUE(std::filesystem::is_character_file(dir / "device"));
    }
}
#endif

#if !defined(_WIN32)
// A write that fails half way (here at the process's file size limit, as
// at a full disk) leaves the old file as it was, and no other file.
TEST(KivtoolOutputEdges, AWriteThatFailsHalfWayLeavesTheOldFile) {
    const TempDirectory dir;
    writeText(dir / "old.json", R"([{"key": 1}])");
    std::string big = "[";
    // 3000 entries make 32 + 3000 * 94 = 282,032 bytes, well over the limit of 102,400 set below.
    // The keys all differ, so no warning mixes with the error.
    for (int key = 0; key < 3000; ++key) {
        big += (key == 0 ? "" : ",") + std::string(R"({"key": )") + std::to_string(key) + "}";
    }
    writeText(dir / "big.json", big + "]");
    const std::string target = (dir / "products.sif").string();
    ASSERT_EQ(kivtool({"build", (dir / "old.json").string(), "-o", target}).status, kivtool::kExitOk);
    // Taken before the limit is set, from an image of 126 bytes.
    const std::string oldBytes = fileText(target);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process, the test run
    // included. Ignored, it lets the write return an error, which is what build has to handle.
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one stays, so an unprivileged process can raise the
    // soft limit again afterwards.
    rlimit limited = saved;
    limited.rlim_cur = 100 * 1024;  // the image is 282 KiB
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const ToolRun run = kivtool({"build", (dir / "big.json").string(), "-o", target, "--force"});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The handler comes back after the limit, so there is no moment at which a write could meet
    // the low limit with the default action in force. Both are restored before the checks, as they
    // hold for the whole process.
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(run.status, kivtool::kExitFailed);
    EXPECT_NE(run.err.find("kivtool: error: "), std::string::npos) << run.err;
    // The new image has to be written in full under another name before it takes the target's
    // place; writing to the target itself would have lost these bytes. The list of names then
    // shows that the unfinished file was removed.
    EXPECT_EQ(fileText(target), oldBytes);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"big.json", "old.json", "products.sif"}));
}
#endif

// 16 hex digits without 0x are the stored bytes, as earlier files expect,
// but look like the value: build says both readings, and --strict refuses
// them. The sample uses the notation dump --json prints and warns of nothing.
TEST(KivtoolBuild, BitmapDigitsWithoutHexPrefixAreWarnedOf) {
    const TempDirectory dir;
    // Both texts have the same 16 digits. Without 0x they are bytes with the lowest first and give
    // 3; with 0x they are the value itself. Only the first may be warned of, and both readings are
    // confirmed by the lookups.
    writeText(dir / "in.json", R"([{"key": 1, "productPlatformsBitmap": "0300000000000000"},
                                  {"key": 2, "deliveryMethodsBitmap": "0x0300000000000000"}])");
    const std::string in = (dir / "in.json").string();
    const std::string out = (dir / "out.sif").string();
    const ToolRun run = kivtool({"build", in, "-o", out});
    EXPECT_EQ(run.status, kivtool::kExitOk) << run.err;
    EXPECT_EQ(run.err,
              "kivtool: warning: " + in +
                  ": 1 bitmap is 16 hex digits without 0x, read as the bytes in stored order, not as the value: "
                  "entry 0 (line 1), field \"productPlatformsBitmap\": \"0300000000000000\" is 0x0000000000000003, not "
                  "0x0300000000000000 (write the value as an integer, or as 0x and its hex digits)\n");
    EXPECT_EQ(json::parse(kivtool({"lookup", "--json", out, "1"}).out)["productPlatformsBitmap"], 3);
    EXPECT_EQ(json::parse(kivtool({"lookup", "--json", out, "2"}).out)["deliveryMethodsBitmap"], 0x0300000000000000);

    const ToolRun strict = kivtool({"build", in, "-o", (dir / "strict.sif").string(), "--strict"});
    EXPECT_EQ(strict.status, kivtool::kExitFailed);
    EXPECT_NE(strict.err.find("--strict refuses it, nothing was written"), std::string::npos) << strict.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "strict.sif"));

    // Under --strict a warning would make the build fail, so success together with an empty err
    // shows that the sample raises none. KIVTOOL_SOURCE_DIR is a string literal that the compiler
    // joins to the one after it.
    const ToolRun sample = kivtool(
        {"build", KIVTOOL_SOURCE_DIR "/../../examples/products.json", "-o", (dir / "sample.sif").string(), "--strict"});
    EXPECT_EQ(sample.status, kivtool::kExitOk) << sample.err;
    EXPECT_EQ(sample.err, "");
}

// What is not a JSON list at all is said as what it is, and a syntax error
// says what was expected there.
TEST(KivtoolBuild, InputThatIsNoJsonListSaysWhatItIs) {
    const TempDirectory dir;
    // A real image as input. It is kept outside dir, so the last check can still expect an empty
    // folder.
    const TempFile sif(SifImageBuilder().entry(1, distinctProductInfo(1)).bytes());
    const ToolRun fromSif = kivtool({"build", sif.string(), "-o", (dir / "a.sif").string()});
    EXPECT_EQ(fromSif.err, "kivtool: error: " + sif.string() +
                               ": the input is a SIF database, not JSON: kivtool dump --json gives its entries as the "
                               "JSON build reads\n");
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"", "the input is empty: build reads a JSON array of entries"},
        {" \n\t", "the input is empty: build reads a JSON array of entries"},
        {R"([{"key": 1},])",
         "not valid JSON at line 1, column 13 (byte 13): a comma before ']': JSON allows none after the last item"},
        {"[{\"key\": 1,\n}]",
         "not valid JSON at line 2, column 1 (byte 13): a comma before '}': JSON allows none after the last item"},
        {R"([{"key": 1})",
         "not valid JSON at line 1, column 11 (byte 12): the input ends too soon, where ']' was expected (a missing "
         "']' or '}'?)"},
        {R"([{"key" 1}])", "not valid JSON at line 1, column 9 (byte 9): expected ':'"},
    };
    for (const Case& c : cases) {
        // The cases can share one output name without --force, because each is refused and none
        // may create it. The text comes by standard input, so the message says "standard input" in
        // place of a path.
        const ToolRun run = kivtool({"build", "-", "-o", (dir / "b.sif").string()}, c.text);
        EXPECT_EQ(run.status, kivtool::kExitFailed) << c.text;
        EXPECT_EQ(run.err, std::string("kivtool: error: standard input: ") + c.says + "\n");
    }
    // Neither the SIF input nor any of the cases left an output or a temporary file.
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

}  // namespace
