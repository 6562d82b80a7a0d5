// The library from many threads at once: it keeps no shared mutable state,
// so calls that do not share a caller's record are independent. Run under
// ThreadSanitizer in the sanitizer builds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kiveu.h"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

using kiv::test::distinctProductInfo;
using kiv::test::sameMembers;
using kiv::test::SifImageBuilder;

constexpr int kThreads = 16;

// Runs `body(thread index)` on kThreads threads and waits for all of them.
template <class Body>
void onManyThreads(Body body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(body, t);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

TEST(Concurrency, FileLookupsWhileTheFileIsReplacedByRename) {
    // Two valid versions of different sizes, both holding key 77 with a
    // record of their own.
    const InstallerProductInfo first = distinctProductInfo(1);
    const InstallerProductInfo second = distinctProductInfo(2);
    SifImageBuilder small;
    small.entry(5, distinctProductInfo(9)).entry(77, first).entry(6, distinctProductInfo(8));
    SifImageBuilder large;
    for (int i = 0; i < 20; ++i) {
        large.entry(100 + i, distinctProductInfo(i), 120);
    }
    large.entry(77, second, 200);

    const kiv::test::TempDirectory dir;
    const std::filesystem::path target = dir / "products.sif";
    const kiv::test::TempFile initial(small.bytes());
    std::filesystem::copy_file(initial.path(), target);

    std::atomic<int> readersLeft{kThreads};
    std::atomic<int> replacements{0};
    std::atomic<bool> writerWaiting{false};
    std::thread replacer([&] {
        for (unsigned round = 0; readersLeft.load() > 0; ++round) {
            const std::filesystem::path staging = dir / ("staging-" + std::to_string(round));
            {
                const auto& bytes = (round % 2 == 0 ? large : small).bytes();
                std::ofstream out(staging, std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
            std::error_code error;
            // Where the system refuses to replace a file that is open
            // (Windows), the readers are asked to pause until the rename
            // lands; they still see one whole version before and after.
            for (;;) {
                std::filesystem::rename(staging, target, error);
                if (!error || readersLeft.load() == 0) {
                    break;
                }
                writerWaiting = true;
                std::this_thread::yield();
            }
            writerWaiting = false;
            if (error) {
                std::filesystem::remove(staging, error);
            } else {
                ++replacements;
            }
        }
    });

    // On Windows, replacing a file leaves its name unopenable for an instant
    // (the old file is pending deletion): an open can fail there, and only
    // there. Every answer that is given is one version's record.
#ifdef _WIN32
    constexpr bool kOpenMayFail = true;
#else
    constexpr bool kOpenMayFail = false;
#endif
    std::atomic<int> mixedRecords{0};
    std::atomic<int> unexplainedFailures{0};
    std::atomic<int> openFailures{0};
    std::atomic<int> lookups{0};
    // Each reader makes 200 lookups, and goes on until the file has been
    // replaced twice (within a time limit): lookups can outrun the writer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    onManyThreads([&](int) {
        for (int i = 0; i < 200 || (replacements.load() < 2 && std::chrono::steady_clock::now() < deadline); ++i) {
            while (writerWaiting.load() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            InstallerProductInfo info{};
            const KivResult result = kivInst_getKivProductInfo(77, target.string().c_str(), &info);
            if (result == KIV_OK) {
                if (!sameMembers(info, first) && !sameMembers(info, second)) {
                    ++mixedRecords;
                }
            } else if (result == KIV_ERR_OPEN && kOpenMayFail) {
                ++openFailures;
            } else {
                ++unexplainedFailures;
            }
            ++lookups;
        }
        --readersLeft;
    });
    replacer.join();

    EXPECT_EQ(mixedRecords.load(), 0);
    EXPECT_EQ(unexplainedFailures.load(), 0);
    EXPECT_LT(openFailures.load(), lookups.load());
    EXPECT_GT(replacements.load(), 0);
}

TEST(Concurrency, MemoryLookupsOnOneImage) {
    SifImageBuilder image;
    for (int key = 0; key < 500; ++key) {
        image.entry(key, distinctProductInfo(key % 100));
    }
    std::atomic<int> wrongAnswers{0};
    onManyThreads([&](int t) {
        for (int i = 0; i < 500; ++i) {
            const int key = (i * 7 + t) % 500;
            InstallerProductInfo info{};
            const KivResult result = kivInst_getKivProductInfoInMem(key, image.bytes().data(), image.size(), &info);
            if (result != KIV_OK || !sameMembers(info, distinctProductInfo(key % 100))) {
                ++wrongAnswers;
            }
        }
    });
    EXPECT_EQ(wrongAnswers.load(), 0);
}

TEST(Concurrency, CipherRequestsOnOneSharedHandleAndOnOwnHandles) {
    KivHandle shared = nullptr;
    ASSERT_EQ(kiv_init(0, &shared), KIV_OK);
    std::atomic<int> wrongAnswers{0};
    onManyThreads([&](int t) {
        KivHandle own = nullptr;
        if (kiv_init(0, &own) != KIV_OK) {
            ++wrongAnswers;
            return;
        }
        for (int i = 0; i < 2000; ++i) {
            const std::string plain = std::to_string(1000003 * t + i);
            char digits[25] = {};
            std::memcpy(digits, plain.data(), plain.size());
            KivInfoRequest request{};
            request.payload.digits.digits = digits;
            request.payload.digits.count = static_cast<std::int32_t>(plain.size());
            request.kind = KIV_INFO_ENCRYPT;
            const KivResult encrypted = kiv_info(i % 2 == 0 ? shared : own, &request);
            request.kind = KIV_INFO_DECRYPT;
            const KivResult decrypted = kiv_info(i % 2 == 0 ? own : shared, &request);
            if (encrypted != KIV_OK || decrypted != KIV_OK || plain != digits) {
                ++wrongAnswers;
            }
        }
        kiv_exit(own);
    });
    EXPECT_EQ(kiv_exit(shared), KIV_OK);
    EXPECT_EQ(wrongAnswers.load(), 0);
}

TEST(Concurrency, HandlesMadeAndDestroyedOnManyThreads) {
    std::atomic<int> failures{0};
    std::vector<std::vector<KivHandle>> kept(kThreads);
    onManyThreads([&](int t) {
        for (int i = 0; i < 2000; ++i) {
            KivHandle handle = nullptr;
            if (kiv_init(0, &handle) != KIV_OK || handle == nullptr) {
                ++failures;
                continue;
            }
            if (i % 100 == 0) {
                kept[static_cast<std::size_t>(t)].push_back(handle);  // alive until the end
            } else if (kiv_exit(handle) != KIV_OK) {
                ++failures;
            }
        }
    });
    // Handles alive at the same time are distinct objects.
    std::set<KivHandle> distinct;
    std::size_t total = 0;
    for (const auto& handles : kept) {
        distinct.insert(handles.begin(), handles.end());
        total += handles.size();
    }
    EXPECT_EQ(distinct.size(), total);
    for (const auto& handles : kept) {
        for (KivHandle handle : handles) {
            EXPECT_EQ(kiv_exit(handle), KIV_OK);
        }
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
