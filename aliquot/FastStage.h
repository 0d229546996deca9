// The fast cofactor stage: what trial division left is factored by an
// injected factoriser on a worker thread, while the run's thread keeps giving
// the host its checkpoints, so an abort ends the run at once even inside one
// long factorisation: the factorisation is cancelled and waited for, so the
// worker is idle once the stage returns, however it ends, and it is joined
// at the end of the process. The factoriser's claims are only trial divisors: every
// prime is confirmed with the engine's own test before it counts, and a
// piece the claims do not split goes to the engine's own search.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bigint/BigInt.h"
#include "run/EngineHost.h"
#include "run/RunState.h"

// Claims the prime factors of n > 1 (any order, repeats allowed). Runs on a
// worker thread of its own and must only touch its own data. Once cancelled
// becomes true it must return promptly (what it claims then is dropped): an
// abort waits for it.
using TFactoriser =
    std::function<void(const TBigInt& n, std::vector<TBigInt>& primes, const std::atomic<bool>& cancelled)>;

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
