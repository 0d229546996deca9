#include "aliquot/CofactorCompletion.h"

#include "aliquot/SmallValue.h"
#include "aliquot/Worklist.h"

// The engine's own plan: each round the search splits the whole cofactor with
// the run's constant (first given the value 1 when the run's first search
// comes before any other event gave it one). A composite divisor (a batch
// that caught several primes at once) is split by searches of their own,
// each starting one above the constant that caught it: under that constant
// every prime of it falls in the same batch again. They count their batches
// in the run's counter. RhoConstant follows the divisor sum after every round,
// so a second search in the same term starts from it.
bool CompleteCofactor(TSequenceRun& run, TEngineHost& host) {
    TWorkPlan plan;
    plan.whole = [&run](const TBigInt& n, TSplitHost& h, TBigInt& factor) {
        if (run.RhoConstant.Digits.empty()) SetSmall(run.RhoConstant, 1);
        return SplitByRho(n, h, factor, run.BatchCounter, run.RhoConstant);
    };
    plan.pieces.push_back([&run](const TBigInt& n, TSplitHost& h, TBigInt& factor) {
        TBigInt constant, one;
        SetSmall(one, 1);
        BigAdd(run.RhoConstant, one, constant);
        return SplitByRho(n, h, factor, run.BatchCounter, constant);
    });
    plan.constantFollowsSigma = true;
    return WorkCofactor(run, host, plan);
}
