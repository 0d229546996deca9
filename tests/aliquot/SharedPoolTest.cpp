// Both splitters on one pool of the run's: one call after another (curves,
// sieve, curves, sieve) on the same threads, an abort in the middle of a
// call leaving the pool idle for the next, the curves' kept plans (consulted,
// and the same curves as a plan made afresh; an incomplete plan not kept),
// and whole fast runs against the reference sequences on threads that are
// the same from the first split to the last and gone at the end. Threaded:
// also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "aliquot/FactorPlan.h"
#include "aliquot/Sequence.h"
#include "ecm/EcmSchedule.h"
#include "ecm/EcmSplit.h"
#include "qs/QsSplit.h"
#include "tests/aliquot/EngineSupport.h"
#include "tests/support/ThreadCount.h"

namespace {

using namespace std::chrono_literals;

std::set<int> ThreadIds() {
    std::set<int> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ids.insert(std::atoi(entry->d_name));
        closedir(dir);
    }
    return ids;
}

using namespace testthreads;

// Notes the most threads seen at a checkpoint; answers as told.
struct TCountingHost : TSplitHost {
    std::function<bool(const TSplitProgress&)> answer = [](const TSplitProgress&) { return false; };
    int most = 0;
    int checkpoints = 0;
    bool Checkpoint(const TSplitProgress& progress) override {
        ++checkpoints;
        most = std::max(most, ThreadCount());
        return answer(progress);
    }
};

Mpz Product(const Mpz& a, const Mpz& b) {
    Mpz n;
    mpz_mul(n.v, a.v, b.v);
    return n;
}

// The pool is idle: its batch has ended, so a new one of every worker runs.
::testing::AssertionResult Idle(TWorkerPool& pool) {
    try {
        std::atomic<std::uint32_t> ran{0};
        pool.Run(pool.Size(), [&](std::uint32_t) { ran.fetch_add(1); });
        pool.Wait();
        if (ran.load() != pool.Size()) return ::testing::AssertionFailure() << ran.load() << " jobs ran";
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << e.what();
    }
    return ::testing::AssertionSuccess();
}

TEcmRequest Curves(std::uint64_t count, std::uint64_t B1, std::uint32_t threads, TWorkerPool* pool) {
    TEcmRequest request = EcmRequestCurves(count, B1, threads);
    request.Pool = pool;
    request.Seed = 11;
    return request;
}

}  // namespace

// Curves, sieve, curves, sieve on one pool of four: every call splits its
// piece, no call starts a thread beyond the pool's, and after each the pool
// is idle.
TEST(SharedPool, BothSplittersOneAfterAnotherOnOnePool) {
    std::mt19937_64 rng(387);
    const int before = BaselineThreads();
    {
        TWorkerPool pool(4);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const Mpz curvePiece = Product(RandomPrimeAbove10000(rng, 12), RandomPrimeAbove10000(rng, 45));
            const Mpz sievePiece = Product(RandomPrimeAbove10000(rng, 20), RandomPrimeAbove10000(rng, 21));
            TCountingHost host;
            TBigInt factor;
            ASSERT_EQ(EcmSplit(ToBig(curvePiece.v), Curves(400, 2000, 4, &pool), host, factor), spFactor);
            EXPECT_TRUE(ProperDivisor(factor, curvePiece));
            EXPECT_TRUE(Idle(pool));
            TQsRequest sieve;
            sieve.Threads = 8;   // more than the pool has: the pool's four
            sieve.Pool = &pool;
            TQsReport report;
            ASSERT_EQ(QsSplit(ToBig(sievePiece.v), sieve, host, factor, &report, nullptr), spFactor);
            EXPECT_TRUE(ProperDivisor(factor, sievePiece));
            EXPECT_EQ(report.Threads, 4u);
            EXPECT_TRUE(Idle(pool));
            EXPECT_GT(host.checkpoints, 0);
            EXPECT_LE(host.most, before + 4) << "a thread beside the pool's";
        }
    }
    EXPECT_TRUE(ThreadsBackTo(before));
}

// An abort in the middle of each splitter's call (stage 1 of long curves; the
// sieve with some relations): spAborted, nothing of the call runs on, and
// the same pool then serves both again.
TEST(SharedPool, AnAbortMidCallLeavesThePoolIdleForTheNext) {
    std::mt19937_64 rng(570);
    TWorkerPool pool(3);
    const Mpz far = Product(RandomPrimeAbove10000(rng, 40), RandomPrimeAbove10000(rng, 41));
    {
        elliptic::TCurveTrace trace;
        TCountingHost host;
        host.answer = [&](const TSplitProgress&) { return trace.Stage1Batches.load() > 3; };
        TEcmRequest request = Curves(100, 3000000, 3, &pool);
        request.Trace = &trace;
        TBigInt factor = ToBig(Mpz("7").v);
        EXPECT_EQ(EcmSplit(ToBig(far.v), request, host, factor), spAborted);
        EXPECT_EQ(Mpz(factor).str(), "7");
        const std::uint64_t batches = trace.Stage1Batches.load();
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(trace.Stage1Batches.load(), batches) << "a curve ran on after the return";
        EXPECT_TRUE(Idle(pool));
    }
    {
        TCountingHost host;
        host.answer = [](const TSplitProgress& p) {
            return p.Stage == TSplitProgress::stSieve && p.RelationsNeeded > 0 && p.Relations * 4 >= p.RelationsNeeded;
        };
        TQsRequest sieve;
        sieve.Pool = &pool;
        TBigInt factor = ToBig(Mpz("7").v);
        const Mpz piece = Product(RandomPrimeAbove10000(rng, 25), RandomPrimeAbove10000(rng, 25));
        EXPECT_EQ(QsSplit(ToBig(piece.v), sieve, host, factor), spAborted);
        EXPECT_EQ(Mpz(factor).str(), "7");
        EXPECT_TRUE(Idle(pool));
    }
    const Mpz curvePiece = Product(RandomPrimeAbove10000(rng, 12), RandomPrimeAbove10000(rng, 40));
    const Mpz sievePiece = Product(RandomPrimeAbove10000(rng, 19), RandomPrimeAbove10000(rng, 20));
    TCountingHost host;
    TBigInt factor;
    EXPECT_EQ(EcmSplit(ToBig(curvePiece.v), Curves(400, 2000, 3, &pool), host, factor), spFactor);
    EXPECT_TRUE(ProperDivisor(factor, curvePiece));
    TQsRequest sieve;
    sieve.Pool = &pool;
    EXPECT_EQ(QsSplit(ToBig(sievePiece.v), sieve, host, factor), spFactor);
    EXPECT_TRUE(ProperDivisor(factor, sievePiece));
}

// A host whose checkpoint throws in the middle of a call (a front end's
// error): the exception leaves the splitter, and on its way out the call
// ends its jobs, so the pool is idle and nothing of the call runs on (its
// state is gone with its frame; the sanitizer builds would see a job that
// outlived it).
TEST(SharedPool, AnExceptionFromTheHostLeavesThePoolIdle) {
    std::mt19937_64 rng(1248);
    TWorkerPool pool(3);
    const Mpz far = Product(RandomPrimeAbove10000(rng, 40), RandomPrimeAbove10000(rng, 41));
    struct TFrontEndError {};
    for (int round = 0; round < 2; ++round) {
        elliptic::TCurveTrace trace;
        TCountingHost host;
        host.answer = [&](const TSplitProgress&) -> bool {
            if (trace.Stage1Batches.load() > 3) throw TFrontEndError{};
            return false;
        };
        TEcmRequest request = Curves(100, 3000000, 3, &pool);
        request.Trace = &trace;
        TBigInt factor;
        EXPECT_THROW(EcmSplit(ToBig(far.v), request, host, factor), TFrontEndError);
        const std::uint64_t batches = trace.Stage1Batches.load();
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(trace.Stage1Batches.load(), batches) << "a curve ran on after the exception";
        EXPECT_TRUE(Idle(pool));

        TCountingHost sieveHost;
        sieveHost.answer = [](const TSplitProgress& p) -> bool {
            if (p.Stage == TSplitProgress::stSieve && p.Relations > 0) throw TFrontEndError{};
            return false;
        };
        TQsRequest sieve;
        sieve.Pool = &pool;
        const Mpz piece = Product(RandomPrimeAbove10000(rng, 24), RandomPrimeAbove10000(rng, 25));
        EXPECT_THROW(QsSplit(ToBig(piece.v), sieve, sieveHost, factor), TFrontEndError);
        EXPECT_TRUE(Idle(pool));
    }
}

// The kept plans: a level keeps its complete plan under its bounds and a
// later level at those bounds runs the very same curves on it (one thread,
// one seed: the same factor after the same batches); a plan put there is the
// one used (a stage-1 plan of B1 = 2 under the key of B1 = 2000 finds
// nothing); a level aborted while its plan is made keeps none.
TEST(SharedPool, KeptPlansServeLaterLevelsAtTheirBounds) {
    std::mt19937_64 rng(276);
    const Mpz n = Product(RandomPrimeAbove10000(rng, 12), RandomPrimeAbove10000(rng, 40));
    const auto key = std::make_pair(std::uint64_t(2000), elliptic::EcmDefaultB2(2000));
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "run's pool" : "threads of its own");
        TWorkerPool pool(2);
        TEcmPlanCache plans;
        std::vector<std::string> factors;
        std::vector<std::uint64_t> batches;
        for (int call = 0; call < 3; ++call) {
            elliptic::TCurveTrace trace;
            TCountingHost host;
            TEcmRequest request = Curves(400, 2000, 1, shared ? &pool : nullptr);
            request.Plans = call == 0 ? nullptr : &plans;   // call 0: no cache; 1 makes and keeps; 2 reuses
            request.Trace = &trace;
            TBigInt factor;
            ASSERT_EQ(EcmSplit(ToBig(n.v), request, host, factor), spFactor) << call;
            factors.push_back(Mpz(factor).str());
            batches.push_back(trace.Stage1Batches.load() * 1000003 + trace.Stage2Batches.load());
            EXPECT_EQ(plans.Plans.size(), call == 0 ? 0u : 1u);
        }
        EXPECT_EQ(factors[1], factors[0]);
        EXPECT_EQ(factors[2], factors[0]);
        EXPECT_EQ(batches[1], batches[0]);
        EXPECT_EQ(batches[2], batches[0]);
        ASSERT_EQ(plans.Plans.count(key), 1u);
        EXPECT_EQ(plans.Plans.at(key).Stage2Ready, nullptr) << "a kept plan is complete";

        // A plan put under the key is the one the curves use.
        ASSERT_TRUE(elliptic::EcmMakePlan(2, 1, plans.Plans[key]));
        TCountingHost host;
        TEcmRequest request = Curves(400, 2000, 1, shared ? &pool : nullptr);
        request.Plans = &plans;
        TBigInt factor;
        EXPECT_EQ(EcmSplit(ToBig(n.v), request, host, factor), spNothing);

        // Aborted while the table is sieved: nothing kept under those bounds.
        TEcmPlanCache none;
        TCountingHost aborting;
        request = Curves(100, 100, 1, shared ? &pool : nullptr);
        request.B2 = 400000000;
        request.Plans = &none;
        // The first checkpoint comes before any level; the second, within
        // 20 ms, while the table of B2 = 4e8 (a second's sieve) is made.
        int seen = 0;
        aborting.answer = [&](const TSplitProgress&) { return ++seen > 1; };
        EXPECT_EQ(EcmSplit(ToBig(n.v), request, aborting, factor), spAborted);
        EXPECT_TRUE(none.Plans.empty());
        if (shared) {
            EXPECT_TRUE(Idle(pool));
        }
    }
}

class SharedPoolRun : public EngineTest {};

// Whole fast runs: the terms equal the reference sequences, every thread seen
// at the run's pumps beside the test's own is one of the pool's (so at most
// `threads` of them over the whole run: threads started per call would show
// new ones), and none is left once the run has returned.
TEST_F(SharedPoolRun, TermsEqualTheReferenceOnThePoolsThreadsAlone) {
    const struct {
        const char* file;
        const char* start;
        int count;
        std::uint32_t threads;
    } cases[] = {{"aliquot-276.tsv", "276", 200, 3}, {"aliquot-276.tsv", "276", 150, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const int before = BaselineThreads();
        const std::set<int> own = ThreadIds();
        std::set<int> seen;
        RecordingWindow w;
        w.onPump = [&](RecordingWindow&, int) {
            for (int id : ThreadIds())
                if (!own.count(id)) seen.insert(id);
        };
        RunSequence(w, c.start, c.count, FastPlanStage(TPlanOptions{c.threads}));
        EXPECT_EQ(w.memo, ReferenceLines(c.file, std::size_t(c.count)));
        EXPECT_FALSE(seen.empty()) << "no pool thread seen: the test shows nothing";
        EXPECT_LE(seen.size(), c.threads);
        EXPECT_TRUE(ThreadsBackTo(before));
    }
}
