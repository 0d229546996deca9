#include "qs/QsTeam.h"

#include <algorithm>

TTeam::TTeam(std::uint32_t threads) : Parts(std::max<std::uint32_t>(1, threads)) {}

TTeam::~TTeam() {
    {
        std::lock_guard<std::mutex> hold(Lock);
        Quit = true;
    }
    Go.notify_all();
    for (std::thread& t : Helpers) t.join();
}

void TTeam::Run(const TJob& job) {
    if (Helpers.empty())
        for (std::uint32_t p = 1; p < Parts; ++p) Helpers.emplace_back([this] { Serve(); });
    {
        std::lock_guard<std::mutex> hold(Lock);
        Job = &job;
        ++Generation;
    }
    Go.notify_all();
    job(true);
    std::unique_lock<std::mutex> hold(Lock);
    Job = nullptr;
    Done.wait(hold, [&] { return Active == 0; });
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
        (*job)(false);
        std::lock_guard<std::mutex> hold(Lock);
        if (--Active == 0) Done.notify_one();
    }
}
