#include <random>

#include "tests/support/GmpBridge.h"

TEST(BigMul, MatchesGmpOnRandomValues) {
    std::mt19937_64 rng(42);
    Mpz a, b, want;
    for (std::uint32_t na = 1; na <= 40; ++na)
        for (std::uint32_t nb = 1; nb <= 40; nb += 3) {
            RandomMagnitude(rng, na, a.v);
            RandomMagnitude(rng, nb, b.v);
            TBigInt x = ToBig(a.v, sgnNegative), y = ToBig(b.v), c, sq;
            BigMul(x, y, c);
            mpz_mul(want.v, a.v, b.v);
            EXPECT_TRUE(SameAs(c, want.v, sgnNegative));
            BigSquare(x, sq);
            mpz_mul(want.v, a.v, a.v);
            EXPECT_TRUE(SameAs(sq, want.v, sgnPositive));
        }
}
