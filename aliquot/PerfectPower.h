// Whether a piece is a perfect power. The sieve cannot split one (every
// square it finds is a square of the same prime's powers), so the plan takes
// the root first.
#pragma once

#include "bigint/BigInt.h"

// n > 1 free of primes up to 10000: true with root^k = n for a prime k >= 2
// (the smallest such k), false when n is no perfect power.
bool PerfectPowerRoot(const TBigInt& n, TBigInt& root);
