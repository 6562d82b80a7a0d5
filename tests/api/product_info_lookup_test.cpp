#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "kiveu.h"
#if defined(KIV_FAULT_INJECTION)
#include "common/fault_injection.hpp"
#endif
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

using kiv::test::defaultProductInfo;
using kiv::test::distinctProductInfo;
using kiv::test::sameMembers;
using kiv::test::SifImageBuilder;
using kiv::test::TempDirectory;
using kiv::test::TempFile;

// Both lookups take the same images and must give the same answers. Built
// against the test build of the library, these cases also run the file
// lookup with small reads, so that the header and entries straddle read
// boundaries everywhere, and with short and interrupted system reads.
struct Source {
    const char* name;
    bool memory = false;
    std::int32_t chunk = 0;         // bytes per read of the file lookup; 0: the library's own
    std::int32_t readLimit = 0;     // the most a system read returns; 0: no limit
    std::uint32_t interrupted = 0;  // opens and reads interrupted at the start of each lookup
};

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

KivResult lookUp(const Source& source, std::int32_t key, const std::vector<std::uint8_t>& image,
                 InstallerProductInfo& info) {
    if (source.memory) {
        return kivInst_getKivProductInfoInMem(key, image.data(), static_cast<std::int32_t>(image.size()), &info);
    }
    const TempFile file(image);
#if defined(KIV_FAULT_INJECTION)
    kiv::fault_injection::setReadChunk(source.chunk);
    kiv::fault_injection::limitReadsTo(source.readLimit);
    kiv::fault_injection::interruptCalls(source.interrupted, source.interrupted);
    const KivResult result = kivInst_getKivProductInfo(key, file.string().c_str(), &info);
    kiv::fault_injection::reset();
    return result;
#else
    return kivInst_getKivProductInfo(key, file.string().c_str(), &info);
#endif
}

class ProductInfoLookup : public ::testing::TestWithParam<Source> {};

TEST_P(ProductInfoLookup, FindsTheRecordWithItsStoredStructureSize) {
    InstallerProductInfo stored = distinctProductInfo(4);
    stored.structureSize = 200;
    const auto image = SifImageBuilder()
                           .entry(1, distinctProductInfo(1))
                           .entry(-7, stored, 120)
                           .entry(3, distinctProductInfo(3))
                           .bytes();
    InstallerProductInfo info = defaultProductInfo();
    ASSERT_EQ(lookUp(GetParam(), -7, image, info), KIV_OK);
    EXPECT_TRUE(sameMembers(info, stored));
    EXPECT_EQ(info.structureSize, 200);
}

TEST_P(ProductInfoLookup, ReturnsTheFirstOfTwoEntriesWithTheSameKey) {
    const auto image = SifImageBuilder().entry(5, distinctProductInfo(1)).entry(5, distinctProductInfo(2)).bytes();
    InstallerProductInfo info = defaultProductInfo();
    ASSERT_EQ(lookUp(GetParam(), 5, image, info), KIV_OK);
    EXPECT_TRUE(sameMembers(info, distinctProductInfo(1)));
}

struct Failure {
    const char* name;
    std::vector<std::uint8_t> image;
    KivResult expected;
};

std::vector<Failure> failures() {
    const InstallerProductInfo p = distinctProductInfo(1);
    return {
        {"EmptyImage", {}, KIV_ERR_BUFFER},
        {"HeaderOnly", SifImageBuilder().bytes(), KIV_ERR_NOT_FOUND},
        {"KeyAbsent", SifImageBuilder().entry(1, p).entry(2, p).bytes(), KIV_ERR_NOT_FOUND},
        {"WrongMagic", SifImageBuilder(std::string("Tarvo KIV SIF  \0", 16)).entry(9, p).bytes(), KIV_ERR_MAGIC},
        {"WrongFormatWords", SifImageBuilder(std::string("Tarvo KIV SIF   ", 16), {1, 0, 1, 0}).entry(9, p).bytes(),
         KIV_ERR_VERSION},
        {"MatchFirstButLastCutShort", SifImageBuilder().entry(9, p).entry(2, p).truncateBy(10).bytes(), KIV_ERR_BUFFER},
        {"MatchFirstThenStrayBytes", SifImageBuilder().entry(9, p).raw({1, 2, 3}).bytes(), KIV_ERR_BUFFER},
        {"ZeroLength", SifImageBuilder().entry(9, p, 0).bytes(), KIV_ERR_BUFFER},
        {"NegativeLength", SifImageBuilder().entry(9, p, -50).bytes(), KIV_ERR_BUFFER},
    };
}

// How the format reads images: each case looks one key up in one image (or
// in its first `length` bytes, for the memory lookup, when given) and
// expects a result and, when found, the record of `recordSeed`.
struct ImageCase {
    const char* name;
    std::vector<std::uint8_t> image;
    std::int32_t key;
    KivResult expected;
    int recordSeed = 0;
    std::int32_t length = -2;  // -2: the whole image
};

std::vector<ImageCase> imageCases() {
    const InstallerProductInfo p = distinctProductInfo(1);
    const std::string magic("Tarvo KIV SIF   ", 16);
    const std::vector<std::uint8_t> header = SifImageBuilder().bytes();
    std::vector<std::uint8_t> nulInMagic = header;
    nulInMagic[15] = 0;
    SifImageBuilder oddThenUsual;  // one entry of length 100, then twenty of 94
    oddThenUsual.entry(1, distinctProductInfo(1), 100);
    for (std::int32_t key = 2; key <= 21; ++key) {
        oddThenUsual.entry(key, distinctProductInfo(key));
    }
    const std::vector<std::uint8_t> runsAfterAnOddEntry = oddThenUsual.bytes();
    auto headerWith = [](std::string m, std::array<std::int32_t, 4> words) {
        return SifImageBuilder(std::move(m), words).entry(1, distinctProductInfo(1)).bytes();
    };
    return {
        {"FourthHeaderWordIsIgnored", SifImageBuilder(magic, {1, 0, 0, -123456}).entry(1, p).bytes(), 1, KIV_OK, 1},
        {"ThirtyOneBytes", header, 1, KIV_ERR_BUFFER, 0, 31},
        {"MostNegativeLength", header, 1, KIV_ERR_BUFFER, 0, INT32_MIN},
        {"MagicEndsInNul", nulInMagic, 1, KIV_ERR_MAGIC},
        {"MagicInLowerCase", headerWith(std::string("tarvo kiv sif   ", 16), {1, 0, 0, 0}), 1, KIV_ERR_MAGIC},
        {"WrongMagicBeatsWrongWords", headerWith(std::string("Tarvo KIV SIF  X", 16), {2, 2, 2, 0}), 1, KIV_ERR_MAGIC},
        {"FormatWords000", headerWith(magic, {0, 0, 0, 0}), 1, KIV_ERR_VERSION},
        {"FormatWords200", headerWith(magic, {2, 0, 0, 0}), 1, KIV_ERR_VERSION},
        {"FormatWords110", headerWith(magic, {1, 1, 0, 0}), 1, KIV_ERR_VERSION},
        {"EveryFieldOfANegativeKey", SifImageBuilder().entry(-42, distinctProductInfo(3)).bytes(), -42, KIV_OK, 3},
        {"KeyBetweenDuplicates",
         SifImageBuilder().entry(5, distinctProductInfo(1)).entry(9, distinctProductInfo(2)).entry(5, p).bytes(), 9,
         KIV_OK, 2},
        {"PaddingIsSkipped",
         SifImageBuilder().entry(1, distinctProductInfo(1), 100).entry(2, distinctProductInfo(2)).bytes(), 2, KIV_OK,
         2},
        {"EntryLongerThanTheRestEndsTheWalk", SifImageBuilder().entry(8, p, 0x7FFFFFFF, false).bytes(), 8, KIV_OK, 1},
        // L = 4: the next entry starts where this one's key is, and its fields run past the image end.
        {"ShortLengthMakesEntriesOverlap", SifImageBuilder().entry(3, p, 4).bytes(), 3, KIV_ERR_BUFFER},
        {"CutInsideFields", SifImageBuilder().entry(1, p).entry(2, p).truncateBy(1).bytes(), 1, KIV_ERR_BUFFER},
        {"OnlyTheLength", SifImageBuilder().entry(1, p).raw({94, 0, 0, 0}).bytes(), 1, KIV_ERR_BUFFER},
        {"OneStrayByte", SifImageBuilder().entry(1, p).raw({0}).bytes(), 1, KIV_ERR_BUFFER},
        {"ZeroLengthAfterTheMatch", SifImageBuilder().entry(1, p).entry(2, p, 0).bytes(), 1, KIV_ERR_BUFFER},
        {"MostNegativeEntryLength", SifImageBuilder().entry(1, p, INT32_MIN).bytes(), 1, KIV_ERR_BUFFER},
        {"RunsResumeAfterAnOddEntry", runsAfterAnOddEntry, 21, KIV_OK, 21},
        // A last length against the bytes left: all of them, one more, one fewer.
        {"LastLengthIsTheRestExactly", SifImageBuilder().entry(1, p).entry(2, p, 94, false).bytes(), 2, KIV_OK, 1},
        {"LastLengthOneBeyondTheRest", SifImageBuilder().entry(1, p).entry(2, p, 95, false).bytes(), 2, KIV_OK, 1},
        {"LastLengthOneShortOfTheRest", SifImageBuilder().entry(1, p).entry(2, p, 93, false).bytes(), 2,
         KIV_ERR_BUFFER},
    };
}

TEST_P(ProductInfoLookup, ReadsImagesAsTheFormatSays) {
    for (const ImageCase& c : imageCases()) {
        SCOPED_TRACE(c.name);
        InstallerProductInfo info = defaultProductInfo();
        KivResult result = KIV_OK;
        if (c.length != -2 && GetParam().memory) {
            result = kivInst_getKivProductInfoInMem(c.key, c.image.data(), c.length, &info);
        } else if (c.length != -2) {
            // A file holds what it holds: the image cut to the length, when the length is one.
            const auto kept = static_cast<std::size_t>(std::max(0, c.length));
            result = lookUp(
                GetParam(), c.key,
                std::vector<std::uint8_t>(c.image.begin(), c.image.begin() + static_cast<std::ptrdiff_t>(kept)), info);
        } else {
            result = lookUp(GetParam(), c.key, c.image, info);
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(sameMembers(info, c.expected == KIV_OK ? distinctProductInfo(c.recordSeed) : defaultProductInfo()));
    }
}

// Key 9 is the one looked for; on every failure the defaults stay untouched.
TEST_P(ProductInfoLookup, FailuresLeaveTheRecordUnchanged) {
    for (const Failure& c : failures()) {
        SCOPED_TRACE(c.name);
        InstallerProductInfo info = defaultProductInfo();
        EXPECT_EQ(lookUp(GetParam(), 9, c.image, info), c.expected);
        EXPECT_TRUE(sameMembers(info, defaultProductInfo()));
    }
}

// The caller's record is filled with 0xA5 first: a found record must come
// back with its alignment gaps zero, never with the caller's or stale bytes.
TEST_P(ProductInfoLookup, FoundRecordHasItsGapsZeroed) {
    const auto image = SifImageBuilder().entry(1, distinctProductInfo(1)).entry(2, distinctProductInfo(2), 130).bytes();
    for (const std::int32_t key : {1, 2}) {
        SCOPED_TRACE(key);
        InstallerProductInfo info;
        std::memset(&info, 0xA5, sizeof info);
        ASSERT_EQ(lookUp(GetParam(), key, image, info), KIV_OK);
        EXPECT_TRUE(sameMembers(info, distinctProductInfo(key)));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
        for (const std::size_t gap : {std::size_t{6}, std::size_t{42}, std::size_t{70}}) {
            EXPECT_EQ(bytes[gap], 0) << "gap byte " << gap;
            EXPECT_EQ(bytes[gap + 1], 0) << "gap byte " << gap + 1;
        }
    }
}

// Images of 5 to 12 entries of length 94 in which exactly one entry, at each
// position in turn, has another length: shorter (the next entry starts
// inside its fields), longer (its padding holds a well-formed decoy entry
// that the walk must step over), or, for the last entry, running past the
// image end. The expected records are read from the bytes at the entry starts
// the lengths give; the decoy's key is never found.
enum class OddLength { Shorter, Longer, PastTheEnd };

struct MixedRun {
    std::vector<std::uint8_t> image;
    std::vector<std::size_t> starts;  // entry i carries key i + 1
};

constexpr std::int32_t kDecoyKey = 999;

MixedRun mixedRun(std::size_t count, std::size_t odd, OddLength kind) {
    const std::vector<std::uint8_t> header = SifImageBuilder().bytes();
    auto entryBytes = [&](std::int32_t key, std::int32_t length) {
        std::vector<std::uint8_t> bytes = SifImageBuilder().entry(key, distinctProductInfo(key), length, false).bytes();
        return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(header.size()), bytes.end());
    };
    MixedRun run{header, {}};
    std::size_t start = header.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::int32_t length = kiv::test::kFieldsSize;
        if (i == odd) {
            length = kind == OddLength::Shorter ? 60 : kind == OddLength::Longer ? 2 * kiv::test::kFieldsSize : 400;
        }
        const auto key = static_cast<std::int32_t>(i + 1);
        const std::vector<std::uint8_t> fields = entryBytes(key, length);
        run.image.resize(std::max(run.image.size(), start + fields.size()));
        std::copy(fields.begin(), fields.end(), run.image.begin() + static_cast<std::ptrdiff_t>(start));
        if (i == odd && kind == OddLength::Longer) {
            const std::vector<std::uint8_t> decoy = entryBytes(kDecoyKey, kiv::test::kFieldsSize);
            run.image.insert(run.image.end(), decoy.begin(), decoy.end());
        }
        run.starts.push_back(start);
        start += static_cast<std::size_t>(length);
    }
    // The image ends where the last entry does, or after its fields when it
    // claims more than is there.
    if (kind == OddLength::PastTheEnd) {
        start = run.starts.back() + static_cast<std::size_t>(kiv::test::kFieldsSize);
    }
    run.image.resize(start);
    return run;
}

TEST_P(ProductInfoLookup, WalksRunsWithOneEntryOfAnotherLength) {
    for (std::size_t count = 5; count <= 12; ++count) {
        for (std::size_t odd = 0; odd < count; ++odd) {
            const bool last = odd + 1 == count;
            for (const OddLength kind : {OddLength::Shorter, OddLength::Longer, OddLength::PastTheEnd}) {
                // A shorter last entry would leave stray bytes; only the last can run past the end.
                if (kind != OddLength::Longer && (kind == OddLength::Shorter) == last) {
                    continue;
                }
                SCOPED_TRACE(testing::Message()
                             << count << " entries, entry " << odd << " of kind " << static_cast<int>(kind));
                const MixedRun run = mixedRun(count, odd, kind);
                for (std::size_t i = 0; i < count; ++i) {
                    SCOPED_TRACE(testing::Message() << "key " << i + 1);
                    InstallerProductInfo info = defaultProductInfo();
                    ASSERT_EQ(lookUp(GetParam(), static_cast<std::int32_t>(i + 1), run.image, info), KIV_OK);
                    EXPECT_TRUE(sameMembers(info, kiv::test::storedRecordAt(run.image, run.starts[i])));
                }
                InstallerProductInfo info = defaultProductInfo();
                EXPECT_EQ(lookUp(GetParam(), kDecoyKey, run.image, info), KIV_ERR_NOT_FOUND);
            }
        }
    }
}

TEST_P(ProductInfoLookup, NullRecordIsRefused) {
    const auto image = SifImageBuilder().entry(1, distinctProductInfo(1)).bytes();
    if (GetParam().memory) {
        EXPECT_EQ(kivInst_getKivProductInfoInMem(1, image.data(), static_cast<std::int32_t>(image.size()), nullptr),
                  KIV_ERR_BAD_ARGUMENT);
    } else {
        const TempFile file(image);
        EXPECT_EQ(kivInst_getKivProductInfo(1, file.string().c_str(), nullptr), KIV_ERR_BAD_ARGUMENT);
    }
}

#if defined(KIV_FAULT_INJECTION)
INSTANTIATE_TEST_SUITE_P(SmallReads, ProductInfoLookup,
                         ::testing::Values(Source{"FileInChunksOf5", false, 5}, Source{"FileInChunksOf93", false, 93},
                                           Source{"FileInChunksOf377", false, 377},
                                           Source{"FileWithShortAndInterruptedReads", false, 0, 61, 3}),
                         [](const auto& p) { return std::string(p.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(BothSources, ProductInfoLookup, ::testing::Values(Source{"Memory", true}, Source{"File"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The lookups' own edge cases; the test build of the library runs only the
// cases above, with its small reads.

TEST(MemoryLookup, NonPositiveLengthIsShort) {
    const auto image = SifImageBuilder().entry(1, distinctProductInfo(1)).bytes();
    InstallerProductInfo info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfoInMem(1, image.data(), 0, &info), KIV_ERR_BUFFER);
    EXPECT_EQ(kivInst_getKivProductInfoInMem(1, image.data(), -1, &info), KIV_ERR_BUFFER);
    EXPECT_EQ(kivInst_getKivProductInfoInMem(1, nullptr, 0, &info), KIV_ERR_BUFFER);
    EXPECT_TRUE(sameMembers(info, defaultProductInfo()));
}

TEST(MemoryLookup, NullImageWithALengthIsRefused) {
    InstallerProductInfo info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfoInMem(1, nullptr, 126, &info), KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kivInst_getKivProductInfoInMem(1, nullptr, 1, &info), KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kivInst_getKivProductInfoInMem(1, nullptr, INT32_MAX, &info), KIV_ERR_BAD_ARGUMENT);
    EXPECT_TRUE(sameMembers(info, defaultProductInfo()));
}

TEST(MemoryLookup, LeavesTheImageAsItWas) {
    const auto image = SifImageBuilder().entry(1, distinctProductInfo(1)).entry(2, distinctProductInfo(2), 101).bytes();
    const auto copy = image;
    InstallerProductInfo info = defaultProductInfo();
    ASSERT_EQ(kivInst_getKivProductInfoInMem(2, image.data(), static_cast<std::int32_t>(image.size()), &info), KIV_OK);
    EXPECT_EQ(image, copy);
}

TEST(FileLookup, MissingPathOrFileCannotBeOpened) {
    InstallerProductInfo info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfo(1, nullptr, &info), KIV_ERR_OPEN);
    const TempFile absent;
    EXPECT_EQ(kivInst_getKivProductInfo(1, absent.string().c_str(), &info), KIV_ERR_OPEN);
    EXPECT_EQ(kivInst_getKivProductInfo(1, "", &info), KIV_ERR_OPEN);
    EXPECT_TRUE(sameMembers(info, defaultProductInfo()));
}

// Only a regular file is read: anything else gives 12 at once, and never
// blocks the caller (a FIFO without a writer would block a plain open).
TEST(FileLookup, OnlyRegularFilesAreRead) {
    const TempDirectory folder;
    std::vector<std::string> paths{folder.path().string()};
#if defined(_WIN32)
    for (const char* device : {"NUL", "CON", "COM1", "\\\\.\\NUL"}) {
        paths.emplace_back(device);
    }
    // A named pipe with a server waiting: it opens, and is no disk file.
    const std::string pipeName = "\\\\.\\pipe\\kiveu-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    paths.push_back(pipeName);
#else
    const std::string fifo = (folder / "queue.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    paths.push_back(fifo);
    const std::string socketPath = (folder / "db.socket").string();
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    paths.push_back(socketPath);
    paths.emplace_back("/dev/zero");
    paths.emplace_back("/dev/null");
#endif
    InstallerProductInfo info = defaultProductInfo();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(kivInst_getKivProductInfo(1, path.c_str(), &info), KIV_ERR_OPEN);
    }
#if defined(_WIN32)
    CloseHandle(pipe);
#else
    // The same FIFO with a writer holding it open.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const auto image = SifImageBuilder().entry(1, distinctProductInfo(1)).bytes();
    ASSERT_EQ(::write(writer, image.data(), image.size()), static_cast<ssize_t>(image.size()));
    EXPECT_EQ(kivInst_getKivProductInfo(1, fifo.c_str(), &info), KIV_ERR_OPEN);
    ::close(writer);
    ::close(listening);
#endif
    EXPECT_TRUE(sameMembers(info, defaultProductInfo()));
}

// An image of 33 MiB: over a hundred reads of the file lookup, and a walk
// far out of the caches for the memory lookup.
TEST(FileLookup, LargeImageIsReadWholeBothWays) {
    constexpr std::int32_t kEntries = 33 * 1024 * 1024 / kiv::test::kFieldsSize + 1;
    SifImageBuilder builder;
    for (std::int32_t key = 0; key < kEntries; ++key) {
        builder.entry(key, distinctProductInfo(key % 97));
    }
    const std::vector<std::uint8_t> image = builder.bytes();
    ASSERT_GT(image.size(), std::size_t{33} << 20U);
    const TempFile file(image);
    for (const std::int32_t key : {0, kEntries / 2, kEntries - 1}) {
        SCOPED_TRACE(key);
        InstallerProductInfo fromFile = defaultProductInfo();
        ASSERT_EQ(kivInst_getKivProductInfo(key, file.string().c_str(), &fromFile), KIV_OK);
        EXPECT_TRUE(sameMembers(fromFile, distinctProductInfo(key % 97)));
        InstallerProductInfo fromMemory = defaultProductInfo();
        ASSERT_EQ(
            kivInst_getKivProductInfoInMem(key, image.data(), static_cast<std::int32_t>(image.size()), &fromMemory),
            KIV_OK);
        EXPECT_TRUE(sameMembers(fromMemory, fromFile));
    }
    InstallerProductInfo info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfo(kEntries, file.string().c_str(), &info), KIV_ERR_NOT_FOUND);
}

TEST(FileLookup, FileTooLargeForTheImageCountIsNotRead) {
    const TempFile file;
    { std::ofstream create(file.path(), std::ios::binary); }
    std::error_code error;
    std::filesystem::resize_file(file.path(), std::uintmax_t{1} << 31U, error);  // sparse: no disk used
    if (error) {
        GTEST_SKIP() << "cannot make a 2 GiB sparse file here: " << error.message();
    }
    InstallerProductInfo info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfo(1, file.string().c_str(), &info), KIV_ERR_NO_MEMORY);
    EXPECT_TRUE(sameMembers(info, defaultProductInfo()));
}

TEST(FileLookup, SeesTheFileAsItIsAtEachCall) {
    const TempFile file(SifImageBuilder().entry(1, distinctProductInfo(1)).bytes());
    InstallerProductInfo info = defaultProductInfo();
    ASSERT_EQ(kivInst_getKivProductInfo(1, file.string().c_str(), &info), KIV_OK);
    EXPECT_TRUE(sameMembers(info, distinctProductInfo(1)));

    file.write(SifImageBuilder().entry(1, distinctProductInfo(2)).bytes());
    ASSERT_EQ(kivInst_getKivProductInfo(1, file.string().c_str(), &info), KIV_OK);
    EXPECT_TRUE(sameMembers(info, distinctProductInfo(2)));

    file.write(SifImageBuilder().entry(2, distinctProductInfo(3)).bytes());
    EXPECT_EQ(kivInst_getKivProductInfo(1, file.string().c_str(), &info), KIV_ERR_NOT_FOUND);
}

#endif

}  // namespace
