// kivtool's walks in batches on worker threads: the entries, their order and
// the fault are those of the walk entry by entry, whatever the number of
// threads, for a file read in chunks and for an image in memory; and an
// exception in a batch ends the walk without a hang.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch_walk.hpp"
#include "commands.hpp"
#include "image_input.hpp"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"
#include "worker_pool.hpp"

namespace {

using kiv::test::distinctProductInfo;
using kiv::test::SifImageBuilder;
using kiv::test::TempFile;
using kivtool::EntryView;
using kivtool::ImageInput;
using kivtool::WorkerPool;

// What a visit sees of an entry, its 94 bytes included.
struct Seen {
    std::int32_t index, offset, length, remaining;
    std::vector<std::uint8_t> fields;
    bool operator==(const Seen&) const = default;
};
Seen seen(const EntryView& entry) {
    return {entry.index, entry.offset, entry.length, entry.remaining,
            std::vector<std::uint8_t>(entry.at, entry.at + kivtool::kEntryFieldsSize)};
}

// Entries of the usual length, longer ones, short ones whose successor
// starts inside their fields, one longer than a chunk (the walk steps over
// reads), and every image end the walk can meet.
std::vector<std::vector<std::uint8_t>> images() {
    SifImageBuilder mixed;
    for (int i = 0; i < 30000; ++i) {
        if (i % 97 == 0) {
            mixed.entry(i, distinctProductInfo(i % 50), 60, false).truncateBy(34);  // the next starts at byte 60
        } else {
            mixed.entry(i, distinctProductInfo(i % 50), i % 11 == 0 ? 131 : 94);
        }
        if (i == 12345) {
            mixed.entry(-7, distinctProductInfo(3), 700000);
        }
    }
    std::vector<std::vector<std::uint8_t>> all;
    all.push_back(mixed.bytes());
    all.push_back(SifImageBuilder(mixed).truncateBy(50).bytes());  // the last entry cut short
    all.push_back(SifImageBuilder(mixed).entry(1, distinctProductInfo(1), 5000, false).bytes());  // claims more
    all.push_back(SifImageBuilder().bytes());                                                     // no entry
    all.push_back(SifImageBuilder(mixed).raw({0, 0, 0, 0}).bytes());                              // a length of 0
    return all;
}

struct Walked {
    std::vector<Seen> entries;
    std::string fault;
};

std::string faultText(const std::optional<kivtool::SifFault>& fault) {
    return fault ? kivtool::describeFault(*fault) : "";
}

Walked walkOneByOne(ImageInput& image) {
    Walked walked;
    walked.fault = faultText(image.walk([&](const EntryView& entry) { walked.entries.push_back(seen(entry)); }));
    return walked;
}

// The walk in batches, and (in `replayed`) the batches it noted run again.
Walked walkBatched(ImageInput& image, unsigned threads, std::vector<Seen>* replayed = nullptr) {
    WorkerPool pool(threads);
    Walked walked;
    auto work = [](std::span<const EntryView> entries, std::vector<Seen>& batch) {
        batch.clear();
        for (const EntryView& entry : entries) {
            batch.push_back(seen(entry));
        }
    };
    std::vector<kivtool::EntryBatch> noted;
    walked.fault = faultText(kivtool::walkInBatches<std::vector<Seen>>(
        image, pool, work,
        [&](const std::vector<Seen>& batch) {
            walked.entries.insert(walked.entries.end(), batch.begin(), batch.end());
        },
        &noted));
    if (replayed != nullptr) {
        kivtool::runBatches<std::vector<Seen>>(image, pool, noted, work, [&](const std::vector<Seen>& batch) {
            replayed->insert(replayed->end(), batch.begin(), batch.end());
        });
    }
    return walked;
}

// A file read in chunks, or the same bytes read whole from standard input.
std::optional<ImageInput> open(const TempFile& file, const std::vector<std::uint8_t>& bytes, bool fromFile) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::ostringstream err;
    return ImageInput::open(fromFile ? file.string() : "-", in, err);
}

TEST(BatchWalkConcurrency, GivesWhatTheWalkGivesOnAnyNumberOfThreads) {
    for (const auto& bytes : images()) {
        const TempFile file(bytes);
        for (const bool fromFile : {true, false}) {
            auto image = open(file, bytes, fromFile);
            ASSERT_TRUE(image);
            const Walked expected = walkOneByOne(*image);
            for (const unsigned threads : {0U, 1U, 3U, 8U}) {
                std::vector<Seen> replayed;
                const Walked walked = walkBatched(*image, threads, &replayed);
                EXPECT_EQ(walked.fault, expected.fault) << threads << " threads, file " << fromFile;
                EXPECT_EQ(walked.entries.size(), expected.entries.size()) << threads << " threads";
                EXPECT_TRUE(walked.entries == expected.entries) << threads << " threads, file " << fromFile;
                EXPECT_TRUE(replayed == expected.entries) << threads << " threads, file " << fromFile;
            }
        }
    }
}

TEST(BatchWalkConcurrency, WhatABatchThrowsIsThrownOnceTheWalkEnds) {
    const auto bytes = images().front();
    const TempFile file(bytes);
    for (const bool fromFile : {true, false}) {
        for (const unsigned threads : {0U, 1U, 4U}) {
            auto image = open(file, bytes, fromFile);
            ASSERT_TRUE(image);
            WorkerPool pool(threads);
            auto failingWork = [](std::span<const EntryView> entries, int& /*result*/) {
                if (entries.back().index > 20000) {
                    throw std::bad_alloc();
                }
            };
            EXPECT_THROW(kivtool::walkInBatches<int>(*image, pool, failingWork, [](int) {}), std::bad_alloc);
            int taken = 0;
            auto failingTake = [&](int) {
                if (++taken == 3) {
                    throw std::runtime_error("take");
                }
            };
            EXPECT_THROW(kivtool::walkInBatches<int>(
                             *image, pool, [](std::span<const EntryView>, int&) {}, failingTake),
                         std::runtime_error);
            // The pool goes on working after both.
            EXPECT_EQ(walkBatched(*image, threads).entries.size(), walkOneByOne(*image).entries.size());
        }
    }
}

// A worker reads its batch from the file again: a file that changed since
// the walk is reported, and nothing is read past the batch or shown as
// entries the file no longer holds.
TEST(BatchWalkConcurrency, AFileThatChangedSinceTheWalkIsReported) {
    const auto bytes = images().front();
    const TempFile original(bytes);
    auto image = open(original, bytes, true);
    ASSERT_TRUE(image);
    const std::int32_t middle = walkOneByOne(*image).entries[20000].offset;
    auto withLength = [&](std::int32_t length) {
        auto changed = bytes;
        std::memcpy(changed.data() + middle + kiv::sif::kEntryLengthOffset, &length, sizeof length);
        return changed;
    };
    const std::vector<std::vector<std::uint8_t>> changes{
        {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)},  // cut short
        withLength(95),                                                                  // the next entry moved
        withLength(0),                                                                   // no length at all
        withLength(0x7fffffff),                                                          // far past the batch
    };
    for (const auto& changed : changes) {
        for (const unsigned threads : {0U, 3U}) {
            const TempFile file(bytes);
            auto input = open(file, bytes, true);
            ASSERT_TRUE(input);
            WorkerPool pool(threads);
            std::vector<kivtool::EntryBatch> noted;
            auto count = [](std::span<const EntryView> entries, std::size_t& batch) { batch = entries.size(); };
            kivtool::walkInBatches<std::size_t>(
                *input, pool, count, [](std::size_t) {}, &noted);
            file.write(changed);
            try {
                kivtool::runBatches<std::size_t>(*input, pool, noted, count, [](std::size_t) {});
                ADD_FAILURE() << "no error, " << changed.size() << " bytes, " << threads << " threads";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), file.string() + " changed while kivtool read it");
            }
        }
    }
}

// dump prints the same bytes on any number of threads, in every format.
TEST(BatchWalkConcurrency, DumpPrintsTheSameOnAnyNumberOfThreads) {
    const auto bytes = images()[1];
    const TempFile file(bytes);
    for (const auto format : {kivtool::DumpFormat::Table, kivtool::DumpFormat::Json, kivtool::DumpFormat::Csv,
                              kivtool::DumpFormat::Records}) {
        std::string expected;
        for (const unsigned threads : {0U, 2U, 7U}) {
            kivtool::DumpOptions options;
            options.file = file.string();
            options.format = format;
            options.threads = threads;
            std::istringstream in;
            std::ostringstream out;
            std::ostringstream err;
            EXPECT_EQ(kivtool::runDump(options, in, out, err), 1);  // the cut-short last entry
            if (threads == 0) {
                expected = out.str();
                EXPECT_GT(expected.size(), 1000000U);
            } else {
                EXPECT_TRUE(out.str() == expected) << static_cast<int>(format) << ", " << threads << " threads";
            }
        }
    }
}

}  // namespace
