// Stages 1 and 2 on constructed cases. For a prime p near 2^20 the group
// order of Suyama's curve of sigma modulo p is counted by Legendre symbols
// (p + 1 + chi(f(x0)) sum_x chi(f(x)), f(x) = x^3 + A x^2 + x, for the curve
// or twist that holds x0), and sigmas are picked whose order is B1-smooth
// (stage 1 must find p in N = p Q), B1-smooth but for one prime in
// (B1, B2] (stage 2 must find it, stage 1 must not), or has a prime above
// B2 (nothing may be found). Q is a prime of a length that puts N on each
// kernel. The plan itself against its definition on GMP.
#include <gmp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "ecm/EcmLanes.h"
#include "ecm/EcmPlan.h"
#include "ecm/EcmStages.h"
#include "tests/ecm/EcmTestSupport.h"

namespace {

using namespace ecmtest;

// s = prod over primes l <= B1 of the largest power of l that is <= B1.
TEST(EcmPlan, Stage1ScalarIsTheProductOfThePrimePowers) {
    for (const std::uint64_t B1 : {2u, 3u, 4u, 10u, 100u, 1000u, 11000u, 50000u, 250000u}) {
        SCOPED_TRACE(B1);
        Mpz s, l;
        mpz_set_ui(s.v, 1);
        for (mpz_set_ui(l.v, 2); mpz_cmp_ui(l.v, B1) <= 0; mpz_nextprime(l.v, l.v)) {
            unsigned long power = mpz_get_ui(l.v);
            while (power <= B1 / mpz_get_ui(l.v)) power *= mpz_get_ui(l.v);
            mpz_mul_ui(s.v, s.v, power);
        }
        elliptic::TEcmPlan plan;
        elliptic::EcmMakePlan(B1, 0, plan);
        ASSERT_GE(plan.Stage1Blocks.size(), 2u);
        ASSERT_EQ(plan.Stage1Blocks.front(), 0u);
        ASSERT_EQ(plan.Stage1Blocks.back(), plan.Stage1Bits.size());
        Mpz product, block;
        mpz_set_ui(product.v, 1);
        for (std::size_t b = 0; b + 1 < plan.Stage1Blocks.size(); ++b) {
            ASSERT_EQ(plan.Stage1Bits[plan.Stage1Blocks[b]], 1) << "block " << b << " has a leading zero";
            ASSERT_LE(plan.Stage1Blocks[b + 1] - plan.Stage1Blocks[b], 4096u + 64) << "block " << b;
            mpz_set_ui(block.v, 0);
            for (std::size_t i = plan.Stage1Blocks[b]; i < plan.Stage1Blocks[b + 1]; ++i) {
                mpz_mul_2exp(block.v, block.v, 1);
                mpz_add_ui(block.v, block.v, plan.Stage1Bits[i]);
            }
            mpz_mul(product.v, product.v, block.v);
        }
        EXPECT_EQ(mpz_cmp(product.v, s.v), 0);
        EXPECT_EQ(plan.Stage1Blocks.size() > 2, B1 > 2000) << "one block up to the 15-digit level";
        EXPECT_TRUE(plan.Babies.empty());
    }
}

// Every prime in (B1, B2] is kD - j or kD + j for a listed pair, and every
// listed pair covers at least one such prime.
TEST(EcmPlan, Stage2PairsCoverExactlyThePrimesOfTheRange) {
    const std::pair<std::uint64_t, std::uint64_t> bounds[] = {
        {300, 30000}, {2000, 200000}, {11000, 1100000}, {150, 151}, {1000, 1500}, {50000, 5000000}};
    for (const auto& [B1, B2] : bounds) {
        SCOPED_TRACE(::testing::Message() << B1 << ", " << B2);
        elliptic::TEcmPlan plan;
        elliptic::EcmMakePlan(B1, B2, plan);
        ASSERT_EQ(plan.D % 210, 0u);
        ASSERT_LE(plan.D / 2, B1 + plan.D / 2);
        for (const std::uint32_t j : plan.Babies) {
            ASSERT_LT(j, plan.D / 2);
            ASSERT_EQ(std::gcd(j, plan.D), 1u);
        }
        std::vector<bool> covered(B2 + plan.D + 1, false);
        for (std::size_t g = 0; g + 1 < plan.GiantStart.size(); ++g) {
            const std::uint64_t k = plan.FirstGiant + g;
            for (std::uint32_t i = plan.GiantStart[g]; i < plan.GiantStart[g + 1]; ++i) {
                const std::uint64_t j = plan.Babies.at(plan.Pairs[i]);
                const std::uint64_t lo = k * plan.D - j, hi = k * plan.D + j;
                const bool useful = (lo > B1 && lo <= B2 && mpz_probab_prime_p(Mpz(std::to_string(lo).c_str()).v, 30)) ||
                                    (hi > B1 && hi <= B2 && mpz_probab_prime_p(Mpz(std::to_string(hi).c_str()).v, 30));
                ASSERT_TRUE(useful) << "k " << k << " j " << j;
                covered[lo] = covered[hi] = true;
            }
        }
        std::uint64_t primes = 0;
        Mpz q;
        for (mpz_set_ui(q.v, B1); mpz_nextprime(q.v, q.v), mpz_cmp_ui(q.v, B2) <= 0;) {
            ++primes;
            ASSERT_TRUE(covered[mpz_get_ui(q.v)]) << "prime " << mpz_get_ui(q.v) << " missed";
        }
        EXPECT_EQ(plan.Stage2Primes, primes);
    }
}

// ---- constructed curves --------------------------------------------------------

constexpr std::uint64_t kB1 = 300, kB2 = 30000;

struct TCase {
    std::uint64_t p, sigma, order;
    TKind kind;
};

// For each prime p, the first sigma >= 6 of each kind.
const std::vector<TCase>& Cases() {
    static const std::vector<TCase> cases = [] {
        std::vector<TCase> out;
        std::mt19937_64 rng(12);
        for (int i = 0; i < 6; ++i) {
            Mpz p;
            RandomPrime(rng, 20, p.v);
            const TPointCounter counter(mpz_get_ui(p.v));
            bool found[3] = {};
            for (std::uint64_t sigma = 6; !(found[0] && found[1] && found[2]); ++sigma) {
                const std::uint64_t order = counter.Order(sigma);
                if (order == 0) continue;
                const TKind kind = Classify(order, kB1, kB2);
                if (kind == kUnclear || found[kind]) continue;
                found[kind] = true;
                out.push_back({counter.p, sigma, order, kind});
            }
        }
        return out;
    }();
    return cases;
}

TEST(EcmStages, SuyamaGroupOrdersAreMultiplesOfTwelve) {
    std::mt19937_64 rng(6);
    Mpz p;
    RandomPrime(rng, 18, p.v);
    const TPointCounter counter(mpz_get_ui(p.v));
    for (std::uint64_t sigma = 6; sigma < 60; ++sigma) {
        const std::uint64_t order = counter.Order(sigma);
        if (order == 0) continue;
        EXPECT_EQ(order % 12, 0u) << "sigma " << sigma;
        // Hasse's bound
        EXPECT_LE(std::abs(double(order) - double(counter.p + 1)), 2 * std::sqrt(double(counter.p)) + 1);
    }
}

TEST(EcmStages, FindsThePrimeExactlyWhenTheOrderIsSmoothEnough) {
    std::mt19937_64 rng(489);
    elliptic::TEcmPlan stage1Only, both, blocks, wide;
    elliptic::EcmMakePlan(kB1, kB1, stage1Only);
    elliptic::EcmMakePlan(kB1, kB2, both);
    elliptic::EcmMakePlan(100000, 0, blocks);   // stage 1 in several blocks
    ASSERT_GT(blocks.Stage1Blocks.size(), 3u);
    elliptic::EcmMakePlan(kB1, 3000000, wide);
    wide.GiantChunk = 3;   // many chunks below the largest stage-2 prime of an order near 2^20
    ASSERT_GE(wide.D, 2310u);
    int wideSeen[3] = {};
    const unsigned cofactorBits[] = {40, 100, 170, 230, 300, 360, 420, 480, 600};
    std::size_t round = 0;
    for (const TCase& c : Cases()) {
        for (const unsigned bits : {cofactorBits[round % 9], cofactorBits[(round + 4) % 9]}) {
            SCOPED_TRACE(::testing::Message() << "p " << c.p << " sigma " << c.sigma << " order " << c.order
                                              << " kind " << c.kind << ", cofactor of " << bits << " bits");
            Mpz Q, N;
            RandomPrime(rng, bits, Q.v);
            mpz_mul_ui(N.v, Q.v, c.p);
            elliptic::TEcmModulus mod;
            elliptic::EcmPrepareModulus(ToBig(N.v), mod);
            TBigInt factor = Big("7");
            const elliptic::TCurveOutcome first = elliptic::EcmRunCurve(mod, stage1Only, c.sigma, nullptr, factor);
            if (c.kind == kSmooth) {
                EXPECT_EQ(first, elliptic::coStage1);
                EXPECT_EQ(Text(factor), std::to_string(c.p));
            } else {
                EXPECT_EQ(first, elliptic::coNothing);
                EXPECT_EQ(Text(factor), "7");
            }
            factor = Big("7");
            const elliptic::TCurveOutcome full = elliptic::EcmRunCurve(mod, both, c.sigma, nullptr, factor);
            EXPECT_EQ(full, c.kind == kSmooth ? elliptic::coStage1 : c.kind == kOneStage2Prime ? elliptic::coStage2 : elliptic::coNothing);
            EXPECT_EQ(Text(factor), c.kind == kRough ? "7" : std::to_string(c.p));
            if (c.kind == kSmooth) {
                factor = Big("7");
                EXPECT_EQ(elliptic::EcmRunCurve(mod, blocks, c.sigma, nullptr, factor), elliptic::coStage1);
                EXPECT_EQ(Text(factor), std::to_string(c.p));
            }
            // A B2 past every order: stage 2 in many chunks of giant steps, on a larger D.
            const TKind wideKind = Classify(c.order, kB1, wide.B2);
            if (wideKind != kUnclear) {
                factor = Big("7");
                EXPECT_EQ(elliptic::EcmRunCurve(mod, wide, c.sigma, nullptr, factor),
                          wideKind == kSmooth ? elliptic::coStage1 : wideKind == kOneStage2Prime ? elliptic::coStage2 : elliptic::coNothing);
                EXPECT_EQ(Text(factor), wideKind == kRough ? "7" : std::to_string(c.p));
                ++wideSeen[wideKind];
            }
        }
        ++round;
    }
    // the wide plan found in stage 2 what the narrow one could not
    EXPECT_GT(wideSeen[kOneStage2Prime], 0);
}

// The largest prime of n > 1.
std::uint64_t LargestPrime(std::uint64_t n) {
    std::uint64_t largest = 1;
    for (std::uint64_t l = 2; n > 1; ++l) {
        if (l * l > n) l = n;
        while (n % l == 0) n /= l, largest = l;
    }
    return largest;
}

// The giant steps whose pairs are in stage 2's product when the chunk that
// holds prime q's giant step has been multiplied in (the chunks as the
// curves take them).
std::int64_t ChunkEndHolding(const elliptic::TEcmPlan& plan, std::uint64_t q) {
    const std::uint64_t index = (q + plan.D / 2) / plan.D - plan.FirstGiant;
    const std::size_t giants = plan.GiantStart.size() - 1;
    std::size_t gi = std::size_t(std::max<std::uint64_t>(plan.FirstGiant, 1) - plan.FirstGiant);
    for (std::size_t c = 0; gi < giants; ++c) {
        gi += std::min(giants - gi, elliptic::EcmChunkGiants(plan, c));
        if (index < gi) return std::int64_t(gi);
    }
    return -2;   // not in the range
}

// A factor shows at the first look after the point reaches O modulo p, not
// before: in stage 1 at the end of the block that holds the largest prime
// of the order (with blocks of one limb, many ends below B1), in stage 2
// at the look after the chunk that holds the order's prime of (B1, B2] (in
// chunks of three giant steps), on one curve and in the lanes.
TEST(EcmStages, FactorShowsAtTheFirstLookAfterTheOrdersLargestPrime) {
    std::mt19937_64 rng(19);
    elliptic::TEcmPlan fine, chunks;
    elliptic::EcmMakeStage1(kB1, kB1, fine, nullptr, 1);
    ASSERT_GT(fine.Stage1Blocks.size(), 6u);
    ASSERT_EQ(fine.Stage1Tops.size() + 1, fine.Stage1Blocks.size());
    ASSERT_EQ(fine.Stage1Tops.back(), 293u) << "the last block ends with the largest prime up to B1";
    elliptic::EcmMakePlan(kB1, kB2, chunks);
    chunks.GiantChunk = 3;
    ASSERT_GT(chunks.GiantStart.size() - 1, 4 * chunks.GiantChunk);
    std::vector<const elliptic::TLaneEngine*> engines{&elliptic::PortableLaneEngine()};
    if (elliptic::EcmHasIfma()) engines.push_back(&elliptic::IfmaLaneEngine());
    int seen[2] = {};
    std::set<std::int64_t> places[2];
    for (const TCase& c : Cases()) {
        if (c.kind != kSmooth && c.kind != kOneStage2Prime) continue;
        const bool stage1 = c.kind == kSmooth;
        const std::uint64_t largest = LargestPrime(c.order);
        std::int64_t block = -1, giants = -1;
        if (stage1) {
            block = 0;
            while (fine.Stage1Tops[std::size_t(block)] < largest) ++block;
        } else {
            giants = ChunkEndHolding(chunks, largest);
        }
        places[stage1 ? 0 : 1].insert(stage1 ? block : giants);
        const elliptic::TEcmPlan& plan = stage1 ? fine : chunks;
        Mpz Q, N;
        RandomPrime(rng, 150, Q.v);
        mpz_mul_ui(N.v, Q.v, c.p);
        elliptic::TEcmModulus mod;
        elliptic::EcmPrepareModulus(ToBig(N.v), mod);
        SCOPED_TRACE(::testing::Message() << "p " << c.p << " sigma " << c.sigma << " order " << c.order);
        for (int way = 0; way <= int(engines.size()); ++way) {
            SCOPED_TRACE(way == 0 ? "one curve" : way == 1 ? "portable lanes" : "ifma lanes");
            elliptic::TCurveTrace trace;
            TBigInt factor = Big("7");
            elliptic::TCurveOutcome outcome;
            if (way == 0) {
                outcome = elliptic::EcmRunCurve(mod, plan, c.sigma, nullptr, factor, &trace);
            } else {
                const std::uint64_t sigmas[1] = {c.sigma};
                elliptic::EcmRunCurvesInLanes(mod, plan, sigmas, 1, *engines[std::size_t(way - 1)], nullptr,
                                              &outcome, &factor, &trace);
            }
            EXPECT_EQ(outcome, stage1 ? elliptic::coStage1 : elliptic::coStage2);
            EXPECT_EQ(Text(factor), std::to_string(c.p));
            EXPECT_EQ(trace.FoundBlock.load(), block);
            EXPECT_EQ(trace.FoundGiants.load(), giants);
        }
        ++seen[stage1 ? 0 : 1];
    }
    EXPECT_GT(seen[0], 2);
    EXPECT_GT(seen[1], 2);
    // the finds are at several places, not all at the stages' ends
    EXPECT_GT(places[0].size(), 1u);
    EXPECT_GT(places[1].size(), 1u);
}

// Stage 1 of one curve looks at `stop` before every kEcmStopSteps ladder
// steps: a whole run takes exactly that many batches per block (the first
// bit of a block is its start), and a stop set while it runs is seen at the
// end of the batch then running.
TEST(EcmStages, StopIsSeenWithinOneBatchOfLadderSteps) {
    std::mt19937_64 rng(128);
    elliptic::TEcmModulus mod;
    elliptic::EcmPrepareModulus(RandomSemiprime(rng, 96), mod);
    elliptic::TEcmPlan plan;
    elliptic::EcmMakePlan(60000, 0, plan);
    std::uint64_t batches = 0;
    for (std::size_t b = 0; b + 1 < plan.Stage1Blocks.size(); ++b) {
        const std::size_t steps = plan.Stage1Blocks[b + 1] - plan.Stage1Blocks[b] - 1;
        batches += (steps + elliptic::kEcmStopSteps - 1) / elliptic::kEcmStopSteps;
    }
    TBigInt factor;
    elliptic::TCurveTrace whole;
    elliptic::EcmRunCurve(mod, plan, 11, nullptr, factor, &whole);
    EXPECT_EQ(whole.Stage1Batches.load(), batches);

    for (const std::uint64_t at : {std::uint64_t(1), std::uint64_t(7), batches / 2}) {
        SCOPED_TRACE(at);
        std::atomic<bool> stop{false};
        elliptic::TCurveTrace trace;
        elliptic::TCurveOutcome outcome = elliptic::coNothing;
        std::thread curve([&] { outcome = elliptic::EcmRunCurve(mod, plan, 11, &stop, factor, &trace); });
        while (trace.Stage1Batches.load() < at) std::this_thread::yield();
        stop = true;   // sequentially consistent: visible before the count below is read
        const std::uint64_t seen = trace.Stage1Batches.load();
        curve.join();
        EXPECT_LE(trace.Stage1Batches.load(), seen + 1);
        // (unless the test's thread was held up until the last batch ran)
        if (seen + 1 < batches) {
            EXPECT_EQ(outcome, elliptic::coStopped);
        }
    }
}

// A stop seen before the first batch, and one set while stage 2 runs.
TEST(EcmStages, StopEndsTheCurveInEitherStage) {
    std::mt19937_64 rng(3);
    elliptic::TEcmModulus mod;
    elliptic::EcmPrepareModulus(RandomSemiprime(rng, 100), mod);
    elliptic::TEcmPlan plan;
    elliptic::EcmMakePlan(500, 50000000, plan);   // stage 2 far longer than stage 1
    TBigInt factor = Big("7");
    std::atomic<bool> stop{true};
    EXPECT_EQ(elliptic::EcmRunCurve(mod, plan, 10, &stop, factor), elliptic::coStopped);

    stop = false;
    elliptic::TCurveTrace trace;
    elliptic::TCurveOutcome outcome = elliptic::coNothing;
    std::thread curve([&] { outcome = elliptic::EcmRunCurve(mod, plan, 10, &stop, factor, &trace); });
    while (trace.Stage2Batches.load() == 0) std::this_thread::yield();
    stop = true;
    curve.join();
    EXPECT_EQ(outcome, elliptic::coStopped);
    EXPECT_GT(trace.Stage1Batches.load(), 0u);
    EXPECT_LT(trace.Stage2Batches.load(), (plan.GiantStart.size() - 1) / 64);
    EXPECT_EQ(Text(factor), "7");
}

}  // namespace
