// The eight-lane engines, AVX-512 IFMA and the portable twin: the lane
// product against GMP at every lane limb count, moduli at the limb
// boundaries, and whole curves in lanes against the one-curve path (the
// same sigma must give the same outcome and factor, stage by stage).
#include <gmp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "ecm/EcmLanes.h"
#include "tests/ecm/EcmTestSupport.h"

namespace {

using namespace ecmtest;

struct TEngineCase {
    const char* name;
    const elliptic::TLaneEngine* (*get)();
};

const elliptic::TLaneEngine* Portable() { return &elliptic::PortableLaneEngine(); }
const elliptic::TLaneEngine* Ifma() { return elliptic::EcmHasIfma() ? &elliptic::IfmaLaneEngine() : nullptr; }

class EcmLanes : public ::testing::TestWithParam<TEngineCase> {
protected:
    const elliptic::TLaneEngine* engine = nullptr;
    void SetUp() override {
        engine = GetParam().get();
        if (!engine) GTEST_SKIP() << "this processor has no AVX-512 IFMA";
    }
};

void SplitLimbs52(const mpz_t x, std::size_t L, std::uint64_t* lanes, std::size_t k) {
    Mpz t;
    mpz_set(t.v, x);
    for (std::size_t j = 0; j < L; ++j) {
        lanes[8 * j + k] = mpz_get_ui(t.v) & elliptic::kLaneMask;
        mpz_fdiv_q_2exp(t.v, t.v, 52);
    }
}

void JoinLimbs52(const std::uint64_t* lanes, std::size_t L, std::size_t k, mpz_t x) {
    mpz_set_ui(x, 0);
    for (std::size_t j = L; j-- > 0;) {
        mpz_mul_2exp(x, x, 52);
        mpz_add_ui(x, x, lanes[8 * j + k]);
    }
}

TEST_P(EcmLanes, ProductMatchesGmpAtEveryLimbCount) {
    std::mt19937_64 rng(52);
    for (std::size_t L = 1; L <= elliptic::kLaneMaxLimbs; ++L) {
        for (const unsigned bits : {unsigned(52 * L), unsigned(52 * L - 1), unsigned(52 * (L - 1) + 2)}) {
            if (bits < 3) continue;
            SCOPED_TRACE(::testing::Message() << L << " limbs, modulus of " << bits << " bits");
            Mpz m, R, Rinv, a[8], b[8], want, got;
            RandomBits(rng, bits, m.v, true);
            mpz_set_ui(R.v, 1);
            mpz_mul_2exp(R.v, R.v, 52 * L);
            ASSERT_TRUE(mpz_invert(Rinv.v, R.v, m.v));
            elliptic::TLaneLadder s;
            s.L = L;
            const Limb m0 = mpz_getlimbn(m.v, 0);
            s.mInv = biglimbs::MontInverseLimb(m0) & elliptic::kLaneMask;
            std::uint64_t A[elliptic::kLaneMaxLimbs * 8], B[elliptic::kLaneMaxLimbs * 8], r[elliptic::kLaneMaxLimbs * 8];
            for (int round = 0; round < 40; ++round) {
                for (std::size_t k = 0; k < 8; ++k) {
                    SplitLimbs52(m.v, L, s.m, k);
                    // the edges: 0, 1, m - 1 and random residues
                    const int pick = int(rng() % 6);
                    if (pick == 0) mpz_set_ui(a[k].v, 0);
                    else if (pick == 1) mpz_sub_ui(a[k].v, m.v, 1);
                    else RandomBelow(rng, m.v, a[k].v);
                    if (rng() % 6 == 0) mpz_sub_ui(b[k].v, m.v, 1);
                    else RandomBelow(rng, m.v, b[k].v);
                    SplitLimbs52(a[k].v, L, A, k);
                    SplitLimbs52(b[k].v, L, B, k);
                }
                engine->Mul[L](r, A, B, s);
                for (std::size_t k = 0; k < 8; ++k) {
                    mpz_mul(want.v, a[k].v, b[k].v);
                    mpz_mul(want.v, want.v, Rinv.v);
                    mpz_mod(want.v, want.v, m.v);
                    JoinLimbs52(r, L, k, got.v);
                    ASSERT_EQ(mpz_cmp(got.v, want.v), 0) << "lane " << k << " round " << round;
                    for (std::size_t j = 0; j < L; ++j) ASSERT_LE(r[8 * j + k], elliptic::kLaneMask);
                }
            }
        }
    }
}

// N = p Q with p of 28-36 bits: at these bounds some curves find p in stage
// 1, some in stage 2, most not at all; the lanes must agree with the
// one-curve path on each.
TEST_P(EcmLanes, CurvesInLanesAgreeWithOneCurveAtATime) {
    std::mt19937_64 rng(8);
    elliptic::TEcmPlan small, blocks, wide;
    elliptic::EcmMakePlan(2000, 100000, small);
    elliptic::EcmMakePlan(40000, 100000, blocks);   // stage 1 in several blocks
    elliptic::EcmMakePlan(2000, 1000000, wide);     // stage 2 in many chunks
    wide.GiantChunk = 5;
    ASSERT_GT(blocks.Stage1Blocks.size(), 3u);
    ASSERT_GT(wide.GiantStart.size() - 1, 20 * wide.GiantChunk);
    int seen[4] = {};
    for (const unsigned bits : {40u, 100u, 104u, 105u, 200u, 300u, 400u, 520u}) {
        for (const elliptic::TEcmPlan* plan : {&small, &blocks, &wide}) {
            if (plan == &blocks && bits % 3) continue;   // the long plans on a few sizes
            if (plan == &wide && bits != 104 && bits != 400) continue;
            SCOPED_TRACE(::testing::Message() << "N of " << bits << " bits, B1 " << plan->B1);
            Mpz p, Q, N;
            RandomPrime(rng, 28 + unsigned(rng() % 9), p.v);
            RandomPrime(rng, bits - unsigned(mpz_sizeinbase(p.v, 2)), Q.v);
            mpz_mul(N.v, p.v, Q.v);
            elliptic::TEcmModulus mod;
            elliptic::EcmPrepareModulus(ToBig(N.v), mod);
            ASSERT_GT(elliptic::EcmLaneLimbs(mod), 0u);
            const std::size_t count = 1 + rng() % 8;
            std::uint64_t sigmas[8];
            for (std::size_t k = 0; k < count; ++k) sigmas[k] = 6 + (rng() >> 20);
            elliptic::TCurveOutcome outcomes[8];
            TBigInt factors[8];
            for (TBigInt& f : factors) f = Big("7");
            elliptic::EcmRunCurvesInLanes(mod, *plan, sigmas, count, *engine, nullptr, outcomes, factors);
            for (std::size_t k = 0; k < count; ++k) {
                TBigInt want = Big("7");
                const elliptic::TCurveOutcome expected = elliptic::EcmRunCurve(mod, *plan, sigmas[k], nullptr, want);
                EXPECT_EQ(outcomes[k], expected) << "sigma " << sigmas[k];
                EXPECT_EQ(Text(factors[k]), Text(want)) << "sigma " << sigmas[k];
                ++seen[expected];
            }
            // Ending at the first factor: the lanes that ran on agree, the
            // rest stopped, and a factor is found when any lane finds one.
            elliptic::TCurveOutcome first[8];
            TBigInt firstFactors[8];
            elliptic::EcmRunCurvesInLanes(mod, *plan, sigmas, count, *engine, nullptr, first, firstFactors, nullptr,
                                          true);
            bool anyFull = false, anyFirst = false;
            for (std::size_t k = 0; k < count; ++k) {
                anyFull = anyFull || outcomes[k] == elliptic::coStage1 || outcomes[k] == elliptic::coStage2;
                if (first[k] == elliptic::coStopped) continue;
                EXPECT_EQ(first[k], outcomes[k]) << "sigma " << sigmas[k];
                if (first[k] != elliptic::coNothing) {
                    EXPECT_EQ(Text(firstFactors[k]), Text(factors[k]));
                }
                anyFirst = anyFirst || first[k] != elliptic::coNothing;
            }
            EXPECT_EQ(anyFirst, anyFull);
        }
    }
    // The cases exercised all three endings.
    EXPECT_GT(seen[elliptic::coNothing], 0);
    EXPECT_GT(seen[elliptic::coStage1], 0);
    EXPECT_GT(seen[elliptic::coStage2], 0);
}

TEST_P(EcmLanes, StopEndsEveryLane) {
    Mpz N;
    mpz_set_str(N.v, "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000003", 10);
    elliptic::TEcmModulus mod;
    elliptic::EcmPrepareModulus(ToBig(N.v), mod);
    elliptic::TEcmPlan plan;
    elliptic::EcmMakePlan(100000, 0, plan);
    std::atomic<bool> stop{true};
    const std::uint64_t sigmas[8] = {6, 7, 8, 9, 10, 11, 12, 13};
    elliptic::TCurveOutcome outcomes[8];
    TBigInt factors[8];
    elliptic::EcmRunCurvesInLanes(mod, plan, sigmas, 8, *engine, &stop, outcomes, factors);
    for (const auto o : outcomes) EXPECT_EQ(o, elliptic::coStopped);
}

// Stage 1 looks at `stop` before every kEcmLaneStopSteps ladder steps: a
// whole run takes exactly that many batches per block, and a stop set while
// it runs (here once a few batches are done) is seen at the end of the batch
// then running, never later.
TEST_P(EcmLanes, StopIsSeenWithinOneBatchOfLadderSteps) {
    std::mt19937_64 rng(64);
    elliptic::TEcmModulus mod;
    elliptic::EcmPrepareModulus(RandomSemiprime(rng, 96), mod);
    elliptic::TEcmPlan plan;
    elliptic::EcmMakePlan(20000, 0, plan);
    std::uint64_t batches = 0;
    for (std::size_t b = 0; b + 1 < plan.Stage1Blocks.size(); ++b) {
        const std::size_t steps = plan.Stage1Blocks[b + 1] - plan.Stage1Blocks[b];
        batches += (steps + elliptic::kEcmLaneStopSteps - 1) / elliptic::kEcmLaneStopSteps;
    }
    const std::uint64_t sigmas[8] = {6, 7, 8, 9, 10, 11, 12, 13};
    elliptic::TCurveOutcome outcomes[8];
    TBigInt factors[8];
    elliptic::TCurveTrace whole;
    elliptic::EcmRunCurvesInLanes(mod, plan, sigmas, 8, *engine, nullptr, outcomes, factors, &whole);
    EXPECT_EQ(whole.Stage1Batches.load(), batches);

    for (const std::uint64_t at : {std::uint64_t(1), std::uint64_t(5), batches / 2}) {
        SCOPED_TRACE(at);
        std::atomic<bool> stop{false};
        elliptic::TCurveTrace trace;
        std::thread curves([&] {
            elliptic::EcmRunCurvesInLanes(mod, plan, sigmas, 8, *engine, &stop, outcomes, factors, &trace);
        });
        while (trace.Stage1Batches.load() < at) std::this_thread::yield();
        stop = true;   // sequentially consistent: visible before the count below is read
        const std::uint64_t seen = trace.Stage1Batches.load();
        curves.join();
        EXPECT_LE(trace.Stage1Batches.load(), seen + 1);
        // (unless the test's thread was held up until the last batch ran)
        if (seen + 1 < batches) {
            for (const auto o : outcomes) EXPECT_EQ(o, elliptic::coStopped);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, EcmLanes, ::testing::Values(TEngineCase{"portable", Portable}, TEngineCase{"ifma", Ifma}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
