// Limb spans beside GMP for the limb-layer and Montgomery-kernel tests.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bigint/BigLimbs.h"
#include "tests/support/GmpBridge.h"

using biglimbs::Limb;
using Limbs = std::vector<Limb>;

// The value of a[0 .. n-1] as an mpz.
inline Mpz FromSpan(const Limb* a, std::size_t n) {
    Mpz z;
    mpz_import(z.v, n, -1, sizeof(Limb), 0, 0, a);
    return z;
}
inline Mpz FromSpan(const Limbs& a) { return FromSpan(a.data(), a.size()); }

// z (non-negative, below 2^(64n)) as exactly n limbs.
inline Limbs ToSpan(const mpz_t z, std::size_t n) {
    Limbs out(n + 1, 0);   // one spare: mpz_export writes nothing for 0 and never more than needed
    std::size_t count = 0;
    mpz_export(out.data(), &count, -1, sizeof(Limb), 0, 0, z);
    out.resize(n);
    return out;
}

// One limb biased towards the carry edges.
inline Limb EdgyLimb(std::mt19937_64& rng) {
    switch (rng() % 8) {
        case 0: return ~Limb(0);
        case 1: return 0;
        case 2: return 1;
        case 3: return Limb(1) << 63;
        default: return rng();
    }
}

inline Limbs RandomSpan(std::mt19937_64& rng, std::size_t n) {
    Limbs a(n);
    for (Limb& x : a) x = EdgyLimb(rng);
    return a;
}

// 2^bits as an mpz.
inline Mpz PowerOfTwo(std::size_t bits) {
    Mpz z;
    mpz_setbit(z.v, bits);
    return z;
}
