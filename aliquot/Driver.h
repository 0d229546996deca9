// The driver or guide of a term: the factor that the field reads a sequence's
// course from.
//
// For an even term n with 2^a the exact power of two in n, let M = σ(2^a) =
// 2^(a+1) - 1 and let v be the product of the odd prime powers p^e that
// divide n exactly (p^e | n, p^(e+1) ∤ n) and divide M. Then t = 2^a · v is
//   a driver when t | σ(t),
//   a guide  otherwise.
// σ(t) = M · σ(v) and v | M, so t | σ(t) exactly when 2^a | σ(v). Since
// σ(v) is multiplicative, the power of two in σ(v) only grows with v: if any
// exact odd part v' of n with v' | M makes 2^a · v' a driver, the full v does
// too, and t is then the one driver of n. (Drivers: 2·3, 2^2·7, 2^3·3·5,
// 2^4·31, 2^5·3·7, 2^9·3·11·31 and the even perfect numbers; guides: 2,
// 2^3·3, 2^5·3, and any 2^a · v that stops short of a driver.)
//
// Only prime powers that divide n exactly are taken into v: a driver keeps
// itself in the next term because t | σ(t) | σ(n), which needs gcd(t, n/t) = 1.
// So 2^5 · 3^2 · 7 · m carries the guide 2^5 · 3^2 · 7, not the driver
// 2^5 · 3 · 7. An odd term has neither.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bigint/BigInt.h"
#include "run/TermFactors.h"

enum class TDriverKind : std::uint8_t { None, Guide, Driver };

struct TDriver {
    TDriverKind Kind = TDriverKind::None;
    std::int32_t TwoExponent = 0;     // a; 0 for an odd term
    std::vector<TPrimePower> Odd;     // the prime powers of v, ascending
};

// From a term's complete factorisation: distinct primes, each with its
// exponent, in any order (the engine's record, or an .elf line's); an empty
// list is the term 1.
TDriver DriverOf(const TTermFactors& factors);

// "2^3 * 3 * 5" as .elf lines write a factorisation; "" for kind None.
std::string DriverText(const TDriver& driver);

// "driver 2^3 * 3 * 5", "guide 2", or "none".
std::string DriverLabel(const TDriver& driver);
