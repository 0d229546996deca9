// aliquot-cli --fast: the engine's fast stage (aliquot/FastStage.h) with PARI's
// factorint (rho, elliptic curves and the quadratic sieve) as its factoriser.
#pragma once

#include "aliquot/FastStage.h"

// Also starts PARI's server process (cli/PariFactor.h): call it before the
// program starts threads of its own.
TFastStage PariFastStage();
