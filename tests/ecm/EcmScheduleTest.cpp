// The schedule's model: Dickman's rho against its known values, the smooth
// chance against integers factored here (the share of random integers near
// x that are B1-smooth but for one prime up to B2), the curve counts it
// gives at the table's bounds, and the chosen bounds for W curves in flight
// against a brute-force search over a grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ecm/EcmPlan.h"
#include "factor/PrimeSieve.h"
#include "ecm/EcmSchedule.h"

namespace {

using namespace elliptic;

TEST(EcmModel, DickmanRhoMatchesItsKnownValues) {
    // rho = 1 - ln u on [1, 2]; beyond, the published values of rho.
    const struct {
        double u, rho;
    } known[] = {{0.5, 1.0},          {1.0, 1.0},          {1.5, 1 - std::log(1.5)}, {2.0, 1 - std::log(2.0)},
                 {3.0, 4.8608388e-2}, {4.0, 4.9109256e-3}, {5.0, 3.5472470e-4},      {6.0, 1.9649696e-5},
                 {7.0, 8.7456700e-7}, {8.0, 3.2320693e-8}, {10.0, 2.7701718e-11}};
    for (const auto& k : known) EXPECT_NEAR(EcmDickmanRho(k.u) / k.rho, 1.0, 2e-4) << "u = " << k.u;
    EXPECT_EQ(EcmDickmanRho(-1), 0.0);
    EXPECT_EQ(EcmDickmanRho(100), 0.0);
    for (double u = 1; u < 20; u += 0.37) EXPECT_LT(EcmDickmanRho(u + 0.01), EcmDickmanRho(u));
}

// Random integers in [x/2, 3x/2) by trial division: B1-smooth, or so but
// for one prime of (B1, B2]. Rho is the limit for large x; at these sizes
// the share counted is some 10-15 % below it (the curves' constant absorbs
// that), so the bound is loose, but a wrong stage-2 term (twice the
// integral, or none) is far outside it.
TEST(EcmModel, SmoothChanceMatchesFactoredIntegers) {
    const struct {
        double x;
        std::uint32_t B1, B2;
    } cases[] = {{1e9, 300, 300}, {1e9, 300, 30000}, {1e10, 1000, 1000}, {1e10, 1000, 100000}, {1e12, 2000, 200000}};
    std::mt19937_64 rng(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << " B1 " << c.B1 << " B2 " << c.B2);
        std::vector<std::uint32_t> primes;
        PrimesUpTo(c.B1, primes);
        const int samples = 40000;
        int hits = 0;
        for (int i = 0; i < samples; ++i) {
            std::uint64_t r = std::uint64_t(c.x * (0.5 + double(rng() >> 11) * 0x1.0p-53));
            for (const std::uint32_t l : primes) {
                if (std::uint64_t(l) * l > r) break;
                while (r % l == 0) r /= l;
            }
            // r is now 1, a prime, or has no factor up to B1
            bool counted = r <= std::max(c.B1, c.B2);
            for (std::uint64_t d = 2; counted && d * d <= r; ++d) counted = r % d != 0;
            hits += counted;
        }
        const double share = double(hits) / samples, model = EcmSmoothChance(std::log(c.x), c.B1, c.B2);
        EXPECT_GT(share / model, 0.75);
        EXPECT_LT(share / model, 1.1);
    }
}

TEST(EcmModel, ChanceGrowsWithTheBoundsAndFallsWithTheFactorSize) {
    for (const double digits : {15.0, 20.0, 25.0, 30.0, 40.0}) {
        double last = 0;
        for (double B1 = 200; B1 < 1e7; B1 *= 1.7) {
            const double stage1 = EcmCurveChance(digits, B1, B1), both = EcmCurveChance(digits, B1, 50 * B1);
            EXPECT_GT(stage1, last) << digits << " digits, B1 " << B1;
            EXPECT_GT(both, stage1);
            EXPECT_LT(both, EcmCurveChance(digits, B1, 500 * B1));
            EXPECT_GT(both, EcmCurveChance(digits + 1, B1, 50 * B1));
            EXPECT_LE(both, 1.0);
            last = stage1;
        }
    }
    EXPECT_EQ(EcmCurveChance(10, 1e12, 1e12), 1.0) << "a bound past the order's size";
}

// With the constant fitted to the counts measured here (bench/ecm), the
// expected curves at the table's bounds are near GMP-ECM's (whose B2 is a
// little lower below 30 digits, higher from 35 on); the one-thread optimum
// lies near the table's B1.
TEST(EcmModel, CurveCountsAndOneThreadOptimumNearTheTable) {
    for (const TEcmLevel& level : EcmLevels()) {
        if (level.Digits < 20 || level.Digits > 30) continue;
        SCOPED_TRACE(level.Digits);
        const double curves = 1 / EcmCurveChance(level.Digits, double(level.B1), double(level.B2));
        EXPECT_GT(curves, 0.8 * double(level.Curves));
        EXPECT_LT(curves, 1.25 * double(level.Curves));
        const TEcmLevel one = EcmLevelFor(level.Digits, 1);
        EXPECT_GT(double(one.B1), 0.7 * double(level.B1));
        EXPECT_LT(double(one.B1), 1.4 * double(level.B1));
    }
}

TEST(EcmModel, MoreCurvesInFlightLowerTheBoundsAndTheExpectedCost) {
    for (const std::uint32_t digits : {15u, 20u, 25u, 30u, 35u}) {
        SCOPED_TRACE(digits);
        TEcmLevel last{};
        double lastCost = 0;
        for (const std::uint32_t W : {1u, 2u, 8u, 15u, 16u, 64u, 120u, 128u, 1000u}) {
            const TEcmLevel level = EcmLevelFor(digits, W);
            const double cost = EcmExpectedCost(digits, double(level.B1), double(level.B2), W);
            const double p = EcmCurveChance(digits, double(level.B1), double(level.B2));
            EXPECT_EQ(level.Digits, digits);
            EXPECT_EQ(level.Curves % W, 0u) << "whole rounds";
            EXPECT_GE(double(level.Curves) * p, 1.0);
            EXPECT_LT(double(level.Curves - W) * p, 1.0) << "no round more than the count asks";
            EXPECT_GE(level.B2, 5 * level.B1);
            // W curves at once cannot beat one curve's stage 1, nor the
            // whole rounds that find nothing
            const double T = EcmCurveCost(double(level.B1), double(level.B2));
            const double round = 1 - std::pow(1 - p, double(W));
            EXPECT_GE(cost, EcmStage1Cost(double(level.B1)) + T * (1 - round) / round);
            EXPECT_LE(cost, T / round);
            if (W > 1) {
                EXPECT_LE(level.B1, last.B1) << W;
                EXPECT_LT(cost, lastCost) << W;
                // the same bounds, more curves at once: never slower
                EXPECT_LT(EcmExpectedCost(digits, double(last.B1), double(last.B2), W),
                          EcmExpectedCost(digits, double(last.B1), double(last.B2), W / 2 ? W / 2 : 1));
            }
            last = level;
            lastCost = cost;
        }
        EXPECT_LT(double(last.B1), 0.85 * double(EcmLevelFor(digits, 1).B1)) << "a thousand curves at once want a lower B1";
    }
}

// The chosen B1 against every point of a fine grid: none is cheaper by
// more than the grid's resolution allows.
TEST(EcmModel, ChosenBoundsMatchABruteForceMinimum) {
    for (const std::uint32_t digits : {15u, 20u, 25u, 30u, 35u})
        for (const std::uint32_t W : {1u, 8u, 120u, 1000u}) {
            SCOPED_TRACE(::testing::Message() << digits << " digits, " << W << " in flight");
            double best = 1e300, bestB1 = 0;
            for (double lb = std::log(kEcmMinB1); lb <= std::log(kEcmMaxB1); lb += 0.002) {
                const double B1 = std::exp(lb);
                const double cost = EcmExpectedCost(digits, B1, 25 * B1 * std::log(B1), W);
                if (cost < best) best = cost, bestB1 = B1;
            }
            const TEcmLevel level = EcmLevelFor(digits, W);
            EXPECT_EQ(level.B2, EcmDefaultB2(level.B1));
            const double chosen = EcmExpectedCost(digits, double(level.B1), double(level.B2), W);
            EXPECT_LE(chosen, best * 1.0001);
            EXPECT_GT(double(level.B1), bestB1 / 1.05);
            EXPECT_LT(double(level.B1), bestB1 * 1.05);
        }
}

TEST(EcmModel, ScheduleKeepsTheTablesLevels) {
    for (const std::uint32_t digits : {10u, 20u, 23u, 40u}) {
        const std::vector<TEcmLevel> table = EcmScheduleFor(digits), wide = EcmScheduleFor(digits, 120);
        ASSERT_EQ(wide.size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(wide[i].Digits, table[i].Digits);
            EXPECT_LT(wide[i].B1, table[i].B1);
            const TEcmLevel level = EcmLevelFor(table[i].Digits, 120);
            EXPECT_EQ(wide[i].B1, level.B1);
            EXPECT_EQ(wide[i].B2, level.B2);
            EXPECT_EQ(wide[i].Curves, level.Curves);
        }
    }
}

}  // namespace
