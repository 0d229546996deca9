#pragma once
#include "run/EngineHost.h"
#include "run/RunState.h"

// Works run.Cofactor (what trial division left) down to 1 through probable
// primes and factors split off by the search, entering every prime into
// run.Factors and run.SigmaProduct. Returns false when the run was asked
// to end during a search; "Abbruch" and "Restzahl = <cofactor>" are written
// then, with the cofactor still holding everything not yet accounted.
bool CompleteCofactor(TSequenceRun& run, TEngineHost& host);
