// Every operation that allocates, run with its first, second, ... allocation
// failing until it runs through without reaching the failure: each failing
// run answers KIV_ERR_NO_MEMORY and leaves the caller's output as it was.
// Under LeakSanitizer (the sanitizer build) the runs also prove nothing leaks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "common/fault_injection.hpp"
#include "kiveu.h"
#include "support/open_descriptors.hpp"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

using kiv::test::distinctProductInfo;
using kiv::test::sameMembers;
using kiv::test::SifImageBuilder;

// Runs `operation` with the n-th allocation failing for n = 1, 2, ... and
// returns how many runs reached the failure. `untouched` checks after each
// failing run that nothing the caller passed was written.
std::uint64_t sweep(const std::function<KivResult()>& operation, const std::function<void()>& untouched,
                    const std::function<void()>& succeeded) {
    for (std::uint64_t n = 1;; ++n) {
        kiv::fault_injection::failNthAllocation(n);
        const KivResult result = operation();
        const bool reached = kiv::fault_injection::allocationsSinceArmed() >= n;
        kiv::fault_injection::failNthAllocation(0);
        if (!reached) {
            EXPECT_EQ(result, KIV_OK) << "run " << n << " reached no failure";
            succeeded();
            return n - 1;
        }
        EXPECT_EQ(result, KIV_ERR_NO_MEMORY) << "allocation " << n << " failed";
        untouched();
        if (n > 64) {
            ADD_FAILURE() << "the operation never ran through";
            return n;
        }
    }
}

InstallerProductInfo filled(std::uint8_t byte) {
    InstallerProductInfo info;
    std::memset(&info, byte, sizeof info);
    return info;
}

SifImageBuilder manyEntries(int count) {
    SifImageBuilder image;
    for (int i = 0; i < count; ++i) {
        image.entry(i, distinctProductInfo(i % 200));
    }
    return image;
}

TEST(AllocationFailure, HandleCreation) {
    KivHandle handle = reinterpret_cast<KivHandle>(static_cast<std::uintptr_t>(0x5A5A5A5A));
    const KivHandle sentinel = handle;
    const std::uint64_t failing = sweep([&] { return kiv_init(0, &handle); }, [&] { EXPECT_EQ(handle, sentinel); },
                                        [&] { EXPECT_EQ(kiv_exit(handle), KIV_OK); });
    EXPECT_EQ(failing, 1U);
}

TEST(AllocationFailure, FileLookup) {
    const SifImageBuilder image = manyEntries(3000);
    const kiv::test::TempFile file(image.bytes());
    const InstallerProductInfo before = filled(0xA5);
    InstallerProductInfo info = before;
    const auto descriptors = kiv::test::openDescriptorCount();
    const std::uint64_t failing = sweep([&] { return kivInst_getKivProductInfo(2999, file.string().c_str(), &info); },
                                        [&] {
                                            EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
                                            EXPECT_EQ(kiv::test::openDescriptorCount(), descriptors) << "file closed";
                                        },
                                        [&] { EXPECT_TRUE(sameMembers(info, distinctProductInfo(2999 % 200))); });
    EXPECT_GE(failing, 1U);  // the file buffer at least
}

TEST(AllocationFailure, MemoryLookupOnManyEntries) {
    const SifImageBuilder image = manyEntries(3000);
    const InstallerProductInfo before = filled(0xA5);
    InstallerProductInfo info = before;
    sweep([&] { return kivInst_getKivProductInfoInMem(2999, image.bytes().data(), image.size(), &info); },
          [&] { EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0); },
          [&] { EXPECT_TRUE(sameMembers(info, distinctProductInfo(2999 % 200))); });
}

}  // namespace
