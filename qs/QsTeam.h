// Helper threads kept for a whole computation made of many short parallel
// steps (the elimination's panels, the matrix rows, the square roots). Run
// hands the caller and every helper that wakes in time the same job, which
// takes its items from a shared counter until none are left; the caller
// always takes part, so a helper that is late (its core busy elsewhere) does
// no work of its own: once the caller's share is done the job is closed, and
// a helper that comes after that returns at once. Between jobs a helper
// (and the caller at a job's end) spins a few hundred microseconds before
// it sleeps, so back-to-back jobs do not each wait for threads to wake.
//
// The helpers are either threads of the team's own or the workers of a
// pool idle at the time (the sieve's workers between rounds, so the algebra
// needs no thread of its own): either way they start with the first job and
// serve every job until the destructor, which joins them (or ends the
// pool's batch). When Run returns, also by an exception, no helper is inside
// the job; a helper's exception is rethrown by Run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "run/WorkerPool.h"

class TTeam {
public:
    // caller: true on the thread that called Run (the only one that may
    // give its host checkpoints)
    using TJob = std::function<void(bool caller)>;
    // threads: the team's size, the caller included. With a pool the helpers
    // are its workers (at most its size of them), in a batch of the pool's
    // from the first job until the team is destroyed: the pool must have no
    // batch running then, and gets none else in the meantime.
    explicit TTeam(std::uint32_t threads, TWorkerPool* pool = nullptr);
    ~TTeam();
    TTeam(const TTeam&) = delete;
    TTeam& operator=(const TTeam&) = delete;
    std::uint32_t Size() const { return Parts; }
    // The helpers start with the first job: a computation that never needs
    // them never makes them.
    void Run(const TJob& job);

private:
    void Serve();

    std::uint32_t Parts;
    TWorkerPool* Pool;
    std::vector<std::thread> Helpers;
    std::mutex Lock;
    std::condition_variable Go, Done;
    const TJob* Job = nullptr;   // under Lock; null once closed
    std::uint64_t Generation = 0;
    // Generation and Quit as the helpers see them without the lock (written
    // under it), for the short spin before they sleep
    std::atomic<std::uint64_t> Published{0};
    std::atomic<bool> QuitNow{false};
    std::atomic<std::uint32_t> Active{0};   // helpers inside the current job (changed under Lock)
    std::exception_ptr Error;    // under Lock: the current job's first exception in a helper
    bool Quit = false;
    bool Started = false;        // the helpers serve (the caller's thread only)
};
