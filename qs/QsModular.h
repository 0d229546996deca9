// Word arithmetic the sieve needs modulo its factor-base primes (all below
// 2^32), and a word-sized Pollard-Brent search for the pieces too small for
// the sieve's parameter table.
#pragma once

#include <cstdint>

#include "bigint/BigInt.h"

inline std::uint64_t QsMulMod(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * b % m);
}
std::uint64_t QsPowMod(std::uint64_t base, std::uint64_t e, std::uint64_t m);
// Inverse of a modulo m for gcd(a, m) = 1 (a reduced or not); 0 when none.
std::uint32_t QsInverseMod(std::uint32_t a, std::uint32_t m);
// Legendre symbol (a/p) for an odd prime p: 1, p - 1 (= -1) or 0.
std::uint32_t QsLegendre(std::uint32_t a, std::uint32_t p);
// A square root of a modulo the odd prime p (any p < 2^32), for a a
// quadratic residue; 0 for a = 0.
std::uint32_t QsSqrtMod(std::uint32_t a, std::uint32_t p);

// x mod p for x >= 0 and a prime 2 < p < 2^31, given inverse = 1.0 / p:
// no division instructions (a floating quotient per digit, corrected).
std::uint32_t QsModSmall(const TBigInt& x, std::uint32_t p, double inverse);

// The value of a TBigInt below 2^64 (its magnitude), and back.
std::uint64_t QsToWord(const TBigInt& x);
void QsFromWord(std::uint64_t w, TBigInt& x);

// A proper factor of the odd composite n < 2^63 (Pollard-Brent over
// several constants); 0 only if none was found, which for a composite does
// not happen in practice.
std::uint64_t QsRhoWord(std::uint64_t n);

// Splitting a double-large-prime cofactor r < 2^62: whether r is a strong
// probable prime to base 2 (a composite that passes is only a cofactor
// lost), and a factor of a composite r by Pollard-Brent in 64-bit
// Montgomery arithmetic (0 when none turned up within the step limit).
bool QsProbablePrime62(std::uint64_t r);
std::uint64_t QsSplit62(std::uint64_t r);
