#include "aliquot/CofactorCompletion.h"

// The engine's own plan: the search in the engine's rounds. A composite
// divisor (a batch that caught several primes at once) is split by searches
// of its own; every search counts its batches in the run's counter.
bool CompleteCofactor(TSequenceRun& run, TEngineHost& host) {
    const auto search = [&run](const TBigInt& n, TSplitHost& h, TBigInt& factor, TBigInt& constant) {
        return SplitByRho(n, h, factor, run.BatchCounter, constant);
    };
    return WorkCofactor(run, host, EngineRounds(run, search, search));
}
