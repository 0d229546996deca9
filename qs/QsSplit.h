// The quadratic sieve as a splitter (see run/Splitter.h): the
// self-initialising sieve with single large primes, sieving on a pool of
// worker threads (the run's pool when the request names one, else threads of
// the call's own) while the caller's thread keeps the host's checkpoints.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bigint/BigInt.h"
#include "qs/QsGather.h"
#include "qs/QsMatrix.h"
#include "qs/QsParams.h"
#include "qs/QsSieve.h"
#include "run/Splitter.h"
#include "run/WorkerPool.h"

struct TQsRequest {
    std::uint32_t Threads = 0;        // sieving workers; 0: std::thread::hardware_concurrency();
                                      // with a pool, at most its size
    TWorkerPool* Pool = nullptr;      // the run's pool, idle between calls; null: threads of the call's own
    double TimeBudgetSeconds = 0;     // 0: no limit; otherwise spNothing once it is spent
    TQsParams Params;                 // Digits = 0: the table's row for n; otherwise used as given
};

// What one call did, for benchmarks and tests.
struct TQsReport {
    TQsParams Params;
    std::uint32_t Multiplier = 0;
    std::uint32_t Threads = 0;
    std::uint64_t Relations = 0;       // usable relations when the sieve stopped last
    std::uint64_t Fulls = 0, Partials = 0, Doubles = 0, Duplicates = 0;
    std::uint32_t MatrixRows = 0;
    std::uint32_t Dependencies = 0;
    std::uint32_t Rounds = 0;          // sieve/algebra rounds (more than one when a round found no factor)
    double PrepareSeconds = 0;         // wall time until the context (factor base etc.) was ready
    double SieveSeconds = 0;           // wall time of the sieving (the workers' start included)
    double AlgebraSeconds = 0;         // wall time of the linear algebra and square roots
    double MatrixSeconds = 0;          // of which: building and reducing the matrix
    double TailSeconds = 0;            // from enough relations until every worker had returned
    double UnitsSeconds = 0;           // the matrix rows from the relations (cycles, odd exponents)
    double SquareRootSeconds = 0;      // the dependencies' square roots and gcds
    TQsMatrixStats Matrix;             // the last round's search
    TQsSieveStats Work;                // the workers' time, summed over threads
    bool Sieved = false;               // false when n was split without sieving (small, square, small factor)
};

// Called after each round's linear algebra, before the square roots, with
// everything the round produced.
using TQsInspect = std::function<void(const TQsContext& ctx, const TQsGather& gather,
                                      const std::vector<std::vector<std::uint32_t>>& units,
                                      const std::vector<std::vector<std::uint32_t>>& dependencies)>;

// n odd and composite. On spFactor, factor is a proper divisor of n.
TSplitOutcome QsSplit(const TBigInt& n, const TQsRequest& request, TSplitHost& host, TBigInt& factor);
TSplitOutcome QsSplit(const TBigInt& n, const TQsRequest& request, TSplitHost& host, TBigInt& factor,
                      TQsReport* report, const TQsInspect& inspect);
