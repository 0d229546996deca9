// What one run shares between the click protocol, the sequence loop, the two
// factoring stages and the factor search: the run flag and the run's working
// record.
//
// Everything here lives on the run's thread; nothing is locked. The click
// protocol writes Stopped; the engine only reads it: through its host's
// checkpoints, and directly once after each step (a click the click handler's
// own pump took before the run's first checkpoint drops that step's term).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bigint/BigInt.h"
#include "run/TermFactors.h"

// True: no run is active, or the active run has been asked to end.
// False before the window exists; window creation sets it to True.
inline bool Stopped = false;

// What a cofactor stage keeps from one term to the next of a run (the fast
// mode's worker pool and curve plans): made by the stage when it first needs
// it, released with the run's record.
struct TStageState {
    virtual ~TStageState() = default;
};

// The working state of one run. Created when the run starts, released when it
// ends (normally or through an error); a nested run has a record of its own.
struct TSequenceRun {
    TBigInt StartValue;      // magnitude of the parsed start text, never 0
    TBigInt Cofactor;        // current term at the start of a step; divided down by the step
    TBigInt TermCopy;        // the term as it was at the start of the step
    TBigInt SigmaProduct;    // product of the prime-power sums; s(n) at the end of a step
    TTermFactors Factors;    // the term's primes as found, with their multiplicities
    TBigInt Factor;          // the prime being divided out
    TBigInt RhoConstant;     // additive constant of the factor search; empty until first set
    std::int64_t TermNumber = 1;  // of the next term line
    std::int32_t TermCount = 0;
    std::int32_t BatchCounter = 0;  // counted by the factor search, shown as its progress
    std::unique_ptr<TStageState> StageState;   // the stage's, for the whole run; empty until it makes one
};
