// A walk whose entries are handled in batches on worker threads: the walk
// (the image's reads) goes on on the caller's thread while the workers
// format or measure the batches before, and the results are taken on the
// caller's thread in image order, so that what a command prints is what a
// walk entry by entry would print. Nothing is copied: a file's chunks are
// read into a ring of buffers, one a batch, and a buffer is read into again
// only once its batch is taken; the walk itself only counts a batch's
// entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "image_input.hpp"
#include "worker_pool.hpp"

namespace kivtool {

namespace detail {

template <class Result, class Work, class Take>
class BatchedWalk {
public:
    BatchedWalk(ImageInput& image, WorkerPool& pool, const Work& work, Take& take)
        : image_(image), pool_(pool), take_(take) {
        // Twice as many batches as workers: each worker has a batch to go
        // on with while the next is filled and the oldest is taken.
        ring_.resize(2 * static_cast<std::size_t>(pool.threads()) + 1);
        for (auto& batch : ring_) {
            batch = std::make_unique<Batch>(work);
            if (!image.inMemory()) {
                batch->buffer.resize(image.chunkBufferSize());
            }
        }
    }
    BatchedWalk(const BatchedWalk&) = delete;
    BatchedWalk& operator=(const BatchedWalk&) = delete;
    ~BatchedWalk() { pool_.waitForAll(); }  // no batch outlives a worker's use of it

    std::optional<SifFault> walk() {
        auto visit = [this](const EntryView& entry) noexcept { add(entry); };
        const auto fault = image_.walk(visit, *this, image_.inMemory() ? nullptr : filling().buffer.data());
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (filling().count != 0) {
            startFilled();
        }
        while (taken_ < started_) {
            takeNext();
        }
        return fault;
    }

    // The chunked walk's next buffer: the batch of the entries in `full`
    // goes to the workers, and the next batch's buffer is read into.
    std::uint8_t* next(std::uint8_t* full) noexcept {
        if (failure_ || filling().count == 0) {
            return full;  // no entry of a batch still to take is in it
        }
        try {
            startFilled();
            return filling().buffer.data();
        } catch (...) {
            stop();
            return full;
        }
    }

private:
    // A run of entries that lie one after the other in one buffer: the
    // walk notes the first and counts them, and the worker finds the others
    // from the lengths as the walk did.
    struct Batch final : Job {
        explicit Batch(const Work& each) : work(each) {}
        void run() override {
            views.clear();
            EntryView view = first;
            for (std::size_t i = 0; i < count; ++i) {
                if (i > 0) {
                    view.at += view.length;
                    view.offset += view.length;
                    view.remaining -= view.length;
                    ++view.index;
                    view.length = kiv::sif::loadLittle<std::int32_t>(view.at + kiv::sif::kEntryLengthOffset);
                }
                views.push_back(view);
            }
            work(std::span<const EntryView>(views), result);
        }

        const Work& work;
        EntryView first{};
        std::size_t count = 0;
        std::vector<EntryView> views;      // on the worker
        std::vector<std::uint8_t> buffer;  // a file's chunk, where the entries are
        Result result{};
    };
    // An image in memory has no chunks: its batches are of this many entries.
    static constexpr std::size_t kEntriesInMemory = 4096;

    Batch& filling() noexcept { return *ring_[started_ % ring_.size()]; }

    void add(const EntryView& entry) noexcept {
        if (failure_) {
            return;
        }
        try {
            Batch& batch = filling();
            if (batch.count++ == 0) {
                batch.first = entry;
            }
            if (image_.inMemory() && batch.count == kEntriesInMemory) {
                startFilled();
            }
        } catch (...) {
            stop();
        }
    }
    void startFilled() {
        pool_.start(filling());
        ++started_;
        if (started_ - taken_ == ring_.size()) {
            takeNext();  // the batch to fill next
        }
    }
    void takeNext() {
        Batch& batch = *ring_[taken_ % ring_.size()];
        pool_.wait(batch);
        take_(batch.result);
        batch.count = 0;
        ++taken_;
    }
    // The walk cannot be left by an exception: the first one thrown stops
    // the batches, and is thrown again once the walk ends.
    void stop() noexcept {
        failure_ = std::current_exception();
        pool_.waitForAll();
    }

    ImageInput& image_;
    WorkerPool& pool_;
    Take& take_;
    std::vector<std::unique_ptr<Batch>> ring_;
    std::size_t started_ = 0;  // batches handed to the pool
    std::size_t taken_ = 0;    // of those, the ones whose results are taken
    std::exception_ptr failure_;
};

}  // namespace detail

// Walks `image`, calling `work(std::span<const EntryView>, Result&)` on
// `pool`'s workers for each batch of entries (a batch's Result is kept from
// its last use: `work` starts it afresh), then `take(Result&)` on this
// thread for each batch in image order. Returns the walk's fault; what
// `work` or `take` throws is thrown once every batch started has ended.
template <class Result, class Work, class Take>
std::optional<SifFault> walkInBatches(ImageInput& image, WorkerPool& pool, const Work& work, Take&& take) {
    detail::BatchedWalk<Result, Work, std::remove_reference_t<Take>> batches(image, pool, work, take);
    return batches.walk();
}

}  // namespace kivtool
