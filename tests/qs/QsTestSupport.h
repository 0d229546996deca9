// Semiprimes made with GMP from a fixed seed, and hosts for the splitter.
#pragma once

#include <gmp.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "bigint/BigInt.h"
#include "run/Splitter.h"
#include "tests/support/GmpBridge.h"

// A prime of exactly `digits` decimal digits drawn from state.
inline Mpz RandomPrime(gmp_randstate_t state, unsigned digits) {
    Mpz lo, range, p;
    mpz_ui_pow_ui(lo.v, 10, digits - 1);
    mpz_mul_ui(range.v, lo.v, 9);
    for (;;) {
        mpz_urandomm(p.v, state, range.v);
        mpz_add(p.v, p.v, lo.v);
        mpz_nextprime(p.v, p.v);
        if (mpz_sizeinbase(p.v, 10) == digits || (mpz_cmp(p.v, lo.v) >= 0 && [&] {
                Mpz hi;
                mpz_mul_ui(hi.v, lo.v, 10);
                return mpz_cmp(p.v, hi.v) < 0;
            }()))
            return p;
    }
}

// x^2 = y^2 (mod n): what a dependency's congruence must give.
inline bool SquaresAgree(const TBigInt& x, const TBigInt& y, const Mpz& n) {
    Mpz a(x), b(y);
    mpz_powm_ui(a.v, a.v, 2, n.v);
    mpz_powm_ui(b.v, b.v, 2, n.v);
    return mpz_cmp(a.v, b.v) == 0;
}

// Never asks to stop; remembers what it was shown.
class TQuietHost : public TSplitHost {
public:
    bool Checkpoint(const TSplitProgress& progress) override {
        ++Calls;
        Last = progress;
        if (progress.Stage == TSplitProgress::stAlgebra) SawAlgebra = true;
        return false;
    }
    std::uint64_t Calls = 0;
    TSplitProgress Last;
    bool SawAlgebra = false;
};
