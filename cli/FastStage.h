// The cofactor stage of aliquot-cli --fast: what trial division left is
// factored by PARI (rho, elliptic curves and the quadratic sieve behind
// factorint) on a worker thread, while the run's thread keeps the host's
// checkpoints going, so an abort ends the run at once even inside one long
// factorisation. Every prime PARI names is confirmed with the engine's own
// test before it counts; a factor that fails is split again.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "aliquot/Sequence.h"
#include "bigint/BigInt.h"
#include "cli/PariFactor.h"

// Claims the prime factors of n > 1 (any order, repeats allowed). Runs on a
// worker thread and may be abandoned there; it must only touch its own data.
using TFactoriser = std::function<void(const TBigInt& n, std::vector<TBigInt>& primes)>;

struct TFastStage {
    TFactoriser factorise = PariFactor;
    // Which part of the stage is working and on how many digits; empty: silent.
    std::function<void(const std::string&)> status;
    // How often the run's thread gives the host a checkpoint while it waits.
    std::chrono::milliseconds poll{50};

    // The TCofactorStage contract: true with every prime of run.Cofactor in
    // DivisorList (ascending, one entry per division) and SigmaProduct;
    // false after the abort lines when the host asked the run to end.
    bool operator()(TSequenceRun& run, TEngineHost& host) const;
};

// Whether some factorisation was left running on its worker when its run
// ended. The process must then end without running static destructors
// (std::_Exit after flushing), since the worker may still be inside PARI.
bool FastWorkAbandoned();
