// The worklist with splitters of the run/Splitter.h contract: an oracle that
// knows the primes of the term hands back proper divisors (prime or not) of
// whatever piece it is given, and the record, the divisor sum and the abort
// lines are checked against GMP and against what the oracle handed out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "aliquot/Sequence.h"
#include "aliquot/SmallValue.h"
#include "aliquot/Worklist.h"
#include "run/DivisorList.h"
#include "tests/aliquot/EngineSupport.h"

namespace {

// Records every checkpoint and answers true from the stopAt-th one on.
struct TCountingHost : TEngineHost {
    int stopAt = 0;  // 0: never
    int checkpoints = 0;
    std::vector<std::int32_t> values;  // shown progress values, in order
    std::vector<std::string> lines;
    bool Checkpoint() override { return ++checkpoints >= stopAt && stopAt != 0; }
    bool Checkpoint(std::int32_t value) override {
        values.push_back(value);
        return Checkpoint();
    }
    void AppendLine(const std::string& line) override { lines.push_back(line); }
    bool WantsDivisorLines() override { return false; }
};

struct TTerm {
    std::vector<std::pair<Mpz, int>> large;  // primes above 10000 with exponents
    Mpz n;                                   // 2^a * 3^b * the large part
    Mpz largePart;
};

TTerm RandomTerm(std::mt19937_64& rng) {
    TTerm t;
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < count; ++i) {
        Mpz p = RandomPrimeAbove10000(rng, 5 + static_cast<int>(rng() % 18));
        bool repeat = false;
        for (const auto& q : t.large) repeat = repeat || mpz_cmp(q.first.v, p.v) == 0;
        if (!repeat) t.large.push_back({p, 1 + static_cast<int>(rng() % 3)});
    }
    mpz_set_ui(t.largePart.v, 1);
    Mpz power;
    for (const auto& [p, e] : t.large) {
        mpz_pow_ui(power.v, p.v, static_cast<unsigned long>(e));
        mpz_mul(t.largePart.v, t.largePart.v, power.v);
    }
    mpz_mul_2exp(t.n.v, t.largePart.v, rng() % 3);
    if (rng() % 2 == 0) mpz_mul_ui(t.n.v, t.n.v, 9);
    return t;
}

// A splitter that knows the term's large primes: on a piece it checks the
// contract (odd, composite, no prime up to 10000) and returns the product of
// a random non-empty proper subset of the prime powers dividing it, or of one
// prime alone, so both prime and composite factors come back.
struct TOracle {
    TOracle(const TTerm& term, std::mt19937_64& rng) : term(term), rng(rng) {}
    const TTerm& term;
    std::mt19937_64& rng;
    std::vector<std::string> handedOut;  // every factor returned, in order
    bool contractKept = true;

    TSplitOutcome operator()(const TBigInt& n, TSplitHost&, TBigInt& factor) {
        Mpz m(n), g, q;
        if (mpz_even_p(m.v) || mpz_probab_prime_p(m.v, 30) != 0) contractKept = false;
        for (unsigned long d = 3; d <= 10000; d += 2)
            if (mpz_divisible_ui_p(m.v, d)) contractKept = false;
        std::vector<Mpz> primes;
        for (const auto& pe : term.large)
            if (mpz_divisible_p(m.v, pe.first.v)) primes.push_back(pe.first);
        mpz_set_ui(g.v, 1);
        if (primes.size() == 1 || rng() % 3 == 0) {
            mpz_set(g.v, primes[rng() % primes.size()].v);  // one prime, or p of p^e
        } else {
            for (const Mpz& p : primes) {
                if (rng() % 2 == 0) continue;
                while (mpz_divisible_p(m.v, p.v)) {  // its whole power in the piece
                    mpz_mul(g.v, g.v, p.v);
                    mpz_divexact(m.v, m.v, p.v);
                }
            }
            Mpz whole(n);
            if (mpz_cmp_ui(g.v, 1) == 0 || mpz_cmp(g.v, whole.v) == 0) mpz_set(g.v, primes[0].v);
        }
        factor = ToBig(g.v);
        handedOut.push_back(g.str());
        return spFactor;
    }
};

// "p, " per division for the primes of g, ascending, each with its
// multiplicity in n; n is divided by them.
std::string EntriesOfFactor(const Mpz& g, Mpz& n, const TTerm& term) {
    std::vector<Mpz> primes;
    for (const auto& pe : term.large)
        if (mpz_divisible_p(g.v, pe.first.v)) primes.push_back(pe.first);
    std::sort(primes.begin(), primes.end(), [](const Mpz& a, const Mpz& b) { return mpz_cmp(a.v, b.v) < 0; });
    std::string list;
    for (const Mpz& p : primes)
        while (mpz_divisible_p(n.v, p.v)) {
            mpz_divexact(n.v, n.v, p.v);
            list += p.str() + ", ";
        }
    return list;
}

std::string TrialEntries(const Mpz& n) {
    std::string list;
    Mpz m(n);
    for (unsigned long p : {2ul, 3ul})
        while (mpz_divisible_ui_p(m.v, p)) {
            mpz_divexact_ui(m.v, m.v, p);
            list += std::to_string(p) + ", ";
        }
    return list;
}

Mpz AliquotOf(const TTerm& t) {
    std::vector<std::string> entries = Entries(TrialEntries(t.n));
    for (const auto& [p, e] : t.large)
        for (int i = 0; i < e; ++i) entries.push_back(p.str());
    Mpz product, sigma;
    ProductAndSigma(entries, product, sigma);
    mpz_sub(sigma.v, sigma.v, t.n.v);
    return sigma;
}

class Worklist : public EngineTest {};

// All in one round (the fast stage's plan): the record lists the trial primes
// and then every large prime once, ascending, with its multiplicity, and the
// next term is s(n), whatever mix of prime and composite factors the splitter
// hands back.
TEST_F(Worklist, OneRoundEntersEveryPrimeAscendingWithItsMultiplicity) {
    std::mt19937_64 rng(41);
    for (int i = 0; i < 150; ++i) {
        const TTerm t = RandomTerm(rng);
        TOracle oracle(t, rng);
        TWorkPlan plan;
        plan.pieces.push_back(std::ref(oracle));
        TSequenceRun run;
        run.Cofactor = ToBig(t.n.v);
        TCountingHost host;
        ASSERT_TRUE(ComputeNextTerm(run, host, [&](TSequenceRun& r, TEngineHost& h) { return WorkCofactor(r, h, plan); }));
        EXPECT_TRUE(oracle.contractKept) << t.n.str();
        Mpz rest(t.largePart);
        Mpz all(t.largePart);
        std::string want = TrialEntries(t.n) + EntriesOfFactor(all, rest, t);
        EXPECT_EQ(DivisorList(run.Factors), want) << t.n.str();
        EXPECT_TRUE(SameAs(run.SigmaProduct, AliquotOf(t).v, sgnPositive)) << t.n.str();
        EXPECT_TRUE(host.lines.empty());
    }
}

// Rounds (the engine's own plan): each round enters the primes of the factor
// the whole-cofactor splitter returned, ascending, before the next round
// splits what is left; a last prime is entered as the cofactor stands. With
// the primes kept ascending (the fast stage's plan) the record lists every
// large prime ascending after the trial primes, whatever order the rounds
// split them off in (for these terms often another).
TEST_F(Worklist, EachRoundEntersThePrimesOfTheFactorItSplitOff) {
    std::mt19937_64 rng(43);
    for (const bool ascending : {false, true}) {
        int foundOutOfOrder = 0;
        for (int i = 0; i < 150; ++i) {
            const TTerm t = RandomTerm(rng);
            TOracle whole(t, rng), pieces(t, rng);
            TWorkPlan plan;
            plan.whole = std::ref(whole);
            plan.pieces.push_back(std::ref(pieces));
            plan.primesAscending = ascending;
            TSequenceRun run;
            run.Cofactor = ToBig(t.n.v);
            TCountingHost host;
            ASSERT_TRUE(ComputeNextTerm(run, host, [&](TSequenceRun& r, TEngineHost& h) { return WorkCofactor(r, h, plan); }));
            EXPECT_TRUE(whole.contractKept && pieces.contractKept) << t.n.str();
            Mpz rest(t.largePart), all(t.largePart), left(t.largePart);
            std::string found = TrialEntries(t.n);
            for (const std::string& g : whole.handedOut) found += EntriesOfFactor(Mpz(g.c_str()), rest, t);
            if (mpz_cmp_ui(rest.v, 1) != 0) found += rest.str() + ", ";  // the last prime, confirmed whole
            const std::string sorted = TrialEntries(t.n) + EntriesOfFactor(all, left, t);
            foundOutOfOrder += found != sorted;
            EXPECT_EQ(DivisorList(run.Factors), ascending ? sorted : found) << t.n.str();
            EXPECT_TRUE(SameAs(run.SigmaProduct, AliquotOf(t).v, sgnPositive)) << t.n.str();
        }
        EXPECT_GT(foundOutOfOrder, 10);
    }
}

// A splitter that finds nothing hands each piece to the next one; a
// checkpoint's progress reaches the host as the search's batch count only
// for a rho progress point.
TEST_F(Worklist, NothingPassesThePieceOnAndOnlyRhoPointsShowAValue) {
    std::mt19937_64 rng(47);
    const TTerm t = [&] {
        for (;;) {
            TTerm c = RandomTerm(rng);
            if (c.large.size() >= 3) return c;
        }
    }();
    TOracle oracle(t, rng);
    int passes = 0;
    TWorkPlan plan;
    plan.pieces.push_back([&](const TBigInt&, TSplitHost& host, TBigInt&) {
        ++passes;
        TSplitProgress p;
        p.Stage = TSplitProgress::stRho;
        p.Batches = 8 * passes;
        host.Checkpoint(p);
        p.Batches = 0;
        host.Checkpoint(p);
        p.Stage = TSplitProgress::stCurves;
        p.Curves = 99;
        host.Checkpoint(p);
        return spNothing;
    });
    plan.pieces.push_back(std::ref(oracle));
    TSequenceRun run;
    run.Cofactor = ToBig(t.largePart.v);
    SetSmall(run.SigmaProduct, 1);
    TCountingHost host;
    ASSERT_TRUE(WorkCofactor(run, host, plan));
    EXPECT_EQ(passes, static_cast<int>(oracle.handedOut.size()));
    EXPECT_GE(passes, 2);
    std::vector<std::int32_t> want;
    for (int k = 1; k <= passes; ++k) want.push_back(8 * k);
    EXPECT_EQ(host.values, want);
    EXPECT_EQ(host.checkpoints, 3 * passes);
}

// An abort at a splitter's checkpoint writes the two abort lines once, with
// the cofactor as it stands: whole in one round, less the primes of the
// rounds already entered otherwise.
TEST_F(Worklist, AnAbortWritesTheCofactorNotYetEntered) {
    std::mt19937_64 rng(53);
    for (const bool rounds : {false, true}) {
        for (int i = 0; i < 40; ++i) {
            const TTerm t = RandomTerm(rng);
            if (t.large.size() < 2) continue;
            TOracle oracle(t, rng);
            int calls = 0;
            const int abortAt = 1 + static_cast<int>(rng() % 3);
            auto splitter = [&](const TBigInt& n, TSplitHost& host, TBigInt& factor) {
                if (++calls == abortAt) {
                    TSplitProgress p;
                    p.Stage = TSplitProgress::stSieve;
                    if (host.Checkpoint(p)) return spAborted;
                    ADD_FAILURE() << "the host did not ask to end";
                }
                return oracle(n, host, factor);
            };
            TWorkPlan plan;
            if (rounds) plan.whole = splitter;
            plan.pieces.push_back(splitter);
            TSequenceRun run;
            run.Cofactor = ToBig(t.largePart.v);
            SetSmall(run.SigmaProduct, 1);
            TCountingHost host;
            host.stopAt = 1;
            const bool done = WorkCofactor(run, host, plan);
            if (calls < abortAt) {  // fewer splits were needed than the abort waited for
                EXPECT_TRUE(done);
                continue;
            }
            ASSERT_FALSE(done) << t.n.str();
            Mpz rest(t.largePart);
            // The record holds exactly the primes divided out of the cofactor.
            Mpz entered, sigma;
            ProductAndSigma(Entries(DivisorList(run.Factors)), entered, sigma);
            mpz_divexact(rest.v, rest.v, entered.v);
            EXPECT_EQ(host.lines, (std::vector<std::string>{"Abbruch", "Restzahl = " + rest.str()})) << t.n.str();
            if (!rounds) {
                EXPECT_TRUE(run.Factors.empty());
            }
            EXPECT_TRUE(SameAs(run.SigmaProduct, sigma.v, sgnPositive));
        }
    }
}

// A run that ends midway with the primes kept ascending leaves those it
// entered ascending.
TEST_F(Worklist, AnEndedRunLeavesTheEnteredPrimesAscending) {
    std::mt19937_64 rng(59);
    int endedWithTwo = 0;
    for (int i = 0; i < 60; ++i) {
        const TTerm t = RandomTerm(rng);
        if (t.large.size() < 3) continue;
        TOracle oracle(t, rng);
        int calls = 0;
        TWorkPlan plan;
        plan.whole = [&](const TBigInt& n, TSplitHost& host, TBigInt& factor) {
            if (++calls == 3) {
                TSplitProgress p;
                p.Stage = TSplitProgress::stSieve;
                if (host.Checkpoint(p)) return spAborted;
            }
            return oracle(n, host, factor);
        };
        plan.pieces.push_back(std::ref(oracle));
        plan.primesAscending = true;
        TSequenceRun run;
        run.Cofactor = ToBig(t.largePart.v);
        SetSmall(run.SigmaProduct, 1);
        TCountingHost host;
        host.stopAt = 1;
        if (WorkCofactor(run, host, plan)) continue;   // done in fewer rounds
        endedWithTwo += run.Factors.size() >= 2;
        for (std::size_t k = 1; k < run.Factors.size(); ++k)
            EXPECT_EQ(BigCompareAbs(run.Factors[k - 1].Prime, run.Factors[k].Prime), crLess) << t.n.str();
    }
    EXPECT_GT(endedWithTwo, 5);
}

}  // namespace
