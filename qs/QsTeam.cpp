#include "qs/QsTeam.h"

#include <algorithm>
#include <utility>

TTeam::TTeam(std::uint32_t threads, TWorkerPool* pool)
    : Parts(std::max<std::uint32_t>(1, pool ? std::min(threads, pool->Size() + 1) : threads)), Pool(pool) {}

TTeam::~TTeam() {
    {
        std::lock_guard<std::mutex> hold(Lock);
        Quit = true;
    }
    Go.notify_all();
    for (std::thread& t : Helpers) t.join();
    if (Started && Pool) {
        try {
            Pool->Wait();
        } catch (...) {   // Serve keeps a job's exceptions; nothing else throws
        }
    }
}

void TTeam::Run(const TJob& job) {
    if (Parts == 1) {
        job(true);
        return;
    }
    if (!Started) {
        // the pool's workers serve the team until it is destroyed, so a job
        // never waits for a worker to wake, only for those inside it
        if (Pool) Pool->Run(Parts - 1, [this](std::uint32_t) { Serve(); });
        else
            for (std::uint32_t p = 1; p < Parts; ++p) Helpers.emplace_back([this] { Serve(); });
        Started = true;
    }
    {
        std::lock_guard<std::mutex> hold(Lock);
        Job = &job;
        Error = nullptr;
        ++Generation;
    }
    Go.notify_all();
    auto close = [&] {
        std::unique_lock<std::mutex> hold(Lock);
        Job = nullptr;
        Done.wait(hold, [&] { return Active == 0; });
        return std::exchange(Error, nullptr);
    };
    try {
        job(true);
    } catch (...) {
        close();
        throw;
    }
    if (std::exception_ptr error = close()) std::rethrow_exception(error);
}

void TTeam::Serve() {
    std::uint64_t seen = 0;
    for (;;) {
        const TJob* job;
        {
            std::unique_lock<std::mutex> hold(Lock);
            Go.wait(hold, [&] { return Quit || Generation != seen; });
            if (Quit) return;
            seen = Generation;
            if (!Job) continue;   // closed before this helper woke
            job = Job;
            ++Active;
        }
        std::exception_ptr error;
        try {
            (*job)(false);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> hold(Lock);
        if (error && !Error) Error = error;
        if (--Active == 0) Done.notify_one();
    }
}
