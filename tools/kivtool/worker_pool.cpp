/*
 * Runs jobs on worker threads fed from one first-in, first-out queue, or on the caller's thread
 * when there are no workers. A mutex guards the queue, the running count and each queued job's
 * done flag and failure; one condition wakes workers and the other wakes waiters. What a job
 * throws is stored in the job and rethrown by wait(), so it never escapes a worker. The build
 * without threads keeps the same interface and runs each job inside start().
 */
#include "worker_pool.hpp"

#include <algorithm>
#include <deque>
#include <utility>

#if KIVTOOL_WORKER_THREADS
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace kivtool {

namespace {

std::exception_ptr runCatching(Job& job) noexcept {
    try {
        job.run();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

#if KIVTOOL_WORKER_THREADS

struct WorkerPool::Shared {
    std::mutex mutex;
    std::condition_variable queued;  // a job waits, or the pool ends
    std::condition_variable ran;     // a job is done
    std::deque<Job*> waiting;
    // Jobs taken from the queue but not finished. Without this count, waitForAll() could see an
    // empty queue and return while a job still runs.
    std::size_t running = 0;
    bool ending = false;
    std::vector<std::thread> workers;

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            queued.wait(lock, [&] { return ending || !waiting.empty(); });
            // The queue is tested rather than `ending`, so a worker leaves only when no job waits.
            if (waiting.empty()) {
                return;
            }
            Job& job = *waiting.front();
            waiting.pop_front();
            ++running;
            // The lock is released while the job runs, so other workers can take jobs and the
            // caller can queue more.
            lock.unlock();
            std::exception_ptr failure = runCatching(job);
            lock.lock();
            --running;
            job.failure_ = failure;
            // Set under the lock and after the failure is stored, so a waiter that sees it also
            // sees the failure. The worker must not touch the job once the lock is released, since
            // its owner may then reuse or destroy it.
            job.done_ = true;
            // wait() and waitForAll() sleep on this one condition with different tests, so waking
            // a single waiter could pick one whose test still fails.
            ran.notify_all();
        }
    }
};

WorkerPool::WorkerPool(unsigned threads) : shared_(std::make_unique<Shared>()) {
    try {
        for (unsigned i = 0; i < threads; ++i) {
            shared_->workers.emplace_back([shared = shared_.get()] { shared->work(); });
        }
    } catch (...) {
        // Fewer threads than asked (none at worst) do the same work.
    }
}

WorkerPool::~WorkerPool() {
    waitForAll();
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->ending = true;
    }
    // Every worker must wake to see that the pool ends, or its join below would never return.
    shared_->queued.notify_all();
    for (std::thread& worker : shared_->workers) {
        worker.join();
    }
}

unsigned WorkerPool::threadsForThisMachine() noexcept {
    const unsigned cores = std::thread::hardware_concurrency();
    // 8 cores give 7 workers and 64 give 15. One core, or 0 when the count is unknown, gives none.
    return std::min(cores > 1 ? cores - 1 : 0U, 15U);
}

unsigned WorkerPool::threads() const noexcept {
    return static_cast<unsigned>(shared_->workers.size());
}

void WorkerPool::start(Job& job) {
    // With no workers the job runs here and its done flag stays true, so wait() returns at once
    // and still rethrows the failure.
    if (shared_->workers.empty()) {
        job.failure_ = runCatching(job);
        return;
    }
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->waiting.push_back(&job);
        // Only once it is queued: a job that could not be queued is not waited for.
        job.done_ = false;
        job.failure_ = nullptr;
    }
    shared_->queued.notify_one();
}

void WorkerPool::wait(Job& job) {
    std::exception_ptr failure;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->ran.wait(lock, [&] { return job.done_; });
        // Taking the failure out of the job means it is thrown once: a second wait() finds
        // nothing. The rethrow happens after the lock is released.
        failure = std::exchange(job.failure_, nullptr);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void WorkerPool::waitForAll() noexcept {
    std::unique_lock lock(shared_->mutex);
    shared_->ran.wait(lock, [&] { return shared_->waiting.empty() && shared_->running == 0; });
}

#else

struct WorkerPool::Shared {};

WorkerPool::WorkerPool(unsigned /*threads*/) : shared_(std::make_unique<Shared>()) {}
WorkerPool::~WorkerPool() = default;
unsigned WorkerPool::threadsForThisMachine() noexcept {
    return 0;
}
unsigned WorkerPool::threads() const noexcept {
    return 0;
}
void WorkerPool::start(Job& job) {
    job.failure_ = runCatching(job);
}
void WorkerPool::wait(Job& job) {
    // The job already ran inside start(), so only its failure is left to hand over, and it is
    // cleared as it is thrown.
    if (job.failure_) {
        std::rethrow_exception(std::exchange(job.failure_, nullptr));
    }
}
void WorkerPool::waitForAll() noexcept {}

#endif

}  // namespace kivtool
