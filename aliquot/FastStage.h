// The fast cofactor stage: what trial division left is factored by an
// injected factoriser on a worker thread, while the run's thread keeps giving
// the host its checkpoints, so an abort ends the run at once even inside one
// long factorisation. The factoriser's claims are only trial divisors: every
// prime is confirmed with the engine's own test before it counts, and a
// piece the claims do not split goes to the engine's own search.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bigint/BigInt.h"
#include "run/EngineHost.h"
#include "run/RunState.h"

// Claims the prime factors of n > 1 (any order, repeats allowed). Runs on a
// worker thread and may be abandoned there; it must only touch its own data.
using TFactoriser = std::function<void(const TBigInt& n, std::vector<TBigInt>& primes)>;

struct TFastStage {
    TFactoriser factorise;
    // The factoriser's name in the status text.
    std::string name;
    // "fast: <name> factoring <d> digits" before each factorisation, "fast:
    // rho on <d> digits" before the search takes a piece; empty: silent.
    std::function<void(const std::string&)> status;
    // How often the run's thread gives the host a checkpoint while it waits.
    std::chrono::milliseconds poll{50};

    // The cofactor stage contract: true with every prime of run.Cofactor in
    // run.Factors (ascending) and SigmaProduct; false after the abort lines
    // when the host asked the run to end.
    bool operator()(TSequenceRun& run, TEngineHost& host) const;
};

// Whether some factorisation was left running on its worker when its run
// ended. The process must then end without running static destructors
// (std::_Exit after flushing), since the worker may still be inside the
// factoriser.
bool FastWorkAbandoned();
