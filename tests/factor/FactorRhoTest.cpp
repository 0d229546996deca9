// The factor search's observable behaviour: batch counts, the constant's
// raises after failed attempts, what it writes into the run record, its
// progress points and its abort, checked through a recording window.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "factor/FactorRho.h"
#include "run/DivisorList.h"
#include "tests/support/GmpBridge.h"
#include "tests/support/RecordingWindow.h"

namespace {

TBigInt Dec(const char* text) {
    TBigInt v;
    BigFromDecimal(text, v);
    return v;
}

std::string DecOf(const TBigInt& v) {
    std::string s;
    BigToDecimal(v, s);
    return s;
}

// Stopped is process-wide: every test starts with a run in progress.
class FactorRho : public ::testing::Test {
protected:
    void SetUp() override { Stopped = false; }
    void TearDown() override { Stopped = false; }

    // Marks the run record so that an untouched field can be told apart.
    void Prime(const char* n, const char* c) {
        N = Dec(n);
        C = Dec(c);
        run.Factors.clear();
        AddPrimePower(run.Factors, 3u, 1);
        run.Factor = Dec("9973");
        counter = -5;
    }
    void Search() { FindFactorRho(N, counter, C, run, ui); }

    TBigInt N, C;
    std::int32_t counter = 0;
    TSequenceRun run;
    RecordingWindow ui;
};

struct TSplitCase {
    const char* n;
    const char* c;
    const char* factor;   // what Factor and the list entry receive
    const char* rest;     // N afterwards
    const char* cAfter;
    std::int32_t batches;
    std::vector<std::string> labels;  // every Label2 caption, in order
};

}  // namespace

// Exact runs: the stages r = 1, 2, 4, ... one batch each up to r = 1024, the
// counter restarting with each attempt, a progress point only at batch 8.
TEST_F(FactorRho, SplitsWithExactBatchCounts) {
    const TSplitCase cases[] = {
        // 10007 * 10009: caught in the stage r = 32.
        {"100160063", "1", "10007", "10009", "1", 6, {}},
        // c = 0 keeps x at 0, the first batch's product is 0 and gives g = N;
        // the second attempt continues from x = 0 with c = 1.
        {"100160063", "0", "10007", "10009", "1", 6, {}},
        // 10007^2: with c = 1 both "factors" show up in the same batch.
        {"100140049", "1", "10007", "10007", "2", 7, {}},
        // 1000003 * 1000033: the larger prime first, after one progress point.
        {"1000036000099", "1", "1000033", "1000003", "1", 9, {"8"}},
    };
    for (const TSplitCase& tc : cases) {
        SCOPED_TRACE(std::string(tc.n) + " with c = " + tc.c);
        Prime(tc.n, tc.c);
        ui = RecordingWindow{};
        Search();
        EXPECT_FALSE(Stopped);
        EXPECT_EQ(counter, tc.batches);
        EXPECT_EQ(DecOf(run.Factor), tc.factor);
        EXPECT_TRUE(IsNormalised(run.Factor));
        EXPECT_EQ(DecOf(N), tc.rest);
        EXPECT_TRUE(IsNormalised(N));
        EXPECT_EQ(DecOf(C), tc.cAfter);
        EXPECT_EQ(DivisorList(run.Factors), std::string("3, ") + tc.factor + ", ");
        EXPECT_EQ(ui.label2History, tc.labels);
        EXPECT_EQ(ui.pumps, static_cast<int>(tc.labels.size()));
    }
}

// A click handled in the pump of the 8th batch: Label2 still gets "8", then
// the search returns at once, leaving N, the list and Factor as they were.
TEST_F(FactorRho, AbortAtProgressPoint) {
    Prime("1000036000099", "1");
    int batchAtPump = -1;
    ui.onPump = [&](RecordingWindow&, int) {
        batchAtPump = counter;
        Stopped = true;
    };
    Search();
    EXPECT_TRUE(Stopped);
    EXPECT_EQ(batchAtPump, 8);
    EXPECT_EQ(counter, 8);
    EXPECT_EQ(ui.label2History, std::vector<std::string>{"8"});
    EXPECT_EQ(DecOf(N), "1000036000099");
    EXPECT_EQ(DecOf(C), "1");
    EXPECT_EQ(DivisorList(run.Factors), "3, ");
    EXPECT_EQ(DecOf(run.Factor), "9973");
}

// Progress points keep coming every 8 batches in a long search, each showing
// the count before Stopped is read; an abort at the third one returns there.
// The one other pump before it is the checkpoint that ends the skip phase of
// the stage r = 8192, which starts after batch 17 and leaves Label2 alone.
TEST_F(FactorRho, ProgressEveryEighthBatchUntilAbort) {
    // 1099511627791 * 1099512676421, two primes just above 2^40: far more
    // than 24 batches are needed.
    Prime("1208926972628492774016011", "1");
    std::size_t progressPumps = 0;
    std::vector<std::int32_t> skipPumpCounters;
    ui.onPump = [&](RecordingWindow& w, int) {
        EXPECT_EQ(w.label2History.size(), progressPumps);
        if (counter % 8 != 0) {
            skipPumpCounters.push_back(counter);
            return;
        }
        ++progressPumps;
        EXPECT_EQ(counter, 8 * static_cast<std::int32_t>(progressPumps));
        if (progressPumps == 3) Stopped = true;
    };
    Search();
    EXPECT_EQ(ui.label2History, (std::vector<std::string>{"8", "16", "24"}));
    EXPECT_EQ(skipPumpCounters, std::vector<std::int32_t>{17});
    EXPECT_EQ(counter, 24);
    EXPECT_EQ(DecOf(N), "1208926972628492774016011");
    EXPECT_EQ(DivisorList(run.Factors), "3, ");
}

// A search deep in a long stage: the skip phase collects nothing and has no
// batches, so without checkpoints of its own the window would neither repaint
// nor take a click for the whole skip. Every 8 * 1024 steps it pumps (Label2
// and the counter untouched), and a click taken there ends the search at
// once, leaving N, c, the list and Factor as any abort does.
TEST_F(FactorRho, SkipPhaseAnswersEvery8192Steps) {
    const std::int64_t gap = 8 * 1024;
    struct TCase {
        std::int32_t firstStage;
        int abortAtPump;
    };
    for (const TCase tc : {TCase{1 << 16, 3}, TCase{1 << 20, 100}, TCase{1 << 14, 2}}) {
        SCOPED_TRACE(tc.firstStage);
        Prime("1208926972628492774016011", "1");
        ui = RecordingWindow{};
        Stopped = false;
        TRhoTrace trace;
        trace.firstStageLength = tc.firstStage;
        std::vector<std::int64_t> stepsAtPump;
        ui.onPump = [&](RecordingWindow&, int pump) {
            stepsAtPump.push_back(trace.steps);
            if (pump == tc.abortAtPump) Stopped = true;
        };
        TBigInt factor = Dec("9973");
        const TRhoOutcome outcome = SearchFactorRho(N, counter, C, factor, ui, trace);
        EXPECT_EQ(outcome, roAborted);
        ASSERT_EQ(stepsAtPump.size(), static_cast<std::size_t>(tc.abortAtPump));
        // No stretch without a pump is longer than the gap, the first one included.
        std::int64_t before = 0;
        for (std::int64_t steps : stepsAtPump) {
            EXPECT_LE(steps - before, gap);
            EXPECT_GT(steps, before);
            before = steps;
        }
        // The abort ends the search at the checkpoint that took the click.
        EXPECT_EQ(trace.steps, stepsAtPump.back());
        EXPECT_TRUE(ui.label2History.empty());
        EXPECT_EQ(counter, 0);
        EXPECT_EQ(DecOf(N), "1208926972628492774016011");
        EXPECT_EQ(DecOf(C), "1");
        EXPECT_EQ(DecOf(factor), "9973");
    }
}

// A prime N (the caller's one-probe test can call a prime composite only in
// the other direction, but the search must not split it): counter 0 and
// nothing else touched. An empty N is left alone entirely.
TEST_F(FactorRho, PrimeOrEmptyInputChangesNothing) {
    for (const char* prime : {"10007", "2305843009213693951", "170141183460469231731687303715884105727"}) {
        SCOPED_TRACE(prime);
        Prime(prime, "1");
        Search();
        EXPECT_EQ(counter, 0);
        EXPECT_EQ(DecOf(N), prime);
        EXPECT_EQ(DecOf(C), "1");
        EXPECT_EQ(DivisorList(run.Factors), "3, ");
        EXPECT_EQ(DecOf(run.Factor), "9973");
    }
    EXPECT_EQ(ui.pumps, 0);

    N = TBigInt{};
    C = Dec("1");
    counter = 17;
    Search();
    EXPECT_TRUE(N.Digits.empty());
    EXPECT_EQ(counter, 17);
    EXPECT_EQ(DecOf(C), "1");
    EXPECT_EQ(DivisorList(run.Factors), "3, ");
    EXPECT_TRUE(ui.label2History.empty());
}

namespace {

// The same iteration in GMP, as an independent model of the search: its
// batch count, the constant it ends with and the divisor it finds.
struct TModelResult {
    std::int32_t batches = 0;      // of the successful attempt
    std::size_t progressPoints = 0; // over all attempts
    Mpz c, g;
};

TModelResult Model(const Mpz& N, const Mpz& c0) {
    TModelResult res;
    res.c = c0;
    Mpz x("0"), y, q("1"), g("1"), t;
    for (;;) {
        res.batches = 0;
        std::int64_t r = 1;
        while (mpz_cmp_ui(g.v, 1) == 0) {
            mpz_set(y.v, x.v);
            auto step = [&] {
                mpz_mul(x.v, x.v, x.v);
                mpz_add(x.v, x.v, res.c.v);
                mpz_mod(x.v, x.v, N.v);
            };
            for (std::int64_t i = 0; i < r; ++i) step();
            std::int64_t L = r < 1024 ? r : 1024;
            for (std::int64_t k = 0; k < r && mpz_cmp_ui(g.v, 1) == 0; k += 1024) {
                for (std::int64_t i = 0; i < L; ++i) {
                    step();
                    mpz_sub(t.v, y.v, x.v);
                    mpz_abs(t.v, t.v);
                    mpz_mul(q.v, q.v, t.v);
                    mpz_mod(q.v, q.v, N.v);
                }
                mpz_gcd(g.v, q.v, N.v);
                if (++res.batches % 8 == 0) ++res.progressPoints;
            }
            r *= 2;
        }
        if (mpz_cmp(g.v, N.v) != 0) break;
        mpz_add_ui(res.c.v, res.c.v, 1);
        mpz_set_ui(q.v, 1);
        mpz_set_ui(g.v, 1);
    }
    res.g = g;
    return res;
}

void RandomPrime(std::mt19937_64& rng, unsigned bits, mpz_t p) {
    RandomBits(rng, bits, p, false);
    mpz_nextprime(p, p);
}

}  // namespace

// Random products of two or three primes of 17 to 40 bits, so that N spans
// one to five digits, and random constants, including a large constant above
// N: the search follows the GMP model batch for batch.
TEST_F(FactorRho, FollowsGmpModelOnRandomComposites) {
    std::mt19937_64 rng(20240611);
    const std::vector<std::vector<unsigned>> shapes = {
        {17, 17}, {18, 24}, {28, 30}, {20, 20, 20}, {24, 32, 33}, {17, 64, 90}, {36, 40},
    };
    for (const auto& shape : shapes) {
        for (int rep = 0; rep < 2; ++rep) {
            Mpz n("1"), p, c0;
            for (unsigned bits : shape) {
                RandomPrime(rng, bits, p.v);
                mpz_mul(n.v, n.v, p.v);
            }
            mpz_set_ui(c0.v, rng() % 4);
            if (rep == 1) mpz_mul_2exp(c0.v, n.v, 5), mpz_add_ui(c0.v, c0.v, rng() % 1000);
            SCOPED_TRACE("N = " + n.str() + ", c = " + c0.str());

            const TModelResult want = Model(n, c0);
            N = ToBig(n.v);
            C = ToBig(c0.v);
            run = TSequenceRun{};
            ui = RecordingWindow{};
            Search();

            EXPECT_EQ(counter, want.batches);
            EXPECT_TRUE(SameAs(C, want.c.v, sgnPositive));
            EXPECT_TRUE(SameAs(run.Factor, want.g.v, sgnPositive));
            Mpz rest;
            mpz_divexact(rest.v, n.v, want.g.v);
            EXPECT_TRUE(SameAs(N, rest.v, sgnPositive));
            EXPECT_EQ(DivisorList(run.Factors), want.g.str() + ", ");
            EXPECT_EQ(ui.label2History.size(), want.progressPoints);
            if (!ui.label2History.empty()) {
                EXPECT_EQ(ui.label2History.back(), std::to_string(want.batches / 8 * 8));
            }
        }
    }
}
