// A term's factorisation as data: its primes in the order the engine found
// them, each once, with its multiplicity. The "Primteiler " line
// (run/DivisorList.h) and the .elf line are two ways of writing it.
#pragma once

#include <cstdint>
#include <vector>

#include "bigint/BigInt.h"

struct TPrimePower {
    TBigInt Prime;
    std::int32_t Exponent = 1;
};

// In the order found; no prime twice (a prime is divided out with all its
// powers at once). Empty for the term 1.
using TTermFactors = std::vector<TPrimePower>;

inline void AddPrimePower(TTermFactors& factors, const TBigInt& p, std::int32_t e) {
    factors.emplace_back();
    BigCopy(p, factors.back().Prime);
    factors.back().Exponent = e;
}

inline void AddPrimePower(TTermFactors& factors, std::uint32_t p, std::int32_t e) {
    factors.emplace_back();
    BigSetWord(factors.back().Prime, p);
    factors.back().Exponent = e;
}
