// The elliptic-curve splitter (run/Splitter.h): curves on a pool of worker
// threads, the caller's thread keeping the host's checkpoints.
//
// Curves are independent, so each worker takes the next curve number of the
// current level (or the next eight, for the vector lanes), runs it (sigma
// drawn from the request's seed and the number) and takes another, until a curve finds a factor, the level's
// curves are done, the time is up or a checkpoint asks for the end. A stop
// reaches every worker within one batch of a curve's work (tens of
// microseconds at 60 digits, ecm/EcmStages.h), and eight curves in the lanes end
// at the first factor any of them shows. A level's plan is made once, by
// its first worker before that takes curves, and shared by the level's
// workers: they start stage 1 once its scalar is made, while the stage-2
// table is still being sieved. The workers are the run's pool when the
// request names one (else threads of the call's own, kept from level to
// level and joined before it returns) and the plans the
// run's cache when it names one, else the process's kept plans (else the
// level's own); everything else lives in the call.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "bigint/BigInt.h"
#include "ecm/EcmPlan.h"
#include "ecm/EcmStages.h"
#include "run/Splitter.h"
#include "run/WorkerPool.h"

// The curves' plans of one run by their bounds (B1, B2), on which a plan
// alone depends: a level whose plan is not here makes it and, once it is
// complete, leaves it here for every later level at the same bounds. Only
// the caller's thread touches it, between levels.
struct TEcmPlanCache {
    std::map<std::pair<std::uint64_t, std::uint64_t>, elliptic::TEcmPlan> Plans;
};

struct TEcmRequest {
    // "Factors up to Digits digits for at most Seconds seconds" (Digits > 0;
    // Seconds 0: the whole schedule, each level's bounds chosen for the
    // curves the call runs at once, ecm/EcmSchedule.h), or else "Curves
    // curves at B1" (B2 0: the default B2, a B2 <= B1: stage 1 only).
    std::uint32_t Digits = 0;
    double Seconds = 0;
    std::uint64_t Curves = 0;
    std::uint64_t B1 = 0;
    std::uint64_t B2 = 0;
    std::uint32_t Threads = 0;   // 0: std::thread::hardware_concurrency(); with a pool, at most its size
    std::uint64_t Seed = 0;      // 0: a fresh random seed per call
    // Eight curves at once in the vector lanes where the processor has
    // AVX-512 IFMA (ecm/EcmLanes.h); false: one at a time.
    bool Lanes = true;
    elliptic::TCurveTrace* Trace = nullptr;   // for tests: the curves' batch counts
    // The run's worker pool, idle between calls (null: the call starts
    // threads of its own and joins them before it returns), and its plans
    // (null: each level makes its own).
    TWorkerPool* Pool = nullptr;
    TEcmPlanCache* Plans = nullptr;
    // Plans also kept for the process's later calls (up to 64 MB of them,
    // the least recently used going first), and taken from there; false: the
    // call (and the run's cache) alone.
    bool KeptPlans = true;
};

TEcmRequest EcmRequestDigits(std::uint32_t digits, double seconds, std::uint32_t threads = 0);
TEcmRequest EcmRequestCurves(std::uint64_t curves, std::uint64_t B1, std::uint32_t threads = 0);

// n odd, composite, above 1 (a splitter's piece). spFactor: factor is a
// proper divisor of n (not known to be prime). Throws std::invalid_argument
// for a request of neither form.
TSplitOutcome EcmSplit(const TBigInt& n, const TEcmRequest& request, TSplitHost& host, TBigInt& factor);

// The sigma of curve `index` of level `level` under `seed`: in [6, 2^63).
std::uint64_t EcmSigma(std::uint64_t seed, std::uint32_t level, std::uint64_t index);

// Whether the process keeps a plan for the bounds (B1, B2) (for tests; the
// look does not count as a use).
bool EcmPlanKept(std::uint64_t B1, std::uint64_t B2);
// How many plans the process keeps and the bytes they take (for tests).
std::size_t EcmKeptPlanCount();
std::size_t EcmKeptPlanBytes();
// For tests: the kept plans' cap in bytes (64 MB unless set), least recently
// used plans going at once until they fit; returns the cap before.
std::size_t EcmSetKeptPlanCap(std::size_t bytes);
