// Each limit of the image from both sides: one byte too few and exactly
// enough. The memory image ends where the process's readable memory ends,
// so a limit that is off by one reads past the caller's image and faults
// here instead of reading a neighbour's bytes unnoticed.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "kiveu.h"
#include "support/guard_page.hpp"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

using kiv::test::BytesBeforeAGuardPage;
using kiv::test::defaultProductInfo;
using kiv::test::distinctProductInfo;
using kiv::test::sameMembers;
using kiv::test::SifImageBuilder;
using kiv::test::TempFile;

struct LimitCase {
    const char* name;
    std::vector<std::uint8_t> image;
    std::int32_t key;
    KivResult expected;
    InstallerProductInfo found;  // the record when expected is KIV_OK
};

std::vector<LimitCase> limitCases() {
    const InstallerProductInfo p1 = distinctProductInfo(1);
    const InstallerProductInfo p2 = distinctProductInfo(2);
    const InstallerProductInfo p3 = distinctProductInfo(3);
    const InstallerProductInfo p4 = distinctProductInfo(4);
    auto fourEntries = [&]() { return SifImageBuilder().entry(1, p1).entry(2, p2).entry(3, p3).entry(4, p4); };
    const InstallerProductInfo none = defaultProductInfo();
    return {
        // 376 bytes after the header hold four entries of 94; 375 do not.
        {"four entries, 376 bytes", fourEntries().bytes(), 4, KIV_OK, p4},
        {"four entries, 375 bytes", fourEntries().truncateBy(1).bytes(), 4, KIV_ERR_BUFFER, none},
        {"four entries, 375 bytes, key of the first", fourEntries().truncateBy(1).bytes(), 1, KIV_ERR_BUFFER, none},
        {"four entries, absent key", fourEntries().bytes(), 9, KIV_ERR_NOT_FOUND, none},
        // The stray bytes after the last entry: 1 to 3 are no length; 4 are
        // a length with no fields after it.
        {"1 stray byte", fourEntries().raw({7}).bytes(), 4, KIV_ERR_BUFFER, none},
        {"3 stray bytes", fourEntries().raw({7, 0, 0}).bytes(), 4, KIV_ERR_BUFFER, none},
        {"4 stray bytes", fourEntries().raw({94, 0, 0, 0}).bytes(), 4, KIV_ERR_BUFFER, none},
        {"a zero length, last", fourEntries().raw({0, 0, 0, 0}).bytes(), 4, KIV_ERR_BUFFER, none},
        // The header: 31 bytes are too few, 32 an image without entries.
        {"header of 31 bytes", SifImageBuilder().truncateBy(1).bytes(), 0, KIV_ERR_BUFFER, none},
        {"header of 32 bytes", SifImageBuilder().bytes(), 0, KIV_ERR_NOT_FOUND, none},
        // A last entry that claims more than is left is read by its fields.
        {"last length past the end", SifImageBuilder().entry(1, p1).entry(2, p2, 1000, false).bytes(), 2, KIV_OK, p2},
        // A short length puts the next entry inside the fields; the fields of
        // the last one still need their 94 bytes.
        {"short length, then enough", SifImageBuilder().entry(1, p1, 60, false).truncateBy(34).entry(2, p2).bytes(), 2,
         KIV_OK, p2},
        {"short last length, one byte short",
         SifImageBuilder().entry(1, p1).entry(2, p2, 60, false).truncateBy(1).bytes(), 2, KIV_ERR_BUFFER, none},
    };
}

TEST(ImageLimits, MemoryImageEndingAtUnreadableMemory) {
    for (const LimitCase& c : limitCases()) {
        SCOPED_TRACE(c.name);
        const BytesBeforeAGuardPage image(c.image);
        ASSERT_TRUE(image.ok());
        InstallerProductInfo info = defaultProductInfo();
        EXPECT_EQ(kivInst_getKivProductInfoInMem(c.key, image.data(), static_cast<std::int32_t>(c.image.size()), &info),
                  c.expected);
        EXPECT_TRUE(sameMembers(info, c.found));
        EXPECT_EQ(std::memcmp(image.data(), c.image.data(), c.image.size()), 0) << "the image is not changed";
    }
}

TEST(ImageLimits, FileOfTheSameBytes) {
    for (const LimitCase& c : limitCases()) {
        SCOPED_TRACE(c.name);
        const TempFile file(c.image);
        InstallerProductInfo info = defaultProductInfo();
        EXPECT_EQ(kivInst_getKivProductInfo(c.key, file.string().c_str(), &info), c.expected);
        EXPECT_TRUE(sameMembers(info, c.found));
    }
}

// The largest image there is: 2,147,483,647 bytes, one entry whose length
// reaches exactly to the end. The file is sparse, so it takes no disk.
TEST(ImageLimits, LargestFileIsReadWhole) {
    const InstallerProductInfo p = distinctProductInfo(7);
    constexpr std::int32_t kLargest = INT32_MAX;
    const TempFile file(SifImageBuilder().entry(77, p, kLargest - 32, false).bytes());
    std::error_code error;
    std::filesystem::resize_file(file.path(), static_cast<std::uintmax_t>(kLargest), error);
    if (error) {
        GTEST_SKIP() << "cannot make a sparse file of 2^31-1 bytes here: " << error.message();
    }
    InstallerProductInfo info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfo(77, file.string().c_str(), &info), KIV_OK);
    EXPECT_TRUE(sameMembers(info, p));
    info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfo(78, file.string().c_str(), &info), KIV_ERR_NOT_FOUND);
    EXPECT_TRUE(sameMembers(info, defaultProductInfo()));

#if !defined(_WIN32)
    // The same bytes as a memory image of the largest length.
    const int descriptor = ::open(file.string().c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(kLargest), PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    if (mapped == MAP_FAILED) {
        GTEST_SKIP() << "no room to map 2^31-1 bytes in this process";
    }
    info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfoInMem(77, mapped, kLargest, &info), KIV_OK);
    EXPECT_TRUE(sameMembers(info, p));
    ::munmap(mapped, static_cast<std::size_t>(kLargest));
#endif
}

}  // namespace
