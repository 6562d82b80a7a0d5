// Worker threads for the work a command can split: dump formats batches of
// entries on them while the walk reads on. A build whose toolchain has no
// std::thread runs every job on the caller's thread, in the same order.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>

namespace kivtool {

// A piece of work for the pool. It is the caller's: the pool runs it once
// per start() and never owns it.
class Job {
public:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    virtual ~Job() = default;
    virtual void run() = 0;

private:
    friend class WorkerPool;
    bool done_ = true;
    std::exception_ptr failure_;
};

class WorkerPool {
public:
    // `threads` workers; 0 runs each job within start().
    explicit WorkerPool(unsigned threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();  // waits for the jobs started, then ends the threads

    // The workers a command should ask for on this machine: one a core
    // beside the caller's, at most 15; none without threads.
    static unsigned threadsForThisMachine() noexcept;

    [[nodiscard]] unsigned threads() const noexcept;

    // Runs `job` on a worker; `job` must not be started again before wait().
    void start(Job& job);
    // Waits until `job` has run (at once for a job never started), then
    // rethrows what it threw.
    void wait(Job& job);
    // Waits until every job started has run, whatever they threw.
    void waitForAll() noexcept;

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace kivtool
