// The primality a run relies on: exact below 2^64, Baillie-PSW above, checked
// against a sieve, against GMP, and on the composites that fool strong probes.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bigint/BigPrimeDraw.h"
#include "factor/PrimeCertainty.h"
#include "tests/support/GmpBridge.h"

namespace {

TBigInt FromWord(std::uint64_t v) {
    Mpz m;
    mpz_import(m.v, 1, 1, sizeof v, 0, 0, &v);
    return ToBig(m.v);
}

// GMP's verdict with 50 rounds; below 2^64 it is exact.
bool GmpPrime(const mpz_t n) { return mpz_probab_prime_p(n, 50) > 0; }


// 2x2 matrices modulo n, for the Lucas sequences by the power of their
// companion matrix: [[P, -Q], [1, 0]]^k = [[U_(k+1), -Q U_k], [U_k, -Q U_(k-1)]].
struct Mat {
    Mpz a, b, c, d;
};

void MatMul(const Mat& x, const Mat& y, const mpz_t n, Mat& out) {
    Mpz t1, t2;
    Mat r;
    mpz_mul(t1.v, x.a.v, y.a.v), mpz_addmul(t1.v, x.b.v, y.c.v), mpz_mod(r.a.v, t1.v, n);
    mpz_mul(t2.v, x.a.v, y.b.v), mpz_addmul(t2.v, x.b.v, y.d.v), mpz_mod(r.b.v, t2.v, n);
    mpz_mul(t1.v, x.c.v, y.a.v), mpz_addmul(t1.v, x.d.v, y.c.v), mpz_mod(r.c.v, t1.v, n);
    mpz_mul(t2.v, x.c.v, y.b.v), mpz_addmul(t2.v, x.d.v, y.d.v), mpz_mod(r.d.v, t2.v, n);
    out = r;
}

// The strong Lucas probe by its definition, with Selfridge's D found through
// GMP's Jacobi symbol; a D sharing a factor with n answers "n is |D|".
bool StrongLucasRef(const mpz_t n) {
    long D = 5;
    for (;; D = D > 0 ? -(D + 2) : -D + 2) {
        const int j = mpz_si_kronecker(D, n);
        if (j == -1) break;
        if (j == 0) return mpz_cmp_ui(n, static_cast<unsigned long>(D < 0 ? -D : D)) == 0;
    }
    const long Q = (1 - D) / 4;
    Mpz d, np1, q;
    mpz_add_ui(np1.v, n, 1);
    const unsigned long s = mpz_scan1(np1.v, 0);
    mpz_tdiv_q_2exp(d.v, np1.v, s);
    mpz_set_si(q.v, Q);
    mpz_mod(q.v, q.v, n);

    Mat m, r;
    mpz_set_ui(m.a.v, 1);
    mpz_set_si(m.b.v, -Q), mpz_mod(m.b.v, m.b.v, n);
    mpz_set_ui(m.c.v, 1);
    mpz_set_ui(m.d.v, 0);
    mpz_set_ui(r.a.v, 1), mpz_set_ui(r.b.v, 0), mpz_set_ui(r.c.v, 0), mpz_set_ui(r.d.v, 1);
    for (long bit = static_cast<long>(mpz_sizeinbase(d.v, 2)) - 1; bit >= 0; --bit) {
        MatMul(r, r, n, r);
        if (mpz_tstbit(d.v, static_cast<mp_bitcnt_t>(bit))) MatMul(r, m, n, r);
    }
    // U_d = c, U_(d+1) = a, V_d = 2 U_(d+1) - P U_d.
    Mpz V, qk, t;
    mpz_mul_2exp(V.v, r.a.v, 1), mpz_sub(V.v, V.v, r.c.v), mpz_mod(V.v, V.v, n);
    if (mpz_sgn(r.c.v) == 0 || mpz_sgn(V.v) == 0) return true;
    mpz_powm(qk.v, q.v, d.v, n);
    for (unsigned long j = 1; j < s; ++j) {
        mpz_mul(t.v, V.v, V.v), mpz_submul_ui(t.v, qk.v, 2), mpz_mod(V.v, t.v, n);
        if (mpz_sgn(V.v) == 0) return true;
        mpz_powm_ui(qk.v, qk.v, 2, n);
    }
    return false;
}

// Sieve of Eratosthenes over [lo, lo + span): entry i tells whether lo + i is prime.
std::vector<bool> SieveWindow(std::uint64_t lo, std::uint64_t span) {
    std::vector<bool> prime(span, true);
    for (std::uint64_t i = 0; i < span && lo + i < 2; ++i) prime[i] = false;
    for (std::uint64_t p = 2; p * p < lo + span; ++p) {
        bool pPrime = true;
        for (std::uint64_t f = 2; f * f <= p && pPrime; ++f) pPrime = p % f != 0;
        if (!pPrime) continue;
        for (std::uint64_t m = std::max(p * p, (lo + p - 1) / p * p); m < lo + span; m += p) prime[m - lo] = false;
    }
    return prime;
}

// n = product of the factors, each checked prime, so n is composite by
// construction; n is a strong pseudoprime to every listed base.
struct TPseudoprime {
    const char* what;
    std::vector<const char*> factors;
    std::vector<unsigned long> bases;
};

std::vector<unsigned long> PrimesUpTo(unsigned long last) {
    std::vector<unsigned long> out;
    for (unsigned long p = 2; p <= last; ++p) {
        bool prime = true;
        for (unsigned long f = 2; f * f <= p && prime; ++f) prime = p % f != 0;
        if (prime) out.push_back(p);
    }
    return out;
}

// Index of an odd base in the engine's table, or -1.
int TableIndex(unsigned long base) {
    for (std::uint32_t i = 0; i < 1227; ++i)
        if (PrimeBaseTable[i] == base) return static_cast<int>(i);
    return -1;
}

// How many of the engine's table bases a composite n passes.
std::uint32_t PassingTableBases(const mpz_t n) {
    std::uint32_t passing = 0;
    for (std::uint32_t i = 0; i < 1227; ++i) passing += GmpStrongProbe(n, PrimeBaseTable[i]);
    return passing;
}

}  // namespace

// Every value below 2^20, and every value within 2^16 of 2^32 (where the word
// test hands over to the twelve bases), against a sieve.
TEST(ConfirmPrime, AgreesWithSieveInWindows) {
    const struct {
        std::uint64_t lo, span;
    } windows[] = {{0, std::uint64_t{1} << 20}, {(std::uint64_t{1} << 32) - (1u << 16), std::uint64_t{1} << 17}};
    for (const auto& w : windows) {
        const std::vector<bool> prime = SieveWindow(w.lo, w.span);
        std::uint64_t mismatches = 0;
        for (std::uint64_t i = 0; i < w.span; ++i) {
            const bool got = ConfirmPrime(FromWord(w.lo + i));
            if (got != prime[i] && ++mismatches <= 10) ADD_FAILURE() << w.lo + i << ": got " << got;
        }
        EXPECT_EQ(mismatches, 0u) << "window from " << w.lo;
    }
}

// Every value within 2^12 of 2^64, where the twelve bases hand over to
// Baillie-PSW, and random values of 33 to 64 bits, against GMP.
TEST(ConfirmPrime, AgreesWithGmpAroundTwoToThe64AndBelow) {
    Mpz n, edge;
    mpz_set_ui(edge.v, 1);
    mpz_mul_2exp(edge.v, edge.v, 64);
    for (long off = -4096; off <= 4096; ++off) {
        if (off < 0) mpz_sub_ui(n.v, edge.v, static_cast<unsigned long>(-off));
        else mpz_add_ui(n.v, edge.v, static_cast<unsigned long>(off));
        ASSERT_EQ(ConfirmPrime(ToBig(n.v)), GmpPrime(n.v)) << n.str();
    }
    std::mt19937_64 rng(64);
    for (int i = 0; i < 20000; ++i) {
        const unsigned bits = 33 + static_cast<unsigned>(rng() % 32);
        std::uint64_t v = (rng() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1)) | 1;
        if (i % 2) {  // a prime half of the time
            mpz_import(n.v, 1, 1, sizeof v, 0, 0, &v);
            mpz_nextprime(n.v, n.v);
            if (mpz_sizeinbase(n.v, 2) > 64) continue;
        } else {
            mpz_import(n.v, 1, 1, sizeof v, 0, 0, &v);
        }
        ASSERT_EQ(ConfirmPrime(ToBig(n.v)), GmpPrime(n.v)) << n.str();
    }
}

// Random primes, odd values and semiprimes of 60 to 300 bits (both factors
// big, or of the form p (2p - 1)), against GMP with 50 rounds.
TEST(ConfirmPrime, RandomValuesOf60To300BitsAgreeWithGmp) {
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 300);
    Mpz n, p, q;
    int primes = 0;
    for (unsigned bits = 60; bits <= 300; bits += 4) {
        for (int round = 0; round < 6; ++round) {
            mpz_urandomb(n.v, state, bits);
            mpz_setbit(n.v, bits - 1);
            mpz_setbit(n.v, 0);
            EXPECT_EQ(ConfirmPrime(ToBig(n.v)), GmpPrime(n.v)) << n.str();

            mpz_nextprime(p.v, n.v);
            EXPECT_TRUE(ConfirmPrime(ToBig(p.v))) << p.str();
            ++primes;

            mpz_urandomb(q.v, state, bits / 2);
            mpz_setbit(q.v, bits / 2 - 1);
            mpz_nextprime(q.v, q.v);
            mpz_urandomb(p.v, state, bits - bits / 2);
            mpz_setbit(p.v, bits - bits / 2 - 1);
            mpz_nextprime(p.v, p.v);
            mpz_mul(n.v, p.v, q.v);
            EXPECT_FALSE(ConfirmPrime(ToBig(n.v))) << p.str() << " * " << q.str();

            // p (2p - 1) with both prime passes a quarter of the bases.
            mpz_urandomb(p.v, state, bits / 2);
            mpz_setbit(p.v, bits / 2 - 1);
            for (;;) {
                mpz_nextprime(p.v, p.v);
                mpz_mul_2exp(q.v, p.v, 1);
                mpz_sub_ui(q.v, q.v, 1);
                if (GmpPrime(q.v)) break;
            }
            mpz_mul(n.v, p.v, q.v);
            EXPECT_FALSE(ConfirmPrime(ToBig(n.v))) << p.str() << " * (2p - 1)";
        }
    }
    EXPECT_GT(primes, 300);
    gmp_randclear(state);
}

// Squares of primes, also above 2^64 where the Lucas probe needs a D that a
// square never gives; non-positive and even values.
TEST(ConfirmPrime, SquaresAndValuesOutsideTheEngineRange) {
    Mpz p, n;
    for (const char* prime : {"10007", "4294967311", "18446744073709551629", "170141183460469231731687303715884105727"}) {
        mpz_set_str(p.v, prime, 10);
        mpz_mul(n.v, p.v, p.v);
        EXPECT_FALSE(ConfirmPrime(ToBig(n.v))) << prime << "^2";
        EXPECT_TRUE(IsPerfectSquare(ToBig(n.v))) << prime << "^2";
        mpz_mul(n.v, n.v, p.v);
        EXPECT_FALSE(ConfirmPrime(ToBig(n.v))) << prime << "^3";
    }
    for (const char* text : {"-0", "-2", "-10007", "-18446744073709551629", "0", "1", "4", "18446744073709551630",
                             "340282366920938463463374607431768211456"})
        EXPECT_FALSE(ConfirmPrime(Big(text))) << text;
    EXPECT_TRUE(ConfirmPrime(Big("2")));
}

// The square test against GMP: squares, their neighbours and random values.
TEST(IsPerfectSquare, AgreesWithGmp) {
    for (std::uint64_t v = 0; v < 70000; ++v) {
        Mpz m;
        mpz_set_ui(m.v, static_cast<unsigned long>(v));
        ASSERT_EQ(IsPerfectSquare(FromWord(v)), mpz_perfect_square_p(m.v) != 0) << v;
    }
    std::mt19937_64 rng(2);
    Mpz r, n;
    for (int i = 0; i < 3000; ++i) {
        RandomMagnitude(rng, 1 + static_cast<std::uint32_t>(rng() % 6), r.v);
        mpz_mul(n.v, r.v, r.v);
        for (int delta : {-1, 0, 1}) {
            Mpz m;
            if (delta < 0) mpz_sub_ui(m.v, n.v, 1);
            else mpz_add_ui(m.v, n.v, static_cast<unsigned long>(delta));
            ASSERT_EQ(IsPerfectSquare(ToBig(m.v)), mpz_perfect_square_p(m.v) != 0) << m.str();
        }
        ASSERT_EQ(IsPerfectSquare(ToBig(r.v)), mpz_perfect_square_p(r.v) != 0) << r.str();
    }
}

// The Lucas half on every odd non-square from 3 to 2^18 against the
// reference. The composites that pass it begin with the known strong Lucas
// pseudoprimes, and the base-2 probe rejects every one of them.
TEST(StrongLucasProbe, ExhaustiveAgainstReferenceAndRejectedByBaseTwo) {
    std::vector<unsigned long> pseudoprimes;
    Mpz n;
    for (unsigned long v = 3; v < (1ul << 18); v += 2) {
        mpz_set_ui(n.v, v);
        if (mpz_perfect_square_p(n.v)) continue;
        const bool want = StrongLucasRef(n.v);
        ASSERT_EQ(StrongLucasProbe(ToBig(n.v)), want) << v;
        if (want && !GmpPrime(n.v)) {
            pseudoprimes.push_back(v);
            EXPECT_FALSE(StrongProbeToBase(ToBig(n.v), 2)) << v << " is a strong Lucas and base-2 pseudoprime";
        }
    }
    ASSERT_GE(pseudoprimes.size(), 8u);
    EXPECT_EQ(std::vector<unsigned long>(pseudoprimes.begin(), pseudoprimes.begin() + 8),
              (std::vector<unsigned long>{5459, 5777, 10877, 16109, 18971, 22499, 24569, 25199}));
}

// The Lucas half on large values: random odd non-squares, primes and
// products, against the reference.
TEST(StrongLucasProbe, RandomLargeValuesAgreeWithReference) {
    std::mt19937_64 rng(5);
    Mpz n, p, q;
    for (int i = 0; i < 400; ++i) {
        RandomMagnitude(rng, 2 + static_cast<std::uint32_t>(rng() % 9), n.v);
        mpz_setbit(n.v, 0);
        if (i % 3 == 1) mpz_nextprime(n.v, n.v);
        if (i % 3 == 2) {
            mpz_nextprime(p.v, n.v);
            mpz_add_ui(q.v, p.v, 1 + rng() % 1000000);
            mpz_nextprime(q.v, q.v);
            mpz_mul(n.v, p.v, q.v);
        }
        if (mpz_perfect_square_p(n.v)) continue;
        const bool want = StrongLucasRef(n.v);
        ASSERT_EQ(StrongLucasProbe(ToBig(n.v)), want) << n.str();
        if (i % 3 == 1) {
            ASSERT_TRUE(want) << n.str();
        }
    }
}

// Composites that strong probes take for primes: each passes every listed
// base (the engine's own probe among them where the base is in its table),
// and the confirmation rejects it.
TEST(ConfirmPrime, RejectsStrongPseudoprimes) {
    const std::vector<unsigned long> upTo37 = PrimesUpTo(37), upTo41 = PrimesUpTo(41);
    const TPseudoprime cases[] = {
        // Below 2^64, to every prime base up to 31: only the twelfth base, 37,
        // rejects it.
        {"3825123056546413051", {"149491", "747451", "34233211"}, PrimesUpTo(31)},
        // Above 2^64, to every prime base up to 37 and 41: Baillie-PSW decides.
        {"psi12", {"399165290221", "798330580441"}, upTo37},
        {"psi13", {"1287836182261", "2575672364521"}, upTo41},
        // Built for this test: p (2p - 1) with p - 1 divisible by 8 * 3 * 5 * 7 * 11 * 13
        // (24 digits) or by 8 * 3 * 5 * ... * 23 (37, 38 digits), so that every
        // small prime base is a quadratic residue of both factors; of those,
        // products that GMP finds strong pseudoprimes to every prime base up to
        // 13 resp. 17.
        {"24 digits", {"459752813521", "919505627041"}, PrimesUpTo(13)},
        {"24 digits", {"409025296681", "818050593361"}, PrimesUpTo(13)},
        {"37 digits", {"973017840936501361", "1946035681873002721"}, PrimesUpTo(17)},
        {"38 digits", {"1756033783744280041", "3512067567488560081"}, PrimesUpTo(17)},
        {"38 digits", {"1673733255212218201", "3347466510424436401"}, PrimesUpTo(17)},
    };
    for (const TPseudoprime& c : cases) {
        Mpz n;
        mpz_set_ui(n.v, 1);
        for (const char* f : c.factors) {
            Mpz p(f);
            ASSERT_TRUE(GmpPrime(p.v)) << c.what << ": factor " << f;
            mpz_mul(n.v, n.v, p.v);
        }
        SCOPED_TRACE(std::string(c.what) + " = " + n.str());
        const TBigInt N = ToBig(n.v);
        for (unsigned long base : c.bases) {
            ASSERT_TRUE(GmpStrongProbe(n.v, base)) << "not a strong pseudoprime to " << base;
            EXPECT_TRUE(StrongProbeToBase(N, static_cast<std::uint32_t>(base))) << base;
            const int index = TableIndex(base);
            if (index < 0) continue;
            bool isPrime = false;
            BigIsProbablePrimeWithDraws(N, 1, isPrime, [index] { return static_cast<std::uint32_t>(index); });
            EXPECT_TRUE(isPrime) << "the engine's probe to " << base;
        }
        // Above 2^64 such a number passes the base-2 half: the Lucas half rejects it.
        if (mpz_sizeinbase(n.v, 2) > 64) {
            EXPECT_FALSE(StrongLucasProbe(N));
        }
        EXPECT_FALSE(ConfirmPrime(N));
    }
}

// The families of the engine's situation (all prime factors above 10000):
// p (2p - 1) below 2^32 and Chernick's Carmichael numbers (6k+1)(12k+1)(18k+1)
// of 13 to 25 digits, which pass a good share of the table's bases.
TEST(ConfirmPrime, RejectsTheFamiliesThatFoolTheTableProbes) {
    Mpz p, q, r, n;
    std::uint32_t mostPassing = 0;
    int products = 0;
    for (unsigned long v = 10007; products < 40; v += 2) {
        mpz_set_ui(p.v, v);
        mpz_set_ui(q.v, 2 * v - 1);
        if (!GmpPrime(p.v) || !GmpPrime(q.v)) continue;
        ++products;
        mpz_mul(n.v, p.v, q.v);
        EXPECT_FALSE(ConfirmPrime(ToBig(n.v))) << n.str();
        mostPassing = std::max(mostPassing, PassingTableBases(n.v));
    }
    EXPECT_GT(mostPassing, 1227u / 5) << "the family no longer shows the fault it stands for";

    bool someFooled = false;
    for (unsigned long k : {1667ul, 3000ul, 6000ul, 100000ul, 2000000ul, 50000000ul}) {
        for (int found = 0; found < 3; ++k) {
            mpz_set_ui(p.v, 6 * k + 1);
            mpz_set_ui(q.v, 12 * k + 1);
            mpz_set_ui(r.v, 18 * k + 1);
            if (!GmpPrime(p.v) || !GmpPrime(q.v) || !GmpPrime(r.v)) continue;
            ++found;
            mpz_mul(n.v, p.v, q.v);
            mpz_mul(n.v, n.v, r.v);
            EXPECT_FALSE(ConfirmPrime(ToBig(n.v))) << n.str();
            if (k < 10000) someFooled = someFooled || PassingTableBases(n.v) > 0;
        }
    }
    EXPECT_TRUE(someFooled) << "no Carmichael number here passes a table base";
}
