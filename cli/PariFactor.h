// PARI's integer factorisation (factorint: rho, elliptic curves and the
// multiple-polynomial quadratic sieve, scheduled by the cofactor's size) as
// the claims of the fast stage. Only this file and its tests see PARI.
#pragma once

#include <vector>

#include "bigint/BigInt.h"

// The primes PARI names for n > 1, each once, ascending. Empty when PARI
// reports an error (the stage then splits n with the engine's own search).
// Any thread may call it; each thread that does keeps a PARI stack of its own
// until it ends.
void PariFactor(const TBigInt& n, std::vector<TBigInt>& primes);
