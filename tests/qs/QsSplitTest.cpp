// The splitter end to end: semiprimes of 30-45 digits split into their two
// primes, the inputs that take a short way (small, square, a small factor,
// kN square), budgets, aborts, and one against many workers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "qs/QsSplit.h"
#include "tests/qs/QsTestSupport.h"

namespace {

struct TSemiprime {
    Mpz P, Q, N;
};

TSemiprime MakeSemiprime(unsigned pDigits, unsigned qDigits, unsigned long seed) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, seed);
    TSemiprime s{RandomPrime(st, pDigits), RandomPrime(st, qDigits), Mpz()};
    mpz_mul(s.N.v, s.P.v, s.Q.v);
    gmp_randclear(st);
    return s;
}

// factor is p or q.
void ExpectOneOf(const TBigInt& factor, const TSemiprime& s) {
    Mpz f(factor);
    EXPECT_TRUE(mpz_cmp(f.v, s.P.v) == 0 || mpz_cmp(f.v, s.Q.v) == 0)
        << "n = " << s.N.str() << ", factor = " << f.str();
}

TSplitOutcome Split(const Mpz& n, std::uint32_t threads, TBigInt& factor, TQsReport* report = nullptr) {
    TQuietHost host;
    TQsRequest request;
    request.Threads = threads;
    return QsSplit(ToBig(n.v), request, host, factor, report, nullptr);
}

}  // namespace

TEST(QsSplit, BalancedSemiprimesSplitIntoTheirPrimes) {
    for (unsigned digits : {30u, 33u, 36u, 40u, 42u, 45u}) {
        for (unsigned long seed : {1ul, 2ul}) {
            TSemiprime s = MakeSemiprime(digits / 2, digits - digits / 2, 100 * digits + seed);
            TBigInt factor;
            TQsReport report;
            ASSERT_EQ(Split(s.N, 1, factor, &report), spFactor) << s.N.str();
            ExpectOneOf(factor, s);
            EXPECT_TRUE(report.Sieved);
        }
    }
}

// The number of primes in A as a table row sets it: from few primes (few
// polynomials per A, each prime large) to many, the relations stay right
// and the split is found.
TEST(QsSplit, AnyNumberOfPrimesInA) {
    TSemiprime s = MakeSemiprime(19, 20, 4039);
    for (std::uint32_t primes : {4u, 5u, 7u}) {
        TQuietHost host;
        TQsRequest request;
        request.Threads = 1;
        request.Params = QsParamsFor(39);
        request.Params.APrimes = primes;
        TBigInt factor;
        TQsReport report;
        std::uint32_t seen = 0;
        auto inspect = [&](const TQsContext& ctx, const TQsGather& g, const std::vector<std::vector<std::uint32_t>>&,
                           const std::vector<std::vector<std::uint32_t>>&) {
            seen = ctx.APrimes;
            for (const TQsRelation& r : g.Relations) ASSERT_TRUE(QsRelationHolds(ctx.Fb, r));
        };
        ASSERT_EQ(QsSplit(ToBig(s.N.v), request, host, factor, &report, inspect), spFactor) << primes;
        EXPECT_EQ(seen, primes);
        ExpectOneOf(factor, s);
    }
}

TEST(QsSplit, UnbalancedSemiprimes) {
    for (auto [p, q] : {std::pair{12u, 28u}, std::pair{8u, 34u}, std::pair{5u, 30u}}) {
        TSemiprime s = MakeSemiprime(p, q, 7 * p + q);
        TBigInt factor;
        ASSERT_EQ(Split(s.N, 2, factor), spFactor) << s.N.str();
        ExpectOneOf(factor, s);
    }
}

// A prime of the factor base (or any small odd prime) dividing n is found
// while the base is built.
TEST(QsSplit, SmallPrimeFactorIsFound) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 11);
    for (unsigned long small : {3ul, 5ul, 101ul, 1009ul, 10007ul}) {
        TSemiprime s{Mpz(), RandomPrime(st, 34), Mpz()};
        mpz_set_ui(s.P.v, small);
        mpz_mul(s.N.v, s.P.v, s.Q.v);
        TBigInt factor;
        TQsReport report;
        ASSERT_EQ(Split(s.N, 1, factor, &report), spFactor) << s.N.str();
        ExpectOneOf(factor, s);
    }
    gmp_randclear(st);
}

TEST(QsSplit, PerfectSquareGivesItsRoot) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 12);
    for (unsigned digits : {6u, 10u, 20u, 25u}) {
        TSemiprime s{RandomPrime(st, digits), Mpz(), Mpz()};
        s.Q = s.P;
        mpz_mul(s.N.v, s.P.v, s.P.v);
        TBigInt factor;
        ASSERT_EQ(Split(s.N, 1, factor), spFactor) << s.N.str();
        ExpectOneOf(factor, s);
    }
    // a square of a composite: any proper factor will do
    TSemiprime t = MakeSemiprime(9, 11, 3);
    Mpz square;
    mpz_mul(square.v, t.N.v, t.N.v);
    TBigInt factor;
    ASSERT_EQ(Split(square, 1, factor), spFactor);
    Mpz f(factor), r;
    EXPECT_GT(mpz_cmp_ui(f.v, 1), 0);
    EXPECT_LT(mpz_cmp(f.v, square.v), 0);
    mpz_mod(r.v, square.v, f.v);
    EXPECT_EQ(mpz_sgn(r.v), 0);
    gmp_randclear(st);
}

// n = k m^2 for a multiplier k: kN is a square, which the multiplier choice
// must skip; k itself divides n and is found.
TEST(QsSplit, MultiplierMakingASquare) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 13);
    for (unsigned long k : {3ul, 5ul, 7ul, 11ul, 15ul, 21ul}) {
        Mpz m = RandomPrime(st, 17), n;
        mpz_mul(n.v, m.v, m.v);
        mpz_mul_ui(n.v, n.v, k);
        TBigInt factor;
        ASSERT_EQ(Split(n, 1, factor), spFactor) << n.str();
        Mpz f(factor), r;
        EXPECT_GT(mpz_cmp_ui(f.v, 1), 0);
        EXPECT_LT(mpz_cmp(f.v, n.v), 0);
        mpz_mod(r.v, n.v, f.v);
        EXPECT_EQ(mpz_sgn(r.v), 0) << n.str();
    }
    gmp_randclear(st);
}

// Below the table's first row (20 digits) and below the word limit.
TEST(QsSplit, NumbersBelowTheTable) {
    for (auto [p, q] : {std::pair{5u, 5u}, std::pair{8u, 8u}, std::pair{9u, 10u}, std::pair{10u, 10u},
                        std::pair{11u, 11u}, std::pair{12u, 13u}, std::pair{14u, 14u}}) {
        for (unsigned long seed : {1ul, 2ul, 3ul}) {
            TSemiprime s = MakeSemiprime(p, q, 1000 * p + 10 * q + seed);
            TBigInt factor;
            ASSERT_EQ(Split(s.N, 1, factor), spFactor) << s.N.str();
            ExpectOneOf(factor, s);
        }
    }
}

TEST(QsSplit, SpentBudgetGivesNothing) {
    TSemiprime s = MakeSemiprime(27, 28, 5);
    TQuietHost host;
    TQsRequest request;
    request.Threads = 2;
    request.TimeBudgetSeconds = 0.02;
    TBigInt factor;
    BigFromDecimal("12345", factor);
    EXPECT_EQ(QsSplit(ToBig(s.N.v), request, host, factor), spNothing);
    std::string text;
    BigToDecimal(factor, text);
    EXPECT_EQ(text, "12345");
}

TEST(QsSplit, ProgressShowsDigitsRelationsAndStages) {
    TSemiprime s = MakeSemiprime(20, 20, 9);
    TQsRequest request;
    request.Threads = 1;
    class THost : public TSplitHost {
    public:
        bool Checkpoint(const TSplitProgress& p) override {
            EXPECT_EQ(p.Digits, 40u);
            if (p.Stage == TSplitProgress::stSieve) {
                EXPECT_LE(p.Relations, p.RelationsNeeded);
                EXPECT_GE(p.Relations, LastRelations);   // the count only grows
                LastRelations = p.Relations;
            }
            if (p.Stage == TSplitProgress::stAlgebra) {
                SawAlgebra = true;
                EXPECT_GE(p.Relations, p.RelationsNeeded);
            }
            return false;
        }
        std::uint64_t LastRelations = 0;
        bool SawAlgebra = false;
    } host;
    TBigInt factor;
    ASSERT_EQ(QsSplit(ToBig(s.N.v), request, host, factor), spFactor);
    ExpectOneOf(factor, s);
    EXPECT_TRUE(host.SawAlgebra);
}
