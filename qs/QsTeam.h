// Helper threads kept for a whole computation made of many short parallel
// steps (the elimination's panels). Run hands the caller and every helper
// that wakes in time the same job, which takes its items from a shared
// counter until none are left; the caller always takes part, so a helper
// that is late (its core busy elsewhere) is never waited for: once the
// caller's share is done the job is closed, and Run waits only for the
// helpers already in it. The destructor joins them, on every way out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TTeam {
public:
    // caller: true on the thread that called Run (the only one that may
    // give its host checkpoints)
    using TJob = std::function<void(bool caller)>;
    explicit TTeam(std::uint32_t threads);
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
    std::vector<std::thread> Helpers;
    std::mutex Lock;
    std::condition_variable Go, Done;
    const TJob* Job = nullptr;   // under Lock; null once closed
    std::uint64_t Generation = 0;
    std::uint32_t Active = 0;    // helpers inside the current job
    bool Quit = false;
};
