#pragma once
#include "aliquot/SmallValue.h"
#include "aliquot/Worklist.h"
#include "run/EngineHost.h"
#include "run/RunState.h"

// Works run.Cofactor (what trial division left) down to 1 through probable
// primes and factors split off by the search, entering every prime into
// run.Factors and run.SigmaProduct. Returns false when the run was asked
// to end during a search; "Abbruch" and "Restzahl = <cofactor>" are written
// then, with the cofactor still holding everything not yet accounted.
bool CompleteCofactor(TSequenceRun& run, TEngineHost& host);

// The engine's rounds and constants around splitters that start from a
// constant they are given (and raise it as the search does), split(n, host,
// factor, constant): each round the whole cofactor under the run's constant
// (given the value 1 when the run's first search comes before any other event
// gave it one), which follows the divisor sum after every round; the pieces
// of a composite factor one above it: under the constant that caught them
// every prime of it falls in the same batch again. The engine's own stage
// has the search for both; the fast stage has its plan.
template <class WholeSplit, class PieceSplit>
TWorkPlan EngineRounds(TSequenceRun& run, WholeSplit whole, PieceSplit piece) {
    TWorkPlan plan;
    plan.whole = [&run, whole](const TBigInt& n, TSplitHost& h, TBigInt& factor) {
        if (run.RhoConstant.Digits.empty()) SetSmall(run.RhoConstant, 1);
        return whole(n, h, factor, run.RhoConstant);
    };
    plan.pieces.push_back([&run, piece](const TBigInt& n, TSplitHost& h, TBigInt& factor) {
        TBigInt constant, one;
        SetSmall(one, 1);
        BigAdd(run.RhoConstant, one, constant);
        return piece(n, h, factor, constant);
    });
    plan.constantFollowsSigma = true;
    return plan;
}
