// One curve: Suyama's parametrisation from sigma, stage 1 and stage 2 on a
// shared plan (ecm/EcmPlan.h), on the field of N's limb count.
//
// Suyama's curves (sigma >= 6, sigma != 5 mod N): u = sigma^2 - 5, v = 4 sigma,
//   x0 = u^3 / v^3,  A + 2 = (v - u)^3 (3u + v) / (4 u^3 v),
// whose group order modulo any prime is a multiple of 12; both fractions
// come from one inversion of 16 u^3 v^3 mod N (a non-trivial gcd there is
// already a factor).
//
// A curve checks `stop` between batches of work: kEcmStopSteps ladder steps
// in stage 1, kEcmStopGiants giant steps' pairs in stage 2 (a relaxed
// atomic load each, free beside the work; tens of microseconds apart at 60
// digits), so that a call's first find ends the other curves soon after.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bigint/BigInt.h"
#include "bigint/BigLimbs.h"
#include "ecm/EcmPlan.h"

namespace elliptic {

constexpr std::size_t kEcmStopSteps = 128;
constexpr std::size_t kEcmStopGiants = 8;

// N prepared once for every curve on it (read only once made).
struct TEcmModulus {
    TBigInt N;
    std::size_t n = 0;                  // limbs
    std::vector<biglimbs::Limb> m;      // N
    biglimbs::Limb mInv = 0;            // -N^-1 mod 2^64
    std::vector<biglimbs::Limb> r2;     // R^2 mod N
};

// N odd, N > 1, at most kGenericMaxLimbs limbs (ecm/EcmField.h); throws
// EBigArgument otherwise.
void EcmPrepareModulus(const TBigInt& N, TEcmModulus& mod);

enum TCurveOutcome : std::uint8_t {
    coNothing,   // no proper factor (including the rare gcd = N)
    coStage1,    // factor found by stage 1 (or by the curve's setup)
    coStage2,    // factor found by stage 2
    coStopped,   // `stop` was seen set; factor untouched
};

// Counters a curve adds to as it goes (for tests and progress); may be null.
struct TCurveTrace {
    std::atomic<std::uint64_t> Stage1Batches{0};
    std::atomic<std::uint64_t> Stage2Batches{0};
    std::atomic<std::uint64_t> Curves{0};   // curves begun
    // The splitter's first find, in steady_clock nanoseconds (0: none yet),
    // so that a caller can tell the search's time from the time to return.
    std::atomic<std::int64_t> FoundAt{0};
    // Also in steady_clock nanoseconds: the latest time a worker of the
    // splitter began its first curves, and the latest time one dropped its
    // work (the call's start and stop latencies, for benchmarks).
    std::atomic<std::int64_t> LastStartAt{0};
    std::atomic<std::int64_t> LastEndAt{0};
    std::atomic<std::uint64_t> PlansMade{0};   // by the splitter's levels (a kept plan is not made)
    // Where the last curve to find a factor saw it: the stage-1 block at
    // whose end (-1: not in stage 1), or the giant steps whose pairs were
    // in stage 2's product then (0: among the baby steps; -1: not in stage 2).
    std::atomic<std::int64_t> FoundBlock{-1};
    std::atomic<std::int64_t> FoundGiants{-1};
};

// A find seen at the end of stage-1 block `block`, or with the pairs of
// `giants` giant steps in stage 2's product (no trace: nothing).
inline void FoundIn(TCurveTrace* trace, std::int64_t block, std::int64_t giants) {
    if (!trace) return;
    trace->FoundBlock.store(block, std::memory_order_relaxed);
    trace->FoundGiants.store(giants, std::memory_order_relaxed);
}

// Runs the curve of `sigma` (6 <= sigma < 2^63) to the plan's bounds. On
// coStage1 or coStage2, factor is a proper divisor of N.
TCurveOutcome EcmRunCurve(const TEcmModulus& mod, const TEcmPlan& plan, std::uint64_t sigma,
                          const std::atomic<bool>* stop, TBigInt& factor, TCurveTrace* trace = nullptr);

// For tests: the Suyama starting point and curve constant as plain residues
// mod N (x0, a24 = (A + 2)/4). False when the setup's inversion fails
// (factor then holds gcd(16 u^3 v^3, N)).
bool EcmSuyama(const TBigInt& N, std::uint64_t sigma, TBigInt& x0, TBigInt& a24, TBigInt& factor);

}  // namespace elliptic
