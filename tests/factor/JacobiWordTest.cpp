// The word Jacobi symbol against GMP's: random words of every size and
// values at the ends where the binary algorithm's shifts, swaps and
// subtractions meet the word's top bits (2^63 and 2^64 - 1 and their
// neighbours, 2^32), with a = 0, 1, n - 1, n and above n.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "factor/JacobiWord.h"

namespace {

int GmpJacobi(std::uint64_t a, std::uint64_t n) {
    static_assert(sizeof(unsigned long) == 8, "mpz_set_ui takes a 64-bit word here");
    mpz_t ma, mn;
    mpz_init_set_ui(ma, a);
    mpz_init_set_ui(mn, n);
    const int j = mpz_jacobi(ma, mn);
    mpz_clear(ma);
    mpz_clear(mn);
    return j;
}

// Words near the ends: 2^63 and 2^64 - 1 and 2^32 with their neighbours,
// the smallest values.
std::vector<std::uint64_t> BoundaryWords() {
    std::vector<std::uint64_t> w;
    for (std::uint64_t d = 0; d < 6; ++d) {
        w.push_back(d);
        w.push_back((std::uint64_t(1) << 63) + d);
        w.push_back((std::uint64_t(1) << 63) - 1 - d);
        w.push_back(~std::uint64_t(0) - d);
        w.push_back((std::uint64_t(1) << 32) + d);
        w.push_back((std::uint64_t(1) << 32) - 1 - d);
    }
    return w;
}

TEST(JacobiWord, BoundaryWordsAgainstGmp) {
    const std::vector<std::uint64_t> words = BoundaryWords();
    std::mt19937_64 rng(7);
    for (const std::uint64_t n : words) {
        if (n % 2 == 0) continue;
        std::vector<std::uint64_t> as = words;
        for (const std::uint64_t a : {std::uint64_t(1), n - 1, n, n + 1, 2 * n, n / 2, n - 2}) as.push_back(a);
        for (int i = 0; i < 20; ++i) as.push_back(rng());
        for (const std::uint64_t a : as) ASSERT_EQ(JacobiWord(a, n), GmpJacobi(a, n)) << a << " over " << n;
    }
}

TEST(JacobiWord, RandomWordsOfEverySizeAgainstGmp) {
    std::mt19937_64 rng(11);
    const std::vector<std::uint64_t> words = BoundaryWords();
    int values[3] = {};
    for (int i = 0; i < 200000; ++i) {
        const unsigned nBits = 1 + i % 64, aBits = 1 + (i / 64) % 64;
        const std::uint64_t n = (rng() >> (64 - nBits)) | 1;
        std::uint64_t a = rng() >> (64 - aBits);
        if (i % 7 == 0) a = words[rng() % words.size()];
        if (i % 11 == 0) a = n * (rng() % 5) + a % 3;   // a few multiples of n, and just past them
        const int j = JacobiWord(a, n);
        ASSERT_EQ(j, GmpJacobi(a, n)) << a << " over " << n;
        ++values[j + 1];
    }
    // each answer is met many times, so none is a constant
    EXPECT_GT(values[0], 1000);
    EXPECT_GT(values[1], 1000);
    EXPECT_GT(values[2], 1000);
}

}  // namespace
