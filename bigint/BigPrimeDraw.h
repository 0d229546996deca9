// The probable-prime test with the choice of bases made by the caller, so that
// tests can run the probes for chosen table entries. The program itself only
// uses BigIsProbablePrime, which draws the indices at random.
#pragma once

#include <cstdint>
#include <functional>

#include "bigint/BigInt.h"

// As BigIsProbablePrime, with drawIndex called once per probe for an index
// into PrimeBaseTable, which must lie in [0, 1227).
void BigIsProbablePrimeWithDraws(const TBigInt& n, std::uint32_t count, bool& isPrime,
                                 const std::function<std::uint32_t()>& drawIndex);
