// What the sieve produces, checked from outside: every relation is exact
// (Y^2 - kN equals the signed product of its primes, so each listed prime
// divides it, and modulo N the relation is a congruence), every dependency
// gives X^2 = Y^2 (mod N), and a corrupted relation fails both checks.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "qs/QsKernels.h"
#include "qs/QsSplit.h"
#include "qs/QsSquareRoot.h"
#include "tests/qs/QsTestSupport.h"

namespace {

struct TRound {
    TQsContext Ctx;
    TQsGather Gather;
    std::vector<std::vector<std::uint32_t>> Units, Deps;
    bool Seen = false;
};

// Runs the splitter on a fixed semiprime and keeps the first round's data.
// bucketFrom > 0 moves the bucket bound down so that small sizes use the
// bucket fill too (the table's sizes below about 55 digits have no bucket primes).
void RunRound(unsigned digits, unsigned long seed, std::uint32_t threads, TRound& round, Mpz& n,
              bool doubleLarge = false, std::uint32_t bucketFrom = 0) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, seed);
    Mpz p = RandomPrime(st, digits / 2), q = RandomPrime(st, digits - digits / 2);
    gmp_randclear(st);
    mpz_mul(n.v, p.v, q.v);
    TQuietHost host;
    TQsRequest request;
    request.Threads = threads;
    if (doubleLarge) {
        request.Params = QsParamsFor(digits);
        request.Params.DoubleLarge = true;
        request.Params.ThresholdSlack = 2.2;
        request.Params.LargePrimeFactor = 30;
    }
    if (bucketFrom) {
        if (!request.Params.Digits) request.Params = QsParamsFor(digits);
        request.Params.BucketPrimeMin = bucketFrom;
    }
    TBigInt factor;
    auto inspect = [&round](const TQsContext& ctx, const TQsGather& g, const std::vector<std::vector<std::uint32_t>>& units,
                            const std::vector<std::vector<std::uint32_t>>& deps) {
        if (round.Seen) return;
        round.Seen = true;
        round.Ctx = ctx;
        round.Gather = g;
        round.Units = units;
        round.Deps = deps;
    };
    ASSERT_EQ(QsSplit(ToBig(n.v), request, host, factor, nullptr, inspect), spFactor);
    ASSERT_TRUE(round.Seen);
}

// Y^2 = (-1)^s * prod p * L * L2 (mod N), computed with GMP from the record alone.
bool HoldsModN(const TQsFactorBase& fb, const TQsRelation& r, const Mpz& n) {
    Mpz lhs(r.Y), rhs;
    mpz_mul(lhs.v, lhs.v, lhs.v);
    mpz_mod(lhs.v, lhs.v, n.v);
    mpz_set_ui(rhs.v, r.Large);
    mpz_mul_ui(rhs.v, rhs.v, r.Large2);
    for (std::uint32_t f : r.Factors) mpz_mul_ui(rhs.v, rhs.v, fb.Prime.at(f));
    if (r.Negative) mpz_neg(rhs.v, rhs.v);
    mpz_mod(rhs.v, rhs.v, n.v);
    return mpz_cmp(lhs.v, rhs.v) == 0;
}

}  // namespace

TEST(QsRelations, EveryRelationAndDependencyHolds) {
    // the last with two large primes (the table uses them from 65 digits on)
    // and with the bucket fill from small primes on (many steps per block)
    for (auto [digits, threads, doubleLarge, bucketFrom] :
         {std::tuple{32u, 1u, false, 0u}, std::tuple{40u, 1u, false, 0u}, std::tuple{45u, 4u, false, 0u},
          std::tuple{45u, 2u, true, 0u}, std::tuple{45u, 1u, true, 1024u}}) {
        TRound round;
        Mpz n;
        RunRound(digits, 300 + digits, threads, round, n, doubleLarge, bucketFrom);
        const TQsFactorBase& fb = round.Ctx.Fb;
        std::uint64_t partials = 0, doubles = 0;
        for (const TQsRelation& r : round.Gather.Relations) {
            ASSERT_TRUE(QsRelationHolds(fb, r));
            ASSERT_TRUE(HoldsModN(fb, r, n));
            // each listed prime divides Y^2 - kN (checked with GMP)
            Mpz v(r.Y), kn(fb.KN);
            mpz_mul(v.v, v.v, v.v);
            mpz_sub(v.v, v.v, kn.v);
            for (std::uint32_t f : r.Factors) ASSERT_TRUE(mpz_divisible_ui_p(v.v, fb.Prime[f]));
            for (std::uint32_t large : {r.Large, r.Large2}) {
                if (large == 1) continue;
                ASSERT_TRUE(mpz_divisible_ui_p(v.v, large));
                ASSERT_GT(large, fb.Prime.back());
                ASSERT_LT(large, fb.LargePrimeBound);
            }
            if (r.Large2 != 1) {
                ++doubles;
                ASSERT_LE(r.Large, r.Large2);
            } else if (r.Large != 1) {
                ++partials;
            }
        }
        EXPECT_GT(partials, 0u);   // the large-prime path was exercised
        if (doubleLarge) {
            EXPECT_GT(doubles, 0u);
        }
        // every combined unit leaves each large prime to an even power
        for (const auto& unit : round.Units) {
            std::map<std::uint32_t, int> count;
            for (std::uint32_t ri : unit) {
                const TQsRelation& r = round.Gather.Relations[ri];
                if (r.Large != 1) ++count[r.Large];
                if (r.Large2 != 1) ++count[r.Large2];
            }
            for (const auto& [prime, c] : count) ASSERT_EQ(c % 2, 0) << prime;
        }
        ASSERT_GE(round.Deps.size(), 32u);
        for (const auto& dep : round.Deps) {
            TBigInt x, y;
            ASSERT_TRUE(QsCongruence(round.Gather, fb, round.Units, dep, x, y));
            EXPECT_TRUE(SquaresAgree(x, y, n));
        }
    }
}

// One thread sieves deterministically (its A values come from a fixed seed),
// so a run on the portable kernels must deliver the very relations a run on
// the vector kernels delivers, in the same order, up to where either stopped.
TEST(QsRelations, PortableKernelsFindTheSameRelations) {
    for (std::uint32_t bucketFrom : {1024u, 0u}) {
        TRound vector, portable;
        Mpz n;
        RunRound(45, 345, 1, vector, n, true, bucketFrom);
        QsForcePortableKernels(true);
        RunRound(45, 345, 1, portable, n, true, bucketFrom);
        QsForcePortableKernels(false);
        const auto& a = vector.Gather.Relations;
        const auto& b = portable.Gather.Relations;
        std::size_t common = std::min(a.size(), b.size());
        ASSERT_GT(common, vector.Ctx.Fb.Prime.size() / 2);
        for (std::size_t i = 0; i < common; ++i) {
            ASSERT_EQ(BigCompareAbs(a[i].Y, b[i].Y), crEqual) << i;   // both |A x + B|
            ASSERT_EQ(a[i].Factors, b[i].Factors) << i;
            ASSERT_EQ(a[i].Large, b[i].Large) << i;
            ASSERT_EQ(a[i].Large2, b[i].Large2) << i;
            ASSERT_EQ(a[i].Negative, b[i].Negative) << i;
        }
    }
}

TEST(QsRelations, CorruptedRelationIsCaught) {
    TRound round;
    Mpz n;
    RunRound(38, 77, 1, round, n);
    const TQsFactorBase& fb = round.Ctx.Fb;
    const TQsRelation& good = round.Gather.Relations.at(0);
    ASSERT_TRUE(QsRelationHolds(fb, good));

    std::vector<TQsRelation> bad(5, good);
    TBigInt one;
    BigFromDecimal("1", one);
    BigAdd(bad[0].Y, one, bad[0].Y);                                     // Y off by one
    bad[1].Factors.back() = bad[1].Factors.back() == 1 ? 2 : bad[1].Factors.back() - 1;   // a prime replaced
    bad[2].Factors.push_back(1);                                         // a prime too many
    bad[3].Negative = !bad[3].Negative;                                  // the sign flipped
    bad[4].Large = bad[4].Large == 1 ? 3 : bad[4].Large + 2;             // the large prime changed
    for (const TQsRelation& r : bad) EXPECT_FALSE(QsRelationHolds(fb, r));
    EXPECT_FALSE(HoldsModN(fb, bad[0], n));

    // A dependency with a wrong Y in one of its relations no longer gives
    // congruent squares.
    ASSERT_FALSE(round.Deps.empty());
    const auto& dep = round.Deps[0];
    TQsGather corrupted = round.Gather;
    std::uint32_t victim = round.Units[dep[0]][0];
    BigAdd(corrupted.Relations[victim].Y, one, corrupted.Relations[victim].Y);
    TBigInt x, y;
    ASSERT_TRUE(QsCongruence(corrupted, fb, round.Units, dep, x, y));
    EXPECT_FALSE(SquaresAgree(x, y, n));
}
