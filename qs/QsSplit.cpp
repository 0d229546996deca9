// The splitter: small pieces by a word-sized rho, squares by their root,
// everything else by the sieve. Sieving rounds collect relations until the
// full plus combined ones exceed the base by a margin, then the caller's
// thread runs the linear algebra and tries the dependencies' square roots;
// a round without a proper factor asks for more relations and sieves on.
#include "qs/QsSplit.h"
#include "bigint/BigWord.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "factor/PrimeCertainty.h"
#include "qs/QsMatrix.h"
#include "qs/QsModular.h"
#include "qs/QsSquareRoot.h"

namespace {

using TClock = std::chrono::steady_clock;

double Since(TClock::time_point t) { return std::chrono::duration<double>(TClock::now() - t).count(); }

constexpr auto CheckpointEvery = std::chrono::milliseconds(10);

std::uint32_t DecimalDigits(const TBigInt& n) {
    std::string s;
    BigToDecimal(n, s);
    return static_cast<std::uint32_t>(s.size() - (s[0] == '-' ? 1 : 0));
}

bool IsProper(const TBigInt& g, const TBigInt& n) {
    bool one = BigCompareWord(g, 1) != crGreater;
    return !one && BigCompareAbs(g, n) == crLess;
}

// The shared end of the workers.
struct TPool {
    std::mutex Lock;
    std::condition_variable Wake;
    TQsGather Gather;
    TQsSieveStats Stats;
    std::atomic<bool> Stop{false};
};

void Work(const TQsContext& ctx, std::uint64_t seed, TPool& pool) {
    TQsSiever siever(ctx, seed);
    auto deliver = [&pool](std::vector<TQsRelation>& found) {
        std::lock_guard<std::mutex> hold(pool.Lock);
        for (TQsRelation& r : found) pool.Gather.Add(std::move(r));
        pool.Wake.notify_one();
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
    progress.Digits = DecimalDigits(n);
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
    // The context takes a few hundred milliseconds at the largest sizes:
    // it is built on a thread of its own while this one keeps the
    // checkpoints; an abort stops the build within a few hundred primes.
    TQsContext ctx;
    std::uint32_t small = 0;
    {
        std::atomic<bool> ready{false}, stop{false};
        std::thread prepare([&] {
            small = QsPrepare(n, params, ctx, &stop);
            ready.store(true, std::memory_order_release);
        });
        TClock::time_point last = TClock::now();
        while (!ready.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (ready.load(std::memory_order_acquire) || TClock::now() - last < CheckpointEvery) continue;
            last = TClock::now();
            if (host.Checkpoint(progress)) {
                stop = true;
                prepare.join();
                return spAborted;
            }
        }
        prepare.join();
    }
    if (small) {
        QsFromWord(small, factor);
        return spFactor;
    }
    rep.Params = params;
    rep.Multiplier = ctx.Fb.Multiplier;
    rep.Sieved = true;
    std::uint32_t threads = request.Threads ? request.Threads : std::thread::hardware_concurrency();
    if (threads == 0) threads = 1;
    rep.Threads = threads;
    std::uint32_t columns = static_cast<std::uint32_t>(ctx.Fb.Prime.size()) + 1;
    std::uint64_t needed = columns + 64;
    progress.RelationsNeeded = needed;
    auto overBudget = [&] { return request.TimeBudgetSeconds > 0 && Since(start) > request.TimeBudgetSeconds; };

    TPool pool;
    std::uint64_t seedBase = 0x9e3779b97f4a7c15ull ^ QsToWord(n) ^ (static_cast<std::uint64_t>((BigBitLength(n) + 30) / 31) << 56);
    for (std::uint32_t round = 0;; ++round) {
        rep.Rounds = round + 1;
        // ---- sieve until enough relations ----
        TClock::time_point sieveStart = TClock::now();
        pool.Stop = false;
        std::vector<std::thread> workers;
        for (std::uint32_t t = 0; t < threads; ++t)
            workers.emplace_back(Work, std::cref(ctx), seedBase + 1000003ull * (round * threads + t + 1), std::ref(pool));
        TSplitOutcome stopped = spFactor;   // spFactor here: enough relations
        {
            std::unique_lock<std::mutex> hold(pool.Lock);
            TClock::time_point lastCheckpoint = TClock::now();
            for (;;) {
                pool.Wake.wait_for(hold, CheckpointEvery);
                progress.Relations = pool.Gather.Usable();
                if (progress.Relations >= needed) break;
                // deliveries wake this thread often; the host hears from it every CheckpointEvery
                if (TClock::now() - lastCheckpoint < CheckpointEvery) continue;
                lastCheckpoint = TClock::now();
                hold.unlock();
                bool abort = host.Checkpoint(progress);
                bool late = overBudget();
                hold.lock();
                if (abort || late) {
                    stopped = abort ? spAborted : spNothing;
                    break;
                }
            }
        }
        pool.Stop = true;
        for (std::thread& w : workers) w.join();
        rep.SieveSeconds += Since(sieveStart);
        rep.Work = pool.Stats;
        rep.Relations = pool.Gather.Usable();
        rep.Fulls = pool.Gather.Fulls;
        rep.Partials = pool.Gather.Partials;
        rep.Doubles = pool.Gather.Doubles;
        rep.Duplicates = pool.Gather.Duplicates;
        if (stopped != spFactor) return stopped;

        // ---- linear algebra ----
        TClock::time_point algebraStart = TClock::now();
        progress.Stage = TSplitProgress::stAlgebra;
        TClock::time_point lastPoll{};   // the first poll always reaches the host
        bool aborted = false, late = false;
        auto poll = [&] {
            if (TClock::now() - lastPoll < CheckpointEvery) return false;
            lastPoll = TClock::now();
            aborted = host.Checkpoint(progress);
            late = overBudget();
            return aborted || late;
        };
        auto stopNow = [&] {
            rep.AlgebraSeconds += Since(algebraStart);
            return aborted ? spAborted : spNothing;
        };
        if (poll()) return stopNow();
        std::vector<std::vector<std::uint32_t>> units = QsUnits(pool.Gather);
        if (poll()) return stopNow();
        std::vector<std::vector<std::uint32_t>> rows;
        rows.reserve(units.size());
        for (std::size_t u = 0; u < units.size(); ++u) {
            rows.push_back(QsOddColumns(pool.Gather, units[u]));
            if (u % 1024 == 0 && poll()) return stopNow();
        }
        bool stoppedInAlgebra = false;
        std::vector<std::vector<std::uint32_t>> deps = QsFindDependencies(rows, columns, 64, poll, stoppedInAlgebra, threads);
        rep.MatrixRows = static_cast<std::uint32_t>(rows.size());
        rep.Dependencies = static_cast<std::uint32_t>(deps.size());
        if (stoppedInAlgebra) {
            rep.AlgebraSeconds += Since(algebraStart);
            return aborted ? spAborted : spNothing;
        }
        if (inspect) inspect(ctx, pool.Gather, units, deps);
        TBigInt x, y, diff, g;
        for (const auto& dep : deps) {
            if (poll()) {
                rep.AlgebraSeconds += Since(algebraStart);
                return aborted ? spAborted : spNothing;
            }
            if (!QsCongruence(pool.Gather, ctx.Fb, units, dep, x, y, poll)) {
                if (aborted || late) return stopNow();
                continue;
            }
            for (int sign = 0; sign < 2; ++sign) {
                if (sign == 0) BigSub(x, y, diff);
                else BigAdd(x, y, diff);
                BigGcd(diff, n, g);
                g.Sign = sgnPositive;
                if (IsProper(g, n)) {
                    BigCopy(g, factor);
                    rep.AlgebraSeconds += Since(algebraStart);
                    return spFactor;
                }
            }
        }
        rep.AlgebraSeconds += Since(algebraStart);
        progress.Stage = TSplitProgress::stSieve;
        needed += needed / 20 + 10;
        progress.RelationsNeeded = needed;
    }
}
