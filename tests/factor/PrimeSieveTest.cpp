// The range sieve against trial division on every small range, and against
// GMP's next prime across the places where the sieve's layout changes: the
// even prime, the 64-number words of odd numbers, the segment ends (small
// segments so that a range has many), the square of a base prime at the top
// of a range, and the top of the 32-bit values.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "factor/PrimeSieve.h"

namespace {

bool PrimeByTrialDivision(std::uint64_t n) {
    if (n < 2) return false;
    for (std::uint64_t d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

// The primes of [low, high] by GMP's next prime (exact below 2^32).
std::vector<std::uint32_t> GmpPrimes(std::uint64_t low, std::uint64_t high) {
    std::vector<std::uint32_t> primes;
    mpz_t p;
    mpz_init_set_ui(p, low == 0 ? 0 : low - 1);
    for (;;) {
        mpz_nextprime(p, p);
        if (mpz_cmp_ui(p, high) > 0) break;
        primes.push_back(static_cast<std::uint32_t>(mpz_get_ui(p)));
    }
    mpz_clear(p);
    return primes;
}

const std::size_t SegmentSizes[] = {1, 2, 3, kPrimeSieveSegmentWords};

TEST(PrimeSieve, EverySmallRangeAgainstTrialDivision) {
    constexpr std::uint64_t Top = 400;   // past three one-word segments (128 numbers each)
    std::vector<bool> prime(Top + 1);
    for (std::uint64_t n = 0; n <= Top; ++n) prime[n] = PrimeByTrialDivision(n);
    std::vector<std::uint32_t> got, want;
    for (const std::size_t words : SegmentSizes)
        for (std::uint64_t low = 0; low <= Top; ++low)
            for (std::uint64_t high = 0; high <= Top; ++high) {
                want.clear();
                for (std::uint64_t n = low; n <= high; ++n)
                    if (prime[n]) want.push_back(static_cast<std::uint32_t>(n));
                PrimesInRange(low, high, got, words);
                ASSERT_EQ(got, want) << "[" << low << ", " << high << "] in segments of " << words << " words";
            }
}

TEST(PrimeSieve, PrimesUpToAgainstTrialDivision) {
    std::vector<std::uint32_t> got, want;
    for (std::uint64_t n = 0; n <= 300000; ++n)
        if (PrimeByTrialDivision(n)) want.push_back(static_cast<std::uint32_t>(n));
    PrimesUpTo(300000, got);
    EXPECT_EQ(got, want);
    PrimesInRange(0, 300000, got, 1);
    EXPECT_EQ(got, want);
}

TEST(PrimeSieve, RangesAcrossWordsSegmentsAndSquaresAgainstGmp) {
    struct TCase {
        std::uint64_t low, high;
        const char* why;
    };
    const std::uint64_t p = 65521;   // the largest prime below 2^16
    const TCase cases[] = {
        {0, 3, "the even prime and the first odd one"},
        {2, 2, "the even prime alone"},
        {3, 3, "one odd number"},
        {127, 131, "the end of the first word from 0 (bit 63 is 127)"},
        {128, 130, "a range of even ends"},
        {1000, 1000 + 128 * 4096 * 3 + 77, "three default segments and a part"},
        {999999, 1000000 + 128 * 4096, "an odd start, a segment end inside"},
        {(1u << 31) - 5000, (1u << 31) + 5000, "2^31"},
        {p * p - 20000, p * p, "the range ends on the square of its largest base prime"},
        {p * p - 20000, p * p - 1, "... and just below it"},
        {p * p, p * p + 20000, "... and starts on it"},
        {0xffffffffull - 300000, 0xffffffffull, "the top of the 32-bit values"},
    };
    std::vector<std::uint32_t> got;
    for (const TCase& c : cases) {
        const std::vector<std::uint32_t> want = GmpPrimes(c.low, c.high);
        for (const std::size_t words : SegmentSizes) {
            if (words < 4 && c.high - c.low > 400000) continue;   // small segments on the short ranges only
            PrimesInRange(c.low, c.high, got, words);
            ASSERT_EQ(got, want) << c.why << ", segments of " << words << " words";
        }
    }
    // every start and end within a few words of a segment end (segments of 2 words: 256 numbers)
    for (std::uint64_t low = 1'000'000 - 300; low < 1'000'000 + 300; low += 7)
        for (std::uint64_t high = low + 200; high < low + 1100; high += 61) {
            PrimesInRange(low, high, got, 2);
            ASSERT_EQ(got, GmpPrimes(low, high)) << "[" << low << ", " << high << "]";
        }
}

TEST(PrimeSieve, EmptyRangesAndTheBound) {
    std::vector<std::uint32_t> got{7};
    PrimesInRange(10, 9, got);
    EXPECT_TRUE(got.empty());
    PrimesInRange(24, 28, got);
    EXPECT_TRUE(got.empty());
    PrimesUpTo(1, got);
    EXPECT_TRUE(got.empty());
    EXPECT_THROW(PrimesInRange(0xfffffff0ull, 0x100000000ull, got), std::invalid_argument);
}

}  // namespace
