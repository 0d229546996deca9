#include "qs/QsTeam.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// A helper done with a job, and the caller waiting for the helpers, look at
// the team's state this long before they sleep: the algebra's jobs come
// every few hundred microseconds, and a thread woken from its condition
// variable starts some tens of microseconds later (every helper of a job,
// and the caller once more at its end).
constexpr auto SpinFor = std::chrono::microseconds(300);

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Until done() holds or SpinFor has passed; whether it held.
template <class F>
bool SpinUntil(F done) {
    const auto until = std::chrono::steady_clock::now() + SpinFor;
    for (unsigned i = 1;; ++i) {
        if (done()) return true;
        Relax();
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
    }
}

}  // namespace

TTeam::TTeam(std::uint32_t threads, TWorkerPool* pool)
    : Parts(std::max<std::uint32_t>(1, pool ? std::min(threads, pool->Size() + 1) : threads)), Pool(pool) {}

TTeam::~TTeam() {
    {
        std::lock_guard<std::mutex> hold(Lock);
        Quit = true;
        QuitNow = true;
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
        Published.store(Generation, std::memory_order_release);
    }
    Go.notify_all();
    auto close = [&] {
        {
            std::lock_guard<std::mutex> hold(Lock);
            Job = nullptr;   // a helper that comes now leaves the job alone
        }
        SpinUntil([&] { return Active.load(std::memory_order_acquire) == 0; });
        std::unique_lock<std::mutex> hold(Lock);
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
        SpinUntil([&] { return Published.load(std::memory_order_acquire) != seen || QuitNow.load(std::memory_order_relaxed); });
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
