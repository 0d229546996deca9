// The fast mode's factoring plan: pieces built by GMP that each stage must
// split (small factors for the short search, balanced products for the
// sieve, prime powers and products of three), whole steps on random terms
// against divisor sums GMP computes from the known primes, whole runs against
// the reference sequences, and aborts inside the sieve. Threaded: also run
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "aliquot/FactorPlan.h"
#include "aliquot/PerfectPower.h"
#include "aliquot/Sequence.h"
#include "aliquot/SmallValue.h"
#include "ecm/EcmSplit.h"
#include "factor/FactorRho.h"
#include "run/DivisorList.h"
#include "tests/aliquot/EngineSupport.h"

namespace {

Mpz Product(const std::vector<Mpz>& primes) {
    Mpz n;
    mpz_set_ui(n.v, 1);
    for (const Mpz& p : primes) mpz_mul(n.v, n.v, p.v);
    return n;
}

// Records what the splitters show; never asks to end unless told to.
struct TStageRecorder : TSplitHost {
    std::vector<TSplitProgress> seen;
    std::function<bool(const TSplitProgress&)> stop;
    bool Checkpoint(const TSplitProgress& p) override {
        seen.push_back(p);
        return stop && stop(p);
    }
};

std::size_t Digits(const Mpz& n) { return n.str().size(); }

// Piece shapes by the primes they are made of: (digits of each prime).
struct TPieceShape {
    const char* name;
    std::vector<int> primeDigits;
    int power = 1;   // the product raised to this power
};

const TPieceShape Shapes[] = {
    {"small factor for the short search", {7, 30}},
    {"balanced 30 digits", {15, 15}},
    {"balanced 38 digits", {19, 19}},
    {"one factor of 11 digits for the curves", {11, 31}},
    {"balanced 42 digits, past the curves", {21, 21}},
    {"three primes of 13 digits", {13, 13, 13}},
    {"cube of a 12-digit prime", {12}, 3},
    {"square of a product of two", {11, 12}, 2},
};

class FactorPlan : public EngineTest {};

// Every shape at one and at three threads: a proper divisor of the piece, and
// every checkpoint carries the piece's digits, with the elapsed time never
// going back.
TEST_F(FactorPlan, SplitsEveryShapeOfPieceIntoAProperDivisor) {
    std::mt19937_64 rng(2027);
    for (const TPieceShape& shape : Shapes) {
        for (const std::uint32_t threads : {1u, 3u}) {
            std::vector<Mpz> primes;
            for (int d : shape.primeDigits) primes.push_back(RandomPrimeAbove10000(rng, d));
            Mpz n = Product(primes);
            mpz_pow_ui(n.v, n.v, static_cast<unsigned long>(shape.power));
            TStageRecorder host;
            TPlanOptions options;
            options.Threads = threads;
            TBigInt factor;
            ASSERT_EQ(SplitByPlan(ToBig(n.v), host, factor, options), spFactor) << shape.name;
            Mpz g(factor);
            EXPECT_GT(mpz_cmp_ui(g.v, 1), 0) << shape.name;
            EXPECT_LT(mpz_cmp(g.v, n.v), 0) << shape.name;
            EXPECT_TRUE(mpz_divisible_p(n.v, g.v)) << shape.name << ": " << g.str() << " does not divide " << n.str();
            double last = 0;
            for (const TSplitProgress& p : host.seen) {
                EXPECT_EQ(p.Digits, Digits(n)) << shape.name;
                EXPECT_GE(p.Elapsed, last) << shape.name;
                last = p.Elapsed;
            }
        }
    }
}

// The stages seen, each once per run of checkpoints.
std::vector<TSplitProgress::TStage> StagesSeen(const TStageRecorder& host) {
    std::vector<TSplitProgress::TStage> stages;
    for (const TSplitProgress& p : host.seen)
        if (stages.empty() || stages.back() != p.Stage) stages.push_back(p.Stage);
    return stages;
}

// A balanced product of two 19-digit primes is out of the short search's
// reach; in a table whose row has no curves the sieve splits it after the
// search has had its try, and no curve runs.
TEST_F(FactorPlan, TheSieveTakesWhatTheShortSearchLeaves) {
    std::mt19937_64 rng(11);
    const Mpz n = Product({RandomPrimeAbove10000(rng, 19), RandomPrimeAbove10000(rng, 19)});
    const std::vector<TPlanRow> table = {{0, 1u << 14, 0, 0, 0, 0, 0}};
    TPlanOptions options{2};
    options.Table = &table;
    TStageRecorder host;
    TBigInt factor;
    ASSERT_EQ(SplitByPlan(ToBig(n.v), host, factor, options), spFactor);
    const std::vector<TSplitProgress::TStage> stages = StagesSeen(host);
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages[0], TSplitProgress::stRho);
    EXPECT_EQ(stages[1], TSplitProgress::stSieve);
    for (const TSplitProgress::TStage s : stages) EXPECT_NE(s, TSplitProgress::stCurves);
}

// The measured table's rows from 30 digits run the 15-digit curves between
// the search and the sieve: an 11-digit factor of a 38-digit piece, out of
// the short search's usual reach, is the curves' and spares the sieve, on
// one thread and on several.
TEST_F(FactorPlan, CurvesSpareTheSieveAFactorOfElevenDigits) {
    std::mt19937_64 rng(13);
    for (const std::uint32_t threads : {1u, 3u}) {
        const Mpz p = RandomPrimeAbove10000(rng, 11);
        const Mpz n = Product({p, RandomPrimeAbove10000(rng, 27)});
        ASSERT_GE(PlanRowFor(std::uint32_t(Digits(n))).EcmDigits, 15u);
        TStageRecorder host;
        TBigInt factor;
        ASSERT_EQ(SplitByPlan(ToBig(n.v), host, factor, TPlanOptions{threads}), spFactor);
        Mpz g(factor), product;
        mpz_mul(product.v, g.v, p.v);
        EXPECT_TRUE(mpz_cmp(g.v, p.v) == 0 || mpz_cmp(product.v, n.v) == 0) << g.str();
        const std::vector<TSplitProgress::TStage> stages = StagesSeen(host);
        ASSERT_FALSE(stages.empty());
        EXPECT_EQ(stages[0], TSplitProgress::stRho);
        // The search finds such a factor once in about a thousand pieces.
        if (stages.size() > 1) {
            EXPECT_EQ(stages[1], TSplitProgress::stCurves);
        }
        for (const TSplitProgress::TStage s : stages) EXPECT_NE(s, TSplitProgress::stSieve);
    }
}

// A run's curve plans are the run's: made into its cache and freed with it,
// none left in the process for after the run (the window starts run after
// run in one process).
TEST_F(FactorPlan, ARunsCurvePlansStayWithTheRun) {
    std::mt19937_64 rng(17);
    const Mpz n = Product({RandomPrimeAbove10000(rng, 11), RandomPrimeAbove10000(rng, 27)});
    const std::size_t keptBefore = EcmKeptPlanCount();
    TPlanRun run;
    TStageRecorder host;
    TBigInt factor;
    ASSERT_EQ(SplitByPlan(ToBig(n.v), host, factor, TPlanOptions{2}, &run), spFactor);
    const std::vector<TSplitProgress::TStage> stages = StagesSeen(host);
    ASSERT_NE(std::find(stages.begin(), stages.end(), TSplitProgress::stCurves), stages.end())
        << "an 11-digit factor out of the short search's reach goes to the curves";
    EXPECT_FALSE(run.Plans.Plans.empty());
    EXPECT_EQ(EcmKeptPlanCount(), keptBefore);
    for (const auto& [bounds, plan] : run.Plans.Plans) EXPECT_FALSE(EcmPlanKept(bounds.first, bounds.second));
}

// The search on its own from constant c, to its end: the steps it made and
// the factor it found.
std::int64_t SearchSteps(const Mpz& n, unsigned long c, Mpz* found = nullptr) {
    TStageRecorder recorder;
    TRhoHost host(recorder);
    TRhoTrace trace;
    std::int32_t counter = 0;
    TBigInt constant, factor;
    SetSmall(constant, std::int32_t(c));
    EXPECT_EQ(SearchFactorRho(ToBig(n.v), counter, constant, factor, host, trace), roFactor) << n.str();
    if (found) *found = Mpz(factor);
    return trace.steps;
}

// The short search's budget by the piece's size, in the measured table: a
// piece of one 64-bit word (up to 19 digits) keeps the search until it has
// made 2^16 steps, so one whose factor takes more than 2^15 (past the 2^14
// budget and one checkpoint period after it) is still the
// search's, with no other stage called; a larger piece gives the search up
// after about 2^14 steps and goes on to the curves. The budget is checked at
// the search's checkpoints, at most 2^14 steps apart.
TEST_F(FactorPlan, TheShortSearchsBudgetFollowsThePiecesSize) {
    const struct {
        const char* name;
        int pDigits, qDigits;
        std::int64_t fewest, most;   // the search's steps to its end, from constant 1
        bool searchOnly;
    } cases[] = {
        {"one word, a factor past 2^15 steps", 9, 10, (1 << 15) + 1, (1 << 16) - 1, true},
        {"past one word, a factor past 2^15 steps", 10, 11, 1 << 15, std::int64_t(1) << 40, false},
    };
    std::mt19937_64 rng(4099);
    for (const auto& c : cases) {
        Mpz n;
        std::int64_t steps = 0;
        for (int tries = 0; tries < 400; ++tries) {
            n = Product({RandomPrimeAbove10000(rng, c.pDigits), RandomPrimeAbove10000(rng, c.qDigits)});
            if ((Digits(n) <= 19) != c.searchOnly) continue;
            steps = SearchSteps(n, 1);
            if (steps >= c.fewest && steps <= c.most) break;
            steps = 0;
        }
        ASSERT_NE(steps, 0) << c.name << ": no piece of that kind drawn";
        std::vector<TPlanStep> trace;
        TPlanOptions options{1};
        options.Trace = &trace;
        TStageRecorder host;
        TBigInt factor;
        ASSERT_EQ(SplitByPlan(ToBig(n.v), host, factor, options), spFactor) << c.name;
        EXPECT_TRUE(mpz_divisible_p(n.v, Mpz(factor).v)) << c.name;
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace[0].Kind, TPlanStep::skRho) << c.name;
        if (c.searchOnly) {
            EXPECT_EQ(trace.size(), 1u) << c.name << ", " << steps << " steps";
            EXPECT_EQ(trace[0].Outcome, spFactor) << c.name;
        } else {
            EXPECT_EQ(trace[0].Outcome, spNothing) << c.name << ", " << steps << " steps";
            EXPECT_GT(trace.size(), 1u) << c.name;
            bool curves = false;
            for (const TPlanStep& step : trace) curves = curves || step.Kind == TPlanStep::skQuickCurves;
            EXPECT_TRUE(curves) << c.name;
        }
    }
}

// The short search starts from the constant it is given: on pieces whose
// two primes the search finds in a different order from another constant,
// the plan returns the factor the search finds from that constant.
TEST_F(FactorPlan, TheShortSearchStartsFromTheGivenConstant) {
    std::mt19937_64 rng(577);
    int checked = 0;
    for (int tries = 0; tries < 200 && checked < 5; ++tries) {
        const Mpz n = Product({RandomPrimeAbove10000(rng, 8), RandomPrimeAbove10000(rng, 8)});
        Mpz fromOne, fromOther;
        SearchSteps(n, 1, &fromOne);
        unsigned long other = 0;
        for (unsigned long c = 2; c < 40 && other == 0; ++c) {
            SearchSteps(n, c, &fromOther);
            if (mpz_cmp(fromOther.v, fromOne.v) != 0) other = c;
        }
        if (other == 0) continue;
        for (const unsigned long c : {1ul, other}) {
            TBigInt constant, factor;
            SetSmall(constant, std::int32_t(c));
            TStageRecorder host;
            ASSERT_EQ(SplitByPlan(ToBig(n.v), host, factor, TPlanOptions{1}, nullptr, &constant), spFactor);
            EXPECT_EQ(Mpz(factor).str(), (c == 1 ? fromOne : fromOther).str()) << n.str() << " from " << c;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 5);
}

// Short jobs: every piece of these runs falls to the short search, so the
// fast stage calls no curve and no sieve, and every search it starts finds a
// factor; the terms are the engine's own stage's (and the reference
// sequence's, where tests/data has one).
TEST_F(FactorPlan, ShortJobsStayInTheShortSearch) {
    const struct {
        const char* file;   // null: none in tests/data
        const char* start;
        int count;
    } cases[] = {{"aliquot-276.tsv", "276", 120}, {nullptr, "840", 100}, {"aliquot-1248.tsv", "1248", 100}};
    for (const auto& c : cases) {
        std::vector<TPlanStep> trace;
        TPlanOptions options{1};
        options.Trace = &trace;
        RecordingWindow fast, own;
        RunSequence(fast, c.start, c.count, FastPlanStage(options));
        RunSequence(own, c.start, c.count);
        EXPECT_EQ(fast.memo, own.memo) << c.start;
        ASSERT_EQ(fast.memo.size(), std::size_t(c.count)) << c.start;
        if (c.file) {
            EXPECT_EQ(fast.memo, ReferenceLines(c.file, std::size_t(c.count))) << c.start;
        }
        EXPECT_FALSE(trace.empty()) << c.start;
        for (const TPlanStep& step : trace) {
            EXPECT_EQ(step.Kind, TPlanStep::skRho) << c.start << ", a piece of " << step.Digits << " digits";
            EXPECT_EQ(step.Outcome, spFactor) << c.start << ", a piece of " << step.Digits << " digits";
        }
    }
}

// Whole steps on random terms (2^a 3^b times up to three primes of 5 to 18
// digits, some squared or cubed): the record lists the primes ascending with
// their multiplicities and the next term is s(n), both as GMP has them.
TEST_F(FactorPlan, StepsOnRandomTermsGiveTheDivisorSumGmpComputes) {
    std::mt19937_64 rng(307);
    const TCofactorStage stage = FastPlanStage(TPlanOptions{3});
    for (int i = 0; i < 40; ++i) {
        std::vector<std::pair<Mpz, int>> large;
        const int count = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < count; ++k) {
            Mpz p = RandomPrimeAbove10000(rng, 5 + static_cast<int>(rng() % 14));
            bool repeat = false;
            for (const auto& q : large) repeat = repeat || mpz_cmp(q.first.v, p.v) == 0;
            if (!repeat) large.push_back({p, 1 + static_cast<int>(rng() % 3)});
        }
        std::sort(large.begin(), large.end(), [](const auto& a, const auto& b) { return mpz_cmp(a.first.v, b.first.v) < 0; });
        Mpz n;
        mpz_set_ui(n.v, 1);
        mpz_mul_2exp(n.v, n.v, rng() % 4);
        std::string want;
        for (unsigned long small : {2ul, 3ul}) {
            if (small == 3 && rng() % 2 == 0) mpz_mul_ui(n.v, n.v, 9);
            Mpz m(n);
            while (mpz_divisible_ui_p(m.v, small)) {
                mpz_divexact_ui(m.v, m.v, small);
                want += std::to_string(small) + ", ";
            }
        }
        Mpz power;
        for (const auto& [p, e] : large) {
            mpz_pow_ui(power.v, p.v, static_cast<unsigned long>(e));
            mpz_mul(n.v, n.v, power.v);
            for (int k = 0; k < e; ++k) want += p.str() + ", ";
        }
        Mpz product, sigma;
        ProductAndSigma(Entries(want), product, sigma);
        mpz_sub(sigma.v, sigma.v, n.v);

        TSequenceRun run;
        run.Cofactor = ToBig(n.v);
        RecordingWindow host;
        ASSERT_TRUE(ComputeNextTerm(run, host, stage)) << n.str();
        EXPECT_EQ(DivisorList(run.Factors), want) << n.str();
        EXPECT_TRUE(SameAs(run.SigmaProduct, sigma.v, sgnPositive)) << n.str();
        EXPECT_TRUE(host.memo.empty());
    }
}

// Whole runs through the window's host, line by line against the reference
// sequences and, with divisor lines, against the engine's own stage: the same
// term lines, and each "Primteiler " line the same primes, ascending (the
// engine's own lists them in the order its search found them).
TEST_F(FactorPlan, RunsEqualTheReferenceSequencesAndTheEnginesOwn) {
    const struct {
        const char* file;
        const char* start;
        int count;
        std::uint32_t threads;
    } cases[] = {{"aliquot-276.tsv", "276", 300, 4}, {"aliquot-1248.tsv", "1248", 100, 1}, {"aliquot-168.tsv", "168", 1000, 2}};
    for (const auto& c : cases) {
        RecordingWindow w;
        RunSequence(w, c.start, c.count, FastPlanStage(TPlanOptions{c.threads}));
        const std::vector<std::string> want = ReferenceLines(c.file, std::size_t(c.count));
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(w.memo, want) << c.start;
    }
    for (const char* start : {"276", "840", "12496"}) {
        RecordingWindow fast, own;
        fast.checked = own.checked = true;
        RunSequence(fast, start, 150, FastPlanStage(TPlanOptions{2}));
        RunSequence(own, start, 150);
        ASSERT_EQ(fast.memo.size(), own.memo.size()) << start;
        for (std::size_t i = 0; i < own.memo.size(); ++i) {
            if (own.memo[i].rfind("Primteiler ", 0) != 0) {
                EXPECT_EQ(fast.memo[i], own.memo[i]) << start;
                continue;
            }
            std::vector<std::string> primes = Entries(own.memo[i].substr(11));
            std::sort(primes.begin(), primes.end(), [](const std::string& a, const std::string& b) {
                return a.size() != b.size() ? a.size() < b.size() : a < b;
            });
            std::string ascending = "Primteiler ";
            for (const std::string& p : primes) ascending += p + ", ";
            EXPECT_EQ(fast.memo[i], ascending) << start << " line " << i;
        }
    }
}

// An abort inside the sieve, at its first checkpoint after some relations:
// the step ends with the abort lines and the whole piece as the rest; a
// second abort on the very first checkpoint of the short search does the
// same. Threads and memory are checked by the sanitizer builds.
TEST_F(FactorPlan, AnAbortInsideAStageWritesTheRest) {
    std::mt19937_64 rng(5);
    const Mpz n = Product({RandomPrimeAbove10000(rng, 26), RandomPrimeAbove10000(rng, 26)});
    for (const TSplitProgress::TStage at : {TSplitProgress::stSieve, TSplitProgress::stRho}) {
        for (const std::uint32_t threads : {1u, 4u}) {
            TSequenceRun run;
            run.Cofactor = ToBig(n.v);
            RecordingWindow host;
            bool asked = false;
            const std::string digits = std::to_string(Digits(n));
            host.onPump = [&](RecordingWindow& w, int) {
                if (!asked && !w.label2History.empty()) {
                    const std::string& label = w.label2History.back();
                    const bool sieving = at == TSplitProgress::stSieve && label.rfind("Sieb " + digits + " ", 0) == 0 &&
                                         label != "Sieb " + digits + " 0 %";
                    if (sieving || (at == TSplitProgress::stRho && label == "Rho " + digits)) {
                        Stopped = true;
                        asked = true;
                    }
                }
            };
            ASSERT_FALSE(ComputeNextTerm(run, host, FastPlanStage(TPlanOptions{threads})));
            EXPECT_TRUE(asked);
            EXPECT_EQ(host.memo, (std::vector<std::string>{"Abbruch", "Restzahl = " + n.str()}));
            Stopped = false;
        }
    }
}

// Perfect powers against GMP: powers b^k of random b above 10000 (k up to
// 11, the exponents that matter to a piece of up to 90 digits), the values
// one either side of them, and products of two powers; a root found is one
// whose power gives n back.
TEST(PerfectPower, AgreesWithGmpOnPowersAndTheirNeighbours) {
    std::mt19937_64 rng(71);
    for (int i = 0; i < 300; ++i) {
        const unsigned long k = 2 + rng() % 10;
        Mpz b = RandomPrimeAbove10000(rng, 5 + static_cast<int>(rng() % (60 / k)));
        if (rng() % 3 == 0) mpz_mul(b.v, b.v, RandomPrimeAbove10000(rng, 5).v);
        Mpz power;
        mpz_pow_ui(power.v, b.v, k);
        for (const int delta : {0, -2, 2}) {
            Mpz n;
            if (delta < 0) mpz_sub_ui(n.v, power.v, 2); else mpz_add_ui(n.v, power.v, static_cast<unsigned long>(delta));
            TBigInt root;
            const bool found = PerfectPowerRoot(ToBig(n.v), root);
            EXPECT_EQ(found, mpz_perfect_power_p(n.v) != 0) << n.str();
            if (!found) continue;
            Mpz r(root), back;
            ASSERT_GT(mpz_cmp_ui(r.v, 1), 0);
            unsigned long e = 1;
            mpz_set(back.v, r.v);
            while (mpz_cmp(back.v, n.v) < 0) {
                mpz_mul(back.v, back.v, r.v);
                ++e;
            }
            EXPECT_EQ(mpz_cmp(back.v, n.v), 0) << n.str() << " root " << r.str();
            EXPECT_GE(e, 2u);
        }
    }
}

}  // namespace
