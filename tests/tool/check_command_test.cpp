// kivtool check: the first fault where it is, and each kind of warning.

#include <map>
#include <random>
#include <thread>
#include <chrono>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// Each image has one fault, and the whole message is compared: the byte, the entry where there is
// one, the reason, and the error that every lookup of such an image gives.
TEST(KivtoolCheck, ReportsTheFirstFaultWhereItIs) {
    const InstallerProductInfo p = distinctProductInfo(2);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        std::string fault;
    };
    // Cutting 12 bytes from the header leaves 20. The magic is built with an explicit length of
    // 16, as the zero at its end would otherwise stop the string; byte 15 is the first that
    // differs. The format words take 4 bytes each after the magic and are counted from 1, so word
    // 3 is at 16 + 2 * 4 = 24. Entry 1 starts at 32 + 94 = 126, and with 10 bytes cut off it has
    // 84 left.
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
        // The verdict "sound" goes to standard output, so a script that reads only that stream
        // sees nothing for a faulty image.
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST(KivtoolCheck, WarnsAboutDuplicateKeysAndOverlappingEntriesButPasses) {
    const InstallerProductInfo p = distinctProductInfo(3);
    SifImageBuilder image;
    // Entry 1 is 60 bytes long: entry 2 starts inside its fields, which
    // read on into entry 2's first 34 bytes. Entry 2 repeats entry 0's key.
    image.entry(1, p).entry(2, p, 60, false).truncateBy(34).entry(1, p);
    // The builder writes all 94 bytes of entry 1 and then drops 34, which leaves the 60 that its
    // length claims. Entry 2 therefore starts at 126 + 60 = 186.
    const TempFile file(image.bytes());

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
    // --strict turns the same warnings into a failure. The line with the verdict then moves from
    // standard output to the error stream.
    const ToolRun strict = kivtool({"check", "--strict", file.string()});
    EXPECT_EQ(strict.status, kivtool::kExitFailed);
    EXPECT_EQ(strict.out, "") << "sound only with exit status 0";
    EXPECT_NE(strict.err.find("kivtool: error: " + file.string() + ": 3 entries, 2 warnings, which --strict refuses\n"),
              std::string::npos)
        << strict.err;

    SifImageBuilder clean;
    // A length of 100 leaves 6 bytes after the fields. Padding is allowed and brings no warning,
    // even with --strict.
    clean.entry(1, p).entry(2, p, 100);
    const TempFile cleanFile(clean.bytes());
    const ToolRun sound = kivtool({"check", "--strict", cleanFile.string()});
    EXPECT_EQ(sound.status, kivtool::kExitOk);
    EXPECT_EQ(sound.err, "");
}

// An image of millions of overlapping entries: each kind of warning is one
// line with its count and its first entries, never a line per entry.
TEST(KivtoolCheck, SummarizesEachKindOfWarning) {
    SifImageBuilder image;
    constexpr int kEntries = 200000;
    image.entry(7, distinctProductInfo(1));
    // Entry 0 and the last entry are added outside the loop, so it makes kEntries - 2 short ones.
    for (int i = 1; i < kEntries - 1; ++i) {
        image.raw({4, 0, 0, 0});  // length 4: the next entry starts 4 bytes on
    }
    // The last entry, of length 94, which the fields of the ones before read into.
    std::vector<std::uint8_t> last(94, 0);
    // The length is stored with its lowest byte first, so this makes it 94. The other bytes stay
    // zero, which gives the last entry the key 0, a key no other entry has.
    last[0] = 94;
    image.raw(last);
    const TempFile file(image.bytes());

    const ToolRun run = kivtool({"check", file.string()});
    EXPECT_EQ(run.status, kivtool::kExitOk) << run.err.substr(0, 400);
    const std::vector<std::string> lines = linesOf(run.err);
    // One line for short lengths and one for repeated keys, however many entries each covers.
    ASSERT_EQ(lines.size(), 2U) << run.err.substr(0, 400);
    // Entry 1 starts at byte 126; its key is the next entry's length, 4.
    EXPECT_EQ(lines[0], "kivtool: warning: " + file.string() + ": " + std::to_string(kEntries - 2) +
                            " entries have a length below 94, so the next entry starts inside their fields: entry 1 "
                            "(byte 126) has length 4; entry 2 (byte 130) has length 4; entry 3 (byte 134) has length "
                            "4; and " +
                            std::to_string(kEntries - 5) + " more");
    // Each short entry reads its key from the 4 bytes after its length, which are the next entry's
    // length. That is 4 for all but the last short one, which reads 94. So kEntries - 3 entries
    // have key 4, and all but the first of them are repeats: kEntries - 4.
    EXPECT_EQ(lines[1].rfind("kivtool: warning: " + file.string() + ": " + std::to_string(kEntries - 4) +
                                 " entries repeat the key of an earlier entry, and a lookup only ever finds the first: "
                                 "entry 2 (byte 130) repeats key 4 of entry 1; ",
                             0),
              0U)
        << lines[1];

    const ToolRun report = kivtool({"check", "--json", "--strict", file.string()});
    EXPECT_EQ(report.status, kivtool::kExitFailed);
    const json verdict = json::parse(report.out);
    EXPECT_EQ(verdict["sound"], false);
    EXPECT_EQ(verdict["entries"], kEntries);
    // The image has no fault; it is not sound only because --strict counts the warnings against
    // it. The report is still printed in full, although the exit status is a failure.
    EXPECT_EQ(verdict["fault"], nullptr);
    ASSERT_EQ(verdict["warnings"].size(), 2U);
    EXPECT_EQ(verdict["warnings"][0]["kind"], "shortLength");
    EXPECT_EQ(verdict["warnings"][0]["count"], kEntries - 2);
    EXPECT_EQ(verdict["warnings"][0]["first"][0], json({{"entry", 1}, {"offset", 126}, {"detail", "has length 4"}}));
    EXPECT_EQ(verdict["warnings"][1]["kind"], "repeatedKey");
    // The sum of both kinds, (kEntries - 2) + (kEntries - 4). It counts entries, not the two lines
    // printed.
    EXPECT_EQ(verdict["warningCount"], 2 * kEntries - 6);
}

TEST(KivtoolCheck, JsonNamesTheFaultAndWhatEveryLookupAnswers) {
    // Entry 1 has length 0, so check stops there and counts only the entry before it. Its key
    // repeats that of entry 0, but an entry that cannot be read in full is not compared, so the
    // list of warnings stays empty.
    const TempFile file(SifImageBuilder().entry(1, distinctProductInfo(1)).entry(1, distinctProductInfo(2), 0).bytes());
    const ToolRun run = kivtool({"check", "--json", file.string()});
    EXPECT_EQ(run.status, kivtool::kExitFailed);
    // With --json the fault is part of the report on standard output and is not said a second time
    // as text.
    EXPECT_EQ(run.err, "");
    const json verdict = json::parse(run.out);
    EXPECT_EQ(verdict["sound"], false);
    EXPECT_EQ(verdict["entries"], 1);
    EXPECT_EQ(verdict["fault"]["offset"], 126);
    EXPECT_EQ(verdict["fault"]["entry"], 1);
    EXPECT_EQ(verdict["fault"]["everyLookupAnswers"], 4);
    EXPECT_EQ(verdict["fault"]["resultName"], "KIV_ERR_BUFFER");
    EXPECT_EQ(verdict["warnings"], json::array());

    // The image is handed over on standard input, which the report names in words as it has no
    // path.
    const ToolRun sound = kivtool({"check", "--json", "-"}, asText(SifImageBuilder().entry(1, {}).bytes()));
    EXPECT_EQ(sound.status, kivtool::kExitOk);
    EXPECT_EQ(json::parse(sound.out)["file"], "standard input");
    EXPECT_EQ(json::parse(sound.out)["sound"], true);
}

// Each kind of warning alone: one warning is enough for --strict to refuse.
TEST(KivtoolCheckEdges, StrictRefusesASingleWarningOfEachKind) {
    const InstallerProductInfo p = distinctProductInfo(5);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
    };
    // Each image brings exactly one warning: the entry after the short one has another key, so no
    // repeat is added. In the last case entry 2 claims 200 bytes but only its 94 are there; as its
    // fields are whole, that is a warning and not a fault.
    const Case cases[] = {
        {"a repeated key", SifImageBuilder().entry(1, p).entry(2, p).entry(1, p).bytes()},
        {"a short length", SifImageBuilder().entry(1, p, 60, false).truncateBy(34).entry(2, p).bytes()},
        {"a last length past the end", SifImageBuilder().entry(1, p).entry(2, p, 200, false).bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(c.image);
        const ToolRun plain = kivtool({"check", file.string()});
        EXPECT_EQ(plain.status, kivtool::kExitOk) << plain.err;
        // The singular matters too: the comma before the 1 keeps a count such as 11 from matching.
        EXPECT_NE(plain.out.find(", 1 warning\n"), std::string::npos) << plain.out;
        const ToolRun strict = kivtool({"check", "--strict", file.string()});
        EXPECT_EQ(strict.status, kivtool::kExitFailed);
        EXPECT_EQ(strict.out, "");
        EXPECT_NE(strict.err.find("1 warning, which --strict refuses"), std::string::npos) << strict.err;
    }
}

// What lies after the last whole entry decides the fault check names.
TEST(KivtoolCheckEdges, WhatFollowsTheLastEntryIsNamedForWhatItIs) {
    const InstallerProductInfo p = distinctProductInfo(6);
    const std::string lookups = " (every lookup answers KIV_ERR_BUFFER (4))\n";
    struct Case {
        std::vector<std::uint8_t> tail;
        std::string fault;
    };
    // Four bytes are needed to read a length. With 1 or 3 they are stray bytes; with 4 the entry
    // counts as begun and is cut short. Four zeros are named for their length of 0, though the
    // entry is also too short, so the length is judged before the room left. 93 bytes are one too
    // few for the fields.
    const Case cases[] = {
        {{94}, "byte 126, entry 1: 1 stray byte after the last entry, too few for an entry's length"},
        {{94, 0, 0}, "byte 126, entry 1: 3 stray bytes after the last entry, too few for an entry's length"},
        {{94, 0, 0, 0}, "byte 126, entry 1: entry 1 is cut short: 4 bytes are left of the 94 its fields need"},
        {{0, 0, 0, 0}, "byte 126, entry 1: entry 1 has length 0; a length must be positive to reach the next entry"},
        {std::vector<std::uint8_t>(93, 0x5A),
         "byte 126, entry 1: entry 1 is cut short: 93 bytes are left of the 94 its fields need"},
    };
    for (const Case& c : cases) {
        const TempFile file(SifImageBuilder().entry(1, p).raw(c.tail).bytes());
        const ToolRun run = kivtool({"check", file.string()});
        EXPECT_EQ(run.status, kivtool::kExitFailed);
        EXPECT_EQ(run.err, "kivtool: error: " + file.string() + ": " + c.fault + lookups);
    }
    // One byte more than the 93 above, with a proper length, makes a whole entry, and the image
    // passes.
    const TempFile whole(SifImageBuilder().entry(1, p).entry(2, p).bytes());
    EXPECT_EQ(kivtool({"check", whole.string()}).status, kivtool::kExitOk);
}

// A fault is reported at its own byte and entry wherever it lies: the
// first entry, inside or just after a run of the usual length, among mixed
// lengths, and past the first chunks a file is read in; from the file
// (read in chunks) and from standard input (held whole) alike.
TEST(KivtoolCheckEdges, AFaultIsReportedAtItsOwnByteAndEntry) {
    const InstallerProductInfo p = distinctProductInfo(8);
    struct Fault {
        const char* name;
        std::vector<std::uint8_t> bytes;  // put where the entry would start
        std::string said;                 // after "byte N, entry K: entry K "
        bool last;                        // the image ends with it
    };
    const Fault faults[] = {
        {"length 0", {0, 0, 0, 0}, "has length 0", false},
        {"negative length", {0xFF, 0xFF, 0xFF, 0xFF}, "has length -1", false},
        {"cut short", {94, 0, 0, 0, 1, 0}, "is cut short: 6 bytes are left", true},
    };
    for (const std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{8},
                                 std::size_t{2000}, std::size_t{5000}}) {
        for (const bool mixed : {false, true}) {
            for (const Fault& fault : faults) {
                SCOPED_TRACE(testing::Message() << fault.name << " at entry " << at << (mixed ? ", mixed" : ""));
                SifImageBuilder image;
                std::size_t offset = 32;
                for (std::size_t i = 0; i < at; ++i) {
                    const std::int32_t length = mixed && i % 3 == 1 ? 94 + static_cast<std::int32_t>(i % 50) : 94;
                    image.entry(static_cast<std::int32_t>(i), p, length);
                    offset += static_cast<std::size_t>(length);
                }
                image.raw(fault.bytes);
                if (!fault.last) {
                    image.raw(std::vector<std::uint8_t>(90, 0)).entry(1, p).entry(2, p).entry(3, p).entry(4, p);
                }
                const std::string where =
                    "byte " + std::to_string(offset) + ", entry " + std::to_string(at) + ": entry " + std::to_string(at) +
                    " " + fault.said;
                const TempFile file(image.bytes());
                const ToolRun fromFile = kivtool({"check", file.string()});
                EXPECT_EQ(fromFile.status, kivtool::kExitFailed);
                EXPECT_EQ(fromFile.err.rfind("kivtool: error: " + file.string() + ": " + where, 0), 0U) << fromFile.err;
                const ToolRun fromInput = kivtool({"check", "-"}, asText(image.bytes()));
                EXPECT_EQ(fromInput.err.rfind("kivtool: error: standard input: " + where, 0), 0U) << fromInput.err;
                const ToolRun asJson = kivtool({"check", "--json", file.string()});
                const json verdict = json::parse(asJson.out);
                EXPECT_EQ(verdict["fault"]["offset"], offset);
                EXPECT_EQ(verdict["fault"]["entry"], at);
                EXPECT_EQ(verdict["entries"], at);
                // dump reads the file in chunks as it prints.
                const ToolRun dumped = kivtool({"dump", "--format", "csv", "--fields", "offset", file.string()});
                EXPECT_EQ(dumped.status, kivtool::kExitFailed);
                EXPECT_EQ(dumped.err.rfind("kivtool: error: " + file.string() + ": " + where, 0), 0U) << dumped.err;
                EXPECT_EQ(linesOf(dumped.out).size(), at + 1);
            }
        }
    }
}

// Out of order, among many keys, every repeat is counted and the first ones
// named are the first in image order, as a map of every key finds them.
TEST(KivtoolCheckEdges, RepeatedKeysInAnyOrderAreAllFound) {
    std::mt19937 random(20261225);
    std::vector<std::int32_t> keys;
    for (int i = 0; i < 6000; ++i) {
        keys.push_back(static_cast<std::int32_t>(random() % 5000) - 2500);
    }
    const InstallerProductInfo p = distinctProductInfo(7);
    SifImageBuilder image;
    for (const std::int32_t key : keys) {
        image.entry(key, p);
    }
    std::map<std::int32_t, std::size_t> firstOf;
    std::vector<json> expected;
    std::size_t repeats = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto [at, fresh] = firstOf.emplace(keys[i], i);
        if (!fresh) {
            ++repeats;
            if (expected.size() < 3) {
                expected.push_back(
                    {{"entry", i},
                     {"offset", 32 + 94 * i},
                     {"detail", "repeats key " + std::to_string(keys[i]) + " of entry " + std::to_string(at->second)}});
            }
        }
    }
    const TempFile file(image.bytes());
    const ToolRun run = kivtool({"check", "--json", file.string()});
    ASSERT_EQ(run.status, kivtool::kExitOk) << run.err;
    const json verdict = json::parse(run.out);
    ASSERT_EQ(verdict["warnings"].size(), 1U) << run.out;
    EXPECT_EQ(verdict["warnings"][0]["kind"], "repeatedKey");
    EXPECT_EQ(verdict["warnings"][0]["count"], repeats);
    EXPECT_EQ(verdict["warnings"][0]["first"], json(expected));

    // Three repeats exactly, out of order: all three are named, and no more.
    const TempFile few(
        SifImageBuilder().entry(9, p).entry(3, p).entry(7, p).entry(3, p).entry(9, p).entry(1, p).entry(7, p).bytes());
    const ToolRun three = kivtool({"check", few.string()});
    EXPECT_EQ(three.status, kivtool::kExitOk);
    EXPECT_EQ(three.err, "kivtool: warning: " + few.string() +
                             ": 3 entries repeat the key of an earlier entry, and a lookup only ever finds the first: "
                             "entry 3 (byte 314) repeats key 3 of entry 1; entry 4 (byte 408) repeats key 9 of "
                             "entry 0; entry 6 (byte 596) repeats key 7 of entry 2\n");
}

#if !defined(_WIN32)
// What is not a regular file: a lookup of its path answers 12, whatever it
// holds, and check says so beside the verdict on its bytes. A FIFO is read
// as a pipe is, from a writer that may come after kivtool opened it.
TEST(KivtoolCheck, WhatALookupOfAPathThatIsNoRegularFileAnswers) {
    const ToolRun device = kivtool({"check", "/dev/null"});
    EXPECT_EQ(device.status, kivtool::kExitFailed);
    EXPECT_EQ(linesOf(device.err).at(0),
              "kivtool: warning: /dev/null is not a regular file: a lookup of this path answers KIV_ERR_OPEN (12); "
              "what it held is checked as an image");
    const ToolRun verdict = kivtool({"check", "--json", "/dev/null"});
    EXPECT_EQ(json::parse(verdict.out)["lookupOfPathAnswers"], 12);

    const TempDirectory dir;
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::uint8_t> image = SifImageBuilder().entry(1, distinctProductInfo(1)).bytes();
    for (const char* command : {"check", "dump"}) {
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // after kivtool opened it, mostly
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
            ::close(fd);
        });
        const ToolRun read = kivtool({command, fifo});
        writer.join();
        EXPECT_EQ(read.status, kivtool::kExitOk) << command << ": " << read.err;
        EXPECT_EQ(read.err.find("is not a regular file") != std::string::npos, std::string(command) == "check");
    }
    const TempFile regular(SifImageBuilder().entry(1, distinctProductInfo(1)).bytes());
    EXPECT_EQ(kivtool({"check", regular.string()}).err, "");
}
#endif

}  // namespace
