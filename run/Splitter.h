// What a splitter (a method that splits one composite piece of a term: the
// elliptic curves, the quadratic sieve) shares with the run that calls it.
//
// A splitter is called on the run's thread with an odd composite n that has
// no prime factor up to 10000. It may work on worker threads, its own or
// those of the run's pool (run/WorkerPool.h), but it keeps the run's thread
// for itself: at least every 50 ms it hands its host a checkpoint with its
// progress, and when a checkpoint answers true it stops every worker and
// returns spAborted. When it returns, for any outcome (an exception
// included), no job of its is left running: threads of its own are joined,
// the run's pool is idle, and it holds no memory beyond what the run lent it
// to keep (the curves' plans).
//
// A factor it returns is proper (1 < factor < n) but not known to be prime:
// the caller confirms every prime itself.
#pragma once

#include <cstdint>

enum TSplitOutcome : std::uint8_t {
    spFactor,   // factor holds a proper divisor of n
    spNothing,  // nothing found within the budget; factor untouched
    spAborted,  // a checkpoint asked the run to end; factor untouched
};

// Where a splitter is, for a progress display. Fields a stage does not use
// stay 0.
struct TSplitProgress {
    // stRho: Pollard-Brent's search; stWaiting: a factorisation running on a
    // worker of its own, with nothing to show.
    enum TStage : std::uint8_t { stCurves, stSieve, stAlgebra, stRho, stWaiting };
    TStage Stage = stCurves;
    std::uint32_t Digits = 0;          // decimal digits of the piece being split
    std::uint64_t B1 = 0;              // curves: stage-1 bound of the curves now running
    std::uint64_t Curves = 0;          // curves: curves finished so far in this call
    std::uint64_t Relations = 0;       // sieve: full relations (after combining) so far
    std::uint64_t RelationsNeeded = 0; // sieve: how many the linear algebra needs
    std::int32_t Batches = 0;          // rho: batches of the current attempt at a progress
                                       // point; 0 at a checkpoint without a value
    double Elapsed = 0;                // seconds since the piece's first stage began (set by
                                       // the factoring plan, not by a splitter)
};

class TSplitHost {
public:
    virtual ~TSplitHost() = default;
    // Called on the run's thread only. True: the run has been asked to end.
    virtual bool Checkpoint(const TSplitProgress& progress) = 0;
};
