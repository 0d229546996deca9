// The sieve's parts against GMP: word arithmetic mod p (exhaustive over
// small primes), the integer square root, the factor base, the multiplier,
// the parameter table and the GF(2) elimination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "factor/JacobiWord.h"
#include "factor/PrimeWord.h"
#include "qs/QsExactDivide.h"
#include "qs/QsFactorBase.h"
#include "qs/QsKernels.h"
#include "qs/QsMatch.h"
#include "qs/QsMatrix.h"
#include "qs/QsModular.h"
#include "qs/QsParams.h"
#include "qs/QsSquareRoot.h"
#include "tests/qs/QsTestSupport.h"
#include "tests/support/MpzText.h"

TEST(QsModular, SquareRootsLegendreAndInversesForEverySmallPrime) {
    for (std::uint32_t p = 3; p < 1200; p += 2) {
        if (!IsPrimeWord(p)) continue;
        Mpz mp;
        mpz_set_ui(mp.v, p);
        for (std::uint32_t a = 0; a < p; ++a) {
            Mpz ma;
            mpz_set_ui(ma.v, a);
            int legendre = mpz_legendre(ma.v, mp.v);
            std::uint32_t mine = QsLegendre(a, p);
            ASSERT_EQ(mine, legendre == 0 ? 0u : legendre == 1 ? 1u : p - 1) << a << " mod " << p;
            if (legendre >= 0) {
                std::uint64_t r = QsSqrtMod(a, p);
                ASSERT_LT(r, p);
                ASSERT_EQ(r * r % p, a) << a << " mod " << p;
            }
            if (a != 0) {
                std::uint64_t inv = QsInverseMod(a, p);
                ASSERT_EQ(inv * a % p, 1u);
            }
        }
    }
    EXPECT_EQ(QsInverseMod(6, 9), 0u);   // no inverse
}

TEST(QsModular, SquareRootsModLargePrimes) {
    std::mt19937 rng(5);
    // p = 1 mod 2^k for large k takes Tonelli-Shanks' longest path
    for (std::uint32_t p : {65537u, 786433u, 5767169u, 7340033u, 23068673u, 104857601u, 2013265921u, 4294967291u}) {
        ASSERT_TRUE(IsPrimeWord(p));
        for (int i = 0; i < 300; ++i) {
            std::uint64_t x = rng() % p;
            std::uint32_t a = static_cast<std::uint32_t>(x * x % p);
            std::uint64_t r = QsSqrtMod(a, p);
            ASSERT_EQ(r * r % p, a) << a << " mod " << p;
        }
    }
}

// The Jacobi symbol, square roots and inverses against GMP on random words,
// biased to the ends a fast path introduces: moduli near 2^31 and 2^32
// (the Montgomery reduction's range), every residue class of p mod 8 (one
// method each), p = 1 mod a high power of two, a = 1 and a = p - 1, and
// inverses of unreduced values and modulo composites.
TEST(QsModular, JacobiSquareRootsAndInversesAgainstGmp) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 21);
    std::mt19937_64 rng(21);
    auto word = [&](unsigned bits) { return static_cast<std::uint32_t>(rng() >> (64 - bits)); };
    // moduli: random odd words of every size, and some just below 2^32
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t n = (i % 8 == 0 ? 0xffffffffu - word(12) : word(2 + i % 31)) | 1;
        std::uint32_t a = i % 5 == 0 ? n - 1 : i % 5 == 1 ? 1 : static_cast<std::uint32_t>(rng() % n);
        Mpz ma, mn;
        mpz_set_ui(ma.v, a);
        mpz_set_ui(mn.v, n);
        ASSERT_EQ(JacobiWord(a, n), mpz_jacobi(ma.v, mn.v)) << a << " over " << n;
        std::uint32_t m = word(2 + i % 31) | (i % 2 ? 1u : 2u);   // odd and even moduli
        std::uint32_t b = static_cast<std::uint32_t>(rng());   // often above m
        mpz_set_ui(ma.v, b);
        mpz_set_ui(mn.v, m);
        Mpz inv;
        bool exists = m > 1 && mpz_invert(inv.v, ma.v, mn.v) != 0;
        ASSERT_EQ(QsInverseMod(b, m), exists ? mpz_get_ui(inv.v) : 0u) << b << " mod " << m;
    }
    // primes: random ones of every size and each class mod 8, p = 1 + 2^k q
    std::vector<std::uint32_t> primes{4294967291u, 4294967279u, 4294967231u, 4293918721u, 3221225473u,
                                      2147483647u, 2147483659u, 2013265921u, 469762049u, 167772161u};
    while (primes.size() < 400) {
        Mpz p;
        mpz_urandomb(p.v, st, 3 + primes.size() % 30);
        if (primes.size() % 4 == 0) mpz_setbit(p.v, 31);
        mpz_nextprime(p.v, p.v);
        if (mpz_sizeinbase(p.v, 2) <= 32 && mpz_cmp_ui(p.v, 2) > 0) primes.push_back(static_cast<std::uint32_t>(mpz_get_ui(p.v)));
    }
    int classes[8] = {};
    for (std::uint32_t p : primes) {
        ++classes[p % 8];
        Mpz mp;
        mpz_set_ui(mp.v, p);
        for (int i = 0; i < 60; ++i) {
            std::uint64_t x = i == 0 ? 1 : i == 1 ? p - 1 : rng() % p;
            std::uint32_t a = static_cast<std::uint32_t>(x * x % p);
            std::uint64_t r = QsSqrtMod(a, p);
            ASSERT_LT(r, p);
            ASSERT_EQ(r * r % p, a) << a << " mod " << p;
            std::uint32_t c = static_cast<std::uint32_t>(rng() % p);
            Mpz mc;
            mpz_set_ui(mc.v, c);
            int l = mpz_legendre(mc.v, mp.v);
            ASSERT_EQ(QsLegendre(c, p), l == 0 ? 0u : l == 1 ? 1u : p - 1) << c << " mod " << p;
        }
    }
    EXPECT_GT(classes[1], 20);
    EXPECT_GT(classes[3], 20);
    EXPECT_GT(classes[5], 20);
    EXPECT_GT(classes[7], 20);
    gmp_randclear(st);
}

// The division-free remainder against GMP: primes from 3 to just below 2^31
// (the quotient estimate is least exact at the ends), values of 1 to 12
// digits with digits at 0 and 2^31 - 1 and values that are multiples of p,
// p - 1 and p + 1 away from one.
TEST(QsModular, RemainderWithoutDivisionAgainstGmp) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 6);
    std::vector<std::uint32_t> primes{3, 5, 7, 65521, 65537, 1048573, 16777213, 2147483629u, 2147483647u};
    for (int i = 0; i < 40; ++i) {
        Mpz p;
        mpz_urandomb(p.v, st, 3 + i % 28);
        mpz_nextprime(p.v, p.v);
        primes.push_back(static_cast<std::uint32_t>(mpz_get_ui(p.v)));
    }
    for (std::uint32_t p : primes) {
        ASSERT_LT(p, 1u << 31);
        const double inverse = 1.0 / p;
        for (int round = 0; round < 60; ++round) {
            Mpz x;
            unsigned bits = 1 + static_cast<unsigned>(round) * 6;
            if (round % 3 == 0) {   // every digit all ones (2^bits - 1)
                mpz_ui_pow_ui(x.v, 2, 31 * (1 + round / 6));
                mpz_sub_ui(x.v, x.v, 1);
            } else {
                mpz_urandomb(x.v, st, bits);
            }
            if (round % 5 == 1) {   // a multiple of p, or one off it
                mpz_mul_ui(x.v, x.v, p);
                if (round % 10 == 1) mpz_add_ui(x.v, x.v, p - 1);
            }
            TBigInt big = ToBig(x.v);
            ASSERT_EQ(QsModSmall(big, p, inverse), mpz_fdiv_ui(x.v, p)) << MpzText(x.v) << " mod " << p;
        }
    }
    gmp_randclear(st);
}

// Exact division against GMP: multiples of p (p^e times a random value, so
// repeated factors come off one at a time), values one off a multiple, all-ones
// digits and values whose quotient loses a digit; the quotient must be the
// normalised |x| / p and a non-multiple must be refused.
TEST(QsExactDivide, QuotientsAndRefusalsAgainstGmp) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 20);
    std::vector<std::uint32_t> primes{3, 5, 7, 257, 65521, 65537, 1048573, 2147483629u, 2147483647u};
    for (int i = 0; i < 30; ++i) {
        Mpz p;
        mpz_urandomb(p.v, st, 2 + i % 30);
        mpz_nextprime(p.v, p.v);
        if (mpz_cmp_ui(p.v, 2) > 0 && mpz_cmp_ui(p.v, 1u << 31) < 0) primes.push_back(static_cast<std::uint32_t>(mpz_get_ui(p.v)));
    }
    TBigInt q;
    for (std::uint32_t p : primes) {
        const std::uint32_t inverse = QsInverse31(p);
        ASSERT_EQ((static_cast<std::uint64_t>(p) * inverse) & 0x7fffffffu, 1u) << p;
        for (int round = 0; round < 80; ++round) {
            Mpz x;
            if (round % 4 == 0) {   // every digit all ones
                mpz_ui_pow_ui(x.v, 2, 31 * (1 + round % 7));
                mpz_sub_ui(x.v, x.v, 1);
            } else {
                mpz_urandomb(x.v, st, 1 + static_cast<unsigned>(round) * 3);
            }
            if (round % 2 == 1) {   // a multiple of p^e, perhaps one off it
                for (int e = 0; e < 1 + round % 3; ++e) mpz_mul_ui(x.v, x.v, p);
                if (round % 6 == 1) mpz_add_ui(x.v, x.v, 1);
                if (round % 6 == 3) mpz_sub_ui(x.v, x.v, 1);
            }
            if (round % 8 == 5) mpz_set_ui(x.v, p);   // quotient 1
            if (mpz_sgn(x.v) <= 0) mpz_set_ui(x.v, 1);
            TBigInt big = ToBig(x.v);
            if (round % 5 == 0) big.Sign = sgnNegative;   // the magnitude is divided
            const bool divides = mpz_divisible_ui_p(x.v, p) != 0;
            ASSERT_EQ(QsDivideExact(big, p, inverse, q), divides) << MpzText(x.v) << " / " << p;
            if (!divides) continue;
            Mpz want;
            mpz_divexact_ui(want.v, x.v, p);
            EXPECT_TRUE(SameAs(q, want.v, sgnPositive)) << MpzText(x.v) << " / " << p;
        }
    }
    gmp_randclear(st);
}

TEST(QsModular, WordRhoSplitsComposites) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 3);
    for (unsigned digits : {3u, 5u, 7u, 9u}) {
        for (int i = 0; i < 10; ++i) {
            Mpz p = RandomPrime(st, digits), q = RandomPrime(st, digits), n;
            mpz_mul(n.v, p.v, q.v);
            std::uint64_t nn = mpz_get_ui(n.v);
            std::uint64_t g = QsRhoWord(nn);
            ASSERT_GT(g, 1u);
            ASSERT_LT(g, nn);
            ASSERT_EQ(nn % g, 0u);
        }
    }
    gmp_randclear(st);
}

TEST(QsSquareRoot, IntegerSquareRootAgainstGmp) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 4);
    for (unsigned bits : {1u, 2u, 30u, 31u, 32u, 61u, 62u, 63u, 64u, 93u, 124u, 200u, 333u}) {
        for (int i = 0; i < 20; ++i) {
            Mpz m, sq;
            mpz_urandomb(m.v, st, bits);
            mpz_mul(sq.v, m.v, m.v);
            for (int delta : {-1, 0, 1}) {   // m^2 - 1, m^2, m^2 + 1
                Mpz n = sq;
                if (delta < 0) {
                    if (mpz_sgn(n.v) == 0) continue;
                    mpz_sub_ui(n.v, n.v, 1);
                } else {
                    mpz_add_ui(n.v, n.v, static_cast<unsigned long>(delta));
                }
                TBigInt root;
                QsIntegerSqrt(ToBig(n.v), root);
                Mpz want, got(root);
                mpz_sqrt(want.v, n.v);
                ASSERT_EQ(mpz_cmp(got.v, want.v), 0) << n.str();
                ASSERT_EQ(root.Digits.size(), root.Digits[0] + 1u);
            }
        }
    }
    gmp_randclear(st);
}

TEST(QsFactorBase, ExactlyTheResiduePrimesWithTheirRoots) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 6);
    for (unsigned digits : {25u, 40u, 60u}) {
        Mpz p = RandomPrime(st, digits / 2), q = RandomPrime(st, digits - digits / 2), n;
        mpz_mul(n.v, p.v, q.v);
        TBigInt nn = ToBig(n.v);
        std::uint32_t k = QsChooseMultiplier(nn);
        TQsParams params = QsParamsFor(digits);
        TQsFactorBase fb;
        ASSERT_EQ(QsBuildFactorBase(nn, k, params, fb), 0u);
        ASSERT_EQ(fb.Prime.size(), params.FactorBaseSize);
        ASSERT_EQ(fb.Prime[0], 2u);
        Mpz kn;
        mpz_mul_ui(kn.v, n.v, k);
        // every odd prime up to the last is in the base exactly when kN is a
        // residue mod it or it divides k
        std::size_t next = 1;
        for (std::uint32_t r = 3; r <= fb.Prime.back(); r += 2) {
            if (!IsPrimeWord(r)) continue;
            Mpz mr;
            mpz_set_ui(mr.v, r);
            bool belongs = k % r == 0 || mpz_legendre(kn.v, mr.v) == 1;
            ASSERT_EQ(belongs, next < fb.Prime.size() && fb.Prime[next] == r) << r;
            if (!belongs) continue;
            std::uint64_t t = fb.Sqrt[next];
            ASSERT_EQ(t * t % r, mpz_fdiv_ui(kn.v, r)) << r;
            ++next;
        }
        ASSERT_EQ(next, fb.Prime.size());
        EXPECT_GT(fb.LargePrimeBound, fb.Prime.back());
        EXPECT_LE(fb.FirstSieved, fb.FirstBucket);
    }
    gmp_randclear(st);
}

// A base of any size is the start of a larger one: every size from 1 to 400
// (the prime sieve's first bound is tight there, so some sizes need it grown)
// against one base of 6000 for the same number.
TEST(QsFactorBase, EverySizeIsTheStartOfALargerBase) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 8);
    for (int round = 0; round < 3; ++round) {
        Mpz p = RandomPrime(st, 20), q = RandomPrime(st, 21), n;
        mpz_mul(n.v, p.v, q.v);
        TBigInt nn = ToBig(n.v);
        std::uint32_t k = QsChooseMultiplier(nn);
        TQsParams params = QsParamsFor(41);
        params.FactorBaseSize = 6000;
        TQsFactorBase big;
        ASSERT_EQ(QsBuildFactorBase(nn, k, params, big), 0u);
        ASSERT_EQ(big.Prime.size(), 6000u);
        for (std::uint32_t size = 1; size <= 400; ++size) {
            params.FactorBaseSize = size;
            TQsFactorBase fb;
            ASSERT_EQ(QsBuildFactorBase(nn, k, params, fb), 0u);
            ASSERT_EQ(fb.Prime.size(), size);
            ASSERT_TRUE(std::equal(fb.Prime.begin(), fb.Prime.end(), big.Prime.begin())) << size;
            ASSERT_TRUE(std::equal(fb.Sqrt.begin(), fb.Sqrt.end(), big.Sqrt.begin())) << size;
        }
    }
    gmp_randclear(st);
}

// The multiplier maximises the Knuth-Schroeppel score over the squarefree
// k < 100 with kN not a square; the score recomputed here from GMP's
// Legendre symbols of kN itself.
TEST(QsParams, MultiplierMaximisesTheScore) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 9);
    auto score = [](const Mpz& n, std::uint32_t k) {
        Mpz kn, mp;
        mpz_mul_ui(kn.v, n.v, k);
        double f = -0.5 * std::log(static_cast<double>(k));
        unsigned long m8 = mpz_fdiv_ui(kn.v, 8);
        if (m8 == 1) f += 2 * std::log(2.0);
        else if (m8 == 5) f += std::log(2.0);
        else if (m8 == 3 || m8 == 7) f += 0.5 * std::log(2.0);
        for (std::uint32_t p = 3; p < 2000; p += 2) {
            if (!IsPrimeWord(p)) continue;
            mpz_set_ui(mp.v, p);
            double lp = std::log(static_cast<double>(p));
            if (k % p == 0) f += lp / p;
            else if (mpz_legendre(kn.v, mp.v) == 1) f += 2 * lp / (p - 1);
        }
        return f;
    };
    for (int i = 0; i < 40; ++i) {
        Mpz n;
        if (i % 4 == 3) {   // N with small square factors and a factor below 2000
            Mpz m = RandomPrime(st, 10);
            mpz_mul(n.v, m.v, m.v);
            mpz_mul_ui(n.v, n.v, i % 8 == 3 ? 7 : 3 * 1999);
        } else {
            Mpz p = RandomPrime(st, 12 + i % 20), q = RandomPrime(st, 14 + i % 17);
            mpz_mul(n.v, p.v, q.v);
        }
        std::uint32_t chosen = QsChooseMultiplier(ToBig(n.v));
        double best = -1e300;
        for (std::uint32_t k = 1; k < 100; ++k) {
            bool squarefree = true;
            for (std::uint32_t d = 2; d * d <= k; ++d) squarefree = squarefree && k % (d * d) != 0;
            Mpz kn;
            mpz_mul_ui(kn.v, n.v, k);
            if (squarefree && !mpz_perfect_square_p(kn.v)) best = std::max(best, score(n, k));
        }
        EXPECT_NEAR(score(n, chosen), best, 1e-9) << i << " k=" << chosen;
    }
    gmp_randclear(st);
}

// The multiplier is squarefree, below 100, and never makes kN a square.
TEST(QsParams, MultiplierAndTable) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 8);
    for (int i = 0; i < 20; ++i) {
        Mpz p = RandomPrime(st, 15), q = RandomPrime(st, 16), n;
        mpz_mul(n.v, p.v, q.v);
        std::uint32_t k = QsChooseMultiplier(ToBig(n.v));
        ASSERT_GE(k, 1u);
        ASSERT_LT(k, 100u);
        for (std::uint32_t d = 2; d * d <= k; ++d) ASSERT_NE(k % (d * d), 0u);
    }
    // n = 7 m^2: k = 7 would make a square
    Mpz m = RandomPrime(st, 12), n;
    mpz_mul(n.v, m.v, m.v);
    mpz_mul_ui(n.v, n.v, 7);
    EXPECT_NE(QsChooseMultiplier(ToBig(n.v)), 7u);
    gmp_randclear(st);
    // rows grow with the size; sizes off the table take its ends
    TQsParams prev = QsParamsFor(1);
    EXPECT_EQ(prev.FactorBaseSize, QsParamsFor(20).FactorBaseSize);
    for (std::uint32_t d = 2; d <= 120; ++d) {
        TQsParams p = QsParamsFor(d);
        EXPECT_GE(p.FactorBaseSize, prev.FactorBaseSize);
        EXPECT_GE(p.Blocks, 1u);
        EXPECT_TRUE(p.Blocks == 1 || p.Blocks % 2 == 0) << d;
        prev = p;
    }
}

namespace {

// Whether the rows of a dependency sum to zero over GF(2).
bool SumsToZero(const std::vector<std::vector<std::uint32_t>>& rows, const std::vector<std::uint32_t>& dep,
                std::uint32_t columns) {
    std::vector<std::uint8_t> sum(columns, 0);
    for (std::uint32_t r : dep)
        for (std::uint32_t c : rows[r]) sum[c] ^= 1;
    for (std::uint8_t b : sum)
        if (b) return false;
    return !dep.empty();
}

}  // namespace

TEST(QsMatrix, DependenciesOfRandomSparseMatrices) {
    std::mt19937 rng(9);
    auto never = [] { return false; };
    for (std::uint32_t columns : {10u, 63u, 64u, 65u, 200u, 700u}) {
        for (std::uint32_t extra : {1u, 10u, 64u, 100u}) {
            std::uint32_t n = columns + extra;
            std::vector<std::vector<std::uint32_t>> rows(n);
            for (auto& r : rows) {
                std::uint32_t w = 1 + rng() % 12;
                for (std::uint32_t j = 0; j < w; ++j) r.push_back(rng() % columns);
                std::sort(r.begin(), r.end());
                r.erase(std::unique(r.begin(), r.end()), r.end());
            }
            bool aborted = true;
            auto deps = QsFindDependencies(rows, columns, 64, never, aborted);
            EXPECT_FALSE(aborted);
            // n rows in at most `columns` dimensions: at least `extra` independent sums
            EXPECT_GE(deps.size(), std::min<std::size_t>(64, extra)) << columns << " " << extra;
            for (const auto& d : deps) ASSERT_TRUE(SumsToZero(rows, d, columns));
            // distinct dependencies
            auto sorted = deps;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
        }
    }
}

TEST(QsMatrix, SingletonsAndEmptyRows) {
    auto never = [] { return false; };
    bool aborted = false;
    // row 0 alone has column 5: never in a dependency; rows 1 and 2 are equal;
    // row 3 is empty (a dependency by itself)
    std::vector<std::vector<std::uint32_t>> rows = {{1, 5}, {2, 3}, {2, 3}, {}};
    auto deps = QsFindDependencies(rows, 6, 64, never, aborted);
    ASSERT_EQ(deps.size(), 2u);
    for (const auto& d : deps) {
        EXPECT_TRUE(SumsToZero(rows, d, 6));
        EXPECT_EQ(std::count(d.begin(), d.end(), 0u), 0);
    }
    auto stop = [] { return true; };
    std::vector<std::vector<std::uint32_t>> big(100);
    for (std::uint32_t i = 0; i < 100; ++i) big[i] = {i % 50, (i * 7) % 50};
    EXPECT_TRUE(QsFindDependencies(big, 50, 64, stop, aborted).empty());
    EXPECT_TRUE(aborted);
}

// The double-large-prime cofactors: products of two primes of 10-31 bits
// (the large primes' range), primes up to 62 bits, and base-2 strong
// pseudoprimes, which pass by design.
TEST(QsModular, CofactorSplitting) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 10);
    for (unsigned bits : {10u, 16u, 20u, 24u, 28u, 31u}) {
        for (int i = 0; i < 40; ++i) {
            Mpz p, q;
            mpz_urandomb(p.v, st, bits);
            mpz_setbit(p.v, bits - 1);
            mpz_nextprime(p.v, p.v);
            mpz_urandomb(q.v, st, bits);
            mpz_setbit(q.v, bits - 1);
            mpz_nextprime(q.v, q.v);
            std::uint64_t a = mpz_get_ui(p.v), b = mpz_get_ui(q.v), n = a * b;
            ASSERT_TRUE(QsProbablePrime62(a));
            ASSERT_FALSE(QsProbablePrime62(n)) << n;
            std::uint64_t f = QsSplit62(n);
            ASSERT_TRUE(f == a || f == b) << n << " gave " << f;
        }
    }
    for (int i = 0; i < 200; ++i) {
        Mpz p;
        mpz_urandomb(p.v, st, 62);
        mpz_nextprime(p.v, p.v);
        if (mpz_sizeinbase(p.v, 2) > 62) continue;
        ASSERT_TRUE(QsProbablePrime62(mpz_get_ui(p.v)));
    }
    for (std::uint64_t psp : {2047ull, 3277ull, 4033ull, 4681ull, 8321ull}) EXPECT_TRUE(QsProbablePrime62(psp));
    for (std::uint64_t c : {1ull, 4ull, 9ull, 15ull, 341ull, 561ull, 1ull << 40}) EXPECT_FALSE(QsProbablePrime62(c)) << c;
    gmp_randclear(st);
}

// The candidates' bucket primes: the vector variant (where it runs), the
// portable loop and the dispatcher against a plain search, on buckets of
// every length around the vector width, groups of 1 to QsMatchGroup
// candidates (repeated values included), matches in every lane and in the
// tail, and indices and offsets at their extremes (0 and 0xffff in either
// half); an entry just past the end must not match.
TEST(QsMatch, EveryVariantFindsEveryMatchingEntry) {
    std::mt19937 rng(12);
    for (std::uint32_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 1000u}) {
        for (int round = 0; round < 40; ++round) {
            std::vector<std::uint32_t> entry(n + 16);
            for (std::uint32_t k = 0; k < n + 16; ++k) {
                std::uint32_t offset = round % 4 == 3 ? (rng() % 2 ? 0xffffu : 0u) : rng() % 64;   // many repeats
                std::uint32_t index = round % 3 == 2 ? (rng() % 2 ? 0xffffu : 0u) : rng() & 0xffffu;
                entry[k] = QsEntry(offset, index);
            }
            std::uint32_t value = round % 2 ? 7 : round % 4 == 3 ? 0xffff : rng() % 64;
            if (n > 0) entry[n - 1] = QsEntry(value, 0xfffe);
            entry[n] = QsEntry(value, 0x1234);
            std::uint32_t count = 1 + round % QsMatchGroup;
            std::vector<std::uint32_t> values(count);
            for (std::uint32_t c = 0; c < count; ++c)
                values[c] = c == 0 ? value : c == 1 ? 0xffffu : rng() % 3 == 0 ? value : rng() % 64;
            std::vector<std::uint32_t> want[QsMatchGroup];
            for (std::uint32_t c = 0; c < count; ++c)
                for (std::uint32_t k = 0; k < n; ++k)
                    if ((entry[k] & 0xffff) == values[c]) want[c].push_back(entry[k] >> 16);
            for (int variant = 0; variant < 3; ++variant) {
                if (variant == 1 && !QsMatchHasAvx512()) continue;
                std::vector<std::uint32_t> got[QsMatchGroup];
                (variant == 0 ? QsMatchEntriesManyPortable : variant == 1 ? QsMatchEntriesManyAvx512 : QsMatchEntriesMany)(
                    entry.data(), n, values.data(), count, got);
                for (std::uint32_t c = 0; c < QsMatchGroup; ++c)
                    ASSERT_EQ(got[c], want[c]) << "variant " << variant << " candidate " << c << " n " << n;
            }
        }
    }
}

// The root moves and the divisibility marks, both variants, against plain
// modular arithmetic on real base primes (roots at 0 and p - 1 included).
TEST(QsKernels, BothVariantsAgreeWithPlainArithmetic) {
    std::mt19937 rng(13);
    std::vector<std::uint32_t> prime{2};
    for (std::uint32_t p = 3; prime.size() < 300; p += 2)
        if (IsPrimeWord(p)) prime.push_back(p);
    prime.push_back(65521);
    prime.push_back(2147483647u);   // the largest a prime may be (sums of two roots fit a word)
    std::uint32_t size = static_cast<std::uint32_t>(prime.size());
    std::vector<std::uint32_t> inverse(size), limit(size);
    for (std::uint32_t i = 1; i < size; ++i) {
        std::uint32_t inv = prime[i];
        for (int k = 0; k < 4; ++k) inv *= 2 - prime[i] * inv;
        inverse[i] = inv;
        limit[i] = 0xffffffffu / prime[i];
    }
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint32_t> r1(size), r2(size), delta(size);
        for (std::uint32_t i = 1; i < size; ++i) {
            std::uint32_t p = prime[i];
            r1[i] = round % 3 == 0 ? p - 1 : static_cast<std::uint32_t>(rng() % p);
            r2[i] = round % 3 == 1 ? 0 : static_cast<std::uint32_t>(rng() % p);
            delta[i] = round % 5 == 0 ? p - 1 : static_cast<std::uint32_t>(rng() % p);
        }
        bool negative = round % 2;
        std::vector<std::uint32_t> want1 = r1, want2 = r2;
        for (std::uint32_t i = 1; i < size; ++i) {
            std::uint64_t p = prime[i];
            std::uint64_t d = negative ? delta[i] : p - delta[i];
            want1[i] = static_cast<std::uint32_t>((r1[i] + d) % p);
            want2[i] = static_cast<std::uint32_t>((r2[i] + d) % p);
        }
        for (int variant = 0; variant < 2; ++variant) {
            if (variant == 1 && !QsKernelsHaveAvx2()) continue;
            std::vector<std::uint32_t> a = r1, b = r2;
            (variant ? QsMoveRootsAvx2 : QsMoveRootsPortable)(a.data(), b.data(), delta.data(), prime.data(), size,
                                                             negative);
            ASSERT_EQ(a, want1);
            ASSERT_EQ(b, want2);
        }
        std::uint32_t pos = static_cast<std::uint32_t>(rng() % (1u << 22));
        std::uint32_t end = 1 + static_cast<std::uint32_t>(rng() % (size - 1));
        std::vector<std::uint8_t> want(size + 8, 0);
        for (std::uint32_t i = 1; i < end; ++i)
            want[i] = pos % prime[i] == r1[i] || pos % prime[i] == r2[i];
        for (int variant = 0; variant < 4; ++variant) {
            if (variant == 1 && !QsKernelsHaveAvx2()) continue;
            if (variant == 3 && !QsKernelsHaveAvx512()) continue;
            std::vector<std::uint8_t> mark(size + 16, 0xee);
            auto f = variant == 0 ? QsMarkDivisorsPortable
                     : variant == 1 ? QsMarkDivisorsAvx2
                     : variant == 2 ? QsMarkDivisors
                                    : QsMarkDivisorsAvx512;
            f(pos, r1.data(), r2.data(), inverse.data(), limit.data(), prime.data(), end, mark.data());
            std::uint32_t upto = (end + 7) / 8 * 8;
            for (std::uint32_t i = 0; i < upto; ++i) ASSERT_EQ(mark[i], want[i]) << i << " variant " << variant;
        }
    }
}

// The candidate scan, both variants, against a plain search: blocks with no
// candidate, every byte a candidate, and single ones at each lane and edge.
TEST(QsKernels, CandidateScanFindsEveryTopBit) {
    std::mt19937 rng(14);
    constexpr std::uint32_t Size = 4096;
    for (int round = 0; round < 40; ++round) {
        std::vector<std::uint8_t> s(Size);
        for (auto& b : s) b = static_cast<std::uint8_t>(rng() % 0x80);
        if (round == 1) std::fill(s.begin(), s.end(), 0xff);
        if (round == 2) s[0] = 0x80;
        if (round == 3) s[Size - 1] = 0x80;
        if (round >= 4) {
            std::uint32_t hits = round % 7;
            for (std::uint32_t k = 0; k < hits; ++k) s[rng() % Size] |= 0x80;
            s[(round * 64 + 63) % Size] = 0x80 | static_cast<std::uint8_t>(rng());
        }
        std::vector<std::uint32_t> want;
        for (std::uint32_t k = 0; k < Size; ++k)
            if (s[k] & 0x80) want.push_back(k);
        std::vector<std::uint32_t> portable, dispatched;
        QsScanCandidatesPortable(s.data(), Size, portable);
        QsScanCandidates(s.data(), Size, dispatched);
        ASSERT_EQ(portable, want);
        ASSERT_EQ(dispatched, want);
        if (QsKernelsHaveAvx512()) {
            std::vector<std::uint32_t> avx512;
            QsScanCandidatesAvx512(s.data(), Size, avx512);
            ASSERT_EQ(avx512, want);
        }
    }
}

// The scan's vector variant tests 256 bytes at once and the rest 64 at a
// time: sizes on both sides of multiples of 256, with a lone candidate at
// every 64-byte boundary of the last runs and in the tail, the portable and
// vector variants against the plain definition.
TEST(QsKernels, CandidateScanAtEveryRunBoundary) {
    std::mt19937 rng(256);
    for (std::uint32_t size : {64u, 128u, 192u, 256u, 320u, 448u, 512u, 576u, 4096u - 64, 4096u + 192}) {
        std::vector<std::uint32_t> at;
        for (std::uint32_t k = size >= 320 ? size - 320 : 0; k < size; k += 64) {
            at.push_back(k);
            at.push_back(k + 63);
        }
        for (std::uint32_t one : at) {
            SCOPED_TRACE(::testing::Message() << "size " << size << ", candidate at " << one);
            std::vector<std::uint8_t> s(size);
            for (auto& b : s) b = static_cast<std::uint8_t>(rng() % 0x80);
            s[one] |= 0x80;
            if (rng() % 2) s[rng() % size] |= 0x80;
            std::vector<std::uint32_t> want;
            for (std::uint32_t k = 0; k < size; ++k)
                if (s[k] & 0x80) want.push_back(k);
            std::vector<std::uint32_t> portable, vector;
            QsScanCandidatesPortable(s.data(), size, portable);
            ASSERT_EQ(portable, want);
            if (QsKernelsHaveAvx512()) {
                QsScanCandidatesAvx512(s.data(), size, vector);
                ASSERT_EQ(vector, want);
            }
        }
    }
}

// The vector match takes 32 entries a turn, two registers of 16: counts
// that end a turn inside, at and just past its first and its second
// register, a match at the last entry and one just past the count (which
// must not be reported), every group size.
TEST(QsMatch, VectorTurnsEndAnywhere) {
    std::mt19937 rng(32);
    for (std::uint32_t n : {47u, 48u, 49u, 63u, 64u, 65u, 80u, 95u, 96u, 97u})
        for (std::uint32_t count = 1; count <= QsMatchGroup; ++count) {
            std::vector<std::uint32_t> entry(n + 32);
            for (auto& e : entry) e = QsEntry(rng() % 48, rng() & 0xffffu);
            std::vector<std::uint32_t> values(count);
            for (auto& v : values) v = rng() % 48;
            entry[n - 1] = QsEntry(values[0], 0xfffe);
            for (std::uint32_t k = n; k < n + 32; ++k) entry[k] = QsEntry(values[count - 1], 0x1234);
            std::vector<std::uint32_t> want[QsMatchGroup], portable[QsMatchGroup], vector[QsMatchGroup];
            for (std::uint32_t c = 0; c < count; ++c)
                for (std::uint32_t k = 0; k < n; ++k)
                    if ((entry[k] & 0xffff) == values[c]) want[c].push_back(entry[k] >> 16);
            QsMatchEntriesManyPortable(entry.data(), n, values.data(), count, portable);
            if (QsMatchHasAvx512()) QsMatchEntriesManyAvx512(entry.data(), n, values.data(), count, vector);
            for (std::uint32_t c = 0; c < count; ++c) {
                ASSERT_EQ(portable[c], want[c]) << "n " << n << " candidate " << c;
                if (QsMatchHasAvx512()) {
                    ASSERT_EQ(vector[c], want[c]) << "n " << n << " candidate " << c;
                }
            }
        }
}
