#pragma once
#include "ui/RunState.h"

// Works the cofactor left by trial division down to 1 through probable primes
// and factors split off by the search; writes "Abbruch" and "Restzahl = ..."
// when the search was aborted.
void CompleteCofactor(TSequenceRun& run, TWindowOps& ui);
