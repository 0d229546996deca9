// The splitter: small pieces by a word-sized rho, squares by their root,
// everything else by the sieve. The first worker builds the context, the
// others taking slices of the factor base's roots while they wait for it.
// Sieving rounds collect relations until the full plus combined ones exceed
// the base by a margin (the worker that gets there stops the others), then
// the caller's thread runs the linear algebra (its first step, the cycles of
// the large-prime graph, while the workers stop) and tries the dependencies'
// square roots in turn, the idle workers sharing the steps that split (the
// matrix rows, the dense elimination's row passes, the back substitution at
// the larger sizes, each square root's products); a round without a proper
// factor asks for more relations and sieves on.
#include "qs/QsSplit.h"
#include "bigint/BigWord.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "factor/PrimeCertainty.h"
#include "qs/QsMatrix.h"
#include "qs/QsModular.h"
#include "qs/QsSquareRoot.h"
#include "qs/QsTeam.h"

namespace {

using TClock = std::chrono::steady_clock;

double Since(TClock::time_point t) { return std::chrono::duration<double>(TClock::now() - t).count(); }

constexpr auto CheckpointEvery = std::chrono::milliseconds(10);

bool IsProper(const TBigInt& g, const TBigInt& n) {
    bool one = BigCompareWord(g, 1) != crGreater;
    return !one && BigCompareAbs(g, n) == crLess;
}

// The shared end of the workers. The first worker builds the context
// while the others (and the caller) wait for it, so the workers start while
// the factor base is being built and no extra job is made for it. A worker
// wakes the caller only when the relations are complete (or the context is
// ready): every other wake-up of the caller is its own checkpoint timer.
struct TPool {
    TWorkerPool* Threads = nullptr;    // the workers' pool, woken on the caller's behalf
    std::mutex Lock;
    std::condition_variable Workers;   // the context is ready
    TQsGather Gather;
    TQsSieveStats Stats;
    std::uint64_t Needed = 0;          // under Lock
    bool Ready = false;                // under Lock: the context is built (or its build stopped)
    bool Complete = false;             // under Lock: Gather.Usable() reached Needed; from then
                                       // on the round's Gather takes no more (the caller reads it)
    std::atomic<bool> Stop{false};
    // The context's builder shares the factor base's roots with the workers
    // waiting for it: one job of Count slices (under Lock: Body and Count;
    // a slice is taken through Next and counted in Finished once done).
    const std::function<void(std::uint32_t)>* PrepBody = nullptr;
    std::uint32_t PrepCount = 0;
    std::atomic<std::uint32_t> PrepNext{0}, PrepFinished{0};
    std::condition_variable PrepDone;   // the last slice finished
};

// Slices of the builder's job until none is left. A slice that throws is
// counted as finished all the same, so the builder does not wait for it.
void TakeSlices(TPool& pool, const std::function<void(std::uint32_t)>& body, std::uint32_t count) {
    auto finished = [&] {
        if (pool.PrepFinished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
            std::lock_guard<std::mutex> hold(pool.Lock);
            pool.PrepDone.notify_all();
        }
    };
    for (std::uint32_t i; (i = pool.PrepNext.fetch_add(1, std::memory_order_relaxed)) < count;) {
        try {
            body(i);
        } catch (...) {
            pool.Stop = true;
            finished();
            throw;
        }
        finished();
    }
}

void Work(const TQsContext& ctx, std::uint64_t seed, TPool& pool) {
    {
        std::unique_lock<std::mutex> hold(pool.Lock);
        for (;;) {
            pool.Workers.wait(hold, [&] {
                return pool.Ready || pool.Stop.load() || (pool.PrepBody && pool.PrepNext.load() < pool.PrepCount);
            });
            if (pool.Ready || pool.Stop.load()) break;
            const std::function<void(std::uint32_t)>& body = *pool.PrepBody;
            const std::uint32_t count = pool.PrepCount;
            hold.unlock();
            TakeSlices(pool, body, count);
            hold.lock();
        }
    }
    if (pool.Stop.load(std::memory_order_relaxed)) return;
    TQsSiever siever(ctx, seed);
    auto deliver = [&pool](std::vector<TQsRelation>& found) {
        bool complete = false;
        {
            std::lock_guard<std::mutex> hold(pool.Lock);
            if (pool.Complete) return;   // the caller reads the gathering now
            for (TQsRelation& r : found) pool.Gather.Add(std::move(r));
            if (!pool.Complete && pool.Gather.Usable() >= pool.Needed) complete = pool.Complete = true;
        }
        if (complete) {
            // the others stop within a block, without waiting for the caller
            // to wake (its core may be busy) and tell them
            pool.Stop = true;
            pool.Threads->Notify();
        }
    };
    while (siever.SieveOneA(pool.Stop, deliver)) {
    }
    std::lock_guard<std::mutex> hold(pool.Lock);
    pool.Stats.RootsAndBuckets += siever.Stats.RootsAndBuckets;
    pool.Stats.Sieve += siever.Stats.Sieve;
    pool.Stats.Candidates += siever.Stats.Candidates;
    pool.Stats.Polynomials += siever.Stats.Polynomials;
    pool.Stats.CandidateCount += siever.Stats.CandidateCount;
}

}  // namespace

TSplitOutcome QsSplit(const TBigInt& n, const TQsRequest& request, TSplitHost& host, TBigInt& factor) {
    return QsSplit(n, request, host, factor, nullptr, nullptr);
}

TSplitOutcome QsSplit(const TBigInt& n, const TQsRequest& request, TSplitHost& host, TBigInt& factor,
                      TQsReport* report, const TQsInspect& inspect) {
    TClock::time_point start = TClock::now();
    TQsReport local;
    TQsReport& rep = report ? *report : local;
    rep = TQsReport{};
    TSplitProgress progress;
    progress.Stage = TSplitProgress::stSieve;
    progress.Digits = BigDecimalDigits(n);
    if (host.Checkpoint(progress)) return spAborted;

    if (IsPerfectSquare(n)) {
        QsIntegerSqrt(n, factor);
        return spFactor;
    }
    if (BigBitLength(n) <= 61) {   // below 2^61
        std::uint64_t g = QsRhoWord(QsToWord(n));
        if (g == 0) return spNothing;
        QsFromWord(g, factor);
        return spFactor;
    }

    TQsParams params = request.Params.Digits ? request.Params : QsParamsFor(progress.Digits);
    std::uint32_t threads = request.Threads ? request.Threads : std::thread::hardware_concurrency();
    if (threads == 0) threads = 1;
    auto overBudget = [&] { return request.TimeBudgetSeconds > 0 && Since(start) > request.TimeBudgetSeconds; };

    // The context takes a few hundred milliseconds at the largest sizes; the
    // first worker builds it (an abort stops the build within a few hundred
    // primes) while this thread keeps the checkpoints.
    TQsContext ctx;
    TPool pool;
    // Without the run's pool, threads of the call's own, joined before it returns.
    std::optional<TWorkerPool> own;
    pool.Threads = request.Pool;
    if (pool.Threads) {
        threads = std::min(threads, pool.Threads->Size());
    } else {
        own.emplace(threads);
        pool.Threads = &*own;
    }
    std::uint32_t small = 0;
    std::uint64_t seedBase = 0x9e3779b97f4a7c15ull ^ QsToWord(n) ^ (static_cast<std::uint64_t>((BigBitLength(n) + 30) / 31) << 56);
    auto ready = [&](std::uint32_t found) {
        {
            std::lock_guard<std::mutex> hold(pool.Lock);
            small = found;
            if (found) pool.Stop = true;
            pool.Needed = ctx.Fb.Prime.size() + 1 + 64;
            pool.Ready = true;
            pool.Workers.notify_all();
        }
        pool.Threads->Notify();
    };
    // The factor base's slices: the builder publishes them, takes them too,
    // and returns once the last is done (a worker may still hold one when
    // the builder runs out); the job is published once per call.
    TQsShare share = [&pool](std::uint32_t count, const std::function<void(std::uint32_t)>& body) {
        {
            std::lock_guard<std::mutex> hold(pool.Lock);
            pool.PrepBody = &body;
            pool.PrepCount = count;
            pool.Workers.notify_all();
        }
        std::exception_ptr error;   // rethrown once no worker is inside body
        try {
            TakeSlices(pool, body, count);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::unique_lock<std::mutex> hold(pool.Lock);
            pool.PrepDone.wait(hold, [&] { return pool.PrepFinished.load() == count; });
            pool.PrepBody = nullptr;
        }
        if (error) std::rethrow_exception(error);
    };
    auto build = [&](std::uint64_t seed) {
        try {
            ready(QsPrepare(n, params, ctx, &pool.Stop, threads > 1 ? &share : nullptr));
        } catch (...) {   // the other workers leave; the caller sees the error when the round ends
            pool.Stop = true;
            ready(0);
            throw;
        }
        Work(ctx, seed, pool);
    };
    // Ends the round's jobs: a worker still waiting for the context leaves.
    // Rethrows what a job threw.
    bool running = false;
    auto joinAll = [&] {
        pool.Stop = true;
        {
            std::lock_guard<std::mutex> hold(pool.Lock);
            pool.Workers.notify_all();
        }
        running = false;
        pool.Threads->Wait();
    };
    // On every way out (a host's checkpoint may throw) no job outlives the call.
    struct TEnd {
        bool& running;
        std::function<void()> join;
        ~TEnd() {
            if (!running) return;
            try {
                join();
            } catch (...) {   // already leaving by another exception
            }
        }
    } end{running, joinAll};
    TClock::time_point nextCheckpoint = TClock::now() + CheckpointEvery;
    // Waits until done() holds (under the lock), checkpointing on time;
    // spFactor once done, spAborted or spNothing when the host or the budget
    // ends it, or when every worker has returned without it (then nothing
    // would change it).
    auto waitFor = [&](auto done) {
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(pool.Lock);
                if (done()) return spFactor;
            }
            const TClock::time_point now = TClock::now();
            if (now < nextCheckpoint) {
                if (pool.Threads->WaitFor(nextCheckpoint - now) == TWorkerPool::wtDone) {
                    std::lock_guard<std::mutex> hold(pool.Lock);
                    return done() ? spFactor : spNothing;
                }
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(pool.Lock);
                progress.Relations = pool.Gather.Usable();
            }
            bool abort = host.Checkpoint(progress);
            bool late = overBudget();
            nextCheckpoint = TClock::now() + CheckpointEvery;
            if (abort) return spAborted;
            if (late) return spNothing;
        }
    };

    std::uint32_t columns = 0;
    for (std::uint32_t round = 0;; ++round) {
        rep.Rounds = round + 1;
        // ---- sieve until enough relations ----
        TClock::time_point sieveStart = TClock::now();
        pool.Stop = false;
        {
            std::lock_guard<std::mutex> hold(pool.Lock);
            pool.Complete = false;
        }
        running = true;
        pool.Threads->Run(threads, [&, round](std::uint32_t t) {
            std::uint64_t seed = seedBase + 1000003ull * (round * threads + t + 1);
            if (round == 0 && t == 0) build(seed);
            else Work(ctx, seed, pool);
        });
        TSplitOutcome stopped = spFactor;   // spFactor here: enough relations
        if (round == 0) {
            stopped = waitFor([&] { return pool.Ready; });
            if (stopped == spFactor && !small) {
                rep.PrepareSeconds = Since(start);
                rep.Params = params;
                rep.Multiplier = ctx.Fb.Multiplier;
                rep.Sieved = true;
                rep.Threads = threads;
                columns = static_cast<std::uint32_t>(ctx.Fb.Prime.size()) + 1;
                std::lock_guard<std::mutex> hold(pool.Lock);
                progress.RelationsNeeded = pool.Needed;
            }
        }
        if (stopped == spFactor && !small) stopped = waitFor([&] { return pool.Complete; });
        TClock::time_point tailStart = TClock::now();
        {
            std::lock_guard<std::mutex> hold(pool.Lock);
            progress.Relations = pool.Gather.Usable();
        }
        TClock::time_point lastPoll{};   // the first poll always reaches the host
        bool aborted = false, late = false;
        auto poll = [&] {
            if (TClock::now() - lastPoll < CheckpointEvery) return false;
            lastPoll = TClock::now();
            aborted = host.Checkpoint(progress);
            late = overBudget();
            return aborted || late;
        };
        // The matrix's units (the cycles of the large-prime graph) are made
        // while the workers stop: once the relations are complete the
        // gathering takes no more, so it stays as it is.
        std::vector<std::vector<std::uint32_t>> units;
        double unitsSeconds = 0;
        if (stopped == spFactor && !small) {
            pool.Stop = true;
            progress.Stage = TSplitProgress::stAlgebra;
            TClock::time_point unitsStart = TClock::now();
            units = QsUnits(pool.Gather, poll);
            unitsSeconds = Since(unitsStart);
        }
        joinAll();
        rep.TailSeconds += Since(tailStart) - unitsSeconds;
        if (small) {
            QsFromWord(small, factor);
            return spFactor;
        }
        rep.SieveSeconds += Since(sieveStart) - unitsSeconds;
        rep.Work = pool.Stats;
        rep.Relations = pool.Gather.Usable();
        rep.Fulls = pool.Gather.Fulls;
        rep.Partials = pool.Gather.Partials;
        rep.Doubles = pool.Gather.Doubles;
        rep.Duplicates = pool.Gather.Duplicates;
        if (stopped != spFactor) return stopped;

        // ---- linear algebra ----
        TClock::time_point algebraStart = TClock::now();
        rep.AlgebraSeconds += unitsSeconds;
        rep.UnitsSeconds += unitsSeconds;
        auto stopNow = [&] {
            rep.AlgebraSeconds += Since(algebraStart);
            return aborted ? spAborted : spNothing;
        };
        if (aborted || late || poll()) return stopNow();
        // The sieve's workers are idle now: the algebra's parallel steps run
        // on them, the caller's thread taking part and keeping the checkpoints.
        TTeam team(threads, pool.Threads);
        TClock::time_point unitsStart = TClock::now();
        std::vector<std::vector<std::uint32_t>> rows(units.size());
        {
            std::atomic<std::size_t> next{0};
            std::atomic<bool> halt{false};
            team.Run([&](bool caller) {
                constexpr std::size_t Slice = 256;
                while (!halt.load(std::memory_order_relaxed)) {
                    std::size_t from = next.fetch_add(Slice, std::memory_order_relaxed);
                    if (from >= units.size()) return;
                    for (std::size_t u = from; u < std::min(units.size(), from + Slice); ++u)
                        rows[u] = QsOddColumns(pool.Gather, units[u]);
                    if (caller && poll()) halt = true;
                }
            });
            if (halt) return stopNow();
        }
        rep.UnitsSeconds += Since(unitsStart);
        bool stoppedInAlgebra = false;
        std::vector<std::vector<std::uint32_t>> deps =
            QsFindDependencies(rows, columns, 64, poll, stoppedInAlgebra, team, &rep.Matrix);
        rep.MatrixSeconds += Since(algebraStart);
        rep.MatrixRows = static_cast<std::uint32_t>(rows.size());
        rep.Dependencies = static_cast<std::uint32_t>(deps.size());
        if (stoppedInAlgebra) return stopNow();
        if (inspect) inspect(ctx, pool.Gather, units, deps);
        // The dependencies' square roots in turn, each X's product shared by
        // the team: each gives a proper factor with even odds, so the first
        // two or three are all that is usually made, and a team that took
        // one dependency per thread would wait as long as one thread takes
        // for one. The first proper factor is the answer.
        TClock::time_point rootStart = TClock::now();
        {
            bool halt = false;
            auto give = [&] { return halt = halt || poll(); };
            TBigInt x, y, diff, g;
            for (std::size_t d = 0; d < deps.size() && !give(); ++d) {
                if (!QsCongruence(pool.Gather, ctx.Fb, units, deps[d], x, y, team, give)) continue;
                for (int sign = 0; sign < 2; ++sign) {
                    if (sign == 0) BigSub(x, y, diff);
                    else BigAdd(x, y, diff);
                    BigGcd(diff, n, g);
                    g.Sign = sgnPositive;
                    if (!IsProper(g, n)) continue;
                    BigCopy(g, factor);
                    rep.SquareRootSeconds += Since(rootStart);
                    rep.AlgebraSeconds += Since(algebraStart);
                    return spFactor;
                }
            }
            rep.SquareRootSeconds += Since(rootStart);
            if (halt) return stopNow();
        }
        rep.AlgebraSeconds += Since(algebraStart);
        progress.Stage = TSplitProgress::stSieve;
        pool.Needed += pool.Needed / 20 + 10;
        progress.RelationsNeeded = pool.Needed;
    }
}
