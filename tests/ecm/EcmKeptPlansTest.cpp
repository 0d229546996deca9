// The process's store of curve plans under a small cap: calls at a run of
// bounds of several sizes, some taken again (a use), checked step by step
// against a model of the store (least recently used out first, until the
// new plan fits; a plan above half the cap not kept), the byte count within
// the cap and equal to the sizes of the plans kept.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "ecm/EcmSplit.h"
#include "ecm/EcmStages.h"
#include "tests/ecm/EcmTestSupport.h"

namespace {

using namespace ecmtest;

struct TQuietHost : TSplitHost {
    bool Checkpoint(const TSplitProgress&) override { return false; }
};

// Sets the store's cap for the scope, emptying it first; the cap before
// comes back at the end (emptied again).
struct TStoreCap {
    std::size_t before;
    explicit TStoreCap(std::size_t cap) : before(EcmSetKeptPlanCap(0)) { EcmSetKeptPlanCap(cap); }
    ~TStoreCap() {
        EcmSetKeptPlanCap(0);
        EcmSetKeptPlanCap(before);
    }
};

// One curve at (B1, 20 B1) on one thread: worker 0 makes the whole plan
// before its curve, so the plan is complete and kept. Returns the plans made
// (0: taken from the store).
std::uint64_t RunAt(const TBigInt& n, std::uint64_t B1) {
    elliptic::TCurveTrace trace;
    TEcmRequest request = EcmRequestCurves(1, B1, 1);
    request.B2 = 20 * B1;
    request.Seed = 5;
    request.Lanes = false;
    request.Trace = &trace;
    TQuietHost host;
    TBigInt factor;
    EXPECT_NE(EcmSplit(n, request, host, factor), spAborted);
    return trace.PlansMade.load();
}

struct TModelEntry {
    std::uint64_t B1;
    std::size_t bytes;
    std::uint64_t used;
};

TEST(EcmKeptPlans, LeastRecentlyUsedGoFirstAndTheBytesStayWithinTheCap) {
    std::mt19937_64 rng(31);
    const TBigInt big = RandomSemiprime(rng, 100);   // no curve at these bounds finds a 30-digit prime

    // bounds no other test asks for; plans of about 1x, 1.6x and 2.8x the first
    const std::uint64_t bounds[] = {3001, 3011, 3019, 3023, 3037, 4999, 5003, 9001};
    std::vector<std::size_t> size;
    for (const std::uint64_t B1 : bounds) {
        TStoreCap alone(std::size_t(64) << 20);
        ASSERT_EQ(RunAt(big, B1), 1u);
        ASSERT_EQ(EcmKeptPlanCount(), 1u);
        size.push_back(EcmKeptPlanBytes());
        ASSERT_GT(size.back(), 0u);
    }
    auto sizeOf = [&](std::uint64_t B1) { return size[std::find(std::begin(bounds), std::end(bounds), B1) - bounds]; };

    // room for three of the small plans, not four; the largest above half
    const std::size_t cap = sizeOf(3001) + sizeOf(3011) + sizeOf(3019) + sizeOf(3001) / 2;
    ASSERT_GT(sizeOf(9001), cap / 2);
    ASSERT_LE(sizeOf(4999), cap / 2);
    TStoreCap small(cap);
    std::vector<TModelEntry> model;
    std::uint64_t clock = 0;
    int evictedTwo = 0, refused = 0, usedKept = 0;
    const std::uint64_t calls[] = {3001, 3011, 3019, 3001, 3023, 3037, 3001, 4999, 3011, 9001, 3019, 5003, 3001, 3023};
    for (const std::uint64_t B1 : calls) {
        SCOPED_TRACE(::testing::Message() << "call at B1 " << B1);
        auto hit = std::find_if(model.begin(), model.end(), [B1](const TModelEntry& e) { return e.B1 == B1; });
        const bool inModel = hit != model.end();
        if (inModel) {
            hit->used = ++clock;
            ++usedKept;
        } else if (sizeOf(B1) <= cap / 2) {
            std::size_t total = 0;
            for (const TModelEntry& e : model) total += e.bytes;
            int evicted = 0;
            while (total + sizeOf(B1) > cap) {
                auto oldest = std::min_element(model.begin(), model.end(),
                                               [](const TModelEntry& a, const TModelEntry& b) { return a.used < b.used; });
                total -= oldest->bytes;
                model.erase(oldest);
                ++evicted;
            }
            evictedTwo += evicted >= 2;
            model.push_back({B1, sizeOf(B1), ++clock});
        } else {
            ++refused;
        }
        EXPECT_EQ(RunAt(big, B1), inModel ? 0u : 1u);

        std::size_t total = 0;
        for (const TModelEntry& e : model) total += e.bytes;
        EXPECT_EQ(EcmKeptPlanCount(), model.size());
        EXPECT_EQ(EcmKeptPlanBytes(), total);
        EXPECT_LE(EcmKeptPlanBytes(), cap);
        for (const std::uint64_t b : bounds) {
            const bool kept = std::any_of(model.begin(), model.end(), [b](const TModelEntry& e) { return e.B1 == b; });
            EXPECT_EQ(EcmPlanKept(b, 20 * b), kept) << "plan at B1 " << b;
        }
    }
    // the run took every path: a used plan kept over older ones, two out for
    // one in, a plan too large for the store
    EXPECT_GE(usedKept, 2);
    EXPECT_GE(evictedTwo, 1);
    EXPECT_EQ(refused, 1);

    // a lower cap sends the least recently used out at once
    const std::size_t lower = sizeOf(3023) + sizeOf(3001);   // the last two calls
    EcmSetKeptPlanCap(lower);
    EXPECT_EQ(EcmKeptPlanCount(), 2u);
    EXPECT_TRUE(EcmPlanKept(3001, 20 * 3001));
    EXPECT_TRUE(EcmPlanKept(3023, 20 * 3023));
    EXPECT_EQ(EcmKeptPlanBytes(), lower);
}

// Three plans that fill the cap exactly are all kept; a byte less and the
// oldest goes for the third.
TEST(EcmKeptPlans, ThePlansThatFillTheCapExactlyStay) {
    std::mt19937_64 rng(32);
    const TBigInt big = RandomSemiprime(rng, 100);
    const std::uint64_t bounds[] = {3041, 3049, 3061};
    std::size_t sum = 0;
    for (const std::uint64_t B1 : bounds) {
        TStoreCap alone(std::size_t(64) << 20);
        ASSERT_EQ(RunAt(big, B1), 1u);
        sum += EcmKeptPlanBytes();
    }
    for (const std::size_t cap : {sum, sum - 1}) {
        SCOPED_TRACE(::testing::Message() << "cap " << cap << " for plans of " << sum << " bytes");
        TStoreCap exact(cap);
        for (const std::uint64_t B1 : bounds) ASSERT_EQ(RunAt(big, B1), 1u);
        EXPECT_EQ(EcmPlanKept(3041, 20 * 3041), cap == sum);
        EXPECT_TRUE(EcmPlanKept(3049, 20 * 3049));
        EXPECT_TRUE(EcmPlanKept(3061, 20 * 3061));
        EXPECT_EQ(EcmKeptPlanCount(), cap == sum ? 3u : 2u);
        EXPECT_LE(EcmKeptPlanBytes(), cap);
    }
}

}  // namespace
