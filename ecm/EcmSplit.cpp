#include "ecm/EcmSplit.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ecm/EcmLanes.h"
#include "ecm/EcmPlan.h"
#include "ecm/EcmSchedule.h"

namespace {

using Clock = std::chrono::steady_clock;

// Checkpoints come at most this far apart (the contract asks for 50 ms).
constexpr auto kCheckpointEvery = std::chrono::milliseconds(20);

// What the workers of one level share with the caller's thread.
struct TLevelRun {
    const elliptic::TEcmModulus* mod = nullptr;
    const elliptic::TEcmPlan* plan = nullptr;
    std::uint64_t seed = 0;
    std::uint32_t level = 0;
    std::uint64_t curves = 0;
    elliptic::TCurveTrace* trace = nullptr;
    const elliptic::TLaneEngine* lanes = nullptr;   // null: one curve at a time

    std::atomic<bool> stop{false};
    std::atomic<bool> planReady{false};      // the plan's stage 1 is made (set under lock)
    std::atomic<std::uint64_t> next{0};      // next curve number to take
    std::atomic<std::uint64_t> finished{0};  // curves run to their end
    std::mutex lock;
    std::condition_variable changed;
    std::uint32_t running = 0;               // workers not yet returned (under lock)
    bool found = false;                      // under lock
    TBigInt factor;                          // under lock, once found
};

// The curves [index, index + count) of the level: outcomes and factors.
void RunCurves(TLevelRun& run, std::uint64_t index, std::size_t count, elliptic::TCurveOutcome* outcomes,
               TBigInt* factors) {
    if (run.lanes) {
        std::uint64_t sigmas[elliptic::kLanes];
        for (std::size_t k = 0; k < count; ++k) sigmas[k] = EcmSigma(run.seed, run.level, index + k);
        elliptic::EcmRunCurvesInLanes(*run.mod, *run.plan, sigmas, count, *run.lanes, &run.stop, outcomes, factors,
                                      run.trace, true);
        return;
    }
    outcomes[0] = elliptic::EcmRunCurve(*run.mod, *run.plan, EcmSigma(run.seed, run.level, index), &run.stop,
                                        factors[0], run.trace);
}

void Worker(TLevelRun& run) {
    const std::size_t group = run.lanes ? elliptic::kLanes : 1;
    elliptic::TCurveOutcome outcomes[elliptic::kLanes];
    std::vector<TBigInt> factors(group);
    // The pool starts while stage 1's scalar is being made (well under a
    // millisecond); the workers sleep until it is.
    {
        std::unique_lock<std::mutex> guard(run.lock);
        run.changed.wait(guard, [&] { return run.planReady.load() || run.stop.load(); });
    }
    while (!run.stop.load(std::memory_order_relaxed)) {
        const std::uint64_t index = run.next.fetch_add(group);
        if (index >= run.curves) break;
        const std::size_t count = std::size_t(std::min<std::uint64_t>(group, run.curves - index));
        RunCurves(run, index, count, outcomes, factors.data());
        bool stopped = false;
        for (std::size_t k = 0; k < count; ++k) {
            if (outcomes[k] == elliptic::coStopped) {
                stopped = true;
                continue;
            }
            run.finished.fetch_add(1);
            if (outcomes[k] == elliptic::coStage1 || outcomes[k] == elliptic::coStage2) {
                std::lock_guard<std::mutex> guard(run.lock);
                if (!run.found) {
                    run.found = true;
                    run.factor = factors[k];
                }
                run.stop = true;
            }
        }
        if (stopped) break;
    }
    std::lock_guard<std::mutex> guard(run.lock);
    --run.running;
    run.changed.notify_all();
}

std::uint32_t DecimalDigits(const TBigInt& n) {
    std::string s;
    BigToDecimal(n, s);
    return std::uint32_t(s.size() - (s[0] == '-'));
}

// The caller's side of a wait: a checkpoint at least every kCheckpointEvery
// until done() holds (checked under the lock) or the host asks for the end.
// Returns false on an abort.
template <class Done>
bool WaitWithCheckpoints(std::mutex& lock, std::condition_variable& changed, TSplitHost& host,
                         TSplitProgress& progress, const std::atomic<std::uint64_t>* finished,
                         std::uint64_t finishedBefore, Done&& done) {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock);
            if (changed.wait_for(guard, kCheckpointEvery, done)) return true;
        }
        if (finished) progress.Curves = finishedBefore + finished->load();
        if (host.Checkpoint(progress)) return false;
    }
}

// Eight curves at once in the IFMA lanes, or one at a time.
bool UsesLanes(const TEcmRequest& request, const elliptic::TEcmModulus& mod) {
    return request.Lanes && elliptic::EcmHasIfma() && elliptic::EcmLaneLimbs(mod) > 0;
}

enum TLevelEnd { leFactor, leDone, leAborted, leTimeUp };

TLevelEnd RunLevel(const elliptic::TEcmModulus& mod, const elliptic::TEcmLevel& level, std::uint32_t levelIndex,
                   const TEcmRequest& request, std::uint64_t seed, std::uint32_t threads, Clock::time_point deadline,
                   bool timed, TSplitHost& host, TSplitProgress& progress, TBigInt& factor) {
    progress.B1 = level.B1;
    // The plan on a thread of its own: stage 1's scalar first (the workers
    // start meanwhile and wait for it), then the stage-2 table while the
    // workers already run stage 1; a curve that reaches stage 2 before the
    // table is done waits for it (TEcmPlan::Stage2Ready).
    elliptic::TEcmPlan plan;
    TLevelRun run;
    std::atomic<bool> tableReady{false};
    std::atomic<bool> planStop{false};
    std::exception_ptr error;    // under run.lock
    const bool table = level.B2 > level.B1;
    std::thread builder([&] {
        try {
            // stopped only once the workers are gone
            if (!elliptic::EcmMakeStage1(level.B1, level.B2, plan, &planStop)) return;
            if (table) plan.Stage2Ready = &tableReady;
            {
                std::lock_guard<std::mutex> guard(run.lock);
                run.planReady = true;
                run.changed.notify_all();
            }
            if (table && elliptic::EcmMakeStage2(plan, &planStop)) tableReady.store(true, std::memory_order_release);
        } catch (...) {
            // the curves waiting for the plan end; the caller sees the error once they have
            std::lock_guard<std::mutex> guard(run.lock);
            error = std::current_exception();
            run.stop = true;
            run.changed.notify_all();
        }
    });
    // The builder ends before the plan does, whatever way the level ends.
    struct TJoin {
        std::thread& t;
        std::atomic<bool>& stop;
        ~TJoin() {
            stop = true;
            t.join();
        }
    } joinBuilder{builder, planStop};

    run.mod = &mod;
    run.plan = &plan;
    run.seed = seed;
    run.level = levelIndex;
    run.curves = level.Curves;
    run.trace = request.Trace;
    if (UsesLanes(request, mod)) run.lanes = &elliptic::IfmaLaneEngine();
    const std::uint64_t groups = run.lanes ? (level.Curves + elliptic::kLanes - 1) / elliptic::kLanes : level.Curves;
    const std::uint32_t workers = std::uint32_t(std::min<std::uint64_t>(threads, groups));
    run.running = workers;
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::uint32_t i = 0; i < workers; ++i) pool.emplace_back(Worker, std::ref(run));

    const std::uint64_t before = progress.Curves;
    bool timeUp = false;
    const bool go = WaitWithCheckpoints(run.lock, run.changed, host, progress, &run.finished, before, [&] {
        if (run.running == 0 || run.found || run.stop) return true;
        if (timed && Clock::now() >= deadline) return timeUp = true;
        return false;
    });
    {
        std::lock_guard<std::mutex> guard(run.lock);
        run.stop = true;   // also wakes workers still waiting for the plan
        run.changed.notify_all();
    }
    for (std::thread& t : pool) t.join();
    progress.Curves = before + run.finished.load();
    {
        std::lock_guard<std::mutex> guard(run.lock);
        if (error) std::rethrow_exception(error);
    }
    if (run.found) {
        factor = run.factor;
        return leFactor;
    }
    if (!go) return leAborted;
    return timeUp ? leTimeUp : leDone;
}

std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

std::uint64_t EcmSigma(std::uint64_t seed, std::uint32_t level, std::uint64_t index) {
    const std::uint64_t h = SplitMix(SplitMix(seed ^ (std::uint64_t(level) << 56)) ^ index);
    return 6 + (h >> 2);   // below 2^62 + 6
}

TEcmRequest EcmRequestDigits(std::uint32_t digits, double seconds, std::uint32_t threads) {
    TEcmRequest r;
    r.Digits = digits;
    r.Seconds = seconds;
    r.Threads = threads;
    return r;
}

TEcmRequest EcmRequestCurves(std::uint64_t curves, std::uint64_t B1, std::uint32_t threads) {
    TEcmRequest r;
    r.Curves = curves;
    r.B1 = B1;
    r.Threads = threads;
    return r;
}

TSplitOutcome EcmSplit(const TBigInt& n, const TEcmRequest& request, TSplitHost& host, TBigInt& factor) {
    if (request.Digits == 0 && (request.Curves == 0 || request.B1 < 2))
        throw std::invalid_argument("an ECM request names a factor size or a number of curves at a B1");
    elliptic::TEcmModulus mod;
    elliptic::EcmPrepareModulus(n, mod);
    const std::uint32_t threads =
        request.Threads ? request.Threads : std::max(1u, std::thread::hardware_concurrency());
    std::vector<elliptic::TEcmLevel> levels;
    if (request.Digits > 0) {
        // each level's bounds for the curves this call runs at once
        const std::uint32_t inFlight = threads * std::uint32_t(UsesLanes(request, mod) ? elliptic::kLanes : 1);
        levels = elliptic::EcmScheduleFor(request.Digits, inFlight);
    } else {
        levels.push_back({0, request.B1, request.B2 ? request.B2 : elliptic::EcmDefaultB2(request.B1), request.Curves});
    }
    const std::uint64_t seed = request.Seed ? request.Seed : (std::uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    const bool timed = request.Digits > 0 && request.Seconds > 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(request.Seconds));

    TSplitProgress progress;
    progress.Stage = TSplitProgress::stCurves;
    progress.Digits = DecimalDigits(n);
    progress.B1 = levels[0].B1;
    if (host.Checkpoint(progress)) return spAborted;
    for (std::uint32_t i = 0; i < levels.size(); ++i) {
        switch (RunLevel(mod, levels[i], i, request, seed, threads, deadline, timed, host, progress, factor)) {
            case leFactor: return spFactor;
            case leAborted: return spAborted;
            case leTimeUp: return spNothing;
            case leDone: break;
        }
    }
    return spNothing;
}
