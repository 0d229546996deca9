// A relation: Y^2 - kN = (-1)^Negative * prod Prime[Factors[i]] * Large * Large2,
// exactly, with Y = A x + B of the polynomial that found it. Modulo N that is
// a congruence of squares in waiting: Y^2 = the product (mod N).
#pragma once

#include <cstdint>
#include <vector>

#include "bigint/BigInt.h"
#include "qs/QsFactorBase.h"

struct TQsRelation {
    TBigInt Y;                            // |A x + B|
    std::vector<std::uint32_t> Factors;   // factor-base indices, a prime repeated by its exponent, ascending
    std::uint32_t Large = 1;              // the large prime, or 1 for a full relation
    std::uint32_t Large2 = 1;             // a second large prime (above Large), or 1
    bool Negative = false;
};

// Whether r holds exactly: Y^2 - kN equals the signed product of its primes
// and large primes, and every index is inside the base.
bool QsRelationHolds(const TQsFactorBase& fb, const TQsRelation& r);
