// The divisor sum of one term: trial division, then cofactor completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "aliquot/CofactorCompletion.h"
#include "aliquot/TrialDivision.h"
#include "factor/FactorRho.h"
#include "tests/aliquot/EngineSupport.h"
#include "run/DivisorList.h"

namespace {

struct StageCase {
    const char* n;
    const char* rhoBefore;   // "" = the record has never held a value
    std::string afterTrial;  // DivisorList after trial division
    const char* rhoAfterTrial;
    std::string afterAll;    // DivisorList after cofactor completion
    // A last prime taken by the probable-prime test stays in the record (the
    // loop replaces it by the next term); a cofactor used up by divisions is 1.
    const char* cofactorAfterAll = "1";
};

// Both stages on a fresh step of a run whose constant is rhoBefore. Checks the
// list, the divisor sum and the cofactor after each stage, and the constant:
// after trial division by its own rule, after completion equal to the divisor
// sum whenever completion accounted for anything.
void CheckStages(const StageCase& c) {
    SCOPED_TRACE(std::string("n = ") + c.n);
    RecordingWindow w;
    TSequenceRun run;
    run.Cofactor = Big(c.n);
    run.SigmaProduct = Big("1");
    if (*c.rhoBefore) run.RhoConstant = Big(c.rhoBefore);

    Mpz n(c.n), product, sigma, rest;
    ProductAndSigma(Entries(c.afterAll), product, sigma);
    ASSERT_EQ(mpz_cmp(product.v, n.v), 0) << "the case's list does not multiply to n";

    TrialDivision(run);
    EXPECT_EQ(DivisorList(run.Factors), c.afterTrial);
    ProductAndSigma(Entries(c.afterTrial), product, sigma);
    mpz_divexact(rest.v, n.v, product.v);
    EXPECT_TRUE(SameAs(run.SigmaProduct, sigma.v, sgnPositive));
    EXPECT_TRUE(SameAs(run.Cofactor, rest.v, sgnPositive));
    if (*c.rhoAfterTrial) {
        EXPECT_EQ(Dec(run.RhoConstant), c.rhoAfterTrial);
    } else {
        EXPECT_TRUE(run.RhoConstant.Digits.empty());
    }

    CompleteCofactor(run, w);
    EXPECT_EQ(DivisorList(run.Factors), c.afterAll);
    ProductAndSigma(Entries(c.afterAll), product, sigma);
    EXPECT_TRUE(SameAs(run.SigmaProduct, sigma.v, sgnPositive));
    EXPECT_EQ(Dec(run.Cofactor), c.cofactorAfterAll);
    if (c.afterAll != c.afterTrial) {
        EXPECT_EQ(Dec(run.RhoConstant), Dec(run.SigmaProduct));
    } else if (*c.rhoAfterTrial) {
        EXPECT_EQ(Dec(run.RhoConstant), c.rhoAfterTrial);
    }
    EXPECT_TRUE(w.memo.empty());
}

class DivisorSum : public EngineTest {};

TEST_F(DivisorSum, SmallPrimesListedAscendingWithConstantFromLargestOrPowerOfTwo) {
    const StageCase cases[] = {
        {"276", "", "2, 2, 3, 23, ", "22", "2, 2, 3, 23, "},
        {"1", "", "", "", ""},
        {"1", "5", "", "5", ""},
        {"1024", "", Repeat("2, ", 10), "2047", Repeat("2, ", 10)},
        // 2^(k+1) - 1 filling exactly one digit, and spilling into a second.
        {"1073741824", "", Repeat("2, ", 30), "2147483647", Repeat("2, ", 30)},
        {"2147483648", "9", Repeat("2, ", 31), "4294967295", Repeat("2, ", 31)},
        {"1267650600228229401496703205376", "", Repeat("2, ", 100), "2535301200456458802993406410751",
         Repeat("2, ", 100)},
        {"45", "", "3, 3, 5, ", "4", "3, 3, 5, "},
        {"99460729", "", "9973, 9973, ", "9972", "9973, 9973, "},
        {"1180591620717411303424", "", Repeat("2, ", 70), "2361183241434822606847", Repeat("2, ", 70)},
        {"6858432", "", "2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 7, 7, ", "6",
         "2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 7, 7, "},
    };
    for (const auto& c : cases) CheckStages(c);
}

TEST_F(DivisorSum, LargePrimesCompletedInOrderFound) {
    const StageCase cases[] = {
        {"10007", "7", "", "7", "10007, ", "10007"},
        {"20014", "", "2, ", "3", "2, 10007, ", "10007"},
        {"100160063", "", "", "", "10007, 10009, ", "10009"},  // first search of a run, constant 1
        {"100140049", "", "", "", "10007, 10007, "},
        {"1000036000099", "", "", "", "1000033, 1000003, ", "1000003"},
        // The second search of the term starts from the divisor sum so far, 10008;
        // from 1 it would split off 10039 first.
        {"1005506872457", "", "", "", "10007, 10009, 10039, ", "10039"},
    };
    for (const auto& c : cases) CheckStages(c);
}

// One batch of the search can catch several primes at once and hand back their
// product. Each prime of it is accounted separately, ascending, with its whole
// multiplicity in the cofactor; the rest of the cofactor follows.
TEST_F(DivisorSum, CompositeFactorFromSearchSplitIntoPrimes) {
    const StageCase cases[] = {
        {"1011516476237", "", "", "", "10007, 10099, 10009, ", "10009"},              // g = 10007 * 10099
        {"1002301750441", "", "", "", "10007, 10007, 10009, ", "10009"},              // g = 10007^2
        {"10094289521416883", "", "", "", "10009, 10009, 10039, 10037, ", "10037"},   // g = 10009 * 10039
        {"10277987788350713", "", "", "", "10007, 10007, 10099, 10163, "},   // g = 10007 * 10099 * 10163
        {"12452602028694013", "", "", "", "102061, 122011, 1000003, ", "1000003"},  // g = 102061 * 122011
    };
    for (const auto& c : cases) {
        // The case is only a case if the search really returns a composite here.
        RecordingWindow w;
        TSequenceRun probe;
        TBigInt n = Big(c.n), constant = Big("1");
        std::int32_t counter = 0;
        FindFactorRho(n, counter, constant, probe, w);
        ASSERT_FALSE(probe.Factor.Digits.empty()) << c.n;
        EXPECT_EQ(mpz_probab_prime_p(Mpz(probe.Factor).v, 30), 0) << c.n << ": search returned " << Dec(probe.Factor);
        CheckStages(c);
    }
}

// Every n up to 30000 against a sieve: sigma, the ascending list of every
// division, the cofactor used up, and the constant each rule gives.
TEST_F(DivisorSum, ExhaustiveSmallTermsAgainstSieve) {
    const std::uint32_t limit = 30000;
    std::vector<std::uint64_t> sigma(limit + 1, 0);
    for (std::uint32_t d = 1; d <= limit; ++d)
        for (std::uint32_t m = d; m <= limit; m += d) sigma[m] += d;

    RecordingWindow w;
    TSequenceRun run;
    run.RhoConstant = Big("123");
    for (std::uint32_t n = 1; n <= limit; ++n) {
        std::string want, rhoWant = Dec(run.RhoConstant);
        std::uint32_t twos = 0, largestOdd = 0;
        bool large = false;
        auto record = [&](std::uint32_t p) {
            want += std::to_string(p) + ", ";
            if (p == 2) ++twos;
            else if (p <= 9973) largestOdd = p;
            else large = true;
        };
        std::uint32_t rest = n;
        for (std::uint32_t p = 2; p * p <= rest; ++p)
            while (rest % p == 0) {
                rest /= p;
                record(p);
            }
        if (rest > 1) record(rest);
        if (large) rhoWant = std::to_string(sigma[n]);
        else if (largestOdd) rhoWant = std::to_string(largestOdd - 1);
        else if (twos) rhoWant = std::to_string((std::uint64_t(1) << (twos + 1)) - 1);

        run.Factors.clear();
        run.SigmaProduct = Big("1");
        run.Cofactor = Big(std::to_string(n));
        TrialDivision(run);
        CompleteCofactor(run, w);
        ASSERT_EQ(DivisorList(run.Factors), want) << n;
        ASSERT_EQ(Dec(run.SigmaProduct), std::to_string(sigma[n])) << n;
        ASSERT_EQ(Dec(run.Cofactor), rest > 9973 ? std::to_string(rest) : "1") << n;
        ASSERT_EQ(Dec(run.RhoConstant), rhoWant) << n;
        ASSERT_TRUE(IsNormalised(run.SigmaProduct)) << n;
    }
}

// Random terms built from primes of 1 to 12 digits with small exponents: the
// divisor sum agrees with GMP's from the construction, every prime is listed
// once per division, and the trial primes come first in ascending order.
TEST_F(DivisorSum, RandomFactorisationsAgainstGmp) {
    std::mt19937_64 rng(20240611);
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 20240611);
    RecordingWindow w;
    TSequenceRun run;
    for (int sample = 0; sample < 60; ++sample) {
        std::vector<std::string> primes;
        int factors = 1 + static_cast<int>(rng() % 5);
        bool large = false;  // at most one prime of 10 or more digits, to keep the searches short
        for (int i = 0; i < factors; ++i) {
            int digits = 1 + static_cast<int>(rng() % 12);
            if (digits >= 10) {
                if (large) digits = 9;
                large = true;
            }
            Mpz low, p;
            mpz_ui_pow_ui(low.v, 10, digits - 1);
            mpz_mul_ui(p.v, low.v, 9);
            mpz_urandomm(p.v, state, p.v);
            mpz_add(p.v, p.v, low.v);
            mpz_nextprime(p.v, p.v);
            int e = 1 + static_cast<int>(rng() % (digits <= 4 ? 4 : 2));
            for (int k = 0; k < e; ++k) primes.push_back(p.str());
        }
        Mpz n, sigma;
        ProductAndSigma(primes, n, sigma);
        SCOPED_TRACE("n = " + n.str());

        run.Factors.clear();
        run.SigmaProduct = Big("1");
        run.Cofactor = ToBig(n.v);
        TrialDivision(run);
        CompleteCofactor(run, w);
        EXPECT_TRUE(SameAs(run.SigmaProduct, sigma.v, sgnPositive));

        std::vector<std::string> got = Entries(DivisorList(run.Factors));
        std::vector<std::string> small;
        for (const auto& e : got)
            if (e.size() <= 4) small.push_back(e);
        ASSERT_TRUE(std::equal(small.begin(), small.end(), got.begin())) << DivisorList(run.Factors);
        EXPECT_TRUE(std::is_sorted(small.begin(), small.end(),
                                   [](const std::string& a, const std::string& b) { return std::stoul(a) < std::stoul(b); }));
        const std::string last = Dec(run.Cofactor);
        EXPECT_TRUE(last == "1" || (!got.empty() && last == got.back())) << last;
        std::sort(got.begin(), got.end());
        std::sort(primes.begin(), primes.end());
        EXPECT_EQ(got, primes);
    }
    gmp_randclear(state);
}

// The single-probe test proves a composite composite; the search's own
// three-probe test can still call it prime, and then returns no factor. For
// n = 17659 * 35317 more than a quarter of the table bases are strong liars,
// so that happens in about one completion in sixty: over 1500 completions the
// chance that it never happens is far below 1e-9. Every outcome must be either
// the correct split or n taken whole as a prime by the single probe; a stale
// Factor accounted for would give neither.
TEST_F(DivisorSum, SearchPrimeVerdictOnCompositeTestedAfresh) {
    const char* n = "623662903";
    Mpz mn(n), liars, d, x;
    mpz_sub_ui(d.v, mn.v, 1);
    unsigned s = static_cast<unsigned>(mpz_scan1(d.v, 0));
    mpz_tdiv_q_2exp(d.v, d.v, s);
    int liarCount = 0;
    for (int i = 0; i < 1227; ++i) {
        Mpz a, nm1;
        mpz_set_ui(a.v, PrimeBaseTable[i]);
        mpz_sub_ui(nm1.v, mn.v, 1);
        mpz_powm(x.v, a.v, d.v, mn.v);
        bool liar = mpz_cmp_ui(x.v, 1) == 0 || mpz_cmp(x.v, nm1.v) == 0;
        for (unsigned r = 1; r < s && !liar; ++r) {
            mpz_powm_ui(x.v, x.v, 2, mn.v);
            liar = mpz_cmp(x.v, nm1.v) == 0;
        }
        liarCount += liar;
    }
    ASSERT_GT(liarCount * 4, 1227) << "n no longer has many strong liars among the bases";

    RecordingWindow w;
    for (int i = 0; i < 1500; ++i) {
        TSequenceRun run;
        run.Cofactor = Big(n);
        run.SigmaProduct = Big("1");
        run.Factor = Big("9973");
        run.RhoConstant = Big("1");
        CompleteCofactor(run, w);
        const std::string sigma = Dec(run.SigmaProduct);
        if (DivisorList(run.Factors) == "623662903, ") {
            ASSERT_EQ(sigma, "623662904");
        } else {
            ASSERT_TRUE(DivisorList(run.Factors) == "17659, 35317, " || DivisorList(run.Factors) == "35317, 17659, ")
                << DivisorList(run.Factors);
            ASSERT_EQ(sigma, "623715880");
        }
    }
}

TEST(PrimePowerSum, MatchesGmpForSmallAndLargeBases) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200; ++i) {
        Mpz p, want, t;
        RandomMagnitude(rng, 1 + static_cast<std::uint32_t>(rng() % 4), p.v);
        if (mpz_cmp_ui(p.v, 2) < 0) mpz_set_ui(p.v, 2);
        std::int32_t e = 1 + static_cast<std::int32_t>(rng() % 9);
        mpz_pow_ui(want.v, p.v, e + 1);
        mpz_sub_ui(want.v, want.v, 1);
        mpz_sub_ui(t.v, p.v, 1);
        mpz_divexact(want.v, want.v, t.v);
        TBigInt out;
        out = Big("-77777777777777777777");  // stale contents must not leak into the result
        PrimePowerSum(ToBig(p.v), e, out);
        ASSERT_TRUE(SameAs(out, want.v, sgnPositive)) << p.str() << "^" << e;
    }
}

}  // namespace
