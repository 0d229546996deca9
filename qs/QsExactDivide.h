// Trial division of a sieve value by a base prime without a division
// instruction: Hensel's exact division (Jebelean) from the low digit up.
// With p^-1 mod 2^31, each quotient digit is (d_i - carry) * p^-1 mod 2^31;
// the carry out of the top digit is zero exactly when p divides x (then the
// digits are x / p; otherwise they are x / p mod 2^(31 n), which is dropped).
// One multiply-add chain per digit, instead of a 64-by-32-bit division.
#pragma once

#include <cstdint>

#include "bigint/BigInt.h"

// p^-1 mod 2^31 for an odd p.
std::uint32_t QsInverse31(std::uint32_t p);

// If the odd p (below 2^31) divides |x|: q := |x| / p (sgnPositive,
// normalised) and true. Otherwise false and q holds scrap (its digit
// storage only is reused). q must not be x.
bool QsDivideExact(const TBigInt& x, std::uint32_t p, std::uint32_t inverse31, TBigInt& q);
