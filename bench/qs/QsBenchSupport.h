// The benchmark's numbers: balanced semiprimes of a given size, two primes
// of half the digits each drawn by GMP from a fixed seed, so every run and
// every machine factors the same numbers.
#pragma once

#include <gmp.h>

#include <string>

#include "bigint/BigInt.h"
#include "run/Splitter.h"
#include "tests/support/MpzText.h"

// The index-th semiprime of `digits` decimal digits.
inline TBigInt BenchSemiprime(unsigned digits, unsigned index) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 20261221ul + 1000ul * digits + index);
    mpz_t lo, hi, p, q, n;
    mpz_inits(lo, hi, p, q, n, nullptr);
    mpz_ui_pow_ui(lo, 10, digits - 1);
    mpz_ui_pow_ui(hi, 10, digits);
    for (;;) {
        // p near 10^(digits/2) times a random factor in [1, 10)
        mpz_t range;
        mpz_init(range);
        mpz_ui_pow_ui(range, 10, digits / 2);
        mpz_urandomm(p, st, range);
        mpz_add(p, p, range);                 // [10^(d/2), 2 * 10^(d/2))
        mpz_nextprime(p, p);
        mpz_cdiv_q(q, lo, p);                 // q in [lo / p, hi / p)
        mpz_t span;
        mpz_init(span);
        mpz_fdiv_q(span, hi, p);
        mpz_sub(span, span, q);
        mpz_urandomm(range, st, span);
        mpz_add(q, q, range);
        mpz_nextprime(q, q);
        mpz_mul(n, p, q);
        bool ok = mpz_cmp(n, lo) >= 0 && mpz_cmp(n, hi) < 0 && mpz_cmp(p, q) != 0;
        mpz_clears(range, span, nullptr);
        if (ok) break;
    }
    const std::string s = MpzText(n);
    mpz_clears(lo, hi, p, q, n, nullptr);
    gmp_randclear(st);
    TBigInt x;
    BigFromDecimal(s, x);
    return x;
}

class TQsBenchHost : public TSplitHost {
public:
    bool Checkpoint(const TSplitProgress&) override { return false; }
};
