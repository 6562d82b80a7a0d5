// What kivtool prints and decides at the edges of its rules: one warning
// under --strict, a table of one entry, the last field and repeated keys in
// diff, every repeated key found in any order, bitmap text at its limits,
// the faults at an image's end, and an output file replaced whole. Written
// against the command line alone, so that they hold however kivtool is
// built inside.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <csignal>
#endif

#include "cli.hpp"
#include "kiveu.h"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"
#include "tool/kivtool_run.hpp"

namespace {

using kiv::test::distinctProductInfo;
using kiv::test::kivtool;
using kiv::test::linesOf;
using kiv::test::SifImageBuilder;
using kiv::test::TempDirectory;
using kiv::test::TempFile;
using kiv::test::ToolRun;
using nlohmann::json;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Each kind of warning alone: one warning is enough for --strict to refuse.
TEST(KivtoolCheckEdges, StrictRefusesASingleWarningOfEachKind) {
    const InstallerProductInfo p = distinctProductInfo(5);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
    };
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
    const TempFile whole(SifImageBuilder().entry(1, p).entry(2, p).bytes());
    EXPECT_EQ(kivtool({"check", whole.string()}).status, kivtool::kExitOk);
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

// One entry of the widest values: every column is as wide as its value.
TEST(KivtoolDumpEdges, TableOfOneEntryIsAsWideAsItsWidestValue) {
    InstallerProductInfo p = distinctProductInfo(8);
    p.productIdentifier = -32768;
    p.productRevision = -2147483647 - 1;
    p.seatNumber = -2147483647 - 1;
    p.expirationType = -32768;
    p.expirationValue = -2147483647 - 1;
    const TempFile file(SifImageBuilder().entry(-2147483647 - 1, p, 2147483647, false).bytes());
    const ToolRun run = kivtool({"dump", file.string()});
    EXPECT_EQ(run.status, kivtool::kExitOk) << run.err;
    EXPECT_EQ(run.out,
              "index offset     length         key product    revision       seats expType    expValue\n"
              "    0     32 2147483647 -2147483648  -32768 -2147483648 -2147483648  -32768 -2147483648\n");

    InstallerProductInfo small = distinctProductInfo(9);
    small.productIdentifier = 1;
    small.productRevision = 2;
    small.seatNumber = 3;
    small.expirationType = 4;
    small.expirationValue = 5;
    const TempFile narrow(SifImageBuilder().entry(6, small).bytes());
    EXPECT_EQ(kivtool({"dump", narrow.string()}).out,
              "index offset length key product revision seats expType expValue\n"
              "    0     32     94   6       1        2     3       4        5\n");
}

// diff compares what a lookup finds: the first entry of each key (here
// among 60 entries, where a sort that does not keep image order would pick
// another), down to the last field.
TEST(KivtoolDiffEdges, ComparesTheFirstEntryOfEachKeyDownToTheLastField) {
    auto record = [](int seed, std::int16_t release) {
        InstallerProductInfo p = distinctProductInfo(seed);
        p.oemRelease = release;
        return p;
    };
    auto image = [&](std::int16_t firstRelease, std::int16_t laterRelease) {
        SifImageBuilder built;
        for (int round = 0; round < 3; ++round) {
            for (std::int32_t key = 20; key > 0; --key) {
                built.entry(key,
                            record(key, round == 0 ? firstRelease : static_cast<std::int16_t>(laterRelease + round)));
            }
        }
        return built.bytes();
    };
    const TempFile a(image(1, 100));
    const TempFile laterOnesChanged(image(1, 200));
    const TempFile firstOnesChanged(image(2, 100));

    const ToolRun same = kivtool({"diff", a.string(), laterOnesChanged.string()});
    EXPECT_EQ(same.status, kivtool::kExitOk) << same.out;
    EXPECT_EQ(same.out, "");

    const ToolRun changed = kivtool({"diff", a.string(), firstOnesChanged.string()});
    EXPECT_EQ(changed.status, kivtool::kExitFailed);
    std::string expected;
    for (int key = 1; key <= 20; ++key) {
        expected += "key " + std::to_string(key) + ": oemRelease 1 -> 2\n";
    }
    EXPECT_EQ(changed.out, expected);

    const ToolRun report = kivtool({"diff", "--json", a.string(), firstOnesChanged.string()});
    const json differences = json::parse(report.out);
    ASSERT_EQ(differences["changed"].size(), 20U);
    EXPECT_EQ(differences["changed"][0]["fields"], json({{"oemRelease", {{"from", 1}, {"to", 2}}}}));
}

// A bitmap's text: "0x" with 1 to 16 hex digits of the value, or exactly 16
// hex digits of the bytes; one digit more or less is refused.
TEST(KivtoolBuildEdges, BitmapTextAtItsLimits) {
    const TempDirectory dir;
    struct Case {
        const char* text;
        bool accepted;
        std::uint64_t value;
    };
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
        const ToolRun run = kivtool({"build", (dir / "in.json").string(), "-o", (dir / "out.sif").string(), "--force"});
        if (!c.accepted) {
            EXPECT_EQ(run.status, kivtool::kExitFailed);
            EXPECT_NE(run.err.find("field \"productLocalesBitmap\""), std::string::npos) << run.err;
            continue;
        }
        ASSERT_EQ(run.status, kivtool::kExitOk) << run.err;
        const ToolRun looked = kivtool({"lookup", "--json", (dir / "out.sif").string(), "1"});
        EXPECT_EQ(json::parse(looked.out)["productLocalesBitmap"], static_cast<std::int64_t>(c.value));
    }
}

// Counts what is written to it and keeps none of it.
class CountingBuffer : public std::streambuf {
public:
    std::uintmax_t count = 0;

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            ++count;
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::uintmax_t>(n);
        return n;
    }
};

// The largest image, 2,147,483,647 bytes: build writes it (to a stream that
// keeps nothing, so that no disk is needed), and refuses one byte more
// before anything is written; check and lookup read it whole (a sparse file).
// (A 64-bit process: build holds the image in memory.)
TEST(KivtoolBuildEdges, TheLargestImageIsBuiltAndOneByteMoreIsRefused) {
    const TempDirectory dir;
    const std::string target = (dir / "largest.sif").string();
    writeText(dir / "over.json", R"([{"key": 1, "length": 94}, {"key": 2, "length": 2147483522}])");
    const ToolRun over = kivtool({"build", (dir / "over.json").string(), "-o", target});
    EXPECT_EQ(over.status, kivtool::kExitFailed);
    EXPECT_NE(over.err.find("entry 1, field \"length\": the image would exceed"), std::string::npos) << over.err;
    EXPECT_FALSE(std::filesystem::exists(target));

    // Header, an entry of 94 bytes, and one that reaches the largest size.
    const TempFile largest(
        SifImageBuilder().entry(1, distinctProductInfo(1)).entry(2, distinctProductInfo(2), 2147483521, false).bytes());
    std::error_code error;
    std::filesystem::resize_file(largest.path(), 2147483647U, error);
    if (error) {
        GTEST_SKIP() << "cannot make a sparse file of 2^31-1 bytes here: " << error.message();
    }
    const ToolRun checked = kivtool({"check", largest.string()});
    EXPECT_EQ(checked.status, kivtool::kExitOk) << checked.err;
    EXPECT_EQ(checked.out, largest.string() + ": sound, 2 entries, 0 warnings\n");
    EXPECT_EQ(kivtool({"lookup", largest.string(), "2"}).status, kivtool::kExitOk);

    if (sizeof(void*) < 8) {
        GTEST_SKIP() << "a 2 GiB image does not fit this process";
    }
    writeText(dir / "largest.json", R"([{"key": 1, "length": 94}, {"key": 2, "length": 2147483521}])");
    const std::string path = (dir / "largest.json").string();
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
    const std::string oldBytes = fileText(target);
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
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    names.push_back((dir / "fifo").string());
    std::filesystem::create_symlink(dir / "fifo", dir / "fifo-link");
    names.push_back((dir / "fifo-link").string());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    names.push_back(socketPath);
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
            EXPECT_EQ(run.err, "kivtool: error: " + name +
                                   " is not a regular file (a device, FIFO or socket): kivtool writes only regular "
                                   "files\n");
        }
    }
    ::close(listener);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_socket(dir / "socket"));
    if (names.size() == 4) {
        EXPECT_TRUE(std::filesystem::is_character_file(dir / "device"));
    }
}

// A write that fails half way (here at the process's file size limit, as
// at a full disk) leaves the old file as it was, and no other file.
TEST(KivtoolOutputEdges, AWriteThatFailsHalfWayLeavesTheOldFile) {
    const TempDirectory dir;
    writeText(dir / "old.json", R"([{"key": 1}])");
    std::string big = "[";
    for (int key = 0; key < 3000; ++key) {
        big += (key == 0 ? "" : ",") + std::string(R"({"key": )") + std::to_string(key) + "}";
    }
    writeText(dir / "big.json", big + "]");
    const std::string target = (dir / "products.sif").string();
    ASSERT_EQ(kivtool({"build", (dir / "old.json").string(), "-o", target}).status, kivtool::kExitOk);
    const std::string oldBytes = fileText(target);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 100 * 1024;  // the image is 282 KiB
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const ToolRun run = kivtool({"build", (dir / "big.json").string(), "-o", target, "--force"});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(run.status, kivtool::kExitFailed);
    EXPECT_NE(run.err.find("kivtool: error: "), std::string::npos) << run.err;
    EXPECT_EQ(fileText(target), oldBytes);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"big.json", "old.json", "products.sif"}));
}
#endif

}  // namespace
