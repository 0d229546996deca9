// A pool of worker threads kept for a whole run, so that the many short
// parallel steps of a run (every curve level, every sieve round) do not
// each start and join threads of their own.
//
// One batch at a time: Run hands job(0) .. job(count - 1) to `count` of the
// idle workers and returns at once; the caller's thread then waits with
// WaitFor (which also wakes on a job's Notify, so the caller can give its
// host a checkpoint on time and look at what the jobs share) and ends the
// batch with Wait, which returns once every job has returned. A job is never
// interrupted: it is asked to end through flags of its own, which the
// batch's owner sets. Only the thread that owns the pool calls Run, WaitFor,
// Wait and Stop; jobs call Notify.
//
// Invariant: when Wait or Stop returns, no job is running. The destructor
// stops the pool, so a destroyed pool has joined every thread it started.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TWorkerPool {
public:
    using TJob = std::function<void(std::uint32_t worker)>;
    enum TWait : std::uint8_t { wtDone, wtNotified, wtTimeout };

    // threads >= 1 workers, each started by the first batch that needs it.
    explicit TWorkerPool(std::uint32_t threads);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    std::uint32_t Size() const { return size_; }

    // Hands job(i), 0 <= i < count, to worker i (so jobs may wait for one
    // another, and only the workers with a job wake: worker i wakes workers
    // 2i + 1 and 2i + 2 before it runs its job), 1 <= count <= Size();
    // count 0 does nothing. Throws std::invalid_argument for more jobs than
    // workers and std::logic_error while the batch before is not ended by
    // Wait. After Stop the workers are started again as batches need them.
    void Run(std::uint32_t count, TJob job);

    // Until every job of the batch has returned (wtDone, also when no batch
    // runs), a job called Notify since the last wait (wtNotified), or the
    // timeout passed (wtTimeout).
    TWait WaitFor(std::chrono::steady_clock::duration timeout);

    // Until every job of the batch has returned; then the batch is ended and
    // the first exception a job of it threw is rethrown here.
    void Wait();

    // From a job: wakes the caller's WaitFor.
    void Notify();

    // Lets every job already handed out run to its end, then joins the
    // workers. Not from a job.
    void Stop();

private:
    void Grow(std::uint32_t count);   // workers 0 .. count - 1 started
    void Serve(std::uint32_t index);

    std::uint32_t size_;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::vector<std::condition_variable> go_;   // worker i: its job, or quit
    std::condition_variable caller_;   // the caller: a job returned, or a notify
    TJob job_;                         // the batch's job; replaced only when no job runs
    std::uint64_t batch_ = 0;          // under lock_: batches handed out so far
    std::uint32_t count_ = 0;          // under lock_: jobs in the batch (workers 0 .. count_ - 1)
    std::uint32_t pending_ = 0;        // under lock_: jobs of the batch not yet returned
    bool notified_ = false;            // under lock_
    bool quit_ = false;                // under lock_
    bool open_ = false;                // under lock_: Run called, Wait not yet
    std::exception_ptr error_;         // under lock_: the batch's first exception
};
