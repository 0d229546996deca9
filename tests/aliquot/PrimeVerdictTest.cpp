// No term may rest on a composite taken as prime. The engine's probes draw
// random table bases, and some composites pass a large share of them; every
// "prime" they give must be confirmed before a number is accounted as prime.
// Each case is repeated many times, so that the draws that fool the probes
// come up; the divisor sum is checked against GMP every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "aliquot/CofactorCompletion.h"
#include "aliquot/Sequence.h"
#include "bigint/BigPrimeDraw.h"
#include "factor/FactorRho.h"
#include "tests/aliquot/EngineSupport.h"
#include "run/DivisorList.h"

namespace {

bool GmpPrime(const mpz_t n) { return mpz_probab_prime_p(n, 50) > 0; }

// How many of the 1227 table bases a single probe lets n pass.
std::uint32_t PassingTableBases(const TBigInt& n) {
    std::uint32_t passing = 0;
    for (std::uint32_t i = 0; i < 1227; ++i) {
        bool isPrime = false;
        BigIsProbablePrimeWithDraws(n, 1, isPrime, [i] { return i; });
        passing += isPrime;
    }
    return passing;
}

// A composite with its prime factors (with multiplicity), all above 10000.
struct TComposite {
    std::vector<Mpz> primes;
    Mpz n;
    std::string Text() const { return n.str(); }
};

TComposite Of(const std::vector<Mpz>& primes) {
    TComposite c;
    c.primes = primes;
    mpz_set_ui(c.n.v, 1);
    for (const Mpz& p : primes) mpz_mul(c.n.v, c.n.v, p.v);
    return c;
}

// p (2p - 1) with both prime and p above 10000: of the first 40, the three
// that pass the most table bases (a quarter or more of them).
std::vector<TComposite> WorstProductsOfTwoP() {
    std::vector<std::pair<std::uint32_t, TComposite>> all;
    for (unsigned long v = 10007; all.size() < 40; v += 2) {
        Mpz p, q;
        mpz_set_ui(p.v, v);
        mpz_set_ui(q.v, 2 * v - 1);
        if (!GmpPrime(p.v) || !GmpPrime(q.v)) continue;
        TComposite c = Of({p, q});
        all.emplace_back(PassingTableBases(ToBig(c.n.v)), c);
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<TComposite> out;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(all[i].first, 1227u / 4) << all[i].second.Text();
        out.push_back(all[i].second);
    }
    return out;
}

// The first Chernick Carmichael number (6k+1)(12k+1)(18k+1) of 14 digits.
TComposite CarmichaelOf14Digits() {
    for (unsigned long k = 1667;; ++k) {
        Mpz p, q, r;
        mpz_set_ui(p.v, 6 * k + 1);
        mpz_set_ui(q.v, 12 * k + 1);
        mpz_set_ui(r.v, 18 * k + 1);
        if (!GmpPrime(p.v) || !GmpPrime(q.v) || !GmpPrime(r.v)) continue;
        TComposite c = Of({p, q, r});
        if (c.Text().size() == 14) return c;
    }
}

// sigma(n) - n from the known factorisation.
Mpz AliquotOf(const TComposite& c) {
    std::vector<std::string> entries;
    for (const Mpz& p : c.primes) entries.push_back(p.str());
    Mpz product, sigma;
    ProductAndSigma(entries, product, sigma);
    mpz_sub(sigma.v, sigma.v, c.n.v);
    return sigma;
}

// One step of a fresh run on n, checked: s(n) exact, every listed divisor a
// prime, and the list multiplying back to n.
::testing::AssertionResult StepIsExact(const TComposite& c) {
    RecordingWindow w;
    TSequenceRun run;
    run.Cofactor = ToBig(c.n.v);
    if (!ComputeNextTerm(run, w, CompleteCofactor)) return ::testing::AssertionFailure() << "aborted";
    const Mpz want = AliquotOf(c);
    Mpz got(run.SigmaProduct);
    if (mpz_cmp(got.v, want.v) != 0)
        return ::testing::AssertionFailure() << "s(" << c.Text() << ") = " << want.str() << ", step gave "
                                             << got.str() << " with divisors " << DivisorList(run.Factors);
    Mpz product, sigma;
    ProductAndSigma(Entries(DivisorList(run.Factors)), product, sigma);
    if (mpz_cmp(product.v, c.n.v) != 0)
        return ::testing::AssertionFailure() << "divisors " << DivisorList(run.Factors) << " do not multiply to " << c.Text();
    for (const std::string& e : Entries(DivisorList(run.Factors))) {
        Mpz p(e.c_str());
        if (!GmpPrime(p.v)) return ::testing::AssertionFailure() << "composite " << e << " listed as prime";
    }
    return ::testing::AssertionSuccess();
}

class PrimeVerdict : public EngineTest {};

constexpr int Repetitions = 400;

}  // namespace

// The cofactor stage's single probe passes these for a quarter resp. about
// one in twelve of its draws.
TEST_F(PrimeVerdict, CompositeCofactorsThatFoolTheSingleProbe) {
    std::vector<TComposite> cases = WorstProductsOfTwoP();
    cases.push_back(CarmichaelOf14Digits());
    for (const TComposite& c : cases) {
        SCOPED_TRACE(c.Text());
        EXPECT_GT(PassingTableBases(ToBig(c.n.v)), 1227u / 20);
        for (int i = 0; i < Repetitions; ++i) ASSERT_TRUE(StepIsExact(c)) << "repetition " << i;
    }
}

// The search's own three-probe test on such a number must never end the
// search: with the constant 1 it always returns a proper divisor.
TEST_F(PrimeVerdict, SearchNeverJudgesACompositePrime) {
    std::vector<TComposite> cases = WorstProductsOfTwoP();
    cases.push_back(CarmichaelOf14Digits());
    for (const TComposite& c : cases) {
        SCOPED_TRACE(c.Text());
        const TBigInt N = ToBig(c.n.v);
        for (int i = 0; i < 3 * Repetitions; ++i) {
            RecordingWindow w;
            TBigInt constant = Big("1"), factor;
            std::int32_t counter = 0;
            const TRhoOutcome outcome = SearchFactorRho(N, counter, constant, factor, w);
            ASSERT_EQ(outcome, roFactor) << "repetition " << i;
            Mpz g(factor), rest;
            ASSERT_TRUE(mpz_cmp_ui(g.v, 1) > 0 && mpz_cmp(g.v, c.n.v) < 0 && mpz_divisible_p(c.n.v, g.v));
        }
    }
}

// A factor the search returns whole although it is composite: in p (2p - 1) r
// with a large prime r, one batch catches p and 2p - 1 together under the
// constant 1 (checked here first), and the test of the returned factor must
// not take p (2p - 1) for a prime.
TEST_F(PrimeVerdict, CompositeFactorReturnedBySearch) {
    Mpz r("1000000000000000000000000000057");
    mpz_nextprime(r.v, r.v);
    int used = 0;
    for (const TComposite& pq : WorstProductsOfTwoP()) {
        TComposite c = Of({pq.primes[0], pq.primes[1], r});
        RecordingWindow w;
        TBigInt constant = Big("1"), factor;
        std::int32_t counter = 0;
        if (SearchFactorRho(ToBig(c.n.v), counter, constant, factor, w) != roFactor) continue;
        if (mpz_cmp(Mpz(factor).v, pq.n.v) != 0) continue;  // this one is found prime by prime
        ++used;
        SCOPED_TRACE(c.Text());
        for (int i = 0; i < 3 * Repetitions; ++i) ASSERT_TRUE(StepIsExact(c)) << "repetition " << i;
    }
    EXPECT_GT(used, 0) << "no case where the search returns p (2p - 1) whole";
}

// As a user sees it: a run of two terms from such a start prints s(n).
TEST_F(PrimeVerdict, SecondTermOfARunIsExact) {
    std::vector<TComposite> cases = WorstProductsOfTwoP();
    cases.push_back(CarmichaelOf14Digits());
    for (const TComposite& c : cases) {
        const std::vector<std::string> want = {"1\t" + c.Text(), "2\t" + AliquotOf(c).str()};
        for (int i = 0; i < Repetitions; ++i) {
            RecordingWindow w;
            RunSequence(w, c.Text(), 2);
            ASSERT_EQ(w.memo, want) << "repetition " << i;
        }
    }
}
