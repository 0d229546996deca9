// Named values of IsPrimeWord, one per path through the routine: the small
// cases, trial division with its bound, each probe of each base set.
#include <gtest/gtest.h>

#include <cstdint>

#include "factor/PrimeWord.h"

namespace {

struct TWordCase {
    std::uint32_t n;
    bool prime;
    const char* why;
};

const TWordCase WordCases[] = {
    {0, false, "zero"},
    {1, false, "one"},
    {2, true, "the even prime"},
    {3, true, "small odd prime"},
    {5, true, "small odd prime"},
    {7, true, "small odd prime"},
    {9, false, "3^2: the bound sqrt(9) = 3 still tries 3"},
    {11, true, "bound 3 does not reach 11 itself"},
    {121, false, "11^2: bound exactly 11"},
    {143, false, "11*13: nearest root 12 tries 11"},
    {137, true, "the last trial prime as a value"},
    {10007, true, "first prime above 10000"},
    {18769, false, "137^2, rejected by the division by 137"},
    {18773, true, "first prime above 137^2"},
    {19321, false, "139^2, rejected by a probe"},
    {29341, false, "strong pseudoprime to 31, fails 73"},
    {65537, true, "2^16 + 1: n - 1 is a power of two, no exponent bits"},
    {9080189, true, "largest prime below 9080191"},
    {9080191, false, "2131 * 4261: passes 31 and 73, tested with 2, 7, 61"},
    {9371251, false, "strong pseudoprime to 2, fails 7"},
    {3215031751u, false, "151 * 751 * 28351: passes 2 and 7, fails 61"},
    {2147483647u, true, "2^31 - 1"},
    {2147483649u, false, "2^31 + 1 = 3 * 715827883"},
    {4294967291u, true, "largest prime below 2^32"},
    {4294967279u, true, "second largest prime below 2^32"},
    {4294967293u, false, "9241 * 464773, near 2^32"},
    {4294967295u, false, "2^32 - 1"},
    {4294967294u, false, "largest even value"},
};

}  // namespace

TEST(PrimeWord, NamedValues) {
    for (const TWordCase& tc : WordCases) EXPECT_EQ(IsPrimeWord(tc.n), tc.prime) << tc.n << ": " << tc.why;
}

// Below 137^2 the answer comes from trial division alone, with a bound that
// shrinks with n; check that whole stretch against plain trial division.
TEST(PrimeWord, AgreesWithTrialDivisionBelowProbeRange) {
    for (std::uint32_t n = 0; n < 40000; ++n) {
        bool want = n >= 2;
        for (std::uint32_t d = 2; d * d <= n && want; ++d) want = n % d != 0;
        ASSERT_EQ(IsPrimeWord(n), want) << n;
    }
}
