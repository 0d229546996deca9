#pragma once
#include <cstdint>

// Exact primality of any 32-bit value: trial division by the odd primes up to
// 137 through multiplicative inverses, then strong probes in 32-bit Montgomery
// arithmetic to bases {31, 73} below 9080191 and {2, 7, 61} from there on.
bool IsPrimeWord(std::uint32_t n);
