#pragma once
#include <cstdint>

#include "bigint/BigInt.h"

// Primality a run can rely on. The strong probes to random table bases may
// call a composite prime; this answer does not:
//   below 2^32   the exact word test decides;
//   below 2^64   strong probes to the first 12 primes (2 .. 37) decide: the
//                least composite passing all of them is about 3.2 * 10^23;
//   from 2^64 on the Baillie-PSW test: a strong probe to base 2 and a strong
//                Lucas probe with Selfridge's parameters. No composite is
//                known to pass both.
// Any record is answered: zero, one, negative and even values are not prime.
bool ConfirmPrime(const TBigInt& n);

// The parts of the test, for n odd and above the base resp. at least 3.
bool StrongProbeToBase(const TBigInt& n, std::uint32_t base);
// P = 1, Q = (1 - D) / 4 with D the first of 5, -7, 9, -11, ... for which the
// Jacobi symbol (D/n) is -1. n must not be a square (no such D exists then).
bool StrongLucasProbe(const TBigInt& n);
// n >= 0.
bool IsPerfectSquare(const TBigInt& n);
