#include "ecm/EcmSplit.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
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
    TWorkerPool* pool = nullptr;

    std::atomic<bool> stop{false};
    std::atomic<bool> planReady{false};      // the plan's stage 1 is made (set under lock)
    std::atomic<std::uint64_t> next{0};      // next curve number to take
    std::atomic<std::uint64_t> finished{0};  // curves run to their end
    std::mutex lock;
    std::condition_variable changed;         // the plan's stage 1 is made, or stop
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

// The latest of the times stored in `at` and now (for the trace).
void Latest(std::atomic<std::int64_t>& at) {
    const std::int64_t now = Clock::now().time_since_epoch().count();
    for (std::int64_t seen = at.load(); seen < now && !at.compare_exchange_weak(seen, now);) {
    }
}

void Worker(TLevelRun& run) {
    const std::size_t group = run.lanes ? elliptic::kLanes : 1;
    elliptic::TCurveOutcome outcomes[elliptic::kLanes];
    std::vector<TBigInt> factors(group);
    // A plan still being made: the workers sleep until stage 1's scalar is
    // (well under a millisecond).
    if (!run.planReady.load()) {
        std::unique_lock<std::mutex> guard(run.lock);
        run.changed.wait(guard, [&] { return run.planReady.load() || run.stop.load(); });
    }
    if (run.trace) Latest(run.trace->LastStartAt);
    struct TEnd {
        elliptic::TCurveTrace* trace;
        ~TEnd() {
            if (trace) Latest(trace->LastEndAt);
        }
    } end{run.trace};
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
                {
                    std::lock_guard<std::mutex> guard(run.lock);
                    if (!run.found) {
                        run.found = true;
                        run.factor = factors[k];
                        if (run.trace) run.trace->FoundAt = Clock::now().time_since_epoch().count();
                    }
                    run.stop = true;
                }
                // No notify: the caller wakes once, when the last worker has
                // seen the stop and returned (a wake costs tens of
                // microseconds here, and it would only wait for them).
            }
        }
        if (stopped) break;
    }
}

// The plans of the process by their bounds: every digits request of a
// given size asks for the same few bounds, call after call and run after
// run, so a call finds its plan made (a table of B2 = 10^7 takes about 4 ms
// to sieve, while the other workers run stage 1 without that worker). Only
// complete plans are kept, each read-only once here and shared by the calls
// that hold it; the least recently used go once the total passes the cap
// (kKeptPlanBytes, or a test's), and a plan above half the cap is not kept.
constexpr std::size_t kKeptPlanBytes = std::size_t(64) << 20;

std::size_t PlanBytes(const elliptic::TEcmPlan& plan) {
    return plan.Stage1Bits.size() + plan.Stage1Blocks.size() * sizeof(std::size_t) +
           plan.Stage1Tops.size() * sizeof(std::uint32_t) + plan.Babies.size() * sizeof(std::uint32_t) +
           plan.GiantStart.size() * sizeof(std::uint32_t) + plan.Pairs.size() * sizeof(std::uint16_t);
}

class TKeptPlans {
public:
    using TKey = std::pair<std::uint64_t, std::uint64_t>;
    std::shared_ptr<const elliptic::TEcmPlan> Find(const TKey& key) {
        std::lock_guard<std::mutex> guard(lock_);
        for (TEntry& e : plans_)
            if (e.key == key) {
                e.used = ++clock_;
                return e.plan;
            }
        return nullptr;
    }
    // Whether a plan is kept, without counting as a use.
    bool Has(const TKey& key) {
        std::lock_guard<std::mutex> guard(lock_);
        return std::any_of(plans_.begin(), plans_.end(), [&key](const TEntry& e) { return e.key == key; });
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> guard(lock_);
        return plans_.size();
    }
    std::size_t Bytes() {
        std::lock_guard<std::mutex> guard(lock_);
        return bytes_;
    }
    void Keep(const TKey& key, std::shared_ptr<const elliptic::TEcmPlan> plan) {
        const std::size_t bytes = PlanBytes(*plan);
        std::lock_guard<std::mutex> guard(lock_);
        if (bytes > cap_ / 2) return;
        for (const TEntry& e : plans_)
            if (e.key == key) return;   // made by another call meanwhile
        EvictTo(cap_ - bytes);
        plans_.push_back({key, std::move(plan), bytes, ++clock_});
        bytes_ += bytes;
    }
    std::size_t SetCap(std::size_t cap) {
        std::lock_guard<std::mutex> guard(lock_);
        const std::size_t before = cap_;
        cap_ = cap;
        EvictTo(cap_);
        return before;
    }

private:
    struct TEntry {
        TKey key;
        std::shared_ptr<const elliptic::TEcmPlan> plan;
        std::size_t bytes;
        std::uint64_t used;
    };
    // The least recently used go until the rest takes at most `room` bytes.
    void EvictTo(std::size_t room) {
        while (bytes_ > room) {
            const auto oldest = std::min_element(plans_.begin(), plans_.end(),
                                                 [](const TEntry& a, const TEntry& b) { return a.used < b.used; });
            bytes_ -= oldest->bytes;
            plans_.erase(oldest);
        }
    }

    std::mutex lock_;
    std::vector<TEntry> plans_;
    std::size_t bytes_ = 0;   // the sum of the entries' bytes, at most cap_
    std::size_t cap_ = kKeptPlanBytes;
    std::uint64_t clock_ = 0;
};

TKeptPlans& KeptPlans() {
    static TKeptPlans plans;
    return plans;
}

// Makes the level's plan in `plan` (worker 0, before it takes curves): stage
// 1's scalar first (the other workers wait for it), then the stage-2 table
// while they already run stage 1; a curve that reaches stage 2 before the
// table is done waits for it (TEcmPlan::Stage2Ready). True once the plan is
// complete; false when the level stopped first.
bool MakePlan(TLevelRun& run, const elliptic::TEcmLevel& level, elliptic::TEcmPlan& plan,
              std::atomic<bool>& tableReady) {
    const bool table = level.B2 > level.B1;
    if (run.trace) run.trace->PlansMade.fetch_add(1, std::memory_order_relaxed);
    try {
        if (!elliptic::EcmMakeStage1(level.B1, level.B2, plan, &run.stop)) return false;
        if (table) plan.Stage2Ready = &tableReady;
        {
            std::lock_guard<std::mutex> guard(run.lock);
            run.planReady = true;
            run.changed.notify_all();
        }
        if (table && !elliptic::EcmMakeStage2(plan, &run.stop)) return false;
        tableReady.store(true, std::memory_order_release);
        return true;
    } catch (...) {
        // the curves waiting for the plan end; the caller sees the error once they have
        std::lock_guard<std::mutex> guard(run.lock);
        run.stop = true;
        run.changed.notify_all();
        throw;
    }
}

// Eight curves at once in the IFMA lanes, or one at a time.
bool UsesLanes(const TEcmRequest& request, const elliptic::TEcmModulus& mod) {
    return request.Lanes && elliptic::EcmHasIfma() && elliptic::EcmLaneLimbs(mod) > 0;
}

enum TLevelEnd { leFactor, leDone, leAborted, leTimeUp };

struct TLevelCall {
    const elliptic::TEcmModulus& mod;
    const TEcmRequest& request;
    std::uint64_t seed;
    std::uint32_t threads;
    Clock::time_point deadline;
    bool timed;
    TSplitHost& host;
    TWorkerPool& pool;   // the run's, or the call's own
};

TLevelEnd RunLevel(const TLevelCall& call, const elliptic::TEcmLevel& level, std::uint32_t levelIndex,
                   TSplitProgress& progress, TBigInt& factor) {
    progress.B1 = level.B1;
    TLevelRun run;
    // A plan the run has made before is used as it is, else one the process
    // keeps (copied into the run's cache); otherwise worker 0 makes it, and a
    // complete one is kept for the run's later levels and the process's
    // later calls.
    TEcmPlanCache* cache = call.request.Plans;
    const auto key = std::make_pair(level.B1, level.B2);
    const elliptic::TEcmPlan* kept = nullptr;
    if (cache) {
        const auto it = cache->Plans.find(key);
        if (it != cache->Plans.end()) kept = &it->second;
    }
    std::shared_ptr<const elliptic::TEcmPlan> shared;
    if (!kept && call.request.KeptPlans) shared = KeptPlans().Find(key);
    if (shared) {
        if (cache) kept = &cache->Plans.emplace(key, *shared).first->second;
        else kept = shared.get();
    }
    elliptic::TEcmPlan fresh;
    std::atomic<bool> tableReady{false};
    bool complete = false;   // written by worker 0, read once the batch has ended
    run.plan = kept ? kept : &fresh;
    run.planReady = kept != nullptr;

    run.mod = &call.mod;
    run.seed = call.seed;
    run.level = levelIndex;
    run.curves = level.Curves;
    run.trace = call.request.Trace;
    if (UsesLanes(call.request, call.mod)) run.lanes = &elliptic::IfmaLaneEngine();
    const std::uint64_t groups = run.lanes ? (level.Curves + elliptic::kLanes - 1) / elliptic::kLanes : level.Curves;
    std::uint32_t workers = std::uint32_t(std::min<std::uint64_t>(call.threads, groups));
    run.pool = &call.pool;
    workers = std::min(workers, call.pool.Size());
    TWorkerPool& pool = call.pool;
    pool.Run(workers, [&](std::uint32_t worker) {
        if (worker == 0 && !kept) complete = MakePlan(run, level, fresh, tableReady);
        Worker(run);
    });
    // On every way out (a host's checkpoint may throw) no job of the level
    // outlives it.
    struct TEnd {
        TLevelRun& run;
        bool ended = false;
        void Stop() {
            {
                std::lock_guard<std::mutex> guard(run.lock);
                run.stop = true;   // also wakes workers still waiting for the plan
                run.changed.notify_all();
            }
            ended = true;
            run.pool->Wait();
        }
        ~TEnd() {
            if (ended) return;
            try {
                Stop();
            } catch (...) {   // already leaving by another exception
            }
        }
    } end{run};

    const std::uint64_t before = progress.Curves;
    bool timeUp = false;
    bool go = true;
    for (;;) {
        if (pool.WaitFor(kCheckpointEvery) == TWorkerPool::wtDone || run.stop.load()) break;
        if (call.timed && Clock::now() >= call.deadline) {
            timeUp = true;
            break;
        }
        progress.Curves = before + run.finished.load();
        if (call.host.Checkpoint(progress)) {
            go = false;
            break;
        }
    }
    end.Stop();   // rethrows what a job threw
    progress.Curves = before + run.finished.load();
    if (!kept && complete) {
        fresh.Stage2Ready = nullptr;
        if (call.request.KeptPlans) {
            auto made = std::make_shared<const elliptic::TEcmPlan>(std::move(fresh));
            if (cache) cache->Plans.emplace(key, *made);
            KeptPlans().Keep(key, std::move(made));
        } else if (cache) {
            cache->Plans.emplace(key, std::move(fresh));
        }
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

bool EcmPlanKept(std::uint64_t B1, std::uint64_t B2) { return KeptPlans().Has({B1, B2}); }
std::size_t EcmKeptPlanCount() { return KeptPlans().Count(); }
std::size_t EcmKeptPlanBytes() { return KeptPlans().Bytes(); }
std::size_t EcmSetKeptPlanCap(std::size_t bytes) { return KeptPlans().SetCap(bytes); }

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
        const std::uint32_t width = request.Pool ? std::min(threads, request.Pool->Size()) : threads;
        const std::uint32_t inFlight = width * std::uint32_t(UsesLanes(request, mod) ? elliptic::kLanes : 1);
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
    progress.Digits = BigDecimalDigits(n);
    progress.B1 = levels[0].B1;
    if (host.Checkpoint(progress)) return spAborted;
    // Without the run's pool, threads of the call's own: started as its
    // first level needs them, kept for its later levels and joined before
    // it returns (on every way out).
    std::optional<TWorkerPool> own;
    if (!request.Pool) own.emplace(threads);
    const TLevelCall call{mod, request, seed, threads, deadline, timed, host, request.Pool ? *request.Pool : *own};
    for (std::uint32_t i = 0; i < levels.size(); ++i) {
        switch (RunLevel(call, levels[i], i, progress, factor)) {
            case leFactor: return spFactor;
            case leAborted: return spAborted;
            case leTimeUp: return spNothing;
            case leDone: break;
        }
    }
    return spNothing;
}
