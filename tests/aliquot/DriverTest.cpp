// Drivers and guides: the multiply perfect drivers and the known guides by
// name, and every term below a bound against the definition evaluated the
// long way (all unitary divisors, σ by summing divisors).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "aliquot/Driver.h"

namespace {

TBigInt Big(const std::string& decimal) {
    TBigInt x;
    BigFromDecimal(decimal, x);
    return x;
}

std::vector<TPrimePower> Factors(const std::vector<std::pair<std::string, int>>& list) {
    std::vector<TPrimePower> factors;
    for (const auto& [p, e] : list) factors.push_back(TPrimePower{Big(p), e});
    return factors;
}

// By trial division: n below 2^32.
std::vector<std::pair<std::uint64_t, int>> Factorise(std::uint64_t n) {
    std::vector<std::pair<std::uint64_t, int>> f;
    for (std::uint64_t p = 2; p * p <= n; ++p) {
        int e = 0;
        while (n % p == 0) {
            n /= p;
            ++e;
        }
        if (e > 0) f.push_back({p, e});
    }
    if (n > 1) f.push_back({n, 1});
    return f;
}

std::uint64_t SigmaBySummingDivisors(std::uint64_t n) {
    std::uint64_t s = 0;
    for (std::uint64_t d = 1; d * d <= n; ++d)
        if (n % d == 0) s += d + (d * d == n ? 0 : n / d);
    return s;
}

std::string Text(std::uint64_t p, int e) {
    std::string text = std::to_string(p);
    if (e > 1) {
        text += '^';
        text += std::to_string(e);
    }
    return text;
}

TEST(Driver, NamedDriversAndGuides) {
    const struct {
        std::vector<std::pair<std::string, int>> term;
        const char* label;
    } cases[] = {
        // The drivers, alone and with a cofactor that leaves them whole.
        {{{"2", 1}, {"3", 1}}, "driver 2 * 3"},
        {{{"2", 1}, {"3", 1}, {"5", 1}, {"7", 1}}, "driver 2 * 3"},
        {{{"2", 2}, {"7", 1}}, "driver 2^2 * 7"},
        {{{"2", 2}, {"3", 1}, {"7", 1}, {"101", 1}}, "driver 2^2 * 7"},
        {{{"2", 3}, {"3", 1}, {"5", 1}}, "driver 2^3 * 3 * 5"},
        {{{"2", 3}, {"3", 1}, {"5", 1}, {"11", 2}, {"1000003", 1}}, "driver 2^3 * 3 * 5"},
        {{{"2", 4}, {"31", 1}}, "driver 2^4 * 31"},
        {{{"2", 5}, {"3", 1}, {"7", 1}}, "driver 2^5 * 3 * 7"},
        {{{"2", 5}, {"3", 1}, {"7", 1}, {"13", 1}}, "driver 2^5 * 3 * 7"},
        {{{"2", 9}, {"3", 1}, {"11", 1}, {"31", 1}}, "driver 2^9 * 3 * 11 * 31"},
        {{{"2", 9}, {"3", 1}, {"11", 1}, {"31", 1}, {"170141183460469231731687303715884105727", 1}},
         "driver 2^9 * 3 * 11 * 31"},
        {{{"2", 6}, {"127", 1}}, "driver 2^6 * 127"},
        {{{"2", 126}, {"170141183460469231731687303715884105727", 1}},
         "driver 2^126 * 170141183460469231731687303715884105727"},
        // The guides.
        {{{"2", 1}, {"5", 1}}, "guide 2"},
        {{{"2", 1}, {"3", 2}, {"5", 1}}, "guide 2"},  // 3^2 does not divide σ(2) = 3
        {{{"2", 3}, {"3", 1}, {"7", 1}}, "guide 2^3 * 3"},
        {{{"2", 3}, {"3", 1}, {"5", 2}}, "guide 2^3 * 3"},  // 5^2 does not divide 15
        {{{"2", 5}, {"3", 1}, {"5", 1}}, "guide 2^5 * 3"},
        {{{"2", 5}, {"3", 2}, {"7", 1}}, "guide 2^5 * 3^2 * 7"},  // 3^2 | 63, and σ(63) = 104 = 2^3 * 13
        {{{"2", 2}, {"3", 1}, {"23", 1}}, "guide 2^2"},  // 276
        {{{"2", 7}, {"3", 1}, {"5", 1}, {"17", 1}}, "guide 2^7 * 3 * 5 * 17"},  // σ(255) = 4 * 6 * 18: 2^4 only
        // Odd terms and 1 have neither.
        {{{"3", 1}, {"5", 1}}, "none"},
        {{}, "none"},
        {{{"170141183460469231731687303715884105727", 1}}, "none"},
    };
    for (const auto& c : cases) {
        const TDriver driver = DriverOf(Factors(c.term));
        EXPECT_EQ(DriverLabel(driver), c.label) << c.label;
    }
    EXPECT_EQ(DriverText(DriverOf(Factors({{"2", 3}, {"3", 1}, {"5", 1}}))), "2^3 * 3 * 5");
    EXPECT_EQ(DriverText(DriverOf(Factors({{"3", 1}}))), "");
}

// The definition evaluated the long way for every term up to the bound: all
// unitary divisors t = 2^a * v (a the exact power of two, v odd and dividing
// 2^(a+1) - 1), the largest one reported, a driver when any such t divides
// σ(t).
TEST(Driver, EveryTermBelowTheBoundAgreesWithTheDefinition) {
    for (std::uint64_t n = 1; n <= 60000; ++n) {
        const auto f = Factorise(n);
        std::vector<TPrimePower> factors;
        for (const auto& [p, e] : f) factors.push_back(TPrimePower{Big(std::to_string(p)), e});
        const TDriver got = DriverOf(factors);
        if (n % 2 == 1) {
            EXPECT_EQ(got.Kind, TDriverKind::None) << n;
            continue;
        }
        const int a = f.front().second;
        const std::uint64_t twoA = std::uint64_t{1} << a, m = 2 * twoA - 1, odd = n / twoA;
        std::uint64_t largest = 0;
        bool anyDriver = false;
        for (std::uint64_t v = 1; v <= odd; v += 2) {
            if (odd % v != 0 || m % v != 0) continue;
            std::uint64_t x = v, y = odd / v;  // unitary: gcd(v, odd / v) = 1
            while (y != 0) {
                const std::uint64_t r = x % y;
                x = y;
                y = r;
            }
            if (x != 1) continue;
            largest = v;
            if (SigmaBySummingDivisors(twoA * v) % (twoA * v) == 0) anyDriver = true;
        }
        const bool largestDrives = SigmaBySummingDivisors(twoA * largest) % (twoA * largest) == 0;
        EXPECT_EQ(anyDriver, largestDrives) << n;  // the one choice the rule makes loses no driver
        std::string want = Text(2, a);
        for (const auto& [p, e] : Factorise(largest)) want += " * " + Text(p, e);
        EXPECT_EQ(DriverLabel(got), (largestDrives ? "driver " : "guide ") + want) << n;
    }
}

}  // namespace
