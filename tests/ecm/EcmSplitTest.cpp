// The splitter: both request forms, factors found on the pool, nothing
// found within a budget, aborts in stage 1, in stage 2 and while a plan is
// made, two splitters at once. After every call no thread of the splitter
// is left (the process's thread count is back where it was) and, under the
// sanitizer build, no memory.
#include <gmp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ecm/EcmLanes.h"
#include "ecm/EcmSchedule.h"
#include "ecm/EcmSplit.h"
#include "tests/ecm/EcmTestSupport.h"
#include "tests/support/ThreadCount.h"

namespace {

using namespace ecmtest;
using Clock = std::chrono::steady_clock;

using namespace testthreads;

struct TRecordingHost : TSplitHost {
    std::function<bool(const TSplitProgress&)> answer = [](const TSplitProgress&) { return false; };
    std::vector<TSplitProgress> seen;
    std::thread::id caller = std::this_thread::get_id();
    bool otherThread = false;
    Clock::duration longestGap{0};
    Clock::time_point last = Clock::now();

    bool Checkpoint(const TSplitProgress& progress) override {
        if (std::this_thread::get_id() != caller) otherThread = true;
        const Clock::time_point now = Clock::now();
        longestGap = std::max(longestGap, now - last);
        last = now;
        seen.push_back(progress);
        return answer(progress);
    }
};

// p (a prime of pBits) times a prime of qBits.
Mpz Product(std::mt19937_64& rng, unsigned pBits, unsigned qBits, Mpz* p = nullptr) {
    Mpz a, b, n;
    RandomPrime(rng, pBits, a.v);
    RandomPrime(rng, qBits, b.v);
    mpz_mul(n.v, a.v, b.v);
    if (p) *p = a;
    return n;
}

TEST(EcmSplit, BothRequestFormsFindAFactorOnThePool) {
    std::mt19937_64 rng(570);
    for (const std::uint32_t threads : {1u, 4u})
    for (const bool lanes : {false, true}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, lanes " << lanes);
        const Mpz n = Product(rng, 40, 160);   // a 12-13 digit prime: the first level finds it
        const int before = BaselineThreads();
        for (int form = 0; form < 2; ++form) {
            TRecordingHost host;
            TBigInt factor;
            TEcmRequest request = form == 0 ? EcmRequestCurves(400, 2000, threads) : EcmRequestDigits(15, 0, threads);
            request.Seed = 1 + form;
            request.Lanes = lanes;
            EXPECT_EQ(EcmSplit(ToBig(n.v), request, host, factor), spFactor);
            EXPECT_TRUE(ProperDivisor(factor, n));
            EXPECT_FALSE(host.otherThread);
            ASSERT_FALSE(host.seen.empty());
            EXPECT_EQ(host.seen.front().Stage, TSplitProgress::stCurves);
            EXPECT_EQ(host.seen.front().Digits, mpz_sizeinbase(n.v, 10) - (Mpz(n).str().size() != mpz_sizeinbase(n.v, 10)));
            EXPECT_TRUE(ThreadsBackTo(before));
        }
    }
}

// The digits request on many threads runs the model's bounds for its curves
// in flight (a much lower B1 than the table's), and still finds what those
// bounds reach: N = p Q with p near 2^20, whose group orders under the
// level's sigmas are counted; p is found exactly when one of the level's
// curves has an order smooth enough for the level's bounds.
TEST(EcmSplit, DigitsRequestOnManyThreadsFindsWhatItsBoundsReach) {
    std::mt19937_64 rng(120);
    int found = 0;
    for (const bool lanes : {false, true})
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t threads = 16;
        const bool inLanes = lanes && elliptic::EcmHasIfma();
        const elliptic::TEcmLevel level = elliptic::EcmLevelFor(15, threads * (inLanes ? 8 : 1));
        ASSERT_LT(level.B1, elliptic::EcmLevels()[0].B1);
        Mpz p, q, n;
        RandomPrime(rng, 20, p.v);
        RandomPrime(rng, 160, q.v);
        mpz_mul(n.v, p.v, q.v);
        const TPointCounter counter(mpz_get_ui(p.v));
        const std::uint64_t seed = 1000 + i;
        bool reached = false, unclear = false;
        for (std::uint64_t c = 0; c < level.Curves && !reached; ++c) {
            const std::uint64_t order = counter.Order(EcmSigma(seed, 0, c));
            const TKind kind = order ? Classify(order, level.B1, level.B2) : kSmooth;   // 0: the setup finds p
            reached = kind == kSmooth || kind == kOneStage2Prime;
            unclear = unclear || kind == kUnclear;
        }
        if (!reached && unclear) continue;
        SCOPED_TRACE(::testing::Message() << "p " << p.str() << ", lanes " << inLanes << ", B1 " << level.B1);
        const int before = BaselineThreads();
        TRecordingHost host;
        TEcmRequest request = EcmRequestDigits(15, 0, threads);
        request.Seed = seed;
        request.Lanes = lanes;
        TBigInt factor;
        const TSplitOutcome outcome = EcmSplit(ToBig(n.v), request, host, factor);
        EXPECT_EQ(outcome, reached ? spFactor : spNothing);
        if (outcome == spFactor) {
            EXPECT_EQ(Text(factor), p.str());
            ++found;
        }
        ASSERT_FALSE(host.seen.empty());
        EXPECT_EQ(host.seen.back().B1, level.B1) << "the model's B1 for " << threads << " threads";
        EXPECT_TRUE(ThreadsBackTo(before));
    }
    EXPECT_GT(found, 0);
}

TEST(EcmSplit, NothingWithinTheCurvesOrTheTime) {
    std::mt19937_64 rng(276);
    const Mpz n = Product(rng, 120, 130);   // two 37-digit primes: out of reach
    const int before = BaselineThreads();
    {
        TRecordingHost host;
        TBigInt factor = Big("7");
        TEcmRequest request = EcmRequestCurves(12, 2000, 3);
        request.Seed = 5;
        EXPECT_EQ(EcmSplit(ToBig(n.v), request, host, factor), spNothing);
        EXPECT_EQ(Text(factor), "7");
        for (const TSplitProgress& p : host.seen) {
            EXPECT_EQ(p.B1, 2000u);
            EXPECT_LE(p.Curves, 12u);
        }
    }
    {
        // The whole 35-digit schedule is hours; a quarter second ends it in
        // the first levels.
        TRecordingHost host;
        TBigInt factor = Big("7");
        EXPECT_EQ(EcmSplit(ToBig(n.v), EcmRequestDigits(35, 0.25, 2), host, factor), spNothing);
        EXPECT_EQ(Text(factor), "7");
        ASSERT_FALSE(host.seen.empty());
        // within the first three levels: the 30-digit one's B1 is near 200000 for any width
        EXPECT_LE(host.seen.back().B1, 100000u);
    }
    EXPECT_TRUE(ThreadsBackTo(before));
}

// A checkpoint answering true ends the call with spAborted, whatever the
// workers are doing; trace tells which stage they were in.
struct TAbortCase {
    const char* name;
    std::uint64_t B1, B2;
    std::function<bool(const elliptic::TCurveTrace&)> abortWhen;
};

TEST(EcmSplit, AbortEndsEveryWorkerInEitherStage) {
    const TAbortCase cases[] = {
        {"stage 1", 1000000, 1, [](const elliptic::TCurveTrace& t) { return t.Stage1Batches.load() > 2; }},
        {"stage 2", 100, 50000000, [](const elliptic::TCurveTrace& t) { return t.Stage2Batches.load() > 2; }},
        {"making the plan", 100, 400000000, [](const elliptic::TCurveTrace&) { return true; }},
    };
    std::mt19937_64 rng(19);
    const Mpz n = Product(rng, 150, 160);
    for (const bool lanes : {false, true})
    for (const TAbortCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << ", lanes " << lanes);
        const int before = BaselineThreads();
        elliptic::TCurveTrace trace;
        TRecordingHost host;
        int checkpoints = 0;
        host.answer = [&](const TSplitProgress&) { return ++checkpoints > 1 && c.abortWhen(trace); };
        TEcmRequest request = EcmRequestCurves(1000, c.B1, 3);
        request.B2 = c.B2;
        request.Trace = &trace;
        request.Seed = 9;
        request.Lanes = lanes;
        TBigInt factor = Big("7");
        EXPECT_EQ(EcmSplit(ToBig(n.v), request, host, factor), spAborted);
        EXPECT_EQ(Text(factor), "7");
        EXPECT_TRUE(ThreadsBackTo(before));
        EXPECT_EQ(host.seen.back().Curves, 0u) << "no curve was meant to finish";
        const std::uint64_t s1 = trace.Stage1Batches, s2 = trace.Stage2Batches;
        if (c.B2 > 100000000) {
            // stage 1 may have started; the stage-2 table was not done
            EXPECT_EQ(s2, 0u) << "aborted before the table was done";
        }
        if (c.B2 <= c.B1) {
            EXPECT_EQ(s2, 0u);
        }
        // Nothing runs on after the return.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(trace.Stage1Batches.load(), s1);
        EXPECT_EQ(trace.Stage2Batches.load(), s2);
    }
}

// A complete plan is kept for the process: a later call at its bounds makes
// none (with or without the run's cache, which gets a copy) and runs the
// same curves; a call that opts out neither keeps nor takes one, and a plan
// left incomplete by an abort is not kept.
TEST(EcmSplit, PlansKeptForTheProcessServeLaterCalls) {
    std::mt19937_64 rng(7);
    const Mpz n = Product(rng, 34, 150);
    constexpr std::uint64_t B1 = 1777, B2 = 300000;   // bounds no other test asks for
    struct TCall {
        bool keep;
        bool runCache;
        std::uint64_t made;   // plans the call makes
    };
    const TCall calls[] = {{false, false, 1}, {false, false, 1}, {true, false, 1}, {true, false, 0}, {true, true, 0},
                           {false, true, 1}};
    std::vector<std::string> factors;
    EXPECT_FALSE(EcmPlanKept(B1, B2));
    bool kept = false;
    for (const TCall& c : calls) {
        SCOPED_TRACE(::testing::Message() << "keep " << c.keep << ", run's cache " << c.runCache);
        const int before = BaselineThreads();
        elliptic::TCurveTrace trace;
        TRecordingHost host;
        TEcmPlanCache cache;
        // One worker, which makes the plan whole before it runs a curve: with
        // two, a find in the other's stage 1 may stop the table unfinished
        // (so not kept), as it should, on a loaded machine.
        TEcmRequest request = EcmRequestCurves(400, B1, 1);
        request.B2 = B2;
        request.Seed = 11;
        request.Trace = &trace;
        request.KeptPlans = c.keep;
        if (c.runCache) request.Plans = &cache;
        TBigInt factor;
        ASSERT_EQ(EcmSplit(ToBig(n.v), request, host, factor), spFactor);
        EXPECT_EQ(trace.PlansMade.load(), c.made);
        kept = kept || c.keep;
        EXPECT_EQ(EcmPlanKept(B1, B2), kept);
        EXPECT_EQ(cache.Plans.size(), c.runCache ? 1u : 0u);
        factors.push_back(Text(factor));
        EXPECT_TRUE(ThreadsBackTo(before));
    }
    for (std::size_t i = 1; i < factors.size(); ++i) EXPECT_EQ(factors[i], factors[0]) << i;

    // Aborted while the table is sieved: nothing kept under those bounds
    // (on a number whose factors these bounds cannot reach, so that no find
    // in stage 1 comes before the abort).
    TRecordingHost aborting;
    int seen = 0;
    aborting.answer = [&](const TSplitProgress&) { return ++seen > 1; };
    TEcmRequest request = EcmRequestCurves(100, 101, 2);
    request.B2 = 300000000;
    TBigInt factor;
    EXPECT_EQ(EcmSplit(ToBig(Product(rng, 120, 120).v), request, aborting, factor), spAborted);
    EXPECT_FALSE(EcmPlanKept(101, 300000000));
}

TEST(EcmSplit, TwoSplittersAtOnce) {
    std::mt19937_64 rng(2);
    Mpz p[2];
    const Mpz n[2] = {Product(rng, 42, 150, &p[0]), Product(rng, 44, 170, &p[1])};
    const int before = BaselineThreads();
    TSplitOutcome outcome[2] = {spNothing, spNothing};
    TBigInt factor[2];
    std::thread callers[2];
    for (int i = 0; i < 2; ++i) {
        callers[i] = std::thread([&, i] {
            TRecordingHost host;
            TEcmRequest request = EcmRequestCurves(1000, 2000, 3);
            request.Seed = 100 + i;
            request.Lanes = i == 1;   // one on the lanes, one a curve at a time
            outcome[i] = EcmSplit(ToBig(n[i].v), request, host, factor[i]);
        });
    }
    for (std::thread& t : callers) t.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(outcome[i], spFactor);
        EXPECT_TRUE(ProperDivisor(factor[i], n[i]));
    }
    EXPECT_TRUE(ThreadsBackTo(before));
}

// Checkpoints keep coming while the workers are busy (a long stage 1 here).
// The bound is loose: the 50 ms the contract asks for, with room for a
// loaded machine; a splitter that checkpointed only between curves or levels
// would show gaps of seconds.
TEST(EcmSplit, CheckpointsKeepComingDuringLongCurves) {
    std::mt19937_64 rng(7);
    const Mpz n = Product(rng, 150, 160);
    TRecordingHost host;
    const Clock::time_point start = Clock::now();
    host.answer = [&](const TSplitProgress&) { return Clock::now() - start > std::chrono::milliseconds(600); };
    TBigInt factor;
    EXPECT_EQ(EcmSplit(ToBig(n.v), EcmRequestCurves(100, 3000000, 2), host, factor), spAborted);
    EXPECT_GE(host.seen.size(), 5u);
    EXPECT_LT(host.longestGap, std::chrono::milliseconds(300));
}

TEST(EcmSplit, SigmasAreSpreadAndReproducible) {
    EXPECT_EQ(EcmSigma(1, 0, 0), EcmSigma(1, 0, 0));
    EXPECT_NE(EcmSigma(1, 0, 0), EcmSigma(1, 0, 1));
    EXPECT_NE(EcmSigma(1, 0, 0), EcmSigma(1, 1, 0));
    EXPECT_NE(EcmSigma(1, 0, 0), EcmSigma(2, 0, 0));
    for (std::uint64_t i = 0; i < 1000; ++i) EXPECT_GE(EcmSigma(3, 0, i), 6u);
}

TEST(EcmSplit, RequestOfNeitherFormIsRefused) {
    TRecordingHost host;
    TBigInt factor;
    EXPECT_THROW(EcmSplit(Big("1000000016000000063"), TEcmRequest{}, host, factor), std::invalid_argument);
}

TEST(EcmSchedule, LevelsFollowTheTableUpToTheAskedSize) {
    const std::vector<elliptic::TEcmLevel> all = elliptic::EcmLevels();
    ASSERT_EQ(all.size(), 5u);
    const std::uint64_t b1[] = {2000, 11000, 50000, 250000, 1000000};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].Digits, 15 + 5 * i);
        EXPECT_EQ(all[i].B1, b1[i]);
        EXPECT_EQ(all[i].B2, elliptic::EcmDefaultB2(b1[i]));
        // stage 2 near the time of stage 1: a few hundred times B1
        EXPECT_GT(all[i].B2, 150 * b1[i]);
        EXPECT_LT(all[i].B2, 400 * b1[i]);
    }
    EXPECT_EQ(elliptic::EcmScheduleFor(10).size(), 1u);
    EXPECT_EQ(elliptic::EcmScheduleFor(15).size(), 1u);
    EXPECT_EQ(elliptic::EcmScheduleFor(16).size(), 2u);
    EXPECT_EQ(elliptic::EcmScheduleFor(25).size(), 3u);
    EXPECT_EQ(elliptic::EcmScheduleFor(60).size(), 5u);
}

}  // namespace
