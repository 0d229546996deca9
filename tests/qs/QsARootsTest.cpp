// The per-A root set-up against GMP: random A of 1 to 12 base primes over
// bases reaching the largest primes a factor base can hold, each variant's
// roots and 2 B_j / A compared with the same values computed from the
// multi-word A and B_j.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "factor/PrimeWord.h"
#include "qs/QsARoots.h"
#include "qs/QsKernels.h"
#include "tests/support/GmpBridge.h"

namespace {

std::uint32_t ModUi(const Mpz& x, std::uint32_t p) {
    Mpz r;
    mpz_fdiv_r_ui(r.v, x.v, p);   // nonnegative for a negative x too
    return static_cast<std::uint32_t>(mpz_get_ui(r.v));
}

// Every prime from 3 to 3000 and the 600 primes below 2^22 (the top of the
// largest factor base), so small primes, primes below and above A's, and
// the widest products are all met.
std::vector<std::uint32_t> TestPrimes() {
    std::vector<std::uint32_t> primes{2};
    for (std::uint32_t p = 3; p < 3000; p += 2)
        if (IsPrimeWord(p)) primes.push_back(p);
    std::vector<std::uint32_t> top;
    for (std::uint32_t p = (1u << 22) - 1; top.size() < 600; p -= 2)
        if (IsPrimeWord(p)) top.push_back(p);
    primes.insert(primes.end(), top.rbegin(), top.rend());
    return primes;
}

}  // namespace

TEST(QsARoots, EveryVariantMatchesTheMultiWordValues) {
    const std::vector<std::uint32_t> prime = TestPrimes();
    const std::uint32_t size = static_cast<std::uint32_t>(prime.size());
    std::vector<double> primeD(size), inverse(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        primeD[i] = prime[i];
        inverse[i] = 1.0 / prime[i];
    }
    std::mt19937_64 rng(20);
    TQsARootsScratch scratch;
    for (int round = 0; round < 60; ++round) {
        const std::uint32_t s = 1 + round % 12;
        // A's primes from the small range, as the sieve draws them (below the
        // bucket primes); in some rounds the very smallest and the largest
        std::vector<std::uint32_t> aIndex;
        while (aIndex.size() < s) {
            std::uint32_t i = round % 5 == 0 ? 1 + static_cast<std::uint32_t>(rng() % 20)
                              : round % 5 == 1 ? size - 1 - static_cast<std::uint32_t>(rng() % 30)
                                               : 1 + static_cast<std::uint32_t>(rng() % 430);
            if (std::find(aIndex.begin(), aIndex.end(), i) == aIndex.end()) aIndex.push_back(i);
        }
        std::vector<std::uint32_t> q(s), gamma(s);
        Mpz a, b;
        mpz_set_ui(a.v, 1);
        for (std::uint32_t j = 0; j < s; ++j) {
            q[j] = prime[aIndex[j]];
            mpz_mul_ui(a.v, a.v, q[j]);
        }
        std::vector<Mpz> bTerm(s);
        for (std::uint32_t j = 0; j < s; ++j) {
            // gamma below q_j, its edges included
            gamma[j] = round % 7 == 0 ? 0 : round % 7 == 1 ? q[j] - 1 : static_cast<std::uint32_t>(rng() % q[j]);
            mpz_divexact_ui(bTerm[j].v, a.v, q[j]);
            mpz_mul_ui(bTerm[j].v, bTerm[j].v, gamma[j]);
            mpz_add(b.v, b.v, bTerm[j].v);
        }
        // any residue stands in for sqrt(kN) (the identities do not need a
        // square), 0 where p would divide k
        std::vector<std::uint32_t> sqrtKn(size, 0);
        for (std::uint32_t i = 1; i < size; ++i)
            sqrtKn[i] = rng() % 9 == 0 ? 0 : static_cast<std::uint32_t>(rng() % prime[i]);
        const std::uint32_t half = round % 4 == 0 ? 0 : round % 4 == 1 ? (1u << 31) - 1 : 1u << (14 + round % 8);
        TQsARootsInput in;
        in.Prime = primeD.data();
        in.Inverse = inverse.data();
        in.Sqrt = sqrtKn.data();
        in.Size = size;
        in.Q = q.data();
        in.Gamma = gamma.data();
        in.S = s;
        in.HalfInterval = half;
        for (int variant = 0; variant < 4; ++variant) {
            if (variant == 1 && !QsKernelsHaveAvx2()) continue;
            if (variant == 2 && !QsKernelsHaveAvx512()) continue;
            std::vector<std::uint32_t> r1(size, 7), r2(size, 7), bainv2(static_cast<std::size_t>(s) * size, 7);
            auto f = variant == 0 ? QsARootsPortable : variant == 1 ? QsARootsAvx2 : variant == 2 ? QsARootsAvx512 : QsARoots;
            f(in, TQsARootsOutput{r1.data(), r2.data(), bainv2.data()}, scratch);
            for (std::uint32_t i = 1; i < size; ++i) {
                const std::uint32_t p = prime[i];
                if (ModUi(a, p) == 0) continue;   // one of A's primes: left to the caller
                Mpz pp, inv, x;
                mpz_set_ui(pp.v, p);
                mpz_set_ui(x.v, ModUi(a, p));
                ASSERT_NE(mpz_invert(inv.v, x.v, pp.v), 0);
                // (+-t - B) A^-1 + M mod p
                for (int root = 0; root < 2; ++root) {
                    mpz_set_ui(x.v, sqrtKn[i]);
                    if (root) mpz_neg(x.v, x.v);
                    mpz_sub(x.v, x.v, b.v);
                    mpz_mul(x.v, x.v, inv.v);
                    mpz_add_ui(x.v, x.v, half);
                    ASSERT_EQ((root ? r2 : r1)[i], ModUi(x, p))
                        << "round " << round << " variant " << variant << " p " << p << " root " << root;
                }
                for (std::uint32_t j = 0; j < s; ++j) {
                    mpz_mul_ui(x.v, bTerm[j].v, 2);
                    mpz_mul(x.v, x.v, inv.v);
                    ASSERT_EQ(bainv2[static_cast<std::size_t>(j) * size + i], ModUi(x, p))
                        << "round " << round << " variant " << variant << " p " << p << " j " << j;
                }
            }
        }
    }
}
