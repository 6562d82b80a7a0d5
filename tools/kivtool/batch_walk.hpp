// A walk whose entries are handled in batches on worker threads: the walk
// goes on on the caller's thread, through one buffer, and only notes where
// each batch's entries are; a worker reads its batch's bytes again into a
// buffer of its own (an image in memory needs none) and formats or
// measures them; and the results are taken on the caller's thread in image
// order, so that what a command prints is what a walk entry by entry would
// print. The batches a walk noted can be run again without a walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "image_input.hpp"
#include "worker_pool.hpp"

namespace kivtool {

// Entries that follow one another along the walk: the first as the walk saw
// it (its `at` is not used: a worker finds the bytes again), how many, and
// the offset just after the last one's 94 bytes.
struct EntryBatch {
    EntryView first{};
    std::int32_t count = 0;
    std::int32_t end = 0;
};

// The views of `batch`'s entries, in `views`: in the image in memory, or in
// a buffer of the calling thread's into which the file's bytes are read
// again. Throws when the file cannot be read, or no longer holds the
// entries the walk found there (it changed since).
std::span<const EntryView> batchEntries(const ImageInput& image, const EntryBatch& batch,
                                        std::vector<EntryView>& views);

namespace detail {

// Runs batches on the pool and takes their results in the order they came.
template <class Result, class Work, class Take>
class BatchRunner {
public:
    BatchRunner(const ImageInput& image, WorkerPool& pool, const Work& work, Take& take) : pool_(pool), take_(take) {
        // Twice as many batches as workers: each worker has a batch to go
        // on with while the next is handed out and the oldest is taken.
        ring_.resize(2 * static_cast<std::size_t>(pool.threads()) + 1);
        for (auto& job : ring_) {
            job = std::make_unique<BatchJob>(image, work);
        }
    }
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;
    ~BatchRunner() { pool_.waitForAll(); }  // no job outlives a worker's use of it

    // Hands `batch` to a worker, once the oldest batch is taken if every
    // job is in use.
    void run(const EntryBatch& batch) {
        if (started_ - taken_ == ring_.size()) {
            takeNext();
        }
        BatchJob& job = *ring_[started_ % ring_.size()];
        job.batch = batch;
        pool_.start(job);
        ++started_;
    }
    void takeAll() {
        while (taken_ < started_) {
            takeNext();
        }
    }
    void stop() noexcept { pool_.waitForAll(); }

private:
    struct BatchJob final : Job {
        BatchJob(const ImageInput& input, const Work& each) : image(input), work(each) {}
        void run() override { work(batchEntries(image, batch, views), result); }

        const ImageInput& image;
        const Work& work;
        EntryBatch batch;
        std::vector<EntryView> views;  // on the worker
        Result result{};
    };
    void takeNext() {
        BatchJob& job = *ring_[taken_ % ring_.size()];
        pool_.wait(job);
        take_(job.result);
        ++taken_;
    }

    WorkerPool& pool_;
    Take& take_;
    std::vector<std::unique_ptr<BatchJob>> ring_;
    std::size_t started_ = 0;  // batches handed to the pool
    std::size_t taken_ = 0;    // of those, the ones whose results are taken
};

// The walk's side: entries gathered into batches as it visits them, at the
// cost of two comparisons and two stores an entry.
template <class Runner>
class BatchGatherer {
public:
    // A batch ends before an entry that would take its bytes past this, or
    // its count past kMostEntries: a worker's buffer stays small, whatever
    // the entries' lengths.
    static constexpr std::int32_t kMostBytes = std::int32_t{1} << 18;
    static constexpr std::int32_t kMostEntries = 4096;

    BatchGatherer(Runner& runner, std::vector<EntryBatch>* noted) : runner_(runner), noted_(noted) {}

    // The walk cannot be left by an exception: the first one thrown stops
    // the batches (every later entry then takes the slow way, and is
    // dropped), and is thrown again once the walk ends.
    void add(const EntryView& entry) noexcept {
        if (entry.offset > lastOffsetInBatch_ || entry.index > lastIndexInBatch_) [[unlikely]] {
            startBatch(entry);
        }
        lastOffset_ = entry.offset;
        lastIndex_ = entry.index;
    }
    void finish() {
        if (!failure_ && first_.index >= 0) {
            hand();
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        runner_.takeAll();
    }

private:
    void startBatch(const EntryView& entry) noexcept {
        if (failure_) {
            return;
        }
        if (first_.index >= 0) {
            hand();
            if (failure_) {
                return;
            }
        }
        first_ = entry;
        lastOffsetInBatch_ = std::int64_t{entry.offset} + (kMostBytes - kEntryFieldsSize);
        lastIndexInBatch_ = std::int64_t{entry.index} + (kMostEntries - 1);
    }
    // The batch from first_ to the entry visited last goes to a worker.
    void hand() noexcept {
        const EntryBatch batch{first_, lastIndex_ - first_.index + 1, lastOffset_ + kEntryFieldsSize};
        try {
            if (noted_ != nullptr) {
                noted_->push_back(batch);
            }
            runner_.run(batch);
        } catch (...) {
            failure_ = std::current_exception();
            lastOffsetInBatch_ = -1;  // every entry to startBatch, which drops it
            runner_.stop();
        }
    }

    Runner& runner_;
    std::vector<EntryBatch>* noted_;
    EntryView first_{nullptr, 0, -1, 0, 0};  // index -1: no batch yet
    std::int32_t lastOffset_ = 0;            // of the entry visited last
    std::int32_t lastIndex_ = 0;
    std::int64_t lastOffsetInBatch_ = -1;  // an entry past either starts a batch
    std::int64_t lastIndexInBatch_ = -1;
    std::exception_ptr failure_;
};

}  // namespace detail

// Walks `image`, calling `work(std::span<const EntryView>, Result&)` on
// `pool`'s workers for each batch of entries (a batch's Result is kept from
// its last use: `work` starts it afresh), then `take(Result&)` on this
// thread for each batch in image order. Returns the walk's fault; what
// `work` or `take` throws is thrown once every batch started has ended.
// The batches go to `noted`, when given, for runBatches.
template <class Result, class Work, class Take>
std::optional<SifFault> walkInBatches(ImageInput& image, WorkerPool& pool, const Work& work, Take&& take,
                                      std::vector<EntryBatch>* noted = nullptr) {
    using Runner = detail::BatchRunner<Result, Work, std::remove_reference_t<Take>>;
    Runner runner(image, pool, work, take);
    detail::BatchGatherer<Runner> gatherer(runner, noted);
    const auto fault = image.walk([&](const EntryView& entry) noexcept { gatherer.add(entry); });
    gatherer.finish();
    return fault;
}

// The same over batches a walk of `image` noted, without walking again.
template <class Result, class Work, class Take>
void runBatches(const ImageInput& image, WorkerPool& pool, std::span<const EntryBatch> batches, const Work& work,
                Take&& take) {
    detail::BatchRunner<Result, Work, std::remove_reference_t<Take>> runner(image, pool, work, take);
    for (const EntryBatch& batch : batches) {
        runner.run(batch);
    }
    runner.takeAll();
}

}  // namespace kivtool
