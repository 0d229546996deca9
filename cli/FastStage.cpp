/*
 * Starts PARI's server, then returns a stage whose factoriser passes its arguments straight to
 * PariFactor.
 */
#include "cli/FastStage.h"

#include "cli/PariFactor.h"

TFastStage PariFastStage() {
    PariFactorStart();
    TFastStage stage;
    stage.factorise = [](const TBigInt& n, std::vector<TBigInt>& primes, const std::atomic<bool>& cancelled) {
        PariFactor(n, primes, cancelled);
    };
    stage.name = "PARI";
    return stage;
}
