// The fast mode's factoring plan: how a composite piece of a term is split,
// by its size. First a short run of the Pollard-Brent search (it finds the
// small factors that a random piece usually has, in milliseconds), then the
// root of a perfect power (which the sieve cannot split), then elliptic curves up to a depth that grows with the piece (stopping where
// more curves would cost more than the sieve is likely to save), then the
// quadratic sieve for what is left. The search, given no budget, is the last
// resort: it never gives up on a composite.
//
// Both splitters work on one pool of worker threads that the run keeps from
// its first split to its end; the run's thread keeps the host's checkpoints
// (at least every 50 ms) and shows the stage.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "aliquot/Sequence.h"
#include "aliquot/Worklist.h"
#include "ecm/EcmSplit.h"
#include "run/RunState.h"
#include "run/WorkerPool.h"

struct TPlanRow {
    std::uint32_t Digits = 0;      // the row holds for pieces of at least this many digits
    std::uint64_t RhoSteps = 0;    // steps of the short search
    std::uint64_t QuickB1 = 0;     // up to QuickCurves curves at this B1 first (small pieces,
    std::uint64_t QuickCurves = 0; // where they beat the sieve's setup); 0: none
    std::uint32_t EcmDigits = 0;   // then the schedule's levels for factors up to this many
                                   // digits, each level widened to fill every thread's
                                   // lanes; 0: none
    std::uint32_t CurveThreads = 0;  // at most this many threads for the curves, and for
    std::uint32_t SieveThreads = 0;  // the sieve (a pool costs more than it gains on a
                                     // small piece); 0: no limit
    std::uint32_t PoolEcmDigits = 0; // with PoolThreads threads or more for the curves, the
                                     // levels up to this many digits instead (a deeper level
                                     // pays earlier on many threads); 0: EcmDigits
};

// From this many curve threads on, a row's PoolEcmDigits holds.
constexpr std::uint32_t PoolThreads = 8;

// The table, ascending by Digits (measured by bench/aliquot/plan_table).
const std::vector<TPlanRow>& PlanTable();
// The row of `table` (ascending by Digits) for a piece of `digits` decimal digits.
const TPlanRow& PlanRowFor(std::uint32_t digits, const std::vector<TPlanRow>& table = PlanTable());

// One stage of the plan on one piece, as a benchmark traces it.
struct TPlanStep {
    enum TKind : std::uint8_t { skRho, skRoot, skQuickCurves, skCurves, skSieve };
    TKind Kind = skRho;
    std::uint32_t Digits = 0;
    std::uint32_t Threads = 0;
    TSplitOutcome Outcome = spNothing;
    double Seconds = 0;
};

struct TPlanOptions {
    std::uint32_t Threads = 0;   // both pools; 0: every core
    // Where a benchmark collects every stage the plan ran (null: nowhere).
    std::vector<TPlanStep>* Trace = nullptr;
    // Another table, for benchmarks and tests (null: PlanTable()).
    const std::vector<TPlanRow>* Table = nullptr;
};

// What the plan keeps for one whole run: the worklist's plan (made at the
// run's first term), the pool of worker threads both splitters share, made
// at the first piece that reaches a splitter (with the options' threads),
// and the curves' plans by their bounds. Released with the run's record,
// which joins the pool's threads.
struct TPlanRun : TStageState {
    TWorkPlan Work;
    std::unique_ptr<TWorkerPool> Pool;
    TEcmPlanCache Plans;
};

// The plan's record in the run's (made there at the first call).
TPlanRun& PlanRunOf(TSequenceRun& run);

// One piece (n odd, composite, free of primes up to 10000) through the short
// search, the curves and the sieve, with the splitter contract: spNothing
// only when all three found nothing. Every checkpoint carries the piece's
// digits and the time since its first stage began. With `shared`, the
// splitters work on its pool and plans; without, each call on threads and
// plans of its own. The short search starts from `constant` and raises it as
// the search does after an attempt that caught every prime at once (null: a
// constant 1 of its own).
TSplitOutcome SplitByPlan(const TBigInt& n, TSplitHost& host, TBigInt& factor, const TPlanOptions& options,
                          TPlanRun* shared = nullptr, TBigInt* constant = nullptr);

// The fast mode's cofactor stage: the worklist with the plan for every piece
// and the unbounded search behind it, in the engine's own rounds and with its
// constants (the short search then works a small term as the engine's stage
// does), the cofactor's primes listed ascending, stages shown through the
// host's stage checkpoints.
TCofactorStage FastPlanStage(const TPlanOptions& options);
