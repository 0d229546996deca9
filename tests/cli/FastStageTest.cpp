// The PARI cofactor stage in process: PARI's claims on products GMP built,
// from several threads at once, whole steps against the engine's own stage
// and against divisor sums GMP computes from known factorisations,
// factorisers that lie, and an abort while the factoriser (or PARI itself)
// is busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "aliquot/CofactorCompletion.h"
#include "aliquot/Sequence.h"
#include "cli/FastStage.h"
#include "cli/PariFactor.h"
#include "tests/support/GmpBridge.h"
#include "run/DivisorList.h"

namespace {

// A host that records lines and ends the run at a chosen checkpoint.
struct TTestHost : TEngineHost {
    int checkpoints = 0;
    int stopAt = 0;  // 0: never
    std::vector<std::string> lines;
    bool Checkpoint() override { return ++checkpoints == stopAt || (stopAt != 0 && checkpoints > stopAt); }
    bool Checkpoint(std::int32_t) override { return Checkpoint(); }
    void AppendLine(const std::string& line) override { lines.push_back(line); }
    bool WantsDivisorLines() override { return false; }
};

std::string Dec(const TBigInt& x) {
    std::string s;
    BigToDecimal(x, s);
    return s;
}

std::vector<std::string> Entries(const std::string& list) {
    std::vector<std::string> out;
    for (std::size_t pos = 0; pos < list.size();) {
        const std::size_t end = list.find(", ", pos);
        out.push_back(list.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

bool NumericLess(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

struct TStep {
    bool completed = false;
    std::string next, list;
    std::vector<std::string> lines;
};

TStep Step(const Mpz& n, const TCofactorStage& stage, int stopAt = 0) {
    TSequenceRun run;
    run.Cofactor = ToBig(n.v);
    TTestHost host;
    host.stopAt = stopAt;
    TStep step;
    step.completed = ComputeNextTerm(run, host, stage);
    if (step.completed) step.next = Dec(run.SigmaProduct);
    step.list = DivisorList(run.Factors);
    step.lines = host.lines;
    return step;
}

// s(n) by GMP from a factorisation given as prime powers.
std::string AliquotByGmp(const std::vector<std::pair<Mpz, int>>& factors) {
    Mpz n, sigma, power, sum;
    mpz_set_ui(n.v, 1);
    mpz_set_ui(sigma.v, 1);
    for (const auto& [p, e] : factors) {
        mpz_pow_ui(power.v, p.v, static_cast<unsigned long>(e));
        mpz_mul(n.v, n.v, power.v);
        mpz_mul(power.v, power.v, p.v);
        mpz_sub_ui(power.v, power.v, 1);
        mpz_sub_ui(sum.v, p.v, 1);
        mpz_divexact(power.v, power.v, sum.v);
        mpz_mul(sigma.v, sigma.v, power.v);
    }
    mpz_sub(sigma.v, sigma.v, n.v);
    return sigma.str();
}

Mpz Product(const std::vector<std::pair<Mpz, int>>& factors) {
    Mpz n, power;
    mpz_set_ui(n.v, 1);
    for (const auto& [p, e] : factors) {
        mpz_pow_ui(power.v, p.v, static_cast<unsigned long>(e));
        mpz_mul(n.v, n.v, power.v);
    }
    return n;
}

Mpz RandomPrime(std::mt19937_64& rng, int digits) {
    Mpz p, low;
    mpz_ui_pow_ui(low.v, 10, static_cast<unsigned long>(digits - 1));
    std::string text = std::to_string(1 + rng() % 9);
    while (static_cast<int>(text.size()) < digits) text += static_cast<char>('0' + rng() % 10);
    mpz_set_str(p.v, text.c_str(), 10);
    mpz_nextprime(p.v, p.v);
    return p;
}

// PARI names each prime once, ascending, however often it divides, for
// values on both sides of one machine word and well past it; threads that
// ask at the same time each get their own answers.
TEST(PariFactor, NamesEachPrimeOnceFromAnyThread) {
    std::mt19937_64 rng(12);
    const std::vector<std::vector<std::pair<int, int>>> shapes = {
        {{2, 1}},                      // a prime of two digits
        {{19, 1}},                     // a prime near the top of a word
        {{21, 1}},                     // one past it
        {{11, 3}},                     // a cube
        {{5, 2}, {7, 1}, {12, 2}},     // mixed powers
        {{18, 1}, {19, 1}},            // two primes of similar size
        {{15, 1}, {40, 1}},            // one small factor beside a large one
        {{60, 1}},                     // a large prime alone
    };
    struct TCase {
        Mpz n;
        std::vector<std::string> want;
    };
    std::vector<TCase> cases;
    for (const auto& shape : shapes) {
        std::vector<std::pair<Mpz, int>> f;
        for (const auto& [digits, e] : shape) f.push_back({RandomPrime(rng, digits), e});
        TCase c{Product(f), {}};
        for (const auto& pe : f) c.want.push_back(pe.first.str());
        std::sort(c.want.begin(), c.want.end(), NumericLess);
        cases.push_back(c);
    }
    std::vector<std::vector<std::string>> got(3 * cases.size());
    PariFactorStart();  // as aliquot-cli does, before its threads
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                std::vector<TBigInt> primes;
                PariFactor(ToBig(cases[i].n.v), primes);
                for (const TBigInt& p : primes) got[t * cases.size() + i].push_back(Dec(p));
            }
        });
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_EQ(got[k], cases[k % cases.size()].want) << cases[k % cases.size()].n.str();
}

// The fast stage lists the same primes as the engine's own stage, in
// ascending order, and gives the same next term.
TEST(FastStage, AgreesWithTheEnginesOwnStage) {
    std::mt19937_64 rng(7);
    std::vector<Mpz> values;
    for (int i = 0; i < 300; ++i) {
        Mpz n;
        mpz_set_ui(n.v, rng() >> (i % 40));
        mpz_add_ui(n.v, n.v, 1);
        values.push_back(n);
    }
    // Products of primes above 10000 with repeated and mixed factors.
    for (int i = 0; i < 40; ++i) {
        std::vector<std::pair<Mpz, int>> f{{Mpz("2"), 1 + i % 4}};
        f.push_back({RandomPrime(rng, 5 + i % 5), 1 + i % 3});
        f.push_back({RandomPrime(rng, 6 + i % 6), 1});
        if (i % 2 == 0) f.push_back({Mpz("9973"), 2});
        values.push_back(Product(f));
    }
    for (const Mpz& n : values) {
        const TStep fast = Step(n, PariFastStage());
        const TStep own = Step(n, CompleteCofactor);
        ASSERT_TRUE(fast.completed && own.completed) << n.str();
        EXPECT_EQ(fast.next, own.next) << n.str();
        std::vector<std::string> a = Entries(fast.list), b = Entries(own.list);
        EXPECT_TRUE(std::is_sorted(a.begin(), a.end(), NumericLess)) << n.str() << ": " << fast.list;
        std::sort(b.begin(), b.end(), NumericLess);
        EXPECT_EQ(a, b) << n.str();
    }
}

// Cofactors the engine's own search would take hours on: GMP gives s(n)
// from the factorisation the test built.
TEST(FastStage, HardCofactorsMatchTheDivisorSumGmpComputes) {
    std::mt19937_64 rng(99);
    const std::vector<std::vector<int>> shapes = {{20, 22}, {18, 18, 18}, {25}, {12, 30}, {16, 16}};
    for (const auto& shape : shapes) {
        std::vector<std::pair<Mpz, int>> f{{Mpz("2"), 3}, {Mpz("3"), 1}};
        for (int digits : shape) f.push_back({RandomPrime(rng, digits), 1});
        if (shape.size() == 2 && shape[0] == 16) f.back().second = 2;  // a square of a large prime
        const Mpz n = Product(f);
        const TStep fast = Step(n, PariFastStage());
        ASSERT_TRUE(fast.completed) << n.str();
        EXPECT_EQ(fast.next, AliquotByGmp(f)) << n.str();
        std::vector<std::string> want;
        for (const auto& [p, e] : f)
            for (int i = 0; i < e; ++i) want.push_back(p.str());
        std::sort(want.begin(), want.end(), NumericLess);
        EXPECT_EQ(Entries(fast.list), want) << n.str();
    }
}

// Factorisers that lie in the ways a broken or cut-short factorisation could:
// the stage must still account every prime exactly once per division.
TEST(FastStage, ClaimsAreCheckedAndBadOnesSplitAgain) {
    // 3825123056546413051 = 149491 * 747451 * 34233211 passes strong probes
    // to every prime base up to 23.
    const Mpz psp("3825123056546413051");
    const std::vector<std::pair<Mpz, int>> f{
        {Mpz("2"), 2}, {Mpz("149491"), 1}, {Mpz("747451"), 1}, {Mpz("34233211"), 1}, {Mpz("1000003"), 2}};
    const Mpz n = Product(f);
    const std::string want = AliquotByGmp(f);
    const std::string wantList = "2, 2, 149491, 747451, 1000003, 1000003, 34233211, ";

    const struct {
        const char* what;
        TFactoriser factorise;
    } liars[] = {
        {"names the number itself", [](const TBigInt& m, std::vector<TBigInt>& p, const std::atomic<bool>&) { p = {m}; }},
        {"names nothing", [](const TBigInt&, std::vector<TBigInt>& p, const std::atomic<bool>&) { p.clear(); }},
        {"names non-divisors and 1",
         [](const TBigInt&, std::vector<TBigInt>& p, const std::atomic<bool>&) {
             p.assign(3, TBigInt{});
             BigFromDecimal("1", p[0]);
             BigFromDecimal("10007", p[1]);
             BigFromDecimal("123456789012345678901", p[2]);
         }},
        {"names a strong pseudoprime as a prime",
         [psp](const TBigInt& m, std::vector<TBigInt>& p, const std::atomic<bool>&) {
             TBigInt q, r;
             const TBigInt s = ToBig(psp.v);
             BigDivMod(m, s, q, r);
             if (Dec(r) == "0") {
                 p = {s, q};  // q = 1000003^2: a composite claim too
             } else {
                 PariFactor(m, p);
             }
         }},
    };
    for (const auto& liar : liars) {
        TFastStage stage = PariFastStage();
        stage.factorise = liar.factorise;
        const TStep step = Step(n, stage);
        ASSERT_TRUE(step.completed) << liar.what;
        EXPECT_EQ(step.next, want) << liar.what;
        EXPECT_EQ(step.list, wantList) << liar.what;
    }
}

// An abort while the factoriser works cancels it and waits for it: when the
// stage has written its abort lines the factoriser has returned (its worker
// is idle), and the next factorisation runs as usual.
TEST(FastStage, AbortWhileFactoringCancelsTheFactoriserAndWaitsForIt) {
    auto sawCancel = std::make_shared<std::atomic<bool>>(false);
    auto returned = std::make_shared<std::atomic<bool>>(false);
    TFastStage stage = PariFastStage();
    stage.poll = std::chrono::milliseconds(1);
    stage.factorise = [sawCancel, returned](const TBigInt& m, std::vector<TBigInt>& p,
                                            const std::atomic<bool>& cancelled) {
        while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        *sawCancel = true;
        p = {m};
        *returned = true;
    };
    // 12 * 10007 * 10009: trial division leaves 10007 * 10009.
    const TStep step = Step(Mpz("1201920756"), stage, 3);
    EXPECT_FALSE(step.completed);
    EXPECT_EQ(step.lines, (std::vector<std::string>{"Abbruch", "Restzahl = 100160063"}));
    EXPECT_EQ(step.list, "2, 2, 3, ");
    EXPECT_TRUE(*sawCancel);  // the abort came while the factoriser was still at work
    EXPECT_TRUE(*returned);   // and the stage waited for it

    const TStep again = Step(Mpz("1201920756"), PariFastStage());
    EXPECT_TRUE(again.completed);
    EXPECT_EQ(again.list, "2, 2, 3, 10007, 10009, ");
}

// PARI itself, cancelled in the middle of a factorisation that takes it
// seconds (a product of two 35-digit primes), returns with nothing claimed
// (had it finished, it would name both primes), and answers the next request
// from a new server as before.
TEST(PariFactor, ACancelledFactorisationEndsPromptly) {
    std::mt19937_64 rng(5);
    const std::vector<std::pair<Mpz, int>> hard{{RandomPrime(rng, 35), 1}, {RandomPrime(rng, 36), 1}};
    std::atomic<bool> cancelled{false};
    std::vector<TBigInt> primes{TBigInt{}};
    PariFactorStart();
    std::thread asker([&] { PariFactor(ToBig(Product(hard).v), primes, cancelled); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancelled = true;
    asker.join();
    EXPECT_TRUE(primes.empty());

    std::vector<TBigInt> small;
    PariFactor(ToBig(Product({{Mpz("10007"), 1}, {Mpz("10009"), 2}}).v), small);
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(Dec(small[0]), "10007");
    EXPECT_EQ(Dec(small[1]), "10009");
}

}  // namespace
